// The friends window's model.
#include "community/friends/yfrwindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/shell/ycfiledlg.h"
#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "community/avatars/ycavatar.h"
#include "community/chat/ycchatwin.h"
#include "community/chat/ychatsession.h"
#include "community/account/ycpersonality.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrview.h"
#include "platform/window/plkey.h"
#include "platform/window/plwindow.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"

namespace {

// One instance holds the window's whole state. The selection is kept by list position, while the
// file targets are kept by name, so the targets still mean the same friends if the list changes
// before the file dialog answers.
struct yfrWin {
    // A set bit may lie beyond the list's present end, so read it through yfrWinIsSelected. The 32
    // bits also limit YFR_LIST_MAX to 32.
    uint32_t selected;   // bit per list index
    int caret;
    // Filled when the file dialog opens and used up by yfrWinFileChosen. There is one such list,
    // so a newer send command replaces the names of a dialog still waiting.
    char targets[YFR_LIST_MAX][YF_NAME_LEN];
    int targetCount;
};

yfrWin s_w = {0, -1, {}, 0};

// An index without a name gives 0, which reads as off line and without any relation.
uint32_t s_Flags(int index)
{
    const char *name = yfrListName(index);
    return name ? yfGetFriendFlags(name) : 0;
}

int s_Reachable(uint32_t f)
{
    return (f & (YF_ONLINE | YF_SESSION)) == (YF_ONLINE | YF_SESSION);
}

// Counts through yfrWinIsSelected rather than from the raw bits: with bits 0 and 2 set and only
// two friends in the list, the answer is 1.
int s_SelectedCount(void)
{
    int n = 0;
    for (int i = 0; i < yfrListCount(); i++)
        n += yfrWinIsSelected(i);
    return n;
}

// Returns -1 when nothing is selected, so callers check the count before they use the index.
int s_FirstSelected(void)
{
    for (int i = 0; i < yfrListCount(); i++)
        if (yfrWinIsSelected(i))
            return i;
    return -1;
}

template <typename Fn> void s_EachSelected(Fn fn)
{
    // Names are copied first: a command may change the list.
    char names[YFR_LIST_MAX][YF_NAME_LEN];
    int n = 0;
    for (int i = 0; i < yfrListCount(); i++)
        if (yfrWinIsSelected(i))
            ysCopyField(names[n++], yfrListName(i), YF_NAME_LEN);
    for (int i = 0; i < n; i++)
        fn(names[i]);
}

void s_Notice(const char *title, const char *text)
{
    yfrDialogNotice(title, text);
}

// The open-file dialog; its answer comes to yfrWinFileChosen.
void s_OpenFile(void)
{
    // The callback owns the path and frees it as soon as yfrWinFileChosen returns, so nothing
    // there may keep the pointer. A null path passes through both calls without harm.
    ycOpenFileDialogAsync(
        [](char *path) {
            yfrWinFileChosen(path);
            free(path);
        },
        0);
}

// A Yes/No box over the main window: 1 for Yes.
int s_Ask(const char *question, const char *caption)
{
    return plMessageBox(ycPlatformGetMainWindow(), question, caption, PL_MB_YESNO | PL_MB_ICONQUESTION) == PL_IDYES;
}

} // namespace


// The index is checked against the capacity, not the present count. The check also keeps the shift
// inside the 32-bit mask.
void yfrWinSelect(int index, int selected)
{
    if (index < 0 || index >= YFR_LIST_MAX)
        return;
    if (selected)
        s_w.selected |= 1u << index;
    else
        s_w.selected &= ~(1u << index);
    // The caret moves on deselection too, so it can rest on a friend that is not selected.
    s_w.caret = index;
}

// An index out of range still empties the selection but leaves the caret where it was.
void yfrWinSelectOnly(int index)
{
    s_w.selected = 0;
    yfrWinSelect(index, 1);
}

void yfrWinClearSelection(void)
{
    s_w.selected = 0;
    s_w.caret = -1;
}

