// The chat server: rooms kept by the name a client asks for, shown under their area's readable
// name, with topics, member states and the operators' commands. Only a member logged in at the
// App Server joins, under its own name and ids.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/net/plnet.h"
#include "runtime/ylog.h"
#include "server/svinstance.h"
#include "server/svrec.h"
#include "server/svserver.h"
#include "server/svservices.h"

#define S_RANK_OWNER 20      // the room's first member: an operator who also makes and unmakes operators
#define S_RANK_OPERATOR 10
#define S_RANK_MEMBER 5
#define S_MODE_AWAY 0x80000000u
#define S_MODE_VOICE 0x40000000u
#define S_FLAG_MODERATED 2
#define S_FLAG_SUBSCRIPTION 4
#define S_ROOM_LIMIT 50        // members a room holds unless its operator sets fewer
#define S_ROOMS_MAX 20000      // rooms at once
#define S_BANS_MAX 100

typedef struct {
    std::string key, display, topic;
    uint32_t number, flags, limit;
    std::vector<std::string> banned;   // name keys
    std::vector<uint32_t> members;     // connection ids, in order of entry
} s_room_t;

typedef struct {
    std::string room;   // key; empty outside every room
    std::string name;
    uint32_t rank, mode;
    std::vector<uint8_t> state;   // the last member state record sent
} s_chatter_t;

static std::unordered_map<std::string, s_room_t> s_rooms;
static std::unordered_map<std::string, uint32_t> s_inRoom;   // member name key -> its connection in a room

static s_chatter_t *s_Mem(svConn_t *c)
{
    return (s_chatter_t *)svConnData(c);
}

std::string svChatRoomKey(const std::string &asked)
{
    std::string key;
    if (svServer.store && svStoreAreaKeyOf(svServer.store, asked, &key) == 1)
        return key;
    return asked;
}

static std::string s_Display(const std::string &key)
{
    std::string name;
    if (svServer.store && svStoreAreaName(svServer.store, key, &name) == 1 && !name.empty())
        return name;
    return key;
}

static void s_ToRoom(const s_room_t &r, svConn_t *except, int msgId, const svRec &rec)
{
    for (uint32_t id : r.members) {
        svConn_t *c = svConnById(id);
        if (c && c != except)
            svNetSend(c, msgId, rec.data());
    }
}

// A member's state as the others see it: the server's own rank and mode in place of the client's.
static svRec s_StateOf(const s_chatter_t &m)
{
    svRec r = m.state.empty() ? svRec(24) : svRec(24, m.state.data(), (int)m.state.size());
    return r.sets(0, m.name).set(1, m.rank).set(2, m.mode);
}

static svRec s_TopicOf(const s_room_t &r, uint32_t kind)
{
    svRec t(22);
    t.set(0, kind).set(2, (uint32_t)r.members.size()).set(3, r.number).sets(5, r.display).set(6, r.flags).sets(7, r.topic);
    return t;
}

// Over a shared database the other instances' room lists show this one's rooms too.
static void s_Share(const s_room_t &r)
{
    if (svInstanceSelf.id && svServer.store)
        svStorePutRoom(svServer.store, svRoomRow_t{r.key, svInstanceSelf.id, r.display, r.topic,
                                                   (uint32_t)r.members.size(), r.number, r.flags, ""});
}

void svChatShareAgain(void)
{
    for (auto &kv : s_rooms)
        s_Share(kv.second);
}

static void s_Unshare(const std::string &key)
{
    if (svInstanceSelf.id && svServer.store)
        svStoreDropRoom(svServer.store, key, svInstanceSelf.id);
}

// One room info (22) per room: this instance's, then the others' (each naming its host).
static void s_EachRoom(void *ctx, svChatRowFn_t row, const std::string &address)
{
    for (auto &kv : s_rooms)
        row(ctx, s_TopicOf(kv.second, 0).sets(8, address).data());
    std::vector<svRoomRow_t> others;
    if (svInstanceSelf.id && svServer.store &&
        svStoreRooms(svServer.store, plClockWallSeconds(), SV_INSTANCE_EXPIRY, svInstanceSelf.id, &others) == 0)
        for (const svRoomRow_t &o : others) {
            if (s_rooms.count(o.key))
                continue;   // moved here meanwhile: this instance's own row stands
            svRec t(22);
            t.set(0, 0).set(2, o.members).set(3, o.number).sets(5, o.display).set(6, o.flags).sets(7, o.topic).sets(8, o.chat);
            row(ctx, t.data());
        }
}

static svConn_t *s_MemberConn(const s_room_t &r, const std::string &name)
{
    std::string key = svStoreKey(name);
    for (uint32_t id : r.members) {
        svConn_t *c = svConnById(id);
        if (c && svStoreKey(s_Mem(c)->name) == key)
            return c;
    }
    return nullptr;
}

