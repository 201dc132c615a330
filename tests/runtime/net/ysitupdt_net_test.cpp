// Site update against a scripted loopback Update Server: blob reassembly in any order, the files
// handed to the update-data processor, the timestamps file after a full run, date 0, a missing or
// short timestamps file, processing and rename failures, the menu files (also overrun and damaged
// names), a server that stalls and one that drops the connection, and stop joining the thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/plfile.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ysitupdt.h"
#include "tests/peers/ypservices.h"
#include "tests/peers/ypupdtserver.h"
#include "tests/runtime/net/ymtest_support.h"

// ---- the update-data processor hook: keeps what it was handed ----
namespace {
std::mutex g_yudLock;
std::vector<std::string> g_yudFiles;
std::function<int(size_t n)> g_yudResult;   // by call number; null: success
std::atomic<int> g_yudHold{0};              // while set, a call waits
std::atomic<int> g_yudInside{0};
}   // namespace

static int s_RecordingProcess(FILE *stream)
{
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stream)) > 0)
        bytes.append(buf, n);
    size_t call;
    {
        std::lock_guard<std::mutex> g(g_yudLock);
        call = g_yudFiles.size();
        g_yudFiles.push_back(bytes);
    }
    g_yudInside.store(1);
    while (g_yudHold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_yudInside.store(0);
    return g_yudResult ? g_yudResult(call) : 1;
}

static std::vector<std::string> s_YudFiles(void)
{
    std::lock_guard<std::mutex> g(g_yudLock);
    return g_yudFiles;
}

static ypBytes s_Bytes(const std::string &s)
{
    return ypBytes(s.begin(), s.end());
}

static std::string s_Str(const ypBytes &b)
{
    return std::string(b.begin(), b.end());
}

static std::vector<ypUpdtFrame> operator+(std::vector<ypUpdtFrame> a, const std::vector<ypUpdtFrame> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

static Bytes s_Entry(uint32_t first, int32_t second, const std::string &name)
{
    Rec r;
    r.u32(first).u32((uint32_t)second);
    Bytes n(64, 0);
    memcpy(n.data(), name.data(), std::min<size_t>(name.size(), 64));
    r.raw(n.data(), 64);
    return r.b;
}

// The number of the request for each timestamp entry in a full run: primitives first, then the
// mobiles, the lots and the logos.
static int s_RequestOf(int entry)
{
    if (entry == YSU_STAMP_PRIMS)
        return 0;
    if (entry == YSU_STAMP_MOBILES)
        return 1;
    return entry + 2;
}

class SiteUpdateTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ycMsgRegisterFormats();
        ycMsgInitHandlers();
        g_yudFiles.clear();
        g_yudResult = nullptr;
        ysuSetProcessHook(s_RecordingProcess);
    }
    void TearDown() override
    {
        g_yudHold.store(0);
        ysuStop();
        MsgLayerTest::TearDown();
    }
    // Opens channel 22 to the server as the connection manager does, then starts the site update.
    void connect(ypUpdtServer &srv)
    {
        ypWriteServiceList(dir.file("ServiceCash.cfg"), {{"UpdtServer", srv.port(), 0}});
        ASSERT_EQ(ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT), YM_OK);
        ysuStart();
    }
    ysuInfo_t info()
    {
        ysuInfo_t i;
        ysuGetInfo(&i);
        return i;
    }
    std::vector<uint32_t> stampsFile()
    {
        std::string raw = dir.read("yaroTstamps");
        std::vector<uint32_t> v;
        for (size_t i = 0; i + 4 <= raw.size(); i += 4)
            v.push_back(rd32(raw.data() + i));
        return v;
    }
    int channelType()
    {
        ymChannel_t ch;
        ymGetChannel(YC_UPDT_CHANNEL, &ch);
        return (int)ch.type;
    }
};

// ---- reassembly ----

