// The login manager against the loopback App Server: guest, member and automatic login, logout,
// the stored logins they leave, the texts of failures, event reports 108 and what the log holds.
// The dialog and the alerts show in a started GUI over the software device; the test takes each
// as the user would see and close it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/ycconfig.h"
#include "community/account/yclogin.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"
#include "tests/community/ycalert_support.h"
#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"

namespace {


class LoginNetTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        plDrawProfileDefault(&profile);
        plDrawSetProfile(&profile);
        ASSERT_EQ(Y3D_Init(0), Y3D_OK);
        window = plPresenterCreateHeadless(10, 20, 640, 480);
        ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 0, 0, 0), Y3D_OK);
        ycTimerInit();
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        plStoreSetUserDir(dir.file("user").c_str());
        plKeyringSetEnabled(0);
        ASSERT_NO_FATAL_FAILURE(yfStartLoopback(set, dir.path()));
        memset(&ycCommState, 0, sizeof ycCommState);
        memset(&ycLoginSession, 0, sizeof ycLoginSession);
        ycCommState.loginState = -1;
        ycCommSetConnState(YC_CONN_UP);
        // The peer listen channel the friends a member login starts need.
        ASSERT_EQ(ymOpenListenChannel(YC_LISTEN_CHANNEL, 2, 0, host, &listenPort), YM_OK);
        ASSERT_EQ(ycLoginMgrInit(), 0);
    }
    void TearDown() override
    {
        yfrClearList();
        ychDestroy();
        yfDestroy();
        ycLoginDialogDestroy();
        ycGUIDestroy();
        ygFontFreeAll();   // the cached fonts' textures go with the device
        ycTimerDestroy();
        Y3D_Close();
        plPresenterDestroy(window);
        plDrawSetProfile(nullptr);
        ycCommSetConnState(0);
        memset(&ycCommState, 0, sizeof ycCommState);
        yuDestroy();
        set.stop();
        ymskDestroy();
        plKeyringSetEnabled(1);
        plStoreSetUserDir(nullptr);
        MsgLayerTest::TearDown();
    }
    // What the user has seen since the last look: the login dialog's mode each time it showed, and
    // the alerts ("title: text"); each is closed once seen, as the user would.
    void look()
    {
        std::string alert = ycTestTakeAlert();
        if (!alert.empty())
            seenAlerts.push_back(alert);
        if (ycLoginDialogIsShown()) {
            seenDialogs.push_back(ycLoginGetMode());
            ycLoginDialogDestroy();
        }
    }
    const std::vector<int> &dialogs() { return look(), seenDialogs; }
    const std::vector<std::string> &alerts() { return look(), seenAlerts; }
    void forget()
    {
        look();
        seenDialogs.clear();
        seenAlerts.clear();
    }
    std::string pref(const char *name)
    {
        char buf[256];
        return ycPrefsGetValue(name, buf, sizeof buf) ? std::string(buf) : std::string("<missing>");
    }
    std::string savedPassword(const char *login)
    {
        char pw[YC_LOGIN_PASSWORD_SIZE];
        int slot = ycLoginFindSlot(login);
        return slot && ycLoginReadPassword(slot, pw) ? std::string(pw) : std::string("<none>");
    }
    std::vector<uint32_t> eventKinds()
    {
        set.app->waitFor(108, 0, 0);
        std::vector<uint32_t> kinds;
        for (auto &f : set.app->framesOf(108))
            kinds.push_back(ypRec(108, f.record).u(1));
        return kinds;
    }
    // A login reply 79 with the given account (member id), result byte and report mode.
    static ypBytes reply79(uint32_t member, uint32_t result, uint32_t mode = 1)
    {
        return ypRec(79).set(0, member).set(3, result).set(6, mode).bytes();
    }
    ypServerSet set;
    plDrawProfile_t profile;
    plPresenter_t *window = nullptr;
    std::vector<int> seenDialogs;
    std::vector<std::string> seenAlerts;
    char host[16] = "";
    int listenPort = 0;
};

