// Entry of the terrain fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks the rule slot and place of the tract (low four bits), with bits 4 and 7 that
// the elevation file is read (its part repeated to the field's size; bit 5 cuts it one byte short),
// and with bit 6 that a tract is generated; the rest holds up to three parts split at FZ_SEPARATOR: the rules file
// ("texsets.dat"), the bytes of the texture set "grass.raw", and the elevation file.
// 1 when the rules file was read.
int fuzzTerrainOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzTerrainSeeds(void);
