// Registering the formats the server speaks, from the client's own tables.
#include "server/svrec.h"

#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"

// Fills the message layer's registry from three format tables, starting it first if it is not
// running, and looks record sizes up in it.
#define S_HIGHEST_ID 199

int svFormatsInit(void)
{
    if (!ymIsInitialised() && ymInit(0, S_HIGHEST_ID) != YM_OK)
        return -1;
    int n = 0;
    const ycMsgFormatEntry_t *community = ycMsgCommunityFormatTable(&n);
    // Faults are summed over the three tables, so a refusal in one does not keep the others from
    // being registered.
    int faults = ycMsgRegisterOrCompare(community, n, "svFormatsInit");
    const ycMsgFormatEntry_t *client = ycMsgFormatTable(&n);
    faults += ycMsgRegisterOrCompare(client, n, "svFormatsInit");
    const ycMsgFormatEntry_t *relayed = ycMsgFriendsFormatTable(&n);
    faults += ycMsgRegisterOrCompare(relayed, n, "svFormatsInit");
    return faults ? -1 : 0;
}

uint32_t svFormatSize(int msgId)
{
    ymMsgFormat_t fmt;
    return ymGetMessageFormat(msgId, &fmt) == 0 ? fmt.size : 0;
}
