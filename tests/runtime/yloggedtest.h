// A fixture for the runtime tests that check what the error log says: the thread layer started
// and the log opened (level 4) on an empty file in a scratch program folder.
//
//     class FileIOTest : public LoggedTest {};
//     EXPECT_EQ(logged(), "yfFileIORead: no buffer|");   // the texts since the last call
#pragma once
#include <string>

#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    }
    void TearDown() override
    {
        ylLogReset();
        ytDestroy();
    }
    // The texts logged since the last call, without the time lines, each followed by '|'.
    std::string logged()
    {
        std::string s = dir.read("ylerror.log"), out;
        size_t at = m_seen;
        m_seen = s.size();
        while ((at = s.find(" - ERROR: ", at)) != std::string::npos) {
            at += 10;
            size_t end = s.find('\n', at);
            out += s.substr(at, end - at) + "|";
        }
        return out;
    }

    ScratchDir dir;

private:
    size_t m_seen = 0;
};
