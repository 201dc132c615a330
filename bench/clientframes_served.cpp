// Records the client's views that need a member logged in to the servers, for clientframes_bench:
// the Leasing Manager's risen view with its overlay (Tools, Leasing, "Leasing Manager...") and a
// flight through the cloud warp half way (a click far across the world map). The loopback servers
// and the real yaroclient run as in the end-to-end tests (X server of their own, input through
// XTEST); the client's device capture switch (YARO_DEVICE_TRACE) answers a request file with a trace
// of the next drawn frame, kept as "<view>-<width>x<height>.ytrace" in the traces folder beside the
// ones clientframes_bench records itself.
// Usage: clientframes_served [traces folder] (default: clientframes/ in the build tree).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

namespace fs = std::filesystem;

namespace
{

std::string g_traces = CLIENTFRAMES_TRACES_DIR;

size_t s_Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The number after the last occurrence of the text in the log, or -1.
double s_LastValue(const std::string &log, const std::string &text)
{
    size_t at = log.rfind(text);
    return at == std::string::npos ? -1.0 : atof(log.c_str() + at + text.size());
}

// One member's client on a screen that makes the main window's client area the view size.
void s_Record(int viewWidth, int viewHeight)
{
    const std::string size = std::to_string(viewWidth) + "x" + std::to_string(viewHeight);
    yeServers servers;
    ASSERT_TRUE(servers.ok());
    yeWorld world;
    servers.serve(world);
    world.saveLogin("ann", "annpw");
    world.setPref("friends_visible", "0");
    // The chat window, which shows on entering the area's room, in the screen's bottom-right corner,
    // off the main window.
    const int sw = viewWidth * 10 / 8, sh = viewHeight * 10 / 8;
    world.setPref("chat_left", std::to_string(sw - 30));
    world.setPref("chat_top", std::to_string(sh - 60));
    world.setPref("chat_right", std::to_string(sw + 370));
    world.setPref("chat_bottom", std::to_string(sh + 190));
    yeDisplay x(sw, sh);
    ASSERT_TRUE(x.ok());
    const std::string dir = world.root + "/traces";
    fs::create_directories(dir);
    setenv("YARO_DEVICE_TRACE", dir.c_str(), 1);
    yeClient c(world, x);
    yeWindow_t top = yeStartMain(c, x, YE_START_S);
    unsetenv("YARO_DEVICE_TRACE");
    ASSERT_NE(top, 0u) << c.log();
    int ox = 0, oy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x.geometry(top, &ox, &oy, &ww, &wh));
    auto click = [&](int wx, int wy) {
        x.focus(top);
        x.click(ox + wx, oy + wy, 1, 300);
    };
    // The login dialog opens filled in, centred across the window and a third of the way down (its
    // "Login" at (488, 287) in a window of 819 x 614, at (1038, 440) in one of 1920 x 1080): the
    // button until the App Server holds the login, a little higher or lower on each try.
    const int loginX = ww / 2 + 78, loginY = 287 + (wh - 614) * 153 / 466;
    int tries = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (servers.set.app->isLoggedIn("Ann", 1001, 2001))
                return true;
            static const int dy[3] = {0, -6, 6};
            click(loginX, loginY + dy[tries++ % 3]);
            return yeWaitFor([&] { return servers.set.app->isLoggedIn("Ann", 1001, 2001); }, 5);
        },
        YE_START_S))
        << c.log();
    x.moveTo(0, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));

    auto capture = [&](const std::string &view) {
        {
            std::ofstream req(dir + "/request.tmp", std::ios::trunc);
            req << view << "\n";
        }
        fs::rename(dir + "/request.tmp", dir + "/request");
        const std::string made = dir + "/" + view + ".ytrace";
        bool ok = yeWaitFor([&] { return fs::exists(made); }, 60);
        std::error_code ec;
        if (ok)
            fs::copy_file(made, g_traces + "/" + view + "-" + size + ".ytrace", fs::copy_options::overwrite_existing,
                          ec);
        if (getenv("CLIENTFRAMES_KEEP"))
            yeKeepScreenshot(x, view + "-" + size);
        fprintf(stderr, "clientframes: %s at %s %s\n", view.c_str(), size.c_str(),
                ok && !ec ? "recorded" : "NOT recorded");
        return ok && !ec;
    };

    // The Leasing Manager: the view rises over the land (a travel), the legend shows at its
    // bottom-left and the wizard at its top-left; the nine tracts around are tinted once the App
    // Server answered. A menu can close between two pointer moves on a loaded machine.
    size_t ends = s_Count(c.log(), "s_Travel QUIT!");
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        x.key("Escape");
        click(283, 52);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        click(351, 53);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        click(460, 56);
        started = c.waitLog("s_Travel: ", 15);
    }
    EXPECT_TRUE(started) << "the Leasing Manager did not start";
    if (started) {
        EXPECT_TRUE(yeWaitFor([&] { return s_Count(c.log(), "s_Travel QUIT!") > ends; }, 300));
        x.moveTo(ox + ww / 2, oy + wh / 2);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        EXPECT_TRUE(capture("leasing"));
        // "Exit Leasing Manager" under the legend: back on the ground, where the terrain view logs
        // the next rest.
        const char *REST = "ycTerrainUpdate: at rest ";
        size_t rests = s_Count(c.log(), REST);
        click(123, wh - 18);
        yeWaitFor([&] { return s_Count(c.log(), REST) > rests; }, 60);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    // The map from the bar's map button, then a click near its picture's bottom-left corner, far
    // from the plaza: the user flies there through the cloud warp, captured half way.
    bool map = false;
    for (int attempt = 0; attempt < 3 && !map; attempt++) {
        std::vector<uint32_t> corner = x.grab(ox + ww - 200, oy + 75, 190, 150);
        click(130, 17);
        map = x.waitChange(ox + ww - 200, oy + 75, 190, 150, corner, 15);
    }
    EXPECT_TRUE(map) << "no map";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    size_t flights = s_Count(c.log(), "s_Fly QUIT!");
    bool halfway = false;
    for (int attempt = 0; attempt < 3 && !halfway; attempt++) {
        click(ww - 150, 200);
        halfway = yeWaitFor([&] { return s_LastValue(c.log(), "s_Fly: g_TravelTime=") >= 0.5; }, 120);
    }
    EXPECT_TRUE(halfway) << "no flight from the map reached half way";
    if (halfway) {
        EXPECT_TRUE(capture("warp"));
    }
    yeWaitFor([&] { return s_Count(c.log(), "s_Fly QUIT!") > flights; }, 180);
}

TEST(ClientFramesServed, LeasingManagerAndWarp1024x768) { s_Record(1024, 768); }
TEST(ClientFramesServed, LeasingManagerAndWarp1920x1080) { s_Record(1920, 1080); }

}   // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_traces = argv[1];
    fs::create_directories(g_traces);
    return RUN_ALL_TESTS();
}
