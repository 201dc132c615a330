// Deferred primitive lists: draw order (alpha-tested before translucent, back before front, newest
// first), the states around each pass, repeated flushes, the nine-vertex cap and the blended image.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/y3dcoverage.h"
#include "engine/y3ddefer.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class DeferTest : public EngineTest {
protected:
    void SetUp() override
    {
        open();
        Y3D_BeginFrame(1, 1);
        ASSERT_EQ(Y3D_DrawListReset(), 1);
    }
    void TearDown() override { Y3D_EndFrame(0); }

    // An n-gon of screen vertices around (cx, cy) in one colour.
    static std::vector<Y3DTLVERTEX> ngon(int n, uint32_t diffuse = 0xFFFFFFFFu, float cx = 20, float cy = 20)
    {
        std::vector<Y3DTLVERTEX> v;
        for (int i = 0; i < n; i++) {
            float a = 6.2831853f * (float)i / (float)n;
            v.push_back(Y3DTLVERTEX{cx + 10 * std::cos(a), cy + 10 * std::sin(a), 0.5f, 1, diffuse, 0xFF000000u, 0, 0});
        }
        return v;
    }
    // The recorded draws (by vertex count) and alpha-state changes, in order.
    static std::vector<std::string> events(const std::vector<std::string> &calls)
    {
        std::vector<std::string> out;
        for (const auto &c : calls) {
            unsigned a = 0, b = 0, d = 0, n = 0;
            if (sscanf(c.c_str(), "DrawIndexedPrimitive %u %x %u", &a, &b, &n) == 3)
                out.push_back("draw " + std::to_string(n));
            else if (sscanf(c.c_str(), "SetRenderState %u %u", &a, &b) == 2 &&
                     (a == PL_RS_ALPHATESTENABLE || a == PL_RS_ALPHABLENDENABLE))
                out.push_back(std::string(a == PL_RS_ALPHATESTENABLE ? "test " : "blend ") + std::to_string(b));
            else if (sscanf(c.c_str(), "SetTextureStageState %u %u %u", &a, &b, &d) == 3 && a == 0 &&
                     b == PL_TSS_ALPHAARG1)
                out.push_back(d == PL_TA_TEXTURE ? "alpha texture" : d == PL_TA_DIFFUSE ? "alpha diffuse" : "alpha ?");
        }
        return out;
    }
};

TEST_F(DeferTest, FlushOrderAndStates)
{
    // Each primitive has its own texture, so each is one device draw that shows its vertex count.
    std::vector<Y3DTEXTURE *> tex;
    for (int i = 0; i < 7; i++)
        tex.push_back(solidTexture(0xFF808080u));
    // Translucent A, B, C to the front list, then a back-facing D after them; alpha-tested front
    // E and back F; a 12-vertex alpha-tested face keeps its first 9.
    const struct {
        int kind, n;
    } adds[] = {
        {Y3D_DRAWLIST_TRANSLUCENT_FRONT, 3}, {Y3D_DRAWLIST_TRANSLUCENT_FRONT, 4},
        {Y3D_DRAWLIST_TRANSLUCENT_FRONT, 5}, {Y3D_DRAWLIST_TRANSLUCENT_BACK, 6},
        {Y3D_DRAWLIST_ALPHATEST_FRONT, 7},   {Y3D_DRAWLIST_ALPHATEST_BACK, 8},
        {Y3D_DRAWLIST_ALPHATEST_BACK, 12},
    };
    for (int i = 0; i < 7; i++) {
        auto v = ngon(adds[i].n);
        Y3DDEFERPRIM *p = Y3D_DrawListAdd(adds[i].kind, tex[i], v.data(), adds[i].n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->count, (uint32_t)std::min(adds[i].n, 9));
        EXPECT_EQ(p->vertices[p->count - 1].x, v[p->count - 1].x);
    }
    Y3D_BatchFlush();
    const std::vector<std::string> want = {"test 1", "alpha texture", "draw 9", "draw 8", "draw 7", "test 0",
                                           "blend 1", "alpha diffuse", "draw 6", "draw 5", "draw 4", "draw 3",
                                           "alpha texture", "blend 0"};
    plDevRecordStart();
    Y3D_DrawListFlush();
    Y3D_BatchFlush();
    EXPECT_EQ(events(plDevRecordTake()), want);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHAFUNC), (uint32_t)PL_CMP_ALWAYS);

    // Without a reset the same primitives are drawn again.
    plDevRecordStart();
    Y3D_DrawListFlush();
    Y3D_BatchFlush();
    EXPECT_EQ(events(plDevRecordTake()), want);

    // After a reset nothing is drawn, and the states end as after any flush.
    ASSERT_EQ(Y3D_DrawListReset(), 1);
    for (Y3DDEFERPRIM *list : Y3D_DrawLists.lists)
        EXPECT_EQ(list, nullptr);
    plDevRecordStart();
    Y3D_DrawListFlush();
    Y3D_BatchFlush();
    const std::vector<std::string> empty = {"test 1", "alpha texture", "test 0", "blend 1", "alpha diffuse",
                                            "alpha texture", "blend 0"};
    EXPECT_EQ(events(plDevRecordTake()), empty);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ALPHABLENDENABLE), 0u);
    for (auto *t : tex)
        Y3D_TextureFree(t);
}

