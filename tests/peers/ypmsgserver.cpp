// Loopback message-protocol peers over the platform sockets and the message layer's packing.
#include "tests/peers/ypmsgserver.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/net/plnet.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ympacket.h"

// Speaks the message protocol from both ends: ypConn packs, sends and reads frames and can play
// the client in the key exchange, and ypMsgServer serves many such connections from one thread.
// Each turn of run() waits on the sockets, accepts, answers key exchanges, passes other frames to
// the handler and then lets the tick do timed work. A connection starts under 3DES and changes to
// the agreed cipher once the key block has crossed; with code 0 there is no cipher at all. The
// callbacks run on the server thread, and other threads reach it through atomic flags, the wake-up
// pair and the frame log under m_lock.
static int64_t s_NowMs(void)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest wait of a server's turn while nothing arrives and the tick wants nothing sooner: the
// stop flag and the run's bound are seen within it (a stop wakes the turn itself).
#define S_TURN_MS 100

uint32_t ypFrame::u32(size_t off) const
{
    // Little-endian: bytes 78 56 34 12 give 0x12345678. A read past the record yields a marker
    // value instead of failing, so a record that really holds 0xdeadbeef looks the same.
    if (off + 4 > record.size())
        return 0xdeadbeef;
    return (uint32_t)record[off] | (uint32_t)record[off + 1] << 8 | (uint32_t)record[off + 2] << 16 |
           (uint32_t)record[off + 3] << 24;
}

std::string ypFrame::text(size_t off, size_t len) const
{
    if (off + len > record.size())
        return "<out of record>";
    // Ends at the first NUL or at len, so a field filled to its last byte needs no terminator.
    return std::string((const char *)record.data() + off, strnlen((const char *)record.data() + off, len));
}

// Builds 32 byte pairs, the same for the same seed: the even bytes are a shuffle of 0 to 31, each
// value once, and the odd bytes come from the generator. The shuffle walks down from 31 and swaps
// each place with one at or below it.
ypBytes ypKeyBlock(uint32_t seed)
{
    ypBytes b(64);
    uint8_t order[32];
    for (int i = 0; i < 32; i++)
        order[i] = (uint8_t)i;
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 31; i > 0; i--) {
        x = x * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a short period, so the index is
        // drawn from higher ones.
        int j = (int)((x >> 8) % (uint32_t)(i + 1));
        std::swap(order[i], order[j]);
    }
    for (int i = 0; i < 32; i++) {
        x = x * 1103515245u + 12345u;
        b[2 * i] = order[i];
        b[2 * i + 1] = (uint8_t)(x >> 16);
    }
    return b;
}

ypConn::~ypConn()
{
    close();
}

void ypConn::close()
{
    plNetClose(m_sock);
    m_sock = -1;
}

int ypConn::connect(int port)
{
    close();
    m_sock = plNetConnect(plNetAddr(127, 0, 0, 1), (uint16_t)port, 10, 0);
    return m_sock == PL_SOCKET_NONE ? -1 : 0;
}

ypBytes ypConn::pack(int msgId, const void *record, int route, int priority)
{
    uint8_t *frame = nullptr;
    int len = 0;
    // No length goes along with the record, so it must be as large as the format of msgId needs.
    // The frame comes back allocated and is copied and freed here; an empty result means failure.
    if (ympkPackMessage(route, cipher, msgId, record, &frame, &len, priority) != 0)
        return {};
    ypBytes out(frame, frame + len);
    free(frame);
    return out;
}

int ypConn::send(int msgId, const void *record, int route, int priority)
{
    ypBytes f = pack(msgId, record, route, priority);
    if (f.empty())
        return -1;
    return sendRaw(f.data(), f.size());
}

int ypConn::sendRaw(const void *bytes, size_t len)
{
    return plNetSendAll(m_sock, bytes, len, nullptr) == (int)len ? 0 : -1;
}

int ypConn::readRaw(std::string *out, int timeoutMs)
{
    // Bypasses m_buf: bytes that read() has already buffered do not show up here. Gives 0 when
    // nothing came in time and -1 when the connection ended or failed.
    plPollEntry_t e = {m_sock, PL_POLL_READ, 0};
    if (plNetPoll(&e, 1, timeoutMs) <= 0)
        return 0;
    char buf[4096];
    int r = plNetRecv(m_sock, buf, sizeof buf);
    if (r <= 0)
        return -1;
    out->append(buf, (size_t)r);
    return r;
}

