// The single-instance lock: one copy of the program per user runs at a time. The lock is an
// advisory lock on a file in the user's runtime folder ($XDG_RUNTIME_DIR, or a folder of the
// user's own, mode 0700, in the temporary folder when that is unset); the system drops it when
// the process ends, however it ends.
#pragma once
#include <string>

// 1 when this process now holds the lock named `name`, 0 when another holds it, -1 when the lock
// file cannot be made (the caller decides whether to run without it).
int plInstanceLock(const char *name);
// Gives the lock up (nothing when it is not held).
void plInstanceUnlock(void);
// The user's runtime folder itself (private to the user), or "" when there is none.
std::string plInstanceRuntimeFolder(void);
