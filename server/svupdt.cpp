// The Update Server. A client's site update walks the request sequence once per connection: the
// lots request of an area is answered with the files of the sites published there since the
// client's date, the FindCat menu with the world's. The NamCom request, the last of the walk, is
// held: when a site is published every held connection is closed, the client connects again a
// second later and walks again from its own dates, so a running client takes a new site without
// a restart. A walk that began before a publish is closed at its end likewise.
#include <algorithm>
#include <cstring>

#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "server/svrec.h"
#include "server/svserver.h"
#include "server/svservices.h"

#define S_PACKET 4000
#define S_KIND_PRIMS 1
#define S_KIND_LOTS 4

typedef struct {
    uint32_t walkGen;   // the publish generation when this connection's walk began
    bool holding;       // its NamCom request waits for the next publish
} s_walk_t;

static uint32_t s_generation = 1;
static uint32_t s_nextBlob = 1;
static std::vector<uint32_t> s_holding;   // connection ids

static s_walk_t *s_Walk(svConn_t *c)
{
    s_walk_t *w = (s_walk_t *)svConnData(c);
    if (!w) {
        w = new s_walk_t{s_generation, false};
        svConnSetData(c, w);
    }
    return w;
}

static void s_Closed(svConn_t *c)
{
    s_walk_t *w = (s_walk_t *)svConnData(c);
    if (w && w->holding)
        s_holding.erase(std::remove(s_holding.begin(), s_holding.end(), svConnId(c)), s_holding.end());
    delete w;
    svConnSetData(c, nullptr);
}

static void s_End(svConn_t *c, uint32_t date)
{
    svNetSend(c, 153, svRec(153).set(0, date).data());
}

// A blob in packets of at most 4000 bytes: 150 (with a blob number) or a menu's 155 / 157.
static void s_Packets(svConn_t *c, int msgId, const std::string &bytes)
{
    uint32_t count = bytes.empty() ? 1 : (uint32_t)((bytes.size() + S_PACKET - 1) / S_PACKET);
    uint32_t blobNo = msgId == 150 ? s_nextBlob++ : 0;
    for (uint32_t k = 1; k <= count; k++) {
        size_t from = (size_t)(k - 1) * S_PACKET;
        size_t len = from < bytes.size() ? std::min<size_t>(S_PACKET, bytes.size() - from) : 0;
        svRec r(msgId);
        r.set(0, k).set(1, count);
        if (msgId == 150)
            r.set(2, blobNo);
        r.setr(msgId == 150 ? 3 : 2, (const uint8_t *)bytes.data() + from, len);
        svNetSend(c, msgId, r.data());
    }
}

static void s_Frame(svConn_t *c, int msgId, int, const uint8_t *record, int len)
{
    svRec q(msgId, record, len);
    if (!q.ok())
        return;
    s_walk_t *w = s_Walk(c);
    switch (msgId) {
    case 149: {
        uint32_t kind = q.u(2);
        if (kind == S_KIND_PRIMS)
            w->walkGen = s_generation;
        if (kind != S_KIND_LOTS)
            return s_End(c, 0);
        std::string stream;
        uint32_t date = 0;
        if (svStoreAreaStream(svServer.store, q.u(0) >> 24, q.u(3), &stream, &date) != 0 || stream.empty())
            return s_End(c, 0);
        s_Packets(c, 150, stream);
        return s_End(c, date);
    }
    case 154: {
        std::string menu;
        if (svStoreMenu(svServer.store, "FindCat", &menu) != 1 || menu.size() < 8) {
            // No menu of the world's: an empty one that keeps the version the client has.
            menu.assign(8, '\0');
            ybPutU32((uint8_t *)&menu[0], q.u(0));
        }
        s_Packets(c, 155, menu);
        return s_End(c, 0);
    }
    case 156:
        if (w->walkGen != s_generation)
            return svNetClose(c, "a site was published during its walk");
        if (!w->holding) {
            w->holding = true;
            s_holding.push_back(svConnId(c));
        }
        return;
    default:
        return;
    }
}

void svUpdtPublished(void)
{
    s_generation++;
    std::vector<uint32_t> held;
    held.swap(s_holding);
    for (uint32_t id : held)
        if (svConn_t *c = svConnById(id)) {
            s_Walk(c)->holding = false;
            svNetClose(c, "a site was published: the client walks again");
        }
}

void svUpdtReset(void)
{
    s_holding.clear();
}

// A walk is 514 requests in a row, each sent once the last is answered.
const svService_t svUpdtService = {"Update Server", s_Frame, s_Closed, 1000, 3000};
