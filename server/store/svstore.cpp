// The stored state: the schema and its migrations, and each change as one transaction.
#include "server/store/svstore.h"

#include <cstring>

#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Each migration takes the schema from version i to i + 1; they only ever grow at the end.
static const char *const s_migrations[] = {
    // 1: the first schema.
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE members (id INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE, email TEXT NOT NULL,"
    " pass_hash TEXT NOT NULL, sec_hash TEXT NOT NULL DEFAULT '', leasing INTEGER NOT NULL DEFAULT 0,"
    " demo INTEGER NOT NULL DEFAULT 0, account BLOB, failures INTEGER NOT NULL DEFAULT 0,"
    " blocked_until INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE personalities (id INTEGER PRIMARY KEY, member INTEGER NOT NULL REFERENCES members(id)"
    " ON DELETE CASCADE, profile INTEGER NOT NULL, avatar INTEGER NOT NULL, name TEXT NOT NULL,"
    " name_key TEXT NOT NULL UNIQUE, description TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX personalities_member ON personalities(member);"
    "CREATE TABLE friends (a INTEGER NOT NULL REFERENCES personalities(id) ON DELETE CASCADE,"
    " b INTEGER NOT NULL REFERENCES personalities(id) ON DELETE CASCADE, PRIMARY KEY (a, b));"
    "CREATE INDEX friends_b ON friends(b);"
    "CREATE TABLE held (id INTEGER PRIMARY KEY, recipient INTEGER NOT NULL REFERENCES personalities(id)"
    " ON DELETE CASCADE, sender TEXT NOT NULL, sent INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE INDEX held_recipient ON held(recipient);"
    "CREATE TABLE tracts (code INTEGER PRIMARY KEY, kind INTEGER NOT NULL, price INTEGER NOT NULL,"
    " units BLOB NOT NULL);"
    "CREATE TABLE properties (location INTEGER PRIMARY KEY, owner INTEGER NOT NULL REFERENCES"
    " personalities(id) ON DELETE CASCADE, extent INTEGER NOT NULL, flags INTEGER NOT NULL, name TEXT NOT NULL);"
    "CREATE INDEX properties_owner ON properties(owner);"
    "CREATE TABLE sites (location INTEGER PRIMARY KEY, member INTEGER NOT NULL, area INTEGER NOT NULL,"
    " date INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL);"
    "CREATE INDEX sites_area ON sites(area, date);"
    "CREATE TABLE site_files (location INTEGER NOT NULL REFERENCES sites(location) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, blob_no INTEGER NOT NULL, ext TEXT NOT NULL,"
    " bytes BLOB NOT NULL, PRIMARY KEY (location, seq));"
    "CREATE TABLE locations (url_key TEXT PRIMARY KEY, url TEXT NOT NULL, x REAL NOT NULL, y REAL NOT NULL,"
    " z REAL NOT NULL, site INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE keywords (word TEXT NOT NULL, location INTEGER NOT NULL, PRIMARY KEY (word, location));"
    "CREATE TABLE logos (blob_no INTEGER PRIMARY KEY, member INTEGER NOT NULL, location INTEGER NOT NULL,"
    " ext TEXT NOT NULL);"
    "CREATE INDEX logos_member ON logos(member);"
    "CREATE TABLE menus (name TEXT PRIMARY KEY, bytes BLOB NOT NULL);"
    "CREATE TABLE areas (key TEXT PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL);"
    "CREATE TABLE usage (id INTEGER PRIMARY KEY, account INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " value INTEGER NOT NULL, time INTEGER NOT NULL);",
    // 2: the instances serving one shared database, each known by where clients reach it.
    "CREATE TABLE instances (id INTEGER PRIMARY KEY, address TEXT NOT NULL, app_port INTEGER NOT NULL,"
    " chat_port INTEGER NOT NULL, updt_port INTEGER NOT NULL, started INTEGER NOT NULL,"
    " heartbeat INTEGER NOT NULL, UNIQUE (address, app_port));"
    "CREATE INDEX instances_heartbeat ON instances(heartbeat);",
    // 3: who is logged in at which instance, and the bodies of notifications too large to travel
    // whole (taken by the instance they are for).
    "CREATE TABLE online (name_key TEXT PRIMARY KEY, name TEXT NOT NULL, member INTEGER NOT NULL,"
    " personality INTEGER NOT NULL, instance INTEGER NOT NULL, host TEXT NOT NULL);"
    "CREATE INDEX online_member ON online(member);"
    "CREATE INDEX online_instance ON online(instance);"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, instance INTEGER NOT NULL, body BLOB NOT NULL);"
    "CREATE TABLE rooms (key TEXT PRIMARY KEY, instance INTEGER NOT NULL, display TEXT NOT NULL,"
    " topic TEXT NOT NULL, members INTEGER NOT NULL, number INTEGER NOT NULL, flags INTEGER NOT NULL);",
};

// The count is the schema version svStoreOpen brings a database to, so appending an entry to the
// array raises it with no other constant to edit.
#define S_MIGRATIONS ((int)(sizeof s_migrations / sizeof s_migrations[0]))

// Folds a name for comparison, byte by byte. Stored keys and looked-up keys both come from here,
// so a change to the folding would leave rows already stored under the old keys out of reach.
std::string svStoreKey(const std::string &name)
{
    std::string out = name;
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 are where
    // char is signed.
    for (char &c : out)
        c = (char)tolower((unsigned char)c);
    return out;
}

// Reduces an address to its lookup key: trailing slashes go, letters are lowered, and a leading
// http or https scheme is cut. "Host/Page//" becomes "host/page", so spellings that differ in
// these ways share one row in locations.
std::string svStoreUrlKey(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    // Lowering comes before the scheme test, because the prefixes below are in lower case and the
    // comparison is exact.
    url = svStoreKey(url);
    for (const char *scheme : {"http://", "https://"})
        if (url.compare(0, strlen(scheme), scheme) == 0)
            return url.substr(strlen(scheme));
    return url;
}

// True means go on. A hook that returns non-zero makes the named step count as failed, and the
// caller then ends its transaction without committing; with no hook the step passes.
static bool s_Step(svStore_t *st, const char *step)
{
    return !st->faultHook || st->faultHook(step) == 0;
}

// Runs the statements of one migration text, split at ';' (the texts hold no ';' elsewhere).
static int s_RunScript(svDb_t *db, const char *script)
{
    std::string all = script;
    size_t from = 0;
    while (from < all.size()) {
        // A last statement without ';' still runs: the end of the text then stands in for the
        // separator, and from moves past it and ends the loop.
        size_t end = all.find(';', from);
        if (end == std::string::npos)
            end = all.size();
        std::string one = all.substr(from, end - from);
        from = end + 1;
        if (one.find_first_not_of(" \n\t") == std::string::npos)
            continue;
        // Stops at the first statement that fails. Those already run are not undone here; that is
        // left to the transaction the caller has open.
        if (svDbRun(db, one.c_str()) != 0)
            return -1;
    }
    return 0;
}

int svStoreSchemaVersion(svStore_t *st)
{
    return st->db->engine->version(st->db);
}

