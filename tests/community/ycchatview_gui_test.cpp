// The chat window on a real display: a room with two members and coloured lines is what the
// native panel shows, and a line typed into its input reaches the chat channel.
#include <string>
#include <vector>

#include "community/chat/ycchatview.h"
#include "community/chat/ycchatwin.h"
#include "platform/window/plpanel.h"
#include "tests/community/ychtest_support.h"
#include "tests/support/ypanelcheck.h"
#include "tests/support/ywindowpump.h"

TEST_F(ChatTest, WindowShowsTheRoomAndSendsATypedLine)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ycChatViewInstall(0);
    ASSERT_EQ(ycChatWindowCreate(), 0);
    plPanel_t panel = ycChatViewPanel();
    ASSERT_NE(panel, 0u);

    add("Bob", YF_REACHABLE);
    enterRoom("Lobby", 4);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelVisible(panel) == 1; }));
    memberState("Ann");
    memberState("Bob");
    ychText_t t = {};
    snprintf(t.name, sizeof t.name, "Bob");
    snprintf(t.text, sizeof t.text, "hi <b>all</b>");
    feed(ycChatTextProc, t);
    snprintf(t.name, sizeof t.name, "Eve");
    t.kind = YCH_TEXT_PRIVATE;
    feed(ycChatTextProc, t);

    ASSERT_TRUE(PumpUntil([panel] { return plPanelRowCount(panel, YC_CHAT_ID_LIST) == 2; }));
    char text[64];
    ASSERT_EQ(plPanelGetText(panel, YC_CHAT_ID_TITLE, text, sizeof text), 1);
    EXPECT_STREQ(text, "Lobby-4");
    // Its controls lie within it, apart, each with room for its text.
    for (const std::string &f : plPanelLayoutFaults(panel, "chat window"))
        ADD_FAILURE() << f;
    // Green for the friend's line, blue for the private one; the markup stays text.
    const std::string &out = ycChatOutput();
    size_t bob = out.find("<Bob> hi <b>all</b>"), eve = out.find("* <Message from Eve>");
    ASSERT_NE(bob, std::string::npos);
    ASSERT_NE(eve, std::string::npos);
    uint32_t rgb = 0;
    ASSERT_EQ(plPanelColourAt(panel, YC_CHAT_ID_OUTPUT, (int)bob + 1, &rgb), 1);
    EXPECT_EQ(rgb, 0x006600u);
    ASSERT_EQ(plPanelColourAt(panel, YC_CHAT_ID_OUTPUT, (int)eve + 1, &rgb), 1);
    EXPECT_EQ(rgb, 0x0000C8u);

    // Typed into the input and sent with Enter: one room text on the chat channel.
    sent.clear();
    plPanelScriptType(panel, YC_CHAT_ID_INPUT, "good evening");
    plPanelScriptEnter(panel, YC_CHAT_ID_INPUT);
    auto texts = sentOf(27);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].channel, 3);
    EXPECT_STREQ(texts[0].as<ychText_t>().text, "good evening");
    ASSERT_EQ(plPanelGetText(panel, YC_CHAT_ID_INPUT, text, sizeof text), 1);
    EXPECT_STREQ(text, "");

    // A click on a row selects it for private lines.
    plPanelScriptListClick(panel, YC_CHAT_ID_LIST, ycChatFindMember("Bob"), PL_BUTTON_LEFT);
    ycChatEntry_t e;
    ASSERT_EQ(ycChatListEntry(ycChatFindMember("Bob"), &e), 0);
    EXPECT_EQ(e.selected, 1);

    ycChatWindowDestroy();
    EXPECT_EQ(plPanelIsPanel(panel), 0);
    plWindowShutdown();
}

// The window is made when it is first shown, at the place start-up gave it; until then that place
// is what the window reports (and what closing the client saves).
TEST_F(ChatTest, TheWindowComesWhereItWasPlacedWhenFirstShown)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ycChatViewInstall(0);
    ASSERT_EQ(ycChatWindowCreate(), 0);
    ycChatWindowPlace(200, 150, 550, 420);
    int top = 0, left = 0, right = 0, bottom = 0, visible = -1;
    ASSERT_EQ(ycChatWindowGetRect(&top, &left, &right, &bottom, &visible), 0);
    EXPECT_EQ(std::vector<int>({top, left, right, bottom, visible}), std::vector<int>({200, 150, 550, 420, 0}));

    ycChatToggleWindow();
    plPanel_t panel = ycChatViewPanel();
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(PumpUntil([panel] { return plPanelVisible(panel) == 1; }));
    ASSERT_EQ(plPanelGetRect(panel, &left, &top, &right, &bottom), 1);
    EXPECT_EQ(std::vector<int>({top, left, right - left, bottom - top}), std::vector<int>({200, 150, 400, 220}));
    ASSERT_EQ(ycChatWindowGetRect(&top, &left, &right, &bottom, &visible), 0);
    EXPECT_EQ(visible, 1);
    // Its controls are laid out again for that size once the panel has it.
    PumpUntil([panel] { return plPanelLayoutFaults(panel, "chat window").empty(); });
    for (const std::string &f : plPanelLayoutFaults(panel, "chat window"))
        ADD_FAILURE() << f;

    ycChatWindowDestroy();
    EXPECT_EQ(plPanelIsPanel(panel), 0);
    EXPECT_EQ(ycChatViewPanel(), 0u);   // a destroyed view makes no window
    plWindowShutdown();
}

// The room's modal dialogs, each as the room menu opens it: Change Topic, Set Room Limit and Room
// Settings lay out their controls within the dialog, apart, each with room for its text.
namespace {
struct ModalSeen {
    std::vector<std::string> captions, faults;
};

int s_CheckModal(void *user, plPanel_t dialog, const char *caption)
{
    ModalSeen *seen = (ModalSeen *)user;
    seen->captions.push_back(caption ? caption : "");
    for (const std::string &f : plPanelLayoutFaults(dialog, caption ? caption : "?"))
        seen->faults.push_back(f);
    return 0;
}
}   // namespace

TEST_F(ChatTest, TheRoomsPromptsAndSettingsLayOutClean)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ycChatViewInstall(0);
    ASSERT_EQ(ycChatWindowCreate(), 0);
    enterRoom("Lobby", 4);
    ModalSeen seen;
    plPanelScriptModal(s_CheckModal, &seen);
    for (int command : {YC_CMD_CHANGE_TOPIC, YC_CMD_SET_LIMIT, YC_CMD_ROOM_SETTINGS})
        ycChatMenuCommand(command);
    plPanelScriptModal(nullptr, nullptr);
    EXPECT_EQ(seen.captions, (std::vector<std::string>{"Change Topic", "Set Room Limit", "Room Settings"}));
    std::string all;
    for (const std::string &f : seen.faults)
        all += "\n  " + f;
    EXPECT_TRUE(seen.faults.empty()) << all;
    ycChatWindowDestroy();
    plWindowShutdown();
}
