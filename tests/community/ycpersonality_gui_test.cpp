// Personalities and the login menu against the loopback App Server: the options list and which
// buttons each choice enables, switching (the session, the stored profile number, friends and chat
// started again), deleting, creating with the server's suggestion for a taken name, editing, the
// personality button, and the login menu's items for guests, members and leasing members.
#include "tests/community/ycacctest_fixture.h"

#include "community/friends/yfractivate.h"
#include "community/friends/yfriends.h"
#include "gui/ycmenu.h"

namespace {

class PersonalityTest : public AcctTest {
protected:
    void SetUp() override
    {
        AcctTest::SetUp();
        if (HasFatalFailure())
            return;
        // The configured interface's login menu and personality button.
        ASSERT_TRUE(ycMenuCreate(nullptr, "loginmenu", nullptr));
        ASSERT_TRUE(ycComboCreate(nullptr, "personality", 170, 31, 1, nullptr));
        ycLoginMenuCreate();
    }
    ycGUIWidget_t *list() { return find("personality_list"); }
    std::vector<std::string> items(ycGUIWidget_t *l)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= ycListboxGetCount(l); i++)
            out.push_back(ycListboxGetText(l, i));
        return out;
    }
    // Enabled states of Select, Edit, Delete, New.
    std::vector<int> optionButtons()
    {
        return {buttonEnabled("personality_options", GUI_DIALOG_OK), buttonEnabled("personality_options", 1),
                buttonEnabled("personality_options", 2), buttonEnabled("personality_options", 3)};
    }
    int menuEnabled(const char *menu, int index)
    {
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(find(menu), GUI_KIND_MENU);
        return m ? (int)((ycMenuItem_t *)ptrArrayGet(m->items, index))->enabled : -1;
    }
    std::string pref(const char *name)
    {
        char buf[64];
        return ycPrefsGetValue(name, buf, sizeof buf) ? buf : "<missing>";
    }
};

TEST_F(PersonalityTest, OptionsListEnablesButtonsByChoiceAndNeverDeletesTheCurrentOne)
{
    member("ann", "annpw");
    ASSERT_STREQ(ycCommState.personalityName, "Ann");
    ycLoginMenuChoose(0, 3);
    ASSERT_TRUE(shown("personality_options"));
    EXPECT_EQ(items(list()), (std::vector<std::string>{"not assigned", "Ann", "Captain"}));
    EXPECT_EQ(optionButtons(), (std::vector<int>{0, 0, 0, 1}));
    expectNoOverlap("personality_options");

    struct {
        int item;
        std::vector<int> buttons;
    } cases[] = {{2, {1, 1, 0, 1}}, {3, {1, 1, 1, 1}}, {1, {1, 0, 0, 1}}};
    for (auto &c : cases) {
        ycListboxSelect(list(), c.item, 1);
        EXPECT_EQ(optionButtons(), c.buttons) << "item " << c.item;
    }
    // Deleting the current personality by name sends nothing.
    ycPersonalityDelete("ann");
    EXPECT_EQ(requests(62), 0u);

    // A reply announcing seven personalities lists five, and "New" is off.
    ypRec r(71);
    r.set(0, 7).set(1, 0);
    for (int i = 0; i < 5; i++)
        r.set(2 + 8 * i, (uint32_t)(i + 1)).sets(2 + 8 * i + 5, "P" + std::to_string(i + 1));
    set.app->replyWith(72, 71, r.bytes());
    ycPersonalityFillOptions();
    EXPECT_EQ(items(list()).size(), 6u);
    EXPECT_EQ(items(list()).back(), "P5");
    EXPECT_EQ(optionButtons()[3], 0);
    set.app->normal(72);
}

