// Directory search of the platform layer: the entries of one folder whose names match a pattern
// of "*" and "?" without regard to case, "." and ".." first, the others in name order.
#pragma once

typedef struct plFind_s plFind_t;

typedef struct {
    unsigned char isDir;   // 1 for a folder
    char name[260];        // the bare name, without its folder
} plFindEntry_t;

#define PL_FIND_FOUND 0
#define PL_FIND_ERROR 1     // the folder is missing or cannot be read
#define PL_FIND_NO_MORE 2   // the folder exists but nothing (more) matches

// pattern: a folder name and a last part with wildcards ("updates\*.yai"). On PL_FIND_FOUND the
// search and the first entry are given out; otherwise no search is left open.
int plFindFirst(const char *pattern, plFind_t **search, plFindEntry_t *entry);
int plFindNext(plFind_t *search, plFindEntry_t *entry);
void plFindClose(plFind_t *search);

// 1 when the whole name matches the pattern: "*" any run, "?" one character, others equal
// without regard to case. "*.*" matches every name, as the stored patterns expect.
int plFindMatch(const char *name, const char *pattern);
