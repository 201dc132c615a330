// The client's side of the chat rooms: the services of the shell that the chat module calls
// (preferences, the user's position), and the chat start-up step that installs them.
#pragma once

// Installs the chat services (before start-up).
void ycChatHooksInstall(void);
// Start-up step 20: the chat window's view over the main window and the chat rooms (0, or 1 when
// the chat window cannot be made).
int ycChatStartup(void);
