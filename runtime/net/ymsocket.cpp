// Socket layer: slots, routes, connect, listen, accept, key exchange, the message thread's wait,
// frame reassembly, sending and lost connections.
//
// Every open socket sits in one readiness set (the platform's poller) from the moment its slot is
// filled until the slot is reset, tagged with its slot and the slot's generation: the message
// thread wakes for the sockets that have something and looks at those alone, so a process with a
// thousand sockets pays for the ones that speak, not for all of them at every wake-up. A ready
// mark that outlived its slot (closed or filled again since) carries an old generation and is
// passed over.
//
// Locks, always taken in this order: the table lock (slots and routes), the channel lock of the
// message layer, a slot's send lock. A sender holds only the send lock while its bytes go out, so
// a slow peer never holds up the table; a close takes the send lock before it closes the socket,
// so a frame is never cut by a close from another thread.
//
// Every socket has its own connection key: the frames of a slot are enciphered here with the
// slot's own context (the handshake code 8 is the same for everyone). A key exchange re-keys only
// its own socket, and an accepting socket hands out a fresh random key block.
#include "runtime/net/ymsocket.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/kernel/plclock.h"
#include "platform/net/plnet.h"
#include "platform/net/plserve.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

typedef struct {
    int32_t channel;
    uint32_t state;
    plSocket_t sock;
    uint32_t cipher;
    uint32_t reuseAt;
    int everUsed;
    uint32_t peerAddr;
    uint8_t *partial;
    int partialLen;
    ymCipherKey_t *key;   // this socket's connection key (cipher 4)
    uint32_t gen;      // changes whenever the slot is filled or freed
} ymskSocket_t;

typedef struct {
    int32_t channel;
    uint32_t type;
    int32_t slot;
} ymskRoute_t;

// Record of message 97 ("llc32e64").
#define YMSK_KX_TEXT 8
#define YMSK_KX_KEY 40
#define YMSK_KX_LEN 104

static std::recursive_mutex s_lock;
static int s_started;
static ymskSocket_t *s_slots;
static ymskRoute_t *s_routes;
static int s_slotCount;
static int s_routeCount = 1;
static std::mutex s_sendLocks[YMSK_SLOTS];
static ytEvent_t s_exchanged[YMSK_SLOTS];   // set when a slot's key exchange ends (or the slot does)
static plSocket_t s_wake[2] = {PL_SOCKET_NONE, PL_SOCKET_NONE};
static plPoller_t *s_poller;   // every open socket of the table, and the wake-up
#define S_TAG_WAKE UINT64_MAX
static ytThreadId_t s_thread;
static thread_local int s_srcSlot = -1;   // the slot whose frames are being handed on
static thread_local uint8_t *s_srcFrame;  // the frame being handed on (deciphered)
static thread_local uint64_t s_srcArrival;   // when the read that completed it arrived (0: not noted)
static std::atomic<int> s_stampArrivals;   // sockets filled from now on have their arrivals noted

static void s_LostConn(int i);
static int s_KeyExchange(int channel, int32_t socketWord, void *record);
static int s_PeerClosed(int channel, int32_t socketWord, void *record);

// ---- helpers ----

static void s_Wake(void)
{
    if (s_wake[1] != PL_SOCKET_NONE)
        plNetSendAll(s_wake[1], "w", 1, nullptr);
}

static int s_Reusable(const ymskSocket_t *s, uint32_t now)
{
    return s->state == YMSK_FREE && s->sock == PL_SOCKET_NONE && (!s->everUsed || (int32_t)(now - s->reuseAt) >= 0);
}

static int s_TakeSlot(void)
{
    uint32_t now = plClockTickMs();
    for (int i = 0; i < YMSK_SLOTS; i++) {
        if (s_Reusable(&s_slots[i], now)) {
            if (i + 1 > s_slotCount)
                s_slotCount = i + 1;
            return i;
        }
    }
    return -1;
}

static uint64_t s_Tag(int i)
{
    return (uint64_t)s_slots[i].gen << 32 | (uint32_t)i;
}

static void s_ResetSlot(int i);

// Fills a slot with its socket and puts the socket in the readiness set. 0, or -1 when the set
// does not take it: the socket is closed and the slot freed again.
static int s_FillSlot(int i, int32_t channel, uint32_t state, plSocket_t sock, uint32_t cipher)
{
    ymskSocket_t *s = &s_slots[i];
    s->channel = channel;
    s->state = state;
    s->sock = sock;
    s->cipher = cipher;
    s->peerAddr = 0;
    s->partialLen = 0;
    s->key = nullptr;
    s->gen++;
    ytResetEvent(s_exchanged[i]);
    if (s_stampArrivals.load(std::memory_order_relaxed))
        plNetStampArrivals(sock, 1);
    if (plPollerAdd(s_poller, sock, PL_POLL_READ, s_Tag(i)) != 0) {
        ylLogWrite(1, "ymskFillSlot: socket %d not watched, error = %d", i, plNetLastError());
        s_ResetSlot(i);
        return -1;
    }
    return 0;
}

