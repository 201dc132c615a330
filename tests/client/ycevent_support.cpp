// The routing tests' real neighbours: window, engine, GUI with its probe, terrain view and wall.
#include "tests/client/ycevent_support.h"

#include <cstdio>
#include <sstream>

#include "client/shell/ycevent.h"
#include "client/shell/ycstartup.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ydispatch.h"
#include "client/view/ycmove.h"
#include "client/view/ycpick.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/y3dengine.h"
#include "engine/y3dscreen.h"
#include "client/shell/yckeys.h"
#include "gui/ycgui.h"
#include "gui/ycguishell.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ypostoffice.h"
#include "platform/window/plwindow.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

// Where the user stands; the wall stands 50 north of it, across the whole view.
const float S_X = 600000, S_Y = 700000, S_Z = 500;

// The probe's handler and look() both append here, so the order between GUI and terrain records
// depends on when look() runs.
std::vector<std::string> g_records;
// The handler is a plain function and reaches the test's settings through this pointer. It holds
// one world at a time, the one constructed last, and is null again after the destructor.
EventWorld *g_world;

std::string s_Point(int x, int y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

uint32_t s_Probe(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    switch (message) {
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        // The right and lower edges are outside: with x 500 and width 140, 639 hits and 640 does
        // not.
        return p->x >= w->x && p->x < w->x + w->width && p->y >= w->y && p->y < w->y + w->height;
    }
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        g_records.push_back(std::string(m->down ? "G down " : "G up ") + std::to_string(m->button) + " " +
                            s_Point(m->x, m->y));
        return 1;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        g_records.push_back(std::string(h->on ? "G move " : "G leave ") + s_Point(h->x, h->y));
        return 1;
    }
    case GUI_MSG_KEY: {
        const ycGUIKeyMsg_t *k = (const ycGUIKeyMsg_t *)payload;
        g_records.push_back("G key " + std::to_string(k->key));
        // Runs before the key is compared with takesKey, so a callback that changes takesKey
        // decides about this very key.
        if (g_world && g_world->onKey)
            g_world->onKey(k->key, k->mods);
        return g_world && k->key == g_world->takesKey;
    }
    case GUI_MSG_TICK: {
        std::ostringstream o;
        // A stream writes the shortest form, "0.04" and "1", which the expected records spell;
        // std::to_string would give "0.040000".
        o << "G tick " << *(const double *)payload;
        g_records.push_back(o.str());
        return 0;
    }
    case GUI_MSG_RENDER: {
        g_records.push_back(ycEventFrameRedrawing() ? "G render again" : "G render");
        // The shade is read at each render, so a test that changes it makes the next frame differ
        // from the one shown.
        int shade = g_world ? g_world->shade : 0x40;
        ygGUIFillRect(w->x, w->y, w->width, w->height, shade, shade, shade, 255);
        return 0;
    }
    default:
        return 0;
    }
}

const ycGUIKindOps_t s_probeOps = {nullptr, [](ycGUIWidget_t *) { g_records.push_back("G copy"); }, nullptr};

}   // namespace

std::vector<std::string> &EventRecords(void)
{
    return g_records;
}

EventWorld::EventWorld(int windowDouble) : windowDouble(windowDouble)
{
    // Set before anything else, since the probe's handler reads it as soon as the GUI hands it a
    // message.
    g_world = this;
    yfFMInitialize();   // the wall's model files, loose in the updates folder (no pack index there)
    if (windowDouble) {
        EXPECT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    }
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    EXPECT_EQ(ygEngineInitialize(), 0);
    EXPECT_EQ(ydDispatcherInit(), 0);
    ClientPickCameras(S_X, S_Y, S_Z);
    ycUserData.window = ycWindowPlace_t{0, 0, 640, 480, 0};
    EXPECT_EQ(ycPlatformSetupContext(), 0);
    // The GUI reaches up for the characters of the keys as the program installs it.
    ycGUIShell_t shell = {};
    shell.inputScanToChar = ycScanCodeToAscii;
    ycGUISetShell(&shell);
    EXPECT_EQ(ycGUIInit(), 1);
    ycGUIResize(640, 480);
    EXPECT_EQ(ycTerrainInit(), 0);
    ycTerrainSetGravity(1);
    scene = ygCreateObject("scene(3)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);
    // The panel reaches 20000 to each side, up and down, at a distance of only 50, so its edges
    // lie far outside the view.
    const float r = 20000;
    wall = ClientPanel(scene, "eventwall", {-r, 0, -r, r, 0, -r, r, 0, r, -r, 0, r}, S_X, S_Y + 50, S_Z);
    ygSetObjectDescription(wall, "wall");
    probe = ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), "probe", EVENT_PROBE_KIND, nullptr, s_Probe);
    ycGUIWidgetAddMessages(probe, GUI_MSG_HITTEST | GUI_MSG_MOUSE | GUI_MSG_HOVER | GUI_MSG_KEY | GUI_MSG_TICK |
                                      GUI_MSG_RENDER);
    ycGUIWidgetSetHoverRepeat(probe, 1 | 2);
    // 500 + 140 = 640: the probe ends at the window's right edge and leaves x 0 to 499 to the
    // terrain view.
    ycGUIWidgetMoveTo(probe, 500, 0, 0);
    ycGUIWidgetResizeQuiet(probe, 140, 480);
    ycGUIWidgetShow(probe, 1);
    ycGUIRegisterKind(EVENT_PROBE_KIND, &s_probeOps);
    ycEventInit();
    ydFrameDue = 1;
    // Comes last so that records and log lines made by the setting up don't show in the first
    // take().
    reset();
}

