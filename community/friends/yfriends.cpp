// Friends protocol: the friend list, presence and the user's own status to friends.
#include "community/friends/yfriends.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "community/chat/ychatsession.h"
#include "community/friends/yfpeer.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"

// The state is also read by the queries of other threads; the rest only under the lock.
static std::atomic<int> s_state{YF_STATE_INACTIVE};
// The lock of the current session; transfer threads read it while a logout clears it.
static std::atomic<ytMutex_t> s_mutex{nullptr};
// The lock this thread holds and how often: an unlock gives back that very lock, even when the
// session ended meanwhile.
static thread_local ytMutex_t s_held;
static thread_local int s_heldDepth;
static int s_formatsDone;
static uint32_t s_memberId, s_personalityId;
static char s_ownName[YF_NAME_LEN];
static char s_ownAway[YF_TEXT_LEN];
static yfStatus_t s_own;   // the user's own status fields, as last reported
// Set by the session's first report: until then the own fields hold no place and no figure.
static int s_ownKnown;
static yfFriend_t *s_head, *s_tail;
static yfSendFn_t s_sendFn;

const yfMsgFormat_t *yfMsgFormatTable(int *count)
{
    return ycMsgFriendsFormatTable(count);
}

void yfSetSendFunction(yfSendFn_t fn)
{
    s_sendFn = fn;
}

static int s_SendOn(int channel, int priority, int msgId, const void *record)
{
    if (s_sendFn)
        return s_sendFn(channel, 0, priority, msgId, record);
    return ymSendChannel(channel, 0, priority, msgId, record);
}

int yfSend(int priority, int msgId, const void *record)
{
    return s_SendOn(YF_APP_CHANNEL, priority, msgId, record);
}

// A member id is a signed word on the wire: the App Server numbers anonymous (guest) accounts from
// the top bit up, so those read as negative and are no member.
static int s_IsMember(uint32_t memberId)
{
    return (int32_t)memberId >= 1;
}

// Active means started for a member: anonymous users have no friends.
int yfActive(void)
{
    return s_state.load() != YF_STATE_INACTIVE && s_IsMember(s_memberId);
}

uint32_t yfMemberId(void)
{
    return s_memberId;
}

const char *yfOwnName(void)
{
    return s_ownName;
}

yfFriend_t *yfFirstFriend(void)
{
    return s_head;
}

int yfLock(void)
{
    ytMutex_t m = s_heldDepth ? s_held : s_mutex.load();
    if (!m)
        return YT_NOHANDLE;
    int rc = ytLockMutex(m, YF_LOCK_MS);
    if (rc == 0 && s_heldDepth++ == 0)
        s_held = m;
    return rc;
}

void yfUnlock(void)
{
    if (s_heldDepth == 0)
        return;
    ytMutex_t m = s_held;
    if (--s_heldDepth == 0)
        s_held = nullptr;
    ytUnlockMutex(m);
}

yfFriend_t *yfFindFriend(const char *name)
{
    if (!name)
        return nullptr;
    for (yfFriend_t *f = s_head; f; f = f->next)
        if (strncasecmp(f->name, name, YF_NAME_LEN - 1) == 0)
            return f;
    return nullptr;
}

void yfFillStatus(yfStatus_t *s, const yfFriend_t *f, int code)
{
    memset(s, 0, sizeof *s);
    ysCopyField(s->recipient, f->name, sizeof s->recipient);
    ysCopyField(s->host, f->host, sizeof s->host);
    ysCopyField(s->sender, s_ownName, sizeof s->sender);
    s->code = (uint32_t)code;
    s->x = s_own.x, s->y = s_own.y, s->z = s_own.z;
    s->heading = s_own.heading, s->pitch = s_own.pitch;
    s->avatar = s_own.avatar;
    s->playMode = s_own.playMode;
    s->sceneId = s_own.sceneId;
}

static int s_SendStatus(const yfFriend_t *f, int code, const char *text)
{
    yfStatus_t s;
    yfFillStatus(&s, f, code);
    ysCopyField(s.text, text, sizeof s.text);
    return yfSend(1, YF_MSG_STATUS, &s);
}

