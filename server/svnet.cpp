// The connection loop: epoll over every socket, frames cut and deciphered as they arrive, a token
// bucket per connection, and connections that break the rules ended alone with one log line.
#include "server/svnet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/net/plserve.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ympacket.h"
#include "runtime/ylog.h"

#define S_KX_ID 97          // key exchange "llc32e64"
#define S_CLOSE_ID 96       // the peer's close notice
#define S_KX_LEN 104
#define S_KX_KEY 40
#define S_TAG_LISTEN 0x100000000ull   // tags above this are listeners (+ index); below, connection ids
#define S_TAG_WAKE 0x200000000ull
#define S_TAG_WATCH 0x300000000ull   // a descriptor that only wakes the loop (svNetWatch)
#define S_READ_CHUNK 65536
#define S_LISTEN_BACKLOG 4096

struct svConn_s {
    uint32_t id;
    plSocket_t sock;
    const svService_t *svc;
    uint32_t peer, local;
    uint32_t acceptedMs, closingMs;
    ymCipherKey_t *key;     // null until the key exchange
    int closing;            // 1: no more input; freed once the output has gone (or at once on a fault)
    int writing;            // waiting for the socket to take more
    int dirty;              // output queued this turn, sent at its end
    double tokens;
    uint32_t tokenMs;
    std::string in;         // the start of a frame not complete yet
    std::string out;
    size_t outOff;
    void *data;
};

typedef struct {
    const svService_t *svc;
    plSocket_t sock;
    uint16_t port;
    // After a failed accept (out of descriptors) the listener leaves the poller until resumeMs,
    // the pause doubling while the accepts keep failing: a full table must not spin the loop.
    uint32_t pauseMs, resumeMs;
    int paused;
} s_listener_t;

#define S_PAUSE_FIRST_MS 50
#define S_PAUSE_MAX_MS 1000

static plPoller_t *s_poller;
static plSocket_t s_wake[2] = {PL_SOCKET_NONE, PL_SOCKET_NONE};
static std::vector<s_listener_t> s_listeners;
static std::unordered_map<uint32_t, svConn_t *> s_conns;
static std::vector<svConn_t *> s_dying;
static std::vector<uint32_t> s_dirty;   // connections with output queued this turn
static std::vector<uint32_t> s_cutLater;   // readers cut off for their backlog, ended at the turn's end

static void s_FlushDirty(void);
static uint32_t s_nextId = 1;
static std::mutex s_postLock;
static std::vector<std::function<void()>> s_posted;
static thread_local bool s_onLoop;   // this thread runs svNetStep
static std::vector<std::function<void()>> s_ticks;
static uint32_t s_lastTickMs;
static svNetStats_t s_stats;
static uint8_t s_chunk[S_READ_CHUNK];
static int s_watched = -1;

int svNetInit(void)
{
    if (s_poller)
        return 0;
    s_poller = plPollerNew();
    if (!s_poller || plNetSocketPair(s_wake) != 0) {
        plPollerFree(s_poller);
        s_poller = nullptr;
        return -1;
    }
    plNetSetNonBlocking(s_wake[0]);
    plNetSetNonBlocking(s_wake[1]);
    plPollerAdd(s_poller, s_wake[0], PL_POLL_READ, S_TAG_WAKE);
    s_lastTickMs = plClockTickMs();
    memset(&s_stats, 0, sizeof s_stats);
    return 0;
}

static void s_Free(svConn_t *c)
{
    plPollerRemove(s_poller, c->sock);
    plNetClose(c->sock);
    ymCipherKeyFree(c->key);
    delete c;
}

