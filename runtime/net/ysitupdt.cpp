// Site update: the Update Server's request sequence, blob and menu reassembly, the timestamps
// file and the menu files. Everything below runs on the site-update thread except ysuStart (the
// reconnect thread) and ysuStop (main thread, or the site-update thread itself on a lost channel).
#include "runtime/net/ysitupdt.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/yqueue.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/yhooks.h"

#define YSU_BLOB_DIR "Blobs"
#define YSU_UPDT_FILE "Blobs/updtfile"
#define YSU_STAMP_FILE "yaroTstamps"
#define YSU_FINDCAT_FILE "FindCat"
#define YSU_NAMCOM_FILE "NamCom"

// Thread flags of the site-update thread: object reads search the fixed folders, objects are
// freed at their last release, engine textures are skipped.
#define YSU_THREAD_FLAGS (4u | 8u | 16u)

static std::atomic<int32_t> s_state{YSU_STATE_NONE};
static std::atomic<int32_t> s_kind{YSU_KIND_PRIMS};
static std::atomic<int32_t> s_index{YSU_STAMP_PRIMS};
static std::atomic<uint32_t> s_fileCounter{0};
static std::atomic<int32_t> s_threadAlive{0};
static uint32_t s_menuVersion;

static std::mutex s_stampLock;
static uint32_t s_stamps[YSU_STAMP_COUNT];

static ysuHooks_t s_hooks;   // zeroed: no processor above
YH_TABLE(ysuHooks_t, s_hooks, process);

// Start and stop from outside the thread take this; the thread never does, and no message
// handler runs while it is held (a handler may stop the site update).
static std::mutex s_lifeLock;
static ytThreadId_t s_thread;
static int s_threadValid;
static thread_local int s_onUpdtThread;

// Packet queues, used only on the site-update thread, made on first use.
static std::unique_ptr<YQueue> s_blobQ;    // priority blob number, sub-key packet number
static std::unique_ptr<YQueue> s_tallyQ;   // key 0 blob number, 1 packets, 2 bytes
static std::unique_ptr<YQueue> s_menuQ;    // priority and sub-key packet number
static uint32_t s_menuPackets, s_menuBytes;

// ---- small helpers ----

static std::string s_Path(const char *name)
{
    return plPathResolve(name);
}

// Moves the state on unless a stop came first: a stop always wins.
static int s_SetState(int32_t state)
{
    int32_t cur = s_state.load();
    while (cur != YSU_STATE_STOP) {
        if (s_state.compare_exchange_weak(cur, state))
            return 1;
    }
    return 0;
}

// Writes a whole file through a temp file beside it, so a crash never leaves half of it.
static int s_WriteWhole(const char *name, const void *bytes, size_t len)
{
    std::string tmp;
    plFile_t f = plFileTempCreate("", &tmp);
    if (f == PL_FILE_NONE)
        return -1;
    long n = plFileWrite(f, bytes, len);
    int closed = plFileClose(f);
    if (n != (long)len || closed != 0 || plFileRename(tmp.c_str(), name) != 0) {
        plFileDelete(tmp.c_str());
        return -1;
    }
    return 0;
}

// ---- files ----

static int s_InitReassemblyFile(const char *who)
{
    FILE *fp = fopen(plPathResolveWrite(YSU_UPDT_FILE).c_str(), "wb");
    if (!fp) {
        ylLogWrite(1, "%s: Can't init file <%s>: err = %d", who, YSU_UPDT_FILE, errno);
        return -1;
    }
    fclose(fp);
    return 0;
}

static int s_WriteBinaryFile(const uint8_t *data, size_t len)
{
    FILE *fp = fopen(plPathResolveWrite(YSU_UPDT_FILE).c_str(), "ab");
    if (!fp) {
        ylLogWrite(1, "s_WriteBinary: Can't open file <%s>: err = %d", YSU_UPDT_FILE, errno);
        return -1;
    }
    size_t n = fwrite(data, 1, len, fp);
    int closed = fclose(fp);
    if (n != len || closed != 0) {
        ylLogWrite(1, "s_WriteBinaryFile: wrote %d bytes instead of %d", (int)n, (int)len);
        return -1;
    }
    ylLogWrite(4, "s_WriteBinaryFile: Successful write of BinFile");
    return 0;
}

