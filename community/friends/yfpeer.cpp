// Peer file transfer: the peer pool, the send and receive threads and the calls that start, feed
// and stop them.
#include "community/friends/yfpeer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "community/friends/yfmsg.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"

static_assert(sizeof(yfChunk_t) == ycMsgFormatSize("c32br4000"), "19 record");
static_assert(sizeof(yfControl_t) == ycMsgFormatSize("c32l"), "20 record");

typedef struct {
    std::atomic<uint32_t> channel;
    std::atomic<uint32_t> state;   // YF_PEER_*
    std::atomic<uint32_t> use;     // counts the times the entry was taken: a transfer's mark of its own
    char host[YF_HOST_LEN];        // under s_hostLock
} yfPeerConnection_t;

static yfPeerConnection_t s_pool[YF_PEER_MAX];
static std::atomic<int> s_poolCount{0};
static std::atomic<int> s_listenChannel{0};
static std::atomic<const char *> s_ownHost{nullptr};
static std::atomic<const int *> s_listenPort{nullptr};
static std::mutex s_hostLock;

// A receive thread's signal: the sender's connection was lost under the transfer.
static const int32_t YF_SIGNAL_LOST = YT_SIGNAL_STOP - 1;

// Transfer threads not joined yet.
static std::mutex s_threadsLock;
static std::vector<ytThreadId_t> s_threads;

// What a transfer thread is started with; the thread frees it.
typedef struct {
    char name[YF_NAME_LEN];      // the friend
    char ownName[YF_NAME_LEN];
    char path[YF_TEXT_LEN];      // the file sent, or the file written
    char host[YF_HOST_LEN];      // send: the receiver's address
    int port;
    int64_t limit;               // receive: the offered size, the most that is written
} yfTransfer_t;

static int s_Empty(const char *s)
{
    return !s || !*s;
}

static int32_t s_Since(uint32_t startMs)
{
    return (int32_t)(plClockTickMs() - startMs);
}

// ---- pool ----

int yfPeerInit(int firstChannel, int lastChannel, int listenChannel, const char *host, const int *port)
{
    int count = lastChannel - firstChannel;
    if (count > YF_PEER_MAX)
        return -1;
    if (count < 0)
        count = 0;
    for (int i = 0; i < YF_PEER_MAX; i++) {
        s_pool[i].channel.store(i < count ? (uint32_t)(firstChannel + i) : 0);
        s_pool[i].state.store(YF_PEER_FREE);
        std::lock_guard<std::mutex> g(s_hostLock);
        s_pool[i].host[0] = 0;
    }
    s_poolCount.store(count);
    s_listenChannel.store(listenChannel);
    s_ownHost.store(host);
    s_listenPort.store(port);
    return 0;
}

static yfPeerConnection_t *s_Entry(int channel)
{
    int n = s_poolCount.load();
    for (int i = 0; i < n; i++)
        if ((int)s_pool[i].channel.load() == channel)
            return &s_pool[i];
    return nullptr;
}

int yfPeerState(int channel)
{
    yfPeerConnection_t *e = s_Entry(channel);
    return e ? (int)e->state.load() : 0;
}

static int s_ListenPort(void)
{
    const int *p = s_listenPort.load();
    return p ? std::atomic_ref<int>(*const_cast<int *>(p)).load(std::memory_order_acquire) : 0;
}

void yfPeerConnected(int channel)
{
    yfPeerConnection_t *e = s_Entry(channel);
    if (!e) {
        ylLogWrite(3, "yFriendCyfPeerConnected: peer connection to channel %d not found", channel);
        return;
    }
    uint32_t expected = YF_PEER_CONNECTING;
    if (!e->state.compare_exchange_strong(expected, YF_PEER_CONNECTED))
        return;
    std::lock_guard<std::mutex> g(s_hostLock);
    ylLogWrite(3, "yFriendC:yfPeerConnect peer connected to %s channel = %d", e->host, channel);
    e->host[0] = 0;
}

