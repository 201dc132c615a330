// Loopback chat server.
#include "tests/peers/ypchatserver.h"

#include <algorithm>
#include <strings.h>

#include "tests/peers/ypmsgformats.h"

// A rank is compared by size, so any rank of 10 or more passes the operator check in command();
// only making and unmaking operators asks for the full 20.
#define YP_RANK_OWNER 20   // the first in a room: also makes and unmakes operators
#define YP_RANK_OPERATOR 10
#define YP_RANK_MEMBER 5
#define YP_MODE_AWAY 0x80000000u
#define YP_MODE_VOICE 0x40000000u
#define YP_FLAG_MODERATED 2
#define YP_FLAG_SUBSCRIPTION 4

// The rooms are filled in before start(), so the first join already finds the seeded ones. Marking
// them seeded keeps leave() from erasing them when they empty.
ypChatServer::ypChatServer(const ypWorld &world, Verify verify, int code, uint32_t seed, int boundMs, int port)
    : m_verify(std::move(verify))
{
    for (const ypRoom &r : world.rooms) {
        Room room;
        room.name = r.name, room.topic = r.topic, room.number = r.number, room.flags = r.flags, room.seeded = true;
        m_rooms[r.name] = room;
    }
    start(code, seed, boundMs, port);
}

// Stops while the maps still exist, because handle() and closed() of this class use them.
ypChatServer::~ypChatServer()
{
    stop();
}

// Takes no lock itself: members() locks m_lock, a plain mutex that must not be locked twice by one
// thread.
int ypChatServer::memberCount(const std::string &room)
{
    return (int)members(room).size();
}

std::vector<std::string> ypChatServer::members(const std::string &room)
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (auto &m : m_members)
        if (m.second.room == room)
            out.push_back(m.second.name);
    std::sort(out.begin(), out.end());
    return out;
}

// The name must match in exact case here, while memberConn() and lastState() ignore case. Empty
// when nobody in a room has that name.
std::string ypChatServer::roomOf(const std::string &name)
{
    std::lock_guard<std::mutex> g(m_lock);
    for (auto &m : m_members)
        if (m.second.name == name)
            return m.second.room;
    return "";
}

std::vector<std::string> ypChatServer::texts(const std::string &room)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_texts.find(room);
    return it == m_texts.end() ? std::vector<std::string>() : it->second;
}

std::string ypChatServer::nameOf(ypConn *conn)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_members.find(conn);
    return it == m_members.end() ? "" : it->second.name;
}

// Like memberConn(), stateOf(), topicOf(), leave() and putOut(), this expects the caller to hold
// m_lock and must not lock it again. A null except skips nobody.
void ypChatServer::toRoom(const std::string &room, ypConn *except, int msgId, const ypBytes &record)
{
    for (auto &m : m_members)
        if (m.second.room == room && m.first != except)
            sendNow(*m.first, msgId, record);
}

// Ignores case; an empty room searches all rooms. Null when there is no match.
ypConn *ypChatServer::memberConn(const std::string &name, const std::string &room)
{
    for (auto &m : m_members)
        if (strcasecmp(m.second.name.c_str(), name.c_str()) == 0 && (room.empty() || m.second.room == room))
            return m.first;
    return nullptr;
}

// A member's state as the others see it: the server's own rank and mode in place of the client's.
ypBytes ypChatServer::stateOf(const Member &m)
{
    // A member who has sent no state yet gets a blank record, so its rank and mode can still be
    // announced.
    ypRec r = m.state.empty() ? ypRec(24) : ypRec(24, m.state);
    return r.sets(0, m.name).set(1, m.rank).set(2, m.mode).bytes();
}

// False when the member is unknown, has sent no state or its record does not decode; place and
// avatar are then left untouched.
bool ypChatServer::lastState(const std::string &name, float place[4], uint32_t *avatar)
{
    std::lock_guard<std::mutex> g(m_lock);
    for (auto &m : m_members) {
        if (strcasecmp(m.second.name.c_str(), name.c_str()) != 0 || m.second.state.empty())
            continue;
        ypRec r(24, m.second.state);
        if (!r.ok())
            return false;
        for (int i = 0; i < 4; i++)
            place[i] = r.f(3 + i);
        *avatar = r.u(7);
        return true;
    }
    return false;
}

ypBytes ypChatServer::topicOf(const Room &r)
{
    // Counted afresh from the members on each call, so there is no stored count to keep in step
    // with joins and leaves.
    uint32_t count = 0;
    for (auto &m : m_members)
        count += m.second.room == r.name;
    ypRec t(22);
    t.set(0, 12).set(2, count).set(3, r.number).sets(5, r.name).set(6, r.flags).sets(7, r.topic);
    return t.bytes();
}

void ypChatServer::closed(ypConn &conn)
{
    std::lock_guard<std::mutex> g(m_lock);
    leave(&conn);
}

