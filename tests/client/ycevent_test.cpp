// Frame update, render and input routing over its real neighbours (ycevent_support.h): the
// engine's software device on the window double, the real GUI with a probe widget, the real
// terrain view over a scene with a wall across the view, and the user record. Button ownership,
// the pointer outside, keys, the frame update's clock and the file-dialog freeze, frames made dry
// and drawn, minimise and restore, and re-presenting only a frame of the current size.
#include "client/shell/ycevent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/ycfiledlg.h"
#include "client/shell/ycinput.h"
#include "client/shell/ycstartup.h"
#include "client/shell/ydispatch.h"
#include "client/view/ycpick.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/y3dengine.h"
#include "gui/ycgui.h"
#include "platform/window/plchooser.h"
#include "platform/window/plwindow.h"
#include "platform/window/plwindow_internal.h"
#include "tests/client/ycevent_support.h"
#include "tests/support/ytestsupport.h"
#include "tools/gen/yobjfilegen.h"
#include "world/ygmaterial.h"
#include "world/ygobject.h"

namespace {

typedef std::vector<std::string> Calls;

// A material whose texture coordinates slide a quarter of the texture a second, read from the
// updates folder as the world reads it: its offset shows the seconds the frame update gave it.
ygMaterial_t *SlidingMaterial(EventWorld &world)
{
    yofHeader_t h;
    h.type = YG_OBJ_MATERIAL;
    yofMaterial_t m;
    m.flags = YG_MATF_SLIDE;
    m.rates[0] = 0.25f;
    world.log.dir.write("updates/eventslide", yofHeader(h) + yofMaterial(m));
    ygObject_t *o = ygGetAnyObject("eventslide");
    return o ? (ygMaterial_t *)o->data : nullptr;
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plWindowShow(ycPlatformGetMainWindow(), PL_SHOW_NORMAL);   // drawable
        ASSERT_TRUE(ycPlatformIsDrawable());
        world.reset();
        Presented();
    }
    void TearDown() override { ycUpdateTick = ycRenderTick = 1; }
    Calls Take() { return world.take(); }
    // Frames presented on the main window since the last call.
    uint32_t Presented()
    {
        uint32_t now = ycPlatformPresentCount(), n = now - presents;
        presents = now;
        return n;
    }
    ManualClock clock;
    EventWorld world;
    uint32_t presents = ycPlatformPresentCount();
};

// Each script line: "D b x y" press, "U b x y" release, "M x y" move; "H" puts the terrain view's
// hover on the wall as a pointer over it would. The terrain view is looked at after each line.
void Play(EventWorld &world, const std::vector<std::string> &script)
{
    for (const std::string &line : script) {
        std::istringstream in(line);
        char op;
        int a = 0, b = 0, c = 0;
        in >> op;
        if (op == 'H') {
            ycPickTerrainHover(320, 240);
            world.look();
            continue;
        }
        in >> a >> b;
        if (op != 'M')
            in >> c;
        if (op == 'D')
            ycEventMouseDown(a, b, c);
        else if (op == 'U')
            ycEventMouseUp(a, b, c);
        else
            ycEventMouseMove(a, b);
        world.look();
    }
}

