// Fuzz target of the world-file reader: any byte string read as a world file (with or without a
// light-map file) over a headless engine, and every world it gives drawn, picked, probed, swept,
// sighted along and queried with a triangle, then its objects driven and the world freed. Built
// for libFuzzer with clang (seeds written into the corpus folder named by YARO_FUZZ_SEEDS), and
// as a plain replay test in the normal build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/content/y3dworlddraw.h"
#include "engine/content/y3dworldfile.h"
#include "engine/content/y3dworldquery.h"
#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "tests/fixtures/yworldgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/worlds_fuzz.h"

// Turns each input into an in-memory world file, reads it against two prepared stages and runs
// drawing, queries and object driving over whatever world results. The set-up runs once and fills
// the static stages, door object, camera and light-map files, which all later inputs share. Each
// input then gets its own directory and world, both released before the next one. Query results
// are not checked here, so a failure shows up as a crash or a sanitizer report. The seeds are
// built to reuse the names that the set-up registers.
static Y3DSTAGE *s_stage, *s_shared;
static Y3DOBJECT *s_door;
static Y3DCAMERA *s_cam;
// Indexed by the low two mode bits minus one: mode 1 takes entry 0, mode 3 takes entry 2, and mode
// 0 adds no light-map file.
static std::string s_maps[3];
static std::string s_crate;

static Y3DTEXTURE *s_Texture(Y3DPIXELFORMAT *pf, int n)
{
    Y3DTEXTURE *t = Y3D_TextureCreate(pf, 0);
    Y3D_TextureSetSize(t, (uint32_t)n, (uint32_t)n, 1);
    return t;
}

void fuzzWorldsSetUp(void)
{
    static int done;
    if (done)
        return;
    // Set before the work starts, so the stages and objects are built once and stay for the whole
    // process.
    done = 1;
    fzEngine();
    Y3DPIXELFORMAT *rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    if (!rgb)
        abort();
    s_stage = Y3D_StageCreate(rgb, rgb, rgb);
    s_shared = Y3D_StageCreate(rgb, rgb, rgb);
    Y3DTEXTURE *t = s_Texture(rgb, 8);
    Y3D_StageAddTexture(s_stage, t, "t");
    const char *names[] = {"stone", "glass", "cut", "ghost", "shine", "DEFAULT"};
    for (int i = 0; i < 6; i++) {
        // Entry 3, "ghost", is the one material without a texture. Entry 5, "DEFAULT", is opaque
        // with no flags.
        Y3DMATERIAL *m = Y3D_MaterialCreate(i == 3 ? nullptr : t);
        m->alpha = i == 1 ? 0.5f : 1.0f;
        m->flags = (uint8_t)(i == 2 ? Y3D_MAT_ALPHATEST : i == 3 ? Y3D_MAT_NONBLOCK : i == 4 ? Y3D_MAT_ENVMAP : 0);
        Y3D_StageAddMaterial(s_stage, m, names[i]);
    }
    const float mn[3] = {-8, -8, 0}, mx[3] = {8, 8, 16};
    s_crate = ywgObjectBox(mn, mx, "cut");
    YDIR *dir = YDIR_CreateMemory(1);
    YDIR_AddMemoryFile(dir, "crate.y3o", s_crate.data(), (uint32_t)s_crate.size());
    // The materials are already in s_stage here, so the box's "cut" can be found when the geometry
    // is read. "lift" goes into s_stage and "door" into s_shared, which gives a world names to
    // find in either stage.
    for (int i = 0; i < 2; i++) {
        Y3DOBJECT *o = Y3D_ObjectCreate();
        o->geometry = Y3D_ObjectGeomRead(dir, "crate.y3o", s_stage);
        o->kind = o->geometry ? 1 : 0;
        o->driveMode = i ? Y3D_OBJDRIVE_HEADING : Y3D_OBJDRIVE_Z;
        Y3D_StageAddObject(i ? s_shared : s_stage, o, i ? "door" : "lift");
        if (i)
            s_door = o;
    }
    YDIR_Close(dir);
    s_maps[0] = ywgLightMaps({0x808080});
    s_maps[1] = ywgLightMaps({0x808080}, "LMAQ");
    s_maps[2] = ywgLightMaps({0x808080}, "LMAP", 70000);
    s_cam = fzCamera();
}

static void s_Exercise(Y3DWORLD *w, uint8_t mode)
{
    static const float places[4][6] = {
        {-50, 50, 20, 1, 0, -0.2f}, {50, 50, 20, 0, 1, 0}, {50, 50, 200, 0.1f, 0, -1}, {300, 300, 50, -1, -1, 0}};
    // Bits 2 and 3 choose the row: 0xc7 >> 2 & 3 is 1, the view from inside the seed room along y.
    // Rows 0 and 3 stand outside the room, row 2 above it.
    const float *p = places[mode >> 2 & 3];
    s_cam->position[0] = p[0];
    s_cam->position[1] = p[1];
    s_cam->position[2] = p[2];
    Y3D_CameraLookAlong(s_cam, p[3], p[4], p[5]);
    Y3D_BeginFrame(1, 1);
    // The rest of the mode byte sets the draw options: 0xc7 gives 0 from bit 4, 2 from bits 5 and
    // 6, and 1 from bit 7.
    Y3D_WorldDraw(w, s_cam, mode >> 4 & 1, mode >> 5 & 3, mode >> 7);
    Y3D_WorldDrawTreeFaces(w->nodes, s_cam);
    Y3D_EndFrame(0);
    Y3DWORLDMEMBER *m;
    void *f;
    float x, y, z, d, out[3];
    Y3D_WorldPick(w, s_cam, 32, 24, &m, &f, &x, &y, &z, &d);
    Y3D_WorldGroundProbe(w, 50, 50, 100, &m, &f, &z);
    // Chosen to hit the seed room: both the sweep and the sight line from x 50 cross the pane at x
    // 60 and head past the wall at x 100.
    const float foot[3] = {50, 50, 1}, motion[3] = {80, 10, -5}, far[3] = {120, 90, 5};
    Y3D_WorldSweepEllipsoid(w, foot, motion, out, 8, 20);
    Y3D_WorldLineOfSight(w, foot, far);
    // One corner lies below the floor at z 0 and two above, so the triangle cuts through it.
    const float a[3] = {40, 40, -5}, b[3] = {60, 45, 10}, c[3] = {45, 60, 10};
    Y3D_WorldTriangleQuery(w, a, b, c, &m, &f, nullptr);
    // The door outlives each world, so its value is set again for every input, and the update has
    // to come before the world is freed.
    s_door->value = 450;
    Y3D_ObjectUpdate(s_door, w);
}

