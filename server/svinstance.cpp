// This process's registration among the instances of a shared database, and rooms to instances.
#include "server/svinstance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/plclock.h"
#include "runtime/ylog.h"

svInstance_t svInstanceSelf;
static int64_t s_nextBeat;
static std::vector<svInstance_t> s_live;

// The beat thread and what it tells the loop. It beats over a connection of its own, so that a
// loop busy for longer than the expiry (a rush of logins) does not let the others take this
// live instance for dead and drop its members and rooms.
static std::thread s_beater;
static svStore_t *s_beatStore;
static std::mutex s_beatMutex;
static std::condition_variable s_beatWake;
static bool s_beatStop;
static std::atomic<uint32_t> s_beatId;      // the row it beats
static std::atomic<int64_t> s_beaten;       // its last beat that landed
static std::atomic<bool> s_beatLost;        // the row was gone: the loop registers again
static std::atomic<int> s_beatExpired;      // silent instances it expired, for the loop's log

static void s_Beater(void)
{
    // Others are expired only once this one has been in touch with the database for a whole
    // expiry: after an outage every instance's beat is late, and the first one back must not
    // take the rest for dead.
    int64_t since = plClockWallSeconds() - SV_INSTANCE_EXPIRY;
    // A beat that failed is tried again each second, so that the database back finds this one
    // live again at once rather than a whole beat later.
    int wait = SV_INSTANCE_BEAT;
    std::unique_lock<std::mutex> lock(s_beatMutex);
    while (!s_beatWake.wait_for(lock, std::chrono::seconds(wait), [] { return s_beatStop; })) {
        lock.unlock();
        int64_t now = plClockWallSeconds();
        int rc = svStoreHeartbeat(s_beatStore, s_beatId.load(), now);
        wait = rc == 0 ? SV_INSTANCE_BEAT : 1;
        if (rc == 0) {
            s_beaten.store(now);
            if (!since)
                since = now;
            int gone = now - since >= SV_INSTANCE_EXPIRY ? svStoreExpireInstances(s_beatStore, now, SV_INSTANCE_EXPIRY) : 0;
            if (gone > 0)
                s_beatExpired += gone;
        } else {
            since = 0;
            if (rc == -2)
                s_beatLost.store(true);
        }
        lock.lock();
    }
}

static void s_BeatStop(void)
{
    if (s_beater.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s_beatMutex);
            s_beatStop = true;
        }
        s_beatWake.notify_all();
        s_beater.join();
    }
    svStoreClose(s_beatStore);
    s_beatStore = nullptr;
}

static void s_ReadLive(svStore_t *st, int64_t now)
{
    std::vector<svInstance_t> live;
    // Kept as it was when the database does not answer: the rooms stay where they are.
    if (svStoreLiveInstances(st, now, SV_INSTANCE_EXPIRY, &live) == 0)
        s_live = live;
}

void svInstanceRead(svStore_t *st, int64_t now)
{
    if (svInstanceSelf.id)
        s_ReadLive(st, now);
}

const std::vector<svInstance_t> &svInstanceLive(void)
{
    return s_live;
}

int svInstanceStart(svStore_t *st, const std::string &address, uint16_t appPort, uint16_t chatPort, uint16_t updtPort,
                    int64_t now, std::string *why)
{
    svInstanceSelf = svInstance_t{0, address, appPort, chatPort, updtPort, 0, 0};
    if (svStoreRegisterInstance(st, &svInstanceSelf, now) != 0) {
        svInstanceSelf.id = 0;
        if (why)
            *why = "cannot register this instance in the database";
        return -1;
    }
    s_nextBeat = now + SV_INSTANCE_BEAT;
    s_ReadLive(st, now);
    ylLogWrite(3, "svInstance: registered as %u (%s, App %u, chat %u, Update %u)", svInstanceSelf.id, address.c_str(),
               appPort, chatPort, updtPort);
    return 0;
}

int svInstanceBeatStart(const char *where, std::string *why)
{
    if (!svInstanceSelf.id || s_beater.joinable()) {
        if (why)
            *why = "the instance is not registered, or beats already";
        return -1;
    }
    s_beatStore = svStoreOpen(where, why);
    if (!s_beatStore)
        return -1;
    s_beatStop = false;
    s_beatId.store(svInstanceSelf.id);
    s_beaten.store(svInstanceSelf.heartbeat);
    s_beatLost.store(false);
    s_beatExpired.store(0);
    s_beater = std::thread(s_Beater);
    return 0;
}

void svInstanceTick(svStore_t *st, int64_t now)
{
    if (!svInstanceSelf.id || now < s_nextBeat)
        return;
    s_nextBeat = now + SV_INSTANCE_BEAT;
    if (s_beater.joinable()) {
        // The thread beats and expires; the loop registers again when the row went (this whole
        // process stalled, or out of reach of the database, for longer than the expiry).
        if (s_beatLost.exchange(false)) {
            ylLogWrite(2, "svInstance: %u was expired; registering again", svInstanceSelf.id);
            if (svStoreRegisterInstance(st, &svInstanceSelf, now) == 0)
                s_beatId.store(svInstanceSelf.id);
        } else {
            svInstanceSelf.heartbeat = s_beaten.load();
        }
        int gone = s_beatExpired.exchange(0);
        if (gone > 0)
            ylLogWrite(2, "svInstance: %d silent instance(s) expired", gone);
        s_ReadLive(st, now);
        return;
    }
    int rc = svStoreHeartbeat(st, svInstanceSelf.id, now);
    if (rc == -2) {
        // Silent too long (a stall, the database out of reach): another instance expired this one.
        ylLogWrite(2, "svInstance: %u was expired; registering again", svInstanceSelf.id);
        svStoreRegisterInstance(st, &svInstanceSelf, now);
    }
    if (rc == 0)
        svInstanceSelf.heartbeat = now;
    int gone = svStoreExpireInstances(st, now, SV_INSTANCE_EXPIRY);
    if (gone > 0)
        ylLogWrite(2, "svInstance: %d silent instance(s) expired", gone);
    s_ReadLive(st, now);
}

void svInstanceStop(svStore_t *st)
{
    s_BeatStop();   // first: a beat after the row went would bring nothing back, but costs a statement
    if (svInstanceSelf.id)
        svStoreUnregisterInstance(st, svInstanceSelf.id);
    svInstanceSelf = svInstance_t{};
    s_live.clear();
}

// 64-bit FNV-1a, then a finaliser so that near keys spread.
static uint64_t s_Hash(const std::string &text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

const svInstance_t *svInstanceForRoom(const std::vector<svInstance_t> &live, const std::string &roomKey)
{
    const svInstance_t *best = nullptr;
    uint64_t bestScore = 0;
    for (const svInstance_t &in : live) {
        // Named by where it is reached, not by its row: a restart keeps its rooms.
        uint64_t score = s_Hash(roomKey + '\n' + in.address + ':' + std::to_string(in.appPort));
        if (!best || score > bestScore) {
            best = &in;
            bestScore = score;
        }
    }
    return best;
}

std::string svInstanceChatAddress(const std::string &room, const std::string &local, int64_t now)
{
    // One silent too long counts as gone at once, as a login's check counts it, not only from
    // this process's next beat.
    std::vector<svInstance_t> live;
    for (const svInstance_t &in : s_live)
        if (in.heartbeat >= now - SV_INSTANCE_EXPIRY || in.id == svInstanceSelf.id)
            live.push_back(in);
    const svInstance_t *host = svInstanceForRoom(live, svStoreKey(room));
    return host ? host->address + ":" + std::to_string(host->chatPort) : local;
}
