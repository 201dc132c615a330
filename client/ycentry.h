// Program entry: one copy per user, the splash, the timer clock and the dispatcher, the module
// start-up, the per-frame callbacks, the welcome page or the home timer, the main loop and the
// orderly end.
//
// Call pattern: main installs the module table (ycSetModules) and the window services
// (ycSetWindowHooks), starts the window layer and returns ycMain ().
#pragma once

#define YC_INSTANCE_LOCK "__Yaro-Instance-Mutex__"
#define YC_EXIT_START_FAILED 1

// The process exit code: the quit message's code, 0 when another copy runs, 1 after a failed start.
int ycMain(void);
// The folder the program was started in (the working directory at start).
const char *ycProgramFolder(void);
