// The single-instance lock's folder when the runtime folder is not set (a private folder of the
// user's, refused when others can write to it), and system commands started by bare name only.
#include "platform/kernel/plinstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/plprocess.h"
#include "tests/support/ytestsupport.h"

namespace {

// Each fixture test runs with XDG_RUNTIME_DIR unset and TMPDIR pointed at a scratch folder, so
// plInstanceLock has to fall back to the per-user folder whose path is kept in own. Tear-down
// drops the lock, then puts both variables back for later tests in the same process. The command
// test uses none of this state: it starts a shell, waits for its exit code, then tries names that
// must be refused.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *run = getenv("XDG_RUNTIME_DIR");
        const char *tmp = getenv("TMPDIR");
        oldRun = run ? run : "";
        oldTmp = tmp ? tmp : "";
        // A variable set to empty and one not set both leave an empty string above; these flags
        // let tear-down tell them apart.
        hadRun = run != nullptr;
        hadTmp = tmp != nullptr;
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", dir.path().c_str(), 1);
        // For effective user id 1000 this ends in /yaro-1000.
        own = dir.path() + "/yaro-" + std::to_string(geteuid());
    }
    void TearDown() override
    {
        plInstanceUnlock();
        hadRun ? setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        hadTmp ? setenv("TMPDIR", oldTmp.c_str(), 1) : unsetenv("TMPDIR");
    }
    ScratchDir dir;
    std::string oldRun, oldTmp, own;
    bool hadRun = false, hadTmp = false;
};

TEST_F(InstanceTest, WithoutARuntimeFolderTheLockLivesInAPrivateFolder)
{
    ASSERT_EQ(plInstanceLock("test-lock"), 1);
    EXPECT_EQ(plInstanceLock("test-lock"), 1);   // held already
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(access((own + "/test-lock.lock").c_str(), F_OK), 0);
}

TEST_F(InstanceTest, AFolderOthersCanWriteToIsNotUsed)
{
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    // The umask can strip bits from the mode given to mkdir, but not from chmod's.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_EQ(plInstanceLock("test-lock"), -1);
}

TEST(PlProcessCommand, StartsByBareNameOnly)
{
    const char *args[] = {"-c", "exit 4", nullptr};
    plProcess_t p = plProcessStartCommand("sh", args);
    ASSERT_NE(p, PL_PROCESS_NONE);
    int code = -1;
    ASSERT_EQ(plProcessWait(p, -1, &code), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(plProcessStartCommand("/bin/sh", args), PL_PROCESS_NONE);
    EXPECT_EQ(plProcessStartCommand("", args), PL_PROCESS_NONE);
    EXPECT_EQ(plProcessStartCommand("no-such-command-here", nullptr), PL_PROCESS_NONE);
}

}  // namespace
