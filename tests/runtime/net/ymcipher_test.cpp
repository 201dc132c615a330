// Cipher slots: set-up refusals, the working-key permutation, code 8 against an independent
// known answer, Blowfish through a key block, and the password scrambler.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/ymcipher.h"
#include "tests/support/ytestsupport.h"

typedef std::vector<uint8_t> Bytes;

// A key block whose working key is the given 32 bytes taken in the given order: even byte 2i
// names the working-key position that receives odd byte 63 - 2i.
static Bytes s_KeyBlockFor(const Bytes &work)
{
    Bytes block(YM_KEYBLOCK_LEN);
    for (int i = 0; i < 32; i++) {
        int pos = (i * 7 + 3) % 32;   // any permutation
        block[2 * i] = (uint8_t)pos;
        block[63 - 2 * i] = work[pos];
    }
    return block;
}

TEST(Cipher, SetKeyRefusals)
{
    Bytes block(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block.data());
    for (int code : {-1, 2, 3, 10})
        EXPECT_EQ(ymCipherSetKey(code, block.data(), 64), -1) << code;
    uint8_t buf[16] = {0};
    for (int code : {2, 3, 4, 8})   // none of them set
        EXPECT_EQ(ymCipherEncrypt(code, buf, buf, 8), -1) << code;
    EXPECT_EQ(ymCipherSetKey(4, block.data(), 32), -1);   // too short to hold a key block
    Bytes dup = block;
    dup[2] = dup[0];   // an even byte repeated: not a permutation of 0..31
    EXPECT_EQ(ymCipherSetKey(4, dup.data(), 64), -1);
    Bytes big = block;
    big[0] = 200;   // would name a working-key byte that does not exist
    EXPECT_EQ(ymCipherSetKey(1, big.data(), 64), -1);
    EXPECT_EQ(ymCipherSetKeyBlock(YM_KEYBLOCK_B, big.data()), -1);
    EXPECT_EQ(ymCipherEncrypt(4, buf, buf, 8), -1);   // refused set-ups left it unset
}

TEST(Cipher, Code8IsZeroKeyDesAndItsOwnInverse)
{
    // Whatever block A holds, code 8 is triple DES with all round subkeys zero.
    Bytes block(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block.data());
    ASSERT_EQ(ymCipherSetKey(8, block.data(), 64), 0);
    // d3e6f4483c0ceba9: computed with the Python cryptography package (zero 24-byte key).
    uint8_t buf[16];
    memcpy(buf, "ABCDEFGHABCDEFGH", 16);
    ASSERT_EQ(ymCipherEncrypt(8, buf, buf, 16), 0);
    Bytes want = {0xd3, 0xe6, 0xf4, 0x48, 0x3c, 0x0c, 0xeb, 0xa9};
    EXPECT_EQ(Bytes(buf, buf + 8), want);
    EXPECT_EQ(Bytes(buf + 8, buf + 16), want);   // ECB
    uint8_t twice[8];
    ASSERT_EQ(ymCipherEncrypt(8, twice, buf, 8), 0);   // enciphering again undoes it
    EXPECT_EQ(memcmp(twice, "ABCDEFGH", 8), 0);
    ASSERT_EQ(ymCipherDecrypt(8, buf, buf, 16), 0);
    EXPECT_EQ(memcmp(buf, "ABCDEFGHABCDEFGH", 16), 0);
    // Another key block gives the same transform.
    Bytes other(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_C, other.data());
    ASSERT_EQ(ymCipherSetKey(9, other.data(), 64), 0);
    ASSERT_EQ(ymCipherEncrypt(9, buf, "ABCDEFGH", 8), 0);
    EXPECT_EQ(Bytes(buf, buf + 8), want);
    // Lengths: whole blocks only; nothing to encrypt is an error, nothing to decrypt is not.
    EXPECT_EQ(ymCipherEncrypt(8, buf, buf, 12), -1);
    EXPECT_EQ(ymCipherEncrypt(8, buf, buf, 0), -1);
    EXPECT_EQ(ymCipherDecrypt(8, buf, buf, 0), 0);
}