TEST_F(SiteUpdateTest, BlobsInAnyOrderReachTheProcessorWhole)
{
    // Primitives: a three-packet blob arriving 2, 3, 1, a one-packet blob, an empty one-packet
    // blob (writes nothing) and one more blob arriving 3, 1, 2.
    // Mobiles: two blobs with their packets interleaved, one of them reusing an earlier number.
    ypUpdtServer srv(6, 31, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n == 0)
            return ypUpdtServer::blob(7, s_Bytes("AAAABBBBCC"), 4, {2, 3, 1}) +
                   ypUpdtServer::blob(8, s_Bytes("xyz"), 4000) + ypUpdtServer::blob(9, {}, 4000) +
                   ypUpdtServer::blob(10, s_Bytes("112233"), 2, {3, 1, 2}) +
                   std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(100)};
        if (n == 1) {
            auto a = ypUpdtServer::blob(7, s_Bytes("mmnn"), 2), b = ypUpdtServer::blob(11, s_Bytes("ppqq"), 2);
            return {b[1], a[1], b[0], a[0], ypUpdtServer::endUpdate(200)};
        }
        return {};
    });
    srv.stallAt(3);
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(3)) << log();
    ASSERT_TRUE(ymWaitFor([] { return s_YudFiles().size() == 2; }));
    std::vector<std::string> files = s_YudFiles();
    EXPECT_EQ(files[0], "AAAABBBBCCxyz112233");
    EXPECT_EQ(files[1], "ppqqmmnn");   // blob 11 completed first
    EXPECT_EQ(dir.read("Blobs/updtfile0"), files[0]);
    EXPECT_EQ(dir.read("Blobs/updtfile1"), files[1]);
    EXPECT_TRUE(logged("s_ExtractBlob: extract blob packet... blob 7 packet 3"));

    // The requests in order, with their packed bytes for the first lot.
    std::vector<ypUpdtRequest> req = srv.requests();
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(req[0].msgId, 149);
    EXPECT_EQ(std::vector<uint32_t>({req[0].area, req[0].areaFlag, req[0].kind, req[0].date}),
              std::vector<uint32_t>({0, 0, 1, 0}));
    EXPECT_EQ(std::vector<uint32_t>({req[1].area, req[1].areaFlag, req[1].kind, req[1].date}),
              std::vector<uint32_t>({0, 0, 2, 0}));
    EXPECT_EQ(req[2].wire, ypBytes({0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0}));
    // The thread marks the request as out just after sending it: the server may see it first.
    EXPECT_TRUE(ymWaitFor([this] { return info().state == YSU_STATE_WAITING; }));
    ysuInfo_t i = info();
    EXPECT_EQ(i.kind, YSU_KIND_LOTS);
    EXPECT_EQ(i.index, 0);
    std::vector<uint32_t> st = stampsFile();
    ASSERT_EQ(st.size(), (size_t)YSU_STAMP_COUNT);
    EXPECT_EQ(st[YSU_STAMP_PRIMS], 100u);
    EXPECT_EQ(st[YSU_STAMP_MOBILES], 200u);
    EXPECT_EQ(st[0], 0u);
}

TEST_F(SiteUpdateTest, DamagedAndIncompletePacketsAreNotWritten)
{
    ypUpdtServer srv(6, 32, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n != 0)
            return {};
        auto lost = ypUpdtServer::blob(5, s_Bytes("ffffgggg"), 4);   // packet 2 never comes
        auto dup = ypUpdtServer::blob(6, s_Bytes("hhhhiiii"), 4);    // packet 1 comes twice
        ypUpdtFrame zero = ypUpdtServer::blob(12, s_Bytes("zz"), 1)[0];
        zero.record[0] = 0;   // packet number 0
        ypUpdtFrame beyond = ypUpdtServer::blob(13, s_Bytes("zz"), 1)[0];
        beyond.record[0] = 3;   // packet 3 of 2
        return {lost[0], dup[0], dup[0], zero, beyond, ypUpdtServer::blob(14, s_Bytes("ok"), 1)[0],
                ypUpdtServer::blob(14, s_Bytes("ok"), 1)[1], ypUpdtServer::endUpdate(300)};
    });
    srv.stallAt(2);
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(2)) << log();
    ASSERT_TRUE(ymWaitFor([] { return s_YudFiles().size() == 1; }));
    EXPECT_EQ(s_YudFiles()[0], "ok");
    EXPECT_TRUE(logged("s_ExtractBlob: unable to extract blob packets... blob 6 packet 2"));
    EXPECT_TRUE(logged("ysuDataRespProc: packet 0 of 2 of blob 12 refused"));
    EXPECT_TRUE(logged("ysuDataRespProc: packet 3 of 2 of blob 13 refused"));
}

