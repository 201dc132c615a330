// The chat window's native view over the window layer's panels.
#include "community/chat/ycchatview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatwin.h"
#include "platform/window/plpanel.h"
#include "runtime/ylog.h"

static plWindow_t s_owner;
static plPanel_t s_panel;
// The chat window is made when it is first shown or needed, not at start-up: until then the view
// keeps where it is to go.
static int s_wanted;
static int s_placed, s_rect[4];   // top, left, right, bottom
// The transcript as the output pane last took it: a refresh for the title, the members or a friend's
// state leaves the pane (and where the user scrolled it to, and what they selected) as it is.
static std::string s_shownOutput;
static size_t s_shownRanges;
static int s_outputShown;

static plPanel_t s_Panel(void);

static const uint32_t s_background = 0xE2E3E3;   // RGB(226, 227, 227)
static const uint32_t s_lineRgb[4] = {0x000000, 0x006600, 0xCC0000, 0x0000C8};

uintptr_t ycChatViewPanel(void)
{
    return s_Panel();
}

static void s_Layout(int w, int h)
{
    // A line of the desktop's font (17 pixels at its default size) above the output at 22; the
    // title has the room up to the topic, which "Friends Chat" needs.
    plPanelPlaceControl(s_panel, YC_CHAT_ID_TITLE, 6, 2, 103, 19);
    plPanelPlaceControl(s_panel, YC_CHAT_ID_TOPIC, 111, 2, w - 150, 19);
    plPanelPlaceControl(s_panel, YC_CHAT_ID_LIST, w - 122, 22, 120, h - 25);
    plPanelPlaceControl(s_panel, YC_CHAT_ID_OUTPUT, 2, 22, w - 125, h - 49);
    plPanelPlaceControl(s_panel, YC_CHAT_ID_INPUT, 2, h - 25, w - 125, 22);
}

// A heading keeps to its one line above the transcript: a text too long for its place is cut short
// with "...", since a wrapped heading would be drawn over the transcript's lines below it.
static void s_SetHeading(int id, const std::string &text)
{
    plPanelSetText(s_panel, id, text.c_str());
    if (plPanelControlFits(s_panel, id) != 0)   // fits, or cannot be told
        return;
    size_t fits = 0, over = text.size();   // a length that fits with "..." and one that does not
    while (fits + 1 < over) {
        size_t mid = (fits + over) / 2;
        plPanelSetText(s_panel, id, (text.substr(0, mid) + "...").c_str());
        (plPanelControlFits(s_panel, id) == 1 ? fits : over) = mid;
    }
    plPanelSetText(s_panel, id, (text.substr(0, fits) + "...").c_str());
}

static void s_SetHeadings(void)
{
    s_SetHeading(YC_CHAT_ID_TITLE, ycChatTitle());
    s_SetHeading(YC_CHAT_ID_TOPIC, ycChatTopic());
}

static void s_Refresh(void)
{
    if (!s_panel)
        return;
    s_SetHeadings();
    const std::string &output = ycChatOutput();
    if (!s_outputShown || s_shownRanges != ycChatOutputRanges().size() || s_shownOutput != output) {
        std::vector<plTextRange_t> ranges;
        for (const ycChatRange_t &r : ycChatOutputRanges())
            ranges.push_back({(int)r.start, (int)r.length, s_lineRgb[r.colour & 3]});
        plPanelSetRichText(s_panel, YC_CHAT_ID_OUTPUT, output.c_str(), ranges.data(), (int)ranges.size());
        s_shownOutput = output;
        s_shownRanges = ranges.size();
        s_outputShown = 1;
    }
    std::vector<ycChatEntry_t> entries((size_t)ycChatListCount());
    std::vector<plListRow_t> rows;
    for (int i = 0; i < (int)entries.size(); i++) {
        ycChatEntry_t &e = entries[(size_t)i];
        if (ycChatListEntry(i, &e) != 0)
            continue;
        plListRow_t row = {};
        row.text = e.name;
        row.rgb = e.nameRgb;
        row.selected = e.selected;
        row.icon = "chat110.bmp";
        int k = 0;
        if (e.awayIcon)
            row.rightIcons[k++] = "chat116.bmp";
        if (e.mutedIcon)
            row.rightIcons[k++] = "chat124.bmp";
        rows.push_back(row);
    }
    plPanelSetRows(s_panel, YC_CHAT_ID_LIST, rows.data(), (int)rows.size(), "chat174.bmp");
}

