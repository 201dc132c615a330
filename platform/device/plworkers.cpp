// Worker threads of the software device: a fixed pool woken for each batch of jobs, which take the
// next job number from a shared counter until none is left.
#include "platform/device/plworkers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Pool {
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    uint32_t wanted = 1;
    // The batch in hand; generation moves once per batch so a worker never runs one twice.
    uint64_t generation = 0;
    bool stop = false;
    plWorkersJob_t job = nullptr;
    void *arg = nullptr;
    uint32_t count = 0;
    std::atomic<uint32_t> next{0};
    uint32_t busy = 0;   // workers still inside the batch

    ~Pool() { join(); }

    void join()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        wake.notify_all();
        for (std::thread &t : threads)
            t.join();
        threads.clear();
        stop = false;
    }

    void drain()
    {
        for (uint32_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            job(arg, j);
    }

    // seen: the batch current when the worker was made, which it must not take part in.
    void worker(uint64_t seen)
    {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [&] { return stop || generation != seen; });
            if (stop)
                return;
            seen = generation;
            g.unlock();
            drain();
            g.lock();
            if (--busy == 0)
                done.notify_one();
        }
    }
};

Pool s_pool;

}  // namespace

void plWorkersSetThreads(uint32_t count)
{
    if (count == 0)
        count = std::thread::hardware_concurrency();
    if (count < 1)
        count = 1;
    if (count > 64)
        count = 64;
    if (count == s_pool.wanted)
        return;
    s_pool.join();
    s_pool.wanted = count;
}

uint32_t plWorkersThreads(void)
{
    return s_pool.wanted;
}

void plWorkersRun(uint32_t count, plWorkersJob_t job, void *arg)
{
    Pool &p = s_pool;
    if (count == 0)
        return;
    if (p.wanted == 1 || count == 1) {
        for (uint32_t j = 0; j < count; j++)
            job(arg, j);
        return;
    }
    // Workers start at the first batch that needs them, counted in from the next batch on.
    while (p.threads.size() + 1 < p.wanted) {
        uint64_t now = p.generation;
        p.threads.emplace_back([&p, now] { p.worker(now); });
    }
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.job = job;
        p.arg = arg;
        p.count = count;
        p.next.store(0, std::memory_order_relaxed);
        p.busy = (uint32_t)p.threads.size();
        p.generation++;
    }
    p.wake.notify_all();
    p.drain();
    std::unique_lock<std::mutex> g(p.lock);
    p.done.wait(g, [&] { return p.busy == 0; });
}
