// Entry of the sky colour set fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a set file, writes the list back and reads that again; 1 when a set was read.
int fuzzSkySetsOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzSkySetsSeeds(void);
