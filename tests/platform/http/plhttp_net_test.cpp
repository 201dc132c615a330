// HTTP fetches against the scripted loopback HTTP server.
#include "platform/http/plhttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/plnet.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ytestsupport.h"

namespace {

// Runs real fetches through the plHttp calls against loopback servers and checks the result code,
// the reply and the bytes handed on. Req ties a request to a Fetch, which holds the URL text and
// gathers what Sink is given; DoFetch then performs it on a handle of its own. Routes answers by
// path where fixed pages are enough, while the stall and proxy tests bring their own handlers.
// Tests that move a manual clock run the fetch on a second thread, wait until it is held up,
// advance the time, and join before they read plain fields.
struct Fetch {
    std::string url;
    std::string body;
    long lastStatus = 0;
    int64_t lastAnnounced = -2;
    int stopAfter = -1;   // stop when this many sink calls were made
    int calls = 0;
    std::atomic<size_t> received{0};   // what a test may read while the fetch runs on another thread
};

// A nonzero return ends the fetch. With stopAfter at 1 the first call already returns 1; with the
// default of -1 the first condition fails and the fetch runs on.
int Sink(void *ctx, const void *data, size_t len, long status, int64_t announced)
{
    Fetch *f = (Fetch *)ctx;
    f->body.append((const char *)data, len);
    f->lastStatus = status;
    f->lastAnnounced = announced;
    f->calls++;
    // Stored after the append, so the count covers bytes already in body. Calling size() from
    // another thread during an append would be a data race; reading this copy is not.
    f->received.store(f->body.size());
    return f->stopAfter >= 0 && f->calls >= f->stopAfter;
}

// The request keeps a bare pointer into f->url, so f must outlive it, and a second Req on the same
// Fetch can leave the earlier request's pointer dangling. Fields not set here stay zero; a
// maxBytes of zero lets the bodies through uncapped.
plHttpRequest_t Req(const std::string &url, Fetch *f)
{
    plHttpRequest_t r = {};
    f->url = url;
    r.url = f->url.c_str();
    r.userAgent = "Yaro/1.0";
    r.maxRedirects = 5;
    r.totalTimeoutMs = 20000;   // a hung test ends rather than blocking the run
    r.sink = Sink;
    r.sinkCtx = f;
    return r;
}

plHttpResult_t DoFetch(const plHttpRequest_t &req, plHttpReply_t *reply)
{
    // A fresh handle keeps state such as a cancel out of the next fetch. EXPECT is used because
    // ASSERT cannot return from a function that has a value to give back.
    plHttp_t *h = plHttpCreate();
    EXPECT_NE(h, nullptr);
    plHttpResult_t r = plHttpPerform(h, &req, reply);
    plHttpDestroy(h);
    return r;
}

// Serves "/page" with a fixed body, redirects, a 404, an announced big body and a chunked one.
ypHttpResponse Routes(const ypHttpRequest &q)
{
    ypHttpResponse r;
    if (q.target == "/page")
        r.bytes = ypHttpReply(200, "hello, world");
    else if (q.target.rfind("/hop/", 0) == 0) {
        // The number is the count of redirects still to come: /hop/3 leads to /hop/2, /hop/1 and
        // /hop/0, so three redirects are followed before "arrived".
        int n = std::atoi(q.target.c_str() + 5);
        r.bytes = n > 0 ? ypHttpReply(302, "moved", "Location: /hop/" + std::to_string(n - 1) + "\r\n")
                        : ypHttpReply(200, "arrived");
    } else if (q.target == "/tofile")
        r.bytes = ypHttpReply(302, "", "Location: file:///etc/passwd\r\n");
    else if (q.target == "/toftp")
        r.bytes = ypHttpReply(301, "", "Location: ftp://127.0.0.1/x\r\n");
    else if (q.target == "/big")
        r.bytes = ypHttpReply(200, std::string(5000, 'b'));
    else if (q.target == "/chunked")
        r.bytes = ypHttpReply(200, "3e8\r\n" + std::string(1000, 'c') + "\r\n3e8\r\n" + std::string(1000, 'c') +
                                       "\r\n0\r\n\r\n",
                              "Transfer-Encoding: chunked\r\n");
    else
        r.bytes = ypHttpReply(404, "not here");
    return r;
}

}  // namespace

