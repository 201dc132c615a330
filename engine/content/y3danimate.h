// Script animations: a looping sequence of linear segments over one to four floats that writes
// its current values into the fields it drives every time its stage advances.
#pragma once
#include <cstdint>

#include "runtime/y3dlist.h"

typedef struct {
    float duration;   // seconds, always > 0
    float start[4];   // values at the segment's start
    float rate[4];    // change per second
} Y3DANIMSEGMENT;

struct Y3DANIMATE_s {
    int32_t count;         // components driven, 1 to 4
    float startOffset;     // seconds into the cycle at time 0
    float timeLeft;        // seconds left in the current segment
    float total;           // sum of all segment durations
    float value[4];
    float rate[4];
    float *target;         // `count` consecutive floats of a material or object of the same stage
    Y3DLIST *segments;     // Y3DANIMSEGMENT, owned, in the order added
    Y3DLISTNODE *current;  // segment being played; null while there is none
};
typedef struct Y3DANIMATE_s Y3DANIMATE;

// Everything zero, no segments. Null when n is outside 1..4 or memory runs out.
Y3DANIMATE *Y3D_AnimateCreate(int n, float *target);
void Y3D_AnimateFree(Y3DANIMATE *a);
// Appends a segment from `from` to `to` (4 floats each); the first one becomes current. Returns 1,
// or 0 for a null animation or argument, a duration that is not above 0, or no memory.
int Y3D_AnimateAddSegment(Y3DANIMATE *a, float duration, const float *from, const float *to);
// Advances by the time step and writes the first `count` values to the target (also for a step of
// 0 or less, which does not advance). Does nothing without a segment.
void Y3D_AnimateUpdate(Y3DANIMATE *a, float seconds);
// Places the animation `seconds` (plus the start offset) into its cycle and writes the target.
void Y3D_AnimateReset(Y3DANIMATE *a, float seconds);