static int s_ReadTimestamps(void)
{
    // Stamps the file does not hold (no file, or a short one) are 0: never the dates of an earlier
    // run over another file.
    {
        std::lock_guard<std::mutex> g(s_stampLock);
        memset(s_stamps, 0, sizeof s_stamps);
    }
    FILE *fp = fopen(s_Path(YSU_STAMP_FILE).c_str(), "rb");
    if (!fp) {
        ylLogWrite(1, "s_ReadTimestamps: Can't open file <%s>", YSU_STAMP_FILE);
        return -1;
    }
    uint8_t raw[YSU_STAMP_COUNT * 4];
    size_t n = fread(raw, 4, YSU_STAMP_COUNT, fp);
    fclose(fp);
    std::lock_guard<std::mutex> g(s_stampLock);
    for (size_t i = 0; i < n; i++) {
        s_stamps[i] = ybGetU32(raw + 4 * i);
        ylLogWrite(4, "s_ReadTimestamps: stamp%d = %x", (int)i, s_stamps[i]);
    }
    return 0;
}

static int s_WriteTimestamps(void)
{
    uint8_t raw[YSU_STAMP_COUNT * 4];
    {
        std::lock_guard<std::mutex> g(s_stampLock);
        for (int i = 0; i < YSU_STAMP_COUNT; i++)
            for (int b = 0; b < 4; b++)
                raw[4 * i + b] = (uint8_t)(s_stamps[i] >> (8 * b));
    }
    if (s_WriteWhole(YSU_STAMP_FILE, raw, sizeof raw) != 0) {
        ylLogWrite(1, "s_WriteTimestamps: Can't open file <%s>:%d", YSU_STAMP_FILE, plFileLastError());
        return -1;
    }
    return 0;
}

static uint32_t s_Stamp(int index)
{
    std::lock_guard<std::mutex> g(s_stampLock);
    return index >= 0 && index < YSU_STAMP_COUNT ? s_stamps[index] : 0;
}

// The menu version: the first number of the FindCat file we have, 0 without one.
static uint32_t s_ReadMenuVersion(void)
{
    FILE *fp = fopen(s_Path(YSU_FINDCAT_FILE).c_str(), "rb");
    if (!fp)
        return 0;
    char line[64];
    uint32_t v = 0;
    if (fgets(line, sizeof line, fp))
        v = (uint32_t)strtol(line, nullptr, 10);
    fclose(fp);
    return v;
}

// ---- requests ----

static void s_SendUpdateReq(uint32_t area, uint32_t areaFlag, uint32_t dataKind, uint32_t lastDate)
{
    ycMsgUpdateReq_t req;
    req.areaCode = area;
    req.areaFlag = areaFlag;
    req.dataKind = dataKind;
    req.lastDate = lastDate;
    int rc = ymSendChannel(YC_UPDT_CHANNEL, 0, 0, YSU_MSG_UPDATE_REQ, &req);
    if (rc != YM_OK)
        ylLogWrite(1, "s_DoUpdateRequest: request not sent %d", rc);
}

static void s_SendPrimReq(void)
{
    if (s_index.load() < YSU_STAMP_COUNT) {
        s_SendUpdateReq(0, 0, YSU_KIND_PRIMS, s_Stamp(YSU_STAMP_PRIMS));
        s_SetState(YSU_STATE_WAITING);
        return;
    }
    ylLogWrite(4, "s_SendPrimReq: Updates complete!!");
    // The mobiles come next, straight away: there is no answer left to wait for.
    s_kind.store(YSU_KIND_MOBILES);
    s_index.store(YSU_STAMP_MOBILES);
    s_SetState(YSU_STATE_DUE);
}

