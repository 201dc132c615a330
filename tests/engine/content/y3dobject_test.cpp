// Script objects: reading ".y3o" geometry (names, materials, refused files), the drive of world
// instances, and face drawing (culling, the vertex cache, clipping, sphere mapping, alpha test).
#include "engine/content/y3dobject.h"

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/y3dbatch.h"
#include "engine/y3dframe.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/fixtures/yobjgen.h"

namespace {

// An in-memory directory whose member buffers live as long as the fixture.
struct Files {
    YDIR *dir = YDIR_CreateMemory(16);
    // A list never moves its elements, so the data pointers handed to the directory stay valid as
    // more files are added. In a growing vector a short string, stored inside the string object
    // itself, would change address.
    std::list<std::string> bytes;
    // The body of a destructor runs before the members are destroyed, so the directory is closed
    // while the buffers it points to still exist.
    ~Files() { YDIR_Close(dir); }
    void add(const std::string &name, const std::string &data)
    {
        // The data is stored first and the pointer is taken from the stored copy, because the
        // argument is often a temporary.
        bytes.push_back(data);
        ASSERT_EQ(YDIR_AddMemoryFile(dir, name.c_str(), bytes.back().data(), (uint32_t)bytes.back().size()), YDIR_OK);
    }
};

class ObjectReadTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    Files files;
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    ~ObjectReadTest() override { Y3D_StageFree(stage); }
    Y3DMATERIAL *material(const char *name)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        Y3D_StageAddMaterial(stage, m, name);
        return m;
    }
    // Puts the bytes into the directory as a file and reads them back through it. The caller gets
    // the geometry and must free it, or hand it to an object that will.
    Y3DOBJGEOM *read(const std::string &data)
    {
        // The count of stored buffers gives each call its own name: g0.y3o, then g1.y3o.
        std::string name = "g" + std::to_string(files.bytes.size()) + ".y3o";
        files.add(name, data);
        return Y3D_ObjectGeomRead(files.dir, name.c_str(), stage);
    }
};

