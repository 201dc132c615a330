// Little-endian field helpers: byte layout both ways, the sign bit, floats bit for bit, appending.
#include "runtime/ybyteorder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Checks the little-endian readers and writers in three ways: integers against byte tables written
// out by hand, floats by comparing bit patterns after a round trip, and the append helpers by
// running them on a string and a byte vector and comparing both with one expected sequence. The
// put calls write through a plain pointer into a buffer the test has sized, so filler around the
// target shows a write that is too wide. The append calls grow their container themselves.
TEST(YbByteOrder, IntegersMatchTheirBytes)
{
    const struct {
        uint32_t value;
        uint8_t bytes[4];
    } cases[] = {
        {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
        {0x12345678u, {0x78, 0x56, 0x34, 0x12}},
        {0x000080FFu, {0xFF, 0x80, 0x00, 0x00}},   // top bit of the low half
        {0x80000000u, {0x00, 0x00, 0x00, 0x80}},   // sign bit alone
        {0xFFFFFFFEu, {0xFE, 0xFF, 0xFF, 0xFF}},   // -2
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ybGetU32(c.bytes), c.value);
        EXPECT_EQ(ybGetI32(c.bytes), (int32_t)c.value);
        // The 16-bit read takes the first two bytes, which hold the low half: 78 56 34 12 must
        // give 0x5678.
        EXPECT_EQ(ybGetU16(c.bytes), (uint16_t)c.value);
        // Writing at out + 1 leaves a filler byte on each side, so touching a fifth byte in either
        // direction changes one of them.
        uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        ybPutU32(out + 1, c.value);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[5], 0xAA);
        EXPECT_EQ(0, memcmp(out + 1, c.bytes, 4));
        uint8_t half[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        ybPutU16(half + 1, (uint16_t)c.value);
        EXPECT_EQ(half[0], 0xAA);
        EXPECT_EQ(half[3], 0xAA);
        EXPECT_EQ(0, memcmp(half + 1, c.bytes, 2));
    }
    EXPECT_EQ(ybGetI32((const uint8_t *)"\xFF\xFF\xFF\xFF"), -1);
    EXPECT_EQ(ybGetI32((const uint8_t *)"\x00\x00\x00\x80"), INT32_MIN);
}

TEST(YbByteOrder, FloatsKeepEveryBit)
{
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};   // 1.0f
    EXPECT_EQ(ybGetF32(one), 1.0f);
    const float values[] = {0.0f, -0.0f, 1.0f, -2.5f, 3.1415927f, 1e-45f, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : values) {
        uint8_t b[4];
        ybPutF32(b, v);
        float back = ybGetF32(b);
        EXPECT_EQ(0, memcmp(&back, &v, 4)) << v;   // bit for bit, so -0 stays -0
    }
    uint8_t nan[4];
    ybPutF32(nan, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(ybGetF32(nan)));

    uint8_t run[12];
    ybPutF32(run, 1.0f);
    ybPutF32(run + 4, -2.5f);
    ybPutF32(run + 8, 8.0f);
    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    ybGetF32s(run, out, 3);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -2.5f);
    EXPECT_EQ(out[2], 8.0f);
    EXPECT_EQ(out[3], 7.0f);   // n floats and no more
}

TEST(YbByteOrder, AppendingGrowsStringsAndVectorsAlike)
{
    std::string s = "x";
    std::vector<uint8_t> v = {'x'};
    // A generic lambda, so each put below is instantiated once for each container type.
    auto both = [&](auto put) {
        put(s);
        put(v);
    };
    both([](auto &b) { ybAppendU16(b, 0xBEEF); });
    both([](auto &b) { ybAppendU32(b, 0x80000001u); });
    both([](auto &b) { ybAppendF32(b, 1.0f); });
    const uint8_t want[] = {'x', 0xEF, 0xBE, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x3F};
    ASSERT_EQ(s.size(), sizeof want);
    EXPECT_EQ(0, memcmp(s.data(), want, sizeof want));
    EXPECT_EQ(v, std::vector<uint8_t>(want, want + sizeof want));
}
