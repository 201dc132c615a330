// Server benchmark: N bot members, built on the client's own message layer, log in to a yaroserver
// this program starts on a scratch data folder, join chat rooms of R members and talk, over
// loopback, in one run. Prints the members (and connections) held, logins a second, chat lines
// delivered a second, the delivery latency (p50, p99) and the server's resident memory per member.
//
// The message layer is one per process and holds at most YMSK_SLOTS sockets, so the bots run in
// worker processes of --per-worker members each (two sockets a member: App and chat server); the
// parent steers them through pipes and merges what they measured. A worker rests until its
// message thread has read something or its next bot is due, never in short polling sleeps: some
// 200 workers that polled every half millisecond starved each other and the servers on six cores. Latency is the
// monotonic clock (one for every process) from just before a line is sent to the relayed line's
// arrival at the receiving bot's socket (the kernel's note of it, read with the line), so that a
// bot process waiting for a core on a loaded machine is not counted as the servers' time; the time
// the bots' message threads took them is printed beside it. Every member of the room counts, the
// speaker's own copy included, as the server sends it that too.
//
// Over a shared database (--db, --instances K) K servers serve it, each worker's bots log in at one
// of them in turn and go to their room's host, and every bot also sends an instant message each
// interval to a bot of the next worker (at the next instance), whose delivery is measured apart:
// with K > 1 it crosses instances through the database's notifications, with K = 1 it does not.
//
// Usage: server_bench [--bots N] [--room R] [--seconds S] [--lines L] [--server PATH] [--world DIR]
//                     [--members DIR] [--peers PATH] [--hash-passes N] [--hash-memory MIB]
//                     [--password-workers N] [--db LOCATION] [--instances K] [--copies] [--keep]
//                     [--per-worker N] [--against-one N]
//   --lines   chat lines said a second over all bots (default: bots / 2)
//   --members keeps the data folder with the bots' members made for a count in DIR, for the next run
//   --peers   the loopback test servers program (yaroservers) in place of yaroserver, for comparison
//   --hash-passes, --hash-memory, --password-workers  handed to yaroserver (the members' hash cost,
//             its password threads); the defaults are the server's
//   --copies  only bot0 is made with `member add`, the others are copies of its rows (through psql,
//             or sqlite3 on the data folder's file) and log in with its password, for counts of
//             members that `member add` would take an hour to make
//   --per-worker  bots a worker process (default 100, at most 500: the message layer's sockets)
//   --against-one N  first the same work (rooms, seconds, each member's lines and messages) on one
//             instance over its own SQLite file with N bots, then the run asked for, and a table of
//             both: three instances over PostgreSQL with 3N bots against one instance with N
//   At the end every server is stopped (SIGTERM) with the members still in, and its stop timed.
// Run it as the project's benchmarks run: taskset -c 2-7 build-bench/bench/server_bench --bots 2000
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymrecord.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"
#include "platform/window/plwindow.h"

namespace fs = std::filesystem;

// One message thread reads for all of a worker's bots, woken for the sockets that are ready (before
// the message layer waited on readiness it looked at every socket at each wake-up, and 9,000 bots
// in workers of 450 had lines p50 55 ms where workers of 100 had 4.6 ms). Resting on events is what
// keeps many workers from starving.
#define BENCH_PER_WORKER 100
#define BENCH_PER_WORKER_MAX 500
#define BENCH_REST_MS 20             // longest rest of a worker's loop between looks at its queue
#define BENCH_IN_FLIGHT 8            // logins a worker keeps going at once
#define BENCH_STEP_MS 300000         // a bot that gets no answer within this has failed (logins queue for the password checks)
#define BENCH_HIST_US 10             // latency histogram: buckets of 10 microseconds
#define BENCH_HIST_BUCKETS 300000    // up to 3 seconds; later lines go to the last bucket
#define BENCH_ADDERS 6               // `member add` runs at once while the members are made
#define BENCH_PASSWORD_PREFIX "bench-pw-"
#define BENCH_SECURITY_PREFIX "bench-sec-"

// ---- records of the messages the bots speak ----

// 80 "le32e32ll": member login.
typedef struct {
    uint32_t account;
    char login[32];
    char password[32];
    uint32_t w3, profile;
} sbLogin_t;
// 79 "lllbbbbllllc128c32c64c64": login answer.
typedef struct {
    uint32_t member, personality, leasing;
    uint32_t result, b4, b5, state;
    uint32_t profile, personalityId, avatar, w10;
    char description[128];
    char name[32];
    char unused[64];
    char email[64];
} sbLoginReply_t;
// 11 "c32", 12 "bc32c24": the chat server of a room.
typedef struct {
    char room[32];
} sbChatReq_t;
typedef struct {
    uint32_t result;
    char room[32];
    char address[24];
} sbChatResp_t;
// 13 "c32c32bbc32ll": join; 23 "bc32m64bb": its answer.
typedef struct {
    char room[32];
    char user[32];
    uint32_t number, second;
    char password[32];
    uint32_t memberId, personalityId;
} sbJoin_t;
typedef struct {
    uint32_t result;
    char room[32];
    char description[64];
    uint32_t number, flags;
} sbJoined_t;
// 27 "bc32m256": a chat line.
typedef struct {
    uint32_t kind;
    char name[32];
    char text[256];
} sbText_t;

static const ycMsgFormatEntry_t s_formats[] = {
    {11, "c32"}, {12, "bc32c24"}, {13, "c32c32bbc32ll"}, {23, "bc32m64bb"}, {27, "bc32m256"},
    // What a server sends a member in a room unasked; taken and dropped.
    {22, "bc32sbbc32bm64c24"}, {24, "c32llffffll"}, {25, "c32c32b"}, {26, "c32"}, {28, "llc32c24"},
    {29, "c32tm256"}, {30, "c32c32c24"}, {31, "c32c32c24l"},
    // An instant message to any user (kind 2): its text in the second text field.
    {33, "bc32c32c24c24ltm256m256lll"},
};
static const char *const s_message33 = "bc32c32c24c24ltm256m256lll";
static_assert(sizeof(sbLogin_t) == ycMsgFormatSize("le32e32ll"), "80 record");
static_assert(sizeof(sbLoginReply_t) == ycMsgFormatSize("lllbbbbllllc128c32c64c64"), "79 record");
static_assert(sizeof(sbChatResp_t) == ycMsgFormatSize("bc32c24"), "12 record");
static_assert(sizeof(sbJoin_t) == ycMsgFormatSize("c32c32bbc32ll"), "13 record");
static_assert(sizeof(sbJoined_t) == ycMsgFormatSize("bc32m64bb"), "23 record");
static_assert(sizeof(sbText_t) == ycMsgFormatSize("bc32m256"), "27 record");

static uint64_t s_NowNs(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
}

static std::string s_Login(int bot)
{
    return "bot" + std::to_string(bot);
}

static bool s_copies;   // every bot a copy of bot0, with its password

