// Tract information and the unit overlay over a generated terrain scene: the nine requests of a
// session, the tract table, the unit tints and their HUD lines, the reply count of each session,
// the tint list's removal, the selection check and the leased-unit table.
#include <gtest/gtest.h>

#include "building/leasing/ylmgr.h"
#include "client/view/ycterrain.h"
#include "runtime/net/ycomm.h"
#include "tests/building/ylwtest_support.h"
#include "tests/world/ymterrainscenefixture.h"
#include "world/ymlocid.h"

namespace {

ygCamera *g_position;

// Tract codes of the tests: around quarter units (10000, 20000).
uint32_t s_Code(uint32_t qx, uint32_t qy)
{
    return ymLocationIdFromXY(qx, qy) & 0xfffff000u;
}
const uint32_t kHome = s_Code(10000, 20000);
const uint32_t kEast = s_Code(10512, 20000);

const char *const kNoLand = "-|No Lease Land Available for this location";

class LeaseTractTest : public TerrainSceneTest {
protected:
    LeaseTractTest()
    {
        g_position = ygCameraCreate();
        g_position->x = 40000.0f;   // quarter units (10000, 20000)
        g_position->y = 80000.0f;
        ygCameraSetOrientation(g_position, 30.0f, -45.0f, 5.0f);
        ylwTestInstall(scene, g_position);
        ylwTestHudUp([this](const std::string &name, const std::string &bytes) { update(name, bytes); });
        ycLeaseInit();
    }
    ~LeaseTractTest() override
    {
        ylwTestRemove();
        ygCameraDestroy(g_position);
    }
    // A reply 110 for the tract with that kind and every unit word w (units overrides some).
    static void landInfo(int32_t code, int32_t kind, uint32_t w = 0, std::vector<std::pair<int, uint32_t>> units = {},
                         int32_t visitors = 0)
    {
        ylwMsgLandInfo_t m = {};
        m.tractCode = code;
        m.kind = kind;
        for (uint32_t &u : m.units)
            u = w;
        for (auto &u : units)
            m.units[u.first] = u.second;
        m.visitors = visitors;
        ylwLandInfoRespProc(YC_APP_CHANNEL, 0, 110, &m, (int)sizeof m);
    }
    // World corner of unit n of a tract.
    static void corner(uint32_t code, int n, float *x, float *y)
    {
        uint32_t qx, qy;
        ymLocationIdToXY(code | (uint32_t)n << 6, &qx, &qy);
        *x = 4.0f * qx;
        *y = 4.0f * qy;
    }
    // The colour of the tint-list entry of unit n of a tract (the newest), as r * 65536 + g * 256 + b; -1 when none.
    static int tintOf(uint32_t code, int n)
    {
        float x, y;
        corner(code, n, &x, &y);
        int count = 0;
        ylwTintAt(0, &count);
        for (int i = 0; i < count; i++) {
            const ylwTint_t *t = ylwTintAt(i, nullptr);
            if (t->x == x && t->y == y)
                return t->rgb[0] << 16 | t->rgb[1] << 8 | t->rgb[2];
        }
        return -1;
    }
    static int tintCount()
    {
        int count = 0;
        ylwTintAt(0, &count);
        return count;
    }
};

TEST_F(LeaseTractTest, SessionSendsItsStartAndNineTractsAroundTheUser)
{
    ASSERT_EQ(ylwStartLeaseSession(), 0);
    ASSERT_EQ(ylwTestSent.size(), 10u);
    auto start = ylwTestSent[0].as<ylwMsgSessionReq_t>();
    EXPECT_EQ(ylwTestSent[0].msgId, 115);
    EXPECT_EQ(start.memberId, 1001u);
    EXPECT_EQ(start.personalityId, 2001u);
    EXPECT_STREQ(start.text, "");
    const uint32_t want[9][2] = {{9488, 19488}, {10000, 19488}, {10512, 19488}, {9488, 20000}, {10000, 20000},
                                 {10512, 20000}, {9488, 20512}, {10000, 20512}, {10512, 20512}};
    for (int k = 0; k < 9; k++) {
        const ylwSent &s = ylwTestSent[1 + k];
        ASSERT_EQ(s.msgId, 109);
        EXPECT_EQ(s.channel, YC_APP_CHANNEL);
        EXPECT_EQ(s.priority, 1);
        auto r = s.as<ylwMsgLandInfoReq_t>();
        EXPECT_EQ(r.zero, 0u);
        EXPECT_EQ(r.tractCode, s_Code(want[k][0], want[k][1])) << k;
        EXPECT_EQ(r.one, 1u);
        EXPECT_EQ(r.unused[0] | r.unused[1] | r.unused[2], 0u);
    }
    EXPECT_EQ(ycTerrainGetGravity(), 0);
    EXPECT_EQ(ylwRequestsSent(), 1);
    EXPECT_EQ(ylwSessionRunning(), 1);
}

TEST_F(LeaseTractTest, WithoutTheAppServerTheSessionReportsAndEnds)
{
    ylwTestSession(1001, YC_CONN_DOWN);
    ylwTestWizardAt(YLM_PAGE_PROCESSING);
    EXPECT_EQ(ylwStartLeaseSession(), -7);
    EXPECT_TRUE(ylwTestSent.empty());
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST)) << "the wizard was not told";
    EXPECT_EQ(ylwSessionRunning(), 0);
    EXPECT_NE(dir.read("world.log").find("ERROR: Server Connection lost"), std::string::npos);
    EXPECT_EQ(g_position->pitch, 10.0f);   // the overlay's end levels the camera
    EXPECT_EQ(g_position->roll, 0.0f);
}

