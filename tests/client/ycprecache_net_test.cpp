// Page precaching against a loopback HTTP server: the URL filter and the switch, pages read whole
// with the user agent, a redirect off http refused, the size cap, the ring's 257th URL, a warp
// emptying the queue, the network switch after an unresolved host, and shutdown joining the
// thread in the middle of a fetch.
#include "client/web/ycprecache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/plhttp.h"
#include "tests/client/yclient_support.h"
#include "tests/peers/yphttpserver.h"

namespace {

// One observer call. The URL is copied into a string, so an entry stays valid whatever becomes of
// the pointer Observe was given.
struct Seen {
    std::string url;
    int result;
    uint64_t bytes;
};

// Guards g_seen, which the precache thread appends to through Observe while the test thread
// clears, waits on and copies it.
std::mutex g_lock;
std::condition_variable g_cv;
std::vector<Seen> g_seen;

// Runs for each URL the precache thread finishes with, fetched or not, so g_seen keeps the order
// in which they were taken. A null URL is stored as an empty string.
void Observe(const char *url, int result, uint64_t bytes)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.push_back({url ? url : "", result, bytes});
    g_cv.notify_all();
}

class Precache : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_seen.clear();
        }
        // Limits, switches and observer are all in place before ycInitWebCache, so the first URL
        // taken already runs under them and is recorded.
        ycPrecacheSetLimits(nullptr);
        ycPrecacheSetNetwork(1);
        ycSetPrecaching(1);
        ycPrecacheSetObserver(Observe);
        ASSERT_EQ(ycInitWebCache(), 1);
    }
    void TearDown() override
    {
        // Shut down before the observer is removed: the join means no Observe call can still be
        // running afterwards, and a fetch cancelled here is still reported.
        ycDestroyWebCache();
        ycPrecacheSetObserver(nullptr);
        // Tests leave the network switch off, by hand or through an unresolved host, so it is put
        // back on here.
        ycPrecacheSetNetwork(1);
    }
    // Waits (real time, bounded) until n URLs were taken; a copy of what was seen.
    std::vector<Seen> waitSeen(size_t n)
    {
        std::unique_lock<std::mutex> g(g_lock);
        // A timeout is not reported here: after 20 seconds the list comes back short, so callers
        // assert its size before indexing it.
        g_cv.wait_for(g, std::chrono::seconds(20), [&] { return g_seen.size() >= n; });
        return g_seen;
    }
    ClientLog log;
};

ypHttpServer::Handler Pages(size_t size)
{
    // The size is captured by value because the handler runs after Pages has returned.
    return [size](const ypHttpRequest &r) {
        ypHttpResponse resp;
        if (r.target == "/tofile")
            resp.bytes = ypHttpReply(302, "", "Location: file:///etc/passwd\r\n");
        else
            resp.bytes = ypHttpReply(200, std::string(size, 'p'));
        return resp;
    };
}

std::vector<std::string> Targets(ypHttpServer &s)
{
    std::vector<std::string> t;
    for (auto &r : s.requests())
        t.push_back(r.target);
    return t;
}

TEST_F(Precache, FiltersUrlsAndReadsPagesWhole)
{
    ypHttpServer server(Pages(100000));
    // The suffixes are refused in all lower or all upper case only; the mixed "/page.Asp" further
    // down is fetched.
    const char *skipped[] = {"/a?b=1", "/page.asp", "/page.ASP", "/run.cgi", "/run.CGI"};
    for (const char *p : skipped)
        ycPrecacheUrl(server.url(p).c_str());
    ycPrecacheUrl("");
    ycPrecacheUrl(nullptr);
    ycPrecacheUrl("file:pages/welcome.html");   // a page of the world itself
    ycPrecacheUrl("ftp://127.0.0.1/x.html");
    ycSetPrecaching(0);
    ycPrecacheUrl(server.url("/off").c_str());
    ycSetPrecaching(1);
    ycPrecacheUrl(server.url("/page.Asp").c_str());
    ycPrecacheSite(server.url("/last").c_str());
    // Two results are enough to prove the filter: URLs are taken in order, so a wrongly queued one
    // would have been requested before "/last" and would show in Targets.
    auto seen = waitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    for (auto &s : seen) {
        EXPECT_EQ(s.result, PL_HTTP_OK) << s.url;
        EXPECT_EQ(s.bytes, 100000u) << s.url;
    }
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/page.Asp", "/last"}));
    for (auto &r : server.requests())
        EXPECT_EQ(r.header("User-Agent"), YC_PRECACHE_USER_AGENT);
}

