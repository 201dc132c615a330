// Engine choice and transactions over the engine's statements.
#include "server/store/svdb.h"

#include "runtime/ylog.h"

svDb_t *svDbOpen(const char *where, std::string *why)
{
    return svSqliteEngine.open(where, why);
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
