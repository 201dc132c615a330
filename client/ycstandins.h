// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// The avatar layer joins the area room chosen in the find menus when the user arrives.
void ycAvatarSetPendingChat(const char *name, uint32_t number);
// Takes the user to a site (page and movement).
void ycUserGoToSite(const char *url, float x, float y, float z, ygObject_t *site, float standOff, float heading);
// The terrain view's site-labels switch (read by the labels, set by Alt+L and the Preferences).
int ycTerrainGetLabels(void);
void ycTerrainSetLabels(int on);