void svNetDestroy(void)
{
    if (!s_poller)
        return;
    s_FlushDirty();
    for (auto &kv : s_conns) {
        if (kv.second->svc->closed)
            kv.second->svc->closed(kv.second);
        s_Free(kv.second);
    }
    s_conns.clear();
    s_cutLater.clear();
    for (svConn_t *c : s_dying)
        s_Free(c);
    s_dying.clear();
    for (s_listener_t &l : s_listeners)
        plNetClose(l.sock);
    s_listeners.clear();
    s_watched = -1;
    plNetClose(s_wake[0]);
    plNetClose(s_wake[1]);
    s_wake[0] = s_wake[1] = PL_SOCKET_NONE;
    plPollerFree(s_poller);
    s_poller = nullptr;
    std::lock_guard<std::mutex> g(s_postLock);
    s_posted.clear();
    s_ticks.clear();
}

int svNetListen(const svService_t *service, uint32_t addr, uint16_t port)
{
    plSocket_t s;
    if (!s_poller)
        return -1;
    int rc = plServeListen(addr, port, S_LISTEN_BACKLOG, &s);
    if (rc != PL_NET_OK)
        return rc == PL_NET_IN_USE ? -2 : -1;
    uint16_t bound = 0;
    plNetLocalName(s, nullptr, &bound);
    plPollerAdd(s_poller, s, PL_POLL_READ, S_TAG_LISTEN + s_listeners.size());
    s_listeners.push_back(s_listener_t{service, s, bound, 0, 0, 0});
    return 0;
}

uint16_t svNetPort(const svService_t *service)
{
    for (const s_listener_t &l : s_listeners)
        if (l.svc == service)
            return l.port;
    return 0;
}

void svNetPost(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> g(s_postLock);
        s_posted.push_back(std::move(work));
    }
    // The loop's own posts need no wake-up: its next turn finds them before it waits. Another
    // thread's wake the loop through the pair (a full pair already holds a wake-up).
    if (!s_onLoop && s_wake[1] != PL_SOCKET_NONE)
        plServeSend(s_wake[1], "w", 1);
}

void svNetWatch(int fd)
{
    if (!s_poller)
        return;
    // Removed and added again even when the number is the same: a descriptor closed and opened
    // again under that number has left the poller.
    if (s_watched >= 0)
        plPollerRemove(s_poller, s_watched);
    s_watched = -1;
    if (fd >= 0 && plPollerAdd(s_poller, fd, PL_POLL_READ, S_TAG_WATCH) == 0)
        s_watched = fd;
}

void svNetEveryTick(std::function<void()> tick)
{
    s_ticks.push_back(std::move(tick));
}

uint32_t svConnId(const svConn_t *c)
{
    return c ? c->id : 0;
}

svConn_t *svConnById(uint32_t id)
{
    auto it = s_conns.find(id);
    return it == s_conns.end() || it->second->closing ? nullptr : it->second;
}

const svService_t *svConnService(const svConn_t *c)
{
    return c ? c->svc : nullptr;
}

uint32_t svConnPeer(const svConn_t *c)
{
    return c ? c->peer : 0;
}

uint32_t svConnLocal(const svConn_t *c)
{
    return c ? c->local : 0;
}

void *svConnData(const svConn_t *c)
{
    return c ? c->data : nullptr;
}

void svConnSetData(svConn_t *c, void *data)
{
    if (c)
        c->data = data;
}

void svNetGetStats(svNetStats_t *out)
{
    *out = s_stats;
    out->connections = (uint32_t)s_conns.size();
    uint32_t keyed = 0;
    for (auto &kv : s_conns)
        keyed += kv.second->key != nullptr;
    out->keyed = keyed;
}

// ---- ending ----

// Takes the connection out of the loop: its service forgets it now, its memory goes at the end
// of the turn (handlers further up the stack may still hold it).
static void s_End(svConn_t *c)
{
    if (c->closing == 2)
        return;
    c->closing = 2;
    s_conns.erase(c->id);
    if (c->svc->closed)
        c->svc->closed(c);
    c->data = nullptr;
    s_dying.push_back(c);
}

// A fault of the peer's: logged once, the connection ended at once, its output dropped.
static void s_Cut(svConn_t *c, const char *why)
{
    if (c->closing == 2)
        return;
    char addr[16];
    plNetAddrText(c->peer, addr, sizeof addr);
    ylLogWrite(2, "%s: connection %u from %s ended: %s", c->svc->name, c->id, addr, why);
    s_stats.cut++;
    s_End(c);
}