// A failed send of a lease request (the property list, a site update, each packet of a blob)
// tells the waiting Leasing Manager that the App Server is gone; the other senders' failures leave
// it waiting.
TEST_F(LeaseTractTest, FailedLeaseRequestsTellTheWaitingWizard)
{
    ylwTestFailWith = -1;
    for (int (*request)(void) : {+[] { return ylwRequestProperties(); },
                                 +[] { return ylwPublishSiteUpdate(4, 9, 1, 2, 3, 4); },
                                 +[] { return ylwPublishSiteInfo(1, 0, 5, 0, 0, 0, 1, nullptr, (const uint8_t *)"x"); }}) {
        ylwTestWizardAt(YLM_PAGE_PROCESSING);
        EXPECT_EQ(request(), -1);
        EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    }
    ylwTestWizardAt(YLM_PAGE_PROCESSING);
    EXPECT_EQ(ylwRequestLogoList(5), -1);
    EXPECT_EQ(ylwRequestBlobNo(6), -1);
    EXPECT_EQ(ylwPublishURL(7, 0, 9, 0, "http://a.example/", ""), -1);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_PROCESSING));
    EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_CONNLOST));
}

TEST_F(LeaseTractTest, RepliesTintEveryUnitByTheTractKind)
{
    const int red = 200 << 16, black = 0, blue = 200, yellow = 200 << 16 | 200 << 8, grey = 50 << 16 | 100 << 8 | 100;
    struct Case {
        const char *name;
        int32_t kind;
        uint32_t word;
        std::vector<std::pair<int, uint32_t>> units;
        int unit0, unit5, unit6;   // colours of units 0, 5 and 6
        bool noLand;
    } cases[] = {
        {"instant, mixed", 1, 0, {{5, 0x2000}, {6, 0x4000 | 0x2000}}, red, blue, black, false},
        {"instant, all leased", 1, 0x2000, {}, blue, blue, blue, true},
        {"assisted, some leased", 2, 0, {{5, 0x2000}, {6, 0x4000}}, yellow, yellow, yellow, false},
        {"not for lease", 7, 0, {}, grey, grey, grey, true},
        {"other server bits", 1, 0x1fff, {}, red, red, red, false},
    };
    for (Case &c : cases) {
        ylwStartLeaseSession();
        landInfo((int32_t)kHome, c.kind, c.word, c.units);
        EXPECT_EQ(tintCount(), 64) << c.name;
        EXPECT_EQ(tintOf(kHome, 0), c.unit0) << c.name;
        EXPECT_EQ(tintOf(kHome, 5), c.unit5) << c.name;
        EXPECT_EQ(tintOf(kHome, 6), c.unit6) << c.name;
        float x, y;
        corner(kHome, 63, &x, &y);
        EXPECT_TRUE(ymSceneIsHighlighted(scene, x + 1, y + 1)) << c.name;
        EXPECT_TRUE(s->gridLines) << c.name;
        EXPECT_EQ(ylwTestHud() == kNoLand, c.noLand) << c.name << ": " << ylwTestHud();
        ylwEndLeaseSession();
        EXPECT_EQ(tintCount(), 0) << c.name;
        EXPECT_FALSE(ymSceneIsHighlighted(scene, x + 1, y + 1)) << c.name;
        EXPECT_FALSE(s->gridLines) << c.name;
    }
}

