// World scene records and the world-file reader: tree insertion, instance boxes and drives,
// sprites, and reading world and light-map files with their names, counts and indices.
#include "engine/content/y3dworld.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dworldfile.h"
#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ytexgen.h"
#include "tests/fixtures/yworldgen.h"

namespace {

// Members of a node's chain, first to last.
std::vector<Y3DWORLDMEMBER *> chain(const Y3DWORLDNODE *n)
{
    // The walk starts at link.next because the node's own link is the list head, not a member. A
    // node with nothing in it gives an empty vector.
    std::vector<Y3DWORLDMEMBER *> v;
    for (Y3DWORLDMEMBER *m = n->link.next; m; m = m->link.next)
        v.push_back(m);
    return v;
}

// Fixture holding a world of one root node, a stage without a pixel format and an in-memory
// directory. Tests may replace or free the world, but must leave the pointer either valid or null,
// because the destructor frees whatever it holds.
class WorldTest : public EngineTest {
protected:
    Y3DWORLD *world = Y3D_WorldCreate();
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    YDIR *ydir = YDIR_CreateMemory(16);
    std::vector<std::string> files;   // the member bytes, kept alive for the directory

    // The directory is given pointers into these strings. A short string keeps its bytes inside
    // the string object, so a reallocation of the vector would leave those pointers dangling. A
    // test that adds more than 16 files needs a larger reserve.
    WorldTest() { files.reserve(16); }
    ~WorldTest() override
    {
        // The world goes first: freeing it takes its instances off the lists of the objects they
        // follow, and those objects belong to the stage, which must still exist then.
        Y3D_WorldFree(world);
        YDIR_Close(ydir);
        Y3D_StageFree(stage);
    }
    void add(const std::string &name, const std::string &bytes)
    {
        // The copy in files is what gets registered, so the caller may pass a temporary. A failed
        // ASSERT leaves only this helper; the calling test runs on.
        files.push_back(bytes);
        ASSERT_EQ(YDIR_AddMemoryFile(ydir, name.c_str(), files.back().data(), (uint32_t)files.back().size()), 0);
    }
    Y3DMATERIAL *material(const char *name)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        Y3D_StageAddMaterial(stage, m, name);
        return m;
    }
    // A script object named `name` in the stage, with box geometry when min and max are given.
    Y3DOBJECT *object(const char *name, int driveMode, const float *min = nullptr, const float *max = nullptr)
    {
        Y3DOBJECT *o = Y3D_ObjectCreate();
        o->driveMode = driveMode;
        if (min) {
            // The box geometry refers to its material by the name "M", so that must be in the
            // stage before the geometry is read. The lookup keeps a second object from adding it
            // again.
            if (!Y3D_StageFindMaterial(stage, "M"))
                material("M");
            std::string file = std::string(name) + ".y3o";
            add(file, ywgObjectBox(min, max, "M"));
            o->geometry = Y3D_ObjectGeomRead(ydir, file.c_str(), stage);
            EXPECT_NE(o->geometry, nullptr);
            o->kind = 1;
        }
        Y3D_StageAddObject(stage, o, name);
        return o;
    }
    // Replaces the root by an axis node splitting x at 10 with two leaf children.
    void splitX()
    {
        // Call this before adding sprites or instances: members are linked to the nodes freed
        // here. calloc leaves the two leaves without children and all three boxes at zero, which
        // the expected box sizes in the tests build on.
        std::free(world->nodes);
        world->nodes = (Y3DWORLDNODE *)std::calloc(3, sizeof(Y3DWORLDNODE));
        world->nodeCount = 3;
        world->nodes[0].link.kind = Y3D_WNODE_X;
        world->nodes[0].split = 10;
        world->nodes[0].below = &world->nodes[1];
        world->nodes[0].above = &world->nodes[2];
    }
};

TEST_F(WorldTest, CreateGivesOneRootAndWhiteObjectColour)
{
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->nodeCount, 1u);
    EXPECT_EQ(world->nodes[0].boxMax[2], 1.0f);
    // 765 is 3 * 255, the sum for white.
    EXPECT_EQ(world->colour[0] + world->colour[1] + world->colour[2], 765);
    EXPECT_NE(world->spans, nullptr);
}

