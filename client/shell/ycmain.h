// The program's installation and run. ycProgramInstall fills every hook and service table that the
// program's modules read (one install function per table) and the start-up table; the program
// wiring test runs the same function and then walks the registered tables (runtime/yhooks.h).
#pragma once

// An entry that the program leaves empty on purpose, "<table>.<entry>", and why.
typedef struct {
    const char *entry;
    const char *reason;
} ycProgramGap_t;

// The purposeful empty entries, ended by a null entry.
extern const ycProgramGap_t ycProgramGaps[];

void ycProgramInstall(void);
// Installs, runs the client until its main window is closed and returns the exit code. The
// program folder is taken first (ycFoldersInit), and the window layer started.
int ycProgramRun(void);
