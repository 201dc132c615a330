// Entry of the GUI configuration fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a configuration file over a fresh GUI with a small skin; 1 when at least one
// widget was made.
int fuzzGuiConfigOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzGuiConfigSeeds(void);
