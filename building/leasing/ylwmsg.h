// Lease and publish messages: the records of every leasing, publishing, logo-highlight and locate
// message exchanged with the App Server (channel 10), the senders that fill and send them, the
// relay handlers of the asynchronous publishing and logo-list replies, and the response-callback
// registry through which those replies find the code that asked for them.
//
// The formats themselves are registered once by ycMsgRegisterFormats; the records below are laid
// out field by field after them (b, s, l, f: 4 bytes; d: 8; cN: N; rN: 4 + N) and checked against
// them at compile time. A reply id is its request id + 1.
//
//     ycLeaseInit();                                   // registry and reply handlers
//     int serial = ylwRegisterRespCB(YLW_MSG_URL_PUBLISHED, onPublished);
//     ylwPublishURL(serial, 0, site, 1, url, description);
//     ... onPublished (serial, field 2, result, 0, 0, 0) from the main loop ...
//     ylwUnregisterRespCB(YLW_MSG_URL_PUBLISHED, serial);
//     ycLeaseShutdown();
//
// Main thread only: the replies reach their handlers through receive queue 0.
#pragma once
#include <cstdint>

#include "runtime/net/ycmsgformats.h"

typedef enum {
    YLW_MSG_LAND_INFO_REQ = 109,
    YLW_MSG_LAND_INFO = 110,
    YLW_MSG_PRICE_REQ = 111,
    YLW_MSG_PRICE = 112,
    YLW_MSG_LEASE_REQ = 113,
    YLW_MSG_LEASE_RESULT = 114,
    YLW_MSG_SESSION_REQ = 115,
    YLW_MSG_SESSION = 116,
    YLW_MSG_LOGO_A = 117,
    YLW_MSG_LOGO_B = 118,
    YLW_MSG_LEASED_UNIT = 119,
    YLW_MSG_UNIT_CHECK_REQ = 120,
    YLW_MSG_UNIT_CHECK = 121,
    YLW_MSG_PROPERTIES_REQ = 126,
    YLW_MSG_PROPERTY = 127,
    YLW_MSG_PUBLISH_URL = 128,
    YLW_MSG_URL_PUBLISHED = 129,
    YLW_MSG_130 = 130,
    YLW_MSG_131 = 131,
    YLW_MSG_132 = 132,
    YLW_MSG_133 = 133,
    YLW_MSG_SITE_INFO = 134,
    YLW_MSG_BLOB_STORED = 135,
    YLW_MSG_SITE_UPDATE = 136,
    YLW_MSG_SITE_UPDATED = 137,
    YLW_MSG_LOGO_LIST_REQ = 138,
    YLW_MSG_LOGO_ROW = 139,
    YLW_MSG_BLOB_NO_REQ = 140,
    YLW_MSG_BLOB_NO = 141,
    YLW_MSG_143 = 143,
    YLW_MSG_144 = 144,
    YLW_MSG_145 = 145,
    YLW_MSG_146 = 146,
    YLW_MSG_LOCATE_REQ = 169,
    YLW_MSG_LOCATED = 170,
    YLW_MSG_KEYWORD_REQ = 171,
    YLW_MSG_KEYWORDS = 172,
} ylwMsgId_t;

#define YLW_BLOB_PACKET 4000     // data bytes of one site-information packet
#define YLW_SERIAL_LAST 32000    // serials run 1..32000 and wrap to 1
#define YLW_ERR_ANONYMOUS (-56)  // an anonymous account asked for its leased properties
#define YLW_FAIL_NO_SERVER (-7)  // the lease failure code of a lost App Server

// ---- records ----

// 109 "slllll": land information of one tract.
typedef struct {
    uint32_t zero;
    uint32_t tractCode;
    uint32_t one;
    uint32_t unused[3];
} ylwMsgLandInfoReq_t;

// 110 "s" + 71 "l": field 2 tract code (or -4, -7), field 3 kind, 64 unit words, visitors.
typedef struct {
    uint32_t s1;
    int32_t tractCode;
    int32_t kind;
    uint32_t words[3];
    uint32_t units[64];
    uint32_t word;
    int32_t visitors;
} ylwMsgLandInfo_t;

// 111 "sllllll": price of a unit.
typedef struct {
    uint32_t tractLow;   // tract code, low 16 bits on the wire
    uint32_t selectionSize;
    uint32_t tractCode;
    uint32_t unit;
    uint32_t memberId;
    uint32_t personalityId;
    uint32_t leaseValue;
} ylwMsgPriceReq_t;

// 113 "slllllc32fffllb": lease a parcel.
typedef struct {
    uint32_t zero;
    uint32_t memberId;
    uint32_t personalityId;
    uint32_t unit;
    uint32_t selectionSize;
    uint32_t constant128;
    char name[32];
    float f[3];
    uint32_t one;
    uint32_t price;
    uint32_t leaseValue;   // low byte on the wire
} ylwMsgLeaseReq_t;

