// Stand-ins for the services of client modules that are not in the program yet. Each module that
// lands deletes its stand-ins here and takes their place in the tables of ycmain.cpp.
#pragma once

#include "client/ycweblib.h"
#include "world/ygobject.h"

// The avatar layer's popup menu of a friend's or chat member's avatar: nonzero when the actor was
// one and its menu opened.
int ycAvatarPopupMenu(ygObject_t *actor, int x, int y);
// The avatar selection's pick: nonzero when the actor was one of its avatars.
int ycAvatarSelectPick(ygObject_t *actor);
// The landmark popup at a screen point with the world position under it (actor may be null).
int yflLandmarkPopupMenu(ygObject_t *actor, int x, int y, float worldX, float worldY);
// Asks the App Server where a URL's site lies; the answer goes to the callback.
int yflLocateURL(const char *url, long value, ycLocateCallback_t callback);
