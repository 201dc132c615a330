// Entry of the model fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks which key-frame file lies beside the model (bit 0 binary, bit 1 text),
// whether a light map does (bit 2) and the camera (bits 4-5); the rest holds up to four files
// split at FZ_SEPARATOR: the model (".y3c"), binary key frames, text key frames and ".y3o"
// geometry. The number of files that read.
int fuzzModelsOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzModelsSeeds(void);