void yfPeerChannelClosed(int channel)
{
    yfPeerConnection_t *e = s_Entry(channel);
    if (!e) {
        ylLogWrite(3, "yfPeerChannelClosed: Channel %d not open", channel);
        return;
    }
    e->state.store(YF_PEER_CLOSED);
    ylLogWrite(3, "yfPeerChannelClosed: peer connection to channel %d closed", channel);
}

void yfPeerSocketClosed(int32_t socketWord)
{
    if (socketWord == 0)
        return;
    yfLockGuard g;
    if (g.rc != 0) {
        ylLogWrite(9, "yfPeerSocketClosed: unable to get Mutex");
        return;
    }
    for (yfFriend_t *f = yfFirstFriend(); f; f = f->next) {
        if (f->receiveSocket != (uint32_t)socketWord || !f->receiveThread)
            continue;
        ylLogWrite(9, "yfPeerSocketClosed: shutting down receive thread from %s", f->name);
        f->receiveSocket = 0;
        f->chunkState = YT_SIGNAL_STOP;
        ytSignalThread(f->receiveThread, YF_SIGNAL_LOST);
    }
}

int yfPeerClose(int channel)
{
    yfPeerConnection_t *e = s_Entry(channel);
    if (!e) {
        ylLogWrite(3, "yFriendC: peer connection to channel %d not found", channel);
        return -1;
    }
    uint32_t expected = YF_PEER_CONNECTED;
    if (!e->state.compare_exchange_strong(expected, YF_PEER_CLOSING)) {
        ylLogWrite(3, "yFriendC: cannot close peer channel %d ", channel);
        return -1;
    }
    char host[YF_HOST_LEN];
    {
        std::lock_guard<std::mutex> g(s_hostLock);
        memcpy(host, e->host, sizeof host);
        e->host[0] = 0;
    }
    ymCloseChannel(channel);
    ylLogWrite(3, "yFriendC:closing peer connection to %s channel = %d", host, channel);
    return 0;
}

// The channel is still the one the transfer took as its use-th: channel numbers are reused, and
// a transfer that outlived its connection must never touch a later transfer's.
static int s_OwnsPeer(int channel, uint32_t use)
{
    yfPeerConnection_t *e = s_Entry(channel);
    return e && e->use.load() == use && e->state.load() == YF_PEER_CONNECTED;
}

// Connects to the receiver on a free pool entry: the channel, or 0; *use gets the entry's mark.
// Runs on the send thread.
static int s_OpenPeer(const char *host, int port, uint32_t *use)
{
    if (s_Empty(host) || port == 0)
        return 0;
    yfPeerConnection_t *e = nullptr;
    int channel = 0;
    {
        yfLockGuard g;
        if (g.rc != 0) {
            ylLogWrite(1, "yFriendC:s_OpenPeer unable to get Mutex");
            return 0;
        }
        // Closed entries passed on the way become free for later searches; the first entry that
        // was free already is taken.
        int n = s_poolCount.load();
        for (int i = 0; i < n && !e; i++) {
            uint32_t st = s_pool[i].state.load();
            if (st == YF_PEER_CLOSED)
                s_pool[i].state.compare_exchange_strong(st, YF_PEER_FREE);
            else if (st == YF_PEER_FREE && s_pool[i].state.compare_exchange_strong(st, YF_PEER_CONNECTING))
                e = &s_pool[i];
        }
        if (!e) {
            ylLogWrite(3, "yFriendC: no peer connections available");
            return 0;
        }
        channel = (int)e->channel.load();
        *use = e->use.fetch_add(1) + 1;
        std::lock_guard<std::mutex> h(s_hostLock);
        ysCopyField(e->host, host, sizeof e->host);
        ylLogWrite(3, "Add Connection to Peer ip = %s port = %d using channel %d", host, port, channel);
    }
    int rc = ymOpenChannelToPeer(channel, host, port, 0, YM_FLAG_CLIENT);
    if (rc != YM_OK) {
        ylLogWrite(1, "Open Peer Connection to %s port = %d on channel %d fails ret = %d", host, port, channel, rc);
        e->state.store(YF_PEER_CLOSED);
        return 0;
    }
    // The channel counts once the message layer reports it open (yfPeerConnected).
    uint32_t start = plClockTickMs();
    std::atomic<int32_t> *sig = ytGetThreadSignal();
    for (;;) {
        if (e->state.load() == YF_PEER_CONNECTED)
            return channel;
        if (s_Since(start) >= YF_CONNECT_MS || sig->load() == YT_SIGNAL_STOP)
            break;
        ytSleep(1);
    }
    ylLogWrite(1, "Peer Connection did not complete to %s port = %d on channel %d fails ret = %d", host, port, channel, 0);
    e->state.store(YF_PEER_CLOSED);
    // A connection half made is not left open on the channel.
    ymCloseChannel(channel);
    return 0;
}

