// The App Server. Requests act on the member logged in on the connection they came on, never on
// a member id or name the record claims; relayed records carry the sender's logged-in name.
// Password checks run on the hashing workers; their answers come back by connection id, so a
// connection that went meanwhile is simply not answered.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/net/plnet.h"
#include "platform/net/plserve.h"
#include "runtime/net/ycblob.h"
#include "runtime/net/ycrelay.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "server/svbus.h"
#include "server/svinstance.h"
#include "server/svpass.h"
#include "server/svrec.h"
#include "server/svserver.h"
#include "server/svservices.h"

#define S_ONLINE 0x80000000u
#define S_SESSION 0x40000000u      // friend-list answer: the friend heard of the user's arrival
#define S_NOT_FOUND 0x00100000u    // friend-list answer: no user of that name
#define S_REASON_CHANGE 17
#define S_ANON_BASE 0x80000000u    // anonymous accounts are numbered from here
#define S_HELD_MAX 100             // held messages kept per member
#define S_FRIENDS_MAX 200          // friends a personality may list
#define S_BLOB_MAX (10u << 20)     // largest blob a member may publish
#define S_SITE_FILES_MAX 64        // files of one site
#define S_UPLOAD_MAX (24u << 20)   // bytes a connection may hold in unfinished uploads
#define S_USAGE_MAX 1000           // usage reports kept from one connection
#define S_REGISTER_MAX 3           // registrations from one connection
#define S_ALLOWANCE 12000u         // the resources a property may use, as the client counts them
#define S_UNIT_LEASED 0x2000u
#define S_UNIT_CLOSED 0x4000u

// Account record offsets (the layout of reply 59 after its result word).
#define S_ACCT_EMAIL 336
#define S_ACCT_CARD_TYPE 404
#define S_ACCT_CARD_SHOWN 420
#define S_ACCT_CARD_EXPIRY 428

typedef struct {
    uint32_t location, blobNo, kind, total, count;
    std::string ext;
    std::map<uint32_t, std::string> packets;
    size_t bytes;
} s_upload_t;

typedef struct {
    int state;   // 0 none, 1 guest, 2 member, 3 a login being checked
    uint32_t member, personality;
    // The personality id of the login's answer: the client keeps it for the session and presents
    // it in its requests, while a switch changes only the current personality (and its name).
    uint32_t loginPersonality;
    std::string login, name;
    bool greeted;   // friends on line heard HELLO at login; the first list says so
    bool busy;      // a password check of a request is out: further requests of that kind wait
    std::map<std::string, s_upload_t> uploads;
    std::map<uint32_t, svSite_t> sites;   // sites being published, by location
    size_t uploadBytes;
    uint32_t usage, registrations;   // kept from this connection so far
} s_session_t;

static std::unordered_map<std::string, uint32_t> s_online;   // personality name key -> connection id

static svStore_t *s_St(void)
{
    return svServer.store;
}

static s_session_t *s_Sess(svConn_t *c)
{
    s_session_t *s = (s_session_t *)svConnData(c);
    if (!s) {
        s = new s_session_t();
        s->state = 0;
        s->member = s->personality = s->loginPersonality = 0;
        s->greeted = s->busy = false;
        s->uploadBytes = 0;
        s->usage = s->registrations = 0;
        svConnSetData(c, s);
    }
    return s;
}

static svConn_t *s_ConnOf(const std::string &name)
{
    auto it = s_online.find(svStoreKey(name));
    return it == s_online.end() ? nullptr : svConnById(it->second);
}

static std::string s_Host(svConn_t *c)
{
    char text[16];
    plNetAddrText(svConnPeer(c), text, sizeof text);
    return text;
}

static void s_Send(svConn_t *c, int id, const svRec &r, int route = 0)
{
    svNetSend(c, id, r.data(), route);
}

static bool s_HasSpace(const std::string &s)
{
    return s.find_first_of(" \t") != std::string::npos;
}

// A name the client can carry and show: 1 to 31 printable characters without blanks.
static bool s_NameOk(const std::string &s)
{
    if (s.empty() || s.size() >= SV_NAME_LEN)
        return false;
    for (unsigned char ch : s)
        if (ch < 0x21 || ch == 0x7f)
            return false;
    return true;
}

static bool s_EmailOk(const std::string &e)
{
    size_t at = e.rfind('@'), dot = e.rfind('.');
    return at != std::string::npos && at > 0 && dot != std::string::npos && dot + 1 < e.size() && dot != at + 1 &&
           !s_HasSpace(e);
}

static uint32_t s_Now(void)
{
    return (uint32_t)plClockWallSeconds();
}

// ---- members at other instances of a shared database ----

static bool s_Shared(void)
{
    return svInstanceSelf.id != 0;
}

// A personality logged in at another live instance: its row.
static bool s_Elsewhere(const std::string &name, svOnline_t *o)
{
    return s_Shared() && svStoreOnline(s_St(), name, plClockWallSeconds(), SV_INSTANCE_EXPIRY, o) == 1 &&
           o->instance != svInstanceSelf.id;
}

static void s_MarkOnline(svConn_t *c, const s_session_t *s)
{
    if (s_Shared() && svStorePutOnline(s_St(), svOnline_t{s->name, s->member, s->personality, svInstanceSelf.id, s_Host(c)}) != 0)
        ylLogWrite(1, "App Server: %s could not be marked on line in the shared database", s->name.c_str());
}

static void s_MarkOffline(const std::string &name)
{
    if (s_Shared())
        svStoreDropOnline(s_St(), name, svInstanceSelf.id);
}

// A record for a member wherever it is logged in, with the name stamped on it as its sender. At
// another instance it goes with the loop turn's other relays; `absent` runs (then) when the member
// is logged in nowhere else, or at once when it is not here on an instance of its own.
static void s_SendTo(const std::string &to, int msgId, const svRec &r, const std::string &sender, int route = 0,
                     std::function<void()> absent = nullptr)
{
    if (svConn_t *c = s_ConnOf(to)) {
        s_Send(c, msgId, r, route);
        return;
    }
    if (s_Shared())
        svBusRelay(s_St(), to, msgId, route, sender, r.data(), std::move(absent));
    else if (absent)
        absent();
}

