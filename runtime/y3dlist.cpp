// Named lists of the engine and world layers.
#include "runtime/y3dlist.h"

#include <cstdlib>
#include <cstring>

// Keeps nodes in a doubly linked chain with a count and a single cursor that belongs to the list
// itself. Insertions build a detached node in s_NewNode and hook it in with s_Link, and single
// removals go through s_Remove, so links, count and cursor are kept consistent there. Stepping
// returns the node under the cursor and then moves it, and a successful lookup puts the cursor on
// its find. Two walks over one list therefore disturb each other, and nothing here locks. A zeroed
// Y3DLIST is a valid empty list.
Y3DLIST *Y3D_ListCreate(void)
{
    return (Y3DLIST *)calloc(1, sizeof(Y3DLIST));
}

// The name is the node's own copy and goes with it. The data stays with the caller unless freeData
// is set, and then it must be memory that free() accepts.
static void s_FreeNode(Y3DLISTNODE *node, int freeData)
{
    if (freeData && node->data)
        free(node->data);
    free(node->name);
    free(node);
}

static void s_FreeAll(Y3DLIST *list, int freeData)
{
    if (!list)
        return;
    for (Y3DLISTNODE *n = list->first; n;) {
        // The link has to be read before the node is freed.
        Y3DLISTNODE *next = n->next;
        s_FreeNode(n, freeData);
        n = next;
    }
    free(list);
}

void Y3D_ListFree(Y3DLIST *list)
{
    s_FreeAll(list, 0);
}

// Each non-null data pointer may occur only once in the list, since every node frees its own.
void Y3D_ListFreeWithData(Y3DLIST *list)
{
    s_FreeAll(list, 1);
}

// A detached node with its own name copy; null when memory runs out.
static Y3DLISTNODE *s_NewNode(const char *name, int32_t key, void *data)
{
    Y3DLISTNODE *node = (Y3DLISTNODE *)calloc(1, sizeof(Y3DLISTNODE));
    if (!node)
        return nullptr;
    // A null name leaves the zeroed field null, which marks the node as unnamed.
    if (name) {
        size_t len = strlen(name);
        node->name = (char *)malloc(len + 1);
        if (!node->name) {
            free(node);
            return nullptr;
        }
        memcpy(node->name, name, len + 1);
    }
    node->key = key;
    node->data = data;
    return node;
}

// Links the node in front of before (at the end when before is null), counts it and moves the cursor.
static Y3DLISTNODE *s_Link(Y3DLIST *list, Y3DLISTNODE *node, Y3DLISTNODE *before)
{
    // In an empty list both neighbours come out null, so the node becomes first and last at once.
    // Inserting X before B in A, B gives X the neighbours A and B, and both are then pointed back
    // at X.
    node->next = before;
    node->prev = before ? before->prev : list->last;
    if (node->prev)
        node->prev->next = node;
    else
        list->first = node;
    if (before)
        before->prev = node;
    else
        list->last = node;
    list->count++;
    if (node->name) {
        int len = (int)strlen(node->name);
        if (len > list->maxNameLen)
            list->maxNameLen = len;
    }
    // An insertion during a forward walk redirects it: the next step returns the new node and goes
    // on from there.
    list->cursor = node;
    return node;
}

static Y3DLISTNODE *s_Insert(Y3DLIST *list, Y3DLISTNODE *before, const char *name, int32_t key, void *data)
{
    Y3DLISTNODE *node = s_NewNode(name, key, data);
    return node ? s_Link(list, node, before) : nullptr;
}

// Unlinks and frees a node. A removal of the node under the cursor moves the cursor on to the
// next node, so that a walk in progress never steps onto freed memory.
static void s_Remove(Y3DLIST *list, Y3DLISTNODE *node, int freeData)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    if (list->cursor == node)
        list->cursor = node->next;
    list->count--;
    s_FreeNode(node, freeData);
}

// Node at a 0-based position, walking from the nearer end; null outside 0 .. count - 1.
static Y3DLISTNODE *s_NodeAt(Y3DLIST *list, int position)
{
    if (position < 0 || position >= list->count)
        return nullptr;
    Y3DLISTNODE *n;
    // With 5 nodes, position 1 takes one step from the front and position 3 one step back from the
    // last node, position 4.
    if (position < list->count / 2) {
        n = list->first;
        for (int i = 0; i < position; i++)
            n = n->next;
    } else {
        n = list->last;
        for (int i = list->count - 1; i > position; i--)
            n = n->prev;
    }
    return n;
}

