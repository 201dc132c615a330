// The friends window's native view.
#include "community/friends/yfrview.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/shell/ycconfig.h"
#include "client/hud/ycinterface.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrwindow.h"
#include "platform/window/plkey.h"
#include "platform/window/plpanel.h"
#include "runtime/ylog.h"

#define YFR_ID_LIST 1006
#define YFR_ID_USER 1032
#define YFR_ID_TITLE 1045
#define YFR_MENU_FRIEND 108
#define YFR_MENU_USER 121

static plPanel_t s_panel;
// Visible at the last end, shown once the first login started the friends.
static int s_showAtLogin;
// Placed by default and not yet shown: the place is taken again when it shows, once the main
// window stands where the window manager put it.
static int s_defaultPlace;
static const uint32_t s_background = 0xE2E3E3;   // RGB(226, 227, 227)

// The picture buttons along the bottom: command, x, tip and the images of the normal, hot,
// pressed and disabled looks (chat and add are always allowed and have no disabled look).
static const struct {
    int command, x;
    const char *tip;
    const char *images[4];
} s_buttons[] = {
    {YFR_CMD_MESSAGE, 6, "Message", {"friends144.bmp", "friends145.bmp", "friends186.bmp", "friends188.bmp"}},
    {YFR_CMD_CHAT, 25, "Chat", {"friends138.bmp", "friends139.bmp", "friends180.bmp", nullptr}},
    {YFR_CMD_LEAD, 44, "Lead", {"friends142.bmp", "friends143.bmp", "friends184.bmp", "friends185.bmp"}},
    {YFR_CMD_SEND_FILE, 63, "Send File", {"friends146.bmp", "friends147.bmp", "friends189.bmp", "friends190.bmp"}},
    {YFR_CMD_GO, 82, "Go", {"friends140.bmp", "friends141.bmp", "friends182.bmp", "friends183.bmp"}},
    {YFR_CMD_ADD, 101, "Add a Friend", {"friends176.bmp", "friends177.bmp", "friends178.bmp", nullptr}},
};

static void s_Layout(int w, int h)
{
    plPanelPlaceControl(s_panel, YFR_ID_USER, 2, 3, w - 3, 19);
    plPanelPlaceControl(s_panel, YFR_ID_LIST, 2, 25, w - 3, h - 51);
    for (const auto &b : s_buttons)
        plPanelPlaceControl(s_panel, b.command, b.x, h - 20, 16, 16);
}

// Each button's look follows whether the selection allows it.
static void s_UpdateButtons(void)
{
    for (const auto &b : s_buttons)
        plPanelEnableButton(s_panel, b.command, yfrWinButtonAllowed(b.command));
}

void ycFriendsWindowRedraw(void)
{
    if (!s_panel)
        return;
    // The user's own entry: the person icon, the name and the away icon while away.
    plListRow_t self = {};
    self.text = yfrUserName();
    self.rgb = 0x000000;
    self.icon = "chat110.bmp";
    self.rightIcons[0] = yfIsAway() ? "chat116.bmp" : nullptr;
    plPanelSetRows(s_panel, YFR_ID_USER, &self, 1, nullptr);
    plListRow_t rows[YFR_LIST_MAX];
    char texts[YFR_LIST_MAX][YF_NAME_LEN + YF_TEXT_LEN + 4];
    int n = yfrListCount();
    for (int i = 0; i < n; i++) {
        const char *name = yfrListName(i);
        uint32_t f = yfGetFriendFlags(name);
        const char *away = yfrListAwayText(i);
        if ((f & YF_AWAY) && away && *away)
            snprintf(texts[i], sizeof texts[i], "%s - %s", name, away);
        else
            snprintf(texts[i], sizeof texts[i], "%s", name);
        plListRow_t &r = rows[i];
        memset(&r, 0, sizeof r);
        r.text = texts[i];
        r.rgb = !(f & YF_ONLINE) ? 0x7D7D7D : (f & YF_SESSION) ? 0x0000C8 : 0xC80000;
        r.selected = yfrWinIsSelected(i);
        r.icon = "chat110.bmp";
        // The state icons in their order from the right edge, then the relation mark.
        const char *icons[PL_LIST_ICONS] = {};
        int k = 0;
        if (f & YF_RECEIVING)
            icons[k++] = "friends119.bmp";
        if (f & YF_SENDING)
            icons[k++] = "friends120.bmp";
        if (f & YF_MUTES_USER)
            icons[k++] = "friends118.bmp";
        if (f & YF_USER_MUTES)
            icons[k++] = "chat124.bmp";
        if (f & (YF_AWAY | YF_IDLE))
            icons[k++] = (f & YF_AWAY) ? "chat116.bmp" : "friends117.bmp";
        if (f & YF_USER_FOLLOWS)
            icons[k++] = yfrIsBeing() ? "friends148.bmp" : "friends114.bmp";
        else if (f & YF_FOLLOWS_USER)
            icons[k++] = "friends115.bmp";
        if (f & YF_RELATION)
            icons[k++] = "friends125.bmp";
        for (int j = 0; j < k; j++)
            r.rightIcons[j] = icons[j];
    }
    plPanelSetRows(s_panel, YFR_ID_LIST, rows, n, "chat174.bmp");
    s_UpdateButtons();
}

