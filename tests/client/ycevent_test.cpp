// Frame update, render and input routing over doubles of the GUI, the terrain view and the engine:
// button ownership, the pointer outside, keys, the frame update's clock and the file-dialog
// freeze, minimise and restore, and re-presenting only a frame of the current size.
#include "client/shell/ycevent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/ycinput.h"
#include "client/shell/ycstartup.h"
#include "client/shell/ydispatch.h"
#include "client/shell/ycfiledlg.h"
#include "platform/window/plchooser.h"
#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"

namespace {

std::vector<std::string> g_calls;
ycWindowPlace_t g_window;
int g_resizeFails, g_moveFails, g_guiTakesKey;
int g_dryEqual, g_repeated;   // the engine's answers on repeated frames
ygCamera *const g_view = (ygCamera *)0x1000;
ygCamera *const g_position = (ygCamera *)0x2000;

void Rec(const std::string &s)
{
    g_calls.push_back(s);
}

std::string Fmt(const char *what, double v)
{
    std::ostringstream o;
    o << what << " " << v;
    return o.str();
}

// The interface bar: every point with x from 500 on is over a widget.
int OverBar(int x, int)
{
    return x >= 500;
}

std::string Pt(int x, int y)
{
    return std::to_string(x) + " " + std::to_string(y);
}

ycEventHooks_t Doubles(void)
{
    ycEventHooks_t h = {};
    h.guiTick = [](double s) { Rec(Fmt("G tick", s)); };
    h.guiRender = [] { Rec("G render"); };
    h.guiResize = [](int w, int hh) { Rec("G resize " + Pt(w, hh)); };
    h.guiMouseDown = [](uint32_t b, int x, int y) {
        Rec("G down " + std::to_string(b) + " " + Pt(x, y));
        return OverBar(x, y);
    };
    h.guiMouseUp = [](uint32_t b, int x, int y) {
        Rec("G up " + std::to_string(b) + " " + Pt(x, y));
        return 1;
    };
    h.guiMouseMove = [](int x, int y) { Rec("G move " + Pt(x, y)); };
    h.guiKey = [](uint32_t k) {
        Rec("G key " + std::to_string(k));
        return (uint32_t)(k == (uint32_t)g_guiTakesKey);
    };
    h.guiPointOverGUI = OverBar;
    h.guiCopy = [] { Rec("G copy"); };
    h.animateMaterials = [](float s) { Rec(Fmt("materials", s)); };
    h.resizeContext = [](int w, int hh) {
        Rec("context " + Pt(w, hh));
        return g_resizeFails;
    };
    h.moveContext = [] { return g_moveFails; };
    h.beginFrame = [](ygCamera *c, int clear) {
        Rec(std::string("begin ") + (c == g_view ? "view " : "? ") + std::to_string(clear));
        return 0;
    };
    h.endFrame = [](ygCamera *) {
        Rec("end");
        return 0;
    };
    h.repaintFrame = [](ygCamera *c) {
        Rec(c == g_view ? "represent view" : "represent ?");
        return 0;
    };
    h.cameraUpdate = [](ygCamera *c) {
        Rec(c == g_position ? "position camera" : "camera ?");
        return 0;
    };
    h.isDrawable = [] { return 1; };
    h.dryFrameBegin = [] { Rec("dry"); };
    h.dryFrameEnd = [] {
        Rec("dry end");
        return g_dryEqual;
    };
    h.frameRepeated = [] { return g_repeated; };
    h.terrainUpdate = [](double s) { Rec(Fmt("T update", s)); };
    h.terrainRender = [] { Rec(ycEventFrameRedrawing() ? "T render again" : "T render"); };
    h.terrainResize = [](int w, int hh) { Rec("T resize " + Pt(w, hh)); };
    h.terrainKeyDown = [](uint32_t k) {
        Rec("T key " + std::to_string(k));
        return 1;
    };
    h.terrainMouseDown = [](int b, int x, int y) { Rec("T down " + std::to_string(b) + " " + Pt(x, y)); };
    h.terrainMouseUp = [](int b, int x, int y) { Rec("T up " + std::to_string(b) + " " + Pt(x, y)); };
    h.terrainMouseCancel = [](int b) { Rec("T cancel " + std::to_string(b)); };
    h.terrainMouseMove = [](int x, int y) { Rec("T move " + Pt(x, y)); };
    h.sceneSkyShown = [] { return 0; };
    h.sceneDraw = [] { Rec("scene"); };
    h.userWindow = [] { return &g_window; };
    h.viewCamera = [] { return g_view; };
    h.positionCamera = [] { return g_position; };
    return h;
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        ycEventHooks_t h = Doubles();
        ycEventSetHooks(&h);
        g_calls.clear();
        g_window = ycWindowPlace_t{0, 0, 640, 480, 0};
        g_resizeFails = g_moveFails = g_guiTakesKey = 0;
        g_dryEqual = g_repeated = 0;
        ycEventInit();
        ydFrameDue = 1;
    }
    void TearDown() override
    {
        ycEventSetHooks(nullptr);
        ycEventDestroy();
        ydFrameDue = 0;
        plWindowShutdown();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> c;
        c.swap(g_calls);
        return c;
    }
    ManualClock clock;
};

