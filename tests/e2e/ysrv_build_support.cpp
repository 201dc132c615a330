// Leasing, building and publishing through a member's main window, and the sites updates bring.
#include "tests/e2e/ysrv_build.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"

namespace fs = std::filesystem;

// Drives a member's client by synthetic mouse and keyboard input, and judges each step by pixels
// grabbed from the screen or by lines in the client's log. The steps build on one another: openMap
// leaves a free unit's place in unitX and unitY, leaseAhead clicks that place and leasedBlue later
// reads its tint. buildSign starts from the page a successful lease ends on, and publish from the
// Build Manager that buildSign leaves with Publish enabled. Clicks and waits that can miss on a
// slow machine are repeated a bounded number of times.
static const int STEP_S = YE_STEP_S;
static const int BM_X = YSRV_BM_X, BM_Y = YSRV_BM_Y;

void ysrvChatInTheCorner(ysrvUser &u)
{
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
}

// Adds the origin that the constructor read once, so the main window must stay where it stood
// then.
std::vector<uint32_t> ysrvBuilder::region(int left, int top, int width, int height)
{
    return u.x.grab(ox + left, oy + top, width, height);
}

void ysrvBuilder::click(int wx, int wy)
{
    u.x.focus(u.top);
    u.x.click(ox + wx, oy + wy, 1, 300);
}

// The picture is taken before act runs, so even an immediate reaction counts. One differing pixel
// is enough: pick an area where nothing else moves.
bool ysrvBuilder::changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds)
{
    std::vector<uint32_t> before = region(left, top, width, height);
    act();
    return yeWaitFor([&] { return region(left, top, width, height) != before; }, seconds);
}

bool ysrvBuilder::enabledLabel(int left, int top, int width, int height)
{
    int dark = 0;
    for (uint32_t p : region(left, top, width, height))
        dark += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
    return dark >= 8;
}

::testing::AssertionResult ysrvBuilder::lease(const std::string &security)
{
    ::testing::AssertionResult map = openMap();
    return map ? leaseAhead(security) : map;
}

::testing::AssertionResult ysrvBuilder::openMap()
{
    bool started = false;
    // Escape clears what an earlier attempt left open. The menu must be seen to draw before its
    // item is clicked; the legend's corner changing then tells that the Leasing Manager started.
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        u.x.key("Escape");
        if (!changes(243, 60, 120, 40, [&] { click(203, 52); }, 10))
            continue;
        started = changes(3, 530, 180, 24, [&] { click(300, 53); }, 10);
    }
    if (!started)
        return ::testing::AssertionFailure() << "the Leasing Manager did not start";
    // The camera rises above the land a step a frame (slowly on a loaded machine); the map is
    // there once units for instant lease show in red.
    bool shown = yeWaitFor([&] { return freeUnit(); }, 5 * STEP_S);
    if (!shown) {
        yeKeepScreenshot(u.x, std::string(u.who.login) + "-no-free-unit");
        return ::testing::AssertionFailure() << "no unit for instant lease shows on the map";
    }
    // Where the camera came to rest.
    u.x.waitSteady(ox + 300, oy + 130, 500, 400, STEP_S, 3000);
    // The place found while the camera was still rising is out of date, so the scan is repeated on
    // the resting view.
    freeUnit();
    yeKeepScreenshot(u.x, std::string(u.who.login) + "-lease-map");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ysrvBuilder::leaseAhead(const std::string &security)
{
    // The free unit found on the map: the hover marks it, a click asks for its price, whose
    // page has its Next enabled once the price came.
    bool priced = false;
    // The pointer first goes 10 pixels to the left, so that reaching the unit is a real movement
    // even when a failed attempt left the pointer there. The hover's result is not checked: the
    // price page decides whether to try again.
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        std::vector<uint32_t> unmarked = region(unitX - 40, unitY - 40, 120, 100);
        u.x.moveTo(ox + unitX - 10, oy + unitY);
        u.x.moveTo(ox + unitX, oy + unitY);
        u.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);
        click(unitX, unitY);
        priced = yeWaitFor([&] { return pageShown() && enabledLabel(233, 249, 30, 10); }, 15);
    }
    yeKeepScreenshot(u.x, std::string(u.who.login) + "-price");
    if (!priced)
        return ::testing::AssertionFailure() << "no price page with its Next enabled";
    auto page = [&](const char *text) {
        return changes(3, 72, 270, 200,
                       [&] {
                           u.x.focus(u.top);
                           if (text)
                               u.x.type(text);
                           u.x.key("Return");
                       },
                       STEP_S);
    };
    // Four pages are stepped through, the second taking the property's name; the first that does
    // not change ends the chain.
    if (!page(nullptr) || !page("Ann's Place") || !page(nullptr) || !page(nullptr))
        return ::testing::AssertionFailure() << "the lease pages did not step on";
    // The password page is sent without waiting for an answer, so a caller can act while the
    // request is still under way, as the test that kills the server does.
    u.x.focus(u.top);
    u.x.type(security);
    u.x.key("Return");
    return ::testing::AssertionSuccess();
}

