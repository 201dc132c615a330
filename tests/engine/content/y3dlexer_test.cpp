// Scene-script lexer: tokens and keywords, character classes, line counting, raw texts, number
// lists, peeks and the include stack with its bounds.
#include "engine/content/y3dlexer.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/ytestsupport.h"

// Feeds short scripts to the lexer from strings, disk files and in-memory directories, and checks
// the codes, texts and line numbers that come back. Keywords return the positive codes of this
// table, while other words, punctuation and line ends return negative ones. Tests that need script
// rules change the character classes after creating the lexer and before the first read that
// depends on them. Raw texts, number lists and peeks share one read position with plain tokens, so
// many tests follow a special read with an ordinary one to show where it stopped. Included sources
// are stacked, and the caller pops each one after reaching its end.
static const Y3DKEYWORD s_keywords[] = {
    {"INCLUDE", 1}, {"TRUE", 2}, {"TEXTURE", 11}, {"FILE", 24}, {"", Y3D_KEYWORD_END},
};

// Every token of a text until the end, as "code:text" items.
static std::string s_Tokens(Y3DLEXER *lx, int stopAtEol = 0)
{
    std::string out;
    char text[64];
    // Punctuation leaves the text empty, so it shows as a bare code such as "-8". The end code
    // itself is not added to the result.
    for (int code; (code = Y3D_LexerGetToken(lx, text, sizeof text, stopAtEol)) != Y3D_LEX_END;)
        out += std::to_string(code) + (text[0] ? ":" + std::string(text) : "") + " ";
    return out;
}

TEST(Y3DLexer, TokensOfTheClassTable)
{
    // Keywords match whole words in exact case, so "texture" and "TEXTUREs" stay plain words. The
    // literals with hex escapes are split because a following "b" or "c" would otherwise be read
    // as another hex digit.
    struct Case {
        const char *text;
        int scriptClasses;   // blank, tab and ";" ignored, "_" and "-" ordinary
        const char *tokens;
    } cases[] = {
        {"TEXTURE{", 0, "11:TEXTURE -8 "},
        {"texture TEXTUREs", 0, "-98:texture -1 -98:TEXTUREs "},
        {"texture TEXTURE", 1, "-98:texture 11:TEXTURE "},
        {"stone-wall_2", 0, "-98:stone -18 -98:wall -5 -98:2 "},
        {"stone-wall_2;x", 1, "-98:stone-wall_2 -98:x "},
        {"a\xc8" "b\x01" "c", 1, "-98:a -98:b -98:c "},   // bytes 200 and 1 are ignored
        {"a\x7f" "b", 1, "-98:a\x7f" "b "},                   // 127 is ordinary
        {"(1,2)/x}", 1, "-6 -98:1 -30 -98:2 -7 -20 -98:x -9 "},
        {"{}[]~`'\"*=+\\@$#%&^:.?<>!|", 0, "-8 -9 -10 -11 -12 -13 -14 -15 -16 -17 -19 -21 -22 -23 -24 -25 -26 -27 -28 -31 -32 -33 -34 -3 -4 "},
    };
    for (const Case &c : cases) {
        Y3DLEXER *lx = Y3D_LexerCreateString(c.text, s_keywords);
        ASSERT_NE(lx, nullptr);
        // With the default classes a blank is a token of its own (-1) and "-" and "_" split words.
        // With the script classes "stone-wall_2" is one word and ";" only separates.
        if (c.scriptClasses) {
            Y3D_LexerSetIgnored(lx, " \t;");
            Y3D_LexerSetOrdinary(lx, "_-");
        }
        EXPECT_EQ(s_Tokens(lx), c.tokens) << c.text;
        Y3D_LexerFree(lx);
    }
}

TEST(Y3DLexer, CharacterReadsGiveClassesAndTheByte)
{
    Y3DLEXER *lx = Y3D_LexerCreateString("A \xc8\r\n", nullptr);
    // The return value is the class, or the character itself when ordinary, and ch receives the
    // raw byte. Byte 200 must arrive as 200, not as a negative char.
    int ch = 0;
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), 'A');
    EXPECT_EQ(ch, 'A');
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), Y3D_LEX_SPACE);
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), Y3D_LEX_IGNORED);
    EXPECT_EQ(ch, 200);
    // Character reads report CR and LF one by one; only token reads join them into a single line
    // end.
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), Y3D_LEX_CR);
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), Y3D_LEX_LF);
    EXPECT_EQ(Y3D_LexerGetChar(lx, &ch), Y3D_LEX_END);
    // A null lexer reads as one that is already at its end.
    EXPECT_EQ(Y3D_LexerGetChar(nullptr, &ch), Y3D_LEX_END);
    EXPECT_EQ(Y3D_LexerGetToken(nullptr, nullptr, 0, 0), Y3D_LEX_END);
    Y3D_LexerFree(lx);
}

