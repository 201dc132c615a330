// Skin and clock for the scroll-bar, list-box, menu and tree tests: a generated atlas with the
// scroll bar (arrows 10 x 10, track pieces 10 x 2, thumb pieces 10 x 4: bar width 10, fixed
// height 20, minimum thumb 8), a list-box frame with unequal borders (left 3, top 6, right 3,
// bottom 2), the tree's expand boxes (8 x 8) and the menu pieces (rows 16 high, frame 3 above and
// below, arrows 6 wide); and the shell's high-resolution counter driven by the test.
#pragma once
#include <cstdint>

#include "tests/gui/ycguiharness.h"

// Writes the atlas and its list into the test folder and registers the images.
void guiLoadListSkin(const ScratchDir &dir);

// Installs counter slots (microsecond ticks) over the recording shell table.
struct ManualCounter {
    static int64_t now;
    static void install();
    static void advance(double seconds) { now += (int64_t)(seconds * 1e6 + 0.5); }
};

// Fill colours of the skin, for pixel checks.
enum : uint32_t {
    SKIN_FRAME = 0xFFC0C0C0u,
    SKIN_MENU_ROW = 0xFFE0E0E0u,
    SKIN_MENU_OVER = 0xFF2040A0u,
    SKIN_EXPAND = 0xFF00A000u,
    SKIN_COLLAPSE = 0xFFA00000u
};
