// Process memory over /proc and the C library's allocator (or the checker's allocator in a checked
// build, which takes the C library's place: the address checker's can hand freed pages back, the
// race checker's cannot be asked to).
#include "platform/kernel/plmemory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define PL_MEMORY_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_MEMORY_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PL_MEMORY_RACES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PL_MEMORY_RACES 1
#endif
#endif

#if defined(PL_MEMORY_CHECKED) || defined(PL_MEMORY_RACES)
extern "C" {
size_t __sanitizer_get_current_allocated_bytes(void);
size_t __sanitizer_get_free_bytes(void);
}
#endif

#ifdef PL_MEMORY_CHECKED
extern "C" {
// The checker's allocator: drains its quarantine of freed blocks and returns free pages.
void __sanitizer_purge_allocator(void);
}
#endif

void plMemoryRelease(void)
{
#if defined(PL_MEMORY_CHECKED)
    __sanitizer_purge_allocator();
#elif defined(PL_MEMORY_RACES)
    // The race checker's allocator gives freed pages back on its own schedule only.
#else
    malloc_trim(0);
#endif
}

bool plMemoryCanRelease(void)
{
#ifdef PL_MEMORY_RACES
    return false;
#else
    return true;
#endif
}

uint64_t plMemoryResident(void)
{
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0, resident = 0;
    int n = fscanf(f, "%llu %llu", &size, &resident);
    fclose(f);
    long page = sysconf(_SC_PAGESIZE);
    return n == 2 && page > 0 ? (uint64_t)resident * (uint64_t)page : 0;
}

void plMemoryHeap(uint64_t *inUse, uint64_t *freeKept)
{
#if defined(PL_MEMORY_CHECKED) || defined(PL_MEMORY_RACES)
    uint64_t used = __sanitizer_get_current_allocated_bytes(), kept = __sanitizer_get_free_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    uint64_t used = m.uordblks + m.hblkhd, kept = m.fordblks;
#endif
    if (inUse)
        *inUse = used;
    if (freeKept)
        *freeKept = kept;
}
