// Web sites standing in the current scene: the list of solid actors whose model is a site logo
// (model names beginning "ad" or "bd") and that carry a URL, for the site labels and for
// precaching the pages of nearby sites; the attribute table applied to the actors of newly loaded
// tracts (with the site id a logo's node name gives); the compass cardinals kept on the user; and
// two utilities: copying a picture at a power-of-two size, and replacing a heap string.
//
// The scene is the scene manager's current one, seen from the user's position camera. Main thread
// only.
#pragma once
#include <cstdint>

#include "runtime/ylist.h"
#include "runtime/yptrarray.h"
#include "client/view/ycterrain.h"
#include "world/ycscenemgr.h"
#include "world/ygobject.h"

typedef struct {
    char *url;          // the actor's own texts: shared, not owned
    char *actualUrl;
    float x, y, z;      // the actor's position, z raised by half its box's height
    uint32_t labelled;  // the logo carries a blank-logo texture ("??bk.gif")
    void *label;        // the label widget, owned; made by the site labels
} ycWebsiteRef_t;

// The program's wiring: fills the scene manager's web-site list, attribute, cardinal and precache
// hooks with this module's calls. Call before the table is handed to ycSceneMgrSetHooks.
void ycWebSitesInstall(ycSceneMgrHooks_t *sm);
// The scene manager's shutdown as the terrain view ends it: the list is freed before the scenes
// go and the cardinals after.
void ycWebSitesSceneMgrDestroy(void);

void ycUpdateWebsitesInScene(void);
void ycClearWebsitesInScene(void);
// The list (1-based ycWebsiteRef_t), or null when there is none.
ptrArray_t *ycGetWebsitesInScene(void);
// Queues the pages of sites close by, or ahead within the cone of view, for precaching.
void ycPrecacheNearbySites(void);
// Applies the attribute table to the current scene's actors that have not had it yet.
void ycApplySceneAttributes(void);
void ycCreateCardinals(void);
void ycUpdateCardinals(void);
// For tests and shutdown: releases the cardinals actor.
void ycDestroyCardinals(void);

// Copies a picture (BMP, GIF, JPEG or TGA, at most YC_COPY_IMAGE_MAX_SIDE wide and high) to target at
// the largest power-of-two size from 256 down to 2 that fits it; an animation is coalesced and every
// frame zoomed. A picture of that size already is copied as it stands. The target's format follows
// its extension (".gif", ".jpg", ".jpeg"). Without replace an existing target fails. 0, or 1 (logged).
#define YC_COPY_IMAGE_MAX_SIDE 4096
int ycUtilityCopyImage(const char *target, const char *source, int replace);

// Frees *slot and stores a fresh copy of text there (null only frees); returns the new string.
// The copy is exactly as long as the text. When no memory can be had *slot becomes null.
char *ycSetString(char **slot, const char *text);
