// Publishing a site step by step against a recorder of the sent records: the order of the steps,
// the blob records, the logos' blob names, the completion codes and what is left on the live actors.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "building/build/ycpublish.h"
#include "runtime/yfile.h"
#include "tests/building/ycpublish_support.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

namespace
{

std::vector<int> g_done;

class PublishTest : public PublishFixture
{
protected:
    std::unique_ptr<ycPublishRequest_t> req{new ycPublishRequest_t()};

    PublishTest()
    {
        g_done.clear();
        req->done = [](int code) { g_done.push_back(code); };
        req->extent = 1;
        req->location = kSite;
        snprintf(req->siteName, sizeof req->siteName, "Main Street");
        req->third = -160;
    }
    // An object of the site at (dx, dy) from the unit's corner.
    ygObject_t *objectAt(float dx, float dy)
    {
        std::string bd = object("bdsign.Y3C");
        EXPECT_EQ(ybmAddObject(bd.c_str()), 0);
        int i = ybmUsedCount() - 1;
        uint32_t qx, qy;
        ymLocationIdToXY(kSite, &qx, &qy);
        ymActorSetPos(slot(i).actor, qx * 4.0f + dx, qy * 4.0f + dy, 0);
        req->actors[req->actorCount++].actor = slot(i).actor;
        return slot(i).actor;
    }
    void link(int actor, const char *url, const char *description = "")
    {
        ycPublishActor_t &a = req->actors[actor];
        snprintf(a.url[a.urlCount], 256, "%s", url);
        snprintf(a.description[a.urlCount], 256, "%s", description);
        a.urlCount++;
    }
    void logo(const char *name)
    {
        snprintf(req->newLogos[req->newLogoCount++], 255, "%s", name);
    }
    const ylwSent &last() { return ylwTestSent.back(); }
};

TEST_F(PublishTest, ASiteWithoutLogosOrLinksSendsItsBlobThenTheUpdateAndCompletesWithZero)
{
    ygObject_t *a = objectAt(10, 20);
    ygSetObjectDescription(a, "Shop");
    float before[3];
    ymActorGetPos(&before[0], &before[1], &before[2], a);
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    EXPECT_EQ(ids(), std::vector<int>{YLW_MSG_SITE_INFO});
    ylwMsgSiteInfo_t p = ylwTestSent[0].as<ylwMsgSiteInfo_t>();
    EXPECT_EQ(p.blobKind, 0u);
    EXPECT_EQ(p.location, kSite);
    // The site blob: one record of type 10 named with the nine octal digits, holding an actor file
    // whose root stands at the tract centre with the object, described and tagged, as its child.
    int type = 0;
    std::string name, data;
    ASSERT_TRUE(parse(blob(), &type, &name, &data));
    EXPECT_EQ(type, 10);
    char nine[10];
    ycPublishSiteName(kSite, nine);
    EXPECT_EQ(name, std::string(nine) + ".yai");
    EXPECT_EQ(p.totalLength, blob().size());
    update("readback.yai", data);
    ygObject_t *root = ygGetActor("readback.yai");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(listLength(ymActorOf(root)->children), 1);
    ygObject_t *child = (ygObject_t *)ymActorOf(root)->children->item;
    EXPECT_STREQ(child->description, "Main Street\nShop");
    char tract[8];
    ycPublishTractName(kSite, tract);
    EXPECT_STREQ(ymActorGetTag(root), tract);
    char tag[32];
    snprintf(tag, sizeof tag, "n=%2.2o%2.2o%1.1o", (kSite >> 6) & 63, 0u, 0u);
    EXPECT_STREQ(ymActorGetTag(child), tag);
    ygReleaseObject(root);
    // The live object is as it was.
    EXPECT_STREQ(a->description, "Shop");
    EXPECT_EQ(ymActorGetTag(a), nullptr);
    EXPECT_EQ(ymActorOf(a)->parent, nullptr);
    float after[3];
    ymActorGetPos(&after[0], &after[1], &after[2], a);
    EXPECT_NEAR(after[0], before[0], 1e-3f);

    size_t n = ylwTestSent.size();
    reply(YLW_MSG_BLOB_STORED, serialOf(ylwTestSent[0]), 0, 1);
    ASSERT_EQ(ids(n), std::vector<int>{YLW_MSG_SITE_UPDATE});
    ylwMsgSiteUpdate_t u = last().as<ylwMsgSiteUpdate_t>();
    uint32_t qx, qy;
    ymLocationIdToXY(kSite, &qx, &qy);
    EXPECT_FLOAT_EQ(u.f[0], 4.0f * (qx + 32));
    EXPECT_FLOAT_EQ(u.f[1], 4.0f * (qy + 32));
    EXPECT_FLOAT_EQ(u.f[2], -160.0f);
    EXPECT_TRUE(g_done.empty());
    reply(YLW_MSG_SITE_UPDATED, serialOf(last()), 0, 1);
    EXPECT_EQ(g_done, std::vector<int>{0});
    EXPECT_EQ(ycPublishInProgress(), 0);
}

TEST_F(PublishTest, LogosGoUpUnderTheirBlobNumbersThenTheSiteThenEveryLink)
{
    image("logos\\local\\logo0001");
    image("logos\\local\\a.b.gif");
    ygObject_t *a = objectAt(10, 20);
    objectAt(30, 20);
    objectAt(50, 20);   // the last two objects have no links
    ymActorSolidSetTextureOverride(a, ygGetTextureMap("logos\\local\\logo0001"));
    logo("logos\\local\\logo0001");
    logo("logos\\local\\a.b.gif");
    link(0, "http://one.example/", "One");
    link(0, "http://two.example/");
    ASSERT_EQ(ycPublishSite(req.get()), 0);

    ASSERT_EQ(ids(), std::vector<int>{YLW_MSG_BLOB_NO_REQ});
    blobNo(serialOf(last()), 7);
    ASSERT_EQ(last().msgId, YLW_MSG_SITE_INFO);
    ylwMsgSiteInfo_t p = last().as<ylwMsgSiteInfo_t>();
    EXPECT_EQ(p.blobKind, 1u);
    EXPECT_EQ(p.blobNo, 7u);
    EXPECT_STREQ(p.extension, "gif");   // no dot: "gif"
    int type = 0;
    std::string name, data;
    ASSERT_TRUE(parse(blob(), &type, &name, &data));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(name, "7.gif");
    EXPECT_EQ(data, dir.read("updates/logos/local/logo0001"));
    uint32_t s135 = serialOf(last());

    size_t n = ylwTestSent.size();
    reply(YLW_MSG_BLOB_STORED, s135, 99, 1);   // another blob's acknowledgement
    EXPECT_EQ(ylwTestSent.size(), n);
    reply(YLW_MSG_BLOB_STORED, s135, 7, 1);
    ASSERT_EQ(ids(n), std::vector<int>{YLW_MSG_BLOB_NO_REQ});
    blobNo(serialOf(last()), 8);
    p = last().as<ylwMsgSiteInfo_t>();
    EXPECT_STREQ(p.extension, "b.gif");   // everything after the first dot
    ASSERT_TRUE(parse(blob(n + 1), &type, &name, &data));
    EXPECT_EQ(name, "8.b.gif");

    n = ylwTestSent.size();
    reply(YLW_MSG_BLOB_STORED, s135, 8, 1);
    ASSERT_EQ(last().as<ylwMsgSiteInfo_t>().blobKind, 0u);
    ASSERT_TRUE(parse(blob(n), &type, &name, &data));
    // In the site file the logo has its blob name; the live object keeps its own.
    EXPECT_NE(data.find("Logos\\7.gif"), std::string::npos);
    EXPECT_STREQ(ybmImageName(ymActorSolidGetTextureOverride(a)), "logos\\local\\logo0001");

    n = ylwTestSent.size();
    reply(YLW_MSG_BLOB_STORED, s135, 0, 1);
    ASSERT_EQ(ids(n), std::vector<int>{YLW_MSG_PUBLISH_URL});
    ylwMsgPublishURL_t u = last().as<ylwMsgPublishURL_t>();
    EXPECT_STREQ(u.url, "http://one.example/");
    EXPECT_STREQ(u.description, "One");
    reply(YLW_MSG_URL_PUBLISHED, serialOf(last()), 0, 1);
    EXPECT_STREQ(last().as<ylwMsgPublishURL_t>().url, "http://two.example/");
    reply(YLW_MSG_URL_PUBLISHED, serialOf(last()), 0, 1);
    ASSERT_EQ(last().msgId, YLW_MSG_SITE_UPDATE);
    reply(YLW_MSG_SITE_UPDATED, serialOf(last()), 0, 1);
    EXPECT_EQ(g_done, std::vector<int>{0});
    EXPECT_EQ(ids(n), (std::vector<int>{YLW_MSG_PUBLISH_URL, YLW_MSG_PUBLISH_URL, YLW_MSG_SITE_UPDATE}));
}

TEST_F(PublishTest, FailuresCompleteOnceWithTheirCodes)
{
    objectAt(10, 20);
    // A blob number of 0: completion 2 and nothing more is sent.
    logo("logos\\local\\logo0001");
    image("logos\\local\\logo0001");
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    blobNo(serialOf(last()), 0);
    EXPECT_EQ(g_done, std::vector<int>{2});
    EXPECT_EQ(ids(), std::vector<int>{YLW_MSG_BLOB_NO_REQ});
    s_UnregisterPublishCallbacks();

    // A refused site update: 1. A late reply after the completion does nothing.
    g_done.clear();
    ylwTestSent.clear();
    req->newLogoCount = 0;
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    uint32_t s135 = serialOf(last());
    reply(YLW_MSG_BLOB_STORED, s135, 0, 1);
    uint32_t s137 = serialOf(last());
    reply(YLW_MSG_SITE_UPDATED, s137, 0, 0);
    EXPECT_EQ(g_done, std::vector<int>{1});
    EXPECT_TRUE(logHas("ycPublishSite:s_SiteUpdateRespCB failed cc = 0"));
    size_t n = ylwTestSent.size();
    reply(YLW_MSG_BLOB_STORED, s135, 0, 1);
    reply(YLW_MSG_SITE_UPDATED, s137, 0, 1);
    EXPECT_EQ(g_done, std::vector<int>{1});
    EXPECT_EQ(ylwTestSent.size(), n);
    s_UnregisterPublishCallbacks();

    // A failed send of the site update ends it with 1 at once (no wait for the time-out).
    g_done.clear();
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    ylwTestFailWith = -3;
    reply(YLW_MSG_BLOB_STORED, serialOf(last()), 0, 1);
    EXPECT_EQ(g_done, std::vector<int>{1});
    s_UnregisterPublishCallbacks();
    ylwTestFailWith = 0;

    // A site blob refused by the server: 1.
    g_done.clear();
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    reply(YLW_MSG_BLOB_STORED, serialOf(last()), 0, 0);
    EXPECT_EQ(g_done, std::vector<int>{1});
    s_UnregisterPublishCallbacks();

    // A logo file that is not there: 4.
    g_done.clear();
    logo("logos\\local\\logo0042");
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    blobNo(serialOf(last()), 5);
    EXPECT_EQ(g_done, std::vector<int>{4});
    s_UnregisterPublishCallbacks();
}

TEST_F(PublishTest, ABufferThatCannotBeHadCompletesWithTheCodeOfItsBlob)
{
    // The n-th file buffer from the blob number's reply on fails: the logo's image (3); after the
    // logo, the actor file written for the site blob (a file step: 4) or the site blob itself (5).
    struct Case {
        int failAt;
        bool afterLogo;
        int code;
        const char *line;
    } cases[] = {
        {1, false, YC_PUBLISH_NO_IMAGE_MEMORY, "ycPublishSite:s_SendImageBlob unable to allocate buffer"},
        {1, true, YC_PUBLISH_FILE, "ycPublishSite:s_WriteBlob: unable to allocate buffer"},
        {2, true, YC_PUBLISH_NO_SITE_MEMORY, "ycPublishSite:s_SendSiteBlob: unable to allocate buffer"},
    };
    objectAt(10, 20);
    image("logos\\local\\logo0001");
    logo("logos\\local\\logo0001");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        g_done.clear();
        ASSERT_EQ(ycPublishSite(req.get()), 0);
        if (c.afterLogo) {
            blobNo(serialOf(last()), 7);
            ycPublishFailAlloc = c.failAt;
            reply(YLW_MSG_BLOB_STORED, serialOf(last()), 7, 1);
        } else {
            ycPublishFailAlloc = c.failAt;
            blobNo(serialOf(last()), 7);
        }
        EXPECT_EQ(ycPublishFailAlloc, 0);
        EXPECT_EQ(g_done, std::vector<int>{c.code});
        EXPECT_TRUE(logHas(c.line));
        s_UnregisterPublishCallbacks();
    }
    ycPublishFailAlloc = 0;
}

