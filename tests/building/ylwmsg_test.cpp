// Lease and publish messages: the registry's serials and keys, the relays, the blob packets, the
// URL cut and the senders' failures, with the records read back through the loopback servers'
// record helper (the formats as the App Server reads them).
#include <gtest/gtest.h>

#include "building/leasing/ylmgr.h"
#include "client/view/ycterrain.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "tests/building/ylwtest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/runtime/net/ymtest_support.h"

namespace {

struct Call {
    int32_t serial, a, b;
    std::string text;
    int32_t c, d;
};
std::vector<Call> g_callsA, g_callsB;

void s_CbA(int32_t serial, int32_t a, int32_t b, const char *text, int32_t c, int32_t d)
{
    g_callsA.push_back({serial, a, b, text ? text : "", c, d});
}
void s_CbB(int32_t serial, int32_t a, int32_t b, const char *text, int32_t c, int32_t d)
{
    g_callsB.push_back({serial, a, b, text ? text : "", c, d});
}

class LeaseMsgTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ycTimerInit();   // the wizard's pages wait on timers
        ASSERT_EQ(ypRegisterFormats(), 0);
        ycMsgInitHandlers();
        ylwTestInstall(nullptr, nullptr);
        g_callsA.clear();
        g_callsB.clear();
        ASSERT_EQ(ycLeaseInit(), 0);
    }
    void TearDown() override
    {
        ylwTestRemove();
        ycTimerDestroy();
        MsgLayerTest::TearDown();
    }
    int logCount(const std::string &text) const
    {
        int n = 0;
        std::string l = log();
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            n++;
        return n;
    }
    // Hands a record to the handler that ycLeaseInit entered for its id.
    static void deliver(int msgId, ypRec &r)
    {
        ycMsgHandler_t h = ycMsgGetHandler(msgId);
        ASSERT_NE(h, nullptr) << msgId;
        ypBytes b = r.bytes();
        h(YC_APP_CHANNEL, 0, msgId, b.data(), (int)b.size());
    }
};

TEST_F(LeaseMsgTest, SerialsWrapAfter32000AndEntriesAreToldApartByReplyId)
{
    ASSERT_EQ(ylwRegisterRespCB(YLW_MSG_URL_PUBLISHED, s_CbA), 1);   // stays registered
    for (int want = 2; want <= 31999; want++) {
        int serial = ylwRegisterRespCB(YLW_MSG_BLOB_NO, s_CbB);
        ASSERT_EQ(serial, want);
        ylwUnregisterRespCB(YLW_MSG_BLOB_NO, serial);
    }
    EXPECT_EQ(ylwRegisterRespCB(YLW_MSG_BLOB_NO, s_CbB), 32000);
    EXPECT_EQ(ylwRegisterRespCB(YLW_MSG_BLOB_STORED, s_CbB), 1);   // shares serial 1 with the 129 entry

    EXPECT_EQ(ylwFindRespCB(YLW_MSG_URL_PUBLISHED, 1), s_CbA);
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_BLOB_STORED, 1), s_CbB);
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_SITE_UPDATED, 1), nullptr);

    ypRec published(YLW_MSG_URL_PUBLISHED);
    published.set(0, 1).seti(1, 7).seti(2, 1);
    deliver(YLW_MSG_URL_PUBLISHED, published);
    ASSERT_EQ(g_callsA.size(), 1u);
    EXPECT_EQ(g_callsA[0].a, 7);
    EXPECT_TRUE(g_callsB.empty());

    // Removing one of the pair leaves the other; removing a missing entry changes nothing.
    ylwUnregisterRespCB(YLW_MSG_URL_PUBLISHED, 1);
    ylwUnregisterRespCB(YLW_MSG_URL_PUBLISHED, 1);
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_URL_PUBLISHED, 1), nullptr);
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_BLOB_STORED, 1), s_CbB);
    deliver(YLW_MSG_URL_PUBLISHED, published);   // its entry is gone: dropped
    EXPECT_EQ(g_callsA.size(), 1u);
}

TEST_F(LeaseMsgTest, RegistryExistsOnlyBetweenInitAndShutdown)
{
    int serial = ylwRegisterRespCB(YLW_MSG_BLOB_NO, s_CbA);
    EXPECT_GT(serial, 0);
    EXPECT_EQ(ycLeaseInit(), 0);   // a second init keeps the registry and its entries
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_BLOB_NO, serial), s_CbA);
    ycTerrainSetGravity(0);
    EXPECT_EQ(ycLeaseShutdown(), 0);
    EXPECT_EQ(ylwRegisterRespCB(YLW_MSG_BLOB_NO, s_CbA), -1);
    EXPECT_EQ(ylwFindRespCB(YLW_MSG_BLOB_NO, serial), nullptr);
    // Shutdown switched gravity back on (its end of the logo highlights: see the logo tests).
    EXPECT_EQ(ycTerrainGetGravity(), 1);
}

