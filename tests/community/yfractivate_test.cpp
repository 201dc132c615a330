// Friends activation and handlers: records from a forged second user reach the handlers as the
// dispatcher hands them over; the clock is the platform's manual one, the chat channels go to
// recorders, the friends dialogs are read from their model; the scene manager holds real scenes and
// the user's position camera is a real one, so moves and flights are read from it and from the
// movements. The peer transfer the handlers start is followed over loopback in yfpeer_net_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "client/web/ycurlhist.h"
#include "community/avatars/ycavatar.h"
#include "client/web/ycweblib.h"
#include "community/chat/ychatsession.h"
#include "community/chat/ycchatwin.h"
#include "community/account/yclogin.h"
#include "community/friends/yfpeer.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycomm.h"
#include "tests/community/yftest_support.h"
#include "tests/support/ytestsupport.h"
#include "world/ycscenemgr.h"
#include "world/ygobject.h"

namespace {

std::vector<std::string> s_calls;
int s_lastDialog;   // the id of the last friends dialog taken into s_calls
std::vector<std::pair<int, int>> s_chatSent;   // channel, id

void s_Call(const std::string &what)
{
    s_calls.push_back(what);
}

// The friends dialogs opened since the last look join the calls: a notice as "notice CAPTION: TEXT",
// a received message's as "dialog KIND NAME: TEXT".
const std::vector<std::string> &s_Seen(void)
{
    for (int i = 0; i < yfrDialogCount(); i++) {
        const yfrDialog_t *d = yfrDialogAt(i);
        if (d->id <= s_lastDialog)
            continue;
        s_lastDialog = d->id;
        if (d->resource == YFR_DLG_NOTICE && d->kind == 0)
            s_Call(std::string("notice ") + d->caption + ": " + d->text);
        else
            s_Call("dialog " + std::to_string(d->kind) + " " + d->name + ": " + d->text);
    }
    return s_calls;
}

int s_ChatSend(int channel, int32_t, int, int msgId, const void *)
{
    s_chatSent.push_back({channel, msgId});
    return 0;
}

// Chat channels the real join opens.
std::vector<std::string> s_opened;

int s_ChatOpen(int channel, const char *host, int port, int, uint32_t)
{
    s_opened.push_back(std::to_string(channel) + " " + host + ":" + std::to_string(port));
    return 0;
}

// The page viewer library's side of the binding: what it is asked to fetch and show.
int s_ViewerFetch(const char *url, ...)
{
    s_Call("fetch " + std::string(url));
    return 0;
}

void s_InstallViewer(void)
{
    ycWebLibImports_t imp = {};
    imp.ywFetchUrl = s_ViewerFetch;
    imp.ywShowPage = [] { return s_Call("show"), 0; };
    ycWebLibSetImports(&imp);
}

} // namespace

class FriendsActivationTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        yfrDialogReset();
        s_lastDialog = 0;
        s_calls.clear();
        s_chatSent.clear();
        plClockSetManual(1, 5000);
        ycLoginSession.avatar = 3;
        // The user stands at x 10 in the world scene; the avatar layer moves the user as the program's does.
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        empty = ygCreateObject("scene(131072)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(world);
        ycSceneMgrAddScene(empty);
        ycSceneMgrSetCurrentScene(world);
        position = ygCamera{};
        position.x = 10;
        ycUserData.positionCamera = &position;
        s_InstallViewer();
        ASSERT_EQ(yfrInit(), 0);
        start();
        ychReset();
        ASSERT_EQ(ychInit(), 0);   // the chat formats, the ping answer's among them
        // Chat's channels go to recorders; its window's model starts empty.
        s_opened.clear();
        ychSetTransport(s_ChatSend, s_ChatOpen, [](int) { return 0; });
        ycChatWindowReset();
        add("Bob", YF_REACHABLE, "10.0.0.2");
        add("Dee", YF_ONLINE, "");
        yfrListAdd("Bob");
        yfrListAdd("Dee");
        sent.clear();
    }
    void TearDown() override
    {
        ychSetTransport(nullptr, nullptr, nullptr);
        ychDestroy();
        ycStopNavigation();
        ycUserData.positionCamera = nullptr;
        ycSceneMgrSetCurrentScene(nullptr);
        ycSceneMgrRemoveScene(empty);
        ycSceneMgrRemoveScene(world);
        ygReleaseObject(empty);
        ygReleaseObject(world);
        ycWebLibSetImports(nullptr);
        plClockSetManual(0, 0);
        ycLoginSession = ycLoginSession_t{};
        yfrClearList();
        yfrDialogReset();
        FriendsTest::TearDown();
    }
    ygObject_t *world = nullptr, *empty = nullptr;
    ygCamera position = {};
    static yfStatus_t status(const char *from, uint32_t code, const char *text = "")
    {
        yfStatus_t s = {};
        strcpy(s.recipient, "Ann");
        strcpy(s.sender, from);
        strcpy(s.host, "10.0.0.2");
        s.code = code;
        s.x = 77;
        strcpy(s.text, text);
        return s;
    }
    static yfLeaderCmd_t leader(const char *from, uint32_t command, const char *url = "")
    {
        yfLeaderCmd_t c = {};
        strcpy(c.sender, from);
        c.command = command;
        strcpy(c.room, "Lobby");
        c.roomNumber = 4;
        strcpy(c.address, "10.9.9.9:7000");
        strcpy(c.url, url);
        return c;
    }
    static yfFriendMsg_t message(const char *from, uint32_t kind, const char *text = "", const char *text2 = "")
    {
        yfFriendMsg_t m = {};
        m.kind = kind;
        strcpy(m.sender, from);
        strcpy(m.recipient, "Ann");
        strcpy(m.text, text);
        strcpy(m.text2, text2);
        return m;
    }
    template <typename T> static int deliver(int (*proc)(int, int32_t, int, void *, int), T rec, int channel = 10)
    {
        return proc(channel, 0, 0, &rec, (int)sizeof rec);
    }
};

TEST_F(FriendsActivationTest, PositionStatusOnlyMovesTheFriend)
{
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_POSITION));
    EXPECT_TRUE(s_Seen().empty());
    ycChatMember_t info[YF_INFO_MAX];
    ASSERT_EQ(yfGetFriendInfo(info, 0, "Bob"), 1);
    EXPECT_EQ(info[0].x, 77);
    EXPECT_EQ(yfGetFriendFlags("Bob") & ~(YF_RECEIVING | YF_SENDING), YF_REACHABLE);
}

TEST_F(FriendsActivationTest, GoodbyeWithBit31ClosesOnlyTheSession)
{
    yfGoodbye_t g = {};
    strcpy(g.sender, "Bob");
    g.flags = 1u << 31;
    deliver(yfrGoodbyeProc, g);
    EXPECT_EQ(yfGetFriendFlags("Bob") & (YF_ONLINE | YF_SESSION), YF_ONLINE);
    g.flags = 0;
    deliver(yfrGoodbyeProc, g);
    EXPECT_EQ(yfGetFriendFlags("Bob") & (YF_ONLINE | YF_SESSION), 0u);
}

// The chat window draws a member who is a friend on line in the friends' blue: a friend's arrival
// in the list, his greeting, his goodbye and his deletion each redraw it as they redraw the friends
// window (so a member made a friend in the room turns blue at once, not at the next redraw).
TEST_F(FriendsActivationTest, FriendChangesRedrawTheChatWindow)
{
    static int redrawn;
    redrawn = 0;
    ycChatView_t v = {};
    v.refresh = [] { redrawn++; };
    ycChatSetView(&v);
    yfFriendsListResp_t list = {};
    list.flags = YF_ONLINE;
    strcpy(list.name, "Cy");
    strcpy(list.host, "10.0.0.3");
    yfHello_t hello = {};
    strcpy(hello.sender, "Cy");
    strcpy(hello.host, "10.0.0.3");
    yfGoodbye_t bye = {};
    strcpy(bye.sender, "Cy");
    const std::function<void()> steps[] = {
        [&] { deliver(yfrFriendsListRespProc, list); },
        [&] { deliver(yfrHelloProc, hello); },
        [&] { deliver(yfrGoodbyeProc, bye); },
        [&] { yfrDeleteFriend("Cy"); },
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const int before = redrawn;
        steps[i]();
        EXPECT_GT(redrawn, before) << "step " << i;
    }
    ycChatSetView(nullptr);
}

