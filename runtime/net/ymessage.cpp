// Message layer: channel table, format registry, direct callbacks, receive queues and the
// service list. The tables are read by the message thread while other threads open, send and
// close, so each has its own lock.
#include "runtime/net/ymessage.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/plpath.h"
#include "platform/store/plstore.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ympacket.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ylog.h"

// Set by exchange, so of two threads calling ymInit at once only one goes on. It is set before the
// tables exist, so a 1 does not mean that set-up has finished, and a failed ymInit leaves it set
// until ymDestroy clears it.
static std::atomic<int> s_initialised{0};
static int s_channelCount;
static int s_highestId;

// Not recursive: a function that holds it must not call ymRegisterMessage or another function that
// takes it.
static std::mutex s_regLock;   // registry and direct callbacks
static std::vector<ymMsgFormat_t> s_registry;
static std::vector<ymMessageCB_t> s_callbacks;

// Recursive because ymGetChannel and ymClearChannel hold it while they call ymChannelEntry, which
// takes it again, as may a caller between ymChannelLock and ymChannelUnlock.
static std::recursive_mutex s_chanLock;
static std::vector<ymChannel_t> s_channels;

static YQueue *s_receive[YM_RECEIVE_QUEUES];
static YQueue *s_send;

// Guards the service list, its loaded flag and the default host.
static std::mutex s_serviceLock;
static YQueue *s_services;
// Set at the first lookup whether or not loading works out; ymDestroy resets it, which lets a
// later run read the file again.
static int s_servicesLoaded;

// Formats of the layer's own messages and of the account requests and replies.
static const struct {
    int id;
    const char *format;
} s_systemFormats[] = {
    {96, "ll"},
    {97, "llc32e64"},
    {98, "ll"},
    {99, "llc32"},
    {53, "l"},
    {54, "lllc32c8c32c8c64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12"},
    {55, "l"},
    {56, "llc32c8c32c12c64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12"},
    {57, "l"},
    {58, "llc32c32c64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12"},
    {59, "lc64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12"},
    {60, "ll"},
    {61, "l"},
    {62, "lll"},
    {63, "l"},
    {64, "llc32c32"},
    {65, "l"},
    {66, "llc32"},
    {67, "l"},
    {68, "llc32c32"},
    {69, "lc32"},
    {70, "lllllllc128c32c64c64"},
    {71, "llllllc128c32c64c64llllc128c32c64c64llllc128c32c64c64llllc128c32c64c64llllc128c32c64c64"},
    {72, "ll"},
    {73, "lllllc128c32c64c64"},
    {74, "lll"},
    {75, "llc32c32"},
    {76, "e32e32c12llllc128c32c64c64c64c32c4c32c32c32c32c16c12c16c32c32c64lllllc8c8c12"},
    {77, "ll"},
    {78, "ll"},
    {79, "lllbbbbllllc128c32c64c64"},
    {80, "le32e32ll"},
};

// ---- registry ----

// Record size of a format: 0 and *size set, or -1 with the refusal logged.
static int s_FormatSize(int id, const char *format, uint32_t *size)
{
    // Adds up field sizes letter by letter: "llc32e64" gives 4 + 4 + 32 + 64 = 104. Even 'b' and
    // 's' take four bytes each. No padding is added between fields.
    uint32_t total = 0;
    for (const char *p = format; *p;) {
        char letter = *p++;
        switch (letter) {
        case 'b':
        case 's':
        case 'l':
        case 'f':
        case 't':
            total += 4;
            break;
        case 'd':
            total += 8;
            break;
        case 'c':
        case 'm':
        case 'e':
        case 'r': {
            uint32_t n = 0;
            // The limit is tested after each digit, so a long run of digits is refused before n
            // can grow out of hand. A letter with no digits after it counts as length 0.
            while (*p >= '0' && *p <= '9') {
                n = n * 10 + (uint32_t)(*p++ - '0');
                if (n > YM_FIELD_MAX) {
                    ylLogWrite(1, "ymRegisterMessage: Message Length exceeds max %d", YM_FIELD_MAX);
                    return -1;
                }
            }
            // An 'r' field takes four bytes more than its stated length, so "r10" adds 14.
            total += n + (letter == 'r' ? 4 : 0);
            break;
        }
        default:
            ylLogWrite(1, "ymRegisterMessage: ERROR Invalid Message Format %d [%s]", id, format);
            return -1;
        }
    }
    *size = total;
    return 0;
}

