// Shared libraries opened by name at run time rather than linked: a library that is large to load
// and needed late can be opened when it is wanted, and a machine without it gets a failure instead
// of a failed start. (Opening one on a thread of its own while the program starts makes every
// thread created meanwhile wait for the loader.)
#pragma once

typedef struct plLibrary_s plLibrary_t;

// Opens the library (a file name the system's loader searches for, or a path), binding all of its
// symbols now. Null when it or one of its own libraries cannot be loaded; plLibraryError says why.
plLibrary_t *plLibraryOpen(const char *name);
// The address of a function or object of the library or of the libraries it needs; null when none.
void *plLibrarySymbol(plLibrary_t *lib, const char *symbol);
// Closes the library (nothing for null). Its symbols must not be used afterwards.
void plLibraryClose(plLibrary_t *lib);
// The loader's account of the calling thread's last failed open or lookup, or "".
const char *plLibraryError(void);
