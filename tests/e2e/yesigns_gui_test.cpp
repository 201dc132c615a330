// Signs keep their pictures through build mode. Ann, logged in, stands at the start plaza before its
// welcome sign; she enters build mode there (Tools, Customize, "Build Here"), places the gallery's
// sign, gives it the gallery's logo and leaves without placing it. Back where she stood (typed into
// the console), the welcome sign shows the picture it showed before, and the gallery read its
// pictures without a failed read. Places in the main window (819 x 614 on a 1024 x 768 screen) are
// window-relative.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// The start position and heading of the default world.
const double START_X = 1057792.0, START_Y = 1057792.0;
// The Build Manager's top-left: it stands in the 3D view's bottom-right corner.
const int BM_X = YE_BM_X, BM_Y = YE_BM_Y;
// Its information dialog's "Exit Build Manager" (the dialog stands at the view's top-left), and the
// "Exit" of the question that follows when something was built (in the window's middle).
const int INFO_EXIT_X = 186, INFO_EXIT_Y = 333, QUESTION_EXIT_X = 465, QUESTION_EXIT_Y = 293;
// The inside of the welcome sign's face, straight ahead of the start view.
const int SIGN_X = 300, SIGN_Y = 230, SIGN_W = 220, SIGN_H = 220;

// The welcome logo's navy as the 3D view draws it: dark, blue well above red and green.
bool navy(uint32_t p)
{
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 60 && g < 70 && b > r + 20 && b > 40;
}

double navyShare(const std::vector<uint32_t> &px)
{
    if (px.empty())
        return 0;
    size_t n = 0;
    for (uint32_t p : px)
        n += navy(p);
    return (double)n / px.size();
}

