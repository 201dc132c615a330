// The engine's context in a real window: a frame drawn through the engine and presented into the
// window's client area reads back from the window, and a repaint shows it again.
#include <chrono>
#include <thread>

#include "engine/y3ddraw.h"
#include "platform/window/plwindow.h"
#include "tests/engine/y3denginefixture.h"

// The toolkit keeps caches for the life of the process (fonts, themes, type system, bus
// connection); they are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libX11.so\n"
           "leak:libgio-2.0.so\nleak:libharfbuzz.so\nleak:libdbus-1.so\nleak:libatk-bridge\n";
}

namespace {

intptr_t Proc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

void pump(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plMsg_t msg;
    while (std::chrono::steady_clock::now() < end) {
        while (plPeekMessage(&msg))
            plDispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ContextGui : public EngineTest {};

TEST_F(ContextGui, EngineFrameShowsInARealWindow)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    plWindow_t win = plWindowCreate("Yaro engine test", 80, 60, Proc);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    pump(200);
    window = plPresenterCreateForWindow(win);
    ASSERT_NE(window, nullptr);
    start();
    ASSERT_EQ(Y3D_CreateContext(window, 0, 640, 480, 32, 0, 0, 0), Y3D_OK);
    int w = 0, h = 0;
    Y3D_GetContextSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);

    Y3DTEXTURE *t = solidTexture(0xFF30A0F0u);
    Y3D_SetClearColor(0.0f, 0.5f, 0.0f);
    Y3D_BeginFrame(1, 1);
    Y3DTLVERTEX v[4];
    quad(v, 20, 10, 60, 50, 0.5f, 0xFFFFFFFFu);
    Y3D_DrawPolygon(t, v, 4);
    Y3D_EndFrame(1);
    pump(100);

    int differ = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 80; x++) {
            uint32_t px = 0;
            ASSERT_TRUE(plWindowReadPixel(win, x, y, &px));
            differ += px != (pixel(x, y) & 0xFFFFFF);
        }
    EXPECT_EQ(differ, 0);
    uint32_t px = 0;
    ASSERT_TRUE(plWindowReadPixel(win, 40, 30, &px));
    EXPECT_EQ(px, 0x30A0F0u);
    ASSERT_TRUE(plWindowReadPixel(win, 5, 5, &px));
    EXPECT_EQ(px, 0x007F00u);

    // A repaint copies the kept back buffer again.
    uint32_t frames = plPresenterFrameCount(window);
    Y3D_PresentRect(0, 0, 80, 60);
    EXPECT_EQ(plPresenterFrameCount(window), frames + 1);

    Y3D_Close();
    plPresenterDestroy(window);
    window = nullptr;
    plWindowDestroy(win);
    plWindowShutdown();
}

}  // namespace