struct MenuItems {
    ycChatMenuItem_t items[16];
    int count;
};

static int s_MenuState(void *user, int command, char *text, int textSize)
{
    const MenuItems *m = (const MenuItems *)user;
    for (int i = 0; i < m->count; i++) {
        if (m->items[i].command != command)
            continue;
        snprintf(text, (size_t)textSize, "%s", m->items[i].text);
        return (m->items[i].enabled ? 1 : 0) | (m->items[i].checked ? 2 : 0);
    }
    return 0;
}

static void s_Menu(int menu)
{
    MenuItems m;
    m.count = menu ? ycChatMenuState(menu, m.items, 16) : 0;
    if (m.count == 0)
        return;
    int command = plPopupMenu(s_panel, menu, s_MenuState, &m);
    if (command == YC_CMD_COPY) {
        char text[32768];
        if (plPanelGetSelectedText(s_panel, YC_CHAT_ID_OUTPUT, text, sizeof text))
            plPanelCopyText(text);
    } else if (command) {
        ycChatMenuCommand(command);
    }
}

static int s_Event(void *, int control, int event, int a, int b)
{
    ycChatWindowCheck();
    switch (event) {
    case PL_PANEL_CLOSE:
        ycChatWindowClose();
        return 1;
    case PL_PANEL_CHAR: {
        char text[300];
        plPanelGetText(s_panel, YC_CHAT_ID_INPUT, text, sizeof text);
        ycChatInputSet(text);
        return ycChatInputChar(a);
    }
    case PL_PANEL_SUBMIT: {
        char text[300];
        plPanelGetText(s_panel, YC_CHAT_ID_INPUT, text, sizeof text);
        ycChatInputSet(text);
        plPanelSetText(s_panel, YC_CHAT_ID_INPUT, "");
        ycChatSendLine();
        // A line that could not be sent comes back to the input.
        if (!ycChatInputText().empty())
            plPanelSetText(s_panel, YC_CHAT_ID_INPUT, ycChatInputText().c_str());
        return 1;
    }
    case PL_PANEL_LIST_CLICK:
        if (b & PL_BUTTON_RIGHT) {
            s_Menu(ycChatListRightClick(a));
        } else if (b & 0x100) {
            ycChatListDoubleClick(a);
        } else if (a >= 0) {
            ycChatEntry_t e;
            ycChatListSelect(a, ycChatListEntry(a, &e) == 0 && !e.selected);
        } else {
            ycChatListClick(-1);
        }
        s_Refresh();
        return 1;
    case PL_PANEL_RIGHT_CLICK:
        s_Menu(ycChatWindowRightClick(b));
        return 1;
    case PL_PANEL_TEXT_MENU: {
        char text[8];
        plPanelGetSelectedText(s_panel, control, text, sizeof text);
        s_Menu(ycChatOutputRightClick(text));
        return 1;
    }
    case PL_PANEL_SIZED:
        s_Layout(a, b);
        s_SetHeadings();   // the topic's room changed with the width
        return 1;
    default:
        return 0;
    }
}

// The panel, made now when the view was created and it is not there yet; 0 without one (on the
// double the model runs alone).
static plPanel_t s_Panel(void)
{
    if (s_panel || !s_wanted)
        return s_panel;
    s_panel = plPanelCreate("Chat", 375, 250, s_owner, s_Event, nullptr);
    if (!s_panel) {
        if (plWindowUsesToolkit())
            ylLogWrite(1, "Could not create chat window");
        s_wanted = 0;
        return 0;
    }
    plPanelAddText(s_panel, YC_CHAT_ID_TITLE, 0x000000);
    plPanelAddText(s_panel, YC_CHAT_ID_TOPIC, 0x000000);
    plPanelAddTextView(s_panel, YC_CHAT_ID_OUTPUT, s_background);
    s_outputShown = 0;
    plPanelAddEdit(s_panel, YC_CHAT_ID_INPUT, YC_CHAT_INPUT_MAX);
    plPanelAddList(s_panel, YC_CHAT_ID_LIST, 18, s_background);
    plPanelSetMinSize(s_panel, 300, 150);
    s_Layout(375, 250);
    if (s_placed)
        plPanelPlace(s_panel, s_rect[1], s_rect[0], s_rect[2], s_rect[3]);
    s_Refresh();
    return s_panel;
}

static int s_Create(void)
{
    s_wanted = 1;
    s_placed = 0;
    return 0;
}

