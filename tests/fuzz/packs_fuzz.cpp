// Fuzz target of the pack readers: any master index and pack files laid out as a program folder,
// the file manager started over them, every name a search lists opened and read (and the search's
// own member handle), a set of look-ups and wildcard searches, and each pack's member tree read
// alone. Built for libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>

#include "runtime/yfmgr.h"
#include "tools/gen/ypackgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/packs_fuzz.h"

static volatile uint8_t s_sink;

// Reads the whole member and closes it.
static void s_ReadAll(yfFile_t *f)
{
    if (!f)
        return;
    char block[512];
    long got;
    uint8_t sum = 0;
    while ((got = yfFileIORead(f, block, sizeof block)) > 0)
        for (long i = 0; i < got; i++)
            sum = (uint8_t)(sum + block[i]);
    s_sink = sum;
    yfFileClose(f);
}

static void s_Search(const char *pattern, int openEach)
{
    yfFMSearch_t s;
    yfFindData_t e;
    int n = 0;
    for (int rc = yfFMFindFirst(&s, pattern, &e); rc == 0 && n < 64; rc = yfFMFindNext(&s, &e), n++) {
        if (strnlen(e.name, sizeof e.name) == sizeof e.name)
            abort();   // a name without its terminator
        if (openEach) {
            s_ReadAll(yfFMOpen(e.name));
            yfFMUpdateExists(e.name);
        }
    }
    // A search left early still ends cleanly.
    while (yfFMFindNext(&s, &e) == 0) {
    }
}

int fuzzPacksOne(const uint8_t *data, size_t size)
{
    fzRuntime();
    if (size > (1u << 20))
        return 0;
    std::vector<std::string> parts = fzSplit(data, size, 3);
    parts.resize(3);
    fzWriteFile("Packages/yfPackFileIndex.dat", parts[0]);
    fzWriteFile("Packages/p0.ypk", parts[1]);
    fzWriteFile("Packages/p1.ypk", parts[2]);
    int up = yfFMInitialize();
    if (up) {
        s_Search("*", 1);
        s_Search("textures\\*.tga", 0);
        s_Search("*[!a-m]?.t[x-z]t", 0);
        s_Search("[", 0);
        for (const char *name : {"a.txt", "TEXTURES\\ROCK.TGA", "z.txt", "", "..\\a.txt", "textures\\"})
            s_ReadAll(yfFMOpen(name));
        yfFMDestroy();
    }
    yfFMReset();
    for (const char *pack : {"p0.ypk", "p1.ypk"}) {
        std::string path = fzScratch() + "\\Packages\\" + pack;
        yfPackFileClose(yfPackFileOpen(path.c_str()));
    }
    return up;
}

std::vector<std::string> fuzzPacksSeeds(void)
{
    ypgImage_t img = ypgBuild({
        {"p0",
         {{"textures\\grass01.tga", "g1"},
          {"textures\\rock.tga", "rock"},
          {"a.txt", "alpha"},
          {"empty.dat", ""},
          {"deep\\er\\still\\x.bin", std::string(600, 'x')}}},
        {"p1", {{"textures\\grass03.tga", "g3"}, {"z.txt", "zulu"}}},
    });
    ypgImage_t one = ypgBuild({{"p0", {{"only.txt", "one"}}}});
    return {fzJoin({img.index, img.packs[0], img.packs[1]}), fzJoin({one.index, one.packs[0]})};
}

FUZZ_ENTRY(fuzzPacksOne, fuzzPacksSeeds)
