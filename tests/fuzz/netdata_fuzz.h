// Entry of the site-update and settings fuzz target, shared by the libFuzzer build and the replay
// test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parts split at FZ_SEPARATOR: the configuration file ("yaro.cfg"), the service list
// ("ServiceCash.cfg"), then one site-update record per part: its first byte picks the message
// (low two bits: blob packet, FindCat packet, NamCom packet, end of update; bit 2 hands the bytes
// over at their own length instead of in a whole record), the rest is the record. The number of
// services found plus configuration fields set.
int fuzzNetdataOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzNetdataSeeds(void);
