// Entry of the site file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a ".scd" site file; what was read is written and must read back to the same
// bytes. 1 when the file was taken.
int fuzzSiteFilesOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzSiteFilesSeeds(void);
