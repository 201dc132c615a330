// Chat protocol: the session, the join, the slash-command parser and the outgoing messages.
#include "community/chat/ychatsession.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "community/friends/yfmsg.h"
#include "community/friends/yfriends.h"
#include "platform/kernel/plclock.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"

// Ties each chat message id to the format string that the message layer registers for it in
// ychInit. A format has to describe its struct in ychatsession.h field by field. The strings are
// repeated in the asserts below, so a changed format must be edited in both places along with its
// struct.
static const struct {
    int id;
    const char *format;
} s_formats[] = {
    {13, "c32c32bbc32ll"}, {25, "c32c32b"}, {23, "bc32m64bb"},         {11, "c32"},
    {12, "bc32c24"},       {26, "c32"},     {27, "bc32m256"},          {24, "c32llffffll"},
    {14, "bbblm256"},      {10, "c32c32m64lbss"}, {22, "bc32sbbc32bm64c24"}, {18, "tlc32c32c24"},
    {21, "tc32c32c24"},
};
// Records go to the message layer as a bare pointer, with no size, so a struct and its format must
// agree. The asserts compare total sizes: message 12, "bc32c24", is 4 + 32 + 24 = 60 bytes, the
// same as ychServerResp_t. Two swapped fields of equal size would still pass, so keep the order by
// hand.
static_assert(sizeof(ychRoomListReq_t) == ycMsgFormatSize("c32c32m64lbss"), "10 record");
static_assert(sizeof(ychServerResp_t) == ycMsgFormatSize("bc32c24"), "12 record");
static_assert(sizeof(ychJoinReq_t) == ycMsgFormatSize("c32c32bbc32ll"), "13 record");
static_assert(sizeof(ychRoomCmd_t) == ycMsgFormatSize("bbblm256"), "14 record");
static_assert(sizeof(ychPing_t) == ycMsgFormatSize("tlc32c32c24"), "18 record");
static_assert(sizeof(ychPingResp_t) == ycMsgFormatSize("tc32c32c24"), "21 record");
static_assert(sizeof(ycChatRoomInfo_t) == ycMsgFormatSize("bc32sbbc32bm64c24"), "22 record");
static_assert(sizeof(ycChatRoom_t) == ycMsgFormatSize("bc32m64bb"), "23 record");
static_assert(sizeof(ychMemberState_t) == ycMsgFormatSize("c32llffffll"), "24 record");
static_assert(sizeof(ychMemberEnter_t) == ycMsgFormatSize("c32c32b"), "25 record");
static_assert(sizeof(ychText_t) == ycMsgFormatSize("bc32m256"), "27 record");

// The command words (compared without case), the sign words and the mode letters.
static const struct {
    const char *part, *list, *away, *msg, *topic, *mode, *minus, *plus, *letters, *kick, *join;
} ychCommandTable = {"/PART", "/LIST", "/AWAY", "/MSG", "/TOPIC", "/MODE", "-", "+", "bilmopskv", "/KICK", "/JOIN"};

// The one session, touched on the main thread only; the connect thread works on a copy of the
// join. Its join fields outlive a single send, because ychConnectJoin and ychResendJoin send them
// again later.
static ychSession_t s_session;
// Set by ychInit and cleared by ychReset. Until it is set, ychJoin, ychCommand and s_Leave answer
// YCH_NOINIT.
static int s_initDone;
static ychSendFn_t s_send;
static ychOpenFn_t s_open;
static ychCloseFn_t s_close;
static void (*s_connectWait)(void);

// Each pointer is tested on its own where it is used, so one may be replaced and the others left
// null. A non-null open also changes how a connect runs: s_OpenChat then calls it directly, with
// no thread and no turns of the wait hook.
void ychSetTransport(ychSendFn_t send, ychOpenFn_t open, ychCloseFn_t close)
{
    s_send = send;
    s_open = open;
    s_close = close;
}

int ychSend(int channel, int msgId, const void *record)
{
    if (s_send)
        return s_send(channel, 0, 1, msgId, record);
    return ymSendChannel(channel, 0, 1, msgId, record);
}

