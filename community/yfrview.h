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
// otherwise 220 x 250 at the screen's right edge, 100 down.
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
// default place), shows it (without taking the focus) when "friends_visible" is 1. 0, or 1.
int yfrWindowStart(plWindow_t owner);
// Shutdown: stores the rectangle and visibility in the preferences and destroys the window.
void yfrDestroy(void);
