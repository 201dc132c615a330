// Image adapter: pictures made here byte by byte (BMP, GIF, JPEG, TGA, raw) decode to the pixels
// they were made from; anything else is refused before the image library sees it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image/plimage.h"
#include "tests/fixtures/yimggen.h"
#include "tests/support/ytestsupport.h"

namespace {

// Builds small pictures in memory, decodes them through the plImage calls and compares single
// pixels, then feeds in bytes that must be refused and checks the reason given. TGA bytes come
// from the local tga helper and the BMP, GIF and JPEG ones from the shared generators. A decoded
// picture is the head of a chain of frames, which the tests walk with plImageNext and release
// through the head. Pixels are read either as rows in blue, green, red, alpha order through
// bgraRow, or as plImagePixel_t rows, where opacity runs opposite to alpha.
typedef yigRgb_t Rgb;
typedef yigGifFrame_t GifFrame;

// TGA of type 2 (depth 24 or 32) or 1 (colour-mapped, 8-bit indices into a 24-bit map).
std::string tga(int type, int depth, int w, int h, bool topFirst, const std::string &pixels,
                const std::vector<Rgb> &map = {})
{
    // The fields up to the map make an 18-byte header, with 16-bit values low byte first. Nothing
    // compares pixels with w and h, which lets a test declare more than it supplies.
    std::string s;
    yigPut8(s, 0);
    yigPut8(s, map.empty() ? 0 : 1);
    yigPut8(s, type);
    yigPut16(s, 0);
    yigPut16(s, (unsigned)map.size());
    yigPut8(s, map.empty() ? 0 : 24);
    yigPut16(s, 0);
    yigPut16(s, 0);
    yigPut16(s, w);
    yigPut16(s, h);
    yigPut8(s, depth);
    // Bit 0x20 says the first row stored is the top one; the low bits give the number of alpha
    // bits, 8 for a 32-bit picture.
    yigPut8(s, (topFirst ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    for (const Rgb &c : map) {
        yigPut8(s, c.b);
        yigPut8(s, c.g);
        yigPut8(s, c.r);
    }
    return s + pixels;
}

// A failed export is recorded but does not end the test; the row then comes back as it was
// allocated, filled with zeros. The picture must not be null.
std::vector<uint8_t> bgraRow(plImage_t *f, int y)
{
    std::vector<uint8_t> row(plImageWidth(f) * 4);
    EXPECT_EQ(plImageExportRowBGRA(f, y, row.data()), 0);
    return row;
}

// The name "test" is what the refusal messages are expected to begin with, as in "test: ".
plImage_t *decode(const std::string &bytes, std::string *why = nullptr)
{
    return plImageDecode(bytes.data(), bytes.size(), "test", why);
}

}  // namespace

TEST(ImageAdapter, BmpAndTgaDecodeToTheirPixels)
{
    std::vector<Rgb> px = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {1, 2, 3}};
    std::string rows24, rows32;   // TGA pixels, top row first
    for (const Rgb &p : px) {
        rows24 += std::string{(char)p.b, (char)p.g, (char)p.r};
        rows32 += std::string{(char)p.b, (char)p.g, (char)p.r, (char)0x80};
    }
    // A row is 3 pixels of 3 bytes, so cutting at 9 and swapping the halves stores the lower row
    // first. Decoding must put it back.
    std::string bottomFirst = rows24.substr(9) + rows24.substr(0, 9);
    // The mapped picture's bytes 0 to 5 pick the six colours in order, so all the cases share one
    // set of expected pixels. Its string is given a length because it starts with a zero byte.
    const struct {
        const char *what;
        std::string bytes;
        plImageFormat_t format;
        uint8_t alpha;
    } cases[] = {
        {"bmp", yigBMP24(3, 2, px), PL_IMAGE_BMP, 255},
        {"tga 24 top first", tga(2, 24, 3, 2, true, rows24), PL_IMAGE_TGA, 255},
        {"tga 24 bottom first", tga(2, 24, 3, 2, false, bottomFirst), PL_IMAGE_TGA, 255},
        {"tga 32", tga(2, 32, 3, 2, true, rows32), PL_IMAGE_TGA, 0x80},
        {"tga mapped", tga(1, 8, 3, 2, true, std::string("\0\1\2\3\4\5", 6), px), PL_IMAGE_TGA, 255},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plImageSniff(c.bytes.data(), c.bytes.size()), c.format) << c.what;
        std::string why;
        plImage_t *img = decode(c.bytes, &why);
        ASSERT_NE(img, nullptr) << c.what << ": " << why;
        EXPECT_EQ(plImageWidth(img), 3);
        EXPECT_EQ(plImageHeight(img), 2);
        EXPECT_EQ(plImageNext(img), nullptr);
        // The 32-bit TGA must keep its alpha of 0x80, so pictures with a matte are left alone.
        if (!plImageHasMatte(img)) {
            ASSERT_EQ(plImageSetOpaque(img), 0);   // as the engine does before it reads the pixels
        }
        for (int y = 0; y < 2; y++) {
            std::vector<uint8_t> row = bgraRow(img, y);
            for (int x = 0; x < 3; x++) {
                // Rows count from the top: x 2, y 1 gives index 5, the colour {1, 2, 3}.
                const Rgb &p = px[y * 3 + x];
                EXPECT_EQ(row[x * 4 + 0], p.b) << c.what << " " << x << "," << y;
                EXPECT_EQ(row[x * 4 + 1], p.g) << c.what << " " << x << "," << y;
                EXPECT_EQ(row[x * 4 + 2], p.r) << c.what << " " << x << "," << y;
                EXPECT_EQ(row[x * 4 + 3], c.alpha) << c.what << " " << x << "," << y;
            }
        }
        plImageDestroy(img);
    }
}

