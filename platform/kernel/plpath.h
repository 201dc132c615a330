// The program folder, captured once at start, and the names built from it.
#pragma once
#include <string>

// The folder every relative name is taken from: the working directory at first use, unless set.
const std::string &plProgramDir(void);
// Sets the program folder (the client at start; tests point it at a scratch folder).
void plSetProgramDir(const std::string &dir);
// A name as the file system wants it: "\" becomes "/", and a relative name is placed under the
// program folder. An empty name gives an empty result.
std::string plPathResolve(const char *name);
