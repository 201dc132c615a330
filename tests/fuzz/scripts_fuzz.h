// Entry of the scene-script fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>

void fuzzScriptsSetUp(void);
// 1 when the script parsed into a stage, 0 otherwise.
int fuzzScriptsOne(const uint8_t *data, size_t size);
