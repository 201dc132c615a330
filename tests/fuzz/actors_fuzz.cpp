// Fuzz target of the actor-instance file reader: any byte string read as a ".yai" file through
// ygGetActor, with a model (with a node to hang on), a particle-system file and a wave beside it;
// a tree that comes back is written again and released, and the cache emptied. Built for libFuzzer
// with clang (seeds written into the corpus folder named by YARO_FUZZ_SEEDS), and as a plain
// replay test in the normal build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/content/y3dparticlepool.h"
#include "engine/y3dengine.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tests/fuzz/actors_fuzz.h"
#include "world/ymactor.h"
#include "tests/fuzz/fuzz_support.h"

static std::string s_folder;

static void s_Write(const std::string &name, const std::string &bytes)
{
    fzWriteFile("updates/" + name, bytes);
}

void fuzzActorsSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    s_folder = fzScratch();
    std::filesystem::create_directories(s_folder + "/updates");
    ytInit();
    yfFMInitialize();
    // No device: particles come from the pool, waves go to the recording mixer.
    Y3D_ParticlePoolCreate();
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    plSoundConfig_t config = {};
    config.size = sizeof config;
    ygEngine.sound = plSoundInitEx(&config);
    ymgModel_t m;
    m.slots = {"stone"};
    ymgNode_t root, hook;
    root.name = "root";
    root.vertices = {0, 0, 0, 2, 0, 0, 0, 2, 4};
    root.faces = {ymgFace_t()};
    hook.name = "hook";
    hook.parent = "root";
    hook.file1[3] = 3;
    m.nodes = {root, hook};
    s_Write("box.y3c", ymgModel(m));
    s_Write("box.Y3M", "MATERIAL stone { }\n");
    s_Write("smoke.yps", "PARTSYS smoke { EMITTER { VELOCITY (1, 0, 0) } ATTRACTOR { } }\n");
    s_Write("hum.wav", yofWave(yofWave_t()));
}

int fuzzActorsOne(const uint8_t *data, size_t size)
{
    fuzzActorsSetUp();
    s_Write("f.yai", std::string((const char *)data, size));
    ygObject_t *o = ygGetActor("f.yai");
    if (o) {
        // Whatever the reader took, the writer writes.
        std::string out;
        if (!ymActorWriteBytes(&out, o)) {
            fprintf(stderr, "an actor tree that was read could not be written\n");
            abort();
        }
    }
    ygReleaseObject(o);
    ygObjectCacheReset();
    plSoundRecorderClear();   // the recorder's log would grow by every wave opened
    return o != nullptr;
}

std::vector<std::string> fuzzActorsSeeds(void)
{
    static const float v[3] = {1, 0, 0};
    yaigRecord_t solid, hum, smoke, bare, v1;
    solid.type = 3;
    solid.base = "box.y3c";
    solid.tag = "front";
    solid.url = "http://site.test/";
    solid.block = yaigSolidBlock(4, 0x10c, 5, "", "", 1.5f, 2);
    hum.type = 1;
    hum.base = "hum.wav";
    hum.node = "hook";
    hum.block = yaigSoundBlock(v, v, v, 2, 1);
    smoke.type = 2;
    smoke.base = "smoke.yps";
    smoke.block = yaigPSysBlock(0);
    bare.children = {smoke};
    solid.children = {hum, bare};
    v1 = solid;
    v1.magic = YAIG_MAGIC(1);
    v1.block = yaigSolidBlock(2, 4, 11);
    return {yaigRecord(solid), yaigRecord(v1), yaigRecord(bare), yaigRecord(hum)};
}

FUZZ_ENTRY(fuzzActorsOne, fuzzActorsSeeds)