TEST(ImageAdapter, GifFramesKeepTheirDelayAndTransparentColour)
{
    std::vector<Rgb> colours = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    // The last two values are the delay and the transparent colour's index: 25 and entry 2 for
    // this frame, 50 and none (-1) for the next.
    GifFrame a{4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 25, 2};
    GifFrame b{4, 2, {1, 1, 1, 1, 3, 3, 3, 3}, 50, -1};
    std::string bytes = yigGIF(4, 2, colours, {a, b});
    ASSERT_EQ(plImageSniff(bytes.data(), bytes.size()), PL_IMAGE_GIF);
    std::string why;
    plImage_t *img = decode(bytes, &why);
    ASSERT_NE(img, nullptr) << why;
    plImage_t *second = plImageNext(img);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(plImageNext(second), nullptr);
    EXPECT_EQ(plImageDelay(img), 25);
    EXPECT_EQ(plImageDelay(second), 50);

    // The first frame: colour-mapped with a matte whose colour is the transparent entry (blue).
    EXPECT_EQ(plImageIsColourMapped(img), 1);
    EXPECT_EQ(plImageHasMatte(img), 1);
    uint8_t r, g, bl;
    plImageMatteColour(img, &r, &g, &bl);
    EXPECT_EQ((int)r, 0);
    EXPECT_EQ((int)g, 0);
    EXPECT_EQ((int)bl, 255);
    // Turns the mapped picture into one with direct colours, as the next check shows, before its
    // pixels are edited.
    ASSERT_EQ(plImageSyncColourMap(img), 0);
    EXPECT_EQ(plImageIsColourMapped(img), 0);

    // Reading a row, keying it and writing it back: what the engine does with the matte colour.
    std::vector<plImagePixel_t> row(4);
    ASSERT_EQ(plImageReadRow(img, 0, row.data()), 0);
    // Row 0 holds indices 0 to 3: white, red, blue, green. Their red parts are 255, 255, 0, 0.
    const uint8_t wantRed[4] = {255, 255, 0, 0};
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(row[x].red, wantRed[x]) << x;
        // Opacity 255 is fully transparent, so the blue pixel at x 2 exports with alpha 0 and the
        // others, at opacity 0, with alpha 255.
        row[x].opacity = (row[x].red == 0 && row[x].green == 0 && row[x].blue == 255) ? 255 : 0;
    }
    ASSERT_EQ(plImageWriteRow(img, 0, row.data()), 0);
    std::vector<uint8_t> out = bgraRow(img, 0);
    const uint8_t wantAlpha[4] = {255, 255, 0, 255};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(out[x * 4 + 3], wantAlpha[x]) << x;

    // The second frame has no matte; made opaque, it exports with alpha 255 everywhere.
    EXPECT_EQ(plImageHasMatte(second), 0);
    ASSERT_EQ(plImageSetOpaque(second), 0);
    // The lower row of this frame is entry 3 throughout, pure green, so its first pixel reads 0,
    // 255, 0, 255.
    out = bgraRow(second, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[3], 255);
    // The frame has rows 0 and 1; one past either end returns -1.
    EXPECT_EQ(plImageReadRow(second, 2, row.data()), -1);
    EXPECT_EQ(plImageReadRow(second, -1, row.data()), -1);
    // The second frame was reached through img and is not destroyed separately.
    plImageDestroy(img);
}

