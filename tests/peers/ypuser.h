// A scripted second user for tests: logs in through the App Server, sends what a friend's client
// sends (messages, offers and answers, statuses, leader commands), joins chat rooms, and serves or
// takes a peer file transfer, so that one client process can be tested with a friend. Reads and
// waits are bounded in real time.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypmsgserver.h"

class ypUser {
public:
    ypUser() = default;
    ~ypUser();
    // Connects to the App Server and plays the key exchange; code is the server's cipher code. 0 or -1.
    int connect(int appPort, int code);
    // Member login: the result code of reply 79 (0 success, else negative), -30 without a reply
    // within ms. A guest login with an empty name (account: the anonymous account to use).
    int login(const std::string &login, const std::string &password, uint32_t account = 0, int ms = 5000);
    int logout(int ms = 5000);
    int send(int msgId, const ypRec &r, int priority = 1) { return m_app.send(msgId, r.bytes().data(), 0, priority); }
    // The next frame of that id from the App Server (others wait for their own expect): 1, 0 on
    // time-out, -1 when the connection is gone.
    int expect(int msgId, ypRec *out, int ms = 5000) { return s_Expect(m_app, m_appLog, msgId, out, ms); }

    // What a friend's client sends; the sender fields carry `name` (the server stamps them anyway).
    int message(const std::string &to, uint32_t kind, const std::string &text);
    int answer(const std::string &to, uint32_t answeredKind, uint32_t answer);
    int status(const std::string &to, uint32_t code, float x, float y, float z, const std::string &text = "");
    int leader(const std::string &to, uint32_t command, const std::string &url, uint32_t code = 0);

    // Chat: connects to the chat server (0 or -1); joins a room there (connecting first when not
    // connected; the result of reply 23, or -30); then sends and expects there.
    int connectChat(int chatPort, int code);
    int joinChat(int chatPort, int code, const std::string &room, int ms = 5000);
    int chatSend(int msgId, const ypRec &r) { return m_chat.send(msgId, r.bytes().data(), 0, 1); }
    int chatExpect(int msgId, ypRec *out, int ms = 5000) { return s_Expect(m_chat, m_chatLog, msgId, out, ms); }
    void leaveChat() { m_chat.close(); }
    // Closes both connections, as a client that goes away.
    void disconnect()
    {
        m_chat.close();
        m_app.close();
    }

    // Peer file transfer. serveFile listens on 127.0.0.1 for one sender (code: a cipher code no
    // other server of this process uses with another key) and returns the port; takeFile waits for
    // the end of the file. sendFile plays the sender to a receiver's port: a chunk of at most 3996
    // bytes, its acknowledgement, the next, and the end. 0, or -1.
    int serveFile(int code, uint32_t seed);
    bool takeFile(ypBytes *out, int ms = 5000);
    int sendFile(int port, int code, const ypBytes &bytes, int ms = 5000);

    std::string name;   // personality name after a member login
    uint32_t member = 0, personality = 0;

private:
    static int s_Expect(ypConn &conn, std::vector<ypFrame> &log, int msgId, ypRec *out, int ms);
    ypConn m_app, m_chat;
    std::vector<ypFrame> m_appLog, m_chatLog;
    std::unique_ptr<ypMsgServer> m_peer;
    std::mutex m_fileLock;
    ypBytes m_file;
    std::atomic<int> m_fileDone{0};
};