TEST_F(PersonalityTest, SwitchingTakesThePersonalityAndStartsFriendsAgain)
{
    member("ann", "annpw");
    ycGUIWidget_t *button = find("personality");
    EXPECT_STREQ(ycComboGetText(button), "Ann");
    EXPECT_EQ(items(ycComboGetListbox(button)), (std::vector<std::string>{"Ann", "Captain"}));
    EXPECT_TRUE(ycGUIWidgetGetEnabled(button));

    // The current name, an unknown one and an empty one send nothing.
    size_t before = requests(74);
    for (const char *name : {"ANN", "Nobody", ""})
        ycPersonalitySwitch(name, 1);
    EXPECT_EQ(requests(74), before);

    // Choosing "Captain" in the button's list. The friends window's list of Ann goes with her.
    ASSERT_EQ(yfrListAdd("Zed"), 0);
    ycComboEvent_t pick = {2, "Captain"};
    ycGUIWidgetNotify(button, GUI_MSG_NOTIFY, &pick);
    ASSERT_EQ(requests(74), before + 1);
    EXPECT_EQ(ypRec(74, set.app->framesOf(74).back().record).u(2), 2u);
    EXPECT_STREQ(ycCommState.personalityName, "Captain");
    EXPECT_EQ(ycLoginSession.avatar, 5u);
    EXPECT_EQ(ycLoginSession.profile, 2u);
    EXPECT_STREQ(ycComboGetText(button), "Captain");
    EXPECT_EQ(pref(("LastProfileNum" + std::to_string(ycLoginFindSlot("ann"))).c_str()), "2");
    // Friends started again under Captain: the window's list emptied, the friends module's own name.
    EXPECT_EQ(yfrListFind("Zed"), -1);
    EXPECT_STREQ(yfrUserName(), "Captain");
    EXPECT_TRUE(yfActive());
    EXPECT_STREQ(yfOwnName(), "Captain");
    // The server's session now runs under Captain's personality (2002); the client keeps its id,
    // under which the server still takes it as Captain (its friend list, its chat joins).
    EXPECT_TRUE(set.app->isLoggedIn("Captain", ycCommState.memberId, 2002));
    EXPECT_EQ(ycCommState.personalityId, 2001u);
    EXPECT_TRUE(set.app->isLoggedIn("Captain", ycCommState.memberId, ycCommState.personalityId));

    // "not assigned" and "Select": logged out, then in as a guest; the button goes blank.
    ycPersonalityShowOptions();
    ycListboxSelect(list(), 1, 1);
    press("personality_options", GUI_DIALOG_OK);
    EXPECT_EQ(ycCommState.loginState, 1);
    EXPECT_STREQ(ycComboGetText(button), "not assigned");
    EXPECT_EQ(ycListboxGetCount(ycComboGetListbox(button)), 0);
    EXPECT_FALSE(ycGUIWidgetGetEnabled(button));
}

TEST_F(PersonalityTest, CreatingRefusesBadNamesTakesTheSuggestionAndBecomesCurrent)
{
    member("ann", "annpw");
    ycPersonalityShowOptions();
    press("personality_options", 3);
    ASSERT_TRUE(shown("personality_info"));
    EXPECT_EQ(text("personality_name"), "");
    expectNoOverlap("personality_info");

    // Refused before sending: a space, a path-like name, an empty one.
    struct {
        const char *name, *alert;
    } refused[] = {
        {"Sea Dog", "Personality Error: Logins, passwords, personalities and Security words may not contain spaces."},
        {"..\\evil", "Personality Error: A personality name must be 1 to 31 characters long"},
        {"a/b", "Personality Error: A personality name must be 1 to 31 characters long"},
        {"", "Personality Error: A personality name must be 1 to 31 characters long"},
    };
    for (auto &c : refused) {
        type("personality_name", c.name);
        press("personality_info", GUI_DIALOG_OK);
        EXPECT_EQ(lastAlert().rfind(c.alert, 0), 0u) << c.name << " -> " << lastAlert();
        EXPECT_TRUE(shown("personality_info")) << c.name;
    }
    EXPECT_EQ(requests(70), 0u);

    // A taken name: the server's suggestion goes into the field.
    type("personality_name", "Bob");
    press("personality_info", GUI_DIALOG_OK);
    EXPECT_EQ(lastAlert(), "Personality Error: Your desired screen name is already taken.");
    EXPECT_EQ(text("personality_name"), "Bob2");
    EXPECT_TRUE(shown("personality_info"));

    ASSERT_EQ(yfrListAdd("Zed"), 0);
    ASSERT_FALSE(logged("avatar1_.yai"));
    type("personality_name", "Skipper");
    type("personality_email", "skip@example.org");
    press("personality_info", GUI_DIALOG_OK);
    EXPECT_FALSE(shown("personality_info"));
    EXPECT_STREQ(ycCommState.personalityName, "Skipper");
    EXPECT_STREQ(ycLoginSession.email, "skip@example.org");
    EXPECT_EQ(ycLoginSession.profile, 3u);   // from the list: reply 69 has no profile number
    EXPECT_EQ(pref(("LastProfileNum" + std::to_string(ycLoginFindSlot("ann"))).c_str()), "3");
    // The new one's avatar (the common figure) is loaded, which this test's world lacks, and
    // friends start again under Skipper.
    EXPECT_TRUE(logged("ygGetActor: unable to open avatar1_.yai"));
    EXPECT_EQ(yfrListFind("Zed"), -1);
    EXPECT_STREQ(yfrUserName(), "Skipper");
    EXPECT_STREQ(yfOwnName(), "Skipper");

    // Two more make five: "New" goes off.
    for (const char *name : {"Mate", "Bosun"}) {
        ycPersonalityList[0] = ycPersonality_t{};
        snprintf(ycPersonalityList[0].name, 32, "%s", name);
        ASSERT_EQ(ycPersonalitySave(0), 0) << name;
    }
    ycPersonalityShowOptions();
    EXPECT_EQ(items(list()).size(), 6u);
    EXPECT_EQ(buttonEnabled("personality_options", 3), 0);
}

