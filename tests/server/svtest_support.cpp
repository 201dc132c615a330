// Test aids: an in-process server and message-layer clients.
#include "tests/server/svtest.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plprocess.h"
#include "platform/net/plnet.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ythread.h"
#include "server/svadmin.h"
#include "server/svnet.h"
#include "server/svpass.h"
#include "server/svserver.h"
#include "tests/support/ytestsupport.h"

// Runs the server and its clients inside the test process and gives each test a store to work on.
// The server steps on a thread of its own, while clients send and receive through one process-wide
// message queue. Whichever client is waiting drains that queue into per-channel inboxes under
// s_pumpLock, then looks in its own, so clients can wait in any order. PostgreSQL clusters are
// driven through an external script, whose state file of key=value lines tells whether one runs
// and where. A schema must be made before a server is started on its location.
#define S_CHANNELS 60

// Guards s_inbox and s_freeChannels; s_Pump relies on its caller holding it.
static std::mutex s_pumpLock;
static std::map<int, std::deque<svtMsg>> s_inbox;
// Used as a stack. Channel numbers start at 1 because 0 in svtClient::channel means that no
// channel is held.
static std::vector<int> s_freeChannels;

void svtInit(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ytInit();
    ymInit(S_CHANNELS, 199);
    svFormatsInit();
    // Set before svPassInit, so the cheap setting is in place when password hashing starts.
    svPassSetCheap(true);
    svPassInit();
    atexit(svPassDestroy);   // the workers are joined before the program's objects go
    // Pushed from high to low, so the first client to open takes channel 1 from the back.
    for (int c = S_CHANNELS; c >= 1; c--)
        s_freeChannels.push_back(c);
}

