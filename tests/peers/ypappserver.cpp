// Loopback App Server. Requests act on the member logged in on the connection they came on, never
// on a member id or name the record claims; relayed records carry the sender's real name.
#include "tests/peers/ypappserver.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "runtime/net/ycblob.h"
#include "runtime/net/ycrelay.h"
#include "runtime/net/ymcipher.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "tests/peers/ypmsgformats.h"

// Answers a client's records from one world kept in memory. handle takes the m_state lock, picks a
// handler by message id, and the handler reads request fields by index and replies with a record
// of a neighbouring or fixed id. A session per connection says who is asking: state 0 is nobody, 1
// a guest, 2 a member; login fills it, logout blanks it and closed drops it. Blob packets gather
// in m_uploads, become files listed in m_sites, and turn into the stream of takePublished when
// message 136 completes the site. Private helpers run with the lock already held, so they must not
// call the public methods that take it.
#define YP_ACCOUNT_LEN 448
#define YP_HELD_MAX 100            // held messages kept per user
#define YP_BLOB_MAX (10u << 20)    // largest blob a client may publish
#define YP_HOST "127.0.0.1"
// Combined with YP_SESSION or YP_NOT_FOUND's place in field 0 of record 28; a friend off line has
// 0 there.
#define YP_ONLINE 0x80000000u
#define YP_SESSION 0x40000000u     // friend-list answer: the friend was told of the user's arrival
#define YP_NOT_FOUND 0x00100000u   // friend-list answer: no user of that name
// Goes in field 1 of a record 28 that answers an add request; rows of a friend list carry 0 there.
#define YP_REASON_CHANGE 17
#define YP_ANON_BASE 0x80000000u   // anonymous accounts are numbered from here

