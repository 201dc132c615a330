// The golden-frame comparison itself: PNG files keep all four channels exactly, a frame that
// differs fails and leaves the frame and a difference image behind, and a missing golden fails
// instead of being made. The checked-in golden is only read here.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ygolden.h"
#include "tests/support/ytestsupport.h"

namespace {

// The text-over-quads golden: 40 x 16, black with a blue block under yellow boxes.
const char *const kGolden = "y3dscreen_text_over_quads";

TEST(Golden, PngKeepsEveryChannel)
{
    ScratchDir dir;
    const std::vector<uint32_t> f = {0xFF000000u, 0x00FFFFFFu, 0x80123456u, 0xFFABCDEFu, 0x7F00FF00u, 0x01020304u};
    ASSERT_TRUE(goldenWritePng(dir.file("f.png"), f.data(), 3, 2));
    std::vector<uint32_t> back;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(goldenReadPng(dir.file("f.png"), &back, &w, &h));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(back, f);
    dir.write("bad.png", "\x89PNG\r\n\x1a\n not really");
    EXPECT_FALSE(goldenReadPng(dir.file("bad.png"), &back, &w, &h));
    EXPECT_FALSE(goldenReadPng(dir.file("none.png"), &back, &w, &h));
    EXPECT_EQ(back, f);   // untouched by the failed reads
}

TEST(Golden, MismatchFailsAndLeavesFrameAndDifference)
{
    unsetenv("YARO_UPDATE_GOLDENS");
    std::vector<uint32_t> golden;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(goldenReadPng(std::string(YARO_GOLDEN_DIR) + "/" + kGolden + ".png", &golden, &w, &h));
    ASSERT_EQ(golden.size(), 40u * 16u);
    EXPECT_TRUE(goldenMatches(kGolden, golden, w, h));

    std::vector<uint32_t> changed = golden;
    changed[3 * 40 + 5] ^= 0x00000001u;   // one bit of one pixel
    changed[15 * 40 + 39] = 0xFE000000u;  // alpha counts too
    remove(("golden-failures/" + std::string(kGolden) + "-actual.png").c_str());
    remove(("golden-failures/" + std::string(kGolden) + "-diff.png").c_str());
    ::testing::AssertionResult r = goldenMatches(kGolden, changed, w, h);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("2 pixels differ, first at (5, 3)"), std::string::npos) << r.message();

    std::vector<uint32_t> actual, diff;
    uint32_t aw = 0, ah = 0, dw = 0, dh = 0;
    ASSERT_TRUE(goldenReadPng("golden-failures/" + std::string(kGolden) + "-actual.png", &actual, &aw, &ah));
    ASSERT_TRUE(goldenReadPng("golden-failures/" + std::string(kGolden) + "-diff.png", &diff, &dw, &dh));
    EXPECT_EQ(actual, changed);
    ASSERT_EQ(diff.size(), golden.size());
    for (size_t i = 0; i < diff.size(); i++)
        EXPECT_EQ(diff[i] == 0xFFFF0000u, changed[i] != golden[i]) << i;

    // A frame of another size fails as well.
    EXPECT_FALSE(goldenMatches(kGolden, golden.data(), 16, 40));
}

TEST(Golden, MissingGoldenFailsAndIsNotMade)
{
    unsetenv("YARO_UPDATE_GOLDENS");
    const std::vector<uint32_t> f(4, 0xFF336699u);
    ::testing::AssertionResult r = goldenMatches("no_such_golden", f, 2, 2);
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("no readable golden"), std::string::npos) << r.message();
    std::vector<uint32_t> back;
    uint32_t w, h;
    EXPECT_FALSE(goldenReadPng(std::string(YARO_GOLDEN_DIR) + "/no_such_golden.png", &back, &w, &h));
    EXPECT_TRUE(goldenReadPng("golden-failures/no_such_golden-actual.png", &back, &w, &h));
}

}   // namespace
