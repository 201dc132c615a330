// Timer callbacks: a millisecond clock from program start, and callbacks run after a delay
// (one-shot) or at a fixed interval (periodic). No thread of its own: the main loop runs the due
// callbacks after every dispatcher step, so they all run on the main thread.
#pragma once
#include <cstdint>

// Called with the run's current time in ms and the registrant's argument; the result is ignored.
typedef int (*ycTimerCallback_t)(uint32_t now, uintptr_t argument);

#define YC_TIMER_FIRED 0xffffffffu   // interval of a one-shot that has fired

typedef struct {
    ycTimerCallback_t function;
    uintptr_t argument;
    uint32_t due;        // on the module's clock
    uint32_t interval;   // never 0; YC_TIMER_FIRED for a fired one-shot
    int removed;         // removed while a run was under way; freed when the run ends
} ycTimerCallbackNode_t;

// Takes the clock base; returns 1.
int ycTimerInit(void);
// Clock base back to 0, both lists freed; returns 1. Not from inside a callback.
int ycTimerDestroy(void);
// Milliseconds since ycTimerInit (wraps after 2^32 ms).
uint32_t ycTimerGetTime(void);
// Register a callback first due after the interval (or delay); 1, or 0 (logged) on failure,
// including an interval of 0.
int ycTimerAddPeriodic(uint32_t intervalMs, ycTimerCallback_t function, uintptr_t argument);
int ycTimerAddOneShot(uint32_t delayMs, ycTimerCallback_t function, uintptr_t argument);
// Removes the most recent registration of the function from its list; 1 when one was removed.
int ycTimerRemovePeriodic(ycTimerCallback_t function);
int ycTimerRemoveOneShot(ycTimerCallback_t function);
// Runs what is due: one-shots, then periodics; returns 1.
int ycTimerRunCallbacks(void);
// Milliseconds until the next timer is due (0: one is due now), at most limitMs: how long the
// main loop may wait before its next run.
uint32_t ycTimerUntilDue(uint32_t limitMs);