TEST_F(SiteUpdateTest, ABlobWithMorePacketsThanItsCountIsDropped)
{
    // Blob 20 gets two packets of a count of 3, then one that says 2: three packets for a count
    // of 2 can never make the blob, so all three go. Sent again whole, it completes on its own.
    // Blob 21 still waits for its second packet, as an incomplete blob does for the run.
    ypUpdtServer srv(6, 33, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n != 0)
            return {};
        auto big = ypUpdtServer::blob(20, s_Bytes("aaaabbbbcccc"), 4);
        auto small = ypUpdtServer::blob(20, s_Bytes("xxxxyyyy"), 4);
        auto waiting = ypUpdtServer::blob(21, s_Bytes("ppppqqqq"), 4);
        return {big[0], big[1], small[0], waiting[0], small[0], small[1], ypUpdtServer::endUpdate(400)};
    });
    srv.stallAt(2);
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(2)) << log();
    ASSERT_TRUE(ymWaitFor([] { return s_YudFiles().size() == 1; }));
    EXPECT_EQ(s_YudFiles()[0], "xxxxyyyy");
    EXPECT_TRUE(logged("ysuDataRespProc: blob 20 dropped, 3 packets for a count of 2"));
    ysuStop();
    EXPECT_EQ(info().blobPackets, 1u) << "only blob 21's packet is left";
}

// ---- a whole run ----

TEST_F(SiteUpdateTest, FullRunWritesStampsAndMenusAndEndsTheThread)
{
    // No timestamps file: every request asks for date 0. Each update is answered with a date of
    // 1000 + its request number, except lot 3 (date 0) and lot 4 (processing fails). The slot of
    // update file 6 (lot 2) is taken by a folder, so that file cannot be put in place.
    dir.write("FindCat", "42\n0\n");
    ASSERT_EQ(plDirCreate("Blobs"), 0);
    ASSERT_EQ(plDirCreate("Blobs/updtfile4"), 0);
    dir.write("Blobs/updtfile4/x", "x");
    Bytes findCat = Rec().u32(43).u32(2).b;
    for (auto &e : {s_Entry(1, 10, "Cars"), Rec().u32(2).b, s_Entry(11, 100, "Ford"), s_Entry(12, 101, "Audi"),
                    s_Entry(2, 20, "Art|Deco\r\n"), Rec().u32(0).b})
        findCat.insert(findCat.end(), e.begin(), e.end());
    Bytes namCom = Rec().u32(3).b;
    for (auto &e : {s_Entry(7, -1, "One"), s_Entry(8, 2, std::string(70, 'N')), s_Entry(9, 3, "Three")})
        namCom.insert(namCom.end(), e.begin(), e.end());
    ypUpdtServer srv(6, 33, [&](const ypUpdtRequest &r, int n) -> std::vector<ypUpdtFrame> {
        if (r.msgId == 154)
            return ypUpdtServer::menu(155, findCat, 110, {3, 1, 2}) +
                   std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(77)};
        if (r.msgId == 156)
            return ypUpdtServer::menu(157, namCom, 4000) + std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(78)};
        if (n == s_RequestOf(3))
            return {ypUpdtServer::endUpdate(0)};
        std::string body = "update " + std::to_string(n);
        return ypUpdtServer::blob(1, s_Bytes(body), 4000) +
               std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(1000 + (uint32_t)n)};
    });
    // Update files are numbered in the order of the dated answers: 0 primitives, 1 mobiles, 2 and
    // 3 lots 0 and 1, 4 lot 2 (cannot be placed), none for lot 3, 5 lot 4: the processor's fifth
    // call, which fails.
    g_yudResult = [](size_t call) { return call == 4 ? 0 : 1; };
    connect(srv);
    ASSERT_TRUE(ymWaitFor([this] { return info().threadAlive == 0; }, 60)) << srv.requests().size();
    EXPECT_EQ(info().state, YSU_STATE_STOP);
    EXPECT_EQ(channelType(), YM_CHANNEL_CLOSED);
    ycCommManagerInfo_t mi;
    ycCommGetManagerInfo(&mi);
    EXPECT_EQ(mi.updtWanted, 0);

    // 2 + 256 + 256 update requests, all asking for date 0, then the two menus with version 42.
    std::vector<ypUpdtRequest> req = srv.requests();
    ASSERT_EQ(req.size(), 516u);
    for (int a = 0; a < 256; a++) {
        const ypUpdtRequest &lot = req[s_RequestOf(a)], &logo = req[s_RequestOf(256 + a)];
        ASSERT_EQ(lot.area, (uint32_t)a << 24);
        ASSERT_EQ(lot.kind, 4u);
        ASSERT_EQ(lot.areaFlag, 1u);
        ASSERT_EQ(logo.area, (uint32_t)a << 24);
        ASSERT_EQ(logo.kind, 3u);
    }
    for (int n = 0; n < 514; n++)
        ASSERT_EQ(req[n].date, 0u) << n;
    EXPECT_EQ(req[514].msgId, 154);
    EXPECT_EQ(req[514].version, 42u);
    EXPECT_EQ(req[515].msgId, 156);
    EXPECT_EQ(req[515].wire, ypBytes({42, 0, 0, 0}));

    // The stamps: every entry its answer's date, but lot 2 (not placed), lot 3 (date 0) and
    // lot 4 (processing failed) keep 0, and the menu answers touch nothing.
    std::vector<uint32_t> st = stampsFile();
    ASSERT_EQ(st.size(), (size_t)YSU_STAMP_COUNT);
    for (int e = 0; e < YSU_STAMP_COUNT; e++) {
        uint32_t want = (e == 2 || e == 3 || e == 4) ? 0 : 1000 + (uint32_t)s_RequestOf(e);
        ASSERT_EQ(st[e], want) << e;
    }
    EXPECT_TRUE(logged("ysuEndUpdtProc: Can't rename <Blobs/updtfile> to <Blobs/updtfile4>"));
    EXPECT_TRUE(logged("ysuEndUpdtProc: yudProcess() for \"Blobs/updtfile5\" failed"));
    std::vector<std::string> files = s_YudFiles();
    ASSERT_EQ(files.size(), 512u);
    EXPECT_EQ(files[0], "update 0");
    EXPECT_EQ(files[4], "update " + std::to_string(s_RequestOf(4)));
    EXPECT_EQ(files[511], "update 513");
    EXPECT_EQ(dir.read("Blobs/updtfile"), "");   // the menus did not touch the reassembly file

    EXPECT_EQ(dir.read("FindCat"), "43\n2\n10|1|Cars\n2\n100|11|Ford\n101|12|Audi\n20|2|Art Deco  \n0\n");
    EXPECT_EQ(dir.read("NamCom"), "3\n-1|7|One\n2|8|" + std::string(64, 'N') + "\n3|9|Three\n");
}

