// The client's message formats: the contract with the App Server and the Update Server.
#include "runtime/net/ycmsgformats.h"

#include <cstring>

#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"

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

// The community formats as the client's chat, friends and version check modules register them.
static constexpr ycMsgFormatEntry_t s_community[] = {
    {10, "c32c32m64lbss"},          // room list request
    {11, "c32"},                    // chat server request
    {12, "bc32c24"},                // chat server response
    {13, "c32c32bbc32ll"},          // join
    {14, "bbblm256"},               // room command
    {15, "c32"},                    // calling card request
    {16, "llc32"},                  // friend list request
    {17, "c32c32bllc24"},           // friend list change
    {18, "tlc32c32c24"},            // ping
    {19, "c32br4000"},              // file chunk (peer channels)
    {20, "c32l"},                   // file control (peer channels)
    {21, "tc32c32c24"},             // ping response
    {22, "bc32sbbc32bm64c24"},      // room info
    {23, "bc32m64bb"},              // join response
    {24, "c32llffffll"},            // member state
    {25, "c32c32b"},                // member entered
    {26, "c32"},                    // member left
    {27, "bc32m256"},               // chat text
    {28, "llc32c24"},               // friend list answer
    {29, "c32tm256"},               // held message
    {30, "c32c32c24"},              // hello
    {31, "c32c32c24l"},             // goodbye
    {32, "c32c32c24lfffffllm256l"}, // friend status
    {33, "bc32c32c24c24ltm256m256lll"},   // friend message
    {34, "c32lc32lc24c256lc32c24"}, // leader command
    {35, "blllm128c32m64m64"},      // calling card
    {36, "c32ffffffc32c24"},        // leader position
    {40, "lc16"},                   // version request
    {41, "lllc32"},                 // version answer
    {42, "c32"},                    // update URL request
    {43, "lc200"},                  // update URL answer
};

// An id's community format, so the friends table below cannot come to differ from it.
static constexpr const char *s_CommunityFormat(int id)
{
    for (const ycMsgFormatEntry_t &e : s_community)
        if (e.id == id)
            return e.format;
    return "";
}

// The friends messages in the friends module's registration order. The App Server relays them from other
// users at any time once a session is logged in, before the first login has activated the friends
// module (which registers them too): were they unknown until then, a friend's status arriving in
// that gap could not be unpacked and was lost.
static constexpr ycMsgFormatEntry_t s_relayed[] = {
    {16, s_CommunityFormat(16)},
    {28, s_CommunityFormat(28)},
    {30, s_CommunityFormat(30)},
    {31, s_CommunityFormat(31)},
    {33, s_CommunityFormat(33)},
    {17, s_CommunityFormat(17)},
    {29, s_CommunityFormat(29)},
    {32, s_CommunityFormat(32)},
    {34, s_CommunityFormat(34)},
    {19, s_CommunityFormat(19)},
    {20, s_CommunityFormat(20)},
    {15, s_CommunityFormat(15)},
    {35, s_CommunityFormat(35)},
    {36, s_CommunityFormat(36)},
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

const ycMsgFormatEntry_t *ycMsgCommunityFormatTable(int *count)
{
    if (count)
        *count = (int)(sizeof s_community / sizeof s_community[0]);
    return s_community;
}

int ycMsgRegisterOrCompare(const ycMsgFormatEntry_t *table, int n, const char *who)
{
    int faults = 0;
    for (int k = 0; k < n; k++) {
        ymMsgFormat_t have;
        if (ymGetMessageFormat(table[k].id, &have) == 0) {
            if (strcmp(have.format, table[k].format) != 0) {
                ylLogWrite(1, "%s: message %d registered as [%s], not [%s]", who, table[k].id, have.format,
                           table[k].format);
                faults++;
            }
            continue;
        }
        if (ymRegisterMessage(table[k].id, table[k].format) != YM_OK)
            faults++;
    }
    return faults;
}
