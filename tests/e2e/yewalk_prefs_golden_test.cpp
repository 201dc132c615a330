// Walkthrough, Tools > Preferences in the running client: every page laid out with all of its
// controls inside the dialog, clear of the page list and of each other (the rectangles the dialog
// logs at debug level when it shows a page), each page equal to its golden picture; a change saved,
// applied at once and shown again after a restart.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"
#include "tests/support/ygolden.h"

namespace
{

const int START_S = 120;
const int STEP_S = 30;
// Presses held over several frames of a busy sanitized client.
const int HOLD_MS = 300;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool inside(const Rect &o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
    bool overlaps(const Rect &o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

struct Control {
    std::string what, name;
    int kind = 0;
    Rect r;
};

std::ostream &operator<<(std::ostream &o, const Control &c)
{
    return o << c.what << " " << c.kind << " \"" << c.name << "\" at " << c.r.x << "," << c.r.y << " " << c.r.w << "x"
             << c.r.h;
}

// The dialog's last complete report of the page (its "dialog" line comes last), moved from the 3D
// view's pixels to the screen's by the main window's place (ox, oy).
std::vector<Control> pageLayout(const std::string &log, const std::string &page, int ox, int oy)
{
    static const std::regex line("ycPrefsShow: page \"([^\"]*)\" (\\w+) (\\d+) \"([^\"]*)\" at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
    std::vector<Control> out, block;
    std::istringstream in(log);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        // The pattern's fixed start first: std::regex on every line of the log was slow.
        if (text.find("ycPrefsShow: page ") == std::string::npos || !std::regex_search(text, m, line) ||
            m[1] != page)
            continue;
        Control c;
        c.what = m[2];
        c.kind = std::stoi(m[3]);
        c.name = m[4];
        c.r = {ox + std::stoi(m[5]), oy + std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])};
        block.push_back(c);
        if (c.what == "dialog") {
            out = block;
            block.clear();
        }
    }
    return out;
}

const Control *find(const std::vector<Control> &layout, const std::string &what, const std::string &name = "")
{
    for (const Control &c : layout)
        if (c.what == what && (name.empty() || c.name == name))
            return &c;
    return nullptr;
}

class Prefs
{
public:
    Prefs(yeWorld &w, yeDisplay &d) : world(w), x(d), client(w, d) {}
    yeWorld &world;
    yeDisplay &x;
    yeClient client;
    yeWindow_t top = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;

    bool start()
    {
        top = yeStartMain(client, x, START_S);
        if (!top || !yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, 30))
            return false;
        bool sites = client.waitLog(" web sites in the scene", 60);
        // The keyboard given to the main window, as a window manager would: without it the window is
        // inactive whenever the pointer is outside it, and an inactive client draws two frames a
        // second. The pointer then leaves it, so that no site's hover text shows.
        x.focus(top);
        park();
        return sites;
    }
    // The pointer on the bar's empty stretch between the personality field and Login: inside the
    // window, over no control and no site.
    void park() { x.moveTo(wx + 598, wy + 52); }
    void stop()
    {
        if (top && client.running()) {
            x.close(top);
            EXPECT_TRUE(client.waitExit(60));
        }
    }
    size_t shownCount(const std::string &page) const
    {
        std::string log = client.log(), key = "ycPrefsShow: page \"" + page + "\" dialog";
        size_t n = 0;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
            n++;
        return n;
    }
    // Tools, then its third item "Preferences...": the menu opens to the right of its button with
    // rows 16 pixels high below a 3-pixel edge. Clicked again until the dialog reports its page (a
    // loaded machine can lose a click between frames), but never once the dialog is up: the item
    // lies where the dialog's title then is, and a press there drags the dialog.
    bool open(const std::string &page)
    {
        size_t before = shownCount(page);
        bool shown = yeWaitFor(
            [&] {
                if (shownCount(page) > before)
                    return true;
                x.click(wx + 246 + 38, wy + 42 + 10, 1, HOLD_MS);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (shownCount(page) > before)
                    return true;
                x.click(wx + 246 + 76 + 40, wy + 42 + 3 + 2 * 16 + 8, 1, HOLD_MS);
                return yeWaitFor([&] { return shownCount(page) > before; }, 20);
            },
            2 * STEP_S);
        park();
        return shown;
    }
    // The page's row in the list: rows 12 pixels high below a 3-pixel edge.
    bool choose(int row, const std::string &page)
    {
        size_t before = shownCount(page);
        std::vector<Control> now = layout(lastPage);
        const Control *list = find(now, "list");
        if (!list)
            return false;
        bool shown = yeWaitFor(
            [&] {
                if (shownCount(page) > before)
                    return true;
                x.click(list->r.x + 30, list->r.y + 3 + 12 * row + 6, 1, HOLD_MS);
                return yeWaitFor([&] { return shownCount(page) > before; }, 20);
            },
            2 * STEP_S);
        if (shown)
            lastPage = page;
        else
            yeKeepScreenshot(x, "not-shown-" + std::to_string(row));
        return shown;
    }
    std::vector<Control> layout(const std::string &page) const { return pageLayout(client.log(), page, wx, wy); }
    std::string lastPage = "General";
};

