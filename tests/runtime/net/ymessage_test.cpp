// Message layer: format registry refusals and sizes, direct callbacks, receive queues, posting to
// channel 0, and the service list.
#include <cstdlib>

#include "platform/store/plstore.h"
#include "runtime/net/ympacket.h"
#include "tests/runtime/net/ymtest_support.h"

TEST_F(MsgLayerTest, RegistryAcceptsAndSizesFormats)
{
    // The sizes are worked out by hand, so the parser is not checked against itself. A b field
    // takes 4 bytes (89 of them give 356), while r10 takes 14, four more than its count. The last
    // two rows sit on the upper limits: 90 fields and c65536 are refused in RegistryRefusals.
    struct {
        int id;
        std::string format;
        uint32_t size;
    } ok[] = {
        {100, "l", 4},
        {101, "bslftd", 28},
        {102, "c", 0},   // a text of count 0
        {103, "c32m8e16r10", 32 + 8 + 16 + 14},
        {104, std::string(89, 'b'), 89 * 4},
        {105, "c65535", 65535},
    };
    for (auto &c : ok) {
        ASSERT_EQ(ymRegisterMessage(c.id, c.format.c_str()), YM_OK) << c.format;
        ymMsgFormat_t f;
        ASSERT_EQ(ymGetMessageFormat(c.id, &f), 0);
        EXPECT_EQ(f.id, (uint32_t)c.id);
        EXPECT_EQ(f.size, c.size) << c.format;
        // The registry hands back the format text exactly as it was registered, counts included.
        EXPECT_STREQ(f.format, c.format.c_str());
    }
    // The system formats are registered at start with their record sizes.
    struct {
        int id;
        uint32_t size;
    } sys[] = {{96, 8}, {97, 104}, {98, 8}, {99, 40}, {54, 540}, {59, 452}, {70, 316}, {71, 8 + 5 * 304}, {76, 64 + 12 + 304 + 448}, {79, 12 + 16 + 304}, {80, 76}};
    // This loop only looks ids up; it registers none of them. The sums follow the parts of a
    // record: 71 is 8 + 5 * 304 = 1528 bytes, 76 is 64 + 12 + 304 + 448 = 828.
    for (auto &c : sys) {
        ymMsgFormat_t f;
        ASSERT_EQ(ymGetMessageFormat(c.id, &f), 0) << c.id;
        EXPECT_EQ(f.size, c.size) << c.id;
    }
}

TEST_F(MsgLayerTest, RegistryRefusals)
{
    // Has to come before the table: its first row is a duplicate only because 120 is already
    // taken. The log line then names the refused format first and the kept one second.
    ASSERT_EQ(ymRegisterMessage(120, "lc32"), YM_OK);
    struct {
        int id;
        const char *format;
        const char *logText;
    } bad[] = {
        {120, "l", "Duplicate Message Format 120 [l] [lc32]"},
        {121, "lx", "Invalid Message Format 121 [lx]"},
        {122, "l1", "Invalid Message Format 122 [l1]"},   // l takes no count
        {123, "c65536", "Message Length exceeds max 65535"},
        {124, "", "Invalid Parameters 124 []/0"},
        {200, "l", "Invalid Parameters 200 [l]/200"},
        {-1, "l", "Invalid Parameters -1 [l]/-1"},
        {125, nullptr, "Message Format NULL"},
    };
    // Each refusal must both return YM_FAIL and leave its own reason in the log, so a row refused
    // on the wrong ground still fails the test.
    for (auto &c : bad) {
        EXPECT_EQ(ymRegisterMessage(c.id, c.format), YM_FAIL) << c.id;
        EXPECT_TRUE(logged(c.logText)) << c.logText;
    }
    ASSERT_EQ(ymRegisterMessage(0, "b"), YM_OK);
    EXPECT_EQ(ymRegisterMessage(0, "l"), YM_FAIL);   // id 0 is a duplicate too
    // One field more than the 89 that RegistryAcceptsAndSizesFormats gets through.
    std::string ninety(90, 'l');
    EXPECT_EQ(ymRegisterMessage(126, ninety.c_str()), YM_FAIL);
    ymMsgFormat_t f;
    ASSERT_EQ(ymGetMessageFormat(120, &f), 0);
    EXPECT_STREQ(f.format, "lc32");   // the first format stays
    // A refused format must not leave a half-made entry behind: its id still looks unregistered.
    for (int id : {121, 122, 123, 124, 125, 126})
        EXPECT_EQ(ymGetMessageFormat(id, &f), -1) << id;
}

