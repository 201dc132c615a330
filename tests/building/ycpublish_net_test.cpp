// Publishing against the loopback App Server: the client's real records over the message layer,
// the server reassembling the packets, storing the logo and the site and answering each step.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "building/build/ycpublish.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/building/ycpublish_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "world/ymactorsolid.h"

namespace
{

std::vector<int> g_done;

class PublishNetTest : public PublishFixture
{
protected:
    ypServerSet set;

    void SetUp() override
    {
        plClockSetManual(0, 0);   // real sockets, real time; the waits below are bounded
        g_done.clear();
        dir.write("servers/keep", "");
        ylwTestConnect(set, dir.path() + "/servers");
        ASSERT_FALSE(HasFatalFailure());
        ylwSetSendFunction(nullptr);   // the real message layer
        ycMsgInitHandlers();
        ASSERT_EQ(ycLeaseInit(), 0);
        uint32_t member = 0, pers = 0, account = 0;
        ycPersonality_t p;
        ASSERT_EQ(yuLogin(&member, "ann", "annpw", &pers, &account, 0, &p, nullptr), 0);
        ycCommState.memberId = member;
        ycCommState.personalityId = pers;
    }
    void TearDown() override
    {
        s_UnregisterPublishCallbacks();
        yuDestroy();
        set.stop();
        ymskDestroy();
        ymDestroy();
    }
    static bool drainUntil(const std::function<bool()> &cond, bool opened = false)
    {
        return ylwTestDrainUntil(cond, opened);
    }
};

TEST_F(PublishNetTest, ALogoASiteOverSeveralPacketsAndALinkArePublishedAndTheSiteIsServed)
{
    image("logos\\local\\logo0001", 9000);   // more than two packets
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ygObject_t *a = slot(0).actor;
    ymActorSolidSetTextureOverride(a, ygGetTextureMap("logos\\local\\logo0001"));
    std::unique_ptr<ycPublishRequest_t> r(new ycPublishRequest_t());
    r->done = [](int code) { g_done.push_back(code); };
    r->extent = 1;
    r->location = kSite;
    snprintf(r->siteName, sizeof r->siteName, "Main Street");
    r->newLogoCount = 1;
    snprintf(r->newLogos[0], 255, "logos\\local\\logo0001");
    r->actorCount = 1;
    r->actors[0].actor = a;
    r->actors[0].urlCount = 1;
    snprintf(r->actors[0].url[0], 256, "http://shop.example/");
    r->third = -160;
    ASSERT_EQ(ycPublishSite(r.get()), 0);
    ASSERT_TRUE(drainUntil([] { return !g_done.empty(); }));
    EXPECT_EQ(g_done, std::vector<int>{0});
    // The server made the stored blobs the next update stream: the logo under its blob number and
    // the site under its nine digits, with the logo renamed inside it.
    ypBytes published = set.app->takePublished();
    std::string s(published.begin(), published.end());
    char nine[10];
    ycPublishSiteName(kSite, nine);
    EXPECT_NE(s.find(std::string(nine) + ".yai"), std::string::npos);
    EXPECT_NE(s.find("1.gif"), std::string::npos);
    EXPECT_NE(s.find("Logos\\1.gif"), std::string::npos);
}

} // namespace
