// The running client as a new user tries it from the README, one finding at a time: each test
// drives the real program on an X server of its own and checks what the user sees or keeps.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

namespace
{

const int START_S = 120, STEP_S = 60;

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The default world's signs open its own "file:" pages; the viewer's star adds the page shown to
// the bookmarks as it does a web page.
TEST(User, TheStarBookmarksAPageOfTheWorldItself)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = 0;
    yeRect r;
    ASSERT_TRUE(yeStartWithSites(c, x, START_S, &top, &r));
    const int wx = r.x, wy = r.y, ww = r.w, wh = r.h;
    x.moveTo(0, 0);
    x.waitSteady(wx, wy, ww, wh, 120, 3000);

    // The welcome sign stands straight ahead of the start view; a click opens its page. A press
    // seen over slow frames steers: the click is short and made again until the viewer shows.
    const std::string title = "Welcome to Yaro -- Yaro Web Viewer";
    int px = wx + ww / 2, py = wy + wh * 65 / 100;
    yeWindow_t v = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            x.moveTo(px - 5, py);
            x.moveTo(px, py);
            x.focus(top);
            x.click(px, py);
            return yeWaitFor([&] { return (v = x.findWindow(title, c.pid())) != 0 && x.viewable(v); }, 20);
        },
        240))
        << c.log();
    int vx, vy, vw, vh;
    ASSERT_TRUE(x.geometry(v, &vx, &vy, &vw, &vh));
    // The page's title has reached the viewer: its history entry is complete.
    ASSERT_TRUE(c.waitLog("TitleChange callback [Welcome to Yaro]", STEP_S)) << c.log();
    yeKeepScreenshot(x, "welcome-page");

    // The star, the toolbar's last button, below the title bar the viewer draws itself.
    x.focus(v);
    x.click(vx + 5 + 533, vy + 51 + 21, 1, 300);
    const std::string bookmarks = world.userFile("YaroFavPag.cfg");
    EXPECT_TRUE(yeWaitFor([&] { return readFile(bookmarks).find("/pages/welcome.html Welcome to Yaro") !=
                                       std::string::npos; },
                          30))
        << readFile(bookmarks);
    yeKeepScreenshot(x, "bookmarked");
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

// Ctrl and Alt chords pressed while typing into the URL field (Ctrl+D out of habit, Alt+S for the
// statistics) type no letters of their own: the address goes out as it was typed. (Ctrl+A selects
// the field's text, which the rough-edges walkthrough checks.)
TEST(User, ChordsTypedIntoTheUrlFieldLeaveTheAddressAsTyped)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = 0;
    yeRect r;
    ASSERT_TRUE(yeStartWithSites(c, x, START_S, &top, &r));
    ASSERT_TRUE(yeFocusUrlField(x, top)) << "the URL field did not take the click";
    x.type("lib");
    x.chord("Control_L", "d");
    x.type("rary.");
    x.chord("Alt_L", "s");
    x.type("example.com");
    yeKeepScreenshot(x, "typed");
    x.key("Return");
    // Off line the locate goes unanswered; after its time-out the page of the address is fetched:
    // the library's sign stands in the start tract, so the page its sign opens (an address typed
    // otherwise would have no sign and be fetched as typed).
    const std::string fetch = "Called ycFetchUrl(";
    ASSERT_TRUE(c.waitLog(fetch, 90)) << c.log();
    std::string log = c.log();
    size_t at = log.find(fetch) + fetch.size();
    EXPECT_EQ(log.substr(at, log.find(',', at) - at), "file:pages/library.html");
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

// Text typed into the URL field as fast as an automatic typist types it: every Shift is let go
// before the client has handled the key it was held for, and each key still types what it typed
// with Shift held ("(" not "9", "A" not "a"). The field's text, copied out, is the text typed. A
// Shift held down before the window had the keyboard (its press went elsewhere) shifts the keys
// typed into the window while it is held.
TEST(User, TextTypedAtOnceIntoTheUrlFieldKeepsItsShiftedCharacters)
{
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient c(world, x);
    yeWindow_t top = 0;
    yeRect r;
    ASSERT_TRUE(yeStartWithSites(c, x, START_S, &top, &r));
    ASSERT_TRUE(yeFocusUrlField(x, top)) << "the URL field did not take the click";
    const std::string text = "Fast(Typing)~\"Shift\"_A+B{c}|d:e<f>g?h!i@j#k$l%m^n&o*p";
    x.type(text, 0);
    x.chord("Control_L", "a");
    x.chord("Control_L", "c");
    std::string copied;
    EXPECT_TRUE(yeWaitFor([&] { return (copied = x.selection(2, "CLIPBOARD")) == text; }, STEP_S))
        << "the field holds \"" << copied << "\"\n" << c.log();
    yeKeepScreenshot(x, "typed");

    // Shift goes down while the keyboard is nowhere, and the window has it back.
    x.focus(0);
    x.keyPress("Shift_L", true);
    x.focus(top);
    ASSERT_TRUE(yeFocusUrlField(x, top)) << "the URL field did not take the click";
    x.type("q", 0);
    x.keyPress("Shift_L", false);
    x.chord("Control_L", "a");
    x.chord("Control_L", "c");
    EXPECT_TRUE(yeWaitFor([&] { return (copied = x.selection(2, "CLIPBOARD")) == "Q"; }, STEP_S))
        << "the field holds \"" << copied << "\"\n" << c.log();
    yeKeepScreenshot(x, "typed-with-shift-held-before");
    x.close(top);
    EXPECT_TRUE(c.waitExit(60));
}

} // namespace
