// Camera path generators: exact point tables from small start and target values, the refusals
// of travel paths, arrival along the typed-in heading, the point log lines and allocation failures.
#include <cmath>
#include <string>
#include <vector>

#include "tests/world/ymterrainscenefixture.h"
#include "world/ygpathgen.h"

namespace
{

// Hand-made point tables are compared here with what the camera path generators return. points()
// walks a path's list into such a vector and expectPoints() holds it against the wanted one, so
// several tests come down to a table and a generator call. PathTest owns the paths handed to it
// and frees them at its end. The descent test runs over a terrain scene instead, because its
// heights come from the ground. The refusal and allocation tests look at null results and log
// lines rather than points.
typedef std::vector<ygPathPoint_t> Points;

// The allocation test picks a generator by its index in this table, so the order matters: 3 is the
// travel path, where the stand-off then chooses between the targeted and the typed-in form.
ygPath_t *(*const s_generators[])(float, float, float, float, float, float, float, ygObject_t *, float, float,
                                  ygObject_t *) = {ygGenerateAscentPath, ygGenerateDescentPath,
                                                   ygGenerateBirdsEyePath, ygGenerateTravelPath};

// The path's points in list order, after checking what every generated path has in common.
Points points(ygPath_t *p)
{
    Points out;
    EXPECT_NE(p, nullptr);
    // EXPECT_NE records a failure but runs on, so a null path leaves here as an empty vector and
    // fails the caller's size check instead of being dereferenced.
    if (!p)
        return out;
    EXPECT_EQ(p->kind, 3);
    EXPECT_EQ(p->closed, 0);
    EXPECT_EQ(p->params[0], 0.0f);
    EXPECT_EQ(p->params[1], 0.0f);
    EXPECT_NE(p->work, nullptr);
    int i = 0;
    for (listCell_t *c = p->points; c; c = c->next, i++) {
        // The list has to run through the work array in order: cell 0 holds &work[0], cell 1 holds
        // &work[1]. The points live in that array and not in the cells.
        EXPECT_EQ(c->item, &p->work[i]);
        out.push_back(*(ygPathPoint_t *)c->item);
    }
    return out;
}

void expectPoints(ygPath_t *p, const Points &want, float tolerance = 1e-3f)
{
    Points got = points(p);
    // This check is fatal because the loop below indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_NEAR(got[i].P_X, want[i].P_X, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].P_Y, want[i].P_Y, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].P_Z, want[i].P_Z, tolerance) << "point " << i;
        // Times stay out of the tolerance: they must agree within four float steps, even where a
        // caller widens the tolerance for positions.
        EXPECT_FLOAT_EQ(got[i].P_T, want[i].P_T) << "point " << i;
    }
}

class PathTest : public WorldTest
{
protected:
    std::vector<ygPath_t *> made;
    ~PathTest() override
    {
        // Refused paths sit in the list as nulls, so ygFreePath is called with null here too. This
        // body runs before WorldTest's destructor, so the paths go while the object cache, the log
        // and the thread layer are still up.
        for (ygPath_t *p : made)
            ygFreePath(p);
        // A countdown left running by a failed test would otherwise hit an allocation in the next
        // one.
        ygPathFailAlloc = 0;
    }
    // Takes ownership and hands the pointer back, so a generator call can be wrapped in place.
    // Tests read made by index, which is the order of the calls.
    ygPath_t *keep(ygPath_t *p)
    {
        made.push_back(p);
        return p;
    }
    // Either URL may be null, which lets the refusal test try each of the two fields alone.
    ygObject_t *site(const char *name, const char *url, const char *actualURL)
    {
        ygObject_t *o = ygCreateObject(name, YG_OBJ_PATH);
        ygSetObjectURL(o, url);
        ygSetObjectActualURL(o, actualURL);
        return o;
    }
};

