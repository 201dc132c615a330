// Path evaluation for camera flights: linear, uniform B-spline and cardinal curves through timed
// points, with the time eased inside each segment so speed changes evenly between segments.
#pragma once
#include <cstdint>

#include "runtime/ylist.h"

typedef struct {
    float P_X, P_Y, P_Z, P_T;
} ygPathPoint_t;

// The fields of a path object the evaluator reads: the curve kind comes first (1 linear,
// 2 uniform B-spline, 3 cardinal, 5 integer cubic basis scaled back to the B-spline), the points
// are a list of ygPathPoint_t in time order, params[1] is the tension (0 means 0.5).
typedef struct {
    uint8_t kind;
    uint8_t closed;          // kept by the path object; the evaluator tests the points instead
    uint8_t reserved[2];
    listCell_t *points;
    // Filled by the path generators, which then keep the points in it and the list cells point
    // into it; null for a path read from a file, whose points are allocated one by one.
    ygPathPoint_t *work;
    float params[2];
} ygPath_t;

// A point at time t: one of the path's own points unchanged, or the evaluator's static point,
// valid until the next call (its time is the eased time). Null when there is no point there.
ygPathPoint_t *Y3D_SplineEvaluatePath(ygPath_t *path, float t, uint8_t wrap);
// Rebuilds the cardinal basis for the tension.
void Y3D_SplineSetTension(float tension);
// Builds the forward-difference step matrix for a step of 1/n (n may be infinite: step 0).
void Y3D_SplineSetStep(float n);
// Eased time for t in the segment a..b, c following b.
float Y3D_SplineEaseTime(float t, const ygPathPoint_t *a, const ygPathPoint_t *b, const ygPathPoint_t *c);