TEST(PlHttp, FetchDeliversBodyStatusLengthAndUserAgent)
{
    ypHttpServer srv(Routes);
    for (const char *agent : {"Yaro Automatic Updater", "Yaro/1.0"}) {
        Fetch f;
        plHttpRequest_t req = Req(srv.url("/page"), &f);
        req.userAgent = agent;
        plHttpReply_t rep;
        EXPECT_EQ(DoFetch(req, &rep), PL_HTTP_OK);
        EXPECT_EQ(f.body, "hello, world");
        EXPECT_EQ(rep.status, 200);
        // "hello, world" is 12 characters, so the announced length, the counted bytes and the
        // length seen by the sink must agree.
        EXPECT_EQ(rep.announced, 12);
        EXPECT_EQ(rep.bytes, 12u);
        EXPECT_EQ(f.lastStatus, 200);
        EXPECT_EQ(f.lastAnnounced, 12);
        // back() on an empty list is undefined, so the test stops here if nothing reached the
        // server.
        ASSERT_FALSE(srv.requests().empty());
        EXPECT_EQ(srv.requests().back().header("User-Agent"), agent);
        EXPECT_EQ(srv.requests().back().method, "GET");
    }

    // A server's error status is a completed exchange; the caller reads the status.
    Fetch f;
    plHttpReply_t rep;
    EXPECT_EQ(DoFetch(Req(srv.url("/missing"), &f), &rep), PL_HTTP_OK);
    EXPECT_EQ(rep.status, 404);
    EXPECT_EQ(f.body, "not here");
}

TEST(PlHttp, RedirectsFollowedUpToTheCap)
{
    ypHttpServer srv(Routes);
    // The cap is inclusive: /hop/5 uses all five redirects and arrives, while /hop/6 still answers
    // 302 after the fifth. That last 302 is the status reported, with an empty body.
    struct {
        const char *path;
        int cap;
        plHttpResult_t want;
        long status;
        const char *body;
    } cases[] = {
        {"/hop/3", 5, PL_HTTP_OK, 200, "arrived"},
        {"/hop/5", 5, PL_HTTP_OK, 200, "arrived"},
        {"/hop/6", 5, PL_HTTP_TOO_MANY_REDIRECTS, 302, ""},
        {"/hop/1", 0, PL_HTTP_OK, 302, "moved"},   // no following: the redirect itself is the reply
    };
    for (const auto &c : cases) {
        Fetch f;
        plHttpRequest_t req = Req(srv.url(c.path), &f);
        req.maxRedirects = c.cap;
        plHttpReply_t rep;
        EXPECT_EQ(DoFetch(req, &rep), c.want) << c.path;
        EXPECT_EQ(rep.status, c.status) << c.path;
        // The comparison is exact, so a "moved" body from a redirect that was followed must not
        // reach the sink ahead of "arrived".
        EXPECT_EQ(f.body, c.body) << c.path;
    }
}

TEST(PlHttp, OnlyHttpAndHttpsAlsoAfterRedirects)
{
    ypHttpServer srv(Routes);
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "page"}) {
        Fetch f;
        EXPECT_EQ(DoFetch(Req(url, &f), nullptr), PL_HTTP_BAD_URL) << url;
    }
    EXPECT_TRUE(srv.requests().empty());

    // The first exchange is plain http and succeeds; the refusal comes from the scheme in the
    // Location header and gives the same result as asking for such a URL directly.
    for (const char *path : {"/tofile", "/toftp"}) {
        Fetch f;
        EXPECT_EQ(DoFetch(Req(srv.url(path), &f), nullptr), PL_HTTP_BAD_URL) << path;
        EXPECT_EQ(f.body, "") << path;
    }

    // A scheme in capitals is still http.
    Fetch f;
    std::string upper = srv.url("/page");
    upper.replace(0, 4, "HTTP");
    EXPECT_EQ(DoFetch(Req(upper, &f), nullptr), PL_HTTP_OK);
    EXPECT_EQ(f.body, "hello, world");
}

