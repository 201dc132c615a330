// The lease, build and publish steps the journeys against the loopback servers share: the start
// tract and its eastern neighbour leasable at once, the chat window kept off the main window, and a
// member's whole way from the Lease menu to a published sign. Places in the main window (819 x 614)
// are window-relative.
//
//     yeServers servers(std::string(members) + yeStartTracts());
//     yeUser a(servers, "ann", "annpw");
//     yeChatInTheCorner(a);                        // before the client starts
//     ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001));
//     yeLeaseBuildAndPublish(servers, a, servers.set.page->url("/index.html"));
//     if (HasFatalFailure())
//         return;
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int YE_BM_X = 557, YE_BM_Y = 277;

// The tract the client starts in (the default start position), as the App Server codes it.
uint32_t yeStartTract(void);
// The fixture lines of the start tract and its eastern neighbour, both leasing instantly.
std::string yeStartTracts(void);

// The chat window shows itself when the client enters its area's room: kept in the screen's
// bottom-right corner, off the main window, where the Build Manager stands. Before the start.
void yeChatInTheCorner(yeUser &u);

// A leasing member, logged in, leases a unit ahead of the start, places the sign there, gives it a
// logo, a link (url) and a description, and publishes it; returns once the App Server holds the
// site update. Its steps fail the test where they fail (check HasFatalFailure() after it).
void yeLeaseBuildAndPublish(yeServers &servers, yeUser &a, const std::string &url);

// The site file an update brought into the user's program folder (its updates), "" when none yet.
std::string yeSiteFile(yeUser &u);
// The site file is there and the update that named it was processed to its end (the file is
// written part way through its update; the site's address and description follow).
bool yeSiteKept(yeUser &u);

// The untitled property dialog ("Build on My Property...") in the middle of the window, its Build
// button at its bottom-right, its rows 12 high from y 185.
const int YE_PD_X = 279, YE_PD_Y = 140, YE_PD_W = 260, YE_PD_H = 200, YE_PD_BUILD_X = 517, YE_PD_BUILD_Y = 273,
          YE_PD_ROW_Y = 185;

// The Build Manager's Move, Rotate and Remove buttons are enabled (their icons dark, not grey): an
// object is placed and selected. The main window's top-left is at ox, oy on the display.
bool yeBuildSelectionOn(yeDisplay &x, int ox, int oy);
// Places the object gallery's model with a double click, made again (up to four times) only while
// nothing was placed: no selection and no more of the resources meter used than before. On a loaded
// machine a placed object can take long to show selected, and a double click made again then
// placed a second one (the meter and a published site show both). True once the placed object
// shows selected, within seconds.
bool yeBuildPlaceFromGallery(yeDisplay &x, yeWindow_t top, int ox, int oy, int seconds);

// The rightmost column with ink in a grab of w columns; -1 for none.
int yeRightmostInk(const std::vector<uint32_t> &px, int w);
// The Build Manager's blue title band shows.
bool yeManagerShown(yeUser &u);
// Lease > "Build on My Property...": made again until the App Server is asked for the list, then
// the dialog is waited for.
::testing::AssertionResult yeOpenPropertyList(yeUser &a, ypAppServer &app);
// The dialog's row at index (0-based) chosen, then Build, until the dialog goes.
::testing::AssertionResult yeBuildOnRow(yeUser &a, int row);