// A record for every member logged in, here and at the other instances.
static void s_ToEveryone(int msgId, const svRec &r)
{
    svAppToEveryone(msgId, r.data());
    if (s_Shared())
        svBusSend(s_St(), 0, SV_BUS_EVERYONE, msgId, 0, "", "", r.data());
}

// ---- presence ----

static void s_Hello(const std::string &to, const std::string &from, const std::string &host)
{
    s_SendTo(to, 30, svRec(30).sets(0, to).sets(1, from).sets(2, host), from);
}

static std::vector<std::string> s_FriendNames(uint32_t personality)
{
    std::vector<uint32_t> ids;
    std::vector<std::string> out;
    svStoreFriendsOf(s_St(), personality, &ids);
    for (uint32_t id : ids) {
        svPersonality_t p;
        if (svStorePersonalityById(s_St(), id, &p) == 1)
            out.push_back(p.name);
    }
    return out;
}

// Ends the session on c; friends on line hear GOODBYE.
static void s_Logout(svConn_t *c, s_session_t *s)
{
    if (s->state == 2) {
        auto it = s_online.find(svStoreKey(s->name));
        if (it != s_online.end() && it->second == svConnId(c)) {
            s_online.erase(it);
            if (!svServer.stopping) {   // at the stop every member is told of in bulk (svAppLeavingAll)
                s_MarkOffline(s->name);
                for (const std::string &f : s_FriendNames(s->personality))
                    s_SendTo(f, 31, svRec(31).sets(0, f).sets(1, s->name).sets(2, "").set(3, 0), s->name);
            }
        }
    }
    s->state = 0;
    s->member = s->personality = s->loginPersonality = 0;
    s->login.clear();
    s->name.clear();
    s->greeted = false;
    s->uploads.clear();
    s->sites.clear();
    s->uploadBytes = 0;
}

static void s_Closed(svConn_t *c)
{
    s_session_t *s = (s_session_t *)svConnData(c);
    if (!s)
        return;
    s_Logout(c, s);
    delete s;
    svConnSetData(c, nullptr);
}

// ---- login ----

static void s_PutPersonality(svRec &r, int at, const svPersonality_t &p, const std::string &email)
{
    r.set(at, p.profile).set(at + 1, p.id).set(at + 2, p.avatar).set(at + 3, 0);
    r.sets(at + 4, p.description).sets(at + 5, p.name).sets(at + 6, "").sets(at + 7, email);
}

static void s_LoginResult(svConn_t *c, int code, int route)
{
    svRec a(79);
    a.set(3, (uint32_t)(256 + code) & 0xff);   // a login result byte: -82 travels as 174
    s_Send(c, 79, a, route);
}

static void s_LoginChecked(uint32_t connId, uint32_t memberId, uint32_t profile, int route, bool right)
{
    svConn_t *c = svConnById(connId);
    if (!c)
        return;
    s_session_t *s = s_Sess(c);
    s->state = 0;
    svMember_t m;
    if (svStoreMemberById(s_St(), memberId, &m) != 1)
        return s_LoginResult(c, -84, route);
    if (!right) {
        uint32_t failures = m.failures + 1;
        int64_t block = svPassBlockSeconds(failures);
        svStoreSetLoginFailures(s_St(), m.id, failures, block ? (int64_t)s_Now() + block : 0);
        if (block)
            ylLogWrite(2, "App Server: logins to member %u closed for %lld s after %u wrong passwords", m.id,
                       (long long)block, failures);
        return s_LoginResult(c, -82, route);
    }
    if (m.failures)
        svStoreSetLoginFailures(s_St(), m.id, 0, 0);
    std::vector<svPersonality_t> ps;
    svStorePersonalities(s_St(), m.id, &ps);
    if (ps.empty())
        return s_LoginResult(c, -81, route);
    const svPersonality_t *p = &ps[0];
    for (const svPersonality_t &x : ps)
        if (profile && x.profile == profile)
            p = &x;
    for (const svPersonality_t &x : ps)
        if (svConn_t *other = s_ConnOf(x.name))
            if (other != c)
                return s_LoginResult(c, -83, route);
    // Logged in at another live instance counts the same (an instance killed stops counting
    // once it has been silent too long).
    svOnline_t there;
    if (s_Shared()) {
        int rc = svStoreMemberOnline(s_St(), m.id, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &there);
        if (rc < 0)
            return s_LoginResult(c, -84, route);
        if (rc == 1 && there.instance != svInstanceSelf.id)
            return s_LoginResult(c, -83, route);
    }
    s_Logout(c, s);
    s->state = 2;
    s->member = m.id;
    s->personality = s->loginPersonality = p->id;
    s->login = m.login;
    s->name = p->name;
    s_online[svStoreKey(p->name)] = connId;
    s_MarkOnline(c, s);
    svRec a(79);
    a.set(0, m.id).set(1, p->id).set(2, m.leasing).set(6, 2);
    s_PutPersonality(a, 7, *p, m.email);
    s_Send(c, 79, a, route);
    ylLogWrite(3, "App Server: member %u logged in as %s", m.id, p->name.c_str());
    // Friends on line hear of the arrival; messages held for the member are delivered.
    std::string host = s_Host(c);
    for (const std::string &f : s_FriendNames(p->id))
        s_Hello(f, p->name, host);
    s->greeted = true;
    std::vector<svHeld_t> held;
    if (svStoreTakeHeld(s_St(), p->id, &held) == 0)
        for (const svHeld_t &h : held)
            s_Send(c, 29, svRec(29).sets(0, h.sender).set(1, h.sent).sets(2, h.text));
}