// Personality names match without regard to case. Containers keyed by name (m_held, m_offered) use
// s_Lower for the same rule, so a change to one needs the other.
static bool s_Same(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

static std::string s_Lower(std::string s)
{
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// A login result byte: 0 success, else the code's low byte (-80 travels as 176).
static uint32_t s_ResultByte(int code)
{
    // The mask brings success back to zero: code 0 gives 256, whose low byte is 0, while -84 gives
    // 172.
    return (uint32_t)(256 + code) & 0xff;
}

// Fills eight fields in a row from index at, the layout shared by the login answer (from 7), the
// personality list (from 2, 10, 18 and so on) and the switch answer (from 1).
static void s_PutPersonality(ypRec &r, int at, const ypPersonality &p, const std::string &email)
{
    r.set(at, p.profile).set(at + 1, p.id).set(at + 2, p.avatar).set(at + 3, 0);
    r.sets(at + 4, p.description).sets(at + 5, p.name).sets(at + 6, "").sets(at + 7, email);
}

// Looks for a space or a tab. An empty string passes, so callers that need some text test for that
// separately.
static bool s_HasSpace(const std::string &s)
{
    return s.find_first_of(" \t") != std::string::npos;
}

// The e-mail rule of the registration dialog: an '@' that is not first, a '.', and the last '.'
// neither last nor right after the last '@'.
static bool s_EmailOk(const std::string &e)
{
    size_t at = e.rfind('@'), dot = e.rfind('.');
    return at != std::string::npos && at > 0 && dot != std::string::npos && dot + 1 < e.size() && dot != at + 1;
}

// Writes to a temporary file in the same folder and renames it, so the final name is given only to
// a completely written file. Returns 0, or -1 with the temporary file deleted.
static int s_WriteFile(const std::string &folder, const std::string &name, const ypBytes &bytes)
{
    std::string tmp;
    plFile_t f = plFileTempCreate(folder.c_str(), &tmp);
    if (f == PL_FILE_NONE)
        return -1;
    long n = plFileWrite(f, bytes.data(), bytes.size());
    plFileClose(f);
    // A short write counts as a failure, and the order of the test means the rename is tried only
    // after a full write.
    if (n != (long)bytes.size() || plFileRename(tmp.c_str(), (folder + "/" + name).c_str()) != 0) {
        plFileDelete(tmp.c_str());
        return -1;
    }
    return 0;
}

// A file that is missing, empty, larger than YP_BLOB_MAX or not read in full gives an empty
// result; the caller cannot tell these apart.
static ypBytes s_ReadFile(const std::string &path)
{
    ypBytes out;
    plFile_t f = plFileOpen(path.c_str(), PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return out;
    // The size is checked before the resize, so an error value or an oversized file never sets the
    // buffer's length.
    int64_t size = plFileSize(f);
    if (size > 0 && size <= (int64_t)YP_BLOB_MAX) {
        out.resize((size_t)size);
        if (plFileRead(f, out.data(), out.size()) != (long)out.size())
            out.clear();
    }
    plFileClose(f);
    return out;
}

ypAppServer::ypAppServer(const ypWorld &world, const std::string &folder, int code, uint32_t seed, int boundMs, int port)
    : m_world(world), m_folder(folder)
{
    // Started from the body, when the world, the folder and the other members are already built,
    // because the handlers work on them.
    start(code, seed, boundMs, port);
}

ypAppServer::~ypAppServer()
{
    // Stops while the members still exist: they are destroyed after this body, and handle and
    // closed use them.
    stop();
}

// memberCount is called from handle with m_state held, so it must not call back into a method here
// that takes that lock. An empty function is allowed and makes the rooms show 0 members.
void ypAppServer::setChat(const std::string &address, std::function<int(const std::string &)> memberCount)
{
    std::lock_guard<std::mutex> g(m_state);
    m_chatAddress = address;
    m_memberCount = std::move(memberCount);
}

// Sets what messages 40 and 42 are answered with from now on; replies already sent are not
// affected.
void ypAppServer::setVersionAnswer(int32_t sizeKb, uint32_t flag, const std::string &fileId, const std::string &url)
{
    std::lock_guard<std::mutex> g(m_state);
    m_updateKb = sizeKb;
    m_updateFlag = flag;
    m_fileId = fileId;
    m_updateUrl = url;
}

// Accepts the personality in use or the one logged in with, since message 74 changes the former
// and leaves the latter. The name must be the current one, compared with case.
bool ypAppServer::isLoggedIn(const std::string &name, uint32_t memberId, uint32_t personalityId)
{
    std::lock_guard<std::mutex> g(m_state);
    for (auto &s : m_sessions)
        if (s.second.state == 2 && s.second.member == memberId &&
            (s.second.personality == personalityId || s.second.loginPersonality == personalityId) &&
            s.second.name == name)
            return true;
    return false;
}

int ypAppServer::sessions()
{
    std::lock_guard<std::mutex> g(m_state);
    // Counted by state and not by the size of m_sessions, because looking up a connection with []
    // also creates a blank entry for one that never logged in.
    int n = 0;
    for (auto &s : m_sessions)
        n += s.second.state != 0;
    return n;
}

ypBytes ypAppServer::takePublished()
{
    std::lock_guard<std::mutex> g(m_state);
    ypBytes out;
    // The swap hands the bytes over and leaves the store empty, so a published stream is given out
    // once; a second call returns nothing until another site is completed.
    out.swap(m_published);
    return out;
}

// Gives the path for a known login whether or not a mail has been written yet, and an empty string
// for an unknown one. The name must agree with the one mail builds.
std::string ypAppServer::mailFile(const std::string &login) const
{
    std::lock_guard<std::mutex> g(m_state);
    for (const ypMember &m : m_world.members)
        if (m.login == login)
            return m_folder + "/mail-" + std::to_string(m.memberId) + ".txt";
    return "";
}

// On false the three outputs are left as they were. A member without personalities gives an empty
// personality name.
bool ypAppServer::member(const std::string &login, uint32_t *memberId, std::string *email,
                         std::string *personality) const
{
    std::lock_guard<std::mutex> g(m_state);
    for (const ypMember &m : m_world.members) {
        if (m.login != login)
            continue;
        *memberId = m.memberId;
        *email = m.email;
        *personality = m.personalities.empty() ? "" : m.personalities[0].name;
        return true;
    }
    return false;
}

// Goes by the login, which stays the same when the member switches or renames a personality.
bool ypAppServer::isLoggedInAs(const std::string &login)
{
    std::lock_guard<std::mutex> g(m_state);
    for (auto &s : m_sessions)
        if (s.second.state == 2 && s.second.login == login)
            return true;
    return false;
}

// Account 0 counts the guests of every account; another value counts those that use that account
// number.
int ypAppServer::guests(uint32_t account)
{
    std::lock_guard<std::mutex> g(m_state);
    int n = 0;
    for (auto &s : m_sessions)
        n += s.second.state == 1 && (account == 0 || s.second.member == account);
    return n;
}

// Writes the password a real server would mail to the member; the name is the member id's.
int ypAppServer::mail(const std::string &login, const std::string &password)
{
    // The login goes into the text and the member id into the file name, so text typed by a client
    // is no part of the path. A later mail to the member takes the same name.
    ypMember *m = m_world.memberByLogin(login);
    if (!m)
        return -1;
    std::string text = "login " + login + "\npassword " + password + "\n";
    return s_WriteFile(m_folder, "mail-" + std::to_string(m->memberId) + ".txt", ypBytes(text.begin(), text.end()));
}

static std::string s_NewPassword(void)
{
    // A failure of the random source gives an empty string, which the callers treat as an error
    // and not as a password.
    uint8_t raw[YM_KEYBLOCK_LEN];
    if (ymCipherRandomKeyBlock(raw) != 0)
        return "";
    // There are 32 characters, without l, o, 0 and 1. As 32 divides 256, the remainder used below
    // favours none of them.
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string out;
    // Takes bytes 1, 3 and so on to 19, which makes ten characters and needs a key block of at
    // least 20 bytes.
    for (int i = 1; i < 20; i += 2)   // the odd bytes are the free ones
        out += letters[raw[i] % 32];
    return out;
}

// Finds the member session that goes by this name now, or null. Guests are passed over. The
// pointer leads into m_sessions, so it holds only while the lock is held and the entry stays.
ypAppServer::Session *ypAppServer::sessionOf(const std::string &name)
{
    for (auto &s : m_sessions)
        if (s.second.state == 2 && s_Same(s.second.name, name))
            return &s.second;
    return nullptr;
}

// The same search as sessionOf, but for the connection to send on. An empty name finds nobody.
ypConn *ypAppServer::connOf(const std::string &name)
{
    for (auto &s : m_sessions)
        if (s.second.state == 2 && !name.empty() && s_Same(s.second.name, name))
            return s.first;
    return nullptr;
}

// Takes the lock itself, so it is for callers outside the handlers. An unknown connection and a
// guest both give an empty string.
std::string ypAppServer::nameOf(ypConn *conn)
{
    std::lock_guard<std::mutex> g(m_state);
    auto it = m_sessions.find(conn);
    return it == m_sessions.end() ? "" : it->second.name;
}

void ypAppServer::closed(ypConn &conn)
{
    std::lock_guard<std::mutex> g(m_state);
    // The log line comes before logout, which blanks the name it prints.
    auto it = m_sessions.find(&conn);
    if (it != m_sessions.end() && it->second.state == 2)
        ylLogWrite(3, "App Server: the connection of %s closed", it->second.name.c_str());
    // Must come before the erase, since logout reads the session to learn whose friends to tell.
    logout(conn, true);
    m_sessions.erase(&conn);
    // Upload keys begin with the connection's address and a colon. The colon keeps 12 from
    // matching 123, and the removal keeps a later connection at the same address from inheriting
    // half an upload.
    for (auto it = m_uploads.begin(); it != m_uploads.end();)
        it = it->first.rfind(std::to_string((uintptr_t)&conn) + ":", 0) == 0 ? m_uploads.erase(it) : std::next(it);
}

// Ends the session on conn; friends on line hear GOODBYE.
void ypAppServer::logout(ypConn &conn, bool tellFriends)
{
    auto it = m_sessions.find(&conn);
    if (it == m_sessions.end() || it->second.state == 0)
        return;
    // Copied because the entry is blanked next while the name is still needed for the friends.
    Session s = it->second;
    // Blanked before the sessionOf test below, so that test finds the name only if another
    // connection is using it, in which case no GOODBYE goes out.
    it->second = Session();
    if (!tellFriends || s.state != 2 || sessionOf(s.name))
        return;
    // Record 31 names the friend it goes to first and the one who left second.
    for (const std::string &f : m_world.friendsOf(s.name))
        if (ypConn *c = connOf(f))
            sendNow(*c, 31, ypRec(31).sets(0, f).sets(1, s.name).sets(2, "").set(3, 0).bytes());
}

void ypAppServer::handle(ypConn &conn, const ypFrame &f)
{
    // Held for the whole request, so requests from several connections are handled one after
    // another and a handler may keep pointers into the sessions and the world until it returns.
    std::lock_guard<std::mutex> g(m_state);
    switch (f.msgId) {
    case 80:
        login(conn, f);
        break;
    case 78: {
        // Read before logout resets it. A guest counts as logged in here; with nobody on the
        // connection the answer is -85.
        bool in = m_sessions[&conn].state != 0;
        logout(conn, true);
        reply(conn, &f, 77, ypRec(77).set(0, 0).seti(1, in ? 0 : -85).bytes());
        break;
    }
    case 16:
        friendList(conn, f);
        break;
    case 17:
        friendChange(conn, f);
        break;
    case 15: {
        ypPersonality *p = nullptr;
        ypMember *m = m_world.memberByName(ypRec(15, f.record).s(0), &p);
        // A request for an unknown name, or from a connection without a member, gets no answer at
        // all.
        if (m && m_sessions[&conn].state == 2) {
            ypRec card(35);
            card.sets(4, p->description).sets(5, p->name).sets(6, "").sets(7, m->email);
            reply(conn, &f, 35, card.bytes());
        }
        break;
    }
    case 18:
    case 21:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 36:
        relay(conn, f);
        break;
    case 10: {
        // One record 22 goes out per room, each as a reply to the same request; a world without
        // rooms sends none.
        for (const ypRoom &r : m_world.rooms) {
            ypRec row(22);
            row.set(0, 0).sets(1, "").set(2, (uint32_t)(m_memberCount ? m_memberCount(r.name) : 0)).set(3, r.number);
            row.set(4, 0).sets(5, r.name).set(6, r.flags).sets(7, r.topic).sets(8, m_chatAddress);
            reply(conn, &f, 22, row.bytes());
        }
        break;
    }
    case 11:
        // Echoes the name asked for and adds the chat address; the name is not looked up among the
        // rooms.
        reply(conn, &f, 12, ypRec(12).set(0, 0).sets(1, ypRec(11, f.record).s(0)).sets(2, m_chatAddress).bytes());
        break;
    case 40:
        reply(conn, &f, 41, ypRec(41).set(0, 0).seti(1, m_updateKb).set(2, m_updateFlag).sets(3, m_fileId).bytes());
        break;
    case 42:
        reply(conn, &f, 43, ypRec(43).set(0, 0).sets(1, m_updateUrl).bytes());
        break;
    case 107:   // source tag and usage events: kept in the frame log, never answered
    case 108:
        break;
    case 54:
    case 56:
    case 58:
    case 60:
    case 64:
    case 66:
    case 68:
    case 76:
        account(conn, f);
        break;
    case 62:
    case 70:
    case 72:
    case 74:
        personality(conn, f);
        break;
    case 109:
    case 111:
    case 113:
    case 115:
    case 120:
    case 126:
        lease(conn, f);
        break;
    case 128:
    case 136:
    case 138:
    case 140:
        publish(conn, f);
        break;
    case 134:
        blobPacket(conn, f);
        break;
    case 169:
    case 171:
        find(conn, f);
        break;
    default:
        break;
    }
}

// ---- login ----

void ypAppServer::login(ypConn &conn, const ypFrame &f)
{
    ypRec q(80, f.record);
    ypRec a(79);
    // logout overwrites this object in place and does not move it, so the reference is still good
    // for filling in the new session afterwards.
    Session &s = m_sessions[&conn];
    std::string login = q.s(1), password = q.s(2);
    if (login.empty()) {   // guest: the account it sent, or a new anonymous account (top bit set)
        // Ends an earlier session first; done later, it would wipe the guest state set below.
        logout(conn, true);
        // The counter advances only when the client sent no account, so a returning guest keeps
        // its number.
        uint32_t account = q.u(0) ? q.u(0) : YP_ANON_BASE + m_nextAnon++;
        s.state = 1;
        s.member = account;
        a.set(0, account).set(6, 1);
        reply(conn, &f, 79, a.bytes());
        return;
    }
    // Failures are -84 for an unknown login, -82 for a wrong password, -83 for a member logged in
    // on another connection and -81 for one without a personality. The same connection may log in
    // again.
    ypMember *m = m_world.memberByLogin(login);
    int code = !m ? -84 : m->password != password ? -82 : 0;
    if (code == 0) {
        for (auto &other : m_sessions)
            if (other.first != &conn && other.second.state == 2 && other.second.member == m->memberId)
                code = -83;
    }
    if (code == 0 && m->personalities.empty())
        code = -81;
    if (code != 0) {
        // Returns before logout, so a refused login leaves the session that was on the connection
        // untouched.
        reply(conn, &f, 79, a.set(3, s_ResultByte(code)).bytes());
        return;
    }
    // Field 4 asks for a profile number. Zero, or a number the member does not have, keeps the
    // first personality.
    const ypPersonality *p = &m->personalities[0];
    for (const ypPersonality &x : m->personalities)
        if (q.u(4) && x.profile == q.u(4))
            p = &x;
    // Friends of the previous identity on this connection hear GOODBYE before the new one takes
    // its place.
    logout(conn, true);
    s.state = 2;
    s.member = m->memberId;
    // Both start equal; a later switch moves personality and leaves loginPersonality as the one
    // the client logged in with.
    s.personality = s.loginPersonality = p->id;
    s.login = login;
    s.name = p->name;
    a.set(0, m->memberId).set(1, p->id).set(2, m->leasing).set(6, 2);
    s_PutPersonality(a, 7, *p, m->email);
    // Sent ahead of the greetings and held messages below, so the client has its login answer
    // before the records that depend on it.
    reply(conn, &f, 79, a.bytes());
    // Friends on line hear of the new arrival; messages held for the member are delivered.
    for (const std::string &fr : m_world.friendsOf(s.name))
        if (ypConn *c = connOf(fr))
            sendNow(*c, 30, ypRec(30).sets(0, fr).sets(1, s.name).sets(2, YP_HOST).bytes());
    // Marks the first friend list to come; friendList uses the flag once and clears it.
    s.greeted = true;
    // Looked up by the name logged in with, so messages held for another personality of the same
    // member stay where they are.
    auto held = m_held.find(s_Lower(s.name));
    if (held != m_held.end()) {
        for (auto &h : held->second)
            sendNow(conn, 29, h.second);
        // The list goes once its messages are sent, so the next login does not deliver them again.
        m_held.erase(held);
    }
}

// ---- friends ----

void ypAppServer::sendFriendAnswer(ypConn &conn, const std::string &name, uint32_t reason)
{
    ypPersonality *p = nullptr;
    ypRec a(28);
    // An unknown name is sent back as it was asked; a known one is sent in its stored spelling,
    // which may differ in case.
    if (!m_world.memberByName(name, &p)) {
        a.set(0, YP_NOT_FOUND).set(1, reason).sets(2, name).sets(3, "");
    } else {
        bool on = sessionOf(p->name) != nullptr;
        a.set(0, on ? YP_ONLINE : 0).set(1, reason).sets(2, p->name).sets(3, on ? YP_HOST : "");
    }
    sendNow(conn, 28, a.bytes());
}

void ypAppServer::friendList(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(16, f.record);
    // Friends are listed only for the member logged in on the connection, asked for under its own
    // member id, personality id and name. Anything else (a guest's request with its anonymous
    // account and "not assigned", one before any login, one naming another member or personality,
    // a record of the wrong size) is refused as a real server refuses it, not dropped: one list
    // answer saying no user of the name asked exists, so a client that sends it shows the fault.
    if (!q.ok() || s.state != 2 || q.u(0) != s.member || (q.u(1) != s.personality && q.u(1) != s.loginPersonality) ||
        !s_Same(q.s(2), s.name)) {
        reply(conn, &f, 28, ypRec(28).set(0, YP_NOT_FOUND).set(1, 0).sets(2, q.s(2)).sets(3, "").bytes());
        return;
    }
    // The first list after a login: friends on line heard HELLO at it, so the session stands open
    // both ways and the user need not wait for a greeting status that may come before this list.
    bool greeted = s.greeted;
    // Cleared after it is read, so a second list request in the same session no longer claims a
    // fresh greeting.
    s.greeted = false;
    for (const std::string &name : m_world.friendsOf(s.name)) {
        ypPersonality *p = nullptr;
        m_world.memberByName(name, &p);
        bool on = sessionOf(name) != nullptr;
        // A friend on line shows as 0xC0000000 in the first list after a login and as 0x80000000
        // in later ones.
        uint32_t flags = on ? YP_ONLINE | (greeted ? YP_SESSION : 0) : 0;
        reply(conn, &f, 28, ypRec(28).set(0, flags).set(1, 0).sets(2, p->name).sets(3, on ? YP_HOST : "").bytes());
    }
    // Friends on line hear of the arrival again: their greeting (their status) to the login's
    // HELLO may have come before the list and was then dropped as coming from no friend.
    for (const std::string &fr : m_world.friendsOf(s.name))
        if (ypConn *c = connOf(fr))
            sendNow(*c, 30, ypRec(30).sets(0, fr).sets(1, s.name).sets(2, YP_HOST).bytes());
}

void ypAppServer::friendChange(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(17, f.record);
    std::string name = q.s(0);
    if (s.state != 2 || name.empty())
        return;
    auto &pairs = m_world.friends;
    // Field 2 chooses the change: 1 adds, 2 removes, and other values are ignored without an
    // answer.
    if (q.u(2) == 1) {
        ypPersonality *p = nullptr;
        // Adding one's own name is refused in the same way as a name nobody has.
        if (!m_world.memberByName(name, &p) || s_Same(name, s.name)) {
            reply(conn, &f, 28, ypRec(28).set(0, YP_NOT_FOUND).set(1, YP_REASON_CHANGE).sets(2, name).bytes());
            return;
        }
        // A new friend is listed at once but shows off line until they add the user back (the
        // adder's client then sends its friend offer); adding back accepts, and the one who offered
        // hears the new friend is on line.
        bool known = m_world.areFriends(s.name, p->name);
        // Offers are stored as (who offered, to whom) in lower case. When A adds B, (a, b) is
        // stored; when B then adds A, that same pair is found and removed, which is what marks an
        // acceptance. known has to be read before the pair is added below.
        bool accepting = m_offered.erase({s_Lower(p->name), s_Lower(s.name)}) > 0;
        if (!known) {
            pairs.push_back({s.name, p->name});
            m_offered.insert({s_Lower(s.name), s_Lower(p->name)});
        }
        // A friend just added shows off line even when logged in, because known is still false for
        // them.
        bool on = known && sessionOf(p->name) != nullptr;
        reply(conn, &f, 28,
              ypRec(28).set(0, on ? YP_ONLINE : 0).set(1, YP_REASON_CHANGE).sets(2, p->name).sets(3, on ? YP_HOST : "").bytes());
        if (accepting)
            if (ypConn *c = connOf(p->name))
                sendNow(*c, 30, ypRec(30).sets(0, p->name).sets(1, s.name).sets(2, YP_HOST).bytes());
    } else if (q.u(2) == 2) {
        // Drops the pair in both directions, so the friendship ends for both sides whoever first
        // added the other. No answer is sent.
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const std::pair<std::string, std::string> &x) {
                                       return (s_Same(x.first, s.name) && s_Same(x.second, name)) ||
                                              (s_Same(x.second, s.name) && s_Same(x.first, name));
                                   }),
                    pairs.end());
    }
}

