// Picking, hover and site labels: what the user points at in the 3D view. A left click on a site's
// object goes to the site (its page and a travel, ycgosite.h) and on bare ground travels to the
// point; a right click reaches the avatar popup and the landmark popup; resting the pointer over an
// object shows its description and address in the HUD with the hand cursor; every update pass puts
// floating name labels on the near sites that show a blank logo. Clicks and hovers on a site are
// reported to the server as usage events with the site's id.
//
// Call pattern: the terrain view hands its clicks, pointer moves and update tail to ycPickClick,
// ycPickTerrainHover and ycUpdateSiteLabels. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "world/ygobject.h"

#define YC_PICK_EVENT_HOVER 12
#define YC_PICK_EVENT_CLICK 13
#define YC_LABEL_MAX_CANDIDATES 128
#define YC_LABEL_REACH 1024.0f

// The terrain view's click: button 1 left, 2 right.
void ycPickClick(int button, int x, int y);
void ycPickTerrainClick(int x, int y);
void ycGoToPickedActor(ygObject_t *object, const float hit[3]);
void ycPickTerrainRightClick(int x, int y);
// x, y < 0: the pointer left the view.
void ycPickTerrainHover(int x, int y);
void ycUpdateSiteLabels(void);
// Forgets the hovered object (an object about to go away must not stay hovered).
void ycPickClearHover(void);
ygObject_t *ycPickHovered(void);
// The console's switch: hovering shows object names instead of descriptions.
void ycPickSetNames(int on);
int ycPickGetNames(void);
// The label widget of a web-site reference goes with the web-site list.
void ycPickLabelDestroy(void *label);

// The short name of a site from its URL ("http://www.name.com/x" gives "name").
std::string ycShortSiteName(const char *url);
// The site id of an object, or 0; a nonzero id is kept in the object.
uint32_t ycGetSiteId(ygObject_t *object);
// Whether a site object's name begins with the prefix (ASCII letters without case): the name of
// the actor's model without its folders, or else the object's own name.
int ycSiteNameBegins(const ygObject_t *object, const char *prefix);
