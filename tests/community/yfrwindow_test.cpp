// Friends window model: the "Friend" menu's enable matrix, the buttons, and the commands on the
// selection, with their real neighbours: the avatar layer's go-to, the window layer's double for
// the Yes/No box and the open-file chooser, and the friends protocol's file offer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include <string>
#include <vector>

#include "client/shell/ycevent.h"
#include "client/shell/ycfiledlg.h"
#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrwindow.h"
#include "platform/window/plchooser.h"
#include "platform/window/plkey.h"
#include "platform/window/plwindow.h"
#include "tests/community/yftest_support.h"

class FriendsWindowTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        plWindowDoubleSetMessageBoxAnswer(PL_IDYES);
        yfrDialogReset();
        start();
        sent.clear();
    }
    void TearDown() override
    {
        plChooserAnswer(nullptr);
        pollChooser();
        plWindowShutdown();
        yfrWinClearSelection();
        yfrDialogReset();
        yfrClearList();
        yfrSetBeing(0);
        FriendsTest::TearDown();
    }
    void friendOf(const char *name, uint32_t flags)
    {
        add(name, flags, (flags & YF_SESSION) ? "10.0.0.2" : "");
        yfrListAdd(name);
    }
    // Answers the open-file chooser with a file of the scratch folder (made there), as the user would.
    std::string choose(const char *name)
    {
        dir.write(name, "a plan");
        EXPECT_EQ(plChooserIsShown(), 1);
        EXPECT_EQ(plChooserAnswer(dir.file(name).c_str()), 1);
        pollChooser();
        return dir.file(name);
    }
    // The frame's turn with a chooser open: its answer handed over, the frame free again.
    static void pollChooser()
    {
        if (ycPollFileDialog())
            ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
    }
    // The file offers and go-to requests sent to friends, as "<kind> <recipient> <path>".
    std::vector<std::string> offersAndGoTos() const
    {
        std::vector<std::string> out;
        for (const yfSent &m : sentOf(YF_MSG_FRIEND)) {
            yfFriendMsg_t f = m.as<yfFriendMsg_t>();
            if (f.kind == YF_KIND_FILE_OFFER)
                out.push_back(std::string("offer ") + f.recipient + " " + f.text2);
            else if (f.kind == YF_KIND_GOTO)
                out.push_back(std::string("goto ") + f.recipient);
        }
        return out;
    }
    std::string lastNotice() const
    {
        const yfrDialog_t *d = yfrDialogAt(yfrDialogCount() - 1);
        return d ? std::string(d->caption) + ": " + d->text : "";
    }
};

// One friend at the caret, each relation; the string lists the enabled items in the order
// Message Chat Lead StopLead Follow StopFollow Be StopBe Send Mute StopMute Delete Info Go Ping.
TEST_F(FriendsWindowTest, FriendMenuEnableMatrix)
{
    const int ids[] = {YFR_CMD_MESSAGE, YFR_CMD_CHAT, YFR_CMD_LEAD, YFR_CMD_STOP_LEADING, YFR_CMD_FOLLOW,
                       YFR_CMD_STOP_FOLLOWING, YFR_CMD_BE, YFR_CMD_STOP_BEING, YFR_CMD_SEND_FILE, YFR_CMD_MUTE,
                       YFR_CMD_STOP_MUTING, YFR_CMD_DELETE, YFR_CMD_GET_INFO, YFR_CMD_GO, YFR_CMD_PING};
    struct {
        const char *what;
        uint32_t flags;
        int being;
        const char *enabled;
    } rows[] = {
        {"session", YF_REACHABLE, 0, "MCL-F-B-SM-DIGP"},
        {"on line only", YF_ONLINE, 0, "MC-------M-DI--"},
        {"off line", 0, 0, "-C-------M-DI--"},
        {"follows the user", YF_REACHABLE | YF_FOLLOWS_USER, 0, "MC-L----SM-DI-P"},   // leading: no follow/be
        {"followed", YF_REACHABLE | YF_USER_FOLLOWS, 0, "MC---S--SM-DI-P"},
        {"being", YF_REACHABLE | YF_USER_FOLLOWS, 1, "MC-----ZSM-DI-P"},
        {"muted", YF_REACHABLE | YF_USER_MUTES, 0, "MCL-F-B-S-UDIGP"},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        yfrClearList();
        yfRemoveFriend("Bob");
        friendOf("Bob", r.flags);
        yfrSetBeing(r.being);
        yfrWinSelectOnly(0);
        std::string got;
        const char *letters = "MCLLFSBZSMUDIGP";
        for (int i = 0; i < 15; i++)
            got += yfrWinMenuEnabled(ids[i]) ? letters[i] : '-';
        EXPECT_EQ(got, r.enabled);
    }
    char text[64];
    yfrWinMenuText(YFR_CMD_FOLLOW, text, sizeof text);
    EXPECT_STREQ(text, "Follow Bob");
}

