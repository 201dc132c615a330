// The database behind the server's store, as a small engine interface: open a database, run one
// prepared statement with bound values and take its rows, the schema version, and transactions.
// Statements are written once in SQL both engines read (numbered parameters ?1, ?2, ..., ON
// CONFLICT, COALESCE, CASE; none of one engine's own words); an engine prepares each text once and
// keeps it, and never builds SQL from values. SQLite is the embedded engine (a file path);
// PostgreSQL the shared one (a postgresql:// location), whose engine translates the words that
// differ. A new row's id comes back through INSERT ... RETURNING id, which both read.
//
//     svDb_t *db = svDbOpen("/var/lib/yaroserver/yaroserver.db", &why);
//     svDbRows_t rows;
//     svDbRun(db, "SELECT id FROM members WHERE login = ?1", {svDbText(login)}, &rows);
//     if (!rows.empty()) id = rows[0][0].i;
//     svDbClose(db);
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef enum { SV_DB_NULL = 0, SV_DB_INT = 1, SV_DB_REAL = 2, SV_DB_TEXT = 3, SV_DB_BLOB = 4 } svDbKind_t;

typedef struct {
    svDbKind_t kind;
    int64_t i;
    double d;
    std::string t;   // text or blob bytes
} svDbValue_t;

typedef std::vector<std::vector<svDbValue_t>> svDbRows_t;

inline svDbValue_t svDbInt(int64_t v)
{
    return svDbValue_t{SV_DB_INT, v, 0, {}};
}
inline svDbValue_t svDbReal(double v)
{
    return svDbValue_t{SV_DB_REAL, 0, v, {}};
}
inline svDbValue_t svDbText(const std::string &v)
{
    return svDbValue_t{SV_DB_TEXT, 0, 0, v};
}
inline svDbValue_t svDbBlob(const void *bytes, size_t n)
{
    return svDbValue_t{SV_DB_BLOB, 0, 0, std::string((const char *)bytes, n)};
}

typedef struct svDb_s svDb_t;

// A notification from another connection to the database (or this one's own: self).
typedef struct {
    std::string channel, payload;
    bool self;
} svDbNote_t;

// One engine's entries.
typedef struct {
    const char *name;
    // Opens (creating when missing) the database `where` names. Null with *why on failure.
    svDb_t *(*open)(const char *where, std::string *why);
    void (*close)(svDb_t *db);
    // Runs one statement; rows, when not null, receives what it returns. 0, or -1 with the
    // engine's message logged (never the bound values).
    int (*run)(svDb_t *db, const char *sql, const std::vector<svDbValue_t> &args, svDbRows_t *rows);
    // The row id the last insert made (PostgreSQL: the first column its RETURNING gave).
    int64_t (*lastId)(svDb_t *db);
    // Rows the last statement changed.
    int (*changes)(svDb_t *db);
    // The schema version the database holds (0 for a new one, -1 on a fault), and its setting
    // (inside the migration's transaction). 0 or -1.
    int (*version)(svDb_t *db);
    int (*setVersion)(svDb_t *db, int version);
    // Notifications (see svDbListen below). An engine without other connections to tell leaves
    // them doing nothing: listen and notify 0, take nothing, no socket (-1).
    int (*listen)(svDb_t *db, const char *channel);
    int (*notify)(svDb_t *db, const char *channel, const std::string &payload);
    int (*take)(svDb_t *db, std::vector<svDbNote_t> *out);
    int (*socket)(svDb_t *db);
} svDbEngine_t;

extern const svDbEngine_t svSqliteEngine;
extern const svDbEngine_t svPgEngine;

struct svDb_s {
    const svDbEngine_t *engine;
    int depth;        // transactions open (only the outermost one is real)
    int failed;       // a statement failed inside the open transaction: it rolls back
};

// An engine's statements prepared on one connection, by their text: the handle for sql, made by
// prepare(&handle) the first time it is asked for. false when that fails (nothing is kept).
template <typename Handle, typename Prepare>
bool svDbPrepared(std::map<std::string, Handle> *cache, const char *sql, Prepare prepare, Handle *out)
{
    auto it = cache->find(sql);
    if (it == cache->end()) {
        Handle made{};
        if (!prepare(&made))
            return false;
        it = cache->emplace(sql, made).first;
    }
    *out = it->second;
    return true;
}

// The engine a location names and its open: "postgresql://..." or "postgres://..." is a
// PostgreSQL database (libpq's connection URI), anything else a SQLite file.
svDb_t *svDbOpen(const char *where, std::string *why);
bool svDbIsShared(const char *where);
// The location fit for a log or a message: a connection URI without its password.
std::string svDbRedact(const std::string &where);
void svDbClose(svDb_t *db);
int svDbRun(svDb_t *db, const char *sql, const std::vector<svDbValue_t> &args = {}, svDbRows_t *rows = nullptr);
int64_t svDbLastId(svDb_t *db);
int svDbChanges(svDb_t *db);

// Transactions: every change of the store is one. Nested begins join the outer one; the
// outermost end commits when nothing failed and ok is true, else rolls back. 0 when committed.
// Once a statement inside has failed, the ones after it fail without running (the transaction
// is lost; on a lost connection they would otherwise run on their own on the next one).
int svDbBegin(svDb_t *db);
int svDbEnd(svDb_t *db, bool ok);

// Notifications between the instances of a shared database. A channel is a name of the program's
// own, 1 to 63 of a-z, 0-9 and _ (anything else is refused, -1). Listening lasts as long as the db
// (made again on a new connection after a loss; what was sent while it was lost is not delivered,
// so a listener reads the state again after svDbTake reports a gap: -2). A notification sent
// inside a transaction goes at its commit and not at all on a rollback; a payload is text of at
// most 7999 bytes without zero bytes.
int svDbListen(svDb_t *db, const char *channel);
int svDbNotify(svDb_t *db, const char *channel, const std::string &payload);
// The notifications that arrived, in order, without waiting: 0; -2 when the connection was made
// again since the last call (some may be lost); -1 a fault.
int svDbTake(svDb_t *db, std::vector<svDbNote_t> *out);
// The descriptor to wait on for notifications (readable when some may have arrived), or -1.
int svDbSocket(svDb_t *db);
