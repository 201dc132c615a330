// Shared by the HUD and interface bar tests: engine, GUI, file manager, log and preference store.
#include "tests/client/ycbar.h"

#include "client/hud/ycinterface.h"
#include "client/view/ycuser.h"
#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycedittext.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycguishell.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "platform/sound/plsound.h"
#include "platform/store/plstore.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "world/ygobject.h"

// Colours are 0xRRGGBB and every row is the same, so the bottom-up row order cannot show. With
// split1 20 and split2 28, column 19 takes a, columns 20 to 27 take b and column 28 onward takes
// c.
std::string BarBitmap(int width, int height, int split1, int split2, uint32_t a, uint32_t b, uint32_t c)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets a
    // stride of 16, while 64 gives exactly 192. The padding bytes keep the zero the string is
    // filled with.
    int stride = (width * 3 + 3) & ~3;
    std::string s(54 + (size_t)stride * height, '\0');
    // Writes the low n bytes of v, least significant first, so the header is little-endian
    // whatever the host's byte order.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            s[at + i] = (char)((v >> (8 * i)) & 0xff);
    };
    // The 14-byte file header and the 40-byte info header make up the 54 at which the pixels
    // start. Fields not written here stay zero; for the compression field that means plain pixels.
    s[0] = 'B', s[1] = 'M';
    put(2, (uint32_t)s.size(), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, (uint32_t)width, 4);
    put(22, (uint32_t)height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t v = x < split1 ? a : x < split2 ? b : c;
            size_t at = 54 + (size_t)y * stride + (size_t)x * 3;
            // Low byte first gives the blue, green, red order of BMP pixels: 0x2040A0 is stored as
            // A0 40 20.
            s[at] = (char)(v & 0xff), s[at + 1] = (char)((v >> 8) & 0xff), s[at + 2] = (char)((v >> 16) & 0xff);
        }
    return s;
}

// A failed ASSERT returns from here at once and leaves the later steps undone; the framework then
// skips the test body but still calls TearDown.
void BarTest::SetUp()
{
    ycTimerInit();
    ytInit();
    dir.write("bar.log", "");
    ASSERT_EQ(ylLogOpen(4, "bar.log"), 0);
    // Preferences go below the scratch folder, so a test neither reads nor changes those of the
    // user running it.
    plStoreSetUserDir(dir.file("user").c_str());
    yfFMInitialize();
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    plDrawSetProfile(&profile);
    ASSERT_EQ(ygEngineInitialize(), 0);
    ygDeviceInfo *dev = ygEngineGetDevice(0);
    ASSERT_NE(dev, nullptr);
    window = plPresenterCreateHeadless(10, 20, (uint32_t)screenW, (uint32_t)screenH);
    // Window, context and GUI must all get the same size, so each takes screenW and screenH. The
    // depth mode is the first in the device's list.
    ygEngineContext c = {dev, screenW, screenH, 32, (ygZBufferMode *)dev->zModes->item, window, 0};
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(screenW, screenH);
    if (hudImages) {
        // The splits at 20 and 28 match the x offsets in the list below, so each image is cut from
        // a single colour. The third image ends at column 48, and columns 48 to 63 belong to none.
        dir.write("updates/hudart.bmp", BarBitmap(64, 40, 20, 28, 0x2040A0, 0xD0D0D0, 0x20A040));
        dir.write("hudart.lst", "hud_topleft 20 40 0 0\nhud_top 8 40 20 0\nhud_topright 20 40 28 0\n");
        ycGUIImageBuildList("hudart.bmp", "hudart.lst");
    }
}

// The GUI goes first, while the engine it was set up on still exists. The sound backend and the
// user folder are settings of the whole process, so they are put back here or they would carry
// over into the next test.
void BarTest::TearDown()
{
    ycGUIDestroy();
    ycGUISetShell(nullptr);
    ygObjectCacheReset();
    ygEngineShutdown();
    plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    yfFMReset();
    ygFontFreeAll();
    plStoreSetUserDir(nullptr);
    ylLogReset();
    ytDestroy();
    ycTimerDestroy();
}

