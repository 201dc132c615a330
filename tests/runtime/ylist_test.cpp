// List cells: the list operations and the shared cell pool (block growth, reuse, several threads).
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/ylist.h"
#include "tests/support/ytestsupport.h"

static char A[] = "a", B[] = "b", C[] = "c";

static std::vector<void *> s_Items(listCell_t *l)
{
    std::vector<void *> v;
    for (; l; l = l->next)
        v.push_back(l->item);
    return v;
}

TEST(ListTest, ConsAppendLengthAndNth)
{
    listCell_t *l = listAppend(B, listCons(A, nullptr));
    EXPECT_EQ(s_Items(l), (std::vector<void *>{A, B}));
    EXPECT_EQ(listLength(l), 2);
    EXPECT_EQ(listLength(nullptr), 0);
    struct {
        int pos;
        void *want;
    } cases[] = {{0, A}, {-3, A}, {1, B}, {2, nullptr}, {99, nullptr}};
    for (auto &c : cases)
        EXPECT_EQ(listNth(c.pos, l), c.want) << c.pos;
    EXPECT_EQ(listNth(0, nullptr), nullptr);

    // A null item is refused and the list stays as it was.
    EXPECT_EQ(listCons(nullptr, l), nullptr);
    EXPECT_EQ(listAppend(nullptr, l), l);
    EXPECT_EQ(s_Items(l), (std::vector<void *>{A, B}));
    listFree(l, nullptr);
}

static int s_SameText(void *item, void *cellItem)
{
    return strcmp((const char *)item, (const char *)cellItem) == 0;
}

static int s_freed;
static void s_CountFree(void *) { s_freed++; }

TEST(ListTest, RemoveAndFind)
{
    listCell_t *l = listAppend(C, listAppend(B, listCons(A, nullptr)));
    listCell_t *second = l->next;
    char other[] = "x";
    EXPECT_EQ(listRemove(other, l, nullptr, nullptr), l);   // absent: unchanged
    EXPECT_EQ(listLength(l), 3);

    char textB[] = "b";   // equal text, another pointer: found only through the match function
    EXPECT_EQ(listFind(textB, l, nullptr), nullptr);
    EXPECT_EQ(listFind(textB, l, s_SameText), B);

    s_freed = 0;
    l = listRemove(A, l, nullptr, s_CountFree);   // the first item: the second cell leads
    EXPECT_EQ(l, second);
    EXPECT_EQ(s_freed, 1);
    l = listRemove(textB, l, s_SameText, nullptr);
    EXPECT_EQ(s_Items(l), (std::vector<void *>{C}));
    EXPECT_EQ(listFree(l, s_CountFree), nullptr);
    EXPECT_EQ(s_freed, 2);
}

TEST(ListTest, ReverseCopiesOrGivesBackTheOldCells)
{
    listCell_t *l = listAppend(C, listAppend(B, listCons(A, nullptr)));
    listCell_t *r = listReverse(l, 0);
    EXPECT_EQ(s_Items(r), (std::vector<void *>{C, B, A}));
    EXPECT_EQ(s_Items(l), (std::vector<void *>{A, B, C}));

    size_t inUse, returned;
    listPoolStats(nullptr, &inUse, &returned);
    EXPECT_EQ(inUse, 6u);
    listCell_t *rr = listReverse(r, 1);
    EXPECT_EQ(s_Items(rr), (std::vector<void *>{A, B, C}));
    size_t inUse2, returned2;
    listPoolStats(nullptr, &inUse2, &returned2);
    EXPECT_EQ(inUse2, 6u);      // three new cells taken,
    EXPECT_EQ(returned2, 3u);   // the three old ones back in the pool
    EXPECT_EQ(listReverse(nullptr, 1), nullptr);
    listFree(l, nullptr);
    listFree(rr, nullptr);
}

TEST(ListTest, PoolGrowsByBlocksAndReusesReturnedCells)
{
    size_t made, inUse, returned;
    listPoolStats(&made, &inUse, &returned);
    EXPECT_EQ(made, 0u);   // nothing made before first use

    std::vector<listCell_t *> cells;
    for (int i = 0; i < 4096; i++)
        cells.push_back(listCons(A, nullptr));
    listPoolStats(&made, &inUse, nullptr);
    EXPECT_EQ(made, 4096u);
    listCell_t *extra = listCons(B, nullptr);   // the 4097th starts the second block
    listPoolStats(&made, &inUse, nullptr);
    EXPECT_EQ(made, 8192u);
    EXPECT_EQ(inUse, 4097u);

    listCell_t *back = cells[100];
    listFree(back, nullptr);
    EXPECT_EQ(back->item, nullptr);   // returned cells are zeroed
    listCell_t *again = listCons(C, nullptr);
    EXPECT_EQ(again, back);   // a returned cell is the next one handed out
    listPoolStats(&made, &inUse, &returned);
    EXPECT_EQ(made, 8192u);
    EXPECT_EQ(returned, 0u);
    (void)extra;
}

TEST(ListTest, PoolStaysConsistentUnderSeveralThreads)
{
    static char mine[4];
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; t++)
        ts.emplace_back([t] {
            for (int round = 0; round < 500; round++) {
                listCell_t *l = nullptr;
                for (int i = 0; i < 50; i++)
                    l = listCons(&mine[t], l);
                // A cell handed to two threads at once would show another thread's item here.
                int own = 0;
                for (listCell_t *c = l; c; c = c->next)
                    own += c->item == &mine[t];
                EXPECT_EQ(own, 50);
                listFree(l, nullptr);
            }
        });
    for (auto &t : ts)
        t.join();
    size_t made, inUse, returned;
    listPoolStats(&made, &inUse, &returned);
    EXPECT_EQ(inUse, 0u);
    EXPECT_EQ(made, 4096u);
    EXPECT_LE(returned, 200u);   // never more cells than the four threads held at once
}
