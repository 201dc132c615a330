// The compass (kind 7): a horizontal strip of four direction images (east, south, west, north,
// each spanning 90 degrees) that scrolls with the heading of the user's position camera, read and
// written through the client-shell table (ycGUIShell ()->userGetHeading / userSetHeading). While
// interactive, dragging it sideways turns the view, snapping to multiples of 45 degrees within 5.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"

typedef struct {
    ycGUIImage_t *images[4];          // east, south, west, north
    ycGUIImage_t *disabledImages[4];
    uint8_t alpha;
    uint32_t interactive;
    float pixelsPerDegree;            // the east image's width / 90
    uint32_t dragging;
    float startHeading;
    int32_t startX;
} ycCompass_t;

// Parent 0: the controls layer. All four images and the width are required; the height is the east
// image's.
ycGUIWidget_t *ycCompassCreate(ycGUIWidget_t *parent, const char *name, ycGUIImage_t *east, ycGUIImage_t *south,
                               ycGUIImage_t *west, ycGUIImage_t *north, int width);
// Only when all four are given.
void ycCompassSetDisabledImages(ycGUIWidget_t *widget, ycGUIImage_t *east, ycGUIImage_t *south, ycGUIImage_t *west,
                                ycGUIImage_t *north);
// A fixed compass is never hit, so clicks reach what lies below.
void ycCompassSetInteractive(ycGUIWidget_t *widget, int on);