typedef std::vector<std::string> Calls;

// Each script line: "D b x y" press, "U b x y" release, "M x y" move.
void Play(const std::vector<std::string> &script)
{
    for (const std::string &line : script) {
        std::istringstream in(line);
        char op;
        int a, b, c = 0;
        in >> op >> a >> b;
        if (op != 'M')
            in >> c;
        if (op == 'D')
            ycEventMouseDown(a, b, c);
        else if (op == 'U')
            ycEventMouseUp(a, b, c);
        else
            ycEventMouseMove(a, b);
    }
}

TEST_F(EventTest, MouseEventsGoToTheOwnerOfTheButton)
{
    struct Case {
        const char *name;
        std::vector<std::string> script;
        Calls expected;
    };
    const Case cases[] = {
        {"a second button while one is held is ignored, press, moves and release",
         {"D 1 10 10", "D 2 20 20", "M 25 25", "U 2 20 20", "M 30 30"},
         {"G down 1 10 10", "T down 1 10 10", "T move 30 30"}},
        {"a press in the view let go over the bar cancels the view's press",
         {"D 1 10 10", "U 1 600 10"},
         {"G down 1 10 10", "T down 1 10 10", "T cancel 1"}},
        {"a press in the view let go in the view is the view's",
         {"D 2 10 10", "U 2 12 10"},
         {"G down 2 10 10", "T down 2 10 10", "T up 2 12 10"}},
        {"a button held in the view moving over a widget: the view sees the pointer outside",
         {"D 1 10 10", "M 600 10", "M 20 10"},
         {"G down 1 10 10", "T down 1 10 10", "T move -1 -1", "T move 20 10"}},
        {"a press a widget took: the GUI alone sees moves and the release",
         {"D 1 600 10", "M 10 10", "U 1 10 10", "U 1 10 10"},
         {"G down 1 600 10", "G move 10 10", "G up 1 10 10"}},
        {"no press: the GUI, then the view with the pointer outside over a widget",
         {"M 10 10", "M 600 10"},
         {"G move 10 10", "T move 10 10", "G move 600 10", "T move -1 -1"}},
        {"the pointer outside is routed once however often it is reported",
         {"M -1 -1", "M -1 -1", "M -1 -1", "M 5 5", "M -1 -1"},
         {"G move -1 -1", "T move -1 -1", "G move 5 5", "T move 5 5", "G move -1 -1", "T move -1 -1"}},
        {"buttons other than 1 and 2 do nothing", {"D 3 10 10", "U 0 10 10"}, {}},
    };
    for (const Case &c : cases) {
        ycEventHooks_t h = Doubles();
        ycEventSetHooks(&h);   // no button held, pointer inside
        g_calls.clear();
        Play(c.script);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
}

TEST_F(EventTest, KeysGoToTheGUIFirstThenTheView)
{
    g_guiTakesKey = 30;
    ycEventKeyDown(30);
    ycEventKeyDown(57);
    ycEventCopy();
    EXPECT_EQ(Take(), (Calls{"G key 30", "G key 57", "T key 57", "G copy"}));
}

TEST_F(EventTest, UpdateAdvancesByTheClockAtMostOneSecond)
{
    ycEventFrameUpdate();   // the first frame takes no time
    clock.advance(40);
    ycEventFrameUpdate();
    clock.advance(5000);
    ycEventFrameUpdate();
    EXPECT_EQ(Take(), (Calls{"materials 0", "T update 0", "G tick 0", "materials 0.04", "T update 0.04",
                             "G tick 0.04", "materials 1", "T update 1", "G tick 1"}));
    ycUpdateTick = 0;
    ycEventFrameUpdate();
    EXPECT_TRUE(Take().empty());
}

TEST_F(EventTest, RenderDrawsViewAndGUIOnlyWhenDue)
{
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"begin view 1", "T render", "G render", "end", "position camera"}));
    ydFrameDue = 0;
    ycEventFrameRender();
    ydFrameDue = 1;
    ycRenderTick = 0;
    ycEventFrameRender();
    ycEventRepaint();
    EXPECT_TRUE(Take().empty());
    ycRenderTick = 1;
    ycEventRepaint();   // the dispatcher has no state with the render bit
    EXPECT_TRUE(Take().empty());
    ydDispatcherInit();
    ycEventRepaint();   // the scene directly; no frame timing, no position camera
    ydDispatcherDestroy();
    EXPECT_EQ(Take(), (Calls{"begin view 1", "scene", "G render", "end"}));
}

