// The Leasing Manager in a started GUI over a generated terrain: start and rise, the session and
// its page step, a start outside the world scene, the price and no-price pages, the processing
// page with a taken unit, the success page's document and the site number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "building/leasing/ylmgr.h"
#include "building/leasing/ylmgr_internal.h"
#include "building/build/ybmmenu.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "platform/kernel/plprocess.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "tests/building/ylwtest_support.h"
#include "tests/support/ytestsupport.h"
#include "tests/world/ymterrainscenefixture.h"
#include "community/account/yclogin.h"
#include "gui/yccheckbox.h"
#include "gui/ycconsole.h"
#include "gui/ycedittext.h"
#include "platform/kernel/plclock.h"

namespace {

class LeaseMgrTest : public TerrainSceneTest {
protected:
    ygObject_t *world = nullptr;
    ygCamera *position = nullptr, *view = nullptr;
    std::string runtimeDir, pathBefore;

    void SetUp() override
    {
        runtimeDir = dir.file("run");
        mkdir(runtimeDir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        ycTimerInit();
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(64, 48);
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ymSceneSetTerrain(world, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneSetClampGrid(world, 0);
        ymSceneWarp(world, 600000 + 1024, 600000 + 1024);
        position = ygCameraCreate();
        view = ygCameraCreate();
        position->x = 600000 + 1024, position->y = 600000 + 1024;
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, 64, 48);
        ygCameraSetLens(view, 60, 45, 1, 20000);
        lookAt(position->x, position->y);
        ylwTestInstall(world, position, view);
        ylwTestHudUp([this](const std::string &name, const std::string &bytes) { update(name, bytes); });
        snprintf(ycLoginSession.loginName, sizeof ycLoginSession.loginName, "ann");
        ycLeaseInit();
    }
    void TearDown() override
    {
        if (ycLeaseMgrRunning())
            ycLeaseMgrExit();
        ylwTestRemove();
        ycStopNavigation();
        if (!pathBefore.empty())
            setenv("PATH", pathBefore.c_str(), 1);
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerDestroy();
        ygCameraDestroy(position);
        ygCameraDestroy(view);
        ygReleaseObject(world);
        unsetenv("XDG_RUNTIME_DIR");
    }
    // A stand-in "lp" on the search path that writes what it got; the printing goes to it.
    void standInPrinter()
    {
        dir.write("bin/lp", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/../args.txt\"\n");
        ASSERT_EQ(plProcessSetExecutable("bin/lp"), 0);
        const char *oldPath = getenv("PATH");
        pathBefore = oldPath ? oldPath : "";
        setenv("PATH", (dir.path() + "/bin:" + pathBefore).c_str(), 1);
    }
    // What the stand-in printer was handed (real time: the process writes it after the click).
    std::string printed()
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(ytBoundS(30));
             (!dir.exists("args.txt") || dir.read("args.txt").empty()) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return dir.exists("args.txt") ? dir.read("args.txt") : "";
    }
    // Starts the wizard, lets the camera rise and answers the nine land requests (all instant).
    void startToStep1()
    {
        ASSERT_EQ(ycLeaseMgrStart(), 0);
        ASSERT_EQ(ycLeaseMgrRunning(), 1);
        position->z = ymSceneGetHeight(world, position->x, position->y, 1e38f, 1) + 1000;
        ycStopNavigation();   // the rise is over
        ycLeaseMgrLegendTick();
        ASSERT_EQ(ycLeaseMgrState(), 1);
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_LOADING));
        answerLand();
    }
    // Answers the last nine land requests (every tract instant, unit 5 leased): step 1 follows.
    void answerLand()
    {
        std::vector<ylwSent> asked = ylwTestSentOf(109);
        ASSERT_GE(asked.size(), 9u);
        asked.erase(asked.begin(), asked.end() - 9);
        for (const ylwSent &a : asked) {
            ylwMsgLandInfo_t m = {};
            m.tractCode = (int32_t)a.as<ylwMsgLandInfoReq_t>().tractCode;
            m.kind = 1;
            m.units[5] = 0x2000;
            ylwLandInfoRespProc(YC_APP_CHANNEL, 0, 110, &m, (int)sizeof m);
        }
        ASSERT_EQ(ycLeaseMgrState(), 2);
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
    }
    // The view straight above a world point, which then lies at the middle (32, 24) of the screen.
    void lookAt(float x, float y)
    {
        ygCameraSetPosition(view, x, y, ymSceneGetHeight(world, x, y, 1e38f, 1) + 1500.0f);
        ygCameraSetOrientation(view, 0, -89.9f, 0);
        ygCameraUpdate(view);
    }
    // The colour of the newest tint of the unit under a world point (r << 16 | g << 8 | b), -1 none.
    static int tintAt(float x, float y)
    {
        int count = 0;
        ylwTintAt(0, &count);
        float cx = floorf(x / 256) * 256, cy = floorf(y / 256) * 256;
        for (int i = 0; i < count; i++) {
            const ylwTint_t *t = ylwTintAt(i, nullptr);
            if (t->x == cx && t->y == cy)
                return t->rgb[0] << 16 | t->rgb[1] << 8 | t->rgb[2];
        }
        return -1;
    }
    static void price(int32_t p)
    {
        ylwMsgSLL_t r = {0, p, 0};
        ylwPriceRespProc(YC_APP_CHANNEL, 0, 112, &r, (int)sizeof r);
    }
    // The agreement page's text as its widget holds it.
    static std::string agreement()
    {
        ycGUIWidget_t *w = ycGUIWidgetFind("lease_agreement_text", nullptr);
        auto *d = (ycScrollingText_t *)ycGUIWidgetGetData(w, GUI_KIND_SCROLLINGTEXT);
        const char *t = d ? ycTextBlockGetText(d->block) : nullptr;
        return t ? t : "";
    }
    // Walks from step 1 through the price and name pages to the agreement.
    void toAgreement()
    {
        ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
        price(35);
        ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_PRICE), GUI_DIALOG_OK);
        ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_NAME), GUI_DIALOG_OK);
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_AGREEMENT));
    }
    static std::string text(ycGUIWidget_t *w)
    {
        ycTextBlock_t *b = ycStaticTextGetBlock(w);
        const char *t = b ? ycTextBlockGetText(b) : nullptr;   // the block's own buffer
        return t ? t : "";
    }
};

