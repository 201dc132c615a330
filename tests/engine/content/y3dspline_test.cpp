// Path evaluation: the cardinal basis against Catmull-Rom, exact points, out-of-range times,
// wrapping, degenerate and closed paths, eased times and the kinds without a basis.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/y3dspline.h"

namespace {

// A path over its own copy of the points.
struct TestPath {
    std::vector<ygPathPoint_t> points;
    ygPath_t path{};

    TestPath(uint8_t kind, std::vector<ygPathPoint_t> pts, float tension = 0.0f) : points(std::move(pts))
    {
        path.kind = kind;
        path.params[1] = tension;
        for (auto &p : points)
            path.points = listAppend(&p, path.points);
    }
    ~TestPath() { listFree(path.points, nullptr); }
};

ygPathPoint_t CatmullRom(const ygPathPoint_t &p0, const ygPathPoint_t &p1, const ygPathPoint_t &p2,
                         const ygPathPoint_t &p3, float s)
{
    auto f = [s](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (-a + c) * s + (2 * a - 5 * b + 4 * c - d) * s * s + (-a + 3 * b - 3 * c + d) * s * s * s);
    };
    return {f(p0.P_X, p1.P_X, p2.P_X, p3.P_X), f(p0.P_Y, p1.P_Y, p2.P_Y, p3.P_Y), f(p0.P_Z, p1.P_Z, p2.P_Z, p3.P_Z), 0};
}

void ExpectPosition(const ygPathPoint_t *got, const ygPathPoint_t &want, float tol = 1e-4f)
{
    ASSERT_NE(got, nullptr);
    EXPECT_NEAR(got->P_X, want.P_X, tol);
    EXPECT_NEAR(got->P_Y, want.P_Y, tol);
    EXPECT_NEAR(got->P_Z, want.P_Z, tol);
}

// Equal segment lengths and durations, so the easing leaves times as they are.
const std::vector<ygPathPoint_t> kZigzag = {
    {0, 0, 0, 0}, {1, 1, 0, 0.25f}, {2, 0, 0, 0.5f}, {3, 1, 0, 0.75f}, {4, 0, 0, 1.0f}};

} // namespace

TEST(Spline, ZeroTensionIsCatmullRomLikeHalf)
{
    TestPath zero(3, kZigzag, 0.0f), half(3, kZigzag, 0.5f), other(3, kZigzag, 0.2f);
    for (float t : {0.1f, 0.3f, 0.375f, 0.6f, 0.9f}) {
        ygPathPoint_t a = *Y3D_SplineEvaluatePath(&zero.path, t, 0);
        ygPathPoint_t b = *Y3D_SplineEvaluatePath(&half.path, t, 0);
        EXPECT_EQ(a.P_X, b.P_X);
        EXPECT_EQ(a.P_Y, b.P_Y);
        EXPECT_NEAR(a.P_T, t, 1e-5f);
    }
    // Another tension rebuilds the basis (the end segments show it on this symmetric zigzag).
    for (float t : {0.1f, 0.9f}) {
        float a = Y3D_SplineEvaluatePath(&zero.path, t, 0)->P_Y;
        EXPECT_GT(std::fabs(Y3D_SplineEvaluatePath(&other.path, t, 0)->P_Y - a), 1e-3f) << t;
    }
    const auto &p = kZigzag;
    ExpectPosition(Y3D_SplineEvaluatePath(&zero.path, 0.375f, 0), CatmullRom(p[0], p[1], p[2], p[3], 0.5f));
    ExpectPosition(Y3D_SplineEvaluatePath(&zero.path, 0.8f, 0), CatmullRom(p[2], p[3], p[4], p[4], 0.2f));
    // The first segment repeats the first point in front of an open path.
    ExpectPosition(Y3D_SplineEvaluatePath(&zero.path, 0.1f, 0), CatmullRom(p[0], p[0], p[1], p[2], 0.4f));
}

TEST(Spline, ExactPointsOutOfRangeAndLinear)
{
    TestPath linear(1, {{0, 0, 0, 0}, {10, 20, 30, 0.5f}, {10, 20, 40, 1.0f}});
    TestPath spline(3, kZigzag);
    // The first point itself, not a copy.
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 0.0f, 0), &linear.points[0]);
    EXPECT_EQ(Y3D_SplineEvaluatePath(&spline.path, 0.0f, 0), &spline.points[0]);
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 0.5f, 0), &linear.points[1]);
    ygPathPoint_t *mid = Y3D_SplineEvaluatePath(&linear.path, 0.25f, 0);
    ExpectPosition(mid, {5, 10, 15, 0});
    EXPECT_EQ(mid->P_T, 0.25f);
    ExpectPosition(Y3D_SplineEvaluatePath(&linear.path, 0.75f, 0), {10, 20, 35, 0});
    // The last point of an open spline path is reached.
    ExpectPosition(Y3D_SplineEvaluatePath(&spline.path, 1.0f, 0), kZigzag[4]);
    for (ygPath_t *p : {&linear.path, &spline.path}) {
        EXPECT_EQ(Y3D_SplineEvaluatePath(p, -0.01f, 0), nullptr);
        EXPECT_EQ(Y3D_SplineEvaluatePath(p, 1.01f, 0), nullptr);
    }
    ygPath_t empty{};
    empty.kind = 3;
    EXPECT_EQ(Y3D_SplineEvaluatePath(&empty, 0.0f, 0), nullptr);
    EXPECT_EQ(Y3D_SplineEvaluatePath(nullptr, 0.0f, 1), nullptr);
}

