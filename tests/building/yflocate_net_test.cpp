// The find menus against the loopback App Server: the keyword dialog's request (171) and the
// answer's markers, also for answers cut short; the locator's requests (169) and their tokens; a
// keyword search from the keyword dialog comes back as search markers labelled with the keyword at
// the places the server knows for it, and a
// bookmark chosen from the "Pages" menu is located by the server and its answer takes the user to
// the site's place (the real markers, movements and scene manager, the scene as the world).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "building/find/yflocate.h"
#include "building/leasing/ylwmsg.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "community/places/yflfavorites.h"
#include "tests/building/ylwtest_support.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ytimer.h"
#include "world/ycscenemgr.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/world/ymterrainscenefixture.h"
#include "world/ymactor.h"

namespace {

ygCamera g_position;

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
        // The scene is the scene manager's world scene; the user stands in it.
        ygReleaseObject(scene);
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        s = ymSceneOf(scene);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneSetClampGrid(scene, 0);
        ymSceneWarp(scene, 600000, 695000);   // the user and the bookmark's site in its grid
        ycSceneMgrSetCurrentScene(scene);
        g_position = {};
        g_position.x = 600000, g_position.y = 690000;
        savedPosition = ycUserData.positionCamera;
        ycUserData.positionCamera = &g_position;
    }
    ygCamera *savedPosition = nullptr;
    void TearDown() override
    {
        ycClearMarkers();
        ycLocateShutdown();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycGUIDestroy();
        ygFontFreeAll();
        ycStopNavigation();
        ycUserData.positionCamera = savedPosition;
        ycSceneMgrSetCurrentScene(nullptr);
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
    // In the 3D view (not the page view, which shows the page where the user stands) the user goes.
    const int view = ycGetPageViewMode();
    ycSetPageViewMode(0);
    ycProcessNavRequest();
    ycSetPageViewMode(view);
    // The user is on the way to the site's place.
    ASSERT_EQ(ycIsNavigating(), 1);
    ycMoveState_t m = ycMoveGetState();
    EXPECT_LT(std::hypot(m.finalPoint[0] - 600000.0f, m.finalPoint[1] - 700000.0f), 400.0f);
    EXPECT_NEAR(m.targetHeading, 90.0f, 1.0f);   // north, from where the user stands
}

namespace {

std::vector<std::string> g_answers;
int s_Answer(float x, float y, float z, long value, long status)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.0f %.0f %.0f", x, y, z);
    g_answers.push_back(std::string(buf) + " " + std::to_string(value) + " " + std::to_string(status));
    return 0;
}

} // namespace

TEST_F(LocateNetTest, KeywordSearchAndItsAnswer)
{
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *search = yflSearchMenu();
    choose(search, 1);
    ycGUIWidget_t *dialog = yflKeywordDialog();
    ASSERT_TRUE(ycGUIWidgetIsShown(dialog));
    ycEditTextSetText(ycGUIWidgetFind("KeyText", nullptr), "boats");
    ycDialogClickButton(dialog, GUI_DIALOG_CANCEL);
    choose(search, 1);
    EXPECT_STREQ(ycEditTextGetText(ycGUIWidgetFind("KeyText", nullptr)), "");   // emptied on each showing
    ycEditTextSetText(ycGUIWidgetFind("KeyText", nullptr), "boats");
    ycDialogClickButton(dialog, GUI_DIALOG_OK);
    ASSERT_TRUE(set.app->waitFor(YLW_MSG_KEYWORD_REQ, 1));
    std::vector<ypFrame> asked = set.app->framesOf(YLW_MSG_KEYWORD_REQ);
    ASSERT_EQ(asked.size(), 1u);   // the cancelled dialog sent nothing
    EXPECT_EQ(asked[0].priority, 0);
    ypRec q(YLW_MSG_KEYWORD_REQ, asked[0].record);
    EXPECT_EQ(q.s(0), "boats");
    EXPECT_EQ(q.u(1), ymLocationIdFromXY((uint32_t)(g_position.x * 0.25f), (uint32_t)(g_position.y * 0.25f)));

    // The reply's length is cut to whole ids inside the record; the markers carry the keyword of the
    // search they answer (no label after the first answer).
    struct {
        uint32_t length;
        int idsInRecord, markers;
        const char *label;
    } cases[] = {{8, 2, 2, "\"boats\"\nSearch Result"}, {10, 3, 2, nullptr}, {4000, 1, 1, nullptr},
                 {0xffffffffu, 0, 0, nullptr}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.length);
        ycClearMarkers();
        std::vector<uint8_t> rec(4 + 4 * (size_t)c.idsInRecord);
        memcpy(rec.data(), &c.length, 4);
        for (int i = 0; i < c.idsInRecord; i++) {
            uint32_t id = 0xc0025240u + 64u * (uint32_t)i;
            memcpy(rec.data() + 4 + 4 * i, &id, 4);
        }
        ycMsgGetHandler(YLW_MSG_KEYWORDS)(YC_APP_CHANNEL, 0, YLW_MSG_KEYWORDS, rec.data(), (int)rec.size());
        EXPECT_EQ(listLength(ycSearchMarkers()), c.markers);
        for (listCell_t *m = ycSearchMarkers(); m; m = m->next)
            EXPECT_STREQ(((ygObject_t *)m->item)->description, c.label);
        EXPECT_STREQ(yflCurrentKeyword(), "");
    }
}

TEST_F(LocateNetTest, LocateAnswersFindTheirRequestByToken)
{
    ASSERT_EQ(ycLocateInit(), 0);
    g_answers.clear();
    set.app->noReply(YLW_MSG_LOCATE_REQ);   // the test answers
    std::string longUrl = "http://a.example/" + std::string(300, 'p');
    ASSERT_EQ(yflLocateURL(longUrl.c_str(), 7, s_Answer), 0);
    ASSERT_EQ(yflLocateURL("http://b.example/", 8, s_Answer), 0);
    ASSERT_TRUE(set.app->waitFor(YLW_MSG_LOCATE_REQ, 2));
    std::vector<ypFrame> sent = set.app->framesOf(YLW_MSG_LOCATE_REQ);
    ASSERT_EQ(sent.size(), 2u);
    ypRec a(YLW_MSG_LOCATE_REQ, sent[0].record), b(YLW_MSG_LOCATE_REQ, sent[1].record);
    EXPECT_EQ(a.s(0).size(), 255u);
    EXPECT_EQ(a.u(1), 7u);
    EXPECT_NE(a.u(2), b.u(2));
    EXPECT_EQ(sent[0].priority, 0);

    ycMsgHandler_t h = ycMsgGetHandler(YLW_MSG_LOCATED);
    ASSERT_NE(h, nullptr);
    ylwMsgLocated_t m = {600000.0, 700000.0, 120.0, 8, 0, b.u(2) ^ a.u(2) ^ 0x5555u};
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);   // another token: dropped
    EXPECT_TRUE(g_answers.empty());
    m.token = b.u(2);
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);   // answered once only
    EXPECT_EQ(g_answers, (std::vector<std::string>{"600000 700000 120 8 0"}));
    EXPECT_EQ(yflLocatePendingCount(), 1);

    // At most 64 wait: a 65th drops the oldest, which is never answered.
    for (int i = 0; i < YFL_LOCATE_PENDING_MAX; i++)
        yflLocateURL("http://c.example/", i, s_Answer);
    EXPECT_EQ(yflLocatePendingCount(), YFL_LOCATE_PENDING_MAX);
    m.token = a.u(2);
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);
    EXPECT_EQ(g_answers.size(), 1u);
}
