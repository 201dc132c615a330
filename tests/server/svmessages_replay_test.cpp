// Replay of the server's message fuzz target in the normal build: the seeds (a logged-in member's
// requests, a guest's, a chat session, a site update walk, broken framing), the inputs kept from
// past findings in tests/server/found/, and a fixed series of mutations of the seeds. Under the
// sanitizers any read past a record or a leak fails the test; the server stays up throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/server/svmessages_fuzz.h"

TEST(ServerFuzzReplay, SeedsFindingsAndMutationsRunClean)
{
    std::vector<std::string> seeds = svFuzzMessagesSeeds();
    ASSERT_GE(seeds.size(), 4u);
    // A logged-in member's requests are answered.
    EXPECT_GT(svFuzzMessagesOne((const uint8_t *)seeds[0].data(), seeds[0].size()), 5);
    std::vector<std::string> inputs = seeds;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(std::string(SV_TEST_SOURCE_DIR) + "/found", ec)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        inputs.push_back(ss.str());
    }
    uint32_t x = 1;
    for (int round = 0; round < 150; round++) {
        std::string m = seeds[(size_t)round % seeds.size()];
        for (int k = 0; k < 4 && m.size() > 1; k++) {
            x = x * 1103515245u + 12345u;
            m[1 + (x >> 8) % (m.size() - 1)] ^= (char)(x >> 24 | 1);
        }
        inputs.push_back(m);
    }
    for (const std::string &in : inputs)
        svFuzzMessagesOne((const uint8_t *)in.data(), in.size());
    // The server still answers a proper input after them all.
    EXPECT_GT(svFuzzMessagesOne((const uint8_t *)seeds[0].data(), seeds[0].size()), 5);
}
