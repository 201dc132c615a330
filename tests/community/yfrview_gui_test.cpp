// The friends window on a real display: two friends listed; a double click on one opens the compose
// dialog to it; a message from the second user opens the message dialog and the reply reaches it.
#include <gtest/gtest.h>

#include "community/yfrdialogs.h"
#include "community/yfrview.h"
#include "community/yfrwindow.h"
#include "platform/window/plpanel.h"
#include "tests/community/yftest_support.h"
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