// S at (1000, 2000), T along (0.6, 0.8).
Points ascentFrom(float sz)
{
    // A start above zero lifts the whole climb, but one below zero does not lower it: with sz =
    // -10 the path begins at -10 and still passes 400 at point 1.
    const float lift = sz > 0 ? sz : 0;
    Points p = {{1000, 2000, sz, 0}};
    // The climbing points are 100 units apart along the ground and 400 apart in height. With sz =
    // 50, i = 1 gives (1060, 2080, 450) at 2/13 and i = 8 gives (1480, 2640, 3250) at 9/13.
    for (int i = 1; i <= 8; i++)
        p.push_back({1000 + 60.0f * i, 2000 + 80.0f * i, 400.0f * i + lift, (i + 1) / 13.0f});
    // The last four points lie 980, 1000, 1020 and 1200 units from S, level at full height, which
    // brings the table to 1 + 8 + 4 = 13 points.
    p.push_back({1588, 2784, 4000 + lift, 0.98f});
    p.push_back({1600, 2800, 4000 + lift, 1.0f});
    p.push_back({1612, 2816, 4000 + lift, 1.02f});
    p.push_back({1720, 2960, 4000 + lift, 2.0f});
    return p;
}

// The target gives just the direction: (3000, 4000) is 5000 long, hence (0.6, 0.8). Its height 700
// and the fourth argument 1.5 appear nowhere in the wanted points, so the ascent must not depend
// on them.
TEST_F(PathTest, AscentClimbsTo4000OverTheStartWhenItIsAboveZero)
{
    for (float sz : {-10.0f, 0.0f, 50.0f}) {
        SCOPED_TRACE(sz);
        ygPath_t *p = keep(ygGenerateAscentPath(1000, 2000, sz, 1.5f, 4000, 6000, 700, nullptr, 0, 0, nullptr));
        expectPoints(p, ascentFrom(sz));
    }
    // made[0] is the path for sz = -10 and made[2] the one for 50. The heights below must be
    // exact, without the tolerance of expectPoints.
    Points low = points(made[0]), high = points(made[2]);
    EXPECT_EQ(low[1].P_Z, 400.0f);
    EXPECT_EQ(low[12].P_Z, 4000.0f);
    EXPECT_EQ(high[1].P_Z, 450.0f);
    EXPECT_EQ(high[12].P_Z, 4050.0f);
}

TEST_F(PathTest, BirdsEyeGlidesOverTheTarget)
{
    // S (0, 0, 100) toward (900, 0): 100 units a point until over T from point 9 on.
    const float times[13] = {0, 2 / 13.f, 3 / 13.f, 4 / 13.f, 5 / 13.f, 6 / 13.f, 7 / 13.f,
                             8 / 13.f, 9 / 13.f, 10 / 13.f, 11 / 13.f, 1.0f, 2.0f};
    // The height difference dz is tz - 100, spread over eight points. For tz = 500 it is 400, so
    // 50 a point. For tz = -300 it is -400: min(-400, -50 i) stays -400 through point 8 and
    // becomes -450 at point 9, which gives z = -350.
    struct {
        float tz;
        float z[13];
    } cases[] = {
        // higher: 50 a point, at T's height from point 8 on
        {500, {100, 150, 200, 250, 300, 350, 400, 450, 500, 500, 500, 500, 500}},
        // lower: min(dz, dz i / 8) is dz until point 8, then sinks on past T's height
        {-300, {100, -300, -300, -300, -300, -300, -300, -300, -300, -350, -400, -450, -500}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tz);
        Points want;
        // The cap on x holds the end in place: point 8 is at 800, point 9 reaches 900, and points
        // 10 to 12 stay there while time runs on to 2.
        for (int i = 0; i < 13; i++)
            want.push_back({std::fmin(900.0f, 100.0f * i), 0, c.z[i], times[i]});
        expectPoints(keep(ygGenerateBirdsEyePath(0, 0, 100, 0, 900, 0, c.tz, nullptr, 0, 0, nullptr)), want);
    }
}

