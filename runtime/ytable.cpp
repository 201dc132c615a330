// Hash tables over the shared cell pool and a second pool of entries built the same way.
#include "runtime/ytable.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ylist_internal.h"
#include "runtime/ylog.h"

static const unsigned char s_permutation[256] = {
    39,  159, 180, 252, 71,  6,   13,  164, 232, 35,  226, 155, 98,  120, 154, 69,
    157, 24,  137, 29,  147, 78,  121, 85,  112, 8,   248, 130, 55,  117, 190, 160,
    176, 131, 228, 64,  211, 106, 38,  27,  140, 30,  88,  210, 227, 104, 84,  77,
    75,  107, 169, 138, 195, 184, 70,  90,  61,  166, 7,   244, 165, 108, 219, 51,
    9,   139, 209, 40,  31,  202, 58,  179, 116, 33,  207, 146, 76,  60,  242, 124,
    254, 197, 80,  167, 153, 145, 129, 233, 132, 48,  246, 86,  156, 177, 36,  187,
    45,  1,   96,  18,  19,  62,  185, 234, 99,  16,  218, 95,  128, 224, 123, 253,
    42,  109, 4,   247, 72,  5,   151, 136, 0,   152, 148, 127, 204, 133, 17,  14,
    182, 217, 54,  199, 119, 174, 82,  57,  215, 41,  114, 208, 206, 110, 239, 23,
    189, 15,  3,   22,  188, 79,  113, 172, 28,  2,   222, 21,  251, 225, 237, 105,
    102, 32,  56,  181, 126, 83,  230, 53,  158, 52,  59,  213, 118, 100, 67,  142,
    220, 170, 144, 115, 205, 26,  125, 168, 249, 66,  175, 97,  255, 92,  229, 91,
    214, 236, 178, 243, 46,  44,  201, 250, 135, 186, 150, 221, 163, 216, 162, 43,
    11,  101, 34,  37,  194, 25,  50,  12,  87,  198, 173, 240, 193, 171, 143, 231,
    111, 141, 191, 103, 74,  245, 223, 20,  161, 235, 122, 63,  89,  149, 73,  238,
    134, 68,  93,  183, 241, 81,  196, 49,  192, 65,  212, 94,  203, 10,  200, 47,
};

// Every table draws its entries from this one pool, and deleting a key or freeing a table gives
// them back to it.
static listBlockPool_t<ygTableEntry_t> s_entryPool("s_NewTableEntry: calloc", "s_NewTableEntry: malloc",
                                                   "s_NewTableEntry: realloc");

static ygTableEntry_t *s_NewTableEntry(void)
{
    return s_entryPool.take();
}

static void s_FreeTableEntry(ygTableEntry_t *entry)
{
    s_entryPool.give(entry);
}

ygTable_t *ygTableNew(void)
{
    // Zeroed memory is already a valid empty table, because a null bucket is an empty chain.
    ygTable_t *table = (ygTable_t *)calloc(1, sizeof(ygTable_t));
    if (!table)
        ylLogWrite(1, "ygTableNew: ?cannot create a new table...\n");
    return table;
}

int ygTableHash(const char *key)
{
    // Each byte is mixed with the hash so far and looked up, so the order of the characters
    // counts. The table holds bytes, which keeps the result in 0 to 255; a null or empty key gives
    // 0.
    unsigned h = 0;
    if (key)
        for (const unsigned char *p = (const unsigned char *)key; *p; p++)
            h = s_permutation[*p ^ h];
    return (int)h;
}

int ygTable2Hash(const char *key)
{
    // This is the same mixing from the last character to the first. Two-level tables choose the
    // outer slot with it and the inner bucket with ygTableHash; if both used one hash, all keys of
    // an inner table would fall into a single bucket.
    unsigned h = 0;
    if (key)
        for (size_t i = strlen(key); i > 0; i--)
            h = s_permutation[(unsigned char)key[i - 1] ^ h];
    return (int)h;
}

int ygTableInstall(const char *key, void *value, ygTable_t *table)
{
    if (!key || !*key) {
        ylLogWrite(1, "ygTableInstall: ?invalid key...\n");
        return 0;
    }
    if (!table)
        return 0;
    ygTableEntry_t *entry = s_NewTableEntry();
    if (!entry) {
        ylLogWrite(1, "ygTableInstall: ?cannot create a new table entry...\n");
        return 0;
    }
    // Only the pointer is kept, so the caller's string must stay alive and unchanged while the
    // entry is installed. A changed key would no longer match the bucket it was filed under.
    entry->key = key;
    entry->value = value;
    listCell_t **bucket = &table->buckets[ygTableHash(key)];
    // There is no search for an existing key. A second install of the same key goes in front and
    // hides the older entry until ygTableDelete takes the newer one out.
    listCell_t *cell = listCons(entry, *bucket);
    // The bucket is set only after this test, so a failure leaves the chain as it was and just the
    // entry has to go back.
    if (!cell) {
        s_FreeTableEntry(entry);
        ylLogWrite(1, "ygTableInstall: ?cannot install a new table entry...\n");
        return 0;
    }
    *bucket = cell;
    return 1;
}