static void s_SendMobileReq(void)
{
    if (s_index.load() < YSU_STAMP_PRIMS) {
        s_SendUpdateReq(0, 0, YSU_KIND_MOBILES, s_Stamp(YSU_STAMP_MOBILES));
        s_SetState(YSU_STATE_WAITING);
        return;
    }
    ylLogWrite(4, "s_SendMobileReq: Updates complete!!");
    s_kind.store(YSU_KIND_LOTS);
    s_index.store(0);
    s_SetState(YSU_STATE_DUE);
}

static void s_SendLotReq(void)
{
    int32_t index = s_index.load();
    if (index < 256) {
        uint32_t area = (uint32_t)index << 24;
        ylLogWrite(4, "s_SendLotReq: Loc = %x", area);
        ylLogWrite(4, "s_SendLotReq: calling ymSendChannel...");
        s_SendUpdateReq(area, 1, YSU_KIND_LOTS, s_Stamp(index));
        s_SetState(YSU_STATE_WAITING);
        return;
    }
    ylLogWrite(4, "s_SendLotReq: Updates complete!!");
    s_kind.store(YSU_KIND_LOGOS);
    s_SetState(YSU_STATE_DUE);
}

static void s_SendLogoReq(void)
{
    int32_t index = s_index.load();
    if (index < 512) {
        uint32_t area = (uint32_t)(index - 256) << 24;
        ylLogWrite(4, "s_SendLogoReq: Loc = %x", area);
        ylLogWrite(4, "s_SendLogoReq: calling ymSendChannel...");
        s_SendUpdateReq(area, 1, YSU_KIND_LOGOS, s_Stamp(index));
        s_SetState(YSU_STATE_WAITING);
        return;
    }
    ylLogWrite(4, "s_SendLogoReq: Updates complete!!");
    s_kind.store(YSU_KIND_FINDCAT);
    s_SetState(YSU_STATE_DUE);
}

static void s_SendMenuReq(int msgId)
{
    ylLogWrite(4, "s_SendMenuReq: calling ymSendChannel...");
    ysuWord_t req = {s_menuVersion};
    int rc = ymSendChannel(YC_UPDT_CHANNEL, 0, 0, msgId, &req);
    if (rc != YM_OK)
        ylLogWrite(1, "s_SendMenuReq: request not sent %d", rc);
    s_SetState(YSU_STATE_WAITING);
    s_kind.store(YSU_KIND_NAMCOM);
}

static void s_DoUpdateRequest(void)
{
    int32_t kind = s_kind.load();
    ylLogWrite(4, "s_DoUpdateRequest: Type <%d>", kind);
    switch (kind) {
    case YSU_KIND_PRIMS:
        s_SendPrimReq();
        break;
    case YSU_KIND_MOBILES:
        s_SendMobileReq();
        break;
    case YSU_KIND_LOTS:
        s_SendLotReq();
        break;
    case YSU_KIND_LOGOS:
        s_SendLogoReq();
        break;
    case YSU_KIND_FINDCAT:
        s_SendMenuReq(YSU_MSG_FINDCAT_REQ);
        break;
    case YSU_KIND_NAMCOM:
        s_SendMenuReq(YSU_MSG_NAMCOM_REQ);
        break;
    default:
        break;
    }
}

// ---- the thread ----

static uint32_t s_UpdtThreadProc(void *)
{
    s_onUpdtThread = 1;
    if (!ytThreadFlag(YSU_THREAD_FLAGS, 0)) {
        ylLogWrite(1, "ycSitUpdt:s_UpdtThreadProc--ytThreadFlag fails");
    } else {
        while (s_state.load() != YSU_STATE_STOP) {
            ytSleep(1);
            ycCommDispatchQueue(1);
            if (s_state.load() == YSU_STATE_DUE)
                s_DoUpdateRequest();
        }
    }
    ymCloseChannel(YC_UPDT_CHANNEL);
    s_threadAlive.store(0);
    return 0;
}

static YQueue *s_Queue(std::unique_ptr<YQueue> &q);
static void s_ClearMenu(void);

