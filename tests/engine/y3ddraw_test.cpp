// Drawing entry points: vertex fog with its guard, fog windows that cannot work, colour tint,
// polygon expansion, points as quads, line lists, the immediate fan and the indexed lists.
#include <cmath>

#include "engine/y3ddraw.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Sends vertices through the drawing calls inside an open frame and checks the batch copy, the
// statistics, the recorded device calls and the pixels. Polygons, points and lines gather in a
// shared batch. Fog, tint and expansion are worked out on the copy there, so a second quad of the
// same kind is found from vertex 4 on. A flush or a render state change draws the batch and starts
// it again at 0, which makes the order of calls matter for the indices. The immediate fan and the
// indexed lists reach the device at once.
class DrawTest : public EngineTest {
protected:
    void SetUp() override
    {
        open();
        Y3D_BeginFrame(1, 1);
    }
    void TearDown() override { Y3D_EndFrame(0); }
    // Screen depth of a point at distance d: 0 at the near plane n and 1 at the far plane f. With
    // 1 and 10000, distance 1000 gives 9990 / 9999, about 0.9991, so large distances crowd close
    // to 1.
    static float depth(float d, float n = 1.0f, float f = 10000.0f) { return f / (f - n) + (n * f / (n - f)) / d; }
    static uint32_t fogOf(const Y3DTLVERTEX &v) { return v.specular >> 24; }
};

TEST_F(DrawTest, FogFactorsFromDepthUnlessAVertexIsNearer)
{
    ASSERT_EQ(Y3D_SetFog(0.5f, 0.5f, 1.0f, 1000, 4000, 1, 10000), 1);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_FOGENABLE), 1u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_FOGCOLOR), 0xFF7F7FFFu);
    EXPECT_EQ(Y3D_FogState.distScale, 255.0f / 3000.0f);
    EXPECT_FLOAT_EQ(Y3D_FogState.startDepth, depth(1000));

    Y3DTLVERTEX v[4];
    quad(v, 0, 0, 10, 10, 0, 0xFFFFFFFFu);
    const float dist[4] = {1000, 2000, 4000, 9000};
    for (int i = 0; i < 4; i++)
        v[i].z = depth(dist[i]);
    Y3D_DrawPolygon(nullptr, v, 4);
    const Y3DTLVERTEX *b = Y3D_BatchVertices();
    EXPECT_EQ(fogOf(b[0]), 255u);
    float zs = depth(1000), ze = depth(4000);
    // The factor is linear in depth, not in distance. At 2000 it is (9997.5 - 9995) / (9997.5 -
    // 9990), a third, so about 85; linear in distance it would be 170.
    EXPECT_EQ(fogOf(b[1]), (uint32_t)((ze - depth(2000)) * (255.0f / (ze - zs))));
    EXPECT_GT(fogOf(b[1]), 0u);
    EXPECT_LT(fogOf(b[1]), 255u);
    EXPECT_EQ(fogOf(b[2]), 0u);
    EXPECT_EQ(fogOf(b[3]), 0u);
    EXPECT_EQ(fogOf(v[1]), 255u);   // the caller's array is untouched

    // One vertex nearer than the start distance of 1000 is enough for the whole polygon to keep
    // the caller's specular values. They differ per vertex so that a mix-up shows.
    v[0].z = depth(500);
    for (int i = 0; i < 4; i++)
        v[i].specular = 0x11000000u * (uint32_t)(i + 1);
    Y3D_DrawPolygon(nullptr, v, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(b[4 + i].specular, v[i].specular) << i;

    Y3D_FogOff();
    EXPECT_EQ(Y3D_Context.fogFlag, 0);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_FOGENABLE), 0u);
    EXPECT_EQ(Y3D_FogState.endDist, 4000.0f);   // kept for terrain and meshes
    v[0].z = depth(3000);
    Y3D_DrawPolygon(nullptr, v, 4);   // the state change drew the batch: this one starts it again
    EXPECT_EQ(b[0].specular, v[0].specular);
}

