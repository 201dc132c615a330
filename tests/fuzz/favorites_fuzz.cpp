// Fuzz target of the bookmark and landmark file reader: any byte string read in both modes.
// Every parent must be an earlier folder; what was read is written with the depths of its tree,
// and that text must read back to the same tree and write out the same again. Built for
// libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <string>

#include "community/yflfavorites.h"
#include "platform/window/plwindow.h"
#include "tests/fuzz/favorites_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

// The client's dispatcher, linked in with the favourites, calls the page viewer's message filter.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

static std::string s_Written(yflFavFile_t *f, int mode)
{
    for (size_t i = 0; i < f->lines.size(); i++) {
        yflFavLine_t &l = f->lines[i];
        if (l.parent >= (int)i || (l.parent >= 0 && !f->lines[(size_t)l.parent].folder))
            abort();
        l.depth = l.parent < 0 ? 1 : f->lines[(size_t)l.parent].depth + 1;
        if (l.depth > YFL_MAX_DEPTH)
            abort();
    }
    return yflFormatFavorites(*f, mode);
}

int fuzzFavoritesOne(const uint8_t *data, size_t size)
{
    int read = 0;
    for (int mode : {1, 2}) {
        yflFavFile_t f;
        yflParseFavorites((const char *)data, size, mode, &f);
        read |= !f.lines.empty();
        std::string text = s_Written(&f, mode);
        yflFavFile_t back;
        yflParseFavorites(text.data(), text.size(), mode, &back);
        if (back.lines.size() != f.lines.size() || s_Written(&back, mode) != text)
            abort();
        for (size_t i = 0; i < f.lines.size(); i++)
            if (back.lines[i].parent != f.lines[i].parent || back.lines[i].title != f.lines[i].title)
                abort();
    }
    return read;
}

std::vector<std::string> fuzzFavoritesSeeds(void)
{
    std::string zeros = " FAVORITE 1.5 2.5 3 4 5 Zero separated\r\n";
    for (size_t at = 10; at < 24; at++)
        if (zeros[at] == ' ')
            zeros[at] = '\0';
    return {
        "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\nTITLE t\r\nHEADING h\r\n FOLDER News\r\n  FAVORITE "
        "http://a.example/ A page\r\n  FOLDER Deep\r\n   FAVORITE http://b.example/ B\r\n FAVORITE http://c.example/ C\r\n",
        "COMMENT - Yaro Favorite Places File - DO NOT EDIT!\r\nTITLE \r\nHEADING \r\n FOLDER Walks\r\n  FAVORITE "
        "600000.500000 700000.250000 1.125000 2.000000 45.500000 Pier\r\n FAVORITE -1 nan inf 1e38 -0 Odd\r\n",
        zeros,
        "   FAVORITE u deep\n FOLDER A\n          FAVORITE u deeper\n SOMETHING x\n FAVORITEFAVORITEXX y\n" +
            std::string(600, 'w') + "\n",
    };
}

FUZZ_ENTRY(fuzzFavoritesOne, fuzzFavoritesSeeds)
