// The running client on a damaged copy of the world: a start that cannot go on says what failed and
// where, in a box and on standard error, and ends with 1; an interface that could not be loaded in
// full is told the same way, and the client runs on without flooding its log. And an ordinary start
// as the user sees it first: the splash's picture from its first moment, standard error quiet.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

// Sanitized builds start slowly on a loaded machine: the bounds are generous.
const int START_S = 120;

std::string s_Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error output of the world's first client: the harness sends it to client-1.err beside the
// world's folders.
std::string s_ErrorOutput(const yeWorld &world)
{
    return s_Read(world.root + "/client-1.err");
}

void s_CutToHalf(const std::string &path)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    ASSERT_FALSE(ec) << path;
    fs::resize_file(path, size / 2, ec);
    ASSERT_FALSE(ec) << path;
}

// Answers the box as a user would: it takes the keyboard, Enter presses OK.
void s_Answer(yeDisplay &x, yeWindow_t box)
{
    XSetInputFocus(x.dpy, box, RevertToParent, CurrentTime);
    x.sync();
    x.key("Return");
}

// A box of the client's, titled "Startup error...", shown on the screen with something written in it.
::testing::AssertionResult s_BoxShown(yeDisplay &x, yeWindow_t box)
{
    int bx, by, bw, bh;
    if (!box || !x.viewable(box) || !x.geometry(box, &bx, &by, &bw, &bh))
        return ::testing::AssertionFailure() << "no box titled \"Startup error...\" on the screen";
    if (!x.waitSteady(bx, by, bw, bh, 30, 500))
        return ::testing::AssertionFailure() << "the box kept changing";
    if (yeInk(x.grab(bx, by, bw, bh)) < 200)
        return ::testing::AssertionFailure() << "nothing written in the box of " << bw << " x " << bh;
    return ::testing::AssertionSuccess();
}

// ---- a start that cannot go on ----

struct FatalCase {
    const char *name;
    std::function<void(const yeWorld &)> damage;
    const char *state;   // what the box says of the file
};

