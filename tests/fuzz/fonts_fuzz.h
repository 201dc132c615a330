// Entry of the bitmap-font fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Two parts split at FZ_SEPARATOR: the metrics file ("fonts\f.fnt") and its glyph texture
// ("fonts\f.tga"). 1 when the font loaded.
int fuzzFontsOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzFontsSeeds(void);
