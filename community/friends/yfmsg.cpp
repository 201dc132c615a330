// Friends protocol, the sending half: messages, offers, relations and leader commands.
#include "community/friends/yfmsg.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"

// Turns calls of the friends client into fixed-size protocol records and hands them to yfSend. The
// public functions refuse bad arguments, and the friend's entry then decides by its flags whether
// the message may go out and in which form. The static helpers that read friend entries count on
// the caller holding the friends lock, through yfLockGuard or inside a yfWithFriend callback. What
// must be remembered, such as an outstanding request or an offered path, is written to the entry
// only after yfSend returned 0, so a failed send leaves no trace.
static int s_Empty(const char *s)
{
    return !s || !*s;
}

// One shared bit is enough: YF_FOLLOWS_USER | YF_USER_FOLLOWS finds a follow relation in either
// direction. Walks the friend list, so the caller must hold the lock.
static int s_AnyFlag(uint32_t bits)
{
    for (yfFriend_t *f = yfFirstFriend(); f; f = f->next)
        if (f->flags & bits)
            return 1;
    return 0;
}

// A friend message with the own name as sender; the recipient and host from the friend, or the
// recipient's name as given and no host.
static void s_Start(yfFriendMsg_t *m, int kind, const yfFriend_t *f, const char *recipient)
{
    // Callers set only the fields their kind uses, and the loop over all friends reuses one
    // record. Without the clearing, stack bytes or the previous friend's data would go out in the
    // rest.
    memset(m, 0, sizeof *m);
    m->kind = (uint32_t)kind;
    ysCopyField(m->sender, yfOwnName(), sizeof m->sender);
    if (f) {
        ysCopyField(m->recipient, f->name, sizeof m->recipient);
        ysCopyField(m->host, f->host, sizeof m->host);
    } else {
        ysCopyField(m->recipient, recipient, sizeof m->recipient);
    }
}

static uint32_t s_Now(void)
{
    return (uint32_t)plClockWallSeconds();
}

// Kinds 0 and 1: to one friend, or to all friends followed by the user's own copy.
static int s_InstantMessage(const char *text, int kind, const char *recipient)
{
    if (s_Empty(text))
        return YF_BADARG;
    // Comes before the recipient is looked at: with an empty list even a named recipient gives
    // YF_NOT_FRIEND, while an unknown name in a filled list gives YF_UNREACHABLE below.
    if (!yfFirstFriend())
        return YF_NOT_FRIEND;
    yfFriendMsg_t m;
    if (!s_Empty(recipient)) {
        yfFriend_t *f = yfFindFriend(recipient);
        if (!f)
            return YF_UNREACHABLE;
        int muted = (f->flags & YF_MUTES_USER) != 0;
        // With a session the kind asked for no longer matters: 0 and 1 both leave as YF_KIND_ONE.
        // Without one, only kind 1 to a friend on line who has not muted the user goes out, as a
        // held message. YF_MUTED is reported only with a session; a muting friend without one
        // counts as unreachable.
        if (f->flags & YF_SESSION) {
            if (muted)
                return YF_MUTED;
            s_Start(&m, YF_KIND_ONE, f, nullptr);
        } else if ((f->flags & YF_ONLINE) && kind == YF_KIND_HELD && !muted) {
            s_Start(&m, YF_KIND_HELD, f, nullptr);
            // s_Start has just copied the friend's host; a held message travels without it.
            m.host[0] = 0;
        } else {
            return YF_UNREACHABLE;
        }
        m.time = s_Now();
        ysCopyField(m.text, text, sizeof m.text);
        return yfSend(1, YF_MSG_FRIEND, &m);
    }
    for (yfFriend_t *f = yfFirstFriend(); f; f = f->next) {
        // Friends who mute the user are passed over silently here, unlike in the single case,
        // where the caller is told.
        if (f->flags & YF_MUTES_USER)
            continue;
        if (f->flags & YF_SESSION) {
            s_Start(&m, YF_KIND_ALL, f, nullptr);
        } else if ((f->flags & YF_ONLINE) && kind == YF_KIND_HELD) {
            s_Start(&m, YF_KIND_HELD, f, nullptr);
            m.host[0] = 0;
        } else {
            continue;
        }
        m.time = s_Now();
        ysCopyField(m.text, text, sizeof m.text);
        // The result is not kept, so one failed send does not stop the rest. The caller gets the
        // result of the own copy only, which goes out even when every friend was skipped.
        yfSend(1, YF_MSG_FRIEND, &m);
    }
    s_Start(&m, YF_KIND_OWN_COPY, nullptr, yfOwnName());
    m.time = s_Now();
    ysCopyField(m.text, text, sizeof m.text);
    return yfSend(1, YF_MSG_FRIEND, &m);
}

