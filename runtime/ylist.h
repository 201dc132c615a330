// Singly linked lists of pooled cells. A list is the pointer to its first cell; null is the empty
// list. Lists never own their items: the functions that drop cells take an optional item freer.
#pragma once
#include <cstddef>

typedef struct listCell_s {
    void *item;
    struct listCell_s *next;
} listCell_t;

// Nonzero when the given item matches the item of a cell.
typedef int (*listMatch_t)(void *item, void *cellItem);
typedef void (*listFreeItem_t)(void *item);

// New first cell holding the item; 0 for a null item or when no cell can be had (the list passed in
// is then untouched and still the caller's).
listCell_t *listCons(void *item, listCell_t *list);
// Adds the item at the end; returns the first cell. A null item or no cell leaves the list as it was.
listCell_t *listAppend(void *item, listCell_t *list);
// Unlinks the first cell that matches (match(item, cellItem), or equal items without a match
// function), frees its item when asked, returns the cell to the pool; returns the new first cell.
listCell_t *listRemove(void *item, listCell_t *list, listMatch_t match, listFreeItem_t freeItem);
int listLength(listCell_t *list);
// The first nonzero cell item that matches as in listRemove, or 0.
void *listFind(void *item, listCell_t *list, listMatch_t match);
// A reversed copy made of new cells; with freeOld the old cells go back to the pool. When a cell
// cannot be had partway the list passed in comes back unchanged.
listCell_t *listReverse(listCell_t *list, int freeOld);
// Returns every cell to the pool (freeing items first when asked); returns 0.
listCell_t *listFree(listCell_t *list, listFreeItem_t freeItem);
// Item at the 0-based position (below 1 means the first), 0 past the end.
void *listNth(int position, listCell_t *list);

// For tests: cells made so far (whole blocks), cells handed out and not returned, returned cells
// waiting for reuse.
void listPoolStats(size_t *made, size_t *inUse, size_t *returned);