void ypAppServer::relay(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    if (s.state != 2) {
        ylLogWrite(3, "App Server: record %d from a connection without a member dropped", f.msgId);
        return;
    }
    ypRec r(f.msgId, f.record);
    std::string to;
    // Writes the addressee to to and puts the session's name into the record. A negative result
    // drops the record, zero allows delivery now or not at all, and a positive one lets it be
    // held.
    int holdable = ycRelayPrepare(f.msgId, &r, s.name, &to);
    if (holdable < 0)
        return;
    if (ypConn *c = connOf(to)) {
        // The route of the incoming frame is passed along with the record.
        sendNow(*c, f.msgId, r.bytes(), f.route);
        return;
    }
    ylLogWrite(3, "App Server: record %d from %s to %s, who is not logged in", f.msgId, s.name.c_str(), to.c_str());
    // Instant messages to a user off line wait for the next login.
    ypPersonality *p = nullptr;
    if (holdable && m_world.memberByName(to, &p)) {
        // Kept under the stored name in lower case, the key login looks up. Once YP_HELD_MAX
        // messages wait, further ones are dropped and the older ones stay.
        auto &list = m_held[s_Lower(p->name)];
        if (list.size() < YP_HELD_MAX)
            list.push_back({s.name, ypRec(29).sets(0, s.name).set(1, r.u(6)).sets(2, ycRelayHeldText(r)).bytes()});
    }
}