TEST_F(LeaseMgrTest, StartsOnlyInTheWorldSceneAndEndsWhenTheRiseStopsShort)
{
    static ygObject_t *s_chat;
    s_chat = ygCreateObject("scene(65537)", YG_OBJ_SCENE);   // chat scene 1
    ycSceneMgrSetCurrentScene(s_chat);
    EXPECT_EQ(ycLeaseMgrStart(), 0);
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_LEGEND));
    EXPECT_EQ(ycTerrainPerspectiveAllowed(), 1);   // the interface is left as it was
    EXPECT_EQ(ycGUIGetLayer(GUI_LAYER_CONTROLS)->input, 1u);
    ygReleaseObject(s_chat);
    ycSceneMgrSetCurrentScene(world);   // the world scene again

    ASSERT_EQ(ycLeaseMgrStart(), 0);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_LEGEND));
    // The legend stands whole in the 3D view's bottom-left corner.
    int vx, vy, vw, vh;
    ASSERT_EQ(ycInterfaceGetViewRect(&vx, &vy, &vw, &vh), 0);
    EXPECT_EQ(ycGUIWidgetGetX(ycLeaseMgrPage(YLM_PAGE_LEGEND)), vx);
    EXPECT_EQ(ycGUIWidgetGetBottom(ycLeaseMgrPage(YLM_PAGE_LEGEND)), vy + vh);
    EXPECT_EQ(ycTerrainPerspectiveAllowed(), 0);
    EXPECT_EQ(ycGUIGetLayer(GUI_LAYER_CONTROLS)->input, 0u);
    ASSERT_EQ(ycIsNavigating(), 1);   // the rise
    position->z = ymSceneGetHeight(world, position->x, position->y, 1e38f, 1) + 100;
    ycLeaseMgrLegendTick();   // still moving: waits
    EXPECT_EQ(ycLeaseMgrRunning(), 1);
    ycStopNavigation();
    ycGUITick(0.02);   // the legend's tick, through the GUI: stopped below 600, the wizard ends
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_LEGEND));
    EXPECT_TRUE(ylwTestSentOf(109).empty());
    EXPECT_EQ(ycTerrainPerspectiveAllowed(), 1);
    EXPECT_EQ(ycGUIGetLayer(GUI_LAYER_CONTROLS)->input, 1u);
}

