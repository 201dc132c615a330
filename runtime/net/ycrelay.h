// How an App Server passes the friends records (hello, goodbye, status, messages, leader commands
// and positions, pings) from one user to another: which fields name the sender and the recipient,
// and what a record becomes on the way.
//
//     ymRecord r(msgId, record, len);
//     std::string to;
//     int held = ycRelayPrepare(msgId, &r, senderName, &to);
//     if (held < 0) ...                      // not relayed
//     else if (recipient on line) send r to them
//     else if (held) hold ycRelayHeldText(r) from the sender for their next login
#pragma once
#include <string>

#include "runtime/net/ymrecord.h"

// The field numbers of the sender and the recipient in a relayed record; false when the id is
// not relayed.
bool ycRelayFields(int msgId, int *sender, int *recipient);
// Stamps the sender's name over whatever the record says (nobody speaks for another user) and
// turns the record into what the recipient gets; *to receives the recipient's name. -1 when it is
// not passed on (not a relayed id, a record without its size, the sender's own copy of a message
// to all friends), 1 when it is an instant message that waits for a recipient off line, 0 else.
int ycRelayPrepare(int msgId, ymRecord *r, const std::string &sender, std::string *to);
// The text an instant message holds for later.
std::string ycRelayHeldText(const ymRecord &r);