TEST_F(WorldTest, MembersGoToTheDeepestNodeTheSplitLeavesWhole)
{
    splitX();
    struct {
        float x, halfWidth;
        int node;
    } cases[] = {
        {5, 1, 1},     // 4..6 below
        {13, 1, 2},    // 12..14 above
        {9, 1, 0},     // 8..10 touches the split: stays
        {11, 1, 0},    // 10..12 touches from above
        {10, 3, 0},    // straddles
    };
    for (const auto &c : cases) {
        // The table holds half widths and the call takes the full width: x = 9 with half width 1
        // is passed as width 2 and covers 8..10.
        Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 0, 0, c.x, 0, 0, 2 * c.halfWidth, 4, nullptr);
        ASSERT_NE(s, nullptr);
        // A new member goes to the front of its node's chain, so front() finds it even in node 0,
        // which collects three of the five sprites.
        EXPECT_EQ(chain(&world->nodes[c.node]).front(), &s->head) << c.x;
        // The first member's prev is the node's own link, so the chain has a real element on that
        // side and no null.
        EXPECT_EQ(s->head.prev, &world->nodes[c.node].link);
    }
    // The boxes grew on the way down, each only by what passed through it.
    EXPECT_FLOAT_EQ(world->nodes[0].boxMax[0], 14);
    // The straddling sprite has half width 3, in y as well as in x, so it alone takes the root
    // down to y = -3.
    EXPECT_FLOAT_EQ(world->nodes[0].boxMin[1], -3);
    // Only the sprite at x = 5 went below, and its box ends at 6; the one at 13 sets the 14 of the
    // node above.
    EXPECT_FLOAT_EQ(world->nodes[1].boxMax[0], 6);
    EXPECT_FLOAT_EQ(world->nodes[2].boxMax[0], 14);
    EXPECT_FLOAT_EQ(world->nodes[0].boxMax[2], 4);
}

TEST_F(WorldTest, PlaneNodesSendBoxesToTheSideTheirLowestCornerIsOn)
{
    splitX();
    Y3DWORLDFACE face{};
    face.normal[0] = face.normal[1] = (float)M_SQRT1_2;   // the plane x + y = 0
    // Kind 0 is a plane node: the plane comes from the face, and the split value set by splitX no
    // longer counts.
    world->nodes[0].link.kind = 0;
    world->nodes[0].face = &face;
    // Each box reaches 1 to either side of its base point. For a, x + y runs from 4 to 8, wholly
    // above the plane; for b from -8 to -4, wholly below; for c from -2 to 2, so it crosses the
    // plane and stays in the root.
    Y3DWORLDSPRITE *a = Y3D_WorldAddSprite(world, 0, 0, 3, 3, 0, 2, 2, nullptr);
    Y3DWORLDSPRITE *b = Y3D_WorldAddSprite(world, 0, 0, -3, -3, 0, 2, 2, nullptr);
    Y3DWORLDSPRITE *c = Y3D_WorldAddSprite(world, 0, 0, 3, -3, 0, 2, 2, nullptr);
    EXPECT_EQ(chain(&world->nodes[2]), std::vector<Y3DWORLDMEMBER *>{&a->head});
    EXPECT_EQ(chain(&world->nodes[1]), std::vector<Y3DWORLDMEMBER *>{&b->head});
    EXPECT_EQ(chain(&world->nodes[0]), std::vector<Y3DWORLDMEMBER *>{&c->head});
    // Moving re-inserts; removing unlinks from the middle of a chain.
    Y3D_WorldPlaceSprite(world, c, 3, 3, 0);
    // c comes before a because re-insertion puts a member at the front, like a first insertion.
    EXPECT_EQ(chain(&world->nodes[2]), (std::vector<Y3DWORLDMEMBER *>{&c->head, &a->head}));
    EXPECT_TRUE(chain(&world->nodes[0]).empty());
    Y3D_WorldRemoveSprite(world, a);
    EXPECT_EQ(chain(&world->nodes[2]), std::vector<Y3DWORLDMEMBER *>{&c->head});
    // Removal takes the sprite off the world's list as well as out of its node's chain.
    EXPECT_EQ(world->sprites->count, 2);
}