// Leaving gives the user back where they stood: on the ground, looking as they did, with gravity.
TEST_F(LeaseMgrTest, LeavingPutsTheUserBackOnTheGroundWithGravity)
{
    ycTerrainSetGravity(1);
    ygCameraSetOrientation(position, 30, 10, 0);
    const float x = position->x, y = position->y, z = position->z;
    startToStep1();
    // The lift ends 1000 up and pitched down; the legend's tick holds the view there without gravity.
    ygCameraSetOrientation(position, 30, -30, 0);
    ycLeaseMgrLegendTick();
    EXPECT_EQ(ycTerrainGetGravity(), 0);
    EXPECT_GT(position->z, z + 900);
    ycLeaseMgrExit();
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_EQ(ycTerrainGetGravity(), 1);
    EXPECT_FLOAT_EQ(position->x, x);
    EXPECT_FLOAT_EQ(position->y, y);
    EXPECT_FLOAT_EQ(position->z, z);
    EXPECT_FLOAT_EQ(position->heading, 30);
    EXPECT_FLOAT_EQ(position->pitch, 10);
}

TEST_F(LeaseMgrTest, NextTractRestartsWithNineNewRequestsAndASecondRunStartsOnce)
{
    startToStep1();
    ycLeaseMgrLegendTick();   // stores the tract digits
    ylwTestSent.clear();
    position->x += 2048;   // the next tract
    ycLeaseMgrLegendTick();
    EXPECT_EQ(ylwTestSentOf(109).size(), 9u);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_LOADING));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
    int tints = 0;
    ylwTintAt(0, &tints);
    EXPECT_EQ(tints, 0);
    ycLeaseMgrExit();

    // A later run in yet another tract begins one session only.
    position->x += 2048;
    ylwTestSent.clear();
    startToStep1();
    ycLeaseMgrLegendTick();
    ycLeaseMgrLegendTick();
    EXPECT_EQ(ylwTestSentOf(109).size(), 9u);
}

TEST_F(LeaseMgrTest, PriceRepliesShowTheAmountOrTheirOwnPage)
{
    struct {
        int32_t price;
        int page;
        const char *amount;
    } cases[] = {
        {35, YLM_PAGE_PRICE, "\nUS $ 35.00"},
        {-2, YLM_PAGE_NO_PRICE, nullptr},
        {-4, YLM_PAGE_NO_PRICE, nullptr},
        {-7, YLM_PAGE_CONNLOST, nullptr},
    };
    startToStep1();
    for (const auto &c : cases) {
        ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
        price(c.price);
        EXPECT_TRUE(ycLeaseMgrPageShown(c.page)) << c.price;
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING));
        if (c.amount) {
            EXPECT_EQ(text(ycGUIWidgetFind("lease_price_amount", nullptr)), c.amount);
        }
        ycLeaseMgrHidePages();
    }
    // OK on the no-price page returns to choosing.
    ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
    price(-2);
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_NO_PRICE), GUI_DIALOG_OK);
    EXPECT_EQ(ycLeaseMgrState(), 2);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
}