TEST_F(DrawTest, EmptyFogWindowSwitchesFogOff)
{
    ASSERT_EQ(Y3D_SetFog(1, 1, 1, 1000, 4000, 1, 10000), 1);
    // End equal to start, end before start, and near equal to far. The first and last leave a span
    // of zero to divide by, hence the finite check below.
    const float windows[][4] = {{2000, 2000, 1, 10000}, {3000, 1000, 1, 10000}, {1000, 4000, 10, 10}};
    for (auto w : windows) {
        EXPECT_EQ(Y3D_SetFog(1, 1, 1, w[0], w[1], w[2], w[3]), 0);
        EXPECT_EQ(Y3D_Context.fogFlag, 0);
        EXPECT_EQ(Y3D_GetRenderState(PL_RS_FOGENABLE), 0u);
        EXPECT_TRUE(std::isfinite(Y3D_Context.fogDepthScale));
    }
}

TEST_F(DrawTest, TintAndExpansionOnTheBatchCopy)
{
    Y3D_SetColorTint(0.5f, 1.0f, 2.0f);
    float r = 0, b = 0;
    EXPECT_EQ(Y3D_GetColorTint(&r, nullptr, &b), 1);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(b, 2.0f);
    Y3D_SetPolygonExpand(1, 0.5f);
    Y3DTLVERTEX v[4];
    quad(v, 10, 10, 20, 20, 0.5f, 0x80C8C8C8u);
    Y3D_DrawPolygon(nullptr, v, 4);
    const Y3DTLVERTEX *out = Y3D_BatchVertices();
    // Red is 200 * 0.5 = 100 (hex 64), green stays 200 (hex C8), and the alpha takes no tint.
    EXPECT_EQ(out[0].diffuse, 0x8064C8FFu);   // 200 * 2 clamps at 255
    // The amount is the length of the diagonal move away from the centre, so each axis gets 0.5 /
    // 1.414, about 0.354: the corner at 10 goes to about 9.646.
    const float step = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(out[0].x, 10 - step, 1e-3f);
    EXPECT_NEAR(out[0].y, 10 - step, 1e-3f);
    EXPECT_NEAR(out[2].x, 20 + step, 1e-3f);
    EXPECT_NEAR(out[1].y, 10 - step, 1e-3f);

    // Switching off leaves the stored amount alone, so the 3.0 is ignored.
    Y3D_SetPolygonExpand(0, 3.0f);
    EXPECT_EQ(Y3D_Context.expandAmount, 0.5f);
    Y3D_ColorTintOff();
    Y3D_DrawPolygon(nullptr, v, 4);
    EXPECT_EQ(out[4].diffuse, 0x80C8C8C8u);
    EXPECT_EQ(out[4].x, 10.0f);
}

TEST_F(DrawTest, PointsAreQuadsWithoutPointSupport)
{
    Y3D_DrawPoint(5, 5, 0.5f, 1, 1, 0, 0, 1);
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_POINTS);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 0u);
    Y3D_DrawLine(0, 0, 0.5f, 1, 1, 1, 1, 1, 10, 0, 0.5f, 1, 1, 1, 1, 1);
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_LINES);

    // With the capability cleared the point becomes a quad of two triangles, small enough that 5,5
    // is red while 6,6 stays black.
    Y3D_Context.pointSupport = 0;
    Y3D_DrawPoint(5, 5, 0.5f, 1, 1, 0, 0, 1);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 1u);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 2u);
    Y3D_BatchFlush();
    EXPECT_EQ(pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(pixel(6, 6), 0xFF000000u);
}

TEST_F(DrawTest, LineListsCountLikeFans)
{
    Y3DTLVERTEX v[6];
    quad(v, 0, 0, 10, 10, 0.5f, 0xFFFFFFFFu);
    v[4] = v[0];
    v[5] = v[2];
    Y3D_DrawLines(nullptr, v, 2);
    // The count is vertices minus 2: none for 2, four for 6. A single vertex is dropped, so the
    // batch ends with 2 + 6 = 8.
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 0u);
    Y3D_DrawLines(nullptr, v, 6);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 4u);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 2u);
    Y3D_DrawLines(nullptr, v, 1);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 2u);
    int vc = 0;
    EXPECT_EQ(Y3D_BatchPending(&vc, nullptr), Y3D_BATCH_LINES);
    EXPECT_EQ(vc, 8);
}

