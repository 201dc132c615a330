// Entry of the object-type fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzObjTypesSetUp(void);
// The first byte picks the reader (modulo 5): 0 solid, 1 instance, 2 particle system and 3 sound
// source data behind an object-file header, got through the cache and written back; 4 a WAV file
// got as a sound-file object. The rest is the data. 1 when an object came back.
int fuzzObjTypesOne(const uint8_t *data, size_t size);
// Well-formed inputs of every reader.
std::vector<std::string> fuzzObjTypesSeeds(void);
