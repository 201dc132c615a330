// Pointer arrays.
#include "runtime/yptrarray.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Doubles the capacity (32 when there is none). 0 leaves the array as it was.
static int s_Grow(ptrArray_t *a)
{
    // Above half of INT_MAX the doubled capacity would overflow an int, so growth is refused
    // there.
    if (a->capacity > INT_MAX / 2)
        return 0;
    int newCap = a->capacity ? a->capacity * 2 : PTR_ARRAY_FIRST_CAPACITY;
    // calloc zeroes the added slots as well, which realloc would not do; an insertion past the end
    // relies on finding null in the slots it skips.
    void **slots = (void **)calloc((size_t)newCap, sizeof(void *));
    if (!slots)
        return 0;
    if (a->slots)
        memcpy(slots, a->slots, (size_t)a->capacity * sizeof(void *));
    free(a->slots);
    a->slots = slots;
    a->capacity = newCap;
    return 1;
}

ptrArray_t *ptrArrayNew(void)
{
    ptrArray_t *a = (ptrArray_t *)calloc(1, sizeof(ptrArray_t));
    if (!a)
        return nullptr;
    // Taking the first 32 slots here means a new array has storage from the start, so
    // ptrArrayClear can zero the slots without testing for null.
    if (!s_Grow(a)) {
        free(a);
        return nullptr;
    }
    return a;
}

static void s_FreeElements(ptrArray_t *a, ptrArrayFreeFunc_t freeFunc)
{
    // Slots left empty by an insertion past the end hold null; a free function never sees them.
    if (freeFunc)
        for (int i = 0; i < a->count; i++)
            if (a->slots[i])
                freeFunc(a->slots[i]);
}

void ptrArrayFree(ptrArray_t *array, ptrArrayFreeFunc_t freeFunc)
{
    if (!array)
        return;
    s_FreeElements(array, freeFunc);
    free(array->slots);
    free(array);
}

int ptrArrayAppend(ptrArray_t *array, void *element)
{
    if (!array)
        return 0;
    if (array->count >= array->capacity && !s_Grow(array))
        return 0;
    array->slots[array->count++] = element;
    return array->count;
}

int ptrArrayPush(ptrArray_t *array, void *element)
{
    return ptrArrayAppend(array, element);
}

int ptrArrayInsert(ptrArray_t *array, void *element, int position)
{
    if (!array || position < 1)
        return 0;
    // Growing keeps every element, so a failure partway leaves the contents as they were.
    while (position > array->capacity || array->count >= array->capacity)
        if (!s_Grow(array))
            return 0;
    // With 5 elements, inserting at position 2 moves slots 1 to 4 (5 - 2 + 1 = 4 pointers) up by
    // one and fills slot 1. Inserting at position 10 fills slot 9, leaves slots 5 to 8 null and
    // makes the count 10.
    if (position <= array->count) {
        memmove(&array->slots[position], &array->slots[position - 1],
                (size_t)(array->count - position + 1) * sizeof(void *));
        array->slots[position - 1] = element;
        array->count++;
    } else {
        array->slots[position - 1] = element;
        array->count = position;
    }
    return position;
}

void ptrArrayRemove(ptrArray_t *array, int position)
{
    if (!array || position < 1 || position > array->count)
        return;
    // Removing position 2 of 5 moves the 3 pointers in slots 2 to 4 down by one; removing the last
    // position moves nothing.
    memmove(&array->slots[position - 1], &array->slots[position],
            (size_t)(array->count - position) * sizeof(void *));
    array->slots[--array->count] = nullptr;
}

void ptrArrayClear(ptrArray_t *array, ptrArrayFreeFunc_t freeFunc)
{
    if (!array)
        return;
    s_FreeElements(array, freeFunc);
    // Old pointers must not stay behind: a later insertion at position 3 would otherwise bring two
    // of them back as elements 1 and 2.
    memset(array->slots, 0, (size_t)array->capacity * sizeof(void *));
    array->count = 0;
}

