// Directory handles: files and folders made and opened relative to an open folder, never following
// a symbolic link at the last step, so that names from outside stay below the folder they are
// joined to even when something was planted there. Names given to the "At" calls are single
// components (no separator).
//
//     plDirHandle_t d = plDirHandleOpen("Updates");
//     plDirHandle_t t = plDirOpenAt(d, "Textures");
//     std::string tmp;
//     plFile_t f = plFileTempCreateAt(t, &tmp);   // write, close, then plFileRenameAt(t, tmp, "a.bmp")
#pragma once
#include <cstdint>
#include <string>

#include "platform/kernel/plfile.h"

typedef intptr_t plDirHandle_t;
#define PL_DIR_NONE ((plDirHandle_t)-1)

// What an entry is, the entry itself and not what a link points to.
#define PL_ENTRY_NONE 0
#define PL_ENTRY_FILE 1
#define PL_ENTRY_DIR 2
#define PL_ENTRY_LINK 3
#define PL_ENTRY_OTHER 4

// A handle on a folder named as plPathResolve takes it, or PL_DIR_NONE. Failures leave errno set.
plDirHandle_t plDirHandleOpen(const char *name);
int plDirHandleClose(plDirHandle_t d);                     // 0 or -1
// A handle on the folder entry of d; a symbolic link or a file there gives PL_DIR_NONE.
plDirHandle_t plDirOpenAt(plDirHandle_t d, const char *name);
// Makes the folder entry (mode 0755); 0 or -1 (PL_FERR_EXISTS when anything has that name).
int plDirCreateAt(plDirHandle_t d, const char *name);
int plDirEntryKindAt(plDirHandle_t d, const char *name);   // PL_ENTRY_*
// The existing entry whose name equals name without regard to ASCII case (an exact match first):
// 1 and its name in *found, or 0.
int plDirFindNoCaseAt(plDirHandle_t d, const char *name, std::string *found);
// A new empty file (mode 0644) with a name of its own in d; the name goes to *nameOut.
plFile_t plFileTempCreateAt(plDirHandle_t d, std::string *nameOut);
// An existing regular file of d for reading; a symbolic link gives PL_FILE_NONE.
plFile_t plFileOpenReadAt(plDirHandle_t d, const char *name);
// Renames within d in one step, replacing a file (or a link itself) of the new name.
int plFileRenameAt(plDirHandle_t d, const char *from, const char *to);
int plFileDeleteAt(plDirHandle_t d, const char *name);     // a file or link entry; 0 or -1