// The probe widget stands from x = 500 on; everything left of it is the view, the wall in it.
TEST_F(EventTest, MouseEventsGoToTheOwnerOfTheButton)
{
    struct Case {
        const char *name;
        std::vector<std::string> script;
        Calls expected;
    };
    const Case cases[] = {
        {"a second button while one is held is ignored, press, moves and release",
         {"D 1 10 10", "D 2 20 20", "M 25 25", "U 2 20 20", "M 30 30", "U 1 30 30"},
         {"T over", "T click 1 30 30", "T off"}},
        {"a press in the view let go over the probe cancels the view's press",
         {"D 1 10 10", "U 1 600 10"},
         {}},
        {"a press in the view let go in the view is the view's",
         {"D 2 10 10", "U 2 12 10"},
         {"T click 2 12 10"}},
        {"a button held in the view moving over a widget: the view sees the pointer outside",
         {"D 1 10 10", "M 20 10", "M 600 10", "M 20 10"},
         {"T over", "T off", "T over"}},
        {"a press a widget took: the GUI alone sees moves and the release",
         {"D 1 600 10", "M 10 10", "U 1 10 10", "U 1 10 10"},
         {"G down 1 600 10", "G leave 10 10", "G up 1 10 10"}},
        {"no press: the GUI, then the view with the pointer outside over a widget",
         {"M 10 10", "M 600 10", "M 610 10"},
         {"T over", "G move 600 10", "T off", "G move 610 10"}},
        {"the pointer outside is routed once however often it is reported",
         {"M 5 5", "M -1 -1", "H", "M -1 -1", "M -1 -1", "M 5 5", "M -1 -1"},
         {"T over", "T off", "T over", "T off"}},
        {"buttons other than 1 and 2 do nothing", {"D 3 10 10", "U 0 10 10", "D 3 600 10", "U 3 600 10"}, {}},
    };
    for (const Case &c : cases) {
        world.reset();   // no button held, pointer inside
        Play(world, c.script);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
    // The cancelled press holds nothing in the view afterwards.
    world.reset();
    Play(world, {"D 1 10 10", "U 1 600 10"});
    EXPECT_FALSE(world.viewHoldsAPress(clock));
    world.reset();
    Play(world, {"D 1 10 10"});
    EXPECT_TRUE(world.viewHoldsAPress(clock));
}

TEST_F(EventTest, KeysGoToTheGUIFirstThenTheView)
{
    ycGUISetFocus(world.probe, GUI_FOCUS_KEY);
    world.takesKey = 34;   // G, the view's gravity switch
    int gravity = ycTerrainGetGravity();
    ycEventKeyDown(34, 0);
    EXPECT_EQ(ycTerrainGetGravity(), gravity);
    world.takesKey = 0;
    ycEventKeyDown(34, 0);
    EXPECT_EQ(ycTerrainGetGravity(), !gravity);
    ycEventCopy();
    EXPECT_EQ(Take(), (Calls{"G key 34", "G key 34", "G copy"}));
    // Without a widget holding the key focus the view has the key straight away.
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    ycEventKeyDown(34, 0);
    EXPECT_EQ(ycTerrainGetGravity(), gravity);
    EXPECT_TRUE(Take().empty());
}

// The terrain view's fall speed grows by 40 a second while nothing holds the user up: it shows
// the seconds the view was given.
TEST_F(EventTest, UpdateAdvancesByTheClockAtMostOneSecond)
{
    ygMaterial_t *slide = SlidingMaterial(world);
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(ygMaterialIsAnimated(slide));
    std::vector<float> seconds, slid;
    auto update = [&] {
        float before = ycTerrainFallSpeed(), offset = slide->material->offset[0];
        ycEventFrameUpdate();
        seconds.push_back((ycTerrainFallSpeed() - before) / 40);
        slid.push_back((slide->material->offset[0] - offset) / 0.25f);
    };
    update();   // the first frame takes no time
    clock.advance(40);
    update();
    clock.advance(5000);
    update();
    EXPECT_EQ(Take(), (Calls{"G tick 0", "G tick 0.04", "G tick 1"}));
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_NEAR(seconds[0], 0, 1e-4);
    EXPECT_NEAR(seconds[1], 0.04, 1e-4);
    EXPECT_NEAR(seconds[2], 1, 1e-4);
    ASSERT_EQ(slid.size(), 3u);   // the materials were given the same seconds
    for (size_t i = 0; i < 3; i++)
        EXPECT_NEAR(slid[i], seconds[i], 1e-4) << i;
    ycUpdateTick = 0;
    float fall = ycTerrainFallSpeed(), offset = slide->material->offset[0];
    clock.advance(40);
    ycEventFrameUpdate();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ycTerrainFallSpeed(), fall);
    EXPECT_EQ(slide->material->offset[0], offset);
}

TEST_F(EventTest, RenderDrawsViewAndGUIOnlyWhenDue)
{
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"G render"}));
    EXPECT_EQ(Presented(), 1u);
    ydFrameDue = 0;
    ycEventFrameRender();
    ydFrameDue = 1;
    ycRenderTick = 0;
    ycEventFrameRender();
    ycEventRepaint();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Presented(), 0u);
    ycRenderTick = 1;
    ydDispatcherDestroy();
    ycEventRepaint();   // the dispatcher has no state with the render bit
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Presented(), 0u);
    ydDispatcherInit();
    uint32_t drawn = 0;
    ycEventFrameCounts(&drawn, nullptr);
    ycEventRepaint();   // the scene directly; no frame counted
    EXPECT_EQ(Take(), (Calls{"G render"}));
    EXPECT_EQ(Presented(), 1u);
    uint32_t after = 0;
    ycEventFrameCounts(&after, nullptr);
    EXPECT_EQ(after, drawn);
}

