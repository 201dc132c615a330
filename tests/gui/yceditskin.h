// Skin of the edit-field, scrolling-text, console and dialog tests: a generated atlas with the
// edit frame (borders left 2, top 3, right 2, bottom 3), the combo button (12 x 12), the dialog
// frame with its title bar (left 4, top 16, right 4, bottom 4), the small frame (3 all round),
// dialog and OK button frames (3 all round), the info button (14 x 14) and the close button
// (12 x 12). Load it after guiLoadListSkin, which brings the scroll bar, list and menu pieces.
#pragma once
#include <cstdint>

#include "tests/gui/ycguiharness.h"

void guiLoadEditSkin(const ScratchDir &dir);

// Shell slots over the recording table: scan codes of the letters, digits and space give their
// character (US layout), and the clipboard length is that of RecordingShell::clipboard.
void guiInstallTypingShell();
// The scan code that gives the character, 0 for none.
uint32_t guiScanOf(char c);

enum : uint32_t {
    SKIN_TEXT_MIDDLE = 0xFFFFFFFFu,
    SKIN_TEXT_EDGE = 0xFF5070A0u,
    SKIN_DLOG_TITLE = 0xFF203880u,
    SKIN_DLOG_MIDDLE = 0xFFD4D0C8u,
    SKIN_BUTTON = 0xFFB0B0B0u,
    SKIN_OKBUTTON = 0xFF90B0D0u
};