TEST_F(FriendsWindowTest, ButtonsGreyForAFriendWithoutSession)
{
    friendOf("Bob", YF_REACHABLE);
    friendOf("Dee", YF_ONLINE);
    yfrWinSelectOnly(0);
    EXPECT_TRUE(yfrWinButtonAllowed(YFR_CMD_GO));
    EXPECT_TRUE(yfrWinButtonAllowed(YFR_CMD_LEAD));
    yfrWinSelect(1, 1);
    for (int cmd : {YFR_CMD_LEAD, YFR_CMD_SEND_FILE, YFR_CMD_GO})
        EXPECT_FALSE(yfrWinButtonAllowed(cmd)) << cmd;
    EXPECT_TRUE(yfrWinButtonAllowed(YFR_CMD_MESSAGE));
    yfrWinClearSelection();
    EXPECT_FALSE(yfrWinButtonAllowed(YFR_CMD_MESSAGE));
    EXPECT_TRUE(yfrWinButtonAllowed(YFR_CMD_ADD));
}

// Go asks the avatar layer to go to the friend: one far away is asked where it stands.
TEST_F(FriendsWindowTest, GoWithTwoSelectedMovesNothing)
{
    friendOf("Bob", YF_REACHABLE);
    friendOf("Cy", YF_REACHABLE);
    place("Bob", 5e5f, 5e5f);
    place("Cy", 5e5f, 5e5f);
    yfrWinSelect(0, 1);
    yfrWinSelect(1, 1);
    yfrWinCommand(YFR_CMD_GO);
    EXPECT_TRUE(offersAndGoTos().empty());
    EXPECT_EQ(lastNotice(), "Yaro Friends: You can only go to one person.");
    yfrWinSelectOnly(1);
    yfrWinCommand(YFR_CMD_GO);
    EXPECT_EQ(offersAndGoTos(), (std::vector<std::string>{"goto Cy"}));
}

TEST_F(FriendsWindowTest, LeadWithAFirstFriendWhoFollowsStopsAll)
{
    friendOf("Bob", YF_REACHABLE | YF_FOLLOWS_USER);
    friendOf("Cy", YF_REACHABLE);
    yfrWinSelect(0, 1);
    yfrWinSelect(1, 1);
    sent.clear();
    yfrWinCommand(YFR_CMD_LEAD);
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());   // no Lead offers
    EXPECT_FALSE(yfGetFriendFlags("Bob") & YF_FOLLOWS_USER);   // stopped
    sent.clear();
    yfrWinSelectOnly(1);
    yfrWinCommand(YFR_CMD_LEAD);
    ASSERT_EQ(sentOf(YF_MSG_FRIEND).size(), 1u);
    EXPECT_EQ(sentOf(YF_MSG_FRIEND)[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_LEAD);
}

TEST_F(FriendsWindowTest, DeleteKeyNeedsASelectionAndAYes)
{
    friendOf("Bob", YF_REACHABLE);
    sent.clear();
    yfrWinKeyUp(PL_KEY_DELETE);
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 0);
    EXPECT_TRUE(sent.empty());
    yfrWinSelectOnly(0);
    plWindowDoubleSetMessageBoxAnswer(PL_IDNO);
    yfrWinKeyUp(PL_KEY_DELETE);
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 1);
    EXPECT_EQ(yfrListCount(), 1);
    plWindowDoubleSetMessageBoxAnswer(PL_IDYES);
    yfrWinKeyUp(PL_KEY_DELETE);
    const char *text = nullptr, *caption = nullptr;
    unsigned flags = 0;
    plWindowDoubleLastMessageBox(&text, &caption, &flags);
    ASSERT_TRUE(text && caption);
    EXPECT_STREQ(caption, "Delete Friend");
    EXPECT_STREQ(text, "Are you sure you want to delete\nBob from the Friends List?");
    EXPECT_EQ(flags, PL_MB_YESNO | PL_MB_ICONQUESTION);
    EXPECT_EQ(yfrListCount(), 0);
    EXPECT_EQ(sentOf(YF_MSG_LIST_CHANGE).size(), 1u);
}

