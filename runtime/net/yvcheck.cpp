// Version check and the update thread. Reply records are read field by field in the layout of
// their formats; the update thread polls the download's status once a second and cancels it when
// asked.
#include "runtime/net/yvcheck.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel/plclock.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// Asks the server for a newer client, downloads it on a background thread and starts its
// installer. Both kinds of request share one blocking exchange: the message-thread callback fills
// a reply slot while the caller waits on that slot's event. A check that finds an update leaves
// its size and URL in s_client, which the update thread works from; s_state, s_cancel and the
// atomics in s_client carry news between that thread and its callers. The expected order is
// yvInit, yvCheckVersions, yvStartUpdate, yvGetUpdateProgress until the run ends, then yvInstall.
#define YV_REPLY_MAX 256

typedef struct {
    std::atomic<int> waiting;   // a request is out and its reply not yet taken
    std::atomic<int> arrived;   // the arrival flag
    std::mutex data;
    ytEvent_t event;
    // The larger reply, "lc200", takes 4 + 200 = 204 bytes, so both formats fit.
    uint8_t reply[YV_REPLY_MAX];
} yvReply_t;

static std::mutex s_initLock;
static int s_started;
static std::mutex s_callLock;   // one request at a time
static yvReply_t s_check, s_url;
static std::atomic<int> s_state{YV_STATE_IDLE};
static std::atomic<int> s_cancel{0};
// Highest percentage reported in this run, so progress does not step back; yvStartUpdate resets
// it.
static int s_lastPercent;
static yvComponent_t s_client;
static ytThreadId_t s_thread;

// A text cut to its field (at most size - 1 characters), zero-filled.
static void s_PutText(std::vector<uint8_t> &b, const char *s, size_t size)
{
    size_t at = b.size();
    b.resize(at + size, 0);
    memcpy(b.data() + at, s, strnlen(s, size - 1));
}

// The text may fill its field without a terminating zero, so strnlen keeps the read inside it.
// With field and outSize both 32, a full field is cut to 31 characters plus the zero.
static void s_GetText(const uint8_t *p, char *out, size_t field, size_t outSize)
{
    size_t n = strnlen((const char *)p, field);
    if (n > outSize - 1)
        n = outSize - 1;
    memcpy(out, p, n);
    out[n] = 0;
}

static int yvResponseMessages(int msgId, void *record)
{
    yvReply_t *slot = msgId == YV_MSG_CHECK_REPLY ? &s_check : msgId == YV_MSG_URL_REPLY ? &s_url : nullptr;
    if (!slot) {
        ylLogWrite(1, "yvResponseMessages: Bad Message Trapped!! %d", msgId);
        return 0;
    }
    // Only the App Server's socket answers version requests.
    int channel = -1;
    int32_t word = -1;
    ymChannel_t app;
    // The source must be the socket that channel 10 is connected to now. Only the low 16 bits are
    // compared, so 0x00020005 and 0x0005 match.
    if (ymskCurrentSource(&channel, &word) != 0 || channel != YV_CHANNEL || ymGetChannel(YV_CHANNEL, &app) != 0 ||
        app.type != YM_CHANNEL_CONNECTED || (app.socketWord & 0xffff) != (word & 0xffff)) {
        ylLogWrite(1, "yvResponseMessages: reply %d from channel %d socket %d dropped", msgId, channel, (int)word);
        return 0;
    }
    ymMsgFormat_t fmt;
    // The copy below takes fmt.size bytes, so a format larger than the slot has to be refused
    // first.
    if (!record || ymGetMessageFormat(msgId, &fmt) != 0 || fmt.size > YV_REPLY_MAX)
        return 0;
    std::lock_guard<std::mutex> g(slot->data);
    // waiting is 0 once yvSend has given up, so a late reply is dropped; arrived stays 1 until
    // yvSend takes the reply, so a duplicate cannot overwrite it.
    if (!slot->waiting.load() || slot->arrived.load()) {
        ylLogWrite(1, "yvResponseMessages: unexpected reply %d dropped", msgId);
        return 0;
    }
    memcpy(slot->reply, record, fmt.size);
    // Set before the event, because yvSend tests this flag when it wakes.
    slot->arrived.store(1);
    ytSetEvent(slot->event);
    return 0;
}

