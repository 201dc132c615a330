// Console commands: the line handler of the terrain view's command console. A line is one command
// "name(arguments)"; the commands set camera lenses and fog, warp the user, flip view switches,
// load, place and write actors, make map images and store a few preferences. Replies go into the
// console's history.
//
// Call pattern: the program gives ycConsoleCommandCB to the terrain view as its console listener;
// the console calls it with each entered line. Main thread only.
//
// Commands that write files take only names below the program folder: an absolute name or one
// that climbs out with ".." is refused with a reply. Files are written whole through a temp file
// that is then renamed into place.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

// The console's listener: acts on a notification (kind GUI_CALL_NOTIFY, message GUI_MSG_NOTIFY)
// whose payload is a ycEditTextEvent_t with the entered line. Always 0.
uint32_t ycConsoleCommandCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
// Runs one command line, replying to the console (null: the replies go nowhere).
void ycConsoleRunLine(ycGUIWidget_t *console, const char *line);

// The content rating the commands set (0 all, 1 child, 128 general, 255 adult; starts 0), passed
// with locate requests.
int ycConsoleGetRating(void);
// The cursor-shown switch (starts 1).
int ycConsoleCursorShown(void);
// 1 when a file name given to a command stays below the program folder.
int ycConsoleNameAllowed(const char *name);
// Forgets the rating, the cursor switch and the kept names switch (tests).
void ycConsoleReset(void);
