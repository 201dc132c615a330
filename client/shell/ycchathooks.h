// The client's side of the chat rooms: the chat window's view and the chat start-up step.
#pragma once

// Installs the chat window's view (before start-up).
void ycChatHooksInstall(void);
// Start-up step 20: the chat window's view over the main window and the chat rooms (0, or 1 when
// the chat window cannot be made).
int ycChatStartup(void);