// Gives 1 for a frame, 0 when time runs out, and -1 on a closed socket, a failed decryption or a
// wrong magic. An incomplete frame stays in m_buf for the next call.
int ypConn::read(ypFrame *out, int timeoutMs)
{
    int64_t end = s_NowMs() + timeoutMs;
    for (;;) {
        if (m_buf.size() >= 8) {
            uint8_t head[8];
            memcpy(head, m_buf.data(), 8);
            // Decrypted in a copy, because the buffer must stay as received: the whole frame is
            // decrypted again from its first byte once it is complete.
            if (cipher && ymCipherDecrypt(cipher, head, head, 8) != 0)
                return -1;
            if (head[0] != YMPK_MAGIC0 || head[1] != YMPK_MAGIC1)
                return -1;
            // The length is big-endian and the frame 11 bytes longer: 0x01 0x04 means 260, so 271
            // bytes are awaited.
            size_t frameLen = (size_t)(head[2] << 8 | head[3]) + 11;
            if (m_buf.size() >= frameLen) {
                ypBytes f(m_buf.begin(), m_buf.begin() + (long)frameLen);
                m_buf.erase(m_buf.begin(), m_buf.begin() + (long)frameLen);
                if (cipher && ymCipherDecrypt(cipher, f.data(), f.data(), (int)f.size()) != 0)
                    return -1;
                ymFrameHeader_t h;
                ympkReadHeader(f.data(), &h);
                out->msgId = h.msgId;
                out->route = h.route;
                out->priority = h.priority;
                out->plain = f;
                void *rec = nullptr;
                int recLen = 0;
                // Cleared because the caller may reuse the frame; if unpacking fails, the record
                // stays empty and the frame still counts as read.
                out->record.clear();
                if (s_ympkUnPackData(h.msgId, f.data() + YMPK_HEADER_LEN, h.length, &rec, &recLen) == 0) {
                    out->record.assign((uint8_t *)rec, (uint8_t *)rec + recLen);
                    free(rec);
                }
                return 1;
            }
        }
        int64_t left = end - s_NowMs();
        // A timeout of 0 ends here before the socket is touched, so such a call can only take a
        // frame already buffered.
        if (left <= 0)
            return 0;
        plPollEntry_t e = {m_sock, PL_POLL_READ, 0};
        if (plNetPoll(&e, 1, (int)(left < 20 ? left : 20)) <= 0)
            continue;
        uint8_t buf[4096];
        int r = plNetRecv(m_sock, buf, sizeof buf);
        if (r <= 0)
            return -1;
        m_buf.insert(m_buf.end(), buf, buf + r);
    }
}

int ypConn::handshake(int code, ypBytes *got, int timeoutMs)
{
    uint8_t rec[104] = {0};
    rec[0] = 24;
    memcpy(rec + 8, "127.0.0.1", 9);
    cipher = YM_CIPHER_3DES;
    if (send(97, rec) != 0)
        return -1;
    ypFrame f;
    if (read(&f, timeoutMs) != 1 || f.msgId != 97 || f.record.size() != 104)
        return -1;
    // The 104-byte answer carries the 64-byte key block from offset 40, where run() puts it.
    ypBytes block(f.record.begin() + 40, f.record.end());
    if (got)
        *got = block;
    if (ymCipherSetKey(code, block.data(), 64) != 0)
        return -1;
    // Changed last, since the answer itself still arrives under 3DES.
    cipher = code;
    return 0;
}

ypMsgServer::ypMsgServer(const ypBytes &keyBlock, int code, Handler handler, int boundMs)
    : ypMsgServer(keyBlock, code, std::move(handler), nullptr, nullptr, boundMs, 0)
{
}

ypMsgServer::ypMsgServer(const ypBytes &keyBlock, int code, Handler handler, Tick tick, Closed closed, int boundMs,
                         int fixedPort)
    : m_key(keyBlock), m_code(code), m_handler(std::move(handler)), m_tick(std::move(tick)),
      m_closed(std::move(closed)), m_boundMs(boundMs)
{
    if (code)
        ymCipherSetKey(code, m_key.data(), 64);
    m_listen = plNetTcpSocket();
    uint16_t port = 0;
    // A fixed port is taken again at once after a restart, while the last run's connections wait out
    // their TIME_WAIT.
    if (m_listen != PL_SOCKET_NONE && fixedPort)
        plNetSetReuseAddr(m_listen, 1);
    if (m_listen == PL_SOCKET_NONE || plNetBind(m_listen, plNetAddr(127, 0, 0, 1), (uint16_t)fixedPort) != PL_NET_OK ||
        plNetListen(m_listen, 16) != 0 || plNetLocalName(m_listen, nullptr, &port) != 0)
        return;
    if (plNetSocketPair(m_wake) != 0) {
        m_wake[0] = m_wake[1] = -1;
        return;
    }
    // Neither end may block: run() drains its end until it is empty, and wake() may find the pair
    // full.
    plNetSetNonBlocking(m_wake[0]);
    plNetSetNonBlocking(m_wake[1]);
    m_port = port;
    m_thread = std::thread([this] { run(); });
}

ypMsgServer::~ypMsgServer()
{
    // Set before the wake-up, so that the woken thread sees it; the sockets are closed after the
    // join because the thread polls them.
    m_stop.store(1);
    wake();
    if (m_thread.joinable())
        m_thread.join();
    plNetClose(m_listen);
    for (int s : m_wake)
        if (s >= 0)
            plNetClose(s);
}

void ypMsgServer::wake()
{
    // A full pair already holds a wake-up: a byte that does not fit is not needed.
    if (m_wake[1] >= 0)
        plNetSendAll(m_wake[1], "w", 1, nullptr);
}