static void s_Leave(svConn_t *c, bool tellSelf)
{
    s_chatter_t *m = s_Mem(c);
    if (!m || m->room.empty())
        return;
    auto it = s_rooms.find(m->room);
    m->room.clear();
    if (it == s_rooms.end())
        return;
    s_room_t &r = it->second;
    r.members.erase(std::remove(r.members.begin(), r.members.end(), svConnId(c)), r.members.end());
    auto at = s_inRoom.find(svStoreKey(m->name));
    if (at != s_inRoom.end() && at->second == svConnId(c))
        s_inRoom.erase(at);
    svRec left = svRec(26).sets(0, m->name);
    if (tellSelf)   // put out by an operator: the member's own client learns it too
        svNetSend(c, 26, left.data());
    s_ToRoom(r, nullptr, 26, left);
    if (r.members.empty()) {
        s_Unshare(r.key);
        s_rooms.erase(it);
    } else {
        s_Share(r);
    }
}

// A member put out by an operator (kick, ban, the room closed): it hears that it left, and its
// chat connection ends, for its client counts itself in the room until that connection closes.
static void s_PutOut(svConn_t *c, const char *why)
{
    s_Leave(c, true);
    svNetClose(c, why);
}

static void s_Closed(svConn_t *c)
{
    s_chatter_t *m = s_Mem(c);
    if (!m)
        return;
    // At the stop every member goes at once: no one is left to hear it, and the rooms' rows go
    // with the instance's.
    if (!svServer.stopping)
        s_Leave(c, false);
    delete m;
    svConnSetData(c, nullptr);
}

static void s_Join(svConn_t *c, const svRec &q, int route)
{
    std::string asked = q.s(0), user = q.s(1);
    uint32_t number = q.u(2);
    auto refuse = [&](uint32_t code) {
        svNetSend(c, 23, svRec(23).set(0, code).sets(1, asked).set(3, number).data(), route);
    };
    if (asked.empty() || user.empty() || !svAppIsLoggedIn(user, q.u(5), q.u(6)))
        return refuse(6);
    s_chatter_t *m = s_Mem(c);
    if (!m) {
        m = new s_chatter_t();
        m->rank = S_RANK_MEMBER;
        m->mode = 0;
        svConnSetData(c, m);
    }
    s_Leave(c, false);
    m->name = user;
    m->state.clear();
    m->mode = 0;
    // The same user on another connection (in this room or another) leaves it first (before
    // the room is looked up: the last member leaving takes its room away).
    auto was = s_inRoom.find(svStoreKey(user));
    if (was != s_inRoom.end() && was->second != svConnId(c))
        if (svConn_t *old = svConnById(was->second))
            s_Leave(old, false);
    std::string key = svChatRoomKey(asked);
    auto it = s_rooms.find(key);
    if (it == s_rooms.end()) {
        if (s_rooms.size() >= S_ROOMS_MAX)
            return refuse(10);
        s_room_t r;
        r.key = key;
        r.display = s_Display(key);
        r.number = number ? number : 255;
        r.flags = 0;
        r.limit = S_ROOM_LIMIT;
        it = s_rooms.emplace(key, r).first;
    }
    s_room_t &room = it->second;
    if (std::find(room.banned.begin(), room.banned.end(), svStoreKey(user)) != room.banned.end())
        return refuse(11);
    if (room.members.size() >= room.limit)
        return refuse(3);
    m->room = key;
    m->rank = room.members.empty() ? S_RANK_OWNER : S_RANK_MEMBER;
    room.members.push_back(svConnId(c));
    s_inRoom[svStoreKey(user)] = svConnId(c);
    s_Share(room);
    svNetSend(c, 23, svRec(23).set(0, 0).sets(1, room.display).sets(2, room.topic).set(3, room.number).set(4, room.flags).data(),
              route);
    svNetSend(c, 22, s_TopicOf(room, 12).data());
    s_ToRoom(room, nullptr, 25, svRec(25).sets(0, "").sets(1, user).set(2, 0));
    // The member's own rank and mode: only so does its client know that it is the room's operator.
    svNetSend(c, 24, s_StateOf(*m).data());
    for (uint32_t id : room.members) {
        svConn_t *oc = svConnById(id);
        if (oc && oc != c && !s_Mem(oc)->state.empty())
            svNetSend(c, 24, s_StateOf(*s_Mem(oc)).data());
    }
}

