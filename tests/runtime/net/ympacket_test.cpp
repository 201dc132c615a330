// Frame packing and parsing: the golden frame, every format letter both ways, frames split over
// reads, enciphered sockets, hostile frames, hand-on to callbacks, socket handlers and queues, and
// text lines of stream channels.
#include <cstdlib>

#include "runtime/net/ympacket.h"
#include "tests/runtime/net/ymtest_support.h"

class PacketTest : public MsgLayerTest {
protected:
    Bytes pack(int id, const Bytes &rec, int cipher = 0, int route = 0, int prio = 0)
    {
        uint8_t *f = nullptr;
        int n = 0;
        EXPECT_EQ(ympkPackMessage(route, cipher, id, rec.data(), &f, &n, prio), 0);
        Bytes out(f, f + n);
        free(f);
        return out;
    }
    // Takes the next message of a queue; id -1 when it is empty.
    struct Msg {
        int id = -1, ch = -1, len = -1;
        int32_t sock = -1;
        Bytes rec;
    };
    Msg next(int queue = 0)
    {
        Msg m;
        void *rec = nullptr;
        if (ymGetNextMessage(queue, &m.ch, &m.sock, &m.id, &rec, &m.len) != YM_DELIVERED)
            return Msg();
        m.rec.assign((uint8_t *)rec, (uint8_t *)rec + m.len);
        free(rec);
        return m;
    }
    // Feeds a buffer of exactly this size (so ASan sees any read past it).
    int feed(const Bytes &bytes, int cipher = 0, int channel = 10, int slot = 3)
    {
        uint8_t *buf = (uint8_t *)malloc(bytes.size() ? bytes.size() : 1);
        if (!bytes.empty())
            memcpy(buf, bytes.data(), bytes.size());
        int rc = ympkReceivedBuffer(channel, slot, cipher, buf, (int)bytes.size());
        free(buf);
        return rc;
    }
};

TEST_F(PacketTest, GoldenFrame)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    Bytes want = {0x55, 0x11, 0x00, 0x05, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(pack(100, Rec().u32(1).b), want);
}

TEST_F(PacketTest, HeaderFieldsAreBigEndianAndLengthsRoundUp)
{
    ASSERT_EQ(ymRegisterMessage(0x1a2, "c40"), YM_FAIL);   // above the highest id
    ASSERT_EQ(ymRegisterMessage(150, "c40"), YM_OK);
    // Payload sizes 1..14 give frames of 16 or 24 bytes with 2 to 9 bytes of padding.
    for (int n = 0; n < 14; n++) {
        std::string t(n, 'x');
        Bytes f = pack(150, Rec().text(t.c_str(), 40).b, 0, 0x0102, 0x7f);
        int payload = n + 1;
        ASSERT_EQ(f.size() % 8, 0u);
        int pad = (int)f.size() - 9 - payload;
        EXPECT_GE(pad, 2) << n;
        EXPECT_LE(pad, 9) << n;
        EXPECT_EQ((f[2] << 8 | f[3]), (int)f.size() - 11);
        EXPECT_EQ(f[4], 0);
        EXPECT_EQ(f[5], 150);
        EXPECT_EQ(f[6], 1);
        EXPECT_EQ(f[7], 2);
        EXPECT_EQ(f[8], 0x7f);
        for (size_t i = 9 + payload; i < f.size(); i++)
            EXPECT_EQ(f[i], 0);
    }
    uint8_t *fr = nullptr;
    int n = 0;
    EXPECT_EQ(ympkPackMessage(0, 0, 151, "xxxx", &fr, &n, 0), -1);
    EXPECT_TRUE(logged("ympkPackMessage: Sending Invalid Message ID 151!!!"));
}

