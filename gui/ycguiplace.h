// Placement: which point of a widget sits at which point of its parent or of a reference widget,
// with an offset in pixels or in percent. The record is only evaluated by ycGUIPlaceUpdate, which
// the caller runs after changing it and which every resize runs for the children of the resized
// widget, so panels set against the screen edges follow the window.
//
// Call pattern: ycGUIPlace (w, button, 1, GUI_PLACE_BELOW, 1) then ycGUIPlaceUpdate (w) puts w
// 5 pixels below the button, centred; ycGUIPlaceAlign (w, 0, 2, 2) with ycGUIPlaceOffset
// (w, -10, -10, 0) keeps w's bottom-right corner 10 pixels inside its parent's.
// Every call takes the widget first and does nothing when it or its placement is missing.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

typedef enum {
    GUI_ALIGN_CENTER = 0,
    GUI_ALIGN_LEFT = 1,
    GUI_ALIGN_TOP = 1,
    GUI_ALIGN_RIGHT = 2,
    GUI_ALIGN_BOTTOM = 2
} ycGUIAlign_t;

enum { GUI_PLACE_XPERCENT = 1, GUI_PLACE_YPERCENT = 2 };

struct ycGUIPlacement {
    uint32_t xAlign, yAlign;        // the widget's own point
    ycGUIWidget_t *ref;             // 0: the parent
    uint32_t refXAlign, refYAlign;  // the reference's point
    int32_t dx, dy;                 // pixels, or percent by the flags
    uint8_t flags;                  // GUI_PLACE_XPERCENT, GUI_PLACE_YPERCENT
};

// Presets around a reference, clockwise from above-centred.
typedef enum {
    GUI_PLACE_ABOVE = 0,
    GUI_PLACE_ABOVE_RIGHTFLUSH = 1,
    GUI_PLACE_ABOVE_RIGHT = 2,
    GUI_PLACE_RIGHT_TOPFLUSH = 3,
    GUI_PLACE_RIGHT = 4,
    GUI_PLACE_RIGHT_BOTTOMFLUSH = 5,
    GUI_PLACE_BELOW_RIGHT = 6,
    GUI_PLACE_BELOW_RIGHTFLUSH = 7,
    GUI_PLACE_BELOW = 8,
    GUI_PLACE_BELOW_LEFTFLUSH = 9,
    GUI_PLACE_BELOW_LEFT = 10,
    GUI_PLACE_LEFT_BOTTOMFLUSH = 11,
    GUI_PLACE_LEFT = 12,
    GUI_PLACE_LEFT_TOPFLUSH = 13,
    GUI_PLACE_ABOVE_LEFT = 14,
    GUI_PLACE_ABOVE_LEFTFLUSH = 15
} ycGUIPlacePreset_t;

// A record with the defaults (top-left on the parent's top-left, no offset), or 0.
ycGUIPlacement_t *ycGUIPlacementCreate(void);
void ycGUIPlacementFree(ycGUIPlacement_t *placement);

void ycGUIPlaceReset(ycGUIWidget_t *widget);
// Sets the reference and its point; the widget's own point is the same one inside the parent
// (ref 0) and the mirrored one beside a reference widget. Offsets are kept.
void ycGUIPlaceAlign(ycGUIWidget_t *widget, ycGUIWidget_t *ref, uint32_t xAlign, uint32_t yAlign);
void ycGUIPlaceOffset(ycGUIWidget_t *widget, int dx, int dy, uint32_t flags);
// Only the widget's own point.
void ycGUIPlaceAnchor(ycGUIWidget_t *widget, uint32_t xAlign, uint32_t yAlign);
// Preset 0..15 around the reference (outside nonzero) or inside it; a preset out of range keeps
// the alignments. defaultOffsets nonzero takes the preset's gaps (pointing inward inside) in
// pixels.
void ycGUIPlace(ycGUIWidget_t *widget, ycGUIWidget_t *ref, int outside, int preset, int defaultOffsets);
// Anchors the widget to the nearer edge of its parent at its present position.
void ycGUIWidgetPin(ycGUIWidget_t *widget);
// Moves the widget (and its subtree) to (x, y) and makes that its placement: the same offset from
// its parent's top-left corner, so a later layout of the parent keeps it there. For controls laid
// out in pixels rather than beside one another.
void ycGUIPlaceAt(ycGUIWidget_t *widget, int x, int y);
// Moves the widget (and its subtree, with GUI_MSG_MOVE) where its placement says.
void ycGUIPlaceUpdate(ycGUIWidget_t *widget);