// The share of pixels that differ between two grabs of one place (by more than a rounding step).
double differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8)
            d += std::abs((int)((a[i] >> sh) & 0xFF) - (int)((b[i] >> sh) & 0xFF));
        n += d > 24;
    }
    return (double)n / a.size();
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A command "name(arguments)" typed into the console, which Alt+` shows and hides after Ctrl+F7.
// The brackets are typed with Shift held: the GUI reads Shift from the polled key state.
void console(yeUser &u, const std::string &name, const std::string &arguments)
{
    auto toggle = [&] {
        u.x.focus(u.top);
        u.x.chord("Control_L", "F7");
        u.x.chord("Alt_L", "grave");
    };
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; attempt++)
        shown = u.changes(43, 176, 400, 60, toggle, 10);
    ASSERT_TRUE(shown) << "the console did not open";
    u.x.type(name);
    u.x.chord("Shift_L", "9");
    u.x.type(arguments);
    u.x.chord("Shift_L", "0");
    u.x.key("Return");
    ASSERT_TRUE(u.changes(43, 176, 400, 60, toggle, 10)) << "the console did not close";
}

// Whether the user came to rest at the start, looking along the start heading, in a rest line after
// the first `after` ones.
bool restsAtTheStart(yeUser &u, size_t after = 0)
{
    std::vector<yeRest> r = yeRests(u.c.log());
    return r.size() > after && std::fabs(r.back().x - START_X) < 1 && std::fabs(r.back().y - START_Y) < 1 &&
           std::fabs(std::remainder(r.back().heading, 360.0)) < 0.5 && std::fabs(r.back().z - r.back().ground) < 0.5;
}

// Whether the log holds, after its first `after` characters, a line counting more than no web sites.
bool sitesAfter(yeUser &u, size_t after)
{
    static const std::string key = "ycUpdateWebsitesInScene: ";
    std::string text = u.c.log();
    for (size_t at = text.find(key, after); at != std::string::npos; at = text.find(key, at + 1))
        if (atoi(text.c_str() + at + key.size()) > 0)
            return true;
    return false;
}

TEST(ClientSigns, SignsKeepTheirPicturesThroughBuildMode)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    // The area room's chat window shows in the screen's bottom-right corner, off the main window.
    a.world.setPref("chat_top", "700");
    a.world.setPref("chat_left", "990");
    a.world.setPref("chat_right", "1390");
    a.world.setPref("chat_bottom", "950");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(a.c.waitSites(STEP_S)) << a.c.log();
    ASSERT_TRUE(a.c.waitWhileWorking([&] { return restsAtTheStart(a); }, STEP_S)) << a.c.log();
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));
    auto sign = [&] { return a.region(SIGN_X, SIGN_Y, SIGN_W, SIGN_H); };
    bool pictured = yeWaitFor([&] { return navyShare(sign()) > 0.5; }, STEP_S);
    a.x.waitSteady(ox + SIGN_X, oy + SIGN_Y, SIGN_W, SIGN_H, STEP_S);
    yeKeepScreenshot(a.x, "0-start");
    ASSERT_TRUE(pictured) << "the welcome sign shows no logo at the start";
    const std::vector<uint32_t> before = sign();

    // Tools, Customize, "Build Here": the Build Manager opens in the view's bottom-right corner. A
    // menu can close between two pointer moves on a loaded machine: the choice is made again.
    size_t rests = yeRests(a.c.log()).size();
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; attempt++) {
        a.x.key("Escape");
        if (!a.changes(243, 60, 200, 60, [&] { a.click(283, 52); }, 10))
            continue;
        if (!a.changes(351, 60, 200, 60, [&] { a.click(351, 69); }, 10))
            continue;
        opened = a.changes(BM_X, BM_Y, 260, 60, [&] { a.click(460, 72); }, 15);
    }
    ASSERT_TRUE(opened) << "no Build Manager\n" << a.c.log();
    // Build mode walks the user up to the build box ahead.
    ASSERT_TRUE(a.c.waitWhileWorking([&] { return yeRests(a.c.log()).size() > rests; }, STEP_S)) << a.c.log();
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "1-build-here");

    // A double click on the object gallery places its sign.
    ASSERT_TRUE(yeBuildPlaceFromGallery(a.x, a.top, ox, oy, STEP_S)) << "no object placed";
    // The placed sign takes the gallery's logo at once; the image gallery shows it once the sign
    // has loaded, and a click on it chooses it again.
    ASSERT_TRUE(yeWaitFor([&] { return yeFractionOf(a.region(BM_X + 130, BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                          STEP_S))
        << "the image gallery shows no picture";
    a.click(BM_X + 180, BM_Y + 87);
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "2-placed-with-logo");

    // "Exit Build Manager", then "Exit" in the question whether to place the sign first: build
    // mode ends, the placed sign goes and the scene around the user is loaded again.
    const std::string reloaded = "ycUpdateWebsitesInScene: 0 web sites";
    size_t reloads = countOf(a.c.log(), reloaded), logged = a.c.log().size();
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; attempt++)
        asked = a.changes(279, 150, 260, 150, [&] { a.click(INFO_EXIT_X, INFO_EXIT_Y); }, 20);
    ASSERT_TRUE(asked) << "no question on leaving";
    a.x.waitSteady(ox + 279, oy + 150, 260, 150, STEP_S);
    yeKeepScreenshot(a.x, "3-question");
    bool left = false;
    for (int attempt = 0; attempt < 3 && !left; attempt++) {
        a.click(QUESTION_EXIT_X, QUESTION_EXIT_Y);
        left = a.c.waitWhileWorking([&] { return countOf(a.c.log(), reloaded) > reloads; }, 10);
    }
    ASSERT_TRUE(left) << "build mode did not end\n" << a.c.log();
    ASSERT_TRUE(a.c.waitWhileWorking([&] { return sitesAfter(a, logged); }, STEP_S)) << "no sites after build mode";
    yeKeepScreenshot(a.x, "4-left");

    // Back to where she stood, looking as she looked.
    rests = yeRests(a.c.log()).size();
    ASSERT_NO_FATAL_FAILURE(console(a, "moveto", "1057792,1057792"));
    ASSERT_NO_FATAL_FAILURE(console(a, "heading", "0"));
    ASSERT_TRUE(a.c.waitWhileWorking([&] { return restsAtTheStart(a, rests); }, STEP_S)) << a.c.log();
    // The sign's face is drawn again: the same picture as before build mode.
    double share = 1;
    bool same = yeWaitFor(
        [&] {
            share = differing(before, sign());
            return share < 0.05;
        },
        STEP_S);
    a.x.waitSteady(ox + SIGN_X, oy + SIGN_Y, SIGN_W, SIGN_H, STEP_S);
    yeKeepScreenshot(a.x, "5-back");
    EXPECT_TRUE(same) << "the welcome sign changed after build mode: " << share << " of its pixels differ";
    EXPECT_GT(navyShare(sign()), 0.5) << "the welcome sign lost its logo";
    // The galleries' pictures were read as they are, without a failed read of another file.
    EXPECT_FALSE(a.c.logged("cannot open \"galleries\\")) << a.c.log();
}

} // namespace