TEST_F(Precache, RedirectOffTheWebAndOversizePagesAreRefused)
{
    ypHttpServer server(Pages(5000));
    // The last value is the size cap: 1000 bytes against a page of 5000.
    ycPrecacheLimits_t limits = {15000, 60000, 5, 1000};
    ycPrecacheSetLimits(&limits);
    ycPrecacheUrl(server.url("/tofile").c_str());
    ycPrecacheUrl(server.url("/big").c_str());
    auto seen = waitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].result, PL_HTTP_BAD_URL);
    EXPECT_EQ(seen[0].bytes, 0u);
    EXPECT_EQ(seen[1].result, PL_HTTP_TOO_LARGE);
    EXPECT_LE(seen[1].bytes, 1000u);
    // Neither failure is the network's: precaching goes on.
    EXPECT_EQ(ycPrecacheNetworkOn(), 1);
    std::string l = log.lines();
    EXPECT_NE(l.find("s_ProcessPrecacheRequest: ?cannot open \"" + server.url("/tofile")), std::string::npos) << l;
    EXPECT_NE(l.find("s_ProcessPrecacheRequest: ?error reading \"" + server.url("/big")), std::string::npos) << l;
}

// The thread is held in a stalled fetch while the main thread fills or clears the ring.
ypHttpServer::Handler Stalling(void)
{
    return [](const ypHttpRequest &r) {
        ypHttpResponse resp;
        resp.bytes = ypHttpReply(200, std::string(4000, 's'));
        if (r.target == "/stall") {
            // Stops 2000 bytes before the end, so the headers and half of the 4000-byte body are
            // out. The connection stays open and the rest follows on release, which is why
            // WarpEmptiesTheQueue still sees 4000 bytes.
            resp.stallAt = resp.bytes.size() - 2000;
            resp.closeAfterStall = false;
        }
        return resp;
    };
}

TEST_F(Precache, WarpEmptiesTheQueue)
{
    ypHttpServer server(Stalling());
    ycPrecacheUrl(server.url("/stall").c_str());
    // Once the server has stalled, "/stall" has left the ring, so the counts below cover only the
    // URLs queued after it.
    ASSERT_TRUE(server.waitStalled());
    ycPrecacheUrl(server.url("/before1").c_str());
    ycPrecacheUrl(server.url("/before2").c_str());
    EXPECT_EQ(ycPrecacheCount(), 2);
    EXPECT_EQ(ycPrecacheClear(), 0);
    EXPECT_EQ(ycPrecacheCount(), 0);
    ycPrecacheUrl(server.url("/after").c_str());
    server.release();
    auto seen = waitSeen(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes, 4000u);
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/stall", "/after"}));
}

TEST_F(Precache, The257thUrlReplacesTheFirst)
{
    ypHttpServer server(Stalling());
    ycPrecacheUrl(server.url("/stall").c_str());
    ASSERT_TRUE(server.waitStalled());
    ycPrecacheSetNetwork(0);   // what is taken next is only seen, not fetched
    // With 256 slots, URL 257 lands on the slot of URL 1, which is next to be read. The count
    // stays at 256 and the order taken is 257, 2, 3 and so on to 256.
    for (int i = 1; i <= 257; i++)
        ycPrecacheUrl(("http://u.test/" + std::to_string(i)).c_str());
    EXPECT_EQ(ycPrecacheCount(), 256);
    server.release();
    // The stalled page plus the 256 URLs left in the ring.
    auto seen = waitSeen(257);
    ASSERT_EQ(seen.size(), 257u);
    EXPECT_EQ(seen[1].url, "http://u.test/257");
    for (int i = 2; i <= 256; i++) {
        EXPECT_EQ(seen[i].url, "http://u.test/" + std::to_string(i));
        EXPECT_EQ(seen[i].result, 1);
    }
}

TEST_F(Precache, NoNetworkStopsFetchingForTheRun)
{
    ypHttpServer server(Pages(10));
    // The .invalid domain is reserved and never resolves, so the lookup fails on any machine.
    ycPrecacheUrl("http://no-such-host.invalid/");
    ycPrecacheUrl(server.url("/a").c_str());
    ycPrecacheUrl(server.url("/b").c_str());
    auto seen = waitSeen(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].result, PL_HTTP_NOT_RESOLVED);
    // A result of 1 marks a URL taken while the network is off; the server sees no request for it.
    EXPECT_EQ(seen[1].result, 1);
    EXPECT_EQ(seen[2].result, 1);
    EXPECT_EQ(ycPrecacheNetworkOn(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Precache, ShutdownJoinsTheThreadInTheMiddleOfAFetch)
{
    ypHttpServer server(Stalling());
    ycPrecacheUrl(server.url("/stall").c_str());
    ycPrecacheUrl(server.url("/never").c_str());
    ASSERT_TRUE(server.waitStalled());
    // The server is never released, so this returns only because the shutdown cancels the fetch;
    // "/never" is still queued and is not requested.
    ycDestroyWebCache();
    auto seen = waitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].result, PL_HTTP_CANCELLED);
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/stall"}));
    // Nothing is queued once it is down, and it starts again.
    ycPrecacheUrl(server.url("/late").c_str());
    EXPECT_EQ(ycPrecacheCount(), 0);
    EXPECT_EQ(ycInitWebCache(), 1);
}

}  // namespace
