// Tracking allocator. One lock guards the record list and the totals, so any thread may use it.
#include "runtime/ymalloc.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/kernel/plpath.h"

// Wraps malloc and free with a separate record for each live block, linked newest first. ymalloc
// adds the record and raises the totals, yfree finds it by block address and lowers them by the
// sizes stored in it, and the leak dump empties whatever is left. Blocks carry no header, so each
// yfree searches the list in linear time.
typedef struct ymallocRecord_s {
    const char *file;   // the caller's text, not copied
    int line;
    void *block;
    size_t size;
    size_t counted;
    struct ymallocRecord_s *next;
} ymallocRecord_t;

static std::mutex s_lock;
static ymallocRecord_t *s_records;   // newest first
static size_t s_held, s_heldPeak, s_counted, s_countedPeak;

static size_t s_CountedSize(size_t size)
{
    // For example, 13 gives 20, 20 gives 24, and 0 gives 4, which the minimum lifts to 16.
    size_t counted = (size + 7) & ~(size_t)3;
    return counted < 16 ? 16 : counted;
}

void *ymalloc(size_t size, const char *file, int line)
{
    // A zero size still asks for one byte, so null can only mean failure; the record keeps the
    // size as 0.
    void *block = malloc(size ? size : 1);
    ymallocRecord_t *rec = block ? (ymallocRecord_t *)malloc(sizeof(ymallocRecord_t)) : nullptr;
    if (!rec) {
        // A block without a record could never be given back through yfree: refuse both.
        free(block);
        printf("ymalloc failure (out of memory) in %s at %d", file ? file : "", line);
        return nullptr;
    }
    // Only the pointer is stored, so the text must stay valid until the block is freed or dumped.
    rec->file = file;
    rec->line = line;
    rec->block = block;
    rec->size = size;
    rec->counted = s_CountedSize(size);
    std::lock_guard<std::mutex> g(s_lock);
    rec->next = s_records;
    s_records = rec;
    s_held += rec->size;
    s_counted += rec->counted;
    if (s_held > s_heldPeak)
        s_heldPeak = s_held;
    if (s_counted > s_countedPeak)
        s_countedPeak = s_counted;
    return block;
}

void yfree(void *block, const char *file, int line)
{
    ymallocRecord_t *rec = nullptr;
    {
        std::lock_guard<std::mutex> g(s_lock);
        // Walking the links rather than the records lets the first record be unlinked like any
        // other.
        for (ymallocRecord_t **at = &s_records; *at; at = &(*at)->next)
            if ((*at)->block == block) {
                rec = *at;
                *at = rec->next;
                s_held -= rec->size;
                s_counted -= rec->counted;
                break;
            }
    }
    // Null ends up here too, since no record holds a null block.
    if (!rec) {
        printf("yfree failure (attempt to free bad pointer) in %s at %d\n", file ? file : "", line);
        return;
    }
    // Freed only after the record is unlinked: otherwise malloc could reuse the address for
    // another thread while the old record still matched it.
    free(rec->block);
    free(rec);
}

// Decimal with a comma between groups of three digits: 1234567 is "1,234,567".
static std::string s_Commas(size_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // The test on i prevents a leading comma: 123456 has six digits left at i = 0, a multiple
        // of three.
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void ymallocDumpLeaks(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    FILE *fp = fopen(plPathResolve("memleaks.dbg").c_str(), "w");
    int leaks = 0;
    // Records are freed and counted even when the file could not be opened. Pointers the program
    // still holds to these blocks are dangling afterwards.
    while (s_records) {
        ymallocRecord_t *rec = s_records;
        s_records = rec->next;
        if (fp)
            fprintf(fp, "Leak at %08" PRIXPTR " of %zu (%zu) bytes, from %s at line %d\n", (uintptr_t)rec->block,
                    rec->size, rec->counted, rec->file ? rec->file : "", rec->line);
        free(rec->block);
        free(rec);
        leaks++;
    }
    if (fp)
        fclose(fp);
    // The loop leaves s_held alone, so it still has the leaked total here; it is zeroed only after
    // printing.
    printf("Total Memory Leaks:\t%d\nMemory Leaked:\t\t%s bytes\n\nPeak Memory Usage:\t%s bytes\nPeak Actual "
           "Usage:\t\t%s bytes\n",
           leaks, s_Commas(s_held).c_str(), s_Commas(s_heldPeak).c_str(), s_Commas(s_countedPeak).c_str());
    fflush(stdout);
    s_held = 0;
    s_counted = 0;
}

void ymallocTotals(size_t *held, size_t *heldPeak, size_t *counted, size_t *countedPeak)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (held)
        *held = s_held;
    if (heldPeak)
        *heldPeak = s_heldPeak;
    if (counted)
        *counted = s_counted;
    if (countedPeak)
        *countedPeak = s_countedPeak;
}
