// Frame update, render and input routing: the per-frame update (materials, terrain view, GUI),
// the render of the 3D view with the GUI over it, the repaint and re-presentation the window
// needs, the moved and sized handlers, and the routing of every mouse and key event, the GUI
// first and the terrain view with what no widget takes.
//
// Tests put doubles of the GUI, the engine and the modules around it in a table
// (ycEventSetHooks); a null slot takes the real function (the GUI, the engine, the window, the
// terrain view, the current scene and the user record).
//
// Call pattern: the dispatcher calls ycEventFrameUpdate on every step and ycEventFrameRender on
// due frames; the input polls call the mouse handlers, the window procedure the others.
#pragma once
#include <cstdint>

#include "client/shell/ycwindow.h"
#include "engine/ygcamera.h"

typedef struct {
    // GUI.
    void (*guiTick)(double seconds);
    void (*guiRender)(void);
    void (*guiResize)(int width, int height);
    int (*guiMouseDown)(uint32_t button, int x, int y);   // nonzero when a widget took it
    int (*guiMouseUp)(uint32_t button, int x, int y);
    void (*guiMouseMove)(int x, int y);
    uint32_t (*guiKey)(uint32_t scanCode);                // nonzero when a widget took it
    int (*guiPointOverGUI)(int x, int y);
    void (*guiCut)(void);
    void (*guiCopy)(void);
    void (*guiPaste)(void);
    // A key typed with Ctrl or Alt held (chord: ycKeyChordHeld's bits) that no widget took: 1
    // when the key focus is in a text field, which keeps it (Ctrl+A selects the field's text).
    int (*guiFieldChord)(uint32_t scanCode, int chord);
    // Engine and window.
    void (*animateMaterials)(float seconds);
    int (*resizeContext)(int width, int height);   // 0 on success
    int (*moveContext)(void);                      // 0 on success
    int (*beginFrame)(ygCamera *camera, int clear);
    int (*endFrame)(ygCamera *camera);
    int (*repaintFrame)(ygCamera *camera);         // presents the back buffer again; 0 done
    int (*cameraUpdate)(ygCamera *camera);
    int (*isDrawable)(void);
    // Repeated frames: the next frame is dry (made, not drawn); a dry frame's end, 1 when it
    // equals the frame the window shows; 1 when the last frame drawn equalled the one before it.
    void (*dryFrameBegin)(void);
    int (*dryFrameEnd)(void);
    int (*frameRepeated)(void);
    // Terrain view.
    void (*terrainUpdate)(double seconds);
    void (*terrainRender)(void);
    void (*terrainResize)(int width, int height);
    int (*terrainKeyDown)(uint32_t scanCode);      // nonzero when it used the key
    void (*terrainMouseDown)(int button, int x, int y);
    void (*terrainMouseUp)(int button, int x, int y);
    void (*terrainMouseCancel)(int button);
    void (*terrainMouseMove)(int x, int y);
    // Current scene: whether its sky is drawn (no clearing then), and drawing it for a repaint.
    int (*sceneSkyShown)(void);
    void (*sceneDraw)(void);
    // User record: its window fields and its two cameras.
    ycWindowPlace_t *(*userWindow)(void);
    ygCamera *(*viewCamera)(void);
    ygCamera *(*positionCamera)(void);
} ycEventHooks_t;

// Copies the table (null: every slot the real function) and forgets the frame and button state.
void ycEventSetHooks(const ycEventHooks_t *hooks);
// The user record's window fields (the module's own while a double gives none).
ycWindowPlace_t *ycEventUserWindow(void);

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
// A key press: the GUI first, then the terrain view, except a chord typed into a text field.
int ycEventKeyDown(uint32_t scanCode);
int ycEventCut(void);
int ycEventCopy(void);
int ycEventPaste(void);