ymResult_t ymRegisterMessage(int id, const char *format)
{
    std::lock_guard<std::mutex> g(s_regLock);
    // An empty registry means that ymInit has not made the table yet or ymDestroy has cleared it;
    // registering is refused in both cases.
    if (s_registry.empty() || id < 0 || id > s_highestId || !format) {
        if (!format)
            ylLogWrite(9, "ymRegisterMessage: ERROR Message Format NULL");
        else
            ylLogWrite(9, "ymRegisterMessage: ERROR Invalid Parameters %d [%s]/%d", id, format, id);
        return YM_FAIL;
    }
    size_t len = strlen(format);
    // The copy below takes len + 1 bytes to include the NUL, so this limit must stay below the
    // size of the entry's format array.
    if (len < 1 || len > YM_FORMAT_MAX_LETTERS) {
        ylLogWrite(9, "ymRegisterMessage: ERROR Invalid Parameters %d [%s]/%d", id, format, (int)len);
        return YM_FAIL;
    }
    ymMsgFormat_t &e = s_registry[id];
    if (e.id != 0 || e.format[0] != 0) {   // id 0 is told by its format
        ylLogWrite(9, "ymRegisterMessage: ERROR Duplicate Message Format %d [%s] [%s]", id, format, e.format);
        return YM_FAIL;
    }
    // Worked out before the entry is touched, so a refused format leaves the id free for another
    // attempt.
    uint32_t size;
    if (s_FormatSize(id, format, &size) != 0)
        return YM_FAIL;
    e.id = (uint32_t)id;
    memcpy(e.format, format, len + 1);
    e.size = size;
    return YM_OK;
}

int ymGetMessageFormat(int id, ymMsgFormat_t *out)
{
    std::lock_guard<std::mutex> g(s_regLock);
    if (id < 0 || (size_t)id >= s_registry.size() || !out)
        return -1;
    const ymMsgFormat_t &e = s_registry[id];
    // An unused entry has id 0, which differs from any id asked for except 0 itself; the empty
    // format catches that case.
    if (e.id != (uint32_t)id || e.format[0] == 0)
        return -1;
    *out = e;
    return 0;
}

ymResult_t ymSetMessageCB(int id, ymMessageCB_t cb)
{
    std::lock_guard<std::mutex> g(s_regLock);
    // The callback table has entries only between ymInit and ymDestroy, so setting a callback
    // outside that time gives YM_BADARG. A null cb removes the one that was set.
    if (id < 0 || (size_t)id >= s_callbacks.size())
        return YM_BADARG;
    s_callbacks[id] = cb;
    return YM_OK;
}

ymMessageCB_t ymGetMessageCB(int id)
{
    std::lock_guard<std::mutex> g(s_regLock);
    if (id < 0 || (size_t)id >= s_callbacks.size())
        return nullptr;
    // The pointer is copied out and the lock dropped on return, so a callback run by the caller
    // can itself use ymSetMessageCB.
    return s_callbacks[id];
}

// ---- channels ----

void ymChannelLock(void)
{
    s_chanLock.lock();
}

void ymChannelUnlock(void)
{
    s_chanLock.unlock();
}

