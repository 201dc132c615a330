// Model render side: the light ramp and highlight per corner, the routing of faces to the deferred
// lists and the order of their flush, wire faces, the model light settings and the sprites.
#include "engine/y3dmodelrender.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/y3dclip.h"
#include "engine/y3dframe.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Draws small squares into a 32 x 24 window and checks single pixels, list counts and frame
// statistics against values worked out by hand. A drawing test calls view() first, builds nodes
// with material() and square(), then calls draw() between Y3D_BeginFrame and Y3D_EndFrame and
// reads the result with pixel(). The fixture keeps what the helpers create and frees it at the
// end. Light and blend settings are shared by the whole module, so the destructor puts them back
// for the next test.
class ModelRenderTest : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    std::vector<Y3DGEOMNODE *> nodes;
    std::vector<Y3DMATERIAL *> materials;

    ~ModelRenderTest() override
    {
        // Nodes go before materials because their faces hold pointers to the materials. In a test
        // that never calls view() both lists are empty and cam is still null.
        for (Y3DGEOMNODE *n : nodes)
            Y3D_ModelNodeFree(n);
        for (Y3DMATERIAL *m : materials)
            Y3D_MaterialFree(m);
        Y3D_CameraFree(cam);
        Y3D_ModelSetLightDirection(1, 1, 1);
        Y3D_ModelSetLightColor(255, 255, 255);
        Y3D_ModelSetAlphaBlend(1);
    }
    // A 32 x 24 view from (-10, 0, 0) along +x.
    void view()
    {
        open(32, 24);
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 32, 24);
        Y3D_CameraSetViewport(cam, 0, 0, 32, 24);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        cam->position[0] = -10;
        Y3D_CameraLookAlong(cam, 1, 0, 0);
    }
    // Two-sided is always added, so a square is drawn whichever way its corners wind. The fixture
    // frees the material.
    Y3DMATERIAL *material(uint8_t flags, float alpha = 1)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        m->flags = flags | Y3D_MAT_TWOSIDED;
        m->alpha = alpha;
        materials.push_back(m);
        return m;
    }
    // A square in the plane at x, y and z in [-half, half], as two faces with one corner normal.
    Y3DGEOMNODE *square(float x, float half, Y3DMATERIAL *m, const float *normal = nullptr)
    {
        // The faces point into this node's own vertex array, so the vertices must live as long as
        // the faces do.
        Y3DGEOMNODE *n = Y3D_ModelNodeCreate(4, 2);
        const float p[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (int i = 0; i < 4; i++) {
            n->vertices[i].pos[0] = x;
            n->vertices[i].pos[1] = p[i][0];
            n->vertices[i].pos[2] = p[i][1];
        }
        const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; f++) {
            Y3DGEOMFACE &face = n->faces[f];
            for (int k = 0; k < 3; k++) {
                face.corner[k] = &n->vertices[tri[f][k]];
                const float def[3] = {-1, 0, 0};
                for (int c = 0; c < 3; c++)
                    face.normals[3 * k + c] = normal ? normal[c] : def[c];
            }
            // The plane normal stays (-1, 0, 0) even when other corner normals are passed, so a
            // test can change the lighting without turning the face. facing is the normal times a
            // corner and d its negative: at x = -2 they are 2 and -2, and the camera at x = -10
            // gives 10, which is in front.
            face.normal[0] = -1;
            face.facing = -x;
            face.d = x;
            face.material = m;
        }
        n->centre[0] = x;
        // The corners lie half x 1.414 from the centre, so a factor of 1.5 encloses them: half = 6
        // puts them at 8.49 inside a radius of 9.
        n->radius = half * 1.5f;
        n->radius2 = n->radius * n->radius;
        nodes.push_back(n);
        return n;
    }
    // The node has the identity transform, so its vertices are already world positions and the
    // camera's viewProj, position and view can be passed unchanged.
    void draw(Y3DGEOMNODE *n)
    {
        Y3D_ModelDrawNodeLit(n, cam, Y3D_IdentityMatrix, cam->viewProj, Y3D_IdentityMatrix, cam->position, cam->view);
    }
    static void expectNear(uint32_t got, uint32_t want, const char *what)
    {
        // Compares blue, green and red separately and allows a difference of 1 for rounding. The
        // top byte is ignored.
        for (int s = 0; s < 24; s += 8)
            EXPECT_LE(std::abs((int)(got >> s & 0xFF) - (int)(want >> s & 0xFF)), 1)
                << what << std::hex << " got " << got << " want " << want;
    }
};

