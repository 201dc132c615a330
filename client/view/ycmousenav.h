// Mouse steering: while a button is held in the 3D view (the terrain view decides when), the
// pointer's place in the window steers: the right button turns and pitches the view, the left
// also walks forward or back, faster the farther from the window centre, with a dead zone of a
// tenth around it. An arrow at the pointer shows which of eight ways it steers.
//
// Call pattern: the terrain view's update calls ycMouseNavSteer / ycMouseNavDrag every pass while
// the button is held; button releases and scene changes call the resets. Each pass returns the
// avatar's play mode. Main thread only.
#pragma once
#include "engine/y3dbatch.h"

// Direction classes of the pointer.
enum { YC_NAV_NONE, YC_NAV_UP, YC_NAV_DOWN, YC_NAV_LEFT, YC_NAV_RIGHT, YC_NAV_UPLEFT, YC_NAV_UPRIGHT,
       YC_NAV_DOWNLEFT, YC_NAV_DOWNRIGHT };

// Left button: the candidate position x, y of the terrain update in and out.
int ycMouseNavDrag(float *x, float *y);
// Right button.
int ycMouseNavSteer(void);
void ycMouseNavResetDrag(void);
void ycMouseNavResetSteer(void);
int ycMouseNavGetArrow(void);
void ycMouseNavSetArrow(int on);

// The class of a normalised pointer (both in [-1, 1], y down).
int ycMouseNavClass(float nx, float ny);
// The arrow's three vertices for a class at the pointer with the colour; 0 for class 0.
int ycMouseNavArrow(int cls, float x, float y, uint8_t r, uint8_t g, uint8_t b, Y3DTLVERTEX *out);
// The class of the last steering step (tests).
int ycMouseNavLastClass(void);