// With the target count at 0, a late answer from the file dialog takes the early return in
// yfrWinFileChosen.
void yfrWinSessionEnded(void)
{
    yfrWinClearSelection();
    s_w.targetCount = 0;
}

// The range test comes first, which hides leftover bits after the list has shrunk and keeps the
// shift valid.
int yfrWinIsSelected(int index)
{
    return index >= 0 && index < yfrListCount() && (s_w.selected >> index) & 1u;
}

// A caret past the end of a shortened list reads as none. The stored value is kept, so it counts
// again if the list grows back.
int yfrWinCaret(void)
{
    return s_w.caret < yfrListCount() ? s_w.caret : -1;
}

// Lead, Send File and Go need every selected friend to pass: of three selected, one without an
// open session greys the button. Go also needs exactly one friend.
int yfrWinButtonAllowed(int command)
{
    int n = s_SelectedCount();
    switch (command) {
    case YFR_CMD_MESSAGE:
        return n > 0;
    case YFR_CMD_CHAT:
    case YFR_CMD_ADD:
        return 1;
    case YFR_CMD_LEAD:
    case YFR_CMD_SEND_FILE:
    case YFR_CMD_GO:
        if (n == 0 || (command == YFR_CMD_GO && n != 1))
            return 0;
        for (int i = 0; i < yfrListCount(); i++) {
            if (!yfrWinIsSelected(i))
                continue;
            uint32_t f = s_Flags(i);
            if (!s_Reachable(f))
                return 0;
            // Lead and Go are refused where either side already follows the other; sending a file
            // does not depend on that.
            if (command != YFR_CMD_SEND_FILE && (f & (YF_FOLLOWS_USER | YF_USER_FOLLOWS)))
                return 0;
        }
        return 1;
    default:
        return 0;
    }
}

// The "Friend" menu's items for the caret friend, in the order the rules apply.
enum { M_MSG, M_CHAT, M_LEAD, M_SLEAD, M_FOLLOW, M_SFOLLOW, M_BE, M_SBE, M_SEND, M_MUTE, M_SMUTE, M_DEL, M_INFO, M_GO, M_PING, M_N };
// Runs parallel to the enum above: an entry added or moved in one must be added or moved in the
// other, or an item takes another item's state.
static const int s_menuIds[M_N] = {YFR_CMD_MESSAGE, YFR_CMD_CHAT,  YFR_CMD_LEAD,      YFR_CMD_STOP_LEADING,
                                   YFR_CMD_FOLLOW,  YFR_CMD_STOP_FOLLOWING, YFR_CMD_BE, YFR_CMD_STOP_BEING,
                                   YFR_CMD_SEND_FILE, YFR_CMD_MUTE, YFR_CMD_STOP_MUTING, YFR_CMD_DELETE,
                                   YFR_CMD_GET_INFO, YFR_CMD_GO,  YFR_CMD_PING};