// A friend whose client ends without its own goodbye is taken off line by the server's: whether
// the user was Being him, or he followed the user, the lead ends with him, so the user is not left
// following (or leading) someone gone, with leasing off until the program ends.
TEST_F(FriendsActivationTest, AGoodbyeOffLineEndsTheLeadEitherWay)
{
    yfGoodbye_t g = {};
    strcpy(g.sender, "Bob");
    ASSERT_EQ(yfSetFriendState(YF_ST_FOLLOW, "Bob", nullptr, nullptr), 0);
    yfrSetBeing(1);
    deliver(yfrGoodbyeProc, g);
    EXPECT_EQ(yfIsFollowing(), 0);
    EXPECT_EQ(yfrIsBeing(), 0);

    add("Bob", YF_REACHABLE, "10.0.0.2");
    ASSERT_EQ(yfSetFriendState(YF_ST_FOLLOWED, "Bob", nullptr, nullptr), 0);
    ASSERT_EQ(yfIsLeading(), 1);
    deliver(yfrGoodbyeProc, g);
    EXPECT_EQ(yfIsLeading(), 0);
    // Back on line and greeting the user again, he is a friend like any other.
    ASSERT_EQ(yfSetFriendState(YF_ST_ONLINE, "Bob", "10.0.0.2", nullptr), 0);
    EXPECT_EQ(yfGetFriendFlags("Bob") & (YF_FOLLOWS_USER | YF_USER_FOLLOWS), 0u);
}

// Deleting a friend the user leads or follows ends that first, as Stop does: the friend is told (a
// Be ends as a Be), and then the list change goes out.
TEST_F(FriendsActivationTest, DeletingAFriendEndsTheLeadFirst)
{
    struct {
        int state, being;
        uint32_t code;
        const char *text;
    } rows[] = {{YF_ST_FOLLOWED, 0, YF_ST_UNFOLLOW, ""}, {YF_ST_FOLLOW, 0, YF_ST_UNFOLLOWED, ""},
                {YF_ST_FOLLOW, 1, YF_ST_UNFOLLOWED, "Be"}};
    for (auto &r : rows) {
        SCOPED_TRACE(r.code);
        add("Bob", YF_REACHABLE, "10.0.0.2");
        yfrListAdd("Bob");
        ASSERT_EQ(yfSetFriendState(r.state, "Bob", nullptr, nullptr), 0);
        yfrSetBeing(r.being);
        sent.clear();
        yfrDeleteFriend("Bob");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].msgId, YF_MSG_STATUS);
        EXPECT_EQ(sent[0].as<yfStatus_t>().code, r.code);
        EXPECT_STREQ(sent[0].as<yfStatus_t>().text, r.text);
        EXPECT_EQ(sent[1].msgId, YF_MSG_LIST_CHANGE);
        EXPECT_EQ(yfIsFriend("Bob"), 0);
        EXPECT_EQ(yfIsLeading() + yfIsFollowing(), 0);
        EXPECT_EQ(yfrIsBeing(), 0);
    }
    // A friend with no lead is only deleted.
    add("Bob", YF_REACHABLE, "10.0.0.2");
    sent.clear();
    yfrDeleteFriend("Bob");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgId, YF_MSG_LIST_CHANGE);
}