TEST(Cipher, BlowfishThroughTheWorkingKey)
{
    Bytes work(32);
    for (int i = 0; i < 32; i++)
        work[i] = (uint8_t)i;
    Bytes block = s_KeyBlockFor(work);
    ASSERT_EQ(ymCipherSetKey(4, block.data(), 64), 0);
    // Blowfish, key 00 01 .. 1f (32 bytes): computed with the Python cryptography package.
    Bytes want = {0x1e, 0x92, 0x2f, 0x86, 0x95, 0x93, 0xc9, 0x82, 0x01, 0xb0, 0x51, 0x90, 0x3e, 0x92, 0x41, 0x4d};
    uint8_t out[16];
    ASSERT_EQ(ymCipherEncrypt(4, out, "ABCDEFGHabcdefgh", 16), 0);
    EXPECT_EQ(Bytes(out, out + 16), want);
    ASSERT_EQ(ymCipherDecrypt(4, out, out, 16), 0);
    EXPECT_EQ(memcmp(out, "ABCDEFGHabcdefgh", 16), 0);
}

TEST(Cipher, CopyCode)
{
    Bytes block(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block.data());
    ASSERT_EQ(ymCipherSetKey(0, nullptr, 0), 0);
    char out[6] = "xxxxx";
    ASSERT_EQ(ymCipherEncrypt(0, out, "abc", 3), 0);
    EXPECT_STREQ(out, "abcxx");
    EXPECT_EQ(ymCipherDecrypt(0, out, out, 5), 0);
}

TEST(Cipher, ScramblerRoundTripAndBitSeven)
{
    Bytes block(64);
    ymCipherGetKeyBlock(YM_KEYBLOCK_C, block.data());
    ASSERT_EQ(ymCipherSetKey(1, block.data(), 64), 0);
    const char *text = "secret Pass 123~";
    int n = (int)strlen(text);
    uint8_t enc[64], dec[64];
    ASSERT_EQ(ymCipherEncrypt(1, enc, text, n), 0);
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(enc[i] & 0x80) << i;   // no NUL before the end
    EXPECT_EQ(enc[n], 0);
    ASSERT_EQ(ymCipherDecrypt(1, dec, enc, n), 0);
    EXPECT_EQ(std::string((char *)dec), text);
    // A byte with bit 7 set comes back with it cleared; the rest of the text is unharmed.
    uint8_t high[3] = {'a', 0xe9, 'z'};
    ASSERT_EQ(ymCipherEncrypt(1, enc, high, 3), 0);
    ASSERT_EQ(ymCipherDecrypt(1, enc, enc, 3), 0);   // in place
    EXPECT_EQ(enc[0], 'a');
    EXPECT_EQ(enc[1], 0x69);
    EXPECT_EQ(enc[2], 'z');
}

// Scrambler by hand: starting value from the working key's first four bytes, the bytes
// enciphered one by one with the documented state update. Catches a wrong key permutation.
TEST(Cipher, ScramblerFollowsItsStateAndSettings)
{
    Bytes work(32, 0);
    work[0] = 0x34;
    work[1] = 0x12;
    work[2] = 0xff;   // above the low 16 bits: not used
    ymCipherSetScramblerKeys(0x0101, 0x0003);
    Bytes block = s_KeyBlockFor(work);
    ASSERT_EQ(ymCipherSetKey(1, block.data(), 64), 0);
    uint16_t s = 0x1234;
    const uint8_t plain[4] = {'A', 'b', 0, '~'};
    uint8_t want[4];
    for (int i = 0; i < 4; i++) {
        want[i] = (uint8_t)((plain[i] ^ (s >> 8)) | 0x80);
        s = (uint16_t)((want[i] + s) * 0x0101 + 3);
    }
    uint8_t enc[5];
    ASSERT_EQ(ymCipherEncrypt(1, enc, plain, 4), 0);
    EXPECT_EQ(Bytes(enc, enc + 4), Bytes(want, want + 4));
    uint16_t k1, k2;
    ymCipherGetScramblerKeys(&k1, &k2);
    EXPECT_EQ(k1, 0x0101);
    EXPECT_EQ(k2, 3);
}

