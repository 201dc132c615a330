// This process's registration among the instances of a shared database, and rooms to instances.
#include "server/svinstance.h"

#include "runtime/ylog.h"

svInstance_t svInstanceSelf;
static int64_t s_nextBeat;
static std::vector<svInstance_t> s_live;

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

void svInstanceTick(svStore_t *st, int64_t now)
{
    if (!svInstanceSelf.id || now < s_nextBeat)
        return;
    s_nextBeat = now + SV_INSTANCE_BEAT;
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