static int s_MenuState(void *user, int command, char *text, int textSize)
{
    int menu = (int)(intptr_t)user;
    // The menu shows the resource's own text unless it is rewritten here: Lead, Follow and Be
    // name the friend.
    if (menu == YFR_MENU_FRIEND) {
        if (command == YFR_CMD_LEAD || command == YFR_CMD_FOLLOW || command == YFR_CMD_BE)
            yfrWinMenuText(command, text, textSize);
        return yfrWinMenuEnabled(command) ? 1 : 0;
    }
    if (command == YFR_CMD_AWAY)
        return 1 | (yfIsAway() ? 2 : 0);
    return 1;
}

static void s_Menu(int menu)
{
    int command = plPopupMenu(s_panel, menu, s_MenuState, (void *)(intptr_t)menu);
    if (command)
        yfrWinCommand(command);
    ycFriendsWindowRedraw();
}

static int s_Event(void *, int control, int event, int a, int b)
{
    switch (event) {
    case PL_PANEL_CLOSE:
        yfrShowWindow(0);
        return 1;
    case PL_PANEL_LIST_CLICK:
        if (control == YFR_ID_USER) {
            if (b & PL_BUTTON_RIGHT)
                s_Menu(YFR_MENU_USER);
            return 1;
        }
        if (a < 0) {
            yfrWinClearSelection();
        } else if (b & PL_BUTTON_RIGHT) {
            yfrWinSelectOnly(a);
            s_Menu(YFR_MENU_FRIEND);
        } else if (b & 0x100) {
            yfrWinSelectOnly(a);
            yfrWinCommand(YFR_CMD_MESSAGE);
        } else {
            yfrWinSelect(a, !yfrWinIsSelected(a));
        }
        ycFriendsWindowRedraw();
        return 1;
    case PL_PANEL_LIST_KEY:
        if (control == YFR_ID_LIST && a == PL_KEY_DELETE) {
            yfrWinCommand(YFR_CMD_DELETE);
            ycFriendsWindowRedraw();
        }
        return 1;
    case PL_PANEL_BUTTON:
        if (yfrWinButtonAllowed(control))
            yfrWinCommand(control);
        ycFriendsWindowRedraw();
        return 1;
    case PL_PANEL_RIGHT_CLICK:
        s_Menu(YFR_MENU_USER);
        return 1;
    case PL_PANEL_SIZED:
        s_Layout(a, b);
        return 1;
    default:
        return 0;
    }
}

// The window's first width: room for its title beside a window manager's buttons, and for a
// name with its state icons (135, the smallest, cuts both).
#define YFR_WINDOW_WIDTH 220
#define YFR_WINDOW_HEIGHT 250

int ycFriendsWindowCreate(plWindow_t owner)
{
    s_panel = plPanelCreate("Friends", YFR_WINDOW_WIDTH, YFR_WINDOW_HEIGHT, owner, s_Event, nullptr);
    if (!s_panel) {
        if (!plWindowUsesToolkit())
            return 0;   // on the double the models run alone
        ylLogWrite(1, "ycFriendsWindowCreate: could not create the friends window");
        return -1;
    }
    plPanelAddList(s_panel, YFR_ID_USER, 19, s_background);
    plPanelListScrollBar(s_panel, YFR_ID_USER, 0);   // the user's own line never scrolls
    plPanelAddList(s_panel, YFR_ID_LIST, 18, s_background);
    for (const auto &b : s_buttons)
        plPanelAddPictureButton(s_panel, b.command, b.images, b.tip);
    plPanelSetMinSize(s_panel, 135, 200);
    s_Layout(YFR_WINDOW_WIDTH, YFR_WINDOW_HEIGHT);
    ycFriendsWindowRedraw();
    return 0;
}

uintptr_t ycFriendsWindowPanel(void)
{
    return s_panel;
}

void ycFriendsWindowDestroy(void)
{
    plPanelDestroy(s_panel);
    s_panel = 0;
    s_defaultPlace = 0;
}