// Starts with all items on, then lets each rule overwrite earlier ones, so the order matters.
// Example: a friend with an open session follows the user, and yfIsLeading is true. Lead goes off,
// Stop Leading on and Go off; Follow and Be are first switched on by the session rules, then off
// by the last rule.
static void s_Menu(int e[M_N])
{
    uint32_t f = s_Flags(yfrWinCaret());
    int online = (f & YF_ONLINE) != 0, session = online && (f & YF_SESSION);
    int fu = (f & YF_FOLLOWS_USER) != 0, uf = (f & YF_USER_FOLLOWS) != 0, um = (f & YF_USER_MUTES) != 0;
    int being = yfrIsBeing();
    for (int i = 0; i < M_N; i++)
        e[i] = 1;
    if (!session) {
        e[M_LEAD] = e[M_SLEAD] = e[M_FOLLOW] = e[M_SFOLLOW] = e[M_BE] = e[M_SBE] = e[M_SEND] = 0;
        e[M_GO] = e[M_PING] = 0;
        if (!online)
            e[M_MSG] = e[M_MUTE] = e[M_SMUTE] = 0;
    }
    // Comes after the session block on purpose: a friend who follows the user gets Stop Leading
    // back even without an open session.
    if (fu)
        e[M_LEAD] = 0, e[M_SLEAD] = 1;
    else if (session)
        e[M_SLEAD] = 0, e[M_LEAD] = 1;
    if (fu || session)
        e[M_GO] = !fu;
    // Following and being share the YF_USER_FOLLOWS flag; only yfrIsBeing tells them apart. Here
    // it is plain following, so Stop Following is offered, again without needing a session.
    if (uf && !being)
        e[M_FOLLOW] = 0, e[M_SFOLLOW] = 1, e[M_GO] = 0;
    else if (session && !being)
        e[M_SFOLLOW] = 0, e[M_FOLLOW] = 1, e[M_SBE] = 0;
    if (!uf && session)
        e[M_SBE] = 0, e[M_BE] = 1;
    // The same flag while being: Stop Being takes the place of Stop Following, so just one of the
    // two ends the relation.
    if (uf && being)
        e[M_BE] = 0, e[M_SBE] = 1, e[M_SFOLLOW] = 0, e[M_GO] = 0;
    if (uf && !being && session)
        e[M_SBE] = 0, e[M_BE] = 1;
    if (um)
        e[M_MUTE] = 0, e[M_SMUTE] = 1;
    else
        e[M_MUTE] = 1, e[M_SMUTE] = 0;
    // These last rules go by what the user is doing with anyone, not just this friend. While the
    // user follows A, the menu on B loses Lead, Follow, Be and Go.
    if (yfIsFollowing()) {
        e[M_LEAD] = 0;
        if (!uf)
            e[M_FOLLOW] = e[M_BE] = e[M_GO] = 0;
        else if (being)
            e[M_FOLLOW] = e[M_GO] = 0;
        else
            e[M_BE] = e[M_GO] = 0;
    } else if (yfIsLeading()) {
        e[M_FOLLOW] = e[M_BE] = 0;
    }
}

int yfrWinMenuEnabled(int command)
{
    // Needed because s_Menu never clears Chat, Delete or Get Info, which would otherwise stay
    // enabled with no friend at the caret.
    if (yfrWinCaret() < 0)
        return 0;
    int e[M_N];
    s_Menu(e);
    for (int i = 0; i < M_N; i++)
        if (s_menuIds[i] == command)
            return e[i];
    return 0;
}

// Other commands get the bare name. Without a caret friend the name is "User", as in "Lead User";
// text longer than size is cut.
void yfrWinMenuText(int command, char *out, int size)
{
    const char *name = yfrListName(yfrWinCaret());
    const char *fmt = command == YFR_CMD_LEAD ? "Lead %s" : command == YFR_CMD_FOLLOW ? "Follow %s" : command == YFR_CMD_BE ? "Be %s" : "%s";
    snprintf(out, (size_t)size, fmt, name ? name : "User");
}

// Runs fn for exactly one selected friend, shows the notice for several and does nothing for none.
// Unlike s_EachSelected, it passes on the pointer from yfrListName without copying the name.
static void s_OneOnly(const char *text, const char *title, void (*fn)(const char *name))
{
    int n = s_SelectedCount();
    if (n == 1)
        fn(yfrListName(s_FirstSelected()));
    else if (n > 1)
        s_Notice(title, text);
}

