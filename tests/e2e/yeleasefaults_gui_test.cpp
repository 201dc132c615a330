// Leasing and building in the running client where they went wrong for users: an App Server that
// leaves the unit check or the lease unanswered ends the Leasing Manager's processing page on the
// connection-lost page within the bound, which Escape or Exit Leasing leaves; the lease agreement
// scrolls and breaks its lines where its file does; a property far from the user, chosen in Lease >
// "Build on My Property...", opens the Build Manager once the user has flown there, and the list
// marks a published property so. Places in the main window (819 x 614 on a 1024 x 768 screen) are
// window-relative: the Lease menu button, the wizard pages at the 3D view's top-left, the property
// dialog in the window's middle, the Build Manager in the 3D view's bottom-right corner.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "building/leasing/ylmgr.h"
#include "tests/e2e/yejourney.h"
#include "tests/e2e/yesteps_build.h"
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

bool dark(uint32_t p, uint32_t below)
{
    return ((p >> 16) & 0xFF) < below && ((p >> 8) & 0xFF) < below && (p & 0xFF) < below;
}

const int STEP_S = YE_STEP_S;
// A flight climbs, waits in the clouds and descends, a step per drawn frame: slow on a loaded
// machine.
const int FLIGHT_S = 240;

// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = YE_BM_X, BM_Y = YE_BM_Y;
// The property dialog's left edge and its first row.
const int DX = YE_PD_X, ROW_Y = YE_PD_ROW_Y;

// ---- the Leasing Manager ----

// Ann is a leasing member; the start tract and its eastern neighbour lease instantly.
std::string leaseFixture(void)
{
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n") +
           yeStartTracts();
}

// The Leasing Manager from the Lease menu, the land around loaded, a free unit ahead clicked and
// its price page shown. A menu can close between two pointer moves on a loaded machine: the
// choice is made again until the legend shows.
::testing::AssertionResult toPricePage(yeUser &a, ypAppServer &app)
{
    int ox, oy;
    if (!a.origin(&ox, &oy))
        return ::testing::AssertionFailure() << "no main window";
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        a.x.key("Escape");
        if (!a.changes(243, 60, 120, 40, [&] { a.click(203, 52); }, 10))
            continue;
        started = a.changes(3, 530, 180, 24, [&] { a.click(300, 53); }, 10);
    }
    if (!started)
        return ::testing::AssertionFailure() << "the Leasing Manager did not start";
    // The camera rises above the land (a step per frame), then the session asks for the nine
    // tracts around.
    if (!a.c.waitWhileWorking([&] { return app.framesOf(109).size() >= 9; }, STEP_S))
        return ::testing::AssertionFailure() << "no land requests";
    const int unitX = 410, unitY = 380;
    bool priced = false;
    for (int attempt = 0; attempt < 4 && !priced; attempt++) {
        std::vector<uint32_t> unmarked = a.region(unitX - 40, unitY - 40, 120, 100);
        a.x.moveTo(ox + unitX - 10, oy + unitY);
        a.x.moveTo(ox + unitX, oy + unitY);
        a.x.waitChange(ox + unitX - 40, oy + unitY - 40, 120, 100, unmarked, 5);
        a.click(unitX, unitY);
        priced = app.waitFor(111, 1, ytBoundMs(15000));
    }
    if (!priced)
        return ::testing::AssertionFailure() << "no price asked for";
    // The price page's Next is enabled (its label black) once the price is in.
    auto nextEnabled = [&] {
        int ink = 0;
        for (uint32_t p : a.region(233, 249, 30, 10))
            ink += dark(p, 60);
        return ink >= 8;
    };
    if (!yeWaitFor(nextEnabled, STEP_S))
        return ::testing::AssertionFailure() << "the price page's Next was not enabled";
    return ::testing::AssertionSuccess();
}

// The agreement's text on its page, and its scroll bar's down arrow.
const int AGREEMENT_X = 11, AGREEMENT_Y = 109, AGREEMENT_W = 230, AGREEMENT_H = 108;
const int AGREEMENT_DOWN_X = 258, AGREEMENT_DOWN_Y = 212;

