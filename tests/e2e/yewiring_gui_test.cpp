// The running client does what its modules do once the program has wired them: the diagnostic
// accelerators change the picture and show the statistics, the bar's "stop" ends a travel, a help
// menu item opens its page, Escape stops a page fetch, a page that cannot be had shows in the viewer
// with no alert behind it, closing under water saves the normal fog,
// Back from a chat scene returns to the world, and a home page typed on the Preferences' Home page
// is stored as a typed address is gone to. Places in the main window (819 x 614 on the 1024 x 768
// screen) are window-relative.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"
#include "tests/e2e/yejourney.h"
#include "tests/peers/ypchatserver.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ytxwindow.h"
#include "tools/worldgen/ydwgen.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int START_S = 120;
const int STEP_S = 60;

// Counts the lines of the log that hold text.
int countOf(const std::string &log, const std::string &text)
{
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        n++;
    return n;
}

class ClientWiring : public ::testing::Test
{
protected:
    yeWorld world;
    yeDisplay x;
    yeClient client{world, x};
    yeWindow_t top = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;

    // Starts the client and waits for its placed main window and the start tract's sites.
    void start()
    {
        ASSERT_TRUE(x.ok());
        top = yeStartMain(client, x, START_S);
        ASSERT_NE(top, 0u) << client.log();
        ASSERT_TRUE(yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, 30));
        ASSERT_TRUE(client.waitLog(" web sites in the scene", STEP_S));
        x.moveTo(0, 0);
        x.focus(top);
        ASSERT_TRUE(settled()) << "the 3D view was not drawn";
    }
    // The start view is drawn with its signs (the welcome sign's dark blue ahead, below the middle)
    // and shows the same picture twice running.
    bool settled()
    {
        return yeWaitFor(
            [&] {
                std::vector<uint32_t> a = view();
                if (welcomeBlue(region(ww / 2 - 60, wh * 65 / 100 - 40, 120, 80)) < 2000)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return view() == a;
            },
            STEP_S);
    }
    static long welcomeBlue(const std::vector<uint32_t> &px)
    {
        long n = 0;
        for (uint32_t p : px) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += r < 50 && b > r + 30 && b > g + 20;
        }
        return n;
    }
    void TearDown() override
    {
        if (HasFailure())
            yeKeepScreenshot(x, "at-failure");
        closeClient();
    }
    void closeClient()
    {
        if (top && client.running()) {
            x.close(top);
            EXPECT_TRUE(client.waitExit(STEP_S));
        }
        top = 0;
    }
    std::vector<uint32_t> region(int left, int topY, int width, int height)
    {
        return x.grab(wx + left, wy + topY, width, height);
    }
    // The 3D view below the bar.
    std::vector<uint32_t> view() { return region(0, 80, ww, wh - 80); }
    // holdMs: a press held long enough that a slow frame sees it where it was made.
    void click(int left, int topY, int button = 1, int holdMs = 60)
    {
        x.focus(top);
        x.click(wx + left, wy + topY, button, holdMs);
    }
    // Opens a menu of the bar by its button until the menu shows in the place given.
    bool openMenu(int buttonX, int buttonY, int menuX, int menuY)
    {
        for (int attempt = 0; attempt < 4; attempt++) {
            x.key("Escape");
            std::vector<uint32_t> was = region(menuX, menuY, 100, 50);
            click(buttonX, buttonY);
            if (yeWaitFor([&] { return region(menuX, menuY, 100, 50) != was; }, 10))
                return true;
        }
        return false;
    }
    // A viewer window titled after its page, mapped.
    yeWindow_t viewer(const std::string &pageTitle)
    {
        yeWindow_t v = x.findWindow(pageTitle + " -- Yaro Web Viewer", client.pid());
        return v && x.viewable(v) ? v : 0;
    }
    // A command "name(arguments)" typed into the console, which Alt+` shows after Ctrl+F7. The
    // brackets are typed with Shift held a while: the GUI reads Shift from the polled key state.
    void console(const std::string &name, const std::string &arguments)
    {
        std::vector<uint32_t> was = view();
        diagnostic("grave");
        ASSERT_TRUE(yeWaitFor([&] { return view() != was; }, STEP_S)) << "no console";
        x.type(name);
        x.chord("Shift_L", "9");
        x.type(arguments);
        x.chord("Shift_L", "0");
        x.key("Return");
        diagnostic("grave");
    }
    // A diagnostic accelerator after Ctrl+F7.
    void diagnostic(const char *key)
    {
        x.focus(top);
        x.chord("Control_L", "F7");
        x.chord("Alt_L", key);
    }
};

