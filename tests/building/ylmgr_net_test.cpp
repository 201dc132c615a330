// The Leasing Manager's lease transaction against the loopback App Server: a member starts the
// wizard over the seed world's instant tract, clicks a free unit and goes through price, name,
// agreement, membership, security password and processing to the success page; a unit check
// that finds the unit leased by another party meanwhile ends on the taken page, a member who is not a leasing member
// on the failed page, a lost App Server while processing on the connection-lost page, and a price
// the server refuses for the account on the no-price page with "No account information".
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>

#include "building/leasing/ylmgr.h"
#include "client/view/ycmove.h"
#include "community/account/yclogin.h"
#include "gui/yccheckbox.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "runtime/ytimer.h"
#include "tests/building/ylwtest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/world/ymterrainscenefixture.h"

namespace {

// The seed world's instant tract at world (600064, 600064), price 35, unit 0 leased; the view
// looks straight down on unit 27 (free).
const uint32_t kTract = 0x2492d000;
const float kX = 601024.0f, kY = 601024.0f;

class LeaseMgrNetTest : public TerrainSceneTest {
protected:
    ypServerSet set;
    ygObject_t *world = nullptr;
    ygCamera *position = nullptr, *view = nullptr;
    std::string runtimeDir;
    bool up = false;

    void SetUp() override
    {
        runtimeDir = dir.file("run");
        mkdir(runtimeDir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        up = true;
        ylwTestConnect(set, dir.path());
        ASSERT_FALSE(HasFatalFailure());

        ycTimerInit();
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(64, 48);
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ymSceneSetTerrain(world, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ymSceneSetClampGrid(world, 0);
        ymSceneWarp(world, kX, kY);
        position = ygCameraCreate();
        position->x = kX, position->y = kY;
        view = ygCameraCreate();
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, 64, 48);
        ygCameraSetLens(view, 60, 45, 1, 20000);
        ygCameraSetPosition(view, kX, kY, ymSceneGetHeight(world, kX, kY, 1e38f, 1) + 1500.0f);
        ygCameraSetOrientation(view, 0, -89.9f, 0);
        ygCameraUpdate(view);
        ylwTestInstall(world, position, view);
        ylwSetSendFunction(nullptr);   // the real message layer
        ylwTestHudUp([this](const std::string &name, const std::string &bytes) { update(name, bytes); });
        ycCommHooks_t c = {};
        c.ycLeaseMgrConnectionLost = ycLeaseMgrConnectionLost;
        ycCommSetHooks(&c);
        ycMsgInitHandlers();
        ASSERT_EQ(ycLeaseInit(), 0);
    }
    void TearDown() override
    {
        if (ycLeaseMgrRunning())
            ycLeaseMgrExit();
        ylwTestRemove();
        ycStopNavigation();
        ycCommSetHooks(nullptr);
        if (world) {
            ycGUIDestroy();
            ygFontFreeAll();
            ycTimerDestroy();
            ygCameraDestroy(position);
            ygCameraDestroy(view);
            ygReleaseObject(world);
        }
        if (up) {
            yuDestroy();
            set.stop();
            ymskDestroy();
            ymDestroy();
        }
        unsetenv("XDG_RUNTIME_DIR");
    }
    static bool drainUntil(const std::function<bool()> &cond, bool opened = false)
    {
        return ylwTestDrainUntil(cond, opened);
    }
    void login(const char *name, const char *password)
    {
        uint32_t member = 0, pers = 0, account = 0;
        ycPersonality_t p;
        ASSERT_EQ(yuLogin(&member, name, password, &pers, &account, 0, &p, nullptr), 0);
        ycCommState.memberId = member;
        ycCommState.personalityId = pers;
        ycCommState.loginState = 2;
        snprintf(ycLoginSession.loginName, sizeof ycLoginSession.loginName, "%s", name);
    }
    // Start, rise, land information in: step 1.
    void toStep1()
    {
        ASSERT_EQ(ycLeaseMgrStart(), 0);
        position->z = ymSceneGetHeight(world, kX, kY, 1e38f, 1) + 1000.0f;
        ycStopNavigation();   // the rise is over
        ycLeaseMgrLegendTick();
        ASSERT_TRUE(drainUntil([] {
            int n = 0;
            ylwTracts(&n);
            return n == 9;   // every answer in (the first tract with nothing to lease steps already)
        }));
        EXPECT_EQ(ycLeaseMgrState(), 2);
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
    }
    // The unit in the middle of the view clicked: the price page.
    void clickToPrice()
    {
        ycLeaseMgrMapClick(32, 24);
        ASSERT_EQ(ycLeaseMgrState(), 3);
        ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING));
        ASSERT_TRUE(drainUntil([] { return !ycLeaseMgrPageShown(YLM_PAGE_PRICE_LOADING); }));
    }
    static std::string text(const char *name)
    {
        ycTextBlock_t *b = ycStaticTextGetBlock(ycGUIWidgetFind(name, nullptr));
        const char *t = b ? ycTextBlockGetText(b) : nullptr;
        return t ? t : "";
    }
    static void press(int page, uint32_t id) { ycDialogClickButton(ycLeaseMgrPage(page), id); }
};