static std::string s_Password(int bot)
{
    return BENCH_PASSWORD_PREFIX + std::to_string(s_copies ? 0 : bot);
}

static std::string s_RoomOf(int bot, int roomSize)
{
    return "Bench " + std::to_string(bot / roomSize + 1);
}

// ---- what a worker hands back ----

typedef struct {
    int32_t bots;               // of this worker
    int32_t joined;             // in a room after the login phase
    int32_t failed;
    int32_t firstFailure;       // message id of the step that failed first, and its result
    int32_t failureResult;
    uint64_t loginStartNs, loginEndNs;   // first login sent, last login answered
    uint64_t loginSumNs;        // connect to login answer, summed over the logged-in bots
    int32_t loggedIn;
    int32_t held;               // still in a room after the chat phase
    uint64_t said;              // lines sent in the chat phase
    uint64_t delivered;         // lines received whose sending fell in the chat phase
    uint64_t late;              // of those, beyond the histogram
    uint64_t sent, got;         // instant messages sent, and received within the window
} sbReport_t;

// ---- the worker ----

enum { SB_IDLE, SB_APP_OPENING, SB_LOGIN_SENT, SB_CHAT_ASKED, SB_CHAT_OPENING, SB_JOIN_SENT, SB_JOINED, SB_FAILED };

typedef struct {
    int index;          // bot number over the whole run
    int state;
    uint64_t since;     // when the current step began
    uint64_t started;
    uint32_t member, personality;
    char name[32];
    char room[32];
} sbBot_t;

typedef struct {
    int msgId, channel;
    uint32_t a, b, c;
    char text[32];
} sbEvent_t;

static struct {
    std::mutex lock;
    std::vector<sbEvent_t> events;
    // Chat lines and instant messages by their arrival at the bot's socket (the kernel's note), and
    // the same by the time the bot's message thread took them, its own wait for a core included.
    std::vector<uint32_t> hist, msgHist, takenHist, takenMsgHist;
    uint64_t got = 0;
    uint64_t chatFrom = 0, chatTo = 0;   // the chat phase's window of send times
    uint64_t delivered = 0, late = 0;
} s_w;

static int s_AppChannel(int local)
{
    return 1 + 2 * local;
}

static int s_ChatChannel(int local)
{
    return 2 + 2 * local;
}

static void s_Count(std::vector<uint32_t> &hist, uint64_t sent, uint64_t now, uint64_t *count, uint64_t *late)
{
    if (sent && s_w.chatFrom && sent >= s_w.chatFrom && sent < s_w.chatTo && now >= sent) {
        uint64_t us = (now - sent) / 1000;
        size_t bucket = (size_t)(us / BENCH_HIST_US);
        if (bucket >= BENCH_HIST_BUCKETS) {
            bucket = BENCH_HIST_BUCKETS - 1;
            if (late)
                (*late)++;
        }
        hist[bucket]++;
        (*count)++;
    }
}

// Message thread: keeps what the main loop acts on, measures relayed lines at once.
static int s_OnMessage(int msgId, void *record)
{
    int channel = -1;
    int32_t word = -1;
    ymskCurrentSource(&channel, &word);
    // A delivery's time ends when it reached this process's socket, not when this process got a
    // core to read it: on a loaded machine the bots' own wait is not the servers'.
    if (msgId == 33) {
        uint64_t now = s_NowNs(), arrived = ymskCurrentArrival();
        ymRecord r(33, (const uint8_t *)record, (int)ycMsgFormatSize(s_message33));
        uint64_t sent = strtoull(r.s(8).c_str(), nullptr, 10), ignored = 0;
        std::lock_guard<std::mutex> g(s_w.lock);
        s_Count(s_w.msgHist, sent, arrived ? arrived : now, &s_w.got, nullptr);
        s_Count(s_w.takenMsgHist, sent, now, &ignored, nullptr);
        return 0;
    }
    if (msgId == 27) {
        uint64_t now = s_NowNs(), arrived = ymskCurrentArrival();
        const sbText_t *t = (const sbText_t *)record;
        char text[257];
        memcpy(text, t->text, 256);
        text[256] = 0;
        uint64_t sent = strtoull(text, nullptr, 10), ignored = 0;
        std::lock_guard<std::mutex> g(s_w.lock);
        s_Count(s_w.hist, sent, arrived ? arrived : now, &s_w.delivered, &s_w.late);
        s_Count(s_w.takenHist, sent, now, &ignored, nullptr);
        return 0;
    }
    sbEvent_t e{};
    e.msgId = msgId;
    e.channel = channel;
    if (msgId == 79) {
        const sbLoginReply_t *r = (const sbLoginReply_t *)record;
        e.a = r->result, e.b = r->member, e.c = r->personality;
        ysCopyField(e.text, r->name, sizeof e.text);
        if (r->state != 2 && r->result == 0)
            e.a = 0x100;   // logged in, but not as a member
    } else if (msgId == 12) {
        const sbChatResp_t *r = (const sbChatResp_t *)record;
        e.a = r->result;
        ysCopyField(e.text, r->address, sizeof e.text);
    } else if (msgId == 23) {
        e.a = ((const sbJoined_t *)record)->result;
    } else {
        return 0;
    }
    std::lock_guard<std::mutex> g(s_w.lock);
    s_w.events.push_back(e);
    return 0;
}

static void s_Fail(sbBot_t &b, sbReport_t &rep, int msgId, int result)
{
    if (b.state == SB_FAILED)
        return;
    b.state = SB_FAILED;
    rep.failed++;
    if (!rep.firstFailure) {
        rep.firstFailure = msgId;
        rep.failureResult = result;
    }
}

static void s_StartLogin(sbBot_t &b, int local, sbReport_t &rep, const std::string &host, int appPort)
{
    b.started = b.since = s_NowNs();
    if (!rep.loginStartNs)
        rep.loginStartNs = b.started;
    b.state = SB_APP_OPENING;
    if (ymOpenChannelToPeer(s_AppChannel(local), host.c_str(), appPort, 0, YM_FLAG_CLIENT) != YM_OK)
        s_Fail(b, rep, 99, -1);
}