// A truncated or missing pack index stops the start at the file manager: the box and standard error
// say so and name the file; answered, the client ends with 1.
TEST(ClientStartFaults, ThePackIndexDamagedOrMissingIsToldAndTheStartEndsWithOne)
{
    const FatalCase cases[] = {
        {"truncated",
         [](const yeWorld &w) { s_CutToHalf(w.file("Packages/yfPackFileIndex.dat")); },
         "The file is damaged."},
        {"missing", [](const yeWorld &w) { fs::remove(w.file("Packages/yfPackFileIndex.dat")); },
         "The file is missing."},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.name);
        yeWorld world;
        c.damage(world);
        yeDisplay x(YE_SMALL_SCREEN_W, YE_SMALL_SCREEN_H);
        ASSERT_TRUE(x.ok());
        yeClient client(world, x);
        client.start();
        yeWindow_t box = x.waitWindow("Startup error...", client.pid(), START_S);
        EXPECT_TRUE(s_BoxShown(x, box)) << client.log();
        yeKeepScreenshot(x, std::string("index-") + c.name);
        const std::string err = s_ErrorOutput(world);
        EXPECT_NE(err.find("yaroclient: Yaro could not start: the file manager could not read the world's pack index."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("File: " + world.file("Packages/yfPackFileIndex.dat")), std::string::npos) << err;
        EXPECT_NE(err.find(c.state), std::string::npos) << err;
        EXPECT_TRUE(client.logged("ycInitialize: file manager init failed")) << client.log();
        if (box)
            s_Answer(x, box);
        int status = -1;
        ASSERT_TRUE(client.waitExit(60, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_FALSE(client.logged("ycMain: entering the main loop"));
    }
}

// ---- an interface that could not be loaded in full ----

struct InterfaceCase {
    const char *name;
    std::function<void(const yeWorld &)> damage;
    std::function<std::string(const yeWorld &)> where;   // what the box and standard error must say
};

// How many times the log says a GUI image could not be loaded.
size_t s_ImageFailures(const std::string &log)
{
    static const std::string key = "ycGUIImageCreate: couldn't load texture";
    size_t n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        n++;
    return n;
}

// A frame-count line of the frame render written after `from` that reports frames drawn.
bool s_DrewFramesAfter(const std::string &log, size_t from)
{
    static const std::regex drawn("ycEventFrameRender: [1-9][0-9]* frames drawn");
    return from <= log.size() && yeLineMatches(log, "ycEventFrameRender: ", drawn, from);
}

// ycgui.cfg missing, ycgui.cfg garbled, the world's pack cut to half its length: the box and standard
// error say the interface could not be loaded and where it failed; answered, the client runs on and,
// while it draws, does not look for the missing skins again (the log does not grow with every frame);
// closed, it ends with 0.
TEST(ClientStartFaults, AnInterfaceThatCouldNotBeLoadedIsToldAndTheLogStaysQuiet)
{
    const InterfaceCase cases[] = {
        {"missing-config", [](const yeWorld &w) { fs::remove(w.file("ycgui.cfg")); },
         [](const yeWorld &w) { return w.file("ycgui.cfg") + " is missing."; }},
        {"garbled-config",
         [](const yeWorld &w) {
             // Bytes of no text at all, seeded, with line ends now and then.
             std::string junk;
             uint32_t r = 86;
             for (int i = 0; i < 4000; i++) {
                 r = r * 1103515245u + 12345u;
                 junk += (r >> 16) % 61 == 0 ? '\n' : (char)(0x80 | ((r >> 16) & 0x7f));
             }
             std::ofstream(w.file("ycgui.cfg"), std::ios::binary | std::ios::trunc) << junk;
         },
         [](const yeWorld &w) { return w.file("ycgui.cfg") + ", line 1: unknown definition ["; }},
        {"pack-cut-to-half", [](const yeWorld &w) { s_CutToHalf(w.file("Packages/world.ypk")); },
         [](const yeWorld &w) {
             return w.file("ycgui.cfg") + ", line 5: the pictures [Interface\\gui0.yif] could not be loaded.";
         }},
    };
    for (const InterfaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        yeWorld world;
        c.damage(world);
        yeDisplay x(YE_SMALL_SCREEN_W, YE_SMALL_SCREEN_H);
        ASSERT_TRUE(x.ok());
        yeClient client(world, x);
        client.start();
        yeWindow_t box = x.waitWindow("Startup error...", client.pid(), START_S);
        EXPECT_TRUE(s_BoxShown(x, box)) << client.log();
        yeKeepScreenshot(x, std::string("interface-") + c.name);
        const std::string err = s_ErrorOutput(world);
        EXPECT_NE(err.find("yaroclient: The interface could not be loaded: the tool bar and menus are missing or "
                           "incomplete."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(c.where(world)), std::string::npos) << err;
        if (box)
            s_Answer(x, box);

        // The client goes on: its main window and its main loop.
        yeWindow_t top = yeMainWindow(x, client.pid(), START_S);
        ASSERT_NE(top, 0u) << client.log();
        ASSERT_TRUE(client.waitLog("ycMain: entering the main loop", START_S)) << client.log();
        // Frames drawn for a while (the user walks): the missing skins are not looked for again.
        const std::string before = client.log();
        x.focus(top);
        x.keyHold("Up", 3000);
        EXPECT_TRUE(yeWaitFor([&] { return s_DrewFramesAfter(client.log(), before.size()); }, 60)) << client.log();
        const std::string after = client.log();
        EXPECT_EQ(s_ImageFailures(after), s_ImageFailures(before))
            << after.substr(std::min(before.size(), after.size()), 4096);
        EXPECT_LT(after.size() - std::min(before.size(), after.size()), 64u * 1024u);
        yeKeepScreenshot(x, std::string("interface-") + c.name + "-running");

        x.close(top);
        int status = -1;
        ASSERT_TRUE(client.waitExit(60, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// ---- an ordinary start ----

// The splash is on the screen with its picture before the start-up proper begins (the log opens at
// its first step): frozen at that moment, the client shows the picture, not an empty black window.
TEST(ClientStartQuiet, TheSplashShowsItsPictureBeforeTheStartUpBegins)
{
    int sw = 0, sh = 0;
    ASSERT_TRUE(yeSplashSize(&sw, &sh));
    yeWorld world;
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    yeClient client(world, x);
    client.start();
    ASSERT_TRUE(yeWaitFor([&] { return !client.log().empty(); }, START_S));
    ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
    yeWindow_t splash = x.findWindow("Yaro", client.pid());
    int px = 0, py = 0, pw = 0, ph = 0;
    const bool shown = splash && x.viewable(splash) && x.geometry(splash, &px, &py, &pw, &ph);
    std::vector<uint32_t> picture = shown ? x.grab(px, py, pw, ph) : std::vector<uint32_t>();
    yeKeepScreenshot(x, "splash-at-first-log-line");
    kill(client.pid(), SIGCONT);
    EXPECT_TRUE(shown) << "no splash on the screen when the log opened";
    EXPECT_EQ(pw, sw);
    EXPECT_EQ(ph, sh);
    // The picture is a sky from blue to orange; a window not drawn yet is the black of the screen.
    EXPECT_LT(yeFractionOf(picture, 0x000000, 2), 0.05) << "the splash is black";
    yeWindow_t top = yeMainWindow(x, client.pid(), START_S);
    ASSERT_NE(top, 0u) << client.log();
    x.close(top);
    EXPECT_TRUE(client.waitExit(60));
}

// A first start (the welcome page shows, so the page engine makes its view) and a close on a machine
// without a sound card, with GL off in the toolkit: nothing on standard error (no warning about GL,
// none of ALSA's or OpenAL's lines), and one line about sound in the log.
TEST(ClientStartQuiet, StandardErrorStaysQuietAndSoundIsOneLineOfTheLog)
{
    yeWorld world(false);
    yeDisplay x(YE_SMALL_SCREEN_W, YE_SMALL_SCREEN_H);
    ASSERT_TRUE(x.ok());
    yeClient client(world, x);
    client.start();
    EXPECT_NE(x.waitWindow("Welcome to Yaro -- Yaro Web Viewer", client.pid(), START_S), 0u) << client.log();
    yeWindow_t top = yeMainWindow(x, client.pid(), START_S);
    ASSERT_NE(top, 0u) << client.log();
    ASSERT_TRUE(client.waitLog("ycMain: entering the main loop", START_S)) << client.log();
    x.close(top);
    int status = -1;
    ASSERT_TRUE(client.waitExit(60, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string err = s_ErrorOutput(world);
    EXPECT_EQ(err.find("GL"), std::string::npos) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
    EXPECT_EQ(err, "");
    const std::string log = client.log();
    static const std::regex soundLine("[^\\n]*(sound|audio|ALSA)[^\\n]*", std::regex::icase);
    const auto lines = std::distance(std::sregex_iterator(log.begin(), log.end(), soundLine), std::sregex_iterator());
    EXPECT_LE(lines, 1) << log;
}

}  // namespace
