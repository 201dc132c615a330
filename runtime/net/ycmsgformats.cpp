// The client's message formats: the contract with the App Server and the Update Server.
#include "runtime/net/ycmsgformats.h"

#include "runtime/net/ymessage.h"

static const ycMsgFormatEntry_t s_formats[] = {
    {100, "l"},
    {101, "ll"},
    {102, "llc64"},
    {103, "ll"},
    {104, "llllllllllll"},
    {105, "lllllc32c32"},
    {109, "slllll"},
    {110, "slllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll"},
    {111, "sllllll"},
    {112, "sll"},
    {113, "slllllc32fffllb"},
    {114, "slllbl"},
    {115, "sllc32"},
    {116, "sllc8"},
    {117, "slc256c256ss"},
    {118, "slc256c256ss"},
    {119, "sllsc32c256c256ss"},
    {120, "sl"},
    {121, "sll"},
    {126, "sll"},
    {127, "sllllc32lllls"},
    {128, "sllsbc256c256"},
    {129, "sll"},
    {130, "sllc32"},
    {131, "sll"},
    {132, "slll"},
    {133, "sll"},
    {134, "slllbbsc8llssr10000"},
    {135, "sll"},
    {136, "slllffff"},
    {137, "sll"},
    {138, "sll"},
    {139, "sslc8ss"},
    {140, "sll"},
    {141, "sl"},
    {143, "slllbbll"},
    {144, "slbbll"},
    {145, "slllbbll"},
    {146, "sllbbllll"},
    {149, "lssl"},
    {150, "lllr4000"},
    {151, "llll"},
    {152, "llll"},
    {153, "l"},
    {154, "l"},
    {155, "llr4000"},
    {156, "l"},
    {157, "llr4000"},
    {158, "l"},
    {159, "llr4000"},
    {107, "c16lll"},
    {108, "llll"},
    {169, "c256ll"},
    {170, "dddlll"},
    {171, "c32ll"},
    {172, "r4000"},
    {173, "c32l"},
    {174, "lr4000"},
};

static_assert(ycMsgFormatSize("slllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll") == 4 * 72,
              "110 record: the area word and 71 tract words");

const ycMsgFormatEntry_t *ycMsgFormatTable(int *count)
{
    if (count)
        *count = (int)(sizeof(s_formats) / sizeof(s_formats[0]));
    return s_formats;
}

int ycMsgRegisterFormats(void)
{
    for (const ycMsgFormatEntry_t &f : s_formats)
        ymRegisterMessage(f.id, f.format);
    return 0;
}

// The friends messages, in the friends module's own formats. The App Server relays them from other
// users at any time once a session is logged in, before the first login has activated the friends
// module (which registers them too): were they unknown until then, a friend's status arriving in
// that gap could not be unpacked and was lost.
static const ycMsgFormatEntry_t s_relayed[] = {
    {16, "llc32"},
    {28, "llc32c24"},
    {30, "c32c32c24"},
    {31, "c32c32c24l"},
    {33, "bc32c32c24c24ltm256m256lll"},
    {17, "c32c32bllc24"},
    {29, "c32tm256"},
    {32, "c32c32c24lfffffllm256l"},
    {34, "c32lc32lc24c256lc32c24"},
    {19, "c32br4000"},
    {20, "c32l"},
    {15, "c32"},
    {35, "blllm128c32m64m64"},
    {36, "c32ffffffc32c24"},
};

const ycMsgFormatEntry_t *ycMsgFriendsFormatTable(int *count)
{
    *count = (int)(sizeof s_relayed / sizeof s_relayed[0]);
    return s_relayed;
}

int ycMsgRegisterRelayedFormats(void)
{
    for (const ycMsgFormatEntry_t &f : s_relayed) {
        ymMsgFormat_t have;
        if (ymGetMessageFormat(f.id, &have) != 0)
            ymRegisterMessage(f.id, f.format);
    }
    return 0;
}
