// The server's stored state over a database engine (svdb.h): members and their personalities,
// friends, held messages, tracts and leased properties, published sites with their files,
// locations and keywords, logos, the world's menus, usage reports and counters. The schema is
// versioned: opening a store applies every migration it lacks, each in one transaction. Every
// change below is one transaction; a crash at any point leaves the state before or after it.
// Passwords arrive here only as hashes (svpass.h); card numbers never do.
//
//     svStore_t *st = svStoreOpen("data/yaroserver.db", &why);
//     svMember_t m;
//     if (svStoreMemberByLogin(st, "ann", &m) == 1) ...
//     svStoreClose(st);
//
// Look-ups give 1 found, 0 not found; changes give 0 or a negative code; -1 is a database fault.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "server/store/svdb.h"

#define SV_SCHEMA_VERSION 3
#define SV_ACCOUNT_LEN 448
#define SV_NAME_LEN 32        // personality names and logins travel in c32 fields
#define SV_PERSONALITIES_MAX 5

typedef struct svStore_s svStore_t;

typedef struct {
    uint32_t id;
    std::string login, email, passHash, secHash;
    uint32_t leasing, demo;
    std::string account;   // SV_ACCOUNT_LEN bytes once set, else empty
    uint32_t failures;     // wrong passwords in a row
    int64_t blockedUntil;  // wall seconds before which a login is not checked
} svMember_t;

typedef struct {
    uint32_t id, member, profile, avatar;
    std::string name, description;
} svPersonality_t;

typedef struct {
    uint32_t code, kind, price;
    uint32_t units[64];
} svTract_t;

typedef struct {
    uint32_t location, extent, flags, owner;   // owner: personality id
    std::string name;
} svProperty_t;

typedef struct {
    uint32_t kind, blobNo;   // kind 1 a logo image, 2 the site file
    std::string ext;
    std::string bytes;       // one stream record: u16 type, u8 name length, name, u32 length, data
} svSiteFile_t;

typedef struct {
    uint32_t location, member;
    float x, y;
    std::vector<std::string> urls;
    std::vector<svSiteFile_t> files;
} svSite_t;

typedef struct {
    uint32_t id;
    std::string sender, text;
    uint32_t sent;
} svHeld_t;

typedef struct {
    double x, y, z;
    std::string url;
    uint32_t site;   // the published site's location, 0 for a place of the world's own
} svLocation_t;

// One server process over a shared database: where clients reach it, and when it last said it
// was alive (wall seconds).
typedef struct {
    uint32_t id;
    std::string address;   // dotted IPv4
    uint16_t appPort, chatPort, updtPort;
    int64_t started, heartbeat;
} svInstance_t;

// A personality logged in at an instance of a shared database, and the address its client came from.
typedef struct {
    std::string name;
    uint32_t member, personality, instance;
    std::string host;
} svOnline_t;

// A chat room as its host instance shows it to the others' room lists.
typedef struct {
    std::string key;
    uint32_t instance;
    std::string display, topic;
    uint32_t members, number, flags;
    std::string chat;   // the host's chat server, "address:port" (read only)
} svRoomRow_t;

struct svStore_s {
    svDb_t *db;
    // Tests: called before every statement of a change; a nonzero answer fails it there.
    int (*faultHook)(const char *step);
};

svStore_t *svStoreOpen(const char *path, std::string *why);
void svStoreClose(svStore_t *st);
int svStoreSchemaVersion(svStore_t *st);

// ---- members ----
int svStoreMemberByLogin(svStore_t *st, const std::string &login, svMember_t *out);
int svStoreMemberById(svStore_t *st, uint32_t id, svMember_t *out);
// A member with its first personality. 0 and the new ids; -34 login taken, -36 name taken.
int svStoreAddMember(svStore_t *st, svMember_t *m, svPersonality_t *p);
int svStoreSetPassword(svStore_t *st, uint32_t member, const std::string &hash);
int svStoreSetSecurity(svStore_t *st, uint32_t member, const std::string &hash);
int svStoreSetAccount(svStore_t *st, uint32_t member, const std::string &account, bool leasing);
// A new e-mail address with the password that goes to it, in one transaction.
int svStoreSetEmail(svStore_t *st, uint32_t member, const std::string &email, const std::string &passHash);
int svStoreSetLoginFailures(svStore_t *st, uint32_t member, uint32_t failures, int64_t blockedUntil);
int svStoreMemberCount(svStore_t *st, uint32_t *members, uint32_t *demo);