// The user's own status to one friend (away with its text while away). Before the session's
// first report there is none to give: the friend is owed it and gets it with that report.
static int s_SendOwnStatus(yfFriend_t *f)
{
    if (!s_ownKnown) {
        f->statusOwed = 1;
        return 0;
    }
    f->statusOwed = 0;
    if (s_state.load() == YF_STATE_AWAY)
        return s_SendStatus(f, YF_ST_AWAY, s_ownAway);
    return s_SendStatus(f, YF_ST_POSITION, nullptr);
}

static uint32_t s_TransferBits(const yfFriend_t *f)
{
    return (f->receiveThread ? YF_RECEIVING : 0) | (f->sendThread ? YF_SENDING : 0);
}

static void s_FreeList(void)
{
    while (s_head) {
        yfFriend_t *n = s_head->next;
        free(s_head);
        s_head = n;
    }
    s_tail = nullptr;
}

static void s_RegisterFormats(void)
{
    int count = 0;
    const yfMsgFormat_t *formats = yfMsgFormatTable(&count);
    for (int i = 0; i < count; i++) {
        const yfMsgFormat_t &e = formats[i];
        ymMsgFormat_t have;
        if (ymGetMessageFormat(e.id, &have) == 0) {
            // Another module registered it first; only a different format is a fault.
            if (strcmp(have.format, e.format) != 0)
                ylLogWrite(1, "yfInit: message %d registered as [%s], not [%s]", e.id, have.format, e.format);
            continue;
        }
        ymRegisterMessage(e.id, e.format);
    }
}


int yfInit(uint32_t memberId, uint32_t personalityId, const char *name)
{
    ytMutex_t m = ytCreateMutex(YF_MUTEX_ID);
    if (!m)
        return YF_INACTIVE;
    ymChannel_t listen;
    if (ymGetChannel(YC_LISTEN_CHANNEL, &listen) != 0 || listen.type != YM_CHANNEL_LISTENING) {
        ylLogWrite(1, "yfInit: the peer listen channel is not open");
        return YF_INACTIVE;
    }
    s_mutex = m;
    // Formats already there are left as they are, so a message layer started again gets them too.
    s_RegisterFormats();
    if (!s_formatsDone) {
        s_FreeList();
        s_formatsDone = 1;
    }
    s_state = YF_STATE_ACTIVE;
    s_ownAway[0] = 0;
    memset(&s_own, 0, sizeof s_own);
    s_ownKnown = 0;
    s_memberId = memberId;
    s_personalityId = personalityId;
    if (!name) {
        s_ownName[0] = 0;
        return YF_INACTIVE;
    }
    ysCopyField(s_ownName, name, sizeof s_ownName);
    if (!s_IsMember(memberId))
        return 0;
    yfGetFriendsList_t q = {};
    q.memberId = memberId;
    q.personalityId = personalityId;
    ysCopyField(q.name, s_ownName, sizeof q.name);
    return yfSend(1, YF_MSG_GET_LIST, &q);
}

int yfDestroy(void)
{
    if (s_state.load() == YF_STATE_INACTIVE)
        return YF_NOT_INIT;
    yfLockGuard g;
    if (g.rc != 0) {
        ylLogWrite(4, "yfDestroy: Unable to obtain mutex");
        return g.rc;
    }
    for (yfFriend_t *f = s_head; f; f = f->next) {
        if (f->flags & YF_SESSION) {
            // Only the session ends: the user may log in again at once.
            yfGoodbye_t b = {};
            ysCopyField(b.recipient, f->name, sizeof b.recipient);
            ysCopyField(b.sender, s_ownName, sizeof b.sender);
            ysCopyField(b.host, f->host, sizeof b.host);
            b.flags = YF_ONLINE;
            yfSend(1, YF_MSG_GOODBYE, &b);
        }
        if (f->receiveThread) {
            ylLogWrite(9, "yfDestroy: shutting down receive thread from %s", f->name);
            if (f->receiveSocket)
                ymCloseChannelSocket(YC_LISTEN_CHANNEL, (int32_t)f->receiveSocket);
            ytSignalThread(f->receiveThread, YT_SIGNAL_STOP);
        }
        if (f->sendThread) {
            ylLogWrite(9, "yfDestroy: shutting down send thread from %s", f->name);
            ytSignalThread(f->sendThread, YT_SIGNAL_STOP);
            if (f->sendChannel)
                ymCloseChannel((int)f->sendChannel);
        }
    }
    s_FreeList();
    s_ownName[0] = 0;
    s_state = YF_STATE_INACTIVE;
    s_mutex.store(nullptr);
    g.rc = -1;   // released here, before the mutex goes
    yfUnlock();
    // A transfer thread still ending may hold or wait for the lock: the mutex then stays (the next
    // start takes the same one by its id).
    if (yfPeerJoinThreads(0) == 0)
        ytCloseMutex(YF_MUTEX_ID);
    return 0;
}