static void s_Destroy(void)
{
    plPanelDestroy(s_panel);
    s_panel = 0;
    s_outputShown = 0;
    s_shownOutput.clear();
    s_wanted = 0;
    s_placed = 0;
}

static void s_Show(int show)
{
    plPanelShow(show ? s_Panel() : s_panel, show);
}

static void s_Place(int top, int left, int right, int bottom)
{
    s_placed = 1;
    s_rect[0] = top, s_rect[1] = left, s_rect[2] = right, s_rect[3] = bottom;
    plPanelPlace(s_panel, left, top, right, bottom);
}

static int s_GetRect(int *top, int *left, int *right, int *bottom)
{
    if (!s_panel && s_wanted && s_placed) {
        // Where the window goes, at least a pixel each way, as a placed window reports it.
        *top = s_rect[0], *left = s_rect[1];
        *right = s_rect[1] + std::max(s_rect[2] - s_rect[1], 1);
        *bottom = s_rect[0] + std::max(s_rect[3] - s_rect[0], 1);
        return 0;
    }
    return plPanelGetRect(s_panel, left, top, right, bottom) ? 0 : -1;
}

static void s_ScreenSize(int *w, int *h)
{
    plDisplayInfo_t d;
    if (plDisplayGetInfo(&d))
        *w = d.width, *h = d.height;
}

static int s_Ask(const char *question, const char *caption)
{
    return plMessageBox(s_owner, question, caption, PL_MB_YESNO | PL_MB_ICONQUESTION) == PL_IDYES;
}

static int s_PromptCheck(void *user, const char *text)
{
    return ycChatPromptOK((int)(intptr_t)user, text);
}

static int s_PasswordCheck(void *, const char *text)
{
    return ycChatPasswordOK(text);
}

// Room Settings: Public or Subscription, Moderated and Password Protected, Set Password.
static void s_SettingsChanged(void *user, plOptionsState_t *st, int pressed)
{
    ycChatRoomSettings_t *s = (ycChatRoomSettings_t *)user;
    if (st->radio != s->subscription)
        ycChatRoomSettingsChoose(s, st->radio);
    s->moderated = st->checked[0];
    s->passwordProtected = st->checked[1];
    if (pressed && plPrompt(s_Panel(), "Set Password", "Enter a password for this room", 126, s_PasswordCheck, nullptr))
        s->passwordTyped = 1;
    st->checkEnabled[1] = s->protectedEnabled;
    st->buttonEnabled = s->setPasswordEnabled;
}

static void s_RoomSettings(void)
{
    ycChatRoomSettings_t s;
    ycChatRoomSettingsOpen(&s);
    plOptionsSpec_t spec = {"Room Settings", "Room Type", {"Public", "Subscription"}, {"Moderated", "Password Protected"},
                            "Set Password"};
    plOptionsState_t st = {};
    st.radio = s.subscription;
    st.checked[0] = s.moderated;
    st.checked[1] = s.passwordProtected;
    st.checkEnabled[0] = 1;
    st.checkEnabled[1] = s.protectedEnabled;
    st.buttonEnabled = s.setPasswordEnabled;
    if (plOptionsDialog(s_Panel(), &spec, &st, s_SettingsChanged, &s))
        ycChatRoomSettingsOK(&s);
}

static void s_OpenPrompt(int command)
{
    if (command == YC_CMD_ROOM_SETTINGS)
        s_RoomSettings();
    else if (command == YC_CMD_CHANGE_TOPIC)
        plPrompt(s_Panel(), "Change Topic", "Enter a topic for this room", 255, s_PromptCheck, (void *)(intptr_t)command);
    else if (command == YC_CMD_SET_LIMIT)
        plPrompt(s_Panel(), "Set Room Limit", "Enter the maximum number of people for this room", 255, s_PromptCheck,
                 (void *)(intptr_t)command);
}

void ycChatViewInstall(plWindow_t owner)
{
    s_owner = owner;
    ycChatView_t v = {};
    v.create = s_Create;
    v.destroy = s_Destroy;
    v.refresh = s_Refresh;
    v.show = s_Show;
    v.place = s_Place;
    v.getRect = s_GetRect;
    v.screenSize = s_ScreenSize;
    v.beep = plPanelBeep;
    v.askYesNo = s_Ask;
    v.copyText = plPanelCopyText;
    v.openPrompt = s_OpenPrompt;
    ycChatSetView(&v);
}