// 114 "slllbl": lease result.
typedef struct {
    uint32_t s1;
    uint32_t unit;
    uint32_t l2;
    uint32_t price;
    uint32_t leaseValue;
    int32_t status;
} ylwMsgLeaseResult_t;

// 115 "sllc32" (130 shares the format): lease session start.
typedef struct {
    uint32_t zero;
    uint32_t memberId;
    uint32_t personalityId;
    char text[32];
} ylwMsgSessionReq_t;

// 116 "sllc8": lease session answer.
typedef struct {
    uint32_t s1;
    int32_t status;
    uint32_t leaseValue;
    char code[8];
} ylwMsgSession_t;

// 117, 118 "slc256c256ss": logo highlight.
typedef struct {
    uint32_t s1;
    uint32_t location;
    char text1[256];
    char text2[256];
    uint32_t s2, s3;
} ylwMsgLogo_t;

// 119 "sllsc32c256c256ss": a leased unit and its text.
typedef struct {
    uint32_t s1;
    uint32_t unit;
    uint32_t value;
    uint32_t s2;
    char name[32];
    char text[256];
    char text2[256];
    uint32_t s3, s4;
} ylwMsgLeasedUnit_t;

// 120 "sl": unit check.
typedef struct {
    uint32_t zero;
    uint32_t unit;
} ylwMsgUnitCheckReq_t;

// 112, 121, 126, 129, 131, 133, 135, 137, 138, 140 "sll": a serial (or 0) and two words.
typedef struct {
    uint32_t serial;
    int32_t a;
    int32_t b;
} ylwMsgSLL_t;

// 127 "sllllc32lllls": one leased property.
typedef struct {
    uint32_t s1;
    uint32_t location;
    uint32_t extent;
    uint32_t l3, l4;
    char name[32];
    uint32_t l5, l6;
    uint32_t count;
    uint32_t allowance;
    uint32_t flags;
} ylwMsgProperty_t;

// 128 "sllsbc256c256": publish a URL.
typedef struct {
    uint32_t serial;
    uint32_t location;
    uint32_t zero;
    uint32_t constant128;
    uint32_t linkFlag;
    char url[256];
    char description[256];
} ylwMsgPublishURL_t;

// 132 "slll".
typedef struct {
    uint32_t s1;
    uint32_t l[3];
} ylwMsg132_t;

// 134 "slllbbsc8llssr10000": one packet of a site or image blob.
typedef struct {
    uint32_t serial;
    uint32_t memberId;
    uint32_t personalityId;
    uint32_t location;
    uint32_t blobKind;   // 1 image, 0 site
    uint32_t b2;
    uint32_t s2;
    char extension[8];
    uint32_t blobNo;
    uint32_t totalLength;
    uint32_t packet;     // from 1
    uint32_t packetCount;
    uint32_t dataLen;
    uint8_t data[10000];
} ylwMsgSiteInfo_t;

// 136 "slllffff": site update.
typedef struct {
    uint32_t serial;
    uint32_t memberId;
    uint32_t personalityId;
    uint32_t location;
    float f[4];
} ylwMsgSiteUpdate_t;

// 139 "sslc8ss": one row of the logo list.
typedef struct {
    uint32_t serial;
    uint32_t s2;
    uint32_t logoNo;
    char extension[8];
    uint32_t s3;
    uint32_t rows;
} ylwMsgLogoRow_t;

// 141 "sl": blob number.
typedef struct {
    uint32_t serial;
    uint32_t blobNo;
} ylwMsgBlobNo_t;

// 143, 145 "slllbbll".
typedef struct {
    uint32_t s1;
    uint32_t l[3];
    uint32_t b[2];
    uint32_t l2[2];
} ylwMsg143_t;

// 144 "slbbll".
typedef struct {
    uint32_t serial;
    uint32_t l1;
    uint32_t b1, b2;
    uint32_t l2, l3;
} ylwMsg144_t;

// 146 "sllbbllll".
typedef struct {
    uint32_t serial;
    uint32_t l1, l2;
    uint32_t b1, b2;
    uint32_t l3[4];
} ylwMsg146_t;

// 169 "c256ll": locate a URL.
typedef struct {
    char url[256];
    uint32_t caller;
    uint32_t token;
} ylwMsgLocateReq_t;

// 170 "dddlll": located URL (packed: the doubles are followed by words with no padding).
#pragma pack(push, 4)
typedef struct {
    double x, y, z;
    uint32_t caller;
    int32_t status;
    uint32_t token;
} ylwMsgLocated_t;
#pragma pack(pop)

// 171 "c32ll": keyword search.
typedef struct {
    char keyword[32];
    uint32_t location;
    uint32_t zero;
} ylwMsgKeywordReq_t;

// 172 "r4000": location ids found.
typedef struct {
    uint32_t length;
    uint8_t data[4000];
} ylwMsgKeywords_t;