// ---- accounts and personalities ----

void ypAppServer::account(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(f.msgId, f.record);
    // Null for a guest or a connection without a login, so every case but registration tests it
    // before use.
    ypMember *m = s.state == 2 ? m_world.memberById(s.member) : nullptr;
    // These answers have the id just below the request's: 68 is answered with 67.
    auto result = [&](int code) { reply(conn, &f, f.msgId - 1, ypRec(f.msgId - 1).seti(0, code).bytes()); };
    // The account block is the last 448 bytes of the record: in one of 600 bytes it starts at 152.
    // A shorter record gives an empty block.
    ypBytes acct = q.bytes().size() >= YP_ACCOUNT_LEN ? ypBytes(q.bytes().end() - YP_ACCOUNT_LEN, q.bytes().end()) : ypBytes();
    switch (f.msgId) {
    case 76: {   // registration: a member with its first personality; the password is "mailed"
        std::string login = q.s(0), name = q.s(8);
        // Record 59 has a four-byte result ahead of the account, so four zero bytes in front make
        // field 13 line up with the e-mail.
        ypBytes asReply(4, 0);   // the account as reply 59 lays it out, to read its e-mail field
        asReply.insert(asReply.end(), acct.begin(), acct.end());
        std::string email = ypRec(59, asReply).s(13);
        bool loginTaken = m_world.memberByLogin(login) != nullptr, nameTaken = m_world.memberByName(name) != nullptr;
        // The first rule that fails decides the code, so both names taken (-35) has to be tested
        // before either alone.
        int code = login.empty() || name.empty()                       ? -37
                   : s_HasSpace(login) || s_HasSpace(name)             ? -31
                   : loginTaken && nameTaken                           ? -35
                   : loginTaken                                        ? -34
                   : nameTaken                                         ? -36
                   : !s_EmailOk(email)                                 ? -38
                                                                       : 0;
        ypRec a(75);
        if (code != 0) {
            // A suggestion is made only for what is taken: with a free login and a taken name,
            // field 2 holds the name with a 2 added and field 3 is empty.
            a.set(0, 0).seti(1, code).sets(2, nameTaken ? name + "2" : "").sets(3, loginTaken ? login + "2" : "");
            reply(conn, &f, 75, a.bytes());
            return;
        }
        ypMember nm;
        nm.login = login, nm.email = email, nm.memberId = m_nextMember++, nm.password = s_NewPassword();
        nm.account = acct;
        ypPersonality p;
        p.id = m_nextPersonality++, p.profile = 1, p.avatar = q.u(5), p.name = name;
        nm.personalities.push_back(p);
        // Added before mailing, because mail finds the member by login. This may move the members
        // in memory, so a ypMember pointer taken earlier must not be used after it; sessions keep
        // ids for that reason.
        m_world.members.push_back(nm);
        // Without a password or a mail the member could not log in, so the entry is taken out
        // again. The ids it used are not given out a second time.
        if (nm.password.empty() || mail(login, nm.password) != 0) {
            m_world.members.pop_back();
            reply(conn, &f, 75, a.set(0, 0).seti(1, -1).bytes());
            return;
        }
        reply(conn, &f, 75, a.set(0, nm.memberId).set(1, 0).bytes());
        return;
    }
    case 68: {   // password change; an empty new password asks for a new one by mail
        if (!m)
            return result(-85);
        std::string now = q.s(3);
        // This branch returns before field 2, the current password, is looked at.
        if (now.empty()) {
            std::string pw = s_NewPassword();
            if (pw.empty())
                return result(-92);
            m->password = pw;
            return result(mail(m->login, pw) == 0 ? 0 : -92);
        }
        if (q.s(2) != m->password)
            return result(-91);
        if (s_HasSpace(now))
            return result(-31);
        m->password = now;
        return result(0);
    }
    case 64:
        if (!m)
            return result(-85);
        if (q.s(2) != m->security)
            return result(-88);
        // The new value may not be empty or contain a space, the same rule the upgrade applies to
        // field 2.
        if (q.s(3).empty() || s_HasSpace(q.s(3)))
            return result(-89);
        m->security = q.s(3);
        return result(0);
    case 66:
        if (!m)
            return result(-85);
        // A member with no security value set fails here even when the field sent is empty too, as
        // two empty strings would otherwise match.
        return result(!m->security.empty() && q.s(2) == m->security ? 0 : -88);
    case 60: {
        if (!m)
            return result(-85);
        ypBytes a(4, 0);
        // Without a full account block the reply is built on zeros, so the record keeps its
        // length.
        ypBytes body = m->account.size() == YP_ACCOUNT_LEN ? m->account : ypBytes(YP_ACCOUNT_LEN, 0);
        a.insert(a.end(), body.begin(), body.end());
        ypRec r(59, a);
        // The zeros have no e-mail, so the one kept with the member is filled in.
        if (m->account.size() != YP_ACCOUNT_LEN)
            r.sets(13, m->email);
        reply(conn, &f, 59, r.bytes());
        return;
    }
    case 58:
        if (!m)
            return result(-85);
        if (q.s(2) != m->security)
            return result(-87);
        m->account = acct;
        return result(0);
    case 56:
    case 54: {   // upgrade and card change: the card is checked, kept only in memory, never logged
        if (!m)
            return result(-85);
        // The records differ by one field: message 56 has the security value, card and expiry in
        // fields 2, 4 and 5, message 54 in 3, 5 and 6.
        int sec = f.msgId == 56 ? 2 : 3, number = sec + 2, expiry = sec + 3;
        std::string card = q.s(number), exp = q.s(expiry);
        if (f.msgId == 54 && q.s(sec) != m->security)
            return result(-87);
        // Spaces and x are accepted beside digits, so a masked number such as "xxxx 1234" passes.
        if (card.size() < 4 || card.find_first_not_of("0123456789 x") != std::string::npos)
            return result(-62);
        // Checks the form alone: exactly six digits.
        if (exp.size() != 6 || exp.find_first_not_of("0123456789") != std::string::npos)
            return result(-63);
        if (f.msgId == 56) {
            if (q.s(sec).empty() || s_HasSpace(q.s(sec)))
                return result(-87);
            // An upgrade sets the security value only if there is none; an existing one is kept.
            if (m->security.empty())
                m->security = q.s(sec);
            // This is what message 113 requires before it grants a lease.
            m->leasing = 1;
        }
        m->account = acct;
        return result(0);
    }
    }
}

