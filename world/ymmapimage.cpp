// Map images from the light maps of the scene's tract grid, through the image library adapter.
#include "world/ymmapimage.h"

#include <cstdlib>

#include "engine/content/ygterrainquery.h"
#include "runtime/ylog.h"
#include "world/ymscene.h"

// Builds a map by warping the scene from sector to sector and pasting a scaled picture of each
// into one image. ymSceneGetMapImage warps and places; GetMapFrameImg reads the tract grid as it
// stands after the warp and takes it through conversion, flip, crop and scale. Each of these steps
// makes a new picture and the one before is destroyed, so a failure leaves nothing behind and
// gives null. The scene stays at the last sector visited.
int ymMapImageFailStep;

// A refused step skips its real call and yields null, so it takes the same way out as a real
// failure.
static bool s_Refused(int step)
{
    return ymMapImageFailStep == step;
}

// Destroys the picture and gives null after the step's line.
static plImage_t *s_Fail(const char *what, plImage_t *made)
{
    ylLogWrite(1, "GetMapFrameImg: %s\n", what);
    plImageDestroy(made);
    return nullptr;
}

plImage_t *GetMapFrameImg(ygObject_t *scene, int cell)
{
    ymScene_t *s = ymSceneOf(scene);
    if (!s || !s->grid)
        return nullptr;
    const int side = YM_SECTOR_PICTURE;
    const size_t bytes = (size_t)side * side * 3;
    // Three bytes a pixel: 1024 x 1024 x 3 is 3145728 bytes, zeroed so that parts the grid leaves
    // unwritten are black.
    uint8_t *buffer = s_Refused(1) ? nullptr : (uint8_t *)calloc(bytes, 1);
    if (!buffer)
        return s_Fail("failed to create img buffer", nullptr);
    ygTractGridGetMapImage(s->grid, buffer);
    plImage_t *raw = s_Refused(2) ? nullptr : plImageReadRaw(buffer, bytes, side, side, 3, nullptr);
    // Freed before the test so that success and failure both release it.
    free(buffer);
    if (!raw)
        return s_Fail("failed to convert blob", nullptr);
    // The grid's rows run south to north; a picture's run from the top.
    plImage_t *flipped = s_Refused(3) ? nullptr : plImageFlip(raw);
    plImageDestroy(raw);
    if (!flipped)
        return s_Fail("failed to flip image", nullptr);
    // A picture of the right size skips the crop; refusing step 4 forces the way in, since the
    // size alone would not reach it.
    if (s_Refused(4) || plImageWidth(flipped) != side || plImageHeight(flipped) != side) {
        plImage_t *cropped = s_Refused(4) ? nullptr : plImageCrop(flipped, 0, 0, side, side);
        plImageDestroy(flipped);
        if (!cropped)
            return s_Fail("failed to crop image", nullptr);
        flipped = cropped;
    }
    plImage_t *scaled = s_Refused(5) ? nullptr : plImageScale(flipped, cell, cell);
    plImageDestroy(flipped);
    if (!scaled)
        return s_Fail("failed to scale image", nullptr);
    return scaled;
}

plImage_t *ymSceneGetMapImage(ygObject_t *scene, int yEnd, int yStart, int xStart, int size)
{
    // n is 0 for a side below one sector, and the cell would divide by it.
    const int n = (yEnd - yStart) / YM_SECTOR_SIDE;
    // The division drops a part sector: a side of 40000 gives n = 2.
    if (n <= 0) {
        ylLogWrite(1, "ymSceneGetMapImage: the area's side %d is below one sector\n", yEnd - yStart);
        return nullptr;
    }
    plImage_t *map = plImageCreate(size, size);
    if (!map) {
        ylLogWrite(1, "ygSceneGraphCreateMap: failed to create image\n");
        return nullptr;
    }
    // Whole pixels: size 500 with n = 8 gives 62, and 4 pixels stay unfilled.
    const int cell = size / n;
    for (int i = 0; i < n; i++) {
        const int r = n - 1 - i;   // north at the top
        // The warp goes to the sector's centre. With n = 8 the top row has r = 7, so y is yStart +
        // 114688 + 8192.
        const float y = (float)yStart + (float)YM_SECTOR_SIDE * (float)r + YM_SECTOR_SIDE / 2;
        for (int c = 0; c < n; c++) {
            const float x = (float)xStart + (float)YM_SECTOR_SIDE * (float)c + YM_SECTOR_SIDE / 2;
            ymSceneWarp(scene, x, y);
            plImage_t *sector = GetMapFrameImg(scene, cell);
            // One failed sector gives up the whole map, and the pictures made so far are
            // destroyed.
            if (!sector || plImageComposite(map, sector, c * cell, i * cell) != 0) {
                ylLogWrite(1, "ymSceneGetMapImage: failed to build map\n");
                plImageDestroy(sector);
                plImageDestroy(map);
                return nullptr;
            }
            plImageDestroy(sector);
        }
    }
    return map;
}
