// Build mode: fixing where the site stands (a leased property, a saved location or a spot in front
// of the user), bringing the user's view there, waiting until the terrain under it is loaded, then
// opening the Build Manager window and quieting the rest of the client (GUI layers 2 and 3 take no
// input, the friends and chat windows hidden, the third-person view forbidden, left clicks in the
// 3D view routed to the window's view handler). Leaving removes the site's objects, reloads the
// scene around the user and puts back what was hidden.
//
//     ybmBuildManagerInit(1, nullptr, 0, 8000);   // in front of the user
//     ybmBuildManagerInit(1, "myplace", 0, 8000); // a saved location
//     ybmBuildManagerInit(extent, name, code, allowance);   // a leased property
//     ...
//     ycLeaveBuildMode();
//
// The Build Manager window (ybmwindow.h) is opened once the client is quiet and closed before it
// is restored; build mode refuses until the window is installed (the GUI is up). Main thread only.
#pragma once
#include <cstdint>

#include "engine/ygcamera.h"
#include "gui/ycguiwidget.h"

#define YBM_FLIGHT_DISTANCE 11575.296f   // from here on the site is reached by a flight
#define YBM_STANDOFF_PER_UNIT 180.992f
#define YBM_CUSTOM_PREFIX "logos\\local\\"

// Build-mode state besides the site (see ybmsite.h).
typedef struct {
    uint32_t build;          // window open: answered by ycConstructGUIIsActive
    uint32_t leased;         // the site has a location code: the window offers Publish, else Place
    uint32_t initialising;   // the window is being filled
    char siteNumber[16];     // "%03o-%04o-%04o" of the code
    char windowSiteName[64];
    uint32_t savedFriends, savedChat, savedPerspective;
    uint32_t waiting;        // the terrain wait runs
} ybmMode_t;
extern ybmMode_t ybmMode;

// Enters build mode: 0 started (the window opens when the terrain is there), 1 refused (also
// while the Build Manager window is not installed).
int ybmBuildManagerInit(uint32_t extent, const char *name, uint32_t code, int32_t allowance);
// Brings the user towards the site origin (flight, travel, or a jump when no travel can be made).
void ybmApproach(void);
// Takes the origin's terrain height and opens the window, or starts waiting for the terrain.
void ybmStartBuilding(void);
// One tick of the terrain wait (the wait widget's tick listener runs it).
void ybmTerrainWaitTick(void);
int ycConstructGUIStart(int folderCount, const char *siteName, uint32_t code);
int ycConstructGUIInit(int folderCount, const char *siteName, uint32_t code);
// Closes the window and restores the client; nothing unless the window is open.
void ycConstructGUIExit(void);
int ycConstructGUIIsActive(void);
void ycLeaveBuildMode(void);
// Removes every object, stops the terrain wait and reloads the scene around the user.
void ybmLeave(void);
// Forgets the terrain wait widget when the GUI goes (the GUI frees it).
void ybmModeDestroy(void);