// Registers a format; one already registered with the same letters (an earlier run) stands.
static int s_Register(int id, const char *format)
{
    ymMsgFormat_t have;
    if (ymGetMessageFormat(id, &have) == 0 && strcmp(have.format, format) == 0)
        return 0;
    return ymRegisterMessage(id, format) == YM_OK ? 0 : -1;
}

int yvInit(void)
{
    std::lock_guard<std::mutex> g(s_initLock);
    if (s_started) {
        ylLogWrite(9, "yvInit: called multiple times");
        return -1;
    }
    if (s_Register(YV_MSG_CHECK, "lc16") != 0 || s_Register(YV_MSG_CHECK_REPLY, "lllc32") != 0 ||
        s_Register(YV_MSG_URL, "c32") != 0 || s_Register(YV_MSG_URL_REPLY, "lc200") != 0)
        return -1;
    for (yvReply_t *slot : {&s_check, &s_url}) {
        // The events outlive yvDestroy, and a later yvInit uses them again.
        if (!slot->event)
            slot->event = ytCreateEvent();
        slot->waiting.store(0);
        slot->arrived.store(0);
    }
    ymSetMessageCB(YV_MSG_CHECK_REPLY, yvResponseMessages);
    ymSetMessageCB(YV_MSG_URL_REPLY, yvResponseMessages);
    s_state.store(YV_STATE_IDLE);
    s_started = 1;
    return 0;
}

void yvDestroy(void)
{
    std::lock_guard<std::mutex> g(s_initLock);
    if (!s_started)
        return;
    if (s_thread) {
        // Without this the join would last until the download ended by itself. The thread looks at
        // the flag once per poll, and the next yvStartUpdate clears it.
        s_cancel.store(1);
        ytJoinThread(s_thread, -1);
        s_thread = 0;
    }
    ymSetMessageCB(YV_MSG_CHECK_REPLY, nullptr);
    ymSetMessageCB(YV_MSG_URL_REPLY, nullptr);
    s_state.store(YV_STATE_IDLE);
    s_started = 0;
}

// Sends on channel 10 and waits up to 10 s (platform clock) for the reply: 0, the send result, or -1.
static int yvSend(int msgId, const std::vector<uint8_t> &record, yvReply_t *slot)
{
    if (!slot->event)
        return -1;
    {
        std::lock_guard<std::mutex> g(slot->data);
        slot->arrived.store(0);
        ytResetEvent(slot->event);
        slot->waiting.store(1);   // before the request leaves, so an early reply is kept
    }
    int rc = ymSendChannel(YV_CHANNEL, 0, 0, msgId, record.data());
    if (rc != 0) {
        slot->waiting.store(0);
        ylLogWrite(9, "yvSend: Send request failed %d", rc);
        return rc;
    }
    uint32_t start = plClockTickMs();
    uint32_t span = YV_WAIT_S * 1000u;
    while (!slot->arrived.load()) {
        // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFF00 and now
        // 0x00000100 give 0x200, or 512 ms.
        uint32_t spent = plClockTickMs() - start;
        if (spent >= span)
            break;
        // Only the rest of the span is waited for, 6000 ms after 4000 are spent; a wake without a
        // reply goes round again.
        ytWaitEvent(slot->event, (int32_t)(span - spent));
    }
    std::lock_guard<std::mutex> g(slot->data);
    slot->waiting.store(0);
    // Tested again under the lock, so a reply landing just as the time ran out still counts. With
    // waiting at 0 the callback leaves the reply bytes alone until the next request.
    if (!slot->arrived.load()) {
        ylLogWrite(9, "yvSend: Response timed out %d", msgId);
        return -1;
    }
    slot->arrived.store(0);
    return 0;
}

