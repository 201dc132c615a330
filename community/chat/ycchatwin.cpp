// The chat window's model: what the window shows and what the user's acts in it do.
#include "community/chat/ycchatwin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfriends.h"
#include "community/friends/yfrwindow.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "runtime/yhooks.h"
#include "runtime/ystring.h"

// Keeps what the chat window shows (title, topic, transcript, typed line, selection, mutes) as
// plain state and reaches the native window through the hooks in s_view, each tested before its
// call, so the model also runs with no view installed. A typed line comes in through
// ycChatInputSet and leaves through ycChatSendLine, to the chat session in a room and to friends
// outside one. Changes end in ycChatWindowRedraw, upon which the view reads the state back through
// the accessors. Members stay in the room's member array; here they are known by name. A right
// click selects its member first and then yields a menu id, because ycChatMenuState and
// ycChatMenuCommand act on the selection.
static ycChatView_t s_view;
static std::string s_title = "Friends Chat", s_topic, s_output, s_input;
// One coloured range for each printed line, as byte offsets into s_output; the two must be trimmed
// and cleared together.
static std::vector<ycChatRange_t> s_ranges;
// Compared exactly, with case, while s_selected is compared without case.
static std::vector<std::string> s_mutes;
static std::vector<std::string> s_selected;   // names of the selected entries
static int s_visible;
static int s_showAtLogin;   // asked to show before any login: shows once the user is logged in
// Set while the window shows a room. ycChatWindowCheck compares it with ychInRoom to notice that
// the room has ended.
static int s_roomShown;
// Holds the typed password between ycChatPasswordOK and ycChatRoomSettingsOK.
static char s_roomPassword[127];
static int s_rect[4] = {-1, 0, 0, 0};   // top, left, right, bottom without a native window

YH_TABLE(ycChatView_t, s_view,
    create, destroy, refresh, show, place, getRect, screenSize, beep, askYesNo, copyText, openPrompt);

void ycChatSetView(const ycChatView_t *view)
{
    // A null view takes all hooks away, and the model then runs alone.
    s_view = view ? *view : ycChatView_t{};
}

// The names selected in the friends window's list.
static void s_SelectedFriends(std::vector<std::string> *names)
{
    char picked[YFR_LIST_MAX][YF_NAME_LEN];
    int n = yfrWinSelectedNames(picked, YFR_LIST_MAX);
    for (int i = 0; i < n; i++)
        names->push_back(picked[i]);
}


// Selection goes by name and not by index, so it stays with its member when the sorted member
// array shifts.
static bool s_IsSelected(const char *name)
{
    for (const std::string &n : s_selected)
        if (strcasecmp(n.c_str(), name) == 0)
            return true;
    return false;
}

void ycChatWindowRedraw(void)
{
    if (s_view.refresh)
        s_view.refresh();
}

static void s_Beep(void)
{
    if (s_view.beep)
        s_view.beep();
}

int ycChatWindowCreate(void)
{
    // With no create hook the step succeeds and the model runs without a window.
    if (s_view.create && s_view.create() != 0) {
        ylLogWrite(1, "Could not create chat window");
        return -1;
    }
    return 0;
}

void ycChatWindowDestroy(void)
{
    if (s_view.destroy)
        s_view.destroy();
    // The view is gone by now, so the state is emptied without a redraw.
    s_mutes.clear();
    s_visible = 0;
    s_showAtLogin = 0;
    s_output.clear();
    s_ranges.clear();
    s_input.clear();
    s_selected.clear();
}

