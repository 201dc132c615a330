// Entry of the pack fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Three parts split at FZ_SEPARATOR: the master index ("Packages\yfPackFileIndex.dat") and the
// pack files "p0.ypk" and "p1.ypk" of a program folder. 1 when the file manager started.
int fuzzPacksOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzPacksSeeds(void);