// Opens the database and applies the migrations it lacks. The result is null when the database
// cannot be opened, migrated or read, or has a schema above S_MIGRATIONS; the connection is closed
// again in those cases.
svStore_t *svStoreOpen(const char *path, std::string *why)
{
    svDb_t *db = svDbOpen(path, why);
    if (!db)
        return nullptr;
    svStore_t *st = new svStore_t();
    st->db = db;
    st->faultHook = nullptr;
    int have = svStoreSchemaVersion(st);
    // Every migration has its own transaction. A database at version 0 runs entries 0, 1 and 2 in
    // turn; should entry 2 fail, it stays at version 2 and the next start resumes there.
    while (have >= 0 && have < S_MIGRATIONS) {
        if (svDbBegin(db) != 0) {
            have = -1;
            break;
        }
        // Another instance over the same database may have migrated while this one waited for
        // the write lock: what counts is the version inside the transaction.
        int now = svStoreSchemaVersion(st);
        if (now != have) {
            // Nothing has been written yet, so this only lets go of the transaction. The loop then
            // goes on from the version just read, and a failed read (-1) ends it.
            svDbEnd(db, true);
            have = now;
            continue;
        }
        bool ok = s_RunScript(db, s_migrations[have]) == 0;
        // The version is written in the same transaction as the migration's tables.
        ok = ok && db->engine->setVersion(db, have + 1) == 0;
        // A non-zero result covers both a failed step (ok is false) and a commit that did not go
        // through. The other transactions in this store read svDbEnd in the same way.
        if (svDbEnd(db, ok) != 0) {
            if (why)
                *why = "migration to schema " + std::to_string(have + 1) + " failed";
            svStoreClose(st);
            return nullptr;
        }
        ylLogWrite(3, "svStoreOpen: schema %d applied", have + 1);
        have++;
    }
    // A version equal to S_MIGRATIONS is the one accepted outcome. There is no way down from a
    // higher schema, so such a database is refused rather than used with statements that may not
    // fit it.
    if (have < 0 || have > S_MIGRATIONS) {
        if (why)
            *why = have < 0 ? "the schema version cannot be read"
                            : "the database has schema " + std::to_string(have) + ", newer than this program's " +
                                  std::to_string(S_MIGRATIONS);
        svStoreClose(st);
        return nullptr;
    }
    return st;
}

// The store owns its connection, so both go together. Null is accepted and does nothing.
void svStoreClose(svStore_t *st)
{
    if (!st)
        return;
    svDbClose(st->db);
    delete st;
}

// One row of a query: 1 with the row, 0 when there is none, -1 on a fault.
static int s_One(svStore_t *st, const char *sql, const std::vector<svDbValue_t> &args, std::vector<svDbValue_t> *row)
{
    // Runs outside any transaction of its own, so it can be called alone or between svDbBegin and
    // svDbEnd. Rows after the first are dropped, and *row is left as it was unless the result is
    // 1.
    svDbRows_t rows;
    if (svDbRun(st->db, sql, args, &rows) != 0)
        return -1;
    if (rows.empty())
        return 0;
    *row = std::move(rows[0]);
    return 1;
}

// The text of the first column of one row: 1, 0 when there is no row, -1 on a fault.
static int s_Text(svStore_t *st, const char *sql, const std::vector<svDbValue_t> &args, std::string *out)
{
    // Serves blob columns as well as text ones: svStoreMenu reads its bytes through here. *out
    // changes only when a row was found.
    std::vector<svDbValue_t> row;
    int found = s_One(st, sql, args, &row);
    if (found == 1)
        *out = std::move(row[0].t);
    return found;
}

// A count (the first column of the first row), or -1.
static int64_t s_Count(svStore_t *st, const char *sql, const std::vector<svDbValue_t> &args)
{
    // A query that yields no row gives -1 just as a fault does; COUNT(*) without grouping yields a
    // row even for an empty table, so there -1 means a fault.
    std::vector<svDbValue_t> row;
    return s_One(st, sql, args, &row) == 1 ? row[0].i : -1;
}

// ---- members ----

#define S_MEMBER_COLS "id, login, email, pass_hash, sec_hash, leasing, demo, account, failures, blocked_until"

// The indexes follow the order of S_MEMBER_COLS; a column added or moved there must be added or
// moved here too.
static void s_Member(const std::vector<svDbValue_t> &r, svMember_t *m)
{
    m->id = (uint32_t)r[0].i;
    m->login = r[1].t;
    m->email = r[2].t;
    m->passHash = r[3].t;
    m->secHash = r[4].t;
    m->leasing = (uint32_t)r[5].i;
    m->demo = (uint32_t)r[6].i;
    // The account is taken only as a blob of exactly SV_ACCOUNT_LEN bytes. A member whose account
    // was not set yet has NULL in the column and gets an empty string, so callers can test for
    // empty.
    m->account = r[7].kind == SV_DB_BLOB && r[7].t.size() == SV_ACCOUNT_LEN ? r[7].t : std::string();
    m->failures = (uint32_t)r[8].i;
    m->blockedUntil = r[9].i;
}

// Gives 1 with the member, 0 when there is none, -1 on a fault. The login is compared as given,
// without the folding by svStoreKey that personality names go through.
int svStoreMemberByLogin(svStore_t *st, const std::string &login, svMember_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT " S_MEMBER_COLS " FROM members WHERE login = ?1", {svDbText(login)}, &row);
    if (found == 1)
        s_Member(row, out);
    return found;
}

int svStoreMemberById(svStore_t *st, uint32_t id, svMember_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT " S_MEMBER_COLS " FROM members WHERE id = ?1", {svDbInt(id)}, &row);
    if (found == 1)
        s_Member(row, out);
    return found;
}

// Creates a member together with a first personality, both or neither. Gives 0 when stored, -34
// when the login is taken, -36 when the personality name is taken, -35 when both are, and -1 on a
// fault. The ids are written into m and p before the commit, so they count only when the result is
// 0.
int svStoreAddMember(svStore_t *st, svMember_t *m, svPersonality_t *p)
{
    svDb_t *db = st->db;
    svDbRows_t rows;
    if (svDbBegin(db) != 0)
        return -1;
    int code = 0;
    bool ok = svDbRun(db, "SELECT 1 FROM members WHERE login = ?1", {svDbText(m->login)}, &rows) == 0;
    if (ok && !rows.empty())
        code = -34;
    // The name is looked up even when the login is already known to be taken; that is what lets
    // one call tell -34 from -35. The lookup uses the folded key, the same value the UNIQUE
    // constraint on name_key guards.
    ok = ok && svDbRun(db, "SELECT 1 FROM personalities WHERE name_key = ?1", {svDbText(svStoreKey(p->name))}, &rows) == 0;
    if (ok && !rows.empty())
        code = code == -34 ? -35 : -36;
    if (ok && code == 0) {
        // Member ids start at 1001 as the client shows them; a given id (the demo members) is kept.
        std::vector<svDbValue_t> args = {svDbText(m->login), svDbText(m->email), svDbText(m->passHash),
                                         svDbText(m->secHash), svDbInt(m->leasing), svDbInt(m->demo)};
        // The id goes last in the list so that ?1 to ?6 mean the same in both statements; only the
        // source of the id differs.
        if (m->id) {
            args.push_back(svDbInt(m->id));
            ok = svDbRun(db, "INSERT INTO members (login, email, pass_hash, sec_hash, leasing, demo, id)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id", args, &rows) == 0;
        } else {
            // On an empty table MAX is NULL, COALESCE turns it into 1000 and the first id is 1001;
            // with 1001 stored the next is 1002. A higher id given by a caller moves the numbering
            // up with it.
            ok = svDbRun(db, "INSERT INTO members (login, email, pass_hash, sec_hash, leasing, demo, id) VALUES"
                             " (?1, ?2, ?3, ?4, ?5, ?6, (SELECT COALESCE(MAX(id), 1000) + 1 FROM members)) RETURNING id",
                         args, &rows) == 0;
        }
        ok = ok && !rows.empty();
        if (ok)
            m->id = (uint32_t)rows[0][0].i;
        // This step lies between the two inserts: a failure here has to take the member row back
        // as well, so that no member is left without a personality.
        ok = ok && s_Step(st, "member added");
        // The personality's owner comes from the id just returned, whatever the caller had in the
        // field, and a profile of 0 becomes 1.
        p->member = m->id;
        p->profile = p->profile ? p->profile : 1;
        std::vector<svDbValue_t> pargs = {svDbInt(p->member), svDbInt(p->profile), svDbInt(p->avatar),
                                          svDbText(p->name), svDbText(svStoreKey(p->name)), svDbText(p->description)};
        if (p->id) {
            pargs.push_back(svDbInt(p->id));
            ok = ok && svDbRun(db, "INSERT INTO personalities (member, profile, avatar, name, name_key, description, id)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id", pargs, &rows) == 0;
        } else {
            // Same numbering as for members but from 2001, counted over the personalities of all
            // members and not for one alone.
            ok = ok && svDbRun(db, "INSERT INTO personalities (member, profile, avatar, name, name_key, description, id)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                                   " (SELECT COALESCE(MAX(id), 2000) + 1 FROM personalities)) RETURNING id", pargs, &rows) == 0;
        }
        ok = ok && !rows.empty();
        if (ok)
            p->id = (uint32_t)rows[0][0].i;
    }
    // A taken login or name ends the transaction without a commit, and its own code goes back to
    // the caller; -1 is left for faults, a failed commit among them.
    if (svDbEnd(db, ok && code == 0) != 0)
        return code ? code : -1;
    return 0;
}