// Drops every queued packet and tally; only while no site-update thread runs.
static void s_ClearPackets(void)
{
    s_Queue(s_blobQ)->Clear();
    s_Queue(s_tallyQ)->Clear();
    s_ClearMenu();
}

// Joins a thread that has been told to stop or has ended; the caller holds the life lock.
static void s_JoinThread(void)
{
    if (!s_threadValid)
        return;
    ytJoinThread(s_thread, -1);
    s_threadValid = 0;
    s_thread = 0;
}

// Drops what waits in receive queue 1 without handling it: answers from before a stop, and the
// lost message of a connection that is gone. Run through the handlers they would act on a state
// that is no longer theirs (a stray menu packet rewrites a menu file, a lost message stops the
// run that is starting).
static void s_DropLeftovers(void)
{
    int channel, msgId, len;
    int32_t socketWord;
    void *record;
    int dropped = 0;
    while (ymGetNextMessage(1, &channel, &socketWord, &msgId, &record, &len) == YM_DELIVERED) {
        free(record);
        dropped++;
    }
    if (dropped)
        ylLogWrite(4, "ycUpdtStart: %d messages left from before dropped", dropped);
}

void ysuSetProcessHook(ysuProcessHook_t hook)
{
    s_hooks = ysuHooks_t{hook};
}

void ysuStart(void)
{
    ylLogWrite(4, "ycUpdtStart: Begin update processes");
    std::lock_guard<std::mutex> g(s_lifeLock);
    if (s_threadValid && s_threadAlive.load() && s_state.load() != YSU_STATE_STOP)
        return;   // running: its reassembly file is in use and stays as it is
    s_JoinThread();
    // Queue 1, which only this thread drains, carries the Update Server's answers.
    ycMsgSetHandler(YSU_MSG_BLOB, ysuDataRespProc);
    ycMsgSetHandler(YSU_MSG_END_UPDATE, ysuEndUpdtProc);
    ycMsgSetHandler(YSU_MSG_FINDCAT, ysuMenuRespProc);
    ycMsgSetHandler(YSU_MSG_NAMCOM, ysuMenuRespProc);
    // The server begins again at the primitives: answers still queued from before, and packets
    // of a blob or menu cut off by a stop, would join the resent ones of the same number and
    // spoil them.
    s_state.store(YSU_STATE_STOP);
    s_DropLeftovers();
    s_ClearPackets();
    if (plPathKind(YSU_BLOB_DIR) != PL_PATH_DIR && plDirCreate(YSU_BLOB_DIR) != 0)
        ylLogWrite(1, "ycUpdtStart: Can't create folder <%s>: err = %d", YSU_BLOB_DIR, plFileLastError());
    s_InitReassemblyFile("ycUpdtStart");
    s_ReadTimestamps();
    s_menuVersion = s_ReadMenuVersion();
    s_kind.store(YSU_KIND_PRIMS);
    s_index.store(YSU_STAMP_PRIMS);
    s_state.store(YSU_STATE_DUE);
    s_threadAlive.store(1);
    s_thread = ytCreateThread(s_UpdtThreadProc, nullptr);
    if (!s_thread) {
        ylLogWrite(1, "ycUpdtStart: Can't start the site-update thread");
        s_threadAlive.store(0);
        s_state.store(YSU_STATE_STOP);
        return;
    }
    s_threadValid = 1;
}

void ysuStop(void)
{
    s_state.store(YSU_STATE_STOP);
    ycCommSetUpdateWanted(0);
    if (s_onUpdtThread)
        return;   // a handler of the thread itself: it leaves its loop after this turn
    std::lock_guard<std::mutex> g(s_lifeLock);
    s_JoinThread();
}

void ysuGetInfo(ysuInfo_t *out)
{
    if (!out)
        return;
    out->state = s_state.load();
    out->kind = s_kind.load();
    out->index = s_index.load();
    out->fileCounter = s_fileCounter.load();
    out->threadAlive = s_threadAlive.load();
    YQStats q = {0, 0};
    if (!out->threadAlive && s_blobQ)
        s_blobQ->GetStats(&q);
    out->blobPackets = (uint32_t)q.count;
    std::lock_guard<std::mutex> g(s_stampLock);
    memcpy(out->stamps, s_stamps, sizeof s_stamps);
}