// ---- personalities ----
int svStorePersonalities(svStore_t *st, uint32_t member, std::vector<svPersonality_t> *out);
// By name, case-blind.
int svStorePersonalityByName(svStore_t *st, const std::string &name, svPersonality_t *out);
int svStorePersonalityById(svStore_t *st, uint32_t id, svPersonality_t *out);
// Creates (p->id 0) or edits. 0; -36 the name is taken; -39 five exist already.
int svStoreSavePersonality(svStore_t *st, svPersonality_t *p);
int svStoreDeletePersonality(svStore_t *st, uint32_t member, uint32_t id);

// ---- friends (by personality id; an offer is one way until the other adds back) ----
// 1 when a was already listed by b (this completes the pair), 0 when it is a new offer.
int svStoreAddFriend(svStore_t *st, uint32_t a, uint32_t b, int *accepted);
int svStoreRemoveFriend(svStore_t *st, uint32_t a, uint32_t b);
// The personalities a lists (accepted: both ways, or only offered by a).
int svStoreFriends(svStore_t *st, uint32_t a, std::vector<std::pair<uint32_t, bool>> *out);
// The personalities that list a, accepted both ways.
int svStoreFriendsOf(svStore_t *st, uint32_t a, std::vector<uint32_t> *out);
int svStoreFriendCount(svStore_t *st, uint32_t a);

// ---- held messages ----
int svStoreHold(svStore_t *st, uint32_t recipient, const std::string &sender, uint32_t sent, const std::string &text);
int svStoreHeldCount(svStore_t *st, uint32_t recipient);
// Takes (and deletes) a recipient's held messages in order.
int svStoreTakeHeld(svStore_t *st, uint32_t recipient, std::vector<svHeld_t> *out);

// ---- tracts and leases ----
int svStoreTract(svStore_t *st, uint32_t code, svTract_t *out);
int svStorePutTract(svStore_t *st, const svTract_t &t);
// The lease of a unit: marks the unit leased and adds the property, in one transaction.
// 0; -1 a fault; -2 the unit is not for lease or leased already.
int svStoreLease(svStore_t *st, uint32_t unit, uint32_t owner, const std::string &name);
int svStoreProperties(svStore_t *st, uint32_t owner, std::vector<svProperty_t> *out);
int svStoreMemberProperties(svStore_t *st, uint32_t member, std::vector<svProperty_t> *out);
int svStoreProperty(svStore_t *st, uint32_t location, svProperty_t *out);
int svStorePutProperty(svStore_t *st, const svProperty_t &p);

// ---- publishing ----
// A new blob number (never given twice).
int svStoreNextBlob(svStore_t *st, uint32_t *out);
// Stores a published site whole (files, addresses, its logos, the property marked published),
// replacing what was published there before, dated `date`. One transaction.
int svStorePublish(svStore_t *st, const svSite_t &site, uint32_t date);
// The stream of the sites of an area (the top byte of their location) published after `since`:
// the files in order, and the newest date (0 when none).
int svStoreAreaStream(svStore_t *st, uint32_t area, uint32_t since, std::string *stream, uint32_t *date);
int svStoreLogos(svStore_t *st, uint32_t member, std::vector<std::pair<uint32_t, std::string>> *out);
int svStoreSiteCount(svStore_t *st, uint32_t *sites);
// The newest publish date, 0 when nothing was published.
uint32_t svStoreLastPublish(svStore_t *st);

// ---- locating, keywords, menus ----
int svStoreLocate(svStore_t *st, const std::string &url, svLocation_t *out);
int svStorePutLocation(svStore_t *st, const svLocation_t &l);
int svStoreKeyword(svStore_t *st, const std::string &word, std::vector<uint32_t> *out);
int svStorePutKeyword(svStore_t *st, const std::string &word, uint32_t location);
int svStoreMenu(svStore_t *st, const std::string &name, std::string *bytes);
int svStorePutMenu(svStore_t *st, const std::string &name, const std::string &bytes);
// The readable name of an area room key ("30000"), "" when none.
int svStoreAreaName(svStore_t *st, const std::string &key, std::string *name);
int svStorePutAreaName(svStore_t *st, const std::string &key, const std::string &name);
int svStoreAreaKeyOf(svStore_t *st, const std::string &name, std::string *key);

