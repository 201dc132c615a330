// Lease and publish messages and the response-callback registry (see ylwmsg.h).
#include "building/leasing/ylwmsg.h"

#include <cstdlib>
#include <cstring>

#include "building/leasing/ylmgr.h"
#include "building/leasing/ylwlogo.h"
#include "building/leasing/ylwtract.h"
#include "client/hud/ychud.h"
#include "client/view/ycterrain.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/yqueue.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"

// Sends lease and publish requests and routes the asynchronous replies back to whoever asked. A
// caller registers a callback under a reply id, puts the serial it gets into the request, and
// ylwRelayProc later uses the reply's id and serial to find that callback in s_registry.
// ycLeaseInit has to run before anything can be registered. Outgoing records all pass through
// ylwSend, which can be redirected.
static YQueue *s_registry;
// One counter serves all reply ids. It starts at 1, which leaves 0 for requests that expect no
// callback, such as the one from ylwRequestProperties.
static int32_t s_serial = 1;
static ylwSendFn_t s_send;

// Key words of a registry entry; the callback itself lives in the entry's data.
#define S_KEY_REPLY 0
#define S_KEY_SERIAL 1
#define S_KEY_CALLBACK 2

// Holds the whole callback pointer, because a key word has only 32 bits and would cut a 64-bit
// address.
typedef struct {
    ylwRespCB_t callback;
} s_Entry_t;

// ---- start-up and shutdown ----

int ycLeaseInit(void)
{
    // A repeated call keeps pending entries and the running serial, but enters the handlers again.
    // After ycLeaseShutdown a new registry starts again from serial 1.
    if (!s_registry) {
        s_registry = new YQueue(0);
        s_serial = 1;
    }
    ycMsgSetHandler(YLW_MSG_LAND_INFO, ylwLandInfoRespProc);
    ycMsgSetHandler(YLW_MSG_LEASED_UNIT, ylwLeasedUnitRespProc);
    ycMsgSetHandler(YLW_MSG_PRICE, ylwPriceRespProc);
    ycMsgSetHandler(YLW_MSG_LEASE_RESULT, ylwLeaseParcelRespProc);
    ycMsgSetHandler(YLW_MSG_SESSION, ylwLeaseStartRespProc);
    ycMsgSetHandler(YLW_MSG_UNIT_CHECK, ylwUnitCheckRespProc);
    // These nine replies share one handler and find their receiver through the registry; the six
    // above have handlers of their own.
    static const int relays[] = {YLW_MSG_URL_PUBLISHED, YLW_MSG_131,       YLW_MSG_133, YLW_MSG_BLOB_STORED,
                                 YLW_MSG_SITE_UPDATED,  YLW_MSG_LOGO_ROW,  YLW_MSG_BLOB_NO, YLW_MSG_144,
                                 YLW_MSG_146};
    for (int id : relays)
        ycMsgSetHandler(id, ylwRelayProc);
    return 0;
}

int ycLeaseShutdown(void)
{
    ycTerrainSetGravity(1);
    ylwUnitHighlightRemove(0xffffffffu, 1);
    // This can run a main-loop step, and a reply handled there may still look up its callback, so
    // the registry is deleted only afterwards.
    ylwEndHighlightLogo();
    ycHUDSetText(nullptr, nullptr, nullptr);
    ylwTractShutdown();
    ycLeaseMgrShutdown();
    delete s_registry;   // frees every entry still in it
    // The null pointer makes later lookups fail cleanly: ylwFindRespCB returns null and
    // ylwRelayProc drops the reply.
    s_registry = nullptr;
    return 0;
}

// ---- registry ----

int ylwRegisterRespCB(int replyId, ylwRespCB_t callback)
{
    if (!s_registry)
        return -1;
    YQItem *item = yqNewItem();
    s_Entry_t *entry = item ? (s_Entry_t *)malloc(sizeof *entry) : nullptr;
    if (!entry) {
        // The item is null or has no data yet at this point, so a plain delete is enough.
        delete item;
        return -2;
    }
    entry->callback = callback;
    item->data = entry;
    int serial = s_serial;
    item->key[S_KEY_REPLY] = (uint32_t)replyId;
    item->key[S_KEY_SERIAL] = (uint32_t)serial;
    item->key[S_KEY_CALLBACK] = (uint32_t)(uintptr_t)callback;   // its low word, for reading a dump
    if (s_registry->Append(item) != 0) {
        yqFreeItem(item);
        return -2;
    }
    // The counter moves on only after the entry is in the queue, so a failed registration uses up
    // no serial. After 32000 comes 1, which keeps every serial within the 16 bits that
    // ylwRelayProc compares.
    s_serial = serial >= YLW_SERIAL_LAST ? 1 : serial + 1;
    return serial;
}