// Runs one statement in a transaction of its own. The result tells whether the statement ran and
// was committed, not whether it matched a row: an UPDATE for an id that does not exist gives 0.
// Functions that need several statements in one transaction call svDbRun themselves.
static int s_Change(svStore_t *st, const char *sql, const std::vector<svDbValue_t> &args)
{
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, sql, args) == 0;
    return svDbEnd(st->db, ok) == 0 ? 0 : -1;
}

// The failure count and the block are cleared in the same statement, so a member blocked after
// failed logins is free again as soon as the new password holds.
int svStoreSetPassword(svStore_t *st, uint32_t member, const std::string &hash)
{
    return s_Change(st, "UPDATE members SET pass_hash = ?1, failures = 0, blocked_until = 0 WHERE id = ?2",
                    {svDbText(hash), svDbInt(member)});
}

int svStoreSetSecurity(svStore_t *st, uint32_t member, const std::string &hash)
{
    return s_Change(st, "UPDATE members SET sec_hash = ?1 WHERE id = ?2", {svDbText(hash), svDbInt(member)});
}

// Refuses an account of the wrong length before touching the database, since s_Member would read
// such a blob back as empty. The leasing mark can only rise here: stored 0 and given true becomes
// 1, stored 1 and given false stays 1.
int svStoreSetAccount(svStore_t *st, uint32_t member, const std::string &account, bool leasing)
{
    if (account.size() != SV_ACCOUNT_LEN)
        return -1;
    return s_Change(st, "UPDATE members SET account = ?1, leasing = CASE WHEN ?2 > leasing THEN ?2 ELSE leasing END WHERE id = ?3",
                    {svDbBlob(account.data(), account.size()), svDbInt(leasing ? 1 : 0), svDbInt(member)});
}

// The address and the password hash change in one statement, so neither can be stored without the
// other. As in svStoreSetPassword, the login failures and the block are cleared.
int svStoreSetEmail(svStore_t *st, uint32_t member, const std::string &email, const std::string &passHash)
{
    return s_Change(st, "UPDATE members SET email = ?1, pass_hash = ?2, failures = 0, blocked_until = 0 WHERE id = ?3",
                    {svDbText(email), svDbText(passHash), svDbInt(member)});
}

// Stores both values as given; counting the failures and choosing the end of the block are up to
// the caller.
int svStoreSetLoginFailures(svStore_t *st, uint32_t member, uint32_t failures, int64_t blockedUntil)
{
    return s_Change(st, "UPDATE members SET failures = ?1, blocked_until = ?2 WHERE id = ?3",
                    {svDbInt(failures), svDbInt(blockedUntil), svDbInt(member)});
}

// Adds up the demo column to get the demo members, which is a count as long as the marks are 0 or
// 1. On an empty table SUM gives NULL, hence the COALESCE. Neither output is touched on a fault.
int svStoreMemberCount(svStore_t *st, uint32_t *members, uint32_t *demo)
{
    std::vector<svDbValue_t> row;
    if (s_One(st, "SELECT COUNT(*), COALESCE(SUM(demo), 0) FROM members", {}, &row) != 1)
        return -1;
    *members = (uint32_t)row[0].i;
    *demo = (uint32_t)row[1].i;
    return 0;
}

// ---- personalities ----

#define S_PERS_COLS "id, member, profile, avatar, name, description"

// The indexes follow the order of S_PERS_COLS, so the two must change together.
static void s_Pers(const std::vector<svDbValue_t> &r, svPersonality_t *p)
{
    p->id = (uint32_t)r[0].i;
    p->member = (uint32_t)r[1].i;
    p->profile = (uint32_t)r[2].i;
    p->avatar = (uint32_t)r[3].i;
    p->name = r[4].t;
    p->description = r[5].t;
}

// Lists a member's personalities by profile number. The list is emptied first, so a fault leaves
// it empty, and a member with none gives 0 and an empty list.
int svStorePersonalities(svStore_t *st, uint32_t member, std::vector<svPersonality_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db, "SELECT " S_PERS_COLS " FROM personalities WHERE member = ?1 ORDER BY profile",
                {svDbInt(member)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        svPersonality_t p;
        s_Pers(r, &p);
        out->push_back(p);
    }
    return 0;
}

// Finds a personality whatever the letter case of the name asked for, because both sides are
// folded keys; the name returned is spelled as it was stored.
int svStorePersonalityByName(svStore_t *st, const std::string &name, svPersonality_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT " S_PERS_COLS " FROM personalities WHERE name_key = ?1", {svDbText(svStoreKey(name))},
                      &row);
    if (found == 1)
        s_Pers(row, out);
    return found;
}

int svStorePersonalityById(svStore_t *st, uint32_t id, svPersonality_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT " S_PERS_COLS " FROM personalities WHERE id = ?1", {svDbInt(id)}, &row);
    if (found == 1)
        s_Pers(row, out);
    return found;
}

// Adds a personality when its id is 0, otherwise updates the one with that id. Gives -36 when
// another personality has the name, -39 when the member has no place left, and -1 on a fault.
int svStoreSavePersonality(svStore_t *st, svPersonality_t *p)
{
    svDb_t *db = st->db;
    svDbRows_t rows;
    if (svDbBegin(db) != 0)
        return -1;
    int code = 0;
    bool ok = svDbRun(db, "SELECT id FROM personalities WHERE name_key = ?1", {svDbText(svStoreKey(p->name))}, &rows) == 0;
    // The personality's own row does not count as taken, so a change of letter case alone, such as
    // "Rover" to "ROVER", goes through although the key is the same.
    if (ok && !rows.empty() && (uint32_t)rows[0][0].i != p->id)
        code = -36;
    if (ok && code == 0 && p->id == 0) {
        ok = svDbRun(db, "SELECT COUNT(*), COALESCE(MAX(profile), 0) FROM personalities WHERE member = ?1",
                     {svDbInt(p->member)}, &rows) == 0 && !rows.empty();
        // Counted inside the transaction that also does the insert, so the count and the new row
        // belong together.
        if (ok && rows[0][0].i >= SV_PERSONALITIES_MAX)
            code = -39;
        if (ok && code == 0) {
            // One above the highest profile in use, not the first free one: with profiles 1 and 3
            // the new one is 4. With none, COALESCE gives 0 and the first profile is 1.
            p->profile = (uint32_t)rows[0][1].i + 1;
            ok = svDbRun(db, "INSERT INTO personalities (member, profile, avatar, name, name_key, description, id)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, (SELECT COALESCE(MAX(id), 2000) + 1 FROM personalities))"
                             " RETURNING id",
                         {svDbInt(p->member), svDbInt(p->profile), svDbInt(p->avatar), svDbText(p->name),
                          svDbText(svStoreKey(p->name)), svDbText(p->description)}, &rows) == 0 && !rows.empty();
            if (ok)
                p->id = (uint32_t)rows[0][0].i;
        }
    } else if (ok && code == 0) {
        // The member is part of the condition, so an id that belongs to someone else matches no
        // row and nothing changes; the result is still 0. The profile number is not updated.
        ok = svDbRun(db, "UPDATE personalities SET avatar = ?1, name = ?2, name_key = ?3, description = ?4"
                         " WHERE id = ?5 AND member = ?6",
                     {svDbInt(p->avatar), svDbText(p->name), svDbText(svStoreKey(p->name)), svDbText(p->description),
                      svDbInt(p->id), svDbInt(p->member)}) == 0;
    }
    if (svDbEnd(db, ok && code == 0) != 0)
        return code ? code : -1;
    return 0;
}