TEST_F(PacketTest, EveryLetterBothWays)
{
    ASSERT_EQ(ymRegisterMessage(110, "bsltfdc8m6r5c0l"), YM_OK);
    double d = 2.5;
    float fl = -1.25f;
    uint32_t flBits;
    memcpy(&flBits, &fl, 4);
    Rec r;
    r.u32(0x11223344).u32(0xaabbccdd).u32(0xdeadbeef).u32(0x7fffffff).u32(flBits).raw(&d, 8);
    r.text("seven", 8).text("toolongtext", 6).u32(3).raw("abcde", 5).u32(0x01020304);
    Bytes f = pack(110, r.b);
    // Wire: b low byte, s low 16 bits LE, l t f as stored, d 8 bytes, texts to their NUL cut to
    // N-1, r as u16 length and that many bytes, c0 nothing.
    Bytes payload = {0x44, 0xdd, 0xcc, 0xef, 0xbe, 0xad, 0xde, 0xff, 0xff, 0xff, 0x7f};
    payload.insert(payload.end(), (uint8_t *)&flBits, (uint8_t *)&flBits + 4);
    payload.insert(payload.end(), (uint8_t *)&d, (uint8_t *)&d + 8);
    for (const char *t : {"seven", "toolo"})
        payload.insert(payload.end(), t, t + strlen(t) + 1);
    for (uint8_t b : Bytes{3, 0, 'a', 'b', 'c', 4, 3, 2, 1})
        payload.push_back(b);
    ASSERT_GE(f.size(), 9 + payload.size());
    EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 9 + payload.size()), payload);

    ASSERT_EQ(feed(f), 0);
    Msg m = next();
    ASSERT_EQ(m.id, 110);
    ASSERT_EQ(m.len, (int)r.b.size());
    Rec want;
    want.u32(0x44).u32(0xccdd).u32(0xdeadbeef).u32(0x7fffffff).u32(flBits).raw(&d, 8);   // b, s widened
    want.text("seven", 8).text("toolo", 6).u32(3).raw("abc\0\0", 5).u32(0x01020304);
    EXPECT_EQ(m.rec, want.b);
    EXPECT_EQ(m.ch, 10);
    EXPECT_EQ(m.sock, 3);
}

TEST_F(PacketTest, TextFieldsAndRLengths)
{
    ASSERT_EQ(ymRegisterMessage(111, "c32"), YM_OK);
    ASSERT_EQ(ymRegisterMessage(112, "r4"), YM_OK);
    Bytes f = pack(111, Rec().text("", 32).b);
    EXPECT_EQ(f[2] << 8 | f[3], 5);   // one NUL byte of payload
    EXPECT_EQ(f[9], 0);
    // A full 32-byte field with no NUL arrives as its first 31 characters.
    std::string forty(40, 'q');
    Rec r;
    r.raw(forty.data(), 32);
    ASSERT_EQ(feed(pack(111, r.b)), 0);
    Msg m = next();
    ASSERT_EQ(m.id, 111);
    EXPECT_EQ(std::string((char *)m.rec.data()), std::string(31, 'q'));
    // An r length above its size is cut on sending, with a log line.
    f = pack(112, Rec().u32(9).raw("wxyz", 4).b);
    EXPECT_TRUE(logged("ympkPackMessage: Message Length exceeds max 4/9"));
    EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 15), (Bytes{4, 0, 'w', 'x', 'y', 'z'}));
}

// A peer's r field longer than the record's room: the record holds N bytes and says N.
TEST_F(PacketTest, LongRFieldFromPeerKeepsTheCutLength)
{
    ASSERT_EQ(ymRegisterMessage(112, "r4l"), YM_OK);
    Bytes payload = {6, 0, '1', '2', '3', '4', '5', '6', 0x78, 0x56, 0x34, 0x12};
    void *rec = nullptr;
    int len = 0;
    ASSERT_EQ(s_ympkUnPackData(112, payload.data(), (int)payload.size(), &rec, &len), 0);
    ASSERT_EQ(len, 12);
    EXPECT_EQ(rd32(rec), 4u);
    EXPECT_EQ(memcmp((uint8_t *)rec + 4, "1234", 4), 0);
    EXPECT_EQ(rd32((uint8_t *)rec + 8), 0x12345678u);   // read on past all six bytes
    free(rec);
}