// Pixels that differ between two grabs of one place.
long differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    long n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    return n;
}

// The statistics panel's yellow text.
long yellow(const std::vector<uint32_t> &px)
{
    long n = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += r > 200 && g > 200 && b < 60;
    }
    return n;
}

// Alt+W after Ctrl+F7 draws the scene as wire frames: most of the 3D view changes; a second Alt+W
// brings the picture back.
TEST_F(ClientWiring, WireframeAcceleratorChangesThePicture)
{
    start();
    std::vector<uint32_t> before = view();
    const long all = (long)before.size();
    diagnostic("w");
    bool wire = yeWaitFor([&] { return differing(view(), before) > all / 50; }, STEP_S);
    yeKeepScreenshot(x, "wireframe");
    ASSERT_TRUE(wire) << "Alt+W did not change the picture";
    diagnostic("w");
    EXPECT_TRUE(yeWaitFor([&] { return differing(view(), before) < all / 100; }, STEP_S))
        << "a second Alt+W did not bring the solid picture back";
}

// Alt+S after Ctrl+F7 steps the statistics panel: shown (world units), shown (metres), then off.
TEST_F(ClientWiring, StatsAcceleratorShowsAndCyclesThePanel)
{
    start();
    ASSERT_LT(yellow(view()), 20);
    diagnostic("s");
    ASSERT_TRUE(yeWaitFor([&] { return yellow(view()) > 100; }, STEP_S)) << "no statistics after Alt+S";
    yeKeepScreenshot(x, "stats-units");
    diagnostic("s");
    EXPECT_TRUE(yeWaitFor([&] { return yellow(view()) > 100; }, STEP_S)) << "no statistics in metres";
    diagnostic("s");
    EXPECT_TRUE(yeWaitFor([&] { return yellow(view()) < 20; }, STEP_S)) << "the third Alt+S left the panel";
}


// The bar's "stop" ends a travel under way: the travel's steps stop before it arrives.
TEST_F(ClientWiring, StopButtonEndsATravel)
{
    start();
    // The ground just below the horizon, left of the welcome sign: a long travel.
    click(200, 432);
    ASSERT_TRUE(client.waitLog("s_Travel: t=", STEP_S)) << "no travel started";
    click(75, 16);
    ASSERT_TRUE(client.waitLog("Called ycStopFetchingUrl()", STEP_S)) << "the stop button did nothing";
    // The steps stop coming (a second with none new), and the travel never arrives.
    int steps = -1;
    bool stopped = yeWaitFor(
        [&] {
            int now = countOf(client.log(), "s_Travel: t=");
            if (now != steps) {
                steps = now;
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return false;
            }
            return true;
        },
        STEP_S);
    EXPECT_TRUE(stopped) << "the travel went on after stop";
    EXPECT_FALSE(client.logged("s_Travel QUIT!")) << "the travel arrived instead of stopping";
}

// Help, "Help with Options" opens the configured help page in a viewer window.
TEST_F(ClientWiring, HelpMenuItemOpensItsPage)
{
    start();
    ASSERT_TRUE(openMenu(363, 52, 403, 45)) << "the Help menu did not open";
    click(453, 53);
    EXPECT_TRUE(yeWaitFor([&] { return viewer("Preferences") != 0; }, STEP_S)) << client.log();
}