// ---- threads ----

static void s_Remember(ytThreadId_t id)
{
    std::lock_guard<std::mutex> g(s_threadsLock);
    s_threads.push_back(id);
}

int yfPeerJoinThreads(int32_t timeoutMs)
{
    std::vector<ytThreadId_t> ids;
    {
        std::lock_guard<std::mutex> g(s_threadsLock);
        ids.swap(s_threads);
    }
    std::vector<ytThreadId_t> running;
    for (ytThreadId_t id : ids)
        if (ytJoinThread(id, timeoutMs) == YT_TIMEOUT)
            running.push_back(id);
    std::lock_guard<std::mutex> g(s_threadsLock);
    s_threads.insert(s_threads.end(), running.begin(), running.end());
    return (int)s_threads.size();
}

static ytThreadId_t s_Start(ytThreadFunc_t fn, yfTransfer_t *t)
{
    yfPeerJoinThreads(0);
    ytThreadId_t id = ytCreateThread(fn, t);
    if (id)
        s_Remember(id);
    else
        free(t);
    return id;
}

// Takes the thread's signal word back to 0 unless it changed since it was read as seen.
static void s_ClearSignal(std::atomic<int32_t> *sig, int32_t seen)
{
    sig->compare_exchange_strong(seen, 0);
}

static void s_PostControl(const char *name, uint32_t code)
{
    yfControl_t c = {};
    ysCopyField(c.name, name, sizeof c.name);
    c.code = code;
    ymSendChannel(0, 0, 1, YF_MSG_CONTROL, &c);
}

