// User data and position history: the 252-byte file read and written back byte for byte, the
// files it refuses, the defaults, the minimised and world-camera rules of the save, a save that
// fails leaving the old file, the home substitution at load; the history's recording, truncation
// and cursor, back and forward by the real flight (seen in the leader position a following friend
// gets) or travel, and the history file. The scene manager holds a world scene and an empty one.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "community/friends/yfriends.h"
#include "platform/store/plstore.h"
#include "runtime/ybyteorder.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"

namespace {

ycUserData_t *g_user;   // the test's user record: its cameras are the scene manager's

class UserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(log.dir.file("user").c_str());
        g_user = &user;
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(world);
        ycSceneMgrSetCurrentScene(world);
        ycSceneMgrHooks_t sm = {};
        sm.positionCamera = [] { return g_user->positionCamera; };
        sm.viewCamera = [] { return g_user->viewCamera; };
        ycSceneMgrSetHooks(&sm);
        ycUserHistoryClear();
    }
    void TearDown() override
    {
        ygCameraDestroy(user.positionCamera);
        ygCameraDestroy(user.viewCamera);
        ycUserHistoryClear();
        ycStopNavigation();
        ycSceneMgrSetUnderwaterEffect(0);
        ycSceneMgrSetHooks(nullptr);
        ycSceneMgrSetCurrentScene(nullptr);
        for (int id : {YC_SCENE_WORLD, YC_SCENE_EMPTY})
            if (ygObject_t *scene = ycSceneMgrFindScene(id)) {
                ycSceneMgrRemoveScene(scene);
                ygReleaseObject(scene);
            }
        plStoreSetUserDir(nullptr);
    }
    // Into the empty scene: the scene manager keeps the world camera as the position camera is.
    static void leaveWorld() { ycSceneMgrChangeScene("empty", 0, 0, 0, 0, 0); }
    // A position camera at x, y.
    void standAt(float x, float y, float z = 100.0f, float heading = 0.0f, float pitch = 10.0f)
    {
        if (!user.positionCamera)
            user.positionCamera = ygCameraCreate();
        ygCameraSetOrientation(user.positionCamera, heading, pitch, 0.0f);
        ygCameraSetPosition(user.positionCamera, x, y, z);
    }
    ClientLog log;
    ycUserData_t user = {};
    ygObject_t *world = nullptr;
};

// The file as a fresh client writes it: window at 12.5, 40, client 640 x 480, maximised; a
// position camera at (600000, 700000, 55) heading 30 pitch -5; a view camera with its lens and fog
// only (its place is never stored back).
std::string Fixture(uint16_t flags = YC_WINDOW_MAXIMIZED, float x = 600000.0f, float y = 700000.0f)
{
    std::string s(YC_USER_FILE_SIZE, '\0');
    uint8_t *p = (uint8_t *)s.data();
    ybPutF32(p + 8, 12.5f);
    ybPutF32(p + 12, 40.0f);
    ybPutU32(p + 16, 640);
    ybPutU32(p + 20, 480);
    ybPutU16(p + 24, flags);
    ygCamera *pos = ygCameraCreate();
    ygCameraSetMode(pos, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(pos, 640, 480);
    ygCameraSetLens(pos, 65.0f, 48.75f, 3.0f, 12000.0f);
    ygCameraSetOrientation(pos, 30.0f, -5.0f, 0.0f);
    ygCameraSetPosition(pos, x, y, 55.0f);
    ygCameraWriteRecord(pos, p + 28);
    ygCamera *view = ygCameraCreate();
    ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(view, 640, 480);
    ygCameraSetLens(view, 65.0f, 48.75f, 3.0f, 12000.0f);
    ygCameraSetFogDistance(view, 6000.0f, 7250.0f);
    ygCameraSetOrientation(view, 0.0f, 0.0f, 0.0f);
    ygCameraWriteRecord(view, p + 140);
    ygCameraDestroy(pos);
    ygCameraDestroy(view);
    return s;
}

// The fixture with one f32 (or u32) field replaced; offsets are into the file (the position
// camera's record starts at 28, the view camera's at 140).
std::string Patched(size_t offset, float v)
{
    std::string s = Fixture();
    ybPutF32((uint8_t *)s.data() + offset, v);
    return s;
}

std::string PatchedU32(size_t offset, uint32_t v)
{
    std::string s = Fixture();
    ybPutU32((uint8_t *)s.data() + offset, v);
    return s;
}

} // namespace

