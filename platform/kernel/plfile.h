// Files of the platform layer: descriptors, mapped views, whole-file operations and temp files.
// Every name goes through plPathResolve, so stored names ("Packages\x.ypk") work as they stand.
// With the user's folders set (plpath.h) every change goes there: the program folder is only read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Pushes what the stream holds through to the disk (fflush, then fsync). 0, or -1 on failure.
int plFileCommit(FILE *fp);

typedef intptr_t plFile_t;
#define PL_FILE_NONE ((plFile_t)-1)

#define PL_OPEN_READ 0        // existing file, reading
#define PL_OPEN_READWRITE 1   // existing file, reading and writing
#define PL_OPEN_CREATE 2      // created or emptied, reading and writing

// Why the calling thread's last failed call failed.
#define PL_FERR_NONE 0
#define PL_FERR_NOT_FOUND 1   // the name, or a folder on its way, does not exist
#define PL_FERR_EXISTS 2      // the target exists already
#define PL_FERR_OTHER 3
int plFileLastError(void);

// A descriptor, or PL_FILE_NONE.
plFile_t plFileOpen(const char *name, int mode);
int plFileClose(plFile_t f);                                 // 0 or -1
// Reads or writes at the file pointer, going on after short transfers: the bytes moved, or -1.
// A read gives fewer bytes only at the end of the file.
long plFileRead(plFile_t f, void *buf, size_t len);
long plFileWrite(plFile_t f, const void *buf, size_t len);
int plFileSeek(plFile_t f, int64_t pos);                    // from the start; 0 or -1
int64_t plFileSize(plFile_t f);                              // the size now, or -1

// A mapping of the whole file as it is when made: it never grows with the file. Writable
// mappings write through to the file. Null for an empty file or on failure.
typedef struct plMapping_s plMapping_t;
plMapping_t *plFileMappingCreate(plFile_t f, int writable);
int plFileMappingClose(plMapping_t *m);                      // 0 or -1
int plFileMappingWritable(const plMapping_t *m);
// The view of a mapping's bytes (one per mapping), or null.
void *plFileMappingView(plMapping_t *m);
int plFileMappingUnview(plMapping_t *m, void *view);         // 0 or -1

#define PL_PATH_NONE 0
#define PL_PATH_FILE 1
#define PL_PATH_DIR 2
int plPathKind(const char *name);

// 0 on success, -1 on failure (plFileLastError tells why).
int plDirCreate(const char *name);          // one folder; its parent must exist
int plDirRemove(const char *name);          // an empty folder
int plFileDelete(const char *name);
// Copies through a temp file beside the target that is then put in place in one step, so a
// failed copy never leaves half a file. With failIfExists an existing target is left alone.
int plFileCopy(const char *from, const char *to, int failIfExists);
// Renames in one step, replacing an existing target (between the user's folders on two file
// systems: a copy, then the source removed; from the program folder: a copy).
int plFileRename(const char *from, const char *to);
// Nonzero: nobody may write the file; 0: the owner may write it again. Other mode bits stay.
int plFileSetReadOnly(const char *name, int readOnly);

// Creates a new empty file (mode 0600) in the folder with a name of its own, made atomically;
// its path is given out. Write through the descriptor, then plFileRename it into place.
plFile_t plFileTempCreate(const char *dirName, std::string *pathOut);

// What a file offer tells about a regular file the caller may read: its size in bytes and its
// creation time in seconds since 1970 (the last modification time where the file system keeps
// no creation time). 0, or -1 when the file cannot be opened for reading or is no regular file.
int plFileOfferInfo(const char *name, int64_t *size, int64_t *createdSeconds);
