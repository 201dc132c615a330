// Block ciphers, sealing and random bytes of the codecs adapter, against published vectors.
#include <cstring>
#include <string>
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

static std::vector<uint8_t> s_Bytes(const char *hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back((uint8_t)std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// The published GCM vectors for AES-256 under the zero key and zero nonce: empty text, and one
// zero block. A sealed text is nonce, ciphertext, tag.
TEST(PlSeal, OpensThePublishedVectors)
{
    const uint8_t key[PL_SEAL_KEY_LEN] = {0};
    struct {
        const char *cipher, *tag;
        size_t plainLen;
    } cases[] = {
        {"", "530f8afbc74536b9a963b4f1c4cb738b", 0},
        {"cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919", 16},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> sealed(PL_SEAL_NONCE_LEN, 0), body = s_Bytes(c.cipher), tag = s_Bytes(c.tag);
        sealed.insert(sealed.end(), body.begin(), body.end());
        sealed.insert(sealed.end(), tag.begin(), tag.end());
        uint8_t out[16];
        memset(out, 0xaa, sizeof out);
        ASSERT_EQ(plUnseal(key, nullptr, 0, sealed.data(), sealed.size(), out), 0) << c.cipher;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.plainLen), std::vector<uint8_t>(c.plainLen, 0));
    }
}

// Round trip; a fresh nonce each time; and every change refused: any flipped bit, other bound
// data, a cut text, and many random wrong keys. A refused open leaves only zeros in out.
TEST(PlSeal, RoundTripAndEveryChangeOrWrongKeyIsRefused)
{
    uint8_t key[PL_SEAL_KEY_LEN];
    ASSERT_EQ(plRandomBytes(key, sizeof key), 0);
    const char plain[] = "a secret of 26 characters.";
    const size_t n = sizeof plain - 1;
    const uint8_t ad = 2;
    std::vector<uint8_t> a(n + PL_SEAL_OVERHEAD), b(n + PL_SEAL_OVERHEAD);
    ASSERT_EQ(plSeal(key, &ad, 1, plain, n, a.data()), 0);
    ASSERT_EQ(plSeal(key, &ad, 1, plain, n, b.data()), 0);
    EXPECT_NE(a, b);   // another nonce, so another text
    EXPECT_EQ(std::string((const char *)a.data(), a.size()).find("secret"), std::string::npos);
    char out[n];
    ASSERT_EQ(plUnseal(key, &ad, 1, a.data(), a.size(), out), 0);
    EXPECT_EQ(std::string(out, n), plain);
    ASSERT_EQ(plUnseal(key, &ad, 1, b.data(), b.size(), out), 0);
    EXPECT_EQ(std::string(out, n), plain);

    auto refused = [&](const std::vector<uint8_t> &s, const uint8_t *k, uint8_t bound) {
        std::vector<char> o(s.size() >= PL_SEAL_OVERHEAD ? s.size() - PL_SEAL_OVERHEAD + 1 : 1, 'x');
        int rc = plUnseal(k, &bound, 1, s.data(), s.size(), o.data());
        size_t opened = s.size() >= PL_SEAL_OVERHEAD ? s.size() - PL_SEAL_OVERHEAD : 0;
        return rc == -1 && std::string(o.data(), opened) == std::string(opened, '\0');
    };
    for (size_t i = 0; i < a.size(); i++)
        for (int bit = 0; bit < 8; bit++) {
            std::vector<uint8_t> t = a;
            t[i] ^= (uint8_t)(1 << bit);
            EXPECT_TRUE(refused(t, key, ad)) << "byte " << i << " bit " << bit;
        }
    EXPECT_TRUE(refused(a, key, 1));
    EXPECT_TRUE(refused(std::vector<uint8_t>(a.begin(), a.end() - 1), key, ad));
    EXPECT_TRUE(refused(std::vector<uint8_t>(a.begin(), a.begin() + PL_SEAL_OVERHEAD - 1), key, ad));
    for (int i = 0; i < 20000; i++) {
        uint8_t other[PL_SEAL_KEY_LEN];
        ASSERT_EQ(plRandomBytes(other, sizeof other), 0);
        ASSERT_TRUE(refused(a, other, ad)) << "key " << i;
    }
    // The empty text seals to nonce and tag alone, and opens.
    std::vector<uint8_t> e(PL_SEAL_OVERHEAD);
    ASSERT_EQ(plSeal(key, nullptr, 0, "", 0, e.data()), 0);
    EXPECT_EQ(plUnseal(key, nullptr, 0, e.data(), e.size(), nullptr), 0);
}
