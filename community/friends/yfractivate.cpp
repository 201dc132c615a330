// Friends in the client: activation, the position report, the window's list and the handlers.
#include "community/friends/yfractivate.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <ctime>
#include <strings.h>

#include "client/view/ycmove.h"
#include "client/web/ycgosite.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "community/avatars/ycavatar.h"
#include "community/avatars/ycavselect.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatwin.h"
#include "community/chat/ychatsession.h"
#include "community/account/yclogin.h"
#include "community/friends/yfpeer.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrview.h"
#include "community/friends/yfrwindow.h"
#include "engine/ygcamera.h"
#include "platform/http/plurl.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "world/ycscenemgr.h"

namespace {

struct yfrEntry {
    char name[YF_NAME_LEN];
    char awayText[YF_TEXT_LEN];
    int avatarMark;
};

struct yfrState {
    yfrEntry list[YFR_LIST_MAX];
    int count;
    char userName[YF_NAME_LEN];
    int being;
    float nearDistance;
    yfStatus_t lastSent;
    int haveLast;
    char customAvatarPath[YF_TEXT_LEN];
};

yfrState s_r;

uint32_t s_Now(void)
{
    return plClockTickMs();
}

void s_Notice(const char *title, const char *fmt, const char *arg)
{
    char text[512];
    snprintf(text, sizeof text, fmt, arg);
    yfrDialogNotice(title, text);
}

// The friends window, and the chat window, whose member entries take a friend's on-line colour.
void s_Redraw(void)
{
    ycFriendsWindowRedraw();
    ycChatWindowRedraw();
}

// The record's fixed text fields are not trusted to be terminated.
void s_Field(char *dst, const char *src, size_t srcSize, size_t dstSize)
{
    size_t n = strnlen(src, srcSize);
    if (n >= dstSize)
        n = dstSize - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}
// For a record's fixed-size array fields only: the size of a pointer would cut the text.
#define YFR_FIELD(dst, src)                                                                                \
    do {                                                                                                   \
        static_assert(!std::is_pointer<decltype(src)>::value, "YFR_FIELD takes arrays");                   \
        s_Field(dst, src, sizeof(src), sizeof(dst));                                                       \
    } while (0)

template <typename T> const T *s_Record(void *record, int recordLen, const char *what)
{
    if (!record || recordLen < (int)sizeof(T)) {
        ylLogWrite(3, "%s: short record (%d bytes)", what, recordLen);
        return nullptr;
    }
    return (const T *)record;
}

// What a leader's page command may open here: a web page, or a page of this world's own "pages"
// folder (the signs of the world open those, so a leader's click sends one), never another file.
int s_LeaderPageOpenable(const char *url)
{
    plUrlParts_t p;
    if (plUrlSplit(url, &p) && (p.scheme == "http" || p.scheme == "https"))
        return 1;
    return ycUrlIsWorldPage(url, nullptr) ? 1 : 0;
}

} // namespace

// ---- the neighbours ----

// The one-second report: where the user stands, and the avatar friends draw there with its play
// mode (a gesture, a walk), so that they show the right figure doing what the user's does.
static void s_OwnStatus(yfStatus_t *s)
{
    s->avatar = ycLoginSession.avatar;
    s->playMode = (uint32_t)ycSceneMgrGetAvatarPlayMode();
    const ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    s->x = c->x, s->y = c->y, s->z = c->z;
    s->heading = c->heading, s->pitch = c->pitch;
}

// The leader's room, at the chat server the leader is in: not through the room logic's join by
// name, which keeps a follower out of area rooms (a follower goes where the leader goes, not into
// the rooms of the areas it passes), nor through the App Server, which may name another server.
static int s_JoinLeaderRoom(const char *room, uint32_t number, const char *address)
{
    if (!address || !*address)
        return YCH_BADARG;   // no chat server named: nothing to join
    return ychJoin(room, ycCommState.personalityName, number, 0, nullptr, ycCommState.memberId,
                   ycCommState.personalityId, address);
}