static int s_ToUser(const char *text, const char *recipient)
{
    if (s_Empty(text) || s_Empty(recipient))
        return YF_BADARG;
    yfFriend_t *f = yfFindFriend(recipient);
    yfFriendMsg_t m;
    // A friend who is off line is treated like a stranger: the record goes out by name with no
    // host. Only a friend on line must have a session and not mute the user.
    if (f && (f->flags & YF_ONLINE)) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        if (f->flags & YF_MUTES_USER)
            return YF_MUTED;
        s_Start(&m, YF_KIND_USER, f, nullptr);
    } else {
        s_Start(&m, YF_KIND_USER, nullptr, recipient);
    }
    m.time = s_Now();
    // This kind carries its text in text2; text stays empty.
    ysCopyField(m.text2, text, sizeof m.text2);
    return yfSend(1, YF_MSG_FRIEND, &m);
}

// Offers and requests: friend offer, Lead, Follow, Be and go-to.
static int s_Offer(const char *text, int kind, const char *recipient)
{
    if (s_Empty(recipient))
        return YF_BADARG;
    yfFriend_t *f = yfFindFriend(recipient);
    yfFriendMsg_t m;
    // The bit that marks the request as outstanding in the friend's pending word. It stays 0 for a
    // friend offer and for a Lead that grants a request, so those leave pending unchanged.
    uint32_t asked = 0;
    switch (kind) {
    case YF_KIND_FRIEND_OFFER:
        // Only a friend who is on line is refused. One who is off line can be offered friendship
        // again, under the name as the list holds it.
        if (f && (f->flags & YF_ONLINE))
            return YF_UNREACHABLE;
        s_Start(&m, kind, nullptr, f ? f->name : recipient);
        break;
    case YF_KIND_LEAD:
        // Tested before the friend is looked up: while the user follows anyone, no Lead goes out
        // to anybody.
        if (s_AnyFlag(YF_USER_FOLLOWS))
            return YF_FOLLOWING;
        if (!f)
            return YF_NOT_FRIEND;
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        s_Start(&m, kind, f, nullptr);
        ysCopyField(m.text, text, sizeof m.text);
        // A Lead with a text grants the friend's own request; only a bare offer waits for an answer.
        asked = s_Empty(text) ? YF_ASKED_LEAD : 0;
        break;
    default:   // Follow, Be, go-to
        if (!f)
            return YF_UNREACHABLE;
        // No session is asked for here, unlike for a Lead: being in the list is enough for these
        // kinds.
        s_Start(&m, kind, f, nullptr);
        asked = kind == YF_KIND_FOLLOW ? YF_ASKED_FOLLOW : kind == YF_KIND_BE ? YF_ASKED_BE : YF_ASKED_GOTO;
        break;
    }
    int rc = yfSend(1, YF_MSG_FRIEND, &m);
    // Set only after a successful send, or the entry would show a request that never left.
    if (rc == 0 && f)
        f->pending |= asked;
    return rc;
}

int yfSendFriendMessage(const char *text, int kind, const char *recipient)
{
    if (!yfActive()) {
        ylLogWrite(9, "yfSendFriendMessage: state error");
        return YF_INACTIVE;
    }
    // Lets through only the kinds a caller may ask for. Kinds 8 and 12 are chosen by
    // s_InstantMessage, and 5, 6 and 9 have functions of their own, so kind 12 given here returns
    // YF_BADARG.
    switch (kind) {
    case YF_KIND_ALL:
    case YF_KIND_HELD:
    case YF_KIND_USER:
    case YF_KIND_FRIEND_OFFER:
    case YF_KIND_LEAD:
    case YF_KIND_FOLLOW:
    case YF_KIND_BE:
    case YF_KIND_GOTO:
        break;
    default:
        return YF_BADARG;
    }
    // Held until the function returns, since the helpers below keep pointers into the friend list
    // while they build and send.
    yfLockGuard g;
    if (g.rc != 0) {
        ylLogWrite(9, "yfSendFriendMessage: can't get mutex");
        return g.rc;
    }
    if (kind == YF_KIND_ALL || kind == YF_KIND_HELD)
        return s_InstantMessage(text, kind, recipient);
    if (kind == YF_KIND_USER)
        return s_ToUser(text, recipient);
    return s_Offer(text, kind, recipient);
}

