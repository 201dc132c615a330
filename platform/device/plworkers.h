// Worker threads of the software device. plWorkersRun hands jobs 0..count-1 to the calling thread
// and the workers and returns when every job has run; jobs must not depend on their order. With one
// thread (the default) the caller runs every job itself and no worker is started. Changing the
// count or exiting the process joins the workers. Called from one thread at a time.
#pragma once
#include <cstdint>

// Threads that run jobs, the caller included: 1..64; 0 takes the number of cores.
void plWorkersSetThreads(uint32_t count);
uint32_t plWorkersThreads(void);

typedef void (*plWorkersJob_t)(void *arg, uint32_t job);
void plWorkersRun(uint32_t count, plWorkersJob_t job, void *arg);

// The thread running a job: 0 for the caller of plWorkersRun, 1..threads-1 for the workers, each
// keeping its number until the count changes. Jobs that like to run where they ran before (their
// data still in that core's caches) go by it.
uint32_t plWorkersSlot(void);