void ychSetConnectWait(void (*wait)(void))
{
    s_connectWait = wait;
}

// One open at a time: the wait hook runs the program's events, which may ask for another join.
static int s_connecting;

int ychConnecting(void)
{
    return s_connecting;
}

// What the connect thread is given and gives back; the caller joins the thread before it goes.
typedef struct {
    char host[24];
    int port;
    ychJoinReq_t join;     // a copy of the session's, the channel's first message
    int rc;                // the open's result
    int sent;              // the join's send result
} ychConnect_t;

// Writes its outcome into *c and always returns 0, so the thread's own result says nothing. No
// lock is needed, since the caller reads rc and sent only after joining the thread. The send is
// skipped when the open fails, which leaves sent at the YM_CLOSED that ychOpenChat put there.
static uint32_t s_ConnectThread(void *arg)
{
    ychConnect_t *c = (ychConnect_t *)arg;
    c->rc = ymOpenChannelToPeer(YCH_CHANNEL, c->host, c->port, 0, YM_FLAG_CLIENT);
    // The first message waits for the connection's key exchange, which a server that accepts and
    // never answers never ends: that wait belongs here as well, not on the main thread.
    if (c->rc == 0)
        c->sent = ymSendChannel(YCH_CHANNEL, 0, 1, 13, &c->join);
    return 0;
}

static int s_OpenChat(ychConnect_t *c)
{
    if (s_open) {
        c->rc = s_open(YCH_CHANNEL, c->host, c->port, 0, YM_FLAG_CLIENT);
        if (c->rc == 0)
            c->sent = ychSend(YCH_CHANNEL, 13, &c->join);
        return c->rc;
    }
    ylLogWrite(4, "ychOpenChat: connecting to the chat server %s port %d", c->host, c->port);
    ytThreadId_t id = ytCreateThread(s_ConnectThread, c);
    if (!id) {
        // Without a thread the connect still happens, but on the calling thread, and the wait hook
        // does not run meanwhile.
        s_ConnectThread(c);
    } else {
        // Each join attempt that times out gives the hook one turn. The loop must not be left
        // early: c lives on the stack of ychOpenChat, and the thread writes to it until it ends.
        while (ytJoinThread(id, 15) == YT_TIMEOUT)
            if (s_connectWait)
                s_connectWait();
    }
    if (c->rc != 0)
        ylLogWrite(3, "ychOpenChat: cannot connect to the chat server %s port %d", c->host, c->port);
    else if (c->sent != 0)
        ylLogWrite(3, "ychOpenChat: the chat server %s port %d did not take the join (%d)", c->host, c->port, c->sent);
    // Reports the open alone. A join that was not taken is logged above and stays in c->sent, so
    // callers have to look at both values.
    return c->rc;
}

int ychOpenChat(const char *host, int port, int *sent)
{
    if (s_connecting) {
        ylLogWrite(4, "ychOpenChat: a chat connection is being opened already, %s port %d waits", host, port);
        // This return leaves *sent untouched, so a caller must test the result before it reads
        // *sent.
        return YCH_BUSY;
    }
    ychConnect_t c = {};
    ysCopyField(c.host, host, sizeof c.host);
    c.port = port;
    // Taken by value because the wait hook runs program events on the main thread, which may
    // change s_session while the connect thread is sending.
    c.join = s_session.join;
    c.rc = YM_CLOSED;
    c.sent = YM_CLOSED;
    // Raised before the hook can run and lowered only after the thread is joined, so a join
    // requested from within the hook meets YCH_BUSY instead of starting a second open on the same
    // channel.
    s_connecting = 1;
    int rc = s_OpenChat(&c);
    s_connecting = 0;
    if (sent)
        *sent = c.sent;
    return rc;
}

void ychCloseChat(void)
{
    if (s_close)
        s_close(YCH_CHANNEL);
    else
        ymCloseChannel(YCH_CHANNEL);
}

// The transport functions and the wait hook stay installed; only the session and the init mark are
// cleared.
void ychReset(void)
{
    s_initDone = 0;
    memset(&s_session, 0, sizeof s_session);
}

