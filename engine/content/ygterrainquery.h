// Read-only services over a tract grid: ground height and water level at a world point, the
// terrain point under a screen pixel or along a segment, and the map image of the light maps.
#pragma once
#include <cstdint>

#include "engine/content/ygtract.h"
#include "engine/y3dcamera.h"

// Bilinear ground height; 0.0 outside the grid or over an empty slot.
float ygTractGridGetHeight(const ygTractGrid_t *grid, float x, float y);
// Water level of the tile under the point; -5000.0 outside the grid or over an empty slot.
float ygTractGridGetWaterLevel(const ygTractGrid_t *grid, float x, float y);
// 1 and the terrain point under the pixel with its distance from the camera; 0 (outputs kept)
// when the view ray meets no terrain.
int ygTractGridPick(const ygTractGrid_t *grid, const Y3DCAMERA *camera, int32_t screenX, int32_t screenY, float *outX,
                    float *outY, float *outZ, float *outDistance);
// 1 and the first terrain point on the ray from `from` toward `to` (looking up to twice the
// segment's length), with its distance from `from`; 0 otherwise.
int ygTractGridIntersectSegment(const ygTractGrid_t *grid, float fromX, float fromY, float fromZ, float toX, float toY,
                                float toZ, float *outX, float *outY, float *outZ, float *outDistance);
// Copies every loaded light map into a 1024 x 1024 RGB image (row 0 at the grid's minimum y).
// 0 when the grid is null or no grid exists.
int ygTractGridGetMapImage(const ygTractGrid_t *grid, uint8_t *image);