// ---- timestamps read back ----

TEST_F(SiteUpdateTest, RequestsCarryTheStoredDatesAndAShortFileKeepsTheRest)
{
    // Two and a half values: entries 0 and 1 are read, the rest stay 0.
    dir.write("yaroTstamps", s_Str(Rec().u32(0x1111).u32(0x2222).b) + "\x33\x33");
    ypUpdtServer srv(6, 34, [](const ypUpdtRequest &, int) -> std::vector<ypUpdtFrame> {
        return {ypUpdtServer::endUpdate(0)};
    });
    srv.stallAt(4);
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(4)) << log();
    std::vector<ypUpdtRequest> req = srv.requests();
    EXPECT_EQ(req[0].date, 0u);
    EXPECT_EQ(req[1].date, 0u);
    EXPECT_EQ(req[2].date, 0x1111u);
    EXPECT_EQ(req[3].date, 0x2222u);
    EXPECT_EQ(req[3].area, 1u << 24);
    EXPECT_TRUE(logged("s_ReadTimestamps: stamp1 = 2222"));
    EXPECT_FALSE(logged("stamp2 ="));
    // Date 0 answers change nothing on disk.
    EXPECT_EQ(dir.read("yaroTstamps").size(), 10u);
    EXPECT_TRUE(s_YudFiles().empty());
}

// ---- menus, driven packet by packet ----

