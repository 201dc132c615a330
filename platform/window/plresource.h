// Where the program's resources are: dialog layouts, icons and the accelerator tables that
// ship in the "resources" folder beside the program (or in the nearest folder above it, which is
// the checkout when the program runs from its build tree).
#pragma once
#include <string>

// The resource folder; empty when none was found.
const std::string &plResourceDir(void);
// Points the layer at another resource folder (tests); an empty text searches again.
void plResourceSetDir(const std::string &dir);
// The full name of a resource file, or empty when there is no resource folder.
std::string plResourcePath(const char *name);