TEST_F(MsgLayerTest, InitAndDestroyOrder)
{
    EXPECT_EQ(ymInit(60, 199), YM_FAIL);   // second start
    EXPECT_EQ(ymDestroy(), YM_OK);
    EXPECT_EQ(ymRegisterMessage(100, "l"), YM_FAIL);   // no registry
    EXPECT_EQ(ymDestroy(), YM_OK);                     // nothing to do
    // The same call that failed at the top succeeds now, because ymDestroy has run in between. It
    // also leaves the layer running again when the test ends.
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    EXPECT_TRUE(logged("Receive Queue 0 stats 0/0"));
    EXPECT_TRUE(logged("Send Queue stats 0/0"));
}

// Shared by the tests through s_Callback and reset by none of them. The check for zero calls in
// ChannelZeroPostsToQueueZeroByPriority therefore needs every earlier test in the process to leave
// the callback uncalled.
static int s_cbCalls;
static int s_cbId;
static uint32_t s_cbValue;
// Reads the first 32-bit word of the record, so it suits only messages that start with a field of
// that size.
static int s_Callback(int id, void *record)
{
    s_cbCalls++;
    s_cbId = id;
    s_cbValue = rd32(record);
    return 0;
}

TEST_F(MsgLayerTest, CallbacksAndQueueIndices)
{
    EXPECT_EQ(ymSetMessageCB(200, s_Callback), YM_BADARG);
    EXPECT_EQ(ymSetMessageCB(-1, s_Callback), YM_BADARG);
    // No format is registered for 100 in this test: a callback can be set before its message is
    // known.
    EXPECT_EQ(ymSetMessageCB(100, s_Callback), YM_OK);
    EXPECT_EQ(ymGetMessageCB(100), s_Callback);
    EXPECT_EQ(ymSetMessageCB(100, nullptr), YM_OK);
    EXPECT_EQ(ymGetMessageCB(100), nullptr);

    // 77 is a marker that no call here should produce, and rec points at a local for the same
    // reason, so a write to an output on the empty-queue path shows up.
    int ch = 77, msgId = 77, len = 77;
    int32_t sock = 77;
    void *rec = (void *)&ch;
    EXPECT_EQ(ymGetNextMessage(0, &ch, &sock, &msgId, &rec, &len), YM_QUEUE_EMPTY);
    EXPECT_EQ(ch, 77);   // outputs untouched
    EXPECT_EQ(rec, (void *)&ch);
    EXPECT_EQ(ymGetNextMessage(4, &ch, &sock, &msgId, &rec, &len), YM_BADARG);
    EXPECT_EQ(ymGetNextMessage(-1, &ch, &sock, &msgId, &rec, &len), YM_BADARG);
    // Queue 0 is still empty, yet the answer is YM_BADARG: the null record pointer is refused
    // before emptiness is reported.
    EXPECT_EQ(ymGetNextMessage(0, &ch, &sock, &msgId, nullptr, &len), YM_BADARG);
}