TEST(PlHttp, SizeCapOnAnnouncedAndStreamedBodies)
{
    ypHttpServer srv(Routes);
    // The cap is inclusive here too: 5000 bytes pass a cap of 5000 and fail one of 4999. The
    // chunked body is two chunks of hex 3e8, 1000 bytes each, so a cap of 1500 is crossed within
    // the second.
    struct {
        const char *path;
        uint64_t cap;
        plHttpResult_t want;
    } cases[] = {
        {"/big", 4999, PL_HTTP_TOO_LARGE},
        {"/big", 5000, PL_HTTP_OK},
        {"/chunked", 1500, PL_HTTP_TOO_LARGE},   // no length announced: counted as it comes
        {"/chunked", 2000, PL_HTTP_OK},
    };
    for (const auto &c : cases) {
        Fetch f;
        plHttpRequest_t req = Req(srv.url(c.path), &f);
        req.maxBytes = c.cap;
        plHttpReply_t rep;
        EXPECT_EQ(DoFetch(req, &rep), c.want) << c.path << " " << c.cap;
        // Holds for refused bodies as well: the sink may have been given a part, but not more than
        // the cap.
        EXPECT_LE(f.body.size(), c.cap) << c.path;
        if (c.want == PL_HTTP_OK) {
            EXPECT_EQ(rep.bytes, c.cap) << c.path;
        }
    }
}

TEST(PlHttp, HostNotResolvedIsItsOwnCondition)
{
    Fetch f;
    // Names under .invalid are reserved and do not resolve, so the failure comes before there is
    // an address to connect to.
    EXPECT_EQ(DoFetch(Req("http://no-such-host.invalid/x", &f), nullptr), PL_HTTP_NOT_RESOLVED);

    uint16_t port;
    {
        // The inner block destroys this server before the fetch, leaving a port number that was
        // just in use but has no listener.
        ypHttpServer gone(Routes, 0, 1);
        port = gone.port();
    }
    EXPECT_EQ(DoFetch(Req("http://127.0.0.1:" + std::to_string(port) + "/x", &f), nullptr), PL_HTTP_CONNECT_FAILED);
}

TEST(PlHttp, SinkCanStopTheFetch)
{
    ypHttpServer srv(Routes);
    Fetch f;
    // The whole body may already have arrived in that first call; the result must still say that
    // the sink stopped it.
    f.stopAfter = 1;
    EXPECT_EQ(DoFetch(Req(srv.url("/page"), &f), nullptr), PL_HTTP_SINK_STOPPED);
}

