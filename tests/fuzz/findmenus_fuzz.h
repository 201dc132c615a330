// Entry of the find menus' file fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as "FindCat", "NamCom" and "SearchEng"; 1 when any of them gave an entry.
int fuzzFindMenusOne(const uint8_t *data, size_t size);
std::vector<std::string> fuzzFindMenusSeeds(void);