// Clicks at x, y until cond holds (each click given a few seconds to show its effect).
bool clickUntil(yeDisplay &x, int px, int py, const std::function<bool()> &cond)
{
    return yeWaitFor(
        [&] {
            x.click(px, py, 1, HOLD_MS);
            return yeWaitFor(cond, 5);
        },
        STEP_S);
}

// Every control lies inside the dialog, on the screen, clear of the page list, the title and the
// dialog's buttons, and clear of every other control.
void expectLaidOut(const std::vector<Control> &layout, const std::string &page, int screenW, int screenH)
{
    const Control *dialog = find(layout, "dialog"), *list = find(layout, "list"), *title = find(layout, "title");
    ASSERT_TRUE(dialog && list && title) << page;
    EXPECT_TRUE(dialog->r.inside({0, 0, screenW, screenH})) << *dialog;
    EXPECT_TRUE(list->r.inside(dialog->r)) << *list;
    EXPECT_TRUE(title->r.inside(dialog->r)) << *title;
    std::vector<const Control *> controls;
    for (const Control &c : layout)
        if (c.what == "control")
            controls.push_back(&c);
    EXPECT_GE(controls.size(), 4u) << page;
    for (size_t i = 0; i < controls.size(); i++) {
        const Control &c = *controls[i];
        EXPECT_GT(c.r.w, 0) << page << ": " << c;
        EXPECT_GT(c.r.h, 0) << page << ": " << c;
        EXPECT_TRUE(c.r.inside(dialog->r)) << page << ": " << c << " outside " << *dialog;
        for (const char *other : {"list", "title", "save", "cancel"})
            if (const Control *o = find(layout, other)) {
                EXPECT_FALSE(c.r.overlaps(o->r)) << page << ": " << c << " over " << *o;
            }
        for (size_t j = i + 1; j < controls.size(); j++)
            EXPECT_FALSE(c.r.overlaps(controls[j]->r)) << page << ": " << c << " over " << *controls[j];
    }
}

// The dialog's pixels equal the golden picture. Waited for, since a blinking caret or a late frame
// can stand between; rewritten (once the pixels have settled) only by scripts/update-goldens.sh.
::testing::AssertionResult dialogMatches(yeDisplay &x, const Rect &r, const std::string &golden)
{
    std::vector<uint32_t> now;
    const char *update = getenv("YARO_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        std::vector<uint32_t> last;
        yeWaitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                now = x.grab(r.x, r.y, r.w, r.h);
                bool same = now == last;
                last = now;
                return same;
            },
            STEP_S);
    } else {
        std::vector<uint32_t> want;
        uint32_t gw = 0, gh = 0;
        if (goldenReadPng(std::string(YARO_GOLDEN_DIR) + "/" + golden + ".png", &want, &gw, &gh)) {
            yeWaitFor(
                [&] {
                    now = x.grab(r.x, r.y, r.w, r.h);
                    return (int)gw == r.w && (int)gh == r.h && now == want;
                },
                STEP_S);
        } else {
            now = x.grab(r.x, r.y, r.w, r.h);
        }
    }
    return goldenMatches(golden, now, (uint32_t)r.w, (uint32_t)r.h);
}

// The fraction of a region of the 3D view in the HUD panel's colour, sampled where the panel is.
double hudShare(yeDisplay &x, int wx, int wy, uint32_t rgb)
{
    return yeFractionOf(x.grab(wx + 240, wy + 80, 340, 60), rgb, 6);
}