TEST_F(PacketTest, EFieldsGoThroughCodeEight)
{
    ASSERT_EQ(ymRegisterMessage(113, "le8e5"), YM_OK);
    Bytes f = pack(113, Rec().u32(7).raw("ABCDEFGH", 8).raw("tail!", 5).b);
    // d3e6f4483c0ceba9: "ABCDEFGH" under DES with a zero key, computed with the Python
    // cryptography package. A field shorter than a block stays as it is.
    Bytes want = {7, 0, 0, 0, 0xd3, 0xe6, 0xf4, 0x48, 0x3c, 0x0c, 0xeb, 0xa9, 't', 'a', 'i', 'l', '!'};
    EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 9 + want.size()), want);
    ASSERT_EQ(feed(f), 0);
    Msg m = next();
    EXPECT_EQ(m.rec, Rec().u32(7).raw("ABCDEFGH", 8).raw("tail!", 5).b);
}

TEST_F(PacketTest, SystemKeyExchangeRecordRoundTripsUnderCodeEight)
{
    Bytes key(64);
    for (int i = 0; i < 64; i++)
        key[i] = (uint8_t)(i * 37);
    Bytes rec = Rec().u32(22).u32(5).text("10.1.2.3", 32).raw(key.data(), 64).b;
    Bytes f = pack(YM_MSG_KEY_EXCHANGE, rec, YM_CIPHER_3DES);
    EXPECT_NE(f[0], 0x55);   // the whole frame is enciphered
    static Bytes s_got;
    static int s_ch;
    static int32_t s_sock;
    ympkSetSocketHandlers(
        [](int ch, int32_t sock, void *r) {
            s_ch = ch;
            s_sock = sock;
            s_got.assign((uint8_t *)r, (uint8_t *)r + 104);
            return 0;
        },
        nullptr);
    ASSERT_EQ(feed(f, YM_CIPHER_3DES, 23, 7), 0);
    EXPECT_EQ(s_got, rec);
    EXPECT_EQ(s_ch, 23);
    EXPECT_EQ(s_sock, 7);
    EXPECT_EQ(next().id, -1);   // not queued
    // Without a socket layer the close notice is dropped, never queued.
    ympkSetSocketHandlers(nullptr, nullptr);
    ASSERT_EQ(feed(pack(YM_MSG_CLOSE, Rec().u32(1).u32(2).b)), 0);
    EXPECT_EQ(next().id, -1);
    EXPECT_TRUE(logged("message 96 of channel 10 dropped"));
}

TEST_F(PacketTest, StreamOfFramesSplitAnywhereReassembles)
{
    ASSERT_EQ(ymRegisterMessage(114, "lc20"), YM_OK);
    Bytes all;
    for (uint32_t i = 0; i < 5; i++) {
        std::string t(i * 3, (char)('a' + i));
        Bytes f = pack(114, Rec().u32(i).text(t.c_str(), 20).b, YM_CIPHER_3DES);
        all.insert(all.end(), f.begin(), f.end());
    }
    // Read sizes cycling 1..13 bytes; the unconsumed tail is kept in front of the next read, as
    // the socket layer does.
    Bytes kept;
    size_t pos = 0;
    for (int step = 1; pos < all.size(); step = step % 13 + 1) {
        size_t n = std::min<size_t>(step, all.size() - pos);
        kept.insert(kept.end(), all.begin() + pos, all.begin() + pos + n);
        pos += n;
        int rc = feed(kept, YM_CIPHER_3DES);
        ASSERT_GE(rc, 0);
        kept.erase(kept.begin(), kept.end() - rc);
    }
    EXPECT_TRUE(kept.empty());
    for (uint32_t i = 0; i < 5; i++) {
        Msg m = next();
        ASSERT_EQ(m.id, 114);
        EXPECT_EQ(rd32(m.rec.data()), i);
        EXPECT_EQ(std::string((char *)m.rec.data() + 4), std::string(i * 3, (char)('a' + i)));
    }
}

