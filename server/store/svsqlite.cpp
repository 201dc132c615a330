// The embedded engine: one SQLite file in write-ahead-log mode, foreign keys on, every statement
// prepared once and kept, values only ever bound.
#include <sqlite3.h>

#include <map>
#include <string>

#include "runtime/ylog.h"
#include "server/store/svdb.h"

typedef struct {
    svDb_t base;
    sqlite3 *db;
    std::map<std::string, sqlite3_stmt *> prepared;
} s_sqlite_t;

static void s_Close(svDb_t *d)
{
    s_sqlite_t *s = (s_sqlite_t *)d;
    for (auto &kv : s->prepared)
        sqlite3_finalize(kv.second);
    sqlite3_close(s->db);
    delete s;
}

static int s_Plain(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        ylLogWrite(1, "svSqlite: \"%s\" failed: %s", sql, err ? err : "");
        sqlite3_free(err);
        return -1;
    }
    return 0;
}

static svDb_t *s_Open(const char *where, std::string *why)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(where, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (why)
            *why = std::string("cannot open ") + where + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // A writer waits for another process's short transaction (an administration command) rather
    // than failing at once.
    sqlite3_busy_timeout(db, 5000);
    if (s_Plain(db, "PRAGMA journal_mode=WAL") != 0 || s_Plain(db, "PRAGMA foreign_keys=ON") != 0 ||
        s_Plain(db, "PRAGMA synchronous=NORMAL") != 0) {
        if (why)
            *why = std::string("cannot set up ") + where;
        sqlite3_close(db);
        return nullptr;
    }
    s_sqlite_t *s = new s_sqlite_t();
    s->base.engine = &svSqliteEngine;
    s->base.depth = 0;
    s->base.failed = 0;
    s->db = db;
    return &s->base;
}

static int s_Run(svDb_t *d, const char *sql, const std::vector<svDbValue_t> &args, svDbRows_t *rows)
{
    s_sqlite_t *s = (s_sqlite_t *)d;
    sqlite3_stmt *st = nullptr;
    auto prepare = [&](sqlite3_stmt **made) {
        if (sqlite3_prepare_v3(s->db, sql, -1, SQLITE_PREPARE_PERSISTENT, made, nullptr) == SQLITE_OK)
            return true;
        ylLogWrite(1, "svSqlite: cannot prepare \"%s\": %s", sql, sqlite3_errmsg(s->db));
        sqlite3_finalize(*made);
        return false;
    };
    if (!svDbPrepared(&s->prepared, sql, prepare, &st))
        return -1;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (size_t k = 0; k < args.size(); k++) {
        const svDbValue_t &v = args[k];
        int at = (int)k + 1;
        switch (v.kind) {
        case SV_DB_INT:
            sqlite3_bind_int64(st, at, v.i);
            break;
        case SV_DB_REAL:
            sqlite3_bind_double(st, at, v.d);
            break;
        case SV_DB_TEXT:
            sqlite3_bind_text(st, at, v.t.data(), (int)v.t.size(), SQLITE_TRANSIENT);
            break;
        case SV_DB_BLOB:
            sqlite3_bind_blob(st, at, v.t.data(), (int)v.t.size(), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(st, at);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!rows)
            continue;
        int n = sqlite3_column_count(st);
        std::vector<svDbValue_t> row((size_t)n);
        for (int c = 0; c < n; c++) {
            svDbValue_t &v = row[(size_t)c];
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                v.kind = SV_DB_INT;
                v.i = sqlite3_column_int64(st, c);
                v.d = (double)v.i;
                break;
            case SQLITE_FLOAT:
                v.kind = SV_DB_REAL;
                v.d = sqlite3_column_double(st, c);
                v.i = (int64_t)v.d;
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                v.kind = sqlite3_column_type(st, c) == SQLITE_TEXT ? SV_DB_TEXT : SV_DB_BLOB;
                const void *p = sqlite3_column_blob(st, c);
                int len = sqlite3_column_bytes(st, c);
                v.t.assign(p ? (const char *)p : "", p ? (size_t)len : 0);
                break;
            }
            default:
                v.kind = SV_DB_NULL;
                v.i = 0;
                v.d = 0;
            }
        }
        rows->push_back(std::move(row));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        ylLogWrite(1, "svSqlite: \"%.80s\" failed: %s", sql, sqlite3_errmsg(s->db));
        return -1;
    }
    return 0;
}

static int64_t s_LastId(svDb_t *d)
{
    return sqlite3_last_insert_rowid(((s_sqlite_t *)d)->db);
}

static int s_Changes(svDb_t *d)
{
    return sqlite3_changes(((s_sqlite_t *)d)->db);
}

// The schema version is SQLite's own header word, written in the migration's transaction.
static int s_Version(svDb_t *d)
{
    svDbRows_t rows;
    if (s_Run(d, "PRAGMA user_version", {}, &rows) != 0 || rows.empty())
        return -1;
    return (int)rows[0][0].i;
}

static int s_SetVersion(svDb_t *d, int version)
{
    // A pragma takes no bound value: the number is the program's own.
    std::string sql = "PRAGMA user_version = " + std::to_string(version);
    return s_Run(d, sql.c_str(), {}, nullptr);
}

// One process on its own file: no other instance to tell or to hear from.
static int s_Listen(svDb_t *, const char *)
{
    return 0;
}

static int s_Notify(svDb_t *, const char *, const std::string &)
{
    return 0;
}

static int s_Take(svDb_t *, std::vector<svDbNote_t> *)
{
    return 0;
}

static int s_Socket(svDb_t *)
{
    return -1;
}

const svDbEngine_t svSqliteEngine = {"sqlite",   s_Open,     s_Close,  s_Run,  s_LastId, s_Changes,
                                     s_Version,  s_SetVersion, s_Listen, s_Notify, s_Take, s_Socket};
