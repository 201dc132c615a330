// The message records the loopback servers speak: the formats of the community message ids below
// 100 (chat, friends, version check) as the client modules must register them, kept in one table
// that those modules can check their own registrations against, and the message layer's record
// helper that reads and writes the fields of any registered format by field number.
#pragma once
#include <cstdint>

#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymrecord.h"
#include "tests/peers/ypmsgserver.h"

// Chat 10 to 14, 18, 21 to 27; friends 15 to 17, 19, 20, 28 to 36; version check 40 to 43.
const ycMsgFormatEntry_t *ypCommunityFormatTable(int *count);

// Registers the community table and the client's table (ycMsgFormatTable) with the message layer.
// An id already registered is compared instead: returns the number of ids whose registered format
// differs from the table (0 when every format matches).
int ypRegisterFormats(void);

// One record laid out as the registered format of its id (runtime/net/ymrecord.h).
typedef ymRecord ypRec;