TEST(PlHttp, TotalTimeOutOnThePlatformClock)
{
    ManualClock clock;
    ypHttpServer srv([](const ypHttpRequest &) {
        ypHttpResponse r;
        r.bytes = ypHttpReply(200, std::string(100, 'x'));
        // Counted back from the end of the reply, so the headers and 50 of the 100 body bytes go
        // out before the stall.
        r.stallAt = r.bytes.size() - 50;
        return r;
    });
    Fetch f;
    plHttpRequest_t req = Req(srv.url("/slow"), &f);
    req.totalTimeoutMs = 30000;
    plHttpResult_t result = PL_HTTP_OK;
    std::thread t([&] { result = DoFetch(req, nullptr); });
    ASSERT_TRUE(srv.waitStalled());
    // One millisecond short of the 30000 limit; the later advance by 1 reaches it exactly.
    clock.advance(29999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the fetch must still be running
    EXPECT_EQ(f.received.load(), 50u);
    clock.advance(1);
    t.join();
    EXPECT_EQ(result, PL_HTTP_TIMEOUT);
    EXPECT_EQ(f.body.size(), 50u);
}

TEST(PlHttp, ConnectTimeOutOnThePlatformClock)
{
    ManualClock clock;
    // A listener whose accept queue is full: further connects hang in the handshake.
    plSocket_t l = plNetTcpSocket();
    // Port 0 lets the system choose a free port, which is read back below.
    ASSERT_EQ(plNetBind(l, plNetAddr(127, 0, 0, 1), 0), PL_NET_OK);
    ASSERT_EQ(plNetListen(l, 0), 0);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(l, nullptr, &port), 0);
    std::vector<plSocket_t> fill;
    // On Linux a backlog of 0 still leaves room for one completed connection, so a single
    // unaccepted one fills the queue. It stays open until the fetch has ended, to hold that place.
    for (int i = 0; i < 1; i++)
        fill.push_back(plNetConnect(plNetAddr(127, 0, 0, 1), port, 0, 0));

    Fetch f;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    plHttpRequest_t req = Req(url, &f);
    // Shorter than the 20000 total limit set by Req, so it is the connect limit that runs out at
    // 5000.
    req.connectTimeoutMs = 5000;
    plHttpResult_t result = PL_HTTP_OK;
    std::atomic<int> done{0};
    std::thread t([&] {
        result = DoFetch(req, nullptr);
        done.store(1);
    });
    // The fetch must be waiting on the clock before it moves; otherwise its limit could be counted
    // from the later time and the advances would fall short.
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), 0);
    clock.advance(1);
    t.join();
    EXPECT_EQ(result, PL_HTTP_TIMEOUT);
    for (plSocket_t s : fill)
        plNetClose(s);
    plNetClose(l);
}

TEST(PlHttp, CancelFromAnotherThreadEndsAStalledFetch)
{
    ypHttpServer srv([](const ypHttpRequest &) {
        ypHttpResponse r;
        r.bytes = ypHttpReply(200, std::string(10000, 'z'));
        // Leaves 4000 of the 10000 body bytes to be sent before the stall, which is why the count
        // below must be under 10000.
        r.stallAt = r.bytes.size() - 6000;
        return r;
    });
    // Made here and not through DoFetch, because the cancelling thread needs the handle while the
    // fetch is running.
    plHttp_t *h = plHttpCreate();
    ASSERT_NE(h, nullptr);
    Fetch f;
    std::string url = srv.url("/file");
    plHttpRequest_t req = Req(url, &f);
    plHttpReply_t rep;
    plHttpResult_t result = PL_HTTP_OK;
    std::thread t([&] { result = plHttpPerform(h, &req, &rep); });
    ASSERT_TRUE(srv.waitStalled());
    plHttpCancel(h);
    t.join();
    EXPECT_EQ(result, PL_HTTP_CANCELLED);
    // The reply is filled in on a cancel too, with what was known by then.
    EXPECT_EQ(rep.status, 200);
    EXPECT_EQ(rep.announced, 10000);
    EXPECT_LT(rep.bytes, 10000u);
    // The handle stays cancelled.
    EXPECT_EQ(plHttpPerform(h, &req, nullptr), PL_HTTP_CANCELLED);
    plHttpDestroy(h);
}

TEST(PlHttp, ProxyComesFromTheEnvironment)
{
    ypHttpServer proxy([](const ypHttpRequest &) {
        ypHttpResponse r;
        r.bytes = ypHttpReply(200, "via proxy");
        return r;
    });
    // Set before DoFetch creates its handle, and removed before the checks so that later tests
    // connect directly.
    setenv("http_proxy", proxy.url("").c_str(), 1);
    Fetch f;
    plHttpResult_t r = DoFetch(Req("http://yaro-site.invalid/page", &f), nullptr);
    unsetenv("http_proxy");
    EXPECT_EQ(r, PL_HTTP_OK);
    EXPECT_EQ(f.body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // A proxy is sent the full URL as its target, not just the path. The host cannot resolve, so
    // the page can have come only through the proxy.
    EXPECT_EQ(proxy.requests()[0].target, "http://yaro-site.invalid/page");
}