TEST(ImageAdapter, JpegAndRawDecode)
{
    std::string j = yigJPEG();
    ASSERT_EQ(plImageSniff(j.data(), j.size()), PL_IMAGE_JPEG);
    std::string why;
    plImage_t *img = decode(j, &why);
    ASSERT_NE(img, nullptr) << why;
    // ASSERT, because the fixed offsets below index into a row sized from this width.
    ASSERT_EQ(plImageWidth(img), 16);
    ASSERT_EQ(plImageHeight(img), 8);
    std::vector<uint8_t> row = bgraRow(img, 7);
    // Offsets are pixel times 4 plus channel: blue of pixel 0, red of pixel 7, green of pixel 8
    // and alpha of pixel 15, on the last row.
    EXPECT_EQ(row[0], 192);
    EXPECT_EQ(row[7 * 4 + 2], 192);
    EXPECT_EQ(row[8 * 4 + 1], 128);
    EXPECT_EQ(row[15 * 4 + 3], 255);
    plImageDestroy(img);

    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Twelve bytes are read as 3 x 1 pixels of 4. The first, 1, 2, 3, 4, exports as 3, 2, 1, 4:
    // red and blue change places and alpha stays.
    img = plImageReadRaw(rgba, sizeof rgba, 3, 1, 4, &why);
    ASSERT_NE(img, nullptr) << why;
    row = bgraRow(img, 0);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 4), (std::vector<uint8_t>{3, 2, 1, 4}));
    plImageDestroy(img);
    // The same twelve bytes as 2 x 2 pixels of 3. Row 1 starts at byte 6 with 7, 8, 9, and the
    // missing alpha is filled in as 255.
    img = plImageReadRaw(rgba, sizeof rgba, 2, 2, 3, &why);
    ASSERT_NE(img, nullptr) << why;
    row = bgraRow(img, 1);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), (std::vector<uint8_t>{9, 8, 7, 255, 12, 11, 10, 255}));
    plImageDestroy(img);
    // 2 x 2 x 4 needs 16 bytes and there are 12; the length must match the stated size.
    EXPECT_EQ(plImageReadRaw(rgba, sizeof rgba, 2, 2, 4, &why), nullptr);
    EXPECT_NE(why.find("are not 2 x 2 x 4"), std::string::npos) << why;
    EXPECT_EQ(plImageReadRaw(rgba, sizeof rgba, 4, 1, 2, &why), nullptr);
}

