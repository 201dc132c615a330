// Loopback Update Server for the site-update tests: a message server that answers the update and
// menu requests as the test scripts them (blob and menu packets in any order, the end-of-update
// message), and can stall or drop the connection at a chosen request.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/peers/ypmsgserver.h"

// One answer frame: message id and the unpacked record.
struct ypUpdtFrame {
    int msgId;
    ypBytes record;
};

// A request as the server unpacked it. For 149: area code, area flag, data kind, last date; for
// 154 and 156 only `version`. `wire` is the packed record as it travelled.
struct ypUpdtRequest {
    int msgId = 0;
    uint32_t area = 0, areaFlag = 0, kind = 0, date = 0;
    uint32_t version = 0;
    ypBytes wire;
};

class ypUpdtServer {
public:
    // The answers to the n-th request (0-based), sent in the order given.
    typedef std::function<std::vector<ypUpdtFrame>(const ypUpdtRequest &, int n)> Script;
    // port: a fixed port, 0 for one the kernel picks.
    ypUpdtServer(int code, uint32_t seed, Script script, int boundMs = 60000, int port = 0);
    int port() const { return m_server->port(); }
    // From request n on nothing is answered.
    void stallAt(int n) { m_stallAt.store(n); }
    // At request n only the first `frames` answers are sent, then the connection is closed.
    void dropAt(int n, size_t frames)
    {
        m_dropFrames.store(frames);
        m_dropAt.store(n);
    }
    std::vector<ypUpdtRequest> requests();
    // Waits (real time, up to `seconds`) until n requests have arrived.
    bool waitRequests(size_t n, int seconds = 5);
    int connections() const { return m_server->connections(); }

    // Answer builders.
    static ypUpdtFrame endUpdate(uint32_t date);
    // The packets (150) of one blob cut into pieces of `size` bytes, sent in `order` (1-based
    // packet numbers; empty: 1, 2, ...).
    static std::vector<ypUpdtFrame> blob(uint32_t blobNo, const ypBytes &bytes, size_t size,
                                         std::vector<uint32_t> order = {});
    // The packets (155 or 157) of a menu blob, likewise.
    static std::vector<ypUpdtFrame> menu(int msgId, const ypBytes &bytes, size_t size,
                                         std::vector<uint32_t> order = {});

private:
    void onFrame(ypConn &conn, const ypFrame &f);
    Script m_script;
    std::mutex m_lock;
    std::vector<ypUpdtRequest> m_requests;
    std::atomic<int> m_stallAt{-1};
    std::atomic<int> m_dropAt{-1};
    std::atomic<size_t> m_dropFrames{0};
    std::unique_ptr<ypMsgServer> m_server;
};
