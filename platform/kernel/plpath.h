// The program folder, captured once at start, and the turning of stored names into paths.
#pragma once
#include <string>

// The folder every relative name is taken from: the working directory at first use, unless set.
const std::string &plProgramDir(void);
// Sets the program folder (the client at start; tests point it at a scratch folder).
void plSetProgramDir(const std::string &dir);

// A name as the file system wants it. "\" becomes "/"; a drive prefix ("C:") and the separators
// after it are skipped and the rest is taken under the program folder; any other relative name is
// placed under the program folder; an absolute name stays as it is. Below the program folder each
// part of the name is matched against what exists without regard to case ("Updates" finds
// "updates"); parts that do not exist yet are kept as written. An empty name gives "".
std::string plPathResolve(const char *name);

// 1 when a name from outside stays below the folder it is joined to: not empty, not absolute, no
// drive prefix and no ".." part (either separator). 0 otherwise.
int plPathStaysInside(const char *name);

// 1 when the two names are equal without regard to ASCII case.
int plNameEqualNoCase(const char *a, const char *b);
