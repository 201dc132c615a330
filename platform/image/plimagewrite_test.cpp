// The image writer: GIF and JPEG pictures that the adapter's own reader takes back, the same bytes
// on every run, and clear refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/plimage.h"

namespace {

// A picture of four flat colours in quadrants; the top-left 2 x 2 pixels transparent when asked.
std::vector<uint8_t> quadrants(int w, int h, bool hole)
{
    // Four flat colours fit easily in a GIF palette of 256, which is why that test can ask for
    // exact values.
    static const uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {240, 240, 40}};
    std::vector<uint8_t> p((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The lower half adds 2 and the right half adds 1: in a 16 x 12 picture, pixel (9, 7)
            // gets 2 + 1 = 3, the last colour.
            const uint8_t *c = colours[(y >= h / 2) * 2 + (x >= w / 2)];
            uint8_t *o = &p[((size_t)y * w + x) * 4];
            o[0] = c[0], o[1] = c[1], o[2] = c[2];
            // The encoder's input has alpha, 0 for transparent and 255 for opaque, which runs
            // opposite to the opacity in plImagePixel_t.
            o[3] = hole && x < 2 && y < 2 ? 0 : 255;
        }
    return p;
}

std::vector<plImagePixel_t> row(plImage_t *img, int y)
{
    // The buffer must hold a full row, so its size comes from the picture itself and not from the
    // size the test expects.
    std::vector<plImagePixel_t> r((size_t)plImageWidth(img));
    EXPECT_EQ(plImageReadRow(img, y, r.data()), 0);
    return r;
}

TEST(ImageWrite, GifComesBackExactWithItsTransparentPixels)
{
    std::vector<uint8_t> pic = quadrants(16, 12, true);
    std::string gif, why;
    // Quality 0 goes through for GIF, while the refusal test below expects the same value to fail
    // for JPEG.
    ASSERT_EQ(plImageEncode(PL_IMAGE_GIF, pic.data(), 16, 12, 0, &gif, &why), 0) << why;
    ASSERT_EQ(plImageSniff(gif.data(), gif.size()), PL_IMAGE_GIF);
    plImage_t *img = plImageDecode(gif.data(), gif.size(), "w.gif", &why);
    ASSERT_NE(img, nullptr) << why;
    EXPECT_EQ(plImageWidth(img), 16);
    EXPECT_EQ(plImageHeight(img), 12);
    // A single picture was written, so no second frame may follow it.
    EXPECT_EQ(plImageNext(img), nullptr);
    EXPECT_EQ(plImageHasMatte(img), 1);
    for (int y = 0; y < 12; y++) {
        std::vector<plImagePixel_t> r = row(img, y);
        for (int x = 0; x < 16; x++) {
            const uint8_t *want = &pic[((size_t)y * 16 + x) * 4];
            // A transparent GIF pixel is just a palette index and keeps no colour of its own, so
            // only its opacity is compared.
            if (want[3] == 0) {
                EXPECT_EQ(r[x].opacity, 255) << x << "," << y;
                continue;
            }
            EXPECT_EQ(r[x].opacity, 0) << x << "," << y;
            EXPECT_EQ(r[x].red, want[0]) << x << "," << y;
            EXPECT_EQ(r[x].green, want[1]) << x << "," << y;
            EXPECT_EQ(r[x].blue, want[2]) << x << "," << y;
        }
    }
    plImageDestroy(img);
}

TEST(ImageWrite, JpegComesBackCloseAndOpaque)
{
    const int w = 64, h = 48;
    std::vector<uint8_t> pic((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *o = &pic[((size_t)y * w + x) * 4];
            // The ramps stay within a byte, ending at 63 x 4 = 252 and 47 x 5 = 235. Smooth
            // changes suit JPEG, which keeps the error small. The left column has alpha 0, which
            // JPEG cannot store, so it has to come back opaque with its colour kept.
            o[0] = (uint8_t)(x * 4), o[1] = (uint8_t)(y * 5), o[2] = 128, o[3] = x == 0 ? 0 : 255;
        }
    std::string jpg, why;
    ASSERT_EQ(plImageEncode(PL_IMAGE_JPEG, pic.data(), w, h, 95, &jpg, &why), 0) << why;
    plImage_t *img = plImageDecode(jpg.data(), jpg.size(), "w.jpg", &why);
    ASSERT_NE(img, nullptr) << why;
    ASSERT_EQ(plImageSniff(jpg.data(), jpg.size()), PL_IMAGE_JPEG);
    EXPECT_EQ(plImageWidth(img), w);
    EXPECT_EQ(plImageHeight(img), h);
    int worst = 0;
    for (int y = 0; y < h; y++) {
        std::vector<plImagePixel_t> r = row(img, y);
        for (int x = 0; x < w; x++) {
            const uint8_t *want = &pic[((size_t)y * w + x) * 4];
            EXPECT_EQ(r[x].opacity, 0);
            // Keeps the largest error of any channel in the whole picture, so one bad pixel is
            // enough to fail the check after the loop.
            worst = std::max({worst, abs(r[x].red - want[0]), abs(r[x].green - want[1]), abs(r[x].blue - want[2])});
        }
    }
    EXPECT_LE(worst, 12);
    plImageDestroy(img);
}

TEST(ImageWrite, SamePixelsGiveSameBytes)
{
    // Enough colours that the GIF coder has to reduce them.
    const int w = 97, h = 61;
    std::vector<uint8_t> pic((size_t)w * h * 4);
    // Each fourth byte is alpha and stays opaque. The others are scattered values that depend on
    // the index alone, so the input is the same on each run.
    for (size_t i = 0; i < pic.size(); i++)
        pic[i] = (i & 3) == 3 ? 255 : (uint8_t)(i * 2654435761u >> 13);
    for (plImageFormat_t f : {PL_IMAGE_GIF, PL_IMAGE_JPEG}) {
        std::string a, b;
        ASSERT_EQ(plImageEncode(f, pic.data(), w, h, 80, &a, nullptr), 0);
        ASSERT_EQ(plImageEncode(f, pic.data(), w, h, 80, &b, nullptr), 0);
        EXPECT_EQ(a, b) << plImageFormatName(f);
        plImage_t *img = plImageDecode(a.data(), a.size(), nullptr, nullptr);
        EXPECT_NE(img, nullptr) << plImageFormatName(f);
        plImageDestroy(img);
    }
}

TEST(ImageWrite, RefusesWhatItCannotWrite)
{
    std::vector<uint8_t> pic = quadrants(4, 4, false);
    // Each entry breaks one argument and keeps the others valid. The last one claims a width
    // greater than pic holds, so it must be refused before any pixels are read.
    struct {
        plImageFormat_t format;
        const uint8_t *pixels;
        int w, h, quality;
    } cases[] = {
        {PL_IMAGE_BMP, pic.data(), 4, 4, 80},      {PL_IMAGE_TGA, pic.data(), 4, 4, 80},
        {PL_IMAGE_UNKNOWN, pic.data(), 4, 4, 80},  {PL_IMAGE_GIF, nullptr, 4, 4, 80},
        {PL_IMAGE_GIF, pic.data(), 0, 4, 80},      {PL_IMAGE_JPEG, pic.data(), 4, -1, 80},
        {PL_IMAGE_JPEG, pic.data(), 4, 4, 0},      {PL_IMAGE_JPEG, pic.data(), 4, 4, 101},
        {PL_IMAGE_GIF, pic.data(), PL_IMAGE_MAX_SIDE + 1, 4, 80},
    };
    for (const auto &c : cases) {
        // The preset text shows that a failed call leaves the output string alone instead of
        // clearing it or filling it in part.
        std::string out = "untouched", why;
        EXPECT_EQ(plImageEncode(c.format, c.pixels, c.w, c.h, c.quality, &out, &why), -1)
            << plImageFormatName(c.format) << " " << c.w << "x" << c.h << " q" << c.quality;
        EXPECT_EQ(out, "untouched");
        EXPECT_FALSE(why.empty());
    }
    // Writing leaves reading as it was: the other coders still only read.
    EXPECT_EQ(plImageCoderAllowed("PNG"), 0);
}

TEST(ImageWrite, FormatByExtension)
{
    // Letter case does not matter, and the extension must follow a dot in the last path part:
    // "gif" has no dot, and in "dir.gif\\file" the dot belongs to the directory. Both kinds of
    // slash end a directory.
    struct {
        const char *name;
        plImageFormat_t want;
    } cases[] = {
        {"map\\plat.jpg", PL_IMAGE_JPEG}, {"A.JPEG", PL_IMAGE_JPEG}, {"yarq.gif", PL_IMAGE_GIF},
        {"logo.GiF", PL_IMAGE_GIF},       {"x.bmp", PL_IMAGE_UNKNOWN}, {"gif", PL_IMAGE_UNKNOWN},
        {"dir.gif\\file", PL_IMAGE_UNKNOWN}, {"dir.jpg/file", PL_IMAGE_UNKNOWN}, {nullptr, PL_IMAGE_UNKNOWN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plImageFormatForName(c.name), c.want) << (c.name ? c.name : "(null)");
}

}   // namespace