TEST_F(LoginNetTest, GuestLoginsKeepTheAnonymousAccountAndReconnectWithoutADialog)
{
    // First start: account 0 goes out; the server's new account is kept for the next guest login.
    set.app->replyWith(80, 79, reply79(0x80000123u, 0));
    ycLoginPrompt();
    ASSERT_EQ(set.app->framesOf(80).size(), 1u);
    EXPECT_EQ(ypRec(80, set.app->framesOf(80)[0].record).u(0), 0u);
    EXPECT_EQ(ycCommState.loginState, 1);
    EXPECT_EQ(ycCommState.memberId, 0u);
    EXPECT_STREQ(ycCommState.personalityName, "not assigned");
    EXPECT_EQ(pref("Last"), "0");
    EXPECT_EQ(pref("AnonAcctno"), std::to_string(0x80000123u));
    EXPECT_TRUE(dialogs().empty());

    // The channel opened again: a guest login under the kept account, still without a dialog.
    set.app->normal(80);
    ycCommState.loginState = -2;
    ycLoginAuto();
    ASSERT_TRUE(set.app->waitFor(80, 2));
    EXPECT_EQ(ypRec(80, set.app->framesOf(80)[1].record).u(0), 0x80000123u);
    EXPECT_EQ(ycCommState.loginState, 1);
    EXPECT_EQ(ycCommState.memberId, 0x80000123u);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(alerts().empty());
    // A member logged in is not replaced by a guest login.
    ycCommState.loginState = 2;
    EXPECT_NE(ycLoginGuest(), 0);
    EXPECT_EQ(set.app->framesOf(80).size(), 2u);
}

// A guest login the server refuses before any login is silent, but leaves the user with no login:
// it is tried again after 2 s, then 4 s, until the server lets the guest in. A login made another
// way meanwhile ends the tries.
TEST_F(LoginNetTest, AFailedFirstGuestLoginIsTriedAgainUntilOneGoesThrough)
{
    ManualClock clock;
    ycTimerInit();   // on the manual clock
    auto requests = [&] { return set.app->framesOf(80).size(); };
    auto after = [&](unsigned ms) {
        clock.advance(ms);
        ycTimerRunCallbacks();
        return requests();
    };
    set.app->replyWith(80, 79, reply79(0, 256 - 33));
    ycLoginPrompt();
    ASSERT_EQ(requests(), 1u);
    EXPECT_EQ(ycCommState.loginState, -1);
    EXPECT_EQ(after(1999), 1u);
    EXPECT_EQ(after(1), 2u);
    EXPECT_EQ(ycCommState.loginState, -1);
    set.app->normal(80);
    EXPECT_EQ(after(3999), 2u);
    EXPECT_EQ(after(1), 3u);
    EXPECT_EQ(ycCommState.loginState, 1);
    EXPECT_EQ(after(120000), 3u);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(alerts().empty());

    // Refused again after a reconnect; the member's own login comes first.
    set.app->replyWith(80, 79, reply79(0, 256 - 33));
    ycCommState.loginState = -2;
    ycLoginAuto();
    ASSERT_EQ(requests(), 4u);
    EXPECT_EQ(ycCommState.loginState, -2);
    set.app->normal(80);
    ASSERT_EQ(ycLoginMember("ann", "annpw", 1), 0);
    EXPECT_EQ(after(120000), 5u);
    EXPECT_EQ(ycCommState.loginState, 2);
}

TEST_F(LoginNetTest, FailuresShowTheirTextAndFallBack)
{
    ycLoginPrompt();   // guest first
    ASSERT_EQ(ycCommState.loginState, 1);

    // Empty fields: nothing is sent.
    EXPECT_NE(ycLoginMember("ann", "", 1), 0);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0], "Login Error: Please enter your login and password.");
    EXPECT_EQ(set.app->framesOf(80).size(), 1u);

    // Result byte 176 stands for -80; the dialog comes again and the client stays a guest.
    set.app->replyWith(80, 79, reply79(0, 176));
    EXPECT_EQ(ycLoginMember("ann", "annpw", 1), -80);
    EXPECT_EQ(alerts().back(), "Login Error: Error retrieving login and password information.");
    EXPECT_EQ(dialogs().back(), 1);
    set.app->normal(80);

    // No reply within the 10 s of the clock (more in AServerThatDoesNotAnswerGetsOneRequestPerClick).
    set.app->noReply(80);
    {
        ManualClock clock;
        std::atomic<int> result{99};
        std::thread t([&] { result = ycLoginMember("ann", "annpw", 1); });
        ASSERT_TRUE(clock.waitForWaiters(1));
        clock.advance(YU_WAIT_S * 1000);
        t.join();
        EXPECT_EQ(result.load(), YU_TIMEOUT);
    }
    EXPECT_EQ(alerts().back(), "Login Error: Unable to communicate with the Server.");
    EXPECT_EQ(ycLoginIsLeasingMember(), 0);
    set.app->normal(80);

    // Texts of a few codes, and the one for any other.
    EXPECT_STREQ(ycLoginResultText(-83), "This member is already logged in.");
    EXPECT_STREQ(ycLoginResultText(-1), "A request was unsuccessful.");
    EXPECT_STREQ(ycLoginResultText(-7), "An error occurred.");
    EXPECT_STREQ(ycLoginResultText(0), "An error occurred.");
}

