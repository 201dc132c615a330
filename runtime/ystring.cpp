// Fixed-size text fields (see ystring.h).
#include "runtime/ystring.h"

#include <cstring>

size_t ysCopyField(char *dst, const char *src, size_t size)
{
    if (!dst || size == 0)
        return 0;
    if (!src)
        src = "";
    size_t len = strnlen(src, size - 1);
    memcpy(dst, src, len);
    // Since len is at most size - 1, at least one zero byte always follows the text.
    memset(dst + len, 0, size - len);
    return len;
}
