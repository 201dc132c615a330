// Model file readers: header checks, light maps, material slots with the suffix, nodes, faces and
// sprites, binary and text key frames, material name lists, and damaged files refused.
#include "engine/y3dmodelfile.h"

#include <cstring>
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "engine/y3dmodelrender.h"
#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ymodelgen.h"
#include "tools/gen/ytexgen.h"

namespace {

// Each read gets two stages to take materials from: a name that stage lacks can still be found in
// shared. Tests that create textures call open() first; the others need no started engine.
class ModelFileTest : public EngineTest {
protected:
    YDIR *dir = YDIR_CreateMemory(32);
    std::deque<std::string> bytes;
    Y3DGEOM *model = nullptr;
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    Y3DSTAGE *shared = Y3D_StageCreate(nullptr, nullptr, nullptr);

    // The model goes first, as its faces point to materials held by the stages. The suffix is a
    // global setting that would otherwise carry over into the next test.
    ~ModelFileTest() override
    {
        Y3D_ModelFree(model);
        Y3D_ModelSetMaterialSuffix(nullptr);
        Y3D_StageFree(stage);
        Y3D_StageFree(shared);
        YDIR_Close(dir);
    }
    void add(const std::string &name, const std::string &data)
    {
        bytes.push_back(data);
        ASSERT_EQ(YDIR_AddMemoryFile(dir, name.c_str(), bytes.back().data(), (uint32_t)bytes.back().size()), YDIR_OK);
    }
    Y3DMATERIAL *material(Y3DSTAGE *s, const char *name)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        Y3D_StageAddMaterial(s, m, name);
        return m;
    }
    // A right triangle in the plane z = 0 with legs of length 2; slot is the index of its face's
    // material in the model's slot list.
    static ymgNode_t triangle(const std::string &name, uint32_t slot = 0)
    {
        ymgNode_t n;
        n.name = name;
        n.vertices = {0, 0, 0, 2, 0, 0, 0, 2, 0};
        n.faces.resize(1);
        n.faces[0].material = slot;
        return n;
    }
    // Numbers the members so that one test can read several models from the same directory. The
    // caller owns the result and should store it in model to have it freed.
    Y3DGEOM *read(const std::string &file)
    {
        static int serial = 0;
        std::string name = "m" + std::to_string(serial++) + ".y3c";
        add(name, file);
        return Y3D_ModelRead(dir, name.c_str(), stage, shared);
    }
};