// A request the server does not answer within its 10 s ends the click: no fall-back login (guest or
// the member before) and no login after a logout that got no answer. A second request would wait
// as long again, and a late answer to the first would be taken for the second's. The session stays
// as the last answered request left it.
TEST_F(LoginNetTest, AServerThatDoesNotAnswerGetsOneRequestPerClick)
{
    const struct {
        const char *name;
        int before;    // -1 no login yet, 1 guest, 2 member ann, -2 reconnected after ann's login
        int silent;    // the request id left unanswered
        size_t logouts, logins;   // requests the click sent
        int after;     // login state afterwards
        size_t dialogs, alerts;
    } cases[] = {
        {"first login", -1, 80, 0, 1, -1, 1, 1},
        {"guest to member", 1, 80, 0, 1, 1, 1, 1},
        {"member to member, the login unanswered", 2, 80, 1, 1, 0, 1, 1},
        {"member to member, the logout unanswered", 2, 78, 1, 0, 2, 1, 1},
        {"login again after a reconnect", -2, 80, 0, 1, -2, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Where the case starts from, with the server answering (the server acted on the requests
        // it left unanswered: the session it holds may differ from the client's).
        if (ycCommState.loginState >= 1)
            ycLoginLogout();
        ycCommState.loginState = -1;
        if (c.before == 1) {
            ASSERT_EQ(ycLoginGuest(), 0);
        }
        if (c.before == 2 || c.before == -2) {
            ASSERT_EQ(ycLoginMember("ann", "annpw", 1), 0);
        }
        if (c.before == -2)
            ycCommState.loginState = -2;
        size_t logouts = set.app->framesOf(78).size(), logins = set.app->framesOf(80).size();
        forget();

        set.app->noReply(c.silent);
        {
            ManualClock clock;
            std::thread t([&] {
                if (c.before == -2)
                    ycLoginAuto();
                else
                    ycLoginMember("bob", "bobpw", 1);
            });
            // The unanswered request is out (an answered one before it waits on the clock too).
            ASSERT_TRUE(set.app->waitFor(c.silent, (c.silent == 78 ? logouts : logins) + 1));
            ASSERT_TRUE(clock.waitForWaiters(1));
            clock.advance(YU_WAIT_S * 1000);
            t.join();
        }
        set.app->normal(c.silent);
        EXPECT_EQ(ycCommState.loginState, c.after);
        EXPECT_EQ(dialogs().size(), c.dialogs);
        ASSERT_EQ(alerts().size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(alerts().back(), "Login Error: Unable to communicate with the Server.");
        }
        // A later request answered on the same channel arrived after everything the click sent.
        uint32_t count = 0;
        ASSERT_NE(yuGetPersonalities(0, 0, &count, nullptr), YU_TIMEOUT);
        EXPECT_EQ(set.app->framesOf(78).size() - logouts, c.logouts);
        EXPECT_EQ(set.app->framesOf(80).size() - logins, c.logins);
    }
}

TEST_F(LoginNetTest, MemberLoginsStoreTheLoginAndAFailedSwitchKeepsTheMember)
{
    ycLoginPrompt();
    ASSERT_EQ(ycLoginMember("ann", "annpw", 1), 0);
    EXPECT_EQ(ycCommState.loginState, 2);
    EXPECT_STREQ(ycLoginSession.loginName, "ann");
    int slot = ycLoginFindSlot("ann");
    EXPECT_EQ(slot, 11);
    EXPECT_EQ(pref("Last"), "11");
    EXPECT_EQ(savedPassword("ann"), "annpw");
    EXPECT_TRUE(set.app->isLoggedIn(ycCommState.personalityName, ycCommState.memberId, ycCommState.personalityId));
    // Guest to member: the guest session's end and the member's start are reported (the reports
    // travel on after the login call returns: wait for them, bounded).
    ASSERT_TRUE(ymWaitFor([this] {
        std::vector<uint32_t> kinds = eventKinds();
        return !kinds.empty() && kinds.back() == (uint32_t)YC_LOGIN_EVENT_STARTED;
    }, 30));

    // A wrong password for bob while ann is logged in: ann is logged in again.
    uint32_t annMember = ycCommState.memberId;
    EXPECT_EQ(ycLoginMember("bob", "nope", 1), -82);
    EXPECT_EQ(alerts().back(), "Login Error: Password entered is not valid for this login.");
    EXPECT_EQ(ycCommState.loginState, 2);
    EXPECT_EQ(ycCommState.memberId, annMember);
    EXPECT_TRUE(set.app->isLoggedIn(ycCommState.personalityName, ycCommState.memberId, ycCommState.personalityId));
    EXPECT_EQ(ycLoginFindSlot("bob"), 0);

    // Ann again with "Save" unchecked: her saved password is erased. Member to member: the friends
    // window's list of the member before goes and friends start again for the new member.
    ASSERT_EQ(yfrListAdd("Zed"), 0);
    EXPECT_EQ(ycLoginMember("ann", "annpw", 0), 0);
    EXPECT_EQ(savedPassword("ann"), "<none>");
    EXPECT_EQ(ycLoginFindSlot("ann"), 11);
    EXPECT_EQ(yfrListFind("Zed"), -1);
    EXPECT_STREQ(yfrUserName(), ycCommState.personalityName);
    EXPECT_TRUE(yfActive());

    // Logout: kind 1 reported, the session cleared, the report mode kept; what the session had
    // open (here a friend's Lead offer) closes with it.
    yfrIncoming_t lead = {};
    strcpy(lead.sender, "Bob");
    lead.kind = YF_KIND_LEAD;
    yfrDialogShowMessage(&lead);
    ASSERT_EQ(yfrDialogCount(), 1);
    uint32_t mode = ycCommState.reportMode;
    size_t before = eventKinds().size();
    EXPECT_EQ(ycLoginLogout(), 1);
    EXPECT_EQ(yfrDialogCount(), 0);
    EXPECT_EQ(ycCommState.loginState, 0);
    EXPECT_EQ(ycCommState.memberId, 0u);
    EXPECT_STREQ(ycCommState.personalityName, "not assigned");
    EXPECT_EQ(ycCommState.reportMode, mode);
    // The switches' own start reports may still be on their way: the logout's end is the last
    // report once everything has arrived (reports travel in order on one channel).
    ASSERT_TRUE(ymWaitFor([&] {
        std::vector<uint32_t> kinds = eventKinds();
        return kinds.size() >= before + 1 && kinds.back() == (uint32_t)YC_LOGIN_EVENT_ENDED;
    }, 30));
}

TEST_F(LoginNetTest, ReconnectLogsTheMemberInAgainFromTheSessionThenFromTheStoredSlot)
{
    ycLoginPrompt();
    ASSERT_EQ(ycLoginMember("bob", "bobpw", 1), 0);
    ycCommState.loginState = -2;
    ycLoginAuto();
    EXPECT_EQ(ycCommState.loginState, 2);
    EXPECT_TRUE(dialogs().empty());
    // After a restart the session is empty: the stored slot (name, saved password, profile) is used.
    memset(&ycLoginSession, 0, sizeof ycLoginSession);
    ycLoginLogout();
    ycCommState.loginState = -2;
    ycLoginAuto();
    EXPECT_EQ(ycCommState.loginState, 2);
    EXPECT_STREQ(ycLoginSession.loginName, "bob");
    EXPECT_TRUE(dialogs().empty());
    // Without a saved password the dialog is shown.
    ycLoginLogout();
    ycLoginWritePassword(ycLoginFindSlot("bob"), "");
    memset(&ycLoginSession, 0, sizeof ycLoginSession);
    ycCommState.loginState = -2;
    ycLoginAuto();
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], 1);
    // With a stored member slot, the first login after connecting asks through the dialog.
    ycCommState.loginState = -1;
    ycLoginPrompt();
    EXPECT_EQ(dialogs().size(), 2u);
}

TEST_F(LoginNetTest, AWholeRunLeavesNoPasswordInTheLog)
{
    ylLogReset();
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(10, "ylerror.log"), 0);
    ycLoginPrompt();
    ASSERT_EQ(ycLoginMember("cy", "cypw", 1), 0);
    ycCommState.loginState = -2;
    ycLoginAuto();
    ASSERT_EQ(ycCommState.loginState, 2);
    EXPECT_EQ(ycLoginMember("cy", "cypwx", 1), -82);
    ycLoginDestroy();
    EXPECT_EQ(ycCommState.loginState, 0);
    std::string stored = pref("MemPassword11");
    ASSERT_GT(stored.size(), 1u);
    std::string text = log();
    EXPECT_FALSE(text.empty());
    for (const std::string &secret : {std::string("cypw"), stored, stored.substr(0, stored.size() - 1)})
        EXPECT_EQ(text.find(secret), std::string::npos);
    EXPECT_EQ(ycLoginSession.password[0], 0);
}

}  // namespace