TEST_F(EventTest, AFrameLikeTheShownOneIsMadeDryOnlyAndAChangedOneDrawnAtOnce)
{
    // Frames are drawn while they differ from the one before; once a drawn frame equalled the one
    // before it (the view settled: the scene's first frames differ as its parts come in), the
    // next ones are made dry and, alike, neither drawn nor presented.
    uint32_t drawn0 = 0, unchanged0 = 0, drawn = 0, unchanged = 0;
    ycEventFrameCounts(&drawn0, &unchanged0);
    int frames = 0;
    for (; frames < 6 && unchanged == unchanged0; frames++) {
        ycEventFrameRender();
        ycEventFrameCounts(&drawn, &unchanged);
    }
    ASSERT_EQ(unchanged - unchanged0, 1u) << "the view never settled";
    EXPECT_GE(drawn - drawn0, 2u);   // one at least equalled the one before it
    EXPECT_EQ(Presented(), drawn - drawn0);
    EXPECT_EQ(Take(), Calls(frames, "G render"));   // the GUI is drawn in every frame, dry or not
    ycEventFrameRender();
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"G render", "G render"}));
    EXPECT_EQ(Presented(), 0u);
    ycEventFrameCounts(&drawn0, &unchanged0);
    // Something changed: the dry run differs and the frame is drawn in the same step, its
    // counting done once; the frames after it are drawn straight away until one repeats again.
    world.shade = 0x80;
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"G render", "G render again"}));
    EXPECT_EQ(Presented(), 1u);
    ycEventFrameRender();
    EXPECT_EQ(Take(), (Calls{"G render"}));
    EXPECT_EQ(Presented(), 1u);
    // Quiet again; input (a pointer that moved, a key) draws the next frame straight away, while a
    // poll that finds the pointer where it was does not.
    ycEventFrameRender();
    EXPECT_EQ(Presented(), 0u);
    ycEventMouseMove(10, 10);
    ycEventFrameRender();   // the pointer moved
    EXPECT_EQ(Presented(), 1u);
    ycEventMouseMove(10, 10);
    ycEventFrameRender();   // the same place: made dry, unchanged
    EXPECT_EQ(Presented(), 0u);
    ycEventKeyDown(1, 0);
    ycEventFrameRender();
    EXPECT_EQ(Presented(), 1u);
    EXPECT_EQ(Take(), (Calls{"G render", "G render", "G render", "G render", "T over"}));
    uint32_t drawn1 = 0, unchanged1 = 0;
    ycEventFrameCounts(&drawn1, &unchanged1);
    EXPECT_EQ(drawn1 - drawn0, 4u);
    EXPECT_EQ(unchanged1 - unchanged0, 2u);
    // The repaint of modal loops always draws.
    ycEventFrameRender();
    EXPECT_EQ(Presented(), 0u);
    ycEventRepaint();
    EXPECT_EQ(Presented(), 1u);
}

char *g_chosen;
int g_delivered;

TEST_F(EventTest, AFileDialogFreezesTheWorldAndTheGUIButFramesAreDrawn)
{
    g_delivered = 0;
    ASSERT_EQ(ycOpenFileDialogAsync([](char *r) { g_chosen = r, ++g_delivered; }, 0), 1);
    EXPECT_TRUE(ycUserData.window.flags & YC_WINDOW_FILEDIALOG);
    ygMaterial_t *slide = SlidingMaterial(world);
    ASSERT_NE(slide, nullptr);
    float fall = ycTerrainFallSpeed(), offset = slide->material->offset[0];
    ycEventFrameUpdate();
    clock.advance(40);
    ycEventFrameUpdate();
    EXPECT_EQ(ycTerrainFallSpeed(), fall);
    EXPECT_NEAR(slide->material->offset[0] - offset, 0.04f * 0.25f, 1e-5);   // the materials still move
    ycEventFrameRender();
    EXPECT_EQ(Presented(), 1u);
    EXPECT_EQ(Take(), (Calls{"G render"}));
    ASSERT_EQ(plChooserAnswer("/home/u/pic.gif"), 1);
    EXPECT_EQ(g_delivered, 0);   // only the frame update hands the answer over
    clock.advance(40);
    ycEventFrameUpdate();
    EXPECT_EQ(g_delivered, 1);
    ASSERT_NE(g_chosen, nullptr);
    EXPECT_STREQ(g_chosen, "/home/u/pic.gif");
    free(g_chosen);
    EXPECT_FALSE(ycUserData.window.flags & YC_WINDOW_FILEDIALOG);
    EXPECT_EQ(Take(), (Calls{"G tick 0.04"}));
    EXPECT_NEAR(ycTerrainFallSpeed() - fall, 40 * 0.04, 1e-3);
    EXPECT_NEAR(slide->material->offset[0] - offset, 2 * 0.04f * 0.25f, 1e-5);
}