static void s_LowerSlotCount(void)
{
    while (s_slotCount > 0 && s_slots[s_slotCount - 1].state == YMSK_FREE)
        s_slotCount--;
}

static void s_LowerRouteCount(void)
{
    while (s_routeCount > 1 && s_routes[s_routeCount - 1].type == 0)
        s_routeCount--;
}

// Closes the socket (after any frame in flight) and frees the slot for reuse after the delay.
static void s_ResetSlot(int i)
{
    ymskSocket_t *s = &s_slots[i];
    {
        std::lock_guard<std::mutex> g(s_sendLocks[i]);
        if (s->sock != PL_SOCKET_NONE)
            plPollerRemove(s_poller, s->sock);
        plNetClose(s->sock);
        s->sock = PL_SOCKET_NONE;
    }
    s->channel = -1;
    s->state = YMSK_FREE;
    s->cipher = 0;
    s->reuseAt = plClockTickMs() + YMSK_REUSE_MS;
    s->everUsed = 1;
    free(s->partial);
    s->partial = nullptr;
    s->partialLen = 0;
    ymCipherKeyFree(s->key);
    s->key = nullptr;
    s->gen++;
    ytSetEvent(s_exchanged[i]);
    s_LowerSlotCount();
}

// 1 when another slot (other than skip) or route still belongs to the channel.
static int s_ChannelInUse(int32_t channel, int skipSlot, int skipRoute)
{
    for (int i = 0; i < s_slotCount; i++)
        if (i != skipSlot && s_slots[i].state != YMSK_FREE && s_slots[i].channel == channel)
            return 1;
    for (int r = 1; r < s_routeCount; r++)
        if (r != skipRoute && s_routes[r].type == YMSK_ROUTE_IN_USE && s_routes[r].channel == channel)
            return 1;
    return 0;
}

// The channel's entry still points at this socket word (it was not reopened meanwhile).
static void s_ClearChannelOf(int32_t channel, int skipSlot, int skipRoute)
{
    if (!s_ChannelInUse(channel, skipSlot, skipRoute))
        ymClearChannel(channel);
}

static int s_Cipher(const ymskSocket_t *s, uint8_t *buf, int len, int enc)
{
    if (s->cipher == 0)
        return 0;
    if (s->cipher == YM_CIPHER_BLOWFISH) {
        if (!s->key)
            return -1;
        return enc ? ymCipherKeyEncrypt(s->key, buf, buf, len) : ymCipherKeyDecrypt(s->key, buf, buf, len);
    }
    return enc ? ymCipherEncryptFrame((int)s->cipher, buf, buf, len)
               : ymCipherDecryptFrame((int)s->cipher, buf, buf, len);
}

// ---- start and stop ----

static uint32_t s_Thread(void *)
{
    std::atomic<int32_t> *signal = ytGetThreadSignal();
    for (;;) {
        if (*signal == YT_SIGNAL_STOP) {
            *signal = 0;
            ylLogWrite(9, "s_ymThread: Message Loop Shuting down");
            return 0;
        }
        try {
            ymskPoll(YMSK_POLL_MS);
            ytSleep(1);
        } catch (...) {
            ylLogWrite(1, "Exception on YMessage thread.");
            ylLogWrite(9, "s_ymThread: Message Loop Shuting down");
            return 0;
        }
    }
}

int ymskInit(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (s_started)
        return -1;
    uint8_t block[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block);
    ymCipherSetKey(YM_CIPHER_3DES, block, YM_KEYBLOCK_LEN);
    memset(block, 0, sizeof block);
    s_slots = (ymskSocket_t *)calloc(YMSK_SLOTS, sizeof(ymskSocket_t));
    s_routes = (ymskRoute_t *)calloc(YMSK_ROUTES, sizeof(ymskRoute_t));
    s_poller = plPollerNew();
    if (!s_slots || !s_routes || !s_poller || plNetSocketPair(s_wake) != 0 ||
        plPollerAdd(s_poller, s_wake[0], PL_POLL_READ, S_TAG_WAKE) != 0) {
        free(s_slots);
        free(s_routes);
        s_slots = nullptr;
        s_routes = nullptr;
        plPollerFree(s_poller);
        s_poller = nullptr;
        plNetClose(s_wake[0]);
        plNetClose(s_wake[1]);
        s_wake[0] = s_wake[1] = PL_SOCKET_NONE;
        ylLogWrite(9, "ymskInit: Socket Dll not available");
        return -1;
    }
    plNetSetNonBlocking(s_wake[0]);
    plNetSetNonBlocking(s_wake[1]);
    for (int i = 0; i < YMSK_SLOTS; i++) {
        s_slots[i].channel = -1;
        s_slots[i].sock = PL_SOCKET_NONE;
        s_exchanged[i] = ytCreateEvent();
    }
    s_slotCount = 0;
    s_routeCount = 1;
    s_started = 1;
    ympkSetSocketHandlers(s_KeyExchange, s_PeerClosed);
    s_thread = ytCreateThread(s_Thread, nullptr);
    if (!s_thread) {
        ylLogWrite(1, "ymskInit: message thread did not start");
        s_started = 0;
        return -1;
    }
    return 0;
}