// Deletes only when the personality belongs to the member given. The schema ties its friends, held
// messages and properties to the row with ON DELETE CASCADE.
int svStoreDeletePersonality(svStore_t *st, uint32_t member, uint32_t id)
{
    return s_Change(st, "DELETE FROM personalities WHERE id = ?1 AND member = ?2", {svDbInt(id), svDbInt(member)});
}

// ---- friends ----

int svStoreAddFriend(svStore_t *st, uint32_t a, uint32_t b, int *accepted)
{
    // A friendship is two rows, one for each direction. When 7 adds 9, the row (7, 9) is stored
    // and *accepted is 0; when 9 then adds 7, the row (9, 7) joins it and *accepted is 1. Adding
    // the same one twice changes nothing.
    svDb_t *db = st->db;
    svDbRows_t rows;
    if (svDbBegin(db) != 0)
        return -1;
    bool ok = svDbRun(db, "INSERT INTO friends (a, b) VALUES (?1, ?2) ON CONFLICT DO NOTHING", {svDbInt(a), svDbInt(b)}) == 0;
    ok = ok && svDbRun(db, "SELECT 1 FROM friends WHERE a = ?1 AND b = ?2", {svDbInt(b), svDbInt(a)}, &rows) == 0;
    // The caller may pass null when the answer is of no interest. It is set before the commit, so
    // it counts only when the function gives 0.
    if (accepted)
        *accepted = ok && !rows.empty();
    return svDbEnd(db, ok) == 0 ? 0 : -1;
}

// Takes out both directions at once, so after either side ends it, no one-sided request stays
// behind.
int svStoreRemoveFriend(svStore_t *st, uint32_t a, uint32_t b)
{
    return s_Change(st, "DELETE FROM friends WHERE (a = ?1 AND b = ?2) OR (a = ?2 AND b = ?1)", {svDbInt(a), svDbInt(b)});
}

// Lists everyone a has added, including those who have not answered. The bool is true when the
// opposite row exists too, which makes the friendship mutual.
int svStoreFriends(svStore_t *st, uint32_t a, std::vector<std::pair<uint32_t, bool>> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT f.b, EXISTS (SELECT 1 FROM friends g WHERE g.a = f.b AND g.b = f.a) FROM friends f"
                " WHERE f.a = ?1 ORDER BY f.b",
                {svDbInt(a)}, &rows) != 0)
        return -1;
    for (auto &r : rows)
        out->push_back({(uint32_t)r[0].i, r[1].i != 0});
    return 0;
}

// Lists only those who added a and whom a has added as well; someone whose request a has not
// answered is left out.
int svStoreFriendsOf(svStore_t *st, uint32_t a, std::vector<uint32_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT f.a FROM friends f WHERE f.b = ?1 AND EXISTS (SELECT 1 FROM friends g WHERE g.a = ?1 AND g.b = f.a)",
                {svDbInt(a)}, &rows) != 0)
        return -1;
    for (auto &r : rows)
        out->push_back((uint32_t)r[0].i);
    return 0;
}

// Counts the rows a has stored, answered or not, so it matches the length of the list from
// svStoreFriends and not that from svStoreFriendsOf. Gives -1 on a fault.
int svStoreFriendCount(svStore_t *st, uint32_t a)
{
    return (int)s_Count(st, "SELECT COUNT(*) FROM friends WHERE a = ?1", {svDbInt(a)});
}

// ---- held messages ----

int svStoreHold(svStore_t *st, uint32_t recipient, const std::string &sender, uint32_t sent, const std::string &text)
{
    // No id is given, so the database assigns it; svStoreTakeHeld hands the messages out in the
    // order of these ids.
    return s_Change(st, "INSERT INTO held (recipient, sender, sent, text) VALUES (?1, ?2, ?3, ?4)",
                    {svDbInt(recipient), svDbText(sender), svDbInt(sent), svDbText(text)});
}

int svStoreHeldCount(svStore_t *st, uint32_t recipient)
{
    return (int)s_Count(st, "SELECT COUNT(*) FROM held WHERE recipient = ?1", {svDbInt(recipient)});
}

// Reads and deletes in one transaction, so a message is not deleted without having been read. The
// list is filled after the commit: if that fails, the caller gets nothing and the messages are
// still held for the next try.
int svStoreTakeHeld(svStore_t *st, uint32_t recipient, std::vector<svHeld_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "SELECT id, sender, sent, text FROM held WHERE recipient = ?1 ORDER BY id",
                      {svDbInt(recipient)}, &rows) == 0;
    ok = ok && svDbRun(st->db, "DELETE FROM held WHERE recipient = ?1", {svDbInt(recipient)}) == 0;
    if (svDbEnd(st->db, ok) != 0)
        return -1;
    // The fields of svHeld_t are in another order than the columns: the text (column 3) comes
    // before the time sent (column 2).
    for (auto &r : rows)
        out->push_back(svHeld_t{(uint32_t)r[0].i, r[1].t, r[3].t, (uint32_t)r[2].i});
    return 0;
}

// ---- tracts and leases ----

static std::string s_Units(const uint32_t units[64])
{
    // Packs the 64 unit words into 256 bytes, four for each. s_Tract reads them back with the
    // matching ybGetU32, so the two must keep the same layout.
    std::string b(256, 0);
    for (int i = 0; i < 64; i++)
        ybPutU32((uint8_t *)&b[(size_t)i * 4], units[i]);
    return b;
}

// Gives 1 with the tract, 0 when there is none, -1 on a fault. It opens no transaction, which lets
// svStoreLease call it inside its own.
static int s_Tract(svStore_t *st, uint32_t code, svTract_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT code, kind, price, units FROM tracts WHERE code = ?1", {svDbInt(code)}, &row);
    // A units blob that is not 256 bytes long counts as no tract, since the loop below reads
    // exactly that many bytes. *out is untouched in that case.
    if (found != 1 || row[3].t.size() != 256)
        return found < 0 ? -1 : 0;
    out->code = (uint32_t)row[0].i;
    out->kind = (uint32_t)row[1].i;
    out->price = (uint32_t)row[2].i;
    for (int i = 0; i < 64; i++)
        out->units[i] = ybGetU32((const uint8_t *)row[3].t.data() + i * 4);
    return 1;
}

int svStoreTract(svStore_t *st, uint32_t code, svTract_t *out)
{
    return s_Tract(st, code, out);
}

// Stores the tract or replaces the one with the same code. All 64 unit words are overwritten, the
// leased bits included, so t must hold their current state.
int svStorePutTract(svStore_t *st, const svTract_t &t)
{
    std::string units = s_Units(t.units);
    return s_Change(st, "INSERT INTO tracts (code, kind, price, units) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (code)"
                    " DO UPDATE SET kind = excluded.kind, price = excluded.price, units = excluded.units",
                    {svDbInt(t.code), svDbInt(t.kind), svDbInt(t.price), svDbBlob(units.data(), units.size())});
}

// Bits of a unit word: svStoreLease refuses a unit that has either of them, and sets the first
// when it leases one.
#define S_UNIT_LEASED 0x2000u
#define S_UNIT_CLOSED 0x4000u