int yfSendAnswer(const char *recipient, int answeredKind, int answer)
{
    if (!yfActive())
        return YF_INACTIVE;
    if (s_Empty(recipient))
        return YF_BADARG;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *f = yfFindFriend(recipient);
    yfFriendMsg_t m;
    s_Start(&m, YF_KIND_ANSWER, nullptr, recipient);
    // The recipient need not be a friend, as an answer may go to somebody not in the list. The
    // host is added only when a session makes it known.
    if (f && (f->flags & YF_SESSION))
        ysCopyField(m.host, f->host, sizeof m.host);
    m.answeredKind = (uint32_t)answeredKind;
    m.answer = (uint32_t)answer;
    return yfSend(1, YF_MSG_FRIEND, &m);
}

int yfOfferFile(const char *path, const char *name)
{
    if (!yfActive() || s_Empty(path) || s_Empty(name))
        return YF_INACTIVE;
    // A cut path would name another file when the acceptance comes back with it.
    if (strlen(path) >= YF_TEXT_LEN)
        return YF_BADARG;
    int64_t size = 0, created = 0;
    if (plFileOfferInfo(path, &size, &created) != 0) {
        ylLogWrite(3, "yfOfferFile: %s cannot be offered (no such file)", path);
        return YF_BADARG;
    }
    // The offer carries the size in 32 bits, and the receiver takes no more than it names: a larger
    // file would be cut off (and deleted) at the size's remainder.
    if (size > (int64_t)UINT32_MAX) {
        ylLogWrite(3, "yfOfferFile: %s cannot be offered (%lld bytes)", path, (long long)size);
        return YF_TOO_LARGE;
    }
    int rc = yfWithFriend(name, [&](yfFriend_t *f) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        yfFriendMsg_t m;
        s_Start(&m, YF_KIND_FILE_OFFER, f, nullptr);
        ysCopyField(m.text2, path, sizeof m.text2);
        // In a file offer the time field holds the file's creation time, not the time of sending.
        m.time = (uint32_t)created;
        // The cast loses nothing: 4294967295 bytes still pass the check above, 4294967296 do not.
        m.number2 = (uint32_t)size;
        int sent = yfSend(1, YF_MSG_FRIEND, &m);
        if (sent == 0) {
            // yfSendFile compares the path it is given with this one and refuses any other, so the
            // copy must match the path sent.
            ysCopyField(f->offeredPath, path, sizeof f->offeredPath);
            f->pending |= YF_ASKED_FILE;
        }
        return sent;
    });
    // Said either way: an offer that did not go out leaves nothing else behind.
    ylLogWrite(3, "yfOfferFile: %lld bytes offered to %s: %d", (long long)size, name, rc);
    return rc;
}

int yfSendFileAcceptance(const char *offeredPath, const char *name, const char *ownHost, int listenPort)
{
    if (!yfActive() || listenPort <= 0)
        return YF_INACTIVE;
    if (s_Empty(offeredPath) || s_Empty(name) || s_Empty(ownHost))
        return YF_BADARG;
    return yfWithFriend(name, [&](yfFriend_t *f) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        // Only the socket is tested, not receiveThread: yfAcceptFile has already started the
        // thread and entered its id when it calls this, so a test of the thread would refuse every
        // acceptance made that way.
        if (f->receiveSocket)
            return YF_TRANSFER_RUNS;
        yfFriendMsg_t m;
        s_Start(&m, YF_KIND_FILE_ACCEPT, f, nullptr);
        // host2 and number tell the friend where to connect; host, filled by s_Start, is the
        // friend's own.
        ysCopyField(m.host2, ownHost, sizeof m.host2);
        m.number = (uint32_t)listenPort;
        // Must go back exactly as it was offered, because the offering side matches it against its
        // stored path.
        ysCopyField(m.text2, offeredPath, sizeof m.text2);
        return yfSend(1, YF_MSG_FRIEND, &m);
    });
}

