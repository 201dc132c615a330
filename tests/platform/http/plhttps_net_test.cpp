// https against a loopback TLS server whose authority and certificates are made for the test: the
// fetch succeeds when the request names the test authority's file (the machine's trust store is
// never touched), and is refused with a result of its own, and no data, under an unknown
// authority or a certificate for another host.
#include <string>

#include <gtest/gtest.h>

#include "platform/http/plhttp.h"
#include "tests/peers/yphttpserver.h"
#include "tests/peers/yptlsserver.h"
#include "tests/support/ytestsupport.h"

namespace {

struct Fetch {
    std::string body;
    int calls = 0;
};

int Sink(void *ctx, const void *data, size_t len, long, int64_t)
{
    Fetch *f = (Fetch *)ctx;
    f->body.append((const char *)data, len);
    f->calls++;
    return 0;
}

class Https : public ::testing::Test {
protected:
    void SetUp() override
    {
        ca = ypTlsMakeAuthority("Yaro test authority");
        ASSERT_FALSE(ca.certPem.empty());
        dir.write("ca.pem", ca.certPem);
    }
    // One fetch of url with the authority file named (or none).
    plHttpResult_t fetch(const std::string &url, const char *caFile, Fetch *f, plHttpReply_t *rep)
    {
        plHttpRequest_t r = {};
        r.url = url.c_str();
        r.userAgent = "Yaro/1.0";
        r.totalTimeoutMs = 20000;   // a hung test ends rather than blocking the run
        r.sink = Sink;
        r.sinkCtx = f;
        r.caFile = caFile;
        plHttp_t *h = plHttpCreate();
        EXPECT_NE(h, nullptr);
        plHttpResult_t res = plHttpPerform(h, &r, rep);
        plHttpDestroy(h);
        return res;
    }
    ScratchDir dir;
    ypTlsIdentity ca;
};

TEST_F(Https, TrustedAuthorityFromTheCaFileField)
{
    ypHttpsServer srv(ypTlsMakeServer(ca, "IP:127.0.0.1"), ypHttpReply(200, "secure hello"));
    ASSERT_TRUE(srv.ok());
    Fetch f;
    plHttpReply_t rep;
    EXPECT_EQ(fetch(srv.url("/page"), dir.file("ca.pem").c_str(), &f, &rep), PL_HTTP_OK);
    EXPECT_EQ(f.body, "secure hello");
    EXPECT_EQ(rep.status, 200);
    EXPECT_EQ(rep.bytes, 12u);
    ASSERT_EQ(srv.targets().size(), 1u);
    EXPECT_EQ(srv.targets()[0], "/page");
}

TEST_F(Https, RefusedWithoutDataUnderAnUnknownAuthorityOrAnotherHostName)
{
    ypTlsIdentity other = ypTlsMakeAuthority("Some other authority");
    ASSERT_FALSE(other.certPem.empty());
    dir.write("other.pem", other.certPem);
    struct Case {
        const char *what;
        ypTlsIdentity server;
        std::string caFile;
    } cases[] = {
        // Signed by an authority the request does not name.
        {"unknown authority", ypTlsMakeServer(other, "IP:127.0.0.1"), dir.file("ca.pem")},
        // Signed by the named authority, but for another host.
        {"another host", ypTlsMakeServer(ca, "DNS:elsewhere.test,IP:127.0.0.2"), dir.file("ca.pem")},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.server.certPem.empty()) << c.what;
        ypHttpsServer srv(c.server, ypHttpReply(200, "must not arrive"));
        ASSERT_TRUE(srv.ok());
        Fetch f;
        plHttpReply_t rep;
        EXPECT_EQ(fetch(srv.url("/page"), c.caFile.c_str(), &f, &rep), PL_HTTP_TLS_REFUSED) << c.what;
        EXPECT_EQ(f.calls, 0) << c.what;
        EXPECT_EQ(rep.bytes, 0u) << c.what;
        EXPECT_EQ(rep.status, 0) << c.what;
        EXPECT_TRUE(srv.targets().empty()) << c.what;   // no request went out over the connection
    }
    EXPECT_STREQ(plHttpResultText(PL_HTTP_TLS_REFUSED), "server certificate not trusted");
}

}   // namespace
