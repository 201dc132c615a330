// Materials and stages: defaults, frame sequences, slides, named lists and what a stage frees.
#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dparticlepool.h"
#include "engine/content/y3dstage.h"

#include <gtest/gtest.h>

#include "engine/y3dcontext.h"
#include "tests/engine/y3denginefixture.h"

// Distinct addresses standing for textures in tests that never draw or free them.
static Y3DTEXTURE *fakeTex(int i)
{
    static Y3DTEXTURE t[4];
    return &t[i];
}

TEST(Y3DMaterial, DefaultsAndNoTextureStaysNone)
{
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->diffuse[0], 1.0f);
    EXPECT_EQ(m->diffuse[2], 1.0f);
    EXPECT_EQ(m->specular[1], 0.0f);
    EXPECT_EQ(m->alpha, 1.0f);
    EXPECT_EQ(m->flags, 0);
    EXPECT_EQ(m->frames->count, 0);
    Y3D_MaterialUpdate(m, 1.0f);
    EXPECT_EQ(m->texture, nullptr);
    Y3D_MaterialSetOwner(m, m);
    EXPECT_EQ(Y3D_MaterialGetOwner(m), m);
    EXPECT_EQ(Y3D_MaterialGetOwner(nullptr), nullptr);
    Y3D_MaterialAddTexture(m, nullptr);
    EXPECT_EQ(m->frames->count, 0);
    Y3D_MaterialAddTexture(m, fakeTex(2));
    Y3D_MaterialAddTexture(m, fakeTex(3));
    EXPECT_EQ(m->texture, fakeTex(2));   // only the first frame becomes current
    Y3D_MaterialFree(m);
    Y3D_MaterialFree(nullptr);

    m = Y3D_MaterialCreate(fakeTex(1));
    EXPECT_EQ(m->texture, fakeTex(1));
    EXPECT_EQ(m->frames->count, 1);
    Y3D_MaterialFree(m);
}

TEST(Y3DMaterial, FrameSequences)
{
    struct Case {
        float frameTime, step;
        int expected[6];
    } cases[] = {
        {0.0f, 0.1f, {0, 1, 2, 0, 1, 2}},    // one frame per update
        {0.5f, 0.4f, {0, 1, 2, 0, 0, 1}},    // 0.4 0.8 1.2, 1.6 wraps to 0 and restarts
        {1e-10f, 1.0f, {0, 0, 0, 0, 0, 0}},  // a quotient far beyond int restarts, no overflow
    };
    for (const Case &c : cases) {
        Y3DMATERIAL *m = Y3D_MaterialCreate(fakeTex(0));
        Y3D_MaterialAddTexture(m, fakeTex(1));
        Y3D_MaterialAddTexture(m, fakeTex(2));
        m->frameTime = c.frameTime;
        for (int i = 0; i < 6; i++) {
            Y3D_MaterialUpdate(m, c.step);
            EXPECT_EQ(m->texture, fakeTex(c.expected[i])) << "frame time " << c.frameTime << " update " << i;
        }
        Y3D_MaterialFree(m);
    }
}

TEST(Y3DMaterial, SlideWrapsIntoUnitRange)
{
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    m->offset[0] = 0.9f;
    m->slideSpeed[0] = 0.3f;
    m->slideSpeed[1] = -0.3f;
    Y3D_MaterialUpdate(m, 4.0f);
    EXPECT_EQ(m->offset[0], 0.9f);   // slide switch off: nothing moves
    m->slide = 1;
    Y3D_MaterialUpdate(m, 4.0f);
    EXPECT_NEAR(m->offset[0], 0.1f, 1e-5f);
    EXPECT_NEAR(m->offset[1], 0.8f, 1e-5f);   // -1.2 wraps up to 0.8
    EXPECT_GE(m->offset[1], 0.0f);
    EXPECT_LT(m->offset[1], 1.0f);
    // Speeds so large that a whole-unit step no longer changes the offset still wrap at once.
    m->slideSpeed[0] = 1e30f;
    m->slideSpeed[1] = -3e9f;
    Y3D_MaterialUpdate(m, 1.0f);
    EXPECT_GE(m->offset[0], 0.0f);
    EXPECT_LT(m->offset[0], 1.0f);
    EXPECT_GE(m->offset[1], 0.0f);
    EXPECT_LT(m->offset[1], 1.0f);
    Y3D_MaterialFree(m);
}