TEST_F(UserTest, FileIsReadAndWrittenBackByteForByte)
{
    ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", "false"), 0);
    std::string bytes = Fixture();
    log.dir.write("in.dat", bytes);
    ASSERT_EQ(ycLoadUserData(&user, "in.dat"), 0);
    EXPECT_EQ(user.window.x, 12.5f);
    EXPECT_EQ(user.window.y, 40.0f);
    EXPECT_EQ(user.window.width, 640);
    EXPECT_EQ(user.window.height, 480);
    EXPECT_EQ(user.window.flags, YC_WINDOW_MAXIMIZED);
    ASSERT_NE(user.positionCamera, nullptr);
    EXPECT_EQ(user.positionCamera->x, 600000.0f);
    EXPECT_EQ(user.positionCamera->heading, 30.0f);
    EXPECT_EQ(user.viewCamera->fogEnd, 7250.0f);
    float x, y;
    ycUserData = user;
    ycUserPosition(&x, &y);
    ycUserData = {};
    EXPECT_EQ(x, 600000.0f);
    EXPECT_EQ(y, 700000.0f);

    ASSERT_EQ(ycSaveUserData(&user, "out.dat"), 0);
    std::string out = log.dir.read("out.dat");
    ASSERT_EQ(out.size(), 252u);
    EXPECT_EQ(out, bytes);
    // Little-endian fields at their offsets, pointer slots zero.
    EXPECT_EQ(out.substr(16, 4), std::string("\x80\x02\x00\x00", 4));
    EXPECT_EQ(out.substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(out.substr(136, 4), std::string(4, '\0'));
    EXPECT_EQ(out.substr(248, 4), std::string(4, '\0'));
}

TEST_F(UserTest, RefusedFilesLeaveTheRecordAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"minimised", Fixture(YC_WINDOW_MINIMIZED)},
        {"file dialog open", Fixture(YC_WINDOW_FILEDIALOG)},
        {"x below the world", Fixture(0, 524287.0f)},
        {"y below the world", Fixture(0, 600000.0f, 500000.0f)},
        {"x beyond the world", Fixture(0, 1572865.0f)},
        {"x not a number", Fixture(0, nan)},
        {"y infinite", Fixture(0, 600000.0f, inf)},
        {"short", Fixture().substr(0, 251)},
        {"zero width", Fixture()},
        {"zero height", Fixture()},
        // Values no window or view can take.
        {"window x far off the screen", Patched(8, 3e9f)},
        {"window y infinite", Patched(12, -inf)},
        {"window x not a number", Patched(8, nan)},
        {"width beyond a window", PatchedU32(16, 40000)},
        {"height beyond an int", PatchedU32(20, 3000000000u)},
        {"position camera z infinite", Patched(28 + 12, inf)},
        {"position lens not a number", Patched(28 + 16, nan)},
        {"position lens closed", Patched(28 + 20, 0.0f)},
        {"position near at the eye", Patched(28 + 24, 0.0f)},
        {"position far infinite", Patched(28 + 28, inf)},
        {"position far before near", Patched(28 + 28, 2.0f)},
        {"position heading not a number", Patched(28 + 32, nan)},
        {"position viewport not a number", Patched(28 + 80, nan)},
        {"view viewport below zero", Patched(140 + 84, -480.0f)},
        {"view lens a half turn", Patched(140 + 16, 180.0f)},
        {"view near behind the eye", Patched(140 + 24, -1.0f)},
        {"view far not a number", Patched(140 + 28, nan)},
        {"view fog start not a number", Patched(140 + 100, nan)},
        {"view fog end infinite", Patched(140 + 104, inf)},
    };
    memset(&cases[8].bytes[16], 0, 4);
    memset(&cases[9].bytes[20], 0, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.dir.write("bad.dat", c.bytes);
        ycUserData_t before = {};
        before.window.width = 7;
        user = before;
        EXPECT_EQ(ycLoadUserData(&user, "bad.dat"), 1);
        EXPECT_EQ(user.window.width, 7);
        EXPECT_EQ(user.positionCamera, nullptr);
    }
    EXPECT_NE(log.lines().find("ycLoadUserData: ?failed to read camera data..."), std::string::npos);
    EXPECT_EQ(ycLoadUserData(&user, "missing.dat"), 1);
    // The view camera's place is never used, so it does not matter; nor does a window partly off
    // the screen.
    std::string fine = Patched(140 + 4, nan);
    ybPutF32((uint8_t *)fine.data() + 8, -1200.0f);
    log.dir.write("fine.dat", fine);
    ASSERT_EQ(ycLoadUserData(&user, "fine.dat"), 0);
    EXPECT_EQ(user.window.x, -1200.0f);
}