TEST(Walkthrough, PreferencesPagesLaidOutAndASavedChangeShownAgainAfterARestart)
{
    yeWorld world;
    // Every switch of the pages stored, so that the pages show the same whatever the built-in defaults.
    for (const char *on : {"RoverMode", "FlyingMode", "RLDPVM", "Precache", "DArrowOn", "HUDAlwaysOn", "LabelsOn",
                           "AvatarLabelsOn", "AutoEnter", "SkyOn", "FogOn"})
        world.setPref(on, "TRUE");
    // No clouds: they drift behind the half-transparent HUD panel whose colour is read below.
    world.setPref("CloudsOn", "FALSE");
    world.setPref("ChatEnterMsgs", "FALSE");
    world.setPref("TerrianDetail", "High");
    world.setPref("StartHomeLocation", "TRUE");
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    {
        Prefs p(world, x);
        ASSERT_TRUE(p.start()) << p.client.log();
        // The HUD panel's colour, left of its text.
        uint32_t hud = x.grab(p.wx + 250, p.wy + 100, 1, 1).at(0) & 0xFFFFFF;
        ASSERT_GT(hudShare(x, p.wx, p.wy, hud), 0.8);

        ASSERT_TRUE(p.open("General")) << p.client.log();
        const struct {
            const char *page, *golden;
        } pages[] = {{"General", "walk_prefs_general"},
                     {"Graphics", "walk_prefs_graphics"},
                     {"Home", "walk_prefs_home"},
                     {"Chat/Friends", "walk_prefs_chat"}};
        for (int i = 0; i < 4; i++) {
            if (i > 0) {
                ASSERT_TRUE(p.choose(i, pages[i].page)) << pages[i].page << "\n" << p.client.log();
            }
            std::vector<Control> layout = p.layout(pages[i].page);
            expectLaidOut(layout, pages[i].page, x.width, x.height);
            const Control *dialog = find(layout, "dialog");
            ASSERT_NE(dialog, nullptr);
            p.park();
            EXPECT_TRUE(dialogMatches(x, dialog->r, pages[i].golden)) << pages[i].page;
            yeKeepScreenshot(x, std::string("page-") + std::to_string(i + 1));
        }

        // Back on General: the HUD's box off, then Save. Stored, and the panel goes at once.
        ASSERT_TRUE(p.choose(0, "General")) << p.client.log();
        std::vector<Control> general = p.layout("General");
        const Control *box = find(general, "control", "HUDAlwaysOn"), *save = find(general, "save");
        ASSERT_TRUE(box && save);
        // Each click again until its effect shows: a click that activates the window, or one that a
        // busy frame reads with the pointer already elsewhere, does not reach the dialog.
        auto checkMark = [&] { return yeFractionOf(x.grab(box->r.x + 3, box->r.y + 3, 7, 7), 0x000000, 40) > 0.2; };
        ASSERT_TRUE(yeWaitFor(checkMark, STEP_S));
        ASSERT_TRUE(clickUntil(x, box->r.x + 6, box->r.y + box->r.h / 2, [&] { return !checkMark(); }));
        yeKeepScreenshot(x, "hud-box-off");
        ASSERT_TRUE(clickUntil(x, save->r.x + save->r.w / 2, save->r.y + save->r.h / 2,
                               [&] { return world.pref("HUDAlwaysOn") == "FALSE"; }))
            << world.pref("HUDAlwaysOn");
        p.park();
        // The dialog goes (its blue title band with it), and the panel with it.
        const Control *d = find(general, "dialog");
        EXPECT_TRUE(yeWaitFor(
            [&] { return yeFractionOf(x.grab(d->r.x + 6, d->r.y + 6, d->r.w - 12, 14), 0x2450A0, 12) < 0.2; },
            STEP_S));
        EXPECT_TRUE(yeWaitFor([&] { return hudShare(x, p.wx, p.wy, hud) < 0.2; }, STEP_S));
        yeKeepScreenshot(x, "saved-hud-gone");
        p.stop();

        // The next start reads it: no panel, and the page shows the box off.
        std::ofstream(world.file("ylerror.log"), std::ios::trunc);
        Prefs again(world, x);
        ASSERT_TRUE(again.start()) << again.client.log();
        // Read once the first view has been drawn and come to rest, as the client logs it.
        ASSERT_TRUE(again.client.waitLog("ycEventFrameRender: the view settled", STEP_S)) << again.client.log();
        EXPECT_LT(hudShare(x, again.wx, again.wy, hud), 0.2);
        ASSERT_TRUE(again.open("General")) << again.client.log();
        std::vector<Control> layout = again.layout("General");
        expectLaidOut(layout, "General", x.width, x.height);
        const Control *dialog = find(layout, "dialog");
        ASSERT_NE(dialog, nullptr);
        again.park();
        EXPECT_TRUE(dialogMatches(x, dialog->r, "walk_prefs_general_saved"));
        yeKeepScreenshot(x, "after-restart");
        again.stop();
    }
}

} // namespace
