// The shared database going away under a running server: while it is down a login is answered at
// once with "Error attempting to log you in." (-84) rather than left waiting; once it is back (or
// after a restart) the server connects again by itself and goes on, with nothing stored lost.
// The test runs a cluster of its own, since it stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/svserver.h"
#include "tests/server/svtest.h"

namespace {

// A member's login on a fresh connection: the answer's code and how long the answer took.
int s_Login(const svtServer &server, const char *who, const char *pw, std::chrono::milliseconds *took)
{
    svtClient c;
    if (c.open(server.app) != 0)
        return -30;
    auto from = std::chrono::steady_clock::now();
    int rc = c.login(who, pw);
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    return rc;
}

// Logins until one goes through, within 10 s (the server tries the database again at most once a
// second): the last answer.
int s_LoginOnceBack(const svtServer &server, const char *who, const char *pw)
{
    std::chrono::milliseconds took;
    int rc = -1;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         rc != 0 && std::chrono::steady_clock::now() < until;) {
        rc = s_Login(server, who, pw, &took);
        EXPECT_TRUE(rc == 0 || rc == -84) << rc;
    }
    return rc;
}

TEST(SharedDatabase, DownLoginsFailAtOnceAndTheServerGoesOnWhenItIsBack)
{
    svtInit();
    svtOwnCluster cluster;
    std::string dir = svtDataDir("pgfault"), url, why;
    int made = cluster.start(dir + ".state", &url, &why);
    if (made == 0)
        GTEST_SKIP() << why;
    ASSERT_EQ(made, 1) << why;

    svtServer server;
    ASSERT_EQ(server.start(dir, url), 0);
    std::chrono::milliseconds took;
    ASSERT_EQ(s_Login(server, "ann", "annpw", &took), 0);

    // Down: answered at once, again and again (not a connection time-out each).
    ASSERT_EQ(cluster.run("halt"), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s_Login(server, "bob", "bobpw", &took), -84) << i;
        EXPECT_LT(took.count(), 3000) << i;   // not the connection time-out's 5 s, nor a hang
    }

    // Back: within a retry or two the server is connected again, by itself.
    ASSERT_EQ(cluster.run("resume"), 0);
    EXPECT_EQ(s_LoginOnceBack(server, "bob", "bobpw"), 0);

    // Restarted under it: the call that meets the lost connection fails, the server goes on.
    ASSERT_EQ(cluster.run("halt"), 0);
    ASSERT_EQ(cluster.run("resume"), 0);
    EXPECT_EQ(s_LoginOnceBack(server, "cy", "cypw"), 0);
    EXPECT_EQ(s_Login(server, "ann", "annpw", &took), 0);
    server.stop();
    svtRemove(dir);
}

}   // namespace
