// The default interface for the GUI tests: the generator's atlases packed as "Interface\guiN.yif"
// with their image lists, the default material, and the world's "ycgui.cfg", written into the
// test's program folder; then the configuration read into the started GUI.
#pragma once
#include <string>

#include "tests/gui/ycguiharness.h"

// Writes the files and restarts the file manager on them; ycGUIConfig's result.
int guiLoadDefaultInterface(const ScratchDir &dir);

// Every bar name the client shell, community and building look up, with its kind.
struct GuiBarName {
    const char *name;
    uint32_t kind;
};
extern const GuiBarName kGuiBarNames[];
extern const int kGuiBarNameCount;
