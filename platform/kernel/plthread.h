// Threads, recursive timed mutexes and manual-reset events of the platform layer (pthreads).
// Every timed wait measures its time-out on the platform clock, so the manual clock drives it in tests.
#pragma once
#include <cstdint>

typedef uint32_t plThreadId_t;
typedef uint32_t (*plThreadFunc_t)(void *arg);

// A fresh thread id (never 0, never reused in a run). Ids are given out before the thread starts,
// so the caller can enter a thread in its tables before it runs.
plThreadId_t plThreadNewId(void);
// The calling thread's id; a thread not started here gets one on its first call.
plThreadId_t plThreadCurrentId(void);
// Starts fn(arg) on a new joinable thread that takes the given id. Returns 1, or 0 on failure.
int plThreadStart(plThreadId_t id, plThreadFunc_t fn, void *arg);
// Ends the calling thread with the code (its stack is unwound). Does not return.
[[noreturn]] void plThreadExit(uint32_t code);
// Waits for a thread started here to end and releases it. 0 joined (code stored when asked),
// -22 time-out (-1 waits without limit), -2 unknown id or a thread joining itself.
int plThreadJoin(plThreadId_t id, int32_t timeoutMs, uint32_t *code);
// 1 while a thread started here has not ended yet.
int plThreadIsRunning(plThreadId_t id);

typedef struct plMutex_s plMutex_t;
plMutex_t *plMutexCreate(void);
void plMutexDestroy(plMutex_t *m);
// Recursive: the owner may lock again. 0 owned, -22 not had within the time-out (-1 = no limit).
int plMutexLock(plMutex_t *m, int32_t timeoutMs);
// 0, or -1 when the caller does not own it.
int plMutexUnlock(plMutex_t *m);

typedef struct plEvent_s plEvent_t;
plEvent_t *plEventCreate(void);   // manual reset, initially clear
void plEventDestroy(plEvent_t *e);
int plEventWait(plEvent_t *e, int32_t timeoutMs);   // 0 signalled, -1 otherwise
void plEventSet(plEvent_t *e);
void plEventReset(plEvent_t *e);