TEST_F(PersonalityTest, EditingTheCurrentOneKeepsItsNameAndTakesTheChosenAvatar)
{
    member("ann", "annpw");
    // Friends started for Ann, and one of them follows her: she leads.
    ASSERT_EQ(yfInit(ycCommState.memberId, ycCommState.personalityId, "Ann"), 0);
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER, "Bob", "127.0.0.1"), 0);
    ycPersonalityShowMine();
    ASSERT_TRUE(shown("personality_info"));
    EXPECT_EQ(text("personality_name"), "Ann");
    EXPECT_FALSE(ycGUIWidgetGetEnabled(find("personality_name")));
    EXPECT_EQ(buttonEnabled("personality_info", 1), 0);   // no avatar change while leading

    // Another personality, nobody following: "Avatar..." opens the selection (this world has no
    // avatars to show, so the entry stays as it was), whose answer comes back into the entry.
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Bob", "127.0.0.1"), 0);
    ycPersonalityShowInfo("Captain");
    EXPECT_TRUE(ycGUIWidgetGetEnabled(find("personality_name")));
    EXPECT_EQ(buttonEnabled("personality_info", 1), 1);
    press("personality_info", 1);
    EXPECT_TRUE(logged("ycAvatarSelect: no avatars found"));
    EXPECT_TRUE(shown("personality_info"));
    EXPECT_EQ(ycPersonalityFind("Captain", nullptr)->avatar, 5u);
    ycPersonalitySetAvatar(0);
    EXPECT_TRUE(shown("personality_info"));
    type("personality_interests", "charts");
    press("personality_info", GUI_DIALOG_OK);
    ASSERT_EQ(requests(70), 1u);
    ypRec sent(70, set.app->framesOf(70)[0].record);
    EXPECT_EQ(sent.u(2), 2u);   // entry 2
    EXPECT_EQ(sent.u(5), 0u);   // avatar 0

    // The current one with a stock avatar: the model is loaded.
    ycPersonalityShowInfo("Ann");
    ycPersonalitySetAvatar(4);
    press("personality_info", GUI_DIALOG_OK);
    EXPECT_TRUE(logged("ycSceneMgrLoadAvatar: ?no avatar4_.yai"));
    EXPECT_EQ(ycLoginSession.avatar, 4u);
}

TEST_F(PersonalityTest, LoginMenuFollowsTheLoginState)
{
    ASSERT_EQ(ycLoginGuest(), 0);
    ycLoginMenuUpdate();
    EXPECT_EQ(menuEnabled("loginmenu", 1), 1);
    EXPECT_EQ(menuEnabled("loginmenu", 2), 0);
    EXPECT_EQ(menuEnabled("loginmenu", 3), 0);
    EXPECT_EQ(menuEnabled("loginmenu_login", 3), 0);

    member("ann", "annpw");   // a leasing member
    ycLoginMenuUpdate();
    EXPECT_EQ(menuEnabled("loginmenu", 2), 1);
    EXPECT_EQ(menuEnabled("loginmenu_account", 1), 0);
    EXPECT_EQ(menuEnabled("loginmenu_account", 4), 1);
    EXPECT_EQ(menuEnabled("loginmenu_login", 2), 1);

    for (int i = 1; i <= 10; i++)
        ycLoginStoreNew(("user" + std::to_string(i)).c_str(), nullptr, 0);
    ycCommSetConnState(YC_CONN_DOWN);
    ycLoginMenuUpdate();
    EXPECT_EQ(menuEnabled("loginmenu_login", 2), 0);
    EXPECT_EQ(menuEnabled("loginmenu", 1), 0);
    ycCommSetConnState(YC_CONN_UP);

    // "Modify Account Info" asks for the security password first.
    ycLoginMenuChoose(2, 2);
    EXPECT_EQ(ycLoginGetPendingAction(), YC_PENDING_ACCOUNT);
    EXPECT_TRUE(shown("verify_security"));
}

TEST_F(PersonalityTest, TheLoginDialogKeepsItsFieldsApartOnEveryShowing)
{
    for (int i = 0; i < 2; i++) {
        ycLoginDialogShow(1);
        ASSERT_TRUE(ycLoginDialogIsShown());
        expectNoOverlap("login");
        ycGUIWidgetShow(find("login"), 0);
    }
}

}  // namespace