void ymskDestroy(void)
{
    ytThreadId_t t;
    {
        std::lock_guard<std::recursive_mutex> g(s_lock);
        if (!s_started)
            return;
        t = s_thread;
        s_thread = 0;
    }
    // The thread ends before anything it reads is freed.
    if (t) {
        ytSignalThread(t, YT_SIGNAL_STOP);
        s_Wake();
        ytJoinThread(t, -1);
    }
    std::lock_guard<std::recursive_mutex> g(s_lock);
    ympkSetSocketHandlers(nullptr, nullptr);
    for (int i = 0; i < YMSK_SLOTS; i++) {
        std::lock_guard<std::mutex> sg(s_sendLocks[i]);
        plNetClose(s_slots[i].sock);
        free(s_slots[i].partial);
        ymCipherKeyFree(s_slots[i].key);
        ytCloseEvent(s_exchanged[i]);
        s_exchanged[i] = nullptr;
    }
    free(s_slots);
    free(s_routes);
    s_slots = nullptr;
    s_routes = nullptr;
    s_slotCount = 0;
    s_routeCount = 1;
    plNetClose(s_wake[0]);
    plNetClose(s_wake[1]);
    s_wake[0] = s_wake[1] = PL_SOCKET_NONE;
    plPollerFree(s_poller);
    s_poller = nullptr;
    s_started = 0;
}

int ymskIsStarted(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    return s_started;
}

// ---- addresses ----

uint32_t ymskResolveHost(const char *host)
{
    return plNetResolve(host);
}

uint32_t ymskLocalAddress(int network, char *text)
{
    char name[256];
    if (plNetHostName(name, sizeof name) != 0)
        name[0] = 0;
    uint32_t plain = plNetResolve(name);
    uint32_t addr = plain;
    if (network == 0 || network == 1) {
        char cut[260];
        snprintf(cut, sizeof cut, "%.*s%s", (int)strcspn(name, "."), name, network == 1 ? "b" : "x");
        addr = plNetResolve(cut);
        if (network == 0 && !addr)
            addr = plain;
    }
    if (text)
        plNetAddrText(addr, text, 16);
    if (network == 0)
        return plain;
    if (network == 2)
        return 0;
    return addr;
}

// ---- connect ----

static plSocket_t s_TcpConnect(uint32_t addr, int port)
{
    plSocket_t s = plNetConnect(addr, (uint16_t)port, YMSK_SEND_TIMEOUT_SEC, 0);
    if (s == PL_SOCKET_NONE) {
        char text[16];
        plNetAddrText(addr, text, sizeof text);
        int err = plNetLastError();
        ylLogWrite(9, "ymskConnect: Connection failed error = %d %s//%d", err, text, port);
    }
    return s;
}

int ymskConnect(int channel, uint32_t flags, const char *host, int port)
{
    uint32_t addr = ymskResolveHost(host);
    if (!addr) {
        ylLogWrite(9, "ymskConnect: HostName not found [%s]", host ? host : "");
        return -1;
    }
    int shared = (flags & (YM_FLAG_SHARED | YM_FLAG_PLAIN)) == (YM_FLAG_SHARED | YM_FLAG_PLAIN);
    int slot = -1;
    if (shared) {
        std::lock_guard<std::recursive_mutex> g(s_lock);
        ymChannelLock();
        for (int c = 1; c <= ymChannelCount() && slot < 0; c++) {
            ymChannel_t *e = ymChannelEntry(c);
            if (c != channel && e && e->type == YM_CHANNEL_CONNECTED && e->addr == addr && e->port == (uint32_t)port &&
                (e->flags & (YM_FLAG_SHARED | YM_FLAG_PLAIN)) == (YM_FLAG_SHARED | YM_FLAG_PLAIN) &&
                e->socketWord >= 0)
                slot = e->socketWord & 0xffff;
        }
        ymChannelUnlock();
    }
    plSocket_t sock = PL_SOCKET_NONE;
    if (slot < 0) {
        sock = s_TcpConnect(addr, port);
        if (sock == PL_SOCKET_NONE)
            return -1;
    }

    std::unique_lock<std::recursive_mutex> g(s_lock);
    if (!s_started) {
        plNetClose(sock);
        return -1;
    }
    int32_t word;
    if (slot < 0) {
        slot = s_TakeSlot();
        if (slot < 0) {
            plNetClose(sock);
            return -16;
        }
        if (s_FillSlot(slot, channel, YMSK_CONNECTED | YMSK_PENDING, sock, (flags & YM_FLAG_PLAIN) ? 0 : YM_CIPHER_3DES) != 0)
            return -1;
    } else if (s_slots[slot].state == YMSK_FREE) {
        return -1;   // the shared socket went away meanwhile
    }
    word = slot;
    if (shared) {
        int r = 1;
        while (r < YMSK_ROUTES && s_routes[r].type != 0)
            r++;
        if (r >= YMSK_ROUTES) {
            if (s_slots[slot].channel == channel)
                s_ResetSlot(slot);
            return -16;
        }
        s_routes[r].channel = channel;
        s_routes[r].type = YMSK_ROUTE_IN_USE;
        s_routes[r].slot = slot;
        if (r + 1 > s_routeCount)
            s_routeCount = r + 1;
        s_slots[slot].state = (s_slots[slot].state & YMSK_PENDING) | YMSK_CONNECTED | YMSK_SHARED;
        word = r << 16 | slot;
    }
    ymChannelLock();
    if (ymChannel_t *e = ymChannelEntry(channel)) {
        e->type = YM_CHANNEL_CONNECTED;
        e->flags = flags;
        e->socketWord = word;
        e->addr = addr;
        e->port = (uint32_t)port;
    }
    ymChannelUnlock();
    s_Wake();
    if (flags & YM_FLAG_STREAM) {
        s_slots[slot].state &= ~(uint32_t)YMSK_PENDING;
        ytSetEvent(s_exchanged[slot]);
        s_ympkPostOpened(channel, word, "Stream");
        return 0;
    }
    uint8_t rec[YMSK_KX_LEN];
    memset(rec, 0, sizeof rec);
    ybPutU32(rec, (uint32_t)channel);
    ybPutU32(rec + 4, (uint32_t)word);
    char text[16];
    ymskLocalAddress(2, text);
    memcpy(rec + YMSK_KX_TEXT, text, strlen(text));
    g.unlock();
    return ymskSendChannel(channel, word, 0, YM_MSG_KEY_EXCHANGE, rec) == 0 ? 0 : -1;
}

