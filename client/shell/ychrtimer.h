// The high-resolution timer of the frame timing, the dispatcher and the terrain view.
//
// Call pattern: start-up step 6 ycHRTimerInitialize; then ycHRTimerGetCount and ycHRTimerElapsed
// wherever a time between two moments is wanted. Main thread only.
#pragma once
#include <cstdint>

// 0, or 1 (logged) when there is no high-resolution counter.
int ycHRTimerInitialize(void);
// The high-resolution counter now.
int64_t ycHRTimerGetCount(void);
// Seconds from the earlier to the later counter value.
double ycHRTimerElapsed(int64_t earlier, int64_t later);