// ---- end of an update ----

// Hands the reassembly file over as the next numbered update file. The date is kept only once
// the file has been processed, so an update that never got applied is asked for again.
static void s_FinishUpdate(int32_t index, uint32_t date)
{
    char name[64];
    snprintf(name, sizeof name, "%s%d", YSU_UPDT_FILE, (int)s_fileCounter.load());
    plFileDelete(name);
    int renamed = plFileRename(YSU_UPDT_FILE, name);
    s_fileCounter.fetch_add(1);   // a name that failed is not tried again
    if (renamed != 0) {
        ylLogWrite(1, "ysuEndUpdtProc: Can't rename <%s> to <%s>: err = %d", YSU_UPDT_FILE, name,
                   plFileLastError());
        return;
    }
    FILE *fp = fopen(s_Path(name).c_str(), "rb");
    if (!fp) {
        ylLogWrite(1, "ysuEndUpdtProc: Can't open file <%s>: err = %d", name, errno);
        return;
    }
    int ok = yhCall(s_hooks.process, 0, fp);
    fclose(fp);
    if (!ok) {
        ylLogWrite(1, "ysuEndUpdtProc: yudProcess() for \"%s\" failed...\n", name);
        return;
    }
    {
        std::lock_guard<std::mutex> g(s_stampLock);
        s_stamps[index] = date;
    }
    s_WriteTimestamps();
}

int ysuEndUpdtProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || recordLen < (int)sizeof(ysuWord_t))
        return 0;
    uint32_t date = ((const ysuWord_t *)record)->value;
    ylLogWrite(4, "ysuEndUpdtProc: ModDate = %u", date);
    if (s_state.load() != YSU_STATE_WAITING) {
        ylLogWrite(2, "ysuEndUpdtProc: no request waits for an answer, ignored");
        return 0;
    }
    // The menu requests have no timestamp and no update file: their answer only makes the next
    // request due.
    int32_t kind = s_kind.load();
    if (kind == YSU_KIND_FINDCAT || kind == YSU_KIND_NAMCOM) {
        s_SetState(YSU_STATE_DUE);
        return 0;
    }
    int32_t index = s_index.load();
    if (date > 0 && index >= 0 && index < YSU_STAMP_COUNT)
        s_FinishUpdate(index, date);
    s_index.store(index + 1);
    s_SetState(YSU_STATE_DUE);
    s_InitReassemblyFile("ycUpdtStart");
    return 0;
}

// ---- blob packets ----

static YQueue *s_Queue(std::unique_ptr<YQueue> &q)
{
    if (!q)
        q = std::make_unique<YQueue>(0);
    return q.get();
}

static int s_AddBlobPacket(const ycMsgBlobPacket_t *p)
{
    YQItem *it = yqNewItem();
    void *copy = malloc(p->dataLen ? p->dataLen : 1);
    if (!it || !copy) {
        ylLogWrite(1, "s_AddBlobPacket: could not allocate YQItem!!!");
        delete it;
        free(copy);
        return -1;
    }
    memcpy(copy, p->data, p->dataLen);
    it->priority = (int32_t)p->blobNo;
    it->subKey = (int32_t)p->packet;
    it->key[0] = p->blobNo;
    it->key[1] = p->packet;
    it->key[2] = p->dataLen;
    it->data = copy;
    if (s_Queue(s_blobQ)->InsertSorted(it) != 0) {
        yqFreeItem(it);
        return -1;
    }
    return 0;
}