// A leader's flight, from where the user stands.
static void s_FlyTo(const float target[3], float standOff, float heading, float pitch)
{
    float t[3] = {target[0], target[1], target[2]};
    if (ycUserData.positionCamera)
        ycFlightSetup(ycUserData.positionCamera, t, standOff, heading, pitch);
}

static void s_FileAck(int channel, const char *name, uint32_t code)
{
    yfControl_t c = {};
    ysCopyField(c.name, name, sizeof c.name);
    c.code = code;
    yfFileAck(channel, YF_MSG_CONTROL, &c);
}


int yfrInit(void)
{
    ycCommFriendsDue = s_Now() + 1000;
    if (ycCommFriendsDue == 0)
        ycCommFriendsDue = 1;
    s_r.nearDistance = sqrtf(2147483648.0f);
    s_r.count = 0;
    s_r.being = 0;
    s_r.haveLast = 0;
    return 0;
}

int yfrActivate(uint32_t memberId, uint32_t personalityId, const char *personalityName)
{
    int first = 0;
    int rc = yfInit(memberId, personalityId, personalityName);
    if (rc != 0) {
        ylLogWrite(1, "yfrActivate: yfInit failed %d", rc);
        first = rc;
    } else if ((rc = ychInit()) != 0) {
        ylLogWrite(1, "yfrActivate: ychInit failed %d", rc);
        first = rc;
    }
    // The session's first report goes to every reachable friend, even from where the last one stood.
    s_r.haveLast = 0;
    const char *name = personalityName ? personalityName : "";
    s_Field(s_r.userName, name, sizeof s_r.userName, sizeof s_r.userName);
    s_Redraw();
    yfrShowKeptWindow();
    if (ycCommState.loginState != 2)
        ycLoginSession.avatar = 1;   // guests wear the common figure
    uint32_t avatar = ycLoginSession.avatar;
    ycSceneMgrLoadAvatar((int)avatar, avatar == 0 ? GetCustom() : nullptr);
    return first;
}

void yfrClearList(void)
{
    s_r.count = 0;
    s_r.userName[0] = 0;
    s_Redraw();
}

void yfrSessionEnded(void)
{
    s_r.being = 0;
    yfrWinSessionEnded();
    yfrDialogSessionEnded();
    s_Redraw();
}

int yfrDeleteFriend(const char *name)
{
    // A friend the user leads or follows is let go first, as Stop does: the friend hears of it and
    // no longer follows (or waits on) someone whose list it has left.
    if (name && (yfGetFriendFlags(name) & (YF_USER_FOLLOWS | YF_FOLLOWS_USER))) {
        int follows = (yfGetFriendFlags(name) & YF_USER_FOLLOWS) != 0;
        yfChangeRelation(name, YF_REL_STOP, follows && s_r.being ? "Be" : "");
        if (follows)
            s_r.being = 0;
    }
    int rc = yfDeleteFriend(name);
    yfrListRemove(name);
    s_Redraw();
    return rc;
}

void yfrTimeText(uint32_t seconds, char *out, int size)
{
    time_t t = (time_t)seconds;
    struct tm tmv;
    out[0] = 0;
    if (localtime_r(&t, &tmv))
        strftime(out, (size_t)size, "%c", &tmv);
}

// ---- the window's list ----

int yfrListAdd(const char *name)
{
    if (!name || !*name || s_r.count >= YFR_LIST_MAX)
        return 1;
    if (yfrListFind(name) >= 0)
        return 0;
    int at = 0;
    while (at < s_r.count && strcasecmp(s_r.list[at].name, name) < 0)
        at++;
    memmove(&s_r.list[at + 1], &s_r.list[at], (size_t)(s_r.count - at) * sizeof s_r.list[0]);
    yfrEntry &e = s_r.list[at];
    memset(&e, 0, sizeof e);
    ysCopyField(e.name, name, sizeof e.name);
    s_r.count++;
    return 0;
}