std::vector<ypFrame> ypMsgServer::frames()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_frames;
}

// n counts all frames since the start, key exchanges included. A frame is logged before its
// handler runs, so success here does not mean that it has been handled.
bool ypMsgServer::waitFrames(size_t n)
{
    int64_t until = s_NowMs() + 5000;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_frames.size() >= n)
                return true;
        }
        if (s_NowMs() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ypMsgServer::run()
{
    int64_t end = s_NowMs() + m_boundMs;
    std::vector<std::unique_ptr<ypConn>> conns;
    std::vector<std::unique_ptr<ypFrame>> heldKey;   // a key exchange waiting for its answer, per connection
    std::vector<plPollEntry_t> polled;
    int tickWait = -1;   // what the last tick asked for
    while (!m_stop.load() && s_NowMs() < end) {
        if (m_drop.exchange(0)) {
            // Told before the objects go, because the receiver may hold pointers to them.
            if (m_closed)
                for (auto &c : conns)
                    if (c->sock() >= 0)
                        m_closed(*c);
            conns.clear();
            heldKey.clear();
        }
        // One wait for the listening socket, every live connection and the wake-up pair. A turn
        // comes when something arrives, when another thread wakes it (a push, a released key
        // reply, a drop, the stop), when the tick's next due work falls due, and at the latest
        // after S_TURN_MS, without waking the thread while nothing happens.
        polled.assign(1, plPollEntry_t{m_listen, PL_POLL_READ, 0});
        // Closed connections keep their place, so conns[i] matches polled[i + 1] and heldKey[i].
        for (auto &c : conns)
            polled.push_back(plPollEntry_t{c->sock(), PL_POLL_READ, 0});
        polled.push_back(plPollEntry_t{m_wake[0], PL_POLL_READ, 0});
        bool heldWaiting = false;
        for (auto &h : heldKey)
            heldWaiting = heldWaiting || (h && !m_hold.load());
        int wait = S_TURN_MS;
        // A tick wait of 30 gives 30 ms, 250 is cut to 100, and -1 leaves 100.
        if (tickWait >= 0 && tickWait < wait)
            wait = tickWait;
        plNetPoll(polled.data(), (int)polled.size(), heldWaiting ? 0 : wait);
        // With 2 connections polled has 4 entries; a third accepted now has index 2, and polled[3]
        // is the wake-up pair, not its socket.
        const size_t polledConns = conns.size();   // the accept below may add one
        if (polled.back().got) {
            char drained[64];
            while (plNetRecv(m_wake[0], drained, sizeof drained) > 0) {
            }
        }
        if (polled[0].got) {
            int c = plNetAccept(m_listen, nullptr, nullptr);
            if (c != PL_SOCKET_NONE) {
                conns.push_back(std::make_unique<ypConn>(c));
                conns.back()->cipher = m_code ? YM_CIPHER_3DES : 0;
                heldKey.push_back(nullptr);
                m_accepted.fetch_add(1);
            }
        }
        for (size_t i = 0; i < conns.size(); i++) {
            ypConn &conn = *conns[i];
            if (conn.sock() < 0)
                continue;
            if (heldKey[i] && !m_hold.load()) {
                ypFrame &kx = *heldKey[i];
                memcpy(kx.record.data() + 40, m_key.data(), 64);
                conn.send(97, kx.record.data());
                // Only after the send: the client reads this answer under 3DES and changes its
                // cipher afterwards.
                conn.cipher = m_code;
                heldKey[i].reset();
            }
            // A readable socket is read (its data is there: the wait is only for the rest of a
            // frame); then every whole frame already buffered is taken without waiting.
            bool readable = i < polledConns && polled[i + 1].got;
            for (int turn = 0; conn.sock() >= 0; turn++) {
                ypFrame f;
                int r = conn.read(&f, turn == 0 && readable ? 2 : 0);
                if (r < 0) {
                    if (m_closed)
                        m_closed(conn);
                    conn.close();
                    break;
                }
                if (r == 0)
                    break;
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_frames.push_back(f);
                }
                if (f.msgId == 97 && conn.cipher == YM_CIPHER_3DES && f.record.size() == 104) {
                    heldKey[i] = std::make_unique<ypFrame>(f);
                    // What follows in the buffer may be under the new cipher, so reading stops
                    // until the answer has gone out and the cipher has changed.
                    break;
                }
                if (f.msgId == 97 && m_code == 0 && f.record.size() == 104) {
                    // Without a cipher the key exchange is echoed as it came and does not reach
                    // the handler.
                    conn.send(97, f.record.data(), f.route);
                    continue;
                }
                if (m_handler)
                    m_handler(conn, f);
            }
        }
        // Runs after the frames of this turn, so a reply they delayed already counts in the next
        // wait.
        tickWait = m_tick ? m_tick() : -1;
    }
    // Connections closed earlier have no socket and are skipped, so none is reported twice.
    if (m_closed)
        for (auto &c : conns)
            if (c->sock() >= 0)
                m_closed(*c);
}