// The result points into s_channels and the lock taken here is gone on return. A caller must hold
// ymChannelLock for as long as it uses the pointer; ymGetChannel gives a copy for those who do not
// want to.
ymChannel_t *ymChannelEntry(int channel)
{
    std::lock_guard<std::recursive_mutex> g(s_chanLock);
    if (channel < 0 || (size_t)channel >= s_channels.size())
        return nullptr;
    return &s_channels[channel];
}

int ymGetChannel(int channel, ymChannel_t *out)
{
    std::lock_guard<std::recursive_mutex> g(s_chanLock);
    ymChannel_t *e = ymChannelEntry(channel);
    if (!e || !out)
        return YM_BADARG;
    *out = *e;
    return YM_OK;
}

static void s_ClearEntry(ymChannel_t *e)
{
    *e = ymChannel_t{YM_CHANNEL_CLOSED, 0, 0, -1, 0, 0};
}

void ymClearChannel(int channel)
{
    // Resets the table entry and nothing else; closing the socket is the work of ymskCloseChannel.
    std::lock_guard<std::recursive_mutex> g(s_chanLock);
    if (ymChannel_t *e = ymChannelEntry(channel))
        s_ClearEntry(e);
}

int ymIsInitialised(void)
{
    return s_initialised.load();
}

int ymChannelCount(void)
{
    return s_channelCount;
}

int ymHighestId(void)
{
    return s_highestId;
}

// The queue still belongs to this layer and is deleted by ymDestroy, so the pointer must not be
// kept past that call.
YQueue *ymReceiveQueue(int index)
{
    if (index < 0 || index >= YM_RECEIVE_QUEUES)
        return nullptr;
    return s_receive[index];
}

// ---- public operations ----

static void s_LoadHostSetting(void);

ymResult_t ymInit(int channelCount, int highestId)
{
    // The bounds are inclusive: a highestId of 65535 passes and 65536 is refused.
    if (channelCount < 0 || highestId < 0 || highestId > 0xffff)   // ids travel as 16 bits
        return YM_FAIL;
    if (s_initialised.exchange(1))
        return YM_FAIL;
    s_channelCount = channelCount;
    s_highestId = highestId;
    for (int i = 0; i < YM_RECEIVE_QUEUES; i++)
        s_receive[i] = new YQueue(YM_RECEIVE_MUTEX_BASE + i);
    s_send = new YQueue(YM_RECEIVE_MUTEX_BASE);
    {
        // The inner scope releases s_regLock before the loop below, where ymRegisterMessage takes
        // it for each format.
        std::lock_guard<std::mutex> g(s_regLock);
        s_registry.assign((size_t)highestId + 1, ymMsgFormat_t{});
    }
    // Formats above highestId are skipped without an error: with highestId 80, ids 96 to 99 stay
    // unregistered.
    for (auto &f : s_systemFormats)
        if (f.id <= highestId && ymRegisterMessage(f.id, f.format) != YM_OK)
            return YM_FAIL;
    {
        std::lock_guard<std::recursive_mutex> g(s_chanLock);
        // One entry more than channelCount, so that a channel number is its own index; number 0 is
        // the program sending to itself.
        s_channels.assign((size_t)channelCount + 1, ymChannel_t{});
        for (auto &c : s_channels)
            s_ClearEntry(&c);
    }
    // Both settings are read before the socket layer starts, so stored keys and host are in place
    // by the time the message thread runs.
    ymCipherLoadSettings();
    s_LoadHostSetting();
    {
        std::lock_guard<std::mutex> g(s_regLock);
        s_callbacks.assign((size_t)highestId + 1, nullptr);
    }
    if (ympkInit() != 0)
        return YM_FAIL;
    // The socket layer keys code 8 and starts the message thread, which reads the tables above:
    // everything it reads is made before it starts.
    if (ymskInit() != 0)
        return YM_FAIL;
    return YM_OK;
}