TEST_F(DrawTest, ImmediateFanAppendsUntilTheNextBegin)
{
    Y3D_FanBegin(nullptr);
    Y3D_FanVertex(0, 0, 0.5f, 1, 0, 0, 0, 1, 0, 1);
    Y3D_FanVertex(16, 0, 0.5f, 1, 0, 0, 0, 1, 0, 1);
    plDevRecordStart();
    Y3D_FanEnd();   // two vertices: nothing
    EXPECT_TRUE(plDevRecordTake().empty());
    Y3D_FanVertex(16, 16, 0.5f, 1, 0, 0, 0, 1, 0, 1);
    Y3D_FanEnd();
    Y3D_FanVertex(0, 16, 0.5f, 1, 0, 0, 0, 1, 0, 1);   // after the end: appended to the same fan
    Y3D_FanEnd();
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 2u);
    // The end does not empty the fan, so it is drawn again as a whole, first with 3 vertices and
    // then with 4.
    EXPECT_EQ(calls[0], "DrawPrimitive 6 0x1c4 3 0xc");
    EXPECT_EQ(calls[1], "DrawPrimitive 6 0x1c4 4 0xc");
    EXPECT_EQ(pixel(2, 12), 0xFF00FF00u);
    Y3D_FanBegin(nullptr);
    // The fan takes 32 vertices; the last 8 of these 40 are dropped.
    for (int i = 0; i < 40; i++)
        Y3D_FanVertex(8, 8, 0.5f, 1, 0, 0, 0, 1, 0, 1);
    Y3D_FanEnd();
    EXPECT_EQ(plDevRecordTake().back(), "DrawPrimitive 6 0x1c4 32 0xc");
}

TEST_F(DrawTest, IndexedWorldListsGoStraightToTheDevice)
{
    Y3D_BatchFan(nullptr, 3);
    const Y3DVERTEX v[3] = {{-1, -1, 0.5f, 0xFFFFFF00u, 0, 0, 0}, {3, -1, 0.5f, 0xFFFFFF00u, 0, 0, 0},
                            {-1, 3, 0.5f, 0xFFFFFF00u, 0, 0, 0}};
    const uint16_t idx[3] = {0, 1, 2};
    plDevRecordStart();
    Y3D_DrawIndexed(nullptr, v, 3, idx, 3);
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 1u);   // the pending batch stays pending
    EXPECT_EQ(calls[0], "DrawIndexedPrimitive 4 0x1c2 3 3 0x14");
    EXPECT_EQ(pixel(32, 24), 0xFFFFFF00u);   // identity transforms: clip space covers the target
    // A vertex count of 2 no longer covers index 2, and nothing is drawn.
    Y3D_DrawIndexed(nullptr, v, 2, idx, 3);
    EXPECT_TRUE(plDevRecordTake().empty());
}

TEST(Y3DDrawNoDevice, SettingsWorkWithoutADevice)
{
    Y3D_SetColorTint(0.25f, 0.5f, 0.75f);
    float g = 0;
    EXPECT_EQ(Y3D_GetColorTint(nullptr, &g, nullptr), 1);
    EXPECT_EQ(g, 0.5f);
    Y3D_SetPolygonExpand(1, 2.0f);
    EXPECT_EQ(Y3D_Context.expandAmount, 2.0f);
    // The window itself could work, 10 to 20 within 1 to 100, so the refusal comes from the absent
    // device.
    EXPECT_EQ(Y3D_SetFog(1, 1, 1, 10, 20, 1, 100), 0);
    Y3DTLVERTEX v[3] = {};
    Y3D_DrawPolygon(nullptr, v, 3);
    Y3D_FanVertex(0, 0, 0, 1, 0, 0, 1, 1, 1, 1);
    Y3D_FanEnd();
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_NONE);
}

}  // namespace
