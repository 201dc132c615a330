// The program's wiring of the web sites into the real scene manager: the world scene gets the
// cardinals and lists its logos as tracts load, and the shutdown frees the list before the scenes
// and the cardinals after them (each owner releases only its own reference).
#include <gtest/gtest.h>

#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycwebsites.h"
#include "runtime/ypostoffice.h"
#include "tests/world/ymscenefixture.h"
#include "world/ycscenemgr.h"

namespace
{

const float W0 = 524288.0f;

class WebSitesWiring : public SceneTest
{
protected:
    ygCamera *pos = nullptr, *view = nullptr;
    ycSceneMgrHooks_t sm = {};

    WebSitesWiring()
    {
        pos = ygCameraCreate();
        view = ygCameraCreate();
        ygCameraSetLens(view, 60, 45, 1, 5000);
        ygCameraSetLens(pos, 60, 45, 1, 5000);
        ycUserData.positionCamera = pos;
        ycUserData.viewCamera = view;
        sm.positionCamera = [] { return ycUserData.positionCamera; };
        sm.viewCamera = [] { return ycUserData.viewCamera; };
        ycWebSitesInstall(&sm);
        ycSceneMgrSetHooks(&sm);
        update("avatar1_.yai", "");
        update("cloudrig.y3c", model({}));
        update("cloudrig.Y3M", "MATERIAL stone { }\n");
        update("cardinal.y3c", model({}));
        update("cardinal.Y3M", "MATERIAL stone { }\n");
    }
    ~WebSitesWiring() override
    {
        ycSceneMgrSetHooks(nullptr);
        ypoDestroyPostOffice();
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ygCameraDestroy(pos);
        ygCameraDestroy(view);
    }
    static bool inWorld(const char *name)
    {
        ymScene_t *s = ymSceneOf(ycSceneMgrCurrentScene());
        for (listCell_t *c = s ? s->actors : nullptr; c; c = c->next) {
            ygObject_t *o = (ygObject_t *)c->item;
            if (o->name && strncmp(o->name, name, strlen(name)) == 0)   // actors are named "<file>-<n>"
                return true;
        }
        return false;
    }
};

TEST_F(WebSitesWiring, TheWorldSceneGetsTheCardinalsAndTheShutdownReleasesEachOwnerOnce)
{
    EXPECT_EQ(sm.clearWebsitesInScene, ycClearWebsitesInScene);
    EXPECT_EQ(sm.updateWebsitesInScene, ycUpdateWebsitesInScene);
    ASSERT_EQ(ycSceneMgrInit(), 0);
    EXPECT_TRUE(inWorld("cardinal.y3c"));

    // A logo with a URL standing in the world scene is listed at the next scene update.
    ygObject_t *logo = solid(W0 + 10, W0 + 10, 0, "m\\box.y3c");
    ygSetObjectURL(logo, "http://site.example/");
    ygObject_t *world = ycSceneMgrCurrentScene();
    ymSceneAddActor(world, logo);
    ygCameraSetPosition(pos, W0, W0, 10);
    ycUpdateWebsitesInScene();
    ASSERT_NE(ycGetWebsitesInScene(), nullptr);

    // The terrain view's shutdown of the scene manager: list first, scenes, then cardinals. Under
    // AddressSanitizer a second release of the cardinals or a list entry left pointing into a freed
    // scene would fail here.
    ycWebSitesSceneMgrDestroy();
    EXPECT_EQ(ycGetWebsitesInScene(), nullptr);
    EXPECT_EQ(ycSceneMgrCurrentScene(), nullptr);
}

TEST_F(WebSitesWiring, InstallingTwiceShutsDownOnce)
{
    ycWebSitesInstall(&sm);
    ycSceneMgrSetHooks(&sm);
    ASSERT_EQ(ycSceneMgrInit(), 0);
    ycWebSitesSceneMgrDestroy();
    EXPECT_EQ(ycSceneMgrCurrentScene(), nullptr);
}

} // namespace