static int s_ComparePointers(void *a, void *b)
{
    // C++ leaves the order of pointers to unrelated objects under < unspecified, so the addresses
    // are compared as integers.
    uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Iterative quicksort with the middle element as pivot. The larger part waits on the stack and the
// smaller is worked on at once, so at most about log2(count) ranges are pending: 32 is plenty.
void ptrArraySort(ptrArray_t *array, ptrArrayCompareFunc_t compare)
{
    if (!array || array->count < 2)
        return;
    if (!compare)
        compare = s_ComparePointers;
    void **a = array->slots;
    struct {
        int low, high;
    } stack[32];
    int depth = 0;
    stack[depth].low = 0;
    stack[depth].high = array->count - 1;
    depth++;
    while (depth > 0) {
        depth--;
        int low = stack[depth].low;
        int high = stack[depth].high;
        while (low < high) {
            int mid = low + (high - low) / 2;
            // The pivot is parked at low so that the scans below only cover low + 1 to high.
            void *t = a[mid];
            a[mid] = a[low];
            a[low] = t;
            void *pivot = a[low];
            int i = low + 1;
            int j = high;
            for (;;) {
                // i stops at an element greater than the pivot, j below at one smaller, and the
                // two are swapped. For 7 2 5 9 3 the pivot is 5: parking gives 5 2 7 9 3, one swap
                // gives 5 2 3 9 7, and j ends at slot 2.
                while (i < j && compare(pivot, a[i]) >= 0)
                    i++;
                if (j >= i)
                    while (j >= i && compare(a[j], pivot) >= 0)
                        j--;
                if (i < j) {
                    t = a[i];
                    a[i] = a[j];
                    a[j] = t;
                    i++;
                    j--;
                } else {
                    break;
                }
            }
            // a[j] is now the last element not greater than the pivot, or the pivot itself when j
            // fell back to low, so this exchange puts the pivot in its final place. The example
            // becomes 3 2 5 9 7.
            a[low] = a[j];
            a[j] = pivot;
            if (j - low <= high - j) {
                // A part with fewer than two elements is already in order and takes no stack
                // entry.
                if (j + 1 < high) {
                    stack[depth].low = j + 1;
                    stack[depth].high = high;
                    depth++;
                }
                high = j - 1;
            } else {
                if (j - 1 > low) {
                    stack[depth].low = low;
                    stack[depth].high = j - 1;
                    depth++;
                }
                low = j + 1;
            }
        }
    }
}

int ptrArrayCount(ptrArray_t *array)
{
    return array ? array->count : 0;
}

void *ptrArrayGet(ptrArray_t *array, int position)
{
    if (!array || position < 1 || position > array->count)
        return nullptr;
    return array->slots[position - 1];
}

int ptrArrayFind(ptrArray_t *array, void *value, int start, ptrArrayMatchFunc_t match)
{
    if (!array)
        return 0;
    if (start < 1)
        start = 1;
    for (int p = start; p <= array->count; p++) {
        void *e = array->slots[p - 1];
        // The match function also gets the null of a slot skipped by an insertion; without one, a
        // null value finds such a slot.
        if (match ? match(e, value) != 0 : e == value)
            return p;
    }
    return 0;
}

void *ptrArrayPop(ptrArray_t *array)
{
    if (!array || array->count == 0)
        return nullptr;
    // Null comes back for a stored null as well as for an empty array, so a loop that drains the
    // array should test the count.
    void *e = array->slots[--array->count];
    array->slots[array->count] = nullptr;
    return e;
}

void *ptrArrayPeek(ptrArray_t *array)
{
    return array && array->count > 0 ? array->slots[array->count - 1] : nullptr;
}

void *ptrArrayPopFirst(ptrArray_t *array)
{
    if (!array || array->count == 0)
        return nullptr;
    void *e = array->slots[0];
    // Each call moves the remaining elements down, so its cost grows with the length of the queue.
    ptrArrayRemove(array, 1);
    return e;
}
