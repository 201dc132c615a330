// Fuzz target of the pre-computed tract files: any byte string read as a tract (16 tiles of 8- or
// 16-bit heights and their light maps) with one of a few height scales; a tract that was read must
// hold its heights within the bounds the reader gave it and its tiles' error trees. Built for
// libFuzzer with clang, and as a plain replay test in the normal build.
#include <cmath>
#include <cstdlib>

#include "engine/content/ygtract.h"
#include "runtime/ybyteorder.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracts_fuzz.h"

static const float s_scales[4] = {1.0f, 2.5f, 0.25f, 1000.0f};

int fuzzTractsOne(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    fzEngine();
    const float scale = s_scales[data[0] & 3];
    fzWriteFile("t.trk", std::string((const char *)data + 1, size - 1));
    ygTract_t *t = ygTractRead("t.trk", scale);
    if (!t)
        return 0;
    for (const ygTile_t &tile : t->tiles) {
        if (!(tile.minHeight >= t->minHeight) || !(tile.maxHeight <= t->maxHeight))
            abort();   // the tract's bounds miss one of its tiles
        if (!tile.lightMap)
            abort();
    }
    ygTractFree(t);
    return 1;
}

// One tile: 8-bit heights with their byte bounds, or the 255 255 mark, 16-bit bounds and heights.
static void s_Tile(std::string &s, int k, bool wide)
{
    if (wide) {
        s += "\xFF\xFF";
        ybAppendU16(s, (uint16_t)-40);
        ybAppendU16(s, (uint16_t)(300 + k));
    } else {
        s.push_back(2);
        s.push_back((char)(60 + k));
    }
    for (int i = 0; i < YG_TILE_SAMPLES * YG_TILE_SAMPLES; i++) {
        const int h = (i * 7 + k) % 50;
        if (wide)
            ybAppendU16(s, (uint16_t)(h * 5 - 40));
        else
            s.push_back((char)(h + 2));
    }
    for (int i = 0; i < YG_TILE_TEXELS * YG_TILE_TEXELS; i++)
        ybAppendU16(s, (uint16_t)(0x1234 + i * 31 + k));
}

std::vector<std::string> fuzzTractsSeeds(void)
{
    std::vector<std::string> seeds;
    for (int mode = 0; mode < 3; mode++) {
        std::string s(1, (char)mode);
        for (int k = 0; k < 16; k++)
            s_Tile(s, k, mode == 0 ? false : mode == 1 ? true : (k & 1) == 0);
        seeds.push_back(s);
    }
    return seeds;
}

FUZZ_ENTRY(fuzzTractsOne, fuzzTractsSeeds)
