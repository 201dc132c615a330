// Loopback App Server: logins and accounts, friends with presence and relayed messages, chat
// server addresses and room lists, leasing, publishing, locating and the version check, over the
// state of a ypWorld. Every record a user sends to another user is relayed by the recipient's name
// and stamped with the sender's logged-in personality name. Published blobs are kept as files
// in the server's own folder and become an update stream once the site update arrives; passwords
// and card numbers stay in memory, and a password the server "mails" goes to a 0600 file there.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/peers/yphooked.h"
#include "tests/peers/ypworld.h"

class ypAppServer : public ypHookedServer {
public:
    // folder: the servers' own folder (must exist). code: the cipher code after the key exchange.
    ypAppServer(const ypWorld &world, const std::string &folder, int code = 5, uint32_t seed = 54,
                int boundMs = 60000,
                int port = 0);
    ~ypAppServer() override;

    // Where the chat server listens ("127.0.0.1:port"), and how many members a room has now.
    void setChat(const std::string &address, std::function<int(const std::string &)> memberCount = nullptr);
    // The answer to version requests: update size in kilobytes (0: no update), flag, file id, URL.
    void setVersionAnswer(int32_t sizeKb, uint32_t flag, const std::string &fileId, const std::string &url);

    // Thread-safe.
    bool isLoggedIn(const std::string &name, uint32_t memberId, uint32_t personalityId);
    int sessions();
    // The update stream of the sites whose site update arrived since the last call; empty when none.
    ypBytes takePublished();
    // The file a registration or a password reset "mailed" for that login ("" when none).
    std::string mailFile(const std::string &login) const;
    // The member that has this login (registered or seeded): its id, the e-mail it gave and its
    // first personality's name; false when there is none.
    bool member(const std::string &login, uint32_t *memberId, std::string *email, std::string *personality) const;
    // Whether a member is logged in under this login, and how many connections run a guest login
    // (account: only those under it; 0 any).
    bool isLoggedInAs(const std::string &login);
    int guests(uint32_t account = 0);

protected:
    void handle(ypConn &conn, const ypFrame &f) override;
    void closed(ypConn &conn) override;
    std::string nameOf(ypConn *conn) override;

private:
    struct Session {
        int state = 0;   // 0 none, 1 guest, 2 member
        uint32_t member = 0, personality = 0;
        uint32_t loginPersonality = 0;   // the login's, which the client keeps across a switch
        std::string login, name;
        bool greeted = false;   // friends on line heard HELLO at login; the first list says so
    };
    struct Upload {      // one blob being reassembled
        uint32_t location = 0, blobNo = 0, kind = 0, total = 0, count = 0;
        std::string ext;
        std::map<uint32_t, ypBytes> packets;
    };
    struct Site {        // a site being published
        std::vector<std::string> blobFiles;   // in the order stored
        std::vector<std::string> urls;
    };
    struct Logo {
        uint32_t member, blobNo;
        std::string ext;
    };
    void logout(ypConn &conn, bool tellFriends);
    void login(ypConn &conn, const ypFrame &f);
    void relay(ypConn &conn, const ypFrame &f);
    void friendList(ypConn &conn, const ypFrame &f);
    void friendChange(ypConn &conn, const ypFrame &f);
    void account(ypConn &conn, const ypFrame &f);
    void personality(ypConn &conn, const ypFrame &f);
    void lease(ypConn &conn, const ypFrame &f);
    void publish(ypConn &conn, const ypFrame &f);
    void blobPacket(ypConn &conn, const ypFrame &f);
    void find(ypConn &conn, const ypFrame &f);
    void sendFriendAnswer(ypConn &conn, const std::string &name, uint32_t reason);
    int mail(const std::string &login, const std::string &password);
    Session *sessionOf(const std::string &name);
    ypConn *connOf(const std::string &name);

    mutable std::mutex m_state;
    ypWorld m_world;
    std::string m_folder;
    std::map<ypConn *, Session> m_sessions;
    std::map<std::string, std::vector<std::pair<std::string, ypBytes>>> m_held;   // name -> (sender, record 29)
    std::set<std::pair<std::string, std::string>> m_offered;   // (adder, added), lower case, not added back yet
    std::map<std::string, Upload> m_uploads;
    std::map<uint32_t, Site> m_sites;
    std::vector<Logo> m_logos;
    ypBytes m_published;
    uint32_t m_nextAnon = 700001, m_nextMember = 5001, m_nextBlob = 1, m_nextPersonality = 9001;
    std::string m_chatAddress = "127.0.0.1:0";
    std::function<int(const std::string &)> m_memberCount;
    int32_t m_updateKb = 0;
    uint32_t m_updateFlag = 0;
    std::string m_fileId, m_updateUrl;
};