TEST_F(WorldTest, SpriteBoxRunsFromTheBaseAndSizingKeepsTheBase)
{
    Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 7, 0, 10, 20, 5, 4, 6, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->colour, 0xFFFFFFFFu);
    // The position given is the middle of the bottom edge, so the centre lies half the height
    // above it: 5 + 6 / 2 = 8.
    EXPECT_FLOAT_EQ(s->centre[2], 8);
    // The squared radius comes from half the width and half the height: 2 * 2 + 3 * 3 = 13.
    EXPECT_FLOAT_EQ(s->radius2, 4 + 9);
    EXPECT_NEAR(s->radius, std::sqrt(13.0f), 0.01);
    const float mn[3] = {8, 18, 5}, mx[3] = {12, 22, 11};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(s->head.boxMin[k], mn[k]);
        EXPECT_FLOAT_EQ(s->head.boxMax[k], mx[k]);
    }
    // With the base held at z = 5, height 10 puts the top at 15 and the centre at 10; width 2
    // gives x from 9 to 11.
    Y3D_WorldSizeSprite(world, s, 2, 10);
    EXPECT_FLOAT_EQ(s->head.boxMin[2], 5);
    EXPECT_FLOAT_EQ(s->head.boxMax[2], 15);
    EXPECT_FLOAT_EQ(s->centre[2], 10);
    EXPECT_FLOAT_EQ(s->head.boxMax[0], 11);
    // The first three arguments fill the lower bytes from high to low, and the fourth goes into
    // the top byte.
    Y3D_WorldSpriteSetColor(s, 1, 2, 3, 4);
    EXPECT_EQ(s->colour, 0x04010203u);
    EXPECT_EQ(Y3D_WorldSpriteGetUser(s), 7u);
    EXPECT_EQ(Y3D_WorldSpriteGetIndex(nullptr), -1);
    // Hiding sets bit 4. Setting flags adds to those already there, 4 | 2 = 6, and clearing
    // removes just the given bits, 6 without 4 = 2.
    Y3D_WorldSpriteSetHidden(s, 1);
    Y3D_WorldSpriteSetFlags(s, 2);
    EXPECT_EQ(Y3D_WorldSpriteGetFlags(s), 6u);
    Y3D_WorldSpriteClearFlags(s, 4);
    EXPECT_EQ(Y3D_WorldSpriteGetFlags(s), 2u);
}

TEST_F(WorldTest, TurnedInstanceBoxCoversAllEightCorners)
{
    const float mn[3] = {-1, -1, 0}, mx[3] = {1, 1, 2};
    Y3DOBJECT *o = object("crate", 0, mn, mx);
    const float pos[3] = {100, 50, 10};
    // Angles are in tenths of a degree, so 450 is 45 degrees. That turns the corner (1, 1), at
    // distance sqrt(2) from the axis, onto an axis, which makes the box as wide as it can get.
    // Turning only two opposite corners would miss this.
    Y3DWORLDINSTANCE *in = Y3D_WorldAddInstance(world, 0, 0, o, pos, 450, 0);
    ASSERT_NE(in, nullptr);
    float r = std::sqrt(2.0f);
    EXPECT_NEAR(in->head.boxMin[0], 100 - r, 1e-4);
    EXPECT_NEAR(in->head.boxMax[0], 100 + r, 1e-4);
    EXPECT_NEAR(in->head.boxMin[1], 50 - r, 1e-4);
    EXPECT_NEAR(in->head.boxMax[1], 50 + r, 1e-4);
    // Heading turns about the vertical, so the height range is just the object's 0..2 moved up by
    // 10.
    EXPECT_NEAR(in->head.boxMin[2], 10, 1e-4);
    EXPECT_NEAR(in->head.boxMax[2], 12, 1e-4);
    EXPECT_NEAR(in->centre[2], 11, 1e-4);
    // The inverse brings a placed point back.
    const float local[3] = {1, 0, 2};
    // The point transform reads three components and writes four, so both results need room for
    // four floats.
    float world4[4], back[4];
    ygMatrixTransformPoint(in->matrix, local, world4);
    ygMatrixTransformPoint(in->inverse, world4, back);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(back[k], local[k], 1e-4);
    EXPECT_EQ(world->instances->count, 1);
    EXPECT_EQ(o->instances->count, 0);   // no drive mode: not registered
}

TEST_F(WorldTest, InstanceWithoutGeometryKeepsItsPositionAsItsBox)
{
    Y3DOBJECT *o = object("marker", 0);
    const float pos[3] = {3, 4, 5}, moved[3] = {30, 40, 50};
    Y3DWORLDINSTANCE *in = Y3D_WorldAddInstance(world, 0, 0, o, pos, 0, 0);
    ASSERT_NE(in, nullptr);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(in->head.boxMin[k], pos[k]);
    // Without geometry there is nothing to rebuild the box from: the move updates pos, while the
    // box stays at the place where the instance was added.
    Y3D_WorldPlaceInstance(world, in, moved, 900, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(in->head.boxMin[k], pos[k]);
        EXPECT_EQ(in->head.boxMax[k], pos[k]);
    }
    EXPECT_EQ(in->pos[0], 30);
    EXPECT_EQ(Y3D_WorldAddInstance(world, 0, 0, nullptr, pos, 0, 0), nullptr);
    EXPECT_EQ(Y3D_WorldAddInstance(nullptr, 0, 0, o, pos, 0, 0), nullptr);
}