static void s_Login(svConn_t *c, s_session_t *s, const svRec &q, int route)
{
    if (s->state == 3)
        return;   // one check at a time
    std::string login = q.s(1), password = q.s(2);
    if (login.empty()) {   // guest: the account it sent (an anonymous one), or a new one
        s_Logout(c, s);
        uint32_t account = q.u(0);
        if (account < S_ANON_BASE) {
            uint32_t n = 0;
            if (svStoreNext(s_St(), "anonymous", 1, &n) != 0)
                return s_LoginResult(c, -84, route);
            account = S_ANON_BASE + n;
        }
        s->state = 1;
        s->member = account;
        svRec a(79);
        a.set(0, account).set(6, 1);
        s_Send(c, 79, a, route);
        return;
    }
    svMember_t m;
    int found = svStoreMemberByLogin(s_St(), login, &m);
    if (found < 0)
        return s_LoginResult(c, -84, route);   // the store failed: "Error attempting to log you in."
    if (found == 0)
        return s_LoginResult(c, -82, route);   // a login that does not exist reads as a wrong password
    if (m.blockedUntil > (int64_t)s_Now())
        return s_LoginResult(c, -82, route);   // closed for now: not even checked
    // A member logged in on this connection is logged out first, whatever the check says: its
    // name is free again at once, rather than held by a connection no longer logged in as it.
    s_Logout(c, s);
    s->state = 3;
    uint32_t id = svConnId(c), member = m.id, profile = q.u(4);
    svPassVerifyAsync(m.passHash, password,
                      [id, member, profile, route](bool right) { s_LoginChecked(id, member, profile, route, right); });
}

// ---- friends ----

static void s_FriendAnswer(svConn_t *c, uint32_t flags, uint32_t reason, const std::string &name, const std::string &host,
                           int route = 0)
{
    s_Send(c, 28, svRec(28).set(0, flags).set(1, reason).sets(2, name).sets(3, host), route);
}

// The personality id a request of the session's client carries: the current personality's, or
// the login's, which the client keeps across a switch.
static bool s_SessionsId(const s_session_t *s, uint32_t personality)
{
    return personality == s->personality || personality == s->loginPersonality;
}

static void s_FriendList(svConn_t *c, s_session_t *s, const svRec &q, int route)
{
    // Friends are listed only for the member logged in on the connection, asked for under its own
    // ids and name; anything else is answered as a server answers it: no user of the name asked.
    if (!q.ok() || s->state != 2 || q.u(0) != s->member || !s_SessionsId(s, q.u(1)) || svStoreKey(q.s(2)) != svStoreKey(s->name))
        return s_FriendAnswer(c, S_NOT_FOUND, 0, q.s(2), "", route);
    bool greeted = s->greeted;
    s->greeted = false;
    std::vector<std::pair<uint32_t, bool>> list;
    svStoreFriends(s_St(), s->personality, &list);
    std::string host;
    for (auto &f : list) {
        svPersonality_t p;
        if (svStorePersonalityById(s_St(), f.first, &p) != 1)
            continue;
        svConn_t *fc = f.second ? s_ConnOf(p.name) : nullptr;
        svOnline_t o;
        bool on = fc || (f.second && s_Elsewhere(p.name, &o));
        uint32_t flags = on ? S_ONLINE | (greeted ? S_SESSION : 0) : 0;
        s_FriendAnswer(c, flags, 0, p.name, fc ? s_Host(fc) : on ? o.host : "", route);
    }
    // Friends on line hear of the arrival again: their greeting to the login's HELLO may have come
    // before this list and was then dropped as coming from no friend.
    host = s_Host(c);
    for (const std::string &f : s_FriendNames(s->personality))
        s_Hello(f, s->name, host);
}

static void s_FriendChange(svConn_t *c, s_session_t *s, const svRec &q, int route)
{
    std::string name = q.s(0);
    if (s->state != 2 || name.empty())
        return;
    svPersonality_t p;
    bool found = svStorePersonalityByName(s_St(), name, &p) == 1;
    if (q.u(2) == 1) {
        if (!found || p.id == s->personality || svStoreFriendCount(s_St(), s->personality) >= S_FRIENDS_MAX)
            return s_FriendAnswer(c, S_NOT_FOUND, S_REASON_CHANGE, name, "", route);
        // A new friend is listed at once but shows off line until they add the user back; adding
        // back accepts, and the one who offered hears the new friend is on line.
        int accepted = 0;
        if (svStoreAddFriend(s_St(), s->personality, p.id, &accepted) != 0)
            return;
        svConn_t *fc = accepted ? s_ConnOf(p.name) : nullptr;
        svOnline_t o;
        bool on = fc || (accepted && s_Elsewhere(p.name, &o));
        s_FriendAnswer(c, on ? S_ONLINE : 0, S_REASON_CHANGE, p.name, fc ? s_Host(fc) : on ? o.host : "", route);
        if (on)
            s_Hello(p.name, s->name, s_Host(c));
    } else if (q.u(2) == 2 && found) {
        svStoreRemoveFriend(s_St(), s->personality, p.id);
    }
}

static void s_Relay(svConn_t *c, s_session_t *s, int msgId, svRec &r, int route)
{
    std::string to;
    int holdable = s->state == 2 ? ycRelayPrepare(msgId, &r, s->name, &to) : -1;
    if (holdable < 0)
        return;
    if (svConn_t *to_c = s_ConnOf(to)) {
        if (to_c != c)
            s_Send(to_c, msgId, r, route);
        return;
    }
    std::string from = s->name;
    s_SendTo(to, msgId, r, from, route, [to, msgId, r, from, route, holdable] {
        // Logged in here meanwhile (in the same turn), else instant messages to a member off line
        // wait for the next login.
        if (svConn_t *now = s_ConnOf(to)) {
            s_Send(now, msgId, r, route);
            return;
        }
        svPersonality_t p;
        if (holdable && svStorePersonalityByName(s_St(), to, &p) == 1 && svStoreHeldCount(s_St(), p.id) < S_HELD_MAX)
            svStoreHold(s_St(), p.id, from, r.u(6), ycRelayHeldText(r));
    });
}

static void s_CallingCard(svConn_t *c, s_session_t *s, const svRec &q, int route)
{
    svPersonality_t p;
    svMember_t m;
    if (s->state != 2 || svStorePersonalityByName(s_St(), q.s(0), &p) != 1 || svStoreMemberById(s_St(), p.member, &m) != 1)
        return;
    svRec card(35);
    card.sets(4, p.description).sets(5, p.name).sets(6, "").sets(7, m.email);
    s_Send(c, 35, card, route);
}

// ---- accounts ----

