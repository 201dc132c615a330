// Test aids of the server's tests: a data folder of a test's own (made with the demo members), the
// server running in this process on a loop thread of its own on ports the kernel picks, and
// clients built on the client's own message layer, one channel each, whose messages a pump sorts
// by channel. Every wait is bounded in real time.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "server/svrec.h"

// Starts the message layer (once per process) and registers the formats; makes hashing cheap.
void svtInit(void);
// A fresh data folder below the system's temporary folder (removed by svtRemove).
std::string svtDataDir(const char *name);
void svtRemove(const std::string &dir);

struct svtServer {
    std::string dir;
    uint16_t app = 0, chat = 0, updt = 0;
    // init (with the demo members) unless the folder holds a database, then serve. 0 or -1.
    int start(const std::string &dataDir);
    void stop();
    ~svtServer() { stop(); }

private:
    std::thread m_loop;
    std::atomic<int> m_stop{0};
    bool m_running = false;
};

struct svtMsg {
    int msgId;
    std::vector<uint8_t> record;
};

struct svtClient {
    // Opens a channel of its own to the port and waits for the key exchange. 0 or -1.
    int open(uint16_t port);
    void close();
    ~svtClient() { close(); }
    int send(int msgId, const svRec &r);
    // The next message of that id on this channel (others of other ids are kept), within ms.
    bool expect(int msgId, svRec *out, int ms = 5000);
    // Whether a message of that id arrives within ms (it is taken when it does).
    bool gets(int msgId, int ms) { return expect(msgId, nullptr, ms); }
    // Waits until the server ends the connection. 
    bool lost(int ms = 5000);
    // Member login: the result byte's code (0 success, -82, ...), or -30 without an answer.
    int login(const std::string &login, const std::string &password, svRec *answer = nullptr);
    int channel = 0;
};
