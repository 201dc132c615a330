// Model node hierarchy: names, roots and children, visibility and freezing, bounds, transforms and
// posing by whole and blended key frames.
#include "engine/y3dmodel.h"

#include <cstring>
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "engine/y3dmodelfile.h"
#include "tools/gen/ymodelgen.h"
#include "tests/support/ytestsupport.h"

namespace {

// Members of an in-memory directory whose bytes live as long as the fixture.
class ModelTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    YDIR *dir = YDIR_CreateMemory(8);
    // Growing a deque at its end leaves the existing strings where they are, so the data pointers
    // already handed to the directory stay valid. A vector could move the strings and break those
    // pointers.
    std::deque<std::string> bytes;
    Y3DGEOM *model = nullptr;

    // Runs after a failed assertion too, with model still null if nothing was read. The bytes
    // outlive this body, because members are destroyed after it.
    ~ModelTest() override
    {
        Y3D_ModelFree(model);
        YDIR_Close(dir);
    }
    // A failed ASSERT returns from this helper only; the calling test goes on with the member
    // missing.
    void add(const std::string &name, const std::string &data)
    {
        bytes.push_back(data);
        ASSERT_EQ(YDIR_AddMemoryFile(dir, name.c_str(), bytes.back().data(), (uint32_t)bytes.back().size()), YDIR_OK);
    }
    // Builds one right triangle in the plane z = 0 with legs of length 1, spanning x0 to x0 + 1 in
    // x. The differing x0 values let the bounds test tell the nodes apart.
    static ymgNode_t node(const std::string &name, const std::string &parent, float x0 = 0)
    {
        ymgNode_t n;
        n.name = name;
        n.parent = parent;
        n.vertices = {x0, 0, 0, x0 + 1, 0, 0, x0, 1, 0};
        n.faces.resize(1);
        return n;
    }
    // root -> *arm -> hand; "late" names a parent that comes after it; "self" names itself.
    void readHierarchy(const std::string &keyFrames = "")
    {
        // The order of the nodes fixes the indexes the tests use: root 0, *arm 1, hand 2, late 3,
        // later 4, self 5.
        ymgModel_t m;
        m.nodes = {node("root", ""), node("*arm", "root", 5), node("hand", "*arm", -3), node("late", "later"),
                   node("later", ""), node("self", "self")};
        // Vertices are a flat run of x, y, z, so index 5 is the z of the second corner, which
        // moves from (-2, 0, 0) to (-2, 0, 9).
        m.nodes[2].vertices[5] = 9;   // hand reaches up to z 9
        add("model.y3c", ymgModel(m));
        if (!keyFrames.empty())
            add("model.y3B", keyFrames);
        // Any key frames must be in the directory by now, since the read itself picks them up by
        // the model's name.
        model = Y3D_ModelRead(dir, "model.y3c", nullptr, nullptr);
        ASSERT_NE(model, nullptr);
    }
    // Gives the x translation: matrices are stored row by row with the translation in elements 3,
    // 7 and 11.
    static float tx(Y3DGEOMNODE *n) { return n->combined[3]; }
};