// ---- listen and accept ----

int ymskOpenListenChannel(int channel, int network, char *hostOut, int *port)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_started || !port)
        return -1;
    ymChannelLock();
    if (ymChannel_t *e = ymChannelEntry(channel))
        e->socketWord = -1;
    ymChannelUnlock();
    int slot = s_TakeSlot();
    if (slot < 0)
        return -16;
    plSocket_t s = plNetTcpSocket();
    if (s == PL_SOCKET_NONE) {
        ylLogWrite(9, "ymskOpenListenChannel: Could not create socket Channel %d!!!", channel);
        s_LowerSlotCount();
        return -1;
    }
    plNetSetReuseAddr(s, 1);
    char text[16];
    uint32_t addr = ymskLocalAddress(network & 3, text);
    if (hostOut)
        strcpy(hostOut, text);
    uint16_t bound = 0, first = 8000;
    for (;;) {
        int r;
        if (*port != 0) {
            bound = (uint16_t)*port;
            r = plNetBind(s, addr, bound);
        } else {
            r = plNetBindScan(s, addr, first, 8999, &bound);
        }
        if (r != PL_NET_OK) {
            ylLogWrite(9, "ymskOpenListenChannel: Bind failed %d/%d", channel, bound);
            plNetClose(s);
            s_LowerSlotCount();
            return -14;
        }
        r = plNetListen(s, 0x7fffffff);
        if (r == 0)
            break;
        // Another process's socket bound the same free port at the same moment and listened
        // first: a scan goes on past it with a new socket.
        if (r == PL_NET_IN_USE && *port == 0 && bound < 8999) {
            plNetClose(s);
            s = plNetTcpSocket();
            if (s != PL_SOCKET_NONE) {
                plNetSetReuseAddr(s, 1);
                first = (uint16_t)(bound + 1);
                continue;
            }
            s_LowerSlotCount();
            return -1;
        }
        ylLogWrite(9, "ymskOpenListenChannel: Listen failed Channel = %d Addr = %s Port = %d error = %d", channel, text,
                   bound, plNetLastError());
        plNetClose(s);
        s_LowerSlotCount();
        return -1;
    }
    if (s_FillSlot(slot, channel, YMSK_LISTENING, s, 0) != 0)
        return -1;
    ymChannelLock();
    if (ymChannel_t *e = ymChannelEntry(channel)) {
        e->type = YM_CHANNEL_LISTENING;
        e->flags = (uint32_t)(network & (YM_FLAG_PLAIN | YM_FLAG_STREAM)) | YM_FLAG_CLIENT;
        e->socketWord = slot;
        e->addr = 0;
        e->port = 0;
    }
    ymChannelUnlock();
    *port = bound;
    s_Wake();
    return 0;
}

static void s_AcceptSocket(int listenSlot)
{
    uint32_t peer = 0;
    plSocket_t c = plNetAccept(s_slots[listenSlot].sock, &peer, nullptr);
    if (c == PL_SOCKET_NONE) {
        ylLogWrite(1, "YMsgSocket:s_ymskAcceptSocket accept fails for socket index = %d", listenSlot);
        return;
    }
    plNetSetSendTimeout(c, YMSK_SEND_TIMEOUT_SEC, 0);
    int slot = s_TakeSlot();
    if (slot < 0) {
        plNetClose(c);
        return;
    }
    int32_t channel = s_slots[listenSlot].channel;
    ymChannel_t ch;
    uint32_t flags = ymGetChannel(channel, &ch) == 0 ? ch.flags : 0;
    if (s_FillSlot(slot, channel, YMSK_ACCEPTED, c, (flags & YM_FLAG_PLAIN) ? 0 : YM_CIPHER_3DES) != 0)
        return;
    s_slots[slot].peerAddr = peer;
    if (flags & YM_FLAG_STREAM)
        s_ympkPostOpened(channel, slot, "Stream");
}