TEST_F(WorldTest, HeadingDriveWrapsAndReinsertsOnlyOnChange)
{
    const float mn[3] = {-1, -1, 0}, mx[3] = {1, 1, 2};
    Y3DOBJECT *door = object("door", Y3D_OBJDRIVE_HEADING, mn, mx);
    const float pos[3] = {0, 0, 0};
    Y3DWORLDINSTANCE *in = Y3D_WorldAddInstance(world, 0, 0, door, pos, 3500, 0);
    Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 0, 0, 0, 0, 0, 1, 1, nullptr);
    ASSERT_EQ(door->instances->count, 1);
    // The heading given at creation becomes the base angle, and later drive values are added to it
    // instead of replacing it.
    EXPECT_EQ(in->base.angle, 3500);
    // Both members lie in the root, the newer sprite in front. The checks below use this order to
    // see whether an instance was inserted again.
    EXPECT_EQ(chain(world->nodes), (std::vector<Y3DWORLDMEMBER *>{&s->head, &in->head}));

    // 3500 + 200 = 3700, which wraps to 100.
    door->value = 200;
    Y3D_ObjectUpdate(door, world);   // through the drive operations the world installed
    EXPECT_EQ(in->heading, 100);
    EXPECT_EQ(chain(world->nodes).front(), &in->head);

    // Placing a sprite re-inserts it even at its old position, so this puts it back in front of
    // the instance.
    Y3D_WorldPlaceSprite(world, s, 0, 0, 0);
    Y3D_WorldDriveHeading(world, in, 200);   // the same heading: stays where it is in the chain
    EXPECT_EQ(chain(world->nodes).front(), &s->head);

    in->base.angle = 0;
    // -3700 plus two full turns of 3600 is 3500: negative sums wrap upward into 0..3599.
    Y3D_WorldDriveHeading(world, in, -3700);
    EXPECT_EQ(in->heading, 3500);
    // Pitch is added to the same base angle, here 0: 7300 - 2 * 3600 = 100.
    Y3D_WorldDrivePitch(world, in, 7300);
    EXPECT_EQ(in->pitch, 100);
}

// A heading from a world file may be any int and a huge object value is held at the int range:
// the sum still wraps into 0..3599 instead of overflowing.
TEST_F(WorldTest, AngleDrivesWrapBasesAndValuesAtTheEndsOfTheIntRange)
{
    Y3DOBJECT *door = object("door", Y3D_OBJDRIVE_HEADING);
    const float pos[3] = {0, 0, 0};
    Y3DWORLDINSTANCE *in = Y3D_WorldAddInstance(world, 0, 0, door, pos, 0, 0);
    // INT32_MAX leaves 847 when divided by 3600. So the first sum gives 3500 + 847 - 3600 = 747
    // and the third 2 * 847 = 1694. In the second, -2147483649 leaves -849, and 3600 - 849 = 2751.
    // A sum taken in 32 bits would overflow in all three rows.
    const struct {
        int base, value, angle;
    } cases[] = {
        {3500, INT32_MAX, 747},
        {INT32_MIN, -1, 2751},
        {INT32_MAX, INT32_MAX, 1694},
    };
    for (const auto &c : cases) {
        in->base.angle = c.base;
        Y3D_WorldDriveHeading(world, in, c.value);
        EXPECT_EQ(in->heading, c.angle) << c.base << " + " << c.value;
        Y3D_WorldDrivePitch(world, in, c.value);
        EXPECT_EQ(in->pitch, c.angle) << c.base << " + " << c.value;
    }
    // The object's value beyond the int range reaches the drive as INT32_MAX.
    in->base.angle = 3500;
    door->value = 1e12f;
    Y3D_ObjectUpdate(door, world);
    // The same result as the first row of the table, which shows that the value arrived as
    // INT32_MAX.
    EXPECT_EQ(in->heading, 747);
}

