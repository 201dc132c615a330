// The start-up update offer against the loopback App Server answering "no update": the installed
// version goes out in the request, the client stays on line and no box is shown.
#include "client/shell/ycversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yvcheck.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/runtime/net/ymtest_support.h"

// The main loop's message filter and the friends' activity report, which this test program does
// not start.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

namespace {

class VersionNetTest : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        ASSERT_EQ(ypRegisterFormats(), 0);
        ypServerOptions o;
        o.world = ypWorldFixturePath();
        o.folder = dir.path();
        o.pages = std::filesystem::path(o.world).parent_path().string() + "/pages";
        std::string error;
        ASSERT_EQ(set.start(o, &error), 0) << error;
        ASSERT_EQ(ymOpenChannelToPeer(YV_CHANNEL, "127.0.0.1", set.app->port(), 0, YM_FLAG_CLIENT), YM_OK);
    }
    void TearDown() override
    {
        yvDestroy();
        set.stop();
        ymskDestroy();
        plWindowShutdown();
        MsgLayerTest::TearDown();
    }
    ypServerSet set;
};

TEST_F(VersionNetTest, NoUpdateKeepsTheClientOnLine)
{
    set.app->setVersionAnswer(0, 0, "", "");
    EXPECT_EQ(ycVersionInit(), 0);
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 0);
    char buf[32] = "";
    ASSERT_GE(plStoreGet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YV_COMPONENT, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1002000");
    ASSERT_EQ(set.app->framesOf(YV_MSG_CHECK).size(), 1u);
    EXPECT_EQ(ypRec(YV_MSG_CHECK, set.app->framesOf(YV_MSG_CHECK)[0].record).u(0), YC_CLIENT_VERSION);
    EXPECT_FALSE(logged("ycVersionInit: yvCheckVersions failed"));
}

} // namespace
