// The tooltip widget (kind 23): the single pale yellow box with a black border that the GUI manager
// shows over the widget under the resting pointer. Its text wraps at 200 pixels in the tooltip
// font ("MS Sans Serif" 8); the box is the widest line + 8 by lines x line height + 2. The manager
// reaches these calls through its tooltip operations, which point here unless a test replaces them.
#pragma once

#include "gui/yctextblock.h"
#include "gui/ycguiwidget.h"

typedef struct {
    ycTextBlock_t *text;
    int lineHeight;
} ycTooltip_t;

// In the tooltip layer, hidden until shown; the text is required.
ycGUIWidget_t *ycTooltipCreate(const char *text);
// Null is ignored; the box is resized to the new text.
void ycTooltipSetText(ycGUIWidget_t *widget, const char *text);
// Centres the tooltip on x, kept on screen; on the target's top edge (below the target when there
// is no room above), or, without a target, with its bottom at y (at least its height).
void ycTooltipPlace(ycGUIWidget_t *widget, int x, int y, ycGUIWidget_t *target);
