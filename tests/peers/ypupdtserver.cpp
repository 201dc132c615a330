// Scripted loopback Update Server.
#include "tests/peers/ypupdtserver.h"

#include <chrono>
#include <thread>

#include "runtime/ybyteorder.h"

// Logs each 149, 154 or 156 request, asks the script for the answer frames and sends them in order
// on the same connection. A request's number is its place in that log, counted over all
// connections, and decides where the server stalls or drops. The static builders make the frames
// that scripts return.
#define YP_HEADER_LEN 9   // frame header ahead of the packed record

ypUpdtServer::ypUpdtServer(int code, uint32_t seed, Script script, int boundMs, int port) : m_script(std::move(script))
{
    // Created in the body, after the other members are initialised, because the handler reaches
    // them through `this`.
    m_server = std::make_unique<ypMsgServer>(
        ypKeyBlock(seed), code, [this](ypConn &conn, const ypFrame &f) { onFrame(conn, f); }, nullptr, nullptr,
        boundMs, port);
}

void ypUpdtServer::onFrame(ypConn &conn, const ypFrame &f)
{
    if (f.msgId != 149 && f.msgId != 154 && f.msgId != 156)
        return;
    ypUpdtRequest r;
    r.msgId = f.msgId;
    if (f.msgId == 149) {
        r.area = f.u32(0);
        r.areaFlag = f.u32(4);
        r.kind = f.u32(8);
        r.date = f.u32(12);
        if (f.plain.size() >= YP_HEADER_LEN + 12)
            r.wire.assign(f.plain.begin() + YP_HEADER_LEN, f.plain.begin() + YP_HEADER_LEN + 12);
    } else {
        r.version = f.u32(0);
        if (f.plain.size() >= YP_HEADER_LEN + 4)
            r.wire.assign(f.plain.begin() + YP_HEADER_LEN, f.plain.begin() + YP_HEADER_LEN + 4);
    }
    int n;
    {
        // Number and log entry are taken under one lock, so two connections cannot get the same n.
        // The script runs after the lock is released and may itself call requests().
        std::lock_guard<std::mutex> g(m_lock);
        n = (int)m_requests.size();
        m_requests.push_back(r);
    }
    // A stalled request is already logged, so waitRequests still counts it; the connection stays
    // open.
    if (m_stallAt >= 0 && n >= m_stallAt)
        return;
    std::vector<ypUpdtFrame> answers = m_script(r, n);
    size_t count = answers.size();
    // With five answers and m_dropFrames 2, two frames go out before the close below. The default
    // -1 matches no request.
    if (n == m_dropAt && m_dropFrames < count)
        count = m_dropFrames;
    for (size_t i = 0; i < count; i++)
        conn.send(answers[i].msgId, answers[i].record);
    if (n == m_dropAt)
        conn.close();
}

std::vector<ypUpdtRequest> ypUpdtServer::requests()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

bool ypUpdtServer::waitRequests(size_t n, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (requests().size() < n) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ypUpdtFrame ypUpdtServer::endUpdate(uint32_t date)
{
    ypUpdtFrame f{153, {}};
    ybAppendU32(f.record, date);
    return f;
}

// Packets of `head` words followed by an r4000 field.
static std::vector<ypUpdtFrame> s_Packets(int msgId, bool withBlobNo, uint32_t blobNo, const ypBytes &bytes,
                                          size_t size, std::vector<uint32_t> order)
{
    // Rounds up: 8001 bytes in pieces of 4000 make 3 packets, the last holding 1 byte. Empty input
    // still makes one packet, of length 0.
    uint32_t count = bytes.empty() ? 1 : (uint32_t)((bytes.size() + size - 1) / size);
    if (order.empty())
        for (uint32_t k = 1; k <= count; k++)
            order.push_back(k);
    std::vector<ypUpdtFrame> out;
    // An order may repeat or leave out packet numbers; each packet still states the full count.
    for (uint32_t k : order) {
        size_t from = (size_t)(k - 1) * size;
        size_t len = from < bytes.size() ? std::min(size, bytes.size() - from) : 0;
        ypUpdtFrame f{msgId, {}};
        ybAppendU32(f.record, k);
        ybAppendU32(f.record, count);
        if (withBlobNo)
            ybAppendU32(f.record, blobNo);
        ybAppendU32(f.record, (uint32_t)len);
        f.record.insert(f.record.end(), bytes.begin() + (long)from, bytes.begin() + (long)(from + len));
        // The data field is padded with zeros to 4000 bytes whatever the piece size, so size must
        // not exceed 4000.
        f.record.resize(f.record.size() + (4000 - len), 0);
        out.push_back(f);
    }
    return out;
}

std::vector<ypUpdtFrame> ypUpdtServer::blob(uint32_t blobNo, const ypBytes &bytes, size_t size,
                                            std::vector<uint32_t> order)
{
    return s_Packets(150, true, blobNo, bytes, size, std::move(order));
}

std::vector<ypUpdtFrame> ypUpdtServer::menu(int msgId, const ypBytes &bytes, size_t size,
                                            std::vector<uint32_t> order)
{
    return s_Packets(msgId, false, 0, bytes, size, std::move(order));
}