void ylwUnregisterRespCB(int replyId, int serial)
{
    YQItem *item = nullptr;
    if (s_registry && s_registry->RemoveByKeys((uint32_t)replyId, S_KEY_REPLY, (uint32_t)serial, S_KEY_SERIAL,
                                               &item) == 0 &&
        item)
        yqFreeItem(item);
}

ylwRespCB_t ylwFindRespCB(int replyId, int serial)
{
    YQItem *item = nullptr;
    if (!s_registry ||
        s_registry->FindByKeys((uint32_t)replyId, S_KEY_REPLY, (uint32_t)serial, S_KEY_SERIAL, &item) != 0 || !item)
        return nullptr;
    return ((s_Entry_t *)item->data)->callback;
}

// ---- relays ----

int ylwRelayProc(int, int32_t, int msgId, void *record, int recordLen)
{
    // Eight bytes make the first two words readable. That is all a YLW_MSG_BLOB_NO record holds,
    // so its case below needs no length check, while the longer records are checked in theirs.
    if (!record || recordLen < 8)
        return 0;
    const uint32_t *w = (const uint32_t *)record;
    // Only the low 16 bits carry the serial: a first word of 0x00017D00 gives 0x7D00, which is
    // 32000.
    int32_t serial = (int32_t)(w[0] & 0xffff);
    // The function pointer is copied out and the entry is not touched again, so a callback may
    // unregister itself while it runs.
    ylwRespCB_t cb = ylwFindRespCB(msgId, serial);
    if (!cb)
        return 0;
    switch (msgId) {
    case YLW_MSG_LOGO_ROW: {
        if ((size_t)recordLen < sizeof(ylwMsgLogoRow_t))
            return 0;
        const ylwMsgLogoRow_t *r = (const ylwMsgLogoRow_t *)record;
        // The eight extension bytes may fill the field without a terminator, hence the extra byte.
        // The buffer lives on the stack, so a callback that wants to keep the text must copy it.
        char ext[sizeof r->extension + 1];
        memcpy(ext, r->extension, sizeof r->extension);
        ext[sizeof r->extension] = 0;
        cb(serial, (int32_t)r->s2, (int32_t)r->logoNo, ext, (int32_t)r->s3, (int32_t)r->rows);
        break;
    }
    case YLW_MSG_BLOB_NO:
        cb(serial, (int32_t)((const ylwMsgBlobNo_t *)record)->blobNo, 0, nullptr, 0, 0);
        break;
    case YLW_MSG_144:
        if ((size_t)recordLen >= sizeof(ylwMsg144_t))
            cb(serial, (int32_t)((const ylwMsg144_t *)record)->b1, 0, nullptr, 0, 0);
        break;
    case YLW_MSG_146:
        if ((size_t)recordLen >= sizeof(ylwMsg146_t))
            cb(serial, (int32_t)((const ylwMsg146_t *)record)->b1, 0, nullptr, 0, 0);
        break;
    default:
        if ((size_t)recordLen >= sizeof(ylwMsgSLL_t))
            cb(serial, ((const ylwMsgSLL_t *)record)->a, ((const ylwMsgSLL_t *)record)->b, nullptr, 0, 0);
        break;
    }
    return 0;
}

// ---- senders ----

void ylwSetSendFunction(ylwSendFn_t fn)
{
    s_send = fn;
}

int ylwSend(int msgId, const void *record)
{
    return s_send ? s_send(YC_APP_CHANNEL, 0, 1, msgId, record) : ymSendChannel(YC_APP_CHANNEL, 0, 1, msgId, record);
}

void ylwConnectionLost(int report)
{
    if (report)
        ycLeaseMgrReportFailure(YLW_FAIL_NO_SERVER);
    ylLogWrite(1, "ERROR: Server Connection lost");
}

// A serial request "sll" (serial, member id, personality id).
static int s_SendSerialRequest(int msgId, uint32_t serial, int report)
{
    ylwMsgSLL_t r = {serial, (int32_t)ycCommState.memberId, (int32_t)ycCommState.personalityId};
    int rc = ylwSend(msgId, &r);
    if (rc != 0)
        ylwConnectionLost(report);
    return rc;
}

