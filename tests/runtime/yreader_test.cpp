// Text line reader: splitting cases, comments and blank lines in a file, the last line without a
// line end, long lines, more than 31 words, and the per-thread buffer.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/yreader.h"
#include "tests/support/ytestsupport.h"

static std::vector<std::string> s_Split(const std::string &text)
{
    char buf[YG_LINE_SIZE];
    snprintf(buf, sizeof(buf), "%s", text.c_str());
    char *words[YG_MAX_WORDS];
    int n = ygSplitWords(ygTrimLine(buf, '#'), words);
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back(words[i]);
    for (int i = n; i < YG_MAX_WORDS; i++)
        EXPECT_EQ(words[i], nullptr);
    return v;
}

TEST(TextReaderTest, SplittingCases)
{
    typedef std::vector<std::string> W;
    struct {
        const char *line;
        W want;
    } cases[] = {
        {"HOMEURL   \"my page\"   # the start page", W{"HOMEURL", "my page"}},
        {"   \t  ", W{}},
        {"# only a comment", W{}},
        {"key ab\"cd ef", W{"key", "ab\"cd", "ef"}},        // a quote inside a word is ordinary
        {"\"quoted\"letters", W{"quoted", "letters"}},       // two words
        {"open \"unclosed rest  of line", W{"open", "unclosed rest  of line"}},
        {"a \"\" b", W{"a", "", "b"}},                       // two quotes make an empty word
        {"\ta\tb\r\n", W{"a", "b"}},
        {"\xa0x\xff y", W{"\xa0x\xff", "y"}},                 // high bytes are no white space
        {"value#comment", W{"value"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(s_Split(c.line), c.want) << c.line;
}

TEST(TextReaderTest, MoreThan31WordsKeepTheRestInTheLast)
{
    std::string line;
    for (int i = 1; i <= 31; i++)
        line += "w" + std::to_string(i) + " ";
    std::vector<std::string> w = s_Split(line);
    ASSERT_EQ(w.size(), 31u);
    EXPECT_EQ(w[30], "w31");

    line += "  w32 \"w 33\"   w34";
    w = s_Split(line);
    ASSERT_EQ(w.size(), 31u);
    EXPECT_EQ(w[29], "w30");
    EXPECT_EQ(w[30], "w31   w32 \"w 33\"   w34");
}

TEST(TextReaderTest, ReadsAFileLineByLine)
{
    ScratchDir dir;
    std::string longLine(1500, 'L');
    dir.write("config.txt", "# header comment\n\nHOMEURL \"http://home/\"\n   \n" + longLine +
                                "\nframelimit\t25\nLAST line no end");
    FILE *fp = fopen(dir.file("config.txt").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char *words[YG_MAX_WORDS];
    int n = -1;
    std::vector<std::pair<std::string, int>> got;
    std::vector<std::string> first;
    while (char *line = ygReadTokens(fp, words, &n, '#')) {
        got.emplace_back(line, n);
        first.push_back(n ? words[0] : "");
    }
    fclose(fp);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], std::make_pair(std::string(""), 0));
    EXPECT_EQ(got[1], std::make_pair(std::string(""), 0));
    EXPECT_EQ(got[2].second, 2);
    EXPECT_EQ(got[3].second, 0);
    EXPECT_EQ(got[4].first, std::string(1022, 'L'));   // a long line comes in pieces
    EXPECT_EQ(got[5].first, std::string(478, 'L'));
    EXPECT_EQ(first[6], "framelimit");
    EXPECT_EQ(got[7], std::make_pair(std::string("LAST"), 4));   // the last line, though it has no end
    EXPECT_EQ(first[7], "LAST");
    EXPECT_EQ(ygReadLine(nullptr, '#'), nullptr);
}

TEST(TextReaderTest, EachThreadReadsIntoItsOwnBuffer)
{
    ScratchDir dir;
    dir.write("a.txt", "main thread line\n");
    dir.write("b.txt", "other thread line one\nother thread line two\n");
    FILE *a = fopen(dir.file("a.txt").c_str(), "rb");
    char *words[YG_MAX_WORDS];
    int n;
    char *line = ygReadTokens(a, words, &n, '#');
    ASSERT_NE(line, nullptr);
    std::thread other([&] {
        FILE *b = fopen(dir.file("b.txt").c_str(), "rb");
        char *w[YG_MAX_WORDS];
        int m;
        while (ygReadTokens(b, w, &m, '#')) {
            EXPECT_EQ(m, 4);
        }
        fclose(b);
    });
    other.join();
    EXPECT_STREQ(line, "main");   // split in place: the first word ends the line text
    EXPECT_STREQ(words[2], "line");
    fclose(a);
}
