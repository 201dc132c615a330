// Camera paths for flights and travels: each generator builds a new cardinal-spline path (kind 3,
// tension 0) of timed points from a start S toward a target T, and the shell samples it for times
// 0 to 1 with ygPathGetPoint. Points with times above 1 only shape the last travelled segment.
//
//     ygPath_t *p = ygGenerateAscentPath(sx, sy, sz, heading, tx, ty, tz, nullptr, 0, 0, nullptr);
//     for (float t = 0; p && t <= 1; t += step)
//         if (const ygPathPoint_t *at = ygPathGetPoint(p, t))
//             moveCamera(at->P_X, at->P_Y, at->P_Z);
//     ygFreePath(p);
//
// Every generator takes the same arguments and reads only a part of them: the start position, the
// current heading in radians (read by none), the target position, the target object, the stand-off
// distance, the final heading in degrees and the scene. Each logs its points at level 4 and gives
// null, with a level-1 line, when memory runs out. Main thread only.
#pragma once
#include "engine/content/y3dspline.h"
#include "world/ygobject.h"
#include "world/ygobjdata.h"

// Climb: 13 points, up 400 units per 100 along the way to 4000 over 1000 units (heights over the
// start's when it stands above 0).
ygPath_t *ygGenerateAscentPath(float sx, float sy, float sz, float heading, float tx, float ty, float tz,
                               ygObject_t *target, float standOff, float finalHeading, ygObject_t *scene);
// Descent onto T: 7 points, heights over the scene's terrain.
ygPath_t *ygGenerateDescentPath(float sx, float sy, float sz, float heading, float tx, float ty, float tz,
                                ygObject_t *target, float standOff, float finalHeading, ygObject_t *scene);
// Glide: 13 points, over T horizontally from point 9 on; the height moves by an eighth of the
// difference per point (toward a lower target it keeps on sinking past T's height).
ygPath_t *ygGenerateBirdsEyePath(float sx, float sy, float sz, float heading, float tx, float ty, float tz,
                                 ygObject_t *target, float standOff, float finalHeading, ygObject_t *scene);
// Travel: with a stand-off, to the point that distance short of T (null for 84 units or less, a
// stand-off not below the distance, or a target object with a URL or actual URL within 16384
// units); without, to T itself, arriving along the final heading (null for 84 units or less).
ygPath_t *ygGenerateTravelPath(float sx, float sy, float sz, float heading, float tx, float ty, float tz,
                               ygObject_t *target, float standOff, float finalHeading, ygObject_t *scene);
// The point at time t (cardinal spline, no wrapping), valid until the next call; null outside the
// path's times.
ygPathPoint_t *ygPathGetPoint(ygPath_t *path, float t);

// For tests: when set to n > 0, the n-th allocation the generators make from then on fails (the
// path record counts 1, its point array 2, then each list cell).
extern int ygPathFailAlloc;
