// Clocks of the platform layer: the wrapping millisecond tick, the high-resolution counter,
// wall time, sleep, and a manual clock that tests switch on and advance by hand.
#pragma once
#include <cstdint>

// 32-bit millisecond tick; wraps after 49.7 days.
uint32_t plClockTickMs(void);
// 64-bit high-resolution counter and the seconds one count stands for.
uint64_t plClockHRCount(void);
double plClockHRPeriod(void);
// Seconds since the epoch.
int64_t plClockWallSeconds(void);
// The C library's 24-character time text with its own line end ("Wed Jun 30 21:49:08 1993\n").
// Returns 1, or 0 when the time cannot be converted (out is then empty).
int plClockTimeText(int64_t wallSeconds, char out[32]);

// Sleeps that long. Under the manual clock a sleep costs no time: it only yields.
void plSleep(uint32_t ms);

// Manual clock for tests: while on, every clock above stands still until plClockAdvance moves it,
// and every timed wait of the platform layer measures its time-out on it.
void plClockSetManual(int on, uint32_t startTickMs);
int plClockIsManual(void);
void plClockAdvance(uint32_t ms);
// Number of threads currently blocked in a timed wait measured on the manual clock.
int plClockWaiters(void);