std::string svtDataDir(const char *name)
{
    // The steady clock's count sets apart two folders of the same name, as in svt-store-123456.
    // Only the path is built here; the folder itself is not created.
    std::string dir = (std::filesystem::temp_directory_path() /
                       (std::string("svt-") + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                          .string();
    return dir;
}

void svtRemove(const std::string &dir)
{
    // With an error code remove_all reports failure without throwing, so a folder that is missing
    // or cannot be removed does not break a test's teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

#ifndef SV_PG_STATE
#define SV_PG_STATE ""
#endif

// The cluster's state file: YARO_TEST_PG, else the one CTest's fixture writes.
static const char *s_PgState(void)
{
    const char *file = getenv("YARO_TEST_PG");
    // An empty variable counts as unset.
    return file && *file ? file : SV_PG_STATE;
}

static std::string s_StateOf(const std::string &file, const char *key)
{
    std::ifstream in(file);
    // The equals sign is part of the match, so the key "url" finds "url=..." but not "urls=...".
    // The first match wins, and a missing file reads as one without the key.
    std::string line, want = std::string(key) + "=";
    while (std::getline(in, line))
        if (line.compare(0, want.size(), want) == 0)
            return line.substr(want.size());
    return "";
}

std::string svtPg::state(const char *key)
{
    return s_StateOf(s_PgState(), key);
}

// The cluster script on a state file: its exit code, or -1.
static int s_Cluster(const char *what, const std::string &state)
{
    std::string script = std::string(SV_TEST_SOURCE_DIR) + "/../../scripts/pgcluster.sh";
    const char *args[] = {what, state.c_str(), nullptr};
    plProcess_t p = plProcessStart(script.c_str(), args);
    int code = -1;
    // A script that cannot be started, or whose wait fails, gives -1, which callers treat like any
    // other nonzero exit code.
    if (p == PL_PROCESS_NONE || plProcessWait(p, 120000, &code) != 0)
        return -1;
    return code;
}

int svtOwnCluster::start(const std::string &stateFile, std::string *url, std::string *why)
{
    // Kept before the script runs, so the destructor runs "stop" even after a start that failed
    // halfway.
    state = stateFile;
    if (s_Cluster("start", state) != 0) {
        *why = "scripts/pgcluster.sh start failed";
        return -1;
    }
    // The script can succeed without making a cluster; it then leaves a skip line with the reason,
    // which must be read before the url.
    std::string skip = s_StateOf(state, "skip");
    if (!skip.empty()) {
        *why = "no PostgreSQL: " + skip;
        return 0;
    }
    *url = s_StateOf(state, "url");
    return url->empty() ? -1 : 1;
}

int svtOwnCluster::run(const char *what)
{
    return s_Cluster(what, state);
}

svtOwnCluster::~svtOwnCluster()
{
    if (!state.empty())
        s_Cluster("stop", state);
}

// One statement on the cluster's database outside any test's schema: 0 or -1, with the first
// column of its first row in *first when asked.
static int s_Admin(const std::string &sql, const std::vector<svDbValue_t> &args, int64_t *first = nullptr)
{
    svDb_t *db = svDbOpen(svtPg::state("url").c_str(), nullptr);
    if (!db)
        return -1;
    svDbRows_t rows;
    int rc = svDbRun(db, sql.c_str(), args, &rows);
    // A statement without rows gives 0. Otherwise the first column is read as an integer, so only
    // queries with such a column should ask for it.
    if (rc == 0 && first)
        *first = rows.empty() ? 0 : rows[0][0].i;
    svDbClose(db);
    return rc;
}

int svtPg::make(std::string *why)
{
    const char *file = s_PgState();
    if (!std::filesystem::exists(file)) {
        // CTest starts the cluster first (and fails the run when it cannot); by hand it may not run.
        *why = std::string("no test PostgreSQL running: ctest starts it, or scripts/pgcluster.sh start ") + file;
        return 0;
    }
    std::string skip = state("skip");
    if (!skip.empty()) {
        *why = "no test PostgreSQL: " + skip;
        return 0;
    }
    std::string url = state("url");
    if (url.empty()) {
        *why = std::string("the test PostgreSQL did not start (no url in ") + file + ")";
        return -1;
    }
    // The count goes up with each try and the process id separates test programs running side by
    // side, so process 4711 makes t4711_1, then t4711_2.
    static int made = 0;
    // The name is the test's own (process and count), never outside input.
    m_schema = "t" + std::to_string(getpid()) + "_" + std::to_string(++made);
    if (s_Admin("CREATE SCHEMA " + m_schema, {}) != 0) {
        *why = "cannot make a schema in the test PostgreSQL";
        // Cleared so that drop, which the destructor also calls, does not try to remove a schema
        // that was never made.
        m_schema.clear();
        return -1;
    }
    // The url must already carry a query, hence the ampersand, while the tcp location below has
    // none and starts one with a question mark. %3D is an encoded equals sign inside the options
    // value. The schema's name doubles as application_name, by which cut finds the connections.
    location = url + "&options=-csearch_path%3D" + m_schema + "&application_name=" + m_schema;
    tcp = state("tcp") + "?options=-csearch_path%3D" + m_schema + "&application_name=" + m_schema;
    return 1;
}

void svtPg::drop()
{
    if (m_schema.empty())
        return;
    // Open connections could hold locks that DROP SCHEMA would wait for, so they are ended first.
    cut();
    s_Admin("DROP SCHEMA " + m_schema + " CASCADE", {});
    // The empty name makes a second drop, such as the destructor's, do nothing.
    m_schema.clear();
    location.clear();
    tcp.clear();
}

int svtPg::cut()
{
    int64_t n = 0;
    // Waits (up to 5 s) for each to be gone, so that the next call surely meets the loss.
    if (s_Admin("SELECT COUNT(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE application_name = ?1",
                {svDbText(m_schema)}, &n) != 0)
        return -1;
    return (int)n;
}

const char *svtEngineName(svtEngine e)
{
    return e == SVT_PG ? "postgresql" : "sqlite";
}

int svtServer::start(const std::string &dataDir, const std::string &database)
{
    svtInit();
    dir = dataDir;
    std::string why;
    // Set before init and demo, as they must work on the same database as the server.
    svServerSetDatabase(database);
    // A shared database is made once and kept: init and demo leave what is there as it is.
    bool made = database.empty() ? std::filesystem::exists(svServerDbPath(dir)) : false;
    if (!made && (svAdminInit(dir, "", &why) != 0 || svAdminDemo(dir, &why) != 0))
        return -1;
    svServerOptions_t o;
    o.bindAddr = plNetAddr(127, 0, 0, 1);
    // Port 0 lets the kernel pick a free one, so test runs side by side do not collide; the real
    // numbers are read back from svServer once it has started.
    o.appPort = o.chatPort = o.updtPort = 0;
    o.dataDir = dir;
    if (svServerStart(o, &why) != 0)
        return -1;
    svPassInit();   // the stop of an earlier server stopped the workers
    app = svServer.appPort, chat = svServer.chatPort, updt = svServer.updtPort;
    m_stop.store(0);
    m_loop = std::thread([this] {
        while (!m_stop.load()) {
            svNetStep(20);
            svServerTick(plClockWallSeconds());
        }
    });
    // Set only once the thread runs, so stop does nothing after a start that failed.
    m_running = true;
    return 0;
}

void svtServer::stop()
{
    if (!m_running)
        return;
    m_stop.store(1);
    // The loop must have ended before svServerStop, or it could still step a server being taken
    // down.
    m_loop.join();
    svServerStop();
    m_running = false;
}

// Moves every queued message into the inbox of its channel.
static void s_Pump(void)
{
    int channel, msgId, len;
    int32_t word;
    void *record;
    while (ymGetNextMessage(0, &channel, &word, &msgId, &record, &len) == YM_DELIVERED) {
        svtMsg m{msgId, std::vector<uint8_t>((uint8_t *)record, (uint8_t *)record + (record ? len : 0))};
        // The queue hands over the record, so it is freed once copied. A null record becomes an
        // empty vector, whatever its length says.
        free(record);
        s_inbox[channel].push_back(std::move(m));
    }
}

static bool s_Take(int channel, int msgId, std::vector<uint8_t> *out, int ms)
{
    // The deadline is checked only after a look at the inbox, so even a wait of 0 ms finds a
    // message that is already there.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(ms));
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s_pumpLock);
            s_Pump();
            // Searched from the oldest on, so messages of one id come out in order of arrival and
            // those of other ids stay for later calls.
            auto &box = s_inbox[channel];
            for (auto it = box.begin(); it != box.end(); ++it)
                if (it->msgId == msgId) {
                    if (out)
                        *out = it->record;
                    box.erase(it);
                    return true;
                }
        }
        if (std::chrono::steady_clock::now() > until)
            return false;
        // Sleeps with the lock released, so clients on other threads can pump meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int svtClient::open(uint16_t port)
{
    // A client holds one channel at most; opening again gives the old one back first.
    close();
    {
        std::lock_guard<std::mutex> g(s_pumpLock);
        if (s_freeChannels.empty())
            return -1;
        channel = s_freeChannels.back();
        s_freeChannels.pop_back();
        // Messages still queued for the channel's previous user are pumped in and thrown away, so
        // they cannot pass for this connection's. If a later step fails, the channel stays held
        // until close returns it.
        s_Pump();
        s_inbox[channel].clear();
    }
    if (ymOpenChannelToPeer(channel, "127.0.0.1", port, 0, YM_FLAG_CLIENT) != YM_OK)
        return -1;
    return s_Take(channel, YM_MSG_OPENED, nullptr, 5000) ? 0 : -1;
}

void svtClient::close()
{
    if (!channel)
        return;
    // Closed before its number goes back to the free list, so another client cannot take a channel
    // that is still open.
    ymCloseChannel(channel);
    std::lock_guard<std::mutex> g(s_pumpLock);
    s_inbox.erase(channel);
    s_freeChannels.push_back(channel);
    channel = 0;
}

int svtClient::send(int msgId, const svRec &r)
{
    return ymSendChannel(channel, 0, 1, msgId, r.data()) == YM_OK ? 0 : -1;
}

bool svtClient::expect(int msgId, svRec *out, int ms)
{
    std::vector<uint8_t> rec;
    if (!s_Take(channel, msgId, &rec, ms))
        return false;
    if (out)
        *out = svRec(msgId, rec.data(), (int)rec.size());
    return true;
}

bool svtClient::lost(int ms)
{
    // The notice is taken from the inbox, so a second call waits for another one.
    return s_Take(channel, YM_MSG_LOST, nullptr, ms);
}

int svtClient::login(const std::string &login, const std::string &password, svRec *answer)
{
    svRec q(80);
    q.sets(1, login).sets(2, password);
    svRec a(79);
    if (send(80, q) != 0 || !expect(79, &a))
        return -30;
    if (answer)
        *answer = a;
    // The code is a negative number kept in an unsigned byte: 0 stays 0, and 174 becomes 174 - 256
    // = -82.
    uint32_t b = a.u(3);
    return b ? (int)b - 256 : 0;
}
