// Single-instance lock over flock(2).
#include "platform/kernel/plinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

static int s_fd = -1;

// A folder that only this user can write to: created 0700, and refused when it is someone
// else's or open to others (a link planted there could move the lock file).
static bool s_PrivateDir(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return false;
    return true;
}

static std::string s_LockDir(void)
{
    const char *run = getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/')
        return run;
    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/yaro-" + std::to_string(geteuid());
    return s_PrivateDir(dir) ? dir : std::string();
}

std::string plInstanceRuntimeFolder(void)
{
    return s_LockDir();
}

int plInstanceLock(const char *name)
{
    if (s_fd >= 0)
        return 1;
    std::string dir = s_LockDir();
    if (dir.empty() || !name || !*name)
        return -1;
    std::string path = dir + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        close(fd);
        return e == EWOULDBLOCK ? 0 : -1;
    }
    s_fd = fd;
    return 1;
}

void plInstanceUnlock(void)
{
    if (s_fd < 0)
        return;
    flock(s_fd, LOCK_UN);
    close(s_fd);
    s_fd = -1;
}
