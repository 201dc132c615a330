// yaroservers and its folder in the temp folder: one killed with SIGKILL cannot clear its folder, so
// the next start removes it, while a folder whose servers still run, or one that is not theirs, is
// left alone. Runs the real program of the build folder with a temp folder of the test's own.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

extern char **environ;

namespace
{

const int STEP_S = 30;
namespace fs = std::filesystem;

// A yaroservers run with TMPDIR pointing at the test's folder, its output read line by line.
struct Servers {
    pid_t pid = -1;
    int out = -1;
    std::string text;

    // On free ports, so that servers a user runs on the default ones stand in nobody's way.
    bool start(const std::string &tmp)
    {
        std::string program = (fs::path(YE_ARTEFACTS_DIR).parent_path() / "tests/peers/yaroservers").string();
        if (!fs::exists(program)) {
            ADD_FAILURE() << program << " is not built (ninja yaroservers)";
            return false;
        }
        int p[2];
        if (pipe(p) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        posix_spawn_file_actions_addclose(&fa, p[1]);
        std::vector<std::string> env = {"TMPDIR=" + tmp};
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "TMPDIR=", 7) != 0)
                env.push_back(*e);
        std::vector<char *> envp;
        for (std::string &v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char *argv[] = {program.data(), (char *)"--hours", (char *)"1", (char *)"--any-ports", nullptr};
        int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        close(p[1]);
        out = p[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
        return rc == 0;
    }
    // Reads what it printed until the text holds `what` or the output ends.
    bool waitFor(const std::string &what)
    {
        return yeWaitFor(
            [&] {
                char buf[4096];
                ssize_t n;
                while ((n = read(out, buf, sizeof buf)) > 0)
                    text.append(buf, (size_t)n);
                return text.find(what) != std::string::npos || n == 0;
            },
            STEP_S) &&
               text.find(what) != std::string::npos;
    }
    // The folder it named ("folder <path>"), or "".
    std::string folder() const
    {
        size_t at = text.find("folder ");
        if (at == std::string::npos)
            return "";
        at = text.find_first_not_of(' ', at + 7);
        return text.substr(at, text.find('\n', at) - at);
    }
    int stop(int sig)
    {
        int status = -1;
        if (pid > 0) {
            kill(pid, sig);
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (out >= 0)
            close(out), out = -1;
        return status;
    }
    ~Servers() { stop(SIGKILL); }
};

TEST(ServersFolder, OneKilledIsRemovedAtTheNextStartAndALiveOneIsKept)
{
    char tmpl[] = "/tmp/yeservers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    fs::create_directory(tmp + "/yaroservers-someone-elses");   // no owner file: not a folder it made

    Servers killed;
    ASSERT_TRUE(killed.start(tmp));
    ASSERT_TRUE(killed.waitFor("Ctrl+C stops them.")) << killed.text;
    const std::string left = killed.folder();
    ASSERT_EQ(fs::path(left).parent_path(), fs::path(tmp)) << killed.text;
    int status = killed.stop(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(left));   // nothing ran at its death

    Servers next;
    ASSERT_TRUE(next.start(tmp));
    ASSERT_TRUE(next.waitFor("Ctrl+C stops them.")) << next.text;
    EXPECT_FALSE(fs::exists(left)) << left << " outlived its servers";
    const std::string live = next.folder();
    EXPECT_TRUE(!live.empty() && fs::exists(live)) << next.text;
    EXPECT_TRUE(fs::exists(tmp + "/yaroservers-someone-elses"));

    // A start beside running servers keeps their folder.
    Servers beside;
    ASSERT_TRUE(beside.start(tmp));
    ASSERT_TRUE(beside.waitFor("Ctrl+C stops them.")) << beside.text;
    EXPECT_TRUE(!live.empty() && fs::exists(live)) << next.text;
    EXPECT_TRUE(WIFEXITED(beside.stop(SIGTERM)));

    // Stopped as Ctrl+C stops it: it clears its own folder.
    status = next.stop(SIGINT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << next.text;
    EXPECT_FALSE(fs::exists(live));
    std::vector<std::string> rest;
    for (const auto &e : fs::directory_iterator(tmp))
        rest.push_back(e.path().filename().string());
    EXPECT_EQ(rest, std::vector<std::string>{"yaroservers-someone-elses"});
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

} // namespace
