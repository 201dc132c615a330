// Engine choice and transactions over the engine's statements.
#include "server/store/svdb.h"

#include <cstring>

#include "runtime/ylog.h"

bool svDbIsShared(const char *where)
{
    return strncmp(where, "postgresql://", 13) == 0 || strncmp(where, "postgres://", 11) == 0;
}

std::string svDbRedact(const std::string &where)
{
    if (!svDbIsShared(where.c_str()))
        return where;
    std::string out = where;
    // postgresql://user:secret@host/...: the user stays, the secret goes.
    size_t from = out.find("://") + 3;
    size_t at = out.find('@', from), slash = out.find_first_of("/?", from);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        size_t colon = out.find(':', from);
        if (colon != std::string::npos && colon < at)
            out.replace(colon, at - colon, ":***");
    }
    // ...?password=secret&...
    size_t q = out.find('?');
    while (q != std::string::npos && q < out.size()) {
        size_t key = q + 1, end = out.find('&', key);
        if (out.compare(key, 9, "password=") == 0) {
            size_t v = key + 9;
            out.replace(v, (end == std::string::npos ? out.size() : end) - v, "***");
            end = out.find('&', v);
        }
        q = end;
    }
    return out;
}

svDb_t *svDbOpen(const char *where, std::string *why)
{
    return svDbIsShared(where) ? svPgEngine.open(where, why) : svSqliteEngine.open(where, why);
}

void svDbClose(svDb_t *db)
{
    if (db)
        db->engine->close(db);
}

int svDbRun(svDb_t *db, const char *sql, const std::vector<svDbValue_t> &args, svDbRows_t *rows)
{
    if (rows)
        rows->clear();
    if (db->depth > 0 && db->failed)
        return -1;
    int rc = db->engine->run(db, sql, args, rows);
    if (rc != 0 && db->depth > 0)
        db->failed = 1;
    return rc;
}

int64_t svDbLastId(svDb_t *db)
{
    return db->engine->lastId(db);
}

int svDbChanges(svDb_t *db)
{
    return db->engine->changes(db);
}

int svDbBegin(svDb_t *db)
{
    if (db->depth++ > 0)
        return 0;
    db->failed = 0;
    if (db->engine->run(db, "BEGIN IMMEDIATE", {}, nullptr) != 0) {
        db->depth = 0;
        return -1;
    }
    return 0;
}

int svDbEnd(svDb_t *db, bool ok)
{
    if (db->depth <= 0)
        return -1;
    if (!ok)
        db->failed = 1;
    if (--db->depth > 0)
        return db->failed ? -1 : 0;
    if (!db->failed && db->engine->run(db, "COMMIT", {}, nullptr) == 0)
        return 0;
    db->engine->run(db, "ROLLBACK", {}, nullptr);
    db->failed = 0;
    return -1;
}

static bool s_Channel(const char *channel)
{
    size_t n = strlen(channel);
    if (n == 0 || n > 63)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = channel[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

int svDbListen(svDb_t *db, const char *channel)
{
    if (!s_Channel(channel)) {
        ylLogWrite(1, "svDbListen: \"%.70s\" is not a channel name", channel);
        return -1;
    }
    return db->engine->listen(db, channel);
}

int svDbNotify(svDb_t *db, const char *channel, const std::string &payload)
{
    if (!s_Channel(channel) || payload.size() > 7999 || payload.find('\0') != std::string::npos) {
        ylLogWrite(1, "svDbNotify: a channel name or payload it cannot send");
        return -1;
    }
    int rc = db->engine->notify(db, channel, payload);
    if (rc != 0 && db->depth > 0)
        db->failed = 1;
    return rc;
}

int svDbTake(svDb_t *db, std::vector<svDbNote_t> *out)
{
    out->clear();
    return db->engine->take(db, out);
}

int svDbSocket(svDb_t *db)
{
    return db->engine->socket(db);
}
