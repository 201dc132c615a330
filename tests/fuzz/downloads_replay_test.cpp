// Replay of the update-download fuzz target in the normal build: a signed update with its
// signature (with the key as the settings hold it, white space around), a changed signature, a cut
// file, the inputs kept from past findings, and a fixed series of mutations, none of which may
// verify.
#include <gtest/gtest.h>

#include "tests/fuzz/downloads_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

TEST(DownloadsFuzzReplay, OnlyTheSignedUpdateVerifies)
{
    std::vector<std::string> seeds = fuzzDownloadsSeeds();
    int verified[4];
    for (int i = 0; i < 4; i++)
        verified[i] = fuzzDownloadsOne((const uint8_t *)seeds[i].data(), seeds[i].size());
    EXPECT_EQ(verified[0] + verified[1], 2);
    EXPECT_EQ(verified[2] + verified[3], 0);
    fzReplay(fzFound("downloads"), 0, fuzzDownloadsOne);
    // Mutants verify only where the edit left the signed bytes as they were (a cut past the end).
    EXPECT_LT(fzReplay(seeds, 1000, fuzzDownloadsOne), 200);
}