// Leases a unit: marks its word in the tract and adds the property, both or neither. Gives 0 when
// leased, -2 when the unit cannot be leased, and -1 on a fault.
int svStoreLease(svStore_t *st, uint32_t unit, uint32_t owner, const std::string &name)
{
    svDb_t *db = st->db;
    if (svDbBegin(db) != 0)
        return -1;
    svTract_t t;
    // The tract code is the unit with its low 12 bits cleared, and bits 6 to 11 pick the word.
    // Unit 0x01234a40 lies in tract 0x01234000 at word 41, because 0xa40 >> 6 is 41. The low six
    // bits choose nothing here.
    int found = s_Tract(st, unit & ~0xfffu, &t);
    uint32_t *word = found == 1 ? &t.units[(unit >> 6) & 63] : nullptr;
    // Without a tract word is null, so that test has to come before the word is read. A missing
    // tract, a kind other than 1 and a unit leased or closed all give the same -2.
    int code = found < 0 ? -1 : (!word || t.kind != 1 || (*word & (S_UNIT_LEASED | S_UNIT_CLOSED))) ? -2 : 0;
    bool ok = code == 0;
    if (ok) {
        *word |= S_UNIT_LEASED;
        std::string units = s_Units(t.units);
        ok = svDbRun(db, "UPDATE tracts SET units = ?1 WHERE code = ?2",
                     {svDbBlob(units.data(), units.size()), svDbInt(t.code)}) == 0;
        // At this point the unit is marked but has no property yet; a failure here must take the
        // mark back with the rest of the transaction.
        ok = ok && s_Step(st, "unit marked");
        // The location is the primary key, so a unit that already has a property fails here
        // although its word was free. The mark is then rolled back and the result is -1, not -2.
        ok = ok && svDbRun(db, "INSERT INTO properties (location, owner, extent, flags, name) VALUES (?1, ?2, 1, 0, ?3)",
                           {svDbInt(unit), svDbInt(owner), svDbText(name)}) == 0;
    }
    if (svDbEnd(db, ok) != 0)
        return code ? code : -1;
    return 0;
}

// The queries that use this list their columns in the order location, owner, extent, flags, name;
// a new one has to do the same.
static void s_Prop(const std::vector<svDbValue_t> &r, svProperty_t *p)
{
    p->location = (uint32_t)r[0].i;
    p->owner = (uint32_t)r[1].i;
    p->extent = (uint32_t)r[2].i;
    p->flags = (uint32_t)r[3].i;
    p->name = r[4].t;
}

int svStoreProperties(svStore_t *st, uint32_t owner, std::vector<svProperty_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db, "SELECT location, owner, extent, flags, name FROM properties WHERE owner = ?1 ORDER BY location",
                {svDbInt(owner)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        svProperty_t p;
        s_Prop(r, &p);
        out->push_back(p);
    }
    return 0;
}

// Properties are owned by personalities, not members, so the join gathers those of all the
// member's personalities; svStoreProperties gives those of a single one.
int svStoreMemberProperties(svStore_t *st, uint32_t member, std::vector<svProperty_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT p.location, p.owner, p.extent, p.flags, p.name FROM properties p JOIN personalities q"
                " ON q.id = p.owner WHERE q.member = ?1 ORDER BY p.location",
                {svDbInt(member)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        svProperty_t p;
        s_Prop(r, &p);
        out->push_back(p);
    }
    return 0;
}

int svStoreProperty(svStore_t *st, uint32_t location, svProperty_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT location, owner, extent, flags, name FROM properties WHERE location = ?1",
                      {svDbInt(location)}, &row);
    if (found == 1)
        s_Prop(row, out);
    return found;
}

// Stores or replaces the property at its location, owner and flags included, and does not look at
// the tract: the leased bit of the unit is the business of svStoreLease or svStorePutTract.
int svStorePutProperty(svStore_t *st, const svProperty_t &p)
{
    return s_Change(st, "INSERT INTO properties (location, owner, extent, flags, name) VALUES (?1, ?2, ?3, ?4, ?5)"
                    " ON CONFLICT (location) DO UPDATE SET owner = excluded.owner, extent = excluded.extent,"
                    " flags = excluded.flags, name = excluded.name",
                    {svDbInt(p.location), svDbInt(p.owner), svDbInt(p.extent), svDbInt(p.flags), svDbText(p.name)});
}

// ---- publishing ----

int svStoreNext(svStore_t *st, const char *name, uint32_t start, uint32_t *out)
{
    // Hands out the current value of a counter and moves it on by one. With start 1 the first call
    // gives 1 and leaves 2 for the next. start matters only while the counter has no row; later
    // calls ignore it.
    svDb_t *db = st->db;
    svDbRows_t rows;
    if (svDbBegin(db) != 0)
        return -1;
    bool ok = svDbRun(db, "INSERT INTO counters (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                      {svDbText(name), svDbInt(start)}) == 0;
    // Read and increment share one transaction, so that the value handed out and the step past it
    // are stored together. If the commit fails the result is -1 and *out must not be used.
    ok = ok && svDbRun(db, "SELECT value FROM counters WHERE name = ?1", {svDbText(name)}, &rows) == 0 && !rows.empty();
    if (ok)
        *out = (uint32_t)rows[0][0].i;
    ok = ok && svDbRun(db, "UPDATE counters SET value = value + 1 WHERE name = ?1", {svDbText(name)}) == 0;
    return svDbEnd(db, ok) == 0 ? 0 : -1;
}

int svStoreNextBlob(svStore_t *st, uint32_t *out)
{
    return svStoreNext(st, "blob", 1, out);
}

// The bit svStorePublish sets in the flags of the property at the published location.
#define S_PUBLISHED 0x10u
// A located address, stored or replaced: by a publish and by the world's import.
#define S_PUT_LOCATION                                                                                       \
    "INSERT INTO locations (url_key, url, x, y, z, site) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (url_key)" \
    " DO UPDATE SET url = excluded.url, x = excluded.x, y = excluded.y, z = excluded.z, site = excluded.site"
// How far from a published site a client that locates it stops: as far as build mode approaches
// a unit (a negative height asks the client to stop short of the place and face it).
#define S_SITE_STANDOFF 180.992

// Replaces everything stored for a site in one transaction: its row, files, logos and addresses. A
// fault part way leaves the earlier publish as it was.
int svStorePublish(svStore_t *st, const svSite_t &site, uint32_t date)
{
    svDb_t *db = st->db;
    if (svDbBegin(db) != 0)
        return -1;
    int64_t loc = site.location;
    // The files go with the site row through ON DELETE CASCADE. The locations and logos tables
    // have no reference to sites, so their rows need their own deletes; without them, addresses
    // the site no longer lists would still lead to it.
    bool ok = svDbRun(db, "DELETE FROM sites WHERE location = ?1", {svDbInt(loc)}) == 0;
    ok = ok && svDbRun(db, "DELETE FROM locations WHERE site = ?1", {svDbInt(loc)}) == 0;
    ok = ok && svDbRun(db, "DELETE FROM logos WHERE location = ?1", {svDbInt(loc)}) == 0;
    // The area is the top byte of the location: 0x05123000 lies in area 5. It is stored in its own
    // column so that svStoreAreaStream can select by it.
    ok = ok && svDbRun(db, "INSERT INTO sites (location, member, area, date, x, y) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                       {svDbInt(loc), svDbInt(site.member), svDbInt(site.location >> 24), svDbInt(date),
                        svDbReal(site.x), svDbReal(site.y)}) == 0;
    // The index becomes seq, which svStoreAreaStream sorts by, so the files come back in the order
    // given here. The test of ok in the condition ends the loop at the first failure.
    for (size_t i = 0; ok && i < site.files.size(); i++) {
        const svSiteFile_t &f = site.files[i];
        ok = svDbRun(db, "INSERT INTO site_files (location, seq, kind, blob_no, ext, bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     {svDbInt(loc), svDbInt((int64_t)i), svDbInt(f.kind), svDbInt(f.blobNo), svDbText(f.ext),
                      svDbBlob(f.bytes.data(), f.bytes.size())}) == 0;
        ok = ok && s_Step(st, "site file stored");
        // A file of kind 1 is also entered in logos. The blob number is the key there, so a number
        // already listed is moved to this member and site instead of failing the publish.
        if (ok && f.kind == 1)
            ok = svDbRun(db, "INSERT INTO logos (blob_no, member, location, ext) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (blob_no)"
                         " DO UPDATE SET member = excluded.member, location = excluded.location, ext = excluded.ext",
                         {svDbInt(f.blobNo), svDbInt(site.member), svDbInt(loc), svDbText(f.ext)}) == 0;
    }
    // Each address of the site leads to the same point. One that another site held before is taken
    // over, because the url key allows a single row.
    for (size_t i = 0; ok && i < site.urls.size(); i++)
        ok = svDbRun(db, S_PUT_LOCATION,
                     {svDbText(svStoreUrlKey(site.urls[i])), svDbText(site.urls[i]), svDbReal(site.x),
                      svDbReal(site.y), svDbReal(-S_SITE_STANDOFF), svDbInt(loc)}) == 0;
    // The OR keeps the other flags of the property. A location without a property matches no row,
    // and the publish still succeeds.
    ok = ok && svDbRun(db, "UPDATE properties SET flags = flags | ?1 WHERE location = ?2", {svDbInt(S_PUBLISHED), svDbInt(loc)}) == 0;
    ok = ok && svDbRun(db, "INSERT INTO meta (key, value) VALUES ('last_publish', ?1)"
                       " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                       {svDbText(std::to_string(date))}) == 0;
    return svDbEnd(db, ok) == 0 ? 0 : -1;
}

