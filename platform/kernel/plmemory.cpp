// Process memory over /proc and the C library's allocator (or the address checker's allocator in a
// checked build, which takes the C library's place).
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

#ifdef PL_MEMORY_CHECKED
extern "C" {
// The checker's allocator: drains its quarantine of freed blocks and returns free pages.
void __sanitizer_purge_allocator(void);
size_t __sanitizer_get_current_allocated_bytes(void);
size_t __sanitizer_get_free_bytes(void);
}
#endif

void plMemoryRelease(void)
{
#ifdef PL_MEMORY_CHECKED
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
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
#ifdef PL_MEMORY_CHECKED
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
