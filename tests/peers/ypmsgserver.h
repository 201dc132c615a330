// Loopback message-protocol peers for tests, built on the message layer's own packing and cipher
// codes but on sockets of their own: a server that answers the key exchange with a fixed key block
// and hands every other frame to a scripted handler, and a connection that plays another client.
// Everything binds 127.0.0.1 and stops by itself within its time bound.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef std::vector<uint8_t> ypBytes;

struct ypFrame {
    int msgId = -1;
    int route = 0;
    int priority = 0;
    ypBytes plain;    // the whole frame, deciphered
    ypBytes record;   // the unpacked record
    uint32_t u32(size_t off) const;
    std::string text(size_t off, size_t len) const;
};

// One framed connection. cipher is the code frames travel under: 8 until the key exchange, then
// the Blowfish code the connection was given (5, 6 or 7, so several peers keep their own keys).
class ypConn {
public:
    ypConn() = default;
    explicit ypConn(int sock) : m_sock(sock) {}
    ~ypConn();
    ypConn(const ypConn &) = delete;
    ypConn &operator=(const ypConn &) = delete;
    // Connects to 127.0.0.1:port. 0 or -1.
    int connect(int port);
    // Packs and sends a record under the current cipher. 0 or -1.
    int send(int msgId, const void *record, int route = 0, int priority = 0);
    int send(int msgId, const ypBytes &record, int route = 0, int priority = 0) { return send(msgId, record.data(), route, priority); }
    // Packs a frame under the current cipher without sending it.
    ypBytes pack(int msgId, const void *record, int route = 0, int priority = 0);
    int sendRaw(const void *bytes, size_t len);
    // Reads the next frame (real time, at most timeoutMs). 1, 0 on time-out, -1 when closed or broken.
    int read(ypFrame *out, int timeoutMs = 5000);
    // Reads raw bytes as they come; appends to out. Count, 0 on time-out, -1 when closed.
    int readRaw(std::string *out, int timeoutMs = 5000);
    // Plays the connecting side of the key exchange: sends 97, reads the answer, keys `code` with
    // the block received. 0, or -1 (also when no answer comes within timeoutMs). The block goes
    // to *got when not null.
    int handshake(int code, ypBytes *got = nullptr, int timeoutMs = 5000);
    void close();
    int sock() const { return m_sock; }
    int cipher = 8;

private:
    int m_sock = -1;
    ypBytes m_buf;
};

// A server on 127.0.0.1 (port 0: the kernel picks). Each connection is served on the server's
// thread: the first 97 is answered with keyBlock under code 8, after which the connection uses
// code `code` keyed with that block; every other frame goes to the handler. With code 0 the
// connections are plain: frames travel without a cipher and a 97 is answered by sending it back.
class ypMsgServer {
public:
    typedef std::function<void(ypConn &, const ypFrame &)> Handler;
    // Every turn of the server's loop; gives the ms within which it wants the next turn (below 0:
    // none; input and wake() bring one anyway).
    typedef std::function<int()> Tick;
    typedef std::function<void(ypConn &)> Closed;   // a connection is gone (closed by the peer or dropped)
    ypMsgServer(const ypBytes &keyBlock, int code, Handler handler, int boundMs = 20000);
    // The same with the two hooks (all three run on the server's thread) and a fixed port (0: the
    // kernel picks; when the port cannot be bound, or its wake-up pair made, port() is 0 and nothing
    // runs).
    ypMsgServer(const ypBytes &keyBlock, int code, Handler handler, Tick tick, Closed closed, int boundMs,
                int port = 0);
    ~ypMsgServer();
    int port() const { return m_port; }
    // Every frame received, key exchange included, in arrival order.
    std::vector<ypFrame> frames();
    // Waits (real time, up to 5 s) until n frames have arrived.
    bool waitFrames(size_t n);
    // While held, the answer to a key exchange is not sent.
    void holdKeyReply(bool hold)
    {
        m_hold.store(hold ? 1 : 0);
        wake();
    }
    // Closes every connection the server holds.
    void dropConnections()
    {
        m_drop.store(1);
        wake();
    }
    // Brings the next turn at once (from any thread): work queued for the tick goes out without
    // waiting for the turn's bound.
    void wake();
    int connections() const { return m_accepted.load(); }

private:
    void run();
    ypBytes m_key;
    int m_code;
    Handler m_handler;
    Tick m_tick;
    Closed m_closed;
    int m_boundMs;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};   // a socket pair: a byte written to [1] ends the wait of a turn
    std::atomic<int> m_stop{0}, m_hold{0}, m_drop{0}, m_accepted{0};
    std::mutex m_lock;
    std::vector<ypFrame> m_frames;
    std::thread m_thread;
};

// A valid key block made from a seed (even bytes a permutation of 0..31, odd bytes from the seed).
ypBytes ypKeyBlock(uint32_t seed);