int ylwRequestProperties(void)
{
    if (ycCommState.memberId == 0) {
        ylLogWrite(1, "The Annonymos account can not lease land");
        return YLW_ERR_ANONYMOUS;
    }
    // Serial 0 is enough here, because the property replies do not go through ylwRelayProc. A
    // failed send is reported to the Leasing Manager, unlike in the two requests below, which only
    // log it.
    return s_SendSerialRequest(YLW_MSG_PROPERTIES_REQ, 0, 1);
}

int ylwRequestLogoList(int serial)
{
    return s_SendSerialRequest(YLW_MSG_LOGO_LIST_REQ, (uint32_t)serial, 0);
}

int ylwRequestBlobNo(int serial)
{
    return s_SendSerialRequest(YLW_MSG_BLOB_NO_REQ, (uint32_t)serial, 0);
}

int ylwPublishURL(int serial, int zero, uint32_t location, int linkFlag, const char *url, const char *description)
{
    ylwMsgPublishURL_t r = {};
    r.serial = (uint32_t)serial;
    r.location = location;
    r.zero = (uint32_t)zero;
    r.constant128 = 128;
    // The flag travels as a single byte, so it is reduced to 0 or 1 first; a value such as 256
    // would otherwise arrive as 0.
    r.linkFlag = linkFlag ? 1 : 0;
    ysCopyField(r.url, url, sizeof r.url);
    if (char *q = strchr(r.url, '?'))
        *q = 0;
    ysCopyField(r.description, description, sizeof r.description);
    int rc = ylwSend(YLW_MSG_PUBLISH_URL, &r);
    if (rc != 0)
        ylwConnectionLost(0);
    return rc;
}

int ylwPublishSiteUpdate(int serial, uint32_t location, float a, float b, float c, float d)
{
    ylwMsgSiteUpdate_t r = {(uint32_t)serial, ycCommState.memberId, ycCommState.personalityId, location, {a, b, c, d}};
    int rc = ylwSend(YLW_MSG_SITE_UPDATE, &r);
    if (rc != 0)
        ylwConnectionLost(1);
    return rc;
}

int ylwPublishSiteInfo(int serial, int blobKind, uint32_t location, int zero1, int zero2, uint32_t blobNo,
                       uint32_t totalLength, const char *extension, const uint8_t *data)
{
    ylwMsgSiteInfo_t *r = (ylwMsgSiteInfo_t *)calloc(1, sizeof *r);
    if (!r)
        return -1;
    r->serial = (uint32_t)serial;
    r->memberId = ycCommState.memberId;
    r->personalityId = ycCommState.personalityId;
    r->location = location;
    r->blobKind = (uint32_t)blobKind;
    r->b2 = (uint32_t)zero1;
    r->s2 = (uint32_t)zero2;
    ysCopyField(r->extension, extension, sizeof r->extension);
    r->blobNo = blobNo;
    r->totalLength = totalLength;
    // An empty blob still takes one packet, with length 0. 4000 bytes take one, 8000 take two, and
    // 9000 take 9000 / 4000 = 2 plus 1 for the remainder, so three.
    uint32_t count = totalLength <= YLW_BLOB_PACKET ? 1 : totalLength / YLW_BLOB_PACKET +
                                                              (totalLength % YLW_BLOB_PACKET ? 1 : 0);
    r->packetCount = count;
    int rc = 0;
    for (uint32_t n = 1; n <= count; n++) {
        uint32_t offset = (n - 1) * YLW_BLOB_PACKET;
        // Every packet but the last is full. For 9000 bytes, packet 3 starts at offset 8000 and
        // carries 1000.
        uint32_t len = n < count ? YLW_BLOB_PACKET : totalLength - offset;
        r->packet = n;
        r->dataLen = len;
        // The same record serves all packets; without clearing it, a short last packet would carry
        // bytes of the one before.
        memset(r->data, 0, sizeof r->data);
        if (len && data)
            memcpy(r->data, data + offset, len);
        // A failed packet is reported but does not stop the loop, and rc keeps only the latest
        // result. The record is refilled on the next pass and freed at the end, so a function set
        // with ylwSetSendFunction must copy whatever it wants to keep.
        rc = ylwSend(YLW_MSG_SITE_INFO, r);
        if (rc != 0)
            ylwConnectionLost(1);
    }
    free(r);
    return rc;
}
