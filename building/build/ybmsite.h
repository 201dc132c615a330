// Build site: the one site the user is building, up to N_SITE_ELEMENTS objects placed around a
// site origin, each an actor in the current scene. This module holds the site record (also the
// layout of the site files, see ybmfiles.h), the build box that confines the objects, placement
// (add, remove, move, turn, raise, align, pick), the site-wide link and description, object kinds,
// textures and logos, the table of imported ("new") logos and the resource count.
//
// Operations return 0 for done and 1 for refused or failed unless said otherwise. A free slot and
// an empty name field hold the marker "  " (YBM_EMPTY).
//
//     s_ClearSite(&ybmSite);
//     ybmState.allowance = 8000; origin and box set by build mode (ybmmode.h)
//     ybmAddObject("galleries\\objects\\01\\bdsign.Y3C");
//     ybmMoveSelected(2, 0, 0);
//     ybmApplyImage("galleries\\logos\\01\\yarq.gif", 0);
//
// The Build Manager window drives these calls and reads ybmState for the selection, the texts
// and the resource use. Main thread only.
#pragma once
#include <cstdint>

#include "engine/ygcamera.h"
#include "world/ygobject.h"

#define N_SITE_ELEMENTS 64
#define YBM_EMPTY "  "
#define YBM_NAME_SIZE 128
#define YBM_NEW_LOGOS 63   // entries 0..62 of the new-logo table are ever filled
#define YBM_DEFAULT_ALLOWANCE 8000
#define YBM_DEFAULT_LOGO "galleries\\logos\\01\\yarq.gif"
#define YBM_DEFAULT_LOGO2 "galleries\\logos\\01\\yarq2.gif"
#define YBM_SC_TEXTURE "\\galleries\\textures\\01\\auls01.gif"

// One object slot, fields in file order (see ybmfiles.h).
typedef struct {
    ygObject_t *actor;                     // held by the site while the slot has it, or null
    float position[3];
    float rotation;                        // total turn about z, degrees
    float boxMin[3], boxMax[3];            // the build box it was last moved within
    char objectName[YBM_NAME_SIZE];        // "galleries\objects\NN\<file>", or "  "
    char elementFileName[YBM_NAME_SIZE];   // its file of a saved location, or "  "
    float spare[2];                        // carried through the site files only
    char newLogoName[YBM_NAME_SIZE];       // one entry of the new-logo table, or "  "
    uint32_t newLogoSize;
} ybmSiteElement_t;

typedef struct {
    uint32_t version;   // 1
    ybmSiteElement_t elements[N_SITE_ELEMENTS];
} SiteConstData;

// Site state besides the record.
typedef struct {
    float origin[3];
    uint32_t extent;         // side in units of 256
    uint32_t siteCode;       // location id of a leased property, 0 otherwise
    char locationName[64];   // the saved location being edited, or "  "
    char siteName[256];
    char link[256];
    char description[512];
    float boxMin[3], boxMax[3];
    int selElement;          // 0..63
    int selChild;            // -2 nothing, -1 the element's actor, n the n-th child
    ygObject_t *selActor;    // the highlighted actor (not held)
    int32_t use, allowance;
    char elementFiles[N_SITE_ELEMENTS][YBM_NAME_SIZE];   // element-file-name table of the last save
} ybmSiteState_t;

extern SiteConstData ybmSite;
extern ybmSiteState_t ybmState;

// Reloads the world scene around the user's position camera (nothing without one).
void ybmReloadAroundUser(void);

// ---- the record ----
// Resets the record and the element-file-name table; 1 only without a program folder.
int s_ClearSite(SiteConstData *site);
int ybmUsedCount(void);
int ybmSlotUsed(int i);
// The program folder ("" when there is none) and the sites folder "<program>Updates\Sites\".
const char *ybmProgramFolder(void);

// ---- placement ----
int ybmAddObject(const char *objectName);
int ybmRemoveSelected(void);
int ybmRemoveAll(void);
// Removes element i (no recount).
void ybmRemoveElement(int i);
int ybmMoveSelected(int dx, int dy, int dz);
int ybmRotateSelected(int angle);
int ybmRaiseObjects(void);
int ybmAlignObjects(void);
int ybmPick(int x, int y);
// Saved-location objects that the scene loaded with their tracts: each scene actor tagged
// "<location>_<i>" becomes the actor of used slot i (persistent). With takeTexts its URL becomes the
// site link and its description, cut after the first line break (the location name), the site
// description. The count bound.
int ybmBindLocationObjects(int takeTexts);
// The move rules on element i: offset d (null refuses) in the view frame, turn in degrees, box and
// box rule (0 raise, -1 arrows and turns).
int s_MoveElement(int i, const float *d, float angle, const float *boxMin, const float *boxMax, int boxRule);
int ybmSetLink(const char *text);
int ybmSetDescription(const char *text);
const char *ybmGetLink(void);
const char *ybmGetDescription(void);
// The object name of the selected element, or null.
const char *ybmSelectedObjectName(void);
// Highlights off on every element actor and its children.
void ybmRemoveHighlights(void);
// Switches the highlight off on the selected actor.
void ybmUnhighlightSelected(void);

// ---- kinds, images and resources ----
// 2 logos, 1 textures, 0 nothing, 128 unknown or nothing selected.
int ybmKindOf(const char *objectName);
int ybmSelectedKind(void);
// The selected actor's texture-override name (the "2" form of the default logo given as the plain
// form), or null.
const char *ybmSelectedImage(void);
int ybmApplyImage(const char *path, int newLogo);
int ybmApplyTexture(int element, int child, const char *path, int newLogo);
// Recounts, feeds the meter (2.0 when over) and returns use / allowance.
float ybmUpdateResources(int32_t *use, int32_t *allowance);
// The name a texture map was asked for.
const char *ybmImageName(ygObject_t *map);
// The n-th child of an actor's child list, or null.
ygObject_t *ybmChildAt(ygObject_t *actor, int n);
