// The URL history files (see ycurlhist.h): the reader and writer over bytes.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/web/ycurlhist.h"
#include "runtime/ylog.h"

// Converts a URL list to the bytes of a history file and back, leaving file access to the caller.
// The parser moves one offset through the bytes with s_U32 and s_Text, which check the remaining
// length before they read and advance only on success. The formatter writes the same fields in the
// same order, so a change to one needs the matching change in the other.
#define S_MAGIC "YaroUrlHistoryFile"
#define S_VERSION "0010"

void ycUrlEntryFree(void *entry)
{
    ycUrlEntry_t *e = (ycUrlEntry_t *)entry;
    if (!e)
        return;
    free(e->url);
    free(e->title);
    free(e);
}

static bool s_U32(const uint8_t *bytes, size_t len, size_t *at, uint32_t *out)
{
    // The subtraction cannot wrap, because the offset never passes len.
    if (len - *at < 4)
        return false;
    const uint8_t *p = bytes + *at;
    *out = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    *at += 4;
    return true;
}

// A text of n bytes, its terminating zero included; false when it does not fit the rules.
static bool s_Text(const uint8_t *bytes, size_t len, size_t *at, uint32_t n, std::string *out)
{
    if (n > YC_URLHIST_TEXT_MAX || len - *at < n)
        return false;
    const char *p = (const char *)bytes + *at;
    // The text ends at its first zero byte, or before its last byte if there is none; a length of
    // 0 gives an empty text.
    out->assign(p, strnlen(p, n ? n - 1 : 0));
    *at += n;
    return true;
}

int ycUrlHistoryParse(const uint8_t *bytes, size_t len, uint32_t now, ptrArray_t *list)
{
    if (!list)
        return 0;
    ptrArrayClear(list, ycUrlEntryFree);
    if (!bytes || len < YC_URLHIST_HEADER_SIZE)
        return 0;
    // The name takes 18 bytes and its zero one more; byte 19 is not checked, and the version fills
    // 20 to 23.
    if (strncasecmp((const char *)bytes, S_MAGIC, sizeof S_MAGIC - 1) != 0 || bytes[sizeof S_MAGIC - 1] != 0 ||
        memcmp(bytes + 20, S_VERSION, 4) != 0)
        return 0;
    size_t at = YC_URLHIST_HEADER_SIZE;
    // Ages are compared as signed 64-bit numbers, so an entry dated 60 seconds after now has age
    // -60 and stays; in unsigned 32-bit arithmetic it would look very old and be dropped.
    for (;;) {
        uint32_t urlLen, titleLen, time;
        if (len - at < 4)
            return 1;   // the file ends here (a cut-off length field counts as its end)
        s_U32(bytes, len, &at, &urlLen);
        std::string url, title;
        // The || chain reads the fields in file order and stops at the first that fails, so the
        // logged offset is where reading stopped, not the record's start.
        if (urlLen == 0 || !s_Text(bytes, len, &at, urlLen, &url) || !s_U32(bytes, len, &at, &titleLen) ||
            !s_Text(bytes, len, &at, titleLen, &title) || !s_U32(bytes, len, &at, &time)) {
            ylLogWrite(YL_WARNING, "ycUrlHistory: damaged record at offset %zu; %d entries kept", at,
                       ptrArrayCount(list));
            return 0;
        }
        // An old entry is forgotten; one whose URL text is empty was never an entry.
        if ((int64_t)now - (int64_t)time >= (int64_t)YC_URLHIST_EXPIRY || url.empty())
            continue;
        ycUrlEntry_t *e = (ycUrlEntry_t *)calloc(1, sizeof *e);
        if (e) {
            e->url = strdup(url.c_str());
            e->title = titleLen ? strdup(title.c_str()) : nullptr;
            e->time = time;
        }
        if (e && (!e->url || (titleLen && !e->title))) {
            ycUrlEntryFree(e);
            e = nullptr;
        }
        // Out of memory ends the parse with 0, keeping the entries already appended.
        if (!e || !ptrArrayAppend(list, e)) {
            ycUrlEntryFree(e);
            return 0;
        }
    }
}

static void s_PutU32(std::string *out, uint32_t v)
{
    // Lowest byte first: 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; i++)
        out->push_back((char)(v >> (8 * i)));
}

std::string ycUrlHistoryFormat(ptrArray_t *list)
{
    std::string out(S_MAGIC, sizeof S_MAGIC);   // with its zero byte
    out.push_back('\0');
    out += S_VERSION;
    for (int i = 1; i <= ptrArrayCount(list); i++) {
        const ycUrlEntry_t *e = (const ycUrlEntry_t *)ptrArrayGet(list, i);
        if (!e->url || !*e->url)
            continue;
        // The length counts the zero byte: "a.com" is stored as 6.
        s_PutU32(&out, (uint32_t)strlen(e->url) + 1);
        out.append(e->url, strlen(e->url) + 1);
        if (e->title && *e->title) {
            s_PutU32(&out, (uint32_t)strlen(e->title) + 1);
            out.append(e->title, strlen(e->title) + 1);
        } else {
            s_PutU32(&out, 0);
        }
        s_PutU32(&out, e->time);
    }
    return out;
}

