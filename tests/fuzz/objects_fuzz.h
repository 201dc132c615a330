// Entry of the object-file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzObjectsSetUp(void);
// The first byte picks the reader: even, a whole object file (header and type data) got through
// the cache; odd, material data alone through the material reader. Bit 1 runs it on a thread with
// the site-update flags. The rest is the file. 1 when an object or material came back.
int fuzzObjectsOne(const uint8_t *data, size_t size);
// Well-formed inputs: headers with every optional field and events, materials with every flag.
std::vector<std::string> fuzzObjectsSeeds(void);
