// Text blocks in the scripted face (every character 6 pixels, 12 from 15 points up): wrapping
// cases as a table, the character limit, re-wrapping on font and width changes, line look-ups and
// the partial re-wrap after edits against a full one.
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/yctextblock.h"
#include "tests/gui/ycguiharness.h"

namespace {

std::vector<std::string> linesOf(ycTextBlock_t *b)
{
    std::vector<std::string> out;
    for (int i = 1; i <= ycTextBlockGetLineCount(b); i++) {
        char *end = nullptr;
        char *start = ycTextBlockGetLine(b, i, &end);
        out.emplace_back(start, end);
    }
    return out;
}

using TextBlockTest = GuiTest;

TEST_F(TextBlockTest, WrapsByWordsNewlinesAndBrokenWords)
{
    struct {
        const char *text;
        uint16_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 60, {""}},
        {nullptr, 60, {""}},
        {"\n\n", 60, {"\n", "\n", ""}},
        {"ab cd ef", 30, {"ab cd ", "ef"}},                  // "ab cd" is exactly 30: it fits
        {"aaa   bbb", 30, {"aaa   ", "bbb"}},                // the spaces stay with the line they end
        {"abcdefghij", 30, {"abcd", "efgh", "ij"}},          // pieces narrower than the width
        {"abc", 4, {"a", "b", "c"}},                         // one character even when it is too wide
        {"ab\nc d", 4, {"a", "b\n", "c ", "d"}},
        {"x abcdefghij", 30, {"x ", "abcd", "efgh", "ij"}},  // a long word starts its own line first
        {"  lead\n  keep", 200, {"  lead\n", "  keep"}},     // leading spaces kept
        {"one two   three", 36, {"one ", "two   ", "three"}},    // spaces after a wrap point dropped
        {"a\tb c", 24, {"a\tb ", "c"}},                      // a tab is part of the word
        {"end \n", 60, {"end \n", ""}},
    };
    for (auto &c : cases) {
        ycTextBlock_t *b = ycTextBlockCreate(c.text, ycGUIGetDefaultFont(), c.width, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(linesOf(b), c.lines) << (c.text ? c.text : "(null)");
        ycTextBlockFree(b);
    }
    ycTextBlock_t *b = ycTextBlockCreate("ab\ncdef", ycGUIGetDefaultFont(), 100, 0);
    EXPECT_EQ(ycTextBlockGetLineWidth(b, 1), 12);   // the newline is not measured
    EXPECT_EQ(ycTextBlockGetLineWidth(b, 3), 0);
    EXPECT_EQ(ycTextBlockGetWidest(b), 24);
    ycTextBlockFree(b);
}

TEST_F(TextBlockTest, CreateRefusesBadParametersAndNullBlocksAreHarmless)
{
    EXPECT_EQ(ycTextBlockCreate("x", nullptr, 10, 0), nullptr);
    EXPECT_EQ(ycTextBlockCreate("x", ycGUIGetDefaultFont(), 0, 0), nullptr);
    ycTextBlockSetText(nullptr, "x");
    ycTextBlockReflowAt(nullptr, nullptr);
    EXPECT_EQ(ycTextBlockGetLineCount(nullptr), 0);
    EXPECT_EQ(ycTextBlockGetLine(nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(ycTextBlockRoom(nullptr), 0u);
}

TEST_F(TextBlockTest, LimitCutsTheTextAndLeavesNoRoom)
{
    ycTextBlock_t *b = ycTextBlockCreate("abc", ycGUIGetDefaultFont(), 200, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ycTextBlockRoom(b), 7u);
    char *buffer = ycTextBlockGetText(b);
    ycTextBlockSetText(b, "fifteen chars!!");
    EXPECT_STREQ(ycTextBlockGetText(b), "fifteen ch");
    EXPECT_EQ(ycTextBlockGetText(b), buffer);   // the buffer stays
    EXPECT_EQ(ycTextBlockRoom(b), 0u);
    ycTextBlockSetText(b, nullptr);
    EXPECT_STREQ(ycTextBlockGetText(b), "");
    EXPECT_EQ(ycTextBlockRoom(b), 10u);
    ycTextBlockFree(b);

    b = ycTextBlockCreate("fifteen chars!!", ycGUIGetDefaultFont(), 200, 10);
    EXPECT_STREQ(ycTextBlockGetText(b), "fifteen ch");
    ycTextBlockFree(b);
    b = ycTextBlockCreate("free", ycGUIGetDefaultFont(), 200, 0);
    EXPECT_EQ(ycTextBlockRoom(b), 0u);
    ycTextBlockFree(b);
}

TEST_F(TextBlockTest, FontAndWidthChangesRewrapAndZeroIsIgnored)
{
    ycTextBlock_t *b = ycTextBlockCreate("aa bb cc dd", ycGUIGetDefaultFont(), 60, 0);
    EXPECT_EQ(linesOf(b), (std::vector<std::string>{"aa bb cc ", "dd"}));
    ycTextBlockSetWidth(b, 0);
    EXPECT_EQ(b->wrapWidth, 60);
    ycTextBlockSetWidth(b, 30);
    EXPECT_EQ(linesOf(b), (std::vector<std::string>{"aa bb ", "cc dd"}));
    Y3DFONT *big = ygFontCreate("Arial", 15, 0);
    ASSERT_NE(big, nullptr);
    ycTextBlockSetFont(b, nullptr);
    EXPECT_EQ(ycTextBlockGetFont(b), ycGUIGetDefaultFont());
    ycTextBlockSetFont(b, big);
    EXPECT_EQ(linesOf(b), (std::vector<std::string>{"aa ", "bb ", "cc ", "dd"}));
    ycTextBlockFree(b);
    ygFontRelease(big);
}

TEST_F(TextBlockTest, LineLookups)
{
    ycTextBlock_t *b = ycTextBlockCreate("ab\ncd\nef", ycGUIGetDefaultFont(), 100, 0);
    char *t = ycTextBlockGetText(b);
    EXPECT_EQ(ycTextBlockLineOf(b, t), 1);
    EXPECT_EQ(ycTextBlockLineOf(b, t + 2), 1);   // the newline belongs to its line
    EXPECT_EQ(ycTextBlockLineOf(b, t + 3), 2);
    EXPECT_EQ(ycTextBlockLineOf(b, t + 8), 3);   // the end of the text
    EXPECT_EQ(ycTextBlockLineOf(b, t + 9), 0);
    EXPECT_EQ(ycTextBlockLineOf(b, t - 1), 0);
    EXPECT_EQ(ycTextBlockGetLine(b, 4, nullptr), nullptr);
    EXPECT_EQ(ycTextBlockGetLine(b, 0, nullptr), nullptr);
    ycTextBlockFree(b);
}

TEST_F(TextBlockTest, ReflowAtMatchesAFullReflowAfterRandomEdits)
{
    srand(7);
    const uint32_t limit = 300;
    ycTextBlock_t *b = ycTextBlockCreate(nullptr, ycGUIGetDefaultFont(), 60, limit);
    std::string text;
    for (int i = 0; i < 40; i++) {
        text += std::string(1 + rand() % 4, (char)('a' + rand() % 26));
        text += rand() % 6 == 0 ? "\n" : std::string(1 + rand() % 2, ' ');
    }
    ycTextBlockSetText(b, text.c_str());
    for (int edit = 0; edit < 400; edit++) {
        char *t = ycTextBlockGetText(b);
        const size_t n = strlen(t);
        const size_t at = (size_t)rand() % (n + 1);
        if ((rand() % 2 && n > 0 && at < n) || n >= limit) {
            if (at >= n)
                continue;
            memmove(t + at, t + at + 1, n - at);
        } else {
            // Words stay shorter than the width, so no word is ever broken.
            const char *alphabet = "ab  \n";
            memmove(t + at + 1, t + at, n - at + 1);
            t[at] = alphabet[rand() % 5];
            if (t[at] != ' ' && t[at] != '\n') {
                size_t s = at, e = at;
                while (s > 0 && t[s - 1] != ' ' && t[s - 1] != '\n')
                    s--;
                while (t[e] && t[e] != ' ' && t[e] != '\n')
                    e++;
                if (e - s > 9)
                    t[at] = ' ';
            }
        }
        ycTextBlockReflowAt(b, t + at);
        ycTextBlock_t *full = ycTextBlockCreate(t, ycGUIGetDefaultFont(), 60, limit);
        ASSERT_EQ(linesOf(b), linesOf(full)) << "edit " << edit << " at " << at << ": " << t;
        ycTextBlockFree(full);
    }
    ycTextBlockFree(b);
}

}  // namespace