void svNetClose(svConn_t *c, const char *reason)
{
    if (!c || c->closing)
        return;
    ylLogWrite(3, "%s: connection %u closed: %s", c->svc->name, c->id, reason ? reason : "");
    c->closing = 1;
    c->closingMs = plClockTickMs();
    if (c->out.size() == c->outOff)
        s_End(c);
    else if (!c->dirty && !c->writing) {
        c->dirty = 1;
        s_dirty.push_back(c->id);
    }
}

// ---- output ----

static void s_Flush(svConn_t *c)
{
    while (c->outOff < c->out.size()) {
        int n = plServeSend(c->sock, c->out.data() + c->outOff, c->out.size() - c->outOff);
        if (n < 0) {
            s_End(c);
            return;
        }
        if (n == 0)
            break;
        c->outOff += (size_t)n;
        s_stats.bytesOut += (uint64_t)n;
    }
    if (c->outOff == c->out.size()) {
        // An idle connection keeps no large buffer: thousands of them are held at once.
        if (c->out.capacity() > 4096)
            std::string().swap(c->out);
        else
            c->out.clear();
        c->outOff = 0;
        if (c->writing) {
            c->writing = 0;
            plPollerChange(s_poller, c->sock, PL_POLL_READ, c->id);
        }
        if (c->closing == 1)
            s_End(c);
        return;
    }
    // Keep memory in check: what has gone out is dropped once it is most of the buffer.
    if (c->outOff > 65536 && c->outOff * 2 > c->out.size()) {
        c->out.erase(0, c->outOff);
        c->outOff = 0;
    }
    if (!c->writing) {
        c->writing = 1;
        plPollerChange(s_poller, c->sock, PL_POLL_READ | PL_POLL_WRITE, c->id);
    }
}

// A send comes from inside a service's handler, often in a walk over a room's members: a reader cut
// off there is forgotten by its service only at the end of the turn, so its closed handler never
// runs under the walk that is still sending.

static void s_CutLater(svConn_t *c, const char *why)
{
    char addr[16];
    plNetAddrText(c->peer, addr, sizeof addr);
    ylLogWrite(2, "%s: connection %u from %s ended: %s", c->svc->name, c->id, addr, why);
    s_stats.cut++;
    c->closing = 1;   // refuses further sends and input; svConnById no longer finds it
    c->closingMs = plClockTickMs();
    std::string().swap(c->out);
    c->outOff = 0;
    s_cutLater.push_back(c->id);
}

static void s_EndCut(void)
{
    while (!s_cutLater.empty()) {
        std::vector<uint32_t> ids;
        ids.swap(s_cutLater);
        for (uint32_t id : ids) {
            auto it = s_conns.find(id);
            if (it != s_conns.end())
                s_End(it->second);
        }
    }
}

// Output is sent once at the end of the turn: a line to fifty members costs fifty sends, not
// one per frame of each.
static int s_Queue(svConn_t *c, const uint8_t *bytes, int len)
{
    if (c->out.size() - c->outOff + (size_t)len > c->svc->sendMax) {
        s_CutLater(c, "does not read what is sent to it");
        return -1;
    }
    c->out.append((const char *)bytes, (size_t)len);
    s_stats.framesOut++;
    if (!c->writing && !c->dirty) {
        c->dirty = 1;
        s_dirty.push_back(c->id);
    }
    return 0;
}

static void s_FlushDirty(void)
{
    std::vector<uint32_t> ids;
    ids.swap(s_dirty);
    for (uint32_t id : ids) {
        auto it = s_conns.find(id);
        if (it == s_conns.end())
            continue;
        it->second->dirty = 0;
        if (!it->second->writing)
            s_Flush(it->second);
    }
}