// Counts the packet in its blob's tally (made by the blob's first packet); the tally, or null.
static YQItem *s_NoteBlobPacket(const ycMsgBlobPacket_t *p)
{
    YQueue *q = s_Queue(s_tallyQ);
    YQItem *tally = nullptr;
    if (q->FindByKey(p->blobNo, 0, &tally) != 0) {
        tally = yqNewItem();
        if (!tally) {
            ylLogWrite(1, "s_AddBlobPacket: could not allocate YQItem!!!");
            return nullptr;
        }
        tally->priority = (int32_t)p->blobNo;
        tally->key[0] = p->blobNo;
        if (q->Append(tally) != 0) {
            yqFreeItem(tally);
            return nullptr;
        }
    }
    tally->key[1] += 1;
    tally->key[2] += p->dataLen;
    return tally;
}

// Drops the tally and whatever is still queued of a blob.
static void s_ForgetBlob(uint32_t blobNo)
{
    YQItem *it = nullptr;
    if (s_Queue(s_tallyQ)->RemoveByKey(blobNo, 0, &it) == 0)
        yqFreeItem(it);
    while (s_Queue(s_blobQ)->RemoveByKey(blobNo, 0, &it) == 0)
        yqFreeItem(it);
}

// Joins packets 1..count of a complete blob and appends the blob to the reassembly file.
static void s_ExtractBlob(uint32_t blobNo, uint32_t count, uint32_t bytes)
{
    std::vector<uint8_t> blob;
    blob.reserve(bytes);
    for (uint32_t k = 1; k <= count; k++) {
        YQItem *it = nullptr;
        if (s_Queue(s_blobQ)->RemoveByKeys(blobNo, 0, k, 1, &it) < 0 || !it) {
            ylLogWrite(1, "s_ExtractBlob: unable to extract blob packets... blob %d packet %d", (int)blobNo, (int)k);
            s_ForgetBlob(blobNo);
            return;
        }
        ylLogWrite(4, "s_ExtractBlob: extract blob packet... blob %d packet %d", (int)blobNo, (int)k);
        const uint8_t *d = (const uint8_t *)it->data;
        blob.insert(blob.end(), d, d + it->key[2]);
        yqFreeItem(it);
    }
    // A later blob of the same number starts a tally of its own.
    s_ForgetBlob(blobNo);
    if (!blob.empty())
        s_WriteBinaryFile(blob.data(), blob.size());
}

int ysuDataRespProc(int, int32_t, int msgId, void *record, int recordLen)
{
    if (!record || recordLen < (int)sizeof(ycMsgBlobPacket_t))
        return 0;
    const ycMsgBlobPacket_t *p = (const ycMsgBlobPacket_t *)record;
    ylLogWrite(4, "ysuDataRespProc: Req %d, bloblen %d, blobno %d, packSeq %d, packTot %d", msgId, (int)p->dataLen,
               (int)p->blobNo, (int)p->packet, (int)p->packetCount);
    if (p->dataLen > YSU_PACKET_DATA || p->packetCount == 0 || p->packet == 0 || p->packet > p->packetCount) {
        ylLogWrite(1, "ysuDataRespProc: packet %u of %u of blob %u refused (length %u)", p->packet, p->packetCount,
                   p->blobNo, p->dataLen);
        return 0;
    }
    if (p->packetCount == 1) {
        if (p->dataLen != 0)
            s_WriteBinaryFile(p->data, p->dataLen);
        return 0;
    }
    if (s_AddBlobPacket(p) != 0)
        return 0;
    YQItem *tally = s_NoteBlobPacket(p);
    if (tally && tally->key[1] == p->packetCount) {
        s_ExtractBlob(p->blobNo, p->packetCount, tally->key[2]);
    } else if (tally && tally->key[1] > p->packetCount) {
        // More packets came than this one says the blob has: the tally only grows, so the blob
        // can never complete. Its packets are dropped now rather than kept until the next start.
        ylLogWrite(1, "ysuDataRespProc: blob %u dropped, %u packets for a count of %u", p->blobNo,
                   (uint32_t)tally->key[1], p->packetCount);
        s_ForgetBlob(p->blobNo);
    }
    return 0;
}

// ---- menus ----