TEST_F(ModelFileTest, HeaderRecordsSlotsAndFaces)
{
    Y3DMATERIAL *def = material(stage, "DEFAULT");
    Y3DMATERIAL *sharedOnly = material(shared, "glass_x");
    Y3DMATERIAL *spaced = material(stage, "red_metal_x");
    material(stage, "red_metal");   // without the suffix: not the one chosen
    // Has to come before the read, which is when slot names are turned into materials.
    Y3D_ModelSetMaterialSuffix("_x");

    ymgModel_t m;
    m.records = {"first record", std::string(108, 'R')};
    // Blanks become underscores and the suffix is added, so "red metal" is sought as "red_metal_x"
    // and "glass" as "glass_x", found in shared. "[NULL]", with or without text after it, and the
    // unknown "absent" fall back to DEFAULT.
    m.slots = {"[NULL]", "absent", "red metal", "glass", "[NULL] trailing"};
    m.nodes = {triangle("a", 2), triangle("b", 3), triangle("c", 9), ymgNode_t{}};
    m.nodes[3].name = "empty";
    m.nodes[3].vertices = {1, 2, 3};
    model = read(ymgModel(m));
    ASSERT_NE(model, nullptr);

    EXPECT_EQ(Y3D_ModelGetRecordCount(model), 2);
    // A record shorter than its field is followed by a zero byte, which the 13 compared bytes
    // include.
    EXPECT_EQ(std::memcmp(Y3D_ModelGetRecord(model, 0), "first record\0", 13), 0);
    EXPECT_EQ(((char *)Y3D_ModelGetRecord(model, 1))[107], 'R');
    EXPECT_EQ(Y3D_ModelGetRecord(model, 2), nullptr);

    Y3DMATERIAL *want[] = {def, def, spaced, sharedOnly, def};
    ASSERT_EQ(model->materials->count, 5);
    int i = 0;
    for (Y3DLISTNODE *n = model->materials->first; n; n = n->next, i++)
        EXPECT_EQ(n->data, want[i]) << i;

    Y3DGEOMNODE *a = Y3D_ModelGetNode(model, 0);
    EXPECT_EQ(a->faces[0].material, spaced);
    EXPECT_EQ(Y3D_ModelGetNode(model, 1)->faces[0].material, sharedOnly);
    EXPECT_EQ(Y3D_ModelGetNode(model, 2)->faces[0].material, def);   // index beyond the slots
    // Plane, threshold and box of the face (0,0,0) (2,0,0) (0,2,0).
    const Y3DGEOMFACE &f = a->faces[0];
    // The corners run counter-clockwise seen from +z, so the normal is (0, 0, 1); the plane passes
    // through the origin, which makes the threshold 0.
    EXPECT_FLOAT_EQ(f.normal[2], 1);
    EXPECT_FLOAT_EQ(f.facing, 0);
    EXPECT_FLOAT_EQ(f.boxMax[0], 2);
    EXPECT_FLOAT_EQ(f.boxMax[1], 2);
    // Corners point into the node's own vertex array, so that array must not move while the faces
    // are in use.
    EXPECT_EQ(f.corner[1], &a->vertices[1]);
    EXPECT_EQ(f.overlay, nullptr);
    EXPECT_EQ(a->flags, (uint32_t)Y3D_NODE_UNTRANSFORMED);

    Y3DGEOMNODE *empty = Y3D_ModelGetNode(model, 3);
    EXPECT_EQ(empty->faceCount, 0u);
    // A node without faces has a null array but keeps its vertices.
    EXPECT_EQ(empty->faces, nullptr);
    EXPECT_FLOAT_EQ(empty->vertices[0].pos[2], 3);
    EXPECT_EQ(Y3D_ModelGetKeyFrames(model), nullptr);
}

TEST_F(ModelFileTest, SpritesTakeTheirSlotTexture)
{
    open();
    Y3DTEXTURE *tex = solidTexture(0xFFFFFFFFu, 4, 4);
    Y3D_StageAddTexture(stage, tex, "leaf");
    Y3DMATERIAL *leaf = Y3D_MaterialCreate(tex);
    Y3D_StageAddMaterial(stage, leaf, "leaf");
    ymgModel_t m;
    m.slots = {"leaf"};
    // The first sprite has flags 4, stands at (1, 2, 3) and is 4 wide and 6 high. Its position is
    // the middle of the lower edge: in z the centre is 3 + 6 / 2 = 6 and the top 3 + 6 = 9.
    m.sprites = {ymgSprite_t{4, 1, 2, 3, 4, 6, 0}, ymgSprite_t{0, 0, 0, 0, 1, 1, 7}};
    model = read(ymgModel(m));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->sprites->count, 2);
    Y3DGEOMSPRITE *s = (Y3DGEOMSPRITE *)model->sprites->first->data;
    EXPECT_EQ(s->texture, tex);
    EXPECT_EQ(s->flags, 4u);
    EXPECT_FLOAT_EQ(s->halfWidth, 2);
    EXPECT_FLOAT_EQ(s->boxMax[2], 9);
    EXPECT_FLOAT_EQ(s->centre[2], 6);
    EXPECT_EQ(((Y3DGEOMSPRITE *)model->sprites->last->data)->texture, nullptr);   // no slot 7, no DEFAULT
}