// The default place: the top right corner of the 3D view, below the main window's bar, whose right
// end holds the chat room button and the connection light; the screen's right edge, 100 down,
// without a main window.
static void s_PlaceDefault(int screenW, int screenH)
{
    int x = screenW - YFR_WINDOW_WIDTH, y = 100;
    int vx, vy, vw, vh;
    if (ycInterfaceGetViewRectScreen(&vx, &vy, &vw, &vh) == 0 && vw > 0) {
        x = (vx + vw < screenW ? vx + vw : screenW) - YFR_WINDOW_WIDTH;
        y = vy;
    }
    if (x < 0)
        x = 0;
    if (y + YFR_WINDOW_HEIGHT > screenH)
        y = screenH - YFR_WINDOW_HEIGHT;
    if (y < 0)
        y = 0;
    plPanelPlace(s_panel, x, y, x + YFR_WINDOW_WIDTH, y + YFR_WINDOW_HEIGHT);
}

static void s_ScreenSize(int *w, int *h)
{
    *w = 1280, *h = 1024;
    plDisplayInfo_t d;
    if (plDisplayGetInfo(&d))
        *w = d.width, *h = d.height;
}

void ycFriendsWindowPlace(int top, int left, int right, int bottom)
{
    if (!s_panel)
        return;
    int w, h;
    s_ScreenSize(&w, &h);
    s_defaultPlace = !(top != -1 && left + 30 <= w && top + 30 <= h);
    if (s_defaultPlace)
        s_PlaceDefault(w, h);
    else
        plPanelPlace(s_panel, left, top, right, bottom);
}

int ycFriendsWindowGetRect(int *top, int *left, int *right, int *bottom, int *visible)
{
    if (!s_panel || !plPanelGetRect(s_panel, left, top, right, bottom))
        return -1;
    *visible = plPanelVisible(s_panel);
    return 0;
}

void yfrShowWindow(int flag)
{
    s_showAtLogin = 0;   // the user's own choice stands
    if (!s_panel)
        return;
    if (flag && s_defaultPlace && !plPanelVisible(s_panel)) {
        int w, h;
        s_ScreenSize(&w, &h);
        s_PlaceDefault(w, h);
        s_defaultPlace = 0;
    }
    plPanelShow(s_panel, flag);
    if (flag)
        ycFriendsWindowRedraw();
}

int yfrWindowVisible(void)
{
    return s_panel && plPanelVisible(s_panel);
}

void yfrToggleWindow(void)
{
    yfrShowWindow(!yfrWindowVisible());
}

static const char *const s_prefs[4] = {"friends_top", "friends_left", "friends_right", "friends_bottom"};

int yfrWindowStart(plWindow_t owner)
{
    if (!owner) {
        ylLogWrite(1, "Could not get main HWND");
        return 1;
    }
    if (ycFriendsWindowCreate(owner) != 0)
        return 1;
    int v[4], all = 1;
    for (int i = 0; i < 4; i++) {
        char buf[64];
        if (ycPrefsGetValue(s_prefs[i], buf, sizeof buf))
            v[i] = atoi(buf);
        else
            all = 0;
    }
    if (all)
        ycFriendsWindowPlace(v[0], v[1], v[2], v[3]);
    else
        ycFriendsWindowPlace(-1, 0, 0, 0);
    char buf[64];
    s_showAtLogin = ycPrefsGetValue("friends_visible", buf, sizeof buf) && atoi(buf) == 1;
    return 0;
}

void yfrShowKeptWindow(void)
{
    if (s_showAtLogin)
        yfrShowWindow(1);
}

void yfrDestroy(void)
{
    // A window never shown still waits for its default place: the one it was given at the start
    // was taken before the main window had its own, and is no place the user saw. What is kept is
    // where it would show now, at the top right corner of the 3D view.
    if (s_panel && s_defaultPlace && !plPanelVisible(s_panel)) {
        int w, h;
        s_ScreenSize(&w, &h);
        s_PlaceDefault(w, h);
    }
    int v[4], visible = 0;
    if (ycFriendsWindowGetRect(&v[0], &v[1], &v[2], &v[3], &visible) == 0) {
        for (int i = 0; i < 4; i++) {
            char buf[16];
            snprintf(buf, sizeof buf, "%d", v[i]);
            ycPrefsSetValue(s_prefs[i], buf);
        }
        ycPrefsSetValue("friends_visible", visible || s_showAtLogin ? "1" : "0");
    }
    s_showAtLogin = 0;
    ycFriendsWindowDestroy();
}
