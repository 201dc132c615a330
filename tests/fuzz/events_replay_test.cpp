// Replay of the event-block fuzz target in the normal build: well-formed blocks of every trigger
// and action and a fixed series of mutations of them. Under ASan and LSan a read past a buffer, a
// mailbox or text lost on a refused block fails the test.
#include <gtest/gtest.h>

#include "tests/fuzz/events_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

TEST(EventsFuzzReplay, SeedsAndMutationsRunClean)
{
    std::vector<std::string> seeds = fuzzEventsSeeds();
    EXPECT_EQ(fzSeedsTaken(seeds, fuzzEventsOne), 1);
    fzReplay(fzFound("events"), 0, fuzzEventsOne);
    int read = fzReplay(seeds, 1500, fuzzEventsOne);
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 1500 + (int)seeds.size());
}