TEST_F(UserTest, WithoutAFileTheDefaultsComeFromTheWorkArea)
{
    ASSERT_EQ(ycUserInit(&user), 0);
    int w, h;
    ycPlatformGetFullScreenWorkArea(&w, &h);
    EXPECT_EQ(user.window.width, (int)(w * 0.8));
    EXPECT_EQ(user.window.height, (int)(h * 0.8));
    EXPECT_EQ(user.window.x, (float)(w * 0.1 - 5.0));
    EXPECT_EQ(user.window.y, (float)(h * 0.1 - 20.0));
    EXPECT_EQ(user.window.flags, 0u);
    ASSERT_NE(user.positionCamera, nullptr);
    EXPECT_EQ(user.positionCamera->x, 1057792.0f);
    EXPECT_EQ(user.positionCamera->pitch, 10.0f);
    EXPECT_EQ(user.positionCamera->farDist, 12000.0f);
    EXPECT_EQ(user.viewCamera->x, 1056768.0f);
    EXPECT_EQ(user.viewCamera->fogStart, 6000.0f);
    EXPECT_EQ(ycUserInit(nullptr), 1);
}

TEST_F(UserTest, StartingAtHomeUnlessThePreferenceSaysFalse)
{
    log.dir.write(YC_USER_FILE, Fixture());
    // Absent: the default home.
    ASSERT_EQ(ycUserInit(&user), 0);
    EXPECT_EQ(user.positionCamera->x, 1057792.0f);
    EXPECT_EQ(user.positionCamera->pitch, 10.0f);
    // A stored home.
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "700000.0 800000.0 20.0 90.0 5.0 0.0"), 0);
    ASSERT_EQ(ycUserInit(&user), 0);
    EXPECT_EQ(user.positionCamera->y, 800000.0f);
    EXPECT_EQ(user.positionCamera->heading, 90.0f);
    // "FALSE" in any case: the stored place.
    ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", "False"), 0);
    ASSERT_EQ(ycUserInit(&user), 0);
    EXPECT_EQ(user.positionCamera->x, 600000.0f);
    EXPECT_EQ(user.positionCamera->heading, 30.0f);
}

TEST_F(UserTest, SavingWhileMinimisedStoresTheWindowAtTheOrigin)
{
    ASSERT_EQ(ycUserInit(&user), 0);
    user.window.x = 300.0f;
    user.window.y = 200.0f;
    user.window.flags = YC_WINDOW_MINIMIZED | YC_WINDOW_MAXIMIZED;
    user.window.width = 800;   // the test display may report no work area
    user.window.height = 600;
    ASSERT_EQ(ycSaveUserData(&user, "u.dat"), 0);
    EXPECT_EQ(user.window.flags, YC_WINDOW_MAXIMIZED);
    std::string s = log.dir.read("u.dat");
    const uint8_t *p = (const uint8_t *)s.data();
    EXPECT_EQ(ybGetF32(p + 8), 0.0f);
    EXPECT_EQ(ybGetF32(p + 12), 0.0f);
    EXPECT_EQ(ybGetU16(p + 24), YC_WINDOW_MAXIMIZED);
    ycUserData_t back = {};
    EXPECT_EQ(ycLoadUserData(&back, "u.dat"), 0);
    ygCameraDestroy(back.positionCamera);
    ygCameraDestroy(back.viewCamera);
}

