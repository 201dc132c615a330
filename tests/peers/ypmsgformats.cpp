// Community message formats for the loopback servers, from the client's own tables.
#include "tests/peers/ypmsgformats.h"

const ycMsgFormatEntry_t *ypCommunityFormatTable(int *count)
{
    return ycMsgCommunityFormatTable(count);
}

int ypRegisterFormats(void)
{
    int n = 0;
    const ycMsgFormatEntry_t *community = ycMsgCommunityFormatTable(&n);
    int differ = ycMsgRegisterOrCompare(community, n, "ypRegisterFormats");
    const ycMsgFormatEntry_t *client = ycMsgFormatTable(&n);
    return differ + ycMsgRegisterOrCompare(client, n, "ypRegisterFormats");
}