// Leader commands: nothing from a friend not followed or off the App Server; once the user follows
// (after its own Follow request was granted), the commands run, for web pages and the world's own
// pages only.
TEST_F(FriendsActivationTest, LeaderCommandsOnlyFromTheFollowedFriend)
{
    deliver(yfrLeaderCommandProc, leader("Bob", YF_LC_FETCH_SHOW, "http://a.example/"));
    deliver(yfrLeaderPositionProc, yfLeaderPos_t{"Bob", 5, 6, 7, 1, 2, 3, "Ann", ""});
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_FOLLOW));   // forged: nobody asked
    deliver(yfrLeaderCommandProc, leader("Bob", YF_LC_FETCH_SHOW, "http://a.example/"));
    EXPECT_TRUE(s_Seen().empty());
    EXPECT_FALSE(yfGetFriendFlags("Bob") & YF_USER_FOLLOWS);

    ASSERT_EQ(yfSendFriendMessage("", YF_KIND_FOLLOW, "Bob"), 0);
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_FOLLOW));
    ASSERT_TRUE(yfGetFriendFlags("Bob") & YF_USER_FOLLOWS);
    deliver(yfrLeaderCommandProc, leader("Bob", YF_LC_FETCH_SHOW, "http://a.example/"), 3);   // chat channel
    EXPECT_TRUE(s_Seen().empty());

    // The world's own pages, which its signs open: a leader's click on a sign sends one.
    ScratchDir world;
    world.write("pages/library.html", "<title>Library</title>");
    world.write("secret.txt", "not a page");
    struct {
        uint32_t command;
        std::string url;
        std::vector<std::string> calls;
    } rows[] = {
        {YF_LC_FETCH, "https://a.example/x", {"fetch https://a.example/x"}},
        {YF_LC_FETCH_SHOW, "http://a.example/", {"fetch http://a.example/", "show"}},
        {YF_LC_VISITED, "http://b.example/", {"fetch http://b.example/", "show"}},
        {YF_LC_FETCH, "file:pages/library.html", {"fetch file:pages/library.html"}},
        {YF_LC_VISITED, "file:pages/library.html", {"fetch file:pages/library.html", "show"}},
        {YF_LC_FETCH_SHOW, "file:pages/missing.html", {}},
        {YF_LC_FETCH_SHOW, "file:pages/../secret.txt", {}},
        {YF_LC_FETCH_SHOW, "file://" + world.file("secret.txt"), {}},
        {YF_LC_FETCH, "file:///etc/passwd", {}},
        {YF_LC_FETCH_SHOW, "javascript:alert(1)", {}},
        {YF_LC_VISITED, "not a url", {}},
        {YF_LC_SHOW_VIEWER, "", {"show"}},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.command) + " " + r.url);
        s_Seen();
        s_Seen();
    s_calls.clear();
        deliver(yfrLeaderCommandProc, leader("Bob", r.command, r.url.c_str()));
        EXPECT_EQ(s_Seen(), r.calls);
        // A visited page becomes the URL history's current one.
        if (r.command == YF_LC_VISITED && !r.calls.empty()) {
            ASSERT_TRUE(ycUrlHistoryCurrent());
            EXPECT_STREQ(ycUrlHistoryCurrent()->url, r.url.c_str());
        }
    }
    s_Seen();
    s_calls.clear();
    const ycCommState_t kept = ycCommState;
    ycCommState.memberId = 1001, ycCommState.personalityId = 2001;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
    deliver(yfrLeaderCommandProc, leader("Bob", YF_LC_JOIN_ROOM));
    ycCommState = kept;
    EXPECT_EQ(s_opened, (std::vector<std::string>{"3 10.9.9.9:7000"}));   // the leader's chat server
    EXPECT_FALSE(ycIsNavigating());
    deliver(yfrLeaderPositionProc, yfLeaderPos_t{"Bob", 5, 6, 7, 1, 2, 3, "Ann", ""});
    EXPECT_TRUE(s_Seen().empty());
    // The user's camera sets off for the leader's place.
    EXPECT_TRUE(ycIsFlying());
    EXPECT_TRUE(yfGetFriendFlags("Bob") & YF_LEADER_POS);
}

