// What the page viewer library exports to the program. The program imports these by name.
#pragma once
#include "platform/window/plwindow.h"

extern "C" {

// Offers a message the program took from its queue to the viewer windows' own key handling
// (dialog keys, the page's accelerators). Nonzero when the library consumed it; 0 otherwise, and
// for a message whose window no longer exists.
int FilterDllMsg(plMsg_t *msg);

}