TEST_F(SiteUpdateTest, MenuBlobsOverrunOrShortWriteWhatFits)
{
    auto cat = [](std::vector<Bytes> parts) {
        Bytes b;
        for (auto &p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    struct Case {
        const char *what;
        int msgId;
        Bytes blob;
        const char *file;   // expected text, or null: the old file stays
        bool overrun;
    } cases[] = {
        {"three categories promised, the second's items cut", 155,
         cat({Rec().u32(5).u32(3).b, s_Entry(1, 10, "A"), Rec().u32(1).b, s_Entry(2, 20, "a1"), s_Entry(3, 30, "B"),
              Rec().u32(4).b, s_Entry(4, 40, "b1")}),
         "5\n2\n10|1|A\n1\n20|2|a1\n30|3|B\n1\n40|4|b1\n", true},
        {"category count beyond the blob", 155, cat({Rec().u32(6).u32(0xffffffffu).b, s_Entry(1, 10, "A"), Rec().u32(0).b}),
         "6\n1\n10|1|A\n0\n", true},
        {"item count missing", 155, cat({Rec().u32(6).u32(1).b, s_Entry(1, 10, "A")}), "6\n0\n", true},
        {"too short for its counts", 155, Rec().u32(6).b, nullptr, true},
        {"names promised beyond the blob", 157, cat({Rec().u32(1000).b, s_Entry(1, 2, "x")}), "1\n2|1|x\n", true},
        {"empty NamCom blob", 157, {}, nullptr, true},
        {"exact NamCom", 157, cat({Rec().u32(1).b, s_Entry(4000000000u, -5, "")}), "1\n-5|4000000000|\n", false},
    };
    for (const Case &c : cases) {
        dir.write("FindCat", "old");
        dir.write("NamCom", "old");
        dir.write("ylerror.log", "");
        ylLogReset();
        ASSERT_EQ(ylLogOpen(9, "ylerror.log"), 0);
        // Sent as two packets, the second first.
        std::vector<ypUpdtFrame> packets = ypUpdtServer::menu(c.msgId, c.blob, c.blob.size() > 1 ? c.blob.size() - 1 : 4000, {});
        for (size_t k = packets.size(); k-- > 0;)
            ysuMenuRespProc(YC_UPDT_CHANNEL, 0, c.msgId, packets[k].record.data(), (int)packets[k].record.size());
        const char *name = c.msgId == 155 ? "FindCat" : "NamCom";
        EXPECT_EQ(dir.read(name), c.file ? c.file : "old") << c.what;
        EXPECT_EQ(logged("Data overrun indexing Find Community menu"), c.overrun) << c.what;
    }
    // A packet missing from a menu drops the menu.
    dir.write("NamCom", "old");
    auto p = ypUpdtServer::menu(157, cat({Rec().u32(1).b, s_Entry(1, 1, "x")}), 30);
    ysuMenuRespProc(YC_UPDT_CHANNEL, 0, 157, p[0].record.data(), (int)p[0].record.size());
    ysuMenuRespProc(YC_UPDT_CHANNEL, 0, 157, p[0].record.data(), (int)p[0].record.size());
    ysuMenuRespProc(YC_UPDT_CHANNEL, 0, 157, p[2].record.data(), (int)p[2].record.size());
    EXPECT_TRUE(logged("ysuMenuRespProc: unable to extract raw packets... packet 2"));
    EXPECT_EQ(dir.read("NamCom"), "old");
}

// ---- stalls, drops and stops ----

TEST_F(SiteUpdateTest, StalledServerLeavesConsistentFilesAndStopJoins)
{
    // The mobiles answer stops after one complete blob and one packet of another; the start
    // after the stop gets no answer.
    ypUpdtServer srv(6, 35, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n == 0)
            return ypUpdtServer::blob(1, s_Bytes("prims"), 4000) + std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(50)};
        if (n == 1)
            return {ypUpdtServer::blob(2, s_Bytes("mob"), 4000)[0], ypUpdtServer::blob(3, s_Bytes("ilesX"), 4)[0]};
        // After the restart the server numbers its blobs afresh: blob 3 again, whole this time.
        if (n == 2)
            return ypUpdtServer::blob(3, s_Bytes("PRIMS"), 4) + std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(70)};
        return {};
    });
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(2)) << log();
    ASSERT_TRUE(ymWaitFor([this] { return dir.read("Blobs/updtfile") == "mob"; }));
    // Stop from another thread returns only once the site-update thread has ended.
    ysuStop();
    EXPECT_EQ(info().threadAlive, 0);
    EXPECT_EQ(channelType(), YM_CHANNEL_CLOSED);
    EXPECT_EQ(s_YudFiles(), std::vector<std::string>{"prims"});
    std::vector<uint32_t> st = stampsFile();
    ASSERT_EQ(st.size(), (size_t)YSU_STAMP_COUNT);
    EXPECT_EQ(st[YSU_STAMP_PRIMS], 50u);
    EXPECT_EQ(st[YSU_STAMP_MOBILES], 0u);

    // Started again, it begins with the primitives at their stored date and an empty file; the
    // packet left over from before the stop does not mix with the resent blob.
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(4)) << log();
    EXPECT_EQ(srv.requests()[2].kind, 1u);
    EXPECT_EQ(srv.requests()[2].date, 50u);
    ASSERT_TRUE(ymWaitFor([] { return s_YudFiles().size() == 2; }));
    EXPECT_EQ(s_YudFiles()[1], "PRIMS");
    EXPECT_EQ(stampsFile()[YSU_STAMP_PRIMS], 70u);
    EXPECT_EQ(dir.read("Blobs/updtfile"), "");
}