TEST_F(ObjectReadTest, HeaderNamesVerticesAndFacesAcrossLineEnds)
{
    const std::string longName = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";   // 40 characters
    Y3DMATERIAL *white = material("white"), *brick = material("red_brick");
    // File names are matched on their first 31 characters, so the 40-character name in the list
    // has to find the material registered under this shortened form.
    Y3DMATERIAL *cut = material(longName.substr(0, 31).c_str()), *green = material("green");
    material("red brick");   // a name with the blank itself is never what a line resolves to

    // Both line ends must give the same result. A carriage return left at the end of a name would
    // keep it from matching its material.
    for (const char *lineEnd : {"\n", "\r\n"}) {
        yogObject_t o = yogSquare(0, 1);
        o.lineEnd = lineEnd;
        o.names = {"white", "red brick", "nowhere", longName, "green"};
        o.records = 2;
        // The bounds are set by hand and do not fit the square: the centre (7, 8, 9) even lies
        // outside the box. A reader that recomputed them from the vertices would fail the checks
        // below.
        o.autoBounds = false;
        const float mn[3] = {-1, -2, -3}, mx[3] = {4, 5, 6}, c[3] = {7, 8, 9};
        std::memcpy(o.boxMin, mn, sizeof mn);
        std::memcpy(o.boxMax, mx, sizeof mx);
        std::memcpy(o.centre, c, sizeof c);
        o.radius = 10;
        o.extra = 0xCAFE;
        // Material indices 0 to 4 and one past the list.
        const uint32_t mats[6] = {0, 1, 2, 3, 4, 5};
        yogFace_t base = o.faces[0];
        o.faces.clear();
        for (uint32_t m : mats) {
            yogFace_t f = base;
            f.material = m;
            // The corners rotate through the four vertices, so each face can be told apart by its
            // pointers: face 3 gets vertices 3, 0 and 1.
            f.a = m % 4, f.b = (m + 1) % 4, f.c = (m + 2) % 4;
            f.colour[0] = 10.0f * (float)m;
            o.faces.push_back(f);
        }
        Y3DOBJGEOM *g = read(yogObject(o));
        ASSERT_NE(g, nullptr) << "line end " << (lineEnd[0] == '\r' ? "CR LF" : "LF");

        EXPECT_EQ(g->vertexCount, 4);
        EXPECT_EQ(g->faceCount, 6);
        EXPECT_EQ(g->boxMin[2], -3);
        EXPECT_EQ(g->boxMax[0], 4);
        EXPECT_EQ(g->centre[1], 8);
        EXPECT_EQ(g->radius, 10);
        EXPECT_EQ(g->extra, 0xCAFEu);
        // Geometry and vertex stamps both start at 0. The first draw raises the geometry's stamp
        // to 1, as the draw test further down checks, so a fresh vertex is not mistaken for one
        // already transformed.
        EXPECT_EQ(g->stamp, 0u);
        ASSERT_NE(g->list, nullptr);
        EXPECT_EQ(g->list->count, 0);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(g->vertices[i].stamp, 0u);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(g->vertices[i].pos[k], o.vertices[3 * i + k]);
        }
        // The blank in "red brick" becomes an underscore, which finds the brick material. A name
        // without a material and an index past the five names both give null, and the file is
        // still accepted.
        Y3DMATERIAL *want[6] = {white, brick, nullptr, cut, green, nullptr};
        for (int i = 0; i < 6; i++) {
            const Y3DOBJFACE &f = g->faces[i];
            EXPECT_EQ(f.material, want[i]) << "face " << i;
            // Corners are pointers into the geometry's own vertex array, not indices, so that
            // array must stay where it is as long as the faces are in use.
            EXPECT_EQ(f.v[0], &g->vertices[i % 4]);
            EXPECT_EQ(f.v[2], &g->vertices[(i + 2) % 4]);
            EXPECT_EQ(f.colour[0], 10.0f * i);
            EXPECT_EQ(f.spare, 0u);
        }
        // The square's plane: normal -x through x = 0.
        EXPECT_EQ(g->faces[0].normal[0], -1);
        EXPECT_FLOAT_EQ(g->faces[0].p, 0);
        // Coordinates are stored as u, v pairs by corner, so element 2 is the u of the second
        // corner.
        EXPECT_EQ(g->faces[1].uv[2], 1);
        Y3D_ObjectGeomFree(g);
    }
}

