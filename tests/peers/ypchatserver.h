// Loopback chat server: rooms from the world's fixture (others come into being on the first join),
// joins answered with the room and its member states, member states, texts and private texts
// relayed within the room under the speaker's joined name, room commands of operators, pings on
// route 1, and departures when a connection closes. A member an operator puts out (kick, ban, the
// room closed) hears that it left and loses its chat connection.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/yphooked.h"
#include "tests/peers/ypworld.h"

class ypChatServer : public ypHookedServer {
public:
    // Who may join, asked with the join's user name, member id and personality id (the App Server
    // knows); without it anyone may. Give it here so that no join comes before it.
    typedef std::function<bool(const std::string &, uint32_t, uint32_t)> Verify;
    ypChatServer(const ypWorld &world, Verify verify, int code = 6, uint32_t seed = 55, int boundMs = 60000,
                int port = 0);
    ~ypChatServer() override;
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    // Thread-safe.
    int memberCount(const std::string &room);
    std::vector<std::string> members(const std::string &room);   // sorted
    // The room a member is in ("" in none), and the room texts relayed in a room so far, each as
    // "<speaker> text".
    std::string roomOf(const std::string &name);
    std::vector<std::string> texts(const std::string &room);
    // The last member state a member sent: position and heading (x, y, z, heading) and avatar
    // number; false before one came.
    bool lastState(const std::string &name, float place[4], uint32_t *avatar);

protected:
    void handle(ypConn &conn, const ypFrame &f) override;
    void closed(ypConn &conn) override;
    std::string nameOf(ypConn *conn) override;

private:
    struct Member {
        std::string name, room;
        uint32_t rank = 5, mode = 0;
        ypBytes state;   // last member state (24), empty until one came
    };
    struct Room {
        std::string name, topic;
        uint32_t number = 255, flags = 0, limit = 50;
        bool seeded = false;
        std::vector<std::string> banned;
    };
    void join(ypConn &conn, const ypFrame &f);
    void leave(ypConn *conn, bool tellSelf = false);
    void putOut(ypConn *conn);
    void command(ypConn &conn, const ypFrame &f);
    void toRoom(const std::string &room, ypConn *except, int msgId, const ypBytes &record);
    ypBytes stateOf(const Member &m);
    ypBytes topicOf(const Room &r);
    ypConn *memberConn(const std::string &name, const std::string &room);

    Verify m_verify;
    std::mutex m_lock;
    std::map<ypConn *, Member> m_members;
    std::map<std::string, Room> m_rooms;
    std::map<std::string, std::vector<std::string>> m_texts;
};
