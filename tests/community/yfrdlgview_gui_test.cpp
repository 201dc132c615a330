// The friends dialogs as modeless panels on a real display: many open at once at their 10-pixel
// cascade (eleven places, then back), Reply and Send through the buttons, edits that stop at 255
// and 62 bytes, the close box as Cancel, and the receive display's progress bar.
#include <gtest/gtest.h>

#include <string>

#include "client/shell/ycevent.h"
#include "client/shell/ycfiledlg.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrdlgview.h"
#include "platform/window/plpanel.h"
#include "tests/community/yfpeertest.h"
#include "tests/community/yftest_support.h"
#include "platform/window/plchooser.h"
#include "tests/support/ypanelcheck.h"
#include "tests/support/ywindowpump.h"

namespace {

yfrIncoming_t In(const char *from, uint32_t kind, const char *text, uint32_t number = 0)
{
    yfrIncoming_t m = {};
    strcpy(m.sender, from);
    m.kind = kind;
    strcpy(m.text, text);
    m.number = number;
    return m;
}

class FriendsDialogViewTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        if (!plWindowInit(PL_WINDOW_GTK))
            GTEST_SKIP() << "no X display";
        yfrDialogReset();
        start();
        add("Bob", YF_REACHABLE, "10.0.0.2");
        yfrListAdd("Bob");
        sent.clear();
    }
    void TearDown() override
    {
        yfrDialogReset();
        yfrClearList();
        FriendsTest::TearDown();
    }
    static const yfrDialog_t *last() { return yfrDialogAt(yfrDialogCount() - 1); }
    static plPanel_t panelOf(const yfrDialog_t *d) { return d ? yfrDialogViewPanel(d->id) : 0; }
    static std::string edit(plPanel_t p)
    {
        char buf[512] = "";
        plPanelGetText(p, YFR_DV_EDIT, buf, (int)sizeof buf);
        return buf;
    }
};

} // namespace

TEST_F(FriendsDialogViewTest, MessagesOpenAtOnceAtTheirCascadeAndTheReplyIsSent)
{
    int ids[12];
    for (int i = 0; i < 12; i++) {
        yfrIncoming_t m = In("Bob", YF_KIND_USER, "are you there?");
        yfrDialogShowMessage(&m);
        ids[i] = last()->id;
    }
    // All twelve are up together: the steps of 10 pixels run to 100 and start again.
    ASSERT_EQ(yfrDialogCount(), 12);
    plPanel_t first = yfrDialogViewPanel(ids[0]);
    ASSERT_NE(first, 0u);
    int l0, t0, r0, b0;
    ASSERT_TRUE(PumpUntil([&] { return plPanelVisible(yfrDialogViewPanel(ids[11])) == 1; }));
    for (int i = 0; i < 12; i++) {
        plPanel_t p = yfrDialogViewPanel(ids[i]);
        ASSERT_NE(p, 0u) << i;
        EXPECT_EQ(plPanelVisible(p), 1) << i;
        const int step = (i % 11) * YFR_CASCADE_STEP;
        EXPECT_TRUE(PumpUntil([&] {
            int l, t, r, b;
            return plPanelGetRect(first, &l0, &t0, &r0, &b0) && plPanelGetRect(p, &l, &t, &r, &b) &&
                   l - l0 == step && t - t0 == step;
        })) << "dialog " << i;
    }

    // The close box dismisses one; Reply on another opens the reply in its place.
    plPanel_t gone = yfrDialogViewPanel(ids[11]);
    plPanelScriptClick(gone, YFR_DV_CANCEL);
    EXPECT_EQ(yfrDialogViewPanel(ids[11]), 0u);
    EXPECT_EQ(yfrDialogCount(), 11);
    plPanelScriptClick(yfrDialogViewPanel(ids[0]), YFR_DV_OK);
    EXPECT_EQ(yfrDialogViewPanel(ids[0]), 0u);
    ASSERT_EQ(yfrDialogCount(), 11);
    EXPECT_STREQ(last()->caption, "Reply to Bob");
    plPanel_t reply = panelOf(last());
    ASSERT_NE(reply, 0u);
    // Typing stops at 255 bytes.
    plPanelScriptType(reply, YFR_DV_EDIT, std::string(300, 'x').c_str());
    EXPECT_EQ(edit(reply).size(), 255u);
    plPanelScriptClick(reply, YFR_DV_OK);
    auto out = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_EQ(std::string(out[0].as<yfFriendMsg_t>().text2), std::string(255, 'x'));
    EXPECT_EQ(yfrDialogCount(), 10);
}

TEST_F(FriendsDialogViewTest, AddAFriendTakesSixtyTwoBytesAndEnterSends)
{
    const int id = yfrDialogAddFriend();
    ASSERT_NE(id, 0);
    // A double click on the window's button asks twice: the prompt that is open answers.
    EXPECT_EQ(yfrDialogAddFriend(), id);
    EXPECT_EQ(yfrDialogCount(), 1);
    plPanel_t p = panelOf(last());
    ASSERT_NE(p, 0u);
    EXPECT_EQ(last()->dx, 0);   // not cascaded
    plPanelScriptType(p, YFR_DV_EDIT, std::string(70, 'n').c_str());
    EXPECT_EQ(edit(p).size(), 62u);
    plPanelScriptEnter(p, YFR_DV_EDIT);
    EXPECT_EQ(yfrDialogCount(), 0);
    EXPECT_FALSE(sent.empty());
}

