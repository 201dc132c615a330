// Entry of the GUI image-list fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void fuzzGuiListsSetUp(void);
// Reads the bytes as an image list file over a generated atlas; the number of images registered.
int fuzzGuiListsOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzGuiListsSeeds(void);