// Runs `then` with the result of checking a password against a hash, on the loop thread, if the
// connection is still there and the same member still logged in on it.
static void s_Check(svConn_t *c, s_session_t *s, const std::string &hash, const std::string &password,
                    std::function<void(svConn_t *, s_session_t *, bool)> then)
{
    s->busy = true;
    uint32_t id = svConnId(c), member = s->member;
    svPassVerifyAsync(hash, password, [id, member, then](bool ok) {
        svConn_t *c2 = svConnById(id);
        if (!c2)
            return;
        s_session_t *s2 = s_Sess(c2);
        s2->busy = false;
        if (s2->state == 2 && s2->member == member)
            then(c2, s2, ok);
    });
}

static void s_Result(svConn_t *c, int msgId, int code, int route)
{
    s_Send(c, msgId - 1, svRec(msgId - 1).seti(0, code), route);
}

// A password a member is given goes into the data folder's mail drop, one 0600 file per login, for
// the people who run the server to deliver; it is never logged.
static int s_Mail(const svMember_t &m, const std::string &password)
{
    std::string dir = svServer.dataDir + "/mail";
    if (plServePrivateDir(dir.c_str()) != 0)
        return -1;
    std::string text = "To: " + m.email + "\nSubject: your password\n\nlogin " + m.login + "\npassword " + password + "\n";
    std::string tmp;
    plFile_t f = plFileTempCreate(dir.c_str(), &tmp);
    if (f == PL_FILE_NONE)
        return -1;
    long n = plFileWrite(f, text.data(), text.size());
    plFileClose(f);
    if (n != (long)text.size() || plFileRename(tmp.c_str(), (dir + "/" + m.login + ".txt").c_str()) != 0) {
        plFileDelete(tmp.c_str());
        return -1;
    }
    return 0;
}

// The card fields of an account as the client is shown them: the type, the last digits and the
// expiry. The number itself is never kept.
static void s_ShowCard(std::string &acct, uint32_t type, const std::string &number, const std::string &expiry)
{
    std::string digits;
    for (char ch : number)
        if (ch >= '0' && ch <= '9')
            digits += ch;
    std::string shown = "***" + digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
    std::string exp = expiry.size() == 6 ? expiry.substr(4, 2) + "/" + expiry.substr(0, 4) : "";
    uint8_t *a = (uint8_t *)&acct[0];
    ybPutU32(a + S_ACCT_CARD_TYPE, type);
    memset(a + S_ACCT_CARD_SHOWN, 0, 8);
    memcpy(a + S_ACCT_CARD_SHOWN, shown.data(), std::min<size_t>(shown.size(), 7));
    memset(a + S_ACCT_CARD_EXPIRY, 0, 8);
    memcpy(a + S_ACCT_CARD_EXPIRY, exp.data(), std::min<size_t>(exp.size(), 7));
}

static bool s_CardOk(const std::string &number)
{
    size_t digits = 0;
    for (char ch : number) {
        if (ch >= '0' && ch <= '9')
            digits++;
        else if (ch != ' ')
            return false;
    }
    return digits >= 12 && digits <= 19;
}

