// Build mode: where the site stands (leased property, spot ahead, "nopub"), the approach by
// distance, the terrain wait and its give-up, the quiet client and its restoring, the overlay mark.
#include <cmath>
#include <cstring>

#include "building/ybmfiles.h"
#include "building/ybmmode.h"
#include "engine/content/ygelevation.h"
#include "tests/building/ybmsite_support.h"
#include "world/ymlocid.h"

namespace
{

struct ModeCalls {
    std::vector<std::string> log;   // every call, in order
    int travel = 1, between = 1;    // what travel set-ups answer
    // Read afresh at every isNavigating call, so a test starts or ends a movement by changing this
    // number.
    int navigating = 0;
    int friends = 1, chat = 0, perspective = 1;
    float lastTarget[3] = {};
    // Starts at -1, which no real distance can equal, so a set-up that was not called shows up.
    float lastStandOff = -1;
    uint32_t markId = 0;
    int markSize = 0;
};

class ModeTest : public SiteTest
{
protected:
    // The hook lambdas capture nothing, so the log and the running fixture have to be reachable
    // through statics.
    static inline ModeCalls c;
    static inline ModeTest *me = nullptr;
    // The elevation field is global; this copy is taken before ground() overwrites it and goes
    // back in the destructor.
    std::vector<int16_t> savedField;

