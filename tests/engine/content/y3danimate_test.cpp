// Script animations: values along the cycle, overshoot into the next segment, wrap-around,
// holds, reset with a start offset, and what a missing segment or a zero step writes.
#include "engine/content/y3danimate.h"

#include <gtest/gtest.h>

static const float kZero[4] = {0, 0, 0, 0};
static const float kOne[4] = {1, 1, 1, 1};

TEST(Y3DAnimate, OneSegmentOvershootsAndWraps)
{
    struct Case {
        const char *what;
        float steps[4];
        int stepCount;
        float expected;
    } cases[] = {
        {"quarter", {0.25f}, 1, 0.25f},
        {"three quarters", {0.25f, 0.25f, 0.25f}, 3, 0.75f},
        {"exactly the end restarts", {0.25f, 0.25f, 0.25f, 0.25f}, 4, 0.0f},
        {"one long step", {2.5f}, 1, 0.5f},
        {"overshoot from inside the segment", {0.75f, 0.5f}, 2, 0.25f},
        {"a thousand cycles at once", {1000.25f}, 1, 0.25f},
    };
    for (const Case &c : cases) {
        float field[2] = {-1.0f, 42.0f};
        Y3DANIMATE *a = Y3D_AnimateCreate(1, field);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(Y3D_AnimateAddSegment(a, 1.0f, kZero, kOne), 1);
        for (int i = 0; i < c.stepCount; i++)
            Y3D_AnimateUpdate(a, c.steps[i]);
        EXPECT_NEAR(field[0], c.expected, 1e-5f) << c.what;
        EXPECT_EQ(field[1], 42.0f) << c.what << ": only n fields are driven";
        Y3D_AnimateFree(a);
    }
}

TEST(Y3DAnimate, HoldKeepsItsValueAndNextSegmentStartsAtItsOwnValues)
{
    float rgb[3] = {};
    Y3DANIMATE *a = Y3D_AnimateCreate(3, rgb);
    const float white[4] = {1, 1, 1, 0}, red[4] = {1, 0, 0, 0};
    ASSERT_EQ(Y3D_AnimateAddSegment(a, 1.0f, kZero, white), 1);   // LINEAR 1 s black to white
    ASSERT_EQ(Y3D_AnimateAddSegment(a, 0.5f, white, white), 1);   // HOLD 0.5 s
    ASSERT_EQ(Y3D_AnimateAddSegment(a, 0.5f, red, red), 1);       // HOLD 0.5 s at red
    EXPECT_FLOAT_EQ(a->total, 2.0f);
    struct {
        float step, r, g;
    } steps[] = {
        {0.5f, 0.5f, 0.5f},   // 0.5 s
        {0.75f, 1.0f, 1.0f},  // 1.25 s: white held
        {0.5f, 1.0f, 0.0f},   // 1.75 s: jumped to red, not faded
        {0.25f, 0.0f, 0.0f},  // 2.0 s: back at black
        {0.0f, 0.0f, 0.0f},   // no step, values written again
    };
    for (const auto &s : steps) {
        Y3D_AnimateUpdate(a, s.step);
        EXPECT_NEAR(rgb[0], s.r, 1e-5f);
        EXPECT_NEAR(rgb[1], s.g, 1e-5f);
        EXPECT_NEAR(rgb[2], s.g, 1e-5f);
    }
    Y3D_AnimateFree(a);
}

TEST(Y3DAnimate, StepOfZeroOrLessRewritesWithoutAdvancing)
{
    float v = 0;
    Y3DANIMATE *a = Y3D_AnimateCreate(1, &v);
    Y3D_AnimateAddSegment(a, 1.0f, kZero, kOne);
    Y3D_AnimateUpdate(a, 0.5f);
    for (float step : {0.0f, -3.0f}) {
        v = 9.0f;
        Y3D_AnimateUpdate(a, step);
        EXPECT_NEAR(v, 0.5f, 1e-6f);
    }
    Y3D_AnimateFree(a);
}

TEST(Y3DAnimate, ResetPlacesTheStartOffsetInsideTheCycle)
{
    struct Case {
        float offset, at, expected;
    } cases[] = {
        {2.5f, 0.0f, 0.5f},    // 2.5 s on a 1 s cycle
        {0.4f, 0.0f, 0.4f},    // START 400 ms
        {0.0f, 3.0f, 0.0f},    // whole cycles land on the start
        {-0.25f, 0.0f, 0.75f}, // before the start counts back from the end
    };
    for (const Case &c : cases) {
        float v = -1.0f;
        Y3DANIMATE *a = Y3D_AnimateCreate(1, &v);
        Y3D_AnimateAddSegment(a, 1.0f, kZero, kOne);
        Y3D_AnimateUpdate(a, 0.3f);   // somewhere else first
        a->startOffset = c.offset;
        Y3D_AnimateReset(a, c.at);
        EXPECT_NEAR(v, c.expected, 1e-5f) << "offset " << c.offset << " at " << c.at;
        Y3D_AnimateUpdate(a, 0.125f);   // plays on from there
        float next = c.expected + 0.125f;
        EXPECT_NEAR(v, next >= 1.0f ? next - 1.0f : next, 1e-5f);
        Y3D_AnimateFree(a);
    }
}

TEST(Y3DAnimate, WithoutSegmentsNothingIsWrittenAndBadInputIsRefused)
{
    float v = 7.0f;
    Y3DANIMATE *a = Y3D_AnimateCreate(1, &v);
    ASSERT_NE(a, nullptr);
    Y3D_AnimateUpdate(a, 0.5f);
    Y3D_AnimateReset(a, 0.0f);
    EXPECT_EQ(v, 7.0f);
    EXPECT_EQ(Y3D_AnimateAddSegment(a, 0.0f, kZero, kOne), 0);
    EXPECT_EQ(Y3D_AnimateAddSegment(a, -1.0f, kZero, kOne), 0);
    EXPECT_EQ(Y3D_AnimateAddSegment(a, 1.0f, nullptr, kOne), 0);
    EXPECT_EQ(a->segments->count, 0);
    EXPECT_EQ(a->current, nullptr);
    Y3D_AnimateFree(a);
    Y3D_AnimateFree(nullptr);
    Y3D_AnimateUpdate(nullptr, 1.0f);
    EXPECT_EQ(Y3D_AnimateCreate(0, &v), nullptr);
    EXPECT_EQ(Y3D_AnimateCreate(5, &v), nullptr);
}