// Escape while the home page is being fetched stops the fetch as well as the movement: the page that
// the server finishes afterwards is not shown.
TEST_F(ClientWiring, EscapeStopsThePageFetch)
{
    const std::string body = "<!DOCTYPE html><html><head><title>Slow Home</title></head><body>home</body></html>";
    ypHttpServer pages{[&](const ypHttpRequest &r) {
                           ypHttpResponse out;
                           out.bytes = r.target == "/home.html"
                                           ? ypHttpReply(200, body, "Content-Type: text/html\r\n")
                                           : ypHttpReply(404, "no");
                           // Headers and half the page, then nothing until released.
                           if (r.target == "/home.html") {
                               out.stallAt = out.bytes.size() - body.size() / 2;
                               out.closeAfterStall = false;
                           }
                           return out;
                       },
                       16, 300000};
    world.setPref("HomePage", pages.url("/home.html"));
    start();
    click(103, 16);
    ASSERT_TRUE(pages.waitStalled(STEP_S * 1000)) << "the home page was not fetched";
    x.focus(top);
    x.key("Escape");
    EXPECT_TRUE(client.waitLog("Called ycStopFetchingUrl()", STEP_S)) << "Escape did not stop the fetch";
    pages.release();
    EXPECT_FALSE(yeWaitFor([&] { return viewer("Slow Home") != 0; }, 10)) << "the stopped page was shown";
}

// Pixels of the toolkit's dialog title blue in the middle of the 3D view: an alert shown there.
long alertBlue(const std::vector<uint32_t> &px)
{
    long n = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += std::abs(r - 0x24) <= 8 && std::abs(g - 0x50) <= 8 && std::abs(b - 0xA0) <= 8;
    }
    return n;
}

