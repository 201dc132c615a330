// Directories of named members (in memory or in an archive file) and the buffered file handle
// every content reader goes through: a name that is no member falls through to a disk file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#define YDIR_NAMELEN 64
#define YDIR_ENTRYSIZE 72   // name[64], start u32, size u32 in an archive file

enum {
    YDIR_OK = 0,
    YDIR_ERR_OPEN = 1,       // members are open
    YDIR_ERR_NOTFOUND = 2,   // no such member / no name / the disk file to add cannot be opened
    YDIR_ERR_NODIR = 3,
    YDIR_ERR_EXISTS = 4,
    YDIR_ERR_FULL = 5,
    YDIR_ERR_IO = 6,         // the archive could not be read or written
};

typedef struct {
    char name[YDIR_NAMELEN];     // lower case, NUL-padded, at most 63 used
    uint8_t *buffer;             // in memory: the caller's bytes
    uint32_t start;              // archive: offset of the data from the start of the file
    uint32_t size;
} YDIRENTRY;

typedef struct {
    FILE *archive;               // null for an in-memory directory
    char *archivePath;           // resolved path of the archive
    long archivePos;             // stream position last reached, -1 unknown
    uint32_t capacity;           // in memory: room for members
    uint32_t fileSize;           // archive: bytes in the file
    int32_t openCount;           // handles open on members
    int32_t count;
    uint32_t dirOffset;
    int noDisk;                  // names that are no member are not looked up on the disk
    YDIRENTRY *entries;
} YDIR;

typedef struct {
    YDIR *dir;                   // members only
    FILE *disk;                  // a disk file, else null
    int inMemory;
    int32_t pos;
    uint8_t *buffer;             // in-memory member bytes
    uint32_t start, size;
    int writable;
} YDIRFILE;

YDIR *YDIR_CreateMemory(int capacity);
// The buffer stays the caller's and must outlive the directory; writes to the member go into it.
int YDIR_AddMemoryFile(YDIR *dir, const char *name, void *buffer, uint32_t size);
// Directories built from downloaded content call this so a name they lack never reaches the disk.
void YDIR_SetDiskFallThrough(YDIR *dir, int allow);
int YDIR_Close(YDIR *dir);

// Archives. Opened read-only; adding and deleting rewrite the archive through a temp file.
YDIR *YDIR_OpenArchive(const char *path);
YDIR *YDIR_CreateArchive(const char *path);
int YDIR_AddFile(YDIR *dir, const char *diskPath, const char *memberName);
int YDIR_DeleteFile(YDIR *dir, const char *memberName);
void YDIR_Scramble(uint32_t length, void *buffer);

// Handles. A disk name must stay below the program folder (no absolute name, drive or "..").
YDIRFILE *YDIR_FileOpen(YDIR *dir, const char *name, const char *mode);
int YDIR_FileClose(YDIRFILE *f);
int YDIR_FileSeek(YDIRFILE *f, long offset, int origin);
long YDIR_FileTell(YDIRFILE *f);
int YDIR_FileEof(YDIRFILE *f);
size_t YDIR_FileRead(void *buffer, size_t itemSize, size_t count, YDIRFILE *f);
size_t YDIR_FileWrite(const void *buffer, size_t itemSize, size_t count, YDIRFILE *f);
int YDIR_FileGetc(YDIRFILE *f);
// One line into a buffer of n + 1 characters. From a member: at most n bytes up to and including
// the line feed, then a terminating zero; at the member's end an empty line (the buffer, never
// null). From a disk file: the stream's fgets (at most n - 1 characters, null at the end). Null
// for a null handle or buffer or a negative n. Loops therefore stop on an empty line or on
// YDIR_FileEof as well as on null.
char *YDIR_FileGets(char *buffer, int n, YDIRFILE *f);