// Six nodes give four roots. A parent is looked up among the nodes read before the child, so
// "late" becomes a root although "later" exists, and "self" does not find itself.
TEST_F(ModelTest, HierarchyAndNameMatching)
{
    readHierarchy();
    ASSERT_EQ(Y3D_ModelGetNodeCount(model), 6);
    ASSERT_EQ(Y3D_ModelGetRootCount(model), 4);
    const char *roots[] = {"root", "late", "later", "self"};
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(Y3D_ModelNodeGetName(Y3D_ModelGetRoot(model, i)), roots[i]);
    EXPECT_EQ(Y3D_ModelGetRoot(model, 4), nullptr);
    EXPECT_EQ(Y3D_ModelGetNode(model, -1), nullptr);

    Y3DGEOMNODE *root = Y3D_ModelGetNode(model, 0), *arm = Y3D_ModelGetNode(model, 1), *hand = Y3D_ModelGetNode(model, 2);
    EXPECT_EQ(Y3D_ModelNodeGetChildCount(root), 1);
    EXPECT_EQ(Y3D_ModelNodeGetChild(root, 0), arm);
    EXPECT_EQ(Y3D_ModelNodeGetChild(arm, 0), hand);
    EXPECT_EQ(Y3D_ModelNodeGetParent(hand), arm);
    EXPECT_EQ(Y3D_ModelNodeGetParent(Y3D_ModelFindNode(model, "self")), nullptr);   // not its own parent

    // A leading star on either side is skipped; letter case is not.
    EXPECT_EQ(Y3D_ModelFindNode(model, "*arm"), arm);
    EXPECT_EQ(Y3D_ModelFindNode(model, "arm"), arm);
    EXPECT_EQ(Y3D_ModelFindNode(model, "*hand"), hand);
    EXPECT_EQ(Y3D_ModelFindNode(model, "ARM"), nullptr);
    // One star at most is skipped on each side: this leaves "*arm" to be compared with "arm",
    // which differ.
    EXPECT_EQ(Y3D_ModelFindNode(model, "**arm"), nullptr);

    float box[6];
    Y3D_ModelNodeGetBounds(root, box, 0);
    EXPECT_FLOAT_EQ(box[3], 1);
    EXPECT_FLOAT_EQ(box[5], 0);
    // With the last argument 1 the children count too. In x, root covers 0 to 1, arm 5 to 6 and
    // hand -3 to -2, so the box runs from -3 to 6. The minimum comes first, then the maximum.
    Y3D_ModelNodeGetBounds(root, box, 1);
    const float want[6] = {-3, 0, 0, 6, 1, 9};
    for (int k = 0; k < 6; k++)
        EXPECT_FLOAT_EQ(box[k], want[k]) << k;

    // The address of box merely serves as a recognisable pointer; there is no texture behind it,
    // so this model must not be drawn.
    EXPECT_EQ(Y3D_ModelSetNodeOverlay(model, "hand", (Y3DTEXTURE *)&box), 1);
    EXPECT_EQ(hand->faces[0].overlay, (Y3DTEXTURE *)&box);
    EXPECT_EQ(Y3D_ModelSetNodeOverlay(model, "nobody", nullptr), 0);
}

TEST_F(ModelTest, NodeToMeshCopiesCornersAndComputesPlanes)
{
    ymgModel_t m;
    m.nodes = {node("tri", ""), node("bare", "")};
    // A fourth vertex, used as the first corner of the face, makes the corner order 3, 1, 2. A
    // conversion that ignored the indexes and took the vertices in order would fail below.
    m.nodes[0].vertices.insert(m.nodes[0].vertices.end(), {4, 4, 4});
    m.nodes[0].faces[0] = ymgFace_t{3, 1, 2, {0.5f, 0.25f, 1, 0, 0, 1}};
    m.nodes[1].faces.clear();
    add("mesh.y3c", ymgModel(m));
    model = Y3D_ModelRead(dir, "mesh.y3c", nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    Y3DGEOMNODE *n = Y3D_ModelGetNode(model, 0);
    Y3DMESH *mesh = Y3D_ModelNodeToMesh(n);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 4u);
    EXPECT_EQ(mesh->triangleCount, 1u);
    EXPECT_EQ(mesh->triangles[0].v[0], &mesh->vertices[3]);
    EXPECT_FLOAT_EQ(mesh->triangles[0].v[0]->pos[2], 4);
    EXPECT_FLOAT_EQ(mesh->triangles[0].uv[0][1], 0.25f);
    // The mesh comes back with planes and bounds already computed, so no further call is needed
    // before using them.
    EXPECT_EQ(mesh->planesValid, 1u);
    EXPECT_EQ(mesh->boundsValid, 1u);
    EXPECT_FLOAT_EQ(mesh->boxMax[2], 4);
    // The mesh belongs to the caller and is freed apart from the model.
    Y3D_MeshFree(mesh);
    EXPECT_EQ(Y3D_ModelNodeToMesh(Y3D_ModelGetNode(model, 1)), nullptr);   // no faces
    EXPECT_EQ(Y3D_ModelNodeToMesh(nullptr), nullptr);
}

