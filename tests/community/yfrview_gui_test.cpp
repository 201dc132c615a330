// The friends window on a real display: two friends listed; a double click on one opens the compose
// dialog to it; a message from the second user opens the message dialog and the reply reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community/chat/ycchatwin.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrview.h"
#include "community/friends/yfrwindow.h"
#include "platform/window/plkey.h"
#include "platform/window/plpanel.h"
#include "tests/community/yftest_support.h"
#include "tests/support/ygolden.h"
#include "tests/support/ypanelcheck.h"
#include "tests/support/ywindowpump.h"

#define YFR_ID_LIST 1006

TEST_F(FriendsTest, FriendsWindowListsFriendsAndMessagesGoBothWays)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    yfrDialogReset();
    ASSERT_EQ(ycFriendsWindowCreate(0), 0);
    plPanel_t panel = ycFriendsWindowPanel();
    ASSERT_NE(panel, 0u);
    start();
    for (const char *name : {"Bob", "Cy"}) {
        yfFriendsListResp_t r = {YF_ONLINE | YF_SESSION, 0, "", "10.0.0.2"};
        strcpy(r.name, name);
        yfrFriendsListRespProc(10, 0, 28, &r, (int)sizeof r);
    }
    yfrShowWindow(1);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelVisible(panel) == 1; }));
    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YFR_ID_LIST) == 2; }));
    for (const std::string &f : plPanelLayoutFaults(panel, "friends window"))
        ADD_FAILURE() << f;

    plPanelScriptListClick(panel, YFR_ID_LIST, 1, PL_BUTTON_LEFT | 0x100);
    ASSERT_EQ(yfrDialogCount(), 1);
    EXPECT_STREQ(yfrDialogAt(0)->caption, "Message to Cy");
    yfrDialogPress(yfrDialogAt(0)->id, YFR_PRESS_CANCEL, nullptr);

    sent.clear();
    yfFriendMsg_t m = {};
    m.kind = YF_KIND_USER;
    strcpy(m.sender, "Bob");
    strcpy(m.recipient, "Ann");
    strcpy(m.text2, "are you there?");
    yfrFriendMessageProc(10, 0, 33, &m, (int)sizeof m);
    ASSERT_EQ(yfrDialogCount(), 1);
    EXPECT_STREQ(yfrDialogAt(0)->caption, "Message from Bob");
    yfrDialogPress(yfrDialogAt(0)->id, YFR_PRESS_OK, nullptr);
    ASSERT_EQ(yfrDialogCount(), 1);
    yfrDialogPress(yfrDialogAt(0)->id, YFR_PRESS_OK, "yes");
    auto out = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_STREQ(out[0].as<yfFriendMsg_t>().text2, "yes");

    ycFriendsWindowDestroy();
    yfrDialogReset();
    yfrClearList();
    yfrWinClearSelection();
}

// The six picture buttons: their tips; grey while the selection does not allow them (nothing
// selected, a friend without a session); hot under the pointer, pressed while the button is down,
// and a click runs the command only when allowed.
TEST_F(FriendsTest, PictureButtonsFollowTheSelection)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ycChatWindowReset();
    yfrDialogReset();
    ASSERT_EQ(ycFriendsWindowCreate(0), 0);
    plPanel_t panel = ycFriendsWindowPanel();
    ASSERT_NE(panel, 0u);
    start();
    const struct {
        const char *name;
        uint32_t flags;
    } friends[] = {{"Bob", YF_ONLINE | YF_SESSION}, {"Cy", YF_ONLINE}};
    for (const auto &f : friends) {
        yfFriendsListResp_t r = {f.flags, 0, "", "10.0.0.2"};
        strcpy(r.name, f.name);
        yfrFriendsListRespProc(10, 0, 28, &r, (int)sizeof r);
    }
    yfrShowWindow(1);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YFR_ID_LIST) == 2; }));

    const struct {
        int command;
        const char *tip;
    } buttons[] = {{YFR_CMD_MESSAGE, "Message"}, {YFR_CMD_CHAT, "Chat"}, {YFR_CMD_LEAD, "Lead"},
                   {YFR_CMD_SEND_FILE, "Send File"}, {YFR_CMD_GO, "Go"}, {YFR_CMD_ADD, "Add a Friend"}};
    for (const auto &b : buttons) {
        char tip[32];
        ASSERT_EQ(plPanelButtonTip(panel, b.command, tip, sizeof tip), 1);
        EXPECT_STREQ(tip, b.tip);
    }
    // Looks per selection: none, Bob (session), Cy (no session), both.
    const struct {
        std::vector<int> rows;
        int looks[6];   // message, chat, lead, send file, go, add
    } cases[] = {
        {{}, {3, 0, 3, 3, 3, 0}},
        {{0}, {0, 0, 0, 0, 0, 0}},
        {{1}, {0, 0, 3, 3, 3, 0}},
        {{0, 1}, {0, 0, 3, 3, 3, 0}},
    };
    for (const auto &c : cases) {
        yfrWinClearSelection();
        ycFriendsWindowRedraw();
        for (int row : c.rows)
            plPanelScriptListClick(panel, YFR_ID_LIST, row, PL_BUTTON_LEFT);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(plPanelButtonLook(panel, buttons[i].command), c.looks[i])
                << "button " << buttons[i].tip << " with " << c.rows.size() << " selected";
    }

    // Chat: hot, pressed, clicked on release inside: the chat window shows.
    EXPECT_EQ(ycChatWindowVisible(), 0);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 1);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 1);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 2);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 2);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 3);
    EXPECT_EQ(ycChatWindowVisible(), 1);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 1);
    // Pressed, then the pointer leaves before the release: no click.
    plPanelScriptButton(panel, YFR_CMD_CHAT, 2);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 0);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 3);
    EXPECT_EQ(ycChatWindowVisible(), 1);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 0);

    // A grey button neither lights up nor acts (both selected: Go is not allowed).
    size_t before = sent.size();
    plPanelScriptButton(panel, YFR_CMD_GO, 1);
    plPanelScriptButton(panel, YFR_CMD_GO, 2);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_GO), 3);
    plPanelScriptButton(panel, YFR_CMD_GO, 3);
    EXPECT_EQ(yfrDialogCount(), 0);
    EXPECT_EQ(sent.size(), before);

    ycFriendsWindowDestroy();
    ycChatWindowReset();
    yfrDialogReset();
    yfrClearList();
    yfrWinClearSelection();
}

