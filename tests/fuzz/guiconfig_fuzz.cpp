// Fuzz target of the GUI configuration reader: any byte string read as "ycgui.cfg" over a fresh
// GUI manager with a small atlas skin (texture maps made without engine textures, as on a thread
// with flag 16) and a loose image in an image directory; the widget tree is then walked and torn
// down. The skin's textures, and the names the menus' skin asks for in vain, are loaded once per
// process by a first run of the seeds, after which the object cache is marked: each input frees
// only what it loaded itself (ygObjectCacheResetToMark), as a client that had its skin loaded, and
// the names it looked for in vain stay failed for the inputs after it (ygObjectCacheKeepFailed).
// Built for libFuzzer with clang (seeds written into the corpus folder named by YARO_FUZZ_SEEDS),
// and as a plain replay test in the normal build.
#include <cstdlib>
#include <string>

#include "gui/ycgui.h"
#include "gui/ycguiconfig.h"
#include "gui/ycguiwidget.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/guiconfig_fuzz.h"
#include "world/ygobject.h"

// Widgets below w, each one's geometry read.
static int s_Walk(ycGUIWidget_t *w)
{
    int n = 1;
    (void)ycGUIWidgetGetName(w);
    if (ycGUIWidgetGetWidth(w) < 0 || ycGUIWidgetGetHeight(w) < 0)
        abort();
    for (int i = 0; i < ycGUIWidgetGetChildCount(w); i++)
        n += s_Walk(ycGUIWidgetGetChild(w, i));
    return n;
}

std::vector<std::string> fuzzGuiConfigSeeds(void);

// The config read over a fresh GUI, which is then torn down; the number of widgets it made.
static int s_Run(const uint8_t *data, size_t size)
{
    if (ycGUIInit() != 1)
        abort();
    ycGUIResize(64, 48);
    const int before = s_Walk(ycGUIWidgetGetRoot());
    fzRewriteFile("ycgui.cfg", std::string((const char *)data, size));
    if (ycGUIConfig(nullptr) != 0)
        abort();
    const int made = s_Walk(ycGUIWidgetGetRoot()) - before;
    ycGUIDestroy();
    return made;
}

static void s_SetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    fzRuntime();
    fzEngine();
    yfFMInitialize();
    ytThreadFlag(16, 0);
    const std::vector<ygaPiece_t> pieces = {
        {"knob", 0, 0, 8, 8, 0xFFFF0000u, 0},        {"knob_over", 10, 0, 8, 8, 0xFF00FF00u, 0},
        {"knob_dis", 20, 0, 8, 8, 0xFF808080u, 0},   {"box_chk", 30, 0, 8, 8, 0xFF0000FFu, 0},
        {"box", 40, 0, 8, 8, 0xFFFFFF00u, 0},        {"frame_top", 50, 0, 8, 4, 0xFF00FFFFu, 0},
        {"dial_east", 0, 10, 8, 8, 0xFFFF00FFu, 0},  {"dial_north", 10, 10, 8, 8, 0xFFFFFFFFu, 0},
    };
    fzWriteFile("updates/skin.yif", ygaAtlas(64, 32, pieces));
    fzWriteFile("skin.lst", ygaList(pieces));
    fzWriteFile("updates/Skins/face.yif", ygaAtlas(4, 4, {{"f", 0, 0, 4, 4, 0xFFFF0000u, 0}}));
    for (const std::string &seed : fuzzGuiConfigSeeds())
        s_Run((const uint8_t *)seed.data(), seed.size());
    ygObjectCacheMark();
    // Nothing below the program folder changes from one input to the next but the configuration,
    // which no image name reaches: a name one input looked for in vain is not looked for again.
    ygObjectCacheKeepFailed(16384);
}

int fuzzGuiConfigOne(const uint8_t *data, size_t size)
{
    s_SetUp();
    const int made = s_Run(data, size);
    ygObjectCacheResetToMark();
    return made > 0;
}

std::vector<std::string> fuzzGuiConfigSeeds(void)
{
    return {
        "loadimage skin.bmp skin.lst\nbutton b true knob.tga back right \"Go on\"\nplace b aligned right bottom offset -5 10%\n",
        "menu m tools\nmenuitem m Open\nmenuitem m - x\nmenu s\nsubmenu m s More off\n"
        "menubutton mb true none m down-left Menu\ntooltip mb \"Opens it\"\n",
        "loadimage skin.bmp skin.lst\ncheckbox c true box pin Pin\nradio r false none none\n"
        "group g true c r\nanchor g center bottom\nparent g mb c\n",
        "directory Skins\npicture p true face off\nscaledpicture s true 30 20 frame Text\n"
        "color k true 10 10 FF00FF80 \"a label\"\ncompass d true 20 dial fixed\n",
        "text t true \"Hello there\" 60 auto center bottom Arial 10 000000FF\n"
        "edittext e true \"\" 100 3 64 true url\nlisting x\n",
        "listbox l true radio 80 4 none a b \"c d\"\ncombo url true http://x 120 255 url one two\n"
        "place l relative url left top offset 0 -4\n",
        "BUTTON # only a comment after\n\"unclosed quote button b\n" + std::string(40, 'w') + "\n",
    };
}

FUZZ_ENTRY(fuzzGuiConfigOne, fuzzGuiConfigSeeds)
