// Gallery of the running client's views, each compared with its golden picture: the map view at
// its three levels; the console with the statistics panel; the Leasing Manager's legend, the pages
// of a lease from the first step to its success page and the pages that show only an error (the
// App Server scripted to refuse, or gone); build mode with the Build Manager, its information
// dialog, its galleries and its dialogs, and the 3D view once an object is placed. One client per
// test at 1024 x 768 against the loopback servers, Ann (a leasing member) logged in, the pointer
// parked on the bar. Only what holds still is compared: the dialogs found on the screen by their
// frames, the statistics panel with its per-frame counts and the fields with their carets painted
// over (masks, painted the same in the golden).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/support/ygolden.h"

namespace
{

const int STEP_S = YE_STEP_S;

// A window-relative rectangle of the main window (819 x 614 on the 1024 x 768 screen).
using Rect = yeRect;

// Ann is a leasing member; the start tract and its eastern neighbour lease instantly.
std::string fixture(void)
{
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n") +
           yeStartTracts();
}

class Views
{
public:
    explicit Views(const std::string &seed) : servers(seed), u(servers, "ann", "annpw")
    {
        // No clouds drifting behind the views; the chat window off the main window.
        u.world.setPref("CloudsOn", "FALSE");
        u.world.setPref("friends_visible", "0");
        u.world.setPref("chat_top", "700");
        u.world.setPref("chat_left", "990");
        u.world.setPref("chat_right", "1390");
        u.world.setPref("chat_bottom", "950");
    }
    yeServers servers;
    yeUser u;
    int ox = 0, oy = 0;

    bool start()
    {
        return servers.ok() && u.x.ok() && u.startAndLogIn(servers, "Ann", 1001, 2001) && u.origin(&ox, &oy) &&
               u.c.waitSites(YE_START_S) && (park(), true);
    }
    // The pointer on the bar's bare stretch between the personality field and Login: over no
    // control, no site and no map.
    void park() { u.x.moveTo(ox + 598, oy + 52); }
    std::vector<uint32_t> region(const Rect &r) { return u.region(r.x, r.y, r.w, r.h); }
    // Waits until a region differs from what it showed before `act`.
    bool changes(const Rect &r, const std::function<void()> &act, int seconds)
    {
        return u.changes(r.x, r.y, r.w, r.h, act, seconds);
    }
    void shot(const std::string &name) { yeKeepScreenshot(u.x, name); }

    // A dialog of the GUI toolkit whose top-left corner lies in `area`: its white top edge over the
    // frame's grey, to its darker right and bottom edges. Window-relative; empty when none.
    Rect dialogIn(const Rect &area)
    {
        std::vector<uint32_t> px = region({0, 0, 819, 614});
        if (px.size() != 819u * 614u)
            return {0, 0, 0, 0};
        auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < 819 && y < 614 ? px[(size_t)y * 819 + x] & 0xFFFFFF : 0; };
        const uint32_t WHITE = 0xFFFFFF, FACE = 0xD4D0C8, DARK = 0x404040;
        for (int y = area.y; y < area.y + area.h; y++)
            for (int x = area.x; x < area.x + area.w; x++) {
                if (at(x, y) != WHITE || at(x + 1, y + 1) != FACE || at(x, y + 1) != WHITE || at(x + 40, y) != WHITE)
                    continue;
                int r = x + 1, b = y + 1;
                while (r < 819 && at(r, y + 1) != DARK)
                    r++;
                while (b < 614 && at(x + 1, b) != DARK)
                    b++;
                if (r < 819 && b < 614)
                    return {x, y, r - x + 1, b - y + 1};
            }
        return {0, 0, 0, 0};
    }
    // The dialog in `area` equals its golden picture (masks relative to the dialog).
    ::testing::AssertionResult dialogLooks(const std::string &name, const Rect &area, const std::vector<Rect> &masks = {})
    {
        Rect d = {0, 0, 0, 0};
        yeWaitFor([&] { return (d = dialogIn(area)).w > 0; }, STEP_S);
        if (d.w == 0) {
            shot(name);
            return ::testing::AssertionFailure() << "no dialog for " << name;
        }
        return looks(name, d, masks);
    }

    // Lease, "Leasing Manager...": the legend shows at once; the camera rises, the land information
    // comes in and step 1 shows.
    bool startManager()
    {
        const int LEASE_X = 203, LEASE_Y = 52, LEASING_MANAGER_X = 300, LEASING_MANAGER_Y = 53;
        bool started = false;
        for (int attempt = 0; attempt < 4 && !started; attempt++) {
            u.x.key("Escape");
            if (!changes({243, 60, 120, 40}, [&] { u.click(LEASE_X, LEASE_Y); }, 10))
                continue;
            started = changes({3, 530, 180, 24}, [&] { u.click(LEASING_MANAGER_X, LEASING_MANAGER_Y); }, 10);
        }
        return started;
    }