TEST_F(ObjectReadTest, RefusedFiles)
{
    material("white");
    struct Case {
        const char *what;
        std::string data;
    };
    std::vector<Case> cases;
    // Builds a valid square, lets the case change it, and returns the file bytes. The unchanged
    // square is read at the end of the test, so a refusal here comes from the change and not from
    // the base file.
    auto with = [](auto change) {
        yogObject_t o = yogSquare(0, 1);
        change(o);
        return yogObject(o);
    };
    cases.push_back({"wrong magic", with([](yogObject_t &o) { o.magic = "Y3OG"; })});
    cases.push_back({"version 2", with([](yogObject_t &o) { o.version = 2; })});
    cases.push_back({"version 0", with([](yogObject_t &o) { o.version = 0; })});
    cases.push_back({"header cut short", yogObject(yogSquare(0, 1)).substr(0, 60)});
    // Only the last four bytes are gone, so the final face starts inside the file but does not end
    // there. A check on where a record begins would not notice.
    cases.push_back({"last face cut short", [] {
                         std::string s = yogObject(yogSquare(0, 1));
                         return s.substr(0, s.size() - 4);
                     }()});
    // The claim fields change the count in the header and leave the data alone. Here five vertices
    // are announced and four are written.
    cases.push_back({"one vertex more than the file", with([](yogObject_t &o) { o.claimVertices = 5; })});
    // This is the largest positive 32-bit signed count. Multiplied by the size of a face in 32
    // bits it would overflow, and the wrapped size could look as if it fitted.
    cases.push_back({"faces far beyond the file", with([](yogObject_t &o) { o.claimFaces = 0x7FFFFFFF; })});
    cases.push_back({"negative vertex count", with([](yogObject_t &o) { o.claimVertices = 0x80000000u; })});
    cases.push_back({"negative name count", with([](yogObject_t &o) { o.claimNames = 0xFFFFFFFFu; })});
    cases.push_back({"more names than bytes", with([](yogObject_t &o) { o.claimNames = 100000; })});
    // Without vertices and faces there are no later bytes that could be taken for the names that
    // are announced but not written.
    cases.push_back({"names run out", with([](yogObject_t &o) {
                         o.claimNames = 3;
                         o.vertices.clear();
                         o.faces.clear();
                     })});
    cases.push_back({"records beyond the file", with([](yogObject_t &o) { o.claimRecords = 1000; })});
    // Four vertices allow the indices 0 to 3, so 4 is the first one out of range.
    cases.push_back({"vertex index at the count", with([](yogObject_t &o) { o.faces[1].c = 4; })});
    // Read as a signed number this index is -16, which a test against the upper limit alone would
    // let through.
    cases.push_back({"huge vertex index", with([](yogObject_t &o) { o.faces[0].a = 0xFFFFFFF0u; })});
    for (const Case &c : cases)
        EXPECT_EQ(read(c.data), nullptr) << c.what;

    // The same square whole reads; so does it from a disk file below the program folder.
    std::string good = yogObject(yogSquare(0, 1));
    Y3DOBJGEOM *g = read(good);
    ASSERT_NE(g, nullptr);
    Y3D_ObjectGeomFree(g);
    scratch.write("door.y3o", good);
    g = Y3D_ObjectGeomRead(nullptr, "door.y3o", stage);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->faceCount, 2);
    Y3D_ObjectGeomFree(g);

    EXPECT_EQ(Y3D_ObjectGeomRead(files.dir, "missing.y3o", stage), nullptr);
    files.add("square.y3o", good);
    // The file is present and valid, so the null stage is the only reason for this refusal.
    EXPECT_EQ(Y3D_ObjectGeomRead(files.dir, "square.y3o", nullptr), nullptr);
}

TEST_F(ObjectReadTest, StageFreesItsObjectsWithTheirGeometry)
{
    material("white");
    Y3DOBJECT *o = Y3D_ObjectCreate();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, 0);
    EXPECT_EQ(o->driveMode, 0);
    EXPECT_EQ(o->geometry, nullptr);
    ASSERT_NE(o->instances, nullptr);
    EXPECT_EQ(o->instances->count, 0);
    // The object takes over the geometry. The test does not free it, and neither does it free the
    // object once the stage has it.
    o->geometry = read(yogObject(yogSquare(0, 1)));
    o->kind = 1;
    // Instances on the list are borrowed. This one is a local variable, so freeing it along with
    // the object would be an error.
    int notOwned = 0;
    Y3D_ListAppend(o->instances, nullptr, 0, &notOwned);
    Y3D_StageAddObject(stage, o, "door");
    Y3D_StageAddObject(stage, o, "alias");   // freed once
    EXPECT_EQ(Y3D_StageFindObject(stage, "alias"), o);
    Y3D_ObjectFree(nullptr);
    // The fixture frees the stage; the leak checker sees what would be left.
}

// The drive through recorded operations.
struct DriveCall {
    char op;
    Y3DWORLD *world;
    Y3DWORLDINSTANCE *instance;
    float value;
};
// The drive operations are plain function pointers without a context argument, so the recorders
// can only report through a global.
std::vector<DriveCall> s_calls;
// The operation's letter is a template argument, which gives each operation a separate function.
// Angles arrive as int, so any rounding has already been done by the code under test.
template <char Op> void s_Angle(Y3DWORLD *w, Y3DWORLDINSTANCE *i, int v) { s_calls.push_back({Op, w, i, (float)v}); }
template <char Op> void s_Coord(Y3DWORLD *w, Y3DWORLDINSTANCE *i, float v) { s_calls.push_back({Op, w, i, v}); }