static int s_LostProc(int, int32_t, int, void *, int)
{
    // What the connection manager does on losing channel 22 while it is wanted.
    ysuStop();
    return 0;
}

TEST_F(SiteUpdateTest, DroppedConnectionEndsTheThreadFromWithin)
{
    // The drop comes at the first lot, after one of its packets.
    ypUpdtServer srv(6, 37, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n < 2)
            return {ypUpdtServer::endUpdate(60 + (uint32_t)n)};
        return ypUpdtServer::blob(4, s_Bytes("lotdata"), 4) + std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(99)};
    });
    srv.dropAt(2, 1);
    ycMsgSetHandler(YM_MSG_LOST, s_LostProc);
    connect(srv);
    ASSERT_TRUE(ymWaitFor([this] { return info().threadAlive == 0; })) << log();
    EXPECT_EQ(info().state, YSU_STATE_STOP);
    EXPECT_EQ(srv.requests().size(), 3u);
    std::vector<uint32_t> st = stampsFile();
    ASSERT_EQ(st.size(), (size_t)YSU_STAMP_COUNT);
    EXPECT_EQ(st[YSU_STAMP_PRIMS], 60u);
    EXPECT_EQ(st[YSU_STAMP_MOBILES], 61u);
    EXPECT_EQ(st[0], 0u);
    EXPECT_EQ(s_YudFiles().size(), 2u);
    ycCommManagerInfo_t mi;
    ycCommGetManagerInfo(&mi);
    EXPECT_EQ(mi.updtWanted, 0);
}

TEST_F(SiteUpdateTest, StopWaitsForAProcessorAtWork)
{
    g_yudHold.store(1);
    ypUpdtServer srv(6, 38, [](const ypUpdtRequest &, int) -> std::vector<ypUpdtFrame> {
        return {ypUpdtServer::endUpdate(5)};
    });
    connect(srv);
    ASSERT_TRUE(ymWaitFor([] { return g_yudInside.load() == 1; }));
    std::atomic<int> stopped{0};
    std::thread stopper([&] {
        ysuStop();
        stopped.store(1);
    });
    // The stop is asked for (the state says so) while the processor still holds the thread, which
    // the stop must wait for.
    ASSERT_TRUE(ymWaitFor([this] { return info().state == YSU_STATE_STOP; }));
    EXPECT_EQ(stopped.load(), 0);   // still inside the processor
    g_yudHold.store(0);
    stopper.join();
    EXPECT_EQ(info().threadAlive, 0);
    // The stop came before the answer was through: no next request is made.
    EXPECT_EQ(srv.requests().size(), 1u);
    EXPECT_EQ(stampsFile()[YSU_STAMP_PRIMS], 5u);
}

TEST_F(SiteUpdateTest, WithoutAProcessorADatedUpdateIsAskedForAgain)
{
    // No world layer has installed its processor: the finished file is kept but not applied,
    // so its date is not stored and the run goes on.
    ysuSetProcessHook(nullptr);
    ypUpdtServer srv(6, 39, [](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        if (n == 0)
            return ypUpdtServer::blob(1, s_Bytes("prims"), 4000) + std::vector<ypUpdtFrame>{ypUpdtServer::endUpdate(40)};
        return {};
    });
    srv.stallAt(2);
    connect(srv);
    ASSERT_TRUE(srv.waitRequests(2)) << log();
    EXPECT_EQ(dir.read("Blobs/updtfile0"), "prims");
    EXPECT_TRUE(logged("ysuEndUpdtProc: yudProcess() for \"Blobs/updtfile0\" failed"));
    EXPECT_FALSE(dir.exists("yaroTstamps"));
    EXPECT_TRUE(s_YudFiles().empty());
}
