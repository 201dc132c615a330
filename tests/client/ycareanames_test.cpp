// Area names: sector labels without the file, region and sector names from "RSnames" with the
// heading skipped, later lines replacing earlier ones, the logged bad lines, an over-long line cut,
// and, in a chat scene, the name of the chat room the user joined.
#include <cstdio>
#include <string>

#include "client/view/ycareanames.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "tests/client/yclient_support.h"
#include "runtime/net/ymessage.h"
#include "world/ycscenemgr.h"
#include "world/ygobject.h"
#include "world/ymlocid.h"

namespace {

class AreaNamesTest : public ::testing::Test {
protected:
    void SetUp() override { ycAreaNamesClear(); }
    void TearDown() override { ycAreaNamesClear(); }
    ClientLog log;
};

// A point (location units) in sector `sector` of region `region` of the first plat.
std::string NameAt(int region, int sector)
{
    float x = (float)((region % 8) * YM_LOC_REGION + (sector % 8) * YM_LOC_SECTOR + 100);
    float y = (float)((region / 8) * YM_LOC_REGION + (sector / 8) * YM_LOC_SECTOR + 100);
    return ycGetAreaName(x, y);
}

} // namespace

TEST_F(AreaNamesTest, WithoutTheFilePlacesAreNamedBySectorLabels)
{
    EXPECT_EQ(ycInitAreaNames(), 0);
    EXPECT_NE(log.lines().find("ycInitAreaNames: ?cannot open \"RSnames\"..."), std::string::npos);
    EXPECT_EQ(NameAt(5, 0), "H1");
    EXPECT_EQ(NameAt(5, 63), "A8");
    EXPECT_EQ(NameAt(0, 10), "G3");
    // A point in the second plat names the same region index.
    EXPECT_EQ(std::string(ycGetAreaName((float)(YM_LOC_PLAT + 100), 100.0f)), "H1");
}

TEST_F(AreaNamesTest, NamesFromTheFile)
{
    log.dir.write("RSnames",
                  "012 Heading Looks Like A Region\n"
                  "003   North   Reach  \t\n"      // region 3
                  "00312 Old Mill\n"               // region 3, sector 10
                  "004 Eastfold\n"
                  "004 Westfold\n"                 // replaces region 4
                  "00405 Ford\n"
                  "00405 Bridge\n"                 // replaces sector 5 of region 4
                  "0 lonely digit\n"
                  "justaword\n"
                  "\n"
                  "00777 Far Corner");             // no newline at the end
    EXPECT_EQ(ycInitAreaNames(), 1);
    EXPECT_EQ(NameAt(3, 10), "North   Reach - Old Mill");
    EXPECT_EQ(NameAt(3, 11), "North   Reach - G4");   // a region without that sector's name
    EXPECT_EQ(NameAt(4, 0), "Westfold - H1");
    EXPECT_EQ(NameAt(4, 5), "Westfold - Bridge");
    EXPECT_EQ(NameAt(10, 0), "H1");                  // the heading named nothing
    EXPECT_EQ(NameAt(7, 63), "Far Corner");          // a sector name without its region's
    std::string lines = log.lines();
    EXPECT_NE(lines.find("ycInitAreaNames: ?invalid index on line 8..."), std::string::npos);
    EXPECT_NE(lines.find("ycInitAreaNames: ?missing index/name on line 9..."), std::string::npos);
    EXPECT_NE(lines.find("ycInitAreaNames: ?missing index/name on line 10..."), std::string::npos);
}

TEST_F(AreaNamesTest, AnOverLongLineIsCutAtItsField)
{
    std::string name(2000, 'n');
    log.dir.write("RSnames", "heading\n002 " + name + "\n003 Next\n");
    EXPECT_EQ(ycInitAreaNames(), 1);
    EXPECT_EQ(NameAt(2, 0), std::string(1023 - 4, 'n') + " - H1");
    EXPECT_EQ(NameAt(3, 0), "Next - H1");
    EXPECT_NE(log.lines().find("ycInitAreaNames: ?line 2 longer than 1023 characters, cut..."), std::string::npos);
}

// The chat's sends go nowhere: the room is entered by its join answer alone.
int DropSend(int, int32_t, int, int, const void *)
{
    return 0;
}

TEST_F(AreaNamesTest, OutsideTheWorldTheChatRoomNamesThePlace)
{
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    ychReset();
    ychSetTransport(DropSend, nullptr, nullptr);
    ASSERT_EQ(ychInit(), 0);
    ygObject_t *scene = ygCreateObject("scene(65536)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);

    EXPECT_EQ(std::string(ycGetAreaName(100.0f, 100.0f)), "");   // in no room yet
    ASSERT_EQ(ychJoin("Plaza", "Ann", 7, 0, "", 1001, 2001, nullptr), 0);
    ycChatRoom_t joined = {};
    snprintf(joined.room, sizeof joined.room, "Plaza");
    joined.number = 7;
    ycChatJoinRespProc(3, 0, 0, &joined, (int)sizeof joined);
    ASSERT_EQ(ychInRoom(), 1);
    EXPECT_EQ(std::string(ycGetAreaName(100.0f, 100.0f)), "Plaza");

    ycSceneMgrSetCurrentScene(nullptr);
    EXPECT_EQ(NameAt(0, 0), "H1");   // the world again
    ychLeave();
    ychSetTransport(nullptr, nullptr, nullptr);
    ychReset();
    ygReleaseObject(scene);
    ymDestroy();
}
