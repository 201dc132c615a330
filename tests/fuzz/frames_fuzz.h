// Entry of the frame-parser fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>

void fuzzFramesSetUp(void);
int fuzzFramesOne(const uint8_t *data, size_t size);