void ycChatWindowPlace(int top, int left, int right, int bottom)
{
    // These sizes hold when there is no screenSize hook, or when the hook leaves them untouched
    // because the display cannot be read.
    int w = 1280, h = 1024;
    if (s_view.screenSize)
        s_view.screenSize(&w, &h);
    // A top of -1 means no stored place. A corner with less than 30 pixels left to the right or
    // bottom edge would leave too little of the window to grab. Both get the default place: on a
    // 1280 by 1024 screen that is top 774, left 100, right 475, bottom 1024.
    if (top == -1 || left + 30 > w || top + 30 > h) {
        left = 100;
        top = h - 250;
        right = left + 375;
        bottom = top + 250;
    }
    s_rect[0] = top, s_rect[1] = left, s_rect[2] = right, s_rect[3] = bottom;
    if (s_view.place)
        s_view.place(top, left, right, bottom);
}

// Fills the rectangle from the view, or from the last ycChatWindowPlace when there is no getRect
// hook. On -1 the visible flag is left unset, so the caller must not read it.
int ycChatWindowGetRect(int *top, int *left, int *right, int *bottom, int *visible)
{
    if (s_view.getRect) {
        if (s_view.getRect(top, left, right, bottom) != 0)
            return -1;
    } else {
        *top = s_rect[0], *left = s_rect[1], *right = s_rect[2], *bottom = s_rect[3];
    }
    *visible = s_visible || s_showAtLogin;
    return 0;
}

static int s_LoggedIn(void)
{
    return ycCommState.loginState == 1 || ycCommState.loginState == 2;
}

static void s_Show(int flag)
{
    s_visible = flag ? 1 : 0;
    // Any direct show or hide settles the waiting request, so a window hidden before the login
    // does not come up at the login.
    s_showAtLogin = 0;
    if (s_view.show)
        s_view.show(s_visible);
}

void ycChatShowWindow(int flag)
{
    // Before a login the window has no room, no friends and no lines: one kept shown from the
    // last run waits for the login instead of standing empty on the desktop.
    if (flag && !s_visible && !s_LoggedIn() && !ychInRoom() && s_output.empty()) {
        s_showAtLogin = 1;
        return;
    }
    s_Show(flag);
}

void ycChatToggleWindow(void)
{
    s_Show(!s_visible);   // the user's own act shows the window at any time
}

// Does nothing unless ycChatShowWindow put the showing off; s_Show then clears the request, so a
// second login does not show the window again.
void ycChatWindowLoggedIn(void)
{
    if (s_showAtLogin)
        s_Show(1);
}

int ycChatWindowVisible(void)
{
    return s_visible;
}

// Replaces control characters by spaces in place, so the length stays the same and text from
// elsewhere cannot break a line: "a\r\nb" becomes "a", two spaces, "b". A null text is allowed.
void ycChatOneLine(char *text)
{
    for (char *p = text; p && *p; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7f)
            *p = ' ';
}

void ycChatPrint(const char *text, int colour)
{
    if (!text)
        return;
    // The colour later picks an entry of the view's colour table, so an unknown one falls back to
    // black here.
    if (colour < YC_CHAT_BLACK || colour > YC_CHAT_BLUE)
        colour = YC_CHAT_BLACK;
    // The limit is tested before the new line is added, so the transcript may exceed it by that
    // line until the next print. A whole block is cut from the front, which spares a trim on each
    // further line.
    if (s_output.size() > YC_CHAT_OUTPUT_LIMIT) {
        s_output.erase(0, YC_CHAT_OUTPUT_TRIM);
        std::vector<ycChatRange_t> kept;
        for (ycChatRange_t r : s_ranges) {
            size_t end = r.start + r.length;
            // The range lies wholly in the part cut off.
            if (end <= YC_CHAT_OUTPUT_TRIM)
                continue;
            // A range across the cut keeps its tail: one that starts 10 bytes before the cut and
            // is 30 long becomes start 0, length 20. One beyond the cut moves down with its length
            // unchanged.
            r.start = r.start > YC_CHAT_OUTPUT_TRIM ? r.start - YC_CHAT_OUTPUT_TRIM : 0;
            r.length = end - YC_CHAT_OUTPUT_TRIM - r.start;
            kept.push_back(r);
        }
        s_ranges.swap(kept);
    }
    // Taken before the line break is added, so the range covers the break as well and the ranges
    // follow each other without gaps.
    size_t start = s_output.size();
    if (!s_output.empty())
        s_output += "\r\n";
    s_output += text;
    s_ranges.push_back({start, s_output.size() - start, colour});
    ycChatWindowRedraw();
}

