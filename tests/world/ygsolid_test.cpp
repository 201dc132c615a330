// Solids and instances: material names picked by index, indices checked against the tables, the
// file-system form's material slots, instance children copied and painted by overrides, and the
// byte-exact round trip of both through their writers.
#include <cstring>

#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tools/gen/yobjfilegen.h"
#include "tests/fixtures/yobjtypegen.h"
#include "tests/world/ygworldfixture.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"
#include "world/ygsolid.h"

namespace
{

// Solids and instances are built as bytes, stored under the updates folder and read through the
// object cache; the tests then look at the loaded mesh or at the bytes written back. object() puts
// the header in front of a record, square() supplies the one mesh used throughout, and
// faceMaterials() turns the loaded faces back into names that can be compared. The same builders
// make the input and the wanted output, so a round trip is a plain comparison of strings.
class SolidTest : public WorldTest
{
protected:
    SolidTest()
    {
        // The materials must be on disk before a solid is read, because its faces look them up by
        // name. The default one has to be there for names that lead to no material.
        for (const char *m : {"red", "green", "blue", "Materials\\default"})
            update(m, object(YG_OBJ_MATERIAL, yofMaterial(yofMaterial_t())));
    }
    static std::string object(uint8_t type, const std::string &data)
    {
        yofHeader_t h;
        h.type = type;
        return yofHeader(h) + data;
    }
    // A unit square of two faces over four vertices and six uvs.
    static yofSolid_t square(std::vector<std::string> names, uint16_t m0 = 0, uint16_t m1 = 0)
    {
        yofSolid_t s;
        s.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        s.uvs = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        // Each row is three vertex indices, three uv indices and the material index. The faces
        // share vertices 0 and 2 but no uv, so the six uvs already stand three to a face.
        s.faces = {{0, 1, 2, 0, 1, 2, m0}, {0, 2, 3, 3, 4, 5, m1}};
        s.names = std::move(names);
        return s;
    }
    // Gives null for a null object, but faceMaterials() uses the result unchecked, so a test must
    // make sure that the object was read first.
    static ygSolid_t *solidOf(ygObject_t *o) { return o ? (ygSolid_t *)o->data : nullptr; }
    // The material object each face of a solid shows.
    static std::vector<std::string> faceMaterials(ygObject_t *o)
    {
        std::vector<std::string> out;
        // The names come from the materials the triangles point to, not from materialIndex, so the
        // two can be tested against each other.
        Y3DMESH *m = solidOf(o)->mesh;
        for (uint32_t i = 0; i < m->triangleCount; i++)
            out.push_back(((ygObject_t *)Y3D_MaterialGetOwner(m->triangles[i].material))->name);
        return out;
    }
};

TEST_F(SolidTest, FacesPickTheirMaterialByIndexAndRoundTrip)
{
    // Index 5 with three names takes name 2 and keeps 5.
    std::string bytes = object(YG_OBJ_SOLID, yofSolid(square({"red", "green", "blue"}, 5, 1)));
    update("box", bytes);
    ygObject_t *box = ygGetAnyObject("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(faceMaterials(box), (std::vector<std::string>{"blue", "green"}));
    // The index keeps its value from the file although it lies beyond the three names; the writer
    // below needs it to put blue back into slot 5.
    EXPECT_EQ(solidOf(box)->materialIndex[0], 5);
    Y3DMESH *mesh = solidOf(box)->mesh;
    // Corners are pointers into the mesh's own vertex array: the second face's third corner is
    // vertex 3. Its uv is number 5, (0, 1), which the next check reads.
    EXPECT_EQ(mesh->triangles[1].v[2], &mesh->vertices[3]);
    EXPECT_EQ(mesh->triangles[1].uv[2][1], 1.0f);
    EXPECT_EQ(mesh->boxMax[1], 1.0f);
    // The square has two faces and each material is on one of them, so each counts one reference.
    EXPECT_EQ(ygFindObject("blue")->references, 1);
    EXPECT_EQ(ygFindObject("green")->references, 1);

    // Written back on a thread with flag 1: faces and uvs in the file-system form (three uvs per
    // face), slots 0..4 filled from slot 1 (slot 0 has none below it).
    onThread(1, [&] { EXPECT_EQ(ygWriteObject(box), 1); });
    // Six slots, because the highest index is 5. Slot 1 is green and slot 5 blue by the faces that
    // use them; slots 2 to 4 repeat the nearest filled slot below, and slot 0 has to look upward.
    // The names red and green of the source table play no part.
    yofSolid_t expect = square({"green", "green", "green", "green", "green", "blue"}, 5, 1);
    // These are the uvs square() sets already: three to a face in face order is how they stand, so
    // the conversion must not change them.
    expect.uvs = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    EXPECT_EQ(dir.read("updates/box"), object(YG_OBJ_SOLID, yofSolid(expect)));
    // A name that is no material takes the default material.
    update("odd", object(YG_OBJ_SOLID, yofSolid(square({"nothing-here"}))));
    ygObject_t *odd = ygGetAnyObject("odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(faceMaterials(odd)[0], "Materials\\default");
    ygReleaseObject(odd);
    ygReleaseObject(box);
}

TEST_F(SolidTest, DamagedSolidsAreRefused)
{
    struct Case {
        const char *what;
        yofSolid_t solid;
        const char *line;
    };
    yofSolid_t badVertex = square({"red"}), badUV = square({"red"}), noNames = square({}), fewNames = square({"red"});
    // The vertices are numbered 0 to 3, so 4 is the first index outside. In the same way 6 is the
    // first beyond the six uvs.
    badVertex.faces[1][2] = 4;
    badUV.faces[0][5] = 6;
    // The claimed count is written in place of the real one: 1 over an empty block, 2 over a
    // single name, and below 0 although a name follows.
    noNames.claimMaterials = 1;
    fewNames.claimMaterials = 2;
    yofSolid_t zeroCount = square({"red"});
    zeroCount.claimMaterials = 0;
    const Case cases[] = {
        {"vertex index at V", badVertex, "ygReadSolid: ?error reading data for \"s\"...\n"},
        {"uv index at U", badUV, "ygReadSolid: ?error reading data for \"s\"...\n"},
        {"empty names block", noNames, "ygReadSolid: ?no materials for \"s\"...\n"},
        {"material count 0", zeroCount, "ygReadSolid: ?no materials for \"s\"...\n"},
        {"fewer names than M", fewNames, "ygReadSolid: ?error reading material names for \"s\"...\n"},
    };
    for (const Case &c : cases) {
        // Each case stores its bytes under the same name, so the cache is emptied to make the next
        // lookup read the file again.
        ygObjectCacheReset();
        update("s", object(YG_OBJ_SOLID, yofSolid(c.solid)));
        EXPECT_EQ(ygGetAnyObject("s"), nullptr) << c.what;
        EXPECT_TRUE(logHas(c.line)) << c.what;
    }
    std::string full = yofSolid(square({"red"}));
    ygObjectCacheReset();
    // The object header stays whole and just the solid's own data is cut, inside its leading
    // header.
    update("s", object(YG_OBJ_SOLID, full.substr(0, 27)));
    EXPECT_EQ(ygGetAnyObject("s"), nullptr);
    EXPECT_TRUE(logHas("ygReadSolid: ?error reading header for \"s\"...\n"));
}

TEST_F(SolidTest, FileSystemFormSlotsAndVertexIndices)
{
    update("tri", object(YG_OBJ_SOLID, yofSolid(square({"red", "green", "blue"}, 0, 2))));
    ygObject_t *o = ygGetAnyObject("tri");
    ASSERT_NE(o, nullptr);
    ygSolid_t *s = solidOf(o);
    // Indices 0 and 2: slot 1 takes slot 0's name.
    ygFSSolid_t *fs = ygToFSSolid(s);
    ASSERT_NE(fs, nullptr);
    // Slot 1 is named red although the source table had green there: no face uses index 1, so that
    // name is lost and the slot below fills it.
    EXPECT_EQ(fs->names, (std::vector<std::string>{"red", "red", "blue"}));
    // uvs are laid out three to a face, so the second face starts at 1 * 3 = 3.
    EXPECT_EQ(fs->faces[1].uv[0], 3);
    ygFreeFSSolid(fs);
    // Only index 2: slots 0 and 1 take the nearest above. Index 300 is logged and becomes 255.
    s->materialIndex[0] = 2;
    // Names follow the material a face shows, not its number: face 0 still shows red, so slot 2
    // becomes red, and with it slots 0 and 1. Face 1 shows blue and puts it into slot 255, which
    // makes 256 names.
    s->materialIndex[1] = 300;
    fs = ygToFSSolid(s);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->names.size(), 256u);
    EXPECT_EQ(fs->names[0], "red");
    EXPECT_EQ(fs->names[255], "blue");
    // The cap is written into the solid itself and not just into the converted form.
    EXPECT_EQ(s->materialIndex[1], 255);
    EXPECT_TRUE(logHas("s_ToFSSolid: ?maximum number of materials exceeded...\n"));
    ygFreeFSSolid(fs);
    // A corner outside the vertex array is written as 65535; a negative index fails.
    Y3DMESHVERTEX stray = {};
    // The real corner is put back before the next conversion, so the mesh is whole again when the
    // object is released.
    Y3DMESHVERTEX *had = s->mesh->triangles[0].v[1];
    s->mesh->triangles[0].v[1] = &stray;
    fs = ygToFSSolid(s);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->faces[0].vertex[1], YG_SOLID_NO_VERTEX);
    EXPECT_EQ(fs->faces[0].vertex[2], 2);
    ygFreeFSSolid(fs);
    s->mesh->triangles[0].v[1] = had;
    s->materialIndex[0] = -1;
    EXPECT_EQ(ygToFSSolid(s), nullptr);
    EXPECT_TRUE(logHas("s_ToFSSolid: ?bad material index...\n"));
    ygReleaseObject(o);
}

TEST_F(SolidTest, LoneSolidChildIsPaintedByAnOverrideWithoutMaterialToReplace)
{
    update("box", object(YG_OBJ_SOLID, yofSolid(square({"red", "green"}, 0, 1))));
    yofInstance_t one;
    one.children = {"box"};
    // The empty first name means that no material to replace is given, so blue goes on both faces,
    // whatever they showed before.
    one.overrides = {{"", "blue"}};
    one.dropOff = {1, 2, 3};
    one.flags = 1;
    std::string bytes = object(YG_OBJ_INSTANCE, yofInstance(one));
    update("placed", bytes);
    ygObject_t *placed = ygGetAnyObject("placed");
    ASSERT_NE(placed, nullptr);
    auto *inst = (ygInstance_t *)placed->data;
    ASSERT_EQ(listLength(inst->children), 1);
    ygObject_t *copy = (ygObject_t *)inst->children->item;
    // The instance paints a copy and not the shared solid. That is why box keeps red and green
    // below while the copy is blue all over.
    EXPECT_STREQ(copy->name, "box-Copy0");
    EXPECT_EQ(ygGetObjectOwner(copy), placed);
    EXPECT_EQ(faceMaterials(copy), (std::vector<std::string>{"blue", "blue"}));
    EXPECT_EQ(faceMaterials(ygFindObject("box")), (std::vector<std::string>{"red", "green"}));
    EXPECT_EQ(inst->flags, 1);
    ASSERT_NE(inst->dropOff, nullptr);
    EXPECT_EQ(inst->dropOff[2], 3.0f);
    // Faces hold one reference each: two of the copy on blue, one of the override.
    EXPECT_EQ(ygFindObject("blue")->references, 3);
    // The one reference left on red is that of the original box; the copy gave its own back when
    // it was painted.
    EXPECT_EQ(ygFindObject("red")->references, 1);

    // Written back: the instance as read, the child under the name before "-Copy".
    onThread(1, [&] { EXPECT_EQ(ygWriteObject(placed), 1); });
    EXPECT_EQ(dir.read("updates/placed"), bytes);
    EXPECT_TRUE(dir.exists("updates/box"));
    EXPECT_FALSE(dir.exists("updates/box-Copy0"));
    EXPECT_TRUE(dir.exists("updates/blue"));
    ygReleaseObject(placed);
}

TEST_F(SolidTest, OverridesByIndexAndTwoChildrenKeepTheirs)
{
    update("box", object(YG_OBJ_SOLID, yofSolid(square({"red", "green"}, 0, 3))));
    update("lid", object(YG_OBJ_SOLID, yofSolid(square({"green"}))));
    // Override by index: face 0 takes override 0, face 1 (index 3) override 3 mod 2 = 1.
    yofInstance_t byIndex;
    byIndex.children = {"box"};
    // The first names are not what decides here. Face 0 gets blue from override 0, and face 1 gets
    // red from override 1.
    byIndex.overrides = {{"red", "blue"}, {"green", "red"}};
    update("one", object(YG_OBJ_INSTANCE, yofInstance(byIndex)));
    ygObject_t *one = ygGetAnyObject("one");
    ASSERT_NE(one, nullptr);
    ygObject_t *copy = (ygObject_t *)((ygInstance_t *)one->data)->children->item;
    EXPECT_EQ(faceMaterials(copy), (std::vector<std::string>{"blue", "red"}));
    // Painting by index also replaces the stored index: 3 becomes 1, the number of the override
    // that was used.
    EXPECT_EQ(solidOf(copy)->materialIndex[1], 1);

    yofInstance_t two = byIndex;
    // With a second child the same overrides are left unused, and both copies show the materials
    // of their solids.
    two.children = {"box", "lid"};
    update("two", object(YG_OBJ_INSTANCE, yofInstance(two)));
    ygObject_t *pair = ygGetAnyObject("two");
    ASSERT_NE(pair, nullptr);
    listCell_t *kids = ((ygInstance_t *)pair->data)->children;
    EXPECT_EQ(faceMaterials((ygObject_t *)kids->item), (std::vector<std::string>{"red", "green"}));
    EXPECT_EQ(faceMaterials((ygObject_t *)kids->next->item), (std::vector<std::string>{"green", "green"}));

    // A missing child fails the read and gives back what it got.
    yofInstance_t lost;
    lost.children = {"box", "nowhere"};
    update("lost", object(YG_OBJ_INSTANCE, yofInstance(lost)));
    // box comes before the missing child in the list, so the failing read has already fetched it.
    // The count must be the same afterwards.
    int boxRefs = ygFindObject("box")->references;
    EXPECT_EQ(ygGetAnyObject("lost"), nullptr);
    EXPECT_TRUE(logHas("ygReadInstance: ?cannot find \"nowhere\" for \"lost\"...\n"));
    EXPECT_EQ(ygFindObject("box")->references, boxRefs);
    ygReleaseObject(pair);
    ygReleaseObject(one);
}

// The record starts with a matrix of 64 bytes; the child count ends at byte 67, and the child's
// length byte and "box" with its zero fill 67 to 71. The last case replaces those five bytes with
// a length of 3 and three letters. The length byte has a literal of its own, since in "\x03box"
// the b would be read as a hex digit.
TEST_F(SolidTest, DamagedInstancesAreRefused)
{
    update("box", object(YG_OBJ_SOLID, yofSolid(square({"red"}))));
    yofInstance_t i;
    i.children = {"box"};
    i.overrides = {{"red", "blue"}};
    std::string full = yofInstance(i);
    struct Case {
        size_t cut;
        const char *line;
    };
    // cut is the number of bytes kept. It ends just before the named field or inside it: 64 leaves
    // the matrix whole and no flag, 72 ends right after the child's name.
    const Case cases[] = {
        {10, "ygReadInstance: ?error reading matrix for \"i\"...\n"},
        {64, "ygReadInstance: ?error reading scaling flag for \"i\"...\n"},
        {66, "ygReadInstance: ?error reading number of children for \"i\"...\n"},
        {67, "ygReadInstance: ?error reading name length for \"i\"...\n"},
        {70, "ygReadInstance: ?error reading name for \"i\"...\n"},
        {72, "ygReadInstance: ?error reading number of materials for \"i\"...\n"},
        {76, "ygReadInstance: ?error reading material name for \"i\"...\n"},
        {78, "ygReadInstance: ?error reading new material name length for \"i\"...\n"},
    };
    for (const Case &c : cases) {
        ygObjectCacheReset();
        update("i", object(YG_OBJ_INSTANCE, full.substr(0, c.cut)));
        EXPECT_EQ(ygGetAnyObject("i"), nullptr) << c.cut;
        EXPECT_TRUE(logHas(c.line)) << c.cut;
    }
    // A child name stored without its zero still ends.
    std::string b = full.substr(0, 67) +
                    std::string("\x03"
                                "box",
                                4) +
                    full.substr(72);
    ygObjectCacheReset();
    update("i", object(YG_OBJ_INSTANCE, b));
    ygObject_t *o = ygGetAnyObject("i");
    ASSERT_NE(o, nullptr);
    // The name has to end after three letters; one that ran on would find no solid, and the read
    // would fail.
    EXPECT_STREQ(((ygObject_t *)((ygInstance_t *)o->data)->children->item)->name, "box-Copy0");
    ygReleaseObject(o);
}

}   // namespace