// The opened (99) and lost (98) notices come through the receive queue.
static void s_DrainQueue(std::vector<sbBot_t> &bots, sbReport_t &rep, int roomSize)
{
    int channel, msgId, len;
    int32_t word;
    void *record;
    while (ymGetNextMessage(0, &channel, &word, &msgId, &record, &len) == YM_DELIVERED) {
        int local = (channel - 1) / 2;
        if (channel >= 1 && local < (int)bots.size()) {
            sbBot_t &b = bots[(size_t)local];
            bool app = channel == s_AppChannel(local);
            if (msgId == YM_MSG_OPENED && app && b.state == SB_APP_OPENING) {
                sbLogin_t q{};
                std::string login = s_Login(b.index), pw = s_Password(b.index);
                ysCopyField(q.login, login.c_str(), sizeof q.login);
                ysCopyField(q.password, pw.c_str(), sizeof q.password);
                b.state = SB_LOGIN_SENT;
                b.since = s_NowNs();
                if (ymSendChannel(channel, 0, 0, 80, &q) != YM_OK)
                    s_Fail(b, rep, 80, -1);
            } else if (msgId == YM_MSG_OPENED && !app && b.state == SB_CHAT_OPENING) {
                sbJoin_t j{};
                ysCopyField(j.room, b.room, sizeof j.room);
                ysCopyField(j.user, b.name, sizeof j.user);
                j.number = 255;
                j.memberId = b.member;
                j.personalityId = b.personality;
                b.state = SB_JOIN_SENT;
                b.since = s_NowNs();
                if (ymSendChannel(channel, 0, 0, 13, &j) != YM_OK)
                    s_Fail(b, rep, 13, -1);
            } else if (msgId == YM_MSG_LOST) {
                if (b.state == SB_JOINED && rep.joined > 0)
                    rep.joined--;
                s_Fail(b, rep, 98, app ? 1 : 2);
            }
        }
        free(record);
    }
    (void)roomSize;
}

static void s_DrainEvents(std::vector<sbBot_t> &bots, sbReport_t &rep)
{
    std::vector<sbEvent_t> events;
    {
        std::lock_guard<std::mutex> g(s_w.lock);
        events.swap(s_w.events);
    }
    for (const sbEvent_t &e : events) {
        int local = (e.channel - 1) / 2;
        if (e.channel < 1 || local >= (int)bots.size())
            continue;
        sbBot_t &b = bots[(size_t)local];
        if (e.msgId == 79 && b.state == SB_LOGIN_SENT) {
            if (e.a != 0) {
                s_Fail(b, rep, 79, (int)e.a);
                continue;
            }
            uint64_t now = s_NowNs();
            rep.loggedIn++;
            rep.loginSumNs += now - b.started;
            rep.loginEndNs = std::max(rep.loginEndNs, now);
            b.member = e.b, b.personality = e.c;
            ysCopyField(b.name, e.text, sizeof b.name);
            sbChatReq_t q{};
            ysCopyField(q.room, b.room, sizeof q.room);
            b.state = SB_CHAT_ASKED;
            b.since = now;
            if (ymSendChannel(s_AppChannel(local), 0, 0, 11, &q) != YM_OK)
                s_Fail(b, rep, 11, -1);
        } else if (e.msgId == 12 && b.state == SB_CHAT_ASKED) {
            std::string address = e.text;
            size_t colon = address.rfind(':');
            if (e.a != 0 || colon == std::string::npos) {
                s_Fail(b, rep, 12, (int)e.a);
                continue;
            }
            b.state = SB_CHAT_OPENING;
            b.since = s_NowNs();
            if (ymOpenChannelToPeer(s_ChatChannel(local), address.substr(0, colon).c_str(),
                                    atoi(address.c_str() + colon + 1), 0, YM_FLAG_CLIENT) != YM_OK)
                s_Fail(b, rep, 12, -2);
        } else if (e.msgId == 23 && b.state == SB_JOIN_SENT) {
            if (e.a != 0) {
                s_Fail(b, rep, 23, (int)e.a);
                continue;
            }
            b.state = SB_JOINED;
            rep.joined++;
        }
    }
}

