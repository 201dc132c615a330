// Thread layer: the table of client threads with their signal words and flag bits, and mutexes
// handed out by small numeric ids (or by the address of a module's own variable).
#pragma once
#include <atomic>
#include <cstdint>

#define YT_MAX_THREADS 128
#define YT_MAX_MUTEXES 128
#define YT_SIGNAL_STOP 32767
#define YT_TIMEOUT (-22)
#define YT_NOHANDLE (-2)

typedef uint32_t ytThreadId_t;
typedef uint32_t (*ytThreadFunc_t)(void *arg);
typedef uintptr_t ytMutexId_t;     // small numbers, or the address of a module's own variable
typedef void *ytMutex_t;           // opaque handle, 0 for none
typedef void *ytEvent_t;

int ytInit(void);
void ytDestroy(void);

ytThreadId_t ytCreateThread(ytThreadFunc_t start, void *arg);
int ytTerminateThread(ytThreadId_t id);
int ytSignalThread(ytThreadId_t id, int32_t value);
[[noreturn]] void ytExitThread(uint32_t code);
int ytThreadFlag(uint32_t bits, int op);
// The calling thread's signal word. ytSignalThread writes it from another thread while the loop
// of the thread reads it, so it is atomic; the word stays the thread's until it ends.
std::atomic<int32_t> *ytGetThreadSignal(void);
// Waits for a thread started by ytCreateThread to end: 0 joined, -22 time-out (-1 = no limit),
// -2 unknown thread.
int ytJoinThread(ytThreadId_t id, int32_t timeoutMs);

ytMutex_t ytCreateMutex(ytMutexId_t id);
int ytCloseMutex(ytMutexId_t id);
int ytLockMutex(ytMutex_t h, int32_t timeoutMs);
int ytUnlockMutex(ytMutex_t h);

ytEvent_t ytCreateEvent(void);
int ytCloseEvent(ytEvent_t h);
int ytWaitEvent(ytEvent_t h, int32_t timeoutMs);
int ytSetEvent(ytEvent_t h);
int ytResetEvent(ytEvent_t h);

void ytYield(void);
void ytSleep(uint32_t ms);

// For tests: the slot count (leading slots ever in use) and the number of live mutexes.
int ytThreadSlotCount(void);
int ytMutexCount(void);

// System layer: one function per service, used only by the functions above.
ytThreadId_t ytSysCreateThread(ytThreadId_t id, ytThreadFunc_t start, void *arg);
[[noreturn]] void ytSysExitThread(uint32_t code);
ytMutex_t ytSysCreateMutex(void);
int ytSysCloseHandle(ytMutex_t h);
int ytSysLockMutex(ytMutex_t h, int32_t timeoutMs);
int ytSysReleaseMutex(ytMutex_t h);
ytEvent_t ytSysCreateEvent(void);
int ytSysWaitEvent(ytEvent_t h, int32_t timeoutMs);
int ytSysSetEvent(ytEvent_t h);
int ytSysResetEvent(ytEvent_t h);
void ytSysYield(void);
void ytSysSleep(uint32_t ms);
