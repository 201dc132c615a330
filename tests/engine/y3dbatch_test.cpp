// Primitive batch: fan indices, the 256-vertex flush rule, kind changes, undo, point and line
// calls, and vertex buffers.
#include "tests/engine/y3denginefixture.h"

namespace {

// Runs the primitive batch inside one open frame and checks it from outside: pending counts, frame
// statistics, and the device calls recorded as text. Tests reserve room or add fans, then either
// flush or let the next request force a draw. The batch is reached through free functions and
// shared between calls, so each expected count depends on the order of the calls before it.
// Recording starts after the preparation, which keeps earlier device calls out of the comparison.
class BatchTest : public EngineTest {
protected:
    void SetUp() override
    {
        open();
        Y3D_BeginFrame(1, 1);
    }
    void TearDown() override { Y3D_EndFrame(0); }
};

TEST_F(BatchTest, FanIndicesFollowTheVerticesAlreadyPending)
{
    // Fans of 4 and 6 vertices make 2 and 4 triangles, so 10 vertices and 18 indices are pending
    // before the fan under test.
    ASSERT_NE(Y3D_BatchFan(nullptr, 4), nullptr);
    ASSERT_NE(Y3D_BatchFan(nullptr, 6), nullptr);
    int vc = 0, ic = 0;
    ASSERT_EQ(Y3D_BatchPending(&vc, &ic), Y3D_BATCH_TRIANGLES);
    ASSERT_EQ(vc, 10);
    Y3DTLVERTEX *v = Y3D_BatchFan(nullptr, 4);
    ASSERT_EQ(v, Y3D_BatchVertices() + 10);
    Y3D_BatchPending(&vc, &ic);
    // Each triangle joins the fan's first vertex to two neighbours, offset by the 10 vertices
    // already there.
    const uint16_t want[] = {10, 11, 12, 10, 12, 13};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(Y3D_BatchIndices()[ic - 6 + i], want[i]) << i;
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 3u);
    EXPECT_EQ(Y3D_FrameStats.trisDrawn, 2u + 4u + 2u);
}

TEST_F(BatchTest, OverflowDrawsThePendingBatchFirst)
{
    for (int i = 0; i < 50; i++)
        ASSERT_NE(Y3D_BatchFan(nullptr, 5), nullptr);   // 250 pending
    plDevRecordStart();
    ASSERT_NE(Y3D_BatchFan(nullptr, 5), nullptr);
    int vc = 0, ic = 0;
    Y3D_BatchPending(&vc, &ic);
    EXPECT_EQ(vc, 255);
    EXPECT_TRUE(plDevRecordTake().empty());
    // Undo takes back the fan's indices too: the draw below carries 250 vertices and 450 indices,
    // which is 50 fans of 3 triangles.
    Y3D_BatchUndoFan(5);

    // A value the call would not return, so the 0 expected below proves that base was written.
    uint16_t base = 99;
    uint16_t *idx = nullptr;
    // 250 + 6 reaches 256 and forces the draw, while 255 above did not. The new vertices then
    // start at the front of the buffer.
    void *room = Y3D_BatchReserve(Y3D_BATCH_TRIANGLES, 6, &base, &idx);
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "DrawIndexedPrimitive 4 0x1c4 250 450 0x1c");
    EXPECT_EQ(room, (void *)Y3D_BatchVertices());
    EXPECT_EQ(base, 0);
    EXPECT_EQ(idx, Y3D_BatchIndices());
    Y3D_BatchPending(&vc, &ic);
    EXPECT_EQ(vc, 6);
    EXPECT_EQ(ic, 12);
}

TEST_F(BatchTest, KindChangeDrawsEvenWhenTheFanWouldFit)
{
    Y3D_BatchFan(nullptr, 3);
    plDevRecordStart();
    // Six vertices would fit easily; the different kind alone forces the draw.
    ASSERT_NE(Y3D_BatchFan2(nullptr, nullptr, 3), nullptr);
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "DrawIndexedPrimitive 4 0x1c4 3 3 0x1c");
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_TRIANGLES2);
    Y3D_BatchFlush();
    calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "DrawIndexedPrimitive 4 0x2c4 3 3 0x1c");
}

TEST_F(BatchTest, EmptyAndRefusedRequestsChangeNothing)
{
    plDevRecordStart();
    Y3D_BatchUndoFan(4);
    Y3D_BatchFlush();
    EXPECT_TRUE(plDevRecordTake().empty());
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_NONE);
    // A fan needs 3 vertices, and one larger than the whole batch is refused instead of split.
    EXPECT_EQ(Y3D_BatchFan(nullptr, 2), nullptr);
    EXPECT_EQ(Y3D_BatchFan(nullptr, 257), nullptr);
    EXPECT_EQ(Y3D_BatchReserve(5, 3, nullptr, nullptr), nullptr);
    EXPECT_EQ(Y3D_BatchReserve(Y3D_BATCH_TRIANGLES, 300, nullptr, nullptr), nullptr);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 0u);
    EXPECT_EQ(Y3D_BatchPending(nullptr, nullptr), Y3D_BATCH_NONE);

    Y3D_BatchFan(nullptr, 4);
    // Undoing the last fan empties the batch but keeps its kind, so an empty batch need not report
    // NONE.
    Y3D_BatchUndoFan(4);
    int vc = -1;
    EXPECT_EQ(Y3D_BatchPending(&vc, nullptr), Y3D_BATCH_TRIANGLES);
    EXPECT_EQ(vc, 0);
    EXPECT_EQ(Y3D_FrameStats.polysDrawn, 0u);
    EXPECT_EQ(Y3D_BatchDiscard(), 0);
}

TEST_F(BatchTest, PointsAndLinesGoWithoutIndices)
{
    Y3DTLVERTEX *p = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_POINTS, 2, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    quad(p, 1, 1, 2, 2, 0.5f, 0xFFFFFFFFu);   // fills 4; only the first 2 are pending
    plDevRecordStart();
    Y3DTLVERTEX *l = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_LINES, 2, nullptr, nullptr);
    ASSERT_NE(l, nullptr);
    l[0] = l[1] = p[0];
    Y3D_BatchFlush();
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "DrawPrimitive 1 0x1c4 2 0x1c");
    EXPECT_EQ(calls[1], "DrawPrimitive 2 0x1c4 2 0x10");
}

TEST_F(BatchTest, VertexBuffersLockOnceAndDrawIndexed)
{
    Y3DVERTEXBUFFER *vb = Y3D_VertexBufferCreate(1, 4);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(Y3D_VertexBufferCreate(4, 4), nullptr);
    Y3DTLVERTEX *v = (Y3DTLVERTEX *)Y3D_VertexBufferLock(vb);
    ASSERT_NE(v, nullptr);
    // A second lock is refused while the first is still held.
    EXPECT_EQ(Y3D_VertexBufferLock(vb), nullptr);
    quad(v, 0, 0, 16, 16, 0.5f, 0xFFFF0000u);
    const uint16_t idx[] = {0, 1, 2, 0, 2, 3};
    plDevRecordStart();
    Y3D_VertexBufferDraw(vb, 4, idx, 6, nullptr, nullptr);   // unlocks first
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "VertexBufferUnlock"), 1);
    EXPECT_EQ(count(calls, "DrawIndexedPrimitiveVB 4 0 4 6 0"), 1);
    EXPECT_EQ(pixel(8, 8), 0xFFFF0000u);
    Y3D_VertexBufferFree(vb);
    Y3D_VertexBufferFree(nullptr);
}

}  // namespace
