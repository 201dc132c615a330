// Worker threads of the software device: a fixed pool woken for each batch of jobs, which take the
// next job number from a shared ticket until none is left. A batch ends when its last job has run,
// not when every worker has come back: a worker the system has not scheduled yet holds nothing up.
#include "platform/device/plworkers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local uint32_t s_slot = 0;   // the caller 0, the workers 1..

struct Pool {
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    uint32_t wanted = 1;
    // The batch in hand (under lock); generation moves once per batch so a worker never runs one
    // twice.
    uint64_t generation = 0;
    bool stop = false;
    plWorkersJob_t job = nullptr;
    void *arg = nullptr;
    uint32_t count = 0;
    // The next job number in the low 32 bits and the batch's generation in the high ones: a
    // worker that wakes after its batch has ended takes nothing from the next batch.
    std::atomic<uint64_t> ticket{0};
    std::atomic<uint32_t> finished{0};   // jobs of the batch in hand that have run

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

    void drain(uint32_t gen, plWorkersJob_t run, void *runArg, uint32_t jobs)
    {
        uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if ((uint32_t)(t >> 32) != gen || (uint32_t)t >= jobs)
                return;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            run(runArg, (uint32_t)t);
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == jobs) {
                std::lock_guard<std::mutex> g(lock);
                done.notify_all();
            }
            t = ticket.load(std::memory_order_acquire);
        }
    }

    // seen: the batch current when the worker was made, which it must not take part in.
    void worker(uint64_t seen, uint32_t slot)
    {
        s_slot = slot;
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [&] { return stop || generation != seen; });
            if (stop)
                return;
            seen = generation;
            plWorkersJob_t run = job;
            void *runArg = arg;
            uint32_t jobs = count;
            g.unlock();
            drain((uint32_t)seen, run, runArg, jobs);
            g.lock();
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
        uint32_t slot = (uint32_t)p.threads.size() + 1;
        p.threads.emplace_back([now, slot] { s_pool.worker(now, slot); });
    }
    uint32_t gen;
    {
        std::lock_guard<std::mutex> g(p.lock);
        p.job = job;
        p.arg = arg;
        p.count = count;
        p.generation++;
        gen = (uint32_t)p.generation;
        p.finished.store(0, std::memory_order_relaxed);
        p.ticket.store((uint64_t)gen << 32, std::memory_order_release);
    }
    p.wake.notify_all();
    p.drain(gen, job, arg, count);
    std::unique_lock<std::mutex> g(p.lock);
    p.done.wait(g, [&] { return p.finished.load(std::memory_order_acquire) == count; });
}

uint32_t plWorkersSlot(void)
{
    return s_slot;
}
