// Scripted answers, pushes and the frame log of the loopback servers.
#include "tests/peers/yphooked.h"

#include <algorithm>
#include <chrono>
#include <strings.h>
#include <thread>

#include "platform/kernel/plclock.h"

// Frames kept for the tests; a long manual run stops logging there rather than grow without end.
#define YP_FRAME_LOG_MAX 100000
// Bounds the summed record and plain bytes at 64 MiB; a frame that would pass it is left out,
// though a smaller one after it may still fit.
#define YP_FRAME_LOG_BYTES (64u << 20)

// Runs a message server on a background thread and puts test scripts between the derived class and
// its clients. An arriving frame is logged, may get a fixed answer at once, and then goes to
// handle(), whose answers come back through reply() to be sent, held or dropped. Held replies and
// queued pushes go out from onTick(), which also tells the server how long it may sleep. Test
// threads and the server thread share the scripts, pushes and log under m_lock, while m_conns
// belongs to the server thread alone.
ypHookedServer::~ypHookedServer()
{
    stop();
}

void ypHookedServer::start(int code, uint32_t seed, int boundMs, int port)
{
    m_server = std::make_unique<ypMsgServer>(
        ypKeyBlock(seed), code, [this](ypConn &c, const ypFrame &f) { onFrame(c, f); }, [this] { return onTick(); },
        [this](ypConn &c) {
            // Forgotten first, so that no held reply or push can reach the connection while the
            // derived class reacts to its end.
            forget(c);
            closed(c);
        },
        boundMs, port);
}

void ypHookedServer::stop()
{
    // Joins the server thread, which still calls closed() for live connections on its way out, so
    // the derived object must be whole here. A second call finds no server and does nothing.
    m_server.reset();
}

void ypHookedServer::forget(ypConn &c)
{
    m_conns.erase(std::remove(m_conns.begin(), m_conns.end(), &c), m_conns.end());
    std::lock_guard<std::mutex> g(m_lock);
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const Held &h) { return h.conn == &c; }),
                 m_held.end());
}

void ypHookedServer::endConn(ypConn &conn)
{
    forget(conn);
    conn.close();
}

void ypHookedServer::noReply(int onId)
{
    std::lock_guard<std::mutex> g(m_lock);
    // The request still reaches handle() and takes its effect there; reply() drops the answer.
    m_scripts[onId] = Script{1, 0, 0, {}};
}

void ypHookedServer::delay(int onId, uint32_t ms)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_scripts[onId] = Script{2, ms, 0, {}};
}

void ypHookedServer::replyWith(int onId, int replyId, const ypBytes &record)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_scripts[onId] = Script{3, 0, replyId, record};
}

void ypHookedServer::normal(int onId)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_scripts.erase(onId);
}

void ypHookedServer::push(const std::string &toName, int msgId, const ypBytes &record, int route)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pushes.push_back(Push{toName, msgId, route, record});
    }
    if (m_server)
        m_server->wake();
}

std::vector<ypFrame> ypHookedServer::framesOf(int msgId)
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<ypFrame> out;
    for (const ypFrame &f : m_frames)
        if (f.msgId == msgId)
            out.push_back(f);
    return out;
}

// n counts from the start of the log, not from this call: to wait for the second request of an id,
// pass 2.
bool ypHookedServer::waitFor(int msgId, size_t n, int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (framesOf(msgId).size() < n) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ypHookedServer::sendNow(ypConn &conn, int msgId, const ypBytes &record, int route)
{
    conn.send(msgId, record, route, 1);
}

void ypHookedServer::reply(ypConn &conn, const ypFrame *f, int msgId, const ypBytes &record, int route)
{
    Script s;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = f ? m_scripts.find(f->msgId) : m_scripts.end();
        if (it != m_scripts.end())
            s = it->second;
        if (s.kind == 2) {
            m_held.push_back(Held{&conn, plClockTickMs() + s.ms, msgId, route, record});
            return;
        }
    }
    if (s.kind == 1 || s.kind == 3)   // scripted away; a fixed reply went out on arrival
        return;
    sendNow(conn, msgId, record, route);
}

void ypHookedServer::onFrame(ypConn &conn, const ypFrame &f)
{
    Script s;
    {
        std::lock_guard<std::mutex> g(m_lock);
        size_t bytes = f.record.size() + f.plain.size();
        if (m_frames.size() < YP_FRAME_LOG_MAX && m_logBytes + bytes <= YP_FRAME_LOG_BYTES) {
            m_frames.push_back(f);
            m_logBytes += bytes;
        }
        auto it = m_scripts.find(f.msgId);
        if (it != m_scripts.end())
            s = it->second;
    }
    if (std::find(m_conns.begin(), m_conns.end(), &conn) == m_conns.end())
        m_conns.push_back(&conn);
    if (s.kind == 3)
        sendNow(conn, s.replyId, s.record);
    // Runs with m_lock free, since reply(), called from within it, takes the same non-recursive
    // mutex.
    handle(conn, f);
}

int ypHookedServer::onTick()
{
    std::vector<Held> due;
    std::vector<Push> pushes;
    {
        std::lock_guard<std::mutex> g(m_lock);
        uint32_t now = plClockTickMs();
        for (size_t i = 0; i < m_held.size();) {
            // The signed difference survives the wrap of the 32-bit tick: with due 0x10 and now
            // 0xfffffff0 it is -32, not yet due; at now 0x12 it is 2, due.
            if ((int32_t)(now - m_held[i].due) >= 0) {
                due.push_back(m_held[i]);
                m_held.erase(m_held.begin() + (long)i);
            } else {
                i++;
            }
        }
        pushes.swap(m_pushes);
    }
    for (Held &h : due)
        sendNow(*h.conn, h.msgId, h.record, h.route);
    for (Push &p : pushes)
        for (ypConn *c : m_conns)
            if (p.name.empty() || strcasecmp(nameOf(c).c_str(), p.name.c_str()) == 0)
                sendNow(*c, p.msgId, p.record, p.route);
    tick();
    std::lock_guard<std::mutex> g(m_lock);
    // A push queued since the swap above asks for another turn at once.
    if (!m_pushes.empty())
        return 0;
    int wait = -1;
    uint32_t now = plClockTickMs();
    for (const Held &h : m_held) {
        int32_t left = (int32_t)(h.due - now);
        left = left < 0 ? 0 : left;
        if (wait < 0 || left < wait)
            wait = left;
    }
    return wait;
}
