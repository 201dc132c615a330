// Input devices and platform services: keyboard and mouse, the high-resolution timer, clipboard
// text, master volume and the file dialogs.
#pragma once
#include <cstdint>

// The high-resolution counter now.
int64_t ycHRTimerGetCount(void);
// Seconds from the earlier to the later counter value, by the counter period taken at start.
double ycHRTimerElapsed(int64_t earlier, int64_t later);
