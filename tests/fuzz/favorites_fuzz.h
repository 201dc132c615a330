// Entry of the bookmark and landmark file fuzz target, shared by the libFuzzer build and the
// replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a bookmark file and as a landmark file, writes each back and reads that
// again; 1 when an entry was read.
int fuzzFavoritesOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzFavoritesSeeds(void);