// The lease server lost while a price is asked for: the page's only button leaves the wizard, and a
// start after it runs as the first did, from the lift through the land requests to a priced unit.
TEST_F(LeaseMgrTest, AStartAfterTheConnectionLostPageRunsAsTheFirst)
{
    startToStep1();
    const float x = 600000 + 1024 + 8, y = 600000 + 1024 + 8;
    lookAt(x, y);
    ycLeaseMgrMapClick(32, 24);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING));
    price(-7);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_CONNLOST), GUI_DIALOG_OK);   // Exit Leasing
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_LEGEND));
    EXPECT_EQ(ycGUIGetLayer(GUI_LAYER_CONTROLS)->input, 1u);

    ylwTestSent.clear();
    startToStep1();
    EXPECT_EQ(ylwTestSentOf(109).size(), 9u);
    EXPECT_EQ(ycLeaseMgrPriceResult(), -2);
    ycLeaseMgrMapClick(32, 24);
    EXPECT_EQ(ycLeaseMgrState(), 3);
    EXPECT_EQ(ylwTestSentOf(111).size(), 1u);
    price(35);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
}

TEST_F(LeaseMgrTest, ClicksSelectFreeUnitsAndHoverTellsWhatLiesUnderThePointer)
{
    startToStep1();
    const float x1 = 600000 + 1024 + 8, y1 = 600000 + 1024 + 8;   // 8 units in, away from the unit edges
    lookAt(x1, y1);
    ycLeaseMgrMapClick(32, 24);
    EXPECT_EQ(tintAt(x1, y1), 198 << 16 | 192);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING));
    EXPECT_EQ(ycLeaseMgrState(), 3);
    ASSERT_EQ(ylwTestSentOf(111).size(), 1u);
    auto req = ylwTestSentOf(111)[0].as<ylwMsgPriceReq_t>();
    EXPECT_EQ(req.unit, ycLeaseMgrSelectedUnit());
    EXPECT_EQ(req.tractCode, req.unit & 0xfffff000u);
    EXPECT_EQ(req.memberId, 1001u);

    // Back to choosing, another free unit: the first is painted 192, 0, 0 again.
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_PRICE_LOADING), GUI_DIALOG_CANCEL);
    EXPECT_EQ(tintAt(x1, y1), 192 << 16);
    const float x2 = x1 + 256;
    lookAt(x2, y1);
    ycLeaseMgrMapClick(32, 24);
    EXPECT_EQ(tintAt(x2, y1), 198 << 16 | 192);
    EXPECT_EQ(tintAt(x1, y1), 192 << 16);
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_PRICE_LOADING), GUI_DIALOG_CANCEL);

    // Hover: a free unit shows the grey marker and its line; a tract without information none.
    ycLeaseMgrMapHover(32, 24);
    float mx = 0, my = 0;
    uint8_t rgb[3];
    EXPECT_EQ(ycLeaseMgrHoverMarker(&mx, &my, rgb), 1);
    EXPECT_EQ(rgb[0] << 16 | rgb[1] << 8 | rgb[2], 192 << 16 | 192 << 8 | 192);
    EXPECT_EQ(ylwTestHud(), "Available through Do-It-Yourself Instant Leasing|0 people have visited this "
                                       "tract in the past month.");
    EXPECT_TRUE(ymSceneIsHighlighted(world, mx, my));
    lookAt(x1 + 3 * 2048, y1);   // beyond the nine tracts
    ycLeaseMgrMapHover(32, 24);
    EXPECT_EQ(ycLeaseMgrHoverMarker(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ylwTestHud(), "No Information Loaded.|There is currently no information on this "
                                       "location.\nPlease move to this area to obtain land information.");
    ycLeaseMgrMapHover(-1, 5);
    EXPECT_EQ(ylwTestHud(), "-|-");
}

