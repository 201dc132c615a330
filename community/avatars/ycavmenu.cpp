// Avatar popup menus, the instant-message dialog and the delete-friend confirmation.
#include "community/avatars/ycavmenu.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/shell/ycwindow.h"
#include "community/avatars/ycavatar.h"
#include "community/chat/ychatsession.h"
#include "community/chat/ycchatwin.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfriends.h"
#include "community/friends/yfrview.h"
#include "community/friends/yfrwindow.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/yclabels.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "runtime/ylog.h"

// Runs the right-click menus for other users' avatars, from the click to the command. A click is
// matched to a shown friend first and otherwise to a chat member; the matching menu gets its items
// enabled for that person and is opened clear of the floating windows where it can be. The chosen
// item comes back through the menu's callback, which reads the person's name from the menu's user
// data and calls the friends or chat code. Message and Delete open a dialog instead, whose own
// callback acts on OK. ycAvatarMenuInit makes the widgets once, before the first opening.
static const char *const s_friendItems[YC_AVM_FRIEND_ITEMS] = {
    "Message", "Lead", "Stop Leading", "Follow", "Stop Following", "Be", "Stop Being",
    "Send File", "Mute", "Stop Muting", "Delete", "Get Info", "Go", "Ping"};
// Item numbers start at 1, so entry i is the text of item i + 1: "Make Friend" is entry 2 and
// YC_AVC_MAKE_FRIEND is 3. Both tables must keep the order of their enums, or a choice would run
// another item's command.
static const char *const s_chatItems[YC_AVC_ITEMS] = {"Mute", "Stop Muting", "Make Friend", "Get Info", "Ping"};

static ycGUIWidget_t *s_friendMenu, *s_chatMenu, *s_msgDialog, *s_msgEdit, *s_delDialog, *s_delText;
// Holds at most 31 characters and the terminator. Both menus carry this buffer's address as user
// data, so writing a new name here changes what their callbacks read.
static char s_menuUser[32];
static uint32_t s_keptFocus;   // handle of the widget that had the keys before a menu opened
// Filled when Message is chosen, not when a menu opens, so a right click on somebody else while
// the dialog is up does not redirect the message.
static char s_msgTo[32];
static char s_delName[32];   // its own copy: the dialog stays open while other menus open

ycGUIWidget_t *ycAvatarFriendMenu(void) { return s_friendMenu; }
ycGUIWidget_t *ycAvatarChatMenu(void) { return s_chatMenu; }
ycGUIWidget_t *ycAvatarMessageDialog(void) { return s_msgDialog; }
ycGUIWidget_t *ycAvatarMessageEdit(void) { return s_msgEdit; }
ycGUIWidget_t *ycAvatarDeleteDialog(void) { return s_delDialog; }
ycGUIWidget_t *ycAvatarDeleteText(void) { return s_delText; }
const char *ycAvatarMenuUser(void) { return s_menuUser; }

static ycGUIWidget_t *s_Menu(const char *name, const char *const *items, int count, ycGUICallback_t listener)
{
    ycGUIWidget_t *m = ycMenuCreate(nullptr, name, listener);
    if (!m)
        return nullptr;
    for (int i = 0; i < count; i++)
        ycMenuAddItem(m, items[i]);
    ycGUIWidgetSetUserData(m, (uintptr_t)s_menuUser);
    return m;
}