TEST_F(UserTest, OutsideTheWorldTheKeptWorldCameraIsSavedWithoutUnderwaterFog)
{
    ASSERT_EQ(ycUserInit(&user), 0);
    // The view camera's own fog, as it is written.
    uint8_t ownFog[YG_CAMERA_RECORD_SIZE];
    ASSERT_EQ(ygCameraWriteRecord(user.viewCamera, ownFog), 0);
    // Under water in the world at (900000, 910000, 30), then off to another scene.
    ygCameraSetPosition(user.positionCamera, 900000.0f, 910000.0f, 30.0f);
    ycSceneMgrSetUnderwaterEffect(1);
    ycSceneMgrEnterUnderwater();
    ASSERT_EQ(ycSceneMgrUnderwaterApplied(), 1);
    uint8_t waterFog[YG_CAMERA_RECORD_SIZE];
    ASSERT_EQ(ygCameraWriteRecord(user.viewCamera, waterFog), 0);
    ASSERT_NE(std::string((char *)ownFog, sizeof ownFog), std::string((char *)waterFog, sizeof waterFog));
    leaveWorld();
    ygCameraSetPosition(user.positionCamera, 5.0f, 6.0f, 7.0f);
    ASSERT_EQ(ycSaveUserData(&user, "u.dat"), 0);
    std::string s = log.dir.read("u.dat");
    EXPECT_EQ(ybGetF32((const uint8_t *)s.data() + 28 + 4), 900000.0f);   // the kept world camera
    // The view camera went out with its own fog, and the effect stays on.
    EXPECT_EQ(s.substr(28 + YG_CAMERA_RECORD_SIZE, YG_CAMERA_RECORD_SIZE),
              std::string((char *)ownFog, sizeof ownFog));
    EXPECT_EQ(ycSceneMgrGetUnderwaterEffect(), 1);
}

TEST_F(UserTest, AFailedSaveLeavesTheOldFile)
{
    ASSERT_EQ(ycUserInit(&user), 0);
    ASSERT_EQ(ycSaveUserData(&user, "u.dat"), 0);
    std::string old = log.dir.read("u.dat");
    user.window.width = 1234;
    ygCameraDestroy(user.viewCamera);
    user.viewCamera = nullptr;   // the camera write fails halfway through the file
    EXPECT_EQ(ycSaveUserData(&user, "u.dat"), 1);
    EXPECT_EQ(log.dir.read("u.dat"), old);
    EXPECT_EQ(ycSaveUserData(&user, ""), 1);
    EXPECT_EQ(ycSaveUserData(nullptr, "u.dat"), 1);
    user.viewCamera = ygCameraCreate();
    EXPECT_EQ(ycSaveUserData(&user, "no-such-folder/u.dat"), 1);
    std::string lines = log.lines();
    EXPECT_NE(lines.find("ycSaveUserData: failed to save third person cam"), std::string::npos);
    EXPECT_NE(lines.find("ycSaveUserData: ?cannot open \"no-such-folder/u.dat\""), std::string::npos);
}