// Names are duplicated but data pointers are shared, so at most one of the two lists may be freed
// together with its data.
Y3DLIST *Y3D_ListCopy(Y3DLIST *list)
{
    if (!list)
        return nullptr;
    Y3DLIST *copy = Y3D_ListCreate();
    if (!copy)
        return nullptr;
    for (Y3DLISTNODE *n = list->first; n; n = n->next)
        if (!s_Insert(copy, nullptr, n->name, n->key, n->data)) {
            Y3D_ListFree(copy);
            return nullptr;
        }
    // Each insertion left the cursor on the newest node, so it is put back for a walk from the
    // start.
    copy->cursor = copy->first;
    return copy;
}

Y3DLISTNODE *Y3D_ListPrepend(Y3DLIST *list, const char *name, int32_t key, void *data)
{
    return list ? s_Insert(list, list->first, name, key, data) : nullptr;
}

Y3DLISTNODE *Y3D_ListAppend(Y3DLIST *list, const char *name, int32_t key, void *data)
{
    return list ? s_Insert(list, nullptr, name, key, data) : nullptr;
}

// With 3 nodes, position 0 puts the new node between the first and second, position 2 appends, and
// -1 prepends. An empty list appends for position 0 and above.
Y3DLISTNODE *Y3D_ListInsertAt(Y3DLIST *list, int position, const char *name, int32_t key, void *data)
{
    if (!list)
        return nullptr;
    if (position < 0)
        return s_Insert(list, list->first, name, key, data);
    if (position >= list->count - 1)
        return s_Insert(list, nullptr, name, key, data);
    return s_Insert(list, s_NodeAt(list, position)->next, name, key, data);
}

// Expects a list already in order. Among equal names the place varies: before the first node if
// that matches, else at the end if the last matches, else before the first equal node in the
// middle.
Y3DLISTNODE *Y3D_ListInsertSorted(Y3DLIST *list, const char *name, int32_t key, void *data)
{
    if (!list || !name)
        return nullptr;
    if (!list->first)
        return s_Insert(list, nullptr, name, key, data);
    // Unnamed nodes sort as the empty name.
    auto cmp = [](const char *a, const Y3DLISTNODE *n) { return strcmp(a, n->name ? n->name : ""); };
    if (cmp(name, list->first) <= 0)
        return s_Insert(list, list->first, name, key, data);
    if (cmp(name, list->last) >= 0)
        return s_Insert(list, nullptr, name, key, data);
    // The last node is known to sort after the name, so this walk stops there at the latest.
    Y3DLISTNODE *n = list->first;
    while (n && cmp(name, n) > 0)
        n = n->next;
    return s_Insert(list, n, name, key, data);
}

// After a forward step the returned node lies just before the cursor, or is the last node once the
// cursor is null. In A, B, C a step returns A and moves to B, so A is removed. Right after a
// rewind nothing lies before the cursor and nothing is removed.
void Y3D_ListRemoveCurrent(Y3DLIST *list)
{
    if (!list)
        return;
    Y3DLISTNODE *node = list->cursor ? list->cursor->prev : list->last;
    if (node)
        s_Remove(list, node, 0);
}

// Removes every node of that name. The name is compared until the walk ends, so it must not be a
// string owned by a node of this list.
static void s_RemoveNamed(Y3DLIST *list, const char *name, int freeData)
{
    if (!list || !name)
        return;
    for (Y3DLISTNODE *n = list->first; n;) {
        Y3DLISTNODE *next = n->next;
        if (n->name && strcmp(n->name, name) == 0)
            s_Remove(list, n, freeData);
        n = next;
    }
}

void Y3D_ListRemoveName(Y3DLIST *list, const char *name)
{
    s_RemoveNamed(list, name, 0);
}

void Y3D_ListRemoveNameFreeData(Y3DLIST *list, const char *name)
{
    s_RemoveNamed(list, name, 1);
}

// Passing null removes all nodes that carry no data; the data itself is not freed.
void Y3D_ListRemoveData(Y3DLIST *list, void *data)
{
    if (!list)
        return;
    for (Y3DLISTNODE *n = list->first; n;) {
        Y3DLISTNODE *next = n->next;
        if (n->data == data)
            s_Remove(list, n, 0);
        n = next;
    }
}

void Y3D_ListRemoveIndex(Y3DLIST *list, int position)
{
    if (!list)
        return;
    Y3DLISTNODE *n = s_NodeAt(list, position);
    if (n)
        s_Remove(list, n, 0);
}

void Y3D_ListRewind(Y3DLIST *list)
{
    if (list)
        list->cursor = list->first;
}

void Y3D_ListRewindLast(Y3DLIST *list)
{
    if (list)
        list->cursor = list->last;
}

static const char *s_Give(Y3DLISTNODE *n, int32_t *key, void **data)
{
    if (key)
        *key = n->key;
    if (data)
        *data = n->data;
    return n->name ? n->name : Y3D_LIST_NONAME;
}