static uint32_t s_SendFileThread(void *arg)
{
    yfTransfer_t *t = (yfTransfer_t *)arg;
    std::atomic<int32_t> *sig = ytGetThreadSignal();
    ytThreadId_t me = 0;
    uint32_t use = 0;
    int channel = s_OpenPeer(t->host, t->port, &use);
    if (!channel)
        s_PostControl(t->name, YF_CTL_FAILED);
    {
        yfLockGuard g;
        if (g.rc != 0) {
            ylLogWrite(1, "YFriendC:unable to get Friend Mutex ");
            if (channel)
                yfPeerClose(channel);
            free(t);
            return 0;
        }
        yfFriend_t *f = yfFindFriend(t->name);
        if (!f || !channel) {
            if (channel)
                yfPeerClose(channel);
            if (f) {
                f->offeredPath[0] = 0;
                f->sendThread = 0;
            }
            free(t);
            return 0;
        }
        f->sendChannel = (uint32_t)channel;
        me = f->sendThread;
    }

    yfChunk_t *chunk = (yfChunk_t *)calloc(1, sizeof *chunk);
    plFile_t file = chunk ? plFileOpen(t->path, PL_OPEN_READ) : PL_FILE_NONE;
    int abort = 0;
    uint32_t lingerStart = plClockTickMs();
    if (file != PL_FILE_NONE) {
        ysCopyField(chunk->sender, t->ownName, sizeof chunk->sender);
        uint32_t state = YF_CHUNK_FIRST;
        int32_t last = YF_CTL_WRITTEN;   // the first chunk goes out at once
        uint32_t deadline = plClockTickMs();
        for (;;) {
            if (last == YF_CTL_WRITTEN) {
                long n = plFileRead(file, chunk->data, YF_CHUNK_MAX);
                if (n < 0) {
                    ylLogWrite(1, "YFriendC:s_SendFileThread read error on %s", t->path);
                    abort = 1;
                    break;
                }
                int end = n == 0;
                chunk->state = end ? YF_CHUNK_END : state;
                chunk->length = (uint32_t)n;
                s_ClearSignal(sig, last);
                // The deadline and the linger run from just before the chunk goes out, so an
                // answer can never come before its wait began.
                deadline = lingerStart = plClockTickMs();
                if (!s_OwnsPeer(channel, use) || ymSendChannel(channel, 0, 2, YF_MSG_CHUNK, chunk) != YM_OK)
                    break;
                state = YF_CHUNK_NEXT;
                if (end)
                    break;
            }
            ytSleep(1);
            last = sig->load();
            if (last == YF_CTL_FAILED || last == YT_SIGNAL_STOP || s_Since(deadline) >= YF_DEADMAN_MS) {
                abort = 1;
                break;
            }
        }
        plFileClose(file);
    }
    if (abort && s_OwnsPeer(channel, use)) {
        chunk->state = YF_CHUNK_ABORT;
        chunk->length = 0;
        lingerStart = plClockTickMs();
        ymSendChannel(channel, 0, 2, YF_MSG_CHUNK, chunk);
    }
    free(chunk);
    while (s_Since(lingerStart) < YF_LINGER_MS)
        ytSleep(1);

    {
        yfLockGuard g;
        if (g.rc != 0) {
            ylLogWrite(1, "YFriendC:unable to get Friend Mutex ");
        } else if (yfFriend_t *f = yfFindFriend(t->name)) {
            if (f->sendThread == me) {
                f->offeredPath[0] = 0;
                f->sendThread = 0;
                f->sendChannel = 0;
            }
        }
        // The channel goes back to the pool even when the friend is gone, unless it closed under
        // the transfer and a later one took it (taking it needs this lock).
        if (s_OwnsPeer(channel, use))
            yfPeerClose(channel);
    }
    s_PostControl(t->name, YF_CTL_ENDED);
    ylLogWrite(9, "YFriendC:s_SendFileThread exiting ");
    free(t);
    return 0;
}

// Sends a control back through the friend's receive socket; the caller holds the lock.
static int s_SendBack(const yfFriend_t *f, const char *ownName, uint32_t code, int priority)
{
    if (!f->receiveSocket)
        return -1;
    yfControl_t c = {};
    ysCopyField(c.name, ownName, sizeof c.name);
    c.code = code;
    return ymSendChannel(s_listenChannel.load(), (int32_t)f->receiveSocket, priority, YF_MSG_CONTROL, &c);
}