TEST_F(WorldTest, CoordinateDrivesAddTheBaseAndStaticObjectsAreNotRegistered)
{
    Y3DOBJECT *lift = object("lift", Y3D_OBJDRIVE_Z);
    Y3DOBJECT *still = object("still", Y3D_OBJDRIVE_X | Y3D_OBJDRIVE_STATIC);
    const float pos[3] = {5, 6, 7};
    Y3DWORLDINSTANCE *a = Y3D_WorldAddInstance(world, 0, 0, lift, pos, 0, 0);
    Y3DWORLDINSTANCE *b = Y3D_WorldAddInstance(world, 0, 0, still, pos, 0, 0);
    // The base is the starting coordinate on the driven axis: z = 7 for the lift, x = 5 for the
    // other. The static object's instance records it too, although it isn't registered.
    EXPECT_EQ(a->base.coord, 7);
    EXPECT_EQ(b->base.coord, 5);
    EXPECT_EQ(lift->instances->count, 1);
    EXPECT_EQ(still->instances->count, 0);
    // The lift ends at 7 + 2.5 = 9.5. The static object has no registered instance, so its value
    // of 100 moves nothing.
    lift->value = 2.5f;
    still->value = 100;
    Y3D_ObjectUpdate(lift, world);
    Y3D_ObjectUpdate(still, world);
    EXPECT_EQ(a->pos[2], 9.5f);
    EXPECT_EQ(b->pos[0], 5);
    // A drive without a world or without an instance must return quietly; these calls check only
    // that nothing crashes.
    Y3D_WorldDriveX(nullptr, a, 1);
    Y3D_WorldDriveX(world, nullptr, 1);

    // Removal has to clear both lists, the object's and the world's. The remaining instance is the
    // static one.
    Y3D_WorldRemoveInstance(world, a);
    EXPECT_EQ(lift->instances->count, 0);
    EXPECT_EQ(world->instances->count, 1);
}

TEST_F(WorldTest, FreeingTheWorldLeavesObjectsNothingToDrive)
{
    Y3DOBJECT *lift = object("lift", Y3D_OBJDRIVE_Z);
    const float pos[3] = {0, 0, 0};
    Y3D_WorldAddInstance(world, 0, 0, lift, pos, 0, 0);
    Y3D_WorldFree(world);
    // Cleared so that the fixture's destructor doesn't free the world a second time.
    world = nullptr;
    EXPECT_EQ(lift->instances->count, 0);
    lift->value = 1;
    // With its instance list empty the object calls no drive, so it can be updated without a
    // world.
    Y3D_ObjectUpdate(lift, nullptr);
}

// World files.

class WorldFileTest : public WorldTest {
protected:
    // Stays null unless a test calls withLightMaps(). Reading without it works, but gives the
    // faces no light maps.
    Y3DSTAGE *shared = nullptr;

    ~WorldFileTest() override { Y3D_StageFree(shared); }
    // A floor quad at z = 0 from (0, 0) to (10, 10), facing up, with a chain of plane nodes.
    static ywgWorld_t floorWorld()
    {
        ywgWorld_t w;
        w.materials = {"stone"};
        const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {10, 10, 0}, d[3] = {0, 10, 0};
        ywgQuad(w, a, b, c, d, 0);
        // Makes one node per face, each the above child of the one before; the quad's two
        // triangles give two nodes.
        ywgChainNodes(w);
        return w;
    }
    Y3DWORLD *read(const ywgWorld_t &w, const char *name = "level.w")
    {
        // The new world replaces the fixture's and is freed by the destructor, so callers don't
        // free the result. After a refused file world is null. A light-map file must be added
        // before this call, under the same name ending in .L.
        add(name, ywgWorld(w));
        Y3D_WorldFree(world);
        world = Y3D_WorldRead(ydir, name, stage, shared);
        return world;
    }
    // A shared stage with the engine's RGB format, for light maps.
    void withLightMaps()
    {
        // The engine has to be open before a pixel format can be looked up. If neither format is
        // found, the ASSERT leaves this helper with shared still null.
        open(32, 24);
        Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 0);
        if (!pf)
            pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        ASSERT_NE(pf, nullptr);
        shared = Y3D_StageCreate(pf, nullptr, nullptr);
    }
    // Returns the texel as 0xRRGGBB whichever of the two formats the texture has: the bytes are
    // joined lowest first, unpacked through the format's channels, and alpha is dropped.
    static uint32_t texel(Y3DTEXTURE *t, int x, int y)
    {
        void *p = nullptr;
        int pitch = 0;
        EXPECT_EQ(Y3D_TextureLockRead(t, 0, &p, &pitch), 1);
        // The pitch is in bytes and may be more than width times texel size, so rows are stepped
        // by it.
        const uint8_t *px = (const uint8_t *)p + (size_t)y * pitch + (size_t)x * t->pixelFormat.bytesPerPixel;
        uint32_t v = 0;
        for (uint32_t b = 0; b < t->pixelFormat.bytesPerPixel; b++)
            v |= (uint32_t)px[b] << (8 * b);
        Y3D_TextureUnlock(t, 0);
        uint32_t r, g, bl, a;
        Y3D_PixelUnpack(&t->pixelFormat.channels, v, &r, &g, &bl, &a);
        return r << 16 | g << 8 | bl;
    }
};

