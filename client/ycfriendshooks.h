// Friends in the program: installs the friends activation's services of the client shell and the
// page viewer binding, enters its handlers and runs its start-up step.
#pragma once

// Installs the friends activation's, the dialogs', the friends window's and the chat window's
// friends services (before start-up).
void ycFriendsHooksInstall(void);
// Start-up step 21: 0, or 1 when the friends feature could not start.
int ycFriendsStartup(void);
