// Map images: pictures of the terrain as the tract generation lit it, one 1024 x 1024 light-map
// picture per sector (16384 units), scaled to a cell and laid out north up. The scene is one made
// for the purpose: it holds the world's terrain with the clamp-grid flag clear and no tract-load
// callback, so its warps generate terrain and load nothing; its grid ends on the last sector drawn.
//
//     plImage_t *map = ymSceneGetMapImage(mapScene, y0 + 131072, y0, x0, 512);   // 8 x 8 sectors
//     ...                                        // read it through platform/image
//     plImageDestroy(map);
//
// Main thread only. A region of 8 x 8 sectors generates 4096 tracts and takes its time.
#pragma once
#include "platform/image/plimage.h"
#include "world/ygobject.h"

#define YM_SECTOR_SIDE 16384
#define YM_SECTOR_PICTURE 1024

// A size x size RGB picture of the square from (xStart, yStart) to yEnd on each side, the sectors
// with the highest y in the top row; each sector gets size / n pixels (n sectors a side), so a size
// that n does not divide leaves a black strip at the right and bottom. Null, with a level-1 line,
// when a picture cannot be made or the side is below one sector.
plImage_t *ymSceneGetMapImage(ygObject_t *scene, int yEnd, int yStart, int xStart, int size);
// The sector under the scene's tract grid as a cell x cell picture; null for anything but a scene
// with a grid (without a log line) or when a step fails (with one).
plImage_t *GetMapFrameImg(ygObject_t *scene, int cell);

// For tests: the step of GetMapFrameImg that fails as if refused (1 buffer, 2 conversion, 3 flip,
// 4 crop, 5 scale), 0 for none. Stays set until cleared.
extern int ymMapImageFailStep;