// Joins the files of the area's sites dated after since into one stream, oldest first. The limit
// is exclusive: with since 100, a site dated 100 is left out and one dated 101 is in. *date
// becomes the latest date in the stream, or 0 when nothing matched.
int svStoreAreaStream(svStore_t *st, uint32_t area, uint32_t since, std::string *stream, uint32_t *date)
{
    svDbRows_t rows;
    stream->clear();
    *date = 0;
    if (svDbRun(st->db,
                "SELECT s.date, f.bytes FROM sites s JOIN site_files f ON f.location = s.location"
                " WHERE s.area = ?1 AND s.date > ?2 ORDER BY s.date, s.location, f.seq",
                {svDbInt(area), svDbInt(since)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        stream->append(r[1].t);
        if ((uint32_t)r[0].i > *date)
            *date = (uint32_t)r[0].i;
    }
    return 0;
}

int svStoreLogos(svStore_t *st, uint32_t member, std::vector<std::pair<uint32_t, std::string>> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db, "SELECT blob_no, ext FROM logos WHERE member = ?1 ORDER BY blob_no", {svDbInt(member)}, &rows) != 0)
        return -1;
    for (auto &r : rows)
        out->push_back({(uint32_t)r[0].i, r[1].t});
    return 0;
}

int svStoreSiteCount(svStore_t *st, uint32_t *sites)
{
    int64_t n = s_Count(st, "SELECT COUNT(*) FROM sites", {});
    if (n < 0)
        return -1;
    *sites = (uint32_t)n;
    return 0;
}

// Gives 0 when nothing was published yet and also when the value cannot be read, so the two cannot
// be told apart here.
uint32_t svStoreLastPublish(svStore_t *st)
{
    std::string v;
    return svStoreGetMeta(st, "last_publish", &v) == 1 ? (uint32_t)strtoul(v.c_str(), nullptr, 10) : 0;
}

// ---- locating, keywords, menus, areas ----

int svStoreLocate(svStore_t *st, const std::string &url, svLocation_t *out)
{
    std::vector<svDbValue_t> row;
    int found = s_One(st, "SELECT url, x, y, z, site FROM locations WHERE url_key = ?1", {svDbText(svStoreUrlKey(url))},
                      &row);
    if (found == 1) {
        // This is the address as it was stored, which may differ in case, scheme or trailing
        // slashes from the one asked for.
        out->url = row[0].t;
        out->x = row[1].d;
        out->y = row[2].d;
        out->z = row[3].d;
        out->site = (uint32_t)row[4].i;
    }
    return found;
}

// Uses the same statement as svStorePublish, so an address already stored is replaced, its site
// number included.
int svStorePutLocation(svStore_t *st, const svLocation_t &l)
{
    return s_Change(st, S_PUT_LOCATION,
                    {svDbText(svStoreUrlKey(l.url)), svDbText(l.url), svDbReal(l.x), svDbReal(l.y), svDbReal(l.z),
                     svDbInt(l.site)});
}

// Gives at most 1000 locations, the lowest ones first; further matches are cut off without a sign
// to the caller. The word is folded as svStorePutKeyword folds it.
int svStoreKeyword(svStore_t *st, const std::string &word, std::vector<uint32_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db, "SELECT location FROM keywords WHERE word = ?1 ORDER BY location LIMIT 1000",
                {svDbText(svStoreKey(word))}, &rows) != 0)
        return -1;
    for (auto &r : rows)
        out->push_back((uint32_t)r[0].i);
    return 0;
}

// Storing the same pair again is no error and leaves one row.
int svStorePutKeyword(svStore_t *st, const std::string &word, uint32_t location)
{
    return s_Change(st, "INSERT INTO keywords (word, location) VALUES (?1, ?2) ON CONFLICT DO NOTHING",
                    {svDbText(svStoreKey(word)), svDbInt(location)});
}

int svStoreMenu(svStore_t *st, const std::string &name, std::string *bytes)
{
    return s_Text(st, "SELECT bytes FROM menus WHERE name = ?1", {svDbText(name)}, bytes);
}

int svStorePutMenu(svStore_t *st, const std::string &name, const std::string &bytes)
{
    return s_Change(st, "INSERT INTO menus (name, bytes) VALUES (?1, ?2) ON CONFLICT (name) DO UPDATE SET bytes = excluded.bytes",
                    {svDbText(name), svDbBlob(bytes.data(), bytes.size())});
}

int svStoreAreaName(svStore_t *st, const std::string &key, std::string *name)
{
    return s_Text(st, "SELECT name FROM areas WHERE key = ?1", {svDbText(key)}, name);
}

// Stores the folded name next to the name itself, which is what svStoreAreaKeyOf searches by. The
// area key is used as given, without folding.
int svStorePutAreaName(svStore_t *st, const std::string &key, const std::string &name)
{
    return s_Change(st, "INSERT INTO areas (key, name, name_key) VALUES (?1, ?2, ?3)"
                    " ON CONFLICT (key) DO UPDATE SET name = excluded.name, name_key = excluded.name_key",
                    {svDbText(key), svDbText(name), svDbText(svStoreKey(name))});
}

// The reverse of svStoreAreaName. name_key is not unique in the schema, so if two areas share a
// name, the key of just one of them comes back, in no set order.
int svStoreAreaKeyOf(svStore_t *st, const std::string &name, std::string *key)
{
    return s_Text(st, "SELECT key FROM areas WHERE name_key = ?1", {svDbText(svStoreKey(name))}, key);
}

// ---- usage and meta ----

int svStoreUsage(svStore_t *st, uint32_t account, uint32_t kind, uint32_t value, uint32_t time)
{
    return s_Change(st, "INSERT INTO usage (account, kind, value, time) VALUES (?1, ?2, ?3, ?4)",
                    {svDbInt(account), svDbInt(kind), svDbInt(value), svDbInt(time)});
}

// Gives 1 with the value, 0 when the key is not stored, -1 on a fault; *value changes only with 1.
int svStoreGetMeta(svStore_t *st, const char *key, std::string *value)
{
    return s_Text(st, "SELECT value FROM meta WHERE key = ?1", {svDbText(key)}, value);
}

int svStorePutMeta(svStore_t *st, const char *key, const std::string &value)
{
    return s_Change(st, "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value", {svDbText(key), svDbText(value)});
}