TEST_F(LeaseMsgTest, RelaysHandTheirFieldsAndOnlyToTheirOwnReplyId)
{
    struct Case {
        int id;
        std::vector<std::pair<int, uint32_t>> fields;   // field number from 0, value
        Call want;
    } cases[] = {
        {129, {{1, 11}, {2, 1}}, {0, 11, 1, "", 0, 0}},
        {135, {{1, 42}, {2, 1}}, {0, 42, 1, "", 0, 0}},
        {137, {{1, 5}, {2, 1}}, {0, 5, 1, "", 0, 0}},
        {139, {{1, 3}, {2, 17}, {4, 8}, {5, 4}}, {0, 3, 17, "png", 8, 4}},
        {141, {{1, 77}}, {0, 77, 0, "", 0, 0}},
    };
    for (Case &c : cases) {
        g_callsA.clear();
        int serial = ylwRegisterRespCB(c.id, s_CbA);
        ASSERT_GT(serial, 0);
        ypRec r(c.id);
        r.set(0, (uint32_t)serial);
        for (auto &f : c.fields)
            r.set(f.first, f.second);
        if (c.id == 139)
            r.sets(3, "png");
        deliver(c.id, r);
        // The same serial under the never-registered ids 131, 133, 144 and 146 reaches nobody.
        for (int other : {131, 133, 144, 146}) {
            ypRec o(other);
            o.set(0, (uint32_t)serial).set(1, 99).set(2, 99).set(3, 99);
            deliver(other, o);
        }
        ASSERT_EQ(g_callsA.size(), 1u) << c.id;
        const Call &got = g_callsA[0];
        EXPECT_EQ(got.serial, serial) << c.id;
        EXPECT_EQ(got.a, c.want.a) << c.id;
        EXPECT_EQ(got.b, c.want.b) << c.id;
        EXPECT_EQ(got.text, c.want.text) << c.id;
        EXPECT_EQ(got.c, c.want.c) << c.id;
        EXPECT_EQ(got.d, c.want.d) << c.id;
        ylwUnregisterRespCB(c.id, serial);   // the relay leaves the entry to its owner
    }
}

TEST_F(LeaseMsgTest, BlobsGoInPacketsOfAtMost4000Bytes)
{
    ycCommState.memberId = 1001, ycCommState.personalityId = 2001;
    struct Case {
        uint32_t length;
        std::vector<uint32_t> packets;
    } cases[] = {{4000, {4000}}, {4001, {4000, 1}}, {8000, {4000, 4000}}, {10, {10}}};
    for (Case &c : cases) {
        ylwTestSent.clear();
        std::vector<uint8_t> blob(c.length);
        for (uint32_t i = 0; i < c.length; i++)
            blob[i] = (uint8_t)(i * 7 + 3);
        EXPECT_EQ(ylwPublishSiteInfo(12, 1, 0x20010040, 0, 0, 9, c.length, "png", blob.data()), 0);
        ASSERT_EQ(ylwTestSent.size(), c.packets.size()) << c.length;
        uint32_t offset = 0;
        for (size_t n = 0; n < c.packets.size(); n++) {
            const ylwSent &s = ylwTestSent[n];
            EXPECT_EQ(s.channel, YC_APP_CHANNEL);
            EXPECT_EQ(s.priority, 1);
            EXPECT_EQ(s.msgId, 134);
            ypRec r(134, s.record);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.u(0), 12u);
            EXPECT_EQ(r.u(1), 1001u);
            EXPECT_EQ(r.u(2), 2001u);
            EXPECT_EQ(r.u(3), 0x20010040u);
            EXPECT_EQ(r.u(4), 1u);
            EXPECT_EQ(r.s(7), "png");
            EXPECT_EQ(r.u(8), 9u);
            EXPECT_EQ(r.u(9), c.length);
            EXPECT_EQ(r.u(10), n + 1);
            EXPECT_EQ(r.u(11), c.packets.size());
            ypBytes data = r.r(12);
            ASSERT_EQ(data.size(), c.packets[n]) << c.length << " packet " << n + 1;
            EXPECT_TRUE(std::equal(data.begin(), data.end(), blob.begin() + offset));
            offset += c.packets[n];
        }
    }
}

TEST_F(LeaseMsgTest, EveryPacketIsSentWhateverEachResultAndTheLastCounts)
{
    std::vector<uint8_t> blob(8001, 1);
    ylwTestFailWith = -3;
    EXPECT_EQ(ylwPublishSiteInfo(1, 0, 5, 0, 0, 0, 8001, nullptr, blob.data()), -3);
    EXPECT_EQ(ylwTestSent.size(), 3u);
    EXPECT_EQ(ypRec(134, ylwTestSent[0].record).s(7), "");   // no extension: an empty text
    // Each failed packet reports the lost server (what the Leasing Manager does with it: see the
    // tract tests).
    EXPECT_EQ(logCount("ERROR: Server Connection lost"), 3);
}