TEST_F(MsgLayerTest, ChannelZeroPostsToQueueZeroByPriority)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    ASSERT_EQ(ymRegisterMessage(101, "lc8"), YM_OK);
    ymSetMessageCB(100, s_Callback);   // direct callbacks are not consulted for posts to oneself
    Bytes r1 = Rec().u32(1).b, r2 = Rec().u32(2).text("hi", 8).b, r3 = Rec().u32(3).b;
    // The third argument is the priority, and the lower number is delivered first. Posted as 5, 1,
    // 5, the records come out with values 2, 1, 3: equal priorities keep their posting order.
    EXPECT_EQ(ymSendChannel(0, 0, 5, 100, r1.data()), YM_OK);
    EXPECT_EQ(ymSendChannel(0, 0, 1, 101, r2.data()), YM_OK);
    EXPECT_EQ(ymSendChannel(0, 0, 5, 100, r3.data()), YM_OK);
    r1[0] = 9;   // the queue holds a copy
    EXPECT_EQ(ymSendChannel(0, 0, 0, 150, r1.data()), YM_FAIL);   // not registered
    EXPECT_TRUE(logged("ympkSendSelf: Invalid Message ID to send 150!!!"));
    // Channel 61 lies past the end of the table and is a bad argument; channel 10 exists but is
    // not open, which gives YM_CLOSED and a log line.
    EXPECT_EQ(ymSendChannel(61, 0, 0, 100, r1.data()), YM_BADARG);
    EXPECT_EQ(ymSendChannel(10, 0, 0, 100, r1.data()), YM_CLOSED);
    EXPECT_TRUE(logged("ymSendChannel: ERROR Channel closed 10"));

    struct {
        int id, len;
        uint32_t value;
    } want[] = {{101, 12, 2}, {100, 4, 1}, {100, 4, 3}};
    // Value 1 in the second row also proves the copy, since r1 was overwritten with 9 after
    // posting. Lengths follow the formats: lc8 is 4 + 8 = 12.
    for (auto &w : want) {
        int ch = -1, id = -1, len = -1;
        int32_t sock = -1;
        void *rec = nullptr;
        ASSERT_EQ(ymGetNextMessage(0, &ch, &sock, &id, &rec, &len), YM_DELIVERED);
        EXPECT_EQ(id, w.id);
        EXPECT_EQ(len, w.len);
        EXPECT_EQ(ch, 0);
        EXPECT_EQ(sock, 0);
        EXPECT_EQ(rd32(rec), w.value);
        // A delivered record belongs to the caller, who releases it with free.
        free(rec);
    }
    EXPECT_EQ(s_cbCalls, 0);
}

TEST_F(MsgLayerTest, ChannelTableStartsClosed)
{
    // Channel numbers run from 0 to 60 inclusive, the first argument of ymInit being the highest
    // channel and not a count.
    ymChannel_t c;
    ASSERT_EQ(ymGetChannel(60, &c), YM_OK);
    EXPECT_EQ(c.type, (uint32_t)YM_CHANNEL_CLOSED);
    EXPECT_EQ(c.socketWord, -1);
    EXPECT_EQ(ymGetChannel(61, &c), YM_BADARG);
    // Plays an open channel by writing its table entry directly, with no connection behind it.
    // ymChannelEntry gives access to the live entry, hence the lock, whereas ymGetChannel fills in
    // the caller's own struct.
    ymChannelLock();
    ymChannelEntry(22)->type = YM_CHANNEL_CONNECTED;
    ymChannelEntry(22)->socketWord = 3;
    ymChannelUnlock();
    ymClearChannel(22);
    ASSERT_EQ(ymGetChannel(22, &c), YM_OK);
    EXPECT_EQ(c.type, 0u);
    EXPECT_EQ(c.socketWord, -1);
}