    // The region equals its golden picture "gallery_views_<name>" (masks relative to the region).
    ::testing::AssertionResult looks(const std::string &name, const Rect &r, const std::vector<Rect> &masks = {})
    {
        return yeOnScreen(u.x, "gallery_views_" + name, {ox + r.x, oy + r.y, r.w, r.h}, masks, STEP_S);
    }
};

// ---- the map view and the console ----

// The map view at the 3D view's top-right corner; its zoom-in button below the picture.
const Rect MAP = {638, 72, 179, 199};
const int ZOOM_IN_X = 783, ZOOM_IN_Y = 257;

TEST(GalleryViews, MapViewAtItsThreeLevelsAndTheConsoleWithItsStatistics)
{
    Views v(fixture());
    ASSERT_TRUE(v.start());
    // The bar's map button shows the whole world; zoom in steps to the region, then the sector.
    ASSERT_TRUE(v.u.clickUntilChanged(130, 16, MAP, STEP_S)) << "no map view";
    v.park();
    EXPECT_TRUE(v.looks("map_world", MAP));
    // A step shows once the title under the picture changes (the button changes as it is pressed
    // whether or not the press was taken): pressed again until it does, and never once it did (a
    // press taken late and another would skip a level).
    auto zoomIn = [&] { return v.u.clickUntilChanged(ZOOM_IN_X, ZOOM_IN_Y, {MAP.x + 2, MAP.y + 177, 100, 14}, STEP_S); };
    ASSERT_TRUE(zoomIn()) << "no region map";
    v.park();
    EXPECT_TRUE(v.looks("map_region", MAP));
    ASSERT_TRUE(zoomIn()) << "no sector map";
    v.park();
    EXPECT_TRUE(v.looks("map_sector", MAP));

    // The console (Alt+` after Ctrl+F7) at the 3D view's left below the HUD, and its "stats": the
    // panel in the view's bottom-right corner. The console's command line (its caret) and the
    // panel's counts that change every frame are masked.
    const Rect CONSOLE = {43, 176, 400, 144}, STATS = {617, 447, 202, 167};
    ASSERT_TRUE(v.u.openConsole(STEP_S)) << "the console did not open";
    v.u.x.type("stats");
    v.u.x.key("Return");
    EXPECT_TRUE(v.looks("console", CONSOLE, {{0, 126, 400, 18}}));
    EXPECT_TRUE(v.looks("console_statistics", STATS, {{80, 86, 122, 81}}));
}

// ---- the Leasing Manager and build mode ----

// Places in the main window: the pages at the 3D view's top-left, the legend at its bottom-left; a free unit ahead on the lease map; the Build Manager in
// the view's bottom-right corner, with its gallery arrows and buttons.
const Rect PAGE_CORNER = {0, 68, 12, 12}, LEGEND_CORNER = {0, 380, 12, 40}, BM_CORNER = {540, 260, 30, 30};
const Rect MIDDLE = {150, 100, 520, 420};
const int UNIT_X = 410, UNIT_Y = 380;
const int BM_X = YE_BM_X, BM_Y = YE_BM_Y;