void ychGetSession(ychSession_t *out)
{
    if (out)
        *out = s_session;
}

// A friend started to follow the user: the room the user is in invites it.
int ychInit(void)
{
    if (s_initDone)
        return 0;
    memset(&s_session, 0, sizeof s_session);
    int result = 0;
    // A failed registration does not stop the loop: the remaining formats are still registered and
    // the first failure is the one returned. The init mark is set either way, so a second call
    // does not try again.
    for (const auto &f : s_formats) {
        int rc = ymRegisterMessage(f.id, f.format);
        if (rc != 0 && result == 0)
            result = rc;
    }
    s_initDone = 1;
    return result;
}

void ychDestroy(void)
{
    ychLeave();
}

static bool s_Empty(const char *s)
{
    return !s || !*s;
}

// Host and port are written only on success. With "chat:7000" the colon is at offset 4, so host
// becomes "chat" and port 7000. A host of size characters or more is refused, not cut, which
// leaves room for the terminator: at most 23 characters for a 24-byte buffer.
int ychSplitAddress(const char *address, char *host, int size, int *port)
{
    const char *colon = address ? strrchr(address, ':') : nullptr;
    if (!colon || colon == address || colon - address >= size)
        return YCH_BADARG;
    char *end = nullptr;
    long p = strtol(colon + 1, &end, 10);
    if (end == colon + 1 || *end || p < 1 || p > 65535)
        return YCH_BADARG;
    memcpy(host, address, (size_t)(colon - address));
    host[colon - address] = 0;
    *port = (int)p;
    return 0;
}

// Stores the join fields, then takes one of two routes. With an address it connects to that chat
// server and sends message 13 at once. Without one it asks the App Server with message 11, and
// ychConnectJoin goes on when the server's address is known. A result of 0 means that the request
// went out; the user is in the room only after ychJoined.
int ychJoin(const char *room, const char *user, uint32_t number, uint32_t second, const char *password,
            uint32_t memberId, uint32_t personalityId, const char *address)
{
    if (!s_initDone)
        return YCH_NOINIT;
    if (s_session.state == YCH_IN_A_ROOM)
        return YCH_IN_ROOM_ALREADY;
    if (s_connecting)
        return YCH_BUSY;   // the join under way keeps its fields
    // The member id is tested as a signed number, so 0 and everything from 0x80000000 up are
    // refused.
    if (s_Empty(room) || s_Empty(user) || (int32_t)memberId <= 0 || personalityId == 0)
        return YCH_BADARG;
    ychJoinReq_t &j = s_session.join;
    ysCopyField(j.room, room, sizeof j.room);
    ysCopyField(j.user, user, sizeof j.user);
    ysCopyField(j.password, password, sizeof j.password);
    j.number = number;
    j.second = second;
    j.memberId = memberId;
    j.personalityId = personalityId;
    s_session.away = 1;
    if (!s_Empty(address)) {
        ysCopyField(s_session.address, address, sizeof s_session.address);
        char host[24];
        int port = 0;
        if (ychSplitAddress(s_session.address, host, sizeof host, &port) != 0)
            return YCH_BADARG;
        // Joining already while the channel opens: the answer can be handled before the open
        // returns (the wait runs the program's events).
        int before = s_session.state;
        s_session.state = YCH_JOINING;
        int sent = 0;
        int rc = ychOpenChat(host, port, &sent);
        if (rc != 0) {
            // The old state comes back only if nothing else changed it. An event handled during
            // the wait may have moved the session on, and that newer state must not be
            // overwritten.
            if (s_session.state == YCH_JOINING)
                s_session.state = before;
            return rc;
        }
        s_session.openedChannel = 1;
        return sent;
    }
    s_session.address[0] = 0;
    s_session.state = YCH_JOINING;
    // Only the room name goes to the App Server. User, password and ids wait in s_session.join for
    // message 13.
    ychServerReq_t r = {};
    ysCopyField(r.room, j.room, sizeof r.room);
    return ychSend(YCH_APP_CHANNEL, 11, &r);
}

