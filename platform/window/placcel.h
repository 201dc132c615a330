// Accelerator tables: key chords that become command messages for a window before any other
// handling. Tables are numbered and read from "accelerators.txt" in the resource folder.
#pragma once
#include <string>

#include "platform/window/plwindow.h"

typedef struct plAccel_s plAccel_t;

// Reads table `tableId` from the resource folder's "accelerators.txt". Null when the file or the
// table is missing or a line of the table cannot be read; plAccelLastError then says why.
plAccel_t *plAccelLoad(int tableId);
// The same from a given file.
plAccel_t *plAccelLoadFile(const std::string &path, int tableId);
void plAccelFree(plAccel_t *table);
// Why the last load failed ("" after a successful one).
const char *plAccelLastError(void);
// Number of accelerators in the table.
int plAccelCount(const plAccel_t *table);

// A key-down that matches an accelerator of the table is sent to `target` at once as
// PL_MSG_COMMAND (the command id | PL_CMD_ACCELERATOR) and counts as handled: 1. Anything else,
// a null table or a target that is not a window gives 0 and leaves the message alone.
int plTranslateAccelerator(plWindow_t target, const plAccel_t *table, const plMsg_t *msg);