int yfAddFriend(uint32_t flags, const char *name, const char *host)
{
    if (!yfActive() || !name || !*name)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *f = yfFindFriend(name);
    if (f) {
        f->flags = flags;
        if (host && *host)
            ysCopyField(f->host, host, sizeof f->host);
        return 0;
    }
    f = (yfFriend_t *)calloc(1, sizeof *f);
    if (!f)
        return YF_INACTIVE;
    f->flags = flags;
    f->statusTime = plClockWallSeconds();
    ysCopyField(f->name, name, sizeof f->name);
    ysCopyField(f->host, host, sizeof f->host);
    if (s_tail)
        s_tail->next = f;
    else
        s_head = f;
    s_tail = f;
    if (f->host[0])
        return s_SendOwnStatus(f);
    return 0;
}

int yfRemoveFriend(const char *name)
{
    if (!yfActive() || !name)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *prev = nullptr;
    for (yfFriend_t *f = s_head; f; prev = f, f = f->next) {
        if (strncasecmp(f->name, name, YF_NAME_LEN - 1) != 0)
            continue;
        if (prev)
            prev->next = f->next;
        else
            s_head = f->next;
        if (s_tail == f)
            s_tail = prev;
        free(f);
        return 0;
    }
    return YF_NOT_FRIEND;
}

int yfSetFriendState(int code, const char *name, const char *host, const char *text)
{
    return yfWithFriend(name, [&](yfFriend_t *f) { return yfApplyState(f, code, host, text); });
}

// The codes that only set or clear one bit.
static const struct {
    int code;
    uint32_t bit;
    int set;
} s_bitCodes[] = {
    {YF_ST_MUTE, YF_USER_MUTES, 1},       {YF_ST_UNMUTE, YF_USER_MUTES, 0},
    {YF_ST_MUTED_BY, YF_MUTES_USER, 1},   {YF_ST_UNMUTED_BY, YF_MUTES_USER, 0},
    {YF_ST_FOLLOW, YF_USER_FOLLOWS, 1},   {YF_ST_UNFOLLOW, YF_USER_FOLLOWS, 0},
    {YF_ST_FOLLOWED, YF_FOLLOWS_USER, 1}, {YF_ST_UNFOLLOWED, YF_FOLLOWS_USER, 0},
    {YF_ST_AWAY, YF_AWAY, 1},             {YF_ST_BACK, YF_AWAY, 0},
    {YF_ST_ACTIVE, YF_IDLE, 0},           {YF_ST_IDLE, YF_IDLE, 1},
    {YF_ST_RELATION_ON, YF_RELATION, 1},  {YF_ST_RELATION_OFF, YF_RELATION, 0},
    {YF_ST_LEADER_POS, YF_LEADER_POS, 1},
};

int yfApplyState(yfFriend_t *f, int code, const char *host, const char *text)
{
    for (const auto &c : s_bitCodes)
        if (c.code == code)
            f->flags = c.set ? f->flags | c.bit : f->flags & ~c.bit;
    switch (code) {
    case YF_ST_ONLINE:
        f->flags = (f->flags | YF_ONLINE | YF_SESSION) & ~YF_AWAY;
        f->statusTime = plClockWallSeconds();
        f->awayText[0] = 0;
        if (!host || !*host)
            return YF_BADARG;
        ysCopyField(f->host, host, sizeof f->host);
        // The greeting: the user's own status, away with its text when the user is away.
        return s_SendOwnStatus(f);
    case YF_ST_SESSION_CLOSED:
        f->awayText[0] = 0;
        f->flags &= ~(YF_SESSION | YF_FOLLOWS_USER | YF_USER_FOLLOWS | YF_AWAY);
        f->pending = 0;
        f->statusOwed = 0;
        break;
    case YF_ST_FOLLOWED:
        // The chat room the user is in (if any) invites the follower.
        ychInviteFollower(f->name, f->host);
        break;
    case YF_ST_OFFLINE:
        // A friend gone off line (its client ended without a goodbye of its own) neither leads
        // nor follows the user any more, as when its session is closed.
        f->host[0] = 0;
        f->flags &= ~(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER | YF_USER_FOLLOWS);
        f->pending = 0;
        f->statusOwed = 0;   // gone before the user's first report: nothing to tell
        break;
    case YF_ST_AWAY:
        if (text)
            ysCopyField(f->awayText, text, sizeof f->awayText);
        break;
    case YF_ST_BACK:
        f->awayText[0] = 0;
        break;
    default:
        break;
    }
    return 0;
}