TEST_F(WorldFileTest, ReadsGeometryTreeRecordsSpritesAndInstances)
{
    Y3DMATERIAL *stone = material("stone");
    Y3DMATERIAL *glass = material("DEFAULT");
    Y3DTEXTURE *tex = (Y3DTEXTURE *)std::calloc(1, sizeof(Y3DTEXTURE));   // a record to point at
    glass->texture = tex;
    object("crate", Y3D_OBJDRIVE_HEADING);
    ywgWorld_t w = floorWorld();
    // Neither this name nor its form with an underscore is in the stage, so the second material
    // falls back to DEFAULT.
    w.materials.push_back("no such");
    w.faces[1].material = 7;   // past the end: the first material
    w.records = {"first record", "second"};
    // Each record is flags, position, width, height and material index. Index 1 is the DEFAULT
    // fallback, which hands the sprite its texture; index 9 is past the end and leaves the sprite
    // without one, unlike a face, which takes the first material.
    w.sprites = {{4, 1, 2, 3, 2, 6, 1}, {0, 5, 5, 0, 1, 1, 9}};
    w.objects = {"crate", "missing"};
    // The last number is the index into objects: 0 is the crate, 1 a name the stage lacks, and 5
    // lies past the list.
    w.instances = {{1, 2, 3, 900, 0}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 5}};
    ASSERT_NE(read(w), nullptr);
    EXPECT_EQ(world->vertexCount, 4u);
    EXPECT_EQ(world->faceCount, 2u);
    EXPECT_EQ(world->nodeCount, 2u);
    EXPECT_EQ(world->faces[0].v[1], &world->vertices[1]);
    EXPECT_EQ(world->vertices[2].pos[0], 10);
    EXPECT_EQ(world->faces[0].material, stone);
    EXPECT_EQ(world->faces[1].material, stone);
    EXPECT_FLOAT_EQ(world->faces[0].normal[2], 1);
    EXPECT_EQ(world->faces[0].lightMap, nullptr);   // no shared stage: no light maps
    EXPECT_EQ(world->nodes[0].face, &world->faces[0]);
    EXPECT_EQ(world->nodes[0].above, &world->nodes[1]);
    EXPECT_EQ(world->nodes[0].below, nullptr);
    EXPECT_EQ(world->nodes[1].above, nullptr);
    ASSERT_EQ(world->records->count, 2);
    EXPECT_STREQ((const char *)world->records->first->data, "first record");
    ASSERT_EQ(world->materials->count, 2);
    EXPECT_EQ(world->materials->last->data, glass);   // unknown name: DEFAULT
    ASSERT_EQ(world->sprites->count, 2);
    Y3DWORLDSPRITE *s = (Y3DWORLDSPRITE *)world->sprites->first->data;
    EXPECT_EQ(s->head.flags, 4u);
    EXPECT_EQ(s->texture, tex);
    // Base z = 3 plus height 6.
    EXPECT_FLOAT_EQ(s->head.boxMax[2], 9);
    EXPECT_EQ(((Y3DWORLDSPRITE *)world->sprites->last->data)->texture, nullptr);
    ASSERT_EQ(world->instances->count, 1);   // missing name and bad index add nothing
    Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)world->instances->first->data;
    EXPECT_EQ(in->heading, 900);
    EXPECT_EQ(in->pitch, 0);
    EXPECT_EQ(in->pos[2], 3);
    EXPECT_EQ(world->frame, 0u);
    // The world is freed before tex because a sprite in it still points there. The record came
    // from calloc and was not added to the stage, so the test frees it.
    Y3D_WorldFree(world);
    world = nullptr;
    std::free(tex);
}

TEST_F(WorldFileTest, NameLinesTurnBlanksIntoUnderscoresAndDropTheLineEnd)
{
    Y3DMATERIAL *m = material("rough_stone");
    material("DEFAULT");
    ywgWorld_t w = floorWorld();
    // The lookup must be for "rough_stone". If the blank or the carriage return were kept, the
    // face would get DEFAULT instead, and the comparison with m would fail.
    w.materials = {"rough stone\r"};
    ASSERT_NE(read(w), nullptr);
    EXPECT_EQ(world->faces[0].material, m);
}

