// Fuzz target of the URL history file reader: any byte string read as "YaroUrlHist.cfg"; what was
// read is written out, must read back whole and give the same entries. Built for libFuzzer with
// clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/web/ycurlhist.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/urlhist_fuzz.h"

static const uint32_t kNow = 2000000000u;

static bool s_Same(const char *a, const char *b)
{
    return strcmp(a ? a : "", b ? b : "") == 0;
}

int fuzzUrlHistOne(const uint8_t *data, size_t size)
{
    ptrArray_t *first = ptrArrayNew(), *second = ptrArrayNew();
    const int whole = ycUrlHistoryParse(data, size, kNow, first);
    const std::string out = ycUrlHistoryFormat(first);
    if (ycUrlHistoryParse((const uint8_t *)out.data(), out.size(), kNow, second) != 1)
        abort();
    if (ptrArrayCount(first) != ptrArrayCount(second))
        abort();
    for (int i = 1; i <= ptrArrayCount(first); i++) {
        const ycUrlEntry_t *a = (const ycUrlEntry_t *)ptrArrayGet(first, i);
        const ycUrlEntry_t *b = (const ycUrlEntry_t *)ptrArrayGet(second, i);
        if (!a->url || !*a->url || !s_Same(a->url, b->url) || !s_Same(a->title, b->title) || a->time != b->time ||
            strlen(a->url) >= YC_URLHIST_TEXT_MAX)
            abort();
    }
    ptrArrayFree(first, ycUrlEntryFree);
    ptrArrayFree(second, ycUrlEntryFree);
    return whole;
}

static std::string s_U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)(v >> (8 * i));
    return s;
}

static std::string s_Record(const std::string &url, const std::string &title, uint32_t time)
{
    std::string r = s_U32((uint32_t)url.size() + 1) + url + '\0';
    r += title.empty() ? s_U32(0) : s_U32((uint32_t)title.size() + 1) + title + '\0';
    return r + s_U32(time);
}

std::vector<std::string> fuzzUrlHistSeeds(void)
{
    const std::string header = std::string("YaroUrlHistoryFile") + std::string(2, '\0') + "0010";
    return {
        header,
        header + s_Record("http://a.test/", "", kNow - 10) + s_Record("http://b.test/x?y=1", "Bee", kNow - 1),
        header + s_Record("yaro", "", kNow - 1209599) + s_Record(std::string(300, 'u'), std::string(40, 't'), kNow),
    };
}

FUZZ_ENTRY(fuzzUrlHistOne, fuzzUrlHistSeeds)
