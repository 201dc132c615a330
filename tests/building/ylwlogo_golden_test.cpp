// Logo highlighting: the colour scaling and its mark, the scene name and cell of a location, and a
// message 117 for a site in the scene highlighting that site's logo (golden frame) until the end
// of the highlights restores it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "building/leasing/ylease.h"
#include "building/leasing/ylwlogo.h"
#include "building/leasing/ylwmsg.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dframe.h"
#include "tests/building/ylwtest_support.h"
#include "tests/support/ygolden.h"
#include "tests/world/ymscenefixture.h"
#include "world/ymlocid.h"

namespace
{

int g_steps;

class LogoTest : public SceneTest
{
protected:
    uint32_t site = 0;
    char name[32] = {};

    LogoTest()
    {
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneWarp(scene, 600000, 600000);
        ylwTestInstall(scene, nullptr);
        // The main loop's steps, counted by a per-frame callback of the dispatcher.
        g_steps = 0;
        ydDispatcherInit();
        ydDispatcherAddCallback([] {
            g_steps++;
            return 0;
        });
        // A square sign facing -y, grey and lit by its own light.
        ymgModel_t m;
        m.slots = {"face"};
        ymgNode_t sq;
        sq.name = "square";
        sq.vertices = {-5, 0, 0, 5, 0, 0, 5, 0, 10, -5, 0, 10};
        ymgFace_t f1, f2;
        f1.a = 0, f1.b = 1, f1.c = 2;
        f2.a = 0, f2.b = 2, f2.c = 3;
        for (ymgFace_t *f : {&f1, &f2})
            for (int k = 0; k < 3; k++)
                f->normals[3 * k] = 0, f->normals[3 * k + 1] = -1, f->normals[3 * k + 2] = 0;
        sq.faces = {f1, f2};
        m.nodes = {sq};
        site = ymLocationIdFromXY(600100 / 4, 600100 / 4);
        ylwLogoSceneName(site, name);
        const char *script = "MATERIAL face { DIFFUSE (0.5, 0.5, 0.5) SPECULAR (0.2, 0.2, 0.2) SELFILLUM (0.3, 0.3, 0.3) TWOSIDED }\n";
        addModel(name, ymgModel(m), "", script);
        addModel("adother", ymgModel(m), "", script);
    }
    ~LogoTest() override
    {
        ylwEndHighlightLogo();
        ydDispatcherDestroy();
        ylwTestRemove();
    }
    ygObject_t *logoAt(const std::string &model, float x, float y)
    {
        ygObject_t *a = addSolid(x, y, 0, ("m\\" + model + ".y3c").c_str());
        ymActorSetLightDir(a, 0, -1, 0);   // towards the light: straight onto the face
        return a;
    }
    static Y3DMATERIAL *face(ygObject_t *a)
    {
        return (Y3DMATERIAL *)ymGeomOf(a)->model->materials->first->data;
    }
    static ymGeom_t *ymGeomOf(ygObject_t *a) { return (ymGeom_t *)ymActorOf(a)->base->data; }
    std::vector<uint32_t> frame(std::initializer_list<ygObject_t *> actors)
    {
        Y3D_SetClearColor(0.1f, 0.1f, 0.1f);
        Y3D_BeginFrame(1, 1);
        for (ygObject_t *a : actors)
            ymActorDraw(a, cam);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        return f ? std::vector<uint32_t>(f, f + w * h) : std::vector<uint32_t>();
    }
};

TEST_F(LogoTest, SceneNamesAndCellsOfLocations)
{
    struct {
        uint32_t location;
        const char *name;
    } cases[] = {
        {0x40000000u, "ad10000000000"},
        {0u, "ad00000000000"},
        {0xffffffc0u, "ad37777777700"},
        {(2u << 24) | (5u << 12) | (3u << 9) | (1u << 6), "ad00200053100"},
    };
    for (auto &c : cases) {
        char out[32];
        ylwLogoSceneName(c.location, out);
        EXPECT_STREQ(out, c.name) << std::hex << c.location;
    }
    // The scene's grid starts three tracts below the warp's tract; positions outside clamp.
    int cx = -1, cy = -1;
    ylwLogoCell(ymLocationIdFromXY(600100 / 4, 600100 / 4), &cx, &cy);
    ymScene_t *sc = ymSceneOf(scene);
    EXPECT_EQ(cx, (int)((floorf(600100 / 2048.0f) * 2048 - sc->gridExtent[0]) / 2048));
    EXPECT_EQ(cy, (int)((floorf(600100 / 2048.0f) * 2048 - sc->gridExtent[1]) / 2048));
    ylwLogoCell(0, &cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
}

TEST_F(LogoTest, HighlightScalesOnceAndEndingRestores)
{
    ygObject_t *a = logoAt(name, 600100, 600100);
    Y3DMATERIAL *m = face(a);
    ASSERT_FLOAT_EQ(m->diffuse[0], 0.5f);
    ASSERT_EQ(s_SetLogoHighLight(a, 1), 1);
    EXPECT_NEAR(m->diffuse[0], 0.005f, 1e-6f);
    EXPECT_NEAR(m->diffuse[1], 50.0f, 1e-4f);
    EXPECT_NEAR(m->diffuse[2], 50.0f, 1e-4f);
    EXPECT_NEAR(m->specular[1], 20.0f, 1e-4f);
    EXPECT_TRUE(m->flags & Y3D_MAT_HIGHLIGHTED);
    EXPECT_TRUE(logHas("s_SetLogoHighLight -- Before Highlighting"));
    // A second time changes nothing.
    ASSERT_EQ(s_SetLogoHighLight(a, 1), 1);
    EXPECT_NEAR(m->diffuse[1], 50.0f, 1e-4f);
    ASSERT_EQ(s_SetLogoHighLight(a, 0), 1);
    EXPECT_NEAR(m->diffuse[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m->diffuse[1], 0.5f, 1e-6f);
    EXPECT_FALSE(m->flags & Y3D_MAT_HIGHLIGHTED);
    ASSERT_EQ(s_SetLogoHighLight(a, 0), 1);   // and off twice neither
    EXPECT_NEAR(m->diffuse[0], 0.5f, 1e-6f);
    EXPECT_EQ(s_SetLogoHighLight(nullptr, 1), 0);
    EXPECT_TRUE(logHas("ylwSetLogoHighLight -- pLogoSolid is NULL."));
    ygObject_t *event = ygGetActor(nullptr);
    EXPECT_EQ(s_SetLogoHighLight(event, 1), 0);
    EXPECT_TRUE(logHas("ylwSetLogoHighLight -- Invalid object."));
    ygReleaseObject(event);

    // An empty end only logs and steps.
    g_steps = 0;
    ylwEndHighlightLogo();
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(logHas("Start ylwEndHighlightLogo ("));
    EXPECT_TRUE(logHas("Stop ylwEndHighlightLogo ("));
}

TEST_F(LogoTest, AMessageForASiteHighlightsItsLogoUntilTheEnd)
{
    ygObject_t *logo = logoAt(name, 600100, 600100);
    ygObject_t *other = logoAt("adother", 600100, 600100);   // another site's logo in the same tract
    // The same model in another tract: it must stay out of the highlight.
    ygObject_t *far = logoAt(name, 600100 + 2048 * 2, 600100);
    place(0, -30, 5, 0, 1, 0);
    ymActorSetPos(logo, -6, 0, 0);
    ymActorSetPos(other, 6, 0, 0);
    std::vector<uint32_t> before = frame({logo, other});
    ymActorSetPos(logo, 600100, 600100, 0);
    ymActorSetPos(other, 600100, 600100, 0);

    ylwMsgLogo_t msg = {};
    msg.location = site;
    ASSERT_EQ(ylwHighlightLogoARespProc(10, 0, YLW_MSG_LOGO_A, &msg, sizeof msg), 0);
    EXPECT_EQ(ylwHighlightCount(), 1);   // not the one in the other tract
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(logHas("Start ylwHighlightLogo."));
    EXPECT_TRUE(face(logo)->flags & Y3D_MAT_HIGHLIGHTED);
    EXPECT_FALSE(face(other)->flags & Y3D_MAT_HIGHLIGHTED);
    EXPECT_NE(far, nullptr);
    // 118 for the same site adds nothing.
    ASSERT_EQ(ylwHighlightLogoBRespProc(10, 0, YLW_MSG_LOGO_B, &msg, sizeof msg), 0);
    EXPECT_EQ(ylwHighlightCount(), 1);

    ymActorSetPos(logo, -6, 0, 0);
    ymActorSetPos(other, 6, 0, 0);
    std::vector<uint32_t> lit = frame({logo, other});
    ASSERT_FALSE(lit.empty());
    EXPECT_NE(lit, before);
    EXPECT_TRUE(goldenMatches("ylwlogo_highlight", lit, 640, 480));

    ylwEndHighlightLogo();
    EXPECT_EQ(ylwHighlightCount(), 0);
    EXPECT_FALSE(face(logo)->flags & Y3D_MAT_HIGHLIGHTED);
    EXPECT_EQ(frame({logo, other}), before);
}

// The lease module's shutdown ends the highlights a message began.
TEST_F(LogoTest, LeaseShutdownEndsTheHighlights)
{
    ygObject_t *logo = logoAt(name, 600100, 600100);
    ycLeaseInit();
    ylwMsgLogo_t msg = {};
    msg.location = site;
    ASSERT_EQ(ylwHighlightLogoARespProc(10, 0, YLW_MSG_LOGO_A, &msg, sizeof msg), 0);
    ASSERT_EQ(ylwHighlightCount(), 1);
    EXPECT_EQ(ycLeaseShutdown(), 0);
    EXPECT_EQ(ylwHighlightCount(), 0);
    EXPECT_FALSE(face(logo)->flags & Y3D_MAT_HIGHLIGHTED);
}

} // namespace
