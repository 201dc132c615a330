// Scroll info: the vertical scroll bar that list boxes, trees, multi-line edit fields and
// scrolling texts embed. It is no widget: a small state record in the host's kind data, counting
// rows (the host decides what a row is and draws the rows). The bar lies along the host's right
// edge between a top and a bottom inset; every bar shares one skin ("up_arrow", "down_arrow",
// "track_*", "thumb_*" and their "_over" / "_down" / "_dis" forms) and the metrics drawn from it.
//
// Call pattern: the host makes the record with ycScrollCreate in its create function, sets the
// visible rows and keeps the count up to date, forwards its tick, render, mouse and hover
// messages to ycScrollHandle (asking for repeated hover messages) and frees the record with free
// when it is destroyed. Keeps count <= visible -> first = 0, else first <= count - visible.
//
// Main thread only. A null record is accepted: getters give 0, setters do nothing.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

typedef enum {
    GUI_SCROLL_NONE = 0,
    GUI_SCROLL_UP = 1,         // up arrow
    GUI_SCROLL_PAGEUP = 2,     // track above the thumb
    GUI_SCROLL_THUMB = 3,
    GUI_SCROLL_PAGEDOWN = 4,   // track below the thumb
    GUI_SCROLL_DOWN = 5        // down arrow
} ycScrollPart_t;

typedef struct {
    uint16_t count;        // rows in all
    uint16_t visible;      // rows shown at once; 1 at creation
    uint16_t first;        // first shown row, from 0
    int32_t hoverPart;     // ycScrollPart_t under the pointer
    int32_t pressedPart;   // part the left button went down on, 0 none
    double repeatTimer;    // seconds to the next auto-repeat step
    uint16_t grabOffset;   // pointer y - thumb top when the thumb was pressed
    uint16_t grabFirst;    // first when the thumb was pressed
    uint16_t topInset, bottomInset;
} ycScrollInfo_t;

// A new record (count 0, visible 1, first 0), or 0 (logged). Loads the shared skin.
ycScrollInfo_t *ycScrollCreate(void);
uint16_t ycScrollGetCount(ycScrollInfo_t *scroll);
void ycScrollSetCount(ycScrollInfo_t *scroll, uint16_t count);
uint16_t ycScrollGetVisible(ycScrollInfo_t *scroll);
void ycScrollSetVisible(ycScrollInfo_t *scroll, uint16_t visible);
uint16_t ycScrollGetFirst(ycScrollInfo_t *scroll);
void ycScrollSetFirst(ycScrollInfo_t *scroll, uint16_t first);
// The shared bar width: the strip at the right of the host's rows that the bar covers.
int ycScrollGetWidth(void);
void ycScrollSetMargins(ycScrollInfo_t *scroll, uint16_t topInset, uint16_t bottomInset);
// Tick, render, mouse and hover of the host; 1 when first may have changed (then written to
// outFirst when given), else 0. Render restores the clip to the host's rectangle.
int ycScrollHandle(ycScrollInfo_t *scroll, ycGUIWidget_t *widget, uint32_t message, void *payload,
                   uint16_t *outFirst);

// Building blocks of ycScrollHandle.
void ycScrollRender(ycScrollInfo_t *scroll, ycGUIWidget_t *widget);
// The ycScrollPart_t at the point.
int ycScrollHitTest(ycScrollInfo_t *scroll, ycGUIWidget_t *widget, int x, int y);
// Thumb offset and length on a track of the given length.
void ycScrollThumbGeometry(ycScrollInfo_t *scroll, int trackLength, int *offset, int *length);
int ycScrollGrabOffset(ycScrollInfo_t *scroll, ycGUIWidget_t *widget, int y);
// One step of the pressed part.
void ycScrollStep(ycScrollInfo_t *scroll);
void ycScrollClamp(ycScrollInfo_t *scroll);