int ycAvatarMenuInit(void)
{
    // A repeated call rebuilds the widgets instead of leaving the earlier ones behind.
    ycAvatarMenuDestroy();
    s_friendMenu = s_Menu("avatarFriendMenu", s_friendItems, YC_AVM_FRIEND_ITEMS, ycAvatarFriendMenuCB);
    s_chatMenu = s_Menu("avatarChatMenu", s_chatItems, YC_AVC_ITEMS, ycAvatarChatMenuCB);

    s_msgDialog = ycDialogCreate(nullptr, "avatarMessage", "Send Instant Message", 1, ycAvatarMessageCB);
    if (s_msgDialog) {
        s_msgEdit = ycEditTextCreate(s_msgDialog, "avatarMessageText", "", 250, 5, 255, 0, nullptr);
        if (s_msgEdit) {
            ycGUIPlaceAlign(s_msgEdit, nullptr, 0, 0);
            ycGUIPlaceOffset(s_msgEdit, 10, 10, 0);
        }
        ycDialogAddOK(s_msgDialog, "OK");
        ycDialogAddCancel(s_msgDialog, "Cancel");
        ycGUIWidgetSetUserData(s_msgDialog, (uintptr_t)s_msgTo);
    }
    s_delDialog = ycDialogCreate(nullptr, "avatarDeleteFriend", "Delete Friend", 0, ycAvatarDeleteFriendCB);
    if (s_delDialog) {
        s_delText = ycStaticTextCreate(s_delDialog, "avatarDeleteText", "", 260, 40);
        if (s_delText) {
            ycGUIPlaceAlign(s_delText, nullptr, 0, 0);
            ycGUIPlaceOffset(s_delText, 10, 10, 0);
        }
        ycDialogAddOK(s_delDialog, "Yes");
        ycDialogAddCancel(s_delDialog, "No");
        ycGUIWidgetSetUserData(s_delDialog, (uintptr_t)s_delName);
    }
    // The dialogs need no test of their own, as s_msgEdit and s_delText are set only after their
    // dialog was made. After a failure the widgets that were made stay, and the code that opens
    // them tests for null.
    return s_friendMenu && s_chatMenu && s_msgEdit && s_delText ? 0 : 1;
}

void ycAvatarMenuDestroy(void)
{
    ycGUIWidget_t **all[] = {&s_friendMenu, &s_chatMenu, &s_msgDialog, &s_delDialog};
    for (ycGUIWidget_t **w : all) {
        if (*w)
            ycGUIWidgetDestroy(*w);
        *w = nullptr;
    }
    s_msgEdit = s_delText = nullptr;
    s_menuUser[0] = 0;
    s_keptFocus = 0;
    s_msgTo[0] = 0;
    s_delName[0] = 0;
}

// ---- opening ----

// The actor picked in the view is the scene's object of the avatar's model: the same object name.
static int s_SameActor(void *a, void *b)
{
    if (!a || !b)
        return 0;
    const char *x = ((ygObject_t *)a)->name, *y = ((ygObject_t *)b)->name;
    return x && y && strcmp(x, y) == 0;
}

static ycRemoteAvatar_t *s_FindActor(ycRemoteAvatar_t *list, void *actor)
{
    for (; list; list = list->next)
        if (s_SameActor(list->actor, actor))
            return list;
    return nullptr;
}

static ycRemoteAvatar_t *s_FindName(ycRemoteAvatar_t *list, const char *name, int anyCase)
{
    for (; name && list; list = list->next)
        if ((anyCase ? strcasecmp(list->report.name, name) : strcmp(list->report.name, name)) == 0)
            return list;
    return nullptr;
}

// ---- placing ----

// What a window manager adds round a window: its borders and its title.
#define S_FRAME_SIDE 8
#define S_FRAME_TITLE 32

// The far edges are exclusive: left 10 and right 20 cover the columns 10 to 19. This is what lets
// a menu touch a window without being covered.
typedef struct {
    int left, top, right, bottom;   // view pixels, right and bottom outside
} s_Rect_t;