TEST_F(LeaseTractTest, OneTractFillsOneRecordAndAnEleventhIsDropped)
{
    ylwStartLeaseSession();
    landInfo((int32_t)kHome, 1, 0, {}, 12);
    landInfo((int32_t)kEast, 2, 0, {}, 30);
    landInfo((int32_t)kEast, 1, 0x2000, {}, 31);   // the same tract again: its record, refreshed
    int count = 0;
    const ylwTract_t *t = ylwTracts(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(t[1].tractCode, kEast);
    EXPECT_EQ(t[1].kind, 1);
    EXPECT_EQ(t[1].visitors, 31);
    EXPECT_EQ(t[1].units[3], 0x2000u);
    EXPECT_EQ(t[0].visitors, 12);

    for (uint32_t k = 2; k < 12; k++)
        landInfo((int32_t)s_Code(10000 + 512 * k, 20000), 1);
    t = ylwTracts(&count);
    EXPECT_EQ(count, YLW_TRACTS);
    EXPECT_EQ(t[9].tractCode, s_Code(10000 + 512 * 9, 20000));
    EXPECT_EQ(ylwTractKindAt(4.0f * (10000 + 512 * 11), 80000.0f), -1);
    EXPECT_EQ(tintOf(s_Code(10000 + 512 * 11, 20000), 0), -1);   // dropped: not tinted either

    // A new session empties the table.
    ylwStartLeaseSession();
    EXPECT_EQ(ylwTracts(&count)[0].tractCode, 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(LeaseTractTest, AccountAndServiceFailuresShowTheirLines)
{
    ylwStartLeaseSession();
    // Each failure shows its lines and steps the wizard on from its loading page.
    const struct {
        int32_t code;
        const char *hud;
    } cases[] = {{-4, "No account information|-"}, {-7, "Service not available|Please try again later.\nThank you."}};
    for (const auto &c : cases) {
        ylwTestWizardAt(YLM_PAGE_LOADING);
        landInfo(c.code, 0);
        EXPECT_EQ(ylwTestHud(), c.hud);
        EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1)) << c.code;
        EXPECT_FALSE(ycLeaseMgrPageShown(YLM_PAGE_LOADING)) << c.code;
    }
    EXPECT_EQ(tintCount(), 0);
    int count = 0;
    ylwTracts(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(LeaseTractTest, EachSessionStepsOnceAllNineAreAnswered)
{
    // The first session is left after eight of its replies: the wizard stays on its loading page.
    ylwTestWizardAt(YLM_PAGE_LOADING);
    ylwStartLeaseSession();
    for (int k = 0; k < 8; k++)
        landInfo((int32_t)s_Code(10000 + 512 * k, 20000), 1);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_LOADING));

    ylwStartLeaseSession();
    landInfo(-7, 0);   // an answered request too; the failure steps on by itself
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));
    ylwTestWizardAt(YLM_PAGE_LOADING);
    ylwTestSetCursor(PL_CURSOR_WAIT);
    for (int k = 0; k < 7; k++)
        landInfo((int32_t)s_Code(10000 + 512 * k, 20000), 1);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_LOADING));   // eight answered: no step yet
    EXPECT_EQ(ylwTestWaitCursor(), 1);
    landInfo((int32_t)s_Code(10000 + 512 * 7, 20000), 2);
    EXPECT_TRUE(ycLeaseMgrPageShown(YLM_PAGE_STEP1));   // the ninth steps
    EXPECT_EQ(ylwTestWaitCursor(), 0);
}