// The pointer as the user moves it: the bar above the 3D view takes no input while the wizard runs,
// and the land the camera sees behind it is not shown; a rest or a click there is off the map.
TEST_F(LeaseMgrTest, ThePointerOverTheBarIsOffTheMap)
{
    ycGUIResize(640, 480);
    ygCameraSetViewport(view, 640, 480);
    startToStep1();
    lookAt(600000 + 1024 + 3 * 2048, 600000 + 1024);   // beyond the nine tracts, under the whole screen
    const int x = 450, inView = 300, overBar = 30;     // right of the step 1 page, above the legend
    const std::string noInformation = "No Information Loaded.|There is currently no information on this "
                                      "location.\nPlease move to this area to obtain land information.";
    ycGUIMouseMove(x, inView);
    EXPECT_EQ(ylwTestHud(), noInformation);
    ycGUIMouseMove(x, overBar);
    EXPECT_EQ(ylwTestHud(), "-|-");
    ycGUIMouseMove(x, overBar);   // resting there (the underlay hears it again)
    EXPECT_EQ(ylwTestHud(), "-|-");

    ycGUIMouseDown(1, x, overBar);
    ycGUIMouseUp(1, x, overBar);
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_NEARBY));
    ycGUIMouseMove(x, inView);
    ycGUIMouseDown(1, x, inView);
    ycGUIMouseUp(1, x, inView);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_NEARBY));
}

TEST_F(LeaseMgrTest, NameAgreementMembershipAndSecurityPages)
{
    dir.write("LeaseAgreement.txt", "Terms of the lease.");
    dir.write("LeaseAgreement.doc", "Terms of the lease.");
    standInPrinter();
    startToStep1();
    ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
    price(35);
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_PRICE), GUI_DIALOG_OK);
    ycGUIWidget_t *name = ycGUIWidgetFind("lease_name_field", nullptr);
    EXPECT_STREQ(ycEditTextGetText(name), "Leased Yaro Property");
    ycEditTextSetText(name, "");
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_NAME), GUI_DIALOG_OK);
    EXPECT_STREQ(ycLeaseMgrLocationName(), "Leased Yaro Property");
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_AGREEMENT));
    EXPECT_EQ(agreement(), "Terms of the lease.");
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_AGREEMENT), 2);   // Print, from the program folder
    EXPECT_EQ(printed(), "--|" + dir.path() + "/LeaseAgreement.doc|");
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_AGREEMENT));

    // Not logged in as a member: only "Under another membership"; Next opens the login page.
    ycCommState.loginState = 1;
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_AGREEMENT), GUI_DIALOG_OK);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_MEMBERSHIP));
    ycGUIWidget_t *current = ycGUIWidgetFind("lease_member_current", nullptr);
    EXPECT_FALSE(ycGUIWidgetGetEnabled(current));
    EXPECT_EQ(ycRadioButtonGetState(ycGUIWidgetFind("lease_member_other", nullptr)), 1u);
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_MEMBERSHIP), GUI_DIALOG_OK);
    EXPECT_EQ(ycLoginGetMode(), 2);   // the login step of the wizard
    EXPECT_EQ(ycLeaseMgrOtherMembership(), 1);
    ycLoginBackToWizard();            // left again for the membership page
    ycLeaseMgrShowPage(YLM_PAGE_MEMBERSHIP, 0);
    EXPECT_EQ(ycLoginGetMode(), 0);

    // The security page empties its field at every showing; Back goes to the login page again.
    ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);
    ycGUIWidget_t *field = ycGUIWidgetFind("lease_security_field", nullptr);
    ycEditTextSetText(field, "secret");
    ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);
    EXPECT_STREQ(ycEditTextGetText(field), "");
    ycEditTextSetText(field, "secret");
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_SECURITY), GUI_DIALOG_CANCEL);
    EXPECT_EQ(ycLoginGetMode(), 2);
    EXPECT_STREQ(ycEditTextGetText(field), "");
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_MEMBERSHIP));
}

TEST_F(LeaseMgrTest, SiteNumbers)
{
    char out[16];
    ylmSiteNumber(0x4a5b6c40u, out);
    EXPECT_STREQ(out, "112-2666-6100");
    ylmSiteNumber(0, out);
    EXPECT_STREQ(out, "000-0000-0000");
}

