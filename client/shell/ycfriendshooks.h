// Friends in the program: the friends dialogs' view (a panel over the main window, else a box from
// the main loop), which the dialog model calls, and the start-up step that enters the friends
// handlers.
#pragma once

#include "community/friends/yfrdialogs.h"

// The model opened a dialog, or a receive display's texts changed (main thread).
void ycFriendsDialogShow(const yfrDialog_t *d);
void ycFriendsDialogUpdate(const yfrDialog_t *d);
// Start-up step 21: 0, or 1 when the friends feature could not start.
int ycFriendsStartup(void);
