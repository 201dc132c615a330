// The engine's general container: a doubly linked list of nodes {own name copy, key, data} with
// one built-in cursor. Walk it by rewinding and taking the next node until none is returned.
#pragma once
#include <cstdint>

// The name the stepping operations give an unnamed node, so that null always means "no node left".
#define Y3D_LIST_NONAME "_@@_"

typedef struct Y3DLISTNODE_s {
    char *name;         // own heap copy, or null
    int32_t reserved;   // always 0
    int32_t key;
    void *data;         // not owned, except by the operations that say so
    struct Y3DLISTNODE_s *prev;
    struct Y3DLISTNODE_s *next;
} Y3DLISTNODE;

typedef struct {
    int count;
    int maxNameLen;   // longest name ever inserted; never lowered
    Y3DLISTNODE *first;
    Y3DLISTNODE *last;
    Y3DLISTNODE *cursor;   // node the next step returns; null when past the end
} Y3DLIST;

Y3DLIST *Y3D_ListCreate(void);
void Y3D_ListFree(Y3DLIST *list);
void Y3D_ListFreeWithData(Y3DLIST *list);   // also free()s every non-null data pointer
Y3DLIST *Y3D_ListCopy(Y3DLIST *list);

// Insertions return the new node (null when it cannot be made) and put the cursor on it.
Y3DLISTNODE *Y3D_ListPrepend(Y3DLIST *list, const char *name, int32_t key, void *data);
Y3DLISTNODE *Y3D_ListAppend(Y3DLIST *list, const char *name, int32_t key, void *data);
// Directly behind the node at the position (the new node takes position + 1); at or beyond the
// last node it goes at the end, below 0 in front.
Y3DLISTNODE *Y3D_ListInsertAt(Y3DLIST *list, int position, const char *name, int32_t key, void *data);
// In ascending byte-wise name order; the name must not be null.
Y3DLISTNODE *Y3D_ListInsertSorted(Y3DLIST *list, const char *name, int32_t key, void *data);

// Removes the node the last forward step returned; the cursor stays.
void Y3D_ListRemoveCurrent(Y3DLIST *list);
void Y3D_ListRemoveName(Y3DLIST *list, const char *name);
void Y3D_ListRemoveNameFreeData(Y3DLIST *list, const char *name);
void Y3D_ListRemoveData(Y3DLIST *list, void *data);
void Y3D_ListRemoveIndex(Y3DLIST *list, int position);

void Y3D_ListRewind(Y3DLIST *list);
void Y3D_ListRewindLast(Y3DLIST *list);
// Stepping gives the node's key and data (out-parameters may be null) and returns its name, or
// Y3D_LIST_NONAME for an unnamed node; null when no node is left.
const char *Y3D_ListNext(Y3DLIST *list, int32_t *key, void **data);
const char *Y3D_ListNextWrap(Y3DLIST *list, int32_t *key, void **data);
void Y3D_ListSkipWrap(Y3DLIST *list);
const char *Y3D_ListPrev(Y3DLIST *list, int32_t *key, void **data);
const char *Y3D_ListPrevWrap(Y3DLIST *list, int32_t *key, void **data);
void Y3D_ListSkipBackWrap(Y3DLIST *list);
const char *Y3D_ListNth(Y3DLIST *list, int32_t *key, void **data, int position);

// Positions counted from the front, or -1; the found node becomes the cursor.
int Y3D_ListFindName(Y3DLIST *list, const char *name, int32_t *key, void **data);
int Y3D_ListFindNameLast(Y3DLIST *list, const char *name, int32_t *key, void **data);
int Y3D_ListFindKey(Y3DLIST *list, int32_t key, void **data);

// Adds a file name of a directory scan (key 0, no data) when it matches the pattern ("*" and "?");
// names beginning with "." are never added. Returns the new node, or null when nothing was added.
Y3DLISTNODE *Y3D_ListAddMatching(Y3DLIST *list, const char *fileName, const char *pattern, int sorted);