TEST_F(MsgLayerTest, ServiceListFromFile)
{
    // Written after the fixture has started the layer and without a restart, so the lookups below
    // depend on the list not being fixed at start.
    dir.write("ServiceCash.cfg", "# services\n"
                                 "AppServer,app.example.net,7000,0\n"
                                 "#Hidden,h,1,0\n"
                                 "AppServer,second.example.net,7100,0\n"
                                 "AppServer1,10.0.0.2,7002,0\n"
                                 "Broken,host,notaport,0\n" +
                                     std::string(40, 'N') + ",toolong,1,0\n"
                                 "Flagged,f.example.net,9,1\n");
    ymService_t s;
    ASSERT_EQ(ymFindService("AppServer", &s), YM_OK);   // the first entry of a name
    EXPECT_STREQ(s.host, "app.example.net");
    EXPECT_EQ(s.port, 7000u);
    ASSERT_EQ(ymFindService("AppServer1", &s), YM_OK);
    EXPECT_EQ(s.port, 7002u);
    ASSERT_EQ(ymFindService("Flagged", &s), YM_OK);
    EXPECT_EQ(s.flag, 1u);
    // UpdtServer is among the built-in services, but those apply only without a file; a file that
    // leaves it out makes it unknown. Names match whole, so AppServer2 does not fall back to
    // AppServer.
    for (const char *none : {"Hidden", "Broken", "UpdtServer", "AppServer2"})
        EXPECT_EQ(ymFindService(none, &s), YM_NO_SERVICE) << none;
    EXPECT_EQ(ymFindService(std::string(40, 'N').c_str(), &s), YM_NO_SERVICE);
}

TEST_F(MsgLayerTest, BuiltInServicesWithoutFileUseTheHostSetting)
{
    // The layer goes down first so that the host setting is in the store before ymInit runs again.
    ymDestroy();
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "AppServerHost", "app.test"), 0);
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    ymService_t s;
    ASSERT_EQ(ymFindService("AppServer", &s), YM_OK);
    EXPECT_STREQ(s.host, "app.test");
    EXPECT_EQ(s.port, 7000u);
    ASSERT_EQ(ymFindService("UpdtServer", &s), YM_OK);
    EXPECT_EQ(s.port, 7001u);
    EXPECT_TRUE(logged("s_GetServiceList: ServiceCash.cfg File not found."));
}

TEST_F(MsgLayerTest, KeySettingsComeFromMachineValues)
{
    ymDestroy();
    Bytes block(64);
    // Builds a valid key block: the even bytes count down from 31 to 0, a permutation of 0..31,
    // and the odd bytes carry the key material. The first pairs are 1F A0, 1E A1.
    for (int i = 0; i < 32; i++) {
        block[2 * i] = (uint8_t)(31 - i);
        block[2 * i + 1] = (uint8_t)(0xa0 + i);
    }
    std::string hex;
    for (uint8_t b : block) {
        char t[3];
        snprintf(t, sizeof t, "%02X", b);
        hex += t;
    }
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "KeyBlockB", hex.c_str()), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "KeyBlockC", "00ff"), 0);   // not a key block
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "ScramblerK1", "0x1235"), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, YM_SETTINGS_KEY, "ScramblerK2", "70000"), 0);   // above 16 bits
    // Taken while the layer is down: the cipher settings outlive ymDestroy, which gives the later
    // comparisons a value to hold on to.
    Bytes cBefore(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_C, cBefore.data());
    uint16_t k2Before;
    ymCipherGetScramblerKeys(nullptr, &k2Before);
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    Bytes got(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_B, got.data());
    EXPECT_EQ(got, block);
    ymCipherGetKeyBlock(YM_KEYBLOCK_C, got.data());
    EXPECT_EQ(got, cBefore);
    uint16_t k1, k2;
    ymCipherGetScramblerKeys(&k1, &k2);
    EXPECT_EQ(k1, 0x1235);
    // A refused number leaves the earlier value in place; 70000 is not cut down to its low 16
    // bits, 4464.
    EXPECT_EQ(k2, k2Before);
    EXPECT_TRUE(logged("KeyBlockC is not a key block"));
    EXPECT_TRUE(logged("ScramblerK2 is not a 16-bit number"));
    // Sixteen digits are the first eight bytes of the block, enough to notice even a shortened
    // dump of it.
    EXPECT_FALSE(logged(hex.substr(0, 16)));   // key material never reaches the log
}
