// Entry of the tract-file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks the height scale; the rest is a pre-computed tract file. 1 when the tract was
// read.
int fuzzTractsOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzTractsSeeds(void);
