// Loopback App Server and Update Server with scripted answers, and service list files.
#include "tests/peers/ypservices.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/net/plnet.h"

// Answers incoming message ids from a table that tests fill while the server runs, and offers
// helpers for inspecting traffic and pointing a client at ports. The server's handler copies the
// matching replies under m_lock and sends them after releasing it, so a slow send does not block
// reply(). An id with no entry gets no answer, and one with several gets them all in the order
// they were added.
ypService::ypService(int code, uint32_t seed, int boundMs)
{
    m_server = std::make_unique<ypMsgServer>(
        ypKeyBlock(seed), code,
        [this](ypConn &conn, const ypFrame &f) {
            std::vector<Reply> out;
            {
                std::lock_guard<std::mutex> g(m_lock);
                auto range = m_replies.equal_range(f.msgId);
                for (auto it = range.first; it != range.second; ++it)
                    out.push_back(it->second);
            }
            for (const Reply &r : out)
                conn.send(r.id, r.record);
        },
        boundMs);
}

void ypService::reply(int onId, int replyId, const ypBytes &record)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Entries accumulate: a second call for the same onId adds another answer and does not replace
    // the first.
    m_replies.insert({onId, Reply{replyId, record}});
}

std::vector<ypFrame> ypService::framesOf(int msgId)
{
    std::vector<ypFrame> out;
    for (const ypFrame &f : m_server->frames())
        if (f.msgId == msgId)
            out.push_back(f);
    return out;
}

bool ypService::waitFor(int msgId, size_t n)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 2 ms. The count is tested before the deadline, so n = 0 returns true at once.
    while (framesOf(msgId).size() < n) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ypWriteServiceList(const std::string &path, const std::vector<ypServiceEntry> &entries)
{
    // An existing list is overwritten; if the file cannot be opened, nothing is written and the
    // caller is not told.
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp)
        return;
    for (const ypServiceEntry &e : entries)
        fprintf(fp, "%s,127.0.0.1,%d,%d\n", e.name.c_str(), e.port, e.flag);
    fclose(fp);
}

int ypClosedPort(void)
{
    int s = plNetTcpSocket();
    uint16_t port = 0;
    if (s == PL_SOCKET_NONE)
        return 1;
    // Binding to port 0 lets the kernel choose a port, which is then read back. The socket never
    // listens, and port 1 is the fallback when a step fails.
    if (plNetBind(s, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetLocalName(s, nullptr, &port) != 0)
        port = 1;
    plNetClose(s);
    return port;
}
