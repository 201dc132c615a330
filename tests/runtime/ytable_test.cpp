// Hash tables: the byte hash, shadowing, deletion with value freeing, two-level tables, entry pool.
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ylog.h"
#include "runtime/ytable.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

// Checks the string-keyed tables at one and two levels. A key installed twice keeps both values,
// the newer hiding the older until a delete uncovers it. The two-level form is a caller-owned
// array of one-level tables, picked by the backward hash and made on first install. Values are
// released only through the function given to delete or free, and the entry pool's counters show
// whether entries come back.
TEST(TableTest, HashValues)
{
    // The hash of an empty key is 0, and a one-byte key gives T[byte] in either direction; from
    // two bytes on, the direction can change the result.
    struct {
        const char *key;
        int forward, backward;
    } cases[] = {
        {"abc", 109, 146},
        {"", 0, 0},
        {"a", 1, 1},         // T['a'] = T[97]
        {"\xff", 47, 47},    // high bytes index T unsigned: T[255]
        {"\x80", 182, 182},  // T[128]
    };
    for (auto &c : cases) {
        EXPECT_EQ(ygTableHash(c.key), c.forward) << c.key;
        EXPECT_EQ(ygTable2Hash(c.key), c.backward) << c.key;
    }
    // Two high bytes: T[T[0xc8] ^ 0xe9] forward, T[T[0xe9] ^ 0xc8] backward.
    EXPECT_EQ(ygTableHash("\xc8\xe9"), 123);
    EXPECT_EQ(ygTable2Hash("\xc8\xe9"), 64);
}

TEST(TableTest, InstallShadowsAndDeleteUncovers)
{
    ygTable_t *t = ygTableNew();
    ASSERT_NE(t, nullptr);
    // Lookups are checked by address, so the two variables need only be distinct. They live on the
    // stack, hence the null free function throughout.
    int one = 1, two = 2;
    EXPECT_EQ(ygTableInstall("x", &one, t), 1);
    EXPECT_EQ(ygTableInstall("x", &two, t), 1);
    EXPECT_EQ(ygTableLookup("x", t), &two);
    ygTableDelete("x", t, nullptr);
    EXPECT_EQ(ygTableLookup("x", t), &one);
    ygTableDelete("x", t, nullptr);
    EXPECT_EQ(ygTableLookup("x", t), nullptr);
    ygTableDelete("x", t, nullptr);   // absent: nothing happens

    EXPECT_EQ(ygTableLookup("x", nullptr), nullptr);
    EXPECT_EQ(ygTableInstall("X", &one, t), 1);
    EXPECT_EQ(ygTableLookup("x", t), nullptr);   // case counts
    ygTableFree(t, nullptr);
}

TEST(TableTest, InvalidKeysAreLoggedAndRefused)
{
    ScratchDir dir;
    ytInit();
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    ygTable_t *t = ygTableNew();
    int v = 1;
    EXPECT_EQ(ygTableInstall("", &v, t), 0);
    EXPECT_EQ(ygTableInstall(nullptr, &v, t), 0);
    // A local array starts with undefined contents, so it must be cleared before use: a null slot
    // is what marks a missing inner table.
    ygTable_t *outer[YG_TABLE_SIZE];
    ygTableClear(outer);
    EXPECT_EQ(ygTable2Install("", &v, outer), 0);
    std::string log = dir.read("ylerror.log");
    EXPECT_NE(log.find(" - ERROR: ygTableInstall: ?invalid key...\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - ERROR: ygTable2Install: ?invalid key...\n"), std::string::npos) << log;
    ygTableFree(t, nullptr);
    ylLogReset();
    ytDestroy();
}

typedef struct {
    char name[16];
} record_t;

static record_t *s_Record(const char *name)
{
    // The zeroed record and the limit of 15 characters keep the name terminated. The record comes
    // from calloc, so s_FreeValue can release it with free.
    record_t *r = (record_t *)calloc(1, sizeof(record_t));
    strncpy(r->name, name, sizeof(r->name) - 1);
    return r;
}

// Shared by the whole process, so a test sets it to 0 before counting.
static int s_freedValues;
static void s_FreeValue(void *v)
{
    s_freedValues++;
    free(v);
}

TEST(TableTest, DeleteAndFreeHandValuesToTheFreeFunction)
{
    ygTable_t *t = ygTableNew();
    // Keys point into their value records, as the object cache does.
    const char *names[] = {"alpha", "beta", "gamma", "delta", "abc", "cab"};
    for (const char *n : names) {
        record_t *r = s_Record(n);
        ASSERT_EQ(ygTableInstall(r->name, r, t), 1);
    }
    ASSERT_EQ(ygTableInstall("zero", nullptr, t), 1);   // a null value is never handed over
    size_t inUse;
    ygTableEntryPoolStats(nullptr, &inUse, nullptr);
    // Six named records and the entry for zero. The counter is not tied to one table, so entries
    // left in use by an earlier test would upset it.
    EXPECT_EQ(inUse, 7u);

    s_freedValues = 0;
    ygTableDelete("beta", t, s_FreeValue);
    EXPECT_EQ(s_freedValues, 1);
    EXPECT_EQ(ygTableLookup("beta", t), nullptr);
    record_t *g = (record_t *)ygTableLookup("gamma", t);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "gamma");

    EXPECT_EQ(ygTableFree(t, s_FreeValue), 0);
    // One value from the delete and five from the remaining records; the null value under zero
    // adds nothing.
    EXPECT_EQ(s_freedValues, 6);
    size_t returned;
    ygTableEntryPoolStats(nullptr, &inUse, &returned);
    EXPECT_EQ(inUse, 0u);
    // One entry returned by the delete and six by the free.
    EXPECT_EQ(returned, 7u);
}

TEST(TableTest, TwoLevelTableMakesInnerTablesOnFirstUse)
{
    ygTable_t *outer[YG_TABLE_SIZE];
    ygTableClear(outer);
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(ygTable2Lookup("abc", outer), nullptr);   // no inner table yet
    ygTable2Delete("abc", outer, nullptr);
    ASSERT_EQ(ygTable2Install("abc", &a, outer), 1);
    ASSERT_EQ(ygTable2Install("cab", &b, outer), 1);
    ASSERT_EQ(ygTable2Install("abc", &c, outer), 1);
    ASSERT_NE(outer[146], nullptr);   // the backward hash of abc picks the inner table
    EXPECT_EQ(ygTableLookup("abc", outer[146]), &c);
    int made = 0;
    for (ygTable_t *inner : outer)
        made += inner != nullptr;
    // The second install of abc reuses its inner table, so two keys need two tables, or one if
    // their backward hashes meet.
    EXPECT_EQ(made, ygTable2Hash("abc") == ygTable2Hash("cab") ? 1 : 2);

    EXPECT_EQ(ygTable2Lookup("abc", outer), &c);
    ygTable2Delete("abc", outer, nullptr);
    EXPECT_EQ(ygTable2Lookup("abc", outer), &a);
    EXPECT_EQ(ygTable2Lookup("cab", outer), &b);
    // The outer array belongs to the test, so only its inner tables are freed; unused slots pass
    // null.
    for (ygTable_t *inner : outer)
        ygTableFree(inner, nullptr);
}
