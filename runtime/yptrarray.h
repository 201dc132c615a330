// Growable arrays of pointers with 1-based positions, so that 0 always means "none"; also used as
// a stack (push, pop, peek) and a queue (push, pop first). The array never owns its elements.
#pragma once

#define PTR_ARRAY_FIRST_CAPACITY 32

typedef struct {
    void **slots;   // slots[0] holds position 1; slots above the count are always null
    int capacity;
    int count;
} ptrArray_t;

typedef void (*ptrArrayFreeFunc_t)(void *element);
// Negative when a belongs before b, 0 when equal, positive when a belongs after b.
typedef int (*ptrArrayCompareFunc_t)(void *a, void *b);
// Nonzero when the element matches the value.
typedef int (*ptrArrayMatchFunc_t)(void *element, void *value);

// Every operation does nothing and returns 0 (or null) for a null array.
ptrArray_t *ptrArrayNew(void);
// Calls the free function on each non-null element, then frees the storage and the array.
void ptrArrayFree(ptrArray_t *array, ptrArrayFreeFunc_t freeFunc);
// The new count (the element's position), or 0 when growing failed.
int ptrArrayAppend(ptrArray_t *array, void *element);
int ptrArrayPush(ptrArray_t *array, void *element);
// At or below the count the elements from there on move up; above it the slots between stay null
// and the count becomes the position. The position, or 0 (position below 1, or growing failed).
int ptrArrayInsert(ptrArray_t *array, void *element, int position);
void ptrArrayRemove(ptrArray_t *array, int position);
// Calls the free function on each non-null element and empties the array; the capacity stays.
void ptrArrayClear(ptrArray_t *array, ptrArrayFreeFunc_t freeFunc);
// Not stable. Without a compare function the pointer values are sorted ascending.
void ptrArraySort(ptrArray_t *array, ptrArrayCompareFunc_t compare);
int ptrArrayCount(ptrArray_t *array);
void *ptrArrayGet(ptrArray_t *array, int position);
// Position of the first element at or after start (0 counts as 1) that matches (or equals the
// value without a match function), or 0.
int ptrArrayFind(ptrArray_t *array, void *value, int start, ptrArrayMatchFunc_t match);
void *ptrArrayPop(ptrArray_t *array);
void *ptrArrayPeek(ptrArray_t *array);
void *ptrArrayPopFirst(ptrArray_t *array);
