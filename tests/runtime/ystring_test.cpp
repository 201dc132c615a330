// Fixed-size text fields: cut to fit, always terminated, the rest of the field zero-filled.
#include "runtime/ystring.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks copying into a fixed-size field, where the result counts the characters kept without the
// terminator. Each case writes to the front of an 8-byte buffer filled with 0x5a, so a byte not
// zeroed inside the field and a byte written beyond it both show up.
TEST(ysCopyField, CutsTerminatesAndZeroFillsTheRest)
{
    struct Case {
        const char *src;
        size_t size;
        const char *want;
        size_t copied;
    } cases[] = {
        {"ann", 8, "ann", 3},
        {"abcdefgh", 8, "abcdefg", 7},   // one short for the terminator
        {"", 8, "", 0},
        {nullptr, 8, "", 0},
        {"x", 1, "", 0},
    };
    for (const Case &c : cases) {
        char field[8];
        memset(field, 0x5a, sizeof field);
        EXPECT_EQ(ysCopyField(field, c.src, c.size), c.copied) << (c.src ? c.src : "(null)");
        EXPECT_STREQ(field, c.want);
        for (size_t i = strlen(c.want); i < c.size; i++)
            EXPECT_EQ(field[i], 0) << "byte " << i << " of a field of " << c.size;
        for (size_t i = c.size; i < sizeof field; i++)
            EXPECT_EQ(field[i], 0x5a) << "wrote past the field at " << i;
    }
}

TEST(ysCopyField, SizeZeroWritesNothing)
{
    char field[4] = {'a', 'b', 'c', 'd'};
    // A size of 0 leaves no room even for a terminator.
    EXPECT_EQ(ysCopyField(field, "xyz", 0), 0u);
    EXPECT_EQ(memcmp(field, "abcd", 4), 0);
}
