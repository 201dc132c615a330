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

// A schema of a test's own in the test PostgreSQL cluster (scripts/pgcluster.sh, which CTest's
// fixture starts; its state file is the build's, or YARO_TEST_PG), as a location svStoreOpen and --db take. Each schema
// has its own connections' name, so that a test can cut them as a database going away would.
struct svtPg {
    std::string location;
    std::string tcp;   // the same schema over loopback TCP, with the cluster's password
    // 1 made; 0 when no cluster runs where the server package is missing (*why says so); -1 when
    // the cluster should run and does not answer (*why says why).
    int make(std::string *why);
    void drop();
    ~svtPg() { drop(); }
    // Ends every server connection to this schema, waiting until they are gone. The number
    // ended, or -1.
    int cut();
    // The state file's line of that key ("url", "tcp", "dir"), empty when there is none.
    static std::string state(const char *key);

private:
    std::string m_schema;
};

// A PostgreSQL cluster of a test's own (scripts/pgcluster.sh on a state file of its own), for the
// tests that stop and start the database under running servers; stopped and removed with this.
struct svtOwnCluster {
    std::string state;
    // Makes and starts it: 1 with *url (its Unix socket); 0 where no cluster can run here (*why
    // says why); -1 when the script fails.
    int start(const std::string &stateFile, std::string *url, std::string *why);
    // "halt" (the database gone away, the cluster kept) or "resume" (back on the same port): the
    // script's exit code, or -1.
    int run(const char *what);
    ~svtOwnCluster();
};

// The engines the store's tests run on: a SQLite file in a data folder of its own, or a schema in
// the test cluster (skipped, with the reason printed, where none can run).
enum svtEngine { SVT_SQLITE, SVT_PG };
const char *svtEngineName(svtEngine e);

struct svtServer {
    std::string dir;
    uint16_t app = 0, chat = 0, updt = 0;
    // init (with the demo members) unless the folder holds a database, then serve. 0 or -1.
    // With a database location, the server and init use it in place of the folder's file.
    int start(const std::string &dataDir, const std::string &database = "");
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