// The connection-lost page's "Exit Leasing", in the window's middle.
const int EXIT_X = 520, EXIT_Y = 243;

// A page at the 3D view's top-left steps on with Enter (its OK button), after the text typed.
bool pageOn(yeUser &a, const char *text)
{
    return a.changes(3, 72, 270, 200,
                     [&] {
                         a.x.focus(a.top);
                         if (text)
                             a.x.type(text);
                         a.x.key("Return");
                     },
                     STEP_S);
}

// The held request and how the user leaves the connection-lost page.
struct Held {
    int request;
    bool escape;   // Escape, else a click on Exit Leasing
};

class LeaseFaultsHeld : public ::testing::TestWithParam<Held>
{
};

// The agreement page: its text is read from the world's "LeaseAgreement.txt" (one paragraph a
// line, wrapped to the page's width), longer than the page shows; it scrolls to its last clause.
// Then Accept, the current membership, the security password; the App Server leaves one request
// unanswered, and the processing page gives way to the connection-lost page within the bound.
TEST_P(LeaseFaultsHeld, TheProcessingPageEndsOnTheConnectionLostPageAndTheUserLeaves)
{
    const Held h = GetParam();
    yeServers servers(leaseFixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    app.noReply(h.request);
    yeUser a(servers, "ann", "annpw");
    yeChatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));
    ASSERT_TRUE(toPricePage(a, app));
    EXPECT_TRUE(pageOn(a, nullptr));          // price -> name
    EXPECT_TRUE(pageOn(a, "Ann's Place"));    // name -> agreement
    a.x.waitSteady(ox + 3, oy + 72, 270, 200, STEP_S);
    yeKeepScreenshot(a.x, "1-agreement");
    // Its scroll bar's down arrow moves the text up a line a click, down to the last clause.
    std::vector<uint32_t> top = a.region(AGREEMENT_X, AGREEMENT_Y, AGREEMENT_W, AGREEMENT_H);
    EXPECT_GT(yeInk(top), 200) << "no agreement text";
    bool scrolled = false;
    for (int i = 0; i < 8; i++) {
        std::vector<uint32_t> before = a.region(AGREEMENT_X, AGREEMENT_Y, AGREEMENT_W, AGREEMENT_H);
        a.click(AGREEMENT_DOWN_X, AGREEMENT_DOWN_Y);
        scrolled = a.x.waitChange(ox + AGREEMENT_X, oy + AGREEMENT_Y, AGREEMENT_W, AGREEMENT_H, before, 10) || scrolled;
    }
    a.x.waitSteady(ox + 3, oy + 72, 270, 200, STEP_S);
    yeKeepScreenshot(a.x, "1-agreement-scrolled");
    EXPECT_TRUE(scrolled) << "the agreement did not scroll";
    EXPECT_NE(a.region(AGREEMENT_X, AGREEMENT_Y, AGREEMENT_W, AGREEMENT_H), top);
    EXPECT_TRUE(pageOn(a, nullptr));          // Accept -> membership
    EXPECT_TRUE(pageOn(a, nullptr));          // current membership -> security
    a.x.focus(a.top);
    a.x.type("annsec");
    a.x.key("Return");
    ASSERT_TRUE(app.waitFor(h.request, 1, ytBoundMs(60000))) << "no request " << h.request;
    yeKeepScreenshot(a.x, "2-processing");
    // Within the bound (and a step for a loaded machine) the wait is given up.
    bool gaveUp = a.c.waitLog("no answer from the App Server", YLM_REPLY_WAIT_MS / 1000 + STEP_S);
    a.x.waitSteady(ox, oy, 819, 614, STEP_S);
    yeKeepScreenshot(a.x, "3-connection-lost");
    ASSERT_TRUE(gaveUp) << "the processing page waited on";
    EXPECT_TRUE(app.framesOf(h.request == 120 ? 113 : 120).size() == (h.request == 120 ? 0u : 1u));

    // The user leaves: the legend goes from the view's bottom-left, and the Lease menu opens again.
    std::vector<uint32_t> legend = a.region(3, 530, 180, 24);
    if (h.escape) {
        a.x.focus(a.top);
        a.x.key("Escape");
    } else {
        a.click(EXIT_X, EXIT_Y);
    }
    EXPECT_TRUE(yeWaitFor([&] { return a.region(3, 530, 180, 24) != legend; }, STEP_S)) << "the legend stayed";
    a.x.waitSteady(ox, oy, 819, 614, STEP_S);
    yeKeepScreenshot(a.x, "4-left");
    EXPECT_TRUE(yeWaitFor(
        [&] {
            a.x.key("Escape");
            return a.changes(243, 60, 120, 40, [&] { a.click(203, 52); }, 10);
        },
        STEP_S))
        << "the Lease menu did not open";
    a.x.key("Escape");
}

