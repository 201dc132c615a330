// The chat window's model without a display: typing and sending, closing, the member menus, the
// prompts, Room Settings and the output pane.
#include <string>

#include "community/friends/yfractivate.h"
#include "community/friends/yfrwindow.h"
#include "runtime/net/ycomm.h"
#include "tests/community/ychtest_support.h"

TEST_F(ChatTest, TypingAndSendingInARoom)
{
    enterRoom();
    for (int i = 0; i < 255; i++)
        ASSERT_EQ(ycChatInputChar('a' + i % 26), 1);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(ycChatInputChar('x'), 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(ycChatInputChar('\b'), 1);
    EXPECT_EQ(ycChatInputText().size(), 254u);
    ycChatSendLine();
    auto t = sentOf(27);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(strlen(t[0].as<ychText_t>().text), 199u);
    EXPECT_EQ(ycChatInputText(), "");
    // An empty line sends nothing.
    sent.clear();
    ycChatSendLine();
    EXPECT_TRUE(sent.empty());

    // To two selected members: a private line each, echoed once as "multiple".
    memberState("Bob");
    memberState("Cyd");
    ycChatListSelect(ycChatFindMember("Bob"), 1);
    ycChatListSelect(ycChatFindMember("Cyd"), 1);
    ycChatInputSet("psst");
    ycChatSendLine();
    t = sentOf(27);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[0].as<ychText_t>().name, "Bob");
    EXPECT_STREQ(t[1].as<ychText_t>().name, "Cyd");
    EXPECT_NE(ycChatOutput().find("* <you said to multiple> psst"), std::string::npos);
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_BLUE);

    // Bad syntax is reported in red; /party leaves the room even with letters after the word.
    ycChatInputSet("/MODE +q");
    ycChatSendLine();
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_RED);
    EXPECT_NE(ycChatOutput().find("*** Invalid Command Syntax"), std::string::npos);
    ycChatInputSet("/party");
    ycChatSendLine();
    EXPECT_EQ(ychInRoom(), 0);
    EXPECT_EQ(ycChatTitle(), "Friends Chat");
    EXPECT_EQ(ycChatMemberCount(), 0);
}