void ycChatSetTitle(const char *text)
{
    s_title = text ? text : "";
    ycChatWindowRedraw();
}

void ycChatSetTopicText(const char *text)
{
    s_topic = text ? text : "";
    ycChatWindowRedraw();
}

const std::string &ycChatTitle(void)
{
    return s_title;
}

const std::string &ycChatTopic(void)
{
    return s_topic;
}

const std::string &ycChatOutput(void)
{
    return s_output;
}

const std::vector<ycChatRange_t> &ycChatOutputRanges(void)
{
    return s_ranges;
}

// The member list shows the member array: an entry is added when its member is stored.
void ycChatMemberListAdd(const char *name)
{
    int at = ycChatFindMember(name);
    if (at < 0)
        at = ycChatInsertMember(name);
    // With the member array full the insert gives -1, and the list stays as it was.
    if (at >= 0)
        ycChatWindowRedraw();
}

// Drops the name from the selection only; the member array is left alone. ycChatListSelect also
// uses it to deselect.
void ycChatMemberListRemove(const char *name)
{
    for (size_t i = 0; name && i < s_selected.size(); i++)
        if (strcasecmp(s_selected[i].c_str(), name) == 0)
            s_selected.erase(s_selected.begin() + (long)i--);
}

int ycChatListCount(void)
{
    return ycChatMemberCount();
}

void ycChatSetRoomShown(int flag)
{
    s_roomShown = flag ? 1 : 0;
}

void ycChatWindowReset(void)
{
    // Cleared first, so a ycChatWindowCheck from here on does not start the reset again.
    s_roomShown = 0;
    s_title = "Friends Chat";
    s_topic.clear();
    ycChatClearMembers();
    s_selected.clear();
    // The leaving line is printed only when the enter messages are switched on.
    if (ycChatGetEnterMsgs())
        ycChatPrint("\r\n*** Exiting Chatspace...\r\n", YC_CHAT_RED);
    ycChatWindowRedraw();
    s_mutes.clear();
}

// Catches a room that ended without the window being told. The view calls it ahead of each panel
// event, so a click is not handled against the members of a room already left.
void ycChatWindowCheck(void)
{
    if (s_roomShown && !ychInRoom()) {
        ycChatWindowReset();
        s_mutes.clear();
    }
}

// Finds the user's own entry by exact name, or null when the user is not among the members; the
// operator and owner tests are then false.
static const ycChatMember_t *s_Own(void)
{
    for (int i = 0; i < ycChatMemberCount(); i++)
        if (strcmp(ycChatMemberAt(i)->name, ycCommState.personalityName) == 0)
            return ycChatMemberAt(i);
    return nullptr;
}

// True for rank 10 and also for rank 20, so an owner has the operator menus too.
int ycChatIsOperator(void)
{
    const ycChatMember_t *m = s_Own();
    return m && (m->rank == 10 || m->rank == 20);
}

int ycChatIsOwner(void)
{
    const ycChatMember_t *m = s_Own();
    return m && m->rank == 20;
}

int ycChatIsMuted(const char *name)
{
    return name && std::find(s_mutes.begin(), s_mutes.end(), name) != s_mutes.end();
}

// Empty names and names already muted are ignored, and so is a new name once YC_CHAT_MUTES are
// held.
void ycChatMute(const char *name)
{
    if (name && *name && !ycChatIsMuted(name) && s_mutes.size() < YC_CHAT_MUTES)
        s_mutes.push_back(name);
}

void ycChatUnmute(const char *name)
{
    if (name)
        s_mutes.erase(std::remove(s_mutes.begin(), s_mutes.end(), name), s_mutes.end());
}

