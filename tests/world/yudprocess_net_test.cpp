// The update-data processor behind the site update: a stream served by the loopback Update Server
// lands under the updates folder and its references in the attribute file.
#include "platform/kernel/plfile.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ysitupdt.h"
#include "tests/fixtures/yudstreamgen.h"
#include "tests/peers/ypservices.h"
#include "tests/peers/ypupdtserver.h"
#include "tests/runtime/net/ymtest_support.h"
#include "world/yudprocess.h"
#include "world/ywattr.h"

namespace
{

// Runs the whole update path at once: a generated stream is cut into frames by a loopback server,
// fetched over a channel by the site updater and handed through the process hook to yudProcess.
// SetUp opens the table and sets the hook before an update can start, and TearDown stops the
// updater before it takes either away. The update runs on its own, so the test waits for a stamp
// and then reads the disk and the table.
class UpdateDataNetTest : public MsgLayerTest
{
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ycMsgRegisterFormats();
        ycMsgInitHandlers();
        yudReset();
        ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
        ysuSetProcessHook(yudProcess);
    }
    void TearDown() override
    {
        ysuStop();
        ysuSetProcessHook(nullptr);
        ygCloseAttrTable();
        yudReset();
        MsgLayerTest::TearDown();
    }
};

TEST_F(UpdateDataNetTest, ServedStreamLandsUnderTheUpdatesFolder)
{
    yudStreamGen g;
    g.texture("stone\\wall.bmp", std::string(9000, 'W'))
        .objectDef("Objects\\sign.y3o", "SIGN")
        .ref(2, "Signs\\shop.yai", "http://shop/");
    ypBytes stream(g.bytes.begin(), g.bytes.end());
    ypUpdtServer srv(6, 41, [&](const ypUpdtRequest &, int n) -> std::vector<ypUpdtFrame> {
        // Just request 0 gets data; later requests get an empty list, so the stream is served
        // once.
        if (n != 0)
            return {};
        // The stream is a little over 9000 bytes, which at 4000 a piece makes three pieces, listed
        // here out of order.
        std::vector<ypUpdtFrame> f = ypUpdtServer::blob(3, stream, 4000, {3, 1, 2});
        f.push_back(ypUpdtServer::endUpdate(500));
        return f;
    });
    srv.stallAt(1);
    ypWriteServiceList(dir.file("ServiceCash.cfg"), {{"UpdtServer", srv.port(), 0}});
    ASSERT_EQ(ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT), YM_OK);
    ysuStart();
    // The end frame carries 500, so the wait ends when that stamp shows.
    ASSERT_TRUE(ymWaitFor([] {
        ysuInfo_t i;
        ysuGetInfo(&i);
        return i.stamps[YSU_STAMP_PRIMS] == 500;
    })) << log();
    EXPECT_EQ(dir.read("Updates/Textures/stone/wall.bmp"), std::string(9000, 'W'));
    EXPECT_EQ(dir.read("Updates/Objects/sign.y3o"), "SIGN");
    EXPECT_TRUE(logged("yudProcess: returning 1"));
    // The run saved the table: a fresh open finds the record.
    ygCloseAttrTable();
    ASSERT_EQ(ygOpenAttrTable("attr.dat"), 1);
    ASSERT_NE(ygFindAttr("Signs\\shop.yai"), nullptr);
    EXPECT_STREQ(ygFindAttr("Signs\\shop.yai")->url, "http://shop/");
}

}   // namespace
