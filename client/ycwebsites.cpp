// Web sites standing in the current scene and small utilities shared with the page viewer binding.
#include "client/ycwebsites.h"

#include <cstdlib>
#include <cstring>

char *ycSetString(char **slot, const char *text)
{
    if (!slot)
        return nullptr;
    free(*slot);
    *slot = nullptr;
    if (text) {
        size_t n = strlen(text);
        char *copy = (char *)malloc(n + 1);
        if (copy)
            memcpy(copy, text, n + 1);
        *slot = copy;
    }
    return *slot;
}
