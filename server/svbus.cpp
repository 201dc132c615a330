// Notifications between the instances of a shared database: what one instance sends another (or
// all) as text on the database's channels, and their hand-over to the services on arrival.
#include "server/svbus.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/codecs/plcipher.h"
#include "platform/kernel/plclock.h"
#include "runtime/ylog.h"
#include "server/svinstance.h"
#include "server/svnet.h"
#include "server/svrec.h"
#include "server/svservices.h"

#define S_PAYLOAD_MAX 7999   // the database's bound on a notification

static uint32_t s_listened;   // the instance id whose channel is listened to, 0 when stopped
// Channels are the database's, not a schema's: a name of this data set's own (made once, kept in
// the store) keeps two groups in two schemas of one database apart.
static std::string s_prefix;
static int s_socket = -1;
static svBusStats_t s_stats;
// The newest publish this instance's Update Server was woken for: after a gap in the notifications
// a newer one in the store was missed.
static uint32_t s_lastPublish;
// The relays of this loop turn, sent together by svBusFlush; the store they go through.
typedef struct {
    std::string to, text;
    std::function<void()> absent;
} s_relay_t;
static std::vector<s_relay_t> s_relays;
static svStore_t *s_store;
static uint32_t s_serial;

static std::string s_Channel(uint32_t instance)
{
    return s_prefix + (instance ? "_i" + std::to_string(instance) : "_all");
}

static std::string s_Hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; i++) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