TEST(Y3DLexer, LineEndsAndLineCount)
{
    // CR LF is one line, a lone CR one, LF one; a comment skip counts its own line.
    Y3DLEXER *lx = Y3D_LexerCreateString("a\r\nb\rc\nd", s_keywords);
    EXPECT_EQ(s_Tokens(lx, 1), "-98:a -94 -98:b -94 -98:c -94 -98:d ");
    EXPECT_EQ(Y3D_LexerLine(lx), 4);
    Y3D_LexerSetString(lx, "d / note\r\ne");
    Y3D_LexerSetIgnored(lx, " ");
    EXPECT_EQ(Y3D_LexerGetToken(lx, nullptr, 0, 0), Y3D_LEX_WORD);
    EXPECT_EQ(Y3D_LexerGetToken(lx, nullptr, 0, 0), Y3D_LEX_SLASH);
    Y3D_LexerSkipLine(lx);
    EXPECT_EQ(Y3D_LexerLine(lx), 2);
    EXPECT_EQ(s_Tokens(lx), "-98:e ");
    // Still 2 after reading "e": the line end consumed by the skip is not counted a second time.
    EXPECT_EQ(Y3D_LexerLine(lx), 2);

    Y3D_LexerSetString(lx, "\n\n\nx");   // line ends skipped when not asked to stop
    EXPECT_EQ(s_Tokens(lx), "-98:x ");
    EXPECT_EQ(Y3D_LexerLine(lx), 4);
    Y3D_LexerFree(lx);
}

TEST(Y3DLexer, RawTextsRunToTheDelimiter)
{
    // The backslash, "-" and "." are separators for tokens but stay inside a raw text, which is
    // how file names are read whole.
    Y3DLEXER *lx = Y3D_LexerCreateString("  maps\\stone-1.tga;next\n\n  sky.pcx\r\n", s_keywords);
    Y3D_LexerSetIgnored(lx, " \t;");
    char text[128];
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(text, "maps\\stone-1.tga");
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(text, "next");   // the line feed is left for the next read
    // With the last argument set, a line end met before any text gives NOTEXT. With 0, as in the
    // next read, line ends are passed over until a text starts.
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 1), Y3D_LEX_NOTEXT);
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(text, "sky.pcx");
    EXPECT_EQ(Y3D_LexerLine(lx), 3);
    // Only the closing CR LF is left, so the read reports the end and empties the buffer instead
    // of keeping "sky.pcx".
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_END);
    EXPECT_STREQ(text, "");

    // Another delimiter class: a comma ends the text, a leading comma gives no text.
    Y3D_LexerSetString(lx, "a b,,c");
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_COMMA, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(text, "a b");   // inside a text every byte is kept, ignored ones too
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_COMMA, 1, 0), Y3D_LEX_NOTEXT);
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_COMMA, 1, 0), Y3D_LEX_TEXT);
    // Reaching "c" on the third read shows that both commas have been consumed by then, so an
    // empty field costs exactly one read.
    EXPECT_STREQ(text, "c");
    Y3D_LexerFree(lx);
}

TEST(Y3DLexer, LongWordsAndTextsAreCutAndTheRestConsumed)
{
    std::string longWord(300, 'w');
    std::string script = longWord + " TRUE " + longWord + ".tga FILE";
    ScratchDir dir;
    dir.write("long.y3m", script);
    // Without a directory the name is opened on disk, so this reads the script just written there.
    Y3DLEXER *lx = Y3D_LexerOpen(nullptr, "long.y3m", s_keywords);
    ASSERT_NE(lx, nullptr);
    Y3D_LexerSetIgnored(lx, " ");
    // Larger than the lexer's own token limit, so the cut at Y3D_LEX_TOKENSIZE - 1 characters
    // comes from the lexer and not from this buffer.
    char text[Y3D_LEX_TOKENSIZE + 50];
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), Y3D_LEX_WORD);
    EXPECT_EQ(std::string(text), std::string(Y3D_LEX_TOKENSIZE - 1, 'w'));
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), 2);
    char small[8];   // the caller's buffer bounds the copy
    // Seven characters and the terminator fill the buffer. The rest of the long name, ".tga"
    // included, must still be consumed, or the next token would not be FILE.
    EXPECT_EQ(Y3D_LexerGetText(lx, small, sizeof small, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(small, "wwwwwww");
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), 24);
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), Y3D_LEX_END);
    Y3D_LexerFree(lx);
}

