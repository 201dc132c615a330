// Going to sites and typed URLs: ycUserGoToSite opens a site's page in the page viewer and moves
// the user there (a flight over long distances, a travel over short ones, the page only while a
// chat scene is shown, mail links to the mail launcher); ycUserTypedUrl takes the text of the
// interface bar's URL field, records it and asks where its site lies; ycUserNormalizeUrl turns a
// typed text into a web address.
//
// Call pattern: the pick of a site, the navigation request runner and the community features call
// ycUserGoToSite; the GUI's "url" and "go" actions call ycUserTypedUrl. Main thread only.
#pragma once
#include <string>

#include "engine/ygcamera.h"
#include "gui/ycguiwidget.h"
#include "world/ygobject.h"

// Services around going to a site. A null slot takes the real module: the scene manager's current
// scene (its id and heights), the flight and the travel.
typedef struct {
    int (*sceneId)(void);   // 0 the world scene
    float (*height)(float x, float y, float startZ, int terrainOnly);
    int (*flight)(ygCamera *from, float *target, float standOff, float heading, float pitch);
    int (*travel)(ygCamera *from, const float *target, ygObject_t *site, float standOff, float heading);
} ycGoSiteHooks_t;
void ycGoSiteSetHooks(const ycGoSiteHooks_t *hooks);   // null: the real modules

// Opens the page of url (may be null) and moves the position camera to target (x, y; z is
// replaced by the landing height) with the site object (may be null), stand-off and heading.
void ycUserGoToSite(const char *url, float *target, ygObject_t *site, float standOff, float heading);
// Text typed into the URL field (the field shows the normalised address afterwards).
void ycUserTypedUrl(const char *text, ycGUIWidget_t *urlField);
// The web address of a typed text: one word becomes "http://www.<word>.com" (with a colon only
// ".com" is added), a dotted name gains "http://" unless it has a colon; leading blanks go,
// backslashes become slashes, one trailing slash is dropped. Empty for no word at all.
std::string ycUserNormalizeUrl(const char *text);