// Friend commands act on the selection, although the menu's states are worked out for the caret
// friend. The button rules are not consulted here, so each case does its own checks. Paired ids
// such as Lead and Stop Leading share a case, and the friend's flags, not the id, choose the
// direction.
void yfrWinCommand(int command)
{
    int n = s_SelectedCount();
    switch (command) {
    case YFR_CMD_MESSAGE:
        if (n == 1) {
            const char *name = yfrListName(s_FirstSelected());
            if (yfGetFriendFlags(name) & YF_ONLINE)
                yfrDialogCompose(name);
        } else if (n > 1) {
            yfrDialogMessageMultiple();
        }
        break;
    case YFR_CMD_CHAT:
        ycChatToggleWindow();
        break;
    case YFR_CMD_LEAD:
    case YFR_CMD_STOP_LEADING: {
        if (n == 0)
            break;
        // The first selected friend decides for all: if that one follows the user, the whole
        // selection is sent the stop.
        int stop = (s_Flags(s_FirstSelected()) & YF_FOLLOWS_USER) != 0;
        s_EachSelected([stop](const char *name) {
            if (stop)
                yfChangeRelation(name, YF_REL_STOP, "");
            else
                yfSendFriendMessage("", YF_KIND_LEAD, name);
        });
        break;
    }
    case YFR_CMD_FOLLOW:
    case YFR_CMD_STOP_FOLLOWING:
        s_OneOnly("You can only follow one person.", "Yaro", [](const char *name) {
            if (yfGetFriendFlags(name) & YF_USER_FOLLOWS)
                yfChangeRelation(name, YF_REL_STOP, "");
            else
                yfSendFriendMessage("", YF_KIND_FOLLOW, name);
            // Runs after starting and after stopping alike, since a plain follow is not being.
            yfrSetBeing(0);
        });
        break;
    case YFR_CMD_BE:
    case YFR_CMD_STOP_BEING:
        s_OneOnly("You can only follow one person.", "Yaro", [](const char *name) {
            if (yfGetFriendFlags(name) & YF_USER_FOLLOWS) {
                yfChangeRelation(name, YF_REL_STOP, "Be");
                yfrSetBeing(0);
            } else if (yfSendFriendMessage("", YF_KIND_BE, name) == 0) {
                // Being starts when the friend grants it (the "be" Lead offer).
            }
        });
        break;
    case YFR_CMD_SEND_FILE: {
        // Starts the target list afresh. Friends that cannot be reached are skipped silently,
        // those with a transfer running give a notice, and one dialog then serves all that remain.
        s_w.targetCount = 0;
        s_EachSelected([](const char *name) {
            uint32_t f = yfGetFriendFlags(name);
            if (!s_Reachable(f))
                return;
            if (f & (YF_SENDING | YF_RECEIVING)) {
                s_Notice(YFR_TITLE, "You can only exchange one file at a time\nwith each Friend.");
                return;
            }
            ysCopyField(s_w.targets[s_w.targetCount++], name, YF_NAME_LEN);
        });
        if (s_w.targetCount)
            s_OpenFile();
        break;
    }
    case YFR_CMD_MUTE:
    case YFR_CMD_STOP_MUTING:
        // Unlike Lead, this is decided friend by friend: with a muted and an unmuted friend
        // selected, the first is unmuted and the second muted.
        s_EachSelected([](const char *name) {
            yfChangeRelation(name, (yfGetFriendFlags(name) & YF_USER_MUTES) ? YF_REL_UNMUTE : YF_REL_MUTE, "");
        });
        break;
    case YFR_CMD_DELETE: {
        if (n == 0)
            break;
        char q[160];
        if (n == 1)
            snprintf(q, sizeof q, "Are you sure you want to delete\n%s from the Friends List?", yfrListName(s_FirstSelected()));
        else
            snprintf(q, sizeof q, "Are you sure you want to delete\nthese Yaro users from the Friends List?");
        if (s_Ask(q, "Delete Friend") == 1) {
            s_EachSelected([](const char *name) { yfrDeleteFriend(name); });
            // The bits stand for positions, which may belong to other friends once names have been
            // removed.
            yfrWinClearSelection();
        }
        break;
    }
    case YFR_CMD_GET_INFO:
        if (n > 0)
            yfRequestCallingCard(yfrListName(s_FirstSelected()));
        break;
    case YFR_CMD_GO:
        s_OneOnly("You can only go to one person.", YFR_TITLE, [](const char *name) {
            ycAvatarGoTo(name, 0);
        });
        break;
    case YFR_CMD_PING:
        s_EachSelected([](const char *name) { yfPing(name); });
        break;
    case YFR_CMD_AWAY:
        if (yfIsAway())
            ychSetAway(0, nullptr);
        else
            ychSetAway(1, "I am temporarily away.");
        break;
    case YFR_CMD_PERSONALITY:
        ycPersonalityShowMine();
        break;
    case YFR_CMD_ADD:
        if (yfrListCount() < YFR_LIST_MAX)
            yfrDialogAddFriend();
        else
            s_Notice(YFR_TITLE, "You already have the maximum\nnumber of friends.");
        break;
    case YFR_CMD_CLOSE:
        yfrShowWindow(0);
        break;
    default:
        break;
    }
}

