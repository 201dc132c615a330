// Home location and home page: the GUI action "home" (travel when home is near, flight when it is
// far, the home page shown on arrival), the home page itself, the start-at-home timer that shows
// the home page once the user is logged in, and storing the Home page's settings
// ("StartHomeLocation", "HomeLoc", "HomePage").
//
// Call pattern: start-up calls ycStartAtHome once; the terrain view calls ycHomeArrived when a movement
// has ended and the stop calls ycHomeClearPending.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/ygcamera.h"

#define YC_HOME_TRAVEL_LIMIT 11575.2958984375f
#define YC_HOME_TIMER_MS 1000u
#define YC_HOME_DOWN_WAIT_MS 16000u

// The GUI action "home".
void ycGoHome(void);
// 0 when a home page was shown, 1 when none is set.
int ycShowHomePage(void);
// A movement has ended: shows the home page when a movement home was under way.
void ycHomeArrived(void);
// Navigation was stopped: no home page on arrival.
void ycHomeClearPending(void);
int ycHomePending(void);
// Starts the 1000 ms timer that shows the home page once logged in (when "StartHomeLocation" is
// "TRUE" in any case): at once off line, after 16 s while the connection is down.
void ycStartAtHome(void);

// The Home page of the Preferences dialog (a ycPrefsPageInit_t).
struct ycPrefsPage;
struct ycGUIWidget;
int ycHomePageInit(struct ycGUIWidget *container, struct ycPrefsPage *page,
                   void (**callback)(struct ycPrefsPage *page, int code));

// Saving the Home page: the start switch, which location button was pressed and the page field.
enum { YC_HOME_KEEP = 0, YC_HOME_SET_CURRENT = 1, YC_HOME_USE_DEFAULT = 2 };
void ycHomeSaveSettings(int startAtHome, int location, const char *homePage);
