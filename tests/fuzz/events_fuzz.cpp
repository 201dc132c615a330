// Fuzz target of the event actors' type-block reader: any byte string becomes the block of an
// event record of an actor-instance file; an event that comes back is written again, updated once
// with a camera beside it and released, and the cache emptied. Built for libFuzzer with clang and
// as a plain replay test in the normal build.
#include "tests/fuzz/events_fuzz.h"

#include <cstdio>
#include <cstdlib>

#include "engine/y3dcamera.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/yfmgr.h"
#include "runtime/ypostoffice.h"
#include "tools/gen/yaigen.h"
#include "tests/fuzz/fuzz_support.h"
#include "world/ymactor.h"

static void s_SetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    fzRuntime();
    yfFMInitialize();
}

int fuzzEventsOne(const uint8_t *data, size_t size)
{
    s_SetUp();
    yaigRecord_t r;
    r.type = YM_ACTOR_EVENT;
    r.block.assign((const char *)data, size);
    fzWriteFile("updates/e.yai", yaigRecord(r));
    ygObject_t *o = ygGetActor("e.yai");
    if (o) {
        // Whatever the reader took, the writer writes.
        std::string out;
        if (!ymActorWriteBytes(&out, o)) {
            fprintf(stderr, "an event record that was read could not be written\n");
            abort();
        }
        Y3DCAMERA camera = {};
        camera.position[0] = 1;
        ymActorUpdate(o, &camera, &camera, 0.1f);
    }
    ygReleaseObject(o);
    ygObjectCacheReset();
    return o != nullptr;
}

static std::string s_F32s(std::initializer_list<float> v)
{
    std::string out;
    for (float f : v)
        ybAppendF32(out, f);
    return out;
}

std::vector<std::string> fuzzEventsSeeds(void)
{
    std::string mode;
    ybAppendU32(mode, 12);
    return {
        yaigEventBlock(4, 1, 2, 1, s_F32s({0, 5}), 11, yaigText("TELEPORT 1 2 3 4 5")),
        yaigEventBlock(4, 1, 0, 4, yaigText("OPEN"), 4, yaigText("SHUT")),
        yaigEventBlock(4, 1, 0, 5, s_F32s({0.05f}), 12, yaigText("CHANGESCENE world 1 2 3 4 5")),
        yaigEventBlock(3, 1, 0, 9, yaigText("WALK,RUN"), 5, ""),
        yaigEventBlock(2, 0, 0, 8, mode, 15, s_F32s({5, 10, 0})),
        yaigEventBlock(1, 1, 0, 6, "", 17, s_F32s({5, 10, 20})),
    };
}

FUZZ_ENTRY(fuzzEventsOne, fuzzEventsSeeds)