TEST_F(LeaseMgrTest, ProcessingEndsOnTheTakenOrSuccessPage)
{
    startToStep1();
    ylmW.originX = 100, ylmW.originY = 60;   // where the 3D view would begin
    ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
    price(35);
    ycLeaseMgrProcessLease();
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    ycGUIWidget_t *processing = ycLeaseMgrPage(YLM_PAGE_PROCESSING);
    EXPECT_FALSE(ycGUIWidgetGetEnabled(ycDialogGetButton(processing, GUI_DIALOG_OK)));
    EXPECT_FALSE(ycGUIWidgetGetEnabled(ycDialogGetButton(processing, GUI_DIALOG_CANCEL)));
    ASSERT_EQ(ylwTestSentOf(120).size(), 1u);
    ylwMsgSLL_t taken = {0, 0, 0x2000};
    ylwUnitCheckRespProc(YC_APP_CHANNEL, 0, 121, &taken, (int)sizeof taken);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_TAKEN));
    EXPECT_TRUE(ylwTestSentOf(113).empty());
    ylwMsgSLL_t late = {0, 0, 0};   // a free answer after the processing page is gone sends nothing
    ylwUnitCheckRespProc(YC_APP_CHANNEL, 0, 121, &late, (int)sizeof late);
    EXPECT_TRUE(ylwTestSentOf(113).empty());
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_TAKEN));

    // Again, free this time: 113 goes out and its result shows the success page.
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_TAKEN), GUI_DIALOG_OK);   // new session
    EXPECT_EQ(ylwTestSentOf(109).size(), 18u);
    answerLand();
    ycLeaseMgrProcessLease();
    ylwMsgSLL_t free_ = {0, 0, 0};
    ylwUnitCheckRespProc(YC_APP_CHANNEL, 0, 121, &free_, (int)sizeof free_);
    ASSERT_EQ(ylwTestSentOf(113).size(), 1u);
    ylwMsgLeaseResult_t done = {0, 0x4a5b6c40u, 0, 35, 7, 0};
    ylwLeaseParcelRespProc(YC_APP_CHANNEL, 0, 114, &done, (int)sizeof done);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_SUCCESS));
    // The page stands at the page origin with its texts in a column inside its box.
    ycGUIWidget_t *page = ycLeaseMgrPage(YLM_PAGE_SUCCESS);
    EXPECT_EQ(ycGUIWidgetGetX(page), 100);
    EXPECT_EQ(ycGUIWidgetGetY(page), 60);
    ycGUIWidget_t *box = ycGUIWidgetGetChild(page, ycGUIWidgetGetChildCount(page));
    for (int i = 1; i <= ycGUIWidgetGetChildCount(page); i++)
        if (ycGUIWidgetGetChildCount(ycGUIWidgetGetChild(page, i)) == 9)
            box = ycGUIWidgetGetChild(page, i);
    ASSERT_EQ(ycGUIWidgetGetChildCount(box), 9);
    EXPECT_GE(ycGUIWidgetGetX(box), 100);
    EXPECT_GE(ycGUIWidgetGetY(box), 60);
    int below = ycGUIWidgetGetY(box);
    for (int i = 1; i <= 9; i++) {
        ycGUIWidget_t *t = ycGUIWidgetGetChild(box, i);
        EXPECT_EQ(ycGUIWidgetGetX(t), ycGUIWidgetGetX(box) + 2) << i;
        EXPECT_GE(ycGUIWidgetGetY(t), below) << i;
        below = ycGUIWidgetGetBottom(t);
    }
    char site[16];
    ylmSiteNumber(ycLeaseMgrSelectedUnit(), site);
    std::string want = std::string("Congratulations, ann!  You've completed a Do-It-Yourself Instant Lease.  You've "
                                   "named this location: \n\n\tLeased Yaro Property\n\nYou have agreed to pay:\n\n\t"
                                   "US $ 35.00/month \n\nIts site number is:\n\n\t") +
                       site +
                       // No App Server answers the account request here: no address (the net test has one).
                       "\n\nA confirmation of this leasing transaction will be sent to you at:\n\n\t"
                       "\n\nNow that you've leased a location, you can build on it whenever you choose and make "
                       "your creations visible and accessible to everyone in Yaro.";
    EXPECT_EQ(ycLeaseMgrSuccessText(), want);
    std::string path = ycLeaseMgrSuccessPath();
    EXPECT_EQ(path, runtimeDir + "/SuccessLease.doc");
    EXPECT_EQ(dir.read("run/SuccessLease.doc"), want);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(dir.exists("SuccessLease.doc"));

    // Print hands the document to "lp" as an argument list (a stand-in "lp" on the search path
    // writes what it got).
    standInPrinter();
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_SUCCESS), 1);   // Print
    EXPECT_EQ(printed(), "--|" + path + "|");
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_SUCCESS));
    // Build Now: the property just leased becomes the pending one, whose allowance the property
    // list is asked for.
    uint32_t leased = ycLeaseMgrSelectedUnit();
    size_t asked = ylwTestSentOf(126).size();
    ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_SUCCESS), GUI_DIALOG_OK);
    EXPECT_EQ(ybmMenu.pending, 1u);
    EXPECT_STREQ(ybmMenu.name, "Leased Yaro Property");
    EXPECT_EQ(ybmMenu.code, leased);
    EXPECT_EQ(ylwTestSentOf(126).size(), asked + 1);
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