TEST_F(ModelTest, VisibilityAndFreezingFamilies)
{
    readHierarchy();
    Y3DGEOMNODE *root = Y3D_ModelGetNode(model, 0), *arm = Y3D_ModelGetNode(model, 1), *hand = Y3D_ModelGetNode(model, 2);
    Y3D_ModelHideBranch(model, "*arm");
    EXPECT_FALSE(Y3D_ModelNodeIsHidden(root));
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(arm));
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(hand));
    // Showing a node by name affects that node alone: hand keeps its own hidden flag although its
    // parent is visible again.
    Y3D_ModelShowNode(model, "arm");
    EXPECT_FALSE(Y3D_ModelNodeIsHidden(arm));
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(hand));
    Y3D_ModelHideNode(model, "no such node");
    Y3D_ModelShowAll(model);
    for (int i = 0; i < 6; i++)
        EXPECT_FALSE(Y3D_ModelNodeIsHidden(Y3D_ModelGetNode(model, i)));
    Y3D_ModelNodeFreezeBranch(root);
    EXPECT_TRUE(Y3D_ModelNodeIsFrozen(hand));
    // "later" is a root of its own, so freezing the branch under "root" does not reach it.
    EXPECT_FALSE(Y3D_ModelNodeIsFrozen(Y3D_ModelFindNode(model, "later")));
    Y3D_ModelUnfreezeAll(model);
    EXPECT_FALSE(Y3D_ModelNodeIsFrozen(hand));
    Y3D_ModelHideAll(model);
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(Y3D_ModelFindNode(model, "self")));

    // Null nodes count as hidden, frozen and empty.
    EXPECT_EQ(Y3D_ModelNodeIsHidden(nullptr), 1);
    EXPECT_EQ(Y3D_ModelNodeIsFrozen(nullptr), 1);
    EXPECT_EQ(Y3D_ModelNodeIsEmpty(nullptr), 1);
    EXPECT_EQ(Y3D_ModelNodeIsEmpty(root), 0);
}

TEST_F(ModelTest, SetTransformCombinesWithFileMatrices)
{
    readHierarchy();
    Y3DGEOMNODE *n = Y3D_ModelGetNode(model, 0);
    ygMatrixTranslation(n->file1, 10, 0, 0);
    // Angles are in tenths of a degree: 900 is a quarter turn, taking x to y.
    ygMatrixRotationZ(n->file2, 900);
    Y3DMATRIX a, inv;
    ygMatrixTranslation(a, 0, 2, 0);
    ygMatrixTranslation(inv, 0, -2, 0);
    Y3D_ModelNodeSetTransform(n, a, inv);
    // The result is 0 while the node has a transform and 1 once it is reset to the identity.
    // Either output may be null.
    EXPECT_EQ(Y3D_ModelNodeGetTransform(n, nullptr, nullptr), 0);
    // Combined = F1 A F2: the point (1, 0, 0) turns to (0, 1, 0), then moves by (10, 2, 0).
    float p[4];
    const float one[3] = {1, 0, 0};
    ygMatrixTransformPoint(n->combined, one, p);
    EXPECT_NEAR(p[0], 10, 1e-5);
    EXPECT_NEAR(p[1], 3, 1e-5);
    // Reverse combined = F2 inverse(A) F1: (10, 3, 0) moves to (20, 1, 0), then turns.
    float q[4];
    ygMatrixTransformPoint(n->reverse, p, q);
    EXPECT_NEAR(q[0], -1, 1e-5);
    EXPECT_NEAR(q[1], 20, 1e-5);

    // Missing or shared-identity arguments reset the node to the identity.
    const float *cases[][2] = {{nullptr, inv}, {a, nullptr}, {Y3D_IdentityMatrix, inv}};
    for (auto &c : cases) {
        // Sets a real transform before each reset; otherwise the later cases would start from an
        // identity node and prove nothing.
        Y3D_ModelNodeSetTransform(n, a, inv);
        Y3D_ModelNodeSetTransform(n, c[0], c[1]);
        Y3DMATRIX got;
        EXPECT_EQ(Y3D_ModelNodeGetTransform(n, got, nullptr), 1);
        EXPECT_EQ(std::memcmp(got, Y3D_IdentityMatrix, sizeof got), 0);
        // The file matrices set above are not the identity, yet the combined matrix is: a reset
        // leaves them out of the product.
        EXPECT_EQ(std::memcmp(n->combined, Y3D_IdentityMatrix, sizeof got), 0);
    }
}