int yvCheckOneVersion(const char *component, uint32_t installedVersion, int32_t *updateSize, int32_t *updateFlag,
                      char *fileId)
{
    if (!component || !*component) {
        ylLogWrite(9, "yvCheckOneVersion: null component");
        return -1;
    }
    std::vector<uint8_t> rec;
    ybAppendU32(rec, installedVersion);
    s_PutText(rec, component, 16);
    // Held until the fields are read out, because the next request would reuse s_check.reply.
    std::lock_guard<std::mutex> call(s_callLock);
    if (yvSend(YV_MSG_CHECK, rec, &s_check) != 0) {
        ylLogWrite(9, "yvCheckOneVersion: couldn't send");
        return -1;
    }
    const uint8_t *r = s_check.reply;
    // In "lllc32" the result is at offset 0, the size at 4, the flag at 8 and the file id at 12.
    // The fields are handed over whatever the result is.
    if (updateSize)
        *updateSize = (int32_t)ybGetU32(r + 4);
    if (updateFlag)
        *updateFlag = (int32_t)ybGetU32(r + 8);
    if (fileId)
        s_GetText(r + 12, fileId, 32, 32);
    return (int)ybGetU32(r);
}

int yvGetUpdtUrl(const char *fileId, char *url)
{
    if (!fileId || !*fileId) {
        ylLogWrite(9, "yvGetUpdtUrl: null FileID");
        return -1;
    }
    std::vector<uint8_t> rec;
    s_PutText(rec, fileId, 32);
    std::lock_guard<std::mutex> call(s_callLock);
    if (yvSend(YV_MSG_URL, rec, &s_url) != 0) {
        ylLogWrite(9, "yvGetUpdtUrl: send failed");
        return -1;
    }
    if (url)
        s_GetText(s_url.reply + 4, url, 200, 200);
    return (int)ybGetU32(s_url.reply);
}

int yvCheckVersions(int32_t *updateSize, int32_t *updateFlag)
{
    int32_t size = 0, flag = 0;
    if (updateSize)
        *updateSize = 0;
    if (updateFlag)
        *updateFlag = 0;
    // The check rewrites s_client, which a running update thread reads, so any state but idle
    // refuses it.
    if (s_state.load() != YV_STATE_IDLE) {
        ylLogWrite(9, "yvCheckVersions: update in progress!");
        return -1;
    }
    yvComponent_t *c = &s_client;
    memset(c->name, 0, sizeof c->name);
    strcpy(c->name, YV_COMPONENT);
    // Cleared before anything can fail: with size 0 the update thread starts no download.
    c->updateSizeKB = 0;
    c->fileId[0] = 0;
    c->url[0] = 0;
    c->installedVersion = yvpGetInstalledVersion(YV_COMPONENT);
    if (c->installedVersion == 0) {
        ylLogWrite(9, "yvCheckVersions: client version peek failed");
        return -1;
    }
    if (yvCheckOneVersion(c->name, c->installedVersion, &size, &flag, c->fileId) != 0) {
        ylLogWrite(9, "yvCheckVersions: client check failed");
        return -1;
    }
    c->updateSizeKB = size;
    // No update is a success too; the caller's values are still the zeros stored at the top.
    if (size <= 0)
        return 0;
    if (yvGetUpdtUrl(c->fileId, c->url) != 0) {
        ylLogWrite(9, "yvCheckVersions: client URL failed");
        return -1;
    }
    if (updateSize)
        *updateSize = size;
    if (updateFlag)
        *updateFlag = flag != 0;
    return 0;
}