void yfrListRemove(const char *name)
{
    for (int i = 0; name && i < s_r.count; i++)
        if (strcasecmp(s_r.list[i].name, name) == 0) {
            memmove(&s_r.list[i], &s_r.list[i + 1], (size_t)(s_r.count - i - 1) * sizeof s_r.list[0]);
            s_r.count--;
            return;
        }
}

int yfrListCount(void)
{
    return s_r.count;
}

const char *yfrListName(int index)
{
    return index >= 0 && index < s_r.count ? s_r.list[index].name : nullptr;
}

const char *yfrListAwayText(int index)
{
    return index >= 0 && index < s_r.count ? s_r.list[index].awayText : nullptr;
}

int yfrListFind(const char *name)
{
    for (int i = 0; name && i < s_r.count; i++)
        if (strcmp(s_r.list[i].name, name) == 0)
            return i;
    return -1;
}

const char *yfrUserName(void)
{
    return s_r.userName;
}

int yfrIsBeing(void)
{
    return s_r.being;
}

void yfrSetBeing(int flag)
{
    s_r.being = flag ? 1 : 0;
}

void yfrSetCustomAvatarPath(const char *path)
{
    ysCopyField(s_r.customAvatarPath, path, sizeof s_r.customAvatarPath);
}

static int s_UsesCustomAvatar(void)
{
    return ycLoginSession.avatar == 0;
}

void yfrMarkAvatarTransfer(const char *path, const char *name)
{
    if (!s_UsesCustomAvatar())
        return;
    int i = yfrListFind(name);
    if (i >= 0)
        s_r.list[i].avatarMark = path && s_r.customAvatarPath[0] && strcmp(path, s_r.customAvatarPath) == 0;
}

int yfrIsAvatarTransfer(const char *name)
{
    int i = yfrListFind(name);
    return i >= 0 && s_r.list[i].avatarMark && s_UsesCustomAvatar();
}

// ---- the one-second report ----

void yfrSendPosition(void)
{
    yfStatus_t s;
    memset(&s, 0, sizeof s);
    s_OwnStatus(&s);
    s.sceneId = (uint32_t)ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
    if (s.sceneId == YFR_EMPTY_SCENE)
        return;   // the report stays due and runs again next frame
    int travelling = ycIsNavigating();
    if (!travelling && (!s_r.haveLast || memcmp(&s, &s_r.lastSent, sizeof s) != 0)) {
        int all = !s_r.haveLast || s.sceneId != s_r.lastSent.sceneId || yfIsLeading();
        yfFriendPosition(&s, all ? 0.0f : s_r.nearDistance);
        s_r.lastSent = s;
        s_r.haveLast = 1;
    }
    ycCommFriendsDue = s_Now() + 1000;
    if (ycCommFriendsDue == 0)
        ycCommFriendsDue = 1;
}

// ---- handlers ----

int yfrFriendsListRespProc(int, int32_t, int, void *record, int recordLen)
{
    const yfFriendsListResp_t *r = s_Record<yfFriendsListResp_t>(record, recordLen, "yfrFriendsListRespProc");
    if (!r)
        return 0;
    char name[YF_NAME_LEN], host[YF_HOST_LEN];
    YFR_FIELD(name, r->name);
    YFR_FIELD(host, r->host);
    if (r->reason == 17 && (r->flags & YF_NOT_FOUND)) {
        s_Notice(YFR_TITLE, "Yaro user \"%s\" not found.", name);
        return 0;
    }
    if (yfAddFriend(r->flags, name, host) != 0) {
        ylLogWrite(4, "Add to Friends queue Failed");
        return 0;
    }
    yfrListAdd(name);
    s_Redraw();
    ylLogWrite(4, "FRIENDS: Processed GET_FRIENDS_LIST_RESPONSE");
    if (r->reason == 17 && !(r->flags & YF_ONLINE))
        yfSendFriendMessage("", YF_KIND_FRIEND_OFFER, name);
    if (r->flags & YF_SESSION)
        ycAvatarSend(name);
    return 0;
}

