// The default interface written into a test folder (see ycguidefault.h).
#include "tests/gui/ycguidefault.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "gui/ycguiconfig.h"
#include "runtime/yfmgr.h"
#include "tools/worldgen/ydwgen.h"

// Pairs a table of widget names and expected kinds with a loader that assembles a world in memory,
// writes it to disk and has the GUI read it back. The lookup test picks its search root from a
// row's kind and name, so a new row that is not a menu must sit under "border".
const GuiBarName kGuiBarNames[] = {
    {"border", GUI_KIND_CONTAINER},      {"url", GUI_KIND_EDIT},              {"urltemp", GUI_KIND_STATICTEXT},
    {"personality", GUI_KIND_EDIT},      {"back", GUI_KIND_BUTTON},           {"forward", GUI_KIND_BUTTON},
    {"home", GUI_KIND_BUTTON},           {"map", GUI_KIND_BUTTON},            {"history", GUI_KIND_BUTTON},
    {"friends", GUI_KIND_BUTTON},        {"find", GUI_KIND_MENUBUTTON},       {"favorites", GUI_KIND_MENUBUTTON},
    {"lease", GUI_KIND_MENUBUTTON},      {"login", GUI_KIND_MENUBUTTON},      {"pin", GUI_KIND_CHECKBOX},
    {"sound", GUI_KIND_CHECKBOX},        {"perspective", GUI_KIND_CHECKBOX},  {"conn", GUI_KIND_PICTURE},
    {"mingle", GUI_KIND_PICTURE},        {"mingleavail", GUI_KIND_BUTTON},    {"minglejoined", GUI_KIND_BUTTON},
    {"toolsmenu", GUI_KIND_MENU},        {"leasemenu", GUI_KIND_MENU},        {"customizemenu", GUI_KIND_MENU},
    {"favemenu", GUI_KIND_MENU},         {"findmenu", GUI_KIND_MENU},         {"loginmenu", GUI_KIND_MENU},
};
// Taken from the array's size, so it follows added rows; now 27.
const int kGuiBarNameCount = (int)(sizeof kGuiBarNames / sizeof kGuiBarNames[0]);

// The checks are EXPECT, so a failed step marks the test but the later ones still run.
int guiLoadDefaultInterface(const ScratchDir &dir)
{
    // Filled completely before ydwWrite; a missing ycgui.cfg gives empty text, which the emptiness
    // check reports.
    ydwWorld_t w;
    std::string why;
    ydwModels(&w);   // the default material that texture maps are made with
    EXPECT_TRUE(ydwInterface(&w, &why)) << why;
    std::ifstream cfg(std::string(YARO_CONTENT_DIR) + "/loose/ycgui.cfg", std::ios::binary);
    std::stringstream text;
    text << cfg.rdbuf();
    EXPECT_FALSE(text.str().empty());
    w.loose.push_back({"ycgui.cfg", text.str()});
    EXPECT_TRUE(ydwWrite(w, dir.path(), &why)) << why;
    yfFMReset();
    EXPECT_EQ(yfFMInitialize(), 1);
    return ycGUIConfig(nullptr);
}