// An addition has no friend entry to take a host from, so it passes null; a deletion passes the
// entry's host.
static int s_ListChange(const char *name, uint32_t op, const char *host)
{
    yfListChange_t c = {};
    ysCopyField(c.friendName, name, sizeof c.friendName);
    ysCopyField(c.ownName, yfOwnName(), sizeof c.ownName);
    c.op = op;
    c.memberId = yfMemberId();
    ysCopyField(c.host, host, sizeof c.host);
    return yfSend(1, YF_MSG_LIST_CHANGE, &c);
}

int yfMakeFriend(const char *name)
{
    if (!yfActive() || s_Empty(name))
        return YF_INACTIVE;
    // Case does not count, so a user named Anna cannot add "anna" either. Characters beyond the
    // name field's usable length are not compared.
    if (strncasecmp(name, yfOwnName(), YF_NAME_LEN - 1) == 0)
        return YF_BADARG;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    if (yfFindFriend(name))
        return YF_ALREADY_FRIEND;
    // Only the request is sent; the local friend list is not changed here.
    return s_ListChange(name, 1, nullptr);
}

int yfDeleteFriend(const char *name)
{
    // The message needs the entry's name and host, so it goes out before the entry is removed. If
    // the send fails, the friend stays in the local list.
    int rc = yfWithFriend(name, [](yfFriend_t *f) { return s_ListChange(f->name, 2, f->host); });
    return rc == 0 ? yfRemoveFriend(name) : rc;
}

int yfChangeRelation(const char *name, int op, const char *text)
{
    if (yfActive() && (op < YF_REL_MUTE || op > YF_REL_STOP))
        return YF_BADARG;
    return yfWithFriend(name, [&](yfFriend_t *f) {
        // Two views of one change: send is the state told to the friend, local the one applied
        // here. For a mute the friend hears YF_ST_MUTED_BY while this side applies YF_ST_MUTE.
        int send = 0, local = 0;
        const char *sendText = nullptr;
        switch (op) {
        case YF_REL_MUTE:
            send = YF_ST_MUTED_BY, local = YF_ST_MUTE;
            break;
        case YF_REL_UNMUTE:
            send = YF_ST_UNMUTED_BY, local = YF_ST_UNMUTE;
            break;
        case YF_REL_FOLLOW:
            if (!(f->flags & YF_SESSION))
                return YF_NOT_ONLINE;
            // Looks at all friends, not just this one: the user can take up a follow only while no
            // follow relation exists in either direction.
            if (s_AnyFlag(YF_FOLLOWS_USER | YF_USER_FOLLOWS))
                return YF_RELATION_TAKEN;
            send = YF_ST_FOLLOWED, local = YF_ST_FOLLOW;
            break;
        default:
            // Stopping works from both ends. If the user follows the friend, the user leaves and
            // the text goes along; if the friend follows the user, the friend is released without
            // a text. With neither relation the call succeeds and sends nothing.
            if (f->flags & YF_USER_FOLLOWS)
                send = YF_ST_UNFOLLOWED, local = YF_ST_UNFOLLOW, sendText = text;
            else if (f->flags & YF_FOLLOWS_USER)
                send = YF_ST_UNFOLLOW, local = YF_ST_UNFOLLOWED;
            else
                return 0;
            break;
        }
        // Without a session nobody is told and only the local state changes, so a friend can be
        // muted while off line. With one, a failed send returns before yfApplyState, so this side
        // does not change alone.
        if (f->flags & YF_SESSION) {
            yfStatus_t s;
            yfFillStatus(&s, f, send);
            ysCopyField(s.text, sendText, sizeof s.text);
            int rc = yfSend(1, YF_MSG_STATUS, &s);
            if (rc != 0)
                return rc;
        }
        return yfApplyState(f, local, nullptr, nullptr);
    });
}

int yfRequestCallingCard(const char *name)
{
    if (!yfActive() || s_Empty(name))
        return YF_INACTIVE;
    // No friend entry is read, so no lock is taken and the name need not be a friend's.
    yfCardRequest_t r = {};
    ysCopyField(r.name, name, sizeof r.name);
    return yfSend(1, YF_MSG_CARD_REQUEST, &r);
}