int yfrHelloProc(int, int32_t, int, void *record, int recordLen)
{
    const yfHello_t *r = s_Record<yfHello_t>(record, recordLen, "yfrHelloProc");
    if (!r)
        return 0;
    char sender[YF_NAME_LEN], host[YF_HOST_LEN];
    YFR_FIELD(sender, r->sender);
    YFR_FIELD(host, r->host);
    if (yfIsFriend(sender)) {
        yfSetFriendState(YF_ST_ONLINE, sender, host, nullptr);
        s_Redraw();
        ycAvatarSend(sender);
    }
    ylLogWrite(4, "FRIENDS: Processed HELLO");
    return 0;
}

int yfrGoodbyeProc(int, int32_t, int, void *record, int recordLen)
{
    const yfGoodbye_t *r = s_Record<yfGoodbye_t>(record, recordLen, "yfrGoodbyeProc");
    if (!r)
        return 0;
    char sender[YF_NAME_LEN];
    YFR_FIELD(sender, r->sender);
    if (yfIsFriend(sender)) {
        const int followed = (yfGetFriendFlags(sender) & YF_USER_FOLLOWS) != 0;
        yfSetFriendState((r->flags & (1u << 31)) ? YF_ST_SESSION_CLOSED : YF_ST_OFFLINE, sender, nullptr, nullptr);
        if (followed)
            s_r.being = 0;   // the friend the user followed (or Was) is gone
        s_Redraw();
    }
    ylLogWrite(4, "FRIENDS: Processed GOODBYE");
    return 0;
}

int yfrFriendStatusProc(int, int32_t, int, void *record, int recordLen)
{
    const yfStatus_t *r = s_Record<yfStatus_t>(record, recordLen, "yfrFriendStatusProc");
    if (!r)
        return 0;
    char sender[YF_NAME_LEN], host[YF_HOST_LEN], text[YF_TEXT_LEN];
    YFR_FIELD(sender, r->sender);
    YFR_FIELD(host, r->host);
    YFR_FIELD(text, r->text);
    int updated = yfUpdateFriendStatus(r);
    if (r->code == YF_ST_POSITION)
        return 0;
    if (r->code == YF_ST_GOTO_ANSWER) {
        // Only the answer to the user's own go-to request moves the user.
        if (updated == 0 && yfTakeRequest(sender, YF_ASKED_GOTO, nullptr)) {
            ycAvatarGoTo(sender, YC_GOTO_ANSWER);
        } else {
            ylLogWrite(3, "yfrFriendStatusProc: go-to answer from %s dropped (%d)", sender, updated);
        }
        return 0;
    }
    if (r->code == YF_ST_FOLLOW) {
        // The user starts to follow only a friend asked to be followed or Been.
        uint32_t asked = yfPendingRequests(sender) & (YF_ASKED_FOLLOW | YF_ASKED_BE);
        if (!asked || !yfTakeRequest(sender, asked, nullptr)) {
            ylLogWrite(3, "yfrFriendStatusProc: unasked follow from %s dropped", sender);
            return 0;
        }
    }
    yfSetFriendState((int)r->code, sender, host, text);
    int i = yfrListFind(sender);
    if (i >= 0) {
        switch (r->code) {
        case YF_ST_AWAY:
            ysCopyField(s_r.list[i].awayText, text, sizeof s_r.list[i].awayText);
            break;
        case YF_ST_BACK:
            s_r.list[i].awayText[0] = 0;
            break;
        case YF_ST_UNFOLLOWED:
            s_Notice(YFR_TITLE, strcasecmp(text, "Be") == 0 ? "%s has stopped Being you." : "%s has stopped Following you.",
                     sender);
            break;
        case YF_ST_UNFOLLOW:
            s_Notice(YFR_TITLE, "%s has stopped Leading you.", sender);
            s_r.being = 0;
            break;
        default:
            break;
        }
    }
    s_Redraw();
    return 0;
}