TEST_F(ChatTest, SendingOutsideARoom)
{
    // The friends window's list, as the friends activation fills it.
    for (const char *name : {"Bob", "Cyd", "Dee"}) {
        add(name, YF_REACHABLE);
        ASSERT_EQ(yfrListAdd(name), 0);
    }

    // No friend selected: to all friends, no echo.
    ycChatInputSet("hi all");
    ycChatSendLine();
    EXPECT_FALSE(sentOf(YF_MSG_FRIEND).empty());
    EXPECT_EQ(ycChatOutput(), "");
    // Two selected in the friends window: one message each and the "multiple" echo.
    yfrWinSelect(yfrListFind("Bob"), 1);
    yfrWinSelect(yfrListFind("Cyd"), 1);
    sent.clear();
    ycChatInputSet("hi two");
    ycChatSendLine();
    auto m = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_STREQ(m[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_STREQ(m[1].as<yfFriendMsg_t>().recipient, "Cyd");
    EXPECT_EQ(ycChatOutput(), "* <you said to multiple> hi two");
    // A friend off line gets nothing: the echo names only who got the line, and a red line says
    // who did not; with nobody reached the line stays in the input.
    add("Eve", 0);
    ASSERT_EQ(yfrListAdd("Eve"), 0);
    yfrWinClearSelection();
    yfrWinSelect(yfrListFind("Eve"), 1);
    sent.clear();
    ycChatInputSet("hello eve");
    ycChatSendLine();
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
    EXPECT_EQ(ycChatOutput(), "* <you said to multiple> hi two\r\n*** Not sent to Eve: not reachable.");
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_RED);
    EXPECT_EQ(ycChatInputText(), "hello eve");
    yfrWinSelect(yfrListFind("Bob"), 1);
    ycChatSendLine();
    ASSERT_EQ(sentOf(YF_MSG_FRIEND).size(), 1u);
    EXPECT_NE(ycChatOutput().find("* <you said to Bob> hello eve\r\n*** Not sent to Eve: not reachable."),
              std::string::npos);
    EXPECT_EQ(ycChatInputText(), "");
    yfrWinClearSelection();
    yfrClearList();

    // /JOIN alone does nothing; with a room it asks for the room's chat scene, which the program
    // folder does not hold here: the join goes on without it (the scene entered when it is there:
    // ChatScene.AJoinedRoomsSceneIsEntered).
    sent.clear();
    ycChatInputSet("/join   ");
    ycChatSendLine();
    EXPECT_TRUE(sent.empty());
    ycChatInputSet("/JOIN Plaza");
    ycChatSendLine();
    ASSERT_EQ(sentOf(11).size(), 1u);
    EXPECT_STREQ(sentOf(11)[0].as<ychServerReq_t>().room, "Plaza");
    EXPECT_FALSE(logged("ycChat: refused scene name chatPlaza.y3c"));
    // A room text that leaves the content folder is refused as a scene name; the join goes on.
    for (const char *line : {"/JOIN /../../etc/x", "/JOIN ../x", "/JOIN C:\\x"}) {
        SCOPED_TRACE(line);
        ycChatResetRooms();
        sent.clear();
        ycChatInputSet(line);
        ycChatSendLine();
        ASSERT_EQ(sentOf(11).size(), 1u);
    }
    EXPECT_TRUE(logged("ycChat: refused scene name chat../x.y3c"));
}

// A line that cannot go out (the friends session ended with the App Server, or the room's send
// failed) is not lost without a word: a red line says so and the line stays in the input.
TEST_F(ChatTest, ALineThatCannotGoOutIsReportedAndKept)
{
    const char *notice = "*** Not sent: you are off line. Your line is kept below to send again.";
    add("Bob", YF_REACHABLE);
    yfDestroy();
    ycChatInputSet("anyone there?");
    ycChatSendLine();
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
    EXPECT_EQ(ycChatOutput(), notice);
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_RED);
    EXPECT_EQ(ycChatInputText(), "anyone there?");

    start();
    enterRoom();
    failWith = -10;
    ycChatInputSet("hello room");
    ycChatSendLine();
    EXPECT_EQ(ycChatInputText(), "hello room");
    EXPECT_EQ(ycChatOutput().rfind(notice), ycChatOutput().size() - strlen(notice));
    EXPECT_NE(ycChatOutput().find(notice), ycChatOutput().rfind(notice));
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_RED);
    // Sent once the send goes through: the input empties and nothing more is printed.
    failWith = 0;
    size_t lines = ycChatOutputRanges().size();
    ycChatSendLine();
    EXPECT_EQ(ycChatInputText(), "");
    EXPECT_EQ(sentOf(27).size(), 2u);
    EXPECT_EQ(ycChatOutputRanges().size(), lines);
}

// At start the window kept shown from the last run stays hidden until the user logs in: before
// that it has no room, friends or lines to show. The user's own toggle shows it at any time.
TEST_F(ChatTest, AWindowKeptShownWaitsForTheLogin)
{
    static std::vector<int> shows;
    shows.clear();
    ycChatView_t v = {};
    v.show = [](int on) { shows.push_back(on); };
    ycChatSetView(&v);
    int t, l, r, b, visible;
    ycCommState.loginState = -1;
    ycChatShowWindow(1);
    EXPECT_TRUE(shows.empty());
    EXPECT_EQ(ycChatWindowVisible(), 0);
    ASSERT_EQ(ycChatWindowGetRect(&t, &l, &r, &b, &visible), 0);
    EXPECT_EQ(visible, 1);   // still stored as shown
    ycCommState.loginState = 1;
    ycChatWindowLoggedIn();
    EXPECT_EQ(shows, std::vector<int>{1});
    EXPECT_EQ(ycChatWindowVisible(), 1);
    ycChatWindowLoggedIn();
    EXPECT_EQ(shows.size(), 1u);

    // Hidden, then the toggle before a login shows at once; a login then shows nothing more.
    ycChatShowWindow(0);
    ycCommState.loginState = 0;
    shows.clear();
    ycChatToggleWindow();
    EXPECT_EQ(shows, std::vector<int>{1});
    ycChatToggleWindow();
    ycChatWindowLoggedIn();
    EXPECT_EQ(shows, (std::vector<int>{1, 0}));
    // A window with lines to show shows before a login too.
    ycChatPrint("* <Message from Bob> hi", YC_CHAT_BLUE);
    ycChatShowWindow(1);
    EXPECT_EQ(ycChatWindowVisible(), 1);
}

