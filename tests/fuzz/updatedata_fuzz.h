// Entry of the update-data fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzUpdateDataSetUp(void);
// The first byte picks (modulo 2): 0 the rest is an update stream handed to the processor, 1 an
// attribute file loaded, changed, saved and loaded again. Aborts when a stream wrote anything outside
// the updates folder or a saved attribute file does not load back whole. The processor's result.
int fuzzUpdateDataOne(const uint8_t *data, size_t size);
// Well-formed inputs of both kinds.
std::vector<std::string> fuzzUpdateDataSeeds(void);