// Does nothing for a connection outside every room, so join() and closed() can call it without
// checking, and a close after putOut() announces nothing twice.
void ypChatServer::leave(ypConn *conn, bool tellSelf)
{
    auto it = m_members.find(conn);
    if (it == m_members.end())
        return;
    // A copy, because the name and room are still needed after the entry is erased.
    Member m = it->second;
    ypBytes left = ypRec(26).sets(0, m.name).bytes();
    if (tellSelf)   // put out by an operator: the member's own client learns it too
        sendNow(*conn, 26, left);
    // Erased before the broadcast and the emptiness test, so neither one counts the leaver.
    m_members.erase(it);
    toRoom(m.room, nullptr, 26, left);
    auto room = m_rooms.find(m.room);
    bool empty = std::none_of(m_members.begin(), m_members.end(), [&](auto &x) { return x.second.room == m.room; });
    // An unseeded room goes with its last member, and its bans, limit and topic go with it;
    // joining that name later starts a new room.
    if (room != m_rooms.end() && empty && !room->second.seeded)
        m_rooms.erase(room);
}

// A member put out by an operator (kicked, banned, its room closed) hears that it left, and its
// chat connection ends: its client counts itself in the room until that connection closes.
void ypChatServer::putOut(ypConn *conn)
{
    leave(conn, true);
    endConn(*conn);
}

