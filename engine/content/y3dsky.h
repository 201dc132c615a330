// The world's sky: a vertex-coloured dome (or box) centred on the camera whose colours follow the
// sun's position, two optional cloud layers that follow the camera horizontally, and the sun and
// ambient light colours that go with the time of day. Angles are tenths of a degree.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/y3dcamera.h"
#include "engine/y3dmesh.h"

typedef struct Y3DSKY {
    float heading;          // compass direction of the sun, turns the dome
    float zenithAngle;      // sun's angle from the zenith: 0 noon, 900 horizon, 1800 nadir
    float sunColor[3];
    float ambientColor[3];
    float zenithColor[3];   // as set by the scene
    float horizonColor[3];
    float computedZenith[3];  // clamped to 0..1
    float computedHorizon[3];
    float sunDirection[3];  // unit vector towards the sun
    Y3DMATERIAL *material;  // untextured, owned; used by the dome and the box
    Y3DMESH *dome;          // 49 vertices, 94 triangles
    Y3DMESH *box;           // 12 vertices, 20 triangles
    Y3DMESH *sun;           // built but never drawn; switches on translucency round the clouds
    Y3DMESH *lowerClouds;
    Y3DMESH *upperClouds;
    uint32_t colorsValid;   // 0 at creation and after a colour setter
} Y3DSKY;

// Each material may be null: its mesh is then not built. The cloud and sun materials stay the
// caller's.
Y3DSKY *Y3D_SkyCreate(Y3DMATERIAL *lowerClouds, Y3DMATERIAL *upperClouds, Y3DMATERIAL *sun);
void Y3D_SkyFree(Y3DSKY *sky);

// Store the colour and mark the computed colours stale.
void Y3D_SkySetZenithColor(Y3DSKY *sky, float r, float g, float b);
void Y3D_SkySetHorizonColor(Y3DSKY *sky, float r, float g, float b);

// Always recomputes the sun direction; recolours the dome, the box, the lights and the frame's
// clear colour only when the colours are stale or the zenith angle changed.
void Y3D_SkyUpdateColors(Y3DSKY *sky, float heading, float zenithAngle);

// Draws the box (box set) or the dome around the camera at the far end of the depth range, then,
// with clouds set, the upper and the lower cloud layer. Nothing for a null sky or camera.
void Y3D_SkyDraw(Y3DSKY *sky, Y3DCAMERA *camera, int clouds, int box);
// The dome alone, turned by the heading; nothing unless all three arguments are given.
void Y3D_SkyDrawDome(Y3DSKY *sky, Y3DCAMERA *camera, int enable);
