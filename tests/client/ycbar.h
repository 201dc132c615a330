// Shared by the HUD and interface bar tests: a started engine over the software device with a
// headless screen, the GUI manager on it (real fonts), the file manager and log in a scratch
// program folder, the preference store there too, and the HUD's three images registered from a
// small atlas: "hud_topleft" 20 x 40 (blue), "hud_top" 8 x 40 (light grey), "hud_topright" 20 x 40
// (green).
#pragma once
#include <cstdint>
#include <string>

#include "gui/ycguiwidget.h"
#include "tests/engine/y3denginefixture.h"

class BarTest : public EngineTest {
protected:
    int screenW = 800, screenH = 600;   // change before SetUp
    bool hudImages = true;              // register the HUD's images at SetUp

    void SetUp() override;
    void TearDown() override;
    // The screen size changes as a window resize gives it to the GUI.
    void resize(int w, int h);
    // One frame of the GUI over a clear colour, kept by the presenter.
    void renderFrame(uint8_t r = 40, uint8_t g = 60, uint8_t b = 90);
    std::string log() const { return dir.read("bar.log"); }
    // The bar's named widgets as the configured interface makes them, in the controls layer:
    // "border" (800 x 72) holding the navigation buttons, "url" (a 300-wide combo box with
    // "urltemp" below it), "conn", "lease", "login", the chat buttons and the pin, sound and
    // perspective check boxes; "toolsmenu" (item 1 "Lease land..."), "leasemenu", "customizemenu".
    void buildBar();
    // The bar as the program starts it over the screen: the interface reset, the window's size in
    // the user record, buildBar, then the interface's start, whose result it gives (0 started).
    int startBar();
};

// A 24-bit bottom-up picture file of vertical bands: columns [0, split1) colour a, [split1, split2)
// b, the rest c.
std::string BarBitmap(int width, int height, int split1, int split2, uint32_t a, uint32_t b, uint32_t c);