void ypAppServer::personality(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(f.msgId, f.record);
    ypMember *m = s.state == 2 ? m_world.memberById(s.member) : nullptr;
    switch (f.msgId) {
    case 72: {
        ypRec a(71);
        if (!m) {
            reply(conn, &f, 71, a.seti(1, -81).bytes());
            return;
        }
        a.set(0, (uint32_t)m->personalities.size()).set(1, 0);
        // The record has room for five blocks of eight fields; the third one, with i at 2, starts
        // at field 18.
        for (size_t i = 0; i < m->personalities.size() && i < 5; i++)
            s_PutPersonality(a, 2 + 8 * (int)i, m->personalities[i], m->email);
        reply(conn, &f, 71, a.bytes());
        return;
    }
    case 74: {
        ypRec a(73);
        ypPersonality *p = nullptr;
        // Matched by profile number and not by position, since a deletion moves positions and
        // leaves the numbers alone.
        for (size_t i = 0; m && i < m->personalities.size(); i++)
            if (m->personalities[i].profile == q.u(2))
                p = &m->personalities[i];
        if (!m || !p) {
            reply(conn, &f, 73, a.seti(0, m ? -95 : -85).bytes());
            return;
        }
        // From here on, relayed records, friend lookups and leases of this session go by the new
        // name.
        s.personality = p->id;
        s.name = p->name;
        a.set(0, 32);   // the success code the client reads the personality with
        s_PutPersonality(a, 1, *p, m->email);
        reply(conn, &f, 73, a.bytes());
        return;
    }
    case 70: {   // create (entry 0) or edit (entries 1 to 5)
        ypRec a(69);
        uint32_t entry = q.u(2);
        std::string name = q.s(8);
        auto answer = [&](int code, const std::string &suggest) {
            reply(conn, &f, 69, a.seti(0, code).sets(1, suggest).bytes());
        };
        if (!m)
            return answer(-85, "");
        if (name.empty())
            return answer(-37, "");
        if (s_HasSpace(name))
            return answer(-31, "");
        ypPersonality *owner = nullptr;
        ypMember *taken = m_world.memberByName(name, &owner);
        // Entries count from 1, so entry 1 is element 0. Both 0 and a number past the end give
        // null, and they are told apart below.
        ypPersonality *p = entry >= 1 && entry <= m->personalities.size() ? &m->personalities[entry - 1] : nullptr;
        // An edit may keep its own name or change its case, because the owner found is then the
        // entry itself. For a new entry p is null, so whoever has the name is a conflict.
        if (taken && owner != p)
            return answer(-36, name + "2");
        if (entry == 0) {
            if (m->personalities.size() >= 5)
                return answer(-39, "");
            ypPersonality np;
            np.id = m_nextPersonality++;
            // The new number is one above the highest in use: with 1 and 3 taken it is 4, and the
            // gap is not filled.
            for (const ypPersonality &x : m->personalities)
                np.profile = std::max(np.profile, x.profile);
            np.profile++;
            m->personalities.push_back(np);
            // Taken after the push_back, which may have moved the elements.
            p = &m->personalities.back();
        } else if (!p) {
            return answer(-96, "");
        }
        p->avatar = q.u(5);
        p->description = q.s(7);
        // Renaming the personality in use must rename the session too, or lookups by name would
        // miss it.
        if (p->id == s.personality)
            s.name = name;
        p->name = name;
        return answer(0, "");
    }
    case 62: {
        // Stays -98 if no profile matches; -99 means the personality is the one in use, which
        // cannot be deleted.
        int code = !m ? -85 : -98;
        for (size_t i = 0; m && i < m->personalities.size(); i++)
            if (m->personalities[i].profile == q.u(2)) {
                if (m->personalities[i].id == s.personality) {
                    code = -99;
                } else {
                    // Later personalities move down one place, so the entry numbers of message 70
                    // change while the profile numbers stay. The loop is left right after it.
                    m->personalities.erase(m->personalities.begin() + (long)i);
                    code = 0;
                }
                break;
            }
        reply(conn, &f, 61, ypRec(61).seti(0, code).bytes());
        return;
    }
    }
}