TEST(GalleryViews, LeasingManagerPagesAndBuildModeWithTheBuildManager)
{
    Views v(fixture());
    ASSERT_TRUE(v.start());
    ypAppServer &app = *v.servers.set.app;
    yeUser &a = v.u;
    ASSERT_TRUE(v.startManager()) << "the Leasing Manager did not start";
    ASSERT_TRUE(a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S));
    v.park();
    EXPECT_TRUE(v.dialogLooks("lease_legend", LEGEND_CORNER));
    EXPECT_TRUE(v.dialogLooks("lease_step1", PAGE_CORNER));

    // A click on a free unit, until its price is asked for.
    auto clickUnit = [&] {
        const size_t before = app.framesOf(111).size();
        bool priced = false;
        for (int attempt = 0; attempt < 4 && !priced; attempt++) {
            a.x.moveTo(v.ox + UNIT_X - 10, v.oy + UNIT_Y);
            a.x.moveTo(v.ox + UNIT_X, v.oy + UNIT_Y);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            a.click(UNIT_X, UNIT_Y);
            priced = app.waitFor(111, before + 1, 15000);
        }
        v.park();
        return priced;
    };
    auto enter = [&] {
        a.x.focus(a.top);
        a.x.key("Return");
    };
    // The pages that show only an error, in the middle of the view, as the App Server answers the
    // price request: its lease server lost (the page's "Exit Leasing" ends the manager, which is
    // then started again) and an area without pricing (its OK goes back to step 1).
    const Rect MIDDLE_CORNER = {150, 100, 400, 170};
    const struct {
        const char *golden;
        int32_t price;
    } refusals[] = {{"lease_connection_lost", -7}, {"lease_no_price", -1}};
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.golden);
        app.replyWith(111, 112, ypRec(112).seti(1, r.price).bytes());
        ASSERT_TRUE(clickUnit()) << "no free unit under the click";
        EXPECT_TRUE(v.dialogLooks(r.golden, MIDDLE_CORNER));
        enter();
        ASSERT_TRUE(yeWaitFor([&] { return v.dialogIn(MIDDLE_CORNER).w == 0; }, STEP_S)) << "the page stayed";
        app.normal(111);
        if (r.price == -7) {
            // Started again, it lifts the view as slowly as the first time (the lift is paced by
            // frames, and a loaded machine draws few), then asks for the land anew.
            const size_t asked = app.framesOf(109).size();
            ASSERT_TRUE(v.startManager()) << "the Leasing Manager did not start again";
            ASSERT_TRUE(a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= asked + 9; }, STEP_S))
                << "no land asked for after the start";
            v.park();
        }
        EXPECT_TRUE(v.dialogLooks("lease_step1", PAGE_CORNER));
    }

    // A free unit: the price page; each page compared (once), then Enter (its OK) with what it asks
    // typed in, up to the security password.
    auto next = [&](const char *text) {
        return v.changes({3, 72, 270, 200},
                         [&] {
                             a.x.focus(a.top);
                             if (text)
                                 a.x.type(text);
                             a.x.key("Return");
                         },
                         STEP_S);
    };
    auto throughTheSteps = [&](bool compare) {
        ASSERT_TRUE(clickUnit()) << "no free unit under the click";
        a.x.waitSteady(v.ox + 3, v.oy + 72, 270, 200, STEP_S);
        if (compare) {
            EXPECT_TRUE(v.dialogLooks("lease_price", PAGE_CORNER));
        }
        ASSERT_TRUE(next(nullptr));
        if (compare) {
            EXPECT_TRUE(v.dialogLooks("lease_name", PAGE_CORNER, {{22, 84, 228, 20}}));
        }
        ASSERT_TRUE(next("Ann's Place"));
        if (compare) {
            EXPECT_TRUE(v.dialogLooks("lease_agreement", PAGE_CORNER));
        }
        ASSERT_TRUE(next(nullptr));
        if (compare) {
            EXPECT_TRUE(v.dialogLooks("lease_membership", PAGE_CORNER));
        }
        ASSERT_TRUE(next(nullptr));
        if (compare) {
            EXPECT_TRUE(v.dialogLooks("lease_security", PAGE_CORNER, {{4, 61, 262, 20}}));
        }
        a.x.focus(a.top);
        a.x.type("annsec");
        a.x.key("Return");
    };
    // The unit taken by someone else meanwhile, as the server's check of it says: the page that
    // shows only that error; its OK starts the lease again.
    app.replyWith(120, 121, ypRec(121).set(2, 0x2000).bytes());
    ASSERT_NO_FATAL_FAILURE(throughTheSteps(true));
    EXPECT_TRUE(v.dialogLooks("lease_taken", MIDDLE_CORNER));
    app.normal(120);
    enter();
    ASSERT_TRUE(yeWaitFor([&] { return v.dialogIn(MIDDLE_CORNER).w == 0; }, STEP_S)) << "the page stayed";
    EXPECT_TRUE(v.dialogLooks("lease_step1", PAGE_CORNER));
    ASSERT_NO_FATAL_FAILURE(throughTheSteps(false));
    ASSERT_TRUE(app.waitFor(113, 1, 30000)) << "no lease request";
    // The success page writes its confirmation into the user's runtime folder as it shows.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(a.world.runtime, ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->path().filename() == "SuccessLease.doc")
                    return true;
            return false;
        },
        STEP_S))
        << "no success page";
    // It replaces the processing page, which is shorter.
    EXPECT_TRUE(yeWaitFor([&] { return v.dialogIn(PAGE_CORNER).h > 220; }, STEP_S));
    EXPECT_TRUE(v.dialogLooks("lease_success", PAGE_CORNER));

    // "Build Now": build mode at the new property, the Build Manager and its information open.
    ASSERT_TRUE(v.changes({BM_X, BM_Y, 260, 60}, [&] {
        a.x.focus(a.top);
        a.x.key("Return");
    }, STEP_S));
    v.park();
    EXPECT_TRUE(v.dialogLooks("build_manager", BM_CORNER));
    EXPECT_TRUE(v.dialogLooks("build_information", PAGE_CORNER));

    // The object gallery shows one model at a time, the sign first: a double click places it; the
    // image gallery shows the logos.
    ASSERT_TRUE(yeBuildPlaceFromGallery(a.x, a.top, v.ox, v.oy, STEP_S)) << "no object placed";
    v.park();
    // The user arrives in front of the property: the view holds still, showing the ground, the sky
    // and the sign with its logo, not one even colour (from under the ground or inside the sign).
    const Rect VIEW = {0, 410, 550, 204};
    ASSERT_TRUE(v.u.x.waitSteady(v.ox + VIEW.x, v.oy + 72, VIEW.w, 542, STEP_S, 3000));
    std::vector<uint32_t> view = v.region({0, 72, 550, 542});
    EXPECT_LT(yeFractionOf(view, view[view.size() / 2] & 0xFFFFFF, 4), 0.5);
    EXPECT_TRUE(v.looks("build_sign_placed", {0, 0, 819, 614}));
    EXPECT_TRUE(v.dialogLooks("build_manager_image_gallery", BM_CORNER));

    // Three steps down the object gallery to the block, which takes textures: the texture gallery.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(v.changes({BM_X + 4, BM_Y + 55, 95, 70}, [&] { a.click(BM_X + 106, BM_Y + 120); }, 10));
    const Rect gallery = {BM_X + 125, BM_Y + 45, 110, 80};
    bool placed = false;
    const std::vector<uint32_t> empty = v.region(gallery);
    for (int attempt = 0; attempt < 4 && !placed; attempt++) {
        // A double click whose block came after the wait placed it all the same: another would
        // place a second block (and the meter would show both).
        if (attempt > 0 && v.region(gallery) != empty) {
            placed = true;
            break;
        }
        a.x.focus(a.top);
        placed = v.changes(gallery, [&] { a.x.doubleClick(v.ox + BM_X + 44, v.oy + BM_Y + 87); }, 10);
    }
    ASSERT_TRUE(placed) << "no block placed";
    v.park();
    EXPECT_TRUE(v.dialogLooks("build_manager_texture_gallery", BM_CORNER));

    // The Build Manager's dialogs, each in the middle of the screen, closed again with Escape (Back).
    struct {
        const char *golden;
        int x, y;   // the button that opens it
        std::vector<Rect> masks;
    } dialogs[] = {
        {"build_remove_object", 663, 425, {}},
        {"build_clear", 632, 562, {}},
        {"build_group_name", 769, 562, {{4, 31, 204, 22}, {4, 60, 204, 22}}},
        {"build_publish", 765, 586, {}},
        {"build_publish_before_exit", 186, 334, {}},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.golden);
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; attempt++) {
            a.click(d.x, d.y);
            shown = yeWaitFor([&] { return v.dialogIn(MIDDLE_CORNER).w > 0; }, 10);
        }
        ASSERT_TRUE(shown) << "no dialog";
        v.park();
        EXPECT_TRUE(v.dialogLooks(d.golden, MIDDLE_CORNER, d.masks));
        a.x.focus(a.top);
        a.x.key("Escape");
        ASSERT_TRUE(yeWaitFor([&] { return v.dialogIn(MIDDLE_CORNER).w == 0; }, 10)) << "the dialog stayed";
    }
    // Back from asking whether to publish before leaving: the information is back at the view's
    // top-left, where it was.
    EXPECT_TRUE(v.dialogLooks("build_information", PAGE_CORNER));
}

