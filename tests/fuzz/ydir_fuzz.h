// Entry of the member-directory fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks how members are read (low two bits: line reads, characters, blocks with
// seeks, all three) and, with bit 3, that the first member is deleted and the archive read again;
// the rest is the archive file. It is also read as one member of an in-memory directory.
// 1 when the archive opened.
int fuzzYdirOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzYdirSeeds(void);