TEST_F(UserTest, HistoryRecordsTruncatesAndMovesItsCursor)
{
    // Each step: an action, then the expected count and cursor.
    enum { REC, BACK, FWD };
    struct Step {
        int action;
        float x;
        int count, cursor;
    } steps[] = {
        {BACK, 0, 0, -1},            // empty: nothing
        {REC, 600000, 1, 0},
        {REC, 600000, 1, 0},         // the same place again: one entry
        {REC, 601000, 2, 0},
        {REC, 602000, 3, 0},
        {FWD, 0, 3, 0},              // forward at the newest: nothing
        {BACK, 0, 3, 1},
        {BACK, 0, 3, 2},
        {BACK, 0, 3, 2},             // back at the oldest: nothing
        {FWD, 0, 3, 1},
        {BACK, 0, 3, 2},
        {REC, 605000, 2, 0},         // the two newer ones are dropped
    };
    standAt(600000, 600000);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.count * 10 + s.cursor);
        ycUserSetHistoryMoving(0);   // the movement ended
        if (s.action == REC) {
            standAt(s.x, 600000);
            EXPECT_EQ(ycUserSavePosition(&user, 1000), 0);
        } else if (s.action == BACK) {
            ycUserGoBack(&user);
        } else {
            ycUserGoForward(&user);
        }
        EXPECT_EQ(ycUserHistoryCount(), s.count);
        EXPECT_EQ(ycUserHistoryCursor(), s.cursor);
    }
    EXPECT_EQ(ycUserHistoryAt(0)->x, 605000.0f);
    EXPECT_EQ(ycUserHistoryAt(1)->x, 600000.0f);
    EXPECT_TRUE(ycUserHistoryAtNewest());
    EXPECT_TRUE(ycUserHistoryCursorAt(605000.0f, 600000.0f));
    EXPECT_FALSE(ycUserHistoryCursorAt(605000.125f, 600000.0f));
    ycUserGoBack(&user);
    EXPECT_FALSE(ycUserHistoryAtNewest());
    // While the move runs, and outside the world, nothing is recorded.
    standAt(700000, 700000);
    EXPECT_TRUE(ycUserHistoryMoving());
    ycUserSavePosition(&user, 1);
    ycUserSetHistoryMoving(0);
    leaveWorld();
    ycUserSavePosition(&user, 1);
    EXPECT_EQ(ycUserHistoryCount(), 2);
}

TEST_F(UserTest, BackFliesBeyondTheFlightDistanceAndTravelsWithinIt)
{
    struct Case {
        float dx;
        int flights, travels;
    } cases[] = {{11575.3f, 1, 0}, {11575.29f, 0, 1}};
    ClientFriends friends(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);   // Bob hears of flights
    ycUserData.viewCamera = user.viewCamera;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        ycUserHistoryClear();
        standAt(c.dx, 0.0f, 40.0f, 45.0f, 3.0f);
        ycUserSavePosition(&user, 1);
        standAt(0.0f, 0.0f);
        ycUserSavePosition(&user, 2);
        ycUserGoBack(&user);
        ASSERT_EQ(ycIsNavigating(), 1);
        EXPECT_EQ(ycIsFlying(), c.flights);
        if (c.flights) {
            // To the place with its heading and pitch, no stand-off.
            EXPECT_EQ(friends.leaderPositions(), (std::vector<std::vector<float>>{{c.dx, 0, 40, 0, 45, 3}}));
        } else {
            ycMoveState_t m = ycMoveGetState();
            EXPECT_EQ(m.finalPoint[0], c.dx);
            EXPECT_EQ(m.finalPoint[2], 40.0f);
            EXPECT_EQ(m.finalHeading, 45.0f);
            EXPECT_FLOAT_EQ(m.startPitch - m.pitchSpan, 3.0f);
            EXPECT_TRUE(friends.leaderPositions().empty());
        }
        ycStopNavigation();
    }
    ycUserData.viewCamera = nullptr;
}

TEST_F(UserTest, ShutdownWritesTheHistoryOldestFirst)
{
    standAt(600000, 600000, 10, 5, 6);
    ycUserSavePosition(&user, 111);
    standAt(610000, 620000, 11, 7, 8);
    ycUserSavePosition(&user, 222);
    ycUserDestroy(&user);
    std::string s = log.dir.read(YC_HISTORY_FILE);
    ASSERT_EQ(s.size(), 48u);
    const uint8_t *p = (const uint8_t *)s.data();
    EXPECT_EQ(ybGetF32(p), 600000.0f);
    EXPECT_EQ(ybGetF32(p + 12), 5.0f);
    EXPECT_EQ(ybGetU32(p + 20), 111u);
    EXPECT_EQ(ybGetF32(p + 24 + 4), 620000.0f);
    EXPECT_EQ(ybGetF32(p + 24 + 16), 8.0f);
    EXPECT_EQ(ybGetU32(p + 24 + 20), 222u);
    EXPECT_EQ(ycUserHistoryCount(), 0);
    EXPECT_EQ(ycUserWriteHistory(), 1);
    EXPECT_EQ(ycUserCloseHistoryFile(), 1);
    EXPECT_NE(log.lines().find("ycUserWriteHistory: ?history file not opened..."), std::string::npos);
}
