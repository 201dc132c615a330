// Entry of the event-block fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes as the type block of an event actor record, read through ygGetActor, written back,
// updated once (its trigger tested, its action tried) and released. 1 when the actor came back.
int fuzzEventsOne(const uint8_t *data, size_t size);
// Well-formed blocks: every trigger and action with values, versions 1 to 4.
std::vector<std::string> fuzzEventsSeeds(void);