TEST(Y3DLexer, NumberLists)
{
    // A comma moves on to the next slot. "(1,,3)" therefore leaves slot 1 at zero and not present,
    // while "(0.5 0.25)" has no comma, so the second number replaces the first in slot 0. Items
    // read before an error or an early end are kept, and an integer too large for 32 bits is held
    // at the maximum.
    struct Case {
        const char *text;
        int isFloat, maximum, result;
        float values[3];
        uint32_t present[3];
    } cases[] = {
        {"(1, -2, 3)", 0, 3, Y3D_LEX_LISTDONE, {1, -2, 3}, {1, 1, 1}},
        {"(1, -2, 3)", 0, 2, Y3D_LEX_TOOMANY, {1, -2, 0}, {1, 1, 0}},
        {"(1,,3)", 0, 3, Y3D_LEX_LISTDONE, {1, 0, 3}, {1, 0, 1}},
        {"(0.5 0.25)", 1, 3, Y3D_LEX_LISTDONE, {0.25f, 0, 0}, {1, 0, 0}},
        {"( -0.75 ,\n 2e1 )", 1, 2, Y3D_LEX_LISTDONE, {-0.75f, 20, 0}, {1, 1, 0}},
        {"(1, x)", 0, 3, Y3D_LEX_BADITEM, {1, 0, 0}, {1, 0, 0}},
        {"(TRUE)", 0, 3, Y3D_LEX_BADITEM, {0, 0, 0}, {0, 0, 0}},
        {"1, 2)", 0, 3, Y3D_LEX_NOLIST, {0, 0, 0}, {0, 0, 0}},
        {"(1, 2", 0, 3, Y3D_LEX_END, {1, 2, 0}, {1, 1, 0}},
        {"(99999999999)", 0, 1, Y3D_LEX_LISTDONE, {2147483647.0f, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        Y3DLEXER *lx = Y3D_LexerCreateString(c.text, s_keywords);
        Y3D_LexerSetIgnored(lx, " \t;");
        // Filling with 7 shows that the list readers set every slot up to the maximum, even when
        // no list is found.
        int32_t ints[3] = {7, 7, 7};
        float floats[3] = {7, 7, 7};
        uint32_t present[3] = {7, 7, 7};
        int r = c.isFloat ? Y3D_LexerGetFloatList(lx, floats, present, c.maximum)
                          : Y3D_LexerGetIntList(lx, ints, present, c.maximum);
        EXPECT_EQ(r, c.result) << c.text;
        for (int i = 0; i < c.maximum; i++) {
            // The cast rounds 2147483647 to the nearest float, as the expected literal does, so
            // the two compare equal.
            EXPECT_EQ(c.isFloat ? floats[i] : (float)ints[i], c.values[i]) << c.text << " slot " << i;
            EXPECT_EQ(present[i], c.present[i]) << c.text << " slot " << i;
        }
        // "-" and "." are separators again after the list.
        Y3D_LexerSetString(lx, "a-b.c");
        EXPECT_EQ(s_Tokens(lx), "-98:a -18 -98:b -31 -98:c ") << c.text;
        Y3D_LexerFree(lx);
    }
}

TEST(Y3DLexer, PeekGivesTheTokenBackWhole)
{
    Y3DLEXER *lx = Y3D_LexerCreateString("{ TEXTURE (1) wall", s_keywords);
    Y3D_LexerSetIgnored(lx, " ");
    char text[32];
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), Y3D_LEX_LBRACE);
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), Y3D_LEX_LBRACE);
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), 11);
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), 11);   // peeking again does not pile up
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), 11);
    EXPECT_STREQ(text, "TEXTURE");
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), Y3D_LEX_LPAREN);
    int32_t v[1];
    // The peeked parenthesis must still be there for the list reader, otherwise the result would
    // be NOLIST. A null present array is accepted.
    EXPECT_EQ(Y3D_LexerGetIntList(lx, v, nullptr, 1), Y3D_LEX_LISTDONE);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), Y3D_LEX_WORD);
    // A raw text read after a peek starts at the beginning of the peeked word, not behind it.
    EXPECT_EQ(Y3D_LexerGetText(lx, text, sizeof text, Y3D_LEX_IGNORED, 1, 0), Y3D_LEX_TEXT);
    EXPECT_STREQ(text, "wall");
    EXPECT_EQ(Y3D_LexerPeekToken(lx, text, sizeof text, 0), Y3D_LEX_END);
    EXPECT_EQ(Y3D_LexerGetToken(lx, text, sizeof text, 0), Y3D_LEX_END);
    Y3D_LexerFree(lx);
}

