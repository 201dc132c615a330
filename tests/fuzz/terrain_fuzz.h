// Entry of the terrain fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks the rule slot and place of the tract (low four bits); with bit 4 the
// elevation part gives the heights round the tract and, for one input in 256, is read as the
// elevation file (repeated to the field's size; bit 5 cuts it one byte short); with bits 6 and 7
// a tract is generated for one input in 16. The rest holds up to three parts split at FZ_SEPARATOR: the rules file
// ("texsets.dat"), the bytes of the texture set "grass.raw", and the elevation file.
// 1 when the rules file was read.
int fuzzTerrainOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzTerrainSeeds(void);
