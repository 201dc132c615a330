// World drawing over the software device: faces seen edge-on, translucent faces after the sprites
// and back to front, span modes, light-map passes and sprite clipping.
#include "engine/content/y3dworlddraw.h"

#include <cmath>

#include "engine/content/y3dworldfile.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/fixtures/yworldgen.h"

namespace {

// Drives world drawing end to end: coloured walls are described in w, turned into a world file in
// memory, read back against a stage of materials, then drawn and checked by face counts and
// pixels. A test opens the device, adds its walls farthest first, calls build(), then camera() and
// frame(). Walls must be in w before build(), where w becomes bytes. The light-map fixture adds a
// grey map and a shared stage ahead of the same steps. The fixture owns the world, stages,
// directory, camera and textures until its destructor.
class WorldDrawTest : public EngineTest {
protected:
    Y3DWORLD *world = nullptr;
    Y3DSTAGE *stage = Y3D_StageCreate(nullptr, nullptr, nullptr);
    Y3DSTAGE *shared = nullptr;
    YDIR *ydir = YDIR_CreateMemory(8);
    std::vector<std::string> files;
    Y3DCAMERA *cam = nullptr;
    std::vector<Y3DTEXTURE *> textures;
    ywgWorld_t w;

    WorldDrawTest()
    {
        // The directory is given pointers into these strings, so the vector must not reallocate:
        // moving a short string would move its bytes. Keep to eight files, or raise this together
        // with the directory's capacity.
        files.reserve(8);
        // Materials 0 opaque, 1 half clear, 2 half clear, by name.
        w.materials = {"opaque", "half", "half"};
    }
    ~WorldDrawTest() override
    {
        Y3D_WorldFree(world);
        Y3D_StageFree(stage);
        Y3D_StageFree(shared);
        YDIR_Close(ydir);
        Y3D_CameraFree(cam);
        for (Y3DTEXTURE *t : textures)
            Y3D_TextureFree(t);
    }
    void materials()
    {
        Y3D_StageAddMaterial(stage, Y3D_MaterialCreate(nullptr), "opaque");
        Y3DMATERIAL *half = Y3D_MaterialCreate(nullptr);
        half->alpha = 0.5f;
        Y3D_StageAddMaterial(stage, half, "half");
    }
    // A wall at x facing -x over y and z from -size to size, its two faces of one colour.
    void wall(float x, uint32_t material, uint32_t rgb, float size = 400)
    {
        // The corner order sets the facing: for size 400, b - a is (0, -800, 0) and c - b is (0,
        // 0, 800), whose cross product points along -x. Reversing the order would turn the wall
        // away from cameras at smaller x.
        const float a[3] = {x, size, -size}, b[3] = {x, -size, -size}, c[3] = {x, -size, size}, d[3] = {x, size, size};
        ywgQuad(w, a, b, c, d, material);
        // The quad has just appended two triangles, so the last two faces are this wall's. Each
        // corner gets the same colour, as floats from 0 to 255: 0xFF0000 becomes 255, 0, 0.
        for (size_t f = w.faces.size() - 2; f < w.faces.size(); f++)
            for (int k = 0; k < 3; k++) {
                w.faces[f].colour[3 * k] = (float)(rgb >> 16 & 0xFF);
                w.faces[f].colour[3 * k + 1] = (float)(rgb >> 8 & 0xFF);
                w.faces[f].colour[3 * k + 2] = (float)(rgb & 0xFF);
            }
    }
    // Reads the walls (the farthest first, so that each lies in front of the ones before).
    void build()
    {
        materials();
        // The nodes are chained over the faces present now, so this comes after the last wall and
        // before w is written out.
        ywgChainNodes(w);
        files.push_back(ywgWorld(w));
        ASSERT_EQ(YDIR_AddMemoryFile(ydir, "walls.w", files.back().data(), (uint32_t)files.back().size()), 0);
        world = Y3D_WorldRead(ydir, "walls.w", stage, shared);
        ASSERT_NE(world, nullptr);
    }
    void camera(float x, float y, float z, float dx, float dy, float dz)
    {
        // Overwrites cam without freeing it; a test that wants a second view frees the first one
        // before calling again.
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 32, 24);
        Y3D_CameraSetViewport(cam, 0, 0, 32, 24);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    // One frame; returns the faces drawn.
    uint32_t frame(int lightMaps, int spanMode)
    {
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        Y3D_WorldDraw(world, cam, lightMaps, spanMode, 0);
        // Counts this frame alone: three frames in a row in the span mode test give 4, 4 and 2,
        // not a running total.
        uint32_t drawn = Y3D_FrameStats.polysDrawn;
        Y3D_EndFrame(1);
        return drawn;
    }
    static int channel(uint32_t argb, int shift) { return (int)(argb >> shift & 0xFF); }
};

TEST_F(WorldDrawTest, ACameraOnAFacesPlaneDoesNotDrawIt)
{
    open(32, 24);
    wall(50, 0, 0xFFFFFF);
    build();
    // The eye is at x = 50, exactly in the wall's plane. No vertex may be transformed, so the
    // faces have to be rejected by the plane test before any projection work.
    camera(50, 0, 0, 0, 1, 0);
    frame(0, 0);
    EXPECT_EQ(Y3D_FrameStats.vertsTransformed, 0u);
    Y3D_CameraFree(cam);
    camera(49, 0, 0, 0, 1, 0);   // in front of it, looking along it
    frame(0, 0);
    EXPECT_GT(Y3D_FrameStats.vertsTransformed, 0u);
    EXPECT_EQ(world->frame, 2u);
}

TEST_F(WorldDrawTest, TranslucentFacesComeAfterSpritesFromBackToFront)
{
    open(32, 24);
    wall(100, 0, 0xFFFFFF);
    wall(70, 1, 0x0000FF);
    wall(60, 2, 0xFF0000);
    build();
    textures.push_back(solidTexture(0xFF00FF00, 4, 4));
    // At x = 80 the sprite stands in front of the white wall at 100 but behind both half clear
    // walls at 70 and 60, so both must blend over it.
    Y3D_WorldAddSprite(world, 0, 0, 80, 0, -300, 800, 600, textures.back());
    camera(0, 0, 0, 1, 0, 0);
    // Two faces of the opaque wall, one sprite, then two faces for each half clear wall: 7 in all.
    EXPECT_EQ(frame(0, 0), 2u + 1 + 2 + 2);
    // Green sprite, then half blue over it, then half red over that.
    uint32_t c = pixel(16, 12);
    // Green (0, 255, 0) under half blue gives about (0, 128, 128), and half red over that gives
    // (128, 64, 64). With the two walls swapped, red would be 64 and blue 128, so the values prove
    // the order.
    EXPECT_NEAR(channel(c, 16), 128, 12) << std::hex << c;
    EXPECT_NEAR(channel(c, 8), 64, 12) << std::hex << c;
    EXPECT_NEAR(channel(c, 0), 64, 12) << std::hex << c;
}

TEST_F(WorldDrawTest, AnAlphaTestedTranslucentFaceLeavesTheFacesAfterItBlended)
{
    open(32, 24);
    // Becomes index 3, the material of the small wall below. The name must match the one the stage
    // material is added under before build().
    w.materials.push_back("cut");
    wall(100, 0, 0x00FF00);
    wall(80, 3, 0xFFFFFF, 5);   // small, off the centre's line of sight
    wall(60, 2, 0xFF0000);
    textures.push_back(solidTexture(0xFFFFFFFF, 4, 4));
    Y3DMATERIAL *cut = Y3D_MaterialCreate(textures.back());
    cut->alpha = 0.5f;
    cut->flags = Y3D_MAT_ALPHATEST;
    Y3D_StageAddMaterial(stage, cut, "cut");
    build();
    // Looks along y = 30, while the small wall only spans -5 to 5. The centre pixel therefore
    // shows just the red wall over the green one, though the alpha-tested wall is drawn between
    // them.
    camera(0, 30, 0, 1, 0, 0);
    frame(0, 0);
    uint32_t c = pixel(16, 12);
    EXPECT_NEAR(channel(c, 16), 128, 12) << std::hex << c;   // half red over green
    EXPECT_NEAR(channel(c, 8), 127, 12) << std::hex << c;
}

TEST_F(WorldDrawTest, SpanModeTwoSkipsFacesHiddenBehindNearerOnes)
{
    open(32, 24);
    wall(100, 0, 0x00FF00);
    wall(50, 0, 0xFF0000);
    build();
    camera(0, 0, 0, 1, 0, 0);
    EXPECT_EQ(frame(0, Y3D_WSPAN_OFF), 4u);
    EXPECT_EQ(frame(0, Y3D_WSPAN_FILL), 4u);
    // Only the red wall's two faces remain: the wall at 100 lies wholly behind it. The other two
    // modes submit all four faces.
    EXPECT_EQ(frame(0, Y3D_WSPAN_CULL), 2u);
    EXPECT_EQ(pixel(16, 12) & 0xFFFFFF, 0xFF0000u);
}

class WorldLightMapTest : public WorldDrawTest {
protected:
    void lightMapped(uint32_t stages)
    {
        // The limit has to be set before open(), which brings the device up from this profile. It
        // decides whether a light map needs a second pass.
        for (auto &dev : profile.drivers[0].devices)
            dev.desc.maxSimultaneousTextures = stages;
        open(32, 24);
        Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 0);
        // Takes a 24-bit colour format without alpha if there is one, otherwise the one with 8
        // alpha bits.
        if (!pf)
            pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        ASSERT_NE(pf, nullptr);
        shared = Y3D_StageCreate(pf, nullptr, nullptr);
        // One map of plain grey. It shares the base name of walls.w and must be in the directory
        // before build(), because the world read is only told the name walls.w.
        files.push_back(ywgLightMaps({0x808080}));
        ASSERT_EQ(YDIR_AddMemoryFile(ydir, "walls.L", files.back().data(), (uint32_t)files.back().size()), 0);
        wall(100, 0, 0xFFFFFF);
        wall(50, 1, 0xFFFFFF, 20);   // a translucent pane in the middle
        build();
        ASSERT_EQ(world->lightMaps->count, 1);
        camera(0, 0, 0, 1, 0, 0);
    }
};