TEST_F(DeferTest, BackFacingTranslucentFaceIsBlendedUnderTheFrontOne)
{
    // Submitted front first: the back face must still land first, under the front one.
    Y3DTEXTURE *white = solidTexture(0xFFFFFFFFu);
    auto front = ngon(6, 0x800000FFu), back = ngon(6, 0x80FF0000u);
    ASSERT_NE(Y3D_DrawListAdd(Y3D_DRAWLIST_TRANSLUCENT_FRONT, white, front.data(), 6), nullptr);
    ASSERT_NE(Y3D_DrawListAdd(Y3D_DRAWLIST_TRANSLUCENT_BACK, white, back.data(), 6), nullptr);
    Y3D_DrawListFlush();
    Y3D_BatchFlush();
    uint32_t p = pixel(20, 20);
    int r = (int)(p >> 16 & 0xFF), b = (int)(p & 0xFF);
    EXPECT_NEAR(b, 128, 3) << std::hex << p;   // front over (back over black)
    EXPECT_NEAR(r, 64, 3) << std::hex << p;
    Y3D_TextureFree(white);
}

TEST_F(DeferTest, PoolsGrowPastABlockAndRefuseBadFaces)
{
    auto v = ngon(3);
    for (int i = 0; i < 3 * Y3D_DEFER_POOL_BLOCK; i++)
        ASSERT_NE(Y3D_DrawListAdd(Y3D_DRAWLIST_TRANSLUCENT_BACK, nullptr, v.data(), 3), nullptr) << i;
    int n = 0;
    for (Y3DDEFERPRIM *p = Y3D_DrawLists.lists[Y3D_DRAWLIST_TRANSLUCENT_BACK]; p; p = p->next)
        n++;
    EXPECT_EQ(n, 3 * Y3D_DEFER_POOL_BLOCK);
    EXPECT_EQ(Y3D_DrawLists.translucentPool->blockCount, 3);
    EXPECT_EQ(Y3D_DrawLists.alphaTestPool->blockCount, 1);
    EXPECT_EQ(Y3D_DrawListAdd(Y3D_DRAWLIST_COUNT, nullptr, v.data(), 3), nullptr);
    EXPECT_EQ(Y3D_DrawListAdd(-1, nullptr, v.data(), 3), nullptr);
    EXPECT_EQ(Y3D_DrawListAdd(Y3D_DRAWLIST_ALPHATEST_FRONT, nullptr, v.data(), 2), nullptr);
    EXPECT_EQ(Y3D_DrawListAdd(Y3D_DRAWLIST_ALPHATEST_FRONT, nullptr, nullptr, 3), nullptr);

    // The coverage pointer is only held.
    Y3DCOVERAGE *c = Y3D_CoverageCreate();
    Y3D_DrawListSetCoverage(c);
    EXPECT_EQ(Y3D_DrawLists.coverage, c);
    Y3D_DrawListSetCoverage(nullptr);
    EXPECT_EQ(Y3D_DrawLists.coverage, nullptr);
    Y3D_CoverageFree(c);
}

}  // namespace
