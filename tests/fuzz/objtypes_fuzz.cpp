// Fuzz target of the solid, instance, particle-system, sound-source and WAV readers: any byte
// string read as the type data of an object file through the cache (with materials, a solid, a
// palette, a texture image and a wave beside it) or as a WAV sound file; each object read is
// written back and the cache emptied. Built for libFuzzer with clang (seeds written into the corpus
// folder named by YARO_FUZZ_SEEDS), and as a plain replay test in the normal build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/content/y3dparticlepool.h"
#include "engine/y3dengine.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "tools/gen/yobjfilegen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/objtypes_fuzz.h"
#include "world/ygobjfile.h"
#include "tests/fuzz/fuzz_support.h"

static std::string s_folder;

static void s_Write(const std::string &name, const std::string &bytes)
{
    fzWriteFile("updates/" + name, bytes);
}

static std::string s_Object(uint8_t type, const std::string &data)
{
    yofHeader_t h;
    h.type = type;
    return yofHeader(h) + data;
}

static const uint8_t s_types[4] = {YG_OBJ_SOLID, YG_OBJ_INSTANCE, YG_OBJ_PARTSYS, YG_OBJ_SOUNDSOURCE};

// A solid square over two materials.
static yofSolid_t s_Square(void)
{
    yofSolid_t s;
    s.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    s.uvs = {0, 0, 1, 0, 1, 1};
    s.faces = {{0, 1, 2, 0, 1, 2, 0}, {0, 2, 3, 0, 1, 2, 1}};
    s.names = {"red", "Materials\\default"};
    return s;
}

void fuzzObjTypesSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    s_folder = fzScratch();
    std::filesystem::create_directories(s_folder + "/updates/Materials");
    ytInit();
    ytThreadFlag(1, 0);   // solids are written back too
    yfFMInitialize();
    // No device: particles come from the pool, waves go to the recording mixer.
    Y3D_ParticlePoolCreate();
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    plSoundConfig_t config = {};
    config.size = sizeof config;
    ygEngine.sound = plSoundInitEx(&config);
    // Names a fuzzed file is likely to reach.
    s_Write("red", s_Object(YG_OBJ_MATERIAL, yofMaterial(yofMaterial_t())));
    s_Write("Materials/default", s_Object(YG_OBJ_MATERIAL, yofMaterial(yofMaterial_t())));
    s_Write("box", s_Object(YG_OBJ_SOLID, yofSolid(s_Square())));
    std::vector<std::vector<uint8_t>> grey;
    for (int i = 0; i < 256; i++)
        grey.push_back({(uint8_t)i, (uint8_t)i, (uint8_t)i, (uint8_t)i, 255});
    s_Write("p", s_Object(YG_OBJ_PALETTE, yofPalette(grey)));
    ytgYifFrame_t f;
    f.width = f.height = 2;
    f.pixels.assign(16, 0x80);
    s_Write("t.yif", ytgYIF({f}, 0, false));
    s_Write("w.wav", yofWave(yofWave_t()));
}

int fuzzObjTypesOne(const uint8_t *data, size_t size)
{
    fuzzObjTypesSetUp();
    if (size < 1)
        return 0;
    int pick = data[0] % 5;
    std::string body((const char *)data + 1, size - 1);
    ygObject_t *o;
    if (pick == 4) {
        s_Write("f.wav", body);
        o = ygGetSound("f.wav");
    } else {
        s_Write("f", s_Object(s_types[pick], body));
        o = ygGetAnyObject("f");
        if (o)
            ygWriteObject(o);
    }
    ygReleaseObject(o);
    ygObjectCacheReset();
    plSoundRecorderClear();   // the recorder's log would grow by every wave opened
    return o != nullptr;
}

std::vector<std::string> fuzzObjTypesSeeds(void)
{
    std::vector<std::string> seeds;
    auto add = [&seeds](int pick, const std::string &body) { seeds.push_back(std::string(1, (char)pick) + body); };
    add(0, yofSolid(s_Square()));
    yofInstance_t lone;
    lone.children = {"box"};
    lone.overrides = {{"", "red"}};
    lone.dropOff = {1, 2, 3};
    add(1, yofInstance(lone));
    yofInstance_t pair = lone;
    pair.children = {"box", "box"};
    pair.overrides = {{"red", "Materials\\default"}, {"", "red"}};
    add(1, yofInstance(pair));
    yofEmitter_t plain, paletted, panel;
    paletted.paletteMode = 1;
    paletted.paletteEnd = 9;
    paletted.palette = "p";
    panel.shape = 3;
    panel.cellFlags = 1;   // without a texture: no device makes one here
    yofAttractor_t a;
    a.kind = 1;
    a.fields[8] = 1;
    add(2, yofParticleSystem({plain, paletted, panel}, {a, yofAttractor_t()}));
    add(2, yofParticleSystem({}, {}));
    yofSound_t s;
    s.wave = "w.wav";
    s.owner = "me";
    add(3, yofSound(s));
    s.target = "door";
    add(3, yofSound(s));
    yofWave_t w;
    add(4, yofWave(w));
    w.listFirst = true;
    w.trailing = "LIST";
    add(4, yofWave(w));
    return seeds;
}

FUZZ_ENTRY(fuzzObjTypesOne, fuzzObjTypesSeeds)