int fuzzWorldsOne(const uint8_t *data, size_t size)
{
    fuzzWorldsSetUp();
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    YDIR *dir = YDIR_CreateMemory(2);
    // With disk lookups off, the outcome depends on the input bytes and not on files that happen
    // to be in the working folder.
    YDIR_SetDiskFallThrough(dir, 0);
    std::string world((const char *)data + 1, size - 1);
    YDIR_AddMemoryFile(dir, "w.w", world.data(), (uint32_t)world.size());
    if (mode & 3)
        YDIR_AddMemoryFile(dir, "w.L", s_maps[(mode & 3) - 1].data(), (uint32_t)s_maps[(mode & 3) - 1].size());
    Y3DWORLD *w = Y3D_WorldRead(dir, "w.w", s_stage, s_shared);
    if (w) {
        s_Exercise(w, mode);
        Y3D_WorldFree(w);
    }
    YDIR_Close(dir);
    return w != nullptr;
}

std::vector<std::string> fuzzWorldsSeeds(void)
{
    std::vector<std::string> seeds;
    // A room: floor, two walls, a translucent pane, sprites, records and instances.
    ywgWorld_t room;
    room.materials = {"stone", "glass", "cut", "ghost", "shine", "missing name"};
    const float f0[3] = {0, 0, 0}, f1[3] = {100, 0, 0}, f2[3] = {100, 100, 0}, f3[3] = {0, 100, 0};
    ywgQuad(room, f0, f1, f2, f3, 0, 0);
    const float e0[3] = {100, 100, 0}, e1[3] = {100, 0, 0}, e2[3] = {100, 0, 50}, e3[3] = {100, 100, 50};
    ywgQuad(room, e0, e1, e2, e3, 4, 0);
    const float g0[3] = {0, 0, 0}, g1[3] = {0, 100, 0}, g2[3] = {0, 100, 50}, g3[3] = {0, 0, 50};
    ywgQuad(room, g0, g1, g2, g3, 3, 0);
    const float p0[3] = {60, 60, 0}, p1[3] = {60, 40, 0}, p2[3] = {60, 40, 30}, p3[3] = {60, 60, 30};
    ywgQuad(room, p0, p1, p2, p3, 1, 0);
    ywgChainNodes(room);
    room.records = {"record"};
    room.sprites = {{0, 30, 30, 0, 10, 20, 2}, {4, 70, 70, 0, 10, 20, 0}};
    // "lift" is in s_stage, "door" in s_shared and "absent" in neither, so each outcome of the
    // name lookup is covered.
    room.objects = {"lift", "door", "absent"};
    room.instances = {{50, 50, 0, 300, 0}, {20, 80, 0, 0, 1}, {80, 20, 0, 0, 2}};
    std::string bytes = ywgWorld(room);
    // Low bits 0, 1, 2 and 3 pair the same room with each light-map choice, and bits 2 and 3 give
    // camera rows 0, 0, 2 and 1.
    for (char m : {'\x00', '\x11', '\x2a', '\xc7'})
        seeds.push_back(std::string(1, m) + bytes);
    // Axis splits above plane nodes: x at 50, then the floor halves under each side.
    ywgWorld_t split = room;
    split.nodes.clear();
    ywgNode_t root;
    root.kind = -1;
    root.split = 50;
    root.below = 1;
    root.above = 2;
    split.nodes.push_back(root);
    for (uint32_t f = 0; f < 2; f++) {
        ywgNode_t n;
        // Nodes refer to each other by push order: the root is 0, the two floor halves are 1 and
        // 2, and this 3 names the split pushed after the loop.
        n.face = f;
        n.above = f == 0 ? 3 : YWG_NONE;
        split.nodes.push_back(n);
    }
    ywgNode_t z;
    z.kind = -3;
    z.split = 25;
    split.nodes.push_back(z);
    seeds.push_back(std::string(1, '\x05') + ywgWorld(split));
    // Colours and a corner that are not numbers.
    ywgWorld_t odd = room;
    // The replay test expects 1 for every seed, so the reader has to accept these values and they
    // go on into the drawing and the queries.
    odd.faces[0].colour[0] = NAN;
    odd.faces[2].colour[4] = -INFINITY;
    odd.vertices[1] = NAN;
    seeds.push_back(std::string(1, '\x10') + ywgWorld(odd));
    return seeds;
}

FUZZ_ENTRY(fuzzWorldsOne, fuzzWorldsSeeds)