TEST_F(LeaseTractTest, RemovingAUnitRemovesEveryTintOfItsCell)
{
    const uint8_t red[3] = {200, 0, 0}, blue[3] = {0, 0, 200};
    uint32_t unit = kHome | 9u << 6, other = kHome | 10u << 6;
    ylwUnitHighlightAdd(unit, 0, red);
    ylwUnitHighlightAdd(other, 0, red);
    ylwUnitHighlightAdd(unit, 0, blue);
    ASSERT_EQ(tintCount(), 3);
    EXPECT_EQ(tintOf(kHome, 9), 200);   // newest first

    ylwUnitHighlightRemove(unit, 1);
    EXPECT_EQ(tintCount(), 1);
    EXPECT_EQ(tintOf(kHome, 9), -1);
    float x, y;
    corner(kHome, 9, &x, &y);
    EXPECT_FALSE(ymSceneIsHighlighted(scene, x + 1, y + 1));
    corner(kHome, 10, &x, &y);
    EXPECT_TRUE(ymSceneIsHighlighted(scene, x + 1, y + 1));

    // Restoring paints the list again after the terrain lost its tints.
    ymSceneClearHighlights(scene);
    ylwUnitHighlightRestore();
    EXPECT_TRUE(ymSceneIsHighlighted(scene, x + 1, y + 1));

    // 0 removes every tint and keeps the grid lines; -1 with keep-grid 0 keeps them on in edge mode.
    ylwUnitHighlightRemove(0, 0);
    EXPECT_EQ(tintCount(), 0);
    EXPECT_FALSE(ymSceneIsHighlighted(scene, x + 1, y + 1));
    EXPECT_TRUE(s->gridLines);
    ylwUnitHighlightRemove(0xffffffffu, 0);
    EXPECT_TRUE(s->gridLines);
}

TEST_F(LeaseTractTest, SelectionCheckByTractKindAndUnit)
{
    uint32_t notForLease = s_Code(10000, 20512);
    ylwStartLeaseSession();
    landInfo((int32_t)kHome, 1, 0, {{1, 0x2000}, {2, 0x4000}});
    landInfo((int32_t)kEast, 2, 0x2000);
    landInfo((int32_t)notForLease, 0);
    struct Case {
        uint32_t code;
        int unit;
        int want;
    } cases[] = {
        {kHome, 0, 1},           // free unit of an instant tract
        {kHome, 1, -6},          // leased
        {kHome, 2, -6},          // not available
        {kEast, 4, 2},           // assisted: its leased units do not count
        {notForLease, 0, 0},
        {s_Code(9488, 20000), 0, -2},   // not in the table
    };
    for (Case &c : cases) {
        float x, y;
        corner(c.code, c.unit, &x, &y);
        EXPECT_EQ(ylwCheckUnits((int)x + 10, (int)y + 10), c.want) << c.code << " unit " << c.unit;
    }
    EXPECT_EQ(ylwUnitOccupied(kEast | 4u << 6), 1);
    EXPECT_EQ(ylwUnitOccupied(kHome), 0);
}