// The receive display over a real receive from the scripted Bob: the offer's panel OK and the save
// chooser's answer accept the file, Bob's chunks come through the friends handlers.
class ReceiveViewTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        if (!plWindowInit(PL_WINDOW_GTK))
            GTEST_SKIP() << "no X display";
        yfrDialogReset();
        ycMsgSetHandler(YF_MSG_CHUNK, yfrFileDataProc);
        ycMsgSetHandler(YF_MSG_CONTROL, yfrFileControlProc);
    }
    void TearDown() override
    {
        yfCancelReceive("Bob");
        yfrDialogReset();
        PeerTest::TearDown();
    }
    static const yfrDialog_t *last() { return yfrDialogAt(yfrDialogCount() - 1); }
    static plPanel_t panelOf(const yfrDialog_t *d) { return d ? yfrDialogViewPanel(d->id) : 0; }
    void chunk(ypConn &peer, uint32_t state)
    {
        ASSERT_EQ(sendChunk(peer, "Bob", state, std::string(4000, 'z')), 0);
        ypRec ack(0);
        ASSERT_TRUE(readControl(peer, &ack));
    }
};

TEST_F(ReceiveViewTest, ReceivingFileShowsItsProgressAndCancelStopsIt)
{
    yfrIncoming_t offer = In("Bob", YF_KIND_FILE_OFFER, "C:\\plan.txt", 8000);
    yfrDialogShowMessage(&offer);
    ASSERT_NE(panelOf(last()), 0u);
    plPanelScriptClick(panelOf(last()), YFR_DV_OK);
    ASSERT_TRUE(PumpUntil([] { return plChooserIsShown() == 1; }));
    ASSERT_EQ(plChooserAnswer(path.c_str()), 1);
    ASSERT_EQ(ycPollFileDialog(), 1);
    ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
    ASSERT_TRUE(receiving());
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST));
    ASSERT_EQ(yfrDialogCount(), 1);
    EXPECT_STREQ(last()->caption, "Receiving File");
    plPanel_t p = panelOf(last());
    ASSERT_NE(p, 0u);
    EXPECT_NEAR(plPanelProgressFraction(p, YFR_DV_PROGRESS), 0.5, 1e-6);
    char status[128];
    ASSERT_EQ(plPanelGetText(p, YFR_DV_STATUS, status, (int)sizeof status), 1);
    EXPECT_STREQ(status, "Transferred: 4.0 kB at 4.0 kB/sec");
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_NEXT));
    EXPECT_NEAR(plPanelProgressFraction(p, YFR_DV_PROGRESS), 1.0, 1e-6);
    // Cancel stops the receive: Bob hears of it.
    plPanelScriptClick(p, YFR_DV_CANCEL);
    EXPECT_EQ(yfrDialogCount(), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(peer, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_FAILED);
    ASSERT_TRUE(pump([&] { return !receiving(); }));
}

// Every kind of friends dialog, with the texts the model gives it, lays out within its panel.
TEST_F(FriendsDialogViewTest, EveryDialogKindLaysOutWithinItsPanel)
{
    yfCallingCard_t card = {};
    strcpy(card.name, "Bob");
    strcpy(card.description, "Builder of bridges and of the odd tower by the harbour.");
    strcpy(card.interests, "Sailing, maps");
    strcpy(card.email, "bob@example.org");
    const struct {
        const char *what;
        void (*open)(yfCallingCard_t *card);
    } cases[] = {
        {"message", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_USER, "Are you coming to the harbour tonight? We meet at eight.");
             yfrDialogShowMessage(&m);
         }},
        {"friend offer", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_FRIEND_OFFER, "");
             yfrDialogShowMessage(&m);
         }},
        {"lead", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_LEAD, "");
             yfrDialogShowMessage(&m);
         }},
        {"follow", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_FOLLOW, "");
             yfrDialogShowMessage(&m);
         }},
        {"be", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_BE, "");
             yfrDialogShowMessage(&m);
         }},
        {"file offer", [](yfCallingCard_t *) {
             yfrIncoming_t m = In("Bob", YF_KIND_FILE_OFFER, "C:\\plans\\harbour-bridge.txt", 8000);
             yfrDialogShowMessage(&m);
         }},
        {"compose", [](yfCallingCard_t *) { yfrDialogCompose("Bob"); }},
        {"add friend", [](yfCallingCard_t *) { yfrDialogAddFriend(); }},
        {"message all", [](yfCallingCard_t *) { yfrDialogMessageMultiple(); }},
        {"calling card", [](yfCallingCard_t *c) { yfrDialogCallingCard(c); }},
        {"notice", [](yfCallingCard_t *) { yfrDialogNotice("Friends", "Bob is not on line at the moment."); }},
    };
    std::string all;
    for (const auto &c : cases) {
        const int before = yfrDialogCount();
        c.open(&card);
        if (yfrDialogCount() == before) {
            all += std::string("\n  ") + c.what + ": no dialog";
            continue;
        }
        // Message to Multiple runs as a modal prompt from the main loop in the program; its panel
        // form is laid out here all the same.
        if (strcmp(last()->caption, "Message to Multiple") == 0) {
            EXPECT_EQ(panelOf(last()), 0u);
            ASSERT_EQ(yfrDialogViewOpen(last(), 0), 0);
        }
        plPanel_t p = panelOf(last());
        ASSERT_NE(p, 0u) << c.what;
        // Shown, and every control laid out by the toolkit.
        PumpUntil([p] {
            int ids[32], x, y, w, h;
            const int n = plPanelControlIds(p, ids, 32);
            for (int i = 0; i < n && i < 32; i++)
                if (!plPanelControlRect(p, ids[i], &x, &y, &w, &h))
                    return false;
            return plPanelVisible(p) == 1;
        });
        for (const std::string &f : plPanelLayoutFaults(p, std::string(c.what) + " \"" + last()->caption + "\""))
            all += "\n  " + f;
        yfrDialogReset();
    }
    EXPECT_TRUE(all.empty()) << all;
}
