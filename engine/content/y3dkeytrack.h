// Key-frame tracks: keys of six values at integer times, interpolated by tension, continuity and
// bias Hermite segments, or linearly into keys that ask for it.
#pragma once
#include <cstdint>

#include "runtime/y3dlist.h"

// Keys are the nodes' data (unnamed, key 0) in ascending time order; the caller owns them.
typedef Y3DLIST Y3DKEYTRACK;

typedef struct {
    double values[6];
    double tension;
    double continuity;
    double bias;
    int32_t linear;   // nonzero: the segment ending at this key is a straight line
    int32_t time;
} Y3DKEYTRACKKEY;

// A new empty track, or null when memory runs out.
Y3DKEYTRACK *Y3D_KeyTrackCreate(void);
// Inserts the key before the keys whose time is not less than its own; nothing for a null track
// or key.
void Y3D_KeyTrackAddKey(Y3DKEYTRACK *track, Y3DKEYTRACKKEY *key);
// The six values at time t; zeros for a null or empty track.
void Y3D_KeyTrackEvaluate(Y3DKEYTRACK *track, double *out, double t);