// The whole of len bytes through a pipe or socket, across short counts and signals.
static bool s_MoveAll(int fd, uint8_t *p, size_t len, bool writing)
{
    while (len) {
        ssize_t n = writing ? write(fd, p, len) : read(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n, len -= (size_t)n;
    }
    return true;
}

static bool s_ReadAll(int fd, void *buf, size_t len)
{
    return s_MoveAll(fd, (uint8_t *)buf, len, false);
}

static bool s_WriteAll(int fd, const void *buf, size_t len)
{
    return s_MoveAll(fd, (uint8_t *)const_cast<void *>(buf), len, true);
}

typedef struct {
    char command;                // 'L' log in and join, 'C' chat, 'Q' quit
    uint64_t from, to;           // chat: the window of send times
    uint64_t intervalNs;         // chat: between one bot's lines
} sbCommand_t;

static int s_Worker(int first, int count, int perWorker, int total, int roomSize, const std::string &host, int appPort,
                    int in, int out, const std::string &logFile)
{
    ytInit();
    if (!logFile.empty())
        ylLogOpen(1, logFile.c_str());
    ymskStampArrivals(1);   // before the message layer opens any socket
    if (ymInit(2 * count + 2, 199) != YM_OK) {   // also starts the socket layer and its thread
        fprintf(stderr, "server_bench: the message layer of a worker did not start\n");
        return 1;
    }
    for (const ycMsgFormatEntry_t &f : s_formats)
        ymRegisterMessage(f.id, f.format);
    s_w.hist.assign(BENCH_HIST_BUCKETS, 0);
    s_w.msgHist.assign(BENCH_HIST_BUCKETS, 0);
    s_w.takenHist.assign(BENCH_HIST_BUCKETS, 0);
    s_w.takenMsgHist.assign(BENCH_HIST_BUCKETS, 0);
    for (int id : {79, 12, 23, 27, 33})
        ymSetMessageCB(id, s_OnMessage);
    std::vector<sbBot_t> bots((size_t)count);
    for (int i = 0; i < count; i++) {
        bots[(size_t)i].index = first + i;
        ysCopyField(bots[(size_t)i].room, s_RoomOf(first + i, roomSize).c_str(), sizeof bots[(size_t)i].room);
    }
    sbReport_t rep{};
    rep.bots = count;
    sbCommand_t cmd;
    while (s_ReadAll(in, &cmd, sizeof cmd) && cmd.command != 'Q') {
        if (cmd.command == 'L') {
            int next = 0;
            for (;;) {
                int busy = 0, done = 0;
                uint64_t now = s_NowNs();
                for (sbBot_t &b : bots) {
                    if (b.state == SB_JOINED || b.state == SB_FAILED) {
                        done++;
                    } else if (b.state != SB_IDLE) {
                        busy++;
                        if (now - b.since > (uint64_t)BENCH_STEP_MS * 1000000ull)
                            s_Fail(b, rep, 0, b.state);
                    }
                }
                if (done == count)
                    break;
                while (busy < BENCH_IN_FLIGHT && next < count) {
                    s_StartLogin(bots[(size_t)next], next, rep, host, appPort);
                    next++, busy++;
                }
                s_DrainQueue(bots, rep, roomSize);
                s_DrainEvents(bots, rep);
                // Until the message thread has read something (a channel opened, an answer).
                plWindowWait(BENCH_REST_MS);
            }
        } else if (cmd.command == 'C') {
            {
                std::lock_guard<std::mutex> g(s_w.lock);
                s_w.chatFrom = cmd.from, s_w.chatTo = cmd.to;
            }
            // Each bot speaks at its own phase of the interval, so the lines come evenly.
            std::vector<uint64_t> due((size_t)count);
            for (int i = 0; i < count; i++)
                due[(size_t)i] = cmd.from + cmd.intervalNs * (uint64_t)(bots[(size_t)i].index % 997) / 997u;
            for (uint64_t now = s_NowNs(); now < cmd.to; now = s_NowNs()) {
                uint64_t soonest = cmd.to;
                for (int i = 0; i < count; i++) {
                    sbBot_t &b = bots[(size_t)i];
                    if (b.state != SB_JOINED)
                        continue;
                    if (due[(size_t)i] <= now) {
                        sbText_t t{};
                        snprintf(t.text, sizeof t.text, "%" PRIu64 " from %s, a line of the benchmark", s_NowNs(),
                                 b.name);
                        if (ymSendChannel(s_ChatChannel(i), 0, 0, 27, &t) == YM_OK)
                            rep.said++;
                        // And a message to the same bot of the next worker: at the next instance.
                        ymRecord m(33);
                        m.set(0, 2).sets(2, s_Login((b.index + perWorker) % total));
                        m.sets(8, std::to_string(s_NowNs()));
                        if (ymSendChannel(s_AppChannel(i), 0, 0, 33, m.data()) == YM_OK)
                            rep.sent++;
                        due[(size_t)i] += cmd.intervalNs;
                    }
                    soonest = std::min(soonest, due[(size_t)i]);
                }
                s_DrainQueue(bots, rep, roomSize);
                uint64_t after = s_NowNs();
                if (soonest > after)
                    std::this_thread::sleep_for(
                        std::chrono::nanoseconds(std::min<uint64_t>(soonest - after, BENCH_REST_MS * 1000000ull)));
            }
            // Lines still on their way: a second and a half more, then what came counts.
            uint64_t end = s_NowNs() + 1500000000ull;
            while (s_NowNs() < end) {
                s_DrainQueue(bots, rep, roomSize);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            rep.held = 0;
            for (const sbBot_t &b : bots)
                rep.held += b.state == SB_JOINED;
        }
        if (cmd.command == 'C') {
            std::lock_guard<std::mutex> g(s_w.lock);
            rep.delivered = s_w.delivered;
            rep.late = s_w.late;
            rep.got = s_w.got;
            s_WriteAll(out, &rep, sizeof rep);
            for (const std::vector<uint32_t> *h : {&s_w.hist, &s_w.msgHist, &s_w.takenHist, &s_w.takenMsgHist})
                s_WriteAll(out, h->data(), h->size() * sizeof(uint32_t));
        } else {
            s_WriteAll(out, &rep, sizeof rep);
        }
    }
    for (int i = 0; i < count; i++) {
        ymCloseChannel(s_AppChannel(i));
        ymCloseChannel(s_ChatChannel(i));
    }
    for (int id : {79, 12, 23, 27, 33})
        ymSetMessageCB(id, nullptr);
    ymskDestroy();
    ymDestroy();
    ylLogReset();
    return 0;
}

// ---- the server under test ----

// SIGTERM to every server at once, each waited for (30 s at most, then killed): its time to stop
// printed. 0 when all ended by themselves with status 0.
static int s_StopServers(const std::vector<pid_t> &servers, int members)
{
    uint64_t from = s_NowNs();
    for (pid_t p : servers)
        kill(p, SIGTERM);
    int rc = 0;
    for (size_t k = 0; k < servers.size(); k++) {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(servers[k], &status, WNOHANG)) == 0 && s_NowNs() - from < 30000000000ull)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        double took = (double)(s_NowNs() - from) / 1e9;
        if (ended == 0) {
            printf("server stop           instance %zu: no end within 30 s of SIGTERM, killed\n", k + 1);
            kill(servers[k], SIGKILL);
            waitpid(servers[k], &status, 0);
            rc = -1;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            printf("server stop           instance %zu: ended badly (status %d) after %.2f s\n", k + 1, status, took);
            rc = -1;
        } else {
            printf("server stop           instance %zu: %.2f s after SIGTERM (%d members in over all)\n", k + 1, took,
                   members);
        }
    }
    return rc;
}

// CPU seconds (user and system) a process has used so far.
static double s_CpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = text.rfind(')');   // the command may hold spaces
    unsigned long long utime = 0, stime = 0;
    if (at == std::string::npos ||
        sscanf(text.c_str() + at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The machine's load average over the last minute.
static double s_Load(void)
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

static long s_StatusKb(pid_t pid, const char *field)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t n = strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0)
            return atol(line.c_str() + n);
    return 0;
}

static int s_OpenFiles(pid_t pid)
{
    std::error_code ec;
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        n++;
    return n;
}

