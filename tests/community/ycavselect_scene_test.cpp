// The avatar selection scene over the scene manager with small avatar models in the updates
// folder: the row in the empty scene, the given avatar selected and highlighted, picking, the own
// image on avatar 0, "Use" going back to the world, and the personality's image left alone when
// nothing was customized. Without "avatar0_.yai" nothing opens.
#include <algorithm>
#include <cstring>

#include "community/avatars/ycavselect.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "runtime/net/ycomm.h"
#include "runtime/ypostoffice.h"
#include "tests/fixtures/yimggen.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"

namespace {

ygCamera *s_pos, *s_view;

class AvatarSceneTest : public SceneTest {
protected:
    AvatarSceneTest()
    {
        s_pos = ygCameraCreate();
        s_view = ygCameraCreate();
        ygCameraSetLens(s_view, 60, 45, 1, 5000);
        ycSceneMgrHooks_t h = {};
        h.positionCamera = [] { return s_pos; };
        h.viewCamera = [] { return s_view; };
        ycSceneMgrSetHooks(&h);
        EXPECT_EQ(ycSceneMgrInit(), 0);
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        memset(&ycCommState, 0, sizeof ycCommState);
        snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
        bmp = yigBMP24(2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    }
    ~AvatarSceneTest() override
    {
        ycAvatarSelectDestroy();
        ycGUIDestroy();
        ygFontFreeAll();
        ycSceneMgrDestroy();
        ycSceneMgrSetHooks(nullptr);
        ypoDestroyPostOffice();
        ygCameraDestroy(s_pos);
        ygCameraDestroy(s_view);
        memset(&ycCommState, 0, sizeof ycCommState);
    }
    static std::string avatarFile()
    {
        yaigRecord_t r;
        r.type = YM_ACTOR_SOLID;
        r.base = "m\\box.y3c";
        r.block = yaigSolidBlock(4, 0x10c, 0);
        return yaigRecord(r);
    }
    static int sceneId() { return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()); }
    // The actors of the current scene that are avatars of the row, by x.
    std::vector<ygObject_t *> row()
    {
        std::vector<ygObject_t *> out;
        ymScene_t *sc = ymSceneOf(ycSceneMgrCurrentScene());
        for (listCell_t *c = sc ? sc->actors : nullptr; c; c = c->next)
            out.push_back((ygObject_t *)c->item);
        return out;
    }
    std::string bmp;
};

TEST_F(AvatarSceneTest, WithoutTheFirstModelNothingOpens)
{
    ASSERT_EQ(ycAvatarInit(), 0);
    EXPECT_EQ(ycAvatarSelect(1, "Ann"), 1);
    EXPECT_FALSE(ycAvatarSelectIsActive());
    EXPECT_TRUE(logHas("ycAvatarSelect: no avatars found "));
    EXPECT_EQ(sceneId(), 0);
    EXPECT_FALSE(ycGUIWidgetIsShown(ycGUIWidgetFind("avatar_select", nullptr)));
}

TEST_F(AvatarSceneTest, TheRowOpensPicksAndGoesBackToTheWorld)
{
    for (int n = 0; n < 3; n++)
        update("avatar" + std::to_string(n) + "_.yai", avatarFile());
    ASSERT_EQ(ycAvatarInit(), 0);
    update("Logos\\Ann", bmp);
    update("Logos\\tempavatar#", "a stale choice");

    ASSERT_EQ(ycAvatarSelect(2, "Ann"), 0);
    ASSERT_TRUE(ycAvatarSelectIsActive());
    EXPECT_EQ(sceneId(), YC_SCENE_EMPTY);
    ycGUIWidget_t *dialog = ycGUIWidgetFind("avatar_select", nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(dialog));
    std::vector<ygObject_t *> actors = row();
    ASSERT_EQ(actors.size(), 3u);
    // The box model is 2 wide: 1.2 x 2 cut to 2 between the avatars.
    std::vector<float> xs;
    for (ygObject_t *a : actors) {
        float x, y, z;
        ymActorGetPos(&x, &y, &z, a);
        xs.push_back(x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 2, 4}));
    auto byX = [&](float want) {
        for (ygObject_t *a : actors) {
            float x, y, z;
            ymActorGetPos(&x, &y, &z, a);
            if (x == want)
                return a;
        }
        return (ygObject_t *)nullptr;
    };
    EXPECT_TRUE(ymActorSolidGetHighlight(byX(4)));
    EXPECT_FALSE(ymActorSolidGetHighlight(byX(0)));
    EXPECT_NE(ymActorSolidGetTextureOverride(byX(0)), nullptr);   // the own image
    EXPECT_EQ(ycGUIWidgetGetEnabled(ycDialogGetButton(dialog, 1)), 0);

    // Picking avatar 0 moves the highlight and allows "Customize"; another actor is no pick.
    EXPECT_EQ(ycAvatarSelectPick(byX(0)), 1);
    EXPECT_TRUE(ymActorSolidGetHighlight(byX(0)));
    EXPECT_FALSE(ymActorSolidGetHighlight(byX(4)));
    EXPECT_EQ(ycGUIWidgetGetEnabled(ycDialogGetButton(dialog, 1)), 1);
    ygObject_t *other = ygGetActor("m\\box.y3c");
    EXPECT_EQ(ycAvatarSelectPick(other), 0);
    ygReleaseObject(other);

    ycDialogClickButton(dialog, GUI_DIALOG_OK);
    EXPECT_FALSE(ycAvatarSelectIsActive());
    EXPECT_EQ(sceneId(), 0);
    // Nothing was customized: saving keeps the personality's image, not the stale choice.
    ycAvatarSaveChosen("Ann");
    EXPECT_EQ(dir.read("updates/Logos/Ann"), bmp);
}

}  // namespace
