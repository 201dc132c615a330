// Pictures and colour rectangles (kind 12): one GUI image (which may be turned by an angle) or a
// stretched nine-piece group, or a filled, alpha-blended rectangle; each optionally with a centred
// static text child. A transparent or unclickable picture lets clicks through to what lies below.
// A text picture created with height 0 follows its text: text height + 10 at creation, + 20 from
// the next frame on.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"

typedef struct {
    ycGUIImageGroup_t *group;           // null for a colour rectangle
    ycGUIImageGroup_t *disabledGroup;   // drawn while disabled; the group itself by default
    uint8_t colour[4];                  // RGBA; for pictures only the alpha counts
    uint8_t disabledColour[4];
    uint32_t singleImage;               // the group is one image as its middle piece
    int32_t angle;                      // degrees, -359..359
    uint32_t clickable;
    ycGUIWidget_t *text;                // static text child or null
    uint32_t ownGroup, ownDisabledGroup;   // made here, freed with the widget
} ycGraphic_t;

// Parent 0: the pictures layer. The image is required.
ycGUIWidget_t *ycGraphicCreate(ycGUIWidget_t *parent, const char *name, ycGUIImage_t *image, const char *text);
// Width and group are required; height 0 only with a text (the picture then follows the text).
ycGUIWidget_t *ycGraphicScaledCreate(ycGUIWidget_t *parent, const char *name, int width, int height,
                                     ycGUIImageGroup_t *group, const char *text);
// The width is required.
ycGUIWidget_t *ycGraphicColorCreate(ycGUIWidget_t *parent, const char *name, int width, int height, uint8_t r,
                                    uint8_t g, uint8_t b, uint8_t a, const char *text);
ycGUIWidget_t *ycGraphicGetText(ycGUIWidget_t *widget);
// The pixels the picture's render fills with opaque pixels of its own: a colour rectangle of
// alpha 255 its whole rectangle, a frame drawn at alpha 255 unturned its opaque middle
// (ycGUIImageGroupCoveredRect). 1 with rect = left, top, right, bottom; 0 when none.
int ycGraphicCoveredRect(ycGUIWidget_t *widget, int rect[4]);
void ycGraphicSetDisabledImage(ycGUIWidget_t *widget, ycGUIImage_t *image);
void ycGraphicSetDisabledGroup(ycGUIWidget_t *widget, ycGUIImageGroup_t *group);
void ycGraphicSetClickable(ycGUIWidget_t *widget, int on);
// angle := degrees modulo 360, keeping the sign.
void ycGraphicSetAngle(ycGUIWidget_t *widget, int degrees);
