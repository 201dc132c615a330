// Account requests against the loopback App Server while their reply is held back: each kind waits
// on a worker thread while the main loop turns (the dispatcher's steps over a main window, counted
// by a callback of its own), ends with the result it has without the hold, and a request or a
// dialog click asked for meanwhile is refused without anything sent. Also what the login dialog's
// Login sends for the saved-password placeholder.
#include <chrono>
#include <functional>
#include <thread>

#include "client/shell/ycwindow.h"
#include "client/shell/ydispatch.h"
#include "platform/window/plwindow.h"
#include "tests/community/ycacctest_fixture.h"

namespace {

int s_turns;
std::function<void()> s_inTurn;   // what the user does during the first turn

std::function<void()> s_act;      // a request to make inside the next turn

// A callback of the main loop: counts its steps.
int s_Turn(void)
{
    if (s_turns++ == 0 && s_inTurn)
        s_inTurn();
    return 0;
}

// A callback of the main loop: makes the request waiting for a turn, inside that turn, as the
// program's menus, dialogs and connection callbacks do (the turns it makes while it waits are then
// nested ones, which rest no longer than a millisecond).
int s_Act(void)
{
    std::function<void()> act;
    act.swap(s_act);
    if (act)
        act();
    return 0;
}

class LoginRequestTest : public AcctTest {
protected:
    void SetUp() override
    {
        AcctTest::SetUp();
        if (HasFatalFailure())
            return;
        // The program's main loop: a main window and the dispatcher, which the requests turn.
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        main = plWindowCreate("Yaro", 320, 240, [](plWindow_t, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
        ASSERT_NE(main, 0u);
        ycPlatformSetMainWindow(main);
        ASSERT_EQ(ydDispatcherInit(), 0);
        ASSERT_EQ(ydDispatcherAddCallback(s_Turn), 0);
        ASSERT_EQ(ydDispatcherAddCallback(s_Act), 0);
        s_turns = 0;
        s_inTurn = nullptr;
        s_act = nullptr;
    }
    void TearDown() override
    {
        s_inTurn = nullptr;
        s_act = nullptr;
        ydDispatcherDestroy();
        ycPlatformSetMainWindow(0);
        if (main)
            plWindowDestroy(main);
        plWindowShutdown();
        AcctTest::TearDown();
    }
    // The login dialog's password field.
    std::string field() { return text("login_password"); }
    plWindow_t main = 0;
};

const uint32_t HOLD_MS = 600;

TEST_F(LoginRequestTest, EveryKindOfRequestTurnsTheMainLoopWhileItsReplyIsHeld)
{
    member("ann", "annpw");
    secrets.insert(secrets.end(), {"annsec", "4111222233334444"});
    ycAccountFields_t f = {"Ann", "", "Ames", "", "1 Dock Street", "Portland", "Maine", "04101", "", "USA",
                           "Work", "207", "555", "0123", "", "ann@example.org"};
    ycCardFields_t card = {"4111222233334444", "Visa", "07", "2031"};
    const struct {
        const char *what;
        int request;
        std::function<int()> act;
        int result;
        const char *alert = "";   // the last alert afterwards
    } cases[] = {
        {"personality list", 72, [] { uint32_t n = 0; return ycPersonalityRefresh(&n) == 0 ? (int)n : -1; }, 2},
        {"switch", 74, [] {
             ycPersonalitySwitch("Captain", 0);
             return strcmp(ycCommState.personalityName, "Captain");
         }, 0},
        {"create", 70, [] {
             ycPersonalityList[0] = ycPersonality_t{};
             snprintf(ycPersonalityList[0].name, 32, "Skipper");
             return ycPersonalitySave(0);
         }, 0},
        {"delete", 62, [] {
             ycPersonalitySwitch("Ann", 0);
             ycPersonalityDelete("Skipper");
             return ycPersonalityFind("Skipper", nullptr) ? 1 : 0;
         }, 0},
        {"verify", 66, [] { return ycLoginVerifySecurity("annsec"); }, 1},
        {"security password", 64, [] { return ycLoginChangeSecurity("annsec", "annsec", "annsec"); }, 0},
        {"password", 68, [] { return ycLoginChangePassword("annpw", "annpw", "annpw"); }, 0},
        {"account information", 60, [] {
             ycAccountShowInfo();
             return ycGUIWidgetIsShown(ycGUIWidgetFind("account_info", nullptr)) ? 0 : 1;
         }, 0},
        {"account save", 58, [&] { ycLoginSetPendingSecurity("annsec"); return ycAccountSaveInfo(&f); }, 0},
        {"upgrade", 56, [&] { return ycAccountUpgrade("annsec", "annsec", &f, &card); }, 0},
        {"credit card", 54, [&] { ycLoginSetPendingSecurity("annsec"); return ycAccountSaveCard(&card); }, 0},
        {"registration", 76, [] { return ycLoginRegister("dora", "dora@example.org", "dora@example.org", "Dora"); }, 0,
         "Yaro New Member Registration: A new password is currently being mailed to you at dora@example.org.  If "
         "this email address is incorrect, please contact a Yaro representative."},
        {"member login", 80, [] { return ycLoginMember("ann", "annpw", 1); }, 0},
        {"logout", 78, [] { return ycLoginLogout(); }, 1},
    };
    // The login dialog is built once before the turns are counted: its first showing loads the
    // interface's pictures, which on a loaded machine takes most of a held reply's time.
    ycLoginDialogShow(1);
    ycGUIWidgetShow(find("login"), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        takeAlert();
        g_acct.alerts.clear();
        s_turns = 0;
        size_t logins = requests(80);
        int refused = 0, dialogShown = 0;
        // Meanwhile the personality list is asked for, and the login dialog's Login is clicked.
        s_inTurn = [&] {
            uint32_t n = 0;
            refused = ycPersonalityRefresh(&n);
            ycLoginDialogShow(1);
            press("login", GUI_DIALOG_OK);
            dialogShown = shown("login");
            ycGUIWidgetShow(find("login"), 0);
        };
        set.app->delay(c.request, HOLD_MS);
        auto t0 = std::chrono::steady_clock::now();
        int result = -999;
        s_act = [&] { result = c.act(); };
        ydDispatcherStep();
        EXPECT_EQ(result, c.result) << lastAlert();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        set.app->normal(c.request);
        EXPECT_EQ(lastAlert(), c.alert);
        EXPECT_GE(ms, HOLD_MS * 0.9);
        // Turns went on for as long as the reply was held: one every few milliseconds.
        EXPECT_GE(s_turns, 10);
        EXPECT_EQ(refused, YC_REQUEST_BUSY);
        EXPECT_TRUE(dialogShown);
        EXPECT_FALSE(ycLoginRequestPending());
        // The refused Login sent nothing.
        if (c.request != 80) {
            EXPECT_EQ(requests(80), logins);
        }
    }
    EXPECT_EQ(ycCommState.loginState, 0);
}

// The connection comes back while a request waits for its reply: the login it calls for is made
// once the request has ended, and made once.
TEST_F(LoginRequestTest, AReconnectWhileARequestWaitsLogsInOnceTheRequestEnds)
{
    member("ann", "annpw");
    const size_t logins = requests(80);
    // The connection comes back during the first turn of the held request (the login above may
    // have turned already: the count starts again here).
    static int reconnected;
    reconnected = 0;
    s_turns = 0;
    s_inTurn = [] {
        ycCommState.loginState = -2;
        ycLoginAuto();
        EXPECT_EQ(ycCommState.loginState, -2);   // not while the request waits
        reconnected = 1;
    };
    set.app->delay(66, HOLD_MS);
    EXPECT_EQ(ycLoginVerifySecurity("annsec"), 1);
    set.app->normal(66);
    ASSERT_EQ(reconnected, 1);
    EXPECT_FALSE(ycLoginRequestPending());
    EXPECT_EQ(requests(80), logins + 1);
    EXPECT_EQ(ycCommState.loginState, 2);
    // A later request ends without another login.
    EXPECT_EQ(ycLoginVerifySecurity("annsec"), 1);
    EXPECT_EQ(requests(80), logins + 1);
}

// A saved password is never put into the field: the placeholder stands for it and is sent as the
// saved password while the name is that login's; a typed password replaces it; for another login
// the placeholder is no password.
TEST_F(LoginRequestTest, ThePlaceholderSendsTheSavedPasswordAndATypedOneReplacesIt)
{
    secrets.insert(secrets.end(), {"bobpw", "wrongpw"});
    ycLoginStoreNew("bob", "bobpw", 1);
    struct {
        const char *name;
        const char *typed;   // null: the field untouched
        const char *sent;    // null: nothing sent
        int result;
    } cases[] = {
        {"bob", nullptr, "bobpw", 0},
        {"bob", "wrongpw", "wrongpw", -82},
        {"cy", nullptr, nullptr, -37},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.typed ? c.typed : "untouched"));
        ycCommState.loginState = 1;
        ycLoginSetLastSlot(ycLoginFindSlot("bob"));   // a guest login makes it 0
        ycLoginDialogShow(1);
        ASSERT_TRUE(shown("login"));
        ASSERT_EQ(field().size(), 8u);
        ycComboSetText(find("login_name"), c.name);
        if (c.typed)
            type("login_password", c.typed);
        size_t before = requests(80);
        press("login", GUI_DIALOG_OK);
        if (c.result == 0) {
            EXPECT_EQ(field(), "");
        } else {
            // Refused: the dialog comes again as the stored logins fill it, never with what was typed.
            EXPECT_TRUE(shown("login"));
            EXPECT_EQ(field().size(), 8u);
            EXPECT_EQ(field().find(c.typed ? c.typed : "bobpw"), std::string::npos);
        }
        if (c.sent) {
            ASSERT_EQ(requests(80), before + 1 + (c.result != 0));   // a refused login falls back to a guest login
            EXPECT_EQ(ypRec(80, set.app->framesOf(80)[before].record).s(2), c.sent);
        } else {
            EXPECT_EQ(requests(80), before);
            EXPECT_EQ(lastAlert(), "Login Error: Please enter your login and password.");
        }
        EXPECT_EQ(ycCommState.loginState, c.result == 0 ? 2 : 1);
        // The saved password is as it was.
        char saved[YC_LOGIN_PASSWORD_SIZE];
        ASSERT_TRUE(ycLoginReadPassword(ycLoginFindSlot("bob"), saved));
        EXPECT_STREQ(saved, "bobpw");
        ycLoginWipe(saved, sizeof saved);
        if (ycCommState.loginState == 2) {
            ASSERT_EQ(ycLoginLogout(), 1);
        }
        ycGUIWidgetShow(find("login"), 0);
    }
}

}  // namespace