// The agreement is read, not edited: a text that takes no keys but keeps its scroll bar working, so
// that the clauses below its nine lines can be read before accepting; its lines break where the
// file's do.
TEST_F(LeaseMgrTest, TheAgreementScrollsAndBreaksItsLinesAsTheFileDoes)
{
    std::string terms = "It grants\nnothing:";
    for (int i = 1; i <= 12; i++)
        terms += "\n" + std::to_string(i) + ". Clause.";
    dir.write("LeaseAgreement.txt", terms);
    ycGUIResize(640, 480);
    startToStep1();
    toAgreement();
    ycGUIWidget_t *w = ycGUIWidgetFind("lease_agreement_text", nullptr);
    ASSERT_EQ(ycGUIWidgetGetKind(w), (uint32_t)GUI_KIND_SCROLLINGTEXT);
    EXPECT_TRUE(ycGUIWidgetIsEnabled(w));
    auto *d = (ycScrollingText_t *)ycGUIWidgetGetData(w, GUI_KIND_SCROLLINGTEXT);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(agreement(), terms);
    ASSERT_EQ(ycTextBlockGetLineCount(d->block), 14);
    char *end = nullptr;
    char *line = ycTextBlockGetLine(d->block, 1, &end);
    EXPECT_EQ(std::string(line, end), "It grants\n");
    line = ycTextBlockGetLine(d->block, 2, &end);
    EXPECT_EQ(std::string(line, end), "nothing:\n");
    EXPECT_EQ(ycScrollGetVisible(d->scroll), 9);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 0);

    // While it has the keys, Down and Page Down scroll it (the bar's arrows step it the same way);
    // what it shows stays the file's text.
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    ycGUIKey(208, 0);   // Down
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 1);
    ycGUIKey(209, 0);   // Page Down: to the last clause
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 14 - 9);
    ycGUIKey('a', 0);
    EXPECT_EQ(agreement(), terms);
}