#define YLW_CHECK(type, fmt) static_assert(sizeof(type) == ycMsgFormatSize(fmt), #type " against " fmt)
YLW_CHECK(ylwMsgLandInfoReq_t, "slllll");
YLW_CHECK(ylwMsgLandInfo_t, "slllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll");
YLW_CHECK(ylwMsgPriceReq_t, "sllllll");
YLW_CHECK(ylwMsgLeaseReq_t, "slllllc32fffllb");
YLW_CHECK(ylwMsgLeaseResult_t, "slllbl");
YLW_CHECK(ylwMsgSessionReq_t, "sllc32");
YLW_CHECK(ylwMsgSession_t, "sllc8");
YLW_CHECK(ylwMsgLogo_t, "slc256c256ss");
YLW_CHECK(ylwMsgLeasedUnit_t, "sllsc32c256c256ss");
YLW_CHECK(ylwMsgUnitCheckReq_t, "sl");
YLW_CHECK(ylwMsgSLL_t, "sll");
YLW_CHECK(ylwMsgProperty_t, "sllllc32lllls");
YLW_CHECK(ylwMsgPublishURL_t, "sllsbc256c256");
YLW_CHECK(ylwMsg132_t, "slll");
YLW_CHECK(ylwMsgSiteInfo_t, "slllbbsc8llssr10000");
YLW_CHECK(ylwMsgSiteUpdate_t, "slllffff");
YLW_CHECK(ylwMsgLogoRow_t, "sslc8ss");
YLW_CHECK(ylwMsgBlobNo_t, "sl");
YLW_CHECK(ylwMsg143_t, "slllbbll");
YLW_CHECK(ylwMsg144_t, "slbbll");
YLW_CHECK(ylwMsg146_t, "sllbbllll");
YLW_CHECK(ylwMsgLocateReq_t, "c256ll");
YLW_CHECK(ylwMsgLocated_t, "dddlll");
YLW_CHECK(ylwMsgKeywordReq_t, "c32ll");
YLW_CHECK(ylwMsgKeywords_t, "r4000");
#undef YLW_CHECK

// ---- start-up and shutdown ----

// Creates the registry (a second call keeps it) and enters the reply handlers; returns 0.
int ycLeaseInit(void);
// Gravity back on, every unit tint and the tract grid lines off, logo highlights ended, HUD
// cleared, the registry destroyed with its entries (registering then gives -1); returns 0.
int ycLeaseShutdown(void);

// ---- response-callback registry ----

// What a relay hands its callback: the serial and the reply's fields (see ylwRelayProc); fields a
// reply does not carry come as 0 and null.
typedef void (*ylwRespCB_t)(int32_t serial, int32_t a, int32_t b, const char *text, int32_t c, int32_t d);

// The serial (1 to 32000) of the new entry; -1 without a registry, -2 when no entry can be had.
int ylwRegisterRespCB(int replyId, ylwRespCB_t callback);
// Removes and frees the entry of (reply id, serial); nothing when there is none.
void ylwUnregisterRespCB(int replyId, int serial);
// The callback of (reply id, serial), or null. The entry stays.
ylwRespCB_t ylwFindRespCB(int replyId, int serial);

// Handler of the relay replies: looks up (reply id, serial of field 1) and calls its callback with
// 129, 131, 133, 135, 137: (serial, field 2, field 3); 139: (serial, field 2, field 3, text of
// field 4, field 5, field 6); 141: (serial, field 2); 144: (serial, field 3); 146: (serial, field 4).
// A reply nobody registered for is dropped. The entry is left for its owner to remove.
int ylwRelayProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);

// ---- senders ----
// Each sends on channel 10, socket 0, priority 1 and gives the message layer's result (0 sent).

// 126 for the session's member; an anonymous account (member id 0) sends nothing: -56.
int ylwRequestProperties(void);
int ylwRequestLogoList(int serial);
int ylwRequestBlobNo(int serial);
// The URL goes cut before its first "?" (the query never leaves the client); the description as is.
int ylwPublishURL(int serial, int zero, uint32_t location, int linkFlag, const char *url, const char *description);
int ylwPublishSiteUpdate(int serial, uint32_t location, float a, float b, float c, float d);
// The blob in packets of at most 4000 bytes, all sent in order; the result of the last send.
int ylwPublishSiteInfo(int serial, int blobKind, uint32_t location, int zero1, int zero2, uint32_t blobNo,
                       uint32_t totalLength, const char *extension, const uint8_t *data);

// Every record the module sends goes through this function (tests record them); null restores
// the message layer's ymSendChannel.
typedef int (*ylwSendFn_t)(int channel, int32_t socketWord, int priority, int msgId, const void *record);
void ylwSetSendFunction(ylwSendFn_t fn);
// Sends one record on the App Server channel with priority 1.
int ylwSend(int msgId, const void *record);
// After a failed send: logs "ERROR: Server Connection lost", and with report set also reports the
// lease failure -7 to the Leasing Manager.
void ylwConnectionLost(int report);
