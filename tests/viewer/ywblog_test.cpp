// The library log: off unless its file exists, emptied at start, one cut line per write.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "tests/support/ytestsupport.h"
#include "viewer/ywblog.h"

TEST(ViewerLog, WritesNothingWithoutItsFile)
{
    ScratchDir dir;
    EXPECT_EQ(ywbLogOpen(10, "ywbErrorLog.txt"), -1);
    EXPECT_EQ(ywbLogWrite(1, "x"), 0);
    EXPECT_FALSE(dir.exists("ywbErrorLog.txt"));
}

TEST(ViewerLog, LinesFollowTheBeginningLine)
{
    ScratchDir dir;
    dir.write("ywbErrorLog.txt", "old content\n");
    ASSERT_EQ(ywbLogOpen(3, "ywbErrorLog.txt"), 0);
    ywbLogWrite(3, "BrowserWnd(%p) size (%d).", (void *)0x1234, 42);
    ywbLogWrite(4, "above the cap");
    ywbLogWrite(1, "%s", "text with %n and %s in it");
    ywbLogClose();
    std::string log = dir.read("ywbErrorLog.txt");
    std::regex form("Beginning Log!\n"
                    "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n - INFO: BrowserWnd\\(0x1234\\) size \\(42\\)\\.\n"
                    "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n - ERROR: text with %n and %s in it\n");
    EXPECT_TRUE(std::regex_match(log, form)) << log;
}

TEST(ViewerLog, ALongLineIsCutNotOverflowed)
{
    ScratchDir dir;
    dir.write("ywbErrorLog.txt", "");
    ASSERT_EQ(ywbLogOpen(99, "ywbErrorLog.txt"), 0);   // a cap above 10 is cut to 10
    std::string big(5000, 'z');
    ywbLogWrite(1, "%s", big.c_str());
    ywbLogWrite(10, "ten");
    ywbLogWrite(11, "eleven");
    ywbLogClose();
    std::string log = dir.read("ywbErrorLog.txt");
    size_t start = strlen("Beginning Log!\n");
    size_t end = log.find('\n', log.find(" - ERROR: ")) + 1;
    // The whole entry, time text to newline, is the buffer's worth, and ends in the message.
    EXPECT_EQ(end - start, (size_t)YWB_LOG_LINE_MAX);
    EXPECT_EQ(log.substr(end - 3, 3), "zz\n");
    EXPECT_NE(log.find(": ten\n"), std::string::npos);
    EXPECT_EQ(log.find("eleven"), std::string::npos);
}
