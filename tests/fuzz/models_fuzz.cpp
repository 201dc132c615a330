// Fuzz target of the model readers: compiled models (with key frames and a light map beside them)
// read, posed at every frame, measured, turned into meshes and drawn; binary and text key-frame
// files and the list of a model's material names read alone; ".y3o" geometry read. Built for
// libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dmodeldraw.h"
#include "engine/content/y3dobject.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dcamera.h"
#include "engine/y3dframe.h"
#include "engine/y3dmesh.h"
#include "engine/y3dmodelfile.h"
#include "tools/gen/ymodelgen.h"
#include "tests/fixtures/yobjgen.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/models_fuzz.h"

// Each input becomes up to four files in an in-memory directory; every reader runs on its own
// file, and the successes are counted. A model that reads is also posed, measured, meshed and
// drawn by s_Exercise before it is freed. The stages, camera and light map picture are built once
// and shared by all later inputs, and s_Exercise places the camera afresh for each model. The
// seeds are built in the layout fuzzModelsOne splits.
static Y3DSTAGE *s_stage, *s_shared;
static Y3DCAMERA *s_cam;
static std::string s_light;

static void s_SetUp(void)
{
    // The stage pointer doubles as the "already set up" mark, so the materials are added only once
    // however many inputs run.
    if (s_stage)
        return;
    Y3DPIXELFORMAT *pf = fzFormat();
    s_stage = Y3D_StageCreate(pf, pf, pf);
    s_shared = Y3D_StageCreate(pf, pf, pf);
    const char *names[] = {"DEFAULT", "stone", "glass"};
    for (int i = 0; i < 3; i++) {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        m->alpha = i == 2 ? 0.5f : 1.0f;
        // "glass", the half-transparent one, goes to the shared stage and the other two to the
        // model's own, so the seeds' slots name a material in each.
        Y3D_StageAddMaterial(i == 2 ? s_shared : s_stage, m, names[i]);
    }
    s_light = ytgPPM(ytgPattern(8, 8));
    s_cam = fzCamera();
}

static void s_Exercise(Y3DGEOM *model, uint8_t mode)
{
    Y3DKEYFRAMES *set = Y3D_ModelGetKeyFrames(model);
    int frames = set ? Y3D_KeyFramesGetCount(set) : 0;
    // Runs one frame past either end on purpose: a count of 2 tries -1, 0, 1 and 2, and no key
    // frames still tries -1 and 0. The cap at 63 bounds the time a huge claimed count can cost.
    for (int f = -1; f <= frames && f < 64; f++)
        Y3D_ModelSetFrame(model, f);
    // Half the count falls between two frames when it is odd, as 3 gives 1.5.
    Y3D_ModelSetFrameLerp(model, frames * 0.5f);
    int nodes = Y3D_ModelGetNodeCount(model);
    for (int i = 0; i < nodes; i++) {
        Y3DGEOMNODE *n = Y3D_ModelGetNode(model, i);
        float box[6];
        Y3D_ModelNodeGetBounds(n, box, 1);
        Y3D_MeshFree(Y3D_ModelNodeToMesh(n));
    }
    static const float places[4][6] = {
        {0, -20, 5, 0, 1, 0}, {20, 20, 20, -1, -1, -1}, {0, 0, 0, 0, 0, 1}, {1e6f, 0, 0, -1, 0, 0}};
    // Shifting comes before masking, so bits 4-5 give the row: 0x16 picks row 1, looking back from
    // (20, 20, 20), and 0x22 row 2, at the origin.
    const float *p = places[mode >> 4 & 3];
    s_cam->position[0] = p[0];
    s_cam->position[1] = p[1];
    s_cam->position[2] = p[2];
    Y3D_CameraLookAlong(s_cam, p[3], p[4], p[5]);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDraw(model, s_cam, nullptr, 0, mode >> 6 & 1);
    Y3D_ModelDrawFlat(model, s_cam, nullptr, 0, 0);
    Y3D_EndFrame(0);
    Y3D_ModelHideAll(model);
    Y3D_ModelShowAll(model);
}

