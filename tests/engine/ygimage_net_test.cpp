// Images fetched by "http://" names from a loopback server.
#include "engine/ygimage.h"

#include <gtest/gtest.h>

#include "tools/gen/ytexgen.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ytestsupport.h"

// Fetches pictures from a loopback server whose handler picks the reply by path, so the URL alone
// selects the case. The padded pictures start with the same valid 2 x 2 image, which leaves their
// length as the only reason to refuse one. A refused reply must not stop later fetches, while a
// failed name lookup must. Nothing here turns the network back on, so within one process the
// latching test belongs last.
static std::string s_Sized(size_t size)
{
    // A 24-bit TGA padded with trailing bytes up to the size.
    std::string s = ytgTGA(ytgPattern(2, 2), 24, true);
    s.resize(size, '\0');
    return s;
}

TEST(ImageFetch, PicturesComeFromTheServer)
{
    ScratchDir dir;
    ypHttpServer server([](const ypHttpRequest &r) {
        ypHttpResponse resp;
        if (r.target == "/pic.tga")
            resp.bytes = ypHttpReply(200, ytgTGA(ytgPattern(2, 2), 24, true));
        else if (r.target == "/limit.tga")
            resp.bytes = ypHttpReply(200, s_Sized(65536));
        else if (r.target == "/under.tga")
            resp.bytes = ypHttpReply(200, s_Sized(65535));
        else if (r.target == "/big.tga")
            resp.bytes = ypHttpReply(200, s_Sized(70000));
        else
            resp.bytes = ypHttpReply(404, "no");
        return resp;
    });
    std::string url = server.url("/pic.tga");
    ygImage *im = ygReadImage(url.c_str(), nullptr);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->width, 2);
    ygImageFree(im);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Yaro/1.0");
    // The scheme in capitals is fetched too.
    std::string caps = "HTTP://" + url.substr(7);
    im = ygReadImage(caps.c_str(), nullptr);
    ASSERT_NE(im, nullptr);
    ygImageFree(im);
    im = ygFetchImage(server.url("/under.tga").c_str());
    EXPECT_NE(im, nullptr);
    ygImageFree(im);
    // The limit is on the picture's bytes, headers not counted: 65535 is accepted above and 65536
    // is already too many.
    EXPECT_EQ(ygFetchImage(server.url("/limit.tga").c_str()), nullptr);
    EXPECT_EQ(ygFetchImage(server.url("/big.tga").c_str()), nullptr);
    EXPECT_EQ(ygFetchImage(server.url("/missing.tga").c_str()), nullptr);
    EXPECT_EQ(ygFetchImage(""), nullptr);
    // A failed fetch of a reachable server leaves the network in use.
    im = ygFetchImage(url.c_str());
    EXPECT_NE(im, nullptr);
    ygImageFree(im);
}

TEST(ImageFetch, UnresolvedNameLatchesTheNetworkOff)
{
    ypHttpServer server([](const ypHttpRequest &) {
        ypHttpResponse resp;
        resp.bytes = ypHttpReply(200, ytgTGA(ytgPattern(2, 2), 24, true));
        return resp;
    });
    // The .invalid domain is reserved and never resolves, so this fails at the name lookup and not
    // at a connection.
    EXPECT_EQ(ygFetchImage("http://no-such-host.invalid/pic.tga"), nullptr);
    EXPECT_EQ(ygFetchImage(server.url("/pic.tga").c_str()), nullptr);
    // An empty request list shows that the second fetch was refused before it reached the server,
    // although the server was ready to answer it.
    EXPECT_TRUE(server.requests().empty());
}
