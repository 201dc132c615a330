// Fuzz target of the bookmark and landmark file reader: any byte string read in both modes.
// Every parent must be an earlier folder; what was read is written in tree order with the depths
// of its tree, and that text must read back to the same tree and write out the same again. Built for
// libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <string>

#include "community/places/yflfavorites.h"
#include "platform/window/plwindow.h"
#include "tests/fuzz/favorites_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

// The client's dispatcher, linked in with the favourites, calls the page viewer's message filter.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

// The entries in tree order (each folder followed by its children in file order), each with the
// depth of its place in the tree, as the favourites lists write them.
static yflFavFile_t s_TreeOrder(const yflFavFile_t &f)
{
    std::vector<std::vector<size_t>> children(f.lines.size() + 1);
    for (size_t i = 0; i < f.lines.size(); i++) {
        const int parent = f.lines[i].parent;
        if (parent >= (int)i || (parent >= 0 && !f.lines[(size_t)parent].folder))
            abort();
        children[parent < 0 ? f.lines.size() : (size_t)parent].push_back(i);
    }
    yflFavFile_t out;
    out.title = f.title;
    out.heading = f.heading;
    std::vector<std::pair<size_t, int>> stack;
    for (auto it = children.back().rbegin(); it != children.back().rend(); ++it)
        stack.push_back({*it, 1});
    while (!stack.empty()) {
        auto [i, depth] = stack.back();
        stack.pop_back();
        if (depth > YFL_MAX_DEPTH)
            abort();
        yflFavLine_t l = f.lines[i];
        l.depth = depth;
        out.lines.push_back(l);
        for (auto it = children[i].rbegin(); it != children[i].rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    return out;
}

int fuzzFavoritesOne(const uint8_t *data, size_t size)
{
    int read = 0;
    for (int mode : {1, 2}) {
        yflFavFile_t f;
        yflParseFavorites((const char *)data, size, mode, &f);
        read |= !f.lines.empty();
        const yflFavFile_t tree = s_TreeOrder(f);
        const std::string text = yflFormatFavorites(tree, mode);
        yflFavFile_t back;
        yflParseFavorites(text.data(), text.size(), mode, &back);
        const yflFavFile_t backTree = s_TreeOrder(back);
        if (back.lines.size() != tree.lines.size() || yflFormatFavorites(backTree, mode) != text)
            abort();
        for (size_t i = 0; i < tree.lines.size(); i++)
            if (backTree.lines[i].depth != tree.lines[i].depth || backTree.lines[i].title != tree.lines[i].title ||
                backTree.lines[i].url != tree.lines[i].url)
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