static uint32_t s_ReceiveFileThread(void *arg)
{
    yfTransfer_t *t = (yfTransfer_t *)arg;
    std::atomic<int32_t> *sig = ytGetThreadSignal();
    ytThreadId_t me = 0;
    {
        // Started under the lock by yfAcceptFile, which enters the thread's id before releasing it.
        yfLockGuard g;
        yfFriend_t *f = g.rc == 0 ? yfFindFriend(t->name) : nullptr;
        if (f)
            me = f->receiveThread;
    }
    uint32_t deadline = plClockTickMs();
    plFile_t file = plFileOpen(t->path, PL_OPEN_READWRITE);
    int remove = 0;
    int64_t written = 0;
    if (file != PL_FILE_NONE && plFileSeek(file, plFileSize(file)) != 0) {
        plFileClose(file);
        file = PL_FILE_NONE;
    }
    // How the receive ended short, for the receive display: 0 whole, by the sender's abort or by
    // the user's stop (the display knows those), else YF_CTL_RECEIVE_CUT or _FAILED.
    uint32_t endedShort = file == PL_FILE_NONE ? YF_CTL_RECEIVE_FAILED : 0;
    while (file != PL_FILE_NONE) {
        int32_t s = sig->load();
        if (s == YF_SIGNAL_LOST) {
            // The sender went away: short of the size offered, what came is not the file offered and
            // is not kept (a sender may close at once after its last chunk: a whole file stays).
            remove = written < t->limit;
            endedShort = remove ? YF_CTL_RECEIVE_CUT : 0;
            ylLogWrite(3, "YFriendC:s_ReceiveFileThread the connection from %s was lost after %lld of %lld bytes",
                       t->name, (long long)written, (long long)t->limit);
            break;
        }
        if (s == YF_CHUNK_FIRST || s == YF_CHUNK_NEXT || s == YT_SIGNAL_STOP) {
            yfLockGuard g;
            yfFriend_t *f = g.rc == 0 ? yfFindFriend(t->name) : nullptr;
            if (!f) {
                remove = 1;
                endedShort = YF_CTL_RECEIVE_CUT;
                break;
            }
            if (s == YT_SIGNAL_STOP) {
                s_SendBack(f, t->ownName, YF_CTL_FAILED, 1);
                break;
            }
            if (f->chunkState == YF_CHUNK_FIRST || f->chunkState == YF_CHUNK_NEXT) {
                // More than was offered is not the file the user accepted: it is not kept.
                if (written + f->chunkLen > t->limit) {
                    ylLogWrite(1, "YFriendC:s_ReceiveFileThread %s sends more than the %lld bytes offered", t->name,
                               (long long)t->limit);
                    s_SendBack(f, t->ownName, YF_CTL_FAILED, 1);
                    remove = 1;
                    endedShort = YF_CTL_RECEIVE_FAILED;
                    break;
                }
                written += f->chunkLen;
                if (plFileWrite(file, f->chunk, f->chunkLen) != (long)f->chunkLen) {
                    ylLogWrite(1, "YFriendC:s_ReceiveFileThread write error on %s", t->path);
                    s_SendBack(f, t->ownName, YF_CTL_FAILED, 1);
                    endedShort = YF_CTL_RECEIVE_FAILED;
                    break;
                }
                f->chunkState = 0;
            }
            deadline = plClockTickMs();
            s_ClearSignal(sig, s);
            if (s_SendBack(f, t->ownName, YF_CTL_WRITTEN, 2) != YM_OK) {
                endedShort = YF_CTL_RECEIVE_CUT;
                break;
            }
        } else if (s == YF_CHUNK_END) {
            break;
        } else if (s == YF_CHUNK_ABORT) {
            remove = 1;
            break;
        }
        if (s_Since(deadline) >= YF_DEADMAN_MS) {
            ylLogWrite(3, "YFriendC:s_ReceiveFileThread no chunk for 60 s from %s", t->name);
            endedShort = YF_CTL_RECEIVE_CUT;
            break;
        }
        ytSleep(1);
    }
    if (file != PL_FILE_NONE)
        plFileClose(file);
    // Only the path the user confirmed is ever deleted.
    if (remove)
        plFileDelete(t->path);
    {
        yfLockGuard g;
        yfFriend_t *f = g.rc == 0 ? yfFindFriend(t->name) : nullptr;
        if (f && f->receiveThread == me) {
            f->receiveSocket = 0;
            f->receivePath[0] = 0;
            f->receiveThread = 0;
            f->chunkState = 0;
            f->chunkLen = 0;
        }
    }
    // The receive display and the friends window hear that the receive ended.
    s_PostControl(t->name, endedShort ? endedShort : YF_CTL_RECEIVE_ENDED);
    ylLogWrite(9, "YFriendC:s_ReceiveFileThread exiting receive thread for %s", t->path);
    free(t);
    return 0;
}

// ---- starting, feeding and stopping transfers ----

static yfTransfer_t *s_NewTransfer(const char *name, const char *path)
{
    yfTransfer_t *t = (yfTransfer_t *)calloc(1, sizeof *t);
    if (!t)
        return nullptr;
    ysCopyField(t->name, name, sizeof t->name);
    ysCopyField(t->ownName, yfOwnName(), sizeof t->ownName);
    ysCopyField(t->path, path, sizeof t->path);
    return t;
}

