// Images: engine image files with LZO frames and mips, pictures through the adapter, name routing.
#include "engine/ygimage.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tools/gen/ytexgen.h"
#include "tests/support/ytestsupport.h"

// Writes generated images to a scratch directory, reads them back by name and compares sizes,
// pixels, mips and frame links with the source data. The damage cases start from valid files and
// change a few bytes or cut the end, so each refusal has a known cause. The frame builder fills
// the pixels from a seed, always adds the 8 x 8 mip in slot 4 and adds the 128 x 128 one in slot 0
// on request; the other slots stay empty. Images that load are released with ygImageFree, which
// takes the whole chain.
static ytgYifFrame_t s_Frame(int w, int h, int seed, bool mip128)
{
    ytgYifFrame_t f;
    f.width = w;
    f.height = h;
    // The cast keeps the low byte, so the pattern wraps: with seed 3, element 600 gives 1800 / 7 =
    // 257, stored as 1. Different seeds keep the two frames of a file from matching each other.
    for (int i = 0; i < w * h * 4; i++)
        f.pixels.push_back((uint8_t)(i * seed / 7));
    if (mip128)
        for (int i = 0; i < 128 * 128 * 4; i++)
            f.mips[0].push_back((uint8_t)((i / 64) & 0xFF));
    for (int i = 0; i < 8 * 8 * 4; i++)
        f.mips[4].push_back((uint8_t)i);
    return f;
}

class ImageTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // The file is opened by its bare name, so names must resolve to the scratch directory. The
    // opened handle goes to ygReadImage and is not closed here; the caller frees the returned
    // image.
    ygImage *read(const std::string &name, const std::string &bytes)
    {
        dir.write(name, bytes);
        return ygReadImage(name.c_str(), yfFileIOOpen(name.c_str(), YF_MODE_READ));
    }
};

TEST_F(ImageTest, EngineImageFramesAndMips)
{
    for (bool compress : {false, true}) {
        std::vector<ytgYifFrame_t> frames = {s_Frame(4, 4, 3, true), s_Frame(16, 12, 5, false)};
        // The same bytes must load under each name: capitals and a letter after .yif make no
        // difference.
        for (const char *name : {"a.yif", "b.YIF", "c.yifx"}) {
            ygImage *im = read(name, ytgYIF(frames, 0.25f, compress));
            ASSERT_NE(im, nullptr) << name << compress;
            ASSERT_NE(im->next, nullptr);
            EXPECT_EQ(im->next->next, nullptr);
            const ygImage *f[2] = {im, im->next};
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(f[i]->width, frames[i].width);
                EXPECT_EQ(f[i]->height, frames[i].height);
                EXPECT_EQ(f[i]->format, 2);
                EXPECT_FLOAT_EQ(f[i]->delay, 0.25f);
                EXPECT_EQ(memcmp(f[i]->pixels, frames[i].pixels.data(), frames[i].pixels.size()), 0);
                EXPECT_EQ(memcmp(f[i]->mips[4], frames[i].mips[4].data(), 256), 0);
            }
            ASSERT_NE(im->mips[0], nullptr);
            EXPECT_EQ(memcmp(im->mips[0], frames[0].mips[0].data(), 16384 * 4), 0);
            // A level that the file leaves out reads as a null pointer, not as an empty buffer.
            EXPECT_EQ(im->next->mips[0], nullptr);
            ygImageFree(im);   // frees the chain (checked by the leak sanitizer)
        }
    }
    // A file with no frames is valid: it gives one image without pixels, not null.
    ygImage *empty = read("e.yif", ytgYIF({}, 1.0f, true));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(empty->next, nullptr);
    ygImageFree(empty);
    EXPECT_EQ(ygReadYGImage("none.yif", nullptr), nullptr);
}

