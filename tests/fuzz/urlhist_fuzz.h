// Entry of the URL history file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a URL history file, writes the list back and reads that again; 1 when the
// whole file was read.
int fuzzUrlHistOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzUrlHistSeeds(void);