TEST_F(PacketTest, PartialBuffers)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    Bytes f = pack(100, Rec().u32(1).b);
    Bytes two = f;
    two.insert(two.end(), f.begin(), f.end());
    Bytes half(f.begin(), f.begin() + 8);
    Bytes buf = two;
    buf.insert(buf.end(), half.begin(), half.end());
    EXPECT_EQ(feed(buf), 8);   // two records handed on, the half frame stays
    EXPECT_EQ(next().id, 100);
    EXPECT_EQ(next().id, 100);
    EXPECT_EQ(next().id, -1);
    EXPECT_EQ(feed(Bytes(f.begin(), f.begin() + 10)), 10);
    EXPECT_EQ(feed(Bytes(f.begin(), f.begin() + 15)), 15);
    EXPECT_EQ(feed(Bytes()), 0);
}

TEST_F(PacketTest, BrokenStreams)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    Bytes f = pack(100, Rec().u32(1).b);
    Bytes bad = f;
    bad[1] = 0x12;
    bad.insert(bad.end(), f.begin(), f.end());   // a good frame after it is not looked at
    EXPECT_EQ(feed(bad), -1);
    EXPECT_TRUE(logged("Read Buffer Out of sync!!! 0 10/3"));
    EXPECT_EQ(next().id, -1);
    // A length beyond the largest frame is refused before anything after the header is read.
    Bytes huge = {0x55, 0x11, 0xff, 0xff, 0x00, 0x64, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(feed(huge), -1);
    EXPECT_TRUE(logged("bad frame length 65546"));
    // On an enciphered socket a frame length must be a multiple of 8.
    Bytes odd = {0x55, 0x11, 0x00, 0x06, 0x00, 0x64, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ymCipherEncrypt(YM_CIPHER_3DES, odd.data(), odd.data(), 16), 0);
    EXPECT_EQ(feed(odd, YM_CIPHER_3DES), -1);
    // A cipher code that is not set breaks the stream.
    EXPECT_EQ(feed(f, 4), -1);
}

