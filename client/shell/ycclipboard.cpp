// Clipboard text: what a paste keeps, and a copy's newlines as CR LF.
#include "client/shell/ycclipboard.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/plclipboard.h"

// Filters pasted text down to newlines and printable ASCII, and expands newlines to CR LF for a
// copy. The length query and the paste share one filter, so they agree on the count for the same
// text.
static bool s_Kept(unsigned char c)
{
    return c == '\n' || (c >= 32 && c <= 126);
}

static int s_KeptLength(const std::string &text)
{
    int n = 0;
    for (unsigned char c : text)
        n += s_Kept(c);
    return n;
}

int ycClipboardGetText(char *buffer, int size)
{
    std::string text;
    if (!buffer || size <= 0 || !plClipboardGet(&text))
        return 1;
    // Counted before anything is written: a paste is whole or refused, and the buffer is untouched
    // on failure. Five kept characters need a size of 6.
    int kept = s_KeptLength(text);
    if (kept == 0 || kept >= size)
        return 1;
    int n = 0;
    for (unsigned char c : text)
        if (s_Kept(c))
            buffer[n++] = (char)c;
    buffer[n] = 0;
    return 0;
}

int ycClipboardTextLength(void)
{
    std::string text;
    return plClipboardGet(&text) ? s_KeptLength(text) : 0;
}

char *ycTextToCRLF(const char *text, size_t *size)
{
    if (!text)
        return nullptr;
    // "a\nb" needs 5 bytes: 3 characters, the terminator and one added carriage return.
    size_t n = strlen(text) + 1;
    for (const char *p = text; *p; ++p)
        n += *p == '\n';
    char *out = (char *)malloc(n);
    if (!out)
        return nullptr;
    char *o = out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            *o++ = '\r';
        *o++ = *p;
    }
    *o = 0;
    if (size)
        *size = n;
    return out;
}

int ycClipboardPutText(const char *text)
{
    char *crlf = ycTextToCRLF(text, nullptr);
    if (!crlf)
        return 1;
    int ok = plClipboardPut(crlf);
    free(crlf);
    return ok ? 0 : 1;
}