static bool s_ExpiryOk(const std::string &e)
{
    if (e.size() != 6 || e.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int month = atoi(e.substr(4).c_str());
    return month >= 1 && month <= 12;
}

static uint32_t s_CardType(const std::string &code)
{
    return code == "MASTERC" ? 1 : code == "AMEX" ? 2 : 0;
}

static void s_Register(svConn_t *c, const svRec &q, int route)
{
    std::string login = q.s(0), name = q.s(8);
    std::string acct((const char *)q.data() + q.size() - SV_ACCOUNT_LEN, SV_ACCOUNT_LEN);
    std::string email(acct.c_str() + S_ACCT_EMAIL, strnlen(acct.c_str() + S_ACCT_EMAIL, 64));
    svPersonality_t exists;
    svMember_t other;
    bool loginTaken = svStoreMemberByLogin(s_St(), login, &other) == 1;
    bool nameTaken = svStorePersonalityByName(s_St(), name, &exists) == 1;
    int code = login.empty() || name.empty()                     ? -37
               : !s_NameOk(login) || !s_NameOk(name)             ? -31
               : loginTaken && nameTaken                         ? -35
               : loginTaken                                      ? -34
               : nameTaken                                       ? -36
               : !s_EmailOk(email)                               ? -38
                                                                 : 0;
    svRec a(75);
    if (code != 0) {
        a.seti(1, code).sets(2, nameTaken ? name + "2" : "").sets(3, loginTaken ? login + "2" : "");
        return s_Send(c, 75, a, route);
    }
    std::string password = svPassNew();
    uint32_t id = svConnId(c), avatar = q.u(5);
    svPassHashAsync(password, [id, login, name, email, acct, avatar, password, route](const std::string &hash) {
        svConn_t *c2 = svConnById(id);
        svMember_t m;
        m.id = 0, m.login = login, m.email = email, m.passHash = hash, m.leasing = 0, m.demo = 0;
        svPersonality_t p;
        p.id = 0, p.profile = 1, p.avatar = avatar, p.name = name;
        int rc = hash.empty() ? -1 : svStoreAddMember(s_St(), &m, &p);
        if (rc == 0) {
            std::string account = acct;
            svStoreSetAccount(s_St(), m.id, account, false);
            if (s_Mail(m, password) != 0)
                ylLogWrite(1, "App Server: the password of new member %u could not be put in the mail drop", m.id);
            ylLogWrite(3, "App Server: member %u registered", m.id);
        }
        if (!c2)
            return;
        svRec r(75);
        r.set(0, rc == 0 ? m.id : 0).seti(1, rc == 0 ? 0 : rc == -34 || rc == -35 || rc == -36 ? rc : -1);
        s_Send(c2, 75, r, route);
    });
}

static void s_Account(svConn_t *c, s_session_t *s, int msgId, const svRec &q, int route)
{
    svMember_t m;
    if (s->state != 2 || svStoreMemberById(s_St(), s->member, &m) != 1)
        return s_Result(c, msgId, -85, route);
    if (s->busy)
        return s_Result(c, msgId, -30, route);
    std::string acct;
    if (q.size() >= SV_ACCOUNT_LEN && msgId != 60 && msgId != 64 && msgId != 66 && msgId != 68)
        acct.assign((const char *)q.data() + q.size() - SV_ACCOUNT_LEN, SV_ACCOUNT_LEN);
    switch (msgId) {
    case 68: {   // password change; an empty new password asks for a new one by mail
        std::string now = q.s(3);
        if (now.empty()) {
            std::string pw = svPassNew(), hash;
            if (svPassHash(pw, &hash) != 0 || svStoreSetPassword(s_St(), m.id, hash) != 0 || s_Mail(m, pw) != 0)
                return s_Result(c, msgId, -92, route);
            return s_Result(c, msgId, 0, route);
        }
        if (s_HasSpace(now))
            return s_Result(c, msgId, -31, route);
        return s_Check(c, s, m.passHash, q.s(2), [now, route](svConn_t *c2, s_session_t *s2, bool ok) {
            std::string hash;
            if (!ok)
                return s_Result(c2, 68, -91, route);
            if (svPassHash(now, &hash) != 0 || svStoreSetPassword(s_St(), s2->member, hash) != 0)
                return s_Result(c2, 68, -92, route);
            s_Result(c2, 68, 0, route);
        });
    }
    case 64: {
        std::string now = q.s(3);
        if (now.empty() || s_HasSpace(now))
            return s_Result(c, msgId, -89, route);
        return s_Check(c, s, m.secHash, q.s(2), [now, route](svConn_t *c2, s_session_t *s2, bool ok) {
            std::string hash;
            if (!ok)
                return s_Result(c2, 64, -88, route);
            if (svPassHash(now, &hash) != 0 || svStoreSetSecurity(s_St(), s2->member, hash) != 0)
                return s_Result(c2, 64, -1, route);
            s_Result(c2, 64, 0, route);
        });
    }
    case 66:
        return s_Check(c, s, m.secHash, q.s(2),
                       [route](svConn_t *c2, s_session_t *, bool ok) { s_Result(c2, 66, ok ? 0 : -88, route); });
    case 60: {
        std::string body = m.account.size() == SV_ACCOUNT_LEN ? m.account : std::string(SV_ACCOUNT_LEN, '\0');
        if (m.account.size() != SV_ACCOUNT_LEN)
            memcpy(&body[S_ACCT_EMAIL], m.email.data(), std::min<size_t>(m.email.size(), 63));
        svRec r(59);
        r.set(0, 0).setBytes(4, (const uint8_t *)body.data(), body.size());
        return s_Send(c, 59, r, route);
    }
    case 58: {
        // The card fields stay as the server last showed them; the rest is the member's to set.
        if (m.account.size() == SV_ACCOUNT_LEN)
            memcpy(&acct[S_ACCT_CARD_TYPE], m.account.data() + S_ACCT_CARD_TYPE, SV_ACCOUNT_LEN - S_ACCT_CARD_TYPE);
        std::string email(acct.c_str() + S_ACCT_EMAIL, strnlen(acct.c_str() + S_ACCT_EMAIL, 64));
        if (!s_EmailOk(email))
            return s_Result(c, msgId, -38, route);
        return s_Check(c, s, m.secHash, q.s(2), [acct, email, route](svConn_t *c2, s_session_t *s2, bool ok) {
            if (!ok)
                return s_Result(c2, 58, -87, route);
            svMember_t m2;
            if (svStoreMemberById(s_St(), s2->member, &m2) != 1 || svStoreSetAccount(s_St(), s2->member, acct, false) != 0)
                return s_Result(c2, 58, -1, route);
            // A new e-mail address gets a new password, mailed to it, as the client warns.
            if (svStoreKey(email) != svStoreKey(m2.email)) {
                std::string pw = svPassNew(), hash;
                m2.email = email;
                if (svPassHash(pw, &hash) != 0 || svStoreSetEmail(s_St(), m2.id, email, hash) != 0 || s_Mail(m2, pw) != 0)
                    return s_Result(c2, 58, -1, route);
            }
            s_Result(c2, 58, 0, route);
        });
    }
    case 56:
    case 54: {   // upgrade and card change: the card is checked and only its shown form kept
        int sec = msgId == 56 ? 2 : 3, code = sec + 1;
        std::string security = q.s(sec), card = q.s(sec + 2), expiry = q.s(sec + 3);
        if (!s_CardOk(card))
            return s_Result(c, msgId, -62, route);
        if (!s_ExpiryOk(expiry))
            return s_Result(c, msgId, -63, route);
        if (security.empty() || s_HasSpace(security))
            return s_Result(c, msgId, -87, route);
        s_ShowCard(acct, msgId == 54 ? q.u(2) : s_CardType(q.s(code)), card, expiry);
        std::fill(card.begin(), card.end(), '\0');
        auto store = [acct, msgId, security, route](svConn_t *c2, s_session_t *s2, bool ok) {
            if (!ok)
                return s_Result(c2, msgId, -87, route);
            svMember_t m2;
            if (svStoreMemberById(s_St(), s2->member, &m2) != 1)
                return s_Result(c2, msgId, -85, route);
            if (msgId == 56 && m2.secHash.empty()) {   // the upgrade chooses the security password
                std::string hash;
                if (svPassHash(security, &hash) != 0 || svStoreSetSecurity(s_St(), s2->member, hash) != 0)
                    return s_Result(c2, msgId, -1, route);
            }
            s_Result(c2, msgId, svStoreSetAccount(s_St(), s2->member, acct, msgId == 56) == 0 ? 0 : -1, route);
        };
        if (msgId == 56 && m.secHash.empty())
            return store(c, s, true);
        return s_Check(c, s, m.secHash, security, store);
    }
    }
}

// ---- personalities ----

static void s_Personality(svConn_t *c, s_session_t *s, int msgId, const svRec &q, int route)
{
    svMember_t m;
    bool in = s->state == 2 && svStoreMemberById(s_St(), s->member, &m) == 1;
    std::vector<svPersonality_t> ps;
    if (in)
        svStorePersonalities(s_St(), m.id, &ps);
    switch (msgId) {
    case 72: {
        svRec a(71);
        if (!in)
            return s_Send(c, 71, a.seti(1, -81), route);
        a.set(0, (uint32_t)ps.size()).set(1, 0);
        for (size_t i = 0; i < ps.size() && i < SV_PERSONALITIES_MAX; i++)
            s_PutPersonality(a, 2 + 8 * (int)i, ps[i], m.email);
        return s_Send(c, 71, a, route);
    }
    case 74: {
        svRec a(73);
        const svPersonality_t *p = nullptr;
        for (const svPersonality_t &x : ps)
            if (x.profile == q.u(2))
                p = &x;
        if (!p)
            return s_Send(c, 73, a.seti(0, in ? -95 : -85), route);
        if (svConn_t *other = s_ConnOf(p->name))
            if (other != c)
                return s_Send(c, 73, a.seti(0, -83), route);
        s_online.erase(svStoreKey(s->name));
        s_MarkOffline(s->name);
        s->personality = p->id;
        s->name = p->name;
        s_online[svStoreKey(p->name)] = svConnId(c);
        s_MarkOnline(c, s);
        a.set(0, 32);   // the success code the client reads the personality with
        s_PutPersonality(a, 1, *p, m.email);
        return s_Send(c, 73, a, route);
    }
    case 70: {   // create (entry 0) or edit (entries 1 to 5)
        svRec a(69);
        uint32_t entry = q.u(2);
        std::string name = q.s(8);
        auto answer = [&](int code, const std::string &suggest) { s_Send(c, 69, a.seti(0, code).sets(1, suggest), route); };
        if (!in)
            return answer(-85, "");
        if (name.empty())
            return answer(-37, "");
        if (!s_NameOk(name))
            return answer(-31, "");
        svPersonality_t p;
        if (entry == 0) {
            p.id = 0;
            p.member = m.id;
            p.profile = 0;
        } else if (entry <= ps.size()) {
            p = ps[entry - 1];
        } else {
            return answer(-96, "");
        }
        std::string oldName = p.name;
        p.avatar = q.u(5);
        p.description = q.s(7);
        p.name = name;
        int rc = svStoreSavePersonality(s_St(), &p);
        if (rc == -36)
            return answer(-36, name + "2");
        if (rc != 0)
            return answer(rc == -39 ? -39 : -1, "");
        if (p.id == s->personality) {
            s_online.erase(svStoreKey(oldName));
            s_MarkOffline(oldName);
            s->name = name;
            s_online[svStoreKey(name)] = svConnId(c);
            s_MarkOnline(c, s);
        }
        return answer(0, "");
    }
    case 62: {
        int code = !in ? -85 : -98;
        for (const svPersonality_t &x : ps)
            if (x.profile == q.u(2)) {
                code = x.id == s->personality ? -99 : svStoreDeletePersonality(s_St(), m.id, x.id) == 0 ? 0 : -1;
                break;
            }
        return s_Send(c, 61, svRec(61).seti(0, code), route);
    }
    }
}

// ---- leasing ----

static void s_Lease(svConn_t *c, s_session_t *s, int msgId, const svRec &q, int route)
{
    svMember_t m;
    bool in = s->state == 2 && svStoreMemberById(s_St(), s->member, &m) == 1;
    svTract_t t;
    switch (msgId) {
    case 115:
        return s_Send(c, 116, svRec(116).seti(1, in ? 1 : -4).set(2, 1).sets(3, "LS000001"), route);
    case 109: {
        svRec a(110);
        uint32_t code = q.u(1) & ~0xfffu;
        bool known = in && svStoreTract(s_St(), code, &t) == 1;
        if (!in) {
            a.seti(1, -4);
        } else {
            a.set(1, code).set(2, known ? t.kind : 0);
            for (int n = 0; n < 64; n++)
                a.set(6 + n, known ? t.units[n] : S_UNIT_CLOSED);
        }
        return s_Send(c, 110, a, route);
    }
    case 111: {
        uint32_t unit = q.u(3);
        bool known = in && svStoreTract(s_St(), unit & ~0xfffu, &t) == 1;
        int32_t price = !in ? -4
                        : (known && t.kind == 1 && !(t.units[(unit >> 6) & 63] & (S_UNIT_LEASED | S_UNIT_CLOSED)))
                            ? (int32_t)t.price
                            : -1;
        return s_Send(c, 112, svRec(112).set(0, q.u(0)).seti(1, price), route);
    }
    case 113: {
        uint32_t unit = q.u(3);
        bool known = svStoreTract(s_St(), unit & ~0xfffu, &t) == 1;
        std::string name = q.s(6);
        int32_t status = !in || !m.leasing ? -4 : 0;
        if (status == 0)
            status = svStoreLease(s_St(), unit, s->personality, name) == 0 ? 0 : -1;
        svRec a(114);
        a.set(1, unit).set(3, known ? t.price : 0).set(4, q.u(12)).seti(5, status);
        s_Send(c, 114, a, route);
        if (status == 0) {
            ylLogWrite(3, "App Server: unit %08x leased by member %u", unit, m.id);
            // Every client's overlay learns of the new lease.
            svRec note(119);
            note.set(1, unit).set(2, 1).sets(5, "Leased by " + s->name);
            s_ToEveryone(119, note);
        }
        return;
    }
    case 120: {
        uint32_t unit = q.u(1);
        bool known = svStoreTract(s_St(), unit & ~0xfffu, &t) == 1;
        return s_Send(c, 121, svRec(121).set(1, unit).set(2, known ? t.units[(unit >> 6) & 63] : S_UNIT_CLOSED), route);
    }
    case 126: {
        std::vector<svProperty_t> mine;
        if (in)
            svStoreMemberProperties(s_St(), m.id, &mine);
        if (mine.empty())
            return s_Send(c, 127, svRec(127).set(8, 1), route);
        for (const svProperty_t &p : mine) {
            svRec a(127);
            a.set(1, p.location).set(2, p.extent).sets(5, p.name).set(8, (uint32_t)mine.size()).set(9, S_ALLOWANCE).set(10, p.flags);
            s_Send(c, 127, a, route);
        }
        return;
    }
    }
}

// ---- publishing ----

// Only the holder of the lease publishes there: the property's owner is one of the member's
// personalities.
static bool s_Holds(s_session_t *s, uint32_t location)
{
    svProperty_t p;
    svPersonality_t owner;
    return s->state == 2 && svStoreProperty(s_St(), location, &p) == 1 &&
           svStorePersonalityById(s_St(), p.owner, &owner) == 1 && owner.member == s->member;
}

static void s_BlobPacket(svConn_t *c, s_session_t *s, const svRec &q, int route)
{
    uint32_t serial = q.u(0), location = q.u(3), kind = q.u(4), blobNo = kind == 1 ? q.u(8) : 0;
    uint32_t total = q.u(9), packet = q.u(10), count = q.u(11);
    auto answer = [&](uint32_t result) { s_Send(c, 135, svRec(135).set(0, serial).set(1, blobNo).set(2, result), route); };
    std::string key = std::to_string(serial) + ":" + std::to_string(blobNo) + ":" + std::to_string(location);
    auto drop = [&]() {
        auto it = s->uploads.find(key);
        if (it != s->uploads.end()) {
            s->uploadBytes -= it->second.bytes;
            s->uploads.erase(it);
        }
    };
    if (!s_Holds(s, location) || total == 0 || total > S_BLOB_MAX || count == 0 || count > (total + 3999) / 4000 + 1 ||
        packet < 1 || packet > count) {
        drop();
        return answer(0);
    }
    s_upload_t &u = s->uploads[key];
    if (u.packets.empty())
        u.location = location, u.blobNo = blobNo, u.kind = kind, u.total = total, u.count = count, u.ext = q.s(7), u.bytes = 0;
    std::vector<uint8_t> data = q.r(12);
    if (u.total != total || u.count != count || u.kind != kind || u.packets.count(packet) ||
        s->uploadBytes + data.size() > S_UPLOAD_MAX || u.bytes + data.size() > total) {
        drop();
        return answer(0);
    }
    u.packets[packet] = std::string(data.begin(), data.end());
    u.bytes += data.size();
    s->uploadBytes += data.size();
    if (u.packets.size() < count)
        return;
    std::string blob;
    for (auto &p : u.packets)
        blob += p.second;
    s_upload_t done = u;
    drop();
    if (blob.size() != total || !ycBlobValid((const uint8_t *)blob.data(), blob.size(), kind, blobNo, done.ext))
        return answer(0);
    svSite_t &site = s->sites[location];
    if (site.files.size() >= S_SITE_FILES_MAX)
        return answer(0);
    site.location = location;
    site.member = s->member;
    site.files.push_back(svSiteFile_t{kind == 1 ? 1u : 2u, blobNo, done.ext, blob});
    s->uploadBytes += blob.size();
    answer(1);
}

static void s_Publish(svConn_t *c, s_session_t *s, int msgId, const svRec &q, int route)
{
    uint32_t serial = q.u(0);
    bool member = s->state == 2;
    switch (msgId) {
    case 140: {
        uint32_t blob = 0;
        if (member && svStoreNextBlob(s_St(), &blob) != 0)
            blob = 0;
        return s_Send(c, 141, svRec(141).set(0, serial).set(1, blob), route);
    }
    case 128: {
        uint32_t location = q.u(1);
        bool ok = s_Holds(s, location) && s->sites[location].urls.size() < S_SITE_FILES_MAX;
        if (ok) {
            s->sites[location].location = location;
            s->sites[location].urls.push_back(q.s(5));
        }
        return s_Send(c, 129, svRec(129).set(0, serial).set(2, ok ? 1 : 0), route);
    }
    case 136: {
        // The site is complete: stored whole in one transaction, then every client takes it.
        uint32_t location = q.u(3);
        auto it = s->sites.find(location);
        bool ok = s_Holds(s, location) && it != s->sites.end() && !it->second.files.empty();
        if (ok) {
            svSite_t site = it->second;
            site.member = s->member;
            site.x = q.f(4);
            site.y = q.f(5);
            uint32_t date = std::max(s_Now(), svStoreLastPublish(s_St()) + 1);
            ok = svStorePublish(s_St(), site, date) == 0;
            if (ok) {
                ylLogWrite(3, "App Server: site %08x published by member %u (%u files)", location, s->member,
                           (unsigned)site.files.size());
                svBusPublished(s_St());
            }
        }
        if (it != s->sites.end()) {
            for (const svSiteFile_t &f : it->second.files)
                s->uploadBytes -= std::min(s->uploadBytes, f.bytes.size());
            s->sites.erase(it);
        }
        return s_Send(c, 137, svRec(137).set(0, serial).set(2, ok ? 1 : 0), route);
    }
    case 138: {
        std::vector<std::pair<uint32_t, std::string>> logos;
        if (member)
            svStoreLogos(s_St(), s->member, &logos);
        if (logos.empty())
            return s_Send(c, 139, svRec(139).set(0, serial), route);
        for (auto &l : logos)
            s_Send(c, 139, svRec(139).set(0, serial).set(2, l.first).sets(3, l.second).set(5, (uint32_t)logos.size()), route);
        return;
    }
    }
}

// ---- locating ----

static void s_Find(svConn_t *c, int msgId, const svRec &q, int route)
{
    if (msgId == 169) {
        svRec a(170);
        a.set(3, q.u(1)).set(4, 1).set(5, q.u(2));
        svLocation_t l;
        bool found = svStoreLocate(s_St(), q.s(0), &l) == 1;
        if (found)
            a.setd(0, l.x).setd(1, l.y).setd(2, l.z).set(4, 0);
        s_Send(c, 170, a, route);
        // The located site's logo stands out when the client gets there.
        if (found && l.site)
            s_Send(c, 117, svRec(117).set(1, l.site));
        return;
    }
    std::vector<uint32_t> ids;
    svStoreKeyword(s_St(), q.s(0), &ids);
    std::vector<uint8_t> bytes;
    for (uint32_t id : ids)
        ybAppendU32(bytes, id);
    s_Send(c, 172, svRec(172).setr(0, bytes.data(), bytes.size()), route);
}

// ---- the room list and the chat server ----

typedef struct {
    svConn_t *c;
    int route;
} s_rowctx_t;

static void s_Row(void *ctx, const uint8_t *record)
{
    s_rowctx_t *r = (s_rowctx_t *)ctx;
    svNetSend(r->c, 22, record, r->route);
}

static std::string s_ChatAddress(svConn_t *c)
{
    char host[16];
    plNetAddrText(svConnLocal(c), host, sizeof host);
    return std::string(host) + ":" + std::to_string(svServer.chatPort);
}

// ---- dispatch ----

static void s_Frame(svConn_t *c, int msgId, int route, const uint8_t *record, int len)
{
    s_session_t *s = s_Sess(c);
    svRec q(msgId, record, len);
    if (!q.ok())
        return;
    switch (msgId) {
    case 80:
        return s_Login(c, s, q, route);
    case 78: {
        bool in = s->state == 1 || s->state == 2;
        s_Logout(c, s);
        return s_Send(c, 77, svRec(77).set(0, 0).seti(1, in ? 0 : -85), route);
    }
    case 16:
        return s_FriendList(c, s, q, route);
    case 17:
        return s_FriendChange(c, s, q, route);
    case 15:
        return s_CallingCard(c, s, q, route);
    case 18:
    case 21:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 36: {
        svRec r = q;
        return s_Relay(c, s, msgId, r, route);
    }
    case 10: {
        s_rowctx_t ctx = {c, route};
        return svChatRooms(&ctx, s_Row, s_ChatAddress(c));
    }
    case 11: {   // the chat server of the instance that hosts the room (this one on its own database)
        std::string host = svInstanceChatAddress(svChatRoomKey(q.s(0)), s_ChatAddress(c), plClockWallSeconds());
        return s_Send(c, 12, svRec(12).set(0, 0).sets(1, q.s(0)).sets(2, host), route);
    }
    case 40:   // this server offers no client update
        return s_Send(c, 41, svRec(41).set(0, 0).seti(1, 0).set(2, 0).sets(3, ""), route);
    case 42:
        return s_Send(c, 43, svRec(43).set(0, 0).sets(1, ""), route);
    case 107:
        return;
    case 108:
        if ((s->state == 1 || s->state == 2) && s->usage < S_USAGE_MAX) {
            s->usage++;
            svStoreUsage(s_St(), s->member, q.u(1), q.u(0), q.u(2));
        }
        return;
    case 76:
        if (++s->registrations > S_REGISTER_MAX)
            return s_Send(c, 75, svRec(75).seti(1, -1), route);
        return s_Register(c, q, route);
    case 54:
    case 56:
    case 58:
    case 60:
    case 64:
    case 66:
    case 68:
        return s_Account(c, s, msgId, q, route);
    case 62:
    case 70:
    case 72:
    case 74:
        return s_Personality(c, s, msgId, q, route);
    case 109:
    case 111:
    case 113:
    case 115:
    case 120:
    case 126:
        return s_Lease(c, s, msgId, q, route);
    case 128:
    case 136:
    case 138:
    case 140:
        return s_Publish(c, s, msgId, q, route);
    case 134:
        return s_BlobPacket(c, s, q, route);
    case 169:
    case 171:
        return s_Find(c, msgId, q, route);
    default:
        return;
    }
}

bool svAppIsLoggedIn(const std::string &name, uint32_t member, uint32_t personality)
{
    svConn_t *c = s_ConnOf(name);
    s_session_t *s = c ? (s_session_t *)svConnData(c) : nullptr;
    if (s)
        return s->state == 2 && s->member == member && s_SessionsId(s, personality) &&
               svStoreKey(s->name) == svStoreKey(name);
    // A room's host is not always where its members logged in; there the id the client presents
    // (after a switch, the login's) is one of the member's own personalities.
    svOnline_t o;
    if (!s_Elsewhere(name, &o) || o.member != member)
        return false;
    svPersonality_t p;
    return o.personality == personality || (svStorePersonalityById(s_St(), personality, &p) == 1 && p.member == member);
}

void svAppDeliver(const std::string &to, int msgId, int route, const std::string &sender, const uint8_t *record)
{
    svRec r(msgId, record, (int)svFormatSize(msgId));
    std::string named;
    int holdable = ycRelayPrepare(msgId, &r, sender, &named);
    if (holdable < 0 || svStoreKey(named) != svStoreKey(to))
        return;
    if (svConn_t *c = s_ConnOf(to))
        return s_Send(c, msgId, r, route);
    // Gone since the other instance looked: an instant message waits as if sent to one off line.
    svPersonality_t p;
    if (holdable && svStorePersonalityByName(s_St(), to, &p) == 1 && svStoreHeldCount(s_St(), p.id) < S_HELD_MAX)
        svStoreHold(s_St(), p.id, sender, r.u(6), ycRelayHeldText(r));
}

void svAppToEveryone(int msgId, const uint8_t *record)
{
    for (auto &kv : s_online)
        if (svConn_t *oc = svConnById(kv.second))
            svNetSend(oc, msgId, record);
}

void svAppOnlineAgain(void)
{
    for (auto &kv : s_online)
        if (svConn_t *oc = svConnById(kv.second))
            if (s_session_t *s = (s_session_t *)svConnData(oc))
                if (s->state == 2) {
                    s_MarkOnline(oc, s);
                    // Held while the others did not see it on line: it need not wait for a login.
                    std::vector<svHeld_t> held;
                    if (svStoreTakeHeld(s_St(), s->personality, &held) == 0)
                        for (const svHeld_t &h : held)
                            s_Send(oc, 29, svRec(29).sets(0, h.sender).set(1, h.sent).sets(2, h.text));
                }
}

void svAppLeavingAll(void)
{
    if (!s_Shared() || s_online.empty())
        return;
    std::vector<std::pair<std::string, svOnline_t>> pairs;
    if (svStoreFriendsElsewhere(s_St(), svInstanceSelf.id, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &pairs) != 0)
        return;
    // Off line first, so that what the friends send on hearing it is held rather than sent here.
    svStoreClearOnline(s_St(), svInstanceSelf.id);
    for (const auto &p : pairs) {
        const std::string &from = p.first, &to = p.second.name;
        svRec bye = svRec(31).sets(0, to).sets(1, from).sets(2, "").set(3, 0);
        svBusSend(s_St(), p.second.instance, SV_BUS_RELAY, 31, 0, to, from, bye.data());
    }
}

uint32_t svAppMembersOnline(void)
{
    return (uint32_t)s_online.size();
}

void svAppReset(void)
{
    s_online.clear();
}

// Publishing sends many packets in a burst: the App Server allows a generous rate.
const svService_t svAppService = {"App Server", s_Frame, s_Closed, 400, 3000, 4u << 20};