TEST_F(LeaseMsgTest, PublishedUrlsLeaveWithoutTheirQuery)
{
    struct Case {
        const char *url, *sent;
    } cases[] = {
        {"http://site.example/page?user=ann&key=secret", "http://site.example/page"},
        {"http://site.example/a?b?c", "http://site.example/a"},
        {"https://site.example/plain.html", "https://site.example/plain.html"},
        {"?only", ""},
    };
    for (Case &c : cases) {
        ylwTestSent.clear();
        EXPECT_EQ(ylwPublishURL(33, 0, 0x20010040, 1, c.url, "About? us"), 0);
        ASSERT_EQ(ylwTestSent.size(), 1u);
        ypRec r(128, ylwTestSent[0].record);
        EXPECT_EQ(r.s(5), c.sent) << c.url;
        EXPECT_EQ(r.s(6), "About? us");   // the description goes as it is
        EXPECT_EQ(r.u(0), 33u);
        EXPECT_EQ(r.u(1), 0x20010040u);
        EXPECT_EQ(r.u(3), 128u);
        EXPECT_EQ(r.u(4), 1u);
    }
}

TEST_F(LeaseMsgTest, PropertiesOfTheAnonymousAccountAreNotAskedFor)
{
    ylwTestSession(0);
    EXPECT_EQ(ylwRequestProperties(), -56);
    EXPECT_TRUE(ylwTestSent.empty());
    EXPECT_TRUE(logged("The Annonymos account can not lease land"));

    ylwTestSession(1001);
    EXPECT_EQ(ylwRequestProperties(), 0);
    ASSERT_EQ(ylwTestSent.size(), 1u);
    ypRec r(126, ylwTestSent[0].record);
    EXPECT_EQ(r.u(1), 1001u);
    EXPECT_EQ(r.u(2), 2001u);
}

TEST_F(LeaseMsgTest, FailedSendsReportOnlyForTheLeaseRequests)
{
    ylwTestFailWith = -1;
    // Every failure is logged (which of them reach the Leasing Manager: see the tract tests).
    EXPECT_EQ(ylwRequestProperties(), -1);
    EXPECT_EQ(ylwPublishSiteUpdate(4, 9, 1, 2, 3, 4), -1);
    EXPECT_EQ(ylwRequestLogoList(5), -1);
    EXPECT_EQ(ylwRequestBlobNo(6), -1);
    EXPECT_EQ(ylwPublishURL(7, 0, 9, 0, "http://a.example/", ""), -1);
    EXPECT_EQ(logCount("ERROR: Server Connection lost"), 5);
    // The serial travels first, the session's ids after it.
    ypRec logo(138, ylwTestSentOf(138).at(0).record);
    EXPECT_EQ(logo.u(0), 5u);
    EXPECT_EQ(logo.u(1), 1001u);
    ypRec update(136, ylwTestSentOf(136).at(0).record);
    EXPECT_EQ(update.u(3), 9u);
    EXPECT_EQ(update.f(7), 4.0f);
}

// The records the other lease modules fill, read back through the App Server's own field layout.
TEST_F(LeaseMsgTest, RecordsMatchTheRegisteredLayouts)
{
    ylwMsgLeaseReq_t lease = {0, 1001, 2001, 0x20010040, 1, 128, "Home", {0, 0, 0}, 1, 25, 0x1ff};
    ypRec l(113, LeaseBytes((uint8_t *)&lease, (uint8_t *)&lease + sizeof lease));
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.u(3), 0x20010040u);
    EXPECT_EQ(l.s(6), "Home");
    EXPECT_EQ(l.u(11), 25u);
    EXPECT_EQ(l.u(12), 0x1ffu);

    ylwMsgLocated_t located = {1.5, -2.5, 3.25, 7, 0, 99};
    ypRec loc(170, LeaseBytes((uint8_t *)&located, (uint8_t *)&located + sizeof located));
    ASSERT_TRUE(loc.ok());
    EXPECT_EQ(loc.d(1), -2.5);
    EXPECT_EQ(loc.u(3), 7u);
    EXPECT_EQ(loc.u(5), 99u);

    ypRec unit(119);
    unit.set(1, 0x20010140).set(2, 3).sets(5, "Leased by Ann");
    ylwMsgLeasedUnit_t u;
    ASSERT_EQ(unit.bytes().size(), sizeof u);
    memcpy(&u, unit.bytes().data(), sizeof u);
    EXPECT_EQ(u.unit, 0x20010140u);
    EXPECT_EQ(u.value, 3u);
    EXPECT_STREQ(u.text, "Leased by Ann");
}

}   // namespace
