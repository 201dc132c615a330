// LZO1X decompression: hand-made streams of the documented format, damaged and cut streams, and
// output that does not fit.
#include <cstring>
#include <string>
#include <vector>

#include "platform/codecs/pllzo.h"
#include "tests/support/ytestsupport.h"

typedef std::vector<uint8_t> Bytes;

// A stream of n literals only (n <= 238): one byte 17 + n, the literals, then the end marker
// 0x11 0x00 0x00.
static Bytes s_Literals(const std::string &text)
{
    Bytes b = {(uint8_t)(17 + text.size())};
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), {0x11, 0x00, 0x00});
    return b;
}

TEST(PlLzo, UnpacksAndRefusesDamage)
{
    Bytes in = s_Literals("hello, world");
    uint8_t out[64];
    size_t n = 0;
    ASSERT_EQ(plLzoDecompress(in.data(), in.size(), out, sizeof out, &n), 0);
    EXPECT_EQ(std::string((char *)out, n), "hello, world");

    // Too little room: refused, nothing written past the room given.
    uint8_t small[8 + 4];
    memset(small, 0xee, sizeof small);
    EXPECT_EQ(plLzoDecompress(in.data(), in.size(), small, 8, &n), -1);
    for (int i = 8; i < 12; i++)
        EXPECT_EQ(small[i], 0xee);
    // Cut before the end marker.
    EXPECT_EQ(plLzoDecompress(in.data(), in.size() - 2, out, sizeof out, &n), -1);
    // A match that reaches back before the start of the output.
    Bytes bad = {0x12, 'a', 0x40 | (7 << 2), 0x10, 0x11, 0x00, 0x00};
    EXPECT_EQ(plLzoDecompress(bad.data(), bad.size(), out, sizeof out, &n), -1);
    EXPECT_EQ(plLzoDecompress(nullptr, 0, out, sizeof out, &n), -1);
}
