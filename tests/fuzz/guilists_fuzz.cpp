// Fuzz target of the GUI image-list reader: any byte string read as an image list file over an
// atlas texture (made without engine textures, as on a thread with flag 16), then every image it
// registered looked up again, grouped and released. Every registered name must be at most 255
// characters, the first word of its line without the extension. Built for libFuzzer with clang (seeds
// written into the corpus folder named by YARO_FUZZ_SEEDS), and as a plain replay test in the
// normal build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/ycguiimage.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/yreader.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/fuzz/guilists_fuzz.h"
#include "world/ygobject.h"
#include "tests/fuzz/fuzz_support.h"

static std::string s_folder;

static void s_Write(const std::string &name, const std::string &bytes)
{
    fzWriteFile(name, bytes);
}

void fuzzGuiListsSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    s_folder = fzScratch();
    std::filesystem::create_directories(s_folder + "/updates");
    ytInit();
    yfFMInitialize();
    ytThreadFlag(16, 0);
    s_Write("updates/atlas.yif", ygaAtlas(16, 16, {{"a", 0, 0, 8, 8, 0xFFFF0000u, 0}}));
}

int fuzzGuiListsOne(const uint8_t *data, size_t size)
{
    fuzzGuiListsSetUp();
    s_Write("list.lst", std::string((const char *)data, size));
    ycGUIImageBuildList("atlas.bmp", "list.lst");
    // Look every line's first word up again, as the kinds and the configuration would.
    int found = 0;
    FILE *fp = fopen((s_folder + "/list.lst").c_str(), "r");
    char *words[YG_MAX_WORDS];
    int count = 0;
    while (fp && ygReadTokens(fp, words, &count, '#')) {
        if (count == 0)
            continue;
        std::string name = words[0];
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
        ycGUIImage_t *image = ycGUIImageFind(name.c_str());
        if (!image)
            continue;
        found++;
        if (strlen(image->name) > YC_GUI_IMAGE_NAME_MAX || name != image->name)
            abort();
        ycGUIImageGroup_t *g = ycGUIImageGroupCreate(image, image, image, image, image, image, image, image, image);
        if (!g || g->borderTop != image->height || g->borderLeft != image->width)
            abort();
        ycGUIImageGroupFree(g);
    }
    if (fp)
        fclose(fp);
    ycGUIImageFreeAll();
    ygObjectCacheReset();
    return found;
}

std::vector<std::string> fuzzGuiListsSeeds(void)
{
    return {
        "button_top.bmp 16 16 32 0\n",
        "# skin\n\nchkbox 10 10 0 0\nchkbox_chk.tga 10 10 12 0 # checked\n",
        "\"two words.bmp\" 1 2 3 4\nfour 1 2 3\nsix 1 2 3 4 5\n",
        "neg -1 2 3 4\nbig 70000 1 1 1\njunk 1x 2 3 4\nmax 65535 65535 65535 65535\n",
        std::string(300, 'n') + " 1 1 0 0\n" + std::string(255, 'm') + ".bmp 1 1 0 0\n",
        "a.b.c 1 1 0 0\n.hidden 1 1 0 0\n\"\" 1 1 0 0\n",
        std::string(2000, 'x') + "\n" + std::string(40, ' ') + "w 1 1 1 1\n",
        "\"unclosed 1 2 3 4\n\t tab\t1\t2\t3\t4\r\n",
    };
}

FUZZ_ENTRY(fuzzGuiListsOne, fuzzGuiListsSeeds)