static void s_Incoming(yfrIncoming_t *in, const yfFriendMsg_t *r)
{
    memset(in, 0, sizeof *in);
    YFR_FIELD(in->sender, r->sender);
    YFR_FIELD(in->host, r->host2);
    in->time = r->time;
    in->kind = r->kind;
}

int yfrFriendMessageProc(int, int32_t, int, void *record, int recordLen)
{
    const yfFriendMsg_t *r = s_Record<yfFriendMsg_t>(record, recordLen, "yfrFriendMessageProc");
    if (!r)
        return 0;
    yfrIncoming_t in;
    s_Incoming(&in, r);
    char text2[YF_TEXT_LEN];
    YFR_FIELD(text2, r->text2);
    if (r->kind == YF_KIND_FILE_OFFER) {
        // An accepted transfer takes no more than this.
        yfWithFriend(in.sender, [&](yfFriend_t *f) {
            f->offerSize = r->number2;
            return 0;
        });
        if (ycAvatarAccept(r))
            return 0;
    }
    switch (r->kind) {
    case YF_KIND_GOTO:
        yfSendGoToAnswer(in.sender);
        return 0;
    case YF_KIND_FILE_ACCEPT:
        // A send starts only for the offer the user made to that friend of that very file.
        if (!yfTakeRequest(in.sender, YF_ASKED_FILE, text2)) {
            ylLogWrite(3, "yfrFriendMessageProc: acceptance of no offer from %s dropped", in.sender);
            return 0;
        }
        yfrMarkAvatarTransfer(text2, in.sender);
        yfSendFile(text2, in.sender, in.host, r->number > 65535 ? 0 : (int)r->number);   // bad ports refused
        s_Redraw();
        return 0;
    case YF_KIND_LEAD: {
        // "be" grants the user's own Be request: the Being flag is set only then.
        char text[YF_TEXT_LEN];
        YFR_FIELD(text, r->text);
        if (strcasecmp(text, "be") == 0) {
            if (!yfTakeRequest(in.sender, YF_ASKED_BE, nullptr)) {
                ylLogWrite(3, "yfrFriendMessageProc: unasked be from %s dropped", in.sender);
                return 0;
            }
            s_r.being = 1;
        }
        YFR_FIELD(in.text, r->text);
        in.number = r->number;
        in.number2 = r->number2;
        break;
    }
    case YF_KIND_USER:
        YFR_FIELD(in.text, r->text2);
        in.number = r->number;
        in.number2 = r->number2;
        break;
    case YF_KIND_FILE_OFFER:
        // The offer carries the file's size in its second number; the dialog shows it.
        YFR_FIELD(in.text, r->text2);
        in.number = r->number2;
        in.number2 = r->number2;
        break;
    case YF_KIND_ANSWER:
        YFR_FIELD(in.text, r->text);
        in.number = r->answeredKind;
        in.number2 = r->answer;
        break;
    default:
        YFR_FIELD(in.text, r->text);
        in.number = r->number;
        in.number2 = r->number2;
        break;
    }
    yfrDialogShowMessage(&in);
    ylLogWrite(4, "FRIENDS: Processed FRIEND_MESSAGE");
    return 0;
}

int yfrHeldMessageProc(int, int32_t, int, void *record, int recordLen)
{
    const yfHeldMsg_t *r = s_Record<yfHeldMsg_t>(record, recordLen, "yfrHeldMessageProc");
    if (!r)
        return 0;
    yfrIncoming_t in;
    memset(&in, 0, sizeof in);
    YFR_FIELD(in.sender, r->sender);
    YFR_FIELD(in.text, r->text);
    in.time = r->time;
    in.kind = YF_KIND_USER;
    char when[64];
    yfrTimeText(r->time, when, sizeof when);
    ylLogWrite(4, " Message from %s was sent at %s  ==> %s", in.sender, when, in.text);
    yfrDialogShowMessage(&in);
    return 0;
}

