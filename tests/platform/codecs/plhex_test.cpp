// Hex text of bytes: written in lowercase, read in either case, and a text that is not exactly
// two digits a byte is refused with the output cleared.
#include "platform/codecs/plhex.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PlHex, BytesGoOutLowercaseAndComeBackInEitherCase)
{
    const uint8_t bytes[] = {0x00, 0x0a, 0xf0, 0xff, 0x7e};
    char text[2 * sizeof bytes + 1];
    memset(text, 'x', sizeof text);
    plHexFromBytes(bytes, sizeof bytes, text);
    EXPECT_STREQ(text, "000af0ff7e");
    uint8_t back[sizeof bytes];
    ASSERT_EQ(plHexToBytes(text, back, sizeof back), 1);
    EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);
    ASSERT_EQ(plHexToBytes("000AF0FF7E", back, sizeof back), 1);
    EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);
    plHexFromBytes(bytes, 0, text);
    EXPECT_STREQ(text, "");
}

TEST(PlHex, AnyOtherTextIsRefusedAndLeavesNothing)
{
    const char *bad[] = {"000af0ff7",  "000af0ff7e0", "000af0ff7g", "000af0ff7e\n", " 000af0ff7e",
                         "0x0af0ff7e", "",            nullptr};
    for (const char *text : bad) {
        uint8_t out[5];
        memset(out, 0xaa, sizeof out);
        EXPECT_EQ(plHexToBytes(text, out, sizeof out), 0) << (text ? text : "(null)");
        for (uint8_t b : out)
            EXPECT_EQ(b, 0) << (text ? text : "(null)");
    }
}
