// Pointer arrays: growth, insertion and removal by position, search, sorting, stack and queue use.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "runtime/yptrarray.h"
#include "tests/support/ytestsupport.h"

// Exercises the pointer array through its calls and, where the layout matters, straight through
// its slots, count and capacity fields. Positions given to and returned by the calls start at 1,
// and 0 stands for no position or no match, while slots itself is indexed from 0. Elements here
// are mostly addresses of static strings or local values, so those arrays are released with a null
// free function; only the last test stores heap blocks and passes free. Each test builds and
// releases its own arrays, so their order does not matter.
static char A[] = "a", B[] = "b", C[] = "c", N[] = "new";

// Copies just the counted slots, so a comparison leaves out the spare capacity behind them.
static std::vector<void *> s_Slots(ptrArray_t *a)
{
    return std::vector<void *>(a->slots, a->slots + a->count);
}

static ptrArray_t *s_Array(std::vector<void *> v)
{
    ptrArray_t *a = ptrArrayNew();
    for (void *e : v)
        ptrArrayAppend(a, e);
    return a;
}

TEST(PtrArrayTest, GrowsPast32ByDoubling)
{
    ptrArray_t *a = ptrArrayNew();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 32);
    // Append returns the position of the new element, which equals the new count. The integers
    // cast to pointers are distinct non-null markers and are not dereferenced.
    for (intptr_t i = 1; i <= 32; i++)
        EXPECT_EQ(ptrArrayAppend(a, (void *)i), i);
    EXPECT_EQ(a->capacity, 32);
    EXPECT_EQ(ptrArrayAppend(a, (void *)33), 33);
    EXPECT_EQ(a->capacity, 64);
    for (intptr_t i = 1; i <= 33; i++)
        ASSERT_EQ(ptrArrayGet(a, (int)i), (void *)i);
    EXPECT_EQ(ptrArrayGet(a, 0), nullptr);
    EXPECT_EQ(ptrArrayGet(a, 34), nullptr);
    // The 33 elements fill slots 0 to 32, so index 33 is the first unused one; growth must leave
    // the new part null.
    for (int i = 33; i < 64; i++)
        EXPECT_EQ(a->slots[i], nullptr);
    ptrArrayFree(a, nullptr);
}

TEST(PtrArrayTest, InsertAndRemoveByPosition)
{
    ptrArray_t *a = s_Array({A, B});
    EXPECT_EQ(ptrArrayInsert(a, N, 1), 1);
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{N, A, B}));
    EXPECT_EQ(ptrArrayInsert(a, C, 0), 0);
    EXPECT_EQ(a->count, 3);
    ptrArrayFree(a, nullptr);

    a = s_Array({A, B});
    // With two elements, position 5 raises the count to 5 and the skipped positions 3 and 4 become
    // null.
    EXPECT_EQ(ptrArrayInsert(a, N, 5), 5);
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{A, B, nullptr, nullptr, N}));
    EXPECT_EQ(ptrArrayInsert(a, C, 3), 3);   // at the count: moves up like any other
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{A, B, C, nullptr, nullptr, N}));
    EXPECT_EQ(ptrArrayInsert(a, N, 100), 100);   // grows until the position fits
    // Capacity doubles from 32 to 64 to 128, the first size that holds position 100.
    EXPECT_EQ(a->capacity, 128);
    EXPECT_EQ(a->count, 100);
    ptrArrayFree(a, nullptr);

    a = s_Array({A, B, C});
    ptrArrayRemove(a, 2);
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{A, C}));
    EXPECT_EQ(a->slots[2], nullptr);
    // Two elements are left, so 4 lies past the end and 0 is no position; both calls must change
    // nothing.
    ptrArrayRemove(a, 4);
    ptrArrayRemove(a, 0);
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{A, C}));
    ptrArrayClear(a, nullptr);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->slots[0], nullptr);
    EXPECT_EQ(a->capacity, 32);
    ptrArrayFree(a, nullptr);
}

// Compares first characters only. The null check lets it run over gaps in an array; value must not
// be null.
static int s_IsText(void *element, void *value)
{
    return element && *(char *)element == *(char *)value;
}