// A negative index stands for a queue without a number and leaves the number out of the log line.
static void s_LogStats(const char *what, int index, YQueue *q)
{
    YQStats st{0, 0};
    q->GetStats(&st);
    if (index >= 0)
        ylLogWrite(9, "%s %d stats %d/%d", what, index, st.count, st.highWater);
    else
        ylLogWrite(9, "%s stats %d/%d", what, st.count, st.highWater);
}

ymResult_t ymDestroy(void)
{
    if (!s_initialised.exchange(0))
        return YM_OK;
    // Runs while the channel table and s_channelCount are still intact. Channel 0 is left out
    // because sends to it go through ympkSendSelf instead of a channel.
    for (int c = 1; c <= s_channelCount; c++) {
        ymChannel_t ch;
        if (ymGetChannel(c, &ch) == YM_OK && ch.type != YM_CHANNEL_CLOSED)
            ymskCloseChannel(c);
    }
    for (int i = 0; i < YM_RECEIVE_QUEUES; i++)
        if (s_receive[i])
            s_receive[i]->Clear();   // frees every record still queued
    ymskDestroy();   // stops and joins the message thread
    ympkDestroy();
    {
        // The tables are emptied only now that the message thread, which reads them, has been
        // joined.
        std::lock_guard<std::recursive_mutex> g(s_chanLock);
        s_channels.clear();
    }
    for (int i = 0; i < YM_RECEIVE_QUEUES; i++) {
        if (!s_receive[i])
            continue;
        s_LogStats("Receive Queue", i, s_receive[i]);
        delete s_receive[i];
        s_receive[i] = nullptr;
    }
    if (s_send) {
        s_LogStats("Send Queue", -1, s_send);
        delete s_send;
        s_send = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(s_regLock);
        s_registry.clear();
        s_callbacks.clear();
    }
    {
        std::lock_guard<std::mutex> g(s_serviceLock);
        // Deleting a null list is harmless, so a run that never looked up a service needs no case
        // of its own.
        delete s_services;
        s_services = nullptr;
        s_servicesLoaded = 0;
    }
    s_channelCount = 0;
    s_highestId = 0;
    return YM_OK;
}

ymResult_t ymSendChannel(int channel, int32_t socketWord, int priority, int msgId, const void *record)
{
    if (channel < 0 || channel > s_channelCount)
        return YM_BADARG;
    // Sending to oneself needs no open channel, so it branches off before the closed test.
    if (channel == 0)
        return ympkSendSelf(msgId, record, priority);
    // The test works on a copy and the lock is not held during ymskSendChannel, so other threads
    // can use the table while a send runs.
    ymChannel_t ch;
    if (ymGetChannel(channel, &ch) != YM_OK || ch.type == YM_CHANNEL_CLOSED) {
        ylLogWrite(9, "ymSendChannel: ERROR Channel closed %d", channel);
        return YM_CLOSED;
    }
    return ymskSendChannel(channel, socketWord, priority, msgId, record);
}

// The outputs are written only when YM_DELIVERED is returned. The record then belongs to the
// caller, who has to free it.
ymResult_t ymGetNextMessage(int queue, int *channel, int32_t *socketWord, int *msgId, void **record, int *recordLen)
{
    YQueue *q = ymReceiveQueue(queue);
    if (!q || !channel || !socketWord || !msgId || !record || !recordLen)
        return YM_BADARG;
    YQItem *it = nullptr;
    if (q->PopFront(&it) != 0 || !it)
        return YM_QUEUE_EMPTY;
    *msgId = (int)it->key[0];
    *recordLen = (int)it->key[1];
    *channel = (int)it->key[2];
    *socketWord = (int32_t)it->key[3];
    *record = it->data;
    // Taken out of the item first, so that freeing the item does not touch the record just handed
    // over.
    it->data = nullptr;
    yqFreeItem(it);
    return YM_DELIVERED;
}

// ---- service list ----

static std::string s_defaultAppHost = "127.0.0.1";