static listCell_t *s_FindCell(const char *key, ygTable_t *table, listCell_t **prevOut)
{
    // prev trails one cell behind so that ygTableDelete can unlink the match; it stays null when
    // the match heads its bucket.
    listCell_t *prev = nullptr;
    for (listCell_t *c = table->buckets[ygTableHash(key)]; c; prev = c, c = c->next) {
        ygTableEntry_t *e = (ygTableEntry_t *)c->item;
        if (e && e->key && strcmp(e->key, key) == 0) {
            if (prevOut)
                *prevOut = prev;
            return c;
        }
    }
    return nullptr;
}

void *ygTableLookup(const char *key, ygTable_t *table)
{
    if (!key || !table)
        return nullptr;
    listCell_t *c = s_FindCell(key, table, nullptr);
    // A key installed with a null value gives the same result as a missing key.
    return c ? ((ygTableEntry_t *)c->item)->value : nullptr;
}

void ygTableDelete(const char *key, ygTable_t *table, ygTableFreeValue_t freeValue)
{
    if (!key || !table)
        return;
    listCell_t *prev = nullptr;
    listCell_t *c = s_FindCell(key, table, &prev);
    if (!c)
        return;
    ygTableEntry_t *e = (ygTableEntry_t *)c->item;
    if (prev)
        prev->next = c->next;
    else
        table->buckets[ygTableHash(key)] = c->next;
    // Cutting the link makes the cell a list of one; otherwise the listFree below would take the
    // rest of the bucket with it.
    c->next = nullptr;
    // The entry is already unlinked and key is not read again, so the key string may be part of
    // the value freed here.
    if (freeValue && e->value)
        freeValue(e->value);
    s_FreeTableEntry(e);
    listFree(c, nullptr);
}

int ygTableFree(ygTable_t *table, ygTableFreeValue_t freeValue)
{
    if (!table)
        return 0;
    for (int i = 0; i < YG_TABLE_SIZE; i++) {
        // Only entries and values go in this loop. The cells stay until the listFree after it,
        // because the step to c->next still reads them.
        for (listCell_t *c = table->buckets[i]; c; c = c->next) {
            ygTableEntry_t *e = (ygTableEntry_t *)c->item;
            if (freeValue && e->value)
                freeValue(e->value);
            s_FreeTableEntry(e);
        }
        table->buckets[i] = listFree(table->buckets[i], nullptr);
    }
    free(table);
    return 0;
}

void ygTableClear(ygTable_t *table)
{
    // This only resets the bucket heads: no value is freed, and no entry or cell goes back to its
    // pool.
    if (table)
        for (int i = 0; i < YG_TABLE_SIZE; i++)
            table->buckets[i] = nullptr;
}

void ygTableClear(ygTable_t *outer[YG_TABLE_SIZE])
{
    // An outer array needs this, or other zeroing, before its first ygTable2Install, which takes a
    // slot that is not null for an existing table. Inner tables already there are not freed.
    if (outer)
        for (int i = 0; i < YG_TABLE_SIZE; i++)
            outer[i] = nullptr;
}

int ygTable2Install(const char *key, void *value, ygTable_t *outer[YG_TABLE_SIZE])
{
    if (!key || !*key) {
        ylLogWrite(1, "ygTable2Install: ?invalid key...\n");
        return 0;
    }
    if (!outer)
        return 0;
    ygTable_t **slot = &outer[ygTable2Hash(key)];
    // Inner tables are made when a first key needs them. One stays in its slot even if the install
    // below fails or its last key is deleted later.
    if (!*slot) {
        *slot = (ygTable_t *)calloc(1, sizeof(ygTable_t));
        if (!*slot) {
            ylLogWrite(1, "ygTable2install: ?cannot create a new table...\n");
            return 0;
        }
    }
    return ygTableInstall(key, value, *slot);
}

void *ygTable2Lookup(const char *key, ygTable_t *outer[YG_TABLE_SIZE])
{
    if (!key || !outer)
        return nullptr;
    // A slot without an inner table passes null on, which ygTableLookup answers with null.
    return ygTableLookup(key, outer[ygTable2Hash(key)]);
}

void ygTable2Delete(const char *key, ygTable_t *outer[YG_TABLE_SIZE], ygTableFreeValue_t freeValue)
{
    if (!key || !outer)
        return;
    ygTableDelete(key, outer[ygTable2Hash(key)], freeValue);
}

void ygTableEntryPoolStats(size_t *made, size_t *inUse, size_t *returned)
{
    // The figures cover the entries of all tables together, not the list cells.
    s_entryPool.stats(made, inUse, returned);
}
