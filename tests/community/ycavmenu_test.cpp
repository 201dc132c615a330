// Avatar popup menus in a started GUI manager over the software device, with avatars made by the
// avatar layer from the real friends protocol and the members of a real chat room: the enable
// table, right clicks on avatars, labels and anything else, the chat member's Mute and Stop Muting,
// the instant-message dialog and Delete Friend.
#include <string>

#include "community/avatars/ycavatar.h"
#include "community/avatars/ycavmenu.h"
#include "community/chat/ycchatwin.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclabels.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "tests/community/ycavatar_support.h"
#include "world/ygobject.h"

namespace {

// Objects the view may pick that are no avatar's figure, told by their names.
ygObject_t s_Named(char *name)
{
    ygObject_t o = {};
    o.name = name;
    return o;
}

class AvatarMenuTest : public AvatarWorldTest {
protected:
    void SetUp() override
    {
        AvatarWorldTest::SetUp();
        ASSERT_EQ(ycAvatarMenuInit(), 0);
        settle();   // Ann stands in the world scene, in the area's room
    }
    void TearDown() override
    {
        ycAvatarReset();
        ycAvatarMenuDestroy();
        ycChatUnmute("Cy");
        AvatarWorldTest::TearDown();
    }
    void friendAt(const char *name, uint32_t flags)
    {
        if (!yfIsFriend(name))
            add(name, YF_REACHABLE);
        ASSERT_EQ(yfLock(), 0);
        yfFriend_t *f = yfFindFriend(name);
        f->flags = YF_REACHABLE | flags;
        f->x = 800050, f->y = 800000;
        f->avatar = 1;
        f->positionValid = 1;
        yfUnlock();
    }
    static ycRemoteAvatar_t *avatar(ycRemoteAvatar_t *list, const char *name)
    {
        for (; list; list = list->next)
            if (strcmp(list->report.name, name) == 0)
                return list;
        return nullptr;
    }
    static ycMenuItem_t *item(ycGUIWidget_t *menu, int i)
    {
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(menu, GUI_KIND_MENU);
        return (ycMenuItem_t *)ptrArrayGet(m->items, i);
    }
    // The enabled items of a menu as a string of 0 and 1, item 1 first.
    static std::string enabled(ycGUIWidget_t *menu)
    {
        std::string s;
        for (int i = 1; i <= ycMenuGetCount(menu); i++)
            s += item(menu, i)->enabled ? '1' : '0';
        return s;
    }
    static void choose(ycGUICallback_t cb, ycGUIWidget_t *menu, int index)
    {
        ycMenuEvent_t e = {(uint16_t)index, ""};
        cb(menu, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    }
    static void press(ycGUICallback_t cb, ycGUIWidget_t *dialog, uint32_t id)
    {
        ycDialogEvent_t e = {id, ""};
        cb(dialog, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    }
};

}  // namespace

TEST_F(AvatarMenuTest, FriendMenuEnableTable)
{
    struct {
        const char *what;
        uint32_t flags;
        bool sending;
        const char *on;   // items 1 to 14
    } cases[] = {
        {"plain", 0, false, "11010101101111"},
        {"sending a file", 0, true, "11010100101111"},
        {"muted", YF_USER_MUTES, false, "11010101011111"},
        {"follows the user", YF_FOLLOWS_USER, false, "10100001101111"},
        {"followed by the user", YF_USER_FOLLOWS, false, "10001001101111"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ycAvatarReset();
        frame();
        friendAt("Bob", c.flags);
        {
            ASSERT_EQ(yfLock(), 0);
            yfFindFriend("Bob")->sendThread = c.sending ? 77 : 0;
            yfUnlock();
        }
        // A friend who follows the user is shown only while the user leads nobody; the table
        // is about the menu, so the record is given as the avatar layer keeps it.
        frame();
        ycRemoteAvatar_t *bob = avatar(ycAvatarFriends(), "Bob");
        if (!bob) {
            ASSERT_TRUE(c.flags & YF_FOLLOWS_USER);
            friendAt("Bob", 0);
            frame();
            bob = avatar(ycAvatarFriends(), "Bob");
            ASSERT_TRUE(bob);
            bob->report.mode |= YF_FOLLOWS_USER;
            friendAt("Bob", c.flags);
        }
        ASSERT_EQ(ycAvatarPopupMenu((ygObject_t *)bob->actor, 100, 100), 1);
        EXPECT_EQ(ycMenuGetTopMenu(), ycAvatarFriendMenu());
        EXPECT_STREQ(ycAvatarMenuUser(), "Bob");
        EXPECT_EQ(enabled(ycAvatarFriendMenu()), c.on);
        EXPECT_STREQ(item(ycAvatarFriendMenu(), 2)->text, "Lead Bob");
        EXPECT_STREQ(item(ycAvatarFriendMenu(), 6)->text, "Be Bob");
        ycGUIWidgetShow(ycAvatarFriendMenu(), 0);
        ASSERT_EQ(yfLock(), 0);
        yfFindFriend("Bob")->sendThread = 0;
        yfUnlock();
    }
}

TEST_F(AvatarMenuTest, RightClicksOnAnythingElseOpenNoMenu)
{
    friendAt("Bob", 0);
    frame();
    ycRemoteAvatar_t *bob = avatar(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    char buildingName[] = "house.y3d", unnamed[] = "";
    ygObject_t building = s_Named(buildingName), nameless = s_Named(nullptr), empty = s_Named(unnamed);
    for (ygObject_t *o : {&building, &nameless, &empty, (ygObject_t *)nullptr})
        EXPECT_EQ(ycAvatarPopupMenu(o, 100, 100), 0) << (o && o->name ? o->name : "null");
    EXPECT_EQ(ycMenuGetTopMenu(), nullptr);
    // The object picked in the view is another record of the avatar's model: the name tells.
    ygObject_t picked = s_Named(((ygObject_t *)bob->actor)->name);
    EXPECT_EQ(ycAvatarPopupMenu(&picked, -1, 0), 1);
    // x below 0 only answers.
    EXPECT_EQ(ycAvatarPopupMenu((ygObject_t *)bob->actor, -1, 0), 1);
    EXPECT_EQ(ycMenuGetTopMenu(), nullptr);
    // A right press on the label opens the menu of its name; a left press does nothing.
    ycAvatarLabelEvent_t e = {"Bob", 1, 50, 60};
    ycAvatarLabelCB((ycGUIWidget_t *)bob->label, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    EXPECT_EQ(ycMenuGetTopMenu(), nullptr);
    e.button = 2;
    ycAvatarLabelCB((ycGUIWidget_t *)bob->label, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    EXPECT_EQ(ycMenuGetTopMenu(), ycAvatarFriendMenu());
}

TEST_F(AvatarMenuTest, MuteAndStopMutingSwapOnTheNextOpening)
{
    member("Cy", 800060, 800000);
    frame();
    ycRemoteAvatar_t *a = avatar(ycAvatarChatMembers(), "Cy");
    ASSERT_TRUE(a);
    ASSERT_EQ(ycAvatarPopupMenu((ygObject_t *)a->actor, 100, 100), 1);
    EXPECT_EQ(ycMenuGetTopMenu(), ycAvatarChatMenu());
    EXPECT_EQ(enabled(ycAvatarChatMenu()), "10111");
    choose(ycAvatarChatMenuCB, ycAvatarChatMenu(), YC_AVC_MUTE);
    EXPECT_TRUE(ycChatIsMuted("Cy"));
    ASSERT_EQ(ycAvatarPopupMenu((ygObject_t *)a->actor, 100, 100), 1);
    EXPECT_EQ(enabled(ycAvatarChatMenu()), "01111");
    choose(ycAvatarChatMenuCB, ycAvatarChatMenu(), YC_AVC_STOP_MUTING);
    EXPECT_FALSE(ycChatIsMuted("Cy"));
    // Make Friend asks the App Server; numbers outside the table do nothing.
    sent.clear();
    choose(ycAvatarChatMenuCB, ycAvatarChatMenu(), YC_AVC_MAKE_FRIEND);
    choose(ycAvatarChatMenuCB, ycAvatarChatMenu(), 9);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgId, YF_MSG_LIST_CHANGE);
}

TEST_F(AvatarMenuTest, InstantMessageAndDeleteFriend)
{
    friendAt("Bob", 0);
    frame();
    ycRemoteAvatar_t *bob = avatar(ycAvatarFriends(), "Bob");
    ASSERT_TRUE(bob);
    ASSERT_EQ(ycAvatarPopupMenu((ygObject_t *)bob->actor, 100, 100), 1);
    choose(ycAvatarFriendMenuCB, ycAvatarFriendMenu(), YC_AVM_MESSAGE);
    ycGUIWidget_t *d = ycAvatarMessageDialog();
    ASSERT_TRUE(ycGUIWidgetIsShown(d));
    EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(d, GUI_KIND_DIALOG))->title, "Send Instant Message to Bob");
    ycEditTextSetText(ycAvatarMessageEdit(), "see you at the fountain");
    sent.clear();
    press(ycAvatarMessageCB, d, GUI_DIALOG_OK);
    std::vector<yfSent> msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_USER);
    EXPECT_STREQ(msgs[0].as<yfFriendMsg_t>().recipient, "Bob");
    EXPECT_STREQ(ycEditTextGetText(ycAvatarMessageEdit()), "");
    // Cancel sends nothing.
    ycEditTextSetText(ycAvatarMessageEdit(), "never mind");
    press(ycAvatarMessageCB, d, GUI_DIALOG_CANCEL);
    EXPECT_EQ(sentOf(YF_MSG_FRIEND).size(), 1u);

    choose(ycAvatarFriendMenuCB, ycAvatarFriendMenu(), YC_AVM_DELETE);
    ASSERT_TRUE(ycGUIWidgetIsShown(ycAvatarDeleteDialog()));
    press(ycAvatarDeleteFriendCB, ycAvatarDeleteDialog(), GUI_DIALOG_CANCEL);
    EXPECT_EQ(yfIsFriend("Bob"), 1);
    press(ycAvatarDeleteFriendCB, ycAvatarDeleteDialog(), GUI_DIALOG_OK);
    EXPECT_EQ(yfIsFriend("Bob"), 0);
    ASSERT_EQ(sentOf(YF_MSG_LIST_CHANGE).size(), 1u);
    EXPECT_EQ(sentOf(YF_MSG_LIST_CHANGE)[0].as<yfListChange_t>().op, 2u);
}

// An open avatar menu has the keys: Escape closes it (a friend's and a chat member's alike) and the
// field that had the keys before gets them back; other keys leave it open.
TEST_F(AvatarMenuTest, EscapeClosesTheMenuAndGivesTheKeysBack)
{
    friendAt("Bob", 0);
    member("Cy", 800000, 800060);
    frame();
    ycRemoteAvatar_t *bob = avatar(ycAvatarFriends(), "Bob"), *cy = avatar(ycAvatarChatMembers(), "Cy");
    ASSERT_TRUE(bob && cy);
    ycGUIWidget_t *field = ycEditTextCreate(nullptr, "someField", "", 100, 1, 20, 0, nullptr);
    ASSERT_TRUE(field);
    ycGUIWidgetShow(field, 1);
    ycGUISetFocus(field, GUI_FOCUS_KEY);

    struct {
        ycRemoteAvatar_t *who;
        ycGUIWidget_t *menu;
    } rows[] = {{bob, ycAvatarFriendMenu()}, {cy, ycAvatarChatMenu()}};
    for (auto &r : rows) {
        SCOPED_TRACE(r.who->report.name);
        ASSERT_EQ(ycAvatarPopupMenu((ygObject_t *)r.who->actor, 100, 100), 1);
        ASSERT_TRUE(ycGUIWidgetIsShown(r.menu));
        EXPECT_TRUE(ycGUIHasFocus(r.menu, GUI_FOCUS_KEY));
        ycGUIKey(30, 0);   // 'a'
        EXPECT_TRUE(ycGUIWidgetIsShown(r.menu));
        ycGUIKey(1, 0);   // Escape
        EXPECT_FALSE(ycGUIWidgetIsShown(r.menu));
        EXPECT_TRUE(ycGUIHasFocus(field, GUI_FOCUS_KEY));
    }
    ycGUIWidgetDestroy(field);
}