// Settles a value once for everyone on the database: the first proposal is kept and later callers
// get that one back. If one instance proposes "x" and another then proposes "y", both end up with
// "x".
int svStoreMetaOnce(svStore_t *st, const char *key, const std::string &proposed, std::string *value)
{
    svDbRows_t rows;
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO NOTHING",
                      {svDbText(key), svDbText(proposed)}) == 0;
    ok = ok && svDbRun(st->db, "SELECT value FROM meta WHERE key = ?1", {svDbText(key)}, &rows) == 0 && !rows.empty();
    // Past this check the row is there: an empty result made ok false, and a false ok ends the
    // function here.
    if (svDbEnd(st->db, ok) != 0)
        return -1;
    *value = rows[0][0].t;
    return 0;
}

// ---- instances ----

int svStoreRegisterInstance(svStore_t *st, svInstance_t *in, int64_t now)
{
    // An instance is known by its address and app port together. On a conflict RETURNING gives the
    // id of the row already there, so a restarted instance keeps its number. ?5 fills both started
    // and heartbeat.
    svDbRows_t rows;
    if (svDbBegin(st->db) != 0)
        return -1;
    // An instance started again where one stood takes its row (and its rooms) over.
    bool ok = svDbRun(st->db,
                      "INSERT INTO instances (address, app_port, chat_port, updt_port, started, heartbeat)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (address, app_port) DO UPDATE SET"
                      " chat_port = excluded.chat_port, updt_port = excluded.updt_port, started = excluded.started,"
                      " heartbeat = excluded.heartbeat RETURNING id",
                      {svDbText(in->address), svDbInt(in->appPort), svDbInt(in->chatPort), svDbInt(in->updtPort),
                       svDbInt(now)},
                      &rows) == 0 && !rows.empty();
    // Filled in only once committed: a registration that failed leaves the caller's row as it was.
    if (svDbEnd(st->db, ok) != 0)
        return -1;
    in->id = (uint32_t)rows[0][0].i;
    in->started = in->heartbeat = now;
    return 0;
}

// Gives -2 when no row was updated, which means the instance is no longer registered, for example
// because svStoreExpireInstances removed it.
int svStoreHeartbeat(svStore_t *st, uint32_t id, int64_t now)
{
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "UPDATE instances SET heartbeat = ?1 WHERE id = ?2", {svDbInt(now), svDbInt(id)}) == 0;
    // Taken before the transaction ends, while the UPDATE is still the last statement run.
    int changed = ok ? svDbChanges(st->db) : 0;
    if (svDbEnd(st->db, ok) != 0)
        return -1;
    return changed > 0 ? 0 : -2;
}

// Removes just the instance row. Its online, rooms and notes rows stay until
// svStoreExpireInstances sweeps them; the lookups of online members and rooms join with instances
// and so no longer show them.
int svStoreUnregisterInstance(svStore_t *st, uint32_t id)
{
    return s_Change(st, "DELETE FROM instances WHERE id = ?1", {svDbInt(id)});
}

// Removes instances whose heartbeat is older than now - expiry and gives their number, or -1. With
// now 1000 and expiry 30, one last heard at 969 goes and one at 970 stays, which agrees with the
// >= in the live queries.
int svStoreExpireInstances(svStore_t *st, int64_t now, int64_t expiry)
{
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "DELETE FROM instances WHERE heartbeat < ?1", {svDbInt(now - expiry)}) == 0;
    // Read before the sweeps below, so that the number returned is that of the instances and not
    // of the rows that went with them.
    int removed = ok ? svDbChanges(st->db) : 0;
    // What the expired ones held goes with them: their members are off line, their notes unread.
    ok = ok && svDbRun(st->db, "DELETE FROM online WHERE instance NOT IN (SELECT id FROM instances)") == 0;
    ok = ok && svDbRun(st->db, "DELETE FROM notes WHERE instance NOT IN (SELECT id FROM instances)") == 0;
    ok = ok && svDbRun(st->db, "DELETE FROM rooms WHERE instance NOT IN (SELECT id FROM instances)") == 0;
    return svDbEnd(st->db, ok) == 0 ? removed : -1;
}

int svStoreLiveInstances(svStore_t *st, int64_t now, int64_t expiry, std::vector<svInstance_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT id, address, app_port, chat_port, updt_port, started, heartbeat FROM instances"
                " WHERE heartbeat >= ?1 ORDER BY id",
                {svDbInt(now - expiry)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        svInstance_t in;
        in.id = (uint32_t)r[0].i;
        in.address = r[1].t;
        in.appPort = (uint16_t)r[2].i;
        in.chatPort = (uint16_t)r[3].i;
        in.updtPort = (uint16_t)r[4].i;
        in.started = r[5].i;
        in.heartbeat = r[6].i;
        out->push_back(in);
    }
    return 0;
}

// ---- members on line at the instances ----

static void s_OnlineRow(const std::vector<svDbValue_t> &r, svOnline_t *out)
{
    // Expects name, member, personality, instance, host in this order; a query that puts other
    // columns first has to cut them off before the call.
    out->name = r[0].t;
    out->member = (uint32_t)r[1].i;
    out->personality = (uint32_t)r[2].i;
    out->instance = (uint32_t)r[3].i;
    out->host = r[4].t;
}

// There is one row for each folded name, so a login at a second instance moves the row there
// instead of adding another.
int svStorePutOnline(svStore_t *st, const svOnline_t &o)
{
    return s_Change(st,
                    "INSERT INTO online (name_key, name, member, personality, instance, host) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                    " ON CONFLICT (name_key) DO UPDATE SET name = excluded.name, member = excluded.member,"
                    " personality = excluded.personality, instance = excluded.instance, host = excluded.host",
                    {svDbText(svStoreKey(o.name)), svDbText(o.name), svDbInt(o.member), svDbInt(o.personality),
                     svDbInt(o.instance), svDbText(o.host)});
}

// The instance is part of the condition so that a late logoff cannot undo a newer login: if a name
// moved from instance 3 to 4, a drop for instance 3 matches nothing.
int svStoreDropOnline(svStore_t *st, const std::string &name, uint32_t instance)
{
    return s_Change(st, "DELETE FROM online WHERE name_key = ?1 AND instance = ?2",
                    {svDbText(svStoreKey(name)), svDbInt(instance)});
}

// Empties what one instance has listed, its online members and its rooms, in one transaction. Its
// notes and its own row in instances stay.
int svStoreClearOnline(svStore_t *st, uint32_t instance)
{
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "DELETE FROM online WHERE instance = ?1", {svDbInt(instance)}) == 0;
    ok = ok && svDbRun(st->db, "DELETE FROM rooms WHERE instance = ?1", {svDbInt(instance)}) == 0;
    return svDbEnd(st->db, ok) == 0 ? 0 : -1;
}

// Pairs each name on line at this instance with its mutual friends on line at other live
// instances. f finds those who added the personality here, and g keeps the ones it has added in
// return. The first of a pair is the name here, the second the friend; a name with several friends
// comes up several times.
int svStoreFriendsElsewhere(svStore_t *st, uint32_t instance, int64_t now, int64_t expiry,
                            std::vector<std::pair<std::string, svOnline_t>> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT mine.name, o.name, o.member, o.personality, o.instance, o.host FROM online mine"
                " JOIN friends f ON f.b = mine.personality"
                " JOIN friends g ON g.a = mine.personality AND g.b = f.a"
                " JOIN online o ON o.personality = f.a JOIN instances i ON i.id = o.instance"
                " WHERE mine.instance = ?1 AND o.instance <> ?1 AND i.heartbeat >= ?2 ORDER BY mine.name_key, o.name_key",
                {svDbInt(instance), svDbInt(now - expiry)}, &rows) != 0)
        return -1;
    for (auto &r : rows) {
        svOnline_t o;
        // The first column is the name at this instance, so the friend's columns start one further
        // on.
        s_OnlineRow(std::vector<svDbValue_t>(r.begin() + 1, r.end()), &o);
        out->emplace_back(r[0].t, o);
    }
    return 0;
}

