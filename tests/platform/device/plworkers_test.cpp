// Worker threads of the software device: every job of a batch has run, once, when plWorkersRun
// returns, also across changes of the thread count that join and restart the workers.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/plworkers.h"

namespace {

struct Batch {
    std::vector<std::atomic<uint32_t>> runs;
    std::atomic<uint32_t> finished{0};
    explicit Batch(uint32_t n) : runs(n) {}
};

void job(void *arg, uint32_t j)
{
    Batch *b = (Batch *)arg;
    // Some work, so that workers are still busy when a wrong count of them would let the caller go.
    volatile uint32_t x = j;
    for (int i = 0; i < 2000; i++)
        x = x * 1664525u + 1013904223u;
    b->runs[j].fetch_add(1);
    b->finished.fetch_add(1);
}

}  // namespace

TEST(DeviceWorkers, EveryJobRunsOnceBeforeTheBatchReturns)
{
    const uint32_t counts[] = {4, 1, 3, 8, 1, 2, 4};
    for (int round = 0; round < 300; round++) {
        plWorkersSetThreads(counts[round % 7]);
        EXPECT_EQ(plWorkersThreads(), counts[round % 7]);
        for (uint32_t jobs : {1u, 7u, 192u}) {
            Batch b(jobs);
            plWorkersRun(jobs, job, &b);
            ASSERT_EQ(b.finished.load(), jobs) << "round " << round;
            for (uint32_t j = 0; j < jobs; j++)
                ASSERT_EQ(b.runs[j].load(), 1u) << "job " << j << " round " << round;
        }
    }
    plWorkersSetThreads(0);
    EXPECT_GE(plWorkersThreads(), 1u);
    plWorkersSetThreads(1000);
    EXPECT_EQ(plWorkersThreads(), 64u);
    plWorkersSetThreads(1);
}