void ypChatServer::handle(ypConn &conn, const ypFrame &f)
{
    // Dispatched before the lock is taken, since join() takes m_lock itself and first has to call
    // m_verify without it.
    if (f.msgId == 13) {
        join(conn, f);
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    auto me = m_members.find(&conn);
    if (me == m_members.end())
        return;   // nothing but a join from a connection outside every room
    Member &m = me->second;
    ypRec r(f.msgId, f.record);
    if (!r.ok())
        return;
    switch (f.msgId) {
    case 24:
        // Kept as sent, so that join() can show it to later arrivals; stateOf() puts the server's
        // rank and mode over it each time it goes out.
        m.state = f.record;
        toRoom(m.room, &conn, 24, stateOf(m));
        break;
    case 27: {
        // An empty recipient means the whole room, and only those lines are kept for texts(). A
        // private line reaches a member of the same room or is dropped silently.
        std::string to = r.s(1);
        ypRec line(27);
        line.sets(1, m.name).sets(2, r.s(2));
        if (to.empty()) {
            m_texts[m.room].push_back("<" + m.name + "> " + r.s(2));
            // The speaker hears the line too: its own chat window shows what it said only so.
            toRoom(m.room, nullptr, 27, line.set(0, 0).bytes());
        } else if (ypConn *c = memberConn(to, m.room)) {
            sendNow(*c, 27, line.set(0, 2).bytes());
        }
        break;
    }
    case 14:
        command(conn, f);
        break;
    case 18:   // pings and their answers on route 1 go to the named member under the sender's name
        // The sender's name is written over whatever the client put there before the recipient is
        // read from the same record. The recipient may be in any room.
        if (ypConn *c = memberConn(r.sets(2, m.name).s(3), ""))
            sendNow(*c, 18, r.bytes());
        break;
    case 21:
        if (ypConn *c = memberConn(r.sets(1, m.name).s(2), ""))
            sendNow(*c, 21, r.bytes());
        break;
    default:
        break;
    }
}

void ypChatServer::join(ypConn &conn, const ypFrame &f)
{
    ypRec q(13, f.record);
    std::string roomName = q.s(0), user = q.s(1);
    uint32_t number = q.u(2);
    // A refusal echoes the room number the client asked for, not the room's own.
    auto refuse = [&](uint32_t code) {
        reply(conn, &f, 23, ypRec(23).set(0, code).sets(1, roomName).set(3, number).bytes());
    };
    // Asked before the lock: the App Server answers from its own thread.
    if (!q.ok() || roomName.empty() || user.empty() || (m_verify && !m_verify(user, q.u(5), q.u(6))))
        return refuse(6);
    std::lock_guard<std::mutex> g(m_lock);
    // Joining moves the connection: it leaves its old room first, even if the new room then
    // refuses it.
    leave(&conn);
    if (ypConn *old = memberConn(user, ""))   // the same user on a new connection
        leave(old);
    // Looked up only after both leaves, as either can erase a room that it empties.
    auto it = m_rooms.find(roomName);
    if (it == m_rooms.end()) {
        Room r;
        r.name = roomName, r.number = number ? number : 255;
        it = m_rooms.emplace(roomName, r).first;
    }
    Room &room = it->second;
    int count = 0;
    for (auto &m : m_members)
        count += m.second.room == roomName;
    for (const std::string &b : room.banned)
        if (strcasecmp(b.c_str(), user.c_str()) == 0)
            return refuse(11);
    // The count excludes the newcomer: with a limit of 50, a count of 49 lets the 50th member in
    // and a count of 50 refuses the next.
    if (count >= (int)room.limit)
        return refuse(3);
    Member m;
    m.name = user, m.room = roomName, m.rank = count == 0 ? YP_RANK_OWNER : YP_RANK_MEMBER;
    m_members[&conn] = m;
    // The joiner gets the accepting reply first, then the room info, then record 25, which goes to
    // everybody including itself, and last the states of those present.
    reply(conn, &f, 23, ypRec(23).set(0, 0).sets(1, room.name).sets(2, room.topic).set(3, room.number).set(4, room.flags).bytes());
    sendNow(conn, 22, topicOf(room));
    toRoom(roomName, nullptr, 25, ypRec(25).sets(0, "").sets(1, user).set(2, 0).bytes());
    sendNow(conn, 24, stateOf(m_members[&conn]));   // its own rank and mode
    for (auto &other : m_members)
        if (other.first != &conn && other.second.room == roomName && !other.second.state.empty())
            sendNow(conn, 24, stateOf(other.second));
}

void ypChatServer::command(ypConn &conn, const ypFrame &f)
{
    // handle() has checked that the member exists, and a room stays in m_rooms while it has
    // members, so neither lookup creates an entry.
    Member &m = m_members[&conn];
    Room &room = m_rooms[m.room];
    ypRec q(14, f.record);
    uint32_t op = q.u(0), code = q.u(1), sign = q.u(2), number = q.u(3);
    std::string text = q.s(4);
    bool op10 = m.rank >= YP_RANK_OPERATOR;
    switch (op) {
    case 1:   // list: one room info per room
        for (auto &r : m_rooms) {
            // topicOf() builds the same record as for a topic change; here field 0 is reset to 0
            // and this server's own address is added.
            ypRec row(22, topicOf(r.second));
            sendNow(conn, 22, row.set(0, 0).sets(8, "127.0.0.1:" + std::to_string(port())).bytes());
        }
        break;
    case 2:   // away with a text, back without
        // Only the away bit changes: a voiced member at 0x40000000 goes to 0xC0000000 and returns
        // to 0x40000000.
        m.mode = text.empty() ? (m.mode & ~YP_MODE_AWAY) : (m.mode | YP_MODE_AWAY);
        toRoom(m.room, nullptr, 24, stateOf(m));
        break;
    case 3:   // the operators' to set
        if (!op10)
            break;
        room.topic = text;
        toRoom(m.room, nullptr, 22, topicOf(room));
        break;
    case 4: {
        if (!op10)
            break;
        // Any sign but 2 switches the setting on.
        bool plus = sign != 2;
        std::string target = text;
        ypConn *tc = memberConn(target, m.room);
        Member *t = tc ? &m_members[tc] : nullptr;
        switch (code) {
        case 1:   // ban: out now and refused later; an operator naming themself is neither
            if (plus && strcasecmp(target.c_str(), m.name.c_str()) == 0)
                break;
            if (plus)
                room.banned.push_back(target);
            else
                room.banned.erase(std::remove(room.banned.begin(), room.banned.end(), target), room.banned.end());
            // The operator is still in the room, so it cannot be emptied here and the room
            // reference stays valid.
            if (plus && tc)
                putOut(tc);
            break;
        case 2:
        case 4: {
            uint32_t bit = code == 2 ? YP_FLAG_SUBSCRIPTION : YP_FLAG_MODERATED;
            // With flags at 6, taking moderation off gives 6 & ~2 = 4, and subscription stays on.
            room.flags = plus ? room.flags | bit : room.flags & ~bit;
            toRoom(m.room, nullptr, 22, topicOf(room));
            break;
        }
        case 3:
            // 12 sets 12, 80 is cut to 50, and 0 or a minus restores 50. Only join() looks at the
            // limit, so lowering it puts nobody out.
            room.limit = plus && number > 0 ? std::min<uint32_t>(number, 50) : 50;
            break;
        case 5:
        case 9:
            // Code 5 needs the owner's rank, while code 9, voice, is open to any operator. A
            // target outside this room is ignored.
            if (!t || (code == 5 && m.rank < YP_RANK_OWNER))
                break;
            if (code == 5)
                t->rank = plus ? YP_RANK_OPERATOR : YP_RANK_MEMBER;
            else
                t->mode = plus ? t->mode | YP_MODE_VOICE : t->mode & ~YP_MODE_VOICE;
            toRoom(m.room, nullptr, 24, stateOf(*t));
            break;
        default:
            break;
        }
        break;
    }
    case 5:   // an operator naming themself stays
        if (op10)
            if (ypConn *tc = memberConn(text, m.room))
                if (tc != &conn)
                    putOut(tc);
        break;
    case 7:
        if (op10) {
            // Copied, because the loop below also puts out the operator who asked, after which m
            // is gone and room may be too.
            std::string name = m.room;
            // Collected first, since putOut() erases from m_members and would break a loop running
            // over it.
            std::vector<ypConn *> all;
            for (auto &x : m_members)
                if (x.second.room == name)
                    all.push_back(x.first);
            for (ypConn *c : all)
                putOut(c);
            // leave() has already erased an unseeded room; this also removes a seeded one.
            m_rooms.erase(name);
        }
        break;
    default:
        break;
    }
}