int ychConnectJoin(const char *address)
{
    if (s_session.state != YCH_JOINING)
        return YCH_INACTIVE;
    if (s_connecting)
        return YCH_BUSY;
    char kept[24], host[24];
    int port = 0;
    // The address is checked in a local copy first, so a malformed one leaves the session's
    // address as it was.
    ysCopyField(kept, address, sizeof kept);
    if (ychSplitAddress(kept, host, sizeof host, &port) != 0)
        return YCH_BADARG;
    ysCopyField(s_session.address, kept, sizeof s_session.address);
    int sent = 0;
    int rc = ychOpenChat(host, port, &sent);
    if (rc != 0)
        return rc;
    // The channel is closed but the state stays YCH_JOINING, so another call with an address is
    // still accepted.
    if (sent != 0)
        ychCloseChat();
    return sent;
}

// Sends the stored join over the chat channel as it stands. A given address is only remembered for
// the session; no new connection is made to it.
int ychResendJoin(const char *address)
{
    if (s_session.state != YCH_JOINING)
        return YCH_INACTIVE;
    if (!s_Empty(address))
        ysCopyField(s_session.address, address, sizeof s_session.address);
    return ychSend(YCH_CHANNEL, 13, &s_session.join);
}

int ychJoined(uint32_t number)
{
    // An answer that comes when no join is pending is ignored with 0, so a repeated one does not
    // send the leader command twice.
    if (s_session.state != YCH_JOINING)
        return 0;
    s_session.state = YCH_IN_A_ROOM;
    s_session.joinedNumber = number;
    yfSendLeaderCommand(YF_LC_JOIN_ROOM, s_session.address, (int)number, s_session.join.room, nullptr, 0);
    return 0;
}

// Shared by ychLeave and /PART. It acts only in a room: while a join is still pending it returns 0
// and changes nothing. The join fields and the address are kept after leaving.
static int s_Leave(void)
{
    if (!s_initDone)
        return YCH_NOINIT;
    if (s_session.state != YCH_IN_A_ROOM)
        return 0;
    ychCloseChat();
    s_session.openedChannel = 0;
    yfSendLeaderCommand(YF_LC_LEAVE_ROOM, nullptr, 0, nullptr, nullptr, 0);
    s_session.state = YCH_IDLE;
    return 0;
}

void ychLeave(void)
{
    s_Leave();
}

int ychInRoom(void)
{
    return s_session.state == YCH_IN_A_ROOM;
}

// Compares case-sensitively with the room name given to ychJoin.
int ychIsCurrentRoom(const char *name)
{
    return ychInRoom() && name && strcmp(name, s_session.join.room) == 0;
}

// Builds message 14 from a zeroed record, so unused fields go out as 0. It does not look at the
// session state; that is up to the callers. textMax counts characters without the terminator, so
// 31 for a member name gives a copy size of 32.
static int s_RoomCommand(uint32_t op, uint32_t code, uint32_t sign, uint32_t number, const char *text, size_t textMax)
{
    ychRoomCmd_t c = {};
    c.op = op;
    c.code = code;
    c.sign = sign;
    c.number = number;
    ysCopyField(c.text, text, textMax + 1);
    return ychSend(YCH_CHANNEL, 14, &c);
}

int ychSendState(ychMemberState_t *record)
{
    if (!ychInRoom())
        return YCH_NOT_IN_ROOM;
    // Overwrites the name in the caller's own record, so the state always goes out under the name
    // used for the join.
    ysCopyField(record->name, s_session.join.user, sizeof record->name);
    return ychSend(YCH_CHANNEL, 24, record);
}

int ychRequestRoomList(const char *filter, uint32_t l, uint32_t b, uint32_t kind, uint32_t s)
{
    ychRoomListReq_t r = {};
    ysCopyField(r.user, yfOwnName(), sizeof r.user);
    ysCopyField(r.filter, filter, sizeof r.filter);
    r.l = l;
    r.b = b;
    r.kind = kind;
    r.s = s;
    return ychSend(YCH_APP_CHANNEL, 10, &r);
}