class ObjectDriveTest : public ::testing::Test {
protected:
    ObjectDriveTest()
    {
        Y3D_ObjectSetDriveOps(s_Angle<'h'>, s_Angle<'p'>, s_Coord<'x'>, s_Coord<'y'>, s_Coord<'z'>);
        s_calls.clear();
    }
    // The operations are set for the whole program, not for one object, so the recorders are taken
    // out again before another test runs.
    ~ObjectDriveTest() override { Y3D_ObjectSetDriveOps(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(ObjectDriveTest, EachModeDrivesEveryInstanceWithItsValue)
{
    // Only the addresses of these bytes matter. They stand for a world and two instances, and the
    // recorders store and compare the pointers without following them.
    char worldToken, a, b;
    Y3DWORLD *world = (Y3DWORLD *)&worldToken;
    Y3DWORLDINSTANCE *ia = (Y3DWORLDINSTANCE *)&a, *ib = (Y3DWORLDINSTANCE *)&b;
    struct {
        int mode;
        float value;
        char op;      // 0: nothing driven
        float applied;
    } cases[] = {
        {Y3D_OBJDRIVE_HEADING, 12.9f, 'h', 12},
        {Y3D_OBJDRIVE_HEADING, -12.9f, 'h', -12},
        {Y3D_OBJDRIVE_PITCH, 900.99f, 'p', 900},
        {Y3D_OBJDRIVE_X, 1.5f, 'x', 1.5f},
        {Y3D_OBJDRIVE_Y, -2.25f, 'y', -2.25f},
        {Y3D_OBJDRIVE_Z, 0.125f, 'z', 0.125f},
        {Y3D_OBJDRIVE_NONE, 5, 0, 0},
        {Y3D_OBJDRIVE_HEADING | Y3D_OBJDRIVE_STATIC, 5, 0, 0},
        {Y3D_OBJDRIVE_Z | Y3D_OBJDRIVE_STATIC, 5, 0, 0},
        {6, 5, 0, 0},
    };
    // Angles are cut toward zero: -12.9 becomes -12, where rounding down would give -13. They are
    // not wrapped either, as 900.99 arrives as 900. Coordinates pass unchanged. The static bit and
    // an unknown mode such as 6 suppress the drive.
    for (const auto &c : cases) {
        Y3DOBJECT *o = Y3D_ObjectCreate();
        o->driveMode = c.mode;
        o->value = c.value;
        Y3D_ListAppend(o->instances, nullptr, 0, ia);
        Y3D_ListAppend(o->instances, nullptr, 0, ib);
        s_calls.clear();
        Y3D_ObjectUpdate(o, world);
        if (!c.op) {
            EXPECT_TRUE(s_calls.empty()) << "mode " << c.mode;
        } else {
            ASSERT_EQ(s_calls.size(), 2u) << "mode " << c.mode;
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(s_calls[i].op, c.op);
                EXPECT_EQ(s_calls[i].world, world);
                // The instances must be driven in the order in which they were appended.
                EXPECT_EQ(s_calls[i].instance, i ? ib : ia);
                EXPECT_EQ(s_calls[i].value, c.applied) << "mode " << c.mode << " value " << c.value;
            }
        }
        Y3D_ObjectFree(o);
    }
}

TEST_F(ObjectDriveTest, StageDrivesObjectsOnlyWithAWorldAfterItsAnimations)
{
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    Y3DOBJECT *o = Y3D_ObjectCreate();
    o->driveMode = Y3D_OBJDRIVE_HEADING;
    char inst, worldToken;
    Y3D_ListAppend(o->instances, nullptr, 0, &inst);
    Y3D_StageAddObject(stage, o, "door");
    // The object has a mode and an instance, so the null world is what keeps it from being driven.
    Y3D_StageUpdate(stage, nullptr, 0.1f);
    EXPECT_TRUE(s_calls.empty());
    o->value = 300;
    Y3D_StageUpdate(stage, (Y3DWORLD *)&worldToken, 0.1f);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].value, 300);
    Y3D_StageFree(stage);
}

