// A scripted HTTP server on 127.0.0.1 for tests: each request is recorded and answered with the
// raw bytes a handler returns; a reply may stall part way until released, to test cancels and
// time-outs. The server stops by itself after its time bound.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ypHttpRequest {
    std::string method;
    std::string target;      // as sent: a path, or an absolute URL when the request came through a proxy
    std::string head;        // the whole request head, CRLFs included
    std::string header(const std::string &name) const;   // value of a header (case-insensitive), "" if none
};

struct ypHttpResponse {
    std::string bytes;                    // status line, headers, body
    size_t stallAt = std::string::npos;   // send this many bytes, then wait for release() or the end
    bool closeAfterStall = true;          // after the stall: close (true) or send the rest
};

// Builds a plain reply: status line, Content-Length (unless chunked), extra headers, body.
std::string ypHttpReply(int status, const std::string &body, const std::string &extraHeaders = "");

// A loopback port that refuses every connection while this lives: bound, never listening. A server
// closed to free its port does not do: on a busy machine another test's server can take the port
// at once, and a connection meant to be refused reaches a peer that never answers.
class ypRefusingPort {
public:
    ypRefusingPort();
    ~ypRefusingPort();
    ypRefusingPort(const ypRefusingPort &) = delete;
    ypRefusingPort &operator=(const ypRefusingPort &) = delete;
    uint16_t port() const { return m_port; }
    std::string url(const std::string &path) const;

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

// A loopback port that listens and never answers while this lives: the kernel takes a connection
// to it and nothing ever reads or writes there (a download stays under way, a key exchange goes
// unanswered). full: its accept queue is filled first, so that a connect itself never completes.
// port() is 0 when no such port could be had.
class ypSilentPort {
public:
    explicit ypSilentPort(bool full = false);
    ~ypSilentPort();
    ypSilentPort(const ypSilentPort &) = delete;
    ypSilentPort &operator=(const ypSilentPort &) = delete;
    uint16_t port() const { return m_port; }
    std::string url(const std::string &path) const;

private:
    int m_listener = -1;
    int m_fill = -1;   // the connection that fills a full port's queue
    uint16_t m_port = 0;
};

class ypHttpServer {
public:
    typedef std::function<ypHttpResponse(const ypHttpRequest &)> Handler;
    // Serves at most maxConnections connections, one request each, for at most boundMs of real time.
    explicit ypHttpServer(Handler handler, int maxConnections = 64, int boundMs = 20000);
    ~ypHttpServer();
    uint16_t port() const { return m_port; }
    std::string url(const std::string &path) const;
    std::vector<ypHttpRequest> requests();
    // Lets a stalled reply go on.
    void release();
    // Waits (real time, up to boundMs) until a stalled reply has sent its first part.
    bool waitStalled(int boundMs = 5000);

private:
    void run();
    void serve(int sock);
    Handler m_handler;
    int m_maxConnections;
    int m_boundMs;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<int> m_stop{0};
    std::atomic<int> m_released{0};
    std::atomic<int> m_stalled{0};
    std::mutex m_lock;
    std::vector<ypHttpRequest> m_requests;
    std::thread m_thread;
};
