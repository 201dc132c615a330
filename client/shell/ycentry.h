// Program entry: one copy per user, the splash, the timer clock and the dispatcher, the module
// start-up, the per-frame callbacks, the welcome page or the home timer, the main loop and the
// orderly end.
//
// Call pattern: main installs the module table (ycSetModules), starts the window layer and returns
// ycMain ().
#pragma once

#define YC_INSTANCE_LOCK "__Yaro-Instance-Mutex__"
#define YC_EXIT_START_FAILED 1

// The process exit code: the quit message's code, 0 when another copy runs, 1 after a failed start.
int ycMain(void);
// The world the program reads (the program folder): the working directory when it holds a world
// (a build tree's or a copy of one), else the world installed beside the program
// ("<prefix>/share/yaro/world" for "<prefix>/bin/yaroclient"), which then becomes the working
// directory as well. Never written: everything the client
// writes goes to the user's folders, "yaro" below each XDG folder for the installed world and
// "yaro/build" for any other. Call once before ycMain.
void ycFoldersInit(void);
// The program folder (see ycFoldersInit).
const char *ycProgramFolder(void);
// 1 when the program runs from its installed world: the package manager owns the program's files,
// so the client never replaces them itself.
int ycInstalledCopy(void);
// For tests: what ycInstalledCopy answers.
void ycSetInstalledCopy(int installed);