TEST(Y3DLexer, IncludesStackAndEndSeparately)
{
    ScratchDir scratch;
    static char outer[] = "TEXTURE a\nTRUE";
    static char inner[] = "FILE\nb";
    YDIR *dir = YDIR_CreateMemory(2);
    // The size leaves out the terminator, so a member ends at its last character and not at a zero
    // byte. The names differ in case from the ones opened below, which shows that lookup ignores
    // case.
    YDIR_AddMemoryFile(dir, "Model.y3m", outer, sizeof outer - 1);
    YDIR_AddMemoryFile(dir, "inc.y3m", inner, sizeof inner - 1);
    Y3DLEXER *lx = Y3D_LexerOpen(dir, "model.Y3M", s_keywords);
    ASSERT_NE(lx, nullptr);
    EXPECT_STREQ(Y3D_LexerSourceName(lx), "model.Y3M");
    EXPECT_EQ(Y3D_LexerGetToken(lx, nullptr, 0, 0), 11);
    // A failed push leaves the current source in place, so reading can go on.
    EXPECT_EQ(Y3D_LexerPushFile(lx, dir, "missing.y3m"), 0);
    ASSERT_EQ(Y3D_LexerPushFile(lx, dir, "inc.y3m"), 1);
    EXPECT_STREQ(Y3D_LexerSourceName(lx), "inc.y3m");
    EXPECT_EQ(s_Tokens(lx), "24:FILE -98:b ");   // -99 at the end of the include
    EXPECT_EQ(Y3D_LexerLine(lx), 2);
    // The end of an include does not return to the outer source by itself. Reading resumes there
    // only after this pop, at the blank behind TEXTURE, hence the leading -1.
    Y3D_LexerPopFile(lx);
    EXPECT_STREQ(Y3D_LexerSourceName(lx), "model.Y3M");
    EXPECT_EQ(s_Tokens(lx), "-1 -98:a 2:TRUE ");
    EXPECT_EQ(Y3D_LexerLine(lx), 2);
    Y3D_LexerPopFile(lx);   // the outermost source stays
    EXPECT_STREQ(Y3D_LexerSourceName(lx), "model.Y3M");
    // The include was closed when popped; only the outermost member is still open.
    EXPECT_EQ(dir->openCount, 1);

    // A file including itself is refused once the sources reach their bound.
    int pushed = 0;
    // The limit of 100 ends the loop even if no push is ever refused.
    while (pushed < 100 && Y3D_LexerPushFile(lx, dir, "inc.y3m"))
        pushed++;
    // The outermost source takes one of the places, which leaves one fewer for includes.
    EXPECT_EQ(pushed, Y3D_LEX_MAXSOURCES - 1);
    Y3D_LexerFree(lx);
    EXPECT_EQ(dir->openCount, 0);   // every source closed its member
    EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
}

TEST(Y3DLexer, NamesOutsideTheProgramFolderAreRefused)
{
    ScratchDir scratch;
    scratch.write("here.y3m", "TRUE");
    static char member[] = "TRUE";
    YDIR *dir = YDIR_CreateMemory(1);
    YDIR_AddMemoryFile(dir, "model.y3m", member, 4);
    // Absolute paths, drive letters, and parent steps with either slash are refused, and so are
    // empty and null names.
    const char *refused[] = {"/etc/passwd", "../here.y3m", "sub\\..\\..\\here.y3m", "C:\\here.y3m", "", nullptr};
    for (const char *name : refused) {
        EXPECT_EQ(Y3D_LexerOpen(dir, name, s_keywords), nullptr) << (name ? name : "null");
        // Each name is tried twice, as the first source and as an include, because both ways of
        // opening must apply the same rule.
        Y3DLEXER *lx = Y3D_LexerOpen(dir, "model.y3m", s_keywords);
        EXPECT_EQ(Y3D_LexerPushFile(lx, dir, name), 0) << (name ? name : "null");
        Y3D_LexerFree(lx);
    }
    // A disk file below the program folder is found; a directory of downloaded content never
    // falls through to the disk.
    Y3DLEXER *lx = Y3D_LexerOpen(dir, "here.y3m", s_keywords);
    // The directory has no such member, so the name is looked up on disk. This also shows that the
    // "../here.y3m" forms above were not refused merely because fall-through was off.
    ASSERT_NE(lx, nullptr);
    EXPECT_EQ(Y3D_LexerGetToken(lx, nullptr, 0, 0), 2);
    Y3D_LexerFree(lx);
    YDIR_SetDiskFallThrough(dir, 0);
    EXPECT_EQ(Y3D_LexerOpen(dir, "here.y3m", s_keywords), nullptr);
    // Closing succeeds because each lexer was freed first and gave up its member.
    EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
}
