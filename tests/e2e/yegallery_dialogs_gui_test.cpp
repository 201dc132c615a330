// Dialogs of the running client looked at on the screen: the update offer's download window shows
// its status line and a labelled Cancel button (and Cancel ends the download quietly); Preferences,
// opened from the Tools menu, shows its page's switches beside the page list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/yphttpserver.h"

namespace
{

// The download window's status line and the inside of its Cancel button, window-relative.
const yeRect STATUS = {10, 10, 300, 18};
const yeRect CANCEL_LABEL = {124, 66, 72, 18};
const int CANCEL_X = 160, CANCEL_Y = 75;

// The ink of a window-relative rectangle of the window at (ox, oy).
int darkPixels(yeDisplay &x, int ox, int oy, const yeRect &r)
{
    return yeInk(x.grab(ox + r.x, oy + r.y, r.w, r.h));
}

TEST(Gallery, UpdateDownloadWindowShowsItsStatusAndALabelledCancel)
{
    ypSilentPort silent;
    ASSERT_NE(silent.port(), 0);
    yeServers servers;
    ASSERT_TRUE(servers.ok());
    servers.set.app->setVersionAnswer(1000, 0, "client", silent.url("/yaro-update.bin"));
    yeUser u(servers, "", "");
    ASSERT_TRUE(u.start());

    // "An update to Yaro is available ..." answered Yes with the button's mnemonic.
    yeWindow_t ask = u.x.waitWindow("Update Available", u.c.pid(), YE_STEP_S);
    ASSERT_NE(ask, 0u);
    ASSERT_TRUE(yeWaitFor([&] { return u.x.viewable(ask); }, YE_STEP_S));
    u.x.focus(ask);
    u.x.chord("Alt_L", "y");

    yeWindow_t dl = u.x.waitWindow("Downloading Update", u.c.pid(), YE_STEP_S);
    ASSERT_NE(dl, 0u);
    int ox = 0, oy = 0, w = 0, h = 0;
    // The status goes from "Contacting Server..." to "Downloading..." once the download is under
    // way; both are text on the status line, and the button says "Cancel".
    ASSERT_TRUE(yeWaitFor(
        [&] {
            return u.x.viewable(dl) && u.x.geometry(dl, &ox, &oy, &w, &h) &&
                   darkPixels(u.x, ox, oy, STATUS) > 40 && darkPixels(u.x, ox, oy, CANCEL_LABEL) > 15;
        },
        YE_STEP_S))
        << "status ink " << darkPixels(u.x, ox, oy, STATUS) << ", Cancel ink " << darkPixels(u.x, ox, oy, CANCEL_LABEL);
    yeKeepScreenshot(u.x, "update_download_window");

    // Cancel: the window goes, no failure box, the client runs on.
    u.x.click(ox + CANCEL_X, oy + CANCEL_Y);
    ASSERT_TRUE(yeWaitFor([&] { return !u.x.viewable(dl); }, YE_STEP_S));
    EXPECT_TRUE(u.c.running());
    EXPECT_EQ(u.x.findWindow("Update Failed", u.c.pid()), 0u);
}

// The Tools menu button and its third item, "Preferences...", in the main window (819 x 614); the
// dialog's page area right of its page list (the dialog is centred, its top at a third of the room).
const int TOOLS_X = 283, TOOLS_Y = 50;
const int PREFERENCES_X = 360, PREFERENCES_Y = 84;
// Two bands of the page area right of the page list: the Travel switches and the Interface ones.
const yeRect TRAVEL_ROWS = {250, 140, 300, 80};
const yeRect INTERFACE_ROWS = {250, 240, 300, 80};

TEST(Gallery, PreferencesShowsItsPageBesideThePageList)
{
    yeServers servers;
    ASSERT_TRUE(servers.ok());
    yeUser u(servers, "", "");
    ASSERT_TRUE(u.start());
    int ox = 0, oy = 0;
    ASSERT_TRUE(u.origin(&ox, &oy));
    // The menu opens once the bar takes clicks: click until it shows (its rows are the menu's grey).
    const yeRect menuRow = {PREFERENCES_X - 30, PREFERENCES_Y - 4, 60, 8};
    const double before = yeFractionOf(u.x.grab(ox + menuRow.x, oy + menuRow.y, menuRow.w, menuRow.h), 0xD4D0C8, 8);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            u.click(TOOLS_X, TOOLS_Y);
            return yeWaitFor(
                [&] {
                    return yeFractionOf(u.x.grab(ox + menuRow.x, oy + menuRow.y, menuRow.w, menuRow.h), 0xD4D0C8, 8) >
                           before + 0.3;
                },
                2);
        },
        YE_STEP_S));
    u.click(PREFERENCES_X, PREFERENCES_Y);
    // The General page's switches, one under the other right of the list (not piled in its corner).
    ASSERT_TRUE(yeWaitFor(
        [&] { return darkPixels(u.x, ox, oy, TRAVEL_ROWS) > 150 && darkPixels(u.x, ox, oy, INTERFACE_ROWS) > 150; },
        YE_STEP_S))
        << "ink " << darkPixels(u.x, ox, oy, TRAVEL_ROWS) << " and " << darkPixels(u.x, ox, oy, INTERFACE_ROWS);
    yeKeepScreenshot(u.x, "preferences");
}

}   // namespace
