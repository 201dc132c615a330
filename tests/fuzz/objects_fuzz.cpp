// Fuzz target of the object-file header reader and the material reader: any byte string read as an
// object file through the cache (with a companion event object and texture image beside it), or as
// material data on its own, on the main thread or one with the site-update flags; each object read
// is written back and the cache emptied. Built for libFuzzer with clang (seeds written into the
// corpus folder named by YARO_FUZZ_SEEDS), and as a plain replay test in the normal build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "tools/gen/yobjfilegen.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/objects_fuzz.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"
#include "tests/fuzz/fuzz_support.h"

static std::string s_folder;

static void s_Write(const std::string &name, const std::string &bytes)
{
    fzWriteFile(name, bytes);
}

void fuzzObjectsSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    s_folder = fzScratch();
    std::filesystem::create_directories(s_folder + "/updates/Textures");
    ytInit();
    yfFMInitialize();
    // Names a fuzzed file is likely to reach: an event object and a texture image.
    yofHeader_t h;
    s_Write("updates/e", yofHeader(h) + yofMaterial(yofMaterial_t()));
    ytgYifFrame_t f;
    f.width = f.height = 2;
    f.pixels.assign(16, 0x80);
    s_Write("updates/t.yif", ytgYIF({f}, 0, false));
    s_Write("updates/Textures/t.yif", ytgYIF({f}, 0, false));
}

static int s_One(const uint8_t *data, size_t size)
{
    int got = 0;
    std::string body((const char *)data + 1, size - 1);
    if (data[0] & 1) {
        s_Write("updates/m", body);
        yfFile_t *f = yfFileIOOpen((s_folder + "/updates/m").c_str(), YF_MODE_READ);
        ygMaterial_t *m = ygReadMaterial("m", f);
        if (m) {
            got = 1;
            yfFile_t *out = yfFileIOOpen((s_folder + "/out").c_str(), YF_MODE_CREATE);
            ygWriteMaterial(m, out);
            ygFreeMaterial(m);
        }
    } else {
        s_Write("updates/f", body);
        ygObject_t *o = ygGetAnyObject("f");
        if (o) {
            got = 1;
            ygWriteObject(o);
            ygReleaseObject(o);
        }
    }
    return got;
}

int fuzzObjectsOne(const uint8_t *data, size_t size)
{
    fuzzObjectsSetUp();
    if (size < 1)
        return 0;
    int got = 0;
    if (data[0] & 2) {
        std::thread t([&] {
            ytThreadFlag(4 | 8 | 16, 0);
            got = s_One(data, size);
        });
        t.join();
    } else {
        got = s_One(data, size);
    }
    ygObjectCacheReset();
    std::error_code ec;
    std::filesystem::remove(s_folder + "/updates/f", ec);
    return got;
}

std::vector<std::string> fuzzObjectsSeeds(void)
{
    std::vector<std::string> seeds;
    yofMaterial_t plain;
    yofMaterial_t full;
    full.flags = 1 | 2 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
    full.rates[0] = 0.5f;
    full.offsets[1] = 0.25f;
    full.angle = 0.1f;
    full.alpha = 128;
    full.texture = "t.bmp";
    yofMaterial_t logo = plain;
    logo.texture = "t";
    yofHeader_t bare;
    yofHeader_t rich;
    rich.flags = 4 | 8 | 16 | 32;
    rich.url = "http://site/";
    rich.description = "a door";
    rich.events = {"e", "e"};
    rich.actualURL = "http://site/door.html";
    rich.rating = 12;
    yofHeader_t self = bare;
    self.flags = 4;
    self.events = {"f"};
    for (const yofMaterial_t *m : {&plain, &full, &logo}) {
        for (const yofHeader_t *h : {&bare, &rich, &self})
            for (char mode : {0, 2})
                seeds.push_back(std::string(1, mode) + yofHeader(*h) + yofMaterial(*m));
        for (char mode : {1, 3})
            seeds.push_back(std::string(1, mode) + yofMaterial(*m));
    }
    return seeds;
}

FUZZ_ENTRY(fuzzObjectsOne, fuzzObjectsSeeds)