// Drawing on the software device: a 32 x 24 view from (-10, 0, 0) along +x.
class ObjectDrawTest : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Files files;
    Y3DSTAGE *stage = nullptr;
    Y3DMATERIAL *white = nullptr;
    std::vector<Y3DOBJECT *> objects;

    void SetUp() override
    {
        open(32, 24);
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 32, 24);
        Y3D_CameraSetViewport(cam, 0, 0, 32, 24);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        look(-10, 1);
        stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
        white = Y3D_MaterialCreate(nullptr);
        Y3D_StageAddMaterial(stage, white, "white");
        Y3D_SetColorModulate();
        Y3D_SetClearColor(0, 0, 0);
    }
    ~ObjectDrawTest() override
    {
        // The faces point at materials of the stage, so the objects go first. They were not added
        // to the stage, which leaves freeing them to the fixture.
        for (Y3DOBJECT *o : objects)
            Y3D_ObjectFree(o);
        Y3D_StageFree(stage);
        Y3D_CameraFree(cam);
        // The object colour is global state. Putting white back keeps a test that changed it from
        // colouring the next one.
        Y3D_ObjectSetColor(255, 255, 255);
    }
    void look(float x, float dir)
    {
        cam->position[0] = x;
        Y3D_CameraLookAlong(cam, dir, 0, 0);
    }
    Y3DOBJECT *object(const yogObject_t &o)
    {
        std::string name = "o" + std::to_string(files.bytes.size()) + ".y3o";
        files.add(name, yogObject(o));
        Y3DOBJECT *obj = Y3D_ObjectCreate();
        obj->geometry = Y3D_ObjectGeomRead(files.dir, name.c_str(), stage);
        EXPECT_NE(obj->geometry, nullptr);
        // An object of kind 0 draws nothing, so the kind has to be set before any draw test can
        // see faces.
        obj->kind = 1;
        objects.push_back(obj);
        return obj;
    }
    void draw(Y3DOBJECT *o, const float *world = Y3D_IdentityMatrix)
    {
        Y3DMATRIX inverse;
        // The inverse is computed from the same matrix at each draw, so the two arguments cannot
        // disagree.
        ygMatrixInverse(world, inverse);
        Y3D_ObjectDraw(o, cam, world, inverse);
    }
};

TEST_F(ObjectDrawTest, VisibleFacesGoOutWithTheirColoursAlphaAndOffset)
{
    yogObject_t sq = yogSquare(0, 6);
    for (auto &f : sq.faces) {
        const float c[9] = {200, 100, 50, 200, 100, 50, 200, 100, 50};
        std::memcpy(f.colour, c, sizeof c);
    }
    Y3DOBJECT *o = object(sq);
    white->alpha = 0.5f;
    white->offset[0] = 0.25f;

    Y3D_BeginFrame(1, 1);
    draw(o);
    // The batch is inspected before the frame ends, while the triangles are still pending. Two
    // faces give six vertices, because each face writes its own three corners.
    int nv = 0, ni = 0;
    ASSERT_EQ(Y3D_BatchPending(&nv, &ni), Y3D_BATCH_TRIANGLES);
    ASSERT_EQ(nv, 6);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    for (int i = 0; i < nv; i++) {
        EXPECT_EQ(v[i].diffuse, 0x80C86432u);   // alpha 0.5 x 255 rounded, then r, g, b
        EXPECT_EQ(v[i].specular, 0xFF000000u);
    }
    // The first corner (0, -6, -6) with u 0: right (+y is left) and low on the screen, u moved by
    // the offset.
    EXPECT_NEAR(v[0].x, 16 + 0.6f * 16, 0.01f);
    EXPECT_GT(v[0].y, 12);
    EXPECT_FLOAT_EQ(v[0].tu, 0.25f);
    // Four corners shared by two faces are transformed once.
    EXPECT_EQ(Y3D_FrameStats.vertsTransformed, 4u);
    EXPECT_EQ(o->geometry->stamp, 1u);
    Y3D_EndFrame(0);
    EXPECT_EQ(pixel(16, 12) & 0xFFFFFF, 0xC86432u);

    // Every draw advances the stamp and transforms again.
    Y3D_BeginFrame(1, 1);
    draw(o);
    // The count is 4 again, so results are not carried over from the previous draw. They could not
    // be, since the camera or the world matrix may have changed in between.
    EXPECT_EQ(Y3D_FrameStats.vertsTransformed, 4u);
    EXPECT_EQ(o->geometry->stamp, 2u);
    Y3D_EndFrame(0);
}

