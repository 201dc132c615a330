// File choosers: the desktop's open and save dialogs, one at a time, not modal. GTK runs on the
// main thread only, so a chooser is started there, the program goes on, and its answer is taken
// by polling (plChooserPoll), also on the main thread.
//
//     plFileFilter_t f[] = {{"GIF Files (*.gif)", "*.gif"}};
//     plChooserStart(owner, 0, "Open", folder, nullptr, f, 1);
//     ... each frame: switch (plChooserPoll(&path)) { case 1: chosen; case 2: cancelled; }
//
// On the window layer's double nothing is shown: a test answers with plChooserAnswer, which on
// GTK closes the real chooser and takes the answer as the user's.
#pragma once
#include <string>

#include "platform/window/plwindow.h"

struct plFileFilter_t {
    const char *name;       // shown to the user
    const char *patterns;   // ";"-separated, "*.*" for every file
};

// Starts a chooser over the owner window (0: none); save 1 asks for a name to write (with an
// overwrite prompt), 0 for an existing file to read. folder and name (save only) may be null.
// 1 when shown, 0 when another chooser is still open or the toolkit refused.
int plChooserStart(plWindow_t owner, int save, const char *title, const char *folder,
                   const char *name, const plFileFilter_t *filters, int filterCount);
// -1 no chooser, 0 still open, 1 a file was chosen (its full path in *path), 2 cancelled. After 1
// or 2 the chooser is gone.
int plChooserPoll(std::string *path);
// 1 while a chooser is open and shown.
int plChooserIsShown(void);
// For tests: answers the open chooser: a path chooses that file, null cancels. 1 when there was
// one to answer.
int plChooserAnswer(const char *path);

// What the last start asked for (kept for tests and diagnostics).
typedef struct {
    int save;
    std::string title, folder, name;
    std::string filters;   // "name|patterns|name|patterns..."
} plChooserRequest_t;
const plChooserRequest_t *plChooserLastRequest(void);