int yfUpdateFriendStatus(const yfStatus_t *st)
{
    if (!yfActive() || !st)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    char sender[YF_NAME_LEN];
    ysCopyField(sender, st->sender, sizeof sender);
    yfFriend_t *f = yfFindFriend(sender);
    if (!f)
        return YF_NOT_FRIEND;
    if (!(f->flags & YF_ONLINE))
        return YF_NOT_ONLINE;
    f->x = st->x, f->y = st->y, f->z = st->z;
    f->heading = st->heading, f->pitch = st->pitch;
    f->avatar = st->avatar;
    f->playMode = st->playMode;
    f->sceneId = st->sceneId;
    f->statusTime = plClockWallSeconds();
    f->positionValid = 1;
    if (!(f->flags & YF_SESSION) && f->host[0]) {
        // The HELLO handler completes the greeting as if the friend had said HELLO.
        f->flags |= YF_SESSION;
        yfHello_t h = {};
        ysCopyField(h.recipient, s_ownName, sizeof h.recipient);
        ysCopyField(h.sender, f->name, sizeof h.sender);
        ysCopyField(h.host, f->host, sizeof h.host);
        s_SendOn(0, 1, YF_MSG_HELLO, &h);
    }
    if (f->flags & YF_USER_FOLLOWS) {
        f->flags &= ~YF_LEADER_POS;
        return YF_FROM_LEADER;
    }
    return 0;
}

static void s_FillInfo(ycChatMember_t *r, const yfFriend_t *f, uint32_t flags)
{
    memset(r, 0, sizeof *r);
    ysCopyField(r->name, f->name, sizeof r->name);
    r->mode = flags;
    r->x = f->x, r->y = f->y, r->z = f->z;
    r->heading = f->heading, r->pitch = f->pitch;
    r->avatar = f->avatar;
    r->playMode = f->playMode;
    r->sceneId = f->sceneId;
    ysCopyField(r->text, f->awayText, sizeof r->text);
}

int yfGetFriendInfo(ycChatMember_t *records, int all, const char *name)
{
    if (!yfActive() || !records)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    if (name) {
        yfFriend_t *f = yfFindFriend(name);
        if (!f || !(f->flags & YF_SESSION) || !f->positionValid)
            return 0;
        s_FillInfo(records, f, f->flags | s_TransferBits(f));
        return 1;
    }
    int n = 0;
    for (yfFriend_t *f = s_head; f && n < YF_INFO_MAX; f = f->next)
        if (all || ((f->flags & YF_SESSION) && f->positionValid))
            s_FillInfo(&records[n++], f, f->flags);
    return n;
}

int yfGetFriendHost(const char *name, char host[YF_HOST_LEN])
{
    if (!host)
        return YF_INACTIVE;
    return yfWithFriend(name, [&](yfFriend_t *f) {
        ysCopyField(host, f->host, YF_HOST_LEN);
        return 0;
    });
}

// The queries answer 0 when inactive or when the lock is not free within its time.
template <typename Fn> static uint32_t s_Query(Fn fn)
{
    if (!yfActive())
        return 0;
    yfLockGuard g;
    return g.rc == 0 ? fn() : 0;
}

int yfIsFriend(const char *name)
{
    return (int)s_Query([&]() -> uint32_t { return yfFindFriend(name) != nullptr; });
}

int yfIsFriendOnLine(const char *name)
{
    return (int)s_Query([&]() -> uint32_t {
        yfFriend_t *f = yfFindFriend(name);
        return f && (f->flags & YF_ONLINE);
    });
}

uint32_t yfGetFriendFlags(const char *name)
{
    return s_Query([&]() -> uint32_t {
        yfFriend_t *f = yfFindFriend(name);
        return f ? f->flags | s_TransferBits(f) : 0;
    });
}

static uint32_t s_AnyFlag(uint32_t bit)
{
    for (yfFriend_t *f = s_head; f; f = f->next)
        if (f->flags & bit)
            return 1;
    return 0;
}