// k is a sixth of the travelled length D, and the middle points lie at k, 3k and 5k, here 150, 450
// and 750 units out. The heights beside the apex are two thirds of the way to it, once from the
// start height and once from the target height. Time 1 falls at D, and T itself comes at time 2.
TEST_F(PathTest, TargetedTravelStopsTheStandOffShort)
{
    // d 1000 along (0.6, 0.8), stand-off 100: D 900, k 150, apex 50 + 0.033 x 900 = 79.7.
    ygPath_t *p = keep(ygGenerateTravelPath(0, 0, 0, 0, 600, 800, 100, nullptr, 100, 45, nullptr));
    expectPoints(p, {{0, 0, 0, 0},
                     {90, 120, 79.7f * 2 / 3, 0.2f},
                     {270, 360, 79.7f, 0.5f},
                     {450, 600, 100 - 20.3f * 2 / 3, 0.8f},
                     {529.2f, 705.6f, 100, 0.98f},
                     {540, 720, 100, 1.0f},
                     {550.8f, 734.4f, 100, 1.02f},
                     {600, 800, 100, 2.0f}});
    const ygPathPoint_t *end = ygPathGetPoint(p, 1.0f);
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(end->P_X, 540, 1e-3);
    EXPECT_NEAR(end->P_Y, 720, 1e-3);
    EXPECT_NEAR(end->P_Z, 100, 1e-3);
    // At time 1 the rest of the way is the stand-off itself: (60, 80) is 100 long.
    EXPECT_NEAR(std::hypot(600 - end->P_X, 800 - end->P_Y), 100, 1e-3);
    const ygPathPoint_t *mid = ygPathGetPoint(p, 0.5f);
    ASSERT_NE(mid, nullptr);
    EXPECT_NEAR(mid->P_Z, 79.7f, 1e-3);
    EXPECT_EQ(ygPathGetPoint(p, 3.5f), nullptr);   // past the last point: no wrapping
    EXPECT_EQ(ygPathGetPoint(nullptr, 0.5f), nullptr);

    // Without a positive stand-off the travel ends at T itself.
    expectPoints(keep(ygGenerateTravelPath(0, 0, 0, 0, 600, 800, 100, nullptr, -5, 0, nullptr)),
                 {{0, 0, 0, 0},
                  {100, 133.333f, 83 * 2 / 3.0f, 0.2f},
                  {300, 400, 83, 0.5f},
                  {500, 666.667f, 100 - 17 * 2 / 3.0f, 0.8f},
                  {588, 784, 100, 0.98f},
                  {600, 800, 100, 1.0f},
                  {612, 816, 100, 1.02f},
                  {600, 800, 100, 2.0f}});
}

TEST_F(PathTest, TargetedTravelRefusals)
{
    ygObject_t *linked = site("linked", "http://a.example/", nullptr);
    ygObject_t *actual = site("actual", nullptr, "http://b.example/");
    ygObject_t *plain = site("plain", nullptr, nullptr);
    // T lies on the x axis, so tx is the distance. Each limit is tried on both sides: 84 and 85, a
    // stand-off of 1000 and 999 over 1000 units, 16384 and 16385. The plain object shows that a
    // target without a URL does not refuse the path.
    struct {
        float tx, standOff;
        ygObject_t *target;
        bool path;
    } cases[] = {
        {84, 10, nullptr, false},       // 84 units or less
        {60, 10, nullptr, false},
        {85, 10, nullptr, true},
        {1000, 1000, nullptr, false},   // a stand-off not below the distance
        {1000, 1500, nullptr, false},
        {1000, 999, nullptr, true},
        {10000, 100, linked, false},    // an object with a URL near by
        {10000, 100, actual, false},
        {16384, 100, linked, false},
        {10000, 100, plain, true},
        {16385, 100, linked, true},     // beyond 16384 units
        {20000, 100, actual, true},
    };
    for (const auto &c : cases) {
        ygPath_t *p = keep(ygGenerateTravelPath(0, 0, 0, 0, c.tx, 0, 0, c.target, c.standOff, 0, nullptr));
        EXPECT_EQ(p != nullptr, c.path) << c.tx << " " << c.standOff << " " << (c.target ? c.target->name : "none");
    }
    // A refusal and a failed allocation both return null, so the log has to tell them apart.
    EXPECT_FALSE(logHas("memory allocation failure"));
}