const char *Y3D_ListNext(Y3DLIST *list, int32_t *key, void **data)
{
    if (!list || !list->cursor)
        return nullptr;
    Y3DLISTNODE *n = list->cursor;
    // The cursor moves on before the caller sees the node, so the caller may remove that node and
    // keep walking.
    list->cursor = n->next;
    return s_Give(n, key, data);
}

// After the last node the cursor is null, and the following call starts over at the first. Only an
// empty or null list gives null.
const char *Y3D_ListNextWrap(Y3DLIST *list, int32_t *key, void **data)
{
    if (list && !list->cursor)
        list->cursor = list->first;
    return Y3D_ListNext(list, key, data);
}

void Y3D_ListSkipWrap(Y3DLIST *list)
{
    Y3D_ListNextWrap(list, nullptr, nullptr);
}

// Returns the node under the cursor, not the one before it. In A, B, C a forward step returns A,
// and a backward step after it returns B.
const char *Y3D_ListPrev(Y3DLIST *list, int32_t *key, void **data)
{
    if (!list || !list->cursor)
        return nullptr;
    Y3DLISTNODE *n = list->cursor;
    list->cursor = n->prev;
    return s_Give(n, key, data);
}

const char *Y3D_ListPrevWrap(Y3DLIST *list, int32_t *key, void **data)
{
    if (list && !list->cursor)
        list->cursor = list->last;
    return Y3D_ListPrev(list, key, data);
}

void Y3D_ListSkipBackWrap(Y3DLIST *list)
{
    Y3D_ListPrevWrap(list, nullptr, nullptr);
}

const char *Y3D_ListNth(Y3DLIST *list, int32_t *key, void **data, int position)
{
    if (!list)
        return nullptr;
    Y3DLISTNODE *n = s_NodeAt(list, position);
    if (!n)
        return nullptr;
    // The cursor stays on this node, so a following forward step returns it once more.
    list->cursor = n;
    return s_Give(n, key, data);
}

// On a miss the cursor, key and data are left untouched.
int Y3D_ListFindName(Y3DLIST *list, const char *name, int32_t *key, void **data)
{
    if (!list || !name)
        return -1;
    int i = 0;
    for (Y3DLISTNODE *n = list->first; n; n = n->next, i++)
        if (n->name && strcmp(n->name, name) == 0) {
            list->cursor = n;
            s_Give(n, key, data);
            return i;
        }
    return -1;
}

int Y3D_ListFindNameLast(Y3DLIST *list, const char *name, int32_t *key, void **data)
{
    if (!list || !name)
        return -1;
    // Counting down from the end still yields a position from the front, which relies on count
    // being exact.
    int i = list->count - 1;
    for (Y3DLISTNODE *n = list->last; n; n = n->prev, i--)
        if (n->name && strcmp(n->name, name) == 0) {
            list->cursor = n;
            s_Give(n, key, data);
            return i;
        }
    return -1;
}

int Y3D_ListFindKey(Y3DLIST *list, int32_t key, void **data)
{
    if (!list)
        return -1;
    int i = 0;
    for (Y3DLISTNODE *n = list->first; n; n = n->next, i++)
        if (n->key == key) {
            list->cursor = n;
            s_Give(n, nullptr, data);
            return i;
        }
    return -1;
}

// Pattern match of a directory scan. A "*" jumps to the first occurrence of the character after it,
// without backtracking; a "?" takes one character but never a "." nor the end of the name.
static int s_Matches(const char *name, const char *pattern)
{
    const char *p = pattern;
    const char *n = name;
    while (*p) {
        if (*p == '*') {
            if (!p[1])
                return 1;
            char c = p[1];
            // For "*.txt" and "a.b.txt" this stops at the first dot; "txt" is then compared with
            // "b.txt" and the match fails.
            while (*n && *n != c)
                n++;
            if (!*n) {
                p++;   // c is matched against the end of the name next
                continue;
            }
            p += 2;
            n++;
            continue;
        }
        // At a dot or the end of the name the "?" is used up without taking anything, so "a?.txt"
        // matches "a.txt".
        if (*p == '?') {
            if (*n && *n != '.')
                n++;
            p++;
            continue;
        }
        if (*p != *n)
            return 0;
        p++;
        n++;
    }
    // Leftover characters in the name mean no match, unless the pattern ended in "*", which
    // returned earlier.
    return *n == 0;
}

Y3DLISTNODE *Y3D_ListAddMatching(Y3DLIST *list, const char *fileName, const char *pattern, int sorted)
{
    if (!list || !fileName || !pattern || fileName[0] == '.')
        return nullptr;
    // Tested before inserting, so a rejected name leaves the cursor alone.
    if (!s_Matches(fileName, pattern))
        return nullptr;
    return sorted ? Y3D_ListInsertSorted(list, fileName, 0, nullptr) : Y3D_ListAppend(list, fileName, 0, nullptr);
}
