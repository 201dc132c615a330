// Hex text of bytes (see plhex.h).
#include "platform/codecs/plhex.h"

#include <cstring>

static int s_Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void plHexFromBytes(const uint8_t *in, size_t n, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; i++) {
        out[2 * i] = digits[in[i] >> 4];
        out[2 * i + 1] = digits[in[i] & 15];
    }
    out[2 * n] = 0;
}

int plHexToBytes(const char *text, uint8_t *out, size_t n)
{
    int ok = text && strnlen(text, 2 * n + 1) == 2 * n;
    for (size_t i = 0; ok && i < n; i++) {
        int hi = s_Digit(text[2 * i]), lo = s_Digit(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        out[i] = (uint8_t)(hi * 16 + lo);
    }
    if (!ok) {
        // Volatile, so clearing a half-read secret is not left out as a dead store.
        volatile uint8_t *p = out;
        for (size_t i = 0; i < n; i++)
            p[i] = 0;
    }
    return ok;
}