// A shown window of the process whose title ends in the viewer's caption (whatever the page's title).
yeWindow_t shownViewer(yeDisplay &x, pid_t pid, Window w = 0)
{
    const std::string caption = "Yaro Web Viewer";
    if (!w)
        w = DefaultRootWindow(x.dpy);
    char *name = nullptr;
    if (XFetchName(x.dpy, w, &name) && name) {
        std::string title = name;
        XFree(name);
        if (title.size() >= caption.size() && title.compare(title.size() - caption.size(), caption.size(), caption) == 0 &&
            ytWindowPid(x.dpy, w) == pid && x.viewable(w))
            return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    yeWindow_t found = 0;
    if (XQueryTree(x.dpy, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = shownViewer(x, pid, kids[i]);
        if (kids)
            XFree(kids);
    }
    return found;
}

// An address typed into the bar whose page cannot be had (its server answers 404, or nobody
// answers) brings the viewer forward with what the server or the page engine said; no alert waits
// in the 3D view behind it, so the view is clear once the viewer is closed.
TEST_F(ClientWiring, AFailedPageFetchShowsTheViewerAndNoAlert)
{
    ypRefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string gone = refusing.url("/nobody.html");
    ypHttpServer pages{[](const ypHttpRequest &) { return ypHttpResponse{ypHttpReply(404, "no")}; }, 16, 300000};
    start();
    auto middle = [&] { return region(ww / 4, wh / 5, ww / 2, wh * 3 / 5); };
    ASSERT_LT(alertBlue(middle()), 200);
    for (const std::string &url : {pages.url("/missing.html"), gone}) {
        SCOPED_TRACE(url);
        const int before = countOf(client.log(), "ycFetchFailed: the viewer shows the failure");
        ASSERT_TRUE(yeTypeAddress(x, top, url)) << "the URL field did not take the address";
        ASSERT_TRUE(yeWaitFor(
            [&] { return countOf(client.log(), "ycFetchFailed: the viewer shows the failure") > before; }, STEP_S))
            << client.log();
        // The viewer shows what the server or the page engine said; closed, it uncovers the view.
        yeWindow_t v = 0;
        ASSERT_TRUE(yeWaitFor([&] { return (v = shownViewer(x, client.pid())) != 0; }, STEP_S)) << "no viewer shown";
        yeKeepScreenshot(x, url == gone ? "viewer-no-answer" : "viewer-404");
        x.close(v);
        ASSERT_TRUE(yeWaitFor([&] { return !x.viewable(v); }, STEP_S));
        x.waitSteady(wx + ww / 4, wy + wh / 5, ww / 2, wh * 3 / 5, 20);
        yeKeepScreenshot(x, url == gone ? "view-no-answer" : "view-404");
        EXPECT_LT(alertBlue(middle()), 200) << "an alert waited behind the viewer";
        EXPECT_EQ(countOf(client.log(), "ycDialogAlert"), 0);
    }
}

// The home page typed as "example" on the Home page of Preferences is stored as a typed address is
// gone to.
TEST_F(ClientWiring, HomePageIsStoredAsATypedAddress)
{
    start();
    // Tools, "Preferences...": the dialog's blue title bar; its "Home" page (third in the page list):
    // the home page's white field below "View this URL when I visit my Home Location:".
    auto dialog = [&] { return yeFractionOf(region(420, 86, 200, 14), 0x2450A0, 6) > 0.5; };
    auto homePage = [&] { return yeFractionOf(region(400, 246, 80, 12), 0xFFFFFF, 2) > 0.9; };
    // Each click is quick and the pointer goes on at once, as a user's does: the client reads its
    // input once a frame, and a press must be taken where it was made, not as a drag from there to
    // wherever the pointer went before the next frame.
    auto quickClick = [&](int left, int topY) {
        click(left, topY);
        x.moveTo(wx + 20, wy + wh - 20);
    };
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (!openMenu(283, 52, 323, 45))
                return false;
            quickClick(380, 85);
            return yeWaitFor(dialog, 10);
        },
        STEP_S))
        << "no Preferences dialog";
    ASSERT_TRUE(yeWaitFor(
        [&] {
            quickClick(144, 137);
            return yeWaitFor(homePage, 5);
        },
        STEP_S))
        << "no Home page in Preferences";
    // The field has the keyboard once its caret shows.
    std::vector<uint32_t> blank = region(280, 246, 296, 12);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            quickClick(429, 252);
            return yeWaitFor([&] { return region(280, 246, 296, 12) != blank; }, 5);
        },
        STEP_S))
        << "the home page field took no keyboard";
    x.type("example");
    quickClick(677, 447);
    EXPECT_TRUE(yeWaitFor([&] { return world.pref("HomePage") == "http://www.example.com"; }, STEP_S))
        << world.pref("HomePage");
}

// Closing under water saves the normal fog: the next start shows the same picture as the first.
TEST_F(ClientWiring, ClosingUnderWaterKeepsTheNormalFog)
{
    world.setPref("StartHomeLocation", "TRUE");
    start();
    std::vector<uint32_t> first = view();
    const long all = (long)first.size();
    // Into the lake, north-east of the start, below its water level of 40.
    console("warp3d", "1064960,1064960,25");
    ASSERT_TRUE(client.waitLog("ycSceneMgrEnterUnderwater: under water", STEP_S)) << "not under water";
    yeKeepScreenshot(x, "under-water");
    closeClient();

    yeClient again{world, x};
    top = yeStartMain(again, x, START_S);
    ASSERT_NE(top, 0u) << again.log();
    ASSERT_TRUE(yeWaitFor([&] { return x.geometry(top, &wx, &wy, &ww, &wh) && ww == x.width * 8 / 10; }, 30));
    x.moveTo(0, 0);
    ASSERT_TRUE(settled());
    yeKeepScreenshot(x, "started-again");
    // The water fog would turn the distant hills blue: some 2 % of the view.
    EXPECT_LT(differing(view(), first), all / 1000) << "the start view differs from the first start's";
    x.close(top);
    EXPECT_TRUE(again.waitExit(STEP_S));
    top = 0;
}