TEST_F(WorldFileTest, RefusesBadHeadersCountsAndIndices)
{
    // Each edit breaks one rule in a file with 4 vertices, 2 faces and 2 nodes, so corner 4, face
    // 2 and node 2 are each the first index out of range. The claimed counts change what the
    // header says without adding data. The last three cases break the tree itself: a loop through
    // the root, a loop on one node, and node 1 reached as both children of the root.
    struct Case {
        const char *what;
        void (*edit)(ywgWorld_t &);
    } cases[] = {
        {"version 7", [](ywgWorld_t &w) { w.version = 7; }},
        {"version 9", [](ywgWorld_t &w) { w.version = 9; }},
        {"magic", [](ywgWorld_t &w) { w.magic = "Y3DG"; }},
        {"vertex count past the file", [](ywgWorld_t &w) { w.claimVertices = 0x10000000; }},
        {"face count past the file", [](ywgWorld_t &w) { w.claimFaces = 0xFFFFFFFF; }},
        {"no nodes", [](ywgWorld_t &w) { w.nodes.clear(); }},
        {"corner outside the vertices", [](ywgWorld_t &w) { w.faces[1].c = 4; }},
        {"node face outside the faces", [](ywgWorld_t &w) { w.nodes[1].face = 2; }},
        {"child outside the nodes", [](ywgWorld_t &w) { w.nodes[1].below = 2; }},
        {"child pointing back up", [](ywgWorld_t &w) { w.nodes[1].above = 0; }},
        {"child pointing at itself", [](ywgWorld_t &w) { w.nodes[1].below = 1; }},
        {"two parents", [](ywgWorld_t &w) { w.nodes[0].below = 1; }},
    };
    int n = 0;
    for (const auto &c : cases) {
        ywgWorld_t w = floorWorld();
        for (auto &node : w.nodes)
            node.autoBox = false;
        c.edit(w);
        // The counter gives every case a file name of its own in the shared directory.
        EXPECT_EQ(read(w, ("bad" + std::to_string(n++)).c_str()), nullptr) << c.what;
    }
    // A file that is fine apart from missing stages, and one that cannot be opened.
    add("good", ywgWorld(floorWorld()));
    // The stage is required, while the shared stage may be null, as the successful read below
    // shows.
    EXPECT_EQ(Y3D_WorldRead(ydir, "good", nullptr, nullptr), nullptr);
    EXPECT_EQ(Y3D_WorldRead(ydir, "absent.w", stage, nullptr), nullptr);
    Y3DWORLD *ok = Y3D_WorldRead(ydir, "good", stage, nullptr);
    EXPECT_NE(ok, nullptr);
    // This world was read directly and not through read(), so the fixture doesn't know of it.
    Y3D_WorldFree(ok);
}

TEST_F(WorldFileTest, TreesDeeperThanTheWalksAllowAreRefused)
{
    ywgWorld_t w;
    w.materials = {"stone"};
    // Builds MAXDEPTH + 2 nodes in one chain, the last at depth MAXDEPTH + 1 with the root at 0:
    // one level too many. They split on z, so they need no face.
    for (int i = 0; i <= Y3D_WORLD_MAXDEPTH + 1; i++) {
        ywgNode_t n;
        n.kind = Y3D_WNODE_Z;
        n.autoBox = false;
        n.above = i <= Y3D_WORLD_MAXDEPTH ? (uint32_t)i + 1 : YWG_NONE;
        w.nodes.push_back(n);
    }
    EXPECT_EQ(read(w, "deep"), nullptr);
    w.nodes.resize(Y3D_WORLD_MAXDEPTH + 1);
    // After the cut the last node still names the removed one as its child, which would be refused
    // as an index out of range and not for depth.
    w.nodes.back().above = YWG_NONE;
    EXPECT_NE(read(w, "deepest"), nullptr);
}

TEST_F(WorldFileTest, LightMapFileGivesEachFaceTheMapAtItsIndex)
{
    withLightMaps();
    ywgWorld_t w = floorWorld();
    w.faces[1].lightMap = 1;
    // The reader finds this file by the world's name with the ending changed, level.w to level.L.
    // The first face keeps map index 0.
    add("level.L", ywgLightMaps({0xFF0000, 0x00FF80}));
    ASSERT_NE(read(w, "level.w"), nullptr);
    ASSERT_EQ(world->lightMaps->count, 2);
    Y3DTEXTURE *second = (Y3DTEXTURE *)world->lightMaps->last->data;
    EXPECT_EQ(world->faces[0].lightMap, world->lightMaps->first->data);
    EXPECT_EQ(world->faces[1].lightMap, second);
    EXPECT_EQ(second->width, 256u);
    // The far corner texel shows that the map was filled to its last row and column.
    EXPECT_EQ(texel(second, 255, 255), 0x00FF80u);
    EXPECT_FLOAT_EQ(world->faces[1].lmuv[0], 0);   // stored coordinates kept

    w.faces[1].lightMap = 2;   // past the end: none
    add("other.L", ywgLightMaps({0xFF0000, 0x00FF80}));
    ASSERT_NE(read(w, "other.w"), nullptr);
    EXPECT_EQ(world->faces[1].lightMap, nullptr);
}