// The chat and friends windows float over the 3D view and hide what the view draws below them, a
// menu as well: their shown rectangles in view pixels, frames included.
static int s_FloatingWindows(s_Rect_t *out)
{
    float ox, oy;
    // Without the origin the window positions cannot be turned into view pixels. Reporting no
    // windows makes s_Popup leave the menu where it opened.
    if (ycPlatformGetClientOrigin(&ox, &oy) != 0)
        return 0;
    int n = 0;
    int top, left, right, bottom, visible;
    // These report top before left, the other way round from s_Rect_t. Each entry can add one
    // rectangle, so the table must not outgrow the two places of s_Popup's cover array.
    int (*const rects[])(int *, int *, int *, int *, int *) = {ycChatWindowGetRect, ycFriendsWindowGetRect};
    // Taking off the client origin gives view positions, and the frame is then added: with the
    // origin at x 100, a window from 500 to 700 is stored as 392 to 608. A window that is hidden
    // or has no width is left out.
    for (auto rect : rects)
        if (rect(&top, &left, &right, &bottom, &visible) == 0 && visible && right > left)
            out[n++] = {left - (int)ox - S_FRAME_SIDE, top - (int)oy - S_FRAME_SIDE,
                        right - (int)ox + S_FRAME_SIDE, bottom - (int)oy + S_FRAME_TITLE};
    return n;
}

// Uses the menu's present position and size, so the menu has to be placed before the call.
// Rectangles that merely touch do not overlap: a menu ending at x 300 is clear of a window
// starting at 300.
static int s_Covered(ycGUIWidget_t *menu, const s_Rect_t *cover, int n)
{
    int l = menu->x, t = menu->y, r = l + ycGUIWidgetGetWidth(menu), b = t + ycGUIWidgetGetHeight(menu);
    for (int i = 0; i < n; i++)
        if (l < cover[i].right && cover[i].left < r && t < cover[i].bottom && cover[i].top < b)
            return 1;
    return 0;
}

// Opens the menu at the point, or, where a floating window would hide part of it, beside that
// window (left, right, above, below) where the view has room; at the point when nowhere does.
static void s_Popup(ycGUIWidget_t *menu, int x, int y)
{
    // Opened first, because the test and the search below need the position and size the menu
    // really got.
    ycMenuPopup(menu, x, y);
    s_Rect_t cover[2];
    int n = s_FloatingWindows(cover);
    if (!s_Covered(menu, cover, n))
        return;
    // Where the menu opened, fitted to the view.
    const int mx = menu->x, my = menu->y;
    int w = ycGUIWidgetGetWidth(menu), h = ycGUIWidgetGetHeight(menu);
    int sw = ycGUIGetScreenWidth(), sh = ycGUIGetScreenHeight();
    for (int i = 0; i < n; i++) {
        const s_Rect_t &c = cover[i];
        // Beside the window the menu keeps its row, above or below it keeps its column. A 120x200
        // menu at 350,100 and a window from 300,50 to 600,400 give 180,100, then 600,100, then
        // 350,-150 and 350,400; the third is skipped because it leaves the view.
        const int places[4][2] = {{c.left - w, my}, {c.right, my}, {mx, c.top - h}, {mx, c.bottom}};
        for (const auto &p : places) {
            if (p[0] < 0 || p[1] < 0 || p[0] + w > sw || p[1] + h > sh)
                continue;
            ycMenuPopup(menu, p[0], p[1]);
            // Tested against both windows, since the place beside one can lie under the other.
            if (!s_Covered(menu, cover, n)) {
                ylLogWrite(4, "ycAvatarPopupMenu: opened at %d,%d (%dx%d), clear of a window at %d,%d-%d,%d", p[0],
                           p[1], w, h, c.left, c.top, c.right, c.bottom);
                return;
            }
        }
    }
    ylLogWrite(4, "ycAvatarPopupMenu: no place clear of the windows over the view");
    // The last try may have left the menu elsewhere, so it goes back to the clicked point although
    // part of it is hidden there.
    ycMenuPopup(menu, x, y);
}