// The App Server going away while the Leasing Manager is open: the page that says no leasing can be
// done now shows over step 1, and its one button, Exit Leasing, ends the manager: its pages and
// legend go.
TEST(GalleryViews, LeasingManagersPageWhenTheAppServerGoesAway)
{
    Views v(fixture());
    ASSERT_TRUE(v.start());
    ypAppServer &app = *v.servers.set.app;
    ASSERT_TRUE(v.startManager()) << "the Leasing Manager did not start";
    ASSERT_TRUE(v.u.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S));
    v.park();
    ASSERT_TRUE(v.dialogLooks("lease_step1", PAGE_CORNER));
    app.dropConnections();
    const Rect MIDDLE_CORNER = {150, 100, 400, 170};
    EXPECT_TRUE(v.dialogLooks("lease_connection_lost", MIDDLE_CORNER));
    v.u.x.focus(v.u.top);
    v.u.x.key("Return");
    EXPECT_TRUE(yeWaitFor([&] { return v.dialogIn(MIDDLE_CORNER).w == 0; }, STEP_S)) << "the page stayed";
    EXPECT_TRUE(yeWaitFor([&] { return v.dialogIn(LEGEND_CORNER).w == 0 && v.dialogIn(PAGE_CORNER).w == 0; }, STEP_S))
        << "the manager stayed";
}

} // namespace
