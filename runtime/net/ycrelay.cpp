// Relaying the friends records between users: sender and recipient fields, and the rewrites.
#include "runtime/net/ycrelay.h"

#define S_MSG_FRIEND_MESSAGE 33
#define S_KIND_ALL 0           // to a friend as part of a message to all friends
#define S_KIND_HELD 1          // to a friend on line but not reachable
#define S_KIND_USER 2          // to any user; its text stands in the second text field
#define S_KIND_OWN_COPY 8      // the sender's own copy of a message to all friends
#define S_KIND_ONE 12          // to one reachable friend

bool ycRelayFields(int msgId, int *sender, int *recipient)
{
    switch (msgId) {
    case 30:
    case 31:
    case 32:
        *recipient = 0, *sender = 1;
        return true;
    case 33:
        *sender = 1, *recipient = 2;
        return true;
    case 34:
    case 36:
        *sender = 0, *recipient = 7;
        return true;
    case 18:
        *sender = 2, *recipient = 3;
        return true;
    case 21:
        *sender = 1, *recipient = 2;
        return true;
    default:
        return false;
    }
}

int ycRelayPrepare(int msgId, ymRecord *r, const std::string &sender, std::string *to)
{
    int senderField, recipientField;
    if (!r->ok() || !ycRelayFields(msgId, &senderField, &recipientField))
        return -1;
    r->sets(senderField, sender);
    *to = r->s(recipientField);
    if (msgId != S_MSG_FRIEND_MESSAGE)
        return 0;
    uint32_t kind = r->u(0);
    if (kind == S_KIND_OWN_COPY)
        return -1;
    if (kind == S_KIND_ONE)
        r->set(0, S_KIND_ALL);   // one friend's instant message shows as an ordinary one
    return kind == S_KIND_ALL || kind == S_KIND_HELD || kind == S_KIND_USER || kind == S_KIND_ONE ? 1 : 0;
}

std::string ycRelayHeldText(const ymRecord &r)
{
    return r.s(r.u(0) == S_KIND_USER ? 8 : 7);
}