// A follower joins the leader's room at the chat server the leader names, the common room of the
// leader's area (255) too, with the user's own name and ids; without a server named, the error
// line and no join.
TEST_F(FriendsActivationTest, TheLeadersRoomIsJoinedAtTheLeadersChatServer)
{
    const ycCommState_t kept = ycCommState;
    ycCommState.memberId = 1001;
    ycCommState.personalityId = 2001;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
    ASSERT_EQ(yfChangeRelation("Bob", YF_REL_FOLLOW, ""), 0);   // the Lead offer accepted

    yfLeaderCmd_t c = leader("Bob", YF_LC_JOIN_ROOM);
    c.roomNumber = 255;
    deliver(yfrLeaderCommandProc, c);
    EXPECT_EQ(s_Seen(), std::vector<std::string>{});
    EXPECT_EQ(s_opened, (std::vector<std::string>{"3 10.9.9.9:7000"}));
    EXPECT_EQ(s_chatSent, (std::vector<std::pair<int, int>>{{3, 13}}));
    ychSession_t session;
    ychGetSession(&session);
    EXPECT_EQ(session.state, YCH_JOINING);
    EXPECT_STREQ(session.join.room, "Lobby");
    EXPECT_STREQ(session.join.user, "Ann");
    EXPECT_EQ(session.join.number, 255u);
    EXPECT_EQ(session.join.memberId, 1001u);
    EXPECT_EQ(session.join.personalityId, 2001u);
    EXPECT_STREQ(session.address, "10.9.9.9:7000");

    s_opened.clear();
    s_chatSent.clear();
    c.address[0] = 0;
    deliver(yfrLeaderCommandProc, c);
    EXPECT_EQ(ycChatOutput().find("*** Error: Could not join chat room with leader."), 0u) << ycChatOutput();
    EXPECT_TRUE(s_opened.empty());
    EXPECT_TRUE(s_chatSent.empty());
    ycCommState = kept;
}

TEST_F(FriendsActivationTest, AcceptedLeadOfferLetsTheLeaderLead)
{
    ASSERT_EQ(yfChangeRelation("Bob", YF_REL_FOLLOW, ""), 0);   // the Lead offer accepted
    deliver(yfrLeaderCommandProc, leader("Bob", YF_LC_FETCH, "http://a.example/"));
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{"fetch http://a.example/"}));
}

TEST_F(FriendsActivationTest, GoToAnswerMovesOnlyAfterTheUsersRequest)
{
    // Bob answers from x 77: the user is put 30 units in front of Bob, facing Bob.
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_GOTO_ANSWER));
    EXPECT_TRUE(s_Seen().empty());
    EXPECT_EQ(position.x, 10);
    ASSERT_EQ(yfSendFriendMessage("", YF_KIND_GOTO, "Bob"), 0);
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_GOTO_ANSWER));
    EXPECT_TRUE(s_Seen().empty());
    EXPECT_NEAR(position.x, 107, 0.01);
    EXPECT_NEAR(position.heading, 180, 0.01);
    position.x = 10;
    deliver(yfrFriendStatusProc, status("Bob", YF_ST_GOTO_ANSWER));   // once per request
    EXPECT_EQ(position.x, 10);
}

TEST_F(FriendsActivationTest, AFileOfferKeepsItsSizeForTheDialogAndTheReceive)
{
    yfFriendMsg_t m = message("Bob", YF_KIND_FILE_OFFER, "", "C:\\docs\\plan.txt");
    m.number2 = 2500;
    deliver(yfrFriendMessageProc, m);
    // The offer dialog names the file and its size.
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{"dialog 5 Bob: Bob has offered to send you a file.\nFile: plan.txt   Size: 2.5 kB"}));
    uint32_t kept = 0;
    yfWithFriend("Bob", [&](yfFriend_t *f) {
        kept = f->offerSize;
        return 0;
    });
    EXPECT_EQ(kept, 2500u);
}

TEST_F(FriendsActivationTest, BeSetsBeingOnlyAfterTheUserAsked)
{
    deliver(yfrFriendMessageProc, message("Bob", YF_KIND_LEAD, "be"));
    EXPECT_FALSE(yfrIsBeing());
    EXPECT_TRUE(s_Seen().empty());
    ASSERT_EQ(yfSendFriendMessage("", YF_KIND_BE, "Bob"), 0);
    deliver(yfrFriendMessageProc, message("Bob", YF_KIND_LEAD, "Be"));
    EXPECT_TRUE(yfrIsBeing());
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{"dialog 4 Bob: You are allowed to Be Bob."}));
}

TEST_F(FriendsActivationTest, MessagesOpenTheDialogWithTheirText)
{
    deliver(yfrFriendMessageProc, message("Zed", YF_KIND_USER, "ignored", "hello there"));
    yfHeldMsg_t held = {"Bob", 1700000000, "while you were out"};
    deliver(yfrHeldMessageProc, held);
    deliver(yfrFriendMessageProc, message("Bob", YF_KIND_GOTO));
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{"dialog 2 Zed: hello there", "dialog 2 Bob: while you were out"}));
    ASSERT_EQ(sentOf(YF_MSG_STATUS).size(), 1u);   // the go-to answer
    EXPECT_EQ(sentOf(YF_MSG_STATUS)[0].as<yfStatus_t>().code, (uint32_t)YF_ST_GOTO_ANSWER);
}

