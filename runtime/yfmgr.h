// File manager: finds content files by relative name, first as loose files in the updates folder,
// then in the pack files through the master index "Packages\yfPackFileIndex.dat". Packs open on
// first use and stay mapped for the whole run, so member handles stay valid.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/yfile.h"

typedef struct {
    char magic[11];          // "YPAK_INDEX" and its terminator
    char version[4];         // "0050"
    uint32_t packCount;
    uint32_t packNameSize;   // bytes of the pack-name block
    uint32_t fileCount;
    uint32_t nameSize;       // bytes of the name block
    uint32_t entryCount;     // must equal fileCount
    uint32_t tableSize;      // bytes of the file-entry table
} yfPackIndexHeader_t;

typedef struct {
    uint32_t nameOffset;   // into the name block
    uint32_t size;
    uint32_t dataOffset;   // within the pack file
    uint16_t pack;         // position in the pack-name block
} yfPackIndexEntry_t;

// One entry of a pack's directory tree; each entry is followed by its children, depth first.
typedef struct {
    uint32_t word1, word2;   // kept as read
    uint32_t childCount;
    std::string name;
} yfPackEntry_t;

typedef struct {
    char magic[4];                      // "YPAK"
    char version[4];                    // "0020"
    std::vector<yfPackEntry_t> tree;    // the root first
    yfFile_t *file;                     // the pack itself, mapped
} yfPackFile_t;

// A search in progress, held by the caller.
typedef struct {
    char pattern[256];
    yfSearch_t dirSearch;   // the updates folder's search while in the folder phase
    yfFile_t *packFile;     // the member handle of the current index result
    int packPhase;
    int32_t entry;          // position of the current index result
    char name[260];
} yfFMSearch_t;

// 1 on success, 0 when the mutex or the master index cannot be had.
int yfFMInitialize(void);
// Closes the packs opened for members (no member handle may be left open) and the mutex: 0, or
// -1 when the mutex was not open.
int yfFMDestroy(void);
// The file manager's mutex, which the world's object cache shares for its own tables: taken
// without time-out. 0 taken or given back, -2 when the file manager has no mutex (not started).
// Never hold it across yfFMOpen: opening a pack takes it too.
int yfFMLock(void);
int yfFMUnlock(void);
// The program folder followed by a backslash.
const char *yfGetBasePath(void);

int yfFMUpdateExists(const char *name);
yfFile_t *yfFMOpen(const char *name);
// Searches the updates folder, then the master index: 0 with an entry, 2 when there is nothing
// (more), 1 for a null search. A name in both places is listed twice, the loose file first; index
// results are named below the pattern's folder like loose files, so callers join them to the folder.
int yfFMFindFirst(yfFMSearch_t *search, const char *pattern, yfFindData_t *entry);
int yfFMFindNext(yfFMSearch_t *search, yfFindData_t *entry);

yfFile_t *yfGetMasterPFIndexFileByName(const char *name, yfFMSearch_t *search);
yfPackFile_t *yfPackFileOpen(const char *path);
void yfPackFileClose(yfPackFile_t *pack);
// 1 when the whole name matches: "*" any run, "?" one character, "[...]" and "[!...]" sets with
// ranges; every other character exactly.
int yfMatchPattern(const char *name, const char *pattern);

// For tests: closes every pack and forgets the index and the base path. No member handle may be
// left open.
void yfFMReset(void);