void ycChatClearMutes(void)
{
    s_mutes.clear();
}

// Fills one row for the view to draw. With no such member it returns -1 and leaves out untouched,
// so the caller must test the result before reading it.
int ycChatListEntry(int index, ycChatEntry_t *out)
{
    const ycChatMember_t *m = ycChatMemberAt(index);
    if (!m) {
        ylLogWrite(1, "ChatDlg_OnDrawItem: no chat member %d", index);
        return -1;
    }
    memset(out, 0, sizeof *out);
    ysCopyField(out->name, m->name, sizeof out->name);
    // The name's colour goes by rank: red for 20, magenta for 10, black for 5 and grey for the
    // rest.
    switch (m->rank) {
    case 20:
        out->nameRgb = 0xC80000;
        break;
    case 10:
        out->nameRgb = 0xC800C8;
        break;
    case 5:
        out->nameRgb = 0x000000;
        break;
    default:
        out->nameRgb = 0x7D7D7D;
    }
    // Comes after the switch on purpose: blue for a friend on line overrides the rank's colour.
    if (yfIsFriendOnLine(m->name))
        out->nameRgb = 0x0000C8;
    out->selected = s_IsSelected(m->name);
    out->awayIcon = (m->mode & YCH_MEMBER_AWAY) != 0;
    out->mutedIcon = ycChatIsMuted(m->name);
    return 0;
}

// ---- typing and sending ----

int ycChatInputChar(int ch)
{
    if (ch == '\b') {
        if (!s_input.empty())
            s_input.pop_back();
        return 1;
    }
    if (ch == '\r' || ch == '\n')
        return 0;   // Enter sends on release; the character itself is swallowed
    if (s_input.size() >= YC_CHAT_INPUT_MAX) {
        s_Beep();
        return 0;
    }
    s_input += (char)ch;
    return 1;
}

void ycChatInputSet(const char *text)
{
    s_input = text ? std::string(text).substr(0, YC_CHAT_INPUT_MAX) : "";
}

const std::string &ycChatInputText(void)
{
    return s_input;
}

// Gathers the selected names in the member array's order, not in the order they were picked.
static std::vector<std::string> s_SelectedMembers(void)
{
    std::vector<std::string> names;
    for (int i = 0; i < ycChatMemberCount(); i++)
        if (s_IsSelected(ycChatMemberAt(i)->name))
            names.push_back(ycChatMemberAt(i)->name);
    return names;
}

// The list must not be empty, since a single receiver is named from to[0]. Two or more are shown
// as "multiple", and a longer result is cut to the buffer.
static void s_Echo(const std::vector<std::string> &to, const std::string &line)
{
    char text[320];
    snprintf(text, sizeof text, "* <you said to %s> %s", to.size() > 1 ? "multiple" : to[0].c_str(), line.c_str());
    ycChatPrint(text, YC_CHAT_BLUE);
}

// "/JOIN room" outside a room: the chat scene of the room, whose entering joins it. A room text
// that would lead the scene name out of the content folder loads no scene; the join goes on.
static void s_JoinLine(const char *rest)
{
    // The room text goes straight into the file name: "lobby" gives "chatlobby.y3c".
    std::string scene = std::string("chat") + rest + ".y3c";
    if (!plPathStaysInside(rest) || !plPathStaysInside(scene.c_str())) {
        ylLogWrite(1, "ycChat: refused scene name %s", scene.c_str());
    } else if (ycChatSwitchScene(scene.c_str()) == 0) {
        // Entering the scene joins the room by itself, so a join here would be a second one.
        return;
    }
    ycChatJoinRoom(rest, nullptr, nullptr, 0);
}

// Compares only the first letters and does not ask for a space after the word, so "/joinlobby"
// counts as a /JOIN line as well.
static bool s_StartsNoCase(const std::string &s, const char *word)
{
    return strncasecmp(s.c_str(), word, strlen(word)) == 0;
}

