// Entry of the update-download fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parts split at FZ_SEPARATOR: the signature as downloaded beside the update, the update file,
// and, when there is a third part, the public key text of the settings in place of the target's
// own key. 1 when the signature verified.
int fuzzDownloadsOne(const uint8_t *data, size_t size);
// A file signed with the target's own key, the same file with a cut and a changed signature, and
// a key text with white space around it.
std::vector<std::string> fuzzDownloadsSeeds(void);