TEST_F(EventTest, AFrameLikeTheShownOneIsMadeDryOnlyAndAChangedOneDrawnAtOnce)
{
    const Calls drawn = {"begin view 1", "T render", "G render", "end", "position camera"};
    uint32_t drawn0 = 0, unchanged0 = 0;
    ycEventFrameCounts(&drawn0, &unchanged0);
    // Frames differ: each is drawn, none made dry.
    ycEventFrameRender();
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"begin view 1", "T render", "G render", "end", "position camera", "begin view 1",
                             "T render", "G render", "end", "position camera"}));
    // A drawn frame equalled the one before it: the next is made dry and, alike, not drawn.
    g_repeated = 1;
    ycEventFrameRender();
    EXPECT_EQ(Take(), drawn);
    g_dryEqual = 1;
    ycEventFrameRender();
    ycEventFrameRender();
    const Calls dry = {"dry", "begin view 1", "T render", "G render", "end", "dry end", "position camera"};
    Calls twice = dry;
    twice.insert(twice.end(), dry.begin(), dry.end());
    EXPECT_EQ(Take(), twice);
    // Something changed: the dry run differs and the frame is drawn in the same step, its
    // counting done once; the frames after it are drawn straight away until one repeats again.
    g_dryEqual = 0;
    g_repeated = 0;
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"dry", "begin view 1", "T render", "G render", "end", "dry end", "begin view 1",
                             "T render again", "G render", "end", "position camera"}));
    ycEventFrameRender();
    EXPECT_EQ(Take(), drawn);
    // Quiet again; input (a press, a key, a pointer that moved) draws the next frame straight
    // away, while a poll that finds the pointer where it was does not.
    g_repeated = g_dryEqual = 1;
    ycEventFrameRender();
    Take();
    ycEventMouseMove(10, 10);
    ycEventFrameRender();   // the pointer moved
    EXPECT_EQ(Take(), (Calls{"G move 10 10", "T move 10 10", "begin view 1", "T render", "G render", "end",
                             "position camera"}));
    ycEventMouseMove(10, 10);
    ycEventFrameRender();   // the same place: made dry, unchanged
    EXPECT_EQ(Take(), (Calls{"G move 10 10", "T move 10 10", "dry", "begin view 1", "T render", "G render", "end",
                             "dry end", "position camera"}));
    ycEventKeyDown(30);
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"G key 30", "T key 30", "begin view 1", "T render", "G render", "end", "position camera"}));
    g_repeated = g_dryEqual = 0;
    ycEventFrameRender();
    Take();
    uint32_t drawn1 = 0, unchanged1 = 0;
    ycEventFrameCounts(&drawn1, &unchanged1);
    EXPECT_EQ(drawn1 - drawn0, 9u);
    EXPECT_EQ(unchanged1 - unchanged0, 3u);
    // The repaint of modal loops always draws.
    g_repeated = g_dryEqual = 1;
    ycEventFrameRender();
    Take();
    ydDispatcherInit();
    ycEventRepaint();
    ydDispatcherDestroy();
    EXPECT_EQ(Take(), (Calls{"begin view 1", "scene", "G render", "end"}));
}

