// Shared by the HUD and interface bar tests: engine, GUI, file manager, log and preference store.
#include "tests/client/ycbar.h"

#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguishell.h"
#include "platform/sound/plsound.h"
#include "platform/store/plstore.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "world/ygobject.h"

std::string BarBitmap(int width, int height, int split1, int split2, uint32_t a, uint32_t b, uint32_t c)
{
    int stride = (width * 3 + 3) & ~3;
    std::string s(54 + (size_t)stride * height, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            s[at + i] = (char)((v >> (8 * i)) & 0xff);
    };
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
            s[at] = (char)(v & 0xff), s[at + 1] = (char)((v >> 8) & 0xff), s[at + 2] = (char)((v >> 16) & 0xff);
        }
    return s;
}

void BarTest::SetUp()
{
    ycTimerInit();
    ytInit();
    dir.write("bar.log", "");
    ASSERT_EQ(ylLogOpen(4, "bar.log"), 0);
    plStoreSetUserDir(dir.file("user").c_str());
    yfFMInitialize();
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    plDrawSetProfile(&profile);
    ASSERT_EQ(ygEngineInitialize(), 0);
    ygDeviceInfo *dev = ygEngineGetDevice(0);
    ASSERT_NE(dev, nullptr);
    window = plPresenterCreateHeadless(10, 20, (uint32_t)screenW, (uint32_t)screenH);
    ygEngineContext c = {dev, screenW, screenH, 32, (ygZBufferMode *)dev->zModes->item, window, 0};
    ASSERT_EQ(ygEngineCreateContext(&c), 0);
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(screenW, screenH);
    if (hudImages) {
        dir.write("updates/hudart.bmp", BarBitmap(64, 40, 20, 28, 0x2040A0, 0xD0D0D0, 0x20A040));
        dir.write("hudart.lst", "hud_topleft 20 40 0 0\nhud_top 8 40 20 0\nhud_topright 20 40 28 0\n");
        ycGUIImageBuildList("hudart.bmp", "hudart.lst");
    }
}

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
    plRect_t r = {10, 20, 10 + w, 20 + h};
    plPresenterSetClientRect(window, &r);
    ASSERT_EQ(ygEngineResizeContext(w, h), 0);
    screenW = w, screenH = h;
    ycGUIResize(w, h);
}

void BarTest::renderFrame(uint8_t r, uint8_t g, uint8_t b)
{
    Y3D_SetClearColor(r / 255.0f, g / 255.0f, b / 255.0f);
    Y3D_BeginFrame(1, 1);
    Y3D_SetZFuncAlways();
    ycGUIRender();
    Y3D_EndFrame(1);
}
