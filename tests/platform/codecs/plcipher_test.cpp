// Block ciphers and random bytes of the codecs adapter, against published vectors.
#include <cstring>
#include <vector>

#include "platform/codecs/plcipher.h"
#include "tests/support/ytestsupport.h"

// Known answers computed with an unrelated implementation (the Python cryptography package).
TEST(PlCipher, KnownAnswers)
{
    struct {
        int algo;
        std::vector<uint8_t> key;
        int allowWeak;
        const char *plain;
        std::vector<uint8_t> expect;
    } cases[] = {
        // Classic Blowfish vector: zero key, zero block.
        {PL_CIPHER_BLOWFISH, std::vector<uint8_t>(8, 0), 0, "\0\0\0\0\0\0\0\0", {0x4e, 0xf9, 0x97, 0x45, 0x61, 0x98, 0xdd, 0x78}},
        // Triple DES with an all-zero key (every round subkey zero).
        {PL_CIPHER_3DES, std::vector<uint8_t>(24, 0), 1, "ABCDEFGH", {0xd3, 0xe6, 0xf4, 0x48, 0x3c, 0x0c, 0xeb, 0xa9}},
    };
    for (auto &c : cases) {
        plCipher_t *h = plCipherOpen(c.algo);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(plCipherSetKey(h, c.key.data(), c.key.size(), c.allowWeak), 0);
        uint8_t out[8];
        ASSERT_EQ(plCipherEncrypt(h, out, (const uint8_t *)c.plain, 8), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), c.expect);
        ASSERT_EQ(plCipherDecrypt(h, out, out, 8), 0);   // in place
        EXPECT_EQ(memcmp(out, c.plain, 8), 0);
        plCipherClose(h);
    }
}

TEST(PlCipher, RefusalsAndWeakKeys)
{
    EXPECT_EQ(plCipherOpen(99), nullptr);
    EXPECT_EQ(plCipherBlockSize(PL_CIPHER_3DES), 8u);
    EXPECT_EQ(plCipherKeyLength(PL_CIPHER_3DES), 24u);
    plCipher_t *h = plCipherOpen(PL_CIPHER_3DES);
    ASSERT_NE(h, nullptr);
    uint8_t buf[16] = {0};
    EXPECT_EQ(plCipherEncrypt(h, buf, buf, 8), -1);   // no key yet
    uint8_t zero[32] = {0};
    EXPECT_EQ(plCipherSetKey(h, zero, 32, 1), -1);   // triple DES takes 24 bytes only
    EXPECT_EQ(plCipherSetKey(h, zero, 24, 0), -1);   // weak key refused unless allowed
    EXPECT_EQ(plCipherEncrypt(h, buf, buf, 8), -1);
    ASSERT_EQ(plCipherSetKey(h, zero, 24, 1), 0);
    EXPECT_EQ(plCipherEncrypt(h, buf, buf, 12), -1);   // not whole blocks
    EXPECT_EQ(plCipherEncrypt(h, buf, buf, 16), 0);
    plCipherClose(h);
}

TEST(PlCipher, RandomBytesDiffer)
{
    uint8_t a[32], b[32];
    ASSERT_EQ(plRandomBytes(a, sizeof a), 0);
    ASSERT_EQ(plRandomBytes(b, sizeof b), 0);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
}