TEST_F(PacketTest, HostilePayloadsAreRefusedAndTheStreamGoesOn)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    ASSERT_EQ(ymRegisterMessage(115, "lc16l"), YM_OK);
    ASSERT_EQ(ymRegisterMessage(116, "r200"), YM_OK);
    Bytes good = pack(100, Rec().u32(42).b);
    struct {
        const char *what;
        Bytes frame;
    } cases[] = {
        // L = 0: the l field has no bytes.
        {"short payload", {0x55, 0x11, 0x00, 0x00, 0x00, 0x64, 0, 0, 0, 0, 0}},
        // Text runs to the end of the payload without a NUL.
        {"text without NUL", {0x55, 0x11, 0x00, 0x0d, 0x00, 0x73, 0, 0, 0, 1, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x41, 0x42}},
        // r claims 200 bytes, the payload holds 3.
        {"r beyond payload", {0x55, 0x11, 0x00, 0x05, 0x00, 0x74, 0, 0, 0, 200, 0, 'x', 'y', 'z', 0, 0}},
        // Unregistered id.
        {"unknown id", {0x55, 0x11, 0x00, 0x05, 0x00, 0x99, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        Bytes buf = c.frame;
        buf.insert(buf.end(), good.begin(), good.end());
        EXPECT_EQ(feed(buf), 0) << c.what;   // the bad frame is skipped, the good one delivered
        Msg m = next();
        EXPECT_EQ(m.id, 100) << c.what;
        EXPECT_EQ(next().id, -1) << c.what;
        // Alone, and cut to its own length, the bad frame yields nothing.
        EXPECT_EQ(feed(c.frame), 0) << c.what;
        EXPECT_EQ(next().id, -1) << c.what;
    }
    EXPECT_TRUE(logged("ympkReceivedBuffer error -1 from s_ympkUnPackData"));
    EXPECT_TRUE(logged("text field of message 115 has no end"));
    EXPECT_TRUE(logged("field r of message 116 ends beyond the payload"));
    EXPECT_TRUE(logged("s_ympkUnPackData: Invalid Message ID received 153!!!"));
}

static int s_calls;
static uint32_t s_value;
static int s_Direct(int, void *rec)
{
    s_calls++;
    s_value = rd32(rec);
    return 0;
}

TEST_F(PacketTest, HandOnByCallbackRouteAndChannelQueue)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    ASSERT_EQ(ymRegisterMessage(101, "l"), YM_OK);
    ymSetMessageCB(101, s_Direct);
    ymChannelLock();
    ymChannelEntry(22)->queue = 1;
    ymChannelUnlock();
    Bytes buf = pack(101, Rec().u32(5).b);
    Bytes routed = pack(100, Rec().u32(6).b, 0, 3, 9);
    buf.insert(buf.end(), routed.begin(), routed.end());
    ASSERT_EQ(feed(buf, 0, 22, 7), 0);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_value, 5u);
    EXPECT_EQ(next(0).id, -1);
    Msg m = next(1);
    ASSERT_EQ(m.id, 100);
    EXPECT_EQ(m.ch, 22);
    EXPECT_EQ(m.sock, 3 << 16 | 7);
}

// Frames from the network keep their arrival order; the layer's own posts go in by priority.
TEST_F(PacketTest, ArrivalOrderAndInternalPosts)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    Bytes buf = pack(100, Rec().u32(1).b, 0, 0, 9);
    Bytes second = pack(100, Rec().u32(2).b, 0, 0, 1);
    buf.insert(buf.end(), second.begin(), second.end());
    ASSERT_EQ(feed(buf), 0);
    ASSERT_EQ(s_ympkPostLost(10, 3), 0);
    ASSERT_EQ(s_ympkPostOpened(10, 3, "a text well beyond thirty-one characters"), 0);
    Msg m = next();
    ASSERT_EQ(m.id, YM_MSG_LOST);
    EXPECT_EQ(m.rec, Rec().u32(10).u32(3).b);
    m = next();
    ASSERT_EQ(m.id, YM_MSG_OPENED);
    EXPECT_EQ(m.rec, Rec().u32(10).u32(3).text("a text well beyond thirty-one c", 32).b);
    EXPECT_EQ(rd32(next().rec.data()), 1u);
    EXPECT_EQ(rd32(next().rec.data()), 2u);
}

static std::vector<std::string> s_lines;
static int s_Line(int, void *text)
{
    s_lines.push_back((const char *)text);
    return 0;
}

TEST_F(PacketTest, TextLines)
{
    const uint8_t in[] = {'A', '\r', '\n', 'B', '\n', 'C', '\n', '\r', 'D', 0, 'e', 'n', 'd'};
    EXPECT_EQ(ympkReceivedText(3, 4, in, sizeof in), 3);   // "end" waits for its line end
    std::vector<std::string> want = {"A\r\n", "B\n", "C\n\r", "D"};
    for (auto &w : want) {
        Msg m = next();
        ASSERT_EQ(m.id, YM_MSG_TEXT_LINE);
        EXPECT_EQ(m.len, (int)w.size() + 1 + (w == "D" ? 1 : 0));   // the NUL end is part of the line
        EXPECT_EQ(std::string((char *)m.rec.data()), w);
        EXPECT_EQ(m.ch, 3);
        EXPECT_EQ(m.sock, 4);
    }
    EXPECT_EQ(next().id, -1);
    // A CR at the very end is a line end of its own.
    const uint8_t cr[] = {'x', '\r'};
    EXPECT_EQ(ympkReceivedText(3, 4, cr, 2), 0);
    EXPECT_EQ(std::string((char *)next().rec.data()), "x\r");
    ymSetMessageCB(YM_MSG_TEXT_LINE, s_Line);
    const uint8_t two[] = {'h', 'i', '\n', 'y', 'o', '\n'};
    EXPECT_EQ(ympkReceivedText(3, 4, two, sizeof two), 0);
    EXPECT_EQ(s_lines, (std::vector<std::string>{"hi\n", "yo\n"}));
    EXPECT_EQ(next().id, -1);
}

