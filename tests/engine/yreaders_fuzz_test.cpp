// Mutation runs of the binary readers under the sanitizers: generated files with flipped bytes,
// random header values and cuts must be read or refused, never read past.
#include <cstdlib>
#include <random>

#include "engine/content/ydir.h"
#include "engine/y3dpalette.h"
#include "engine/y3dtexfile.h"
#include "engine/ygimage.h"
#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ytexgen.h"

// Damages generated files at random and feeds them to the texture, picture, image and archive
// readers, which may accept or refuse them but must not crash or read out of bounds. Each round
// mutates a fresh copy of every seed, so damage does not add up. Texture and PCX inputs go through
// an in-memory directory, while the image and the archive go through scratch files. Accepted loads
// are counted to show that some inputs got past the first checks.
static std::string s_Mutate(const std::string &in, std::mt19937 &rng)
{
    std::string s = in;
    switch (rng() % 4) {
    case 0:   // a few flipped bytes anywhere
        // The value is 1 to 255, never 0, so each flip changes the byte it hits.
        for (int k = 0; k < 4 && !s.empty(); k++)
            s[rng() % s.size()] ^= (char)(1 + rng() % 255);
        break;
    case 1:   // a random value in the header
        if (s.size() > 4) {
            // Keeps all four bytes inside the string and within its first 128: a size of 10 gives
            // offsets 0 to 6, and a long file gives 0 to 124.
            size_t at = rng() % (s.size() < 128 ? s.size() - 3 : 125);
            uint32_t v = rng();
            for (int k = 0; k < 4; k++)
                s[at + k] = (char)(v >> (8 * k));
        }
        break;
    case 2:   // cut short
        // The new length is always below the old one, and the empty case avoids a modulo by zero.
        s.resize(s.empty() ? 0 : rng() % s.size());
        break;
    default:   // bytes added
        s += std::string(rng() % 64, (char)rng());
        break;
    }
    return s;
}

class ReaderFuzz : public EngineTest {};

TEST_F(ReaderFuzz, TextureAndPictureReadersSurviveMutations)
{
    open();
    Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    ASSERT_NE(pf, nullptr);
    Y3DTEXTURE *tex = Y3D_TextureCreate(pf, 0);
    ytgPicture_t p = ytgPattern(8, 6);
    std::vector<uint8_t> pal(768, 5), idx(48, 200);
    ytgYifFrame_t fr;
    fr.width = fr.height = 12;
    fr.pixels.assign(12 * 12 * 4, 3);
    fr.mips[2].assign(32 * 32 * 4, 1);
    const std::pair<const char *, std::string> seeds[] = {
        {"f.ppm", ytgPPM(p)},          {"f.tga", ytgTGA(p, 16, false)}, {"g.tga", ytgTGA(p, 32, true)},
        {"f.pcx", ytgPCX(idx, 8, 6, 8, pal)}, {"f.mip", ytgMIP(p, 3, true)},
    };
    std::string yif = ytgYIF({fr, fr}, 0.1f, true);
    std::string archive = ytgArchive({{"a", "one"}, {"b", std::string(300, 'x')}});
    // The fixed seed repeats the same mutations on each run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    int accepted = 0;
    for (int round = 0; round < 300; round++) {
        for (const auto &s : seeds) {
            std::string m = s_Mutate(s.second, rng);
            YDIR *dir = YDIR_CreateMemory(1);
            YDIR_AddMemoryFile(dir, s.first, m.data(), (uint32_t)m.size());
            accepted += Y3D_TextureLoadKeyed(tex, dir, s.first, 5, 5, 5) == Y3D_OK;
            int w, h, pitch;
            uint8_t palOut[768];
            // Every seed goes to the PCX reader, not only the PCX one; a null result is harmless
            // to free.
            free(Y3D_ReadPCX(dir, s.first, &w, &h, &pitch, palOut));
            ASSERT_EQ(YDIR_Close(dir), YDIR_OK);
        }
        std::string m = s_Mutate(yif, rng);
        this->dir.write("f.yif", m);
        ygImage *im = ygReadImage("f.yif", yfFileIOOpen("f.yif", YF_MODE_READ));
        accepted += im != nullptr;
        ygImageFree(im);
        this->dir.write("a.ydr", s_Mutate(archive, rng));
        YDIR *a = YDIR_OpenArchive("a.ydr");
        if (a) {
            for (const char *name : {"a", "b"}) {
                YDIRFILE *f = YDIR_FileOpen(a, name, "rb");
                char buf[512];
                // Stopping at an empty string keeps a damaged entry that yields nothing, yet never
                // reports its end, from looping forever.
                while (f && !YDIR_FileEof(f) && YDIR_FileGets(buf, sizeof buf - 1, f) && buf[0])
                    ;
                YDIR_FileClose(f);
            }
            EXPECT_EQ(YDIR_Close(a), YDIR_OK);
        }
    }
    EXPECT_GT(accepted, 0);   // some mutations stay readable, so the runs reach past the headers
}