// A line that could not go out: the user hears so, and the line stays in the input to send again.
static void s_NotSent(const std::string &line)
{
    ycChatPrint("*** Not sent: you are off line. Your line is kept below to send again.", YC_CHAT_RED);
    s_input = line;
}

// Sends the typed line. In a room, text goes to the room or to the selected members; outside one
// it goes to the friends selected in the friends window, or to all of them when none is selected.
// A line starting with a slash is a command in both cases.
void ycChatSendLine(void)
{
    std::string line = s_input.substr(0, YC_CHAT_SEND_MAX);
    if (line.empty())
        return;
    // Emptied before sending, because s_NotSent may put the line back. The view reads
    // ycChatInputText afterwards and restores whatever it finds there.
    s_input.clear();
    if (!ychInRoom()) {
        if (line[0] != '/') {
            // Friends are reached through the App Server: without it (a drop ends the friends
            // session until the next login) the line cannot go.
            std::vector<std::string> friends;
            s_SelectedFriends(&friends);
            if (friends.empty()) {
                if (yfSendFriendMessage(line.c_str(), YF_KIND_ALL, nullptr) == YF_INACTIVE)
                    s_NotSent(line);
                return;
            }
            int offLine = 0;
            std::vector<std::string> reached, missed;
            for (const std::string &f : friends) {
                int rc = yfSendFriendMessage(line.c_str(), YF_KIND_ALL, f.c_str());
                offLine += rc == YF_INACTIVE;
                (rc == 0 ? reached : missed).push_back(f);
            }
            // All sends failed for want of a session, so one message stands for the lot. With two
            // friends, one reached and one not, the count falls short: the first is echoed, the
            // second is reported, and the input stays empty.
            if (offLine == (int)friends.size()) {
                s_NotSent(line);
                return;
            }
            // The echo names only who got the line: a friend off line (or one who muted the user)
            // gets nothing, and the user hears so.
            if (!reached.empty())
                s_Echo(reached, line);
            for (const std::string &f : missed) {
                char text[96];
                snprintf(text, sizeof text, "*** Not sent to %s: not reachable.", f.c_str());
                ycChatPrint(text, YC_CHAT_RED);
            }
            // Put back only when nobody got the line; after a partial success, sending it again
            // would reach some friends twice.
            if (reached.empty())
                s_input = line;
        } else if (s_StartsNoCase(line, "/JOIN")) {
            const char *rest = line.c_str() + 5;
            while (*rest && isspace((unsigned char)*rest))
                rest++;
            if (*rest)
                s_JoinLine(rest);
        } else {
            ychCommand(line.c_str(), nullptr);
        }
        return;
    }
    if (line[0] == '/') {
        if (s_StartsNoCase(line, "/PART")) {
            ycChatLeaveRoom();
        } else if (ychCommand(line.c_str(), nullptr) == YCH_SYNTAX) {
            ycChatPrint("*** Invalid Command Syntax", YC_CHAT_RED);
        }
        return;
    }
    std::vector<std::string> members = s_SelectedMembers();
    if (members.empty()) {
        // A null receiver addresses the whole room, and a negative result means that the line did
        // not go out.
        if (ychCommand(line.c_str(), nullptr) < 0)
            s_NotSent(line);
        return;
    }
    int sent = 0;
    for (const std::string &m : members)
        sent += ychCommand(line.c_str(), m.c_str()) >= 0;
    if (sent == 0) {
        s_NotSent(line);
        return;
    }
    s_Echo(members, line);
}

void ycChatWindowClose(void)
{
    // Answering no keeps the user in the room, but the window is hidden either way. Without an
    // askYesNo hook the room is not left.
    if (ychInRoom() && s_view.askYesNo && s_view.askYesNo("Do you wish to exit this chat room?", "Yaro Chat") == 1)
        ycChatLeaveRoom();
    ycChatShowWindow(0);
}