TEST_F(WorldLightMapTest, OneStageDrawsOpaqueMappedFacesTwiceAndTranslucentOnesOnce)
{
    lightMapped(1);
    // The opaque wall's two faces are drawn once for their colour and once for the light map, the
    // pane's two faces once: 4 + 2 = 6.
    EXPECT_EQ(frame(1, 0), 2u * 2 + 2);
    EXPECT_EQ(Y3D_WorldDrawLightMapMode(), 1);
    // Pixel (2, 2) is near the corner, clear of the pane in the middle, so it shows only the
    // opaque wall: 255 * 128 / 255 = 128.
    EXPECT_NEAR(channel(pixel(2, 2), 8), 128, 3);   // white times the grey light map
    EXPECT_EQ(frame(0, 0), 4u);
    EXPECT_EQ(Y3D_WorldDrawLightMapMode(), 0);
    EXPECT_EQ(channel(pixel(2, 2), 8), 255);
}

TEST_F(WorldLightMapTest, TwoStagesDrawMappedFacesOnceWithBothTextures)
{
    lightMapped(2);
    // Both textures go into one pass, so the count falls from 6 to 4 while the pixel stays the
    // same 128.
    EXPECT_EQ(frame(1, 0), 4u);
    EXPECT_EQ(Y3D_WorldDrawLightMapMode(), 2);
    EXPECT_NEAR(channel(pixel(2, 2), 8), 128, 3);
}

TEST_F(WorldDrawTest, SpritesCutByTheViewAreClippedAndHiddenOnesSkipped)
{
    open(32, 24);
    // A black wall behind means that any blue in the pixels checked below comes from the sprite.
    wall(100, 0, 0x000000);
    build();
    textures.push_back(solidTexture(0xFF0000FF, 4, 4));
    // A sprite close in front of the camera, larger than the view on every side.
    Y3DWORLDSPRITE *s = Y3D_WorldAddSprite(world, 0, 0, 5, 20, -10, 60, 20, textures.back());
    camera(0, 0, 0, 1, 0, 0);
    frame(0, 0);
    EXPECT_GE(Y3D_FrameStats.polysClipped, 1u);
    // Column 31 is the right edge of the view: the clipped polygon must still reach it.
    EXPECT_EQ(pixel(31, 12) & 0xFF, 0xFFu);
    Y3D_WorldSpriteSetHidden(s, 1);
    frame(0, 0);
    EXPECT_EQ(pixel(31, 12) & 0xFFFFFF, 0u);
}

}  // namespace