int ychSetMode(uint32_t sign, uint32_t code, const char *text, uint32_t number)
{
    // Refuses only the idle state, so a mode change can also be sent while a join is pending.
    if (s_session.state == YCH_IDLE)
        return YCH_NOT_IN_ROOM;
    return s_RoomCommand(YCH_OP_MODE, code, sign, number, text, 255);
}

int ychKick(const char *name)
{
    if (s_Empty(name))
        return YCH_INACTIVE;
    return s_RoomCommand(YCH_OP_KICK, 0, 0, 0, name, 31);
}

int ychSetTopic(const char *text)
{
    if (s_Empty(text))
        return YCH_INACTIVE;
    return s_RoomCommand(YCH_OP_TOPIC, 0, 0, 0, text, 255);
}

int ychCloseRoom(void)
{
    if (!ychInRoom())
        return YCH_NOT_IN_ROOM;
    return s_RoomCommand(YCH_OP_CLOSE, 0, 0, 0, nullptr, 0);
}

// In a room the chat server is told first. If that send fails, neither the session's away value
// nor the friends protocol is changed. Outside a room only the friends protocol hears of it.
int ychSetAway(int away, const char *text)
{
    if (ychInRoom()) {
        int rc = s_RoomCommand(YCH_OP_AWAY, 0, 0, 0, away ? text : nullptr, 255);
        if (rc != 0)
            return rc;
        s_session.away = away ? 2 : 1;
    }
    return yfSetAway(away, text);
}

int ychPing(int route, const char *name)
{
    if (s_Empty(name) || (route != 1 && route != 2))
        return YCH_BADARG;
    // Route 2 is handed to the friends protocol and needs no room; route 1 goes over the chat
    // channel and does.
    if (route == 2)
        return yfPing(name);
    if (!ychInRoom())
        return YCH_NOT_IN_ROOM;
    ychPing_t p = {};
    p.time = plClockTickMs();
    p.route = 1;
    ysCopyField(p.sender, s_session.join.user, sizeof p.sender);
    ysCopyField(p.target, name, sizeof p.target);
    return ychSend(YCH_CHANNEL, 18, &p);
}

int ychInviteFollower(const char *friendName, const char *friendAddress)
{
    // A missing friend name gives the same result as not being in a room.
    if (!ychInRoom() || s_Empty(friendName))
        return YCH_NOT_IN_ROOM;
    yfLeaderCmd_t c = {};
    ysCopyField(c.sender, s_session.join.user, sizeof c.sender);
    c.command = YF_LC_JOIN_ROOM;
    ysCopyField(c.room, s_session.join.room, sizeof c.room);
    c.roomNumber = s_session.joinedNumber;
    // Two addresses travel in this record: address is the chat server to join, host is where the
    // friend is.
    ysCopyField(c.address, s_session.address, sizeof c.address);
    ysCopyField(c.recipient, friendName, sizeof c.recipient);
    ysCopyField(c.host, friendAddress, sizeof c.host);
    return yfSend(0, YF_MSG_LEADER, &c);
}

// ---- the parser ----

static const char *s_SkipBlanks(const char *p)
{
    while (*p && isspace((unsigned char)*p))
        p++;
    return p;
}

// The rest after a case-blind prefix word, or null when the text does not begin with it.
static const char *s_After(const char *text, const char *word)
{
    size_t n = strlen(word);
    return strncasecmp(text, word, n) == 0 ? text + n : nullptr;
}

static bool s_EndsWord(const char *p)
{
    return !*p || isspace((unsigned char)*p);
}