TEST_F(ImageTest, DamagedEngineImagesAreRefused)
{
    std::string good = ytgYIF({s_Frame(16, 16, 3, true)}, 0.5f, true);
    std::string plain = ytgYIF({s_Frame(4, 4, 3, false)}, 0.5f, false);
    // Offsets used below: the file header takes 7 bytes, then each frame has a data size at 7,
    // width at 11, height at 13 and a format byte at 15, low bytes first. Frame data starts at 7 +
    // 9 = 16.
    std::string lyingSize = plain, lyingFrames = plain, badLzo = good, zeroWide = plain, mipSize = plain;
    lyingSize[7] = 60;            // data size larger than the 4 x 4 frame
    lyingFrames[0] = 2;           // a second frame that is not there
    // Two bytes are enough for the size, because 16 x 16 x 4 = 1024 bytes pack to far less than
    // 65536.
    uint32_t packed = (uint8_t)good[7] | (uint8_t)good[8] << 8;
    badLzo.replace(7 + 9, packed, std::string(packed, '\0'));   // the packed frame data wiped
    zeroWide[11] = 0;
    zeroWide[12] = 0;
    // The 64 pixel bytes end at offset 80, where the size of the first mip level is stored; this
    // frame was built without that level.
    mipSize[7 + 9 + 64] = 9;      // 128 level of 9 bytes
    // 32768 x 32768 x 4 bytes wraps to 0 in 32 bits: an empty frame of that size, no mips.
    std::string wrapped = plain.substr(0, 7) + std::string(4, '\0') + std::string("\0\x80\0\x80\x02", 5) +
                          std::string(8 * 4, '\0');
    // A packed frame that claims 16000 x 16000 from its few hundred bytes.
    std::string hugePacked = good;
    // 0x3E80 is 16000, so the claimed frame would need 1,024,000,000 bytes. That fits in 32 bits,
    // so a wrap check alone would not catch it.
    hugePacked[11] = hugePacked[13] = (char)0x80;
    hugePacked[12] = hugePacked[14] = 0x3E;
    // The cuts reach deeper one by one: 10 bytes end inside the frame header, 30 inside the pixel
    // data, and the last cut drops two bytes of the mips.
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {{"none", ""}, {"count", plain.substr(0, 1)}, {"delay", plain.substr(0, 4)},
                 {"flag", plain.substr(0, 6)}, {"frame", plain.substr(0, 10)}, {"data", plain.substr(0, 30)},
                 {"mips", plain.substr(0, plain.size() - 2)}, {"size", lyingSize}, {"frames", lyingFrames},
                 {"lzo", badLzo}, {"zero", zeroWide}, {"mip", mipSize}, {"wrapped", wrapped},
                 {"hugePacked", hugePacked}};
    for (const auto &c : cases)
        EXPECT_EQ(read(std::string(c.name) + ".yif", c.bytes), nullptr) << c.name;
}

TEST_F(ImageTest, UnpackNeedsTheExactSize)
{
    std::vector<uint8_t> raw(1000, 7);
    ytgYifFrame_t f;
    f.width = f.height = 16;
    f.format = 1;
    // Format 1 is given two bytes per pixel here: 16 x 16 x 2 = 512.
    f.pixels.assign(512, 9);
    std::string file = ytgYIF({f}, 0, true);
    const uint8_t *packed = (const uint8_t *)file.data() + 7 + 9;
    uint32_t packedSize = (uint8_t)file[7] | (uint8_t)file[8] << 8;
    uint8_t *out = ygImageUnpackLZO(packed, packedSize, 512);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[511], 9);
    free(out);
    // Too small a target, too large a target and input one byte short must all be refused, so a
    // result always has exactly the size asked for.
    EXPECT_EQ(ygImageUnpackLZO(packed, packedSize, 511), nullptr);
    EXPECT_EQ(ygImageUnpackLZO(packed, packedSize, 600), nullptr);
    EXPECT_EQ(ygImageUnpackLZO(packed, packedSize - 1, 512), nullptr);
}

TEST_F(ImageTest, PicturesThroughTheAdapter)
{
    ytgPicture_t p = ytgPattern(3, 2);
    ygImage *im = read("pic.tga", ytgTGA(p, 32, false));
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->width, 3);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(im->format, 2);
    for (int i = 0; i < 6; i++) {
        const uint8_t *c = &p.rgba[(size_t)i * 4];
        // The source is in RGBA order and the image holds blue first, so red and blue change
        // places.
        EXPECT_EQ(im->pixels[i * 4], c[2]);
        EXPECT_EQ(im->pixels[i * 4 + 1], c[1]);
        EXPECT_EQ(im->pixels[i * 4 + 2], c[0]);
    }
    ygImageFree(im);
    // No matte: every pixel opaque.
    im = read("pic24.tga", ytgTGA(p, 24, true));
    ASSERT_NE(im, nullptr);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(im->pixels[i * 4 + 3], 255);
    ygImageFree(im);
    EXPECT_EQ(read("x.png", "\x89PNG\r\n\x1a\n0000"), nullptr);
    EXPECT_EQ(read("x.tga", "not a picture"), nullptr);
    EXPECT_EQ(ygReadImage("x.tga", nullptr), nullptr);
    EXPECT_EQ(ygWriteImage(nullptr, yfFileIOOpen("pic.tga", YF_MODE_READ)), 0);
}