TEST_F(FriendsActivationTest, PingAnsweredOnRouteOneAndToFriendsOnRouteTwo)
{
    ychSetTransport(s_ChatSend, nullptr, nullptr);
    ychPing_t p = {1234, 2, "Zed", "Ann", "10.0.0.9"};
    deliver(yfrPingProc, p);
    EXPECT_TRUE(sentOf(21).empty());
    p.route = 1;
    deliver(yfrPingProc, p, 3);
    EXPECT_EQ(s_chatSent, (std::vector<std::pair<int, int>>{{YC_CHAT_CHANNEL, 21}}));
    p.route = 2;
    strcpy(p.sender, "Bob");
    deliver(yfrPingProc, p);
    auto answers = sentOf(21);
    ASSERT_EQ(answers.size(), 1u);
    auto a = answers[0].as<ychPingResp_t>();
    EXPECT_EQ(a.time, 1234u);
    EXPECT_STREQ(a.answering, "Ann");
    EXPECT_STREQ(a.pinging, "Bob");
    // The pinger's host (Bob's), not the address the ping was sent to.
    EXPECT_STREQ(a.address, "10.0.0.2");
}

TEST_F(FriendsActivationTest, NoReportInTheEmptySceneAndTheFirstAfterItToAll)
{
    place("Bob", 900000, 0);   // far beyond the near distance
    ycCommFriendsDue = 4000;
    ycSceneMgrSetCurrentScene(empty);
    yfrSendPosition();
    EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());
    EXPECT_EQ(ycCommFriendsDue, 4000u);
    ycSceneMgrSetCurrentScene(world);
    yfrSendPosition();
    ASSERT_EQ(sentOf(YF_MSG_STATUS).size(), 1u);
    EXPECT_EQ(ycCommFriendsDue, 6000u);
    sent.clear();
    yfrSendPosition();   // unchanged: nothing
    position.x = 11;
    yfrSendPosition();   // changed, same scene, Bob far away: nothing
    EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());
}

// A login made while the world is not there yet (the empty scene): the friend listed on line and
// the greeting it sends get no status until the user stands somewhere; the first report then tells
// the real place and figure. A login made again at the same place reports it again at once.
TEST_F(FriendsActivationTest, AFriendHearsNoPlaceBeforeTheUsersFirstReport)
{
    const int32_t was = ycCommState.loginState;
    ycCommState.loginState = 2;   // a member's login: the avatar is the personality's
    position.y = 20;
    for (int login = 0; login < 2; login++) {
        SCOPED_TRACE(login);
        ycSceneMgrSetCurrentScene(login == 0 ? empty : world);
        yfDestroy();   // as the communication layer does before each activation
        ASSERT_EQ(yfrActivate(1001, 2001, "Ann"), 0);
        sent.clear();
        deliver(yfrFriendsListRespProc, yfFriendsListResp_t{YF_ONLINE, 0, "Bob", "10.0.0.2"});
        deliver(yfrFriendStatusProc, status("Bob", YF_ST_POSITION));
        ASSERT_EQ(sentOf(YF_MSG_HELLO).size(), 1u);
        yfHello_t hello = sentOf(YF_MSG_HELLO)[0].as<yfHello_t>();
        deliver(yfrHelloProc, hello, 0);
        EXPECT_EQ(yfGetFriendFlags("Bob") & YF_REACHABLE, YF_REACHABLE);
        EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());
        if (login == 0) {
            yfrSendPosition();
            EXPECT_TRUE(sentOf(YF_MSG_STATUS).empty());
            ycSceneMgrSetCurrentScene(world);
        }
        yfrSendPosition();
        auto statuses = sentOf(YF_MSG_STATUS);
        ASSERT_EQ(statuses.size(), 1u);
        yfStatus_t s = statuses[0].as<yfStatus_t>();
        EXPECT_STREQ(s.recipient, "Bob");
        EXPECT_EQ(s.x, 10);
        EXPECT_EQ(s.y, 20);
        EXPECT_EQ(s.avatar, 3u);
    }
    ycCommState.loginState = was;
}

