// Tracking allocator for leak hunting: remembers every block with the source position that asked
// for it, keeps running and peak totals, and writes the blocks still held to "memleaks.dbg".
#pragma once
#include <cstddef>

// Returns the block, or null (with a line on the standard output) when memory runs out.
void *ymalloc(size_t size, const char *file, int line);
// Frees a block handed out by ymalloc; any other pointer is reported and left alone.
void yfree(void *block, const char *file, int line);
// Writes the leak file and the summary, frees every block still held and zeroes the running totals
// (the peaks stay).
void ymallocDumpLeaks(void);

// For tests: requested bytes held now, counted bytes held now (what the heap is taken to use: the
// size plus 7 with the two low bits cleared, at least 16), and their peaks.
void ymallocTotals(size_t *held, size_t *heldPeak, size_t *counted, size_t *countedPeak);
