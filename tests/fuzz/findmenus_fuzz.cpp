// Fuzz target of the find menus' file readers: any byte string read as the category, named
// community and search engine files. Every name and URL must end inside its field and every
// category must end with its own record. Built for libFuzzer with clang, and as a plain replay
// test in the normal build.
#include <cstdlib>
#include <cstring>

#include "building/find/yflmenufiles.h"
#include "tests/fuzz/findmenus_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

static void s_Check(const yflCommunity_t &c)
{
    if (!memchr(c.name, 0, sizeof c.name))
        abort();
}

int fuzzFindMenusOne(const uint8_t *data, size_t size)
{
    const char *text = (const char *)data;
    yflFindCat_t cat;
    yflReadFindCat(text, size, &cat);
    for (const yflCategory_t &c : cat.categories) {
        if (c.communities.empty() || c.communities.back().locationId != c.locationId ||
            strcmp(c.communities.back().name, c.name) != 0)
            abort();
        for (const yflCommunity_t &m : c.communities)
            s_Check(m);
    }
    std::vector<yflCommunity_t> named;
    yflReadNamCom(text, size, &named);
    for (const yflCommunity_t &m : named)
        s_Check(m);
    std::vector<yflSearchEngine_t> engines;
    yflReadSearchEng(text, size, &engines);
    for (const yflSearchEngine_t &e : engines)
        if (!memchr(e.name, 0, sizeof e.name) || !memchr(e.url, 0, sizeof e.url))
            abort();
    return !cat.categories.empty() || !named.empty() || !engines.empty();
}

std::vector<std::string> fuzzFindMenusSeeds(void)
{
    return {
        "1\n2\n1|3221375232|Start\n2\n1|3221375232|Welcome Plaza\n2|3221446912|Lakeside\n2|3221374784|Arts\n1\n"
        "1|3221374784|Museum Row\n",
        "2\n1|3221375232|Welcome Plaza\r\n2|3221374784|Museum Row\r\n",
        "2\n1|Example Search|https://search.example.com/?q=\n2|Example Find|https://find.example.org/search?q=\n",
        "3\n1|" + std::string(120, 'n') + "|x\n2||\n|||\n",
    };
}

FUZZ_ENTRY(fuzzFindMenusOne, fuzzFindMenusSeeds)
