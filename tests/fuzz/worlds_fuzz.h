// Entry of the world-file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzWorldsSetUp(void);
// The first byte picks the companion light-map file (low two bits: none, one map, a wrong magic,
// a count beyond the file) and the camera's place; the rest is the world file. 1 when it read.
int fuzzWorldsOne(const uint8_t *data, size_t size);
// Well-formed inputs: worlds with every section, axis and plane trees, sprites and instances.
std::vector<std::string> fuzzWorldsSeeds(void);
