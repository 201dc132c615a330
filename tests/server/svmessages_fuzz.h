// Entry of the server's message fuzz target, shared by the libFuzzer build and the replay test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One input drives one connection of the in-process server through a socket pair. Byte 0: bits 0
// and 1 the service (App, chat, Update), bit 2 logs in as the demo member Ann first, bit 3 sends
// the rest as raw bytes after the key exchange, bit 4 as raw bytes without one. Otherwise the
// rest is records: a byte choosing the message id from the service's list, a byte of length, and
// that many bytes of the record (the rest of it zero). The count of frames the server answered.
int svFuzzMessagesOne(const uint8_t *data, size_t size);
std::vector<std::string> svFuzzMessagesSeeds(void);
