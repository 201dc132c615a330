// The friends window on a real display: two friends listed; a double click on one opens the compose
// dialog to it; a message from the second user opens the message dialog and the reply reaches it.
#include <gtest/gtest.h>

#include <vector>

#include "community/yfrdialogs.h"
#include "community/yfrview.h"
#include "community/yfrwindow.h"
#include "platform/window/plpanel.h"
#include "tests/community/yftest_support.h"
#include "tests/support/ypanelcheck.h"
#include "tests/support/ywindowpump.h"

#define YFR_ID_LIST 1006

TEST_F(FriendsTest, FriendsWindowListsFriendsAndMessagesGoBothWays)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    yfrHooks_t h = {};
    h.openDialog = yfrDialogShowMessage;
    h.redraw = ycFriendsWindowRedraw;
    yfrSetHooks(&h);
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
    yfrSetHooks(nullptr);
}

namespace {
int g_chatToggles;
}

// The six picture buttons: their tips; grey while the selection does not allow them (nothing
// selected, a friend without a session); hot under the pointer, pressed while the button is down,
// and a click runs the command only when allowed.
TEST_F(FriendsTest, PictureButtonsFollowTheSelection)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    yfrHooks_t h = {};
    h.openDialog = yfrDialogShowMessage;
    h.redraw = ycFriendsWindowRedraw;
    yfrSetHooks(&h);
    yfrWinHooks_t wh = {};
    wh.chatToggle = [] { g_chatToggles++; };
    yfrWinSetHooks(&wh);
    g_chatToggles = 0;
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

    // Chat: hot, pressed, clicked on release inside.
    plPanelScriptButton(panel, YFR_CMD_CHAT, 1);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 1);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 2);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 2);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 3);
    EXPECT_EQ(g_chatToggles, 1);
    EXPECT_EQ(plPanelButtonLook(panel, YFR_CMD_CHAT), 1);
    // Pressed, then the pointer leaves before the release: no click.
    plPanelScriptButton(panel, YFR_CMD_CHAT, 2);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 0);
    plPanelScriptButton(panel, YFR_CMD_CHAT, 3);
    EXPECT_EQ(g_chatToggles, 1);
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
    yfrDialogReset();
    yfrClearList();
    yfrWinClearSelection();
    yfrWinSetHooks(nullptr);
    yfrSetHooks(nullptr);
}
