// Particle drawing on the software device: culling by the system and emitter boxes, the render
// states an emitter sets and the ones left behind, and the projected shapes of one particle.
#include <algorithm>
#include <cmath>

#include "engine/content/y3dparticledraw.h"
#include "engine/y3dcamera.h"
#include "engine/y3dscreen.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class ParticleDraw : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Y3DPARTICLESYSTEM *sys = nullptr;

    void SetUp() override
    {
        open(64, 48);
        Y3D_ParticlePoolCreate();
        cam = Y3D_CameraCreate();
        ASSERT_NE(cam, nullptr);
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 64, 48);
        Y3D_CameraSetViewport(cam, 0, 0, 64, 48);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        Y3D_CameraLookAlong(cam, 1, 0, 0);   // from the origin along +x, +z up
        sys = Y3D_ParticleSystemCreate();
        ASSERT_NE(sys, nullptr);
        Y3D_SetZFuncAlways();
        Y3D_SetClearColor(0.5f, 0.5f, 0.5f);
        Y3D_BeginFrame(1, 1);
    }
    void TearDown() override
    {
        Y3D_ParticleSystemFree(sys);
        Y3D_CameraFree(cam);
        Y3D_ParticlePoolFree();
    }
    // A one-particle emitter at the position, stepped once so that particle and boxes exist.
    Y3DEMITTER *add(float x, float y, float z, int shape, float size, int autoSize, float r, float g, float b,
                    float a, int alphaMode = Y3D_PALPHA_DIFFUSE, int blendMode = Y3D_PBLEND_BLEND)
    {
        const float pos[3] = {x, y, z}, vel[3] = {0, 0, 0};
        Y3DEMITTER *e = Y3D_EmitterCreate(1, Y3D_EMIT_CONSTANT, Y3D_EMITSHAPE_POINT, nullptr, 1, pos, vel, 0, 1, 1,
                                          0, size, 0, 0, shape, r, g, b, a, 0, autoSize, 0, 0, 0, 0, nullptr, 0,
                                          255, 0, alphaMode, blendMode, 0, nullptr);
        EXPECT_NE(e, nullptr);
        Y3D_ParticleSystemAddEmitter(sys, e);
        Y3D_ParticleSystemUpdate(sys, 0.01f);
        return e;
    }
    static int pending()
    {
        int v = 0, i = 0;
        Y3D_BatchPending(&v, &i);
        return v;
    }
    uint32_t drawnPixel(int x, int y)
    {
        Y3D_BatchFlush();
        return pixel(x, y);
    }
};

TEST_F(ParticleDraw, SystemAndEmitterBoxesCull)
{
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_POINT, 2, 0, 1, 0, 0, 1);
    Y3D_ParticleSystemDraw(sys, cam);
    EXPECT_EQ(drawnPixel(32, 24), 0xFFFF0000u);

    // Behind the view volume's box: nothing, although the particle itself is in view.
    Y3D_BeginFrame(1, 1);
    sys->boxMin[0] = -50;
    sys->boxMax[0] = -10;
    Y3D_ParticleSystemDraw(sys, cam);
    EXPECT_EQ(drawnPixel(32, 24), 0xFF7F7F7Fu);
    // The same for the emitter's own box; touching boxes overlap.
    Y3D_ParticleSystemUpdate(sys, 0.0f);
    e->boxMax[0] = cam->worldCorners[0][0] - 1e-3f;
    Y3D_ParticleSystemDraw(sys, cam);
    EXPECT_EQ(drawnPixel(32, 24), 0xFF7F7F7Fu);
    float nearest = cam->worldCorners[0][0];
    for (const auto &c : cam->worldCorners)
        nearest = std::min(nearest, c[0]);
    e->boxMax[0] = nearest;
    Y3D_ParticleSystemDraw(sys, cam);
    EXPECT_EQ(drawnPixel(32, 24), 0xFFFF0000u);
}