// The share of the 3D view's lower left that shows the world's ground (dark greys and browns), which
// a chat scene, drawn on its clear colour, does not.
double groundShare(yeUser &u)
{
    int ox, oy;
    if (!u.origin(&ox, &oy))
        return 0.0;
    std::vector<uint32_t> px = u.x.grab(ox, oy + 470, 480, 120);
    long n = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 0xFF, b = p & 0xFF;
        n += b < 120 && r < 140;
    }
    return px.empty() ? 0.0 : (double)n / (double)px.size();
}

// Back from a chat scene (the console's "back": the bar's Back is off in a chat scene) returns to
// the world first, then to the place before: the ground shows again. The chat scene of room 12 is a
// block model in the program folder; a member enters it with "/join 12" in the chat window.
TEST(ClientWiringChat, BackFromAChatSceneReturnsToTheWorld)
{
    yeServers servers(std::string(YE_ANN_AND_BOB) + "room 12 0 12 Room twelve\n");
    ASSERT_TRUE(servers.ok());
    yeUser a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    namespace fs = std::filesystem;
    fs::create_directories(a.world.file("updates"));
    std::ofstream(a.world.file("updates/chat12.y3c"), std::ios::binary) << ydwSiteModel("sc");
    std::ofstream(a.world.file("updates/chat12.y3m"), std::ios::binary)
        << ydwMaterialScript({{"default", {0.78f, 0.76f, 0.72f}, 0.35f, false}, {"override", {1, 1, 1}, 0.45f, false}});
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return groundShare(a) > 0.5; }, STEP_S));

    // Two travels on the ground ahead: the place before and the place after the first go into the
    // position history.
    for (int n = 1; n <= 2; n++) {
        const int steps = countOf(a.c.log(), "s_Travel: t=");
        ASSERT_TRUE(yeWaitFor(
            [&] {
                a.click(200, 432);
                return yeWaitFor([&] { return countOf(a.c.log(), "s_Travel: t=") > steps; }, 5);
            },
            STEP_S))
            << "travel " << n << " did not start";
        ASSERT_TRUE(yeWaitFor([&] { return countOf(a.c.log(), "s_Travel QUIT!") >= n; }, 2 * STEP_S)) << "travel " << n;
    }
    // The chat window shows once the client has entered its area's room.
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    yeWindow_t chat = a.x.waitWindow("Chat", a.c.pid(), STEP_S);
    ASSERT_NE(chat, 0u);
    ypChatServer &rooms = *servers.set.chat;
    // A line typed into the chat window's input line, at its bottom left, sent once the line shows it.
    auto say = [&](const std::string &line) { yeSayInChat(a, line); };
    ASSERT_TRUE(yeWaitFor(
        [&] {
            const std::string room = rooms.roomOf("Ann");
            if (room == "12")
                return true;
            // Out of the area's room first, then into room 12: each line waited for until the
            // server has it (a wait for room 12 after the leaving line ran to its bound).
            const bool join = room.empty();
            say(join ? "/join 12" : "/part");
            yeWaitFor(
                [&] {
                    const std::string now = rooms.roomOf("Ann");
                    return join ? now == "12" : now.empty();
                },
                10);
            return rooms.roomOf("Ann") == "12";
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return groundShare(a) < 0.05; }, STEP_S)) << "no chat scene";
    yeKeepScreenshot(a.x, "chat-scene");

    // Back, typed into the console (Alt+` after Ctrl+F7): the world again.
    ASSERT_TRUE(a.openConsole(STEP_S)) << "the console did not open";
    a.x.type("back");
    a.x.key("Return");
    EXPECT_TRUE(yeWaitFor([&] { return groundShare(a) > 0.5; }, STEP_S)) << "Back stayed in the chat scene";
    yeKeepScreenshot(a.x, "back-in-the-world");
}

}   // namespace