TEST(Y3DStage, AddRemoveAndFindByExactName)
{
    Y3DSTAGE *s = Y3D_StageCreate(nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
    Y3D_StageAddMaterial(s, m, "Stone");
    Y3D_StageAddMaterial(s, m, nullptr);
    Y3D_StageAddMaterial(nullptr, m, "x");
    EXPECT_EQ(s->materials->count, 1);
    EXPECT_EQ(Y3D_StageFindMaterial(s, "Stone"), m);
    EXPECT_EQ(Y3D_StageFindMaterial(s, "stone"), nullptr);   // case matters
    EXPECT_EQ(Y3D_StageFindMaterial(nullptr, "Stone"), nullptr);

    Y3D_StageAddTexture(s, fakeTex(0), "a");
    Y3D_StageAddTexture(s, fakeTex(0), "b");
    Y3D_StageAddTexture(s, fakeTex(1), "c");
    EXPECT_EQ(Y3D_StageFindTexture(s, "b"), fakeTex(0));
    Y3D_StageRemoveTexture(s, fakeTex(0));   // both names go, the texture is not freed
    EXPECT_EQ(s->textures->count, 1);
    EXPECT_EQ(Y3D_StageFindTexture(s, "a"), nullptr);
    EXPECT_EQ(Y3D_StageFindTexture(s, "c"), fakeTex(1));
    Y3D_StageRemoveTexture(s, fakeTex(1));

    int palette = 0;
    Y3D_StageAddPalette(s, &palette, "fire");
    EXPECT_EQ(Y3D_StageFindPalette(s, "fire"), &palette);
    Y3D_StageRemovePalette(s, &palette);
    EXPECT_EQ(Y3D_StageFindPalette(s, "fire"), nullptr);

    // A stage update advances its materials.
    Y3D_MaterialAddTexture(m, fakeTex(2));
    Y3D_MaterialAddTexture(m, fakeTex(3));
    Y3D_StageUpdate(s, nullptr, 0.1f);
    Y3D_StageUpdate(s, nullptr, 0.1f);
    EXPECT_EQ(m->texture, fakeTex(3));
    Y3D_StageFree(s);   // frees the material
    Y3D_StageFree(nullptr);
}

class Y3DStageEngine : public EngineTest {};

TEST_F(Y3DStageEngine, FreeReleasesTexturesAndMaterialsOnceEach)
{
    open();
    Y3DTEXTURE *t = solidTexture(0xffffffff);
    Y3DSTAGE *s = Y3D_StageCreate(nullptr, nullptr, nullptr);
    Y3DMATERIAL *m = Y3D_MaterialCreate(t);
    Y3D_StageAddTexture(s, t, "white");
    Y3D_StageAddTexture(s, t, "blank");
    Y3D_StageAddMaterial(s, m, "DEFAULT");
    Y3D_StageAddMaterial(s, m, "alias");
    int before = Y3D_Context.textureList->count;
    Y3D_StageFree(s);   // ASan catches a second free of the material
    EXPECT_EQ(Y3D_Context.textureList->count, before - 1);
}

TEST(Y3DParticlePool, CreateOnceFreeForgets)
{
    EXPECT_EQ(Y3D_ParticlePool(), nullptr);
    Y3D_ParticlePoolCreate();
    Y3DPOOL *p = Y3D_ParticlePool();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->elemsPerBlock, 1024);
    EXPECT_EQ(p->elemSize, sizeof(Y3DPARTICLE));
    Y3D_ParticlePoolCreate();
    EXPECT_EQ(Y3D_ParticlePool(), p);
    for (int i = 0; i < 1500; i++)
        ASSERT_NE(Y3D_PoolAlloc(p), nullptr);
    EXPECT_EQ(p->blockCount, 2);
    Y3D_ParticlePoolFree();   // LSan catches blocks left behind
    EXPECT_EQ(Y3D_ParticlePool(), nullptr);
    Y3D_ParticlePoolFree();
}
