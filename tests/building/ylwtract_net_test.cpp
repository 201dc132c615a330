// The lease overlay against the loopback App Server: a member's session sends its start and the
// nine land-information requests, the replies fill the tract table and the tint list, and a lease
// of a free unit comes back as a pushed leased-unit message that is stored and tinted. (The seed
// tracts lie outside the generated terrain; the overlay's golden frame is the golden test's.)
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/building/ylwtest_support.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/world/ymterrainscenefixture.h"

namespace {

ygCamera *g_position;

// Tracts of the servers' seed world: instant (unit 5 leased, unit 6 not available), assisted,
// and not for lease.
const uint32_t kInstant = 0x20010000, kAssisted = 0x20011000, kNotForLease = 0x20012000;

class LeaseNetTest : public TerrainSceneTest {
protected:
    ypServerSet set;

    void SetUp() override
    {
        ylwTestConnect(set, dir.path());
        ASSERT_FALSE(HasFatalFailure());
        uint32_t member = 0, pers = 0, account = 0;
        ycPersonality_t p;
        ASSERT_EQ(yuLogin(&member, "ann", "annpw", &pers, &account, 0, &p, nullptr), 0);

        g_position = ygCameraCreate();
        ylwTestInstall(scene, g_position);
        ylwSetSendFunction(nullptr);   // the real message layer
        ycCommState.memberId = member;
        ycCommState.personalityId = pers;
        ycMsgInitHandlers();
        ASSERT_EQ(ycLeaseInit(), 0);
    }
    void TearDown() override
    {
        ylwTestRemove();
        ygCameraDestroy(g_position);
        yuDestroy();
        set.stop();
        ymskDestroy();
        ymDestroy();
    }
    static bool drainUntil(const std::function<bool()> &cond, bool opened = false)
    {
        return ylwTestDrainUntil(cond, opened);
    }
    static int tracts()
    {
        int count = 0;
        ylwTracts(&count);
        return count;
    }
    // The corner of a tract in world units.
    static void corner(uint32_t code, float *x, float *y)
    {
        uint32_t qx, qy;
        ASSERT_EQ(ymLocationIdToXY(code, &qx, &qy), 1);
        *x = 4.0f * qx;
        *y = 4.0f * qy;
    }
};

TEST_F(LeaseNetTest, SessionTintsTheTractsAroundTheUserAndAPushedLeaseIsKept)
{
    float ax, ay;
    corner(kAssisted, &ax, &ay);
    float cx = ax + 1024.0f, cy = ay + 1024.0f;   // the middle of the assisted tract
    g_position->x = cx, g_position->y = cy;

    ASSERT_EQ(ylwStartLeaseSession(), 0);
    EXPECT_EQ(ylwTestWaitCursor(), 1);   // the requests are waited for
    ASSERT_TRUE(set.app->waitFor(109, 9));
    ASSERT_EQ(set.app->framesOf(115).size(), 1u);
    std::vector<ypFrame> asked = set.app->framesOf(109);
    ypRec own(109, asked[4].record);   // the user's own tract is the fifth
    EXPECT_EQ(own.u(1), kAssisted);
    EXPECT_EQ(ypRec(109, asked[3].record).u(1), kInstant);
    EXPECT_EQ(ypRec(109, asked[5].record).u(1), kNotForLease);

    ASSERT_TRUE(drainUntil([] { return tracts() == 9; })) << tracts();
    // The ninth answer ends the wait (the arrow cursor again).
    ASSERT_TRUE(drainUntil([] { return ylwTestWaitCursor() == 0; }));
    EXPECT_EQ(ylwTractKindAt(cx, cy), 2);
    EXPECT_EQ(ylwTractKindAt(cx - 2048.0f, cy), 1);
    EXPECT_EQ(ylwTractKindAt(cx + 2048.0f, cy), 3);
    int count = 0;
    ylwTintAt(0, &count);
    EXPECT_EQ(count, 9 * 64);

    // Leasing unit 0 of the instant tract: the server pushes the leased unit to every session.
    ylwMsgLeaseReq_t lease = {0, ycCommState.memberId, ycCommState.personalityId, kInstant, 1, 128, "Dock",
                              {0, 0, 0}, 1, 25, 1};
    ASSERT_EQ(ylwSend(YLW_MSG_LEASE_REQ, &lease), 0);
    ASSERT_TRUE(drainUntil([] {
        int n = 0;
        ylwLeasedUnits(&n);
        return n == 1;
    }));
    const ylwLeasedUnit_t *u = ylwLeasedUnits(&count);
    EXPECT_EQ(u[0].unit, kInstant);
    EXPECT_STREQ(u[0].text, "Leased by Ann");
    const ylwTint_t *newest = ylwTintAt(0, nullptr);
    float ix, iy;
    corner(kInstant, &ix, &iy);
    EXPECT_EQ(newest->x, ix);
    EXPECT_EQ(newest->y, iy);
    EXPECT_EQ(newest->rgb[2], 200);
}

}   // namespace