// ---- usage and counters ----
int svStoreUsage(svStore_t *st, uint32_t account, uint32_t kind, uint32_t value, uint32_t time);
// A counter's next value (first: start).
int svStoreNext(svStore_t *st, const char *name, uint32_t start, uint32_t *out);
int svStoreGetMeta(svStore_t *st, const char *key, std::string *value);
int svStorePutMeta(svStore_t *st, const char *key, const std::string &value);
// A value set once: `proposed` when the key has none yet, else the one it has (whoever set it
// first, when several set it at once). 0 and *value, or -1.
int svStoreMetaOnce(svStore_t *st, const char *key, const std::string &proposed, std::string *value);

// Lower case, for names that compare without case.
std::string svStoreKey(const std::string &name);
// A site address as the locator compares it: no case, trailing slashes or http/https scheme.
std::string svStoreUrlKey(std::string url);

// ---- instances ----
// Registers an instance (a row of its own; one started again at the same address and App port
// takes the old row over) and fills in->id. 0 or -1.
int svStoreRegisterInstance(svStore_t *st, svInstance_t *in, int64_t now);
// 0; -2 when the row is gone (expired by another instance: register again); -1 a fault.
int svStoreHeartbeat(svStore_t *st, uint32_t id, int64_t now);
int svStoreUnregisterInstance(svStore_t *st, uint32_t id);
// Removes the instances silent for longer than expiry seconds: how many, or -1.
int svStoreExpireInstances(svStore_t *st, int64_t now, int64_t expiry);
// The instances heard from within expiry seconds, by id. 0 or -1.
int svStoreLiveInstances(svStore_t *st, int64_t now, int64_t expiry, std::vector<svInstance_t> *out);

// ---- members on line at the instances of a shared database ----
// Marks a personality on line at an instance (replacing where it was). 0 or -1.
int svStorePutOnline(svStore_t *st, const svOnline_t &o);
// Off line, when that instance holds it (a later login elsewhere is left alone).
int svStoreDropOnline(svStore_t *st, const std::string &name, uint32_t instance);
// Every personality and room an instance held (at its start: what a killed run left).
int svStoreClearOnline(svStore_t *st, uint32_t instance);
// For an instance's stop at once: each friend (both ways) of a personality on line at that
// instance who is on line at another live one, with the name of the friend it has there. 0 or -1.
int svStoreFriendsElsewhere(svStore_t *st, uint32_t instance, int64_t now, int64_t expiry,
                            std::vector<std::pair<std::string, svOnline_t>> *out);
// A personality by name (without case), or any personality of a member, on line at an instance
// heard from within expiry seconds: 1 found, 0 not, -1.
int svStoreOnline(svStore_t *st, const std::string &name, int64_t now, int64_t expiry, svOnline_t *out);
int svStoreMemberOnline(svStore_t *st, uint32_t member, int64_t now, int64_t expiry, svOnline_t *out);
// Notifications for personalities on line at another live instance than `self`, each sent in the
// one statement that finds where they are, in their order, on the channel `channelPrefix` followed
// by that instance's id (a shared database only: the engine's notifications). names[k] gets
// payloads[k]; (*instanceOf)[k] is the instance it went to, 0 when the personality is on line at
// no other live instance. 0 or -1 (nothing sent).
int svStoreNotifyOnline(svStore_t *st, const std::vector<std::string> &names, const std::vector<std::string> &payloads,
                        int64_t now, int64_t expiry, uint32_t self, const std::string &channelPrefix,
                        std::vector<uint32_t> *instanceOf);
// A notification's body too large to travel whole, kept for one instance: its id. 0 or -1.
int svStorePutNote(svStore_t *st, uint32_t instance, const std::string &body, uint32_t *id);
// Takes (and deletes) it: 1, 0 when it is not there (or not that instance's), -1.
int svStoreTakeNote(svStore_t *st, uint32_t instance, uint32_t id, std::string *body);
// A room its host holds (replacing what was there), and taken away when it empties.
int svStorePutRoom(svStore_t *st, const svRoomRow_t &r);
int svStoreDropRoom(svStore_t *st, const std::string &key, uint32_t instance);
// The rooms of the live instances but `except`, by key, with their hosts' chat servers. 0 or -1.
int svStoreRooms(svStore_t *st, int64_t now, int64_t expiry, uint32_t except, std::vector<svRoomRow_t> *out);