TEST_F(PathTest, TypedInTravelArrivesAlongTheHeading)
{
    // d 1000 along (0.6, 0.8), apex 50 + 33 = 83.
    const Points head = {{0, 0, 0, 0}, {100, 133.333f, 83 * 2 / 3.0f, 0.2f}, {300, 400, 83, 0.5f},
                         {500, 666.667f, 100 - 17 * 2 / 3.0f, 0.8f}};
    // (bx, by) is the heading's direction reversed, with 0 along +x and 90 along +y. Heading 359
    // points to (0.99985, -0.01745), so the arrival comes from (-0.99985, 0.01745).
    struct {
        float heading;
        float bx, by;   // the way it comes from
    } cases[] = {{90, 0, -1}, {0, -1, 0}, {180, 1, 0}, {270, 0, 1}, {359, -0.99985f, 0.01745f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        Points want = head;
        // The arrival is a straight line through T. Heading 90 gives y = 740, 770, 800 and 800.1
        // with x fixed at 600, so the path ends a tenth of a unit beyond T, still moving along the
        // heading.
        want.push_back({600 + 60 * c.bx, 800 + 60 * c.by, 100, 0.94f});
        want.push_back({600 + 30 * c.bx, 800 + 30 * c.by, 100, 0.97f});
        want.push_back({600, 800, 100, 1.0f});
        want.push_back({600 - 0.1f * c.bx, 800 - 0.1f * c.by, 100, 2.0f});
        ygPath_t *p = keep(ygGenerateTravelPath(0, 0, 0, 2.0f, 600, 800, 100, nullptr, 0, c.heading, nullptr));
        expectPoints(p, want, 2e-3f);
    }
    // Heading 90: over the last stretch x stays on T's and y climbs to T's from below.
    ygPath_t *north = made[0];
    float lastY = -1e9f;
    // t is summed in floats and may miss 1.0 slightly, so the check after the loop also shows that
    // the last step came close to the end of the stretch.
    for (float t = 0.97f; t <= 1.0f; t += 0.005f) {
        const ygPathPoint_t *at = ygPathGetPoint(north, t);
        ASSERT_NE(at, nullptr) << t;
        EXPECT_NEAR(at->P_X, 600, 0.5f) << t;
        EXPECT_LE(at->P_Y, 800.001f) << t;
        EXPECT_GT(at->P_Y, lastY) << t;
        lastY = at->P_Y;
    }
    EXPECT_NEAR(lastY, 800, 1e-2f);

    EXPECT_EQ(ygGenerateTravelPath(0, 0, 0, 0, 0, 84, 0, nullptr, 0, 90, nullptr), nullptr);
    EXPECT_NE(keep(ygGenerateTravelPath(0, 0, 0, 0, 0, 85, 0, nullptr, 0, 90, nullptr)), nullptr);
    // Five headings and the two calls above make 7, so the name is logged even for the refused 84
    // units. The newline in the pattern keeps out the point lines, which begin with the same name.
    EXPECT_EQ(logCount("s_GenerateTypedInPath\n"), (int)std::size(cases) + 2);   // its name first, every time
}

TEST_F(PathTest, EveryPointIsLoggedAtLevel4)
{
    keep(ygGenerateAscentPath(1000, 2000, 0, 0, 4000, 6000, 0, nullptr, 0, 0, nullptr));
    keep(ygGenerateTravelPath(0, 0, 0, 0, 600, 800, 100, nullptr, 100, 0, nullptr));
    keep(ygGenerateTravelPath(0, 0, 0, 0, 600, 800, 100, nullptr, 0, 90, nullptr));
    keep(ygGenerateBirdsEyePath(0, 0, 100, 0, 900, 0, 500, nullptr, 0, 0, nullptr));
    EXPECT_EQ(logCount("ygGenerateAscentPath (*p["), 13);
    EXPECT_EQ(logCount("s_GenerateTargetedPath (*p["), 8);
    EXPECT_EQ(logCount("s_GenerateTypedInPath (*p["), 8);
    EXPECT_EQ(logCount("ygGenerateBirdsEyePath (*p["), 13);
    for (const char *line :
         {"ygGenerateAscentPath (*p[9])[P_X]=1588.000000  (*p[9])[P_Y]=2784.000000  (*p[9])[P_Z]=4000.000000  "
          "(*p[9])[P_T]=0.980000\n",
          "s_GenerateTargetedPath (*p[7])[P_X]=600.000000  (*p[7])[P_Y]=800.000000  (*p[7])[P_Z]=100.000000  "
          "(*p[7])[P_T]=2.000000\n",
          "s_GenerateTypedInPath (*p[0])[P_X]=0.000000  (*p[0])[P_Y]=0.000000  (*p[0])[P_Z]=0.000000  "
          "(*p[0])[P_T]=0.000000\n",
          "ygGenerateBirdsEyePath (*p[12])[P_X]=900.000000  (*p[12])[P_Y]=0.000000  (*p[12])[P_Z]=500.000000  "
          "(*p[12])[P_T]=2.000000\n"})
        EXPECT_TRUE(logHas(line)) << line;
}

TEST_F(PathTest, AllocationFailuresFreeWhatWasBuilt)
{
    struct {
        int generator;
        float standOff;
        const char *line;
        int points;
    } cases[] = {
        {0, 0, "ygGenerateAscentPath: memory allocation failure", 13},
        {1, 0, "ygGenerateDescentPath: memory allocation failure", 7},
        {2, 0, "ygGenerateBirdsEyePath: memory allocation failure", 13},
        {3, 100, "s_GenerateTargetedPath: memory allocation failure", 8},
        {3, 0, "s_GenerateTargetedPath: memory allocation failure", 8},   // the typed-in one says so too
    };
    // The cells in use are compared before and after all 25 failed runs, so a single cell left
    // behind by one of them shows.
    size_t made0, inUse0, returned0;
    listPoolStats(&made0, &inUse0, &returned0);
    for (const auto &c : cases)
        for (int failAt : {1, 2, 3, 7, c.points + 2}) {   // record, point array, cells first to last
            // Counts down to the allocation that fails. With 7, four cells already exist when the
            // fifth is refused; points + 2 is the last cell, for example 15 on a path of 13
            // points.
            ygPathFailAlloc = failAt;
            // Log lines pile up over the runs and the last two rows share one text, so the growth
            // by one is checked rather than a total.
            int before = logCount(c.line);
            EXPECT_EQ(s_generators[c.generator](0, 0, 0, 0, 600, 800, 100, nullptr, c.standOff, 0, nullptr),
                      nullptr)
                << c.line << " at " << failAt;
            EXPECT_EQ(logCount(c.line), before + 1) << failAt;
            // Zero means the countdown was used up; a generator making fewer allocations would
            // leave a remainder.
            EXPECT_EQ(ygPathFailAlloc, 0);
        }
    size_t made1, inUse1, returned1;
    listPoolStats(&made1, &inUse1, &returned1);
    EXPECT_EQ(inUse1, inUse0);   // every list cell went back
    // No point line may appear, so the points must not be logged before the whole path is built.
    EXPECT_FALSE(logHas("[P_X]"));
}

class DescentTest : public TerrainSceneTest
{
};

TEST_F(DescentTest, DescentFollowsTheTerrainHeights)
{
    ymSceneWarp(scene, 600000, 600000);
    float e[6];
    ymSceneGetGridExtent(e, scene);
    const float sx = e[0] + 1000, sy = e[1] + 1000, tx = sx + 6000, ty = sy + 8000;   // d 10000
    auto ground = [this](float x, float y) { return ymSceneGetHeight(scene, x, y, 1e38f, 1); };
    const float gs = ground(sx, sy), g1 = ground(sx + 600, sy + 800), gt = ground(tx, ty);
    EXPECT_NE(gs, gt);   // the terrain is not level here, so each height shows where it was taken
    EXPECT_NE(g1, gs);
    // 9999 and -9999 must not reach the result, since the heights at both ends are taken from the
    // terrain.
    ygPath_t *p = ygGenerateDescentPath(sx, sy, 9999, 0, tx, ty, -9999, nullptr, 0, 0, scene);
    Points got = points(p);
    // The offsets from the ground are parts of 4608: all of it at S, a fifth (921.6) after a tenth
    // of the way, none at T. Beyond T the path sinks 4608 per d travelled: 200 units on is 0.02 d
    // and 92.16, 5000 units on is half of d and 2304.
    const Points want = {{sx, sy, gs + 4608, 0},
                         {sx + 600, sy + 800, g1 + 921.6f, 0.25f},
                         {sx + 5880, sy + 7840, gt, 0.98f},
                         {tx, ty, gt, 1.0f},
                         {tx + 120, ty + 160, gt - 92.16f, 1.02f},
                         {tx + 3000, ty + 4000, gt - 2304, 2.0f},
                         {tx + 6000, ty + 8000, gt - 4608, 3.0f}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        // Floats near 6e5 are 0.0625 apart, so 0.07 admits a difference of one step.
        EXPECT_NEAR(got[i].P_X, want[i].P_X, 0.07f) << i;   // world coordinates near 6e5 in single precision
        EXPECT_NEAR(got[i].P_Y, want[i].P_Y, 0.07f) << i;
        EXPECT_NEAR(got[i].P_Z, want[i].P_Z, 1e-3f) << i;
        EXPECT_EQ(got[i].P_T, want[i].P_T) << i;
    }
    EXPECT_EQ(logCount("ygGenerateDescentPath (*p["), 7);
    ygFreePath(p);
}

}  // namespace