int yfAcceptFile(const char *offeredPath, const char *localPath, const char *name)
{
    int port = s_ListenPort();
    const char *ownHost = s_ownHost.load();
    if (!yfActive() || port <= 0 || s_Empty(ownHost))
        return YF_INACTIVE;
    if (s_Empty(offeredPath) || s_Empty(localPath) || s_Empty(name) || strlen(localPath) >= YF_TEXT_LEN)
        return YF_BADARG;
    char friendName[YF_NAME_LEN];
    int rc = yfWithFriend(name, [&](yfFriend_t *f) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        // A receive that waits counts too: a second one would share its file and socket.
        if (f->receiveThread || f->receiveSocket)
            return YF_TRANSFER_RUNS;
        plFile_t file = plFileOpen(localPath, PL_OPEN_CREATE);
        if (file == PL_FILE_NONE)
            return YF_BADARG;
        plFileClose(file);
        yfTransfer_t *t = s_NewTransfer(f->name, localPath);
        if (t)
            t->limit = f->offerSize;
        ytThreadId_t id = t ? s_Start(s_ReceiveFileThread, t) : 0;
        if (!id)
            return YF_INACTIVE;
        f->receiveThread = id;
        f->chunkState = 0;
        f->chunkLen = 0;
        ysCopyField(f->receivePath, localPath, sizeof f->receivePath);
        ysCopyField(friendName, f->name, sizeof friendName);
        return 0;
    });
    if (rc != 0)
        return rc;
    char host[YF_HOST_LEN];
    ysCopyField(host, ownHost, 16);
    rc = yfSendFileAcceptance(offeredPath, friendName, host, port);
    if (rc != 0) {
        // Nobody will connect: the waiting receive stops (its empty file stays).
        yfWithFriend(friendName, [](yfFriend_t *f) {
            f->chunkState = YT_SIGNAL_STOP;
            ytSignalThread(f->receiveThread, YT_SIGNAL_STOP);
            return 0;
        });
    }
    return rc;
}