// The server tells every client of another member's lease: outside a lease session the unit is
// kept but the land is not painted (no tint, no unit lines), as a user who is not leasing walks
// there; in a session the map tints it blue.
TEST_F(LeaseTractTest, LeasedUnitsAreKeptAndTintedOnlyInASession)
{
    ylwMsgLeasedUnit_t m = {};
    m.unit = kHome | 3u << 6;
    m.value = 4;
    memset(m.text, 'x', sizeof m.text);   // no terminator inside the field
    ylwLeasedUnitRespProc(YC_APP_CHANNEL, 0, 119, &m, (int)sizeof m);
    int count = 0;
    const ylwLeasedUnit_t *u = ylwLeasedUnits(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(u[0].unit, kHome | 3u << 6);
    EXPECT_EQ(u[0].value, 4u);
    EXPECT_EQ(strlen(u[0].text), 255u);
    EXPECT_EQ(ylwSessionRunning(), 0);
    EXPECT_EQ(tintCount(), 0);
    float x, y;
    corner(kHome, 3, &x, &y);
    EXPECT_EQ(ymSceneIsHighlighted(scene, x + 10, y + 10), 0);
    EXPECT_EQ(ymSceneOf(scene)->gridLines, 0);

    ylwStartLeaseSession();
    m.unit = kHome | 5u << 6;
    ylwLeasedUnitRespProc(YC_APP_CHANNEL, 0, 119, &m, (int)sizeof m);
    ylwLeasedUnits(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tintOf(kHome, 5), 200);
    corner(kHome, 5, &x, &y);
    EXPECT_EQ(ymSceneIsHighlighted(scene, x + 10, y + 10), 1);
    EXPECT_EQ(ymSceneOf(scene)->gridLines, 1);
}

// The tract under a screen point, picked with a view camera straight above the middle of a tract.
TEST_F(LeaseTractTest, TractInfoUnderThePointer)
{
    uint32_t home = s_Code(150000, 150000), west = s_Code(149488, 150000);
    uint32_t qx, qy;
    ymLocationIdToXY(home, &qx, &qy);
    float cx = 4.0f * qx + 1024.0f, cy = 4.0f * qy + 1024.0f;
    ymSceneWarp(scene, cx, cy);
    ygCamera *view = ygCameraCreate();
    ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(view, 320, 240);
    ygCameraSetLens(view, 60, 45, 1, 20000);
    ygCameraSetPosition(view, cx, cy, ymSceneGetHeight(scene, cx, cy, 1e38f, 1) + 3000.0f);
    ygCameraSetOrientation(view, 0, -89.9f, 0);
    ygCameraUpdate(view);
    ylwTestInstall(scene, g_position, view);

    int visitors = -1;
    char text[64] = "untouched";
    EXPECT_EQ(ylwTractInfoAt(160, 120, &visitors, text, sizeof text), 0);   // not in the table
    EXPECT_EQ(visitors, -1);
    EXPECT_STREQ(text, "untouched");

    ylwStartLeaseSession();
    landInfo((int32_t)home, 2, 0, {}, 17);
    landInfo((int32_t)west, 1, 0, {}, 4);
    EXPECT_EQ(ylwTractInfoAt(160, 120, &visitors, text, sizeof text), 1);
    EXPECT_EQ(visitors, 17);
    EXPECT_STREQ(text, "https://lease.example/apply");   // an assisted tract shows LEASEURL

    // A leased-unit text reported for the tract takes the URL's place; the last one wins.
    for (const char *t : {"first", "Leased by Ann"}) {
        ylwMsgLeasedUnit_t m = {};
        m.unit = home;
        strcpy(m.text, t);
        ylwLeasedUnitRespProc(YC_APP_CHANNEL, 0, 119, &m, (int)sizeof m);
    }
    EXPECT_EQ(ylwTractInfoAt(160, 120, &visitors, text, sizeof text), 1);
    EXPECT_STREQ(text, "Leased by Ann");

    // An instant tract gives its visitors and no text.
    ygCameraSetPosition(view, cx - 2048.0f, cy, view->z);
    ygCameraUpdate(view);
    strcpy(text, "untouched");
    EXPECT_EQ(ylwTractInfoAt(160, 120, &visitors, text, sizeof text), 1);
    EXPECT_EQ(visitors, 4);
    EXPECT_STREQ(text, "untouched");
    ylwTestInstall(scene, g_position);
    ygCameraDestroy(view);
}

}   // namespace
