// String-keyed hash tables of 256 bucket lists with a Pearson byte hash, and the two-level form
// (256 tables chosen by the backward hash) for large key sets. Tables never own their keys: a key
// normally points into its value record.
#pragma once
#include "runtime/ylist.h"

#define YG_TABLE_SIZE 256

typedef struct {
    const char *key;
    void *value;
} ygTableEntry_t;

typedef struct {
    listCell_t *buckets[YG_TABLE_SIZE];   // lists of ygTableEntry_t, newest first
} ygTable_t;

typedef void (*ygTableFreeValue_t)(void *value);

ygTable_t *ygTableNew(void);
// Forward hash (bytes first to last) and backward hash (last to first), 0 to 255.
int ygTableHash(const char *key);
int ygTable2Hash(const char *key);
// 1, or 0 after a log line. A key installed twice shadows the older entry until it is deleted.
int ygTableInstall(const char *key, void *value, ygTable_t *table);
void *ygTableLookup(const char *key, ygTable_t *table);
void ygTableDelete(const char *key, ygTable_t *table, ygTableFreeValue_t freeValue);
int ygTableFree(ygTable_t *table, ygTableFreeValue_t freeValue);
// Empties the buckets without freeing anything.
void ygTableClear(ygTable_t *table);

// Two-level tables: a caller-held array of 256 table pointers (inner tables made on first use).
// The second ygTableClear sets all 256 pointers of such an array to null.
void ygTableClear(ygTable_t *outer[YG_TABLE_SIZE]);
int ygTable2Install(const char *key, void *value, ygTable_t *outer[YG_TABLE_SIZE]);
void *ygTable2Lookup(const char *key, ygTable_t *outer[YG_TABLE_SIZE]);
void ygTable2Delete(const char *key, ygTable_t *outer[YG_TABLE_SIZE], ygTableFreeValue_t freeValue);

// For tests: entries made so far, handed out, and waiting for reuse.
void ygTableEntryPoolStats(size_t *made, size_t *inUse, size_t *returned);