// Leader commands and positions: only from a friend the user follows, with an open session, over
// the App Server.
static int s_FromLeader(int channel, const char *sender)
{
    uint32_t need = YF_ONLINE | YF_SESSION | YF_USER_FOLLOWS;
    return channel == YF_APP_CHANNEL && (yfGetFriendFlags(sender) & need) == need;
}

int yfrLeaderCommandProc(int channel, int32_t, int, void *record, int recordLen)
{
    const yfLeaderCmd_t *r = s_Record<yfLeaderCmd_t>(record, recordLen, "yfrLeaderCommandProc");
    if (!r)
        return 0;
    char sender[YF_NAME_LEN], room[32], url[256], address[24];
    YFR_FIELD(sender, r->sender);
    YFR_FIELD(room, r->room);
    YFR_FIELD(url, r->url);
    YFR_FIELD(address, r->address);
    if (!s_FromLeader(channel, sender)) {
        ylLogWrite(3, "yfrLeaderCommandProc: command %u from %s (not followed) dropped", r->command, sender);
        return 0;
    }
    int openable = s_LeaderPageOpenable(url);
    switch (r->command) {
    case YF_LC_JOIN_ROOM:
        if (ychInRoom())
            ycChatLeaveRoom();
        if (s_JoinLeaderRoom(room, r->roomNumber, address) != 0)
            ycChatPrintLine("*** Error: Could not join chat room with leader.", YC_CHAT_RED);
        break;
    case YF_LC_LEAVE_ROOM:
        ychLeave();
        break;
    case YF_LC_SHOW_VIEWER:
        ycShowDocViewer();
        break;
    case YF_LC_TOOLBAR:
        ycToolbarButton((int)r->code);
        break;
    case YF_LC_FETCH:
    case YF_LC_VISITED:
    case YF_LC_FETCH_SHOW:
        if (!openable) {
            ylLogWrite(3, "yfrLeaderCommandProc: URL of %s is neither a web page nor a page of the world, dropped",
                       sender);
            break;
        }
        if (r->command == YF_LC_VISITED)
            ycUrlHistoryVisit(url);
        ycFetchUrl(url, 0);
        if (r->command != YF_LC_FETCH)
            ycShowDocViewer();
        break;
    default:
        break;
    }
    return 0;
}

int yfrLeaderPositionProc(int channel, int32_t, int, void *record, int recordLen)
{
    const yfLeaderPos_t *r = s_Record<yfLeaderPos_t>(record, recordLen, "yfrLeaderPositionProc");
    if (!r)
        return 0;
    char sender[YF_NAME_LEN];
    YFR_FIELD(sender, r->sender);
    if (!s_FromLeader(channel, sender)) {
        ylLogWrite(3, "yfrLeaderPositionProc: position from %s (not followed) dropped", sender);
        return 0;
    }
    ycStopNavigation();
    float target[3] = {r->x, r->y, r->z};
    s_FlyTo(target, r->a, r->b, r->c);
    yfSetFriendState(YF_ST_LEADER_POS, sender, nullptr, nullptr);
    return 0;
}

int yfrCallingCardProc(int, int32_t, int, void *record, int recordLen)
{
    const yfCallingCard_t *r = s_Record<yfCallingCard_t>(record, recordLen, "yfrCallingCardProc");
    if (r)
        yfrDialogCallingCard(r);
    return 0;
}

