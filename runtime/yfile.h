// File I/O: one handle for loose files and pack members alike. Existing files are read by copying
// from a mapped view; created files are written through the system. Also directory searches,
// path creation and whole-file operations. Names may use "\" and are taken from the program folder.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plfind.h"

#define YF_MODE_READ 0
#define YF_MODE_READWRITE 1
#define YF_MODE_CREATE 2

typedef struct {
    plFile_t file;            // PL_FILE_NONE when the handle has no file of its own
    plMapping_t *mapping;     // null when there is none
    uint8_t *view;            // mapped contents, or null
    int64_t size;             // size at open, or the pack member's size
    int64_t base;             // 0, or the member's offset within its pack's view
    int64_t position;         // relative to base
} yfFile_t;

typedef struct {
    unsigned char isDirectory;
    char name[260];
} yfFindData_t;

typedef plFind_t *yfSearch_t;

yfFile_t *yfFileIOOpen(const char *name, int mode);
void yfFileClose(yfFile_t *f);
long yfFileIORead(yfFile_t *f, void *buf, size_t len);
long yfFileReadItems(yfFile_t *f, void *buf, size_t itemSize, size_t count);
long yfFileWrite(yfFile_t *f, const void *buf, size_t len);
// origin 0 from the start, 1 from the position, 2 back from the end. 0, or 1 on failure.
int yfFileSeek(yfFile_t *f, long offset, int origin);
int64_t yfFileGetSize(yfFile_t *f);
int64_t yfFileTell(yfFile_t *f);

// 0 found, 2 nothing (more) matches, 1 any other failure (such as a missing folder).
int yfFileIOFindFirst(const char *pattern, yfSearch_t *search, yfFindData_t *entry);
int yfFileIOFindNext(yfSearch_t search, yfFindData_t *entry);
int yfFileIOFindClose(yfSearch_t search);

int yfFileExists(const char *path);   // 1 or 0
// The rest: 0 on success, 1 on failure or for a null path.
int yfPathCreate(const char *path);
int yfFileDelete(const char *path);
int yfDirectoryRemove(const char *path);
int yfFileCopy(const char *from, const char *to, int failIfExists);
int yfFileSetReadOnly(const char *path, int readOnly);
