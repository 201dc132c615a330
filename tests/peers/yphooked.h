// Common frame of the loopback App and chat servers: a message server whose answers tests can
// script per request id (a fixed reply instead, a delay on the platform clock, no reply at all),
// pushes of any record at any moment to a user by name, and a log of every frame received. The
// server's own logic is the derived class's; it answers through reply() so that scripts apply.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/ypmsgserver.h"

class ypHookedServer {
public:
    virtual ~ypHookedServer();
    int port() const { return m_server ? m_server->port() : 0; }

    // Scripts per request id.
    void noReply(int onId);                                       // the request goes unanswered
    void delay(int onId, uint32_t ms);                            // answers go out ms later (platform clock)
    void replyWith(int onId, int replyId, const ypBytes &record); // this answer instead of the server's
    void normal(int onId);                                        // back to the server's own answers
    // Sends a record to every connection logged in under that name (case-blind), or to every
    // connection for "". Queued and sent by the server's thread on its next turn.
    void push(const std::string &toName, int msgId, const ypBytes &record, int route = 0);

    std::vector<ypFrame> framesOf(int msgId);
    // Waits (real time, up to ms) until n frames of that id have arrived.
    bool waitFor(int msgId, size_t n = 1, int ms = 5000);
    // Closes every connection.
    void dropConnections()
    {
        if (m_server)
            m_server->dropConnections();
    }

protected:
    ypHookedServer() = default;
    // Starts the message server; the derived constructor calls it last, its destructor stop() first.
    void start(int code, uint32_t seed, int boundMs, int port = 0);
    void stop();
    virtual void handle(ypConn &conn, const ypFrame &f) = 0;
    virtual void closed(ypConn &) {}
    virtual void tick() {}
    // The name a connection is known under ("" when none); server thread only.
    virtual std::string nameOf(ypConn *conn) = 0;
    // Answers request f (or sends a record the server itself starts, with f null) on conn, with the
    // scripts of f's id applied.
    void reply(ypConn &conn, const ypFrame *f, int msgId, const ypBytes &record, int route = 0);
    // Sends at once, no script (relays and pushes of the server's own logic).
    static void sendNow(ypConn &conn, int msgId, const ypBytes &record, int route = 0);
    // Ends a connection from the server's side (server thread only): held replies to it are dropped
    // and closed() is not called for it.
    void endConn(ypConn &conn);

private:
    struct Script {
        int kind = 0;   // 1 no reply, 2 delay, 3 fixed reply
        uint32_t ms = 0;
        int replyId = 0;
        ypBytes record;
    };
    struct Held {
        ypConn *conn;
        uint32_t due;
        int msgId, route;
        ypBytes record;
    };
    struct Push {
        std::string name;
        int msgId, route;
        ypBytes record;
    };
    void onFrame(ypConn &conn, const ypFrame &f);
    void forget(ypConn &conn);   // drops the connection from the pushes and the held replies
    int onTick();   // ms until the next held reply falls due, or -1
    std::mutex m_lock;
    std::map<int, Script> m_scripts;
    std::vector<Held> m_held;
    std::vector<Push> m_pushes;
    std::vector<ypFrame> m_frames;
    size_t m_logBytes = 0;
    std::vector<ypConn *> m_conns;   // connections that sent a frame and are not closed; server thread only
    std::unique_ptr<ypMsgServer> m_server;
};