// One entry line; the name is cut at 64 bytes and kept to one line and one field.
static void s_EntryLine(std::string *out, const uint8_t *e)
{
    uint32_t first = ybGetU32(e);
    int32_t second = (int32_t)ybGetU32(e + 4);
    char name[YSU_ENTRY_NAME_LEN + 1];
    size_t n = strnlen((const char *)e + 8, YSU_ENTRY_NAME_LEN);
    memcpy(name, e + 8, n);
    name[n] = 0;
    for (size_t i = 0; i < n; i++)
        if (name[i] == '\r' || name[i] == '\n' || name[i] == '|')
            name[i] = ' ';
    char line[128];
    snprintf(line, sizeof line, "%d|%u|%s\n", (int)second, first, name);
    ylLogWrite(4, " %d|%u|%s", (int)second, first, name);
    out->append(line);
}

static void s_Line(std::string *out, uint32_t v)
{
    char line[16];
    snprintf(line, sizeof line, "%d\n", (int)v);
    out->append(line);
}

// Whether n more bytes lie within the blob at pos.
static int s_Fits(size_t pos, size_t n, size_t len)
{
    return pos <= len && n <= len - pos;
}

// The text of FindCat from its blob: the categories and items that lie within the blob, with the
// counts of what was written. -1 when the blob promised more than it holds, -2 when it holds
// not even its counts (nothing to write then).
static int s_FindCatText(const uint8_t *b, size_t len, std::string *out)
{
    if (!s_Fits(0, 8, len))
        return -2;
    uint32_t version = ybGetU32(b), promised = ybGetU32(b + 4);
    std::string body;
    uint32_t cats = 0;
    size_t pos = 8;
    int rc = 0;
    for (; cats < promised; cats++) {
        if (!s_Fits(pos, YSU_ENTRY_LEN + 4, len)) {
            rc = -1;
            break;
        }
        std::string cat;
        s_EntryLine(&cat, b + pos);
        uint32_t items = ybGetU32(b + pos + YSU_ENTRY_LEN);
        pos += YSU_ENTRY_LEN + 4;
        uint32_t got = 0;
        std::string lines;
        for (; got < items; got++) {
            if (!s_Fits(pos, YSU_ENTRY_LEN, len)) {
                rc = -1;
                break;
            }
            s_EntryLine(&lines, b + pos);
            pos += YSU_ENTRY_LEN;
        }
        body += cat;
        s_Line(&body, got);
        body += lines;
        if (rc != 0) {
            cats++;
            break;
        }
    }
    s_Line(out, version);
    s_Line(out, cats);
    *out += body;
    return rc;
}

static int s_NamComText(const uint8_t *b, size_t len, std::string *out)
{
    if (!s_Fits(0, 4, len))
        return -2;
    uint32_t promised = ybGetU32(b);
    std::string body;
    uint32_t got = 0;
    size_t pos = 4;
    int rc = 0;
    for (; got < promised; got++) {
        if (!s_Fits(pos, YSU_ENTRY_LEN, len)) {
            rc = -1;
            break;
        }
        s_EntryLine(&body, b + pos);
        pos += YSU_ENTRY_LEN;
    }
    s_Line(out, got);
    *out += body;
    return rc;
}

static int s_WriteFindCatFile(const uint8_t *b, size_t len)
{
    ylLogWrite(4, "s_WriteFindCatFile: writing file FindCat...");
    std::string text;
    int rc = s_FindCatText(b, len, &text);
    if (rc != 0)
        ylLogWrite(1, "s_WriteFindCatFile: Data overrun indexing Find Community menu");
    // A blob too short for its counts leaves the menu we have.
    if (rc != -2 && s_WriteWhole(YSU_FINDCAT_FILE, text.data(), text.size()) != 0) {
        ylLogWrite(1, "s_WriteFindCatFile: can't open file FindCat...: err = %d", plFileLastError());
        rc = -1;
    }
    // The NamCom menu is still to come.
    if (s_SetState(YSU_STATE_WAITING))
        ycCommSetUpdateWanted(1);
    return rc;
}

