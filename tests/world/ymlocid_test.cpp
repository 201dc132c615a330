// Location ids: the worked example, digit placement, the cell corner on the way back, values
// outside the world and missing outputs.
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

TEST(LocationIdTest, PacksAndUnpacks)
{
    struct {
        uint32_t x, y, id, backX, backY;
    } cases[] = {
        {300000, 225000, 1908905920u, 299968, 224960},   // 016161713700 octal
        {0, 0, 0, 0, 0},
        {63, 63, 0, 0, 0},
        {64, 0, 0100, 64, 0},                             // unit x is the lowest digit
        {0, 64, 01000, 0, 64},
        {262144, 0, 010000000000u, 262144, 0},           // plat x is bit 30
        {0, 262144, 020000000000u, 0, 262144},           // plat y is bit 31
        {524287, 524287, 037777777700u, 524224, 524224},
        {600000, 1u << 31, 037777777700u, 524224, 524224},   // outside the world: its last cell
    };
    for (auto &c : cases) {
        ymLocationId_t id = ymLocationIdFromXY(c.x, c.y);
        EXPECT_EQ(id, c.id) << c.x << "," << c.y;
        uint32_t x = 1, y = 1;
        EXPECT_EQ(ymLocationIdToXY(id, &x, &y), 1);
        EXPECT_EQ(x, c.backX);
        EXPECT_EQ(y, c.backY);
    }
    // Every multiple of 64 inside the world comes back unchanged.
    for (uint32_t v = 0; v < YM_LOC_LIMIT; v += 64 * 97) {
        uint32_t x, y;
        ymLocationIdToXY(ymLocationIdFromXY(v, YM_LOC_LIMIT - 64 - v), &x, &y);
        EXPECT_EQ(x, v);
        EXPECT_EQ(y, YM_LOC_LIMIT - 64 - v);
    }
}

TEST(LocationIdTest, MissingOutputWritesNothing)
{
    uint32_t x = 7, y = 9;
    EXPECT_EQ(ymLocationIdToXY(1908905920u, &x, nullptr), 0);
    EXPECT_EQ(ymLocationIdToXY(1908905920u, nullptr, &y), 0);
    EXPECT_EQ(x, 7u);
    EXPECT_EQ(y, 9u);
}