bool ysrvBuilder::freeUnit()
{
    const int left = 300, top = 200, width = 500, height = 330;
    std::vector<uint32_t> px = region(left, top, width, height);
    // The scan indexes px as full rows of width pixels, so a grab of another size is refused here.
    if (px.size() != (size_t)width * height)
        return false;
    // The tint is laid over the ground's texture: red well above green and blue, with specks.
    auto red = [&](int x, int y) {
        uint32_t p = px[(size_t)y * width + x];
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 80 && r > g + 50 && r > b + 50;
    };
    // Samples 10 rows of 17 points, 170 in all, and asks for 85 percent: 145 red points pass, 144
    // do not. The slack allows for the texture's specks.
    auto redBelowRight = [&](int x, int y) {
        int n = 0, all = 0;
        for (int dy = 15; dy < 45; dy += 3)
            for (int dx = 15; dx < 65; dx += 3)
                n += red(x + dx, y + dy), all++;
        return n * 100 >= all * 85;
    };
    long best = -1;
    // The bounds keep the farthest sample inside the grab: x ends at 432, and 432 + 63 = 495 is
    // below 500; y ends at 282, and 282 + 42 = 324 is below 330.
    for (int y = 0; y + 45 < height; y += 3)
        for (int x = 0; x + 65 < width; x += 3) {
            if (!red(x + 15, y + 15) || !redBelowRight(x, y))
                continue;
            // Squared distance to 410, 380 in the window: x = 110, y = 180 in the grab gives 0. On
            // a tie the earlier hit stays, and without a hit unitX and unitY keep their values.
            long d = (long)(x + left - 410) * (x + left - 410) + (long)(y + top - 380) * (y + top - 380);
            if (best < 0 || d < best)
                best = d, unitX = x + left, unitY = y + top;
        }
    return best >= 0;
}

// Reads the patch below and right of the pointer's place that freeUnit tested, so the view must
// not have moved since. More than 750 of its 1500 pixels must be blue; the low limit on red keeps
// the selection's purple out.
bool ysrvBuilder::leasedBlue()
{
    size_t blue = 0;
    std::vector<uint32_t> px = region(unitX + 15, unitY + 15, 50, 30);
    for (uint32_t p : px)
        if ((p & 0xFF) > 90 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60)
            blue++;
    return !px.empty() && blue * 2 > px.size();
}

bool ysrvBuilder::managerShown()
{
    size_t blue = 0;
    std::vector<uint32_t> px = region(BM_X + 4, BM_Y + 6, 150, 12);
    for (uint32_t p : px)
        blue += (p & 0xFF) > 120 && ((p >> 16) & 0xFF) < 80;
    return !px.empty() && blue * 2 > px.size();
}

// Lets the panel settle even when the click changed nothing, so the next step meets a quiet panel
// either way.
bool ysrvBuilder::panelTakes(int wx, int wy)
{
    std::vector<uint32_t> before = region(BM_X, BM_Y, 260, 330);
    click(wx, wy);
    bool changed = u.x.waitChange(ox + BM_X, oy + BM_Y, 260, 330, before, 10);
    std::vector<std::vector<uint32_t>> pictures;
    yeSettle(u.x, yeRect{ox + BM_X, oy + BM_Y, 260, 330}, &pictures, STEP_S);
    return changed;
}

