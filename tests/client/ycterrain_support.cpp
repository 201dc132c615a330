// The terrain view tests' clock and input (the manual clock, the real input devices on a window
// double) and their plain world scene.
#include "tests/client/ycterrain.h"

#include <cmath>

#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "platform/input/plinput.h"
#include "platform/kernel/plclock.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

TerrainInput::TerrainInput()
{
    plWindowInit(PL_WINDOW_DOUBLE);
    window = plWindowCreate("main", 1024, 768, plDefWindowProc);
    ycPlatformSetMainWindow(window);
    ycMainActive = 1;
    ycInputCreate();
    // Sent as a real move event, so the input devices as well as x and y start with the pointer
    // outside.
    pointer(-1, -1);
}

// Undoes the constructor in reverse: input goes while its window still exists, and the window
// layer last.
TerrainInput::~TerrainInput()
{
    ycInputDestroy();
    ycMainActive = 0;
    ycPlatformSetMainWindow(0);
    plWindowShutdown();
}

void TerrainInput::hold(uint32_t scanCode)
{
    // Scan codes must stay below 256, because releaseKeys rebuilds each code from its index here.
    held[scanCode & 255] = 1;
    plInputNoteEvent(window, PL_MSG_KEYDOWN, 0, (intptr_t)plInputKeyCodeFromScan((int)scanCode), plClockTickMs());
    ycInputPollKeyboard();
}

void TerrainInput::release(uint32_t scanCode)
{
    held[scanCode & 255] = 0;
    plInputNoteEvent(window, PL_MSG_KEYUP, 0, (intptr_t)plInputKeyCodeFromScan((int)scanCode), plClockTickMs());
    ycInputPollKeyboard();
}

// Releasing clears the held mark, so with 18 and 42 held this sends two key-ups, and a second call
// sends none.
void TerrainInput::releaseKeys()
{
    for (int i = 0; i < 256; i++) {
        if (held[i])
            release((uint32_t)i);
    }
}

void TerrainInput::pointer(int px, int py)
{
    x = px;
    y = py;
    plInputNoteEvent(window, PL_MSG_MOUSEMOVE, 0, PL_MAKEPOINT(px, py), plClockTickMs());
}

// Uses the position last given to pointer(); any b other than 1 counts as the right button.
void TerrainInput::button(int b, int down, uint32_t tickMs)
{
    plInputNoteEvent(window, down ? PL_MSG_BUTTONDOWN : PL_MSG_BUTTONUP, b == 1 ? PL_BUTTON_LEFT : PL_BUTTON_RIGHT,
                     PL_MAKEPOINT(x, y), tickMs);
}

void TerrainInput::advance(double seconds)
{
    // Rounding keeps a product just under a whole number from losing a millisecond; 0.0004 s
    // advances nothing.
    clock.advance((unsigned)std::lround(seconds * 1000));
}

TerrainScene::TerrainScene()
{
    scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ymSceneSetBounds(scene, 0, 0, 0, 2000000, 2000000, 0);
    ycSceneMgrAddScene(scene);
    ycSceneMgrSetCurrentScene(scene);
}

TerrainScene::~TerrainScene()
{
    release();
}

void TerrainScene::release()
{
    if (!scene)
        return;
    // Stops being current before it is removed and released, so the manager isn't left pointing at
    // it.
    ycSceneMgrSetCurrentScene(nullptr);
    ycSceneMgrRemoveScene(scene);
    ygReleaseObject(scene);
    scene = nullptr;
}
