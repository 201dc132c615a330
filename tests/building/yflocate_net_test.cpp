// The find menus against the loopback App Server: a keyword search from the keyword dialog comes
// back as search markers labelled with the keyword at the places the server knows for it, and a
// bookmark chosen from the "Pages" menu is located by the server and its answer takes the user to
// the site's place.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "building/yflocate.h"
#include "client/ycmarkers.h"
#include "client/ycmove.h"
#include "client/ycweblib.h"
#include "community/yflfavorites.h"
#include "tests/building/ylwtest_support.h"
#include "community/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ytimer.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/world/ymterrainscenefixture.h"
#include "world/ymactor.h"

namespace {

ygObject_t *g_scene;
ygCamera g_position;
std::vector<float> g_went;

class LocateNetTest : public TerrainSceneTest {
protected:
    ypServerSet set;

    void SetUp() override
    {
        ylwTestConnect(set, dir.path(), false);
        ASSERT_FALSE(HasFatalFailure());
        ycMsgInitHandlers();

        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ycMenuCreate(nullptr, "findmenu", nullptr);
        ycMenuCreate(nullptr, "favemenu", nullptr);
        update("marker.y3c", model({}));
        update("marker.Y3M", "MATERIAL stone { }\n");
        g_scene = scene;
        g_position = {};
        g_position.x = 600000, g_position.y = 690000;
        g_went.clear();
        yflLocateHooks_t h = {};
        h.positionCamera = [] { return &g_position; };
        yflLocateSetHooks(&h);
        ycMarkerHooks_t mh = {};
        mh.currentScene = [] { return g_scene; };
        mh.ground = [](ygObject_t *, float, float) { return 5.0f; };
        ycMarkerSetHooks(&mh);
        ycMoveHooks_t mv = {};
        mv.currentScene = [] { return g_scene; };
        mv.returnToWorld = [] {};
        mv.goToSite = [](const char *, const float *target, float, float) {
            g_went.assign(target, target + 2);
        };
        ycMoveSetHooks(&mv);
    }
    void TearDown() override
    {
        ycClearMarkers();
        ycLocateShutdown();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycGUIDestroy();
        ygFontFreeAll();
        yflLocateSetHooks(nullptr);
        yflFavoritesSetHooks(nullptr);
        ycMarkerSetHooks(nullptr);
        ycMoveSetHooks(nullptr);
        ycTimerRemoveOneShot(ycLocateTimedOut);
        free(ycNavRequest.url);
        ycNavRequest = {};
        set.stop();
        ymskDestroy();
        ymDestroy();
    }
    static bool drainUntil(const std::function<bool()> &cond, bool opened = false)
    {
        return ylwTestDrainUntil(cond, opened);
    }
    static void choose(ycGUIWidget_t *menu, int index)
    {
        ycMenuEvent_t e = {(uint16_t)index, ""};
        ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &e);
    }
};

} // namespace

TEST_F(LocateNetTest, KeywordAnswerPlacesLabelledMarkers)
{
    ASSERT_EQ(ycLocateInit(), 0);
    choose(yflSearchMenu(), 1);
    ycGUIWidget_t *dialog = yflKeywordDialog();
    ASSERT_NE(dialog, nullptr);
    ycEditTextSetText(ycGUIWidgetFind("KeyText", nullptr), "Boats");
    ycDialogClickButton(dialog, GUI_DIALOG_OK);
    ASSERT_TRUE(drainUntil([] { return listLength(ycSearchMarkers()) == 2; }));
    std::vector<std::pair<float, float>> places;
    for (listCell_t *c = ycSearchMarkers(); c; c = c->next) {
        ygObject_t *m = (ygObject_t *)c->item;
        EXPECT_STREQ(m->description, "\"Boats\"\nSearch Result");
        EXPECT_EQ(ymActorOf(m)->scene, ymSceneOf(scene));
        float x, y, z;
        ymActorGetPos(&x, &y, &z, m);
        places.push_back({x, y});
    }
    // The two places of the keyword in the servers' world, newest marker first.
    for (uint32_t id : {0xc0025280u, 0xc0025240u}) {
        uint32_t qx, qy;
        ymLocationIdToXY(id, &qx, &qy);
        auto it = std::find(places.begin(), places.end(), std::make_pair((qx + 32) * 4.0f, (qy + 32) * 4.0f));
        EXPECT_NE(it, places.end()) << std::hex << id;
    }
    EXPECT_STREQ(yflCurrentKeyword(), "");
}

TEST_F(LocateNetTest, ChosenBookmarkIsLocatedAndGoneTo)
{
    dir.write(YFL_BOOKMARK_FILE, "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\nTITLE \r\nHEADING \r\n"
                                 " FAVORITE http://www.example.org/ Example\r\n");
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *pages = ycGUIWidgetFind("pages", nullptr);
    ASSERT_NE(pages, nullptr);
    choose(pages, 3);
    ASSERT_TRUE(drainUntil([] { return ycNavRequest.mode == 1; }));
    EXPECT_EQ(ycNavRequest.x, 600000.0f);
    EXPECT_EQ(ycNavRequest.y, 700000.0f);
    EXPECT_EQ(ycNavRequest.fallback, 0);
    EXPECT_EQ(yflLocatePendingCount(), 0);
    ycProcessNavRequest();
    EXPECT_EQ(g_went, (std::vector<float>{600000.0f, 700000.0f}));
}