bool ysrvBuilder::panelClick(int wx, int wy)
{
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; attempt++)
        taken = panelTakes(wx, wy);
    return taken;
}

::testing::AssertionResult ysrvBuilder::buildSign(const std::string &url)
{
    if (!changes(BM_X, BM_Y, 260, 60,
                 [&] {
                     u.x.focus(u.top);
                     u.x.key("Return");
                 },
                 STEP_S) ||
        !yeWaitFor([&] { return managerShown(); }, 3 * STEP_S))
        return ::testing::AssertionFailure() << "the Build Manager did not show";
    u.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    if (!yeBuildPlaceFromGallery(u.x, u.top, ox, oy, STEP_S))
        return ::testing::AssertionFailure() << "no object placed";
    // The gallery's picture has loaded once less than half of this area is dialog grey; the logo
    // click below lands in its middle (130 + 50, 52 + 35).
    if (!yeWaitFor([&] { return yeFractionOf(region(BM_X + 130, BM_Y + 52, 100, 70), 0xD4D0C8, 6) < 0.5; },
                   STEP_S))
        return ::testing::AssertionFailure() << "the image gallery shows no picture";
    // The panel shows nothing new for the logo's click (a wait for a change waited out its whole
    // bound): it is only let settle. Publish below is enabled once the sign has its logo.
    click(BM_X + 180, BM_Y + 87);
    std::vector<std::vector<uint32_t>> logoPictures;
    yeSettle(u.x, yeRect{ox + BM_X, oy + BM_Y, 260, 330}, &logoPictures, STEP_S);
    // Typed text goes to the field clicked last, so each click must come before its text. The last
    // click takes the keys from the description back to the link field.
    panelClick(BM_X + 80, BM_Y + 228);
    u.x.type(url);
    panelClick(BM_X + 119, BM_Y + 263);
    u.x.type("Ann's site");
    panelClick(BM_X + 80, BM_Y + 228);
    if (!yeWaitFor([&] { return enabledLabel(BM_X + 190, BM_Y + 304, 38, 10); }, STEP_S))
        return ::testing::AssertionFailure() << "Publish was not enabled";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ysrvBuilder::publish()
{
    // Log text from before this call is skipped, so an earlier publish is not taken for this one.
    size_t before = u.c.log().size();
    auto begun = [&] { return u.c.log().find("ycPublishSite called for site", before) != std::string::npos; };
    for (int attempt = 0; attempt < 3 && !begun(); attempt++) {
        // The watched area ends at x = 539, left of the Build Manager at 557, so the panel's own
        // redrawing does not pass for the dialog.
        if (!changes(279, 140, 260, 200, [&] { click(BM_X + 209, BM_Y + 310); }, 20))
            continue;
        u.x.waitSteady(ox + 279, oy + 140, 260, 200, STEP_S);
        u.x.focus(u.top);
        u.x.key("Return");
        yeWaitFor(begun, 15);
    }
    if (!begun())
        return ::testing::AssertionFailure() << "publishing did not begin";
    return ::testing::AssertionSuccess();
}

// With from at 0 an earlier publish in the same log counts too; pass the log's size from before a
// second one.
bool ysrvBuilder::published(size_t from)
{
    return u.c.log().find("ycPublishSite:s_Publish Publish Complete", from) != std::string::npos;
}

std::string ysrvKeptSite(ysrvUser &u)
{
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty walk instead of an exception.
    for (const auto &e : fs::recursive_directory_iterator(u.world.data, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == 13 && n.compare(9, 4, ".yai") == 0 && e.path().parent_path().filename() == "updates") {
            std::string log = u.c.log();
            size_t named = log.find(n);
            // The file's presence is not enough: the log must name it and, after that, report the
            // processing's end.
            if (named != std::string::npos && log.find("yudProcess: returning 1", named) != std::string::npos)
                return e.path().string();
        }
    }
    return "";
}