// ---- leasing ----

// The resources a property may use, as the client counts them: room for a few objects and logos.
#define S_ALLOWANCE 12000u
// How far from a published site a client that locates it stops: as far as build mode approaches a
// unit.
#define S_SITE_STANDOFF 180.992

void ypAppServer::lease(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(f.msgId, f.record);
    ypMember *m = s.state == 2 ? m_world.memberById(s.member) : nullptr;
    switch (f.msgId) {
    case 115:
        reply(conn, &f, 116, ypRec(116).seti(1, m ? 1 : -4).set(2, 1).sets(3, "LS000001").bytes());
        return;
    case 109: {
        ypRec a(110);
        // The low 12 bits pick a place inside a tract and the rest is the tract's code. For
        // 0x12345 the tract is 0x12000 and the unit index is (0x12345 >> 6) & 63 = 13.
        uint32_t code = q.u(1) & ~0xfffu;
        ypTract *t = m_world.tract(code);
        if (!m) {
            a.seti(1, -4);
        } else {
            // A tract that is not in the world is still answered, with kind 0 and 0x4000 in all 64
            // unit words.
            a.set(1, code).set(2, t ? t->kind : 0);
            for (int n = 0; n < 64; n++)
                a.set(6 + n, t ? t->units[n] : 0x4000);
        }
        reply(conn, &f, 110, a.bytes());
        return;
    }
    case 111: {
        uint32_t unit = q.u(3);
        ypTract *t = m_world.tract(unit & ~0xfffu);
        // Gives the price only for a unit of a kind 1 tract with neither 0x2000, which a lease
        // sets, nor 0x4000. Without a member it is -4, otherwise -1.
        int32_t price = !m ? -4 : (t && t->kind == 1 && !(t->units[(unit >> 6) & 63] & 0x6000)) ? (int32_t)t->price : -1;
        reply(conn, &f, 112, ypRec(112).set(0, q.u(0)).seti(1, price).bytes());
        return;
    }
    case 113: {
        uint32_t unit = q.u(3);
        ypTract *t = m_world.tract(unit & ~0xfffu);
        uint32_t *word = t ? &t->units[(unit >> 6) & 63] : nullptr;
        // The price test is repeated here, as another member may have leased the unit since the
        // price was asked, and the member must have leasing as well. !word stands before t->kind
        // because t is null then.
        int32_t status = !m || !m->leasing ? -4 : (!word || t->kind != 1 || (*word & 0x6000)) ? -1 : 0;
        ypRec a(114);
        a.set(1, unit).set(3, t ? t->price : 0).set(4, q.u(12)).seti(5, status);
        if (status == 0) {
            *word |= 0x2000;
            ypProperty p;
            // The owner is the name of the personality in use, so message 126 lists the property
            // under that personality.
            p.owner = s.name, p.location = unit, p.extent = 1, p.name = q.s(6);
            m_world.properties.push_back(p);
        }
        // Goes out before the notices below, which reach this connection as well.
        reply(conn, &f, 114, a.bytes());
        if (status == 0)   // every client's overlay learns of the new lease
            for (auto &other : m_sessions)
                if (other.second.state != 0)
                    sendNow(*other.first, 119, ypRec(119).set(1, unit).set(2, 1).sets(5, "Leased by " + s.name).bytes());
        return;
    }
    case 120: {
        uint32_t unit = q.u(1);
        ypTract *t = m_world.tract(unit & ~0xfffu);
        reply(conn, &f, 121, ypRec(121).set(1, unit).set(2, t ? t->units[(unit >> 6) & 63] : 0x4000).bytes());
        return;
    }
    case 126: {
        std::vector<const ypProperty *> mine;
        for (const ypProperty &p : m_world.properties)
            if (m && s_Same(p.owner, s.name))
                mine.push_back(&p);
        if (mine.empty()) {
            // An empty list is still answered, with one record that has a count of 1 and no
            // location, so the client is not left waiting.
            reply(conn, &f, 127, ypRec(127).set(8, 1).bytes());
            return;
        }
        for (const ypProperty *p : mine) {
            ypRec a(127);
            // Field 8 carries the total in each row, from which the client can tell how many rows
            // to expect.
            a.set(1, p->location).set(2, p->extent).sets(5, p->name).set(8, (uint32_t)mine.size()).set(9, S_ALLOWANCE).set(10, p->flags);
            reply(conn, &f, 127, a.bytes());
        }
        return;
    }
    }
}