TEST(PtrArrayTest, FindFromAStartPosition)
{
    ptrArray_t *a = s_Array({A, B, A, C});
    // A start of 0 searches from the front just as 1 does. A from 2 skips the match at 1 and finds
    // position 3; from 4 only C is left, giving 0.
    struct {
        void *value;
        int start;
        int want;
    } cases[] = {{A, 0, 1}, {A, 1, 1}, {A, 2, 3}, {A, 4, 0}, {C, 9, 0}, {N, 1, 0}};
    for (auto &c : cases)
        EXPECT_EQ(ptrArrayFind(a, c.value, c.start, nullptr), c.want) << c.start;
    char otherB[] = "b";
    // The same text at another address: without a match function only equal pointers count.
    EXPECT_EQ(ptrArrayFind(a, otherB, 0, nullptr), 0);
    EXPECT_EQ(ptrArrayFind(a, otherB, 0, s_IsText), 2);
    EXPECT_EQ(ptrArrayFind(nullptr, A, 0, nullptr), 0);
    ptrArrayFree(a, nullptr);
}

TEST(PtrArrayTest, StackAndQueueUse)
{
    ptrArray_t *a = ptrArrayNew();
    EXPECT_EQ(ptrArrayPop(a), nullptr);
    EXPECT_EQ(ptrArrayPeek(a), nullptr);
    EXPECT_EQ(ptrArrayPopFirst(a), nullptr);
    ptrArrayPush(a, A);
    ptrArrayPush(a, B);
    EXPECT_EQ(ptrArrayPeek(a), B);
    EXPECT_EQ(ptrArrayPop(a), B);
    EXPECT_EQ(a->slots[1], nullptr);
    ptrArrayPush(a, B);
    EXPECT_EQ(ptrArrayPopFirst(a), A);
    EXPECT_EQ(s_Slots(a), (std::vector<void *>{B}));
    EXPECT_EQ(ptrArrayCount(a), 1);
    EXPECT_EQ(ptrArrayCount(nullptr), 0);
    ptrArrayFree(a, nullptr);
}

static int s_ByValue(void *a, void *b)
{
    // The values are compared rather than subtracted because random ints span the whole range and
    // x - y could overflow.
    int x = *(int *)a, y = *(int *)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(PtrArrayTest, SortsAnyOrderWithAndWithoutCompare)
{
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 5, 33, 1000, 20000}) {
        for (int kind = 0; kind < 4; kind++) {   // random, few values, ascending, descending
            // Sized once and not resized afterwards, because the array holds addresses of its
            // elements.
            std::vector<int> values(n);
            for (int i = 0; i < n; i++)
                values[i] = kind == 0 ? (int)rng() : kind == 1 ? (int)(rng() % 3) : kind == 2 ? i : n - i;
            ptrArray_t *a = ptrArrayNew();
            for (int &v : values)
                ptrArrayAppend(a, &v);
            ptrArraySort(a, s_ByValue);
            ASSERT_EQ(a->count, n);
            for (int i = 1; i < n; i++)
                ASSERT_LE(*(int *)a->slots[i - 1], *(int *)a->slots[i]) << n << " " << kind;
            // Sorting the addresses shows a lost or repeated element even where values are equal,
            // as with the three-value kind.
            std::vector<void *> got = s_Slots(a);
            std::sort(got.begin(), got.end());
            std::vector<void *> want;
            for (int &v : values)
                want.push_back(&v);
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);   // a permutation: nothing lost or doubled
            ptrArraySort(a, nullptr);   // pointer values ascending
            EXPECT_TRUE(std::is_sorted(a->slots, a->slots + a->count));
            ptrArrayFree(a, nullptr);
        }
    }
}

TEST(PtrArrayTest, FreeAndClearHandEveryElementToTheFreeFunction)
{
    ptrArray_t *a = ptrArrayNew();
    ptrArrayAppend(a, malloc(4));
    ptrArrayInsert(a, malloc(4), 4);   // slots 2 and 3 stay null: the free function never sees them
    ptrArrayClear(a, free);
    EXPECT_EQ(a->count, 0);
    ptrArrayAppend(a, malloc(4));
    ptrArrayFree(a, free);   // ASan reports any block left behind
    ptrArrayFree(nullptr, free);
}