static void s_Command(svConn_t *c, s_chatter_t &m, s_room_t &room, const svRec &q)
{
    uint32_t op = q.u(0), code = q.u(1), sign = q.u(2), number = q.u(3);
    std::string text = q.s(4);
    bool op10 = m.rank >= S_RANK_OPERATOR;
    switch (op) {
    case 1: {   // list: one room info per room
        std::string address;
        char host[16];
        plNetAddrText(svConnLocal(c), host, sizeof host);
        address = std::string(host) + ":" + std::to_string(svServer.chatPort);
        s_EachRoom(c, [](void *ctx, const uint8_t *record) { svNetSend((svConn_t *)ctx, 22, record); }, address);
        break;
    }
    case 2:   // away with a text, back without
        m.mode = text.empty() ? (m.mode & ~S_MODE_AWAY) : (m.mode | S_MODE_AWAY);
        s_ToRoom(room, nullptr, 24, s_StateOf(m));
        break;
    case 3:   // the topic is the operators' to set, as the room's other settings are
        if (!op10)
            break;
        room.topic = text.substr(0, 63);
        s_ToRoom(room, nullptr, 22, s_TopicOf(room, 12));
        s_Share(room);
        break;
    case 4: {
        if (!op10)
            break;
        bool plus = sign != 2;
        svConn_t *tc = s_MemberConn(room, text);
        s_chatter_t *t = tc ? s_Mem(tc) : nullptr;
        switch (code) {
        case 1:   // ban: out now and refused later; an operator naming themself is neither
            if (plus && svStoreKey(text) == svStoreKey(m.name))
                break;
            if (plus && room.banned.size() < S_BANS_MAX)
                room.banned.push_back(svStoreKey(text));
            else if (!plus)
                room.banned.erase(std::remove(room.banned.begin(), room.banned.end(), svStoreKey(text)), room.banned.end());
            if (plus && tc)
                s_PutOut(tc, "banned from the room");
            break;
        case 2:
        case 4: {
            uint32_t bit = code == 2 ? S_FLAG_SUBSCRIPTION : S_FLAG_MODERATED;
            room.flags = plus ? room.flags | bit : room.flags & ~bit;
            s_ToRoom(room, nullptr, 22, s_TopicOf(room, 12));
            s_Share(room);
            break;
        }
        case 3:
            room.limit = plus && number > 0 ? std::min<uint32_t>(number, S_ROOM_LIMIT) : S_ROOM_LIMIT;
            break;
        case 5:
        case 9:
            if (!t || (code == 5 && m.rank < S_RANK_OWNER))
                break;
            if (code == 5)
                t->rank = plus ? S_RANK_OPERATOR : S_RANK_MEMBER;
            else
                t->mode = plus ? t->mode | S_MODE_VOICE : t->mode & ~S_MODE_VOICE;
            s_ToRoom(room, nullptr, 24, s_StateOf(*t));
            break;
        default:
            break;
        }
        break;
    }
    case 5:
        if (op10)
            if (svConn_t *tc = s_MemberConn(room, text))
                if (tc != c)
                    s_PutOut(tc, "kicked from the room");
        break;
    case 7:
        if (op10) {
            std::vector<uint32_t> all = room.members;
            std::string key = room.key;
            for (uint32_t id : all)
                if (svConn_t *oc = svConnById(id))
                    s_PutOut(oc, "the room was closed");
            s_rooms.erase(key);
        }
        break;
    default:
        break;
    }
}

static void s_Frame(svConn_t *c, int msgId, int route, const uint8_t *record, int len)
{
    svRec q(msgId, record, len);
    if (!q.ok())
        return;
    if (msgId == 13)
        return s_Join(c, q, route);
    s_chatter_t *m = s_Mem(c);
    if (!m || m->room.empty())
        return;   // nothing but a join from a connection outside every room
    auto it = s_rooms.find(m->room);
    if (it == s_rooms.end())
        return;
    s_room_t &room = it->second;
    switch (msgId) {
    case 24:
        m->state.assign(record, record + len);
        s_ToRoom(room, c, 24, s_StateOf(*m));
        break;
    case 27: {
        std::string to = q.s(1);
        svRec line(27);
        line.sets(1, m->name).sets(2, q.s(2));
        if (to.empty()) {
            // The speaker hears the line too: its own chat window shows what it said only so.
            s_ToRoom(room, nullptr, 27, line.set(0, 0));
        } else if (svConn_t *tc = s_MemberConn(room, to)) {
            svNetSend(tc, 27, line.set(0, 2).data());
        }
        break;
    }
    case 14:
        s_Command(c, *m, room, q);
        break;
    case 18: {   // pings and their answers go to the named member under the sender's name
        svRec r = q;
        if (svConn_t *tc = s_MemberConn(room, r.sets(2, m->name).s(3)))
            svNetSend(tc, 18, r.data());
        break;
    }
    case 21: {
        svRec r = q;
        if (svConn_t *tc = s_MemberConn(room, r.sets(1, m->name).s(2)))
            svNetSend(tc, 21, r.data());
        break;
    }
    default:
        break;
    }
}

int svChatMemberCount(const std::string &room)
{
    auto it = s_rooms.find(svChatRoomKey(room));
    return it == s_rooms.end() ? 0 : (int)it->second.members.size();
}

void svChatRooms(void *ctx, svChatRowFn_t row, const std::string &address)
{
    s_EachRoom(ctx, row, address);
}

void svChatReset(void)
{
    s_rooms.clear();
    s_inRoom.clear();
}

// Chat lines and position reports come often; the rate still stops a flood.
const svService_t svChatService = {"chat server", s_Frame, s_Closed, 200, 1000, 1u << 20};