// ---- sending ----

static int s_SlotChannelMatches(int slot, int route, int channel)
{
    if (route)
        return route < s_routeCount && s_routes[route].type == YMSK_ROUTE_IN_USE && s_routes[route].slot == slot &&
               s_routes[route].channel == channel;
    return s_slots[slot].channel == channel;
}

int ymskSendChannel(int channel, int32_t socketWord, int priority, int msgId, const void *record)
{
    ymChannel_t ch;
    if (ymGetChannel(channel, &ch) != 0)
        return -2;
    if (ch.type == YM_CHANNEL_CONNECTED)
        socketWord = ch.socketWord;
    int slot = socketWord & 0xffff;
    int route = (int)((uint32_t)socketWord >> 16);

    std::unique_lock<std::recursive_mutex> g(s_lock);
    if (!s_started || socketWord < 0 || slot >= s_slotCount || s_slots[slot].state == YMSK_FREE ||
        !s_SlotChannelMatches(slot, route, channel)) {
        ylLogWrite(9, "ymskSendChannel: ERROR Invalid Socket %d/%d %d/%d", slot, s_slotCount, route, s_routeCount);
        return -2;
    }
    // Nothing but the exchange itself leaves before the socket has its key.
    if ((s_slots[slot].state & YMSK_PENDING) && msgId != YM_MSG_KEY_EXCHANGE) {
        uint32_t gen = s_slots[slot].gen;
        uint32_t start = plClockTickMs();
        ytEvent_t ev = s_exchanged[slot];
        for (;;) {
            uint32_t spent = plClockTickMs() - start;
            if (!(s_slots[slot].state & YMSK_PENDING) || s_slots[slot].gen != gen || spent >= YMSK_EXCHANGE_WAIT_MS)
                break;
            g.unlock();
            ytWaitEvent(ev, (int32_t)(YMSK_EXCHANGE_WAIT_MS - spent));
            g.lock();
        }
        if (s_slots[slot].gen != gen || s_slots[slot].state == YMSK_FREE) {
            ylLogWrite(9, "ymskSendChannel: socket %d closed while waiting for its key exchange", slot);
            return -1;
        }
        if (s_slots[slot].state & YMSK_PENDING) {
            ylLogWrite(1, "ymskSendChannel: key exchange of socket %d not done, message %d not sent", slot, msgId);
            return -10;
        }
    }
    uint8_t *frame = nullptr;
    int len = 0;
    if (msgId == YM_MSG_TEXT_LINE) {
        if (!(ch.flags & YM_FLAG_STREAM)) {
            ylLogWrite(1, "Attempt to send stream data to non stream Ch");
            return -1;
        }
        if (!record)
            return -2;
        len = (int)strlen((const char *)record);
        frame = (uint8_t *)malloc((size_t)len + 1);
        if (!frame)
            return -4;
        memcpy(frame, record, (size_t)len);
    } else {
        int rc = ympkPackMessage(route, 0, msgId, record, &frame, &len, priority);
        if (rc != 0)
            return rc;
        if (s_Cipher(&s_slots[slot], frame, len, 1) != 0) {
            ylLogWrite(1, "ymskSendChannel: cipher %u failed on socket %d", s_slots[slot].cipher, slot);
            free(frame);
            return -1;
        }
    }
    plSocket_t sock = s_slots[slot].sock;
    uint32_t gen = s_slots[slot].gen;
    // The send lock is held for the whole frame, so frames of two senders never interleave.
    std::unique_lock<std::mutex> sendLock(s_sendLocks[slot]);
    g.unlock();
    size_t sent = 0;
    int r = plNetSendAll(sock, frame, (size_t)len, &sent);
    int err = plNetLastError();
    sendLock.unlock();
    free(frame);
    if (r == len)
        return 0;
    ylLogWrite(1, "ymskSendChannel: ERROR Sending Data, (Ret=%d, OutLen=%d) Closing Socket %d/%d/%d", (int)sent, len,
               channel, socketWord, err);
    g.lock();
    if (s_started && s_slots[slot].gen == gen)
        s_LostConn(slot);
    return -1;
}

// ---- receiving ----