// ---- the member list ----

void ycChatListSelect(int index, int on)
{
    const ycChatMember_t *m = ycChatMemberAt(index);
    if (!m)
        return;
    // Removing the name first keeps it in the selection at most once, even when the entry was
    // already selected.
    ycChatMemberListRemove(m->name);
    if (on)
        s_selected.push_back(m->name);
}

static void s_SelectOnly(int index)
{
    s_selected.clear();
    ycChatListSelect(index, 1);
}

void ycChatListClick(int index)
{
    // The view passes -1 for a click below the last row, which clears the selection.
    if (!ycChatMemberAt(index))
        s_selected.clear();
    else
        ycChatListSelect(index, 1);
}

void ycChatListDoubleClick(int index)
{
    if (!ycChatMemberAt(index))
        return;
    s_SelectOnly(index);
    const char *name = ycChatMemberAt(index)->name;
    if (yfIsFriend(name))
        yfrDialogCompose(name);
}

// Returns the menu to open, or 0 for none. The clicked member becomes the only selected one, so
// the menu's commands cannot hit an earlier selection.
int ycChatListRightClick(int index)
{
    if (!ycChatMemberAt(index))
        return 0;
    s_SelectOnly(index);
    return ycChatIsOperator() ? YC_MENU_MEMBERS_OPS : YC_MENU_MEMBERS;
}

// Offers the operator menu only in the strip above the transcript, y from 0 to 24, and only to an
// operator in a room.
int ycChatWindowRightClick(int y)
{
    return y >= 0 && y < 25 && ychInRoom() && ycChatIsOperator() ? YC_MENU_CHAT_OPS : 0;
}

int ycChatOutputRightClick(const char *selection)
{
    return selection && *selection ? YC_MENU_OUTPUT : 0;
}

// With several members selected this is the first in the member array's order. The menu state and
// the menu command both use it, so they agree on their member.
static const ycChatMember_t *s_FirstSelected(void)
{
    for (int i = 0; i < ycChatMemberCount(); i++)
        if (s_IsSelected(ycChatMemberAt(i)->name))
            return ycChatMemberAt(i);
    return nullptr;
}

static void s_Item(ycChatMenuItem_t *items, int max, int *n, int command, int enabled, int checked,
                   const char *text)
{
    // Items beyond the caller's array are dropped, so the count stays within max.
    if (*n >= max)
        return;
    ycChatMenuItem_t &it = items[(*n)++];
    it.command = command;
    it.enabled = enabled;
    it.checked = checked;
    ysCopyField(it.text, text, sizeof it.text);
}

