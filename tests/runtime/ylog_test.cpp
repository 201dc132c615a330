// Log: the file that is never created, emptying, commit mode, level cap, lost entries and
// whole entries from concurrent writers.
#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

// These cases drive the log through a real file in a scratch folder and check the text that lands
// there. Apart from the missing-file and stderr cases, a test creates ylerror.log first, because
// opening never makes the file, then opens it, writes entries and reads the whole file back. The
// thread layer starts before the log is opened, since entries are written under one of its
// mutexes, and TearDown runs in the opposite order.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { ytInit(); }
    void TearDown() override
    {
        ylLogReset();
        ytDestroy();
    }
    ScratchDir dir;
};

TEST_F(LogTest, MissingFileKeepsLoggingOffAndCreatesNothing)
{
    EXPECT_EQ(ylLogOpen(4, "ylerror.log"), -1);
    ylLogWrite(1, "should go nowhere");
    EXPECT_FALSE(dir.exists("ylerror.log"));
}

TEST_F(LogTest, ExistingFileIsEmptiedAndEntriesHaveTheirForm)
{
    dir.write("ylerror.log", "old contents\nmore\n");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    EXPECT_FALSE(ylLogCommitMode());
    ylLogWrite(1, "ycInitialize: comm init failed %d", 7);
    std::string s = dir.read("ylerror.log");
    // The time text carries its own line end, so an entry spans two lines.
    std::regex re("Beginning Log!\n\\(\\d+\\) \\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
                  " - ERROR: ycInitialize: comm init failed 7\n");
    // The whole file has to match, so leftover old text or a second header would fail here.
    EXPECT_TRUE(std::regex_match(s, re)) << s;
}

TEST_F(LogTest, CommitModeWhenWinFlushPresent)
{
    dir.write("ylerror.log", "");
    // The file's presence alone turns commit mode on; it is empty, and the case above runs without
    // it and gets false.
    dir.write("WinFlush.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    EXPECT_TRUE(ylLogCommitMode());
    ylLogWrite(3, "committed");
    EXPECT_NE(dir.read("ylerror.log").find(" - INFO: committed\n"), std::string::npos);
}

TEST_F(LogTest, EmptyNameLogsToStderr)
{
    // Capture starts before the open because ylLogOpen itself writes the "Beginning Log!" line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ylLogOpen(4, ""), 0);
    ylLogWrite(2, "to stderr");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Beginning Log!\n"), std::string::npos);
    EXPECT_NE(err.find(" - WARNING: to stderr\n"), std::string::npos);
}

TEST_F(LogTest, LevelCapDropsHigherLevels)
{
    struct {
        int cap, level;
        // The cap is inclusive: with cap 4, level 4 is written and level 5 is dropped.
        bool written;
    } cases[] = {{4, 1, true}, {4, 4, true}, {4, 5, false}, {4, 9, false}, {12, 10, true}, {12, 9, true}};
    for (auto &c : cases) {
        // Emptied for each case, so a marker from an earlier one cannot be counted.
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(c.cap, "ylerror.log"), 0);
        ylLogWrite(c.level, "marker");
        bool found = dir.read("ylerror.log").find("marker") != std::string::npos;
        EXPECT_EQ(found, c.written) << "cap " << c.cap << " level " << c.level;
    }
}

TEST_F(LogTest, LockTimeOutsAreCountedInFrontOfTheNextEntry)
{
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    ManualClock clock;
    // The same id gives the log's own mutex, so holding it here blocks the writers.
    ytMutex_t m = ytCreateMutex(YL_LOG_MUTEX_ID);
    ASSERT_EQ(ytLockMutex(m, 0), 0);
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; i++)
        writers.emplace_back([] { ylLogWrite(1, "lost one"); });
    // All three must be waiting before the clock moves; a writer that came later would start its
    // wait at the new time, never time out, and hang the join.
    ASSERT_TRUE(clock.waitForWaiters(3));
    clock.advance(500);
    for (auto &t : writers)
        t.join();
    ytUnlockMutex(m);
    ylLogWrite(1, "survivor");
    std::string s = dir.read("ylerror.log");
    EXPECT_EQ(s.find("lost one"), std::string::npos);
    // The closing "(" belongs to the survivor's own "(number)" prefix, so this also checks that
    // the count stands directly before that entry.
    EXPECT_NE(s.find("********** 3 lost messages **********("), std::string::npos) << s;
    EXPECT_NE(s.find(" - ERROR: survivor\n"), std::string::npos);
}

TEST_F(LogTest, ConcurrentEntriesNeverInterleave)
{
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    ManualClock clock;   // a slow machine must not turn waits into lost entries
    const int threads = 6, each = 200;
    std::vector<std::thread> ws;
    for (int t = 0; t < threads; t++)
        ws.emplace_back([t] {
            for (int i = 0; i < each; i++)
                ylLogWrite(3, "writer %d entry %d %s", t, i, std::string(300, 'a' + t).c_str());
        });
    for (auto &w : ws)
        w.join();
    std::string s = dir.read("ylerror.log");
    std::regex entry("\\(\\d+\\) [^\n]*\n - INFO: writer (\\d) entry (\\d+) ([a-z]+)\n");
    int count = 0;
    auto begin = std::sregex_iterator(s.begin(), s.end(), entry);
    // Each match must start where the last one ended, beginning after the header. With the final
    // comparison to the file size, this leaves no room for torn or stray text between entries.
    size_t covered = std::string("Beginning Log!\n").size();
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        int t = std::stoi((*it)[1]);
        // Each writer repeats its own letter, 'c' for writer 2, so text mixed in from another
        // thread would show.
        EXPECT_EQ((*it)[3].str(), std::string(300, 'a' + t));
        EXPECT_EQ((size_t)it->position(), covered);
        covered += it->length();
        count++;
    }
    EXPECT_EQ(count, threads * each);
    EXPECT_EQ(covered, s.size());
}

TEST_F(LogTest, EntryLongerThanAnyBufferIsWrittenWhole)
{
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    std::string big(40000, 'x');
    ylLogWrite(1, "server text: %s", big.c_str());
    EXPECT_NE(dir.read("ylerror.log").find("server text: " + big + "\n"), std::string::npos);
}