// The default world's agreement, as the wizard shows it in its 255 wide text: lines break where the
// words run out of room or a paragraph ends, never inside a sentence (a hard break there leaves a
// word or two on a line of their own), and its clauses below the nine lines are reached by scrolling.
TEST_F(LeaseMgrTest, TheDefaultWorldsAgreementBreaksItsLinesOnlyBetweenParagraphs)
{
    std::ifstream in(std::string(YARO_CONTENT_DIR) + "/loose/LeaseAgreement.txt", std::ios::binary);
    std::string terms((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(terms.size(), 100u);
    dir.write("LeaseAgreement.txt", terms);
    ycGUIResize(640, 480);
    startToStep1();
    toAgreement();
    auto *d = (ycScrollingText_t *)ycGUIWidgetGetData(ycGUIWidgetFind("lease_agreement_text", nullptr),
                                                      GUI_KIND_SCROLLINGTEXT);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(agreement(), terms);
    const int lines = ycTextBlockGetLineCount(d->block);
    EXPECT_GT(lines, 9);
    for (int i = 1; i <= lines; i++) {
        char *end = nullptr;
        char *start = ycTextBlockGetLine(d->block, i, &end);
        std::string line(start, end);
        if (line.empty() || line.back() != '\n' || line == "\n")
            continue;   // wrapped by width, the text's end, or a blank line
        line.pop_back();
        EXPECT_NE(std::string(".:)").find(line.back()), std::string::npos)
            << "line " << i << " breaks inside a sentence: \"" << line << "\"";
    }
}

// The processing page is modal with both buttons off: an App Server that answers neither the unit
// check nor the lease gets the connection-lost page within the bound, and Escape or its button
// leaves the wizard. A late answer changes nothing then.
TEST_F(LeaseMgrTest, AnUnansweredUnitCheckOrLeaseEndsOnTheConnectionLostPage)
{
    plClockSetManual(1, 1000);
    ycGUIResize(640, 480);
    for (int held : {120, 113}) {
        SCOPED_TRACE(held);
        startToStep1();
        const size_t checks = ylwTestSentOf(120).size(), leases = ylwTestSentOf(113).size();
        ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
        price(35);
        ycLeaseMgrProcessLease();
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
        ASSERT_EQ(ylwTestSentOf(120).size(), checks + 1);
        if (held == 113) {
            plClockAdvance(YLM_REPLY_WAIT_MS / 2);   // the unit check answers in time
            ycTimerRunCallbacks();
            ylwMsgSLL_t free_ = {0, 0, 0};
            ylwUnitCheckRespProc(YC_APP_CHANNEL, 0, 121, &free_, (int)sizeof free_);
            ASSERT_EQ(ylwTestSentOf(113).size(), leases + 1);
        }
        // The bound runs from the request held.
        plClockAdvance(YLM_REPLY_WAIT_MS - 10);
        ycTimerRunCallbacks();
        EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
        plClockAdvance(20);
        ycTimerRunCallbacks();
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
        EXPECT_EQ(ycLeaseMgrLeaseResult(), YLM_NO_SERVER);
        ylwMsgSLL_t late121 = {0, 0, 0};
        ylwMsgLeaseResult_t late114 = {0, 0x4a5b6c40u, 0, 35, 7, 0};
        if (held == 120)
            ylwUnitCheckRespProc(YC_APP_CHANNEL, 0, 121, &late121, (int)sizeof late121);
        else
            ylwLeaseParcelRespProc(YC_APP_CHANNEL, 0, 114, &late114, (int)sizeof late114);
        EXPECT_EQ(ylwTestSentOf(113).size(), leases + (held == 113 ? 1 : 0));
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_SUCCESS));
        EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
        if (held == 120)
            ycGUIKey(1, 0);   // Escape
        else
            ycDialogClickButton(ycLeaseMgrPage(YLM_PAGE_CONNLOST), GUI_DIALOG_OK);
        EXPECT_EQ(ycLeaseMgrRunning(), 0);
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
    }
    plClockSetManual(0, 0);
}

// A lease result that no lease request of this wizard asked for (none sent, or the wizard not
// running) does nothing: no page step, no tract asked for again, no wait cursor left behind.
TEST_F(LeaseMgrTest, ALeaseResultNobodyAskedForDoesNothing)
{
    ylwTestSetCursor(PL_CURSOR_HAND);   // any change of the cursor shows
    ylwMsgLeaseResult_t result = {0, 0x4a5b6c40u, 0, 35, 7, 0};
    ylwLeaseParcelRespProc(YC_APP_CHANNEL, 0, 114, &result, (int)sizeof result);
    EXPECT_TRUE(ylwTestSentOf(109).empty());
    EXPECT_EQ(ylwTestCursor(), PL_CURSOR_HAND);

    startToStep1();
    size_t asked = ylwTestSentOf(109).size();
    ylwTestSetCursor(PL_CURSOR_HAND);
    ylwLeaseParcelRespProc(YC_APP_CHANNEL, 0, 114, &result, (int)sizeof result);
    EXPECT_EQ(ylwTestSentOf(109).size(), asked);
    EXPECT_EQ(ylwTestCursor(), PL_CURSOR_HAND);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_SUCCESS));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_FAILED));
}

} // namespace