TEST(Cipher, KeyBlockSettings)
{
    Bytes a(64), b(64);
    for (int w : {YM_KEYBLOCK_A, YM_KEYBLOCK_B, YM_KEYBLOCK_C}) {
        ASSERT_EQ(ymCipherGetKeyBlock(w, a.data()), 0);
        EXPECT_TRUE(ymCipherIsKeyBlock(a.data(), 64)) << w;   // the build's defaults are valid
    }
    EXPECT_EQ(ymCipherGetKeyBlock(3, a.data()), -1);
    Bytes work(32, 0x5a);
    Bytes mine = s_KeyBlockFor(work);
    ASSERT_EQ(ymCipherSetKeyBlock(YM_KEYBLOCK_B, mine.data()), 0);
    ymCipherGetKeyBlock(YM_KEYBLOCK_B, b.data());
    EXPECT_EQ(b, mine);
}

// A set-up of code 4 while another thread enciphers: every block comes out under the old key or
// the new one, never anything else.
TEST(Cipher, SetUpDuringTransformsUsesOneWholeContext)
{
    Bytes w1(32, 1), w2(32, 2);
    Bytes k1 = s_KeyBlockFor(w1), k2 = s_KeyBlockFor(w2);
    uint8_t c1[8], c2[8];
    ASSERT_EQ(ymCipherSetKey(4, k2.data(), 64), 0);
    ymCipherEncrypt(4, c2, "01234567", 8);
    ASSERT_EQ(ymCipherSetKey(4, k1.data(), 64), 0);
    ymCipherEncrypt(4, c1, "01234567", 8);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread t([&] {
        uint8_t out[8];
        while (!stop.load()) {
            if (ymCipherEncrypt(4, out, "01234567", 8) != 0 || (memcmp(out, c1, 8) != 0 && memcmp(out, c2, 8) != 0))
                bad++;
        }
    });
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(ymCipherSetKey(4, (i & 1 ? k1 : k2).data(), 64), 0);
    stop = true;
    t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(Cipher, SocketKeysAreTheirOwnAndFreshBlocksAreKeyBlocks)
{
    Bytes b1(64), b2(64);
    ASSERT_EQ(ymCipherRandomKeyBlock(b1.data()), 0);
    ASSERT_EQ(ymCipherRandomKeyBlock(b2.data()), 0);
    EXPECT_TRUE(ymCipherIsKeyBlock(b1.data(), 64));
    EXPECT_TRUE(ymCipherIsKeyBlock(b2.data(), 64));
    EXPECT_NE(b1, b2);
    ymCipherKey_t *k1 = ymCipherKeyNew(4, b1.data(), 64);
    ymCipherKey_t *k2 = ymCipherKeyNew(4, b2.data(), 64);
    ASSERT_NE(k1, nullptr);
    ASSERT_NE(k2, nullptr);
    // A socket key behaves as the code set up from the same block.
    ASSERT_EQ(ymCipherSetKey(4, b1.data(), 64), 0);
    uint8_t viaKey[8], viaCode[8], other[8];
    ASSERT_EQ(ymCipherKeyEncrypt(k1, viaKey, "abcdefgh", 8), 0);
    ASSERT_EQ(ymCipherEncrypt(4, viaCode, "abcdefgh", 8), 0);
    EXPECT_EQ(memcmp(viaKey, viaCode, 8), 0);
    ASSERT_EQ(ymCipherKeyEncrypt(k2, other, "abcdefgh", 8), 0);
    EXPECT_NE(memcmp(viaKey, other, 8), 0);
    ASSERT_EQ(ymCipherKeyDecrypt(k2, other, other, 8), 0);
    EXPECT_EQ(memcmp(other, "abcdefgh", 8), 0);
    EXPECT_EQ(ymCipherKeyEncrypt(k1, viaKey, "abc", 3), -1);
    ymCipherKeyFree(k1);
    ymCipherKeyFree(k2);
    EXPECT_EQ(ymCipherKeyNew(2, b1.data(), 64), nullptr);
    Bytes bad = b1;
    bad[0] = 40;
    EXPECT_EQ(ymCipherKeyNew(4, bad.data(), 64), nullptr);
    EXPECT_EQ(ymCipherKeyEncrypt(nullptr, viaKey, "abcdefgh", 8), -1);
}
