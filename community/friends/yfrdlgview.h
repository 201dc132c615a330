// The friends dialogs' native view: each dialog of the model (community/friends/yfrdialogs.h) as a
// modeless panel of the window layer, kept above the owner, at its own place (centred on the
// screen) moved by the dialog's cascade offset. Its buttons, Enter in its edit and its close box go
// back to the model through yfrDialogPress; the model's close removes the panel. Edits refuse
// typing past 255 bytes (62 in Add a Friend) with a beep; the receive display shows its progress.
//
// Call pattern: the dialog hooks' open, update and close call yfrDialogViewOpen, ...Update and
// ...Close. On the window layer's test double no panel is made (open answers -1). Main thread only.
#pragma once
#include <cstdint>

#include "community/friends/yfrdialogs.h"
#include "platform/window/plwindow.h"

// Control ids of the panels.
#define YFR_DV_OK 1
#define YFR_DV_CANCEL 2
#define YFR_DV_TEXT 1008        // prompt, status or notice text
#define YFR_DV_EDIT 1009        // what the user types
#define YFR_DV_BODY 1011        // a read-only text: the message, original message, notice, card
#define YFR_DV_STATUS 1025      // sent time, transferred
#define YFR_DV_PROGRESS 1026
#define YFR_DV_ORIGINAL 1040    // "Original Message:"

#define YFR_DV_TEXT_MAX 255
#define YFR_DV_NAME_MAX 62

// 0 when the panel shows, -1 without one (the double, a refusal or no free place).
int yfrDialogViewOpen(const yfrDialog_t *d, plWindow_t owner);
void yfrDialogViewUpdate(const yfrDialog_t *d);
void yfrDialogViewClose(int id);
// The dialog's panel (0: none), for tests.
uintptr_t yfrDialogViewPanel(int id);