int svNetSend(svConn_t *c, int msgId, const void *record, int route)
{
    if (!c || c->closing || !c->key)
        return -1;
    uint8_t *frame = nullptr;
    int len = 0;
    if (ympkPackMessageKey(route, c->key, msgId, record, &frame, &len, 1) != 0) {
        ylLogWrite(1, "svNetSend: message %d not packed", msgId);
        return -1;
    }
    int rc = s_Queue(c, frame, len);
    free(frame);
    return rc;
}

// ---- input ----

// The first frame must be the key exchange: it is answered under the handshake cipher with a key
// block made for this connection, which keys everything after it.
static void s_KeyExchange(svConn_t *c, int route, const uint8_t *record, int len)
{
    if (len != S_KX_LEN) {
        s_Cut(c, "a key exchange of the wrong size");
        return;
    }
    uint8_t answer[S_KX_LEN];
    memcpy(answer, record, S_KX_LEN);
    uint8_t block[YM_KEYBLOCK_LEN];
    ymCipherKey_t *key = nullptr;
    // The cipher library refuses a weak key now and then (about once in a few thousand blocks):
    // another fresh block is made, so the peer never gets one it cannot key either.
    for (int tries = 0; tries < 8 && !key; tries++)
        if (ymCipherRandomKeyBlock(block) == 0)
            key = ymCipherKeyNew(YM_CIPHER_BLOWFISH, block, YM_KEYBLOCK_LEN);
    if (!key) {
        memset(block, 0, sizeof block);
        s_Cut(c, "no key could be made for it");
        return;
    }
    memcpy(answer + S_KX_KEY, block, YM_KEYBLOCK_LEN);
    memset(block, 0, sizeof block);
    uint8_t *frame = nullptr;
    int flen = 0;
    int rc = ympkPackMessage(route, YM_CIPHER_3DES, S_KX_ID, answer, &frame, &flen, 0);
    memset(answer, 0, sizeof answer);
    if (rc != 0) {
        ymCipherKeyFree(key);
        s_Cut(c, "the key exchange answer was not packed");
        return;
    }
    int q = s_Queue(c, frame, flen);
    free(frame);
    if (q != 0) {
        ymCipherKeyFree(key);
        return;
    }
    c->key = key;
}

static bool s_Allow(svConn_t *c)
{
    uint32_t now = plClockTickMs();
    double burst = c->svc->burst ? c->svc->burst : 1000;
    double rate = c->svc->rate ? c->svc->rate : 500;
    c->tokens += (double)(uint32_t)(now - c->tokenMs) * rate / 1000.0;
    if (c->tokens > burst)
        c->tokens = burst;
    c->tokenMs = now;
    if (c->tokens < 1)
        return false;
    c->tokens -= 1;
    return true;
}

static int s_Decipher(svConn_t *c, uint8_t *buf, int len)
{
    return c->key ? ymCipherKeyDecrypt(c->key, buf, buf, len) : ymCipherDecryptFrame(YM_CIPHER_3DES, buf, buf, len);
}

