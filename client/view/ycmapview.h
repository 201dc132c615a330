// Map view: a dialog at the top-right corner of the 3D view that shows where the user is at three
// zoom levels (1 the whole inhabited world, 2 the region around the user, 3 the sector around the
// user). A spot marks the user's place and heading; points of interest read from "map\pois.txt"
// are buttons on the map; a click on the map or on a point of interest travels there (flies when
// it lies farther than the flight distance), and resting the pointer on the map names the area.
//
// Maps: level 1 "map\plat.jpg", level 2 "map\region<plat><y><x>.jpg" (else "map\noregion.jpg"),
// level 3 a picture of the sector rendered by the map scene once and kept as the GUI image
// "sector<plat><ry><rx><sy><sx>".
//
// "map\pois.txt" holds one point a line, "LEVEL|tooltip|image|x|y|z": LEVEL is WORLD, REGION or
// SECTOR; the tooltip and image name are at most 63 characters and the level word 31, and a line
// with a longer field is dropped (and logged). A REGION point shows at the region level while the
// user is in its region, a SECTOR point at the sector level while in its sector.
//
// Call pattern: the interface bar's map action and the
// world-scene switch call ycMapViewIsShown and ycMapViewShow. The view is built on its first
// showing. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "gui/ycguiwidget.h"
#include "world/ymlocid.h"

// 1 when the view exists and is shown.
int ycMapViewIsShown(void);
// Builds the view on first use; shows or hides it. Showing starts at level 1.
void ycMapViewShow(int show);
// Image, title, point buttons and layout for the zoom level and the user's place.
void ycMapUpdateMapView(void);

// ---- for the program's tests ----
typedef struct {
    uint32_t level;     // 1 world, 2 region, 3 sector
    char key[8];        // area key: seven digits
    char tooltip[64];
    char image[64];
    float x, y, z;
} ycPOI_t;

// Parses one line of the points file into the record: 1, or 0 (logged) for a line to drop.
int ycMapParsePOI(const char *line, ycPOI_t *poi);
// Reads "map\pois.txt" again; the number of points kept.
int ycMapLoadPOIs(void);
int ycMapPOICount(void);
// The area key of a location id (plat, region y, x, sector y, x, tract y, x).
std::string ycMapAreaKey(ymLocationId_t id);

int ycMapViewGetZoom(void);
void ycMapViewSetZoom(int level);
// World point to map pixel at the current level for the picture's size, and back (0 without a
// world point: the pixel lies off the picture).
void ycMapWorldToPixel(float x, float y, int *px, int *py);
int ycMapPixelToWorld(int px, int py, float *x, float *y);
// Goes to the world point as a click does (travel or flight); 1 when a movement started.
int ycMapGoTo(float x, float y, int isClick);
// The widgets (null before the view is built).
ycGUIWidget_t *ycMapViewDialog(void);
ycGUIWidget_t *ycMapViewPicture(void);
ycGUIWidget_t *ycMapViewZoomIn(void);
ycGUIWidget_t *ycMapViewZoomOut(void);
ycGUIWidget_t *ycMapViewSpot(void);
ycGUIWidget_t *ycMapViewTooltip(void);
// The point buttons now on the map, in order.
int ycMapViewButtonCount(void);
// Region and sector pictures the view keeps (at most 8 while open, none once closed).
int ycMapViewAreaImageCount(void);
ycGUIWidget_t *ycMapViewButton(int index);
// The name of the picture's current image ("" without one).
const char *ycMapViewImageName(void);
// Destroys the view and forgets the points (tests; the GUI's shutdown frees the widgets itself).
void ycMapViewReset(void);
