// Field-numbered records (every field kind, cuts, wrong kinds and sizes, an id registered again
// with another format), the relay rules of the friends records, published blob checks and
// registering a table over formats already registered.
#include "runtime/net/ycblob.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycrelay.h"
#include "runtime/net/ymrecord.h"
#include "tests/runtime/net/ymtest_support.h"

class RecordTest : public MsgLayerTest {};

TEST_F(RecordTest, FieldsOfEveryKindWithTheirCuts)
{
    ASSERT_EQ(ymRegisterMessage(190, "ldc6r4fe3"), YM_OK);
    ymRecord r(190);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.size(), 4u + 8 + 6 + 8 + 4 + 3);
    EXPECT_EQ(r.fields(), 6);
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    r.set(0, 0xdeadbeef).setd(1, -2.5).sets(2, "abcdefgh").setr(3, six, sizeof six).setf(4, 1.5f).sets(5, "xy");
    EXPECT_EQ(r.u(0), 0xdeadbeefu);
    EXPECT_EQ(r.i(0), (int32_t)0xdeadbeef);
    EXPECT_EQ(r.d(1), -2.5);
    EXPECT_EQ(r.s(2), "abcde");   // cut to the width minus one
    EXPECT_EQ(r.r(3), (std::vector<uint8_t>{1, 2, 3, 4}));   // cut to the width
    EXPECT_EQ(r.f(4), 1.5f);
    EXPECT_EQ(r.s(5), "xy");
    EXPECT_EQ(r.offset(3), 18u);
    EXPECT_EQ(r.width(3), 8u);
    EXPECT_EQ(ybGetU32(r.data() + 18), 4u);   // the r field's length word
    // Another kind or a field outside the format reads as nothing and takes no writes.
    EXPECT_EQ(r.u(2), 0u);
    EXPECT_EQ(r.s(0), "");
    EXPECT_EQ(r.d(0), 0.0);
    EXPECT_EQ(r.u(6), 0u);
    EXPECT_EQ(r.offset(-1), 0u);
    std::vector<uint8_t> before = r.bytes();
    r.sets(0, "no").set(2, 9).set(6, 9).setd(4, 1.0);
    EXPECT_EQ(r.bytes(), before);
    // Raw bytes stay inside the record.
    const uint8_t ff[] = {0xff, 0xff, 0xff, 0xff};
    r.setBytes((uint32_t)r.size() - 2, ff, sizeof ff).setBytes((uint32_t)r.size() + 1, ff, sizeof ff);
    EXPECT_EQ(r.size(), before.size());
    EXPECT_EQ(r.bytes()[r.size() - 1], 0xff);

    // A received record is read as it came; an r length beyond its field reads as empty.
    std::vector<uint8_t> in = r.bytes();
    ybPutU32(in.data() + 18, 5);
    ymRecord q(190, in);
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.u(0), 0xdeadbeefu);
    EXPECT_TRUE(q.r(3).empty());
}

TEST_F(RecordTest, RecordsOfAnotherSizeOrNoFormatAreRefused)
{
    ASSERT_EQ(ymRegisterMessage(191, "lc8"), YM_OK);
    std::vector<uint8_t> shorter(11, 7), longer(13, 7), exact(12, 7);
    struct {
        int id;
        const std::vector<uint8_t> *record;
        bool ok;
    } cases[] = {{191, &exact, true}, {191, &shorter, false}, {191, &longer, false}, {192, &exact, false}};
    for (auto &c : cases) {
        ymRecord q(c.id, *c.record);
        EXPECT_EQ(q.ok(), c.ok) << c.id << " " << c.record->size();
        EXPECT_EQ(q.bytes(), *c.record);   // kept as received either way
        EXPECT_EQ(q.u(0), c.ok ? 0x07070707u : 0u);
    }
    EXPECT_FALSE(ymRecord(191, nullptr, 12).ok());
    EXPECT_FALSE(ymRecord(191, exact.data(), -1).ok());
    ymRecord none(192);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.set(0, 1).u(0), 0u);
}

TEST_F(RecordTest, AnIdRegisteredAgainTakesItsNewLayout)
{
    ASSERT_EQ(ymRegisterMessage(193, "lc8"), YM_OK);
    EXPECT_EQ(ymRecord(193).sets(1, "first").s(1), "first");
    ymDestroy();
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    ASSERT_EQ(ymRegisterMessage(193, "c4ll"), YM_OK);
    ymRecord r(193);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.size(), 12u);
    r.sets(0, "ab").set(1, 5).set(2, 6);
    EXPECT_EQ(r.s(0), "ab");
    EXPECT_EQ(r.offset(2), 8u);
    EXPECT_EQ(r.u(2), 6u);
}

TEST_F(RecordTest, ATableOverOtherRegistrationsCountsAndLogsEachDifference)
{
    ASSERT_EQ(ymRegisterMessage(27, "bc32m128"), YM_OK);   // chat text, registered otherwise
    int n = 0;
    const ycMsgFormatEntry_t *community = ycMsgCommunityFormatTable(&n);
    EXPECT_EQ(ycMsgRegisterOrCompare(community, n, "here"), 1);
    EXPECT_TRUE(logged("here: message 27 registered as [bc32m128], not [bc32m256]"));
    EXPECT_EQ(ycMsgRegisterOrCompare(community, n, "here"), 1);   // the rest now agree
    // The friends table is the community table's formats in another order.
    const ycMsgFormatEntry_t *friends = ycMsgFriendsFormatTable(&n);
    EXPECT_EQ(ycMsgRegisterOrCompare(friends, n, "here"), 0);
}