static uint32_t s_UpdateThread(void *)
{
    yvComponent_t *c = &s_client;
    if (yvpUpdateInit() != 0) {
        s_state.store(YV_STATE_IDLE);
        return (uint32_t)-1;
    }
    yvpDownload_t *d = nullptr;
    if (!s_cancel.load() && c->updateSizeKB > 0) {
        // Set before the download thread starts, which may finish (and write its status) at once.
        c->status.store(YVP_STATUS_DOWNLOADING);
        if (yvpDownloadInit(c, c->url, &c->status, &c->kbDownloaded, c->fileName, &d) != 0) {
            c->status.store(YVP_STATUS_FAILED);
            // d is null here, so the loop below only clears the flag, and the failed status ends
            // it on the first pass.
            s_cancel.store(1);
        }
    }
    s_state.store(YV_STATE_DOWNLOADING);
    for (;;) {
        if (s_cancel.load()) {
            if (d && c->status.load() == YVP_STATUS_DOWNLOADING)
                yvpDownloadCancel(d);
            // Cancelling is only a request. The loop goes on polling until the download thread has
            // written a final status.
            s_cancel.store(0);
        }
        // When no download was started the status is still YVP_STATUS_NONE, which ends the loop at
        // once.
        if (c->status.load() != YVP_STATUS_DOWNLOADING)
            break;
        ytSleep(YV_POLL_MS);
    }
    yvpDownloadFree(d);   // waits for the download thread, whose status is then final
    yvpUpdateClose();
    int status = c->status.load();
    // A complete download can be installed, no download counts as finished, and a failed or
    // cancelled one goes back to idle so that a new check is possible.
    s_state.store(status == YVP_STATUS_COMPLETE ? YV_STATE_COMPLETE
                  : status == YVP_STATUS_NONE   ? YV_STATE_FINISHED
                                                : YV_STATE_IDLE);
    return 0;
}

int yvStartUpdate(void)
{
    int st = s_state.load();
    if (st == YV_STATE_STARTING || st == YV_STATE_DOWNLOADING) {
        ylLogWrite(9, "yvStartUpdate: update in progress!");
        return -1;
    }
    if (s_thread) {   // the previous run's thread has ended: release it
        ytJoinThread(s_thread, -1);
        s_thread = 0;
    }
    // Stored before the thread exists, since the thread writes s_state itself and a later store
    // here could overwrite its progress.
    s_state.store(YV_STATE_STARTING);
    s_cancel.store(0);
    s_client.status.store(YVP_STATUS_NONE);
    s_client.kbDownloaded.store(0);
    s_client.fileName[0] = 0;
    s_lastPercent = 0;
    s_thread = ytCreateThread(s_UpdateThread, nullptr);
    if (!s_thread) {
        ylLogWrite(9, "yvStartUpdate: couldn't create thread");
        s_state.store(YV_STATE_IDLE);   // nothing runs, so nothing is in progress
        return -1;
    }
    return 0;
}

int yvCancelUpdate(void)
{
    ylLogWrite(9, "yvCancelUpdate: cancelling");
    s_cancel.store(1);
    return 0;
}

int yvGetUpdateProgress(int *percentage)
{
    int pct = 0;
    int st = s_state.load();
    if (st == YV_STATE_DOWNLOADING && s_client.updateSizeKB > 0) {
        int status = s_client.status.load();
        // A download that has ended, even by failing, counts as the full size until the update
        // thread leaves the downloading state.
        int64_t done = status == YVP_STATUS_DOWNLOADING                               ? s_client.kbDownloaded.load()
                       : status == YVP_STATUS_COMPLETE || status == YVP_STATUS_FAILED ? s_client.updateSizeKB
                                                                                      : 0;
        // 512 KB of 2048 give 25. The cap at 99 leaves completion to be told by the state alone,
        // as the signature is fetched after the last byte is counted.
        int64_t p = done * 100 / s_client.updateSizeKB;
        if (p > 99)
            p = 99;
        if (p < s_lastPercent)
            p = s_lastPercent;
        s_lastPercent = (int)p;
        pct = (int)p;
    }
    if (percentage)
        *percentage = pct;
    return st;
}

int yvInstall(void)
{
    int st = s_state.load();
    if (st != YV_STATE_FINISHED && st != YV_STATE_COMPLETE) {
        ylLogWrite(9, "yvInstall: no completed update!");
        return -1;
    }
    // A finished run that downloaded nothing ends here: the state returns to idle and there is
    // nothing to launch.
    if (s_client.status.load() != YVP_STATUS_COMPLETE) {
        s_state.store(YV_STATE_IDLE);
        return 0;
    }
    // The 1 is noWait, so this returns once the installer has started, not when it ends.
    return yvpInstall(s_client.fileName, 1);
}
