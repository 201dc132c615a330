// Entry of the actor-instance file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzActorsSetUp(void);
// The bytes read as an actor-instance file (with a model, a particle-system file and a wave
// beside it), the tree written back, released and the cache emptied. 1 when a tree came back.
int fuzzActorsOne(const uint8_t *data, size_t size);
// Well-formed files: every actor type, versions 1 and 2, nested children, attach nodes.
std::vector<std::string> fuzzActorsSeeds(void);
