// Loopback App Server and Update Server for the connection manager's tests: a message server
// with its own key that answers scripted requests, and the service list that points the client
// at such servers.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/peers/ypmsgserver.h"

class ypService {
public:
    // code: the cipher code the connections move to after the key exchange (5, 6 or 7).
    explicit ypService(int code, uint32_t seed, int boundMs = 20000);
    int port() const { return m_server->port(); }
    // When a frame of onId arrives, answer it with this message on the same connection.
    void reply(int onId, int replyId, const ypBytes &record);
    // Frames of that id received so far.
    std::vector<ypFrame> framesOf(int msgId);
    // Waits (real time, up to 5 s) until n frames of that id have arrived.
    bool waitFor(int msgId, size_t n = 1);
    void dropConnections() { m_server->dropConnections(); }
    int connections() const { return m_server->connections(); }

private:
    struct Reply {
        int id;
        ypBytes record;
    };
    std::mutex m_lock;
    std::multimap<int, Reply> m_replies;
    std::unique_ptr<ypMsgServer> m_server;
};

// Writes a service list file: one "name,127.0.0.1,port,flag" line per entry.
struct ypServiceEntry {
    std::string name;
    int port;
    int flag;
};
void ypWriteServiceList(const std::string &path, const std::vector<ypServiceEntry> &entries);
// A loopback port on which nothing listens (bound, then closed again).
int ypClosedPort(void);