// Colours of a downloaded file may be anything: each channel is held to 0..255, a huge one at
// 255 and one that is not a number at 0.
TEST_F(ObjectDrawTest, VertexColoursOutsideTheByteRangeAreHeldToIt)
{
    yogObject_t sq = yogSquare(0, 6);
    for (auto &f : sq.faces) {
        // Three corners of r, g, b. The second has infinity, 300 and minus infinity; the third has
        // 254.6, which rounds to 255. Converting a float beyond the range of int is undefined in
        // C++, so the limits have to be applied before the conversion.
        const float c[9] = {1e20f, -1e20f, NAN, INFINITY, 300, -INFINITY, 254.6f, -0.4f, 1e10f};
        std::memcpy(f.colour, c, sizeof c);
    }
    Y3DOBJECT *o = object(sq);
    Y3D_BeginFrame(1, 1);
    draw(o);
    int nv = 0, ni = 0;
    ASSERT_EQ(Y3D_BatchPending(&nv, &ni), Y3D_BATCH_TRIANGLES);
    ASSERT_EQ(nv, 6);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    // Corners 0, 1, 2 of the first face.
    EXPECT_EQ(v[0].diffuse & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(v[1].diffuse & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(v[2].diffuse & 0xFFFFFF, 0xFF00FFu);
    Y3D_EndFrame(0);
}

TEST_F(ObjectDrawTest, CullingOfObjectsAndFaces)
{
    Y3DOBJECT *o = object(yogSquare(0, 6));
    struct {
        const char *what;
        float camX, dir;
        float move[3];          // translation of the world matrix
        bool passes;            // the sphere test
        uint32_t emitted;
    } cases[] = {
        {"in front", -10, 1, {0, 0, 0}, true, 2},
        {"seen from behind", 10, -1, {0, 0, 0}, true, 0},   // the faces turn away
        {"behind the camera", -10, 1, {-30, 0, 0}, false, 0},
        {"beyond the far limit", -10, 1, {2000, 0, 0}, false, 0},
        {"beside the view", -10, 1, {0, 100, 0}, false, 0},
        {"partly beside the view", -10, 1, {0, 10, 0}, true, 2},
    };
    // At depth 10 the view reaches 10 to each side. Moved by 100 the square is well outside; moved
    // by 10 it covers 4 to 16, so it straddles the edge and both faces still go out. Seen from
    // behind, it passes the sphere test and loses its faces one by one.
    for (const auto &c : cases) {
        look(c.camX, c.dir);
        Y3DMATRIX world;
        ygMatrixTranslation(world, c.move[0], c.move[1], c.move[2]);
        // The stamp carries over between cases, so the expectation is relative: it rises by one if
        // the sphere test passes and stays put if the object is rejected.
        uint32_t stamp = o->geometry->stamp;
        Y3D_BeginFrame(1, 1);
        draw(o, world);
        EXPECT_EQ(Y3D_FrameStats.objectsPassed, c.passes ? 1u : 0u) << c.what;
        EXPECT_EQ(o->geometry->stamp, stamp + (c.passes ? 1 : 0)) << c.what;
        EXPECT_EQ(Y3D_FrameStats.polysEmitted, c.emitted) << c.what;
        Y3D_EndFrame(0);
    }

    // A face without material is never drawn; one of a big square far beside the view is culled
    // by its corners' codes, a big one across the view is clipped; a kind-0 object draws nothing.
    look(-10, 1);
    yogObject_t two = yogSquare(0, 6);
    // Index 7 lies beyond the name list, so this face is read with a null material.
    two.faces[1].material = 7;
    Y3DOBJECT *half = object(two);
    Y3D_BeginFrame(1, 1);
    draw(half);
    EXPECT_EQ(Y3D_FrameStats.polysEmitted, 1u);
    Y3D_EndFrame(0);

    yogObject_t wide = yogSquare(0, 6);
    // The extra corners lie 200 and more to the left at a depth of 10, all beyond the same edge.
    // The whole object still passes, and the added face is dropped without counting as clipped.
    wide.vertices.insert(wide.vertices.end(), {0, 200, -6, 0, 200, 6, 0, 212, 6});
    yogFace_t far;
    far.a = 4, far.b = 5, far.c = 6;
    wide.faces.push_back(far);
    yogObject_t big = yogSquare(0, 100);
    Y3DOBJECT *side = object(wide), *across = object(big);
    Y3D_BeginFrame(1, 1);
    draw(side);
    EXPECT_EQ(Y3D_FrameStats.polysEmitted, 2u);
    EXPECT_EQ(Y3D_FrameStats.polysClipped, 0u);
    draw(across);
    // The counters run for the whole frame. The first object added no clipped faces, so both
    // belong to the big square.
    EXPECT_EQ(Y3D_FrameStats.polysClipped, 2u);
    Y3D_EndFrame(0);
    // Opposite corners of the screen are white, so clipping must leave polygons that still fill
    // the view.
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixel(31, 23) & 0xFFFFFF, 0xFFFFFFu);

    o->kind = 0;
    Y3D_BeginFrame(1, 1);
    draw(o);
    EXPECT_EQ(Y3D_FrameStats.objectDraws, 0u);
    Y3D_EndFrame(0);
}

TEST_F(ObjectDrawTest, AlphaTestedFacesTakeTheObjectColourAndRestoreTheStates)
{
    Y3DOBJECT *o = object(yogSquare(0, 6));
    // The flag is set after the file was read and still takes effect, because faces refer to the
    // material itself and it is looked at when drawing.
    white->flags = Y3D_MAT_ALPHATEST;
    Y3D_ObjectSetColor(10, 20, 300);   // a channel above 255 is held there
    Y3D_BeginFrame(1, 1);
    draw(o);
    EXPECT_EQ(Y3D_GetAlphaTest(), 0u);
    Y3D_EndFrame(0);
    EXPECT_EQ(pixel(16, 12) & 0xFFFFFF, 0x0A14FFu);
}

TEST_F(ObjectDrawTest, EnvironmentMappingRewritesTheFaceCoordinates)
{
    // One face with a corner at the origin, normal -x, seen from (-10, 0, 0): the view ray along
    // +x reflects straight back, R = (-1, 0, 0), so u = 0.5 - 0.5 / sqrt(2) and v = 0.5.
    yogObject_t o;
    o.names = {"white"};
    o.vertices = {0, 0, 0, 0, 0, 1, 0, 1, 0};
    o.faces.resize(1);
    Y3DOBJECT *obj = object(o);
    white->flags = Y3D_MAT_ENVMAP;
    Y3D_BeginFrame(1, 1);
    draw(obj);
    Y3D_EndFrame(0);
    // Sphere mapping writes its result into the face, replacing the coordinates from the file, so
    // it can be read back from the geometry after the draw.
    const Y3DOBJFACE &f = obj->geometry->faces[0];
    EXPECT_NEAR(f.uv[0], 0.5f - 0.5f / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(f.uv[1], 0.5f, 1e-5f);
    // The other corners see the ray at an angle: coordinates stay inside the map.
    for (int i = 2; i < 6; i++) {
        EXPECT_GE(f.uv[i], 0.0f);
        EXPECT_LE(f.uv[i], 1.0f);
    }
}

}   // namespace