TEST_F(ChatTest, ClosingAsksOnlyInARoom)
{
    ycChatShowWindow(1);
    ycChatWindowClose();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ycChatWindowVisible(), 0);
    enterRoom();
    askAnswer = 0;
    ycChatWindowClose();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ychInRoom(), 1);
    EXPECT_EQ(ycChatWindowVisible(), 0);
    askAnswer = 1;
    ycChatWindowClose();
    EXPECT_EQ(ychInRoom(), 0);
    // A room left elsewhere resets the display the next time the window handles a message.
    enterRoom();
    ychLeave();
    EXPECT_EQ(ycChatTitle(), "Lobby-7");
    ycChatWindowCheck();
    EXPECT_EQ(ycChatTitle(), "Friends Chat");
}

static ycChatMenuItem_t s_Item(int menu, int command)
{
    ycChatMenuItem_t items[16];
    int n = ycChatMenuState(menu, items, 16);
    for (int i = 0; i < n; i++)
        if (items[i].command == command)
            return items[i];
    ADD_FAILURE() << "no item " << command;
    return {};
}

TEST_F(ChatTest, MemberMenusAndMute)
{
    add("Bob", YF_REACHABLE);
    add("Dee", YF_REACHABLE | YF_FOLLOWS_USER);
    enterRoom();
    memberState("Ann", 20);
    memberState("Bob");
    memberState("Cyd", 10, YCH_MEMBER_VOICE);
    memberState("Dee");
    EXPECT_EQ(ycChatIsOperator(), 1);
    EXPECT_EQ(ycChatIsOwner(), 1);
    EXPECT_EQ(ycChatWindowRightClick(10), YC_MENU_CHAT_OPS);
    EXPECT_EQ(ycChatWindowRightClick(30), 0);
    EXPECT_EQ(ycChatOutputRightClick(""), 0);
    EXPECT_EQ(ycChatOutputRightClick("x"), YC_MENU_OUTPUT);

    // Enabled for: own entry (Ann), an online friend (Bob), a stranger (Cyd), a follower (Dee).
    struct {
        const char *member;
        int message, lead, makeFriend, mute, kick, opsChecked;
    } rows[] = {
        {"Ann", 0, 0, 0, 0, 0, 0},
        {"Bob", 1, 1, 0, 1, 1, 0},
        {"Cyd", 0, 0, 1, 1, 1, 1},
        {"Dee", 1, 0, 0, 1, 1, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.member);
        ASSERT_EQ(ycChatListRightClick(ycChatFindMember(r.member)), YC_MENU_MEMBERS_OPS);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_MESSAGE).enabled, r.message);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_SEND_FILE).enabled, r.message);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_LEAD).enabled, r.lead);
        EXPECT_EQ(std::string(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_LEAD).text), std::string("Lead ") + r.member);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_MAKE_FRIEND).enabled, r.makeFriend);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_MUTE).enabled, r.mute);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_KICK).enabled, r.kick);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_OPS).checked, r.opsChecked);
        EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_REQUEST_VOICE).enabled, 0);
    }

    // Mute on and off from the menu: the icon and the mode command follow.
    int cyd = ycChatFindMember("Cyd");
    ycChatListRightClick(cyd);
    ycChatMenuCommand(YC_CMD_MUTE);
    ycChatEntry_t e;
    ASSERT_EQ(ycChatListEntry(cyd, &e), 0);
    EXPECT_EQ(e.mutedIcon, 1);
    EXPECT_EQ(e.selected, 1);
    EXPECT_EQ(e.nameRgb, 0xC800C8u);
    EXPECT_EQ(s_Item(YC_MENU_MEMBERS_OPS, YC_CMD_MUTE).checked, 1);
    ycChatMenuCommand(YC_CMD_MUTE);
    ASSERT_EQ(ycChatListEntry(cyd, &e), 0);
    EXPECT_EQ(e.mutedIcon, 0);
    // Voice and operator status are taken back from a member that has them.
    ycChatMenuCommand(YC_CMD_GRANT_VOICE);
    ycChatMenuCommand(YC_CMD_OPS);
    auto c = roomCommands();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].code, (uint32_t)YCH_MODE_MUTE);
    EXPECT_EQ(c[0].sign, (uint32_t)YCH_PLUS);
    EXPECT_STREQ(c[0].text, "Cyd");
    EXPECT_EQ(c[1].sign, (uint32_t)YCH_MINUS);
    EXPECT_EQ(c[2].code, (uint32_t)YCH_MODE_VOICE);
    EXPECT_EQ(c[2].sign, (uint32_t)YCH_MINUS);
    EXPECT_EQ(c[3].code, (uint32_t)YCH_MODE_OPERATOR);
    EXPECT_EQ(c[3].sign, (uint32_t)YCH_MINUS);
    // A friend on line is drawn blue whatever the rank; beyond the count nothing is drawn.
    ASSERT_EQ(ycChatListEntry(ycChatFindMember("Bob"), &e), 0);
    EXPECT_EQ(e.nameRgb, 0x0000C8u);
    EXPECT_EQ(ycChatListEntry(9, &e), -1);
    EXPECT_TRUE(logged("ChatDlg_OnDrawItem: no chat member 9"));
    // A plain member gets the short menu, and the left click outside the entries clears.
    memberState("Ann", 5);
    EXPECT_EQ(ycChatListRightClick(cyd), YC_MENU_MEMBERS);
    EXPECT_EQ(ycChatWindowRightClick(10), 0);
    ycChatListClick(-1);
    ASSERT_EQ(ycChatListEntry(cyd, &e), 0);
    EXPECT_EQ(e.selected, 0);
}

