// Map generation: the images the map view shows, made from the running world. The plat map is a
// shaded picture of the whole default terrain; a region map is the top-down picture of one region
// of 8 x 8 sectors rendered by the map scene "Scene(map)"; all region maps cover the 8 x 8 regions
// of the inhabited square. Region maps go under "updates\map", where the file layer finds them
// before the packed maps.
//
// Regions are addressed by plat (0 at the low corner, 1 shifted by one plat in x, 2 in y, 3 in
// both), column (y index 0..7) and row (x index 0..7).
//
// Call pattern: the console commands call ycMakePlatMap, ycMakeRegionMap and ycMakeAllRegionMaps;
// the map view shares the map scene (ycMapScene). Main thread only.
#pragma once
#include <string>

#include "gui/ycguiwidget.h"
#include "platform/image/plimage.h"
#include "world/ygobject.h"

// Writes the shaded 2048 x 2048 map of the default terrain "scene\terr_default" under the name
// (format by its extension). 1 written; 0 without the terrain or when it cannot be written.
int ycMakePlatMap(const char *fileName);
// Renders and writes one region map; with a console, progress and result lines go to it. 1
// written, 0 failed.
int ycMakeRegionMap(int plat, int column, int row, int pixelWidth, ycGUIWidget_t *console);
// All 64 region maps of the inhabited square, a dispatcher step after each. The number written.
int ycMakeAllRegionMaps(int pixelWidth, ycGUIWidget_t *console);

// The power of two nearest the width (the larger on a tie), within 16..2048.
int ycMapSideForWidth(int pixelWidth);
// "updates\map\region<P><c><r>.jpg" for the region, its indices moved into the neighbouring plat
// when they lie outside 0..7.
std::string ycRegionMapFileName(int plat, int column, int row);

// The map scene "Scene(map)" (made once, kept by the object cache), given the current scene's
// terrain at the world origin with the grid clamp off; null when the current scene has no
// terrain or the map scene cannot be made.
ygObject_t *ycMapScene(void);
// Writes a picture under a name below the program folder through a temp file, creating the
// folders. 1, or 0.
int ycMapWriteImage(const plImage_t *image, const char *fileName);
