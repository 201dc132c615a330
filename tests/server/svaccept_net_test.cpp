// A server out of descriptors: a child process runs the server with its open-file limit lowered
// until accepts fail, while more connections wait to be taken. Its loop must not spin on the
// listener that stays readable; the member already connected is still answered, and once
// descriptors are free again new connections are taken.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/kernel/plprocess.h"
#include "platform/net/plnet.h"
#include "tests/server/svtest.h"

#ifndef SV_NET_PATH
#define SV_NET_PATH ""
#endif

namespace fs = std::filesystem;

namespace {

bool waitFor(const std::function<bool()> &cond, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// User and system time the process has used, in seconds.
double cpuSeconds(plProcess_t pid)
{
    std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The child's soft limit of open files, or -1.
long openFileLimit(plProcess_t pid)
{
    std::istringstream in(readAll("/proc/" + std::to_string(pid) + "/limits"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Max open files", 0) == 0)
            return std::atol(line.c_str() + 26);
    return -1;
}

int rawConnect(uint16_t port)
{
    plSocket_t s = plNetConnect(plNetAddr(127, 0, 0, 1), port, 2, 0);
    return s == PL_SOCKET_NONE ? -1 : (int)s;
}

// The child: the server on a loop thread; on the parent's word ("lower" in the folder) the limit
// of open files drops to four above the highest descriptor open; ends on "stop" or after a minute.
TEST(AcceptFailure, DISABLED_Child)
{
    const char *dir = getenv("SVT_ACCEPT_DIR");
    ASSERT_TRUE(dir);
    svtServer server;
    ASSERT_EQ(server.start(std::string(dir) + "/data"), 0);
    std::ofstream(std::string(dir) + "/ports.tmp") << server.app << "\n";
    fs::rename(std::string(dir) + "/ports.tmp", std::string(dir) + "/ports");
    ASSERT_TRUE(waitFor([&] { return fs::exists(std::string(dir) + "/lower"); }, 60000));
    int highest = 0;
    for (const auto &e : fs::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(e.path().filename().c_str()));
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    const rlim_t before = rl.rlim_cur;
    rl.rlim_cur = (rlim_t)highest + 1 + 4;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    waitFor([&] { return fs::exists(std::string(dir) + "/stop"); }, 60000);
    // The server stops with its limit back: the sanitizer runtime's own checks as its threads end
    // open a pipe, and with no descriptor left they report a fault that is not there.
    rl.rlim_cur = before;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
}

TEST(AcceptFailure, OutOfDescriptorsTheLoopBacksOffKeepsServingAndTakesNewOnesLater)
{
    ASSERT_TRUE(*SV_NET_PATH);
    svtInit();
    std::string dir = svtDataDir("accept");
    fs::create_directories(dir);
    setenv("SVT_ACCEPT_DIR", dir.c_str(), 1);
    const char *args[] = {"--gtest_filter=AcceptFailure.DISABLED_Child", "--gtest_also_run_disabled_tests", nullptr};
    plProcess_t child = plProcessStart(SV_NET_PATH, args);
    unsetenv("SVT_ACCEPT_DIR");
    ASSERT_NE(child, PL_PROCESS_NONE);
    auto finish = [&] {
        std::ofstream(dir + "/stop") << "\n";
        int code = -1;
        EXPECT_EQ(plProcessWait(child, 60000, &code), 0);
        EXPECT_EQ(code, 0);
        svtRemove(dir);
    };

    ASSERT_TRUE(waitFor([&] { return fs::exists(dir + "/ports"); }, 60000)) << "the child server did not start";
    uint16_t app = (uint16_t)std::atoi(readAll(dir + "/ports").c_str());
    svtClient ann;
    ASSERT_EQ(ann.open(app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);

    std::ofstream(dir + "/lower") << "\n";
    ASSERT_TRUE(waitFor([&] { return openFileLimit(child) > 0 && openFileLimit(child) < 1000; }, 10000));
    // More connections than descriptors left: the kernel holds the rest in the listen queue, so
    // the listener stays readable while every accept fails.
    std::vector<int> waiting;
    for (int i = 0; i < 16; i++) {
        int s = rawConnect(app);
        ASSERT_GE(s, 0);
        waiting.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double before = cpuSeconds(child);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double used = cpuSeconds(child) - before;
    EXPECT_LT(used, 0.5) << "the loop spun on the failing accepts";

    // Ann is still served: an answer comes in order after her request.
    EXPECT_EQ(ann.send(72, svRec(72)), 0);
    EXPECT_TRUE(ann.gets(71, 5000)) << "the connected member was not answered";

    // Descriptors free again: the waiting connections are taken (and end, being closed), and a
    // new member connects and logs in.
    for (int s : waiting)
        plNetClose(s);
    svtClient bob;
    EXPECT_TRUE(waitFor([&] { return bob.open(app) == 0; }, 20000)) << "no new connection taken";
    EXPECT_EQ(bob.login("bob", "bobpw"), 0);
    bob.close();
    ann.close();
    finish();
}

} // namespace