// ---- publishing ----

void ypAppServer::blobPacket(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(134, f.record);
    // The blob number counts for kind 1 alone; other kinds go under 0.
    uint32_t serial = q.u(0), location = q.u(3), kind = q.u(4), blobNo = kind == 1 ? q.u(8) : 0;
    uint32_t total = q.u(9), packet = q.u(10), count = q.u(11);
    ypBytes data = q.r(12);
    auto answer = [&](uint32_t result) {
        reply(conn, &f, 135, ypRec(135).set(0, serial).set(1, blobNo).set(2, result).bytes());
    };
    // Connection, serial, blob number and location together name an upload, so the packets of
    // several uploads may arrive mixed.
    std::string key = std::to_string((uintptr_t)&conn) + ":" + std::to_string(serial) + ":" + std::to_string(blobNo) +
                      ":" + std::to_string(location);
    // The count may exceed the number of 4000-byte packets needed by one: a total of 10000 needs
    // 3, so 4 is the most accepted. A packet that breaks a rule also discards what had arrived
    // under its key.
    if (s.state != 2 || !q.ok() || total == 0 || total > YP_BLOB_MAX || count == 0 ||
        count > (total + 3999) / 4000 + 1 || packet < 1 || packet > count) {
        m_uploads.erase(key);
        return answer(0);
    }
    Upload &u = m_uploads[key];
    // The first packet to arrive, whatever its number, fixes the values that the later ones are
    // checked against.
    if (u.packets.empty())
        u.location = location, u.blobNo = blobNo, u.kind = kind, u.total = total, u.count = count, u.ext = q.s(7);
    if (u.total != total || u.count != count || u.kind != kind) {
        m_uploads.erase(key);
        return answer(0);
    }
    // Stored by number, so packets may come in any order, and one sent twice replaces itself and
    // is not counted again.
    u.packets[packet] = data;
    // Numbers lie between 1 and count, so count different ones means none is missing. Until then
    // nothing is answered.
    if (u.packets.size() < count)
        return;
    ypBytes blob;
    for (auto &p : u.packets)
        blob.insert(blob.end(), p.second.begin(), p.second.end());
    // Copied because u refers to the entry erased on the next step, and its extension is still
    // needed.
    Upload done = u;
    m_uploads.erase(key);
    if (blob.size() != total || !ycBlobValid(blob.data(), blob.size(), kind, blobNo, done.ext))
        return answer(0);
    // Stored under a name of the server's own making.
    char name[64];
    // Built from numbers alone: location 0x12345 and blob 7 give blob-00012345-7.bin. The longest
    // result is 28 characters, well inside the buffer.
    snprintf(name, sizeof name, "blob-%08x-%u.bin", location, blobNo);
    if (s_WriteFile(m_folder, name, blob) != 0)
        return answer(0);
    m_sites[location].blobFiles.push_back(name);
    if (kind == 1)
        m_logos.push_back(Logo{s.member, blobNo, done.ext});
    answer(1);
}