void ycFriendsSendFileTo(const char *name)
{
    // A null name becomes flags 0 and fails the reachability test, so it never gets to the copy
    // below.
    uint32_t f = name ? yfGetFriendFlags(name) : 0;
    if (!s_Reachable(f))
        return;
    if (f & (YF_SENDING | YF_RECEIVING)) {
        s_Notice(YFR_TITLE, "You can only exchange one file\nat a time with each Friend.");
        return;
    }
    ysCopyField(s_w.targets[0], name, YF_NAME_LEN);
    s_w.targetCount = 1;
    s_OpenFile();
}

int yfrWinSelectedNames(char names[][YF_NAME_LEN], int max)
{
    int n = 0;
    for (int i = 0; i < yfrListCount() && n < max; i++)
        if (yfrWinIsSelected(i))
            ysCopyField(names[n++], yfrListName(i), YF_NAME_LEN);
    return n;
}

void yfrWinFileChosen(const char *path)
{
    int count = s_w.targetCount;
    // Cleared before anything else, so each answer uses the targets once and a second answer
    // offers nothing. The loop works from the saved count.
    s_w.targetCount = 0;
    if (!path || !*path || count == 0) {
        ylLogWrite(3, "yfrWinFileChosen: nothing offered (%s, %d friends)", path && *path ? "a file" : "no file", count);
        return;
    }
    // An offer that does not go out is told: nothing else would show that the file was not sent.
    for (int i = 0; i < count; i++) {
        // A failure does not stop the loop: if the second of three friends fails, the third still
        // gets the offer and one notice appears.
        int rc = yfOfferFile(path, s_w.targets[i]);
        if (rc == 0)
            continue;
        char text[160];
        if (rc == YF_NOT_REACHABLE)
            snprintf(text, sizeof text, "%s can no longer be reached:\nthe file was not offered.", s_w.targets[i]);
        else if (rc == YF_BADARG)
            snprintf(text, sizeof text, "The file could not be offered to %s:\nit cannot be read.", s_w.targets[i]);
        else if (rc == YF_TOO_LARGE)
            snprintf(text, sizeof text, "The file could not be offered to %s:\nfiles of 4 GB or more cannot be sent.",
                     s_w.targets[i]);
        else
            snprintf(text, sizeof text, "The file could not be offered to %s.", s_w.targets[i]);
        s_Notice(YFR_TITLE, text);
    }
}

void yfrWinSendMultiple(const char *text)
{
    if (!text || !*text)
        return;
    s_EachSelected([text](const char *name) {
        uint32_t f = yfGetFriendFlags(name);
        // Friends off line are passed over; one on line without an open session gets the text as
        // YF_KIND_HELD instead of YF_KIND_USER.
        if (f & YF_ONLINE)
            yfSendFriendMessage(text, (f & YF_SESSION) ? YF_KIND_USER : YF_KIND_HELD, name);
    });
}

void yfrWinKeyUp(int key)
{
    // Going through the command keeps the Yes/No question, and an empty selection does nothing.
    if (key == PL_KEY_DELETE)
        yfrWinCommand(YFR_CMD_DELETE);
}