void BarTest::resize(int w, int h)
{
    // The rectangle holds edges, not sizes, and keeps the origin 10, 20 the window was created
    // with: 1024 x 768 gives right 1034 and bottom 788.
    plRect_t r = {10, 20, 10 + w, 20 + h};
    plPresenterSetClientRect(window, &r);
    // If this fails, the function returns before screenW, screenH and the GUI change, so they keep
    // the old size.
    ASSERT_EQ(ygEngineResizeContext(w, h), 0);
    screenW = w, screenH = h;
    ycGUIResize(w, h);
}

void BarTest::renderFrame(uint8_t r, uint8_t g, uint8_t b)
{
    // Channels of 0 to 255 are scaled to 0 to 1; the default red of 40 becomes about 0.157.
    Y3D_SetClearColor(r / 255.0f, g / 255.0f, b / 255.0f);
    Y3D_BeginFrame(1, 1);
    // With the depth test always passing, the order of drawing alone decides which widget covers
    // which.
    Y3D_SetZFuncAlways();
    ycGUIRender();
    Y3D_EndFrame(1);
}

// Answers 0 to every message, which gives the buttons and the combo box a handler without effects.
static uint32_t s_Quiet(ycGUIWidget_t *, uint32_t, uint32_t, void *)
{
    return 0;
}

// Placed against the parent's top-left corner, so re-placing keeps it where it is.
static ycGUIWidget_t *s_At(ycGUIWidget_t *w, int x, int y)
{
    // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_NE(w, nullptr);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceOffset(w, x, y, 0);
    ycGUIPlaceUpdate(w);
    ycGUIWidgetShow(w, 1);
    return w;
}

int BarTest::startBar()
{
    ycInterfaceReset();
    ycUserData.window.width = screenW;
    ycUserData.window.height = screenH;
    buildBar();
    // The start takes no arguments, so the window size and the named widgets have to be in place
    // before it runs.
    return ycInterfaceInit();
}

void BarTest::buildBar()
{
    ycGUIWidget_t *border = ycContainerCreate(nullptr, "border");
    // The bar is 800 wide whatever screenW is, so the offsets below hold at any screen size.
    ycGUIWidgetResizeQuiet(border, 800, 72);
    s_At(border, 0, 0);
    static const struct {
        const char *name, *label;
        int x, y;
    } buttons[] = {
        {"back", "Back", 4, 4},         {"forward", "Forward", 52, 4},   {"home", "Home", 120, 4},
        {"find", "Find", 170, 4},       {"history", "History", 214, 4},  {"favorites", "Favorites", 274, 4},
        {"map", "Map", 350, 4},         {"lease", "Lease", 640, 4},      {"login", "Login", 700, 4},
        {"mingle", "Chat", 4, 44},      {"mingleavail", "Join", 50, 44}, {"minglejoined", "Leave", 96, 44},
    };
    for (const auto &b : buttons)
        s_At(ycButtonCreate(border, b.name, b.label, nullptr, nullptr, nullptr, s_Quiet), b.x, b.y);
    ycGUIWidget_t *url = s_At(ycComboCreate(border, "url", 300, 255, 1, s_Quiet), 160, 40);
    ycGUIWidget_t *urltemp = ycStaticTextCreate(url, "urltemp", "", 300, 0);
    // Placed relative to the combo box instead of by a fixed offset. It does not go through s_At,
    // so nothing here shows it.
    ycGUIPlace(urltemp, url, 1, GUI_PLACE_BELOW, 0);
    ycGUIPlaceUpdate(urltemp);
    s_At(ycGraphicColorCreate(border, "conn", 64, 18, 0, 150, 60, 255, "On line"), 730, 44);
    static const struct {
        const char *name, *label;
        int x;
    } checks[] = {{"pin", "Pin", 480}, {"sound", "Sound", 530}, {"perspective", "3rd", 590}};
    for (const auto &c : checks)
        s_At(ycCheckboxCreate(border, c.name, c.label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
             c.x, 44);
    // The menus have no parent and also bypass s_At, so they are neither placed nor shown here.
    ycGUIWidget_t *tools = ycMenuCreate(nullptr, "toolsmenu", nullptr);
    ycMenuAddItem(tools, "Lease land...");
    ycMenuAddItem(tools, "Options...");
    ycMenuAddItem(ycMenuCreate(nullptr, "leasemenu", nullptr), "Leased properties");
    ycMenuAddItem(ycMenuCreate(nullptr, "customizemenu", nullptr), "Preferences");
}