char *g_chosen;
int g_delivered;

TEST_F(EventTest, AFileDialogFreezesTheWorldAndTheGUIButFramesAreDrawn)
{
    plWindow_t main = plWindowCreate("main", 640, 480, [](plWindow_t, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    ycPlatformSetMainWindow(main);
    g_delivered = 0;
    ASSERT_EQ(ycOpenFileDialogAsync([](char *r) { g_chosen = r, ++g_delivered; }, 0), 1);
    EXPECT_TRUE(g_window.flags & YC_WINDOW_FILEDIALOG);
    ycEventFrameUpdate();
    clock.advance(40);
    ycEventFrameUpdate();
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"materials 0", "materials 0.04", "begin view 1", "T render", "G render", "end",
                             "position camera"}));
    ASSERT_EQ(plChooserAnswer("/home/u/pic.gif"), 1);
    EXPECT_EQ(g_delivered, 0);   // only the frame update hands the answer over
    clock.advance(40);
    ycEventFrameUpdate();
    EXPECT_EQ(g_delivered, 1);
    ASSERT_NE(g_chosen, nullptr);
    EXPECT_STREQ(g_chosen, "/home/u/pic.gif");
    free(g_chosen);
    EXPECT_FALSE(g_window.flags & YC_WINDOW_FILEDIALOG);
    EXPECT_EQ(Take(), (Calls{"materials 0.04", "T update 0.04", "G tick 0.04"}));
    ycPlatformSetMainWindow(0);
}

TEST_F(EventTest, MinimiseStopsUpdateAndDrawingRestoreResizesEverything)
{
    ycEventWindowSized(0, 0, 2);
    EXPECT_TRUE(g_window.flags & YC_WINDOW_MINIMIZED);
    ycEventFrameUpdate();
    ycEventFrameRender();
    ycEventRepaint();
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_TRUE(Take().empty());

    EXPECT_EQ(ycEventWindowSized(800, 600, 4), 0);
    EXPECT_EQ(Take(), (Calls{"context 800 600", "G resize 800 600", "T resize 800 600"}));
    EXPECT_EQ(g_window.flags, YC_WINDOW_MAXIMIZED);
    EXPECT_EQ(g_window.width, 800);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);

    // A context that cannot be resized leaves flags, size and ticks as they were.
    ycEventWindowSized(0, 0, 2);
    g_resizeFails = 1;
    EXPECT_EQ(ycEventWindowSized(1024, 700, 0), 1);
    EXPECT_EQ(g_window.flags, YC_WINDOW_MAXIMIZED | YC_WINDOW_MINIMIZED);
    EXPECT_EQ(g_window.width, 800);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    EXPECT_EQ(Take(), (Calls{"context 1024 700"}));
}

TEST_F(EventTest, APaintAfterAResizeShowsNothingStaleUntilTheNextFrame)
{
    EXPECT_EQ(ycEventRepresent(), 1);   // nothing drawn yet
    ycEventFrameRender();
    Take();
    EXPECT_EQ(ycEventRepresent(), 0);
    EXPECT_EQ(Take(), (Calls{"represent view"}));
    ycEventWindowSized(800, 600, 0);
    Take();
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_TRUE(Take().empty());
    ycEventFrameRender();
    Take();
    EXPECT_EQ(ycEventRepresent(), 0);
    EXPECT_EQ(Take(), (Calls{"represent view"}));
}

TEST_F(EventTest, AMoveIsStoredOnlyWhenTheEngineFollows)
{
    EXPECT_EQ(ycEventWindowMoved(30, 40), 0);
    g_moveFails = 1;
    EXPECT_EQ(ycEventWindowMoved(50, 60), 1);
    EXPECT_EQ(g_window.x, 30.0f);
    EXPECT_EQ(g_window.y, 40.0f);
}

}   // namespace
