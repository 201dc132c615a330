// Image adapter: pictures made here byte by byte (BMP, GIF, JPEG, TGA, raw) decode to the pixels
// they were made from; anything else is refused before the image library sees it.
#include <cstring>
#include <vector>

#include "platform/image/plimage.h"
#include "tests/support/ytestsupport.h"

namespace {

void put8(std::string &s, unsigned v)
{
    s.push_back((char)(v & 0xff));
}

void put16(std::string &s, unsigned v)
{
    put8(s, v);
    put8(s, v >> 8);
}

void put32(std::string &s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
};

// 24-bit bottom-up BMP of w x h pixels given top row first.
std::string bmp24(int w, int h, const std::vector<Rgb> &px)
{
    int stride = (w * 3 + 3) & ~3;
    std::string s = "BM";
    put32(s, 54 + stride * h);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, w);
    put32(s, h);
    put16(s, 1);
    put16(s, 24);
    put32(s, 0);
    put32(s, stride * h);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            const Rgb &p = px[y * w + x];
            put8(s, p.b);
            put8(s, p.g);
            put8(s, p.r);
        }
        s.append(stride - w * 3, '\0');
    }
    return s;
}

// TGA of type 2 (depth 24 or 32) or 1 (colour-mapped, 8-bit indices into a 24-bit map).
std::string tga(int type, int depth, int w, int h, bool topFirst, const std::string &pixels,
                const std::vector<Rgb> &map = {})
{
    std::string s;
    put8(s, 0);
    put8(s, map.empty() ? 0 : 1);
    put8(s, type);
    put16(s, 0);
    put16(s, (unsigned)map.size());
    put8(s, map.empty() ? 0 : 24);
    put16(s, 0);
    put16(s, 0);
    put16(s, w);
    put16(s, h);
    put8(s, depth);
    put8(s, (topFirst ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    for (const Rgb &c : map) {
        put8(s, c.b);
        put8(s, c.g);
        put8(s, c.r);
    }
    return s + pixels;
}

// GIF frames of 4 colours. The LZW stream sends every index as a literal at 8 bits and clears
// the table before it would grow, which every decoder reads.
struct GifFrame {
    int w, h;
    std::vector<uint8_t> idx;
    int delay;
    int transparent;   // -1 none
};

std::string gif(int w, int h, const std::vector<Rgb> &colours, const std::vector<GifFrame> &frames)
{
    std::string s = "GIF89a";
    put16(s, w);
    put16(s, h);
    put8(s, 0x80 | 0x06);   // global table of 128 entries
    put8(s, 0);
    put8(s, 0);
    for (int i = 0; i < 128; i++) {
        Rgb c = i < (int)colours.size() ? colours[i] : Rgb{0, 0, 0};
        put8(s, c.r);
        put8(s, c.g);
        put8(s, c.b);
    }
    for (const GifFrame &f : frames) {
        put8(s, 0x21);
        put8(s, 0xf9);
        put8(s, 4);
        put8(s, f.transparent >= 0 ? 1 : 0);
        put16(s, f.delay);
        put8(s, f.transparent >= 0 ? f.transparent : 0);
        put8(s, 0);
        put8(s, 0x2c);
        put16(s, 0);
        put16(s, 0);
        put16(s, f.w);
        put16(s, f.h);
        put8(s, 0);
        put8(s, 7);   // LZW minimum code size: codes of 8 bits, clear 128, end 129
        std::string bits;
        uint32_t acc = 0;
        int n = 0;
        auto emit = [&](unsigned code) {
            acc |= code << n;
            n += 8;
            while (n >= 8) {
                bits.push_back((char)(acc & 0xff));
                acc >>= 8;
                n -= 8;
            }
        };
        for (size_t i = 0; i < f.idx.size(); i++) {
            if (i % 100 == 0)
                emit(128);
            emit(f.idx[i]);
        }
        emit(129);
        for (size_t i = 0; i < bits.size(); i += 255) {
            std::string block = bits.substr(i, 255);
            put8(s, (unsigned)block.size());
            s += block;
        }
        put8(s, 0);
    }
    put8(s, 0x3b);
    return s;
}

// Baseline grey JPEG of 16 x 8: two flat 8 x 8 blocks, 192 on the left and 128 on the right.
// Only DC coefficients are coded, with tables that hold just the two codes needed.
std::string jpeg()
{
    std::string s = "\xff\xd8";
    s += "\xff\xdb";   // quantisation table 0: all ones
    put8(s, 0);
    put8(s, 67);
    put8(s, 0);
    s.append(64, '\x01');
    s += "\xff\xc0";   // frame: 8 bits, 8 x 16, one component
    put8(s, 0);
    put8(s, 11);
    put8(s, 8);
    put8(s, 0);   // height 8 and width 16, big-endian
    put8(s, 8);
    put8(s, 0);
    put8(s, 16);
    put8(s, 1);
    put8(s, 1);
    put8(s, 0x11);
    put8(s, 0);
    auto dht = [&](unsigned cls, std::vector<int> counts, std::vector<int> symbols) {
        s += "\xff\xc4";
        put8(s, 0);
        put8(s, 3 + 16 + (unsigned)symbols.size());
        put8(s, cls << 4);
        counts.resize(16, 0);
        for (int c : counts)
            put8(s, c);
        for (int v : symbols)
            put8(s, v);
    };
    dht(0, {1, 1}, {0, 10});   // DC: "0" -> category 0, "10" -> category 10
    dht(1, {1}, {0});          // AC: "0" -> end of block
    s += "\xff\xda";
    put8(s, 0);
    put8(s, 8);
    put8(s, 1);
    put8(s, 1);
    put8(s, 0x00);
    put8(s, 0);
    put8(s, 63);
    put8(s, 0);
    // Block 1: DC diff +512 = "10" + 1000000000, EOB "0". Block 2: diff -512 = "10" + 0111111111, EOB "0".
    std::string bitText = std::string("10") + "1000000000" + "0" + "10" + "0111111111" + "0";
    while (bitText.size() % 8)
        bitText += "1";
    for (size_t i = 0; i < bitText.size(); i += 8) {
        unsigned char byte = (unsigned char)std::stoi(bitText.substr(i, 8), nullptr, 2);
        put8(s, byte);
        if (byte == 0xff)
            put8(s, 0);
    }
    s += "\xff\xd9";
    return s;
}

std::vector<uint8_t> bgraRow(plImage_t *f, int y)
{
    std::vector<uint8_t> row(plImageWidth(f) * 4);
    EXPECT_EQ(plImageExportRowBGRA(f, y, row.data()), 0);
    return row;
}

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
    std::string bottomFirst = rows24.substr(9) + rows24.substr(0, 9);
    const struct {
        const char *what;
        std::string bytes;
        plImageFormat_t format;
        uint8_t alpha;
    } cases[] = {
        {"bmp", bmp24(3, 2, px), PL_IMAGE_BMP, 255},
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
        if (!plImageHasMatte(img)) {
            ASSERT_EQ(plImageSetOpaque(img), 0);   // as the engine does before it reads the pixels
        }
        for (int y = 0; y < 2; y++) {
            std::vector<uint8_t> row = bgraRow(img, y);
            for (int x = 0; x < 3; x++) {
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
    GifFrame a{4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 25, 2};
    GifFrame b{4, 2, {1, 1, 1, 1, 3, 3, 3, 3}, 50, -1};
    std::string bytes = gif(4, 2, colours, {a, b});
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
    ASSERT_EQ(plImageSyncColourMap(img), 0);
    EXPECT_EQ(plImageIsColourMapped(img), 0);

    // Reading a row, keying it and writing it back: what the engine does with the matte colour.
    std::vector<plImagePixel_t> row(4);
    ASSERT_EQ(plImageReadRow(img, 0, row.data()), 0);
    const uint8_t wantRed[4] = {255, 255, 0, 0};
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(row[x].red, wantRed[x]) << x;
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
    out = bgraRow(second, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(plImageReadRow(second, 2, row.data()), -1);
    EXPECT_EQ(plImageReadRow(second, -1, row.data()), -1);
    plImageDestroy(img);
}

TEST(ImageAdapter, JpegAndRawDecode)
{
    std::string j = jpeg();
    ASSERT_EQ(plImageSniff(j.data(), j.size()), PL_IMAGE_JPEG);
    std::string why;
    plImage_t *img = decode(j, &why);
    ASSERT_NE(img, nullptr) << why;
    ASSERT_EQ(plImageWidth(img), 16);
    ASSERT_EQ(plImageHeight(img), 8);
    std::vector<uint8_t> row = bgraRow(img, 7);
    EXPECT_EQ(row[0], 192);
    EXPECT_EQ(row[7 * 4 + 2], 192);
    EXPECT_EQ(row[8 * 4 + 1], 128);
    EXPECT_EQ(row[15 * 4 + 3], 255);
    plImageDestroy(img);

    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    img = plImageReadRaw(rgba, sizeof rgba, 3, 1, 4, &why);
    ASSERT_NE(img, nullptr) << why;
    row = bgraRow(img, 0);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 4), (std::vector<uint8_t>{3, 2, 1, 4}));
    plImageDestroy(img);
    img = plImageReadRaw(rgba, sizeof rgba, 2, 2, 3, &why);
    ASSERT_NE(img, nullptr) << why;
    row = bgraRow(img, 1);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), (std::vector<uint8_t>{9, 8, 7, 255, 12, 11, 10, 255}));
    plImageDestroy(img);
    EXPECT_EQ(plImageReadRaw(rgba, sizeof rgba, 2, 2, 4, &why), nullptr);
    EXPECT_NE(why.find("are not 2 x 2 x 4"), std::string::npos) << why;
    EXPECT_EQ(plImageReadRaw(rgba, sizeof rgba, 4, 1, 2, &why), nullptr);
}

TEST(ImageAdapter, OtherFormatsAndBrokenPicturesAreRefused)
{
    std::string goodBmp = bmp24(2, 2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    std::string hugeBmp = goodBmp;
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\x7f';   // 2 GP wide, no pixels to back it
    std::string j = jpeg();
    std::string g = gif(2, 1, {{0, 0, 0}, {9, 9, 9}}, {{2, 1, {0, 1}, 0, -1}});
    std::string tgaLong = tga(2, 24, 100, 100, true, std::string(30, 'x'));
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
        plImageDestroy(img);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // The library itself may read nothing but the coders handed to it.
    for (const char *coder : {"BMP", "GIF", "JPEG", "TGA", "RGB", "RGBA"})
        EXPECT_EQ(plImageCoderAllowed(coder), 1) << coder;
    for (const char *coder : {"PNG", "SVG", "MSL", "TXT", "PCX", "URL", "EPHEMERAL", "PS"})
        EXPECT_EQ(plImageCoderAllowed(coder), 0) << coder;
}
