// Frame update, render and input routing: the per-frame update (materials, terrain view, GUI),
// the render of the 3D view with the GUI over it, the repaint and re-presentation the window
// needs, the moved and sized handlers, and the routing of every mouse and key event, the GUI
// first and the terrain view with what no widget takes.
//
// It calls its neighbours directly: the GUI, the engine and the window, the terrain view, the
// current scene and the user record (its window fields and its two cameras).
//
// Call pattern: the dispatcher calls ycEventFrameUpdate on every step and ycEventFrameRender on
// due frames; the input polls call the mouse handlers, the window procedure the others.
#pragma once
#include <cstdint>

#include "client/shell/ycwindow.h"

// Forgets the frame and button state (a new start; tests between cases).
void ycEventReset(void);

// Per-frame callbacks; both return 0. A due frame that equals the one the window shows (nothing
// in the view changed) is made dry and neither drawn nor shown again; the check starts once a
// drawn frame equalled the one before it and stops at the first frame that differs.
int ycEventFrameUpdate(void);
int ycEventFrameRender(void);
// 1 while a frame is drawn again after its dry run differed: what it counts was counted.
int ycEventFrameRedrawing(void);
// Due frames since the start: drawn, and not drawn since they equalled the frame shown.
void ycEventFrameCounts(uint32_t *drawn, uint32_t *unchanged);
// Draws the current scene and the GUI now (for modal loops and deactivation).
void ycEventRepaint(void);
// For a paint request: 0 when the last frame was shown again, 1 otherwise.
int ycEventRepresent(void);
// Outer position: 0, or 1 when the engine refused (the stored position stays).
int ycEventWindowMoved(int x, int y);
// Client size and size flags (2 minimised, 4 maximised): 0, or 1 when the context could not be
// resized (flags, size and ticks stay).
int ycEventWindowSized(int width, int height, int flags);

// Input routing; button 1 left, 2 right; (-1, -1) is a pointer outside the view.
int ycEventMouseDown(int button, int x, int y);
int ycEventMouseUp(int button, int x, int y);
int ycEventMouseMove(int x, int y);
// A key press with the modifiers held when it was pressed (PL_MOD_*, as its key message has them):
// the GUI first, then the terrain view, except a Ctrl or Alt chord typed into a text field.
int ycEventKeyDown(uint32_t scanCode, uint32_t mods);
int ycEventCut(void);
int ycEventCopy(void);
int ycEventPaste(void);