// Fills items and returns how many there are; 0 means no menu, as for an unknown id or when no
// member is selected. The longest menu, the operators' member menu, has 12 items.
int ycChatMenuState(int menu, ycChatMenuItem_t *items, int max)
{
    int n = 0;
    if (menu == YC_MENU_CHAT_OPS) {
        s_Item(items, max, &n, YC_CMD_CHANGE_TOPIC, 1, 0, "Change Topic");
        s_Item(items, max, &n, YC_CMD_ROOM_SETTINGS, 1, 0, "Room Settings");
        s_Item(items, max, &n, YC_CMD_CLOSE_ROOM, 1, 0, "Close Room");
        s_Item(items, max, &n, YC_CMD_SET_LIMIT, 1, 0, "Set Limit");
        return n;
    }
    if (menu == YC_MENU_OUTPUT) {
        s_Item(items, max, &n, YC_CMD_COPY, 1, 0, "Copy");
        return n;
    }
    if (menu != YC_MENU_MEMBERS && menu != YC_MENU_MEMBERS_OPS)
        return 0;
    const ycChatMember_t *m = s_FirstSelected();
    if (!m)
        return 0;
    bool own = strcmp(m->name, ycCommState.personalityName) == 0;
    bool onlineFriend = yfIsFriendOnLine(m->name) != 0;
    // Messages, leading and files need a friend who is on line and is not the user.
    int reach = !own && onlineFriend;
    // Leading is closed while the user follows someone, or when that friend already follows the
    // user.
    int lead = reach && !yfIsFollowing() && !(yfGetFriendFlags(m->name) & YF_FOLLOWS_USER);
    char leadText[64];
    snprintf(leadText, sizeof leadText, "Lead %s", m->name);
    s_Item(items, max, &n, YC_CMD_MESSAGE, reach, 0, "Message");
    s_Item(items, max, &n, YC_CMD_LEAD, lead, 0, leadText);
    s_Item(items, max, &n, YC_CMD_SEND_FILE, reach, 0, "Send File");
    s_Item(items, max, &n, YC_CMD_GET_INFO, 1, 0, "Get Info");
    s_Item(items, max, &n, YC_CMD_MAKE_FRIEND, !own && !onlineFriend, 0, "Make Friend");
    s_Item(items, max, &n, YC_CMD_PING, 1, 0, "Ping");
    s_Item(items, max, &n, YC_CMD_MUTE, !own, ycChatIsMuted(m->name), "Mute");
    s_Item(items, max, &n, YC_CMD_REQUEST_VOICE, 0, 0, "Request Voice");
    if (menu == YC_MENU_MEMBERS_OPS) {
        s_Item(items, max, &n, YC_CMD_KICK, !own, 0, "Kick");
        s_Item(items, max, &n, YC_CMD_BAN, !own, 0, "Ban");
        s_Item(items, max, &n, YC_CMD_GRANT_VOICE, !own, 0, "Grant Voice");
        // Only the owner can change operators; the check mark shows that the member is one now.
        s_Item(items, max, &n, YC_CMD_OPS, ycChatIsOwner(), m->rank == 10, "Ops");
    }
    return n;
}

void ycChatMenuCommand(int command)
{
    // These commands concern the room or the transcript and need no selected member, so they are
    // dealt with before one is looked up.
    switch (command) {
    case YC_CMD_CHANGE_TOPIC:
    case YC_CMD_ROOM_SETTINGS:
    case YC_CMD_SET_LIMIT:
        if (s_view.openPrompt)
            s_view.openPrompt(command);
        return;
    case YC_CMD_CLOSE_ROOM:
        ychCloseRoom();
        return;
    case YC_CMD_COPY:
        return;   // the view copies the pane's selection
    default:
        break;
    }
    const ycChatMember_t *m = s_FirstSelected();
    if (!m)
        return;
    // Copies stay good even if a call below changes the member array that m points into.
    char name[32];
    ysCopyField(name, m->name, sizeof name);
    uint32_t mode = m->mode, rank = m->rank;
    switch (command) {
    case YC_CMD_MESSAGE:
        yfrDialogCompose(name);
        break;
    case YC_CMD_LEAD:
        yfSendFriendMessage("", YF_KIND_LEAD, name);
        break;
    case YC_CMD_SEND_FILE:
        ycFriendsSendFileTo(name);
        break;
    case YC_CMD_GET_INFO:
        yfRequestCallingCard(name);
        break;
    case YC_CMD_MAKE_FRIEND:
        yfMakeFriend(name);
        break;
    case YC_CMD_PING:
        ychPing(1, name);
        break;
    case YC_CMD_MUTE:
        // The server's mode and the local list change together; the local list is what drives the
        // mute icon and the menu's check mark.
        if (!ycChatIsMuted(name)) {
            ychSetMode(YCH_PLUS, YCH_MODE_MUTE, name, 0);
            ycChatMute(name);
        } else {
            ychSetMode(YCH_MINUS, YCH_MODE_MUTE, name, 0);
            ycChatUnmute(name);
        }
        break;
    case YC_CMD_KICK:
        ychKick(name);
        break;
    case YC_CMD_BAN:
        ychSetMode(YCH_PLUS, YCH_MODE_BAN, name, 0);
        break;
    case YC_CMD_GRANT_VOICE:
        // Works as a switch: the mode is taken away when the member has it and given when not. The
        // operator command does the same by rank.
        ychSetMode((mode & YCH_MEMBER_VOICE) ? YCH_MINUS : YCH_PLUS, YCH_MODE_VOICE, name, 0);
        break;
    case YC_CMD_OPS:
        ychSetMode(rank == 10 ? YCH_MINUS : YCH_PLUS, YCH_MODE_OPERATOR, name, 0);
        break;
    default:
        return;
    }
    // Brings changed marks, such as the mute icon, to the screen at once.
    ycChatWindowRedraw();
}