TEST_F(PacketTest, FramesUnderASocketsOwnKey)
{
    ASSERT_EQ(ymRegisterMessage(100, "l"), YM_OK);
    Bytes b1(64), b2(64);
    for (int i = 0; i < 32; i++) {
        b1[2 * i] = b2[2 * i] = (uint8_t)i;
        b1[2 * i + 1] = (uint8_t)i;
        b2[2 * i + 1] = (uint8_t)(i + 1);
    }
    ymCipherKey_t *k1 = ymCipherKeyNew(YM_CIPHER_BLOWFISH, b1.data(), 64);
    ymCipherKey_t *k2 = ymCipherKeyNew(YM_CIPHER_BLOWFISH, b2.data(), 64);
    uint8_t *f = nullptr;
    int n = 0;
    ASSERT_EQ(ympkPackMessageKey(0, k1, 100, Rec().u32(77).b.data(), &f, &n, 0), 0);
    Bytes frame(f, f + n);
    free(f);
    ASSERT_EQ(n, 16);
    // The same bytes as packing plain and enciphering with the key.
    Bytes plain = pack(100, Rec().u32(77).b);
    ASSERT_EQ(ymCipherKeyEncrypt(k1, plain.data(), plain.data(), 16), 0);
    EXPECT_EQ(frame, plain);
    Bytes copy = frame;
    EXPECT_EQ(ympkReceivedBufferKey(10, 3, k2, copy.data(), 16), -1);   // the wrong key
    copy = frame;
    EXPECT_EQ(ympkReceivedBufferKey(10, 3, k1, copy.data(), 16), 0);
    EXPECT_EQ(rd32(next().rec.data()), 77u);
    Bytes open = pack(100, Rec().u32(78).b);
    EXPECT_EQ(ympkReceivedBufferKey(10, 3, nullptr, open.data(), 16), 0);   // no key: plain
    EXPECT_EQ(rd32(next().rec.data()), 78u);
    ymCipherKeyFree(k1);
    ymCipherKeyFree(k2);
}

TEST_F(PacketTest, FrameUnderCodeOneRoundTripsInItsOwnBytes)
{
    // Code 1 puts a terminator after a text; on frames there is no room for one, neither in a
    // packed frame of its exact size nor in the 8-byte header copy that reading deciphers first.
    // Both buffers here are exactly as long as the frame, so ASan sees any byte past them.
    uint8_t c[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_C, c);
    ASSERT_EQ(ymCipherSetKey(YM_CIPHER_STRING, c, YM_KEYBLOCK_LEN), 0);
    ASSERT_EQ(ymRegisterMessage(100, "lc9"), YM_OK);
    Bytes rec = Rec().u32(0x01020304).text("abcdefgh", 12).b;
    Bytes frame = pack(100, rec, YM_CIPHER_STRING);
    ASSERT_EQ(frame.size(), 24u);
    EXPECT_NE(frame, pack(100, rec));   // enciphered
    EXPECT_EQ(feed(frame, YM_CIPHER_STRING), 0);
    Msg m = next();
    ASSERT_EQ(m.id, 100);
    EXPECT_EQ(rd32(m.rec.data()), 0x01020304u);
    EXPECT_STREQ((const char *)m.rec.data() + 4, "abcdefgh");
}