TEST_F(RecordTest, RelayStampsTheSenderAndRewritesFriendMessages)
{
    int n = 0;
    const ycMsgFormatEntry_t *community = ycMsgCommunityFormatTable(&n);
    ASSERT_EQ(ycMsgRegisterOrCompare(community, n, "test"), 0);
    struct {
        int msgId;
        uint32_t kind;        // field 0 of a friend message
        int expect;           // -1 not relayed, 1 held for a recipient off line, 0 else
        uint32_t kindAfter;
        const char *held;     // the text held
    } cases[] = {
        {33, 0, 1, 0, "seven"},  {33, 1, 1, 1, "seven"}, {33, 2, 1, 2, "eight"}, {33, 12, 1, 0, "seven"},
        {33, 8, -1, 8, nullptr}, {33, 3, 0, 3, nullptr}, {30, 0, 0, 0, nullptr}, {27, 0, -1, 0, nullptr},
    };
    for (auto &c : cases) {
        ymRecord r(c.msgId);
        int sender = -1, recipient = -1;
        bool relayed = ycRelayFields(c.msgId, &sender, &recipient);
        EXPECT_EQ(relayed, c.expect >= 0 || c.kind == 8) << c.msgId;
        if (relayed)
            r.sets(sender, "forged").sets(recipient, "Bob");
        if (c.msgId == 33)
            r.set(0, c.kind).sets(7, "seven").sets(8, "eight");
        std::string to;
        EXPECT_EQ(ycRelayPrepare(c.msgId, &r, "Alice", &to), c.expect) << c.msgId << " kind " << c.kind;
        if (c.expect < 0)
            continue;
        EXPECT_EQ(to, "Bob");
        EXPECT_EQ(r.s(sender), "Alice");
        if (c.msgId == 33) {
            EXPECT_EQ(r.u(0), c.kindAfter);
        }
        if (c.held) {
            EXPECT_EQ(ycRelayHeldText(r), c.held);
        }
    }
    std::vector<uint8_t> cut(10);
    ymRecord bad(30, cut);
    std::string to;
    EXPECT_EQ(ycRelayPrepare(30, &bad, "Alice", &to), -1);
}

// u16 type, u8 name length with its zero, the name, u32 data length, the data.
static std::vector<uint8_t> s_Blob(uint16_t type, const std::string &name, const std::string &data, int lengthOff = 0)
{
    std::vector<uint8_t> b(3 + name.size() + 1 + 4);
    ybPutU16(b.data(), type);
    b[2] = (uint8_t)(name.size() + 1);
    memcpy(b.data() + 3, name.c_str(), name.size() + 1);
    ybPutU32(b.data() + 3 + name.size() + 1, (uint32_t)((int)data.size() + lengthOff));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(PublishedBlob, WellFormedRecordsOfTheirKind)
{
    struct {
        std::vector<uint8_t> blob;
        uint32_t kind, blobNo;
        const char *ext;
        bool ok;
    } cases[] = {
        {s_Blob(5, "7.png", "img"), 1, 7, "png", true},
        {s_Blob(5, "7.tar.gz", "img"), 1, 7, "tar.gz", true},
        {s_Blob(5, "8.png", "img"), 1, 7, "png", false},          // another blob's name
        {s_Blob(10, "7.png", "img"), 1, 7, "png", false},         // not an image
        {s_Blob(5, "7..png", "img"), 1, 7, ".png", false},
        {s_Blob(5, "7.a..b", "img"), 1, 7, "a..b", false},
        {s_Blob(5, "7.pn/g", "img"), 1, 7, "pn/g", false},
        {s_Blob(5, "7.abcdefgh", "img"), 1, 7, "abcdefgh", false},   // an extension too long
        {s_Blob(5, "7.", "img"), 1, 7, "", false},
        {s_Blob(10, "000000001.yai", "actor"), 2, 0, "", true},
        {s_Blob(10, "00000001x.yai", "actor"), 2, 0, "", false},
        {s_Blob(10, "000000001.yaj", "actor"), 2, 0, "", false},
        {s_Blob(10, "0000000001.yai", "actor"), 2, 0, "", false},
        {s_Blob(10, "000000001.yai", "actor", 1), 2, 0, "", false},    // lengths do not add up
        {s_Blob(10, "000000001.yai", "actor", -1), 2, 0, "", false},
        {std::vector<uint8_t>(6, 0), 2, 0, "", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(ycBlobValid(c.blob.data(), c.blob.size(), c.kind, c.blobNo, c.ext), c.ok)
            << c.kind << " " << std::string((const char *)c.blob.data() + 3, c.blob.size() > 3 ? c.blob[2] : 0);
    // A name without its zero, or one with a zero inside.
    std::vector<uint8_t> b = s_Blob(10, "000000001.yai", "actor");
    b[3 + 13] = 'x';
    EXPECT_FALSE(ycBlobValid(b.data(), b.size(), 2, 0, ""));
    b = s_Blob(10, "000000001.yai", "actor");
    b[5] = 0;
    EXPECT_FALSE(ycBlobValid(b.data(), b.size(), 2, 0, ""));
    EXPECT_FALSE(ycBlobValid(nullptr, 20, 2, 0, ""));
}
