// Friends in the program: installs the friends dialogs' view, enters the friends handlers and runs
// the start-up step.
#pragma once

// Installs the friends dialogs' view: panels over the main window, boxes from the main loop
// (before start-up).
void ycFriendsHooksInstall(void);
// Start-up step 21: 0, or 1 when the friends feature could not start.
int ycFriendsStartup(void);
