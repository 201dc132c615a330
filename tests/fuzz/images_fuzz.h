// Entry of the texture and picture fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks the reader (low three bits: PPM, TGA, PCX and MIP textures, the PCX
// palette reader, engine image files, pictures through the image adapter, keyed TGA) and, for
// textures, whether a colour key is applied; the rest is the file. 1 when it was read.
int fuzzImagesOne(const uint8_t *data, size_t size);
// Well-formed files of every kind.
std::vector<std::string> fuzzImagesSeeds(void);