TEST_F(ModelFileTest, LightMapsStopAtTheFirstGapAndComeFromTheModelsDirectory)
{
    open();
    stage->rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    ASSERT_NE(stage->rgb, nullptr);
    std::string ppm = ytgPPM(ytgPattern(4, 4));
    add("light000.ppm", ppm);   // members only: a disk lookup would not find them
    // Number 001 is left out on purpose: probing ends there, so this member is not loaded and the
    // count below is 1.
    add("light002.ppm", ppm);
    ymgModel_t m;
    m.nodes = {triangle("n")};
    m.flags = 0;
    model = read(ymgModel(m));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->lightMaps->count, 0);   // flags 0: no light maps probed
    // The next read overwrites the pointer, so the first model has to be freed here.
    Y3D_ModelFree(model);

    m.flags = Y3D_MODEL_FLAG_LIGHTMAPS;
    model = read(ymgModel(m));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->lightMaps->count, 1);
    EXPECT_STREQ(model->lightMaps->first->name, "light000.ppm");
    // Keys start at 1, so the map numbered 000 has key 1.
    EXPECT_EQ(model->lightMaps->first->key, 1);
    Y3DTEXTURE *t = (Y3DTEXTURE *)model->lightMaps->first->data;
    EXPECT_EQ(t->width, 4u);
    EXPECT_EQ(t->stage, 1u);
}

TEST_F(ModelFileTest, ALightMapThatDoesNotLoadAddsNoTexture)
{
    open();
    stage->rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    // The header promises 4 * 4 * 3 = 48 bytes of pixels and only 5 follow. The member is found
    // but fails to load, and the model must still be read.
    add("light000.ppm", "P6\n4 4\n255\nshort");
    ymgModel_t m;
    m.flags = Y3D_MODEL_FLAG_LIGHTMAPS;
    m.nodes = {triangle("n")};
    model = read(ymgModel(m));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->lightMaps->count, 0);
}

TEST_F(ModelFileTest, KeyFramesBinaryNamesAndTextMatrices)
{
    ymgModel_t m;
    m.nodes = {triangle("pivot")};
    std::string model32(32, 'p');
    // Binary beside "x.y3c" is "x.y3B": a 32-byte name keeps 31 characters.
    add("bin.y3c", ymgModel(m));
    add("bin.y3B", ymgKeyFramesBinary({{model32, {ymgTranslationKey(1, 2, 3, 0)}}}));
    model = Y3D_ModelRead(dir, "bin.y3c", stage, shared);
    ASSERT_NE(model, nullptr);
    Y3DKEYFRAMES *set = Y3D_ModelGetKeyFrames(model);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->tracks->count, 1);
    EXPECT_EQ(std::string(set->tracks->first->name), std::string(31, 'p'));
    // A set is a list of tracks, and the data of each track is in turn a list of keys.
    Y3DGEOMKEY *k = (Y3DGEOMKEY *)((Y3DLIST *)set->tracks->first->data)->first->data;
    // The file stores visibility and the key stores the opposite: the flag 0 written above reads
    // as hidden = 1.
    EXPECT_EQ(k->hidden, 1u);
    EXPECT_FLOAT_EQ(k->matrix[11], 3);
    EXPECT_FLOAT_EQ(k->matrix[15], 1);
    EXPECT_FLOAT_EQ(k->inverse[7], -2);
    // The set belongs to the model, so set and k are dangling after this until they are assigned
    // again.
    Y3D_ModelFree(model);

    // Text beside "t.y3c" is "t.y3A", used when there is no binary file.
    add("t.y3c", ymgModel(m));
    // The text holds the node name, the key count and then, for each key, a visibility flag, three
    // lines for the axes and one for the translation. The name line ends in a carriage return,
    // which must not become part of the name.
    add("t.y3A", "pivot\r\n2\n1\n1 0 0\n0 1 0\n0 0 1\n5 6 7\n0\n0 1 0\n-1 0 0\n0 0 1\n0 0 0\n");
    model = Y3D_ModelRead(dir, "t.y3c", stage, shared);
    ASSERT_NE(model, nullptr);
    set = Y3D_ModelGetKeyFrames(model);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->frameCount, 2u);
    Y3DGEOMNODE *pivot = Y3D_ModelGetNode(model, 0);
    ASSERT_TRUE(Y3D_ModelNodeHasTrack(pivot));
    Y3D_ModelSetFrame(model, 0);
    const float want0[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    for (int e = 0; e < 16; e++)
        EXPECT_FLOAT_EQ(pivot->anim[e], want0[e]) << e;
    // Lines are columns: the second key turns x into y.
    Y3D_ModelSetFrame(model, 1);
    // The first axis line, 0 1 0, fills elements 0, 4 and 8, and the second, -1 0 0, fills 1, 5
    // and 9. Read as rows, the two signs would change places.
    EXPECT_FLOAT_EQ(pivot->anim[4], 1);
    EXPECT_FLOAT_EQ(pivot->anim[1], -1);
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(pivot));

    // A text whose last line has no line end is read to the member's end and stops there.
    add("end.kf", "pivot\n1\n0\n1 0 0\n0 1 0\n0 0 1\n5 6 7");
    Y3DKEYFRAMES *ended = Y3D_KeyFramesReadText(dir, "end.kf");
    ASSERT_NE(ended, nullptr);
    ASSERT_EQ(ended->tracks->count, 1);
    EXPECT_EQ(((Y3DLIST *)ended->tracks->first->data)->count, 1);
    // A set read directly belongs to the caller, unlike one attached to a model.
    Y3D_KeyFramesFree(ended);

    // An empty key-frame file gives an empty set.
    add("empty.kf", "");
    Y3DKEYFRAMES *none = Y3D_KeyFramesReadText(dir, "empty.kf");
    // An empty member and a missing one differ: the first gives a set without tracks, the second
    // null.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->tracks->count, 0);
    Y3D_KeyFramesFree(none);
    EXPECT_EQ(Y3D_KeyFramesRead(dir, "missing.kf"), nullptr);
}

