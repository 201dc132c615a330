// Shared by the terrain view tests: the platform's manual clock and its input devices, fed the way
// the window layer feeds them from a main window double, so that the view reads its keys, the
// pointer and the buttons' times through the client's own input module; and a plain world scene.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"
#include "world/ygobject.h"

// The view is the 800 x 600 top-left corner of a 1024 x 768 main window: a pointer at the view's
// edge (x 800) still lies in the window.
class TerrainInput {
public:
    // The manual clock at 1 s, the window active and its devices acquired, no key held, the
    // pointer outside.
    TerrainInput();
    ~TerrainInput();
    // The key (a scan code) goes down and stays down; releaseKeys lets every held key go. Both are
    // read by the keyboard poll at once.
    void hold(uint32_t scanCode);
    void release(uint32_t scanCode);
    void releaseKeys();
    // The pointer moves to (x, y) of the window (negative: out of the window).
    void pointer(int x, int y);
    // Button 1 (left) or 2 (right) goes down or up at the pointer, its event stamped tickMs (0: not known).
    void button(int button, int down, uint32_t tickMs);
    // The clocks move on (whole milliseconds).
    void advance(double seconds);
    plWindow_t window = 0;

private:
    ManualClock clock;
    int x = -1, y = -1;
    uint8_t held[256] = {};
};

// A world scene without terrain, the scene manager's current one: the ground is level at 0
// everywhere, nothing stands in it, and its bounds are (0, 0) to (2,000,000, 2,000,000).
class TerrainScene {
public:
    TerrainScene();
    ~TerrainScene();
    // The scene goes now (before the object cache is reset); the destructor then does nothing.
    void release();
    ygObject_t *scene = nullptr;
};