// Every case looks at the middle pixel, where the view axis meets the square. All corners share
// one normal, so the light is the same over the whole square.
TEST_F(ModelRenderTest, LightRampAndHighlightPerCorner)
{
    view();
    Y3D_ModelSetLightDirection(1, 0, 0);
    struct {
        float t;
        uint32_t want;   // emission (51, 0, 0) plus t x 255 in every channel
    } cases[] = {
        {-0.5f, 0x330000}, {-0.1f, 0x330000},   // at -0.1 the ramp gives 0: emission only
        {0.11f, 0x572424},                      // ramp: (0.11 + 0.1) x 2 / 3 = 0.14
        {0.2f, 0x663333},                       // from 0.2 on, t unchanged
        {0.85f, 0xFFD9D9},                      // red reaches 255 and stays there
    };
    // The light runs along x, so a unit normal with x = t gives a dot product of exactly t. For t
    // = 0.11 the ramp gives 0.14, or 36 of 255, and red adds its emission of 51 to make 87 (0x57).
    for (auto &c : cases) {
        Y3DMATERIAL *m = material(0);
        m->selfIllum[0] = 0.2f;
        const float n[3] = {c.t, std::sqrt(1 - c.t * c.t), 0};
        Y3DGEOMNODE *node = square(0, 6, m, n);
        Y3D_BeginFrame(1, 1);
        draw(node);
        Y3D_EndFrame(0);
        char what[32];
        snprintf(what, sizeof what, "t %g", c.t);
        expectNear(pixel(16, 12), c.want, what);
    }

    // The highlight: black diffuse, light and eye both along -x, so q = 1 and s = SHINESCALE.
    Y3D_ModelSetLightDirection(-1, 0, 0);
    // With q = 1 the shine exponent has no effect, and black diffuse leaves only the highlight:
    // 0.4 x 255 = 102, which is 0x66. A scale of 0 must give no highlight at all.
    for (float scale : {0.4f, 0.0f}) {
        Y3DMATERIAL *m = material(0);
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 0;
        m->specular[0] = m->specular[1] = m->specular[2] = 1;
        m->shine = 0.5f;
        m->shineScale = scale;
        Y3DGEOMNODE *node = square(0, 6, m);
        Y3D_BeginFrame(1, 1);
        draw(node);
        Y3D_EndFrame(0);
        expectNear(pixel(16, 12), scale > 0 ? 0x666666 : 0, scale > 0 ? "shine" : "shine scale 0");
    }
}

