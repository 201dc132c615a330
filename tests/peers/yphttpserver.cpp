// Scripted loopback HTTP server over the platform sockets; one thread, one request per connection.
#include "tests/peers/yphttpserver.h"

#include <chrono>
#include <strings.h>

#include "platform/net/plnet.h"
#include "tests/peers/ypaccept.h"

// Answers HTTP requests on the loopback address with bytes a test's handler chooses, and holds
// ports that refuse or ignore connections. The constructor opens the listening socket and starts a
// thread whose accept loop hands sockets to serve(), which reads the head, records it, asks the
// handler and sends the reply, pausing part way if told to. Test threads steer it through atomic
// flags and read the recorded requests under m_lock. The two port classes have no thread: their
// sockets do the work by staying open.
static int64_t s_NowMs(void)
{
    return ypNowMs();
}

std::string ypHttpRequest::header(const std::string &name) const
{
    // Starting at the first CRLF skips the request line. The colon must stand exactly at the
    // name's length: for "Range: bytes=0-9" and the name "range" it is at 5, and the value
    // returned is "bytes=0-9". Of repeated headers the first wins.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t end = head.find("\r\n", pos + 2);
        if (end == std::string::npos)
            break;
        std::string line = head.substr(pos + 2, end - pos - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                v++;
            return line.substr(v);
        }
        pos = end;
    }
    return "";
}

std::string ypHttpReply(int status, const std::string &body, const std::string &extraHeaders)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
    // A chunked body carries its own lengths, so the caller must have framed it; the header name
    // is matched in this exact case.
    if (extraHeaders.find("Transfer-Encoding") == std::string::npos)
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Each extra header must end in its own CRLF, or the Connection line runs into it.
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    return out + body;
}

ypHttpServer::ypHttpServer(Handler handler, int maxConnections, int boundMs)
    : m_handler(std::move(handler)), m_maxConnections(maxConnections), m_boundMs(boundMs)
{
    m_listen = ypListenLoopback(&m_port);
    if (m_listen == PL_SOCKET_NONE)
        return;
    m_thread = std::thread([this] { run(); });
}

ypHttpServer::~ypHttpServer()
{
    // The flag ends both waits in serve(), for the request and in a stall; the listening socket is
    // closed after the join because the thread uses it until then.
    m_stop.store(1);
    if (m_thread.joinable())
        m_thread.join();
    plNetClose(m_listen);
}

ypRefusingPort::ypRefusingPort()
{
    plSocket_t s = plNetTcpSocket();
    if (s == PL_SOCKET_NONE)
        return;
    // Port 0 lets the system pick a free port, which is then read back; the open socket keeps it
    // taken.
    if (plNetBind(s, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetLocalName(s, nullptr, &m_port) != 0) {
        plNetClose(s);
        m_port = 0;
        return;
    }
    m_socket = s;
}

ypRefusingPort::~ypRefusingPort()
{
    if (m_socket != -1)
        plNetClose(m_socket);
}

ypSilentPort::ypSilentPort(bool full)
{
    m_listener = plNetTcpSocket();
    if (m_listener == PL_SOCKET_NONE)
        return;
    // A backlog of 0 takes one pending connection: the one made here fills it.
    if (plNetBind(m_listener, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetListen(m_listener, full ? 0 : 4) != 0 ||
        plNetLocalName(m_listener, nullptr, &m_port) != 0)
        m_port = 0;
    else if (full && (m_fill = plNetConnectWithin(plNetAddr(127, 0, 0, 1), m_port, 1000, 0, 0)) == PL_SOCKET_NONE)
        m_port = 0;
}

ypSilentPort::~ypSilentPort()
{
    plNetClose(m_fill);
    plNetClose(m_listener);
}

static std::string s_LoopbackUrl(uint16_t port, const std::string &path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string ypRefusingPort::url(const std::string &path) const
{
    return s_LoopbackUrl(m_port, path);
}

std::string ypSilentPort::url(const std::string &path) const
{
    return s_LoopbackUrl(m_port, path);
}

std::string ypHttpServer::url(const std::string &path) const
{
    return s_LoopbackUrl(m_port, path);
}

std::vector<ypHttpRequest> ypHttpServer::requests()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

void ypHttpServer::release()
{
    // Stays set, so stalls of later replies end at once too.
    m_released.store(1);
}

bool ypHttpServer::waitStalled(int boundMs)
{
    int64_t until = s_NowMs() + boundMs;
    while (!m_stalled.load()) {
        if (s_NowMs() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ypHttpServer::run()
{
    ypAcceptLoop(m_listen, m_maxConnections, m_boundMs, m_stop, [this](int sock) { serve(sock); });
}

void ypHttpServer::serve(int sock)
{
    int64_t end = s_NowMs() + m_boundMs;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (m_stop.load() || s_NowMs() > end)
            return;
        plPollEntry_t e = {sock, PL_POLL_READ, 0};
        if (plNetPoll(&e, 1, 20) <= 0)
            continue;
        int r = plNetRecv(sock, buf, sizeof(buf));
        if (r <= 0)
            return;
        head.append(buf, (size_t)r);
    }
    ypHttpRequest req;
    req.head = head.substr(0, head.find("\r\n\r\n") + 4);
    size_t sp1 = req.head.find(' ');
    size_t sp2 = req.head.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) {
        req.method = req.head.substr(0, sp1);
        req.target = req.head.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    {
        // Recorded before the handler runs, so requests() shows the request even while its reply
        // is stalled.
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.push_back(req);
    }
    ypHttpResponse resp = m_handler(req);
    // With 100 bytes and stallAt 40, 40 go out before the wait; the other 60 follow only on a
    // release with closeAfterStall false. A stallAt of 100 or more sends everything without a
    // stall.
    if (resp.stallAt == std::string::npos || resp.stallAt >= resp.bytes.size()) {
        plNetSendAll(sock, resp.bytes.data(), resp.bytes.size(), nullptr);
        return;
    }
    plNetSendAll(sock, resp.bytes.data(), resp.stallAt, nullptr);
    m_stalled.store(1);
    while (!m_released.load() && !m_stop.load() && s_NowMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!resp.closeAfterStall && m_released.load())
        plNetSendAll(sock, resp.bytes.data() + resp.stallAt, resp.bytes.size() - resp.stallAt, nullptr);
}