TEST(Spline, WrapFoldsTimesIntoOnePeriod)
{
    TestPath linear(1, {{0, 0, 0, 0}, {10, 0, 0, 1.0f}, {10, 10, 0, 2.0f}});
    ExpectPosition(Y3D_SplineEvaluatePath(&linear.path, 5.0f, 1), {10, 0, 0, 0});   // 2.5 periods
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 5.0f, 1)->P_T, 1.0f);
    // A time equal to the period, or a whole number of periods, stays at the period.
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 2.0f, 1), &linear.points[2]);
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 6.0f, 1), &linear.points[2]);
    EXPECT_EQ(Y3D_SplineEvaluatePath(&linear.path, 5.0f, 0), nullptr);
    // A huge time ends rather than subtracting forever.
    EXPECT_NE(Y3D_SplineEvaluatePath(&linear.path, 3e30f, 1), nullptr);
}

TEST(Spline, DegeneratePathsActAsOnePoint)
{
    TestPath single(3, {{1, 2, 3, 0.5f}});
    TestPath twin(3, {{1, 2, 3, 0.5f}, {1, 2, 3.000001f, 0.9f}});
    for (TestPath *p : {&single, &twin}) {
        EXPECT_EQ(Y3D_SplineEvaluatePath(&p->path, 0.5f, 0), &p->points[0]);
        EXPECT_EQ(Y3D_SplineEvaluatePath(&p->path, 0.7f, 0), nullptr);
        EXPECT_EQ(Y3D_SplineEvaluatePath(&p->path, 0.7f, 1), &p->points[0]);
    }
}

TEST(Spline, ClosedPathWrapsItsNeighbours)
{
    // A square loop: equal sides and durations, so times are not eased.
    std::vector<ygPathPoint_t> square = {
        {0, 0, 0, 0}, {10, 0, 0, 0.25f}, {10, 10, 0, 0.5f}, {0, 10, 0, 0.75f}, {0, 0, 0, 1.0f}};
    TestPath closed(3, square);
    // Just after the start the point before is the one before the last.
    ExpectPosition(Y3D_SplineEvaluatePath(&closed.path, 0.1f, 0), CatmullRom(square[3], square[0], square[1], square[2], 0.4f));
    // Just before the end the point after is the second.
    ExpectPosition(Y3D_SplineEvaluatePath(&closed.path, 0.9f, 0), CatmullRom(square[2], square[3], square[4], square[1], 0.6f));
    // A closed path is not answered with its first point at the start time: it is interpolated.
    ygPathPoint_t *start = Y3D_SplineEvaluatePath(&closed.path, 0.0f, 0);
    ASSERT_NE(start, nullptr);
    EXPECT_NE(start, &closed.points[0]);
    ExpectPosition(start, square[0]);
}

TEST(Spline, EasedTimeFollowsSegmentSpeeds)
{
    // A short slow segment followed by a long fast one.
    TestPath path(3, {{0, 0, 0, 0}, {1, 0, 0, 0.5f}, {11, 0, 0, 1.0f}});
    ygPathPoint_t *p = Y3D_SplineEvaluatePath(&path.path, 0.25f, 0);
    ASSERT_NE(p, nullptr);
    float u = Y3D_SplineEaseTime(0.25f, &path.points[0], &path.points[1], &path.points[2]);
    EXPECT_EQ(p->P_T, u);
    // A mover speeding up evenly from 2 to 20 has covered 13/44 of the segment at half its time.
    EXPECT_NEAR(u, 0.5f * 13.0f / 44.0f, 1e-6f);
    // Guarded cases give the time back.
    ygPathPoint_t a{0, 0, 0, 1}, b{0, 0, 0, 1}, c{5, 0, 0, 2}, d{0, 0, 0, 2}, e{0, 0, 0, 3};
    EXPECT_EQ(Y3D_SplineEaseTime(1.0f, &a, &b, &c), 1.0f);   // zero duration
    EXPECT_EQ(Y3D_SplineEaseTime(1.5f, &a, &d, &e), 1.5f);   // standing still
}

TEST(Spline, KindsAndTheirBases)
{
    TestPath bspline(2, kZigzag), integer(5, kZigzag), none(4, kZigzag);
    const auto &p = kZigzag;
    // At a segment's start the uniform B-spline sits at (before + 4 start + end) / 6.
    ygPathPoint_t want{(p[0].P_X + 4 * p[1].P_X + p[2].P_X) / 6, (p[0].P_Y + 4 * p[1].P_Y + p[2].P_Y) / 6, 0, 0};
    ExpectPosition(Y3D_SplineEvaluatePath(&bspline.path, 0.25f, 0), want);
    // The integer basis gives positions, not six times them.
    for (float t : {0.25f, 0.4f, 0.8f}) {
        ygPathPoint_t a = *Y3D_SplineEvaluatePath(&bspline.path, t, 0);
        ExpectPosition(Y3D_SplineEvaluatePath(&integer.path, t, 0), a, 1e-4f);
    }
    EXPECT_EQ(Y3D_SplineEvaluatePath(&none.path, 0.4f, 0), nullptr);
}

TEST(Spline, PointsSharingATimeGiveNoNaN)
{
    TestPath path(3, {{0, 0, 0, 0}, {5, 0, 0, 0.5f}, {8, 0, 0, 0.5f}, {10, 0, 0, 1.0f}});
    // A closed loop whose ends each repeat a time: its front extension shares the first time.
    TestPath loop(3, {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0.5f}, {0, 0, 0, 0.5f}});
    for (TestPath *tp : {&path, &loop})
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
            ygPathPoint_t *p = Y3D_SplineEvaluatePath(&tp->path, t, 0);
            if (!p)
                continue;
            EXPECT_FALSE(std::isnan(p->P_X)) << t;
            EXPECT_FALSE(std::isnan(p->P_T)) << t;
        }
    ExpectPosition(Y3D_SplineEvaluatePath(&loop.path, 0.0f, 0), {0, 0, 0, 0});
}