// A port nobody listens on now (the kernel's pick, let go again at once).
static int s_FreePort(void)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, (sockaddr *)&a, sizeof a) == 0 && getsockname(s, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

static bool s_Accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = s >= 0 && connect(s, (sockaddr *)&a, sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// In a forked child: standard output and error appended to logFile.
static void s_OutputTo(const std::string &logFile)
{
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0)
        dup2(log, 1), dup2(log, 2);
}

// In a forked child: becomes the program args[0] with its arguments, or ends with 127.
[[noreturn]] static void s_Exec(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs a program to its end with text on its standard input; its exit status, or -1.
static int s_Run(const std::vector<std::string> &args, const std::string &input, const std::string &logFile)
{
    int p[2];
    if (pipe(p) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[0], 0);
        close(p[0]), close(p[1]);
        s_OutputTo(logFile);
        s_Exec(args);
    }
    close(p[0]);
    signal(SIGPIPE, SIG_IGN);
    s_WriteAll(p[1], input.data(), input.size());
    close(p[1]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static pid_t s_Spawn(const std::vector<std::string> &args, const std::string &logFile)
{
    pid_t pid = fork();
    if (pid == 0) {
        s_OutputTo(logFile);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        s_Exec(args);
    }
    return pid;
}

// The world the server reads: the generated one, but for a service list naming ports of its own,
// so that the run stands beside other servers on this machine.
static bool s_BenchWorld(const std::string &world, const std::string &folder, int appPort, int updtPort)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto &e : fs::directory_iterator(world, ec))
        if (e.path().filename() != "ServiceCash.cfg")
            fs::create_symlink(e.path(), fs::path(folder) / e.path().filename(), ec);
    std::ofstream(folder + "/ServiceCash.cfg", std::ios::binary)
        << "# name,host,port,flag\r\nAppServer,127.0.0.1," << appPort << ",0\r\nUpdtServer,127.0.0.1," << updtPort
        << ",0\r\n";
    return fs::exists(folder + "/ServiceCash.cfg");
}

typedef struct {
    std::string server, peers, world, scratch, cache;
    int bots = 1000, room = 20, seconds = 20, lines = -1;
    bool keep = false, copies = false;
    std::vector<std::string> cost;   // --hash-passes/--hash-memory for yaroserver, as given
    std::string workers;             // --password-workers for yaroserver, as given
    std::string db;                  // --db: a shared database the instances serve
    int instances = 1;
    int perWorker = BENCH_PER_WORKER;
    int againstOne = 0;              // --against-one: bots of a first run on one instance over SQLite
} sbOptions_t;

// `yaroserver member add` reads the passwords from the terminal only: each runs on a terminal of
// its own (a pseudo-terminal) and has its prompts answered, the security password where the prompt
// names it, else the login password. 0, or -1 with the first failure printed.
static int s_AddMember(const sbOptions_t &o, const std::string &data, const std::string &world, int bot,
                       std::string *output)
{
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::vector<std::string> args = {o.server, "member", "add", s_Login(bot), "--data", data, "--world", world};
        args.insert(args.end(), o.cost.begin(), o.cost.end());
        if (!o.db.empty())
            args.insert(args.end(), {"--db", o.db});
        s_Exec(args);
    }
    std::string pending;
    char buf[512];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;   // the terminal closes when the program ends
        pending.append(buf, (size_t)n);
        output->append(buf, (size_t)n);
        size_t end = pending.find_last_not_of(" ");
        if (end != std::string::npos && pending[end] == ':') {
            // The program turns the echo off (flushing what was typed before) after its prompt:
            // the answer goes once that is done, else it is thrown away.
            termios t{};
            for (int wait = 0; wait < 2000 && tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO); wait++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bool security = pending.find("ecurity") != std::string::npos;
            std::string answer = (security ? BENCH_SECURITY_PREFIX : BENCH_PASSWORD_PREFIX) + std::to_string(bot) + "\n";
            s_WriteAll(master, answer.data(), answer.size());
            pending.clear();
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// bot1 ... as copies of bot0's member and personality rows, with ids after its own, in one
// transaction through psql. 0 or -1.
static int s_CopyMembers(const sbOptions_t &o, const std::string &data, const std::string &log)
{
    std::string n = std::to_string(o.bots - 1);
    if (o.db.empty()) {
        std::string sqlite =
            "BEGIN;"
            "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " + n + ")"
            " INSERT INTO members (id, login, email, pass_hash, sec_hash, leasing, demo)"
            " SELECT m.id + x, 'bot' || x, 'bot' || x || '@localhost', m.pass_hash, m.sec_hash, m.leasing, m.demo"
            " FROM members m CROSS JOIN g WHERE m.login = 'bot0';"
            "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < " + n + ")"
            " INSERT INTO personalities (id, member, profile, avatar, name, name_key, description)"
            " SELECT p.id + x, p.member + x, p.profile, p.avatar, 'bot' || x, 'bot' || x, p.description"
            " FROM personalities p CROSS JOIN g WHERE p.name_key = 'bot0';"
            "COMMIT;";
        return s_Run({"/usr/bin/sqlite3", "-bail", data + "/yaroserver.db", sqlite}, "", log) == 0 ? 0 : -1;
    }
    std::string sql =
        "BEGIN;"
        "INSERT INTO members (id, login, email, pass_hash, sec_hash, leasing, demo)"
        " SELECT m.id + g, 'bot' || g, 'bot' || g || '@localhost', m.pass_hash, m.sec_hash, m.leasing, m.demo"
        " FROM members m CROSS JOIN generate_series(1, " + n + ") g WHERE m.login = 'bot0';"
        "INSERT INTO personalities (id, member, profile, avatar, name, name_key, description)"
        " SELECT p.id + g, p.member + g, p.profile, p.avatar, 'bot' || g, 'bot' || g, p.description"
        " FROM personalities p CROSS JOIN generate_series(1, " + n + ") g WHERE p.name_key = 'bot0';"
        "COMMIT;";
    return s_Run({"/usr/bin/psql", "-v", "ON_ERROR_STOP=1", "-q", "-d", o.db, "-c", sql}, "", log) == 0 ? 0 : -1;
}

static int s_AddMembers(const sbOptions_t &o, const std::string &data, const std::string &world, const std::string &log)
{
    if (o.copies) {
        sbOptions_t one = o;
        one.bots = 1;
        one.copies = false;
        if (s_AddMembers(one, data, world, log) != 0 || (o.bots > 1 && s_CopyMembers(o, data, log) != 0)) {
            fprintf(stderr, "server_bench: the copies of bot0 were not made (see %s)\n", log.c_str());
            return -1;
        }
        return 0;
    }
    std::atomic<int> next{0}, failed{-1};
    std::mutex outLock;
    std::string firstOutput;
    std::vector<std::thread> adders;
    for (int t = 0; t < BENCH_ADDERS; t++)
        adders.emplace_back([&] {
            for (int bot = next++; bot < o.bots && failed.load() < 0; bot = next++) {
                std::string out;
                if (s_AddMember(o, data, world, bot, &out) != 0) {
                    int none = -1;
                    if (failed.compare_exchange_strong(none, bot)) {
                        std::lock_guard<std::mutex> g(outLock);
                        firstOutput = out;
                    }
                }
            }
        });
    for (std::thread &t : adders)
        t.join();
    if (failed.load() >= 0) {
        fprintf(stderr, "server_bench: yaroserver member add %s failed:\n%s\n", s_Login(failed.load()).c_str(),
                firstOutput.c_str());
        std::ofstream(log, std::ios::app) << firstOutput;
        return -1;
    }
    return 0;
}

// Starts the server with `bots` members; its pid and App Server port, or -1. Over a shared
// database, every instance's pid and App port (the first one's is the answer) in the lists.
static pid_t s_StartServer(const sbOptions_t &o, int *appPort, std::vector<pid_t> *others, std::vector<int> *appPorts)
{
    std::string log = o.scratch + "/server.out";
    if (!o.peers.empty()) {
        // The loopback test servers read their members from a fixture.
        std::ofstream f(o.scratch + "/bench.fixture");
        for (int i = 0; i < o.bots; i++)
            f << "member " << s_Login(i) << " " BENCH_PASSWORD_PREFIX << i << " " BENCH_SECURITY_PREFIX << i << " "
              << 100000 + i << " 0 " << s_Login(i) << "@example.org\npersonality " << s_Login(i) << " " << 500000 + i
              << " 1 1 Bot" << i << "\n";
        f.close();
        pid_t pid = s_Spawn({o.peers, "--world", o.scratch + "/bench.fixture", "--any-ports", "--hours", "1"}, log);
        for (int t = 0; t < 600 && pid > 0; t++) {
            std::ifstream in(log);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("App Server", 0) == 0 && line.find(':') != std::string::npos) {
                    *appPort = atoi(line.c_str() + line.rfind(':') + 1);
                    others->push_back(pid);
                    appPorts->push_back(*appPort);
                    return pid;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    int app = s_FreePort(), updt = s_FreePort();
    std::string world = o.scratch + "/world", data = o.scratch + "/data";
    if (!app || !updt || app == updt || !s_BenchWorld(o.world, world, app, updt)) {
        fprintf(stderr, "server_bench: no world for the server in %s\n", world.c_str());
        return -1;
    }
    // The members, as an administrator adds them (two password hashes each, so slow at thousands):
    // made once into the cache folder for this count, copied into the scratch data folder each run.
    std::string costName;
    for (size_t i = 1; i < o.cost.size(); i += 2)
        costName += "-" + o.cost[i];
    // (A shared database is not a folder to copy: its members are made each run.)
    std::string cached = o.cache.empty() || !o.db.empty() ? "" : o.cache + "/members-" + std::to_string(o.bots) + costName;
    std::error_code ec;
    if (!cached.empty() && fs::exists(cached + "/.complete")) {
        fs::copy(cached, data, fs::copy_options::recursive, ec);
        fs::remove(data + "/.complete", ec);
        if (ec) {
            fprintf(stderr, "server_bench: cannot copy %s: %s\n", cached.c_str(), ec.message().c_str());
            return -1;
        }
        printf("members               %d, from %s\n", o.bots, cached.c_str());
    } else {
        std::vector<std::string> init = {o.server, "init", "--data", data, "--world", world};
        if (!o.db.empty())
            init.insert(init.end(), {"--db", o.db});
        if (s_Run(init, "", log) != 0) {
            fprintf(stderr, "server_bench: yaroserver init failed (see %s)\n", log.c_str());
            return -1;
        }
        auto t0 = std::chrono::steady_clock::now();
        if (s_AddMembers(o, data, world, log) != 0)
            return -1;
        double seeded = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (o.copies)
            printf("members added         %d in %.1f s (bot0 by yaroserver member add, the others its copies)\n",
                   o.bots, seeded);
        else
            printf("members added         %d in %.1f s (yaroserver member add, %d at a time)\n", o.bots, seeded,
                   BENCH_ADDERS);
        if (!cached.empty()) {
            fs::remove_all(cached, ec);
            fs::create_directories(o.cache, ec);
            fs::copy(data, cached, fs::copy_options::recursive, ec);
            if (!ec)
                std::ofstream(cached + "/.complete") << o.bots << "\n";
        }
    }
    // The first instance on the world's ports, the others on ports of their own.
    for (int k = 0; k < o.instances; k++) {
        int appK = k == 0 ? app : s_FreePort(), updtK = k == 0 ? updt : s_FreePort();
        std::string logK = k == 0 ? log : o.scratch + "/server" + std::to_string(k) + ".out";
        std::vector<std::string> serve = {o.server, "--bind", "127.0.0.1", "--data", data, "--world", world,
                                          "--chat-port", "0", "--app-port", std::to_string(appK),
                                          "--updt-port", std::to_string(updtK)};
        if (!o.workers.empty())
            serve.insert(serve.end(), {"--password-workers", o.workers});
        if (!o.db.empty())
            serve.insert(serve.end(), {"--db", o.db});
        pid_t pid = s_Spawn(serve, logK);
        bool up = false;
        for (int t = 0; t < 600 && pid > 0 && !up; t++) {
            up = s_Accepts(appK);
            int status;
            if (!up && waitpid(pid, &status, WNOHANG) == pid)
                break;
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!up) {
            fprintf(stderr, "server_bench: yaroserver did not listen on %d (see %s)\n", appK, logK.c_str());
            return -1;
        }
        others->push_back(pid);
        appPorts->push_back(appK);
    }
    *appPort = app;
    return others->front();
}

static double s_Percentile(const std::vector<uint64_t> &hist, uint64_t total, double q)
{
    uint64_t want = (uint64_t)((double)total * q), seen = 0;
    for (size_t i = 0; i < hist.size(); i++) {
        seen += hist[i];
        if (seen > want)
            return (double)((i + 1) * BENCH_HIST_US) / 1000.0;
    }
    return 0;
}

static void s_Usage(void)
{
    fprintf(stderr, "usage: server_bench [--bots N] [--room R] [--seconds S] [--lines L] [--server PATH] "
                    "[--world DIR] [--members DIR] [--peers PATH] [--hash-passes N] [--hash-memory MIB] "
                    "[--password-workers N] [--db LOCATION] [--instances K] [--copies] [--keep] [--per-worker N] "
                    "[--against-one N]\n");
}

// What one run measured, for the table of --against-one.
typedef struct {
    int servers = 0;
    bool shared = false;
    int bots = 0, workers = 0, joined = 0, held = 0;
    double loadFrom = 0, loadTo = 0, logins = 0;
    double lines = 0, lineP50 = 0, lineP99 = 0;
    uint64_t sent = 0, got = 0;
    double msgP50 = 0, msgP99 = 0;
    double takenLineP99 = 0, takenMsgP99 = 0;   // as the bots' threads took them
    std::string serverCpu;   // each instance's share of a core in the chat
    double botCpu = 0;       // the bots' worker processes together, in cores
} sbSummary_t;

// One run: the servers, the members, the bots, the chat and the stop. 0 when members were seated
// and every server stopped cleanly.
static int s_RunOnce(sbOptions_t o, sbSummary_t *res)
{
    char scratch[] = "/tmp/server_bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        perror("server_bench: mkdtemp");
        return 1;
    }
    o.scratch = scratch;
    signal(SIGPIPE, SIG_IGN);
    int appPort = 0;
    std::vector<pid_t> servers;
    std::vector<int> appPorts;
    pid_t server = s_StartServer(o, &appPort, &servers, &appPorts);
    int rc = 1;
    std::vector<pid_t> workers;
    std::vector<int> toW, fromW;
    if (server > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        long idleKb = 0;
        int idleFiles = 0;
        for (pid_t p : servers)
            idleKb += s_StatusKb(p, "VmRSS:"), idleFiles += s_OpenFiles(p);
        int nWorkers = (o.bots + o.perWorker - 1) / o.perWorker;
        for (int w = 0; w < nWorkers; w++) {
            int first = w * o.perWorker, count = std::min(o.perWorker, o.bots - first);
            int down[2], up[2];
            if (pipe(down) != 0 || pipe(up) != 0)
                break;
            pid_t pid = fork();
            if (pid == 0) {
                close(down[1]), close(up[0]);
                _exit(s_Worker(first, count, o.perWorker, o.bots, o.room, "127.0.0.1", appPorts[(size_t)w % appPorts.size()], down[0], up[1],
                               o.scratch + "/worker" + std::to_string(w) + ".log"));
            }
            close(down[0]), close(up[1]);
            workers.push_back(pid);
            toW.push_back(down[1]);
            fromW.push_back(up[0]);
        }
        // Log in and join, every worker at once.
        sbCommand_t cmd{};
        cmd.command = 'L';
        for (int fd : toW)
            s_WriteAll(fd, &cmd, sizeof cmd);
        sbReport_t sum{};
        uint64_t loginStart = UINT64_MAX, loginEnd = 0;
        int firstFailure = 0, failureResult = 0;
        bool ok = true;
        for (int fd : fromW) {
            sbReport_t r;
            if (!s_ReadAll(fd, &r, sizeof r)) {
                ok = false;
                continue;
            }
            sum.joined += r.joined, sum.failed += r.failed, sum.loggedIn += r.loggedIn, sum.loginSumNs += r.loginSumNs;
            if (r.loginStartNs)
                loginStart = std::min(loginStart, r.loginStartNs);
            loginEnd = std::max(loginEnd, r.loginEndNs);
            if (!firstFailure && r.firstFailure)
                firstFailure = r.firstFailure, failureResult = r.failureResult;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        long heldKb = 0;
        int heldFiles = 0;
        for (pid_t p : servers)
            heldKb += s_StatusKb(p, "VmRSS:"), heldFiles += s_OpenFiles(p);
        double loginSeconds = loginEnd > loginStart ? (double)(loginEnd - loginStart) / 1e9 : 0;
        printf("servers               %d on %s\n", (int)servers.size(), o.db.empty() ? "its own database" : "one shared database");
        printf("bots                  %d in %d worker processes, rooms of %d\n", o.bots, nWorkers, o.room);
        printf("logged in             %d (failed %d", sum.loggedIn, sum.failed);
        if (firstFailure)
            printf("; first at message %d, result %d", firstFailure, failureResult);
        printf(")\n");
        printf("logins a second       %.0f (%d logins in %.2f s; mean connect-to-answer %.1f ms)\n",
               loginSeconds > 0 ? sum.loggedIn / loginSeconds : 0.0, sum.loggedIn, loginSeconds,
               sum.loggedIn ? (double)sum.loginSumNs / sum.loggedIn / 1e6 : 0.0);
        printf("members in rooms      %d\n", sum.joined);
        res->servers = (int)servers.size();
        res->shared = !o.db.empty();
        res->bots = o.bots;
        res->workers = nWorkers;
        res->joined = sum.joined;
        res->logins = loginSeconds > 0 ? sum.loggedIn / loginSeconds : 0.0;
        printf("server descriptors    %d idle, %d with the members in\n", idleFiles, heldFiles);
        printf("server memory         %ld kB idle, %ld kB with the members in: %.1f kB a member (two "
               "connections)\n",
               idleKb, heldKb, sum.joined ? (double)(heldKb - idleKb) / sum.joined : 0.0);

        // Chat: every member in a room says its share of the lines.
        int joinedBots = std::max(1, sum.joined);
        uint64_t interval = (uint64_t)(1e9 * joinedBots / std::max(1, o.lines));
        std::vector<double> cpuFrom;
        for (pid_t p : servers)
            cpuFrom.push_back(s_CpuSeconds(p));
        double botCpuFrom = 0;
        for (pid_t p : workers)
            botCpuFrom += s_CpuSeconds(p);
        double loadFrom = s_Load();
        cmd.command = 'C';
        cmd.from = s_NowNs() + 200000000ull;
        cmd.to = cmd.from + (uint64_t)o.seconds * 1000000000ull;
        cmd.intervalNs = std::max<uint64_t>(interval, 1000000);
        for (int fd : toW)
            s_WriteAll(fd, &cmd, sizeof cmd);
        // Lines and messages at their arrival; the same as the bots took them.
        std::vector<uint64_t> hists[4];
        for (std::vector<uint64_t> &h : hists)
            h.assign(BENCH_HIST_BUCKETS, 0);
        std::vector<uint64_t> &hist = hists[0], &msgHist = hists[1], &takenHist = hists[2], &takenMsgHist = hists[3];
        std::vector<uint32_t> part(BENCH_HIST_BUCKETS);
        uint64_t said = 0, delivered = 0, late = 0, sent = 0, got = 0;
        int held = 0;
        long peakKb = 0;
        for (int fd : fromW) {
            sbReport_t r;
            if (!s_ReadAll(fd, &r, sizeof r)) {
                ok = false;
                continue;
            }
            for (std::vector<uint64_t> &h : hists) {
                if (!s_ReadAll(fd, part.data(), part.size() * sizeof(uint32_t))) {
                    ok = false;
                    break;
                }
                for (size_t i = 0; i < part.size(); i++)
                    h[i] += part[i];
            }
            said += r.said, delivered += r.delivered, late += r.late, held += r.held, sent += r.sent, got += r.got;
        }
        for (pid_t p : servers)
            peakKb += s_StatusKb(p, "VmHWM:");
        double secs = (double)(cmd.to - cmd.from) / 1e9;
        printf("load average          %.0f at the chat's start, %.0f at its end\n", loadFrom, s_Load());
        res->loadFrom = loadFrom;
        res->loadTo = s_Load();
        printf("server CPU in chat   ");
        for (size_t k = 0; k < servers.size(); k++) {
            char share[32];
            snprintf(share, sizeof share, "%s%.0f", k ? " / " : "", 100 * (s_CpuSeconds(servers[k]) - cpuFrom[k]) / (secs + 1.7));
            res->serverCpu += share;
            printf(" %s %%", share + (k ? 3 : 0));
        }
        printf(" of a core (each instance, chat and the drain after it)\n");
        double botCpu = 0;
        for (pid_t p : workers)
            botCpu += s_CpuSeconds(p);
        res->botCpu = (botCpu - botCpuFrom) / (secs + 1.5);
        printf("bots' CPU in chat     %.2f cores (%d worker processes together)\n", res->botCpu, nWorkers);
        printf("chat                  %d s, one line every %.2f s from each member\n", o.seconds,
               (double)cmd.intervalNs / 1e9);
        printf("lines said a second   %.0f\n", said / secs);
        printf("lines delivered a s   %.0f (%" PRIu64 " deliveries, the speaker's own copy included)\n",
               delivered / secs, delivered);
        printf("delivery latency      p50 %.2f ms, p99 %.2f ms (%" PRIu64 " beyond %d ms)\n",
               s_Percentile(hist, delivered, 0.50), s_Percentile(hist, delivered, 0.99), late,
               BENCH_HIST_BUCKETS * BENCH_HIST_US / 1000);
        printf("messages              %" PRIu64 " sent, %" PRIu64 " delivered (%s)\n", sent, got,
               servers.size() > 1 ? "to a bot at the next instance" : "within the one server");
        printf("message latency       p50 %.2f ms, p99 %.2f ms\n", s_Percentile(msgHist, got, 0.50),
               s_Percentile(msgHist, got, 0.99));
        printf("as the bots took them lines p50 %.2f ms, p99 %.2f ms; messages p50 %.2f ms, p99 %.2f ms "
               "(their own wait for a core included)\n",
               s_Percentile(takenHist, delivered, 0.50), s_Percentile(takenHist, delivered, 0.99),
               s_Percentile(takenMsgHist, got, 0.50), s_Percentile(takenMsgHist, got, 0.99));
        printf("members held          %d after the chat (%d connections)\n", held, 2 * held);
        printf("server peak memory    %ld kB\n", peakKb);
        res->lines = delivered / secs;
        res->lineP50 = s_Percentile(hist, delivered, 0.50), res->lineP99 = s_Percentile(hist, delivered, 0.99);
        res->sent = sent, res->got = got;
        res->msgP50 = s_Percentile(msgHist, got, 0.50), res->msgP99 = s_Percentile(msgHist, got, 0.99);
        res->takenLineP99 = s_Percentile(takenHist, delivered, 0.99);
        res->takenMsgP99 = s_Percentile(takenMsgHist, got, 0.99);
        res->held = held;
        rc = ok && sum.joined > 0 ? 0 : 1;
        // Every server stops with its members still in: what a stop costs.
        if (s_StopServers(servers, held) != 0)
            rc = 1;
        servers.clear();
        server = -1;
        cmd.command = 'Q';
        for (int fd : toW)
            s_WriteAll(fd, &cmd, sizeof cmd);
    }
    for (size_t w = 0; w < workers.size(); w++) {
        close(toW[w]);
        close(fromW[w]);
        int status;
        waitpid(workers[w], &status, 0);
    }
    for (pid_t other : servers)
        if (other != server)
            kill(other, SIGTERM);
    for (pid_t other : servers)
        if (other != server) {
            int status;
            waitpid(other, &status, 0);
        }
    if (server > 0) {
        kill(server, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int t = 0; t < 100 && (ended = waitpid(server, &status, WNOHANG)) == 0; t++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ended == 0) {
            printf("server stop           no end within 10 s of SIGTERM: killed\n");
            kill(server, SIGKILL);
            waitpid(server, &status, 0);
        } else if (WIFSIGNALED(status)) {
            printf("server stop           ended by signal %d after SIGTERM\n", WTERMSIG(status));
            rc = 1;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            printf("server stop           exit status %d\n", WEXITSTATUS(status));
        }
    }
    std::error_code ec;
    if (o.keep || rc != 0)
        printf("scratch folder        %s\n", o.scratch.c_str());
    else
        fs::remove_all(o.scratch, ec);
    return rc;
}

int main(int argc, char **argv)
{
    // Each line as it comes: a run takes minutes, and its progress is read while it goes.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    sbOptions_t o;
#ifdef YARO_SERVER_PATH
    o.server = YARO_SERVER_PATH;
#endif
#ifdef YARO_WORLD_DIR
    o.world = YARO_WORLD_DIR;
#endif
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--keep") {
            o.keep = true;
        } else if (a == "--copies") {
            o.copies = true;
        } else if (v && a == "--bots") {
            o.bots = atoi(v), i++;
        } else if (v && a == "--room") {
            o.room = atoi(v), i++;
        } else if (v && a == "--seconds") {
            o.seconds = atoi(v), i++;
        } else if (v && a == "--lines") {
            o.lines = atoi(v), i++;
        } else if (v && a == "--server") {
            o.server = v, i++;
        } else if (v && a == "--world") {
            o.world = v, i++;
        } else if (v && a == "--members") {
            o.cache = v, i++;
        } else if (v && a == "--peers") {
            o.peers = v, i++;
        } else if (v && (a == "--hash-passes" || a == "--hash-memory")) {
            o.cost.insert(o.cost.end(), {a, v}), i++;
        } else if (v && a == "--password-workers") {
            o.workers = v, i++;
        } else if (v && a == "--db") {
            o.db = v, i++;
        } else if (v && a == "--instances") {
            o.instances = atoi(v), i++;
        } else if (v && a == "--per-worker") {
            o.perWorker = atoi(v), i++;
        } else if (v && a == "--against-one") {
            o.againstOne = atoi(v), i++;
        } else {
            return s_Usage(), 2;
        }
    }
    if (o.bots < 1 || o.room < 1 || o.seconds < 1 || (o.peers.empty() && (o.server.empty() || o.world.empty())) ||
        o.instances < 1 || (o.instances > 1 && o.db.empty()) || (!o.peers.empty() && !o.db.empty()) ||
        (o.copies && !o.db.empty() && o.db.rfind("postgres", 0) != 0) || o.perWorker < 1 ||
        o.perWorker > BENCH_PER_WORKER_MAX || o.againstOne < 0 || (o.againstOne > 0 && !o.peers.empty())) {
        s_Usage();
        return 2;
    }
    if (o.lines < 0)
        o.lines = std::max(1, o.bots / 2);
    s_copies = o.copies;
    // Each member holds two sockets on the server; the machine's cap on a process's descriptors
    // bounds the members one server process can hold: the run raises its own limit, the hard one
    // too where it may (root, or CAP_SYS_RESOURCE), and the server and workers inherit it.
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    rlim_t want = (rlim_t)o.bots * 2 + 4096;
    if (nofile.rlim_max < want) {
        rlimit raised = {want, want};
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0)
            printf("descriptors: the hard limit %llu stays (raising it to %llu needs CAP_SYS_RESOURCE)\n",
                   (unsigned long long)nofile.rlim_max, (unsigned long long)want);
        getrlimit(RLIMIT_NOFILE, &nofile);
    }
    nofile.rlim_cur = nofile.rlim_max;
    setrlimit(RLIMIT_NOFILE, &nofile);
    printf("descriptors a process may hold: %llu (a member takes two on the server)\n",
           (unsigned long long)nofile.rlim_cur);

    sbSummary_t one, many;
    int rc = 0;
    if (o.againstOne > 0) {
        // The same work for each member, on one instance over its own file: rooms, seconds and
        // each member's rate of lines and messages as in the run asked for.
        sbOptions_t single = o;
        single.db.clear();
        single.instances = 1;
        single.bots = o.againstOne;
        single.lines = std::max(1, (int)std::llround((double)o.lines * single.bots / o.bots));
        printf("==== one instance on its own SQLite file, %d bots ====\n", single.bots);
        rc |= s_RunOnce(single, &one);
        printf("==== %d instance%s on %s, %d bots ====\n", o.instances, o.instances > 1 ? "s" : "",
               o.db.empty() ? "its own SQLite file" : "one shared database", o.bots);
    }
    rc |= s_RunOnce(o, &many);
    if (o.againstOne > 0) {
        printf("\n| run | members in rooms (held after) | bots (workers) | load at chat start / end | logins a s "
               "| lines a s, p50 / p99 | messages delivered of sent, p50 / p99 | p99 as the bots took them, lines / "
               "messages | server CPU %% of a core | bots' CPU |\n|---|---|---|---|---|---|---|---|---|---|\n");
        for (const sbSummary_t *r : {&one, &many})
            printf("| %d instance%s, %s | %d (%d) | %d (%d) | %.0f / %.0f | %.0f | %.0f, %.2f / %.2f ms | %" PRIu64
                   " of %" PRIu64 " (%s), %.2f / %.2f ms | %.2f / %.2f ms | %s | %.2f cores |\n",
                   r->servers, r->servers > 1 ? "s" : "", r->shared ? "shared database" : "SQLite", r->joined,
                   r->held, r->bots, r->workers, r->loadFrom, r->loadTo, r->logins, r->lines, r->lineP50,
                   r->lineP99, r->got, r->sent, r->servers > 1 ? "across" : "within", r->msgP50, r->msgP99,
                   r->takenLineP99, r->takenMsgP99, r->serverCpu.c_str(), r->botCpu);
    }
    return rc;
}
