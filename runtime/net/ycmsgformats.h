// Record formats of the client's own message ids 100 to 174 (App Server and Update Server
// traffic) and the records the connection manager and the site update build themselves; the
// community ids below 100 as the client's modules register them, for the servers that speak them.
#pragma once
#include <cstdint>

typedef struct {
    int id;
    const char *format;
} ycMsgFormatEntry_t;

// The table in registration order; *count receives its length.
const ycMsgFormatEntry_t *ycMsgFormatTable(int *count);
// Registers every format of the table with the message layer; a refused one is logged by the
// registry and the rest go on. Returns 0.
int ycMsgRegisterFormats(void);
// The friends messages' formats in the friends module's registration order; *count receives the
// length. The friends module registers them at its activation, and the connection manager those
// that are not registered yet at start (ycMsgRegisterRelayedFormats).
const ycMsgFormatEntry_t *ycMsgFriendsFormatTable(int *count);
// Registers the formats of the friends messages that the App Server relays unasked, those not
// registered yet; the connection manager does so at start. Returns 0.
int ycMsgRegisterRelayedFormats(void);
// The community formats: chat 10 to 14, 18, 21 to 27; friends 15 to 17, 19, 20, 28 to 36;
// version check 40 to 43. *count receives the length.
const ycMsgFormatEntry_t *ycMsgCommunityFormatTable(int *count);
// Registers the ids of a table that are not registered yet and compares the others with it. The
// number of ids registered differently or refused (each logged under `who`), 0 when all agree.
int ycMsgRegisterOrCompare(const ycMsgFormatEntry_t *table, int n, const char *who);

// Record size of a format string as the registry computes it (b, s, l, f, t: 4; d: 8; cN, mN,
// eN: N; rN: 4 + N).
constexpr uint32_t ycMsgFormatSize(const char *f)
{
    uint32_t total = 0;
    while (*f) {
        char letter = *f++;
        uint32_t n = 0;
        while (*f >= '0' && *f <= '9')
            n = n * 10 + (uint32_t)(*f++ - '0');
        switch (letter) {
        case 'd':
            total += 8;
            break;
        case 'c':
        case 'm':
        case 'e':
            total += n;
            break;
        case 'r':
            total += 4 + n;
            break;
        default:
            total += 4;
        }
    }
    return total;
}

#define YC_MSG_SOURCE_TAG 107
#define YC_MSG_USAGE_EVENT 108
#define YC_MSG_UPDATE_REQ 149
#define YC_MSG_BLOB_PACKET 150
#define YC_MSG_SITE_INFO 134

// 107 "c16lll": the installation's source tag.
typedef struct {
    char tag[16];
    uint32_t argument;
    uint32_t time;
    uint32_t account;
} ycMsgSourceTag_t;

// 108 "llll": one usage event.
typedef struct {
    uint32_t value;
    uint32_t kind;
    uint32_t time;
    uint32_t account;
} ycMsgUsageEvent_t;

// 149 "lssl": update request (the s fields travel as 16 bits).
typedef struct {
    uint32_t areaCode;
    uint32_t areaFlag;
    uint32_t dataKind;
    uint32_t lastDate;
} ycMsgUpdateReq_t;

// 150 "lllr4000": one packet of a blob.
typedef struct {
    uint32_t packet;
    uint32_t packetCount;
    uint32_t blobNo;
    uint32_t dataLen;
    uint8_t data[4000];
} ycMsgBlobPacket_t;

// 134 "slllbbsc8llssr10000": one packet of a site information blob.
typedef struct {
    uint32_t s1;
    uint32_t l1, l2, l3;
    uint32_t b1, b2;
    uint32_t s2;
    char c8[8];
    uint32_t l4, l5;
    uint32_t s3, s4;
    uint32_t dataLen;
    uint8_t data[10000];
} ycMsgSiteInfo_t;

static_assert(sizeof(ycMsgSourceTag_t) == ycMsgFormatSize("c16lll"), "107 record");
static_assert(sizeof(ycMsgUsageEvent_t) == ycMsgFormatSize("llll"), "108 record");
static_assert(sizeof(ycMsgUpdateReq_t) == ycMsgFormatSize("lssl") && sizeof(ycMsgUpdateReq_t) == 16, "149 record");
static_assert(sizeof(ycMsgBlobPacket_t) == ycMsgFormatSize("lllr4000") && sizeof(ycMsgBlobPacket_t) == 4016,
              "150 record");
static_assert(sizeof(ycMsgSiteInfo_t) == ycMsgFormatSize("slllbbsc8llssr10000") && sizeof(ycMsgSiteInfo_t) == 10056,
              "134 record");