TEST_F(EventTest, MinimiseStopsUpdateAndDrawingRestoreResizesEverything)
{
    ycWindowPlace_t &window = ycUserData.window;
    ycEventWindowSized(0, 0, 2);
    EXPECT_TRUE(window.flags & YC_WINDOW_MINIMIZED);
    ycEventFrameUpdate();
    ycEventFrameRender();
    ycEventRepaint();
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Presented(), 0u);

    EXPECT_EQ(ycEventWindowSized(800, 600, 4), 0);
    EXPECT_EQ(ygEngine.context->width, 800);
    EXPECT_EQ(ygEngine.context->height, 600);
    EXPECT_EQ(ycGUIGetScreenWidth(), 800);
    EXPECT_EQ(ycGUIGetScreenHeight(), 600);
    EXPECT_EQ(ycUserData.viewCamera->viewportWidth, 800);
    EXPECT_EQ(ycUserData.viewCamera->viewportHeight, 600);
    EXPECT_EQ(window.flags, YC_WINDOW_MAXIMIZED);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);

    // A context that cannot be resized (gone here) leaves flags, size and ticks as they were.
    ycEventWindowSized(0, 0, 2);
    ygEngineCloseContext();
    EXPECT_EQ(ycEventWindowSized(1024, 700, 0), 1);
    EXPECT_EQ(window.flags, YC_WINDOW_MAXIMIZED | YC_WINDOW_MINIMIZED);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    EXPECT_EQ(ycGUIGetScreenWidth(), 800);
    EXPECT_EQ(ycUserData.viewCamera->viewportWidth, 800);
}

TEST_F(EventTest, APaintAfterAResizeShowsNothingStaleUntilTheNextFrame)
{
    EXPECT_EQ(ycEventRepresent(), 1);   // nothing drawn yet
    ycEventFrameRender();
    Presented();
    EXPECT_EQ(ycEventRepresent(), 0);
    EXPECT_EQ(Presented(), 1u);
    ycEventWindowSized(800, 600, 0);
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_EQ(ycEventRepresent(), 1);
    EXPECT_EQ(Presented(), 0u);
    ycEventFrameRender();
    Presented();
    EXPECT_EQ(ycEventRepresent(), 0);
    EXPECT_EQ(Presented(), 1u);
}

// The engine follows every move of the window (it only reads the client rectangle again).
TEST_F(EventTest, AMoveIsStoredInTheUserRecord)
{
    EXPECT_EQ(ycEventWindowMoved(30, 40), 0);
    EXPECT_EQ(ycUserData.window.x, 30.0f);
    EXPECT_EQ(ycUserData.window.y, 40.0f);
}

}   // namespace

// A change of the GUI's look after the view came to rest reaches the window, however it meets the
// frames: alone, again while the frame before is still being written into the window, with a
// paint the toolkit asks for meanwhile, with the back buffer shown again, or with a modal loop's
// repaint. The probe's column is a large change (over 64 x 64 x 16 pixels of tiles), of the size
// whose copy into the window a present hands to the window's writer. Once the view rests again,
// the frames are made dry and found unchanged, and the window still shows the change.
TEST_F(EventTest, AChangeAfterRestIsShownHoweverItMeetsTheFrames)
{
    plWindow_t win = ycPlatformGetMainWindow();
    auto rest = [] {
        for (int i = 0; i < 6; i++)
            ycEventFrameRender();
    };
    rest();
    struct Case {
        const char *how;
        uint8_t shade, then;   // then: a second shade set right after the first frame, or 0
        void (*between)(plWindow_t);
    };
    const Case cases[] = {
        {"alone", 0x80, 0, nullptr},
        {"changed again in flight", 0x20, 0x50, nullptr},
        {"a paint in flight", 0xC0, 0, [](plWindow_t w) { plWindowDeliver(w, PL_MSG_PAINT, 0, 0); }},
        {"shown again in flight", 0x60, 0, [](plWindow_t) { ycEventRepresent(); }},
        {"a repaint in flight", 0x90, 0, [](plWindow_t) { ycEventRepaint(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        world.shade = c.shade;
        ycEventFrameRender();
        if (c.then) {
            world.shade = c.then;
            ycEventFrameRender();
        }
        if (c.between)
            c.between(win);
        rest();
        uint32_t unchanged = 0, unchangedAfter = 0;
        ycEventFrameCounts(nullptr, &unchanged);
        ycEventFrameRender();
        ycEventFrameCounts(nullptr, &unchangedAfter);
        EXPECT_EQ(unchangedAfter - unchanged, 1u) << "the view did not come to rest";
        const uint8_t want = c.then ? c.then : c.shade;
        uint32_t px = 0;
        ASSERT_TRUE(plWindowReadPixel(win, 560, 100, &px));
        EXPECT_EQ(px, (uint32_t)want * 0x010101u);
    }
}
