// Process start over posix_spawn with an argument list; waits poll on the platform clock so a test's
// manual clock drives them, and released processes are reaped without a thread of their own.
#include "platform/kernel/plprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plpath.h"

// A started process is named by its pid, and its exit status has to be collected once. Either
// plProcessWait does that and returns the code, or plProcessRelease puts the pid in s_released,
// where s_ReapReleased collects it and drops the status. That sweep runs at the head of both start
// calls and after each release, so a released process that has ended stays a zombie until one of
// them is called. A pid goes to one of the two, since a collected number may be given to another
// process.
extern char **environ;

static std::mutex s_lock;
static std::vector<pid_t> s_released;

// Reaps released processes that have ended by now.
static void s_ReapReleased(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    for (size_t i = 0; i < s_released.size();) {
        pid_t r = waitpid(s_released[i], nullptr, WNOHANG);
        // ECHILD means there is no such child left to collect, so the entry goes too. The last
        // entry takes the freed slot and i stays, so the moved one is looked at next.
        if (r == s_released[i] || (r < 0 && errno == ECHILD)) {
            s_released[i] = s_released.back();
            s_released.pop_back();
        } else {
            i++;
        }
    }
}

static plProcess_t s_Spawn(const std::string &path, bool search, const char *const *args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (size_t i = 0; args && args[i]; i++)
        argv.push_back(const_cast<char *>(args[i]));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0)
        return PL_PROCESS_NONE;
    // Sockets and files of this program stay here.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A spawned program inherits the caller's blocked and ignored signals; clearing both lets it
    // start with the usual handling.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = search ? posix_spawnp(&pid, path.c_str(), &fa, &attr, argv.data(), environ)
                    : posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? (plProcess_t)pid : PL_PROCESS_NONE;
}

plProcess_t plProcessStart(const char *program, const char *const *args)
{
    s_ReapReleased();
    if (!program || !*program)
        return PL_PROCESS_NONE;
    return s_Spawn(plPathResolve(program), false, args);
}

plProcess_t plProcessStartCommand(const char *command, const char *const *args)
{
    s_ReapReleased();
    // Only a bare name: a path would be a program of the caller's choosing, not the system's.
    if (!command || !*command || strchr(command, '/'))
        return PL_PROCESS_NONE;
    return s_Spawn(command, true, args);
}

int plProcessWait(plProcess_t p, int32_t timeoutMs, int *exitCode)
{
    // waitpid reads 0 and -1 as "any child" of a group or of the process, which would take another
    // process's status.
    if (p <= 0)
        return -1;
    uint32_t start = plClockTickMs();
    for (;;) {
        int status = 0;
        pid_t r = waitpid((pid_t)p, &status, WNOHANG);
        if (r == (pid_t)p) {
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return 0;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms. A time-out of 0 polls once.
        if (timeoutMs >= 0 && plClockTickMs() - start >= (uint32_t)timeoutMs)
            return -22;
        plSleep(2);
    }
}

void plProcessRelease(plProcess_t p)
{
    if (p <= 0)
        return;
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_released.push_back((pid_t)p);
    }
    s_ReapReleased();
}

int plProcessSetExecutable(const char *name)
{
    std::string path = plPathResolve(name ? name : "");
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return -1;
    // The mask drops the file type bits from st_mode: 0644 becomes 0744.
    return chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0 ? 0 : -1;
}