    ModeTest() : savedField(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE)
    {
        c = ModeCalls();
        me = this;
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ground(40);
        ybmSiteHooks_t h = {};
        h.currentScene = [] { return me->scene; };
        // Looks the camera up at call time, so a test that sets position to nullptr makes build
        // mode see no position camera.
        h.positionCamera = [] { return me->position; };
        h.viewCamera = [] { return me->view; };
        h.sceneWarp = [](float, float) { c.log.push_back("reload"); };
        ybmSiteSetHooks(&h);
        ybmModeHooks_t m = {};
        m.flightSetup = [](ygCamera *, float *t, float d, float heading, float pitch) {
            // The casts cut towards zero: a pitch of 9.999 would be logged as 9 and would not
            // match "flight 0 10".
            c.log.push_back("flight " + std::to_string((int)heading) + " " + std::to_string((int)pitch));
            memcpy(c.lastTarget, t, sizeof c.lastTarget);
            c.lastStandOff = d;
            return 0;
        };
        m.travelSetup = [](ygCamera *, const float *t, float d) {
            c.log.push_back("travel");
            memcpy(c.lastTarget, t, sizeof c.lastTarget);
            c.lastStandOff = d;
            return c.travel;
        };
        m.travelBetween = [](const float *, float, float, const float *, float, float) {
            c.log.push_back("between");
            return c.between;
        };
        m.isNavigating = [] { return c.navigating; };
        // Leaves no log entry, so the exact log comparisons below say nothing about the wait
        // cursor.
        m.setWaitCursor = [](int) {};
        m.controlLayers = [](int on) { c.log.push_back(on ? "layers on" : "layers off"); };
        m.underlay = [](ycGUICallback_t cb) { c.log.push_back(cb ? "underlay" : "no underlay"); };
        m.friendsVisible = [] { return c.friends; };
        m.friendsShow = [](int on) { c.log.push_back("friends " + std::to_string(on)); };
        m.chatVisible = [] { return c.chat; };
        m.chatShow = [](int on) { c.log.push_back("chat " + std::to_string(on)); };
        m.perspectiveGet = [] { return c.perspective; };
        m.perspectiveAllow = [](int on) { c.log.push_back("allow " + std::to_string(on)); };
        m.perspectiveSet = [](int on) { c.log.push_back("perspective " + std::to_string(on)); };
        m.markSelection = [](uint32_t id, int size, uint8_t r, uint8_t g, uint8_t b) {
            c.markId = id;
            c.markSize = size;
            c.log.push_back("mark " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
        };
        // A null name is logged as "unreachable " with its trailing space, which is what the test
        // of the terrain wait looks for.
        m.unreachable = [](const char *name) { c.log.push_back(std::string("unreachable ") + (name ? name : "")); };
        m.windowOpen = [](int count, const char *, uint32_t) { c.log.push_back("open " + std::to_string(count)); };
        m.windowClose = [] { c.log.push_back("close"); };
        m.viewClick = [](ycGUIWidget_t *, uint32_t, uint32_t, void *) -> uint32_t { return 0; };
        ybmModeSetHooks(&m);
        ybmMode = ybmMode_t();
    }
    ~ModeTest() override
    {
        // Leaving comes before the hooks are removed, because closing build mode calls them to
        // restore the client.
        ycConstructGUIExit();
        ybmModeSetHooks(nullptr);
        memcpy(ygTerrain_Elevation, savedField.data(), savedField.size() * 2);
    }
    // Flat ground of the given elevation everywhere (0: the terrain is not there yet).
    void ground(int16_t e)
    {
        std::fill(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE, e);
        ymSceneWarp(scene, 600000, 600000);
    }
    float height(float x, float y) { return ymSceneGetHeight(scene, x, y, 1e38f, 1); }
    // Matches a whole entry, not a part of one: "open" does not find "open 1".
    bool called(const std::string &what) const
    {
        return std::find(c.log.begin(), c.log.end(), what) != c.log.end();
    }
    // A property code whose unit corner is at (x, y) world units.
    static uint32_t codeAt(float x, float y) { return ymLocationIdFromXY((uint32_t)(x / 4), (uint32_t)(y / 4)); }
};

TEST_F(ModeTest, ALeasedPropertyIsReachedByFlightTravelOrAJump)
{
    // Ground height must be non-zero here, otherwise the start would wait for terrain and "open 1"
    // would be missing.
    ASSERT_GT(fabsf(height(600000, 600000)), 0.0001f);
    uint32_t code = codeAt(600000, 600000);
    uint32_t X, Y;
    ymLocationIdToXY(code, &X, &Y);
    // The site's origin is 32 quarter units in from the unit's corner on both axes; times 4 that
    // is 128 world units.
    const float ox = (X + 32) * 4.0f, oy = (Y + 32) * 4.0f;
    // 15000 away leads to a flight and 5000 to a travel. In the last row both travel set-ups
    // answer 0, which leaves the jump; its first entry is still "travel" because that is tried
    // before "between".
    const struct {
        float distance;
        int travel, between;
        const char *first;
    } cases[] = {{15000, 1, 1, "flight 0 10"}, {5000, 1, 1, "travel"}, {5000, 0, 0, "travel"}};
    for (const auto &k : cases) {
        c = ModeCalls();
        c.travel = k.travel;
        c.between = k.between;
        ybmMode = ybmMode_t();
        ygCameraSetPosition(position, ox - k.distance, oy, 50);
        ygCameraSetOrientation(position, 270, 0, 0);   // facing away: the headings differ by 90
        ASSERT_EQ(ybmBuildManagerInit(1, "Main Street", code, 9000), 0);
        ASSERT_FALSE(c.log.empty());
        EXPECT_EQ(c.log[0], k.first) << k.distance;
        EXPECT_NEAR(c.lastTarget[0], ox, 1e-2f);
        EXPECT_NEAR(c.lastTarget[1], oy, 1e-2f);
        EXPECT_NEAR(c.lastStandOff, 180.992f, 1e-3f);
        EXPECT_EQ(ybmState.allowance, 9000);
        EXPECT_EQ(ybmState.siteCode, code);
        EXPECT_EQ(ybmMode.leased, 1u);
        EXPECT_TRUE(called("open 1"));
        if (!k.travel) {
            // No travel and no travel between the poses: the camera stands 180.992 away, facing it.
            EXPECT_TRUE(called("between"));
            EXPECT_NEAR(hypotf(position->x - ox, position->y - oy), 180.992f, 0.01f);
            EXPECT_NEAR(position->heading, 0.0f, 0.01f);
            EXPECT_NEAR(position->pitch, 10.0f, 0.01f);
            EXPECT_NEAR(position->z, height(position->x, position->y), 0.01f);
        }
        // Ends this case, since a start while the window is open would not open it again.
        ycConstructGUIExit();
    }
    // The box of a property: extent x 64 around the origin, extent x 128 high from the ground.
    EXPECT_NEAR(ybmState.boxMin[0], ox - 64, 1e-2f);
    EXPECT_NEAR(ybmState.boxMax[2] - ybmState.boxMin[2], 128.0f, 1e-3f);
}

TEST_F(ModeTest, NopubBuildsAheadWithoutTheCodeAndExtentTwoMarksTwoByTwoUnits)
{
    uint32_t code = codeAt(600000, 600000);
    ygCameraSetPosition(position, 600000, 600000, 50);
    ygCameraSetOrientation(position, 0, 0, 0);   // facing +x
    ASSERT_EQ(ybmBuildManagerInit(2, "nopub", code, 8000), 0);
    // A real code was passed in, but the name "nopub" makes build mode drop it, so the site counts
    // as not leased.
    EXPECT_EQ(ybmState.siteCode, 0u);
    EXPECT_EQ(ybmMode.leased, 0u);
    EXPECT_STREQ(ybmMode.siteNumber, "000-0000-0000");
    // 512 units ahead, lowered to an even unit: the centre of a 2 x 2 block.
    float px = 600000 + 512;
    uint32_t X, Y;
    ymLocationIdToXY(ymLocationIdFromXY((uint32_t)(px / 4), 150000), &X, &Y);
    // Worked through: 600512 / 4 is 150128, and 150128 / 64 gives unit 2345, which is odd, so X
    // drops by 64. For y, 150000 / 64 gives 2343, also odd, so Y drops by 64 too.
    X -= (X / 64) % 2 * 64;
    Y -= (Y / 64) % 2 * 64;
    // A unit is 64 quarter units or 256 world units wide, so adding 256 to the lowered corner
    // lands in the middle of the 2 x 2 block.
    EXPECT_FLOAT_EQ(ybmState.origin[0], X * 4.0f + 256);
    EXPECT_FLOAT_EQ(ybmState.origin[1], Y * 4.0f + 256);
    EXPECT_EQ(c.markSize, 2);
    EXPECT_EQ(c.markId, ymLocationIdFromXY(X, Y));   // 32 quarter units before the centre
    EXPECT_TRUE(called("mark 128 0 255"));
    EXPECT_FLOAT_EQ(ybmState.boxMax[2] - ybmState.boxMin[2], 256.0f);
    // A second start while the window is open does not open it again.
    c.log.clear();
    ycConstructGUIStart(1, "x", 0);
    EXPECT_TRUE(c.log.empty());
    // Without a position camera the spot ahead cannot be found.
    ycConstructGUIExit();
    ygCamera *keep = position;
    position = nullptr;
    EXPECT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 1);
    // Put back because the fixture still needs its camera after this check.
    position = keep;
}

// A property whose unit lies off the scene's land (west of it, or beyond its far corner) is
// refused at once: no flight or travel towards the edge, no terrain wait, no window.
TEST_F(ModeTest, APropertyOffTheLandIsRefusedWithoutAnApproach)
{
    ygCameraSetPosition(position, 600000, 600000, 50);
    for (uint32_t code : {0x20010080u, codeAt(256, 600000), codeAt(600000, 1572864 + 4096)}) {
        c = ModeCalls();
        EXPECT_EQ(ybmBuildManagerInit(1, "Shed", code, 8000), 1) << std::hex << code;
        // Comparing the whole log shows that the message was the sole hook effect: no approach, no
        // hidden windows, no selection mark.
        EXPECT_EQ(c.log, std::vector<std::string>{"unreachable Shed"}) << std::hex << code;
        EXPECT_EQ(ybmMode.waiting, 0u);
        EXPECT_EQ(ycConstructGUIIsActive(), 0);
    }
    // Its last unit inside the land is reached as any other.
    c = ModeCalls();
    EXPECT_EQ(ybmBuildManagerInit(1, "Edge", codeAt(1572864 - 256, 600000), 8000), 0);
    // The site is over 970000 units east of the camera, so it is reached by flight.
    EXPECT_TRUE(called("flight 0 10"));
}

TEST_F(ModeTest, TheWindowWaitsForTheTerrainAndGivesUpWhenTheFlightEndsFirst)
{
    ground(0);
    ygCameraSetPosition(position, 600000, 600000, 50);
    // The start succeeds although the window is not open yet; waiting marks the unfinished part.
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    EXPECT_EQ(ybmMode.waiting, 1u);
    EXPECT_FALSE(called("open 1"));
    // While a movement is under way, a tick without ground keeps waiting instead of giving up.
    c.navigating = 1;
    ybmTerrainWaitTick();
    EXPECT_EQ(ybmMode.waiting, 1u);
    ground(40);
    ybmTerrainWaitTick();
    EXPECT_EQ(ybmMode.waiting, 0u);
    EXPECT_TRUE(called("open 1"));
    EXPECT_EQ(ycConstructGUIIsActive(), 1);
    // The origin's height has to come from the ground that arrived later, not from the zero field
    // present at the start.
    EXPECT_NEAR(ybmState.origin[2], height(ybmState.origin[0], ybmState.origin[1]), 1e-3f);
    ycLeaveBuildMode();

    // The movement ends while the ground is still not there: build mode ends without a window.
    c = ModeCalls();
    ground(0);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    // The fresh ModeCalls has navigating at 0, so this first tick finds neither ground nor
    // movement and gives up.
    ybmTerrainWaitTick();   // navigating 0
    EXPECT_EQ(ybmMode.waiting, 0u);
    EXPECT_FALSE(called("open 1"));
    EXPECT_TRUE(called("reload"));
    EXPECT_TRUE(called("unreachable ")) << "the user was not told";
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
}

TEST_F(ModeTest, LeavingRestoresTheWindowsAndTheThirdPersonViewAsTheyWere)
{
    c.friends = 1, c.chat = 0, c.perspective = 1;
    ygCameraSetPosition(position, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    const std::vector<std::string> quiet = {"layers off", "friends 0", "chat 0", "allow 0", "underlay", "open 1"};
    std::vector<std::string> seen;
    // Other entries, such as the approach, may lie between these, so the log is filtered first;
    // the order of the six still counts.
    for (const std::string &s : c.log)
        if (std::find(quiet.begin(), quiet.end(), s) != quiet.end())
            seen.push_back(s);
    EXPECT_EQ(seen, quiet);
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    c.log.clear();
    ycLeaveBuildMode();
    // The chat window was hidden before build mode and stays hidden, hence "chat 0", while friends
    // return. The third-person view is allowed again before it is switched back on.
    EXPECT_EQ(c.log, (std::vector<std::string>{"reload", "close", "layers on", "no underlay", "friends 1", "chat 0",
                                               "allow 1", "perspective 1"}));
    EXPECT_EQ(ybmUsedCount(), 0);
    EXPECT_EQ(listLength(s->actors), 0);
    // Closing again does nothing.
    c.log.clear();
    // A repeated exit must not restore again, as that would override what the user has changed
    // since.
    ycConstructGUIExit();
    EXPECT_TRUE(c.log.empty());
}

TEST_F(ModeTest, ASavedLocationIsEditedWhereItWasSaved)
{
    ygCameraSetPosition(position, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    // Copied out because the next start writes a new origin into ybmState.
    float origin[3] = {ybmState.origin[0], ybmState.origin[1], ybmState.origin[2]};
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    ycLeaveBuildMode();
    c = ModeCalls();
    // 20000 units away, a spot ahead of the camera could not match the old origin, so the checks
    // below show that the position came from the saved location.
    ygCameraSetPosition(position, 620000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, "home", 0, 8000), 0);
    EXPECT_FLOAT_EQ(ybmState.origin[0], origin[0]);
    EXPECT_FLOAT_EQ(ybmState.origin[1], origin[1]);
    // The arrival heading is 0 even though the camera is now on the +x side of the site.
    EXPECT_EQ(c.log[0], "flight 0 10");
    EXPECT_STREQ(ybmState.locationName, "home");
    EXPECT_EQ(ybmUsedCount(), 1);
    EXPECT_EQ(ybmMode.leased, 0u);
    ycLeaveBuildMode();
    // No location was saved under this name, so the start fails and build mode stays inactive.
    EXPECT_EQ(ybmBuildManagerInit(1, "gone", 0, 8000), 1);
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
}

TEST_F(ModeTest, WithoutTheBuildManagerWindowBuildModeIsNotEntered)
{
    // All hooks but travelSetup stay null, windowOpen included. The site hooks remain installed,
    // so the camera is still found and the refusal comes from the missing window, as the logged
    // line confirms.
    ybmModeHooks_t none = {};
    none.travelSetup = [](ygCamera *, const float *, float) {
        c.log.push_back("travel");
        return 1;
    };
    ybmModeSetHooks(&none);
    ygCameraSetPosition(position, 600000, 600000, 50);
    EXPECT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 1);
    EXPECT_TRUE(c.log.empty());   // the user was not moved
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
    EXPECT_TRUE(logHas("ybmBuildManagerInit: no Build Manager window"));
}

} // namespace