// Counts are 0 or 2 because a square is two faces that share one material. The combined flags pin
// the precedence: glass wins over alpha test, and gloss keeps an alpha face out of the lists.
TEST_F(ModelRenderTest, FacesGoToTheirDeferredLists)
{
    view();
    struct {
        uint8_t flags;
        float alpha;
        int alphaTested, translucent, additive;
    } cases[] = {
        {0, 1, 0, 0, 0},
        {Y3D_MAT_ALPHA, 0.5f, 0, 2, 0},
        {Y3D_MAT_ALPHA, 0.0f, 0, 2, 0},   // still drawn at alpha 0
        {Y3D_MAT_ALPHATEST, 1, 2, 0, 0},
        {Y3D_MAT_GLASS, 1, 0, 0, 2},
        {Y3D_MAT_GLASS | Y3D_MAT_ALPHATEST, 1, 0, 0, 2},
        {Y3D_MAT_GLOSS | Y3D_MAT_ALPHA, 0.5f, 0, 0, 0},   // gloss is never deferred
    };
    for (auto &c : cases) {
        Y3DGEOMNODE *node = square(0, 2, material(c.flags, c.alpha));
        Y3D_BeginFrame(1, 1);
        // Both the lists and the statistics are cleared, so the numbers below belong to this case
        // alone.
        Y3D_ModelDrawListReset();
        Y3D_FrameStats = Y3DFRAMESTATS{};
        draw(node);
        int a = -1, t = -1, g = -1;
        Y3D_ModelDrawListCounts(&a, &t, &g);
        EXPECT_EQ(a, c.alphaTested) << (int)c.flags;
        EXPECT_EQ(t, c.translucent) << (int)c.flags;
        EXPECT_EQ(g, c.additive) << (int)c.flags;
        // Faces that went to no list are emitted at once. Deferred ones must not be counted before
        // the flush, so this has to be read ahead of it, while the node itself already counts as
        // passed.
        EXPECT_EQ(Y3D_FrameStats.polysEmitted, (uint32_t)(a + t + g == 0 ? 2 : 0)) << (int)c.flags;
        EXPECT_EQ(Y3D_FrameStats.objectsPassed, 1u);
        Y3D_ModelDrawListFlush();
        Y3D_EndFrame(0);
    }
}

TEST_F(ModelRenderTest, FlushDrawsAlphaTestedThenTranslucentThenAdditive)
{
    view();
    Y3D_ModelSetLightDirection(-1, 0, 0);   // full light on faces toward the camera
    // Each call makes a new material, since the lists are flushed only after several squares have
    // been submitted.
    auto coloured = [&](uint8_t flags, float alpha, float r, float g, float b) {
        Y3DMATERIAL *m = material(flags, alpha);
        m->diffuse[0] = r;
        m->diffuse[1] = g;
        m->diffuse[2] = b;
        return m;
    };
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawListReset();
    // Drawn in the opposite order to the flush's, each in front of the one before.
    draw(square(-2, 3, coloured(Y3D_MAT_GLASS, 1, 0, 1, 0)));
    draw(square(-1, 3, coloured(Y3D_MAT_ALPHA, 0.5f, 1, 0, 0)));
    draw(square(0, 3, coloured(Y3D_MAT_ALPHATEST, 1, 0, 0, 1)));
    EXPECT_EQ(pixel(16, 12) & 0xFFFFFF, 0u);   // nothing drawn before the flush
    // The colour depends on the order. Blue under half red gives (128, 0, 127), and adding green
    // gives (128, 255, 127). Were green added before the red was blended, all three channels would
    // end near 128.
    Y3D_ModelDrawListFlush();
    Y3D_EndFrame(0);
    // Blue, half red over it (the material's alpha, also after the alpha-tested pass), green added.
    expectNear(pixel(16, 12), 0x80FF7F, "three lists");

    // Within a list the last face pushed is drawn first.
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawListReset();
    draw(square(-1, 3, coloured(Y3D_MAT_ALPHA, 0.5f, 1, 0, 0)));
    // Green is pushed last and drawn first: half over black gives (0, 128, 0), then half red gives
    // (128, 64, 0). Green is also nearer the camera, so the list is not sorted by depth, and a
    // translucent face must not hide a farther one drawn after it.
    draw(square(-2, 3, coloured(Y3D_MAT_ALPHA, 0.5f, 0, 1, 0)));
    Y3D_ModelDrawListFlush();
    Y3D_EndFrame(0);
    expectNear(pixel(16, 12), 0x804000, "last in, first out");

    // With alpha blending off translucent faces cover what lies behind.
    Y3D_ModelSetAlphaBlend(0);
    EXPECT_EQ(Y3D_ModelGetAlphaBlend(), 0);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawListReset();
    draw(square(0, 3, coloured(0, 1, 0, 0, 1)));
    // The flush still follows, so the check holds whether red is drawn at once or deferred. It
    // ends as full red because its alpha of 0.5 is ignored.
    draw(square(-1, 3, coloured(Y3D_MAT_ALPHA, 0.5f, 1, 0, 0)));
    Y3D_ModelDrawListFlush();
    Y3D_EndFrame(0);
    expectNear(pixel(16, 12), 0xFF0000, "blend off");
}

