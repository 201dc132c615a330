// The program folder, captured once at start, the user's folders that stand over it, and the
// turning of stored names into paths.
#pragma once
#include <string>

// The folder every relative name is taken from: the working directory at first use, unless set.
const std::string &plProgramDir(void);
// Sets the program folder (the client at start; tests point it at a scratch folder).
void plSetProgramDir(const std::string &dir);
// Sets the program folder and makes it the working directory too, so that a library with a copy of
// this module of its own (which takes the working directory) finds the same folder. 0, or -1 when
// the folder cannot be entered (the program folder is set all the same).
int plEnterProgramDir(const std::string &dir);

// A name as the file system wants it. "\" becomes "/"; a drive prefix ("C:") and the separators
// after it are skipped and the rest is taken under the program folder; any other relative name is
// placed under the program folder; an absolute name stays as it is. Below the program folder each
// part of the name is matched against what exists without regard to case ("Updates" finds
// "updates"); parts that do not exist yet are kept as written. An empty name gives "".
//
// With the user's folders set (plSetUserDirs), the program folder is only read: a name below it is
// taken from the user's folder first, then from the program folder, and a name that exists in
// neither is placed in the user's folder, where plPathResolveWrite puts every write.
std::string plPathResolve(const char *name);

// The user's folders, each absolute or empty. Names below the program folder go to one of them by
// their first part: "Blobs" to cache, "settings" to config, "yaroTstamps" and a top-level log
// ("*.log", "*.txt", "*.dbg") to state, everything else to data.
typedef struct {
    std::string data, cache, state, config;
} plUserDirs_t;
// Sets the user's folders; all empty (the default) keeps every name in the program folder.
void plSetUserDirs(const plUserDirs_t &dirs);
// 1 while the user's folders are set.
int plUserDirsSet(void);
// The user's folders as the desktop names them ($XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_STATE_HOME,
// $XDG_CONFIG_HOME when absolute, else ~/.local/share, ~/.cache, ~/.local/state, ~/.config), each
// with "/" and sub appended.
plUserDirs_t plUserDirsFromEnv(const char *sub);
// Where a write of the name goes: the user's folder for names below the program folder (the
// folders on its way are made), else what plPathResolve gives.
std::string plPathResolveWrite(const char *name);
// The program folder's own copy of a name below it, whether or not it exists ("" for other names).
std::string plPathResolveShipped(const char *name);
// The running program's file ("" when it cannot be had).
std::string plProgramFile(void);

// 1 when a name from outside stays below the folder it is joined to: not empty, not absolute, no
// drive prefix and no ".." part (either separator). 0 otherwise.
int plPathStaysInside(const char *name);

// 1 when the two names are equal without regard to ASCII case.
int plNameEqualNoCase(const char *a, const char *b);
