// Sky colour sets: which lines are read, the 20-set limit, colour fields as they leave the focus,
// the last-colours preference and the file written whole (also when the last set was deleted).
#include "client/view/ycskycolors.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/client/yclient_support.h"

namespace {

// Exercises the sky colour sets from text to table to file and back, comparing fields as text
// because they are kept as strings. The table is shared by the whole process, so TearDown empties
// it and no test starts with another's sets.
class SkySetsTest : public ::testing::Test {
protected:
    void TearDown() override { ycSkySetsClear(); }
    ClientLog log;
    // The last three, 40 50 60, are the horizon, which an added set also gets as its fog colour.
    const char *six[6] = {"10", "20", "30", "40", "50", "60"};
};

TEST_F(SkySetsTest, LinesAreReadOnlyWhenAllThirteenFieldsFit)
{
    // A line is a name, a comma and twelve values: nine colours of at most 3 characters, then
    // three distances of at most 11. Text after the twelfth value is ignored ("more"), and a name
    // may have 31 characters but not 32.
    const struct {
        const char *line;
        int read;
    } cases[] = {
        {"Dusk, 10 20 30 40 50 60 40 50 60 0 0 0", 1},
        {"Dusk,10 20 30 40 50 60 40 50 60 6000 7250.5 12000 more", 1},
        {"Eleven, 1 2 3 4 5 6 7 8 9 10 11", 0},
        {", 1 2 3 4 5 6 7 8 9 10 11 12", 0},                                   // no name
        {"no comma 1 2 3 4 5 6 7 8 9 10 11 12", 0},
        {"Wide, 1000 2 3 4 5 6 7 8 9 10 11 12", 0},                            // colour of 4 characters
        {"Far, 1 2 3 4 5 6 7 8 9 10 11 123456789012", 0},                      // distance of 12
        {"NameOfThirtyTwoCharactersXXXXXXX, 1 2 3 4 5 6 7 8 9 10 11 12", 0},
        {"NameOfThirtyOneCharactersXXXXXX, 1 2 3 4 5 6 7 8 9 10 11 12", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ycSkyColorSet_t set;
        EXPECT_EQ(ycSkySetParseLine(c.line, &set), c.read);
    }
    ycSkyColorSet_t set;
    ASSERT_TRUE(ycSkySetParseLine("Dusk,10 20 30 40 50 60 41 51 61 6000 7250.5 12000", &set));
    EXPECT_STREQ(set.name, "Dusk");
    // The fog fields 41 51 61 differ from the horizon's 40 50 60, so this fails if the horizon
    // were copied instead of the line's own fog being read.
    EXPECT_STREQ(set.value[YC_SKY_FOG + 2], "61");
    EXPECT_STREQ(set.value[YC_SKY_FOG_END], "7250.5");
    EXPECT_STREQ(set.value[YC_SKY_FAR], "12000");
}

TEST_F(SkySetsTest, TheTwentyFirstSetIsRefused)
{
    for (int i = 0; i < YC_SKY_MAX_SETS; i++)
        ASSERT_EQ(ycSkySetAdd(("Set" + std::to_string(i)).c_str(), six), 0);
    EXPECT_EQ(ycSkySetAdd("One more", six), -2);
    EXPECT_EQ(ycSkySetCount(), YC_SKY_MAX_SETS);
    // The table is still full here, so -1 instead of -2 shows that the empty name is refused
    // before the limit is looked at.
    EXPECT_EQ(ycSkySetAdd("", six), -1);

    // An added set takes the horizon as fog colour and 0 distances.
    const ycSkyColorSet_t *s = ycSkySetFind("Set3");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->value[YC_SKY_FOG], "40");
    EXPECT_STREQ(s->value[YC_SKY_FOG + 2], "60");
    EXPECT_STREQ(s->value[YC_SKY_FOG_START], "0");
    EXPECT_STREQ(s->value[YC_SKY_FAR], "0");

    // A file of more than twenty lines keeps the first twenty.
    ASSERT_EQ(ycSkySetsSave(YC_SKY_FILE), 0);
    // Emptied so that the count and the name at index 19 can come only from the file, in the order
    // saved.
    ycSkySetsClear();
    ycSkySetsLoad(YC_SKY_FILE);
    EXPECT_EQ(ycSkySetCount(), YC_SKY_MAX_SETS);
    EXPECT_STREQ(ycSkySetAt(19)->name, "Set19");
}

TEST_F(SkySetsTest, ColourFieldsLeavingTheFocus)
{
    // A blank counts as the digit 0, so " 7" is 07 and gives "7" while "7 " gives "70". Other
    // characters end the number, no digits give "0", and values above 255 become "255".
    const struct {
        const char *in, *out;
    } cases[] = {{"300", "255"}, {" 7", "7"}, {"", "0"}, {"7 ", "70"}, {"12x", "12"}, {"x", "0"},
                 {"255", "255"}, {"256", "255"}, {"007", "7"}};
    for (const auto &c : cases) {
        char out[YC_SKY_COLOR_MAX + 1];
        ycSkyColorFieldText(c.in, out);
        EXPECT_STREQ(out, c.out) << "'" << c.in << "'";
    }
}

TEST_F(SkySetsTest, LastColoursNeedTwelveFieldsThatFit)
{
    char v[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1];
    ASSERT_TRUE(ycSkyParseLastColors("1,2,3,4,5,6,7,8,9,6000,7250,12000", v));
    // No name comes first here, so the fourth field is index 3, the horizon's first value.
    EXPECT_STREQ(v[YC_SKY_HORIZON], "4");
    EXPECT_STREQ(v[YC_SKY_FAR], "12000");
    EXPECT_FALSE(ycSkyParseLastColors("1,2,3,4,5,6,7,8,9,6000,7250", v));
    // The closing comma leaves an empty twelfth field, which is refused and not read as 0.
    EXPECT_FALSE(ycSkyParseLastColors("1,2,3,4,5,6,7,8,9,6000,7250,", v));
    EXPECT_FALSE(ycSkyParseLastColors("1000,2,3,4,5,6,7,8,9,6000,7250,1", v));
    EXPECT_FALSE(ycSkyParseLastColors("", v));
}

TEST_F(SkySetsTest, TheFileIsWrittenWholeAndDeletingTheLastSetSticks)
{
    // More text than the old 2047-character limit: twenty sets of long names and distances.
    const std::string longName(YC_SKY_NAME_MAX, 'n');
    for (int i = 0; i < YC_SKY_MAX_SETS; i++) {
        // 29 letters and a number from 10 to 29 make a distinct name of the full 31 characters.
        // Each line is 104 characters, so twenty make 2080, past the 2047 checked below.
        std::string line = longName.substr(0, 29) + std::to_string(10 + i) +
                           ", 255 255 255 255 255 255 255 255 255 12345678901 12345678901 12345678901";
        ycSkyColorSet_t set;
        ASSERT_TRUE(ycSkySetParseLine(line.c_str(), &set));
        // Each call adds its one set to those already there; the count of twenty after the reload
        // depends on it.
        ycSkySetsLoadText(line.c_str(), line.size());
    }
    // With no buffer and size 0 the call only reports the length needed.
    ASSERT_GT(ycSkySetsFormat(nullptr, 0), 2047u);
    ASSERT_EQ(ycSkySetsSave(YC_SKY_FILE), 0);
    ycSkySetsClear();
    ycSkySetsLoad(YC_SKY_FILE);
    ASSERT_EQ(ycSkySetCount(), YC_SKY_MAX_SETS);
    EXPECT_STREQ(ycSkySetAt(19)->value[YC_SKY_FAR], "12345678901");

    // Removing index 0 moves the next set into its place, so the same index serves until the table
    // is empty.
    for (int i = 0; i < YC_SKY_MAX_SETS; i++)
        EXPECT_EQ(ycSkySetRemove(ycSkySetAt(0)->name), 1);
    EXPECT_EQ(ycSkySetRemove("gone"), 0);
    // The file still holds twenty sets from the earlier save. If saving an empty table left it
    // alone, the load below would bring them back.
    ASSERT_EQ(ycSkySetsSave(YC_SKY_FILE), 0);
    ycSkySetsLoad(YC_SKY_FILE);
    EXPECT_EQ(ycSkySetCount(), 0);
}

} // namespace
