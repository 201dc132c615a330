// Fuzz target of the build site file reader: any byte string read as a ".scd" file; a file taken
// is written out again and must read back to the same content, and every name it gave is held
// within its field. Built for libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "building/build/ybmscd.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/sitefiles_fuzz.h"

int fuzzSiteFilesOne(const uint8_t *data, size_t size)
{
    std::unique_ptr<ybmSiteFile_t> f(new ybmSiteFile_t), g(new ybmSiteFile_t);
    std::string why;
    if (ybmSiteFileParse(data, size, f.get(), &why) != 0) {
        if (why.empty())
            abort();
        return 0;
    }
    for (int i = 0; i < N_SITE_ELEMENTS; i++) {
        if (strnlen(f->table[i], YBM_NAME_SIZE) >= YBM_TABLE_FIELD)
            abort();
        const ybmSiteElement_t &e = f->elements[i];
        if (e.actor || strnlen(e.objectName, YBM_NAME_SIZE) >= YBM_NAME_SIZE ||
            strnlen(e.elementFileName, YBM_NAME_SIZE) >= YBM_NAME_SIZE ||
            strnlen(e.newLogoName, YBM_NAME_SIZE) >= YBM_NAME_SIZE)
            abort();
    }
    std::string out = ybmSiteFileBytes(f.get());
    if (ybmSiteFileParse((const uint8_t *)out.data(), out.size(), g.get(), &why) != 0)
        abort();
    if (ybmSiteFileBytes(g.get()) != out)
        abort();
    return 1;
}

std::vector<std::string> fuzzSiteFilesSeeds(void)
{
    std::unique_ptr<ybmSiteFile_t> f(new ybmSiteFile_t);
    ybmSiteFileParse(nullptr, 0, f.get(), nullptr);   // every name "  "
    f->version = 1;
    std::string empty = ybmSiteFileBytes(f.get());
    f->extent = 2;
    f->origin[0] = 600000;
    snprintf(f->table[0], YBM_NAME_SIZE, "3000044_scd_home_0.yai");
    snprintf(f->elements[0].objectName, YBM_NAME_SIZE, "galleries\\objects\\01\\bdsign.Y3C");
    snprintf(f->elements[0].elementFileName, YBM_NAME_SIZE, "3000044_scd_home_0.yai");
    snprintf(f->elements[5].newLogoName, YBM_NAME_SIZE, "logos\\local\\logo0001.gif");
    f->elements[5].newLogoSize = 1234;
    f->elements[0].position[0] = 600010;
    std::string one = ybmSiteFileBytes(f.get());
    return {empty, one, std::string("\x02\x00\x00\x00", 4)};
}

FUZZ_ENTRY(fuzzSiteFilesOne, fuzzSiteFilesSeeds)