EventWorld::~EventWorld()
{
    ydFrameDue = 0;
    ycStopNavigation();
    ycPickClearHover();
    ycEventReset();
    ycEventDestroy();
    ycGUIRegisterKind(EVENT_PROBE_KIND, nullptr);
    // The scene manager lets go of the scene before its reference is released.
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(scene);
    ycTerrainDestroy();
    ycGUIDestroy();
    ycGUISetShell(nullptr);
    ygEngineShutdown();
    ycPlatformDestroy();
    for (ygCamera *c : {ycUserData.viewCamera, ycUserData.positionCamera})
        ygCameraDestroy(c);
    // The user record is global and outlives this world, so it must not keep pointers to the
    // destroyed cameras.
    ycUserData.viewCamera = ycUserData.positionCamera = nullptr;
    ycUserData.window = ycWindowPlace_t{};
    ydDispatcherDestroy();
    if (windowDouble)
        plWindowShutdown();
    plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    yfFMReset();
    ypoDestroyPostOffice();   // the scene manager's mailbox, before the thread layer goes
    g_world = nullptr;
}

void EventWorld::reset()
{
    ycEventReset();
    // Buttons the GUI or the view may hold from a case before are let go where nothing takes them.
    for (uint32_t b = 1; b <= 2; b++) {
        ycGUIMouseUp(b, -1, -1);
        ycTerrainMouseCancel((int)b);
    }
    // The point lies outside the window, so neither the probe nor the wall stays under the
    // pointer.
    ycGUIMouseMove(-1, -1);
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    takesKey = 0;
    onKey = nullptr;
    ycStopNavigation();
    ycPickClearHover();
    // Must agree with the hover cleared just above; left at 1, the next look() would record a "T
    // off" that belongs to the case before.
    hovered = 0;
    log.lines();
    // Stays at the end: the releases and the move above can themselves make the probe record "G
    // up" or "G leave".
    g_records.clear();
}

// Turns the view's state into records in two steps, clicks from the log first and then the hover,
// so within one look a click stands before a hover change whatever their real order. Scripts that
// care about the order look after each step.
void EventWorld::look()
{
    std::string lines = log.lines();
    // Log lines end in '|'; a last piece without one is still read, and then ends the loop.
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('|', at);
        std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? lines.size() : end + 1;
        int x, y;
        size_t left = line.find("ycTerrainClick: "), right = line.find("ycTerrainRightClick: ");
        // "ycTerrainClick: 30, 30:" becomes "T click 1 30 30". A line without both numbers makes
        // no record.
        if (left != std::string::npos && sscanf(line.c_str() + left, "ycTerrainClick: %d, %d:", &x, &y) == 2)
            g_records.push_back("T click 1 " + s_Point(x, y));
        else if (right != std::string::npos &&
                 sscanf(line.c_str() + right, "ycTerrainRightClick: %d, %d:", &x, &y) == 2)
            g_records.push_back("T click 2 " + s_Point(x, y));
    }
    // Only the difference from the last look is recorded: a hover that began and ended in between
    // leaves no trace.
    int now = ycPickHovered() == wall;
    if (now != hovered)
        g_records.push_back(now ? "T over" : "T off");
    hovered = now;
}

std::vector<std::string> EventWorld::take()
{
    // Looks first, so clicks and hover changes since the last look are in the result; the swap
    // then leaves the list empty for the next call.
    look();
    std::vector<std::string> r;
    r.swap(g_records);
    return r;
}

// Finds out by trying: with the hover cleared and the time run on, a move to the middle of the
// view hovers the wall unless a press is held. The look at the start saves what happened before
// the trial.
int EventWorld::viewHoldsAPress(ManualClock &clock)
{
    look();
    ycPickClearHover();
    clock.advance(600);
    ycTerrainMouseMove(320, 240);
    int held = ycPickHovered() != wall;
    // Undoes the trial's own hover, and `hovered` with it, so the next look() records neither "T
    // over" nor "T off" for it.
    ycPickClearHover();
    hovered = 0;
    return held;
}
