// Argon2id through libsodium at a cost the administrator may set, a pool of hashing threads, and
// the back-off schedule.
#include "server/svpass.h"

#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/plserve.h"
#include "server/svnet.h"

// Hashes and checks passwords with libsodium, either on the calling thread or on a pool of workers
// fed from one queue. An async call queues a closure; a worker takes it, runs the same synchronous
// function and hands the result to svNetPost, so the callback does not run on the worker. The
// mutex guards the queue and the stop flag, while the cost settings are atomics read without it.
// svPassInit comes first: it starts libsodium and the threads that empty the queue.
static std::atomic<bool> s_cheap{false};
static std::atomic<uint64_t> s_ops{crypto_pwhash_OPSLIMIT_INTERACTIVE};
static std::atomic<uint64_t> s_mem{crypto_pwhash_MEMLIMIT_INTERACTIVE};
static int s_workersWanted;   // 0: one a core
static std::mutex s_lock;
static std::condition_variable s_wake;
static std::deque<std::function<void()>> s_jobs;
static std::vector<std::thread> s_threads;
static bool s_stop;

void svPassSetCheap(bool cheap)
{
    s_cheap.store(cheap);
}

int svPassSetCost(uint64_t ops, uint64_t memBytes)
{
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_MAX || memBytes < crypto_pwhash_MEMLIMIT_MIN ||
        memBytes > crypto_pwhash_MEMLIMIT_MAX)
        return -1;
    s_ops.store(ops);
    s_mem.store(memBytes);
    return 0;
}

void svPassGetCost(uint64_t *ops, uint64_t *memBytes)
{
    *ops = s_ops.load();
    *memBytes = s_mem.load();
}

void svPassSetWorkers(int n)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_workersWanted = n > 0 ? n : 0;
}

int svPassWorkers(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return (int)s_threads.size();
}

static void s_Worker(void)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(s_lock);
            // Stop is looked at before the queue, so jobs still waiting at a stop are not run.
            s_wake.wait(g, [] { return s_stop || !s_jobs.empty(); });
            if (s_stop)
                return;
            job = std::move(s_jobs.front());
            s_jobs.pop_front();
        }
        // Runs with the lock released, so other workers can take jobs and callers can post during
        // a slow hash.
        job();
    }
}

int svPassInit(void)
{
    // sodium_init gives 1 when it ran before, so only a negative result is a failure.
    if (sodium_init() < 0)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_threads.empty())
        return 0;
    // Needed for a start after svPassDestroy: with the flag still set, new workers would leave at
    // once.
    s_stop = false;
    int n = s_workersWanted ? s_workersWanted : plServeCpuCount();
    for (int i = 0; i < n; i++)
        s_threads.emplace_back(s_Worker);
    return 0;
}

void svPassDestroy(void)
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_stop = true;
        s_jobs.clear();
    }
    s_wake.notify_all();
    // Joined without the lock, which a waking worker must take to see s_stop. A hash already under
    // way is finished first.
    for (auto &t : s_threads)
        t.join();
    s_threads.clear();
}

int svPassHash(const std::string &password, std::string *hash)
{
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = s_cheap.load() ? crypto_pwhash_OPSLIMIT_MIN : (unsigned long long)s_ops.load();
    size_t mem = s_cheap.load() ? crypto_pwhash_MEMLIMIT_MIN : (size_t)s_mem.load();
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return -1;
    *hash = out;
    return 0;
}

bool svPassVerify(const std::string &hash, const std::string &password)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

static void s_Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_jobs.push_back(std::move(job));
    }
    s_wake.notify_one();
}

void svPassVerifyAsync(const std::string &hash, const std::string &password, std::function<void(bool)> done)
{
    std::string pw = password;
    s_Post([hash, pw, done]() mutable {
        bool ok = svPassVerify(hash, pw);
        sodium_memzero(&pw[0], pw.size());
        svNetPost([done, ok] { done(ok); });
    });
}

void svPassHashAsync(const std::string &password, std::function<void(const std::string &)> done)
{
    // A plain copy, because capturing the const reference itself would give the closure a const
    // string that sodium_memzero could not take.
    std::string pw = password;
    s_Post([pw, done]() mutable {
        std::string h;
        if (svPassHash(pw, &h) != 0)
            h.clear();
        sodium_memzero(&pw[0], pw.size());
        svNetPost([done, h] { done(h); });
    });
}

int64_t svPassBlockSeconds(uint32_t failures)
{
    if (failures < SV_PASS_FREE_TRIES)
        return 0;
    uint32_t n = failures - SV_PASS_FREE_TRIES;
    // 3 failures give n = 0 and 2 s, 4 give 4 s, 10 give 256 s; 11 would give 512 and are cut to
    // 300. Returning here from n = 9 keeps the shift below small however high the count goes.
    if (n >= 9)
        return SV_PASS_MAX_BLOCK;
    int64_t s = (int64_t)2 << n;
    return s > SV_PASS_MAX_BLOCK ? SV_PASS_MAX_BLOCK : s;
}

std::string svPassNew(void)
{
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    uint8_t raw[12];
    randombytes_buf(raw, sizeof raw);
    std::string out;
    for (uint8_t b : raw)
        out += letters[b % 32];
    sodium_memzero(raw, sizeof raw);
    return out;
}