// 1 for four dot-separated decimal numbers of 0 to 255 and nothing else.
static int s_DottedIPv4(const char *s)
{
    for (int part = 0; part < 4; part++) {
        int digits = 0, value = 0;
        while (*s >= '0' && *s <= '9' && digits < 4) {
            value = value * 10 + (*s++ - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return 0;
        if (part < 3 && *s++ != '.')
            return 0;
    }
    return *s == 0;
}

int yfSendFile(const char *path, const char *name, const char *address, int port)
{
    if (!yfActive())
        return YF_INACTIVE;
    if (s_Empty(path) || s_Empty(name) || s_Empty(address) || port <= 0 || port > 65535 || !s_DottedIPv4(address))
        return YF_BADARG;
    plFile_t file = plFileOpen(path, PL_OPEN_READ);
    if (file == PL_FILE_NONE)
        return YF_BADARG;
    plFileClose(file);
    return yfWithFriend(name, [&](yfFriend_t *f) {
        if (!(f->flags & YF_SESSION))
            return YF_NOT_REACHABLE;
        if (f->sendThread || f->sendChannel)
            return YF_TRANSFER_RUNS;
        if (!f->offeredPath[0] || strcmp(f->offeredPath, path) != 0)
            return YF_BADARG;
        ysCopyField(f->peerHost, address, sizeof f->peerHost);
        f->peerPort = (uint32_t)port;
        yfTransfer_t *t = s_NewTransfer(f->name, path);
        if (!t)
            return YF_INACTIVE;
        ysCopyField(t->host, address, sizeof t->host);
        t->port = port;
        ytThreadId_t id = s_Start(s_SendFileThread, t);
        if (!id)
            return YF_INACTIVE;
        f->sendThread = id;
        return 0;
    });
}

int yfCancelReceive(const char *name)
{
    if (!yfActive())
        return YF_INACTIVE;
    if (s_Empty(name))
        return YF_BADARG;
    return yfWithFriend(name, [](yfFriend_t *f) {
        if (f->receiveThread) {
            f->chunkState = YT_SIGNAL_STOP;
            ytSignalThread(f->receiveThread, YT_SIGNAL_STOP);
            return 0;
        }
        if (f->receiveSocket) {
            ymCloseChannelSocket(s_listenChannel.load(), (int32_t)f->receiveSocket);
            f->receiveSocket = 0;
        }
        return YF_BADARG;
    });
}

// Logs and drops a chunk that is not the accepted transfer's; its socket is closed unless it is
// some friend's accepted connection. The caller holds the lock.
static int s_Stray(int32_t socketWord, const char *sender, int state, const char *why)
{
    ylLogWrite(3, "YFriendC:yfReceiveFile chunk %d from %s dropped: %s", state, sender, why);
    for (const yfFriend_t *o = yfFirstFriend(); o; o = o->next)
        if (o->receiveSocket == (uint32_t)socketWord)
            return YF_BADARG;
    ymCloseChannelSocket(s_listenChannel.load(), socketWord);
    return YF_BADARG;
}

int yfReceiveFile(int32_t socketWord, const char *sender, int length, int state, const void *data)
{
    if (!yfActive())
        return YF_INACTIVE;
    if (s_Empty(sender) || !data || length < 0 || length > YF_CHUNK_FIELD)
        return YF_BADARG;
    if (socketWord == 0) {
        ylLogWrite(4, "YFriendC: yfReceiveFile socket = 0");
        return YF_BADARG;
    }
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *f = yfFindFriend(sender);
    if (!f) {
        s_Stray(socketWord, sender, state, "not a friend");
        return YF_NOT_FRIEND;
    }
    if (!f->receiveThread || f->chunkState == YT_SIGNAL_STOP)
        return s_Stray(socketWord, sender, state, "no receive accepted");
    if (!f->receiveSocket) {
        if (state != YF_CHUNK_FIRST && state != YF_CHUNK_END)
            return s_Stray(socketWord, sender, state, "not a first chunk");
        // A connection carries one friend's file: one bound already cannot bind another.
        for (yfFriend_t *o = yfFirstFriend(); o; o = o->next)
            if (o != f && o->receiveSocket == (uint32_t)socketWord)
                return s_Stray(socketWord, sender, state, "another friend's connection");
        f->receiveSocket = (uint32_t)socketWord;
    } else if ((uint32_t)socketWord != f->receiveSocket) {
        return s_Stray(socketWord, sender, state, "another connection");
    }
    if (state < YF_CHUNK_FIRST || state > YF_CHUNK_ABORT)
        return s_Stray(socketWord, sender, state, "unknown state");
    if ((f->chunkState == YF_CHUNK_FIRST || f->chunkState == YF_CHUNK_NEXT) && state != YF_CHUNK_ABORT)
        return s_Stray(socketWord, sender, state, "the last chunk is not written yet");
    if (state == YF_CHUNK_FIRST || state == YF_CHUNK_NEXT) {
        memcpy(f->chunk, data, (size_t)length);
        f->chunkLen = (uint32_t)length;
        f->chunkState = (uint32_t)state;
    }
    ytSignalThread(f->receiveThread, state);
    return 0;
}

int yfFileAck(int channel, int msgId, const yfControl_t *control)
{
    if (msgId != YF_MSG_CONTROL || !control)
        return YF_INACTIVE;
    char name[YF_NAME_LEN];
    ysCopyField(name, control->name, sizeof name);
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *f = yfFindFriend(name);
    if (!f)
        return YF_INACTIVE;
    // Controls come from the friend's own connection, or from the send thread itself.
    if (channel != 0 && (uint32_t)channel != f->sendChannel) {
        ylLogWrite(3, "YFriendC:yfFileAck control %u for %s from channel %d dropped", control->code, name, channel);
        return YF_BADARG;
    }
    if (f->sendThread)
        ytSignalThread(f->sendThread, (int32_t)control->code);
    return 0;
}