// The friend wins when both are given. The result tells whether an avatar was found, not whether a
// menu opened: it is 1 even when the menu widget is null.
static int s_Open(ycRemoteAvatar_t *friendAv, ycRemoteAvatar_t *chatAv, int x, int y)
{
    ycRemoteAvatar_t *a = friendAv ? friendAv : chatAv;
    if (!a)
        return 0;
    if (x < 0)
        return 1;
    char name[32];
    snprintf(name, sizeof name, "%.31s", a->report.name);
    ycGUIWidget_t *menu;
    if (friendAv) {
        ycAvatarFriendMenuUpdate(name);
        menu = s_friendMenu;
    } else {
        ycAvatarChatMenuUpdate(name);
        menu = s_chatMenu;
    }
    memcpy(s_menuUser, name, sizeof s_menuUser);
    if (menu) {
        ycGUIWidgetSetUserData(menu, (uintptr_t)s_menuUser);
        s_Popup(menu, x, y);
        ycMenuTakeKeys(menu, &s_keptFocus);   // Escape closes it; the keys go back at its closing
    }
    return 1;
}

int ycAvatarPopupMenu(ygObject_t *actor, int x, int y)
{
    if (!actor)
        return 0;
    // Chat members are searched only when no friend matched, so a person in both lists gets the
    // friend menu.
    ycRemoteAvatar_t *f = s_FindActor(ycAvatarFriends(), actor);
    return s_Open(f, f ? nullptr : s_FindActor(ycAvatarChatMembers(), actor), x, y);
}

uint32_t ycAvatarLabelCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    // The press that opened a menu from a label then gives the label the keys: they go on to the
    // menu, whose layer takes every key while it is open.
    if (kind == GUI_CALL_COPY && message == GUI_MSG_FOCUS && payload) {
        const ycGUIFocusMsg_t *f = (const ycGUIFocusMsg_t *)payload;
        if (f->on && f->type == GUI_FOCUS_KEY)
            for (ycGUIWidget_t *menu : {s_friendMenu, s_chatMenu})
                if (menu && ycGUIWidgetIsShown(menu)) {
                    ycGUISetFocus(menu, GUI_FOCUS_KEY);
                    break;
                }
        return 0;
    }
    if (kind != GUI_CALL_NOTIFY || !(message & GUI_MSG_NOTIFY) || !payload)
        return 0;
    const ycAvatarLabelEvent_t *e = (const ycAvatarLabelEvent_t *)payload;
    if (e->button != 2 || !e->name)
        return 0;
    // From its first right click on, the label asks for focus messages. The branch above depends
    // on this to hear of the focus change and pass the keys on to the menu.
    if (widget)
        ycGUIWidgetAddCallbackMask(widget, GUI_MSG_FOCUS);
    ycRemoteAvatar_t *f = s_FindName(ycAvatarFriends(), e->name, 0);
    s_Open(f, f ? nullptr : s_FindName(ycAvatarChatMembers(), e->name, 0), e->x, e->y);
    return 0;
}

// ---- preparing ----