// The machine value, when there is one, replaces the build's default host.
static void s_LoadHostSetting(void)
{
    char host[80];
    // A missing or empty value leaves the default host as it is.
    if (plStoreGet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "AppServerHost", host, sizeof host) > 0)
        ymSetDefaultAppHost(host);
}

// Takes effect only if called before the first ymFindService of a run, because the built-in
// entries copy the host when the list is loaded. A null host is stored as an empty string.
void ymSetDefaultAppHost(const char *host)
{
    std::lock_guard<std::mutex> g(s_serviceLock);
    s_defaultAppHost = host ? host : "";
}

// Called with s_serviceLock held and s_services already made. A name or host too long for its
// field is cut short by snprintf.
static int s_AddService(const char *name, const char *host, int port, int flag)
{
    YQItem *it = yqNewItem();
    ymService_t *svc = (ymService_t *)calloc(1, sizeof(ymService_t));
    if (!it || !svc) {
        // Either allocation may be the one that failed. The service is not attached to the item
        // yet, so the two are released separately.
        free(svc);
        yqFreeItem(it);
        return -1;
    }
    snprintf(it->name, sizeof it->name, "%s", name);
    snprintf(svc->host, sizeof svc->host, "%s", host);
    svc->port = (uint32_t)port;
    svc->flag = (uint32_t)flag;
    it->data = svc;
    // Once appended, the item and its service belong to the list.
    if (s_services->Append(it) != 0) {
        yqFreeItem(it);
        return -1;
    }
    return 0;
}

// Loads "ServiceCash.cfg" from the program folder once per run; lines "name,host,port,flag",
// '#' starts a comment. Without the file the two built-in services stand in.
static void s_GetServiceList(void)
{
    if (s_servicesLoaded)
        return;
    // Set before the work starts, so a missing file or a failed allocation is not tried again at
    // each lookup.
    s_servicesLoaded = 1;
    s_services = new (std::nothrow) YQueue(0);
    if (!s_services) {
        ylLogWrite(9, "s_GetServiceList: ERROR Could not new s_Services");
        return;
    }
    FILE *fp = fopen(plPathResolve("ServiceCash.cfg").c_str(), "r");
    if (!fp) {
        ylLogWrite(9, "s_GetServiceList: ServiceCash.cfg File not found.");
        s_AddService("AppServer", s_defaultAppHost.c_str(), 7000, 0);
        s_AddService("UpdtServer", s_defaultAppHost.c_str(), 7001, 0);
        return;
    }
    char line[200];
    while (fgets(line, sizeof line, fp)) {
        size_t n = strlen(line);
        // A line longer than the buffer is read on in pieces; drop the rest of it.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            // For a 250-character line fgets delivers 199 characters; the rest is read away and
            // the whole line skipped, so its tail is not taken for a line of its own.
            int ch;
            while ((ch = fgetc(fp)) != EOF && ch != '\n') {
            }
            continue;
        }
        char name[YQ_NAME_LEN], host[80];
        int port, flag;
        // Widths keep the fields inside their buffers; a longer field makes the line not count.
        if (line[0] == '#' || sscanf(line, "%31[^,],%79[^,],%d,%d", name, host, &port, &flag) != 4)
            continue;
        // Stops at the first entry that cannot be added; those read before it stay usable.
        if (s_AddService(name, host, port, flag) != 0)
            break;
    }
    fclose(fp);
}

int ymFindService(const char *name, ymService_t *out)
{
    if (!name || !out)
        return YM_BADARG;
    // Held over loading, search and copy, so two first lookups cannot both load the list, and the
    // caller gets its own copy of the entry.
    std::lock_guard<std::mutex> g(s_serviceLock);
    s_GetServiceList();
    YQItem *it = nullptr;
    if (!s_services || s_services->FindByName(name, &it) != 0 || !it->data)
        return YM_NO_SERVICE;
    *out = *(const ymService_t *)it->data;
    return YM_OK;
}