// A room key has one row, and the last instance to store it becomes its instance.
int svStorePutRoom(svStore_t *st, const svRoomRow_t &r)
{
    return s_Change(st,
                    "INSERT INTO rooms (key, instance, display, topic, members, number, flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                    " ON CONFLICT (key) DO UPDATE SET instance = excluded.instance, display = excluded.display,"
                    " topic = excluded.topic, members = excluded.members, number = excluded.number, flags = excluded.flags",
                    {svDbText(r.key), svDbInt(r.instance), svDbText(r.display), svDbText(r.topic), svDbInt(r.members),
                     svDbInt(r.number), svDbInt(r.flags)});
}

// Matches only while the room still belongs to this instance, so one that another instance has
// stored since is left alone.
int svStoreDropRoom(svStore_t *st, const std::string &key, uint32_t instance)
{
    return s_Change(st, "DELETE FROM rooms WHERE key = ?1 AND instance = ?2", {svDbText(key), svDbInt(instance)});
}

// Lists the rooms of live instances other than except; a caller passes its own id to leave out its
// own rooms.
int svStoreRooms(svStore_t *st, int64_t now, int64_t expiry, uint32_t except, std::vector<svRoomRow_t> *out)
{
    svDbRows_t rows;
    out->clear();
    if (svDbRun(st->db,
                "SELECT r.key, r.instance, r.display, r.topic, r.members, r.number, r.flags, i.address, i.chat_port"
                " FROM rooms r JOIN instances i ON i.id = r.instance WHERE i.heartbeat >= ?1 AND r.instance <> ?2"
                " ORDER BY r.key",
                {svDbInt(now - expiry), svDbInt(except)}, &rows) != 0)
        return -1;
    // The last field is put together from the address and chat port of the room's instance as
    // "address:port".
    for (auto &r : rows)
        out->push_back(svRoomRow_t{r[0].t, (uint32_t)r[1].i, r[2].t, r[3].t, (uint32_t)r[4].i, (uint32_t)r[5].i,
                                   (uint32_t)r[6].i, r[7].t + ":" + std::to_string(r[8].i)});
    return 0;
}

// Gives 1 with the row, 0 when the name is not on line, -1 on a fault. A row whose instance has
// missed its heartbeats counts as off line even before the expiry removes it.
int svStoreOnline(svStore_t *st, const std::string &name, int64_t now, int64_t expiry, svOnline_t *out)
{
    svDbRows_t rows;
    if (svDbRun(st->db,
                "SELECT o.name, o.member, o.personality, o.instance, o.host FROM online o JOIN instances i"
                " ON i.id = o.instance WHERE o.name_key = ?1 AND i.heartbeat >= ?2",
                {svDbText(svStoreKey(name)), svDbInt(now - expiry)}, &rows) != 0)
        return -1;
    if (rows.empty())
        return 0;
    s_OnlineRow(rows[0], out);
    return 1;
}

// A member may be on line under several personalities; the one with the lowest name key is
// returned, so the answer stays the same while the rows do.
int svStoreMemberOnline(svStore_t *st, uint32_t member, int64_t now, int64_t expiry, svOnline_t *out)
{
    svDbRows_t rows;
    if (svDbRun(st->db,
                "SELECT o.name, o.member, o.personality, o.instance, o.host FROM online o JOIN instances i"
                " ON i.id = o.instance WHERE o.member = ?1 AND i.heartbeat >= ?2 ORDER BY o.name_key",
                {svDbInt(member), svDbInt(now - expiry)}, &rows) != 0)
        return -1;
    if (rows.empty())
        return 0;
    s_OnlineRow(rows[0], out);
    return 1;
}

// A text array as the database reads it: every element quoted, its quotes and backslashes escaped.
static std::string s_TextArray(const std::vector<std::string> &items)
{
    // The two items a"b and c give {"a\"b","c"}, and no items give {}. Because every item is
    // quoted, commas, braces, spaces and an empty item need no other care.
    std::string out = "{";
    for (size_t k = 0; k < items.size(); k++) {
        out += k ? ",\"" : "\"";
        for (char c : items[k]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Finds the instance of each name and sends its payload there with pg_notify in a single
// statement, so it needs PostgreSQL. names and payloads run in parallel. An entry of instanceOf
// that stays 0 was not notified: the name is off line, its instance is not live, or it is at self.
int svStoreNotifyOnline(svStore_t *st, const std::vector<std::string> &names, const std::vector<std::string> &payloads,
                        int64_t now, int64_t expiry, uint32_t self, const std::string &channelPrefix,
                        std::vector<uint32_t> *instanceOf)
{
    instanceOf->assign(names.size(), 0);
    // Lists of different length are refused, since unnest would fill up the shorter one with NULL;
    // two empty lists need no query and give 0.
    if (names.empty() || names.size() != payloads.size())
        return names.size() == payloads.size() ? 0 : -1;
    std::vector<std::string> keys;
    for (const std::string &n : names)
        keys.push_back(svStoreKey(n));
    // The inner query puts the rows in the order given; the outer one notifies in that order.
    svDbRows_t rows;
    // The channel is the prefix followed by the instance number. ord carries each name's place
    // through the joins, and OFFSET 0 keeps PostgreSQL from folding the inner query into the outer
    // one, which could lose the order.
    if (svDbRun(st->db,
                "SELECT t.ord, t.instance, pg_notify(?3 || CAST(t.instance AS TEXT), t.payload) FROM"
                " (SELECT n.ord, o.instance, n.payload FROM"
                " unnest(CAST(?1 AS TEXT[]), CAST(?2 AS TEXT[])) WITH ORDINALITY AS n(name_key, payload, ord)"
                " JOIN online o ON o.name_key = n.name_key JOIN instances i ON i.id = o.instance"
                " WHERE i.heartbeat >= ?4 AND o.instance <> ?5 ORDER BY n.ord OFFSET 0) t",
                {svDbText(s_TextArray(keys)), svDbText(s_TextArray(payloads)), svDbText(channelPrefix),
                 svDbInt(now - expiry), svDbInt(self)},
                &rows) != 0)
        return -1;
    for (const auto &r : rows) {
        // WITH ORDINALITY counts from 1 and the vector from 0. Names missing from the result keep
        // the 0 set at the start.
        int64_t k = r[0].i - 1;
        if (k >= 0 && k < (int64_t)names.size())
            (*instanceOf)[(size_t)k] = (uint32_t)r[1].i;
    }
    return 0;
}

// Stores a body for one instance and gives the id that svStoreTakeNote needs to fetch it. The id
// is set before the commit, so it counts only when the result is 0.
int svStorePutNote(svStore_t *st, uint32_t instance, const std::string &body, uint32_t *id)
{
    svDbRows_t rows;
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "INSERT INTO notes (instance, body) VALUES (?1, ?2) RETURNING id",
                      {svDbInt(instance), svDbBlob(body.data(), body.size())}, &rows) == 0 && !rows.empty();
    if (ok)
        *id = (uint32_t)rows[0][0].i;
    return svDbEnd(st->db, ok) == 0 ? 0 : -1;
}

// Reads and deletes a note in one transaction, so it can be taken once. Gives 1 with the body, 0
// when there is no such note for this instance, -1 on a fault. A note meant for another instance
// is neither returned nor deleted.
int svStoreTakeNote(svStore_t *st, uint32_t instance, uint32_t id, std::string *body)
{
    svDbRows_t rows;
    if (svDbBegin(st->db) != 0)
        return -1;
    bool ok = svDbRun(st->db, "SELECT body FROM notes WHERE id = ?1 AND instance = ?2", {svDbInt(id), svDbInt(instance)},
                      &rows) == 0;
    ok = ok && svDbRun(st->db, "DELETE FROM notes WHERE id = ?1 AND instance = ?2", {svDbInt(id), svDbInt(instance)}) == 0;
    if (svDbEnd(st->db, ok) != 0)
        return -1;
    if (rows.empty())
        return 0;
    *body = rows[0][0].t;
    return 1;
}
