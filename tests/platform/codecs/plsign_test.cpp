// File signatures: a key pair made at run time signs a file that then verifies; any changed byte,
// another key, a malformed key or signature and a missing file are refused with their own codes.
#include "platform/codecs/plsign.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ytestsupport.h"

TEST(PlSign, SignedFileVerifiesAndEveryChangeIsRefused)
{
    ScratchDir dir;
    char sec[PL_SIGN_KEY_HEX + 1], pub[PL_SIGN_KEY_HEX + 1], sec2[PL_SIGN_KEY_HEX + 1], pub2[PL_SIGN_KEY_HEX + 1];
    ASSERT_EQ(plSignGenerateKey(sec, pub), PL_SIGN_OK);
    ASSERT_EQ(plSignGenerateKey(sec2, pub2), PL_SIGN_OK);
    EXPECT_EQ(strlen(pub), (size_t)PL_SIGN_KEY_HEX);
    EXPECT_STRNE(pub, pub2);

    std::string body(200000, 'x');
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (char)(i * 31 + 7);
    dir.write("setup.bin", body);
    uint8_t sig[PL_SIGN_SIG_LEN];
    ASSERT_EQ(plSignFile("setup.bin", sec, sig), PL_SIGN_OK);
    EXPECT_EQ(plSignVerifyFile("setup.bin", sig, sizeof sig, pub), PL_SIGN_OK);
    // A key read from a setting may carry a line end.
    EXPECT_EQ(plSignVerifyFile("setup.bin", sig, sizeof sig, (std::string(" ") + pub + "\n").c_str()), PL_SIGN_OK);

    EXPECT_EQ(plSignVerifyFile("setup.bin", sig, sizeof sig, pub2), PL_SIGN_BAD);   // another key
    uint8_t bad[PL_SIGN_SIG_LEN];
    memcpy(bad, sig, sizeof bad);
    bad[40] ^= 1;
    EXPECT_EQ(plSignVerifyFile("setup.bin", bad, sizeof bad, pub), PL_SIGN_BAD);
    EXPECT_EQ(plSignVerifyFile("setup.bin", sig, sizeof sig - 1, pub), PL_SIGN_BAD_SIG);
    EXPECT_EQ(plSignVerifyFile("setup.bin", nullptr, 0, pub), PL_SIGN_BAD_SIG);

    // One byte changed, or the file cut short, no longer verifies.
    std::string changed = body;
    changed[123456] ^= 0x20;
    dir.write("changed.bin", changed);
    EXPECT_EQ(plSignVerifyFile("changed.bin", sig, sizeof sig, pub), PL_SIGN_BAD);
    dir.write("short.bin", body.substr(0, body.size() - 1));
    EXPECT_EQ(plSignVerifyFile("short.bin", sig, sizeof sig, pub), PL_SIGN_BAD);

    EXPECT_EQ(plSignVerifyFile("missing.bin", sig, sizeof sig, pub), PL_SIGN_NO_FILE);
    for (const char *key : {"", "abc", "zz" "00000000000000000000000000000000000000000000000000000000000000",
                            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef00", (const char *)nullptr})
        EXPECT_EQ(plSignVerifyFile("setup.bin", sig, sizeof sig, key), PL_SIGN_BAD_KEY) << (key ? key : "null");
}

TEST(PlSign, EmptyFileSignsAndVerifies)
{
    ScratchDir dir;
    char sec[PL_SIGN_KEY_HEX + 1], pub[PL_SIGN_KEY_HEX + 1];
    ASSERT_EQ(plSignGenerateKey(sec, pub), PL_SIGN_OK);
    dir.write("empty.bin", "");
    uint8_t sig[PL_SIGN_SIG_LEN];
    ASSERT_EQ(plSignFile("empty.bin", sec, sig), PL_SIGN_OK);
    EXPECT_EQ(plSignVerifyFile("empty.bin", sig, sizeof sig, pub), PL_SIGN_OK);
}