void ycAvatarFriendMenuUpdate(const char *name)
{
    uint32_t flags = yfGetFriendFlags(name);
    if (!flags || !s_friendMenu)
        return;
    // These two cover all shown friends, while flags describes the named one alone. Following
    // anybody blocks Lead, Follow and Be; being followed by anybody blocks Follow and Be.
    int followedBy = 0, following = 0;
    for (ycRemoteAvatar_t *a = ycAvatarFriends(); a; a = a->next) {
        followedBy |= (a->report.mode & YF_FOLLOWS_USER) != 0;
        following |= (a->report.mode & YF_USER_FOLLOWS) != 0;
    }
    char text[64];
    const int named[] = {YC_AVM_LEAD, YC_AVM_FOLLOW, YC_AVM_BE};
    for (int item : named) {
        // Item 2 with the name Bob becomes "Lead Bob". Starting from the table's text each time
        // keeps earlier names out.
        snprintf(text, sizeof text, "%s %.31s", s_friendItems[item - 1], name);
        ycMenuSetItemText(s_friendMenu, item, text);
    }
    if (!s_FindName(ycAvatarFriends(), name, 1))
        return;
    int being = yfrIsBeing();
    int followsUser = (flags & YF_FOLLOWS_USER) != 0, userFollows = (flags & YF_USER_FOLLOWS) != 0;
    // One place more than there are items, so that item numbers index it directly and place 0
    // stays unused. An item added to the enum but not set below would be disabled.
    int on[YC_AVM_FRIEND_ITEMS + 1] = {};
    on[YC_AVM_MESSAGE] = 1;
    on[YC_AVM_LEAD] = !following && !followsUser;
    on[YC_AVM_STOP_LEADING] = followsUser;
    on[YC_AVM_FOLLOW] = on[YC_AVM_BE] = !following && !followedBy;
    // Both Stop items depend on the same relation bit, and yfrIsBeing decides which is offered.
    // With YF_USER_FOLLOWS set and being 0, Stop Following is on and Stop Being is off.
    on[YC_AVM_STOP_FOLLOWING] = userFollows && !being;
    on[YC_AVM_STOP_BEING] = userFollows && being;
    on[YC_AVM_SEND_FILE] = !(flags & YF_SENDING);
    on[YC_AVM_MUTE] = !(flags & YF_USER_MUTES);
    on[YC_AVM_STOP_MUTING] = (flags & YF_USER_MUTES) != 0;
    on[YC_AVM_DELETE] = on[YC_AVM_GET_INFO] = on[YC_AVM_GO] = on[YC_AVM_PING] = 1;
    for (int i = 1; i <= YC_AVM_FRIEND_ITEMS; i++)
        ycMenuEnableItem(s_friendMenu, i, on[i]);
}

void ycAvatarChatMenuUpdate(const char *name)
{
    if (!s_chatMenu || !s_FindName(ycAvatarChatMembers(), name, 1))
        return;
    int muted = ycChatIsMuted(name) != 0;
    ycMenuEnableItem(s_chatMenu, YC_AVC_MUTE, !muted);
    ycMenuEnableItem(s_chatMenu, YC_AVC_STOP_MUTING, muted);
    for (int i = YC_AVC_MAKE_FRIEND; i <= YC_AVC_ITEMS; i++)
        ycMenuEnableItem(s_chatMenu, i, 1);
}

// ---- choices ----

static int s_Choice(uint32_t kind, uint32_t message, void *payload, ycGUIWidget_t *menu, char name[32])
{
    // Returns 0 for a message that is no choice; this matches no item and falls to the callers'
    // default. The name is then left unset and must not be read.
    if (kind != GUI_CALL_NOTIFY || !(message & GUI_MSG_NOTIFY) || !payload || !menu)
        return 0;
    const char *user = (const char *)ycGUIWidgetGetUserData(menu);
    if (!user || !*user)
        return 0;
    snprintf(name, 32, "%.31s", user);
    return ((const ycMenuEvent_t *)payload)->index;
}

static void s_Redraw(void)
{
    ycFriendsWindowRedraw();
}

uint32_t ycAvatarFriendMenuCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    if (ycMenuKeysMessage(widget, kind, message, payload, &s_keptFocus))
        return 0;
    char name[32];
    switch (s_Choice(kind, message, payload, widget, name)) {
    case YC_AVM_MESSAGE:
        if (s_msgDialog) {
            char title[96];
            snprintf(title, sizeof title, "Send Instant Message to %s", name);
            ycDialogSetTitle(s_msgDialog, title);
            memcpy(s_msgTo, name, sizeof s_msgTo);
            ycGUIWidgetShow(s_msgDialog, 1);
        }
        break;
    case YC_AVM_LEAD:
        yfSendFriendMessage("", YF_KIND_LEAD, name);
        break;
    case YC_AVM_FOLLOW:
        yfSendFriendMessage("", YF_KIND_FOLLOW, name);
        break;
    case YC_AVM_BE:
        yfSendFriendMessage("", YF_KIND_BE, name);
        break;
    case YC_AVM_STOP_LEADING:
    case YC_AVM_STOP_FOLLOWING:
    case YC_AVM_STOP_BEING:
        yfChangeRelation(name, YF_REL_STOP, nullptr);
        s_Redraw();
        break;
    case YC_AVM_SEND_FILE:
        ycFriendsSendFileTo(name);
        break;
    case YC_AVM_MUTE:
        yfChangeRelation(name, YF_REL_MUTE, nullptr);
        s_Redraw();
        break;
    case YC_AVM_STOP_MUTING:
        yfChangeRelation(name, YF_REL_UNMUTE, nullptr);
        s_Redraw();
        break;
    case YC_AVM_DELETE:
        // Nothing is deleted yet. The dialog is shown only when its text widget exists, because
        // the question has to name the friend.
        if (s_delDialog && s_delText) {
            char text[128];
            snprintf(text, sizeof text, "Are you sure you want to delete %s from the Friends List?", name);
            ycStaticTextSetText(s_delText, text);
            memcpy(s_delName, name, sizeof s_delName);
            ycGUIWidgetShow(s_delDialog, 1);
        }
        break;
    case YC_AVM_GET_INFO:
        yfRequestCallingCard(name);
        break;
    case YC_AVM_GO:
        ycAvatarGoTo(name, YC_GOTO_GO);
        break;
    case YC_AVM_PING:
        ychPing(2, name);
        break;
    default:
        break;
    }
    return 0;
}

uint32_t ycAvatarChatMenuCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    if (ycMenuKeysMessage(widget, kind, message, payload, &s_keptFocus))
        return 0;
    char name[32];
    switch (s_Choice(kind, message, payload, widget, name)) {
    case YC_AVC_MUTE:
        // Muting takes two calls, the session mode and ycChatMute, and Stop Muting has the
        // counterpart of both. ycAvatarChatMenuUpdate asks ycChatIsMuted at the next opening.
        ychSetMode(YCH_PLUS, YCH_MODE_MUTE, name, 0);
        ycChatMute(name);
        break;
    case YC_AVC_STOP_MUTING:
        ychSetMode(YCH_MINUS, YCH_MODE_MUTE, name, 0);
        ycChatUnmute(name);
        break;
    case YC_AVC_MAKE_FRIEND:
        yfMakeFriend(name);
        break;
    case YC_AVC_GET_INFO:
        yfRequestCallingCard(name);
        break;
    case YC_AVC_PING:
        ychPing(1, name);
        break;
    default:
        break;
    }
    return 0;
}

static uint32_t s_Button(uint32_t kind, uint32_t message, void *payload)
{
    // A message that is no button press gives 0. The callers compare the result with
    // GUI_DIALOG_OK, so this works as long as that id is not 0.
    if (kind != GUI_CALL_NOTIFY || !(message & GUI_MSG_NOTIFY) || !payload)
        return 0;
    return ((const ycDialogEvent_t *)payload)->id;
}

uint32_t ycAvatarMessageCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    // Cancel ends here as well, and this callback then leaves the typed text in the field.
    if (s_Button(kind, message, payload) != GUI_DIALOG_OK || !s_msgEdit)
        return 0;
    const char *to = widget ? (const char *)ycGUIWidgetGetUserData(widget) : nullptr;
    const char *text = ycEditTextGetText(s_msgEdit);
    // An empty text or recipient sends nothing, yet the field is cleared below all the same.
    if (to && *to && text && *text)
        yfSendFriendMessage(text, YF_KIND_USER, to);
    ycEditTextSetText(s_msgEdit, "");
    return 0;
}

uint32_t ycAvatarDeleteFriendCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload)
{
    if (s_Button(kind, message, payload) != GUI_DIALOG_OK)
        return 0;
    // Points to s_delName, filled when Delete was chosen, so the name can differ from the present
    // menu user.
    const char *name = widget ? (const char *)ycGUIWidgetGetUserData(widget) : nullptr;
    if (name && *name)
        yfrDeleteFriend(name);
    return 0;
}