static int s_WriteNamComFile(const uint8_t *b, size_t len)
{
    ylLogWrite(4, "s_WriteNamComFile: writing file NamCom...len = %d", (int)len);
    std::string text;
    int rc = s_NamComText(b, len, &text);
    if (rc != 0)
        ylLogWrite(1, "s_WriteNamComFile: Data overrun indexing Find Community menu");
    // A blob too short for its counts leaves the menu we have.
    if (rc != -2 && s_WriteWhole(YSU_NAMCOM_FILE, text.data(), text.size()) != 0) {
        ylLogWrite(1, "s_WriteNamComFile: can't open file NamCom...: err = %d", plFileLastError());
        rc = -1;
    }
    // The last step of the sequence: the thread ends, and with it channel 22, for good.
    s_state.store(YSU_STATE_STOP);
    ycCommSetUpdateWanted(0);
    return rc;
}

static void s_WriteMenu(int msgId, const uint8_t *b, size_t len)
{
    if (msgId == YSU_MSG_FINDCAT)
        s_WriteFindCatFile(b, len);
    else if (msgId == YSU_MSG_NAMCOM)
        s_WriteNamComFile(b, len);
}

static void s_ClearMenu(void)
{
    s_menuPackets = 0;
    s_menuBytes = 0;
    s_Queue(s_menuQ)->Clear();
}

int ysuMenuRespProc(int, int32_t, int msgId, void *record, int recordLen)
{
    if (!record || recordLen < (int)sizeof(ysuMenuPacket_t))
        return 0;
    const ysuMenuPacket_t *p = (const ysuMenuPacket_t *)record;
    ylLogWrite(4, "ysuMenuRespProc: Req %d, bloblen %d, packSeq %d, packTot %d", msgId, (int)p->dataLen,
               (int)p->packet, (int)p->packetCount);
    if (p->dataLen > YSU_PACKET_DATA || p->packetCount == 0 || p->packet == 0 || p->packet > p->packetCount) {
        ylLogWrite(1, "ysuMenuRespProc: packet %u of %u refused (length %u)", p->packet, p->packetCount, p->dataLen);
        return 0;
    }
    if (p->packetCount == 1) {
        s_WriteMenu(msgId, p->data, p->dataLen);
        s_ClearMenu();
        return 0;
    }
    YQItem *it = yqNewItem();
    void *copy = malloc(p->dataLen ? p->dataLen : 1);
    if (!it || !copy) {
        ylLogWrite(1, "ysuMenuRespProc: could not allocate YQItem!!!");
        delete it;
        free(copy);
        return 0;
    }
    memcpy(copy, p->data, p->dataLen);
    it->priority = (int32_t)p->packet;
    it->subKey = (int32_t)p->packet;
    it->key[0] = p->dataLen;
    it->key[1] = p->packet;
    it->data = copy;
    if (s_Queue(s_menuQ)->InsertSorted(it) != 0) {
        yqFreeItem(it);
        return 0;
    }
    ylLogWrite(4, "ysuMenuRespProc: queue up another packet #%d", (int)p->packet);
    s_menuPackets += 1;
    s_menuBytes += p->dataLen;
    if (s_menuPackets != p->packetCount)
        return 0;
    ylLogWrite(4, "ysuMenuRespProc: Got all the packets...retrieving");
    std::vector<uint8_t> blob;
    blob.reserve(s_menuBytes);
    for (uint32_t k = 1; k <= p->packetCount; k++) {
        YQItem *part = nullptr;
        if (s_Queue(s_menuQ)->RemoveByKey(k, 1, &part) != 0 || !part) {
            ylLogWrite(1, "ysuMenuRespProc: unable to extract raw packets... packet %d", (int)k);
            s_ClearMenu();
            return 0;
        }
        ylLogWrite(4, "ysuMenuRespProc: extract rawdata packet... packet %d", (int)k);
        const uint8_t *d = (const uint8_t *)part->data;
        blob.insert(blob.end(), d, d + part->key[0]);
        yqFreeItem(part);
    }
    s_WriteMenu(msgId, blob.data(), blob.size());
    s_ClearMenu();
    return 0;
}