TEST(ImageAdapter, OtherFormatsAndBrokenPicturesAreRefused)
{
    std::string goodBmp = yigBMP24(2, 2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    std::string hugeBmp = goodBmp;
    // The width field begins at byte 18, low byte first. The pixel data still belongs to a 2 x 2
    // picture.
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\x7f';   // 2 GP wide, no pixels to back it
    std::string j = yigJPEG();
    std::string g = yigGIF(2, 1, {{0, 0, 0}, {9, 9, 9}}, {{2, 1, {0, 1}, 0, -1}});
    // A 24-bit picture of 100 x 100 needs 30000 bytes of pixels and gets 30.
    std::string tgaLong = tga(2, 24, 100, 100, true, std::string(30, 'x'));
    // The first five are turned away for their format. The last three begin like a known format
    // and fail later, so only the picture's name is looked for in the message.
    const struct {
        const char *what;
        std::string bytes;
        const char *why;
    } cases[] = {
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(30, '\0'), "not a BMP, GIF, JPEG or TGA"},
        {"pcx", std::string("\x0a\x05\x01\x08", 4) + std::string(124, '\0'), "not a BMP, GIF, JPEG or TGA"},
        {"svg text", "<svg xmlns='http://www.w3.org/2000/svg'/>", "not a BMP, GIF, JPEG or TGA"},
        {"empty", "", "not a BMP, GIF, JPEG or TGA"},
        {"tga short of its pixels", tgaLong, "not a BMP, GIF, JPEG or TGA"},
        {"bmp too wide", hugeBmp, "test: "},
        {"jpeg cut after the header", j.substr(0, 30), "test: "},
        {"gif without image", g.substr(0, 13 + 384), "test: "},
    };
    for (const auto &c : cases) {
        std::string why;
        plImage_t *img = decode(c.bytes, &why);
        EXPECT_EQ(img, nullptr) << c.what;
        // Called although the picture is expected to be null, which plImageDestroy has to accept.
        plImageDestroy(img);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // The library itself may read nothing but the coders handed to it.
    for (const char *coder : {"BMP", "GIF", "JPEG", "TGA", "RGB", "RGBA"})
        EXPECT_EQ(plImageCoderAllowed(coder), 1) << coder;
    for (const char *coder : {"PNG", "SVG", "MSL", "TXT", "PCX", "URL", "EPHEMERAL", "PS"})
        EXPECT_EQ(plImageCoderAllowed(coder), 0) << coder;
}

// A GIF of 527 bytes that declares an 8448 x 1273 frame behind a handful of LZW codes (the input the
// image fuzz target found, kept in tests/fuzz/found/images/) is refused from its headers, before its
// pixels are made up; a picture that truly packs many pixels into few bytes (one colour, the
// library's own coder) still decodes.
TEST(ImageAdapter, FramesOutOfProportionToTheirBytesAreRefused)
{
    std::string g = "GIF89a";
    yigPut16(g, 8448);
    yigPut16(g, 1273);
    // Flag 0x80 announces a colour map of two entries, black and white. The comma starts the
    // image, placed at 0, 0, and its size follows.
    g += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff,\0\0\0\0", 14);
    yigPut16(g, 8448);
    yigPut16(g, 1273);
    // No local map, a code size of 2, one block of 3 data bytes and its end mark; then 0x21 0xfe
    // opens a comment that pads the file.
    g += std::string("\x00\x02\x03\x04\x00\x00\x00\x21\xfe", 9);
    // A comment block is a length byte and up to 255 characters. From 37 bytes the loop adds 256
    // and then 232 to reach 525, leaving 2 for the end mark and the closing semicolon.
    while (g.size() < 527 - 2) {
        size_t n = std::min<size_t>(255, 527 - 2 - g.size() - 1);
        g += (char)n + std::string(n, 'c');
    }
    g += std::string("\x00;", 2);
    ASSERT_EQ(g.size(), 527u);
    std::string why;
    plImage_t *img = decode(g, &why);
    EXPECT_EQ(img, nullptr);
    plImageDestroy(img);
    // 8448 x 1273 is 10754304, so the message quotes the declared size and not a count of decoded
    // pixels.
    EXPECT_NE(why.find("declare 10754304 pixels, more than its 527 bytes can hold"), std::string::npos) << why;

    std::vector<uint8_t> flat((size_t)1024 * 1024 * 4, 0x80);
    std::string packed;
    ASSERT_EQ(plImageEncode(PL_IMAGE_GIF, flat.data(), 1024, 1024, 0, &packed, &why), 0) << why;
    // The picture has 1048576 pixels, so the packed file must be at most 2097 bytes. This guards
    // against a limit on pixels per byte strict enough to refuse honest flat pictures.
    ASSERT_LT(packed.size() * 500, flat.size() / 4);   // over five hundred pixels a byte
    img = decode(packed, &why);
    ASSERT_NE(img, nullptr) << why;
    EXPECT_EQ(plImageWidth(img), 1024);
    plImageDestroy(img);
}
