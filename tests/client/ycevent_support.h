// The frame and input routing's real neighbours as the routing tests read them: the main window
// with the engine's software device on the window double, the real GUI with a probe widget of
// the test's own kind that keeps what the GUI hands it, and the real terrain view over a world
// scene with a wall filling the view, whose hover and clicks (picking's own log lines) show what
// the terrain view was handed.
//
// Call pattern: a fixture derives from EventWorld (or holds one); the routing under test runs;
// take() gives what the GUI and the terrain view received since the last call, in order:
// "G down b x y", "G up b x y" (a press and release the GUI handed the probe), "G move x y",
// "G leave x y" (the pointer over and off it), "G key k", "G copy", "G tick s", "G render",
// "G render again" (a frame drawn again after its dry run differed), and "T click b x y" (the
// terrain view clicked at the point), "T over", "T off" (its hover on the wall began and ended).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/ycguiwidget.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ytestsupport.h"
#include "world/ygobject.h"

// The probe's own kind, for its clipboard operations.
#define EVENT_PROBE_KIND 30

class EventWorld {
public:
    // windowDouble 0: the platform's window layer is started (and shut down) by the caller.
    explicit EventWorld(int windowDouble = 1);
    ~EventWorld();
    // Forgets the routing's, the GUI's and the terrain view's press state and the records.
    void reset();
    // Records what the terrain view shows since the last look (clicks logged, hover begun or
    // ended), then hands out every record.
    std::vector<std::string> take();
    // Looks at the terrain view now (between steps of a script).
    void look();
    // 1 when the terrain view holds a press: held on, the press hides its hover. Lets the manual
    // clock run 600 ms.
    int viewHoldsAPress(ManualClock &clock);
    // The probe covers x from 500 on, the whole height; it takes the key `takesKey` (0 none) while
    // it has the key focus, and fills its rectangle with the grey `shade`.
    ycGUIWidget_t *probe = nullptr;
    uint32_t takesKey = 0;
    uint8_t shade = 0x40;
    // Called with each key the GUI hands the probe and the modifiers its message carries.
    void (*onKey)(uint32_t scanCode, uint32_t mods) = nullptr;
    ygObject_t *scene = nullptr;
    ygObject_t *wall = nullptr;
    ClientLog log;

private:
    int windowDouble;
    int hovered = 0;
};

// The records since the last take (shared by the probe's handler).
std::vector<std::string> &EventRecords(void);
