// Scripted second user.
#include "tests/peers/ypuser.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/kernel/plclock.h"

// Plays a client towards the App Server, the chat server and a file transfer peer. Calls that need
// a reply send a record, then read through s_Expect, which keeps unrelated frames in a log for
// later calls. connect must come before login, and a successful login fills in the name and ids
// that later records carry. For an incoming file the listener's handler fills a buffer and sets an
// end flag, on which takeFile waits.
#define YP_CHUNK 3996

static int64_t s_NowMs(void)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ypUser::~ypUser()
{
    // The handler uses m_file, m_fileLock and m_fileDone, which are declared after m_peer and
    // would otherwise be destroyed before it.
    m_peer.reset();
}

int ypUser::s_Expect(ypConn &conn, std::vector<ypFrame> &log, int msgId, ypRec *out, int ms)
{
    // One deadline covers the whole wait: with ms 5000 and 1200 already gone, the next read gets
    // 3800. The log is searched before the time is checked, so a frame that came earlier is found
    // even with ms 0.
    int64_t end = s_NowMs() + ms;
    for (;;) {
        for (size_t i = 0; i < log.size(); i++)
            if (log[i].msgId == msgId) {
                if (out)
                    *out = ypRec(msgId, log[i].record);
                log.erase(log.begin() + (long)i);
                return 1;
            }
        int64_t left = end - s_NowMs();
        if (left <= 0)
            return 0;
        ypFrame f;
        int r = conn.read(&f, (int)left);
        if (r < 0)
            return -1;
        // Once 10000 frames are waiting, further ones are discarded, even one with the awaited id.
        if (r > 0 && log.size() < 10000)
            log.push_back(f);
    }
}

int ypUser::connect(int appPort, int code)
{
    if (m_app.connect(appPort) != 0)
        return -1;
    return m_app.handshake(code);
}

int ypUser::login(const std::string &login, const std::string &password, uint32_t account, int ms)
{
    ypRec q(80);
    q.set(0, login.empty() ? account : 0).sets(1, login).sets(2, password);
    if (send(80, q) != 0)
        return -30;
    ypRec a(79);
    if (expect(79, &a, ms) != 1)
        return -30;
    uint32_t result = a.u(3) & 0xff;
    // Only the low byte counts. 0 and 32 are both success; another value turns negative, so 5
    // returns -251.
    if (result != 0 && result != 32)
        return (int)result - 256;
    member = a.u(0);
    personality = a.u(1);
    name = a.s(12);
    return 0;
}

int ypUser::logout(int ms)
{
    if (send(78, ypRec(78).set(0, member).set(1, personality)) != 0)
        return -30;
    ypRec a(77);
    if (expect(77, &a, ms) != 1)
        return -30;
    return a.i(1);
}

int ypUser::message(const std::string &to, uint32_t kind, const std::string &text)
{
    ypRec r(33);
    r.set(0, kind).sets(1, name).sets(2, to).set(6, (uint32_t)plClockWallSeconds());
    // Kind 2 carries its text in field 8, other kinds in field 7.
    r.sets(kind == 2 ? 8 : 7, text);
    return send(33, r);
}

int ypUser::answer(const std::string &to, uint32_t answeredKind, uint32_t answer)
{
    return send(33, ypRec(33).set(0, 9).sets(1, name).sets(2, to).set(10, answeredKind).set(11, answer));
}

int ypUser::status(const std::string &to, uint32_t code, float x, float y, float z, const std::string &text)
{
    ypRec r(32);
    r.sets(0, to).sets(1, name).set(3, code).setf(4, x).setf(5, y).setf(6, z).sets(11, text);
    return send(32, r);
}

int ypUser::leader(const std::string &to, uint32_t command, const std::string &url, uint32_t code)
{
    return send(34, ypRec(34).sets(0, name).set(1, command).sets(5, url).set(6, code).sets(7, to), 0);
}

int ypUser::connectChat(int chatPort, int code)
{
    // Frames left from an earlier chat connection must not answer an expect on the new one.
    m_chatLog.clear();
    if (m_chat.connect(chatPort) != 0)
        return -1;
    return m_chat.handshake(code);
}

int ypUser::joinChat(int chatPort, int code, const std::string &room, int ms)
{
    // An open chat connection is reused, and then chatPort and code have no effect.
    if (m_chat.sock() < 0 && connectChat(chatPort, code) != 0)
        return -30;
    ypRec q(13);
    q.sets(0, room).sets(1, name).set(2, 0).set(5, member).set(6, personality);
    if (m_chat.send(13, q.bytes().data(), 0, 1) != 0)
        return -30;
    ypRec a(23);
    if (chatExpect(23, &a, ms) != 1)
        return -30;
    return (int)a.u(0);
}

int ypUser::serveFile(int code, uint32_t seed)
{
    m_fileDone.store(0);
    {
        std::lock_guard<std::mutex> g(m_fileLock);
        m_file.clear();
    }
    m_peer = std::make_unique<ypMsgServer>(ypKeyBlock(seed), code, [this](ypConn &c, const ypFrame &f) {
        // After an end state further chunks are ignored, so the buffer stays as it was until
        // serveFile is called again.
        if (f.msgId != 19 || m_fileDone.load())
            return;
        ypRec chunk(19, f.record);
        uint32_t state = chunk.u(1);
        // State 1 starts the file afresh and 2 appends. Both are acknowledged with 5, which
        // sendFile waits for before its next chunk; 3 (complete) and 4 (failed) get no reply.
        if (state == 1 || state == 2) {
            ypBytes data = chunk.r(2);
            {
                std::lock_guard<std::mutex> g(m_fileLock);
                if (state == 1)
                    m_file.clear();
                m_file.insert(m_file.end(), data.begin(), data.end());
            }
            c.send(20, ypRec(20).sets(0, name).set(1, 5).bytes(), 0, 2);
        } else if (state == 3) {
            m_fileDone.store(1);
        } else if (state == 4) {
            m_fileDone.store(-1);
        }
    });
    return m_peer->port();
}

bool ypUser::takeFile(ypBytes *out, int ms)
{
    int64_t end = s_NowMs() + ms;
    while (m_fileDone.load() == 0 && s_NowMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A time-out (0) and a failed transfer (-1) both leave *out untouched.
    if (m_fileDone.load() != 1)
        return false;
    std::lock_guard<std::mutex> g(m_fileLock);
    *out = m_file;
    return true;
}

int ypUser::sendFile(int port, int code, const ypBytes &bytes, int ms)
{
    ypConn peer;
    if (peer.connect(port) != 0 || peer.handshake(code) != 0)
        return -1;
    std::vector<ypFrame> log;
    uint32_t state = 1;
    for (size_t at = 0;; at += YP_CHUNK) {
        // Clamping makes the last round empty, and that sends the end state. 5000 bytes go as
        // 3996, then 1004, then at 7992 becomes 5000 and n is 0. An empty file sends just the end.
        at = std::min(at, bytes.size());
        size_t n = std::min<size_t>(YP_CHUNK, bytes.size() - at);
        ypRec chunk(19);
        chunk.sets(0, name).set(1, n ? state : 3).setr(2, ypBytes(bytes.begin() + (long)at, bytes.begin() + (long)(at + n)));
        if (peer.send(19, chunk.bytes(), 0, 2) != 0)
            return -1;
        if (n == 0)
            return 0;
        state = 2;
        ypRec ack(20);
        if (s_Expect(peer, log, 20, &ack, ms) != 1 || ack.u(1) != 5)
            return -1;
    }
    return 0;
}