// ---- prompts and room settings ----

int ycChatPromptOK(int command, const char *text)
{
    if (!text || !*text) {
        s_Beep();
        return 0;
    }
    if (command == YC_CMD_CHANGE_TOPIC) {
        // The prompt takes up to 255 characters, but a topic is cut to 126 here.
        if (ychInRoom())
            ychSetTopic(std::string(text).substr(0, 126).c_str());
        return 1;
    }
    if (command == YC_CMD_SET_LIMIT) {
        if (!ychInRoom())
            return 1;
        // The digit test keeps out signs and leading blanks, which strtoul would take: "-5" would
        // turn into a huge number. "12abc" gives 12, while "abc" and "0" give 0 and are refused.
        uint32_t number = isdigit((unsigned char)*text) ? (uint32_t)strtoul(text, nullptr, 10) : 0;
        if (number == 0) {
            s_Beep();
            return 0;
        }
        ychSetMode(YCH_PLUS, YCH_MODE_LIMIT, nullptr, number);
        return 1;
    }
    return 1;
}

// Only stores the password; it goes to the server when the settings are confirmed with
// passwordTyped set.
int ycChatPasswordOK(const char *text)
{
    if (!text || !*text) {
        s_Beep();
        return 0;
    }
    if (ychInRoom())
        ysCopyField(s_roomPassword, text, sizeof s_roomPassword);
    return 1;
}

void ycChatRoomSettingsOpen(ycChatRoomSettings_t *s)
{
    uint32_t flags = ycChatRoomFlags();
    // Also clears passwordTyped, so a password left from an earlier dialog is not sent again.
    memset(s, 0, sizeof *s);
    s->moderated = (flags & YCH_ROOM_MODERATED) != 0;
    ycChatRoomSettingsChoose(s, (flags & YCH_ROOM_SUBSCRIPTION) != 0);
    // Subscription and password protection exclude each other in the dialog, so the password flag
    // is read for a public room only.
    if (!s->subscription)
        s->passwordProtected = (flags & YCH_ROOM_PASSWORD) != 0;
}

// Called on opening and whenever the room type changes, to keep both password controls usable for
// a public room only.
void ycChatRoomSettingsChoose(ycChatRoomSettings_t *s, int subscription)
{
    s->subscription = subscription ? 1 : 0;
    s->protectedEnabled = s->setPasswordEnabled = !s->subscription;
}

void ycChatRoomSettingsOK(const ycChatRoomSettings_t *s)
{
    if (s->moderated)
        ychSetMode(YCH_PLUS, YCH_MODE_MODERATED, "", 0);
    // Subscription takes precedence: a password tick left over from before the type was changed is
    // then not sent.
    if (s->subscription) {
        ychSetMode(YCH_PLUS, YCH_MODE_SUBSCRIPTION, "", 0);
    } else if (s->passwordProtected) {
        ychSetMode(YCH_PLUS, YCH_MODE_PASSWORD_ON, "", 0);
        // Protection can be switched on without a new password; one is sent only if it was typed
        // in this dialog.
        if (s->passwordTyped)
            ychSetMode(YCH_PLUS, YCH_MODE_PASSWORD, s_roomPassword, 0);
    }
}
