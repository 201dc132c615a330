// The friends window's native view over the window layer's panels: the user line, the friends list
// with colours and state icons, the six picture buttons with their tips (grey while the selection
// does not allow them), the "Friend" menu on a friend and the "User" menu on the window. On the
// window layer's test double no panel is made and the models run alone.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"

// 0, or -1 when the toolkit refused the window (logged at level 1).
int ycFriendsWindowCreate(plWindow_t owner);
void ycFriendsWindowDestroy(void);
// The panel (0 without a window), for tests.
uintptr_t ycFriendsWindowPanel(void);
// With top not -1 and the corner 30 pixels inside the screen the window takes the rectangle;
// otherwise 220 x 250 in the top right corner of the 3D view, below the main window's bar (taken
// again when it first shows), or at the screen's right edge, 100 down, without a main window.
void ycFriendsWindowPlace(int top, int left, int right, int bottom);
// 0 with the rectangle and the visibility, -1 without a window.
int ycFriendsWindowGetRect(int *top, int *left, int *right, int *bottom, int *visible);
void ycFriendsWindowRedraw(void);

// The GUI action "friends" and the window's show and visibility; showing hands the keyboard focus
// back to the main window.
void yfrToggleWindow(void);
void yfrShowWindow(int flag);
int yfrWindowVisible(void);

// Start-up: creates the window, places it from the "friends_*" preferences (all four, else the
// default place). When "friends_visible" is 1 it is shown (without taking the focus) once the
// friends are started after the first login, not empty before it. 0, or 1.
int yfrWindowStart(plWindow_t owner);
// After a login started the friends: a window kept visible at the last end shows now.
void yfrShowKeptWindow(void);
// Shutdown: stores the rectangle and visibility in the preferences (a window still waiting for the
// first login counts as visible) and destroys the window.
void yfrDestroy(void);