TEST_F(ParticleDraw, EmitterStatesAndTheStatesLeftBehind)
{
    // A red particle over the grey clear colour under each blend mode.
    struct Case {
        const char *name;
        int blend;
        float alpha;
        uint32_t want;
    } cases[] = {
        {"blend: half red over grey", Y3D_PBLEND_BLEND, 0.5f, 0xFFBF3F3Fu},
        {"alpha add", Y3D_PBLEND_ALPHAADD, 0.5f, 0xFFFF7F7Fu},
        {"add", Y3D_PBLEND_ADD, 0.5f, 0xFFFF7F7Fu},
        {"decal replaces", Y3D_PBLEND_DECAL, 0.5f, 0xFFFF0000u},
        {"modulate multiplies", Y3D_PBLEND_MODULATE, 0.5f, 0xFF7F0000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Y3D_ParticleSystemFree(sys);
        sys = Y3D_ParticleSystemCreate();
        Y3D_BeginFrame(1, 1);
        add(100, 0, 0, Y3D_PSHAPE_POINT, 2, 0, 1, 0, 0, c.alpha, Y3D_PALPHA_DIFFUSE, c.blend);
        Y3D_ParticleSystemDraw(sys, cam);
        uint32_t got = drawnPixel(32, 24);
        for (int k = 0; k < 24; k += 8)
            EXPECT_NEAR((int)(got >> k & 255), (int)(c.want >> k & 255), 1) << std::hex << got;
        uint32_t v = 0;
        EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(Y3D_GetRenderState(PL_RS_SRCBLEND), (uint32_t)PL_BLEND_ONE);
        EXPECT_EQ(Y3D_GetRenderState(PL_RS_DESTBLEND), (uint32_t)PL_BLEND_ZERO);
        ASSERT_EQ(plDeviceGetTextureStageState(Y3D_Context.device, 0, PL_TSS_ALPHAARG1, &v), PL_OK);
        EXPECT_EQ(v, (uint32_t)PL_TA_TEXTURE);
        ASSERT_EQ(plDeviceGetTextureStageState(Y3D_Context.device, 0, PL_TSS_ALPHAOP, &v), PL_OK);
        EXPECT_EQ(v, (uint32_t)PL_TOP_SELECTARG1);
    }
}

TEST_F(ParticleDraw, EmptyEmitterTouchesNoState)
{
    // The boxes stay from the last update; the emitters are empty.
    Y3DEMITTER *line = add(100, 0, 0, Y3D_PSHAPE_LINE, 2, 0, 1, 0, 0, 1, Y3D_PALPHA_MODULATE, Y3D_PBLEND_ADD);
    Y3DEMITTER *point = add(100, 5, 0, Y3D_PSHAPE_POINT, 2, 0, 1, 0, 0, 1, Y3D_PALPHA_ADD, Y3D_PBLEND_BLEND);
    Y3D_EmitterKill(line);
    Y3D_EmitterKill(point);
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendOpaque();
    plDevRecordStart();
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendOpaque();
    std::vector<std::string> restoreOnly = plDevRecordTake();
    plDevRecordStart();
    Y3D_ParticleSystemDraw(sys, cam);
    EXPECT_EQ(plDevRecordTake(), restoreOnly);
    plDevRecordStop();
}

TEST_F(ParticleDraw, PointRectanglesClampToTheViewport)
{
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_POINT, 3, 0, 0, 1, 0, 1);
    Y3DPARTICLE *p = e->particles;
    Y3D_BatchFlush();
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, cam->centerX - 3);
    EXPECT_FLOAT_EQ(v[2].x, cam->centerX + 3);
    EXPECT_FLOAT_EQ(v[0].y, cam->centerY - 3);
    EXPECT_EQ(v[0].diffuse, 0xFF00FF00u);
    EXPECT_EQ(v[0].specular & 0x00FFFFFFu, 0u);

    // The same six pixels at any distance.
    Y3D_BatchFlush();
    p->pos[0] = 900;
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    EXPECT_FLOAT_EQ(Y3D_BatchVertices()[2].x - Y3D_BatchVertices()[0].x, 6.0f);

    // Half outside on the left (+y is left when looking along +x): cut at the viewport edge.
    Y3D_BatchFlush();
    p->pos[0] = 100;
    p->pos[1] = 100;   // at the left edge of a 90 degree view
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    v = Y3D_BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_NEAR(v[1].x, 3.0f, 1e-3f);
    // Entirely outside: nothing.
    Y3D_BatchFlush();
    p->pos[1] = 120;
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
}

TEST_F(ParticleDraw, AutoSizeShrinksWithDistance)
{
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_POINT, 2, 1, 1, 1, 1, 1);
    Y3DPARTICLE *p = e->particles;
    Y3D_BatchFlush();
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    // A 4-unit square 100 units away through a 90 degree lens over 64 pixels.
    EXPECT_NEAR(v[2].x - v[0].x, 4.0f * 32.0f / 100.0f * cam->proj[0], 1e-3f);
    float wide = v[2].x - v[0].x;
    Y3D_BatchFlush();
    p->pos[0] = 200;
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    EXPECT_NEAR(Y3D_BatchVertices()[2].x - Y3D_BatchVertices()[0].x, wide / 2, 1e-3f);
    // Narrower than half a pixel: nothing.
    Y3D_BatchFlush();
    p->pos[0] = 900;
    p->size = 0.05f;
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
}