TEST_F(ModelTest, WholeFramesClampPerTrackAndFreezeHolds)
{
    ymgTrack_t root{"root", {ymgTranslationKey(1, 0, 0), ymgTranslationKey(2, 0, 0, 0), ymgTranslationKey(3, 0, 0)}};
    ymgTrack_t arm{"*arm", {ymgTranslationKey(7, 0, 0)}};
    // The set counts 3 frames, the length of its longest track, although arm has a single key.
    readHierarchy(ymgKeyFramesBinary({root, arm}));
    ASSERT_NE(Y3D_ModelGetKeyFrames(model), nullptr);
    EXPECT_EQ(Y3D_KeyFramesGetCount(Y3D_ModelGetKeyFrames(model)), 3);
    EXPECT_EQ(Y3D_KeyFramesGetRate(Y3D_ModelGetKeyFrames(model)), 15);
    EXPECT_EQ(model->currentFrame, -1);
    Y3DGEOMNODE *r = Y3D_ModelGetNode(model, 0), *a = Y3D_ModelGetNode(model, 1), *hand = Y3D_ModelGetNode(model, 2);
    EXPECT_TRUE(Y3D_ModelNodeHasTrack(r));
    EXPECT_TRUE(Y3D_ModelNodeHasTrack(a));
    EXPECT_FALSE(Y3D_ModelNodeHasTrack(hand));

    // A frame below 0 is stored as 0, whereas one past the end is stored as given, as frame 9
    // shows further down.
    Y3D_ModelSetFrame(model, -3);
    EXPECT_EQ(model->currentFrame, 0);
    EXPECT_FLOAT_EQ(tx(r), 1);
    EXPECT_EQ(r->flags & (Y3D_NODE_HIDDEN | Y3D_NODE_UNTRANSFORMED), 0u);
    EXPECT_EQ(hand->flags, (uint32_t)Y3D_NODE_UNTRANSFORMED);   // no track: not posed

    Y3D_ModelSetFrame(model, 1);
    EXPECT_FLOAT_EQ(tx(r), 2);
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(r));   // the key's visibility flag is 0
    EXPECT_FLOAT_EQ(r->animInverse[3], -2);
    EXPECT_FLOAT_EQ(tx(a), 7);               // the short track stays on its last key

    Y3D_ModelNodeFreeze(a);
    Y3DMATRIX before;
    std::memcpy(before, a->combined, sizeof before);
    // Set by hand because arm's key is a visible one: posing an unfrozen arm would clear the flag,
    // so finding it still set shows that freezing protects visibility as well.
    a->flags |= Y3D_NODE_HIDDEN;
    Y3D_ModelSetFrame(model, 9);
    // The model remembers 9, but the root track clamps on its own to its last key, at x = 3.
    EXPECT_EQ(model->currentFrame, 9);
    EXPECT_FLOAT_EQ(tx(r), 3);
    EXPECT_FALSE(Y3D_ModelNodeIsHidden(r));
    EXPECT_EQ(std::memcmp(before, a->combined, sizeof before), 0);
    EXPECT_TRUE(Y3D_ModelNodeIsHidden(a));

    // Detaching unbinds the nodes and sets the current frame back to -1, the value for no frame
    // posed. It does not free the set.
    Y3D_ModelDetachKeyFrames(model);
    EXPECT_FALSE(Y3D_ModelNodeHasTrack(r));
    EXPECT_EQ(model->currentFrame, -1);
    EXPECT_NE(Y3D_ModelGetKeyFrames(model), nullptr);   // still owned by the model
}

