// Starting programs: an argument list handed to posix_spawn, never a shell, so no text of the
// arguments can change what is run. The started program gets only standard input, output and error.
#pragma once
#include <cstdint>

typedef int64_t plProcess_t;
#define PL_PROCESS_NONE ((plProcess_t)-1)

// Starts the program (a stored name, resolved like every file name) with args as its argument
// vector after argv[0], which is the program's path; args may be null (no further arguments) and
// ends with a null entry. The process, or PL_PROCESS_NONE when it cannot be started (missing,
// not executable, ...).
plProcess_t plProcessStart(const char *program, const char *const *args);
// Starts a system command found on the search path (a bare name such as "lp"; a name with a '/'
// is refused) with the same argument list rules.
plProcess_t plProcessStartCommand(const char *command, const char *const *args);
// Waits for the process to end (-1: without limit; the time-out is measured on the platform clock).
// 0 with its exit code (128 + signal number when a signal ended it), -22 time-out, -1 unknown process.
int plProcessWait(plProcess_t p, int32_t timeoutMs, int *exitCode);
// Gives up a process nobody will wait for; it is reaped once it ends, on a later call of this module.
void plProcessRelease(plProcess_t p);

// Lets the owner run the file (adds the owner's execute bit; other mode bits stay). 0, or -1.
int plProcessSetExecutable(const char *name);