int yfIsFollowing(void)
{
    return (int)s_Query([] { return s_AnyFlag(YF_USER_FOLLOWS); });
}

int yfIsLeading(void)
{
    return (int)s_Query([] { return s_AnyFlag(YF_FOLLOWS_USER); });
}

int yfIsAway(void)
{
    return s_state.load() == YF_STATE_AWAY;
}

int yfFriendPosition(const yfStatus_t *own, float limit)
{
    if (!yfActive() || !own)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0) {
        ylLogWrite(4, "yfFriendPosition: Unable to obtain mutex");
        return g.rc;
    }
    s_own.x = own->x, s_own.y = own->y, s_own.z = own->z;
    s_own.heading = own->heading, s_own.pitch = own->pitch;
    s_own.avatar = own->avatar;
    s_own.playMode = own->playMode;
    s_own.sceneId = own->sceneId;
    s_ownKnown = 1;
    for (yfFriend_t *f = s_head; f; f = f->next) {
        // A friend greeted or listed before this session's first report gets it now, wherever it is.
        if (f->statusOwed) {
            int rc = s_SendOwnStatus(f);
            if (rc != 0) {
                ylLogWrite(4, "yfFriendPosition: Send error");
                return rc;
            }
            continue;
        }
        if (!(f->flags & YF_SESSION))
            continue;
        if (limit > 0) {
            double dx = (double)f->x - s_own.x, dy = (double)f->y - s_own.y;
            if (!(dx * dx + dy * dy < (double)limit * limit))
                continue;
        }
        int rc = s_SendStatus(f, YF_ST_POSITION, nullptr);
        if (rc != 0) {
            ylLogWrite(4, "yfFriendPosition: Send error");
            return rc;
        }
    }
    return 0;
}

// A status of that code to every friend with a session; the results are not checked.
static void s_StatusToSessions(int code, const char *text)
{
    for (yfFriend_t *f = s_head; f; f = f->next)
        if (f->flags & YF_SESSION)
            s_SendStatus(f, code, text);
}

int yfSetAway(int away, const char *text)
{
    if (!yfActive())
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    if (away) {
        s_state = YF_STATE_AWAY;
        ysCopyField(s_ownAway, text, sizeof s_ownAway);
        s_StatusToSessions(YF_ST_AWAY, s_ownAway);
    } else {
        s_state = YF_STATE_ACTIVE;
        s_ownAway[0] = 0;
        s_StatusToSessions(YF_ST_BACK, nullptr);
    }
    return 0;
}

int yfSendGoToAnswer(const char *name)
{
    return yfWithFriend(name, [](yfFriend_t *f) {
        return f->flags & YF_SESSION ? s_SendStatus(f, YF_ST_GOTO_ANSWER, nullptr) : YF_NOT_FRIEND;
    });
}

void yfSendActiveState(int active)
{
    if (!yfActive())
        return;
    yfLockGuard g;
    if (g.rc != 0)
        return;
    s_StatusToSessions(active ? YF_ST_ACTIVE : YF_ST_IDLE, nullptr);
}

int yfTakeRequest(const char *name, uint32_t asked, const char *path)
{
    return (int)s_Query([&]() -> uint32_t {
        yfFriend_t *f = yfFindFriend(name);
        if (!f || !(f->pending & asked))
            return 0;
        if ((asked & YF_ASKED_FILE) && (!path || strcmp(path, f->offeredPath) != 0))
            return 0;
        f->pending &= ~asked;
        return 1;
    });
}

uint32_t yfPendingRequests(const char *name)
{
    return s_Query([&]() -> uint32_t {
        yfFriend_t *f = yfFindFriend(name);
        return f ? f->pending : 0;
    });
}

static_assert(sizeof(yfGetFriendsList_t) == ycMsgFormatSize("llc32"), "16 record");
static_assert(sizeof(yfFriendsListResp_t) == ycMsgFormatSize("llc32c24"), "28 record");
static_assert(sizeof(yfHello_t) == ycMsgFormatSize("c32c32c24"), "30 record");
static_assert(sizeof(yfGoodbye_t) == ycMsgFormatSize("c32c32c24l"), "31 record");
static_assert(sizeof(yfStatus_t) == ycMsgFormatSize("c32c32c24lfffffllm256l"), "32 record");