namespace {
int g_answer;
std::vector<std::string> g_asked;

// The question box as the user sees it: its caption and text noted, answered with g_answer.
int s_AnswerBox(void *, plPanel_t box, const char *caption)
{
    char text[256] = "";
    plPanelGetText(box, PL_MODAL_TEXT, text, sizeof text);
    g_asked.push_back(std::string(caption ? caption : "") + ": " + text);
    return g_answer;
}
}

// Releasing Delete in the list asks first; No keeps the friend, Yes deletes it from the list.
TEST_F(FriendsTest, DeleteKeyRemovesTheSelectedFriendAfterTheQuestion)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    plPanelScriptModal(s_AnswerBox, nullptr);
    g_asked.clear();
    ASSERT_EQ(ycFriendsWindowCreate(0), 0);
    plPanel_t panel = ycFriendsWindowPanel();
    ASSERT_NE(panel, 0u);
    start();
    for (const char *name : {"Bob", "Cy", "Dee"}) {
        yfFriendsListResp_t r = {YF_ONLINE | YF_SESSION, 0, "", "10.0.0.2"};
        strcpy(r.name, name);
        yfrFriendsListRespProc(10, 0, 28, &r, (int)sizeof r);
    }
    yfrShowWindow(1);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YFR_ID_LIST) == 3; }));

    plPanelScriptListKey(panel, YFR_ID_LIST, PL_KEY_DELETE);   // nothing selected: no question
    EXPECT_TRUE(g_asked.empty());
    plPanelScriptListClick(panel, YFR_ID_LIST, 1, PL_BUTTON_LEFT);
    g_answer = 0;
    plPanelScriptListKey(panel, YFR_ID_LIST, PL_KEY_DELETE);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], "Delete Friend: Are you sure you want to delete\nCy from the Friends List?");
    EXPECT_EQ(plPanelRowCount(panel, YFR_ID_LIST), 3);
    g_answer = 1;
    plPanelScriptListKey(panel, YFR_ID_LIST, PL_KEY_DELETE);
    ASSERT_EQ(g_asked.size(), 2u);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YFR_ID_LIST) == 2; }));
    EXPECT_STREQ(yfrListName(0), "Bob");
    EXPECT_STREQ(yfrListName(1), "Dee");
    EXPECT_EQ(yfGetFriendFlags("Cy"), 0u);

    plPanelScriptModal(nullptr, nullptr);
    ycFriendsWindowDestroy();
    yfrClearList();
    yfrWinClearSelection();
}

// The window as it shows: the user away (its icon, not text); friends with every state icon and
// the relation mark, more than two on one entry; the colours of off line, on line and session.
TEST_F(FriendsTest, FriendsWindowGolden)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ASSERT_EQ(ycFriendsWindowCreate(0), 0);
    plPanel_t panel = ycFriendsWindowPanel();
    ASSERT_NE(panel, 0u);
    start();
    ASSERT_EQ(yfSetAway(1, "out"), 0);
    const struct {
        const char *name;
        uint32_t flags;
    } friends[] = {
        {"Bob", YF_ONLINE | YF_SESSION | YF_MUTES_USER | YF_USER_MUTES | YF_AWAY | YF_USER_FOLLOWS | YF_RELATION},
        {"Cy", YF_ONLINE | YF_SESSION | YF_IDLE | YF_FOLLOWS_USER},
        {"Dee", YF_ONLINE},
        {"Eve", 0},
    };
    for (const auto &f : friends) {
        yfFriendsListResp_t r = {f.flags, 0, "", "10.0.0.2"};
        strcpy(r.name, f.name);
        yfrFriendsListRespProc(10, 0, 28, &r, (int)sizeof r);
    }
    yfrShowWindow(1);
    plPanelPlace(panel, 40, 40, 40 + 200, 40 + 250);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YFR_ID_LIST) == 4; }));
    ycFriendsWindowRedraw();
    std::vector<uint32_t> argb(1 << 20);
    int w = 0, hgt = 0;
    ASSERT_TRUE(PumpUntil([&] { return plPanelRender(panel, argb.data(), (int)argb.size(), &w, &hgt) == 1 && w == 200; }));
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(plPanelRender(panel, argb.data(), (int)argb.size(), &w, &hgt), 1);   // settled
    argb.resize((size_t)w * (size_t)hgt);
    EXPECT_TRUE(goldenMatches("friends_window", argb, (uint32_t)w, (uint32_t)hgt));

    yfSetAway(0, nullptr);
    ycFriendsWindowDestroy();
    yfrClearList();
    yfrWinClearSelection();
}