static void s_ReadAndQueue(int i)
{
    ymskSocket_t *s = &s_slots[i];
    uint32_t gen = s->gen;
    if (!s->partial) {
        s->partial = (uint8_t *)malloc(YMSK_PARTIAL_LEN);
        if (!s->partial) {
            ylLogWrite(1, "ymskReadAndQueue: allocation failed");
            s_LostConn(i);
            return;
        }
    }
    int room = YMSK_PARTIAL_LEN - s->partialLen;
    int want = room < YMSK_READ_LEN ? room : YMSK_READ_LEN;
    uint64_t arrival = 0;
    int r = s_stampArrivals.load(std::memory_order_relaxed)
                ? plNetRecvStamped(s->sock, s->partial + s->partialLen, (size_t)want, &arrival)
                : plNetRecv(s->sock, s->partial + s->partialLen, (size_t)want);
    if (r < 0) {
        char text[16];
        plNetAddrText(s->peerAddr, text, sizeof text);
        ylLogWrite(1, "ymskReadAndQueue: recv failed length = %d Channel = %d Addr = %s Socket Index = %d error = %d", r,
                   s->channel, text, i, plNetLastError());
        s_LostConn(i);
        return;
    }
    if (r == 0) {
        s_LostConn(i);
        return;
    }
    // The buffer is this read's while the parser runs: a handler may close the slot meanwhile.
    uint8_t *buf = s->partial;
    s->partial = nullptr;
    int total = s->partialLen + r;
    s->partialLen = 0;
    int32_t channel = s->channel;
    ymChannel_t ch;
    uint32_t flags = ymGetChannel(channel, &ch) == 0 ? ch.flags : 0;
    int keep = 0;
    int broken = 0;
    if (flags & YM_FLAG_STREAM) {
        int k = ympkReceivedText(channel, i, buf, total);
        if (k < 0) {
            ylLogWrite(1, "ymskReadAndQueue: ympkReceived fails");
        } else if (k >= YMSK_PARTIAL_LEN) {
            ylLogWrite(1, "YMsgSocket:ympkReceivedBuffer partial buffer error");
        } else {
            memmove(buf, buf + total - k, (size_t)k);
            keep = k;
        }
    } else {
        int p = 0;
        while (total - p >= 8 && s->gen == gen) {
            uint8_t head[8];
            memcpy(head, buf + p, 8);
            if (s_Cipher(s, head, 8, 0) != 0 || head[0] != YMPK_MAGIC0 || head[1] != YMPK_MAGIC1) {
                ylLogWrite(1, "Read Buffer Out of sync!!! %d %d/%d", p, channel, i);
                broken = 1;
                break;
            }
            int frameLen = (head[2] << 8 | head[3]) + 11;
            if (frameLen > YMSK_PARTIAL_LEN || (s->cipher != 0 && frameLen % 8 != 0)) {
                ylLogWrite(1, "ymskReadAndQueue: frame of %d bytes on channel %d socket %d", frameLen, channel, i);
                broken = 1;
                break;
            }
            if (p + frameLen > total)
                break;
            // One frame at a time: a key exchange in this frame re-keys the frames after it.
            int rc = s_Cipher(s, buf + p, frameLen, 0);
            if (rc == 0) {
                s_srcSlot = i;
                s_srcFrame = buf + p;
                s_srcArrival = arrival;
                rc = ympkReceivedBuffer(channel, i, 0, buf + p, frameLen);
                s_srcSlot = -1;
                s_srcFrame = nullptr;
                s_srcArrival = 0;
            }
            if (rc < 0) {
                ylLogWrite(1, "ymskReadAndQueue: ympkReceived fails");
                broken = 1;
                break;
            }
            p += frameLen;
        }
        keep = total - p;
        memmove(buf, buf + p, (size_t)keep);
    }
    if (s->gen != gen) {
        free(buf);   // closed by a handler
        return;
    }
    s->partial = buf;
    s->partialLen = keep;
    // A stream that cannot be parsed any further is a lost connection; the manager reconnects.
    if (broken)
        s_LostConn(i);
}

// ---- loss and close ----

static void s_LostConn(int i)
{
    ymskSocket_t *s = &s_slots[i];
    if (s->state == YMSK_FREE)
        return;
    // Whoever takes the 98 out of the queue finds the channel already cleared.
    ymChannelLock();
    if ((s->state & ~(uint32_t)YMSK_PENDING) == (YMSK_CONNECTED | YMSK_SHARED)) {
        for (int r = 1; r < s_routeCount; r++) {
            if (s_routes[r].type != YMSK_ROUTE_IN_USE || s_routes[r].slot != i)
                continue;
            int32_t rc = s_routes[r].channel;
            s_ympkPostLost(rc, (int32_t)(r << 16 | i));
            s_routes[r].type = 0;
            s_routes[r].channel = 0;
            s_routes[r].slot = 0;
            s_ClearChannelOf(rc, i, r);
        }
        s_LowerRouteCount();
        int32_t ch = s->channel;
        s_ResetSlot(i);
        s_ClearChannelOf(ch, i, 0);
    } else {
        int32_t ch = s->channel;
        s_ympkPostLost(ch, i);
        s_ResetSlot(i);
        s_ClearChannelOf(ch, i, 0);
    }
    ymChannelUnlock();
    ylLogWrite(9, "YMsgSocket: s_ymskLostConn Connection lost socket index = %d", i);
}

