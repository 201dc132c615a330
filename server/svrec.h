// The table of formats the server speaks: the layer's own and account formats (registered by
// ymInit), the community ids below 100 and the client's table from 100 up; and its records, the
// message layer's field-numbered ones (runtime/net/ymrecord.h).
//
//     svFormatsInit();                       // once, before any record
//     svRec q(80, record, len);              // a received record; q.ok() when it has its size
//     std::string login = q.s(1);
//     svRec a(79);                           // all zero
//     a.set(0, memberId).sets(7, name);
//     svNetSend(conn, 79, a.data());
#pragma once
#include <cstdint>

#include "runtime/net/ymrecord.h"

// Starts the message layer's registry when it is not running and registers every format the
// server speaks. 0, or -1 when a format is refused or registered differently.
int svFormatsInit(void);
// The registered size of an id's record, 0 when the id is not registered.
uint32_t svFormatSize(int msgId);

typedef ymRecord svRec;