TEST_F(ModelRenderTest, WireFacesDrawAllThreeEdgesOnlyWhenWhollyInView)
{
    view();
    Y3D_SetClearColor(1, 1, 1);
    // A triangle at x 0 whose corners project to (8, 18), (24, 18) and (16, 4) or so.
    Y3DGEOMNODE *node = square(0, 5, material(Y3D_MAT_WIRE));
    // Only the first triangle is kept, with corners a (-5, -5), b (5, -5) and c (5, 5) in y and z.
    // The second would share the diagonal and blur which face drew it.
    node->faceCount = 1;
    // Projects a point of the plane x = 0 to a pixel, with y flipped because rows count downward,
    // and looks for black in the 3 x 3 block around it. The margin allows for line rounding.
    auto blackNear = [&](float wy, float wz) {
        float p[4];
        const float w[3] = {0, wy, wz};
        ygMatrixTransformPoint(cam->viewProj, w, p);
        int sx = (int)(p[0] / p[3] * cam->halfWidth + cam->centerX);
        int sy = (int)(cam->centerY - p[1] / p[3] * cam->halfHeight);
        for (int y = sy - 1; y <= sy + 1; y++)
            for (int x = sx - 1; x <= sx + 1; x++)
                if (x >= 0 && x < 32 && y >= 0 && y < 24 && (pixel(x, y) & 0xFFFFFF) == 0)
                    return true;
        return false;
    };
    Y3D_BeginFrame(1, 1);
    draw(node);
    Y3D_EndFrame(0);
    EXPECT_TRUE(blackNear(0, -5)) << "edge a-b";
    EXPECT_TRUE(blackNear(5, 0)) << "edge b-c";
    EXPECT_TRUE(blackNear(0, 0)) << "edge c-a";

    // The diagonal of this square passes through the middle of the view, so cutting the lines at
    // the border would leave black pixels. A wholly clear frame shows that the faces were dropped
    // entirely.
    Y3DGEOMNODE *big = square(0, 9, material(Y3D_MAT_WIRE));   // crosses the screen edge
    Y3D_BeginFrame(1, 1);
    draw(big);
    Y3D_EndFrame(0);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

TEST_F(ModelRenderTest, LightSettingsAndSprites)
{
    // Out-of-range channels are clamped to 0..255, not wrapped.
    Y3D_ModelSetLightColor(300, -5, 128);
    int r = 0, g = 0, b = 0;
    Y3D_ModelGetLightColor(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 128);
    Y3D_ModelSetLightDirection(3, 4, 5);
    float x = 0, y = 0, z = 0;
    Y3D_ModelGetLightDirection(&x, &y, &z);
    EXPECT_FLOAT_EQ(y, 4);   // kept as given, not normalised
    // The setter hands back its argument unchanged, while the stored setting is reduced to 0 or 1.
    EXPECT_EQ(Y3D_ModelSetAlphaBlend(7), 7);
    EXPECT_EQ(Y3D_ModelGetAlphaBlend(), 1);

    EXPECT_EQ(Y3D_SpriteGetData1(nullptr), 0);
    EXPECT_EQ(Y3D_SpriteGetData2(nullptr), -1);
    EXPECT_EQ(Y3D_SpriteGetFlags(nullptr), 0u);
    EXPECT_EQ(Y3D_ModelAddSprite(nullptr, 0, 0, 0, 0, 0, 1, 1, nullptr), nullptr);

    Y3DGEOM *model = Y3D_ModelCreate();
    // The position is the middle of the bottom edge. With width 6 and height 8 the box spans 10 -
    // 3 to 10 + 3 in x, likewise in y, and 30 to 38 in z. The radius is half the diagonal, sqrt(9
    // + 16) = 5.
    Y3DGEOMSPRITE *s = Y3D_ModelAddSprite(model, 9, 0, 10, 20, 30, 6, 8, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(s->radius, 5);
    const float box[6] = {7, 17, 30, 13, 23, 38};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(s->boxMin[k], box[k]);
        EXPECT_FLOAT_EQ(s->boxMax[k], box[3 + k]);
    }
    EXPECT_FLOAT_EQ(s->centre[2], 34);
    Y3D_SpriteSetPosition(model, s, 0, 0, 1);
    EXPECT_FLOAT_EQ(s->boxMax[2], 9);
    EXPECT_FLOAT_EQ(s->radius, 5);
    // The box is rebuilt around the current position (0, 0, 1): half sizes 8 and 6 give a squared
    // radius of 100 and a centre at z = 1 + 6.
    Y3D_SpriteSetSize(model, s, 16, 12);
    EXPECT_FLOAT_EQ(s->radius2, 100);
    EXPECT_FLOAT_EQ(s->centre[2], 7);
    EXPECT_FLOAT_EQ(s->boxMin[1], -8);
    // Hiding sets bit 4, and Y3D_SpriteSetFlags adds bits to those present, hence 5. Clearing 4
    // leaves the other bit alone.
    Y3D_SpriteSetHidden(s, 1);
    Y3D_SpriteSetFlags(s, 1);
    EXPECT_EQ(Y3D_SpriteGetFlags(s), 5u);
    Y3D_SpriteClearFlags(s, 4);
    EXPECT_EQ(Y3D_SpriteGetFlags(s), 1u);
    // The data setter returns the sprite, so calls can be nested.
    Y3D_SpriteSetData2(Y3D_SpriteSetData1(s, 11), -7);
    EXPECT_EQ(Y3D_SpriteGetData1(s), 11);
    EXPECT_EQ(Y3D_SpriteGetData2(s), -7);
    EXPECT_EQ(Y3D_SpriteGetUserData(s), 9u);
    Y3D_SpriteSetColor(s, 1, 2, 3, 4);
    EXPECT_EQ(s->colour, 0x04010203u);

    Y3DGEOM *other = Y3D_ModelCreate();
    Y3D_ModelRemoveSprite(other, s);   // not its sprite: left alone
    EXPECT_EQ(model->sprites->count, 1);
    Y3D_ModelRemoveSprite(model, s);
    EXPECT_EQ(model->sprites->count, 0);
    Y3D_ModelFree(other);
    Y3D_ModelFree(model);
}

TEST_F(ModelRenderTest, SpriteFacesTheCameraInItsColour)
{
    view();
    Y3D_SetClearColor(0, 0, 0);
    Y3DGEOM *model = Y3D_ModelCreate();
    // Placed at z = -2 with height 4, the sprite is centred on the view axis. The white texture
    // leaves its colour unchanged, so green 200 reads back as 0xC8.
    Y3DGEOMSPRITE *s = Y3D_ModelAddSprite(model, 0, 0, 0, 0, -2, 4, 4, solidTexture(0xFFFFFFFFu, 4, 4));
    Y3D_SpriteSetColor(s, 0, 200, 0, 255);
    Y3D_BeginFrame(1, 1);
    Y3D_SpriteDraw(s, cam);
    Y3D_EndFrame(0);
    expectNear(pixel(16, 12), 0x00C800, "sprite centre");
    EXPECT_EQ(pixel(1, 1) & 0xFFFFFF, 0u);
    // The texture is freed here by the test, and its pointer is read from the sprite while the
    // model still exists.
    Y3D_TextureFree(s->texture);
    Y3D_ModelFree(model);
}

}  // namespace