TEST_F(LeaseMgrNetTest, ALeaseGoesThroughEveryPageToSuccess)
{
    login("ann", "annpw");
    toStep1();
    ycCommState.loginState = 2;   // logged in (the drain above hands on the connection's opened message)
    clickToPrice();
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE));
    EXPECT_EQ(text("lease_price_amount"), "\nUS $ 35.00");
    ypRec asked(111, set.app->framesOf(111).at(0).record);
    EXPECT_EQ(asked.u(2), kTract);
    EXPECT_EQ(asked.u(3), ycLeaseMgrSelectedUnit());
    EXPECT_EQ(ycLeaseMgrSelectedUnit(), kTract | 27u << 6);

    press(YLM_PAGE_PRICE, GUI_DIALOG_OK);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_NAME));
    ycEditTextSetText(ycGUIWidgetFind("lease_name_field", nullptr), "Dock");
    press(YLM_PAGE_NAME, GUI_DIALOG_OK);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_AGREEMENT));
    press(YLM_PAGE_AGREEMENT, GUI_DIALOG_OK);
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_MEMBERSHIP));
    EXPECT_EQ(ycRadioButtonGetState(ycGUIWidgetFind("lease_member_current", nullptr)), 1u);
    ycLeaseMgrShowPage(YLM_PAGE_MEMBERSHIP, 0);

    // A wrong security password: the page again with the server's text; the right one processes.
    ycLeaseMgrShowPage(YLM_PAGE_SECURITY, 1);
    ycGUIWidget_t *field = ycGUIWidgetFind("lease_security_field", nullptr);
    ycEditTextSetText(field, "wrong");
    press(YLM_PAGE_SECURITY, GUI_DIALOG_OK);
    ycGUIWidget_t *alert = ycGUIWidgetFind("alert", nullptr);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(alert)) << "the refusal was not shown";
    ycDialogClickButton(alert, GUI_DIALOG_OK);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_SECURITY));
    EXPECT_STREQ(ycEditTextGetText(field), "");
    ycEditTextSetText(field, "annsec");
    press(YLM_PAGE_SECURITY, GUI_DIALOG_OK);
    EXPECT_STREQ(ycEditTextGetText(field), "");
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    ASSERT_TRUE(drainUntil([] { return ycLeaseMgrPageShown(YLM_PAGE_SUCCESS); }));
    ypRec lease(113, set.app->framesOf(113).at(0).record);
    EXPECT_EQ(lease.u(3), kTract | 27u << 6);
    EXPECT_EQ(lease.s(6), "Dock");
    EXPECT_EQ(lease.u(11), 35u);
    std::string doc = ycLeaseMgrSuccessText();
    EXPECT_NE(doc.find("\n\n\tDock\n\n"), std::string::npos);
    EXPECT_NE(doc.find("US $ 35.00/month "), std::string::npos);
    EXPECT_NE(doc.find("\n\n\tann@example.org\n\n"), std::string::npos);
    EXPECT_EQ(dir.read("run/SuccessLease.doc"), doc);
    EXPECT_EQ(dir.read("world.log").find("annsec"), std::string::npos);   // never logged
    press(YLM_PAGE_SUCCESS, GUI_DIALOG_CANCEL);   // Exit Leasing
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
    EXPECT_FALSE(dir.exists("run/SuccessLease.doc"));
}

// The processing page ends by what the App Server says: a unit check that finds the unit leased
// by another party meanwhile, a lease refused for a member who is not a leasing member, and the
// App Server gone before it answered. (One member per server: each case runs in its own test.)
class LeaseMgrNetEndTest : public LeaseMgrNetTest, public ::testing::WithParamInterface<int> {
};

TEST_P(LeaseMgrNetEndTest, ProcessingEndsOnItsPage)
{
    const int how = GetParam();   // 0 taken, 1 not a leasing member, 2 App Server gone
    const int page = how == 0 ? YLM_PAGE_TAKEN : how == 1 ? YLM_PAGE_FAILED : YLM_PAGE_CONNLOST;
    if (how == 1)
        login("bob", "bobpw");
    else
        login("ann", "annpw");
    toStep1();
    clickToPrice();
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PRICE));
    if (how == 0) {
        ylwMsgSLL_t leased = {0, (int32_t)ycLeaseMgrSelectedUnit(), 0x2000};
        set.app->replyWith(120, 121, ypBytes((uint8_t *)&leased, (uint8_t *)&leased + sizeof leased));
    } else if (how == 2) {
        set.app->noReply(120);
    }
    ycLeaseMgrProcessLease();
    ASSERT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    if (how == 2) {
        ASSERT_TRUE(set.app->waitFor(120, 1));
        set.app->dropConnections();
    }
    ASSERT_TRUE(drainUntil([&] { return ycLeaseMgrPageShown(page) != 0; }));
    if (how != 2) {   // the lost-connection page shows over whatever page is up
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    }
    EXPECT_EQ(set.app->framesOf(113).size(), how == 1 ? 1u : 0u);
    press(page, page == YLM_PAGE_CONNLOST ? GUI_DIALOG_OK : GUI_DIALOG_CANCEL);   // Exit Leasing
    EXPECT_EQ(ycLeaseMgrRunning(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, LeaseMgrNetEndTest, ::testing::Values(0, 1, 2));

TEST_F(LeaseMgrNetTest, APriceRefusedForTheAccountShowsNoAccountInformation)
{
    login("ann", "annpw");
    toStep1();
    ylwMsgSLL_t refused = {0, -4, 0};
    set.app->replyWith(111, 112, ypBytes((uint8_t *)&refused, (uint8_t *)&refused + sizeof refused));
    clickToPrice();
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_PRICE));
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_NO_PRICE));
    EXPECT_EQ(ylwTestHud(), "No account information|-");
    press(YLM_PAGE_NO_PRICE, GUI_DIALOG_OK);
    EXPECT_EQ(ycLeaseMgrState(), 2);
}

} // namespace