static int s_Nibble(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

static bool s_Unhex(const std::string &text, std::string *out)
{
    if (text.size() % 2)
        return false;
    out->resize(text.size() / 2);
    for (size_t i = 0; i < out->size(); i++) {
        int hi = s_Nibble(text[2 * i]), lo = s_Nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        (*out)[i] = (char)(hi << 4 | lo);
    }
    return true;
}

static void s_Watch(svStore_t *st)
{
    s_socket = svDbSocket(st->db);
    svNetWatch(s_socket);
}

static int s_ListenSelf(svStore_t *st)
{
    if (svDbListen(st->db, s_Channel(svInstanceSelf.id).c_str()) != 0)
        return -1;
    s_listened = svInstanceSelf.id;
    return 0;
}

int svBusStart(svStore_t *st)
{
    memset(&s_stats, 0, sizeof s_stats);
    uint8_t random[8];
    std::string proposed = "yaro_", name;
    if (plRandomBytes(random, sizeof random) != 0)
        return -1;
    for (uint8_t b : random)
        proposed += s_Hex(&b, 1);
    if (!svInstanceSelf.id || svStoreMetaOnce(st, "bus", proposed, &name) != 0)
        return -1;
    s_prefix = name;
    if (svDbListen(st->db, s_Channel(0).c_str()) != 0 || s_ListenSelf(st) != 0) {
        s_listened = 0;
        return -1;
    }
    s_Watch(st);
    s_lastPublish = svStoreLastPublish(st);
    s_store = st;
    return 0;
}

void svBusStop(void)
{
    svBusFlush();
    s_store = nullptr;
    svNetWatch(-1);
    s_listened = 0;
    s_socket = -1;
}

// Each notification's text differs from the others of its transaction (the database delivers one of
// identical ones): the sending instance's id carries a running number after a colon.
static std::string s_Text(svBusKind_t kind, int msgId, int route, const std::string &to, const std::string &sender,
                          const void *record)
{
    uint32_t size = record ? svFormatSize(msgId) : 0;
    return std::string(1, (char)kind) + "\t" + std::to_string(svInstanceSelf.id) + ":" + std::to_string(++s_serial) +
           "\t" + std::to_string(msgId) + "\t" + std::to_string(route) + "\t" + to + "\t" + sender + "\t" +
           s_Hex((const uint8_t *)record, size);
}

void svBusRelay(svStore_t *st, const std::string &to, int msgId, int route, const std::string &sender,
                const void *record, std::function<void()> absent)
{
    if (!s_listened || !s_store) {
        if (absent)
            absent();
        return;
    }
    std::string text = s_Text(SV_BUS_RELAY, msgId, route, to, sender, record);
    if (text.size() > S_PAYLOAD_MAX) {
        // A body kept as a row is kept for one instance: where the member is comes first.
        svOnline_t o;
        if (svStoreOnline(st, to, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &o) != 1 ||
            o.instance == svInstanceSelf.id || svBusSend(st, o.instance, SV_BUS_RELAY, msgId, route, to, sender, record) != 0) {
            if (absent)
                absent();
        }
        return;
    }
    bool first = s_relays.empty();
    s_relays.push_back(s_relay_t{to, std::move(text), std::move(absent)});
    if (first)
        svNetPost([] { svBusFlush(); });
}

void svBusFlush(void)
{
    std::vector<s_relay_t> batch;
    batch.swap(s_relays);
    if (batch.empty() || !s_store)
        return;
    std::vector<std::string> names, texts;
    for (const s_relay_t &r : batch) {
        names.push_back(r.to);
        texts.push_back(r.text);
    }
    std::vector<uint32_t> went;
    if (svStoreNotifyOnline(s_store, names, texts, plClockWallSeconds(), SV_INSTANCE_EXPIRY, svInstanceSelf.id,
                            s_prefix + "_i", &went) != 0)
        went.assign(batch.size(), 0);
    for (size_t k = 0; k < batch.size(); k++) {
        if (went[k])
            s_stats.sent++;
        else if (batch[k].absent)
            batch[k].absent();
    }
}

int svBusSend(svStore_t *st, uint32_t instance, svBusKind_t kind, int msgId, int route, const std::string &to,
              const std::string &sender, const void *record)
{
    if (!s_listened)
        return -1;
    std::string text = s_Text(kind, msgId, route, to, sender, record);
    std::string channel = s_Channel(instance);
    if (text.size() > S_PAYLOAD_MAX) {
        // Too large to travel whole: the body waits in a row the instance it is for takes.
        uint32_t id = 0;
        if (!instance || svStorePutNote(st, instance, text, &id) != 0)
            return -1;
        text = "B\t" + std::to_string(id);
        s_stats.stored++;
    }
    if (svDbNotify(st->db, channel.c_str(), text) != 0)
        return -1;
    s_stats.sent++;
    return 0;
}

void svBusPublished(svStore_t *st)
{
    svUpdtPublished();
    if (!s_listened)
        return;
    s_lastPublish = std::max(s_lastPublish, svStoreLastPublish(st));
    svBusSend(st, 0, SV_BUS_PUBLISHED, 0, 0, "", "", nullptr);
}

// A publish made elsewhere that no notification told of (sent while this instance's connection
// was away): its Update Server's clients walk again all the same.
static void s_PublishedSince(svStore_t *st)
{
    uint32_t last = svStoreLastPublish(st);
    if (last > s_lastPublish) {
        s_lastPublish = last;
        ylLogWrite(2, "svBus: a site was published while the database was away; site updates walk again");
        svUpdtPublished();
    }
}

static std::vector<std::string> s_Fields(const std::string &text)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

static void s_Arrived(svStore_t *st, std::string text)
{
    std::vector<std::string> f = s_Fields(text);
    if (f.size() == 2 && f[0] == "B") {
        uint32_t id = (uint32_t)strtoul(f[1].c_str(), nullptr, 10);
        if (svStoreTakeNote(st, svInstanceSelf.id, id, &text) != 1)
            return;
        f = s_Fields(text);
    }
    // Only instances write here, each what it stamped itself; a body that does not read whole is
    // dropped all the same.
    std::string bytes;
    if (f.size() != 7 || f[0].size() != 1 || !s_Unhex(f[6], &bytes)) {
        ylLogWrite(1, "svBus: a notification that does not read was dropped");
        return;
    }
    int msgId = atoi(f[2].c_str()), route = atoi(f[3].c_str());
    bool hasRecord = !bytes.empty();
    if (hasRecord && (svFormatSize(msgId) == 0 || bytes.size() != svFormatSize(msgId))) {
        ylLogWrite(1, "svBus: a record of id %d of the wrong size was dropped", msgId);
        return;
    }
    s_stats.received++;
    switch (f[0][0]) {
    case SV_BUS_RELAY:
        if (hasRecord)
            svAppDeliver(f[4], msgId, route, f[5], (const uint8_t *)bytes.data());
        break;
    case SV_BUS_EVERYONE:
        if (hasRecord)
            svAppToEveryone(msgId, (const uint8_t *)bytes.data());
        break;
    case SV_BUS_PUBLISHED:
        s_lastPublish = std::max(s_lastPublish, svStoreLastPublish(st));
        svUpdtPublished();
        break;
    case SV_BUS_INSTANCES:
        svInstanceRead(st, plClockWallSeconds());
        break;
    default:
        break;
    }
}

void svBusTick(svStore_t *st)
{
    if (!s_listened)
        return;
    if (svInstanceSelf.id && svInstanceSelf.id != s_listened) {
        // Registered again under a new id (expired while stalled or out of reach, which took its
        // rows away): its channel, its rooms and its members' rows follow, rooms first so that a
        // member seen on line is seen in its room; and the others read the instances again at
        // once, as at a start, so that its rooms come back to it now rather than at their next beat.
        if (s_ListenSelf(st) == 0) {
            ylLogWrite(2, "svBus: registered again as %u; its rooms and members are put back", s_listened);
            svChatShareAgain();
            svAppOnlineAgain();
            svBusSend(st, 0, SV_BUS_INSTANCES, 0, 0, "", "", nullptr);
        }
    }
    std::vector<svDbNote_t> notes;
    int rc = svDbTake(st->db, &notes);
    for (const svDbNote_t &n : notes)
        if (!n.self)
            s_Arrived(st, n.payload);
    // What they brought goes out now, not after the loop's next wait.
    if (!notes.empty())
        svNetFlush();
    if (rc == -2) {
        // Connected again: what was sent meanwhile is lost, so the state is read again.
        ylLogWrite(2, "svBus: connected to the database again; reading the instances again");
        svInstanceRead(st, plClockWallSeconds());
        svAppOnlineAgain();
        s_PublishedSince(st);
        s_Watch(st);
    } else if (svDbSocket(st->db) != s_socket) {
        s_Watch(st);
    }
}

void svBusGetStats(svBusStats_t *out)
{
    *out = s_stats;
}