void ymskCloseSocket(int32_t socketWord, int quiet)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_started || socketWord < 0)
        return;
    int slot = socketWord & 0xffff;
    int route = (int)((uint32_t)socketWord >> 16);
    if (slot >= s_slotCount || s_slots[slot].state == YMSK_FREE)
        return;
    ymskSocket_t *s = &s_slots[slot];
    if (route) {
        if (!(s->state & YMSK_SHARED) || route >= s_routeCount || s_routes[route].type != YMSK_ROUTE_IN_USE ||
            s_routes[route].slot != slot)
            return;
        int32_t rc = s_routes[route].channel;
        if (!quiet) {
            uint8_t rec[8];
            ybPutU32(rec, (uint32_t)rc);
            ybPutU32(rec + 4, (uint32_t)socketWord);
            ymskSendChannel(rc, socketWord, 0, YM_MSG_CLOSE, rec);
        }
        if (s->state == YMSK_FREE)
            return;   // the notice found the socket lost
        s_routes[route].type = 0;
        s_routes[route].channel = 0;
        s_routes[route].slot = 0;
        s_LowerRouteCount();
        int others = 0;
        for (int r = 1; r < s_routeCount; r++)
            if (s_routes[r].type == YMSK_ROUTE_IN_USE && s_routes[r].slot == slot)
                others = 1;
        if (others) {
            s_ympkPostLost(rc, socketWord);
            return;
        }
        s_ResetSlot(slot);
        s_ympkPostLost(rc, socketWord);
        return;
    }
    int32_t ch = s->channel;
    s_ResetSlot(slot);
    s_ympkPostLost(ch, socketWord);
}

int ymskCloseChannel(int channel)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    ymChannelLock();   // the 98 and the cleared entry are seen together
    ymChannel_t ch;
    if (ymGetChannel(channel, &ch) != 0) {
        ymChannelUnlock();
        return 0;
    }
    if (s_started) {
        if (ch.type == YM_CHANNEL_CONNECTED) {
            ymskCloseSocket(ch.socketWord, 0);
        } else if (ch.type == YM_CHANNEL_LISTENING) {
            for (int i = 0; i < s_slotCount; i++)
                if (s_slots[i].state != YMSK_FREE && s_slots[i].channel == channel)
                    ymskCloseSocket(i, 0);
        }
    }
    ymClearChannel(channel);
    ymChannelUnlock();
    return 0;
}

int ymskCloseChannelSocket(int channel, int32_t socketWord)
{
    ymChannel_t ch;
    if (ymGetChannel(channel, &ch) != 0 || ch.type != YM_CHANNEL_LISTENING)
        return -2;
    std::lock_guard<std::recursive_mutex> g(s_lock);
    int slot = socketWord & 0xffff;
    if (socketWord >= 0 && s_started && slot < s_slotCount && s_slots[slot].channel == channel)
        ymskCloseSocket(socketWord, 1);
    return 0;
}

int ymskRouteChannel(int slot, int route)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_started)
        return -1;
    if (route) {
        if (route < 0 || route >= s_routeCount || s_routes[route].type != YMSK_ROUTE_IN_USE)
            return -1;
        return s_routes[route].channel;
    }
    if (slot < 0 || slot >= s_slotCount || s_slots[slot].state == YMSK_FREE)
        return -1;
    return s_slots[slot].channel;
}

// ---- handlers of 97 and 96, run on the message thread from the frame parser ----

static int s_KeyExchange(int channel, int32_t socketWord, void *record)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    int slot = socketWord & 0xffff;
    if (!s_started || slot >= s_slotCount || s_slots[slot].state == YMSK_FREE)
        return -1;
    ymskSocket_t *s = &s_slots[slot];
    // On a shared socket the frame's route names the channel it is for.
    int route = (int)((uint32_t)socketWord >> 16);
    if (route) {
        int rc = ymskRouteChannel(slot, route);
        if (rc >= 0)
            channel = rc;
    }
    uint8_t *rec = (uint8_t *)record;
    int accepted = s->state == YMSK_ACCEPTED;
    if (s->cipher == YM_CIPHER_3DES) {
        ymCipherKey_t *key;
        if (!accepted) {
            key = ymCipherKeyNew(YM_CIPHER_BLOWFISH, rec + YMSK_KX_KEY, YM_KEYBLOCK_LEN);
            if (!key) {
                ylLogWrite(1, "Invalid Cipher Code Received!!!");
                s_LostConn(slot);
                return -1;
            }
        } else {
            // The peer gets a key of its own, made for this socket alone.
            uint8_t block[YM_KEYBLOCK_LEN];
            if (ymCipherRandomKeyBlock(block) != 0 ||
                !(key = ymCipherKeyNew(YM_CIPHER_BLOWFISH, block, YM_KEYBLOCK_LEN))) {
                ylLogWrite(1, "s_ymskKeyExchange: no key for socket %d", slot);
                memset(block, 0, sizeof block);
                s_LostConn(slot);
                return -1;
            }
            memcpy(rec + YMSK_KX_KEY, block, YM_KEYBLOCK_LEN);
            memset(block, 0, sizeof block);
            int rc = ymskSendChannel(channel, socketWord, 0, YM_MSG_KEY_EXCHANGE, rec);
            memset(rec + YMSK_KX_KEY, 0, YM_KEYBLOCK_LEN);
            if (rc != 0 || s_slots[slot].state == YMSK_FREE) {
                ymCipherKeyFree(key);
                return -1;
            }
        }
        ymCipherKeyFree(s->key);
        s->key = key;
        s->cipher = YM_CIPHER_BLOWFISH;
    } else if (accepted) {
        if (ymskSendChannel(channel, socketWord, 0, YM_MSG_KEY_EXCHANGE, rec) != 0 || s->state == YMSK_FREE)
            return -1;
    }
    s->state &= ~(uint32_t)YMSK_PENDING;
    ytSetEvent(s_exchanged[slot]);
    uint32_t peer = 0;
    if (plNetPeerName(s->sock, &peer, nullptr) == 0) {
        char text[16];
        plNetAddrText(peer, text, sizeof text);
        memset(rec + YMSK_KX_TEXT, 0, 32);
        memcpy(rec + YMSK_KX_TEXT, text, strlen(text));
    }
    char text[32];
    memcpy(text, rec + YMSK_KX_TEXT, 31);
    text[31] = 0;
    s_ympkPostOpened(channel, socketWord, text);
    return 0;
}