// Parses an optional sign, one mode letter and an argument. "+l 25" gives YCH_PLUS, code 3 (l is
// at position 2) and number 25, with "25" also sent as the text. With no sign, plus is assumed.
// Letters are matched in lower case only, unlike the command words.
static int s_Mode(const char *p)
{
    p = s_SkipBlanks(p);
    if (!*p)
        return YCH_SYNTAX;
    uint32_t sign = YCH_PLUS;
    if (*p == ychCommandTable.minus[0]) {
        sign = YCH_MINUS;
        p++;
    } else if (*p == ychCommandTable.plus[0]) {
        p++;
    }
    p = s_SkipBlanks(p);
    if (!*p)
        return YCH_SYNTAX;
    const char *letter = strchr(ychCommandTable.letters, *p);
    if (!letter)
        return YCH_SYNTAX;
    uint32_t code = (uint32_t)(letter - ychCommandTable.letters) + 1;
    p = s_SkipBlanks(p + 1);
    uint32_t number = (uint32_t)strtoul(p, nullptr, 10);
    // strtoul also takes a signed number, and would turn "-1" into a huge value; an argument that
    // does not start with a digit therefore counts as 0.
    if (!isdigit((unsigned char)*p))
        number = 0;
    return ychSetMode(sign, code, p, number);
}

static int s_Msg(const char *p)
{
    p = s_SkipBlanks(p);
    const char *end = p;
    while (*end && !isspace((unsigned char)*end))
        end++;
    size_t len = (size_t)(end - p);
    // A recipient of more than 63 characters is refused, not cut, since a shortened name could
    // reach somebody else. "Ann see you" gives recipient "Ann" and text "see you".
    if (len == 0 || len > 63)
        return YCH_SYNTAX;
    char recipient[64];
    memcpy(recipient, p, len);
    recipient[len] = 0;
    const char *rest = s_SkipBlanks(end);
    if (!*rest)
        return YCH_SYNTAX;
    return yfSendFriendMessage(rest, YF_KIND_USER, recipient);
}

// Tries the command words in turn when the first non-blank character is a slash. A slash word that
// matches none of them is not an error: it falls through and is sent as ordinary text, to the room
// when in one, else as a friends message.
int ychCommand(const char *text, const char *target)
{
    if (!s_initDone)
        return YCH_NOINIT;
    if (s_Empty(text))
        return YCH_BADARG;
    const char *whole = text;
    const char *p = s_SkipBlanks(text);
    const char *r;
    if (*p == ychCommandTable.part[0]) {
        // s_After matches a mere prefix, so the word end is checked here as well; "/PARTY" is not
        // taken as /PART.
        if ((r = s_After(p, ychCommandTable.part)) && s_EndsWord(r))
            return s_Leave();
        if ((r = s_After(p, ychCommandTable.list)) && s_EndsWord(r))
            return s_RoomCommand(YCH_OP_LIST, 0, 0, 0, nullptr, 0);
        if ((r = s_After(p, ychCommandTable.away))) {
            r = s_SkipBlanks(r);
            return *r ? ychSetAway(1, r) : ychSetAway(0, nullptr);
        }
        if ((r = s_After(p, ychCommandTable.join))) {
            r = s_SkipBlanks(r);
            if (!*r)
                return YCH_SYNTAX;
            // No address is given, so a typed /JOIN takes the App Server route of ychJoin. It does
            // not leave the current room first: inside a room the answer is YCH_IN_ROOM_ALREADY.
            return ychJoin(r, yfOwnName(), 0, 0, nullptr, yfMemberId(), ycCommState.personalityId, nullptr);
        }
        if ((r = s_After(p, ychCommandTable.msg)))
            return s_Msg(r);
        if ((r = s_After(p, ychCommandTable.mode)))
            return s_Mode(r);
        if ((r = s_After(p, ychCommandTable.topic)))
            return s_RoomCommand(YCH_OP_TOPIC, 0, 0, 0, s_SkipBlanks(r), 255);
        if ((r = s_After(p, ychCommandTable.kick)))
            return s_RoomCommand(YCH_OP_KICK, 0, 0, 0, s_SkipBlanks(r), 255);
    }
    if (ychInRoom()) {
        ychText_t t = {};
        ysCopyField(t.name, target, sizeof t.name);
        // Sends the line as typed, leading blanks included; p was advanced only to look for a
        // command.
        ysCopyField(t.text, whole, sizeof t.text);
        return ychSend(YCH_CHANNEL, 27, &t);
    }
    return yfSendFriendMessage(whole, YF_KIND_ALL, target);
}