// Handles every whole frame at the front of buf; the bytes used, or -1 when the connection ended.
static int s_Frames(svConn_t *c, uint8_t *buf, int count)
{
    int p = 0;
    while (count - p >= 8 && !c->closing) {
        uint8_t head[8];
        memcpy(head, buf + p, 8);
        if (s_Decipher(c, head, 8) != 0 || head[0] != YMPK_MAGIC0 || head[1] != YMPK_MAGIC1) {
            s_Cut(c, "a frame out of sync");
            return -1;
        }
        int L = head[2] << 8 | head[3];
        int frameLen = L + 11;
        if (frameLen > YMPK_MAX_FRAME || frameLen % 8 != 0) {
            s_Cut(c, "a frame of a bad length");
            return -1;
        }
        if (p + frameLen > count)
            break;
        uint8_t *f = buf + p;
        if (s_Decipher(c, f, frameLen) != 0) {
            s_Cut(c, "a frame that does not decipher");
            return -1;
        }
        p += frameLen;
        ymFrameHeader_t h;
        ympkReadHeader(f, &h);
        s_stats.framesIn++;
        if (!s_Allow(c)) {
            s_Cut(c, "more requests than its rate allows");
            return -1;
        }
        if (h.msgId == S_CLOSE_ID) {
            svNetClose(c, "the peer said goodbye");
            return -1;
        }
        void *record = nullptr;
        int recordLen = 0;
        if (s_ympkUnPackData(h.msgId, f + YMPK_HEADER_LEN, L, &record, &recordLen) != 0) {
            s_Cut(c, "a frame whose fields do not unpack");
            return -1;
        }
        if (!c->key) {
            if (h.msgId != S_KX_ID)
                s_Cut(c, "a request before the key exchange");
            else
                s_KeyExchange(c, h.route, (const uint8_t *)record, recordLen);
        } else if (h.msgId == S_KX_ID) {
            s_Cut(c, "a second key exchange");
        } else if (c->svc->frame) {
            c->svc->frame(c, h.msgId, h.route, (const uint8_t *)record, recordLen);
        }
        free(record);
        if (c->closing == 2)
            return -1;
    }
    return p;
}

static void s_Read(svConn_t *c)
{
    for (int turn = 0; turn < 8 && !c->closing; turn++) {
        int n = plServeRecv(c->sock, s_chunk, sizeof s_chunk);
        if (n == PL_SERVE_AGAIN)
            return;
        if (n <= 0) {
            s_End(c);
            return;
        }
        s_stats.bytesIn += (uint64_t)n;
        if (c->in.empty()) {
            int used = s_Frames(c, s_chunk, n);
            if (used < 0)
                return;
            c->in.assign((const char *)s_chunk + used, (size_t)(n - used));
        } else {
            c->in.append((const char *)s_chunk, (size_t)n);
            int used = s_Frames(c, (uint8_t *)c->in.data(), (int)c->in.size());
            if (used < 0)
                return;
            c->in.erase(0, (size_t)used);
        }
        if (c->in.size() > 2 * YMPK_MAX_FRAME) {
            s_Cut(c, "more unread input than a frame holds");
            return;
        }
        if (c->in.empty())
            c->in.shrink_to_fit();
        if (n < (int)sizeof s_chunk)
            return;
    }
}

static svConn_t *s_Adopt(const svService_t *svc, plSocket_t s, uint32_t addr)
{
    svConn_t *c = new svConn_t();
    c->id = s_nextId++;
    c->sock = s;
    c->svc = svc;
    c->peer = addr;
    c->local = 0;
    plNetLocalName(s, &c->local, nullptr);
    c->acceptedMs = plClockTickMs();
    c->closingMs = 0;
    c->key = nullptr;
    c->closing = 0;
    c->writing = 0;
    c->dirty = 0;
    c->tokens = svc->burst ? svc->burst : 1000;
    c->tokenMs = c->acceptedMs;
    c->outOff = 0;
    c->data = nullptr;
    if (plPollerAdd(s_poller, s, PL_POLL_READ, c->id) != 0) {
        plNetClose(s);
        delete c;
        return nullptr;
    }
    s_conns[c->id] = c;
    return c;
}

svConn_t *svNetAdopt(const svService_t *service, int sock)
{
    if (!s_poller || sock < 0 || plNetSetNonBlocking(sock) != 0)
        return nullptr;
    return s_Adopt(service, sock, 0);
}