INSTANTIATE_TEST_SUITE_P(LeaseFaults, LeaseFaultsHeld,
                         ::testing::Values(Held{120, true}, Held{113, false}),
                         [](const ::testing::TestParamInfo<Held> &i) {
                             return std::string(i.param.request == 120 ? "UnitCheck" : "Lease") +
                                    (i.param.escape ? "HeldThenEscape" : "HeldThenExitLeasing");
                         });

// ---- Build on My Property ----

// A property 20000 units from the start plaza in both directions: another sector, reached by a
// flight.
const double FAR_X = 1037792.0 + 100, FAR_Y = 1037792.0 + 100;


// Ann, a leasing member, holds a property far away (Garden) and a published one (Kiosk), listed
// in that order.
std::string farFixture(void)
{
    uint32_t garden = ymLocationIdFromXY((uint32_t)(FAR_X / 4), (uint32_t)(FAR_Y / 4));
    uint32_t kiosk = ymLocationIdFromXY((uint32_t)((FAR_X + 600) / 4), (uint32_t)(FAR_Y / 4));
    char props[200];
    snprintf(props, sizeof props, "property Ann 0x%08x 1 0 Garden\nproperty Ann 0x%08x 1 16 Kiosk\n", garden, kiosk);
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n") +
           props;
}

TEST(LeaseFaults, BuildOnAFarPropertyOpensTheBuildManagerAndThePublishedOneIsMarked)
{
    yeServers servers(farFixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    yeUser a(servers, "ann", "annpw");
    yeChatInTheCorner(a);
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));

    ASSERT_TRUE(yeOpenPropertyList(a, app)) << a.c.log();
    yeKeepScreenshot(a.x, "1-properties");
    // "Kiosk (published)" reaches well past "Garden", which is longer than "Kiosk" alone.
    int garden = yeRightmostInk(a.region(DX + 4, ROW_Y, 200, 12), 200);
    int kiosk = yeRightmostInk(a.region(DX + 4, ROW_Y + 12, 200, 12), 200);
    EXPECT_GT(garden, 20) << "no Garden";
    EXPECT_GT(kiosk, garden + 30) << "Kiosk is not marked (published)";

    // Garden, then Build: the user flies there and the Build Manager opens.
    ASSERT_TRUE(yeBuildOnRow(a, 0)) << a.c.log();
    // The user comes to rest by the property, and the Build Manager stands open there.
    auto byTheProperty = [&] {
        std::vector<yeRest> rests = yeRests(a.c.log());
        return !rests.empty() && std::hypot(rests.back().x - FAR_X, rests.back().y - FAR_Y) < 1500;
    };
    bool arrived = a.c.waitWhileWorking(byTheProperty, FLIGHT_S);
    yeKeepScreenshot(a.x, "2-arrived");
    ASSERT_TRUE(arrived) << "the user did not arrive at the property";
    bool opened = a.c.waitWhileWorking([&] { return yeManagerShown(a); }, STEP_S);
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "3-building");
    ASSERT_TRUE(opened) << "the Build Manager did not open";
}

} // namespace
