// Containers (kind 9): empty widgets that only group children; no kind data, no handler. Fitting
// makes the container cover its children exactly, so placing it later moves them all.
#pragma once

#include "gui/ycguiwidget.h"

// Parent 0: the controls layer.
ycGUIWidget_t *ycContainerCreate(ycGUIWidget_t *parent, const char *name);
// Re-places every child against the container at (0, 0), then moves and sizes the container (without
// messages) to the children's bounding box; 0 by 0 at (0, 0) without children.
void ycContainerFit(ycGUIWidget_t *container);