static void s_Accept(s_listener_t &l)
{
    for (;;) {
        uint32_t addr = 0;
        int failed = 0;
        plSocket_t s = plServeAccept(l.sock, &addr, nullptr, &failed);
        if (s == PL_SOCKET_NONE) {
            if (failed) {
                if (!l.pauseMs)
                    ylLogWrite(1, "%s: cannot accept connections (%u held): new ones wait", l.svc->name,
                               (unsigned)s_conns.size());
                l.pauseMs = l.pauseMs ? std::min(l.pauseMs * 2, (uint32_t)S_PAUSE_MAX_MS) : S_PAUSE_FIRST_MS;
                l.resumeMs = plClockTickMs() + l.pauseMs;
                l.paused = 1;
                plPollerRemove(s_poller, l.sock);
            }
            return;
        }
        if (l.pauseMs) {
            ylLogWrite(1, "%s: accepting connections again", l.svc->name);
            l.pauseMs = 0;
        }
        if (s_conns.size() >= SV_MAX_CONNS) {
            ylLogWrite(2, "%s: a connection refused: %u held already", l.svc->name, (unsigned)s_conns.size());
            plNetClose(s);
            continue;
        }
        s_Adopt(l.svc, s, addr);
    }
}

// Puts paused listeners whose pause is over back in the poller; the wait's bound so that the
// next one is not late.
static int s_Resume(int timeoutMs)
{
    uint32_t now = plClockTickMs();
    for (size_t k = 0; k < s_listeners.size(); k++) {
        s_listener_t &l = s_listeners[k];
        if (!l.paused)
            continue;
        int32_t left = (int32_t)(l.resumeMs - now);
        if (left <= 0) {
            l.paused = 0;
            plPollerAdd(s_poller, l.sock, PL_POLL_READ, S_TAG_LISTEN + k);
        } else if (timeoutMs < 0 || left < timeoutMs) {
            timeoutMs = left;
        }
    }
    return timeoutMs;
}

static void s_Tick(void)
{
    uint32_t now = plClockTickMs();
    if ((uint32_t)(now - s_lastTickMs) < 1000)
        return;
    s_lastTickMs = now;
    std::vector<svConn_t *> late, stuck;
    for (auto &kv : s_conns) {
        svConn_t *c = kv.second;
        if (!c->key && !c->closing && (uint32_t)(now - c->acceptedMs) > SV_KEY_WAIT_MS)
            late.push_back(c);
        // A connection being closed waits for its last answers to go out, but not for ever.
        if (c->closing == 1 && (uint32_t)(now - c->closingMs) > SV_KEY_WAIT_MS)
            stuck.push_back(c);
    }
    for (svConn_t *c : late)
        s_Cut(c, "no key exchange in time");
    for (svConn_t *c : stuck)
        s_Cut(c, "its last answers were not read");
    for (auto &t : s_ticks)
        t();
}

void svNetStep(int timeoutMs)
{
    if (!s_poller)
        return;
    s_onLoop = true;
    {
        std::lock_guard<std::mutex> g(s_postLock);
        if (!s_posted.empty())
            timeoutMs = 0;   // posted on this thread since the last turn
    }
    plPollerEvent_t ev[256];
    int n = plPollerWait(s_poller, ev, 256, s_Resume(timeoutMs));
    for (int i = 0; i < n; i++) {
        uint64_t tag = ev[i].tag;
        if (tag == S_TAG_WAKE) {
            char drain[256];
            while (plServeRecv(s_wake[0], drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (tag == S_TAG_WATCH)
            continue;   // its reader runs after the turn (svServerTick)
        if (tag >= S_TAG_LISTEN) {
            size_t k = (size_t)(tag - S_TAG_LISTEN);
            if (k < s_listeners.size())
                s_Accept(s_listeners[k]);
            continue;
        }
        auto it = s_conns.find((uint32_t)tag);
        if (it == s_conns.end())
            continue;
        svConn_t *c = it->second;
        if (ev[i].got & PL_POLL_WRITE)
            s_Flush(c);
        if (c->closing == 2)
            continue;
        if (ev[i].got & (PL_POLL_READ | PL_POLL_ERROR))
            s_Read(c);
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> g(s_postLock);
        work.swap(s_posted);
    }
    for (auto &w : work)
        w();
    s_Tick();
    svNetFlush();
}

void svNetFlush(void)
{
    s_EndCut();
    s_FlushDirty();
    s_EndCut();
    for (svConn_t *c : s_dying)
        s_Free(c);
    s_dying.clear();
}
