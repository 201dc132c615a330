// Fuzz target of the sky colour set reader: any byte string read as the set file and as the
// last-colours preference; what was read is written out and must read back the same. Built for
// libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/view/ycskycolors.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/skysets_fuzz.h"

int fuzzSkySetsOne(const uint8_t *data, size_t size)
{
    ycSkySetsClear();
    ycSkySetsLoadText((const char *)data, size);
    const int read = ycSkySetCount();
    if (read > YC_SKY_MAX_SETS)
        abort();
    std::vector<char> text(ycSkySetsFormat(nullptr, 0) + 1);
    ycSkySetsFormat(text.data(), text.size());
    std::vector<ycSkyColorSet_t> first;
    for (int i = 0; i < read; i++)
        first.push_back(*ycSkySetAt(i));
    ycSkySetsClear();
    ycSkySetsLoadText(text.data(), text.size());
    if (ycSkySetCount() != read)
        abort();
    for (int i = 0; i < read; i++)
        if (memcmp(&first[(size_t)i], ycSkySetAt(i), sizeof first[0]) != 0)
            abort();
    ycSkySetsClear();
    std::string last((const char *)data, size);
    char values[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1];
    ycSkyParseLastColors(last.c_str(), values);
    return read > 0;
}

std::vector<std::string> fuzzSkySetsSeeds(void)
{
    return {
        "Dusk, 10 20 30 40 50 60 40 50 60 0 0 0\n",
        "Night,0 0 0 1 2 3 4 5 6 100.5 900 12000 extra\r\nDay, 255 255 255 9 9 9 9 9 9 1 2 3\n",
        "a, 1 2 3 4 5 6 7 8 9 10 11\n,1 2 3 4 5 6 7 8 9 10 11 12\n" + std::string(40, 'n') +
            ", 1 2 3 4 5 6 7 8 9 10 11 12\n",
    };
}

FUZZ_ENTRY(fuzzSkySetsOne, fuzzSkySetsSeeds)