TEST_F(PublishTest, SilenceEndsWithATimeOutAndASecondPublishIsRefused)
{
    objectAt(10, 20);
    ASSERT_EQ(ycPublishSite(req.get()), 0);
    uint32_t s135 = serialOf(last());
    std::unique_ptr<ycPublishRequest_t> other(new ycPublishRequest_t(*req));
    EXPECT_EQ(ycPublishSite(other.get()), 1);
    EXPECT_TRUE(logHas("ycPublishSite Cannot Start new site publish at this time"));
    // The first goes on untouched.
    reply(YLW_MSG_BLOB_STORED, s135, 0, 1);
    EXPECT_EQ(last().msgId, YLW_MSG_SITE_UPDATE);
    pump(179000);
    EXPECT_TRUE(g_done.empty());
    pump(1500);
    EXPECT_EQ(g_done, std::vector<int>{6});
    EXPECT_TRUE(logHas("ycPublishSite: Timeout"));
}

TEST_F(PublishTest, BadRequestsAreRefusedWithoutACompletion)
{
    objectAt(10, 20);
    struct Case {
        const char *what;
        void (*spoil)(ycPublishRequest_t *);
        const char *log;
    } cases[] = {
        {"no site name", [](ycPublishRequest_t *r) { r->siteName[0] = 0; }, "ycPublishSite parameter error"},
        {"no location", [](ycPublishRequest_t *r) { r->location = 0; }, "ycPublishSite parameter error"},
        {"no callback", [](ycPublishRequest_t *r) { r->done = nullptr; }, "ycPublishSite Invalid Callback Address"},
        {"no actors", [](ycPublishRequest_t *r) { r->actorCount = 0; }, "ycPublishSite Invalid Actor Count"},
        {"null actor", [](ycPublishRequest_t *r) { r->actors[0].actor = nullptr; }, "ycPublishSite Invalid Actor Address"},
        {"too many logos", [](ycPublishRequest_t *r) { r->newLogoCount = 4161; }, "ycPublishSite too many new logos"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<ycPublishRequest_t> r(new ycPublishRequest_t(*req));
        c.spoil(r.get());
        EXPECT_EQ(ycPublishSite(r.get()), 1) << c.what;
        EXPECT_TRUE(logHas(c.log)) << c.what;
        s_UnregisterPublishCallbacks();
    }
    // A first send that fails is a refusal too.
    ylwTestFailWith = -3;
    EXPECT_EQ(ycPublishSite(req.get()), 1);
    s_UnregisterPublishCallbacks();
    EXPECT_TRUE(g_done.empty());
}

} // namespace