// The peer's close notice ends the socket (or route) like a loss, so the channel entry does not
// stay open over a closed socket.
static int s_PeerClosed(int, int32_t socketWord, void *)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    int slot = socketWord & 0xffff;
    int route = (int)((uint32_t)socketWord >> 16);
    int channel = ymskRouteChannel(slot, route);
    if (channel < 0)
        return 0;
    ymChannelLock();
    ymskCloseSocket(socketWord, 1);
    s_ClearChannelOf(channel, -1, 0);
    ymChannelUnlock();
    return 0;
}

// ---- the wait ----

int ymskPoll(int timeoutMs)
{
    static plPollerEvent_t events[256];
    plPoller_t *poller;
    {
        std::lock_guard<std::recursive_mutex> g(s_lock);
        if (!s_started)
            return 10;
        poller = s_poller;
    }
    // Only the message thread waits here; ymskDestroy frees the set after joining it.
    int n = plPollerWait(poller, events, 256, timeoutMs < 1 ? -1 : timeoutMs);
    if (n <= 0)
        return 10;
    int traffic = 0;
    for (int k = 0; k < n; k++) {
        if (events[k].tag != S_TAG_WAKE) {
            traffic = 1;
            continue;
        }
        char drain[64];
        while (plNetRecv(s_wake[0], drain, sizeof drain) > 0) {
        }
    }
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_started)
        return 10;
    // Reads (and losses) first, then the accepts, as a slot an accept fills is not in this pass.
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < n; k++) {
            if (events[k].tag == S_TAG_WAKE)
                continue;
            int i = (int)(events[k].tag & 0xffffffffu);
            uint32_t gen = (uint32_t)(events[k].tag >> 32);
            if (i >= YMSK_SLOTS || s_slots[i].gen != gen || s_slots[i].state == YMSK_FREE)
                continue;   // closed, or taken again, since it was found ready
            bool listening = s_slots[i].state == YMSK_LISTENING;
            if (pass == 0 && !listening) {
                if (events[k].got & PL_POLL_READ)
                    s_ReadAndQueue(i);
                else if (events[k].got & PL_POLL_ERROR)
                    s_LostConn(i);
            } else if (pass == 1 && listening && (events[k].got & PL_POLL_READ)) {
                s_AcceptSocket(i);
            }
        }
    }
    // What was read is queued for the main loop, which may be resting.
    if (traffic)
        plWindowWake();
    return 10;
}

// ---- for tests and the connection manager ----

int ymskGetSlot(int slot, ymskSlotInfo_t *out)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (!s_started || slot < 0 || slot >= YMSK_SLOTS || !out)
        return -1;
    const ymskSocket_t *s = &s_slots[slot];
    out->channel = s->channel;
    out->state = s->state;
    out->cipher = s->cipher;
    out->peerAddr = s->peerAddr;
    out->partialLen = s->partialLen;
    out->reuseAtMs = s->reuseAt;
    return 0;
}

int ymskSlotCount(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    return s_slotCount;
}

int ymskRouteCount(void)
{
    std::lock_guard<std::recursive_mutex> g(s_lock);
    return s_routeCount;
}

void ymskStampArrivals(int on)
{
    s_stampArrivals.store(on ? 1 : 0, std::memory_order_relaxed);
}

uint64_t ymskCurrentArrival(void)
{
    return s_srcSlot < 0 || !s_srcFrame ? 0 : s_srcArrival;
}

int ymskCurrentSource(int *channel, int32_t *socketWord)
{
    if (s_srcSlot < 0 || !s_srcFrame)
        return -1;
    int route = s_srcFrame[6] << 8 | s_srcFrame[7];
    int ch = ymskRouteChannel(s_srcSlot, route);
    if (ch < 0)
        return -1;
    if (channel)
        *channel = ch;
    if (socketWord)
        *socketWord = route ? (int32_t)((uint32_t)route << 16 | (uint32_t)s_srcSlot) : s_srcSlot;
    return 0;
}
