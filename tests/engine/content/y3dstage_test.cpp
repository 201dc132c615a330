// Stages with animations, procedural textures and palettes: lookups through procedural textures,
// the order of the per-frame update, and what the stage frees.
#include "engine/content/y3dstage.h"

#include <gtest/gtest.h>

#include "engine/content/y3danimate.h"
#include "engine/content/y3dparticle.h"
#include "engine/content/y3dparticlepool.h"
#include "engine/content/y3dproctex.h"
#include "engine/y3dpalette.h"
#include "tests/engine/y3denginefixture.h"

class Y3DStageContent : public EngineTest {
protected:
    Y3DPIXELFORMAT *f565 = nullptr;
    void SetUp() override
    {
        open();
        f565 = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
        ASSERT_NE(f565, nullptr);
    }
};

TEST_F(Y3DStageContent, FindTextureFallsBackToProceduralTexturesPlainFirst)
{
    Y3DSTAGE *s = Y3D_StageCreate(f565, nullptr, nullptr);
    Y3DPALETTE *pal = Y3D_PaletteCreate(&f565->channels);
    Y3D_StageAddPalette(s, pal, "hot");
    Y3DPROCTEX *fire = Y3D_PTexFireCreate(f565, pal, 16, 16);
    Y3DPROCTEX *water = Y3D_PTexWaterCreate(f565, pal, 8, 8);
    ASSERT_TRUE(fire && water);
    Y3D_ListAppend(s->procTextures, "flame", 0, fire);
    Y3D_ListAppend(s->procTextures, "pool", 0, water);
    Y3DTEXTURE *plain = solidTexture(0xff0000ff);
    Y3D_StageAddTexture(s, plain, "pool");

    EXPECT_EQ(Y3D_StageFindTexture(s, "flame"), fire->texture);
    EXPECT_EQ(Y3D_StageFindTexture(s, "pool"), plain);   // a plain texture of the name wins
    EXPECT_EQ(Y3D_StageFindTexture(s, "Flame"), nullptr);

    int before = Y3D_Context.textureList->count;
    Y3D_StageFree(s);   // palette, both procedural textures and the plain texture; LSan checks
    EXPECT_EQ(Y3D_Context.textureList->count, before - 3);
}

TEST_F(Y3DStageContent, UpdateRunsAnimationsBeforeMaterialsAndStepsProceduralTexturesOnce)
{
    Y3DSTAGE *s = Y3D_StageCreate(f565, nullptr, nullptr);
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    Y3D_StageAddMaterial(s, m, "sliding");
    m->slide = 1;

    // The slide speed held at 0.5 per second and the diffuse colour rising from 0 to 1 in 2 s.
    const float zero[4] = {}, half[4] = {0.5f, 0, 0, 0}, one[4] = {1, 1, 1, 0};
    Y3DANIMATE *speed = Y3D_AnimateCreate(2, m->slideSpeed);
    Y3D_AnimateAddSegment(speed, 10.0f, half, half);
    Y3DANIMATE *colour = Y3D_AnimateCreate(3, m->diffuse);
    Y3D_AnimateAddSegment(colour, 2.0f, zero, one);
    Y3D_ListAppend(s->animations, nullptr, 0, speed);
    Y3D_ListAppend(s->animations, nullptr, 0, colour);

    Y3DPALETTE *pal = Y3D_PaletteCreate(&f565->channels);
    Y3D_StageAddPalette(s, pal, "hot");
    Y3DPROCTEX *fire = Y3D_PTexFireCreate(f565, pal, 16, 16);
    ASSERT_NE(fire, nullptr);
    Y3D_ListAppend(s->procTextures, "flame", 0, fire);

    Y3D_StageUpdate(s, nullptr, 0.5f);
    EXPECT_NEAR(m->offset[0], 0.25f, 1e-6f);   // the speed took effect in the same frame
    EXPECT_NEAR(m->diffuse[1], 0.25f, 1e-6f);
    Y3D_StageUpdate(s, nullptr, 0.0f);
    EXPECT_EQ(fire->spotAngle, 96);   // one step per update, whatever the time step
    Y3D_StageUpdate(nullptr, nullptr, 1.0f);
    Y3D_StageFree(s);   // animations, material, procedural texture and palette; LSan checks
}

// A stage steps its particle systems every frame and frees them (with their emitters and live
// particles) when it goes; the leak checker sees anything left behind.
TEST_F(Y3DStageContent, StepsAndFreesParticleSystems)
{
    Y3D_ParticlePoolCreate();
    Y3DSTAGE *s = Y3D_StageCreate(nullptr, nullptr, nullptr);
    Y3DPARTICLESYSTEM *ps = Y3D_ParticleSystemCreate();
    ASSERT_NE(ps, nullptr);
    const float zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    Y3DEMITTER *e = Y3D_EmitterCreate(1, Y3D_EMIT_CONSTANT, Y3D_EMITSHAPE_POINT, zero, 10, zero, up, 0, 1, 5,
                                      0, 1, 0, 0, Y3D_PSHAPE_POINT, 1, 1, 1, 1, 0, 0, 0, 0, 0,
                                      Y3D_PALMODE_OFF, nullptr, 0, 255, 0, 0, 1, 0, nullptr);
    ASSERT_NE(e, nullptr);
    Y3D_ParticleSystemAddEmitter(ps, e);
    Y3D_StageAddParticleSystem(s, ps, "fountain");
    Y3D_StageAddParticleSystem(s, ps, "alias");   // freed once
    EXPECT_EQ(e->liveCount, 0);
    Y3D_StageUpdate(s, nullptr, 0.5f);
    EXPECT_EQ(e->liveCount, 10);                  // a constant emitter fills up at once
    EXPECT_LE(ps->boxMin[2], ps->boxMax[2]);
    Y3D_StageFree(s);
    Y3D_ParticlePoolFree();
}
