// Fuzz target of the update-download check: any signature and file, as the downloader stores them
// beside each other, verified against the update key as the installer does before it starts
// anything; the key text of the settings is fuzzed too. A signature made with another key or over
// other bytes must never verify. Built for libFuzzer with clang, and as a plain replay test in the
// normal build.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/codecs/plsign.h"
#include "tests/fuzz/downloads_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

// The target's own key pair, fixed so that a signature kept in the corpus or in a finding stays the
// one this key makes: a pair drawn per process let a kept input carry an earlier process's key,
// signature and file, which verify together and looked like a forged signature.
static const char s_secret[] = "02cc30a7392e77a4c039eefd247b586bb53f32a1f8b34cffd58c93cb4c04c442";
static const char s_public[] = "e0b7ccd3dccd2a6e49d5488d40ef3e5a89d1465eb4f9e7e46ce5b8dac6e81ff7";
static std::string s_signed, s_signature;

// A file signed with the key.
static void s_SetUp(void)
{
    if (!s_signature.empty())
        return;
    s_signed = "update program bytes\n" + std::string(3000, '\x5a');
    fzWriteFile("signed.bin", s_signed);
    uint8_t sig[PL_SIGN_SIG_LEN];
    if (plSignFile((fzScratch() + "/signed.bin").c_str(), s_secret, sig) != PL_SIGN_OK ||
        plSignVerifyFile((fzScratch() + "/signed.bin").c_str(), sig, sizeof sig, s_public) != PL_SIGN_OK)
        abort();
    s_signature.assign((const char *)sig, sizeof sig);
}

int fuzzDownloadsOne(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    s_SetUp();
    std::vector<std::string> parts = fzSplit(data, size, 3);
    std::string key = parts.size() > 2 ? parts[2] : std::string(s_public);
    parts.resize(2);
    fzWriteFile("YaroTemp.exe", parts[1]);
    int rc = plSignVerifyFile((fzScratch() + "/YaroTemp.exe").c_str(), (const uint8_t *)parts[0].data(),
                              parts[0].size(), key.c_str());
    // Under the target's key only the signed bytes with their own signature may verify. An input
    // that brings another key may bring that key's signature and file with it, and they verify.
    std::string hex;
    for (char c : key)
        if (!isspace((unsigned char)c))
            hex.push_back((char)tolower((unsigned char)c));
    if (rc == PL_SIGN_OK && hex == s_public && (parts[0] != s_signature || parts[1] != s_signed))
        abort();
    return rc == PL_SIGN_OK;
}

std::vector<std::string> fuzzDownloadsSeeds(void)
{
    s_SetUp();
    std::string otherSig = s_signature;
    otherSig[5] ^= 1;
    return {fzJoin({s_signature, s_signed}), fzJoin({s_signature, s_signed, std::string(" \t") + s_public + "\r\n"}),
            fzJoin({otherSig, s_signed}), fzJoin({s_signature, s_signed.substr(0, 100)})};
}

FUZZ_ENTRY(fuzzDownloadsOne, fuzzDownloadsSeeds)
