// Singly linked lists over the shared cell pool.
#include "runtime/ylist.h"

#include <cstdio>

#include "runtime/ylist_internal.h"

// Keeps null-terminated chains of item pointers, taking every cell from one static pool and giving
// it back when dropped. Functions that can change the first cell return the head to use
// afterwards, but listCons returns null on failure, so check its result before storing it over the
// old head. The pool has its own lock while the lists have none: threads sharing a list must
// serialize their access.
static listBlockPool_t<listCell_t> s_cellPool("s_NewList: malloc", "s_NewList: realloc",
                                              "s_NewList: realloc");

static listCell_t *s_NewList(void)
{
    return s_cellPool.take();
}

static void s_FreeList(listCell_t *cell)
{
    s_cellPool.give(cell);
}

static int s_Matches(void *item, void *cellItem, listMatch_t match)
{
    return match ? match(item, cellItem) != 0 : item == cellItem;
}

listCell_t *listCons(void *item, listCell_t *list)
{
    if (!item)
        return nullptr;
    listCell_t *cell = s_NewList();
    if (!cell) {
        perror("listCons: malloc");
        return nullptr;
    }
    cell->item = item;
    cell->next = list;
    return cell;
}

listCell_t *listAppend(void *item, listCell_t *list)
{
    listCell_t *cell = listCons(item, nullptr);
    if (!cell)
        return list;
    if (!list)
        return cell;
    // No tail pointer is kept, so each append walks the whole list.
    listCell_t *last = list;
    while (last->next)
        last = last->next;
    last->next = cell;
    return list;
}

listCell_t *listRemove(void *item, listCell_t *list, listMatch_t match, listFreeItem_t freeItem)
{
    listCell_t *prev = nullptr;
    for (listCell_t *c = list; c; prev = c, c = c->next) {
        if (!s_Matches(item, c->item, match))
            continue;
        if (prev)
            prev->next = c->next;
        else
            list = c->next;
        if (freeItem)
            freeItem(c->item);
        // This clears the cell's next link, so the neighbours are joined first and the loop stops
        // here.
        s_FreeList(c);
        break;
    }
    return list;
}

int listLength(listCell_t *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

void *listFind(void *item, listCell_t *list, listMatch_t match)
{
    for (; list; list = list->next)
        if (list->item && s_Matches(item, list->item, match))
            return list->item;
    return nullptr;
}

listCell_t *listReverse(listCell_t *list, int freeOld)
{
    listCell_t *copy = nullptr;
    for (listCell_t *c = list; c; c = c->next) {
        listCell_t *cell = s_NewList();
        if (!cell) {
            perror("listCons: malloc");
            // The items are left alone because the old list still points at them.
            listFree(copy, nullptr);
            return list;
        }
        cell->item = c->item;
        cell->next = copy;
        copy = cell;
    }
    if (freeOld)
        listFree(list, nullptr);
    return copy;
}

listCell_t *listFree(listCell_t *list, listFreeItem_t freeItem)
{
    while (list) {
        // Read first: the pool zeroes the returned cell and may hand it to another thread.
        listCell_t *next = list->next;
        if (freeItem)
            freeItem(list->item);
        s_FreeList(list);
        list = next;
    }
    return nullptr;
}

void *listNth(int position, listCell_t *list)
{
    // Position 2 of a, b, c passes i = 0 and 1, then returns c; position -1 is met at i = 0.
    for (int i = 0; list; i++, list = list->next)
        if (i >= position)
            return list->item;
    return nullptr;
}

void listPoolStats(size_t *made, size_t *inUse, size_t *returned)
{
    s_cellPool.stats(made, inUse, returned);
}
