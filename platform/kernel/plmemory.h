// The process's memory as the system sees it. Freed heap stays with the allocator, and counts in
// the resident memory, until the allocator hands it back: a mode that used a lot of memory for a
// while (a large picture, a page engine, a gallery) gives it back with plMemoryRelease when it ends.
#pragma once
#include <cstdint>

// Hands the allocator's free memory back to the system (pages of freed blocks anywhere in the
// heap, in every thread's arena, not only at its top). Takes a few milliseconds on a large heap:
// for the end of a mode, not for every frame. Does nothing in a race-checked build, whose allocator
// cannot be asked.
void plMemoryRelease(void);
// Whether plMemoryRelease can hand memory back in this build.
bool plMemoryCanRelease(void);
// The process's resident memory in bytes (0 when it cannot be read).
uint64_t plMemoryResident(void);
// What the allocator holds: bytes in blocks in use, and bytes of freed blocks it keeps.
void plMemoryHeap(uint64_t *inUse, uint64_t *freeKept);
