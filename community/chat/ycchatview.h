// The chat window's native view: a panel of the window layer laid out as the chat window (title
// and topic, output pane, input line, member list), filled from the chat window's model and
// reporting the user's acts to it. Main thread only.
#pragma once
#include "platform/window/plwindow.h"

// Installs the view in the model (ycChatSetView) with the main window as the panel's owner.
void ycChatViewInstall(plWindow_t owner);
// The panel (0 before ycChatWindowCreate or without a display), for tests.
uintptr_t ycChatViewPanel(void);
// Control ids of the panel.
#define YC_CHAT_ID_INPUT 1001
#define YC_CHAT_ID_LIST 1002
#define YC_CHAT_ID_OUTPUT 1003
#define YC_CHAT_ID_TOPIC 1004
#define YC_CHAT_ID_TITLE 1010