TEST_F(ChatTest, PromptsAndRoomSettings)
{
    // Outside a room the limit prompt closes without sending.
    EXPECT_EQ(ycChatPromptOK(YC_CMD_SET_LIMIT, "10"), 1);
    enterRoom();
    for (const char *text : {"", "0", "abc", "-5"}) {
        SCOPED_TRACE(text);
        beeps = 0;
        EXPECT_EQ(ycChatPromptOK(YC_CMD_SET_LIMIT, text), 0);
        EXPECT_EQ(beeps, 1);
    }
    EXPECT_EQ(ycChatPromptOK(YC_CMD_SET_LIMIT, "25 people"), 1);
    EXPECT_EQ(ycChatPromptOK(YC_CMD_CHANGE_TOPIC, std::string(200, 't').c_str()), 1);
    auto c = roomCommands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].code, (uint32_t)YCH_MODE_LIMIT);
    EXPECT_EQ(c[0].number, 25u);
    EXPECT_EQ(c[1].op, (uint32_t)YCH_OP_TOPIC);
    EXPECT_EQ(strlen(c[1].text), 126u);

    // Room Settings: opened from the room flags (moderated, password), then sent in order.
    sent.clear();
    ycChatRoomSettings_t s;
    ycChatRoomSettingsOpen(&s);
    EXPECT_EQ(s.moderated, 0);
    EXPECT_EQ(s.subscription, 0);
    EXPECT_EQ(s.setPasswordEnabled, 1);
    s.moderated = 1;
    s.passwordProtected = 1;
    EXPECT_EQ(ycChatPasswordOK(""), 0);
    EXPECT_EQ(ycChatPasswordOK("sesame"), 1);
    s.passwordTyped = 1;
    ycChatRoomSettingsOK(&s);
    c = roomCommands();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].code, (uint32_t)YCH_MODE_MODERATED);
    EXPECT_EQ(c[1].code, (uint32_t)YCH_MODE_PASSWORD_ON);
    EXPECT_EQ(c[2].code, (uint32_t)YCH_MODE_PASSWORD);
    EXPECT_STREQ(c[2].text, "sesame");
    // Subscription disables the password and sends only code 2 after moderated.
    sent.clear();
    ycChatRoomSettingsChoose(&s, 1);
    EXPECT_EQ(s.protectedEnabled, 0);
    ycChatRoomSettingsOK(&s);
    c = roomCommands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].code, (uint32_t)YCH_MODE_SUBSCRIPTION);
}

TEST_F(ChatTest, OutputPaneIsTrimmed)
{
    std::string line(99, 'x');
    while (ycChatOutput().size() <= YC_CHAT_OUTPUT_LIMIT)
        ycChatPrint(line.c_str(), YC_CHAT_GREEN);
    size_t before = ycChatOutput().size();
    ycChatPrint("last", YC_CHAT_RED);
    EXPECT_EQ(ycChatOutput().size(), before - YC_CHAT_OUTPUT_TRIM + 6);
    // The ranges still cover the text exactly.
    size_t end = 0;
    for (const ycChatRange_t &r : ycChatOutputRanges()) {
        EXPECT_EQ(r.start, end);
        end = r.start + r.length;
    }
    EXPECT_EQ(end, ycChatOutput().size());
    EXPECT_EQ(ycChatOutputRanges().back().colour, YC_CHAT_RED);
}