TEST_F(ModelTest, BlendedFramesTakeVisibilityFromTheNearerKey)
{
    ymgTrack_t root{"root", {ymgTranslationKey(0, 0, 0), ymgTranslationKey(10, 0, 0), ymgTranslationKey(20, 0, 0),
                             ymgTranslationKey(30, 0, 0, 0)}};
    readHierarchy(ymgKeyFramesBinary({root}));
    Y3DGEOMNODE *r = Y3D_ModelGetNode(model, 0);
    // Poses a whole frame first, so that the check after the loop has a value other than -1 to
    // find unchanged.
    Y3D_ModelSetFrame(model, 1);
    // Key i stands at x = 10 * i, so a frame within the track lands at ten times its number: 2.5
    // lies halfway from 20 to 30, at 25. Exactly halfway, the later key decides visibility; at
    // 2.49 key 2 still does.
    struct {
        float frame, x, invX;
        bool hidden;
    } cases[] = {
        {2.5f, 25, -25, true},    // from key 3
        {2.49f, 24.9f, -24.9f, false},
        {-1, 0, 0, false},        // below 0 counts as 0
        {7.3f, 30, -30, true},    // past the end both keys are the last
    };
    for (auto &c : cases) {
        Y3D_ModelSetFrameLerp(model, c.frame);
        EXPECT_NEAR(tx(r), c.x, 1e-4) << c.frame;
        // The inverse is blended between the same two keys, giving -25 at frame 2.5.
        EXPECT_NEAR(r->animInverse[3], c.invX, 1e-4) << c.frame;
        EXPECT_EQ(Y3D_ModelNodeIsHidden(r) != 0, c.hidden) << c.frame;
        EXPECT_EQ(r->flags & Y3D_NODE_UNTRANSFORMED, 0u);
    }
    EXPECT_EQ(model->currentFrame, 1);   // blending leaves the whole frame alone
}

TEST_F(ModelTest, AttachingOverAnotherSetFreesItAndUnbindsItsTracks)
{
    ymgTrack_t root{"root", {ymgTranslationKey(1, 0, 0)}};
    ymgTrack_t hand{"*hand", {ymgTranslationKey(2, 0, 0)}};
    // The track "*hand" binds to the node "hand" because the leading star is skipped here as well.
    readHierarchy(ymgKeyFramesBinary({root, hand}));
    Y3DGEOMNODE *r = Y3D_ModelGetNode(model, 0), *h = Y3D_ModelGetNode(model, 2);
    ASSERT_TRUE(Y3D_ModelNodeHasTrack(h));

    add("other.kf", ymgKeyFramesBinary({{"root", {ymgTranslationKey(5, 0, 0), ymgTranslationKey(6, 0, 0)}}}));
    Y3DKEYFRAMES *other = Y3D_KeyFramesRead(dir, "other.kf");
    ASSERT_NE(other, nullptr);
    // The model takes over the new set, so the test must not free it. Nodes are bound afresh by
    // name, and hand has no track in this set.
    Y3D_ModelAttachKeyFrames(model, other);   // the first set is freed (the leak checker would see it)
    EXPECT_EQ(Y3D_ModelGetKeyFrames(model), other);
    EXPECT_FALSE(Y3D_ModelNodeHasTrack(h));    // its track went with the old set
    Y3D_ModelSetFrame(model, 1);
    EXPECT_FLOAT_EQ(tx(r), 6);
    // Freeing the old set here would free the one being attached, so the same pointer has to be
    // recognised. The current frame still goes back to -1.
    Y3D_ModelAttachKeyFrames(model, other);   // the same set again only binds again
    EXPECT_EQ(Y3D_ModelGetKeyFrames(model), other);
    EXPECT_EQ(model->currentFrame, -1);
}

}  // namespace