int fuzzModelsOne(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    s_SetUp();
    uint8_t mode = data[0];
    std::vector<std::string> parts = fzSplit(data + 1, size - 1, 4);
    // Missing parts become empty strings, so the indexing below holds for an input with no
    // separator.
    parts.resize(4);
    YDIR *dir = YDIR_CreateMemory(8);
    YDIR_SetDiskFallThrough(dir, 0);
    // The parts and s_light outlive the directory, so the bytes handed over stay valid through
    // every read.
    YDIR_AddMemoryFile(dir, "m.y3c", parts[0].data(), (uint32_t)parts[0].size());
    if (mode & 1)
        YDIR_AddMemoryFile(dir, "m.y3B", parts[1].data(), (uint32_t)parts[1].size());
    if (mode & 2)
        YDIR_AddMemoryFile(dir, "m.y3A", parts[2].data(), (uint32_t)parts[2].size());
    if (mode & 4)
        YDIR_AddMemoryFile(dir, "light000.ppm", s_light.data(), (uint32_t)s_light.size());
    // The same bytes again under names of their own, so the key-frame readers run on them whatever
    // the mode bits say.
    YDIR_AddMemoryFile(dir, "k.bin", parts[1].data(), (uint32_t)parts[1].size());
    YDIR_AddMemoryFile(dir, "k.txt", parts[2].data(), (uint32_t)parts[2].size());
    YDIR_AddMemoryFile(dir, "o.y3o", parts[3].data(), (uint32_t)parts[3].size());
    int read = 0;
    Y3DGEOM *model = Y3D_ModelRead(dir, "m.y3c", s_stage, s_shared);
    if (model) {
        read++;
        s_Exercise(model, mode);
        Y3D_ModelFree(model);
    }
    // Not counted in the result, which therefore reaches 4 at most.
    Y3DLIST *names = Y3D_ModelReadMaterialNames(dir, "m.y3c");
    Y3D_ListFree(names);
    Y3DKEYFRAMES *k = Y3D_KeyFramesRead(dir, "k.bin");
    read += k != nullptr;
    Y3D_KeyFramesFree(k);
    k = Y3D_KeyFramesReadText(dir, "k.txt");
    read += k != nullptr;
    Y3D_KeyFramesFree(k);
    Y3DOBJGEOM *g = Y3D_ObjectGeomRead(dir, "o.y3o", s_stage);
    read += g != nullptr;
    Y3D_ObjectGeomFree(g);
    // The open count is tested first, while the directory still exists; only then is it closed.
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();   // a reader left its file open
    return read;
}

static ymgNode_t s_Node(const std::string &name, const std::string &parent, float x)
{
    ymgNode_t n;
    n.name = name;
    n.parent = parent;
    // Four corners: x = 3 gives (3,0,0), (5,0,0), (3,2,0) and (3,0,2).
    n.vertices = {x, 0, 0, x + 2, 0, 0, x, 2, 0, x, 0, 2};
    n.faces.resize(2);
    n.faces[1].a = 3;
    n.faces[1].material = 1;
    n.file1[3] = x;
    return n;
}

std::vector<std::string> fuzzModelsSeeds(void)
{
    ymgModel_t m;
    m.records = {"record"};
    m.slots = {"stone", "glass", "[NULL]", "absent"};
    m.sprites = {ymgSprite_t{}};
    m.nodes = {s_Node("root", "", 0), s_Node("arm", "root", 3), s_Node("hand", "arm", 6)};
    // Slot 3 is "absent", a name s_SetUp gives to no material.
    m.nodes[2].faces[0].material = 3;
    ymgModel_t lit = m;
    lit.flags = Y3D_MODEL_FLAG_LIGHTMAPS;
    // Uneven on purpose: two keys, one key, and a track whose name matches no node.
    std::vector<ymgTrack_t> tracks = {{"arm", {ymgTranslationKey(0, 0, 0), ymgTranslationKey(1, 2, 3, 0)}},
                                      {"hand", {ymgTranslationKey(0, 1, 0)}},
                                      {"nobody", {ymgTranslationKey(5, 5, 5)}}};
    yogObject_t o = yogSquare(0, 8);
    o.names = {"stone", "missing"};
    o.records = 2;
    std::string obj = yogObject(o);
    std::string bin = ymgKeyFramesBinary(tracks), text = ymgKeyFramesText(tracks);
    // The leading bytes cover both key-frame kinds beside the model, one light map and three
    // camera places.
    return {
        std::string(1, '\x01') + fzJoin({ymgModel(m), bin, text, obj}),
        std::string(1, '\x16') + fzJoin({ymgModel(lit), bin, text, obj}),
        std::string(1, '\x22') + fzJoin({ymgModel(m), bin, text, yogObject(yogSquare(4, 1))}),
    };
}

FUZZ_ENTRY(fuzzModelsOne, fuzzModelsSeeds)