TEST_F(WorldFileTest, LightMapFileWithAnotherMagicOrTooShortAddsNoMap)
{
    withLightMaps();
    add("bad.L", ywgLightMaps({0xFFFFFF}, "LMAQ"));
    // A light-map file that can't be used doesn't stop the world from being read; the faces just
    // go without.
    ASSERT_NE(read(floorWorld(), "bad.w"), nullptr);
    EXPECT_EQ(world->lightMaps->count, 0);
    EXPECT_EQ(world->faces[0].lightMap, nullptr);
    EXPECT_EQ(world->faces[1].lightMap, nullptr);
    // A count beyond the maps the file holds: only whole maps are made.
    add("short.L", ywgLightMaps({0x102030}, "LMAP", 1000));
    ASSERT_NE(read(floorWorld(), "short.w"), nullptr);
    // The header claims 1000 maps but the data holds one, so the count is limited by the size of
    // the file.
    EXPECT_EQ(world->lightMaps->count, 1);
}

TEST_F(WorldFileTest, WithoutLightMapFileOneMapFromTheProgramFolderAndGeneratedCoordinates)
{
    withLightMaps();
    // Written to the program folder on disk, not to the in-memory directory that holds the world
    // file.
    dir.write("lmap.mip", ytgMIP(ytgPattern(8, 8), 1, false));
    ywgWorld_t w;
    w.materials = {"stone"};
    // A wall facing -y with vertices at x = -500, 0, 200.
    w.vertices = {-500, 5, 0, 0, 5, 384, 200, 5, 0};
    w.faces.resize(1);
    ywgChainNodes(w);
    ASSERT_NE(read(w, "gen.w"), nullptr);
    ASSERT_EQ(world->lightMaps->count, 1);
    EXPECT_EQ(((Y3DTEXTURE *)world->lightMaps->first->data)->width, 8u);
    const Y3DWORLDFACE &f = world->faces[0];
    EXPECT_EQ(f.lightMap, world->lightMaps->first->data);
    // The wall faces along y, so u comes from x and v from z, both divided by 384. x = -500 gives
    // -1.302, and the whole row is moved up by the whole number 2 to get rid of negatives: 0.698,
    // 2 and 200 / 384 + 2 = 2.521. A whole shift keeps the place within a repeating map. v has no
    // negatives and isn't moved.
    const float u[3] = {0.698f, 2, 2.521f}, v[3] = {0, 1, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(f.lmuv[2 * k], u[k], 1e-3) << k;
        EXPECT_NEAR(f.lmuv[2 * k + 1], v[k], 1e-3) << k;
    }
}

TEST_F(WorldFileTest, WithoutLightMapFileOrLmapMipNoFaceHasAMap)
{
    withLightMaps();
    // With neither source of maps the read must still succeed.
    ASSERT_NE(read(floorWorld(), "nomaps.w"), nullptr);
    EXPECT_EQ(world->lightMaps->count, 0);
    EXPECT_EQ(world->faces[0].lightMap, nullptr);
}

TEST(WorldLightUV, AxesAcrossTheLargestNormalComponentTiesToXThenY)
{
    Y3DWORLDVERTEX v[3] = {};
    // The first vertex is 1, 2 and 3 times 384, so each result tells which coordinate it was made
    // from. The other two sit at the origin, and with no negatives nothing is shifted.
    const float pos[3][3] = {{384, 768, 1152}, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; i++)
        std::memcpy(v[i].pos, pos[i], sizeof pos[i]);
    // The axis is chosen by size without sign: -0.9 in x or z wins over the smaller positive
    // components.
    struct {
        float n[3];
        float u, v;   // of the first vertex
    } cases[] = {
        {{0.7f, 0.7f, 0.1f}, 2, 3},    // x wins the tie: y and z
        {{0.1f, 0.7f, 0.7f}, 1, 3},    // y wins over z: x and z
        {{0.1f, 0.2f, -0.9f}, 1, 2},   // z: x and y
        {{-0.9f, 0.1f, 0.1f}, 2, 3},
    };
    for (const auto &c : cases) {
        Y3DWORLDFACE f{};
        for (int i = 0; i < 3; i++)
            f.v[i] = &v[i];
        // The normal is set by hand and doesn't follow from the three vertices, so the choice of
        // axes rests on the stored normal alone.
        std::memcpy(f.normal, c.n, sizeof c.n);
        Y3D_WorldFaceMakeLightUV(&f);
        EXPECT_FLOAT_EQ(f.lmuv[0], c.u) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        EXPECT_FLOAT_EQ(f.lmuv[1], c.v);
        EXPECT_FLOAT_EQ(f.lmuv[2], 0);
    }
}

}  // namespace