TEST_F(ModelFileTest, MaterialNamesListed)
{
    ymgModel_t m;
    m.records = {"r"};
    // A slot name of 31 characters comes whole with its line end: its line end is no slot line.
    m.slots = {"stone wall", "[NULL]", std::string(31, 'w'), "wood"};
    add("names.y3c", ymgModel(m));
    // Set only to show that listing leaves it out: the names come back with underscores for blanks
    // but without the suffix.
    Y3D_ModelSetMaterialSuffix("_ignored");
    Y3DLIST *names = Y3D_ModelReadMaterialNames(dir, "names.y3c");
    ASSERT_NE(names, nullptr);
    // Four slots give three names, because "[NULL]" is not listed.
    ASSERT_EQ(names->count, 3);
    EXPECT_STREQ(names->first->name, "stone_wall");
    EXPECT_EQ(std::string(names->first->next->name), std::string(31, 'w'));
    EXPECT_STREQ(names->last->name, "wood");
    Y3D_ListFree(names);
    m.version = 3;
    add("old.y3c", ymgModel(m));
    EXPECT_EQ(Y3D_ModelReadMaterialNames(dir, "old.y3c"), nullptr);
}

TEST_F(ModelFileTest, DamagedFilesAreRefused)
{
    // Each case starts from this readable model and spoils one thing, so a refusal can be traced
    // to that change.
    auto base = [] {
        ymgModel_t m;
        m.slots = {"[NULL]"};
        m.nodes = {triangle("a"), triangle("b")};
        return m;
    };
    struct Case {
        const char *what;
        std::string file;
    };
    std::vector<Case> cases;
    {
        ymgModel_t m = base();
        m.version = 3;
        cases.push_back({"version 3", ymgModel(m)});
        m = base();
        m.magic = "Y3CX";
        cases.push_back({"magic", ymgModel(m)});
        m = base();
        // The node has vertices 0 to 2, so 3 is the first index out of range.
        m.nodes[1].faces[0].c = 3;
        cases.push_back({"vertex index past the node's vertices", ymgModel(m)});
        m = base();
        // At three 4-byte numbers a vertex this makes 3 * 2^32 bytes, which wraps to 0 in 32 bits.
        // A size check on such a product would let the count through.
        m.nodes[0].claimVertices = 0x40000000;
        cases.push_back({"vertex count beyond the file", ymgModel(m)});
        m = base();
        // Taken on the last node, so that no later item can supply bytes for the second face.
        m.nodes[1].claimFaces = 2;
        cases.push_back({"face count beyond the file", ymgModel(m)});
        std::string f = ymgModel(base());
        f.resize(f.size() - 10);
        cases.push_back({"file cut inside a face", f});
        m = base();
        m.slots = {};
        m.nodes = {};
        f = ymgModel(m);
        // Swaps one digit for another, so the file keeps its length. With no slots or nodes
        // written, there are no lines left to serve as the seven names.
        f.replace(f.find("0\n"), 2, "7\n");
        cases.push_back({"more slots than lines", f});
        f = ymgModel(base());
        // The count is little-endian from byte 12, so 5 in its second byte means 5 * 256.
        f[13] = 5;   // record count 1280, no records
        cases.push_back({"record count beyond the file", f});
        m = base();
        m.nodes = {};
        m.sprites = {ymgSprite_t{}};
        f = ymgModel(m);
        f.resize(f.size() - 4);
        cases.push_back({"file cut inside a sprite", f});
        m = base();
        m.nodes.clear();
        // The loop includes the limit itself, giving a single chain of Y3D_MODEL_MAXDEPTH + 1
        // nodes, each written after its parent so that it is found.
        for (int i = 0; i <= Y3D_MODEL_MAXDEPTH; i++) {
            m.nodes.push_back(triangle("n" + std::to_string(i)));
            if (i > 0)
                m.nodes.back().parent = "n" + std::to_string(i - 1);
        }
        cases.push_back({"hierarchy one level too deep", ymgModel(m)});
        // Without its last node the chain is exactly at the limit and must load, which pins the
        // check from both sides.
        m.nodes.pop_back();
        model = read(ymgModel(m));
        ASSERT_NE(model, nullptr) << "hierarchy as deep as allowed";
        EXPECT_EQ(Y3D_ModelGetRootCount(model), 1);
        Y3D_ModelFree(model);
        // The destructor frees whatever model points to, so a stale pointer here would be freed
        // twice if the test ended before the next assignment.
        model = nullptr;
    }
    for (const auto &c : cases)
        EXPECT_EQ(read(c.file), nullptr) << c.what;

    // A node head cut short by the end of the file only ends the items.
    std::string f = ymgModel(base());
    f += std::string(1, '\0') + std::string(20, 'h');
    model = read(f);
    ASSERT_NE(model, nullptr) << "truncated head";
    EXPECT_EQ(Y3D_ModelGetNodeCount(model), 2);

    // A track starts with a 32-byte name and a 4-byte key count. Replacing bytes 32 to 35 claims
    // 0x0FFFFFFF keys; cutting at 60 leaves 24 bytes of the first key; the last case appends a
    // name with no count after it.
    struct KeyCase {
        const char *what, *name;
        std::string file;
    } keyCases[] = {
        {"key count beyond the file", "k1", ymgKeyFramesBinary({{"a", {ymgKey_t{}}}}).replace(32, 4, "\xff\xff\xff\x0f")},
        {"file cut inside a key", "k2", ymgKeyFramesBinary({{"a", {ymgKey_t{}}}}).substr(0, 60)},
        {"file cut after a name", "k3", ymgKeyFramesBinary({{"a", {}}}) + std::string(32, 'b')},
    };
    for (auto &c : keyCases) {
        add(c.name, c.file);
        EXPECT_EQ(Y3D_KeyFramesRead(dir, c.name), nullptr) << c.what;
    }
    // The third axis line holds words instead of numbers, and the whole set is refused, not just
    // this key.
    add("t1", "a\n1\n1\n1 0 0\n0 1 0\nnot numbers\n0 0 0\n");
    EXPECT_EQ(Y3D_KeyFramesReadText(dir, "t1"), nullptr);
    // Claims 99999 keys but ends after the first visibility flag.
    add("t2", "a\n99999\n1\n");
    EXPECT_EQ(Y3D_KeyFramesReadText(dir, "t2"), nullptr);
}

}  // namespace