int yfPing(const char *name)
{
    return yfWithFriend(name, [](yfFriend_t *f) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        yfPing_t p = {};
        p.time = plClockTickMs();
        p.route = 2;
        ysCopyField(p.sender, yfOwnName(), sizeof p.sender);
        ysCopyField(p.target, f->name, sizeof p.target);
        ysCopyField(p.host, f->host, sizeof p.host);
        return yfSend(1, YF_MSG_PING, &p);
    });
}

// Sends a record to every reachable follower, filling its recipient and host; the last failure
// or 0. Sends go on past a failure.
template <typename Rec> static int s_ToFollowers(Rec *r, int msgId)
{
    int result = 0;
    for (yfFriend_t *f = yfFirstFriend(); f; f = f->next) {
        // Both bits must be set, hence the comparison with the whole mask: a plain non-zero test
        // would also take friends with a session who do not follow, and followers without one.
        if ((f->flags & (YF_SESSION | YF_FOLLOWS_USER)) != (YF_SESSION | YF_FOLLOWS_USER))
            continue;
        // One record serves all followers; only recipient and host change from one send to the
        // next, so the caller fills everything else beforehand.
        ysCopyField(r->recipient, f->name, sizeof r->recipient);
        ysCopyField(r->host, f->host, sizeof r->host);
        int rc = yfSend(0, msgId, r);
        if (rc != 0)
            result = rc;
    }
    return result;
}

int yfSendLeaderCommand(int command, const char *address, int number, const char *room, const char *url, int code)
{
    // Having nothing to send is no error: while inactive, without followers or with a command's
    // arguments incomplete the result is 0, the same as after a successful send.
    if (!yfActive())
        return 0;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    // A follower without a session passes this test too; s_ToFollowers then skips that friend.
    if (!s_AnyFlag(YF_FOLLOWS_USER))
        return 0;
    if (command == YF_LC_JOIN_ROOM && (s_Empty(address) || number == 0 || s_Empty(room)))
        return 0;
    // These commands need a url. Leaving a room, the viewer and the toolbar go out whatever the
    // other arguments hold.
    if ((command == YF_LC_FETCH || command == YF_LC_VISITED || command == YF_LC_FETCH_SHOW) && s_Empty(url))
        return 0;
    yfLeaderCmd_t c = {};
    ysCopyField(c.sender, yfOwnName(), sizeof c.sender);
    c.command = (uint32_t)command;
    ysCopyField(c.room, room, sizeof c.room);
    c.roomNumber = (uint32_t)number;
    ysCopyField(c.address, address, sizeof c.address);
    ysCopyField(c.url, url, sizeof c.url);
    c.code = (uint32_t)code;
    return s_ToFollowers(&c, YF_MSG_LEADER);
}

int yfSendLeaderPosition(const float target[3], float a, float b, float c)
{
    if (!yfActive() || !target)
        return 0;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    // Followers are not looked for first: without a reachable one, s_ToFollowers sends nothing and
    // returns 0.
    yfLeaderPos_t p = {};
    ysCopyField(p.sender, yfOwnName(), sizeof p.sender);
    p.x = target[0], p.y = target[1], p.z = target[2];
    p.a = a, p.b = b, p.c = c;
    return s_ToFollowers(&p, YF_MSG_LEADER_POS);
}

// Each record's size must equal that of its format string, so a field added or resized on one side
// only stops the build. Message 17, for example, takes 32 + 32 + 3 * 4 + 24 = 100 bytes. Only
// sizes are compared: swapping two fields of equal size would pass unnoticed.
static_assert(sizeof(yfFriendMsg_t) == ycMsgFormatSize("bc32c32c24c24ltm256m256lll"), "33 record");
static_assert(sizeof(yfListChange_t) == ycMsgFormatSize("c32c32bllc24"), "17 record");
static_assert(sizeof(yfHeldMsg_t) == ycMsgFormatSize("c32tm256"), "29 record");
static_assert(sizeof(yfLeaderCmd_t) == ycMsgFormatSize("c32lc32lc24c256lc32c24"), "34 record");
static_assert(sizeof(yfCallingCard_t) == ycMsgFormatSize("blllm128c32m64m64"), "35 record");
static_assert(sizeof(yfLeaderPos_t) == ycMsgFormatSize("c32ffffffc32c24"), "36 record");
static_assert(sizeof(yfCardRequest_t) == ycMsgFormatSize("c32"), "15 record");
static_assert(sizeof(yfPing_t) == ycMsgFormatSize("tlc32c32c24"), "18 record");
