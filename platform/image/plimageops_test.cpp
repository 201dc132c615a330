// Image adapter operations: create, flip, crop, scale and composite give new pictures with the
// pixels moved where they belong, and leave their input as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/image/plimage.h"

namespace {

// Checks the picture operations on tiny images written out as rows of colours. raw packs such rows
// into bytes and has the adapter read them, and pixels reads a picture back into the same form, so
// a test can compare whole pictures with one ==. Flip and composite inputs are read again
// afterwards to show that they did not change, and the tests destroy the pictures they get.
typedef std::vector<std::vector<uint32_t>> Pixels;   // rows top first, 0xRRGGBB

plImage_t *raw(const Pixels &rows)
{
    // Three bytes a pixel, red first. The width comes from the first row, so there must be at
    // least one row and each must be as long as the first, or the byte count no longer fits width
    // x height x 3.
    std::string bytes;
    for (const auto &row : rows)
        for (uint32_t c : row) {
            bytes.push_back((char)(c >> 16));
            bytes.push_back((char)(c >> 8));
            bytes.push_back((char)c);
        }
    plImage_t *img = plImageReadRaw(bytes.data(), bytes.size(), (int)rows[0].size(), (int)rows.size(), 3, nullptr);
    EXPECT_NE(img, nullptr);
    return img;
}

Pixels pixels(plImage_t *img)
{
    Pixels out;
    std::vector<plImagePixel_t> row(plImageWidth(img));
    for (int y = 0; y < plImageHeight(img); y++) {
        EXPECT_EQ(plImageReadRow(img, y, row.data()), 0);
        out.emplace_back();
        for (const plImagePixel_t &p : row) {
            // Opacity 0 means opaque, so a see-through pixel fails here even when its colour is
            // right.
            EXPECT_EQ(p.opacity, 0);
            out.back().push_back((uint32_t)p.red << 16 | p.green << 8 | p.blue);
        }
    }
    return out;
}

const uint32_t R = 0xff0000, G = 0x00ff00, B = 0x0000ff, W = 0xffffff, K = 0;

// Each row is the one above moved left by one, so a crop that is off by one column or one row
// shows other colours.
const Pixels s_four = {{R, G, B, W}, {G, B, W, R}, {B, W, R, G}, {W, R, G, B}};

TEST(PlImageOps, CreateIsOpaqueBlackAndRefusesBadSides)
{
    plImage_t *img = plImageCreate(3, 2);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(pixels(img), (Pixels{{K, K, K}, {K, K, K}}));
    plImageDestroy(img);
    // Only one side of each pair is bad, so width and height each have to be checked.
    for (auto side : {std::pair<int, int>{0, 4}, {4, -1}, {PL_IMAGE_MAX_SIDE + 1, 1}})
        EXPECT_EQ(plImageCreate(side.first, side.second), nullptr) << side.first << "x" << side.second;
}

TEST(PlImageOps, FlipTurnsRowsAndKeepsTheInput)
{
    // With three rows the middle one stays in place while the outer two swap, and two different
    // colours in a row show that columns are not mirrored.
    plImage_t *img = raw({{R, G}, {B, W}, {K, R}});
    plImage_t *flipped = plImageFlip(img);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(pixels(flipped), (Pixels{{K, R}, {B, W}, {R, G}}));
    EXPECT_EQ(pixels(img), (Pixels{{R, G}, {B, W}, {K, R}}));
    plImageDestroy(flipped);
    plImageDestroy(img);
    EXPECT_EQ(plImageFlip(nullptr), nullptr);
}

TEST(PlImageOps, CropTakesTheRectangleClippedToThePicture)
{
    plImage_t *img = raw(s_four);
    struct {
        int x, y, w, h;
        Pixels want;   // empty: refused
    } cases[] = {
        {1, 1, 2, 2, {{B, W}, {W, R}}},
        {0, 0, 4, 4, s_four},
        {3, 2, 5, 5, {{G}, {B}}},   // clipped at the right and bottom
        {4, 0, 1, 1, {}},
        {0, 0, 0, 2, {}},
        {-1, 0, 2, 2, {}},
    };
    for (const auto &c : cases) {
        plImage_t *part = plImageCrop(img, c.x, c.y, c.w, c.h);
        // A refused crop gives no picture, so there is nothing to compare or destroy.
        if (c.want.empty()) {
            EXPECT_EQ(part, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(part, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(pixels(part), c.want) << c.x << "," << c.y;
        // The crop is a picture of its own: it composes at its own top left.
        plImage_t *canvas = plImageCreate(plImageWidth(part), plImageHeight(part));
        EXPECT_EQ(plImageComposite(canvas, part, 0, 0), 0);
        EXPECT_EQ(pixels(canvas), c.want);
        plImageDestroy(canvas);
        plImageDestroy(part);
    }
    plImageDestroy(img);
}

TEST(PlImageOps, ScaleResamplesToTheSize)
{
    // Uniform 2 x 2 blocks shrink to one pixel each and grow back to blocks.
    plImage_t *img = raw({{R, R, G, G}, {R, R, G, G}, {B, B, W, W}, {B, B, W, W}});
    plImage_t *small = plImageScale(img, 2, 2);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(pixels(small), (Pixels{{R, G}, {B, W}}));
    plImage_t *big = plImageScale(small, 4, 4);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pixels(big), pixels(img));
    // Two rows squeezed into one may blend colours, so just the size is checked here.
    plImage_t *wide = plImageScale(small, 6, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(plImageWidth(wide), 6);
    EXPECT_EQ(plImageHeight(wide), 1);
    EXPECT_EQ(plImageScale(img, 0, 2), nullptr);
    EXPECT_EQ(plImageScale(nullptr, 2, 2), nullptr);
    plImageDestroy(wide);
    plImageDestroy(big);
    plImageDestroy(small);
    plImageDestroy(img);
}

TEST(PlImageOps, CompositePaintsTheSourceAtItsPlaceAndDropsTheRest)
{
    plImage_t *patch = raw({{R, G}, {B, W}});
    plImage_t *canvas = plImageCreate(3, 3);
    ASSERT_EQ(plImageComposite(canvas, patch, 0, 1), 0);
    ASSERT_EQ(plImageComposite(canvas, patch, 2, 2), 0);   // only its top-left pixel lands
    // Row 0 stays black from creation, the first paste fills columns 0 and 1 of rows 1 and 2, and
    // the second adds R at (2, 2).
    EXPECT_EQ(pixels(canvas), (Pixels{{K, K, K}, {R, G, K}, {B, W, R}}));
    EXPECT_EQ(pixels(patch), (Pixels{{R, G}, {B, W}}));
    EXPECT_EQ(plImageComposite(canvas, nullptr, 0, 0), -1);
    EXPECT_EQ(plImageComposite(nullptr, patch, 0, 0), -1);
    plImageDestroy(canvas);
    plImageDestroy(patch);
}

}  // namespace