TEST_F(FriendsWindowTest, SendFileToReachableTargetsAndMessageToMultiple)
{
    friendOf("Bob", YF_REACHABLE);
    friendOf("Dee", YF_ONLINE);
    friendOf("Eve", 0);
    for (int i = 0; i < 3; i++)
        yfrWinSelect(i, 1);
    yfrWinCommand(YFR_CMD_SEND_FILE);
    const std::string plan = choose("plan.txt");
    EXPECT_EQ(offersAndGoTos(), (std::vector<std::string>{"offer Bob " + plan}));

    sent.clear();
    yfrWinCommand(YFR_CMD_MESSAGE);
    const yfrDialog_t *d = yfrDialogAt(yfrDialogCount() - 1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->caption, "Message to Multiple");
    yfrDialogPress(d->id, YFR_PRESS_OK, "meeting at noon");
    auto msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 2u);   // Eve is off line
    EXPECT_STREQ(msgs[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_USER);
    EXPECT_EQ(msgs[1].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_HELD);
}

TEST_F(FriendsWindowTest, SendFileFromTheChatWindow)
{
    friendOf("Bob", YF_REACHABLE);
    friendOf("Dee", YF_ONLINE);
    ycFriendsSendFileTo("Dee");   // no session: nothing
    ycFriendsSendFileTo("Zed");
    EXPECT_EQ(plChooserIsShown(), 0);
    yfWithFriend("Bob", [](yfFriend_t *f) {
        f->sendThread = 1;   // a send to Bob runs
        return 0;
    });
    ycFriendsSendFileTo("Bob");
    EXPECT_EQ(plChooserIsShown(), 0);
    EXPECT_EQ(lastNotice(), "Yaro Friends: You can only exchange one file\nat a time with each Friend.");
    yfWithFriend("Bob", [](yfFriend_t *f) {
        f->sendThread = 0;
        return 0;
    });
    ycFriendsSendFileTo("Bob");
    const std::string a = choose("a.txt");
    EXPECT_EQ(offersAndGoTos(), (std::vector<std::string>{"offer Bob " + a}));
}

// A chosen file that cannot be offered (gone, or the friend no longer reachable) is told to the
// user, and nothing goes out.
TEST_F(FriendsWindowTest, AnOfferThatCannotBeMadeIsTold)
{
    friendOf("Bob", YF_REACHABLE);
    ycFriendsSendFileTo("Bob");
    ASSERT_EQ(plChooserAnswer(dir.file("gone.txt").c_str()), 1);
    pollChooser();
    EXPECT_TRUE(offersAndGoTos().empty());
    EXPECT_EQ(lastNotice(), "Yaro Friends: The file could not be offered to Bob:\nit cannot be read.");

    ycFriendsSendFileTo("Bob");
    yfWithFriend("Bob", [](yfFriend_t *f) {
        f->flags &= ~YF_SESSION;   // the session ends while the chooser is up
        return 0;
    });
    choose("plan.txt");
    EXPECT_TRUE(offersAndGoTos().empty());
    EXPECT_EQ(lastNotice(), "Yaro Friends: Bob can no longer be reached:\nthe file was not offered.");

    // A file too large for the offer's size field (a sparse one of 4 GiB).
    yfWithFriend("Bob", [](yfFriend_t *f) {
        f->flags |= YF_SESSION;
        return 0;
    });
    dir.write("huge.bin", "");
    ASSERT_EQ(truncate(dir.file("huge.bin").c_str(), (off_t)UINT32_MAX + 1), 0);
    ycFriendsSendFileTo("Bob");
    ASSERT_EQ(plChooserAnswer(dir.file("huge.bin").c_str()), 1);
    pollChooser();
    EXPECT_TRUE(offersAndGoTos().empty());
    EXPECT_EQ(lastNotice(), "Yaro Friends: The file could not be offered to Bob:\nfiles of 4 GB or more cannot be sent.");
}

// The open-file chooser of a session that ended while it was up (a logout, another member logged
// in on this client) offers the file to nobody, even when the next session lists the same friend.
TEST_F(FriendsWindowTest, AChooserLeftUpAtALogoutOffersNothing)
{
    friendOf("Bob", YF_REACHABLE);
    yfrWinSelect(0, 1);
    yfrWinCommand(YFR_CMD_SEND_FILE);
    ASSERT_EQ(plChooserIsShown(), 1);
    yfrSessionEnded();
    yfrClearList();
    yfrListAdd("Bob");
    EXPECT_FALSE(yfrWinIsSelected(0));
    choose("plan.txt");
    EXPECT_TRUE(offersAndGoTos().empty());
}
