// Publishing from the build manager: what goes into the request, the group kept before publishing
// and what the completion does with it.
#include <gtest/gtest.h>

#include <cstring>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmpublish.h"
#include "building/build/ybmwindow.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "runtime/yfile.h"
#include "tests/building/ycpublish_support.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"

namespace
{

class BuildPublishTest : public PublishFixture
{
protected:
    BuildPublishTest()
    {
        // The Build Manager window shows publishing's messages.
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ybmWindowInstall();
        ybmMode.build = 1;
        snprintf(ybmMode.windowSiteName, sizeof ybmMode.windowSiteName, "Main/Street");
        snprintf(ybmState.siteName, sizeof ybmState.siteName, "Main Street");
        ybmState.siteCode = kSite;
        ybmState.extent = 1;
        image("logos\\local\\logo0001");
        image("logos\\local\\logo0002");
    }
    ~BuildPublishTest() override
    {
        ybmWindowDestroy();
        ycGUIDestroy();
        ybmMode = ybmMode_t{};
    }
    int add()
    {
        std::string bd = object("bdsign.Y3C");
        EXPECT_EQ(ybmAddObject(bd.c_str()), 0);
        return ybmUsedCount() - 1;
    }
    // Answers every step until the site update, then the update with `result`.
    void answerAll(int updateResult)
    {
        for (int guard = 0; guard < 100 && ycPublishInProgress(); guard++) {
            const ylwSent &s = ylwTestSent.back();
            uint32_t serial = serialOf(s);
            switch (s.msgId) {
            case YLW_MSG_BLOB_NO_REQ: blobNo(serial, 40 + guard); break;
            case YLW_MSG_SITE_INFO: reply(YLW_MSG_BLOB_STORED, serial, (int32_t)s.as<ylwMsgSiteInfo_t>().blobNo, 1); break;
            case YLW_MSG_PUBLISH_URL: reply(YLW_MSG_URL_PUBLISHED, serial, 0, 1); break;
            case YLW_MSG_SITE_UPDATE: reply(YLW_MSG_SITE_UPDATED, serial, 0, updateResult); break;
            default: FAIL() << s.msgId;
            }
        }
    }
};

TEST_F(BuildPublishTest, TheRequestHoldsEachLogoInUseOnceAndTheLinksOfObjectsAndChildren)
{
    int a = add(), b = add();
    // Imported logo 2 was applied and then replaced: it is in the table but not in use.
    ASSERT_EQ(ybmApplyTexture(a, -1, "logos\\local\\logo0002", 1), 0);
    ASSERT_EQ(ybmApplyTexture(a, -1, "logos\\local\\logo0001", 1), 0);
    ASSERT_EQ(ybmApplyTexture(b, -1, "logos\\local\\logo0001", 1), 0);
    ygSetObjectURL(slot(a).actor, "http://a.example/");
    ygSetObjectDescription(slot(a).actor, "A");
    // b has no link of its own; of its children only the one with a link counts.
    ygObject_t *c1 = solid(0, 0), *c2 = solid(0, 0);
    ygSetObjectURL(c2, "http://c.example/");
    ygSetObjectDescription(c2, "C");
    ymActorAddChild(slot(b).actor, c1);
    ymActorAddChild(slot(b).actor, c2);

    ASSERT_EQ(ybmPublish(), 0);
    const ycPublishRequest_t *r = ybmPublishRequest();
    EXPECT_EQ(r->newLogoCount, 1);
    EXPECT_STREQ(r->newLogos[0], "logos\\local\\logo0001");
    EXPECT_EQ(r->actorCount, 2);
    EXPECT_EQ(r->location, kSite);
    EXPECT_FLOAT_EQ(r->third, -160);
    EXPECT_STREQ(r->siteName, "Main Street");
    ASSERT_EQ(r->actors[0].urlCount, 1);
    EXPECT_STREQ(r->actors[0].url[0], "http://a.example/");
    EXPECT_STREQ(r->actors[0].description[0], "A");
    ASSERT_EQ(r->actors[1].urlCount, 1);
    EXPECT_STREQ(r->actors[1].url[0], "http://c.example/");
    EXPECT_STREQ(r->actors[1].description[0], "C");
    // The one logo goes up once.
    answerAll(1);
    EXPECT_EQ(ylwTestSentOf(YLW_MSG_BLOB_NO_REQ).size(), 1u);
}

TEST_F(BuildPublishTest, ASiteOverItsAllowanceIsRefusedBeforeAnythingIsSent)
{
    add();
    ybmState.allowance = 1;
    EXPECT_EQ(ybmPublishConfirmed(), 1);
    EXPECT_TRUE(ylwTestSent.empty());
    EXPECT_STREQ(ybmWindowDialogText(), YBM_PUBLISH_FAILED_TEXT);
    EXPECT_EQ(ycPublishInProgress(), 0);
}

TEST_F(BuildPublishTest, SuccessPlacesTheSiteAndLeavesFailureRestoresTheObjects)
{
    int a = add();
    add();
    ASSERT_EQ(ybmPublishConfirmed(), 0);
    EXPECT_TRUE(ybmGroupExists("Main_Street"));
    // Something changed while publishing is undone by a failure.
    ybmState.selElement = a;
    ybmState.selChild = -1;
    ASSERT_EQ(ybmRemoveSelected(), 0);
    ASSERT_EQ(ybmUsedCount(), 1);
    answerAll(0);
    EXPECT_EQ(ybmUsedCount(), 2);
    EXPECT_STREQ(ybmWindowDialogText(), YBM_PUBLISH_FAILED_TEXT);
    EXPECT_EQ(ycConstructGUIIsActive(), 1);   // still building
    ycDialogClickButton(ycGUIWidgetFind("ybm_dlg", nullptr), GUI_DIALOG_OK);
    char o[10];
    ybmOctalDigits(kSite, o);
    std::string placed = std::string("Updates\\") + o + ".yai";
    EXPECT_FALSE(yfFileExists(placed.c_str()));

    // The second publish keeps its group as "Main_Street 1" and succeeds: the placed-site file is
    // written and build mode is left.
    ASSERT_EQ(ybmPublishConfirmed(), 0);
    EXPECT_TRUE(ybmGroupExists("Main_Street 1"));
    answerAll(1);
    EXPECT_EQ(ycConstructGUIIsActive(), 0);   // build mode was left
    EXPECT_EQ(ybmUsedCount(), 0);
    EXPECT_STREQ(ybmWindowDialogText(), "");   // no message
    EXPECT_TRUE(yfFileExists(placed.c_str()));
    // A third is kept as " 2".
    char name[80];
    ASSERT_EQ(ybmPublishGroupName(name, sizeof name), 0);
    EXPECT_STREQ(name, "Main_Street 2");
}

TEST_F(BuildPublishTest, UsableNamesReplaceTheCharactersFilesCannotHold)
{
    char out[64];
    EXPECT_EQ(ybmUsableName("", out, sizeof out), 1);
    ASSERT_EQ(ybmUsableName("a\"b*c.d/e:f<g>h?i\\j|k m", out, sizeof out), 0);
    EXPECT_STREQ(out, "a_b_c_d_e_f_g_h_i_j_k m");
}

} // namespace