TEST_F(ParticleDraw, NothingForNoAlphaNoSizeOrOutsideTheDepthRange)
{
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_POINT, 2, 0, 1, 1, 1, 0.001f);
    Y3DPARTICLE *p = e->particles;
    Y3D_BatchFlush();
    Y3D_ParticleDraw(p, cam);   // alpha byte 0
    EXPECT_EQ(pending(), 0);
    p->colour[3] = 1;
    p->size = 0;
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
    p->size = 2;
    p->pos[0] = 2000;   // beyond the far plane
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
    p->pos[0] = -100;   // behind the eye
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);

    // Fading: alpha is the remaining share of life, whatever the colour says.
    p->pos[0] = 100;
    p->fade = 1;
    p->life = 0.25f;
    p->invLife = 1.0f;
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    EXPECT_EQ(Y3D_BatchVertices()[0].diffuse >> 24, 63u);

    // A streak is drawn at any alpha, from the previous position at alpha 0.
    Y3D_BatchFlush();
    p->fade = 0;
    p->colour[3] = 0.001f;
    p->shape = Y3D_PSHAPE_LINE;
    p->prevPos[0] = 100;
    p->prevPos[1] = 10;
    Y3D_ParticleDraw(p, cam);
    int vertices = 0, indices = 0;
    EXPECT_EQ(Y3D_BatchPending(&vertices, &indices), (int)Y3D_BATCH_LINES);
    EXPECT_EQ(vertices, 2);
}

TEST_F(ParticleDraw, ParticleAtTheEyePlaneIsNotProjected)
{
    // w = 0 and z = 0 pass the depth test by the letter; 1/w would spread the square over the
    // whole screen.
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_POINT, 2, 1, 1, 1, 1, 1);
    Y3DPARTICLE *p = e->particles;
    Y3DMATRIX m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    p->pos[0] = p->pos[1] = p->pos[2] = 0;
    memcpy(cam->viewProj, m, sizeof m);
    Y3D_BatchFlush();
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
    p->shape = Y3D_PSHAPE_PANEL;
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
}

TEST_F(ParticleDraw, PanelsSampleTheirImageCell)
{
    Y3DTEXTURE *tex = solidTexture(0xFFFFFFFFu, 16, 16);
    Y3DEMITTER *e = add(100, 0, 0, Y3D_PSHAPE_PANEL, 8, 0, 1, 1, 1, 1);
    ASSERT_EQ(Y3D_EmitterSetImage(e, 2, 5, 0, tex), 1);
    Y3DPARTICLE *p = e->particles;
    p->cellFlags = 2;
    p->cell = 5;
    p->texture = tex;
    Y3D_BatchFlush();
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    float du = 0.25f / 16.0f;   // the context's texel offset moves uv by that share of a pixel
    EXPECT_NEAR(v[0].tu, 0.25f + Y3D_Context.texelOffset * du, 1e-5f);
    EXPECT_NEAR(v[0].tv, 0.25f + Y3D_Context.texelOffset * du, 1e-5f);
    EXPECT_NEAR(v[2].tu, 0.5f + Y3D_Context.texelOffset * du, 1e-5f);
    EXPECT_NEAR(v[2].tv, 0.5f + Y3D_Context.texelOffset * du, 1e-5f);
    EXPECT_NEAR(v[0].x, cam->centerX - 8 - Y3D_Context.pixelCentreOffset, 1.0f);
    // A cell or grid outside the table has no rectangle.
    Y3D_BatchFlush();
    p->cell = 16;
    Y3D_ParticleDraw(p, cam);
    p->cell = 0;
    p->cellFlags = 5;
    Y3D_ParticleDraw(p, cam);
    EXPECT_EQ(pending(), 0);
    // The 16x16 grid's last cell.
    p->cellFlags = 4;
    p->cell = 255;
    Y3D_ParticleDraw(p, cam);
    ASSERT_EQ(pending(), 4);
    EXPECT_NEAR(Y3D_BatchVertices()[0].tu, 15.0f / 16.0f + Y3D_Context.texelOffset * (1.0f / 256.0f), 1e-5f);
    Y3D_BatchFlush();
    Y3D_ParticleSystemFree(sys);
    sys = nullptr;
    Y3D_TextureFree(tex);
}

}  // namespace
