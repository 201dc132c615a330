// Process start: arguments reach the program as they stand (no shell reads them), exit codes come
// back, missing or non-executable programs are refused, and the execute bit is set by name.
#include "platform/kernel/plprocess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "tests/support/ytestsupport.h"

namespace {

void WriteScript(const ScratchDir &dir, const char *name, const std::string &body)
{
    dir.write(name, "#!/bin/sh\n" + body);
    ASSERT_EQ(plProcessSetExecutable(name), 0);
}

}  // namespace

TEST(PlProcess, ArgumentsArriveAsTheyStandAndTheExitCodeComesBack)
{
    ScratchDir dir;
    WriteScript(dir, "prog.sh", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/out.txt\"\nexit 7\n");
    // Shell syntax in an argument stays text: nothing is expanded, split or run.
    const char *args[] = {"a b", "$(touch pwned)", "; touch pwned2", "*", nullptr};
    plProcess_t p = plProcessStart("prog.sh", args);
    ASSERT_NE(p, PL_PROCESS_NONE);
    int code = -1;
    ASSERT_EQ(plProcessWait(p, -1, &code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(dir.read("out.txt"), "a b|$(touch pwned)|; touch pwned2|*|");
    EXPECT_FALSE(dir.exists("pwned"));
    EXPECT_FALSE(dir.exists("pwned2"));
}

TEST(PlProcess, RefusesWhatCannotRun)
{
    ScratchDir dir;
    EXPECT_EQ(plProcessStart("missing.sh", nullptr), PL_PROCESS_NONE);
    EXPECT_EQ(plProcessStart("", nullptr), PL_PROCESS_NONE);
    dir.write("plain.sh", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(plProcessStart("plain.sh", nullptr), PL_PROCESS_NONE);   // no execute bit
    EXPECT_EQ(plProcessSetExecutable("missing.sh"), -1);
    EXPECT_EQ(plProcessWait(PL_PROCESS_NONE, 0, nullptr), -1);
}

TEST(PlProcess, SetExecutableKeepsTheOtherBitsAndWaitTimesOutOnTheClock)
{
    ScratchDir dir;
    WriteScript(dir, "slow.sh", "read x\n");   // waits on standard input
    struct stat st;
    ASSERT_EQ(stat(dir.file("slow.sh").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(st.st_mode & S_IRUSR);
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    WriteScript(dir, "sleeper.sh", "sleep 30\n");
    plProcess_t p = plProcessStart("sleeper.sh", nullptr);
    ASSERT_NE(p, PL_PROCESS_NONE);
    {
        ManualClock clock;   // the clock stands still: only a zero time-out runs out
        EXPECT_EQ(plProcessWait(p, 0, nullptr), -22);
    }
    kill((pid_t)p, SIGKILL);
    int code = 0;
    ASSERT_EQ(plProcessWait(p, -1, &code), 0);
    EXPECT_EQ(code, 128 + SIGKILL);
    plProcessRelease(p);
}