int yfrPingProc(int, int32_t, int, void *record, int recordLen)
{
    const ychPing_t *r = s_Record<ychPing_t>(record, recordLen, "yfrPingProc");
    if (!r)
        return 0;
    ychPingResp_t a;
    memset(&a, 0, sizeof a);
    a.time = r->time;
    YFR_FIELD(a.answering, r->target);
    YFR_FIELD(a.pinging, r->sender);
    if (r->route == 1)
        return ychSend(YC_CHAT_CHANNEL, 21, &a), 0;
    if (!yfIsFriend(a.pinging)) {
        ylLogWrite(3, "yfrPingProc: ping from %s (not a friend) unanswered", a.pinging);
        return 0;
    }
    // The App Server relays the answer to the pinger: its host, not the one the ping was sent to.
    char host[YF_HOST_LEN];
    if (yfGetFriendHost(a.pinging, host) == 0)
        YFR_FIELD(a.address, host);
    yfSend(1, 21, &a);
    return 0;
}

int yfrPingRespProc(int, int32_t, int, void *record, int recordLen)
{
    const ychPingResp_t *r = s_Record<ychPingResp_t>(record, recordLen, "yfrPingRespProc");
    if (!r)
        return 0;
    char name[YF_NAME_LEN], text[128];
    YFR_FIELD(name, r->answering);
    snprintf(text, sizeof text, "Ping time to %s is %6.1f msec.", name, (double)(uint32_t)(s_Now() - r->time));
    yfrDialogNotice("Ping Response", text);
    return 0;
}

int yfrFileDataProc(int, int32_t socketWord, int, void *record, int recordLen)
{
    if (record)
        yfrDialogFileData(socketWord, record, recordLen);
    // A first chunk starts a receive: the sender's row takes the icon of a file being received.
    if (record && recordLen >= (int)offsetof(yfChunk_t, length) &&
        ((const yfChunk_t *)record)->state == YF_CHUNK_FIRST)
        s_Redraw();
    return 0;
}

typedef struct {
    char name[32];
    uint32_t code;
} yfrFileControl_t;

int yfrFileControlProc(int channel, int32_t, int, void *record, int recordLen)
{
    const yfrFileControl_t *r = s_Record<yfrFileControl_t>(record, recordLen, "yfrFileControlProc");
    if (!r)
        return 0;
    char name[YF_NAME_LEN];
    YFR_FIELD(name, r->name);
    if (r->code == 7) {
        s_Redraw();
        return 0;
    }
    // A receive of ours ended (short of the file: its dialog says so): posted by its thread to
    // the own queue only.
    if (r->code == YF_CTL_RECEIVE_CUT || r->code == YF_CTL_RECEIVE_FAILED || r->code == YF_CTL_RECEIVE_ENDED) {
        if (channel != 0)
            return 0;
        if (r->code != YF_CTL_RECEIVE_ENDED)
            yfrDialogReceiveEnded(name, r->code == YF_CTL_RECEIVE_FAILED);
        s_Redraw();
        return 0;
    }
    if (r->code == 6 && !yfrIsAvatarTransfer(name)) {
        s_Notice(YFR_TITLE, "The file transfer to %s failed.\nPerhaps the user is behind a firewall.", name);
        s_Redraw();
    }
    s_FileAck(channel, name, r->code);
    return 0;
}

void yfrSetHandlers(void)
{
    ycMsgSetHandler(18, yfrPingProc);
    ycMsgSetHandler(19, yfrFileDataProc);
    ycMsgSetHandler(20, yfrFileControlProc);
    ycMsgSetHandler(21, yfrPingRespProc);
    ycMsgSetHandler(28, yfrFriendsListRespProc);
    ycMsgSetHandler(29, yfrHeldMessageProc);
    ycMsgSetHandler(30, yfrHelloProc);
    ycMsgSetHandler(31, yfrGoodbyeProc);
    ycMsgSetHandler(32, yfrFriendStatusProc);
    ycMsgSetHandler(33, yfrFriendMessageProc);
    ycMsgSetHandler(34, yfrLeaderCommandProc);
    ycMsgSetHandler(35, yfrCallingCardProc);
    ycMsgSetHandler(36, yfrLeaderPositionProc);
}
