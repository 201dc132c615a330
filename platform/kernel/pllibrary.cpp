// Shared libraries opened by name through the system's dynamic loader.
#include "platform/kernel/pllibrary.h"

#include <dlfcn.h>

#include <string>

static thread_local std::string s_error;

static void s_Keep(void)
{
    const char *e = dlerror();
    s_error = e ? e : "";
}

plLibrary_t *plLibraryOpen(const char *name)
{
    if (!name || !*name) {
        s_error = "no library name";
        return nullptr;
    }
    // Local: the library's names serve only the lookups made here.
    void *h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        s_Keep();
    return (plLibrary_t *)h;
}

void *plLibrarySymbol(plLibrary_t *lib, const char *symbol)
{
    if (!lib || !symbol) {
        s_error = "no library or symbol";
        return nullptr;
    }
    dlerror();
    void *p = dlsym((void *)lib, symbol);
    if (!p)
        s_Keep();
    return p;
}

void plLibraryClose(plLibrary_t *lib)
{
    if (lib)
        dlclose((void *)lib);
}

const char *plLibraryError(void)
{
    return s_error.c_str();
}