void ypAppServer::publish(ypConn &conn, const ypFrame &f)
{
    Session &s = m_sessions[&conn];
    ypRec q(f.msgId, f.record);
    uint32_t serial = q.u(0);
    bool member = s.state == 2;
    switch (f.msgId) {
    case 140:
        // The counter advances for members only; others are told 0.
        reply(conn, &f, 141, ypRec(141).set(0, serial).set(1, member ? m_nextBlob++ : 0).bytes());
        return;
    case 128:
        // Links collect under the location until message 136 completes it; the blobs for it are
        // gathered in the same entry.
        if (member)
            m_sites[q.u(1)].urls.push_back(q.s(5));
        reply(conn, &f, 129, ypRec(129).set(0, serial).set(2, member ? 1 : 0).bytes());
        return;
    case 136: {
        // The site is complete: its blobs become the next update stream, its links locatable.
        auto it = m_sites.find(q.u(3));
        // A site with links but no stored blob is not complete and is answered with 0.
        bool ok = member && it != m_sites.end() && !it->second.blobFiles.empty();
        if (ok) {
            // The files are joined in the order they were stored, behind streams not yet taken.
            // One that cannot be read adds no bytes.
            for (const std::string &name : it->second.blobFiles) {
                ypBytes b = s_ReadFile(m_folder + "/" + name);
                m_published.insert(m_published.end(), b.begin(), b.end());
            }
            for (const std::string &url : it->second.urls) {
                ypLocation l;
                // A negative height asks the client to stop short of the site and face it.
                l.x = q.f(4), l.y = q.f(5), l.z = -S_SITE_STANDOFF, l.url = url;
                m_world.locations.push_back(l);
            }
            // The member's list now shows the property under the site as published.
            for (ypProperty &p : m_world.properties)
                if (p.location == q.u(3))
                    p.flags |= 0x10;
            // Erased last, as the loops above read it. A second completion of the same location
            // then needs new blobs.
            m_sites.erase(it);
        }
        reply(conn, &f, 137, ypRec(137).set(0, serial).set(2, ok ? 1 : 0).bytes());
        return;
    }
    case 138: {
        // The member's logos are the image blobs it has stored.
        std::vector<std::pair<uint32_t, std::string>> logos;
        for (const Logo &l : m_logos)
            if (l.member == s.member)
                logos.push_back({l.blobNo, l.ext});
        // With no logos the reply holds the serial alone; otherwise each logo has its own record
        // with the total in field 5.
        if (!member || logos.empty()) {
            reply(conn, &f, 139, ypRec(139).set(0, serial).bytes());
            return;
        }
        for (auto &l : logos)
            reply(conn, &f, 139,
                  ypRec(139).set(0, serial).set(2, l.first).sets(3, l.second).set(5, (uint32_t)logos.size()).bytes());
        return;
    }
    }
}

// ---- locating ----

// An address as the locator compares it: without case, trailing slashes or an http/https scheme,
// so that a typed "library.example.com" finds "http://library.example.com/" and an https site.
static std::string s_UrlKey(std::string url)
{
    // Trailing slashes go first, then case, so that a scheme typed in capitals is still recognised
    // below. Slashes inside the address stay.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    url = s_Lower(url);
    for (const char *scheme : {"http://", "https://"})
        if (url.compare(0, strlen(scheme), scheme) == 0)
            return url.substr(strlen(scheme));
    return url;
}

void ypAppServer::find(ypConn &conn, const ypFrame &f)
{
    ypRec q(f.msgId, f.record);
    if (f.msgId == 169) {
        ypRec a(170);
        // Field 4 starts at 1, not found, and becomes 0 on a match. Fields 1 and 2 of the request
        // come back in 3 and 5 either way.
        a.set(3, q.u(1)).set(4, 1).set(5, q.u(2));
        // The first match in the list wins; published sites are added at its end.
        for (const ypLocation &l : m_world.locations)
            if (s_UrlKey(l.url) == s_UrlKey(q.s(0))) {
                a.setd(0, l.x).setd(1, l.y).setd(2, l.z).set(4, 0);
                break;
            }
        reply(conn, &f, 170, a.bytes());
        return;
    }
    ypBytes ids;
    // The word is put in lower case before the lookup, so the world's keywords must be stored that
    // way to be found. An unknown word gets an empty list as its answer.
    auto it = m_world.keywords.find(s_Lower(q.s(0)));
    if (it != m_world.keywords.end())
        for (size_t i = 0; i < it->second.size() && i < 1000; i++)
            ybAppendU32(ids, it->second[i]);
    reply(conn, &f, 172, ypRec(172).setr(0, ids).bytes());
}