TEST_F(FriendsActivationTest, FailedAvatarTransferShowsNoNotice)
{
    yfrSetCustomAvatarPath("/opt/yaro/Updates/Logos/Ann");
    ycLoginSession.avatar = 0;
    yfrMarkAvatarTransfer("/opt/yaro/Updates/Logos/Ann", "Bob");
    struct {
        char name[32];
        uint32_t code;
    } ctl = {"Bob", 6};
    deliver(yfrFileControlProc, ctl);
    EXPECT_TRUE(s_Seen().empty());
    yfrMarkAvatarTransfer("/home/ann/a.txt", "Bob");
    deliver(yfrFileControlProc, ctl);
    // The notice the user sees (looked at after the delivery); the control itself goes on to the send
    // (yfpeer_net_test.cpp follows it there).
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{
                            "notice Yaro Friends: The file transfer to Bob failed.\nPerhaps the user is behind a firewall."}));
}

TEST_F(FriendsActivationTest, AReceiveCutOffReachesItsDialogOnlyFromTheOwnQueue)
{
    // Bob's offer and first chunk: the "Receiving File" dialog.
    yfrIncoming_t offer = {};
    strcpy(offer.sender, "Bob");
    offer.kind = YF_KIND_FILE_OFFER;
    strcpy(offer.text, "C:\\plan.txt");
    offer.number2 = 8000;
    yfrDialogShowMessage(&offer);
    yfChunk_t chunk = {"Bob", YF_CHUNK_FIRST, 0, {}};
    yfrDialogFileData(7, &chunk, (int)sizeof chunk);
    ASSERT_EQ(yfrDialogCount(), 2);
    const yfrDialog_t *d = yfrDialogAt(1);
    ASSERT_STREQ(d->caption, "Receiving File");
    struct {
        char name[32];
        uint32_t code;
    } ctl = {"Bob", YF_CTL_RECEIVE_CUT};
    // From a peer's channel: nothing, and never to a send thread.
    deliver(yfrFileControlProc, ctl, 24);
    EXPECT_STREQ(d->status, "0 kB at 0 kB/sec");
    // Posted by the receive itself.
    deliver(yfrFileControlProc, ctl, 0);
    EXPECT_STREQ(d->status, "Transfer Cut Off");
    for (const std::string &c : s_Seen())
        EXPECT_EQ(c.find("ack"), std::string::npos) << c;
    yfrDialogReset();
}

TEST_F(FriendsActivationTest, FriendListAnswerAndTheWindowList)
{
    yfFriendsListResp_t r = {YF_NOT_FOUND, 17, "Nobody", ""};
    deliver(yfrFriendsListRespProc, r);
    EXPECT_EQ(s_Seen(), (std::vector<std::string>{"notice Yaro Friends: Yaro user \"Nobody\" not found."}));
    EXPECT_EQ(yfIsFriend("Nobody"), 0);
    yfrClearList();
    char name[8];
    for (int i = 0; i < 21; i++) {
        snprintf(name, sizeof name, "F%02d", 20 - i);
        yfFriendsListResp_t f = {YF_ONLINE, 0, "", "10.0.0.5"};
        strcpy(f.name, name);
        deliver(yfrFriendsListRespProc, f);
    }
    EXPECT_EQ(yfIsFriend("F00"), 1);   // the 21st is kept by the protocol
    EXPECT_EQ(yfrListCount(), YFR_LIST_MAX);
    EXPECT_EQ(yfrListFind("F00"), -1);   // but not shown
    EXPECT_STREQ(yfrListName(0), "F01");
    EXPECT_STREQ(yfrListName(19), "F20");
}

// The friends window's top line is the whole personality name, cut only at the field's 31
// characters (a guest's is "not assigned").
TEST_F(FriendsActivationTest, TheUserNameIsTheWholePersonalityName)
{
    yfrActivate(1001, 2001, "not assigned");
    EXPECT_STREQ(yfrUserName(), "not assigned");
    std::string longest(YF_NAME_LEN - 1, 'n');
    yfrActivate(1001, 2001, (longest + "xyz").c_str());
    EXPECT_EQ(std::string(yfrUserName()), longest);
}
