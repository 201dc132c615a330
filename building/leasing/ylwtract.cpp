// Tract information and the unit overlay (see ylwtract.h).
#include "building/leasing/ylwtract.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "building/leasing/ylmgr.h"
#include "building/leasing/ylwlogo.h"
#include "building/leasing/ylwmsg.h"
#include "client/shell/ycconfig.h"
#include "client/hud/ychud.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/content/ygtract.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

// Keeps the lease session's land data and paints it on the terrain. Starting a session clears the
// tract table and sends one session request and nine land requests; the reply handler then files
// each tract, tints its 64 units and counts the answer, and the ninth answer ends the wait cursor.
// Lease notices fill a second table, which sessions do not clear. Everything lives in the one
// static record s_t, which the click and pointer queries search by tract code. The session flag
// must be set before replies arrive, because outside a session they are stored but not painted.
#define S_TRACT_MASK 0xfffff000u
// Tract side in quarter units: 8 units of 64 each, which is 2048 in world coordinates.
#define S_TRACT_QUARTERS 512
// Unit side in world coordinates: 64 quarter units times 4.
#define S_UNIT_WORLD 256
#define S_ALL 0xffffffffu

static struct {
    ylwTract_t tracts[YLW_TRACTS];
    int count;              // records in use
    int replies;            // land-information replies of the running session
    int session;            // a lease session runs
    int requestsSent;       // set once a session's requests went out, never cleared
    ylwLeasedUnit_t leased[YLW_LEASED_UNITS];
    int leasedCount;
    listCell_t *tints;      // ylwTint_t, newest first
} s_t;

// Colour key of the overlay: black not available, blue leased, red free in an instant tract,
// yellow any unit of an assisted tract, grey a unit of a tract of another kind.
static const uint8_t s_black[3] = {0, 0, 0};
static const uint8_t s_blue[3] = {0, 0, 200};
static const uint8_t s_red[3] = {200, 0, 0};
static const uint8_t s_yellow[3] = {200, 200, 0};
static const uint8_t s_grey[3] = {50, 100, 100};

static int s_Connected(void)
{
    return ycCommConnState() == YC_CONN_UP;
}

// Tract code of a world point: the location id with its low 12 bits cleared, which drops the unit
// number in bits 6 to 11 and what lies below it. Negative coordinates are clamped to 0 first,
// since converting a negative float to unsigned is undefined. For example x = 2100 gives quarter
// unit 525, in the second tract column (512 to 1023).
static uint32_t s_TractOf(float x, float y)
{
    float qx = x * 0.25f, qy = y * 0.25f;
    return ymLocationIdFromXY(qx > 0 ? (uint32_t)qx : 0, qy > 0 ? (uint32_t)qy : 0) & S_TRACT_MASK;
}

// ---- session ----

int ylwStartLeaseSession(void)
{
    s_t.session = 1;
    s_t.count = 0;
    s_t.replies = 0;   // each session counts its own nine replies
    // All the codes are cleared, not just the count, because the reply handler and ylwUnitOccupied
    // scan the first nine records whatever the count is.
    for (ylwTract_t &t : s_t.tracts)
        t.tractCode = 0;
    ycPlatformSetWaitCursor(1);
    if (s_Connected()) {
        // The session request goes out before the land requests, and those follow only when it was
        // sent.
        ylwMsgSessionReq_t r = {0, ycCommState.memberId, ycCommState.personalityId, ""};
        if (ylwSend(YLW_MSG_SESSION_REQ, &r) == 0)
            return ylwRequestLandInfo();
    }
    ylwConnectionLost(1);
    ylwEndLeaseSession();
    ylwRequestLandInfo();
    return YLW_FAIL_NO_SERVER;
}

int ylwRequestLandInfo(void)
{
    ycPlatformSetWaitCursor(1);
    ygCamera *cam = ycUserPositionCamera();
    // Without a camera the requests centre on the world origin.
    int32_t qx = cam ? (int32_t)(cam->x * 0.25f) : 0;
    int32_t qy = cam ? (int32_t)(cam->y * 0.25f) : 0;
    int sent = 1;
    // Rows run along y and columns along x, so i = 1, j = 1 is the user's own tract. With qx =
    // 1000 the columns sample 488, 1000 and 1512, which fall in the tracts starting at 0, 512 and
    // 1024. The break leaves only the inner loop; the test of sent stops the outer one.
    for (int j = 0; j < 3 && sent; j++) {
        for (int i = 0; i < 3; i++) {
            int32_t px = qx - S_TRACT_QUARTERS + S_TRACT_QUARTERS * i;
            int32_t py = qy - S_TRACT_QUARTERS + S_TRACT_QUARTERS * j;
            // Past the world's low edge the first tract stands in (the id packs no negatives).
            uint32_t code = ymLocationIdFromXY(px > 0 ? (uint32_t)px : 0, py > 0 ? (uint32_t)py : 0) & S_TRACT_MASK;
            ylwMsgLandInfoReq_t r = {0, code, 1, {0, 0, 0}};
            if (!s_Connected() || ylwSend(YLW_MSG_LAND_INFO_REQ, &r) != 0) {
                ylwConnectionLost(0);
                ylwEndLeaseSession();
                sent = 0;
                break;
            }
        }
    }
    if (!sent)
        ylwConnectionLost(1);
    ycTerrainSetGravity(0);
    s_t.requestsSent = 1;
    return sent ? 0 : YLW_FAIL_NO_SERVER;
}

// Takes the overlay off but leaves the tract and leased-unit tables filled, so the queries still
// answer after a session. The camera keeps its heading. Passing 1 for keepGrid together with S_ALL
// is what switches the grid lines off.
void ylwEndLeaseSession(void)
{
    ygCamera *cam = ycUserPositionCamera();
    if (cam)
        ygCameraSetOrientation(cam, cam->heading, 10.0f, 0.0f);
    ycHUDSetText(nullptr, nullptr, nullptr);
    ylwUnitHighlightRemove(S_ALL, 1);
    ylwEndHighlightLogo();
    ycTerrainSetGravity(1);
    s_t.session = 0;
}

// Frees the remembered tints without touching the scene, so no terrain needs to exist at this
// point.
void ylwTractShutdown(void)
{
    s_t.session = 0;
    s_t.tints = listFree(s_t.tints, free);
}

// ---- replies ----

// The ninth answered reply of a session ends the requests' wait.
static void s_Answered(int step)
{
    if (++s_t.replies < YLW_LAND_REQUESTS)
        return;
    s_t.replies = 0;
    if (step) {
        if (s_t.count == 0)
            ycHUDSetText(nullptr, "Start default lease process", nullptr);
        ycLeaseMgrNextPage();
    }
    ycPlatformSetWaitCursor(0);
}

int ylwLandInfoRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || (size_t)recordLen < sizeof(ylwMsgLandInfo_t))
        return 0;
    const ylwMsgLandInfo_t *m = (const ylwMsgLandInfo_t *)record;
    // These two codes are error answers, not tracts. They store nothing, but still count as one of
    // the nine answers so that the wait can end.
    if (m->tractCode == -4 || m->tractCode == -7) {
        if (m->tractCode == -4)
            ycHUDSetText("No account information", nullptr, nullptr);
        else
            ycHUDSetText("Service not available", "Please try again later.\nThank you.", nullptr);
        ycLeaseMgrNextPage();
        s_Answered(0);
        return 0;
    }
    uint32_t code = (uint32_t)m->tractCode;
    int at = -1;
    // A tract that is already known is overwritten in place; a new one takes the record at the
    // count.
    for (int i = 0; i < YLW_LAND_REQUESTS && at < 0; i++)
        if (s_t.tracts[i].tractCode == code)
            at = i;
    if (at < 0 && s_t.count < YLW_TRACTS)
        at = s_t.count;
    if (at < 0) {   // the table is full: the reply is dropped
        s_Answered(1);
        return 0;
    }
    {
        ylwTract_t &t = s_t.tracts[at];
        t.tractCode = code;
        t.kind = m->kind;
        memcpy(t.words, m->words, sizeof t.words);
        memcpy(t.units, m->units, sizeof t.units);
        t.word = m->word;
        t.visitors = m->visitors;
        s_t.count = at + 1;
    }
    int available = 0;
    if (code == 0 || !s_t.session) {
        ylLogWrite(1, "ERROR: Tract Number is 0");
    } else {
        for (uint32_t n = 0; n < 64; n++) {
            // The shift binds before the or: unit 10 of tract 0x5000 is 0x5000 | 0x280 = 0x5280.
            ymLocationId_t unit = code | n << 6;
            // The old tint goes first, otherwise a second reply for the same tract would pile up
            // entries in the tint list.
            ylwUnitHighlightRemove(unit, 1);
            const uint8_t *rgb = s_grey;
            if (m->kind == YLW_KIND_INSTANT) {
                // The unavailable bit is tested before the leased one, so a unit with both bits is
                // black. Neither adds to the available count.
                if (m->units[n] & YLW_UNIT_UNAVAILABLE)
                    rgb = s_black;
                else if (m->units[n] & YLW_UNIT_LEASED)
                    rgb = s_blue;
                else
                    rgb = s_red, available++;
            } else if (m->kind == YLW_KIND_ASSISTED) {
                // In an assisted tract every unit counts as available; the unit words are not
                // looked at.
                rgb = s_yellow, available++;
            }
            ylwUnitHighlightAdd(unit, 0, rgb);
        }
    }
    if (s_t.count == 0 || available == 0) {
        ycHUDSetText(nullptr, "No Lease Land Available for this location", nullptr);
        ycLeaseMgrNextPage();
    }
    s_Answered(1);
    return 0;
}

int ylwLeasedUnitRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || (size_t)recordLen < sizeof(ylwMsgLeasedUnit_t))
        return 0;
    const ylwMsgLeasedUnit_t *m = (const ylwMsgLeasedUnit_t *)record;
    // Notices are appended without looking for an earlier record of the same unit, and
    // ylwTractInfoAt lets the latest one win. When the table is full the text is dropped, but the
    // unit is still tinted during a session.
    if (s_t.leasedCount < YLW_LEASED_UNITS) {
        ylwLeasedUnit_t &u = s_t.leased[s_t.leasedCount++];
        u.unit = m->unit;
        u.value = m->value;
        // The length is bounded by the field because the message text may fill it without a
        // terminator. At most 255 characters are kept, leaving room for the closing zero.
        size_t n = strnlen(m->text, sizeof m->text);   // kept cut to the field
        n = n < sizeof u.text - 1 ? n : sizeof u.text - 1;
        memcpy(u.text, m->text, n);
        u.text[n] = 0;
    }
    // The server tells every client of each lease. The overlay shows only while this user's lease
    // session runs: outside one the unit is kept (its text serves the map's tract information)
    // and the land stays as drawn, without tints and unit lines.
    if (s_t.session)
        ylwUnitHighlightAdd(m->unit, 0, s_blue);
    return 0;
}

// ---- tints ----

static void s_UnitCorner(ymLocationId_t unit, float *x, float *y)
{
    uint32_t qx = 0, qy = 0;
    ymLocationIdToXY(unit, &qx, &qy);
    *x = 4.0f * (float)qx;
    *y = 4.0f * (float)qy;
}

// Paints the unit and puts its tint at the head of the list, so that ylwUnitHighlightRestore can
// repeat it. An earlier tint of the same unit is not replaced; callers that want that remove it
// first. rgb must point to three bytes.
void ylwUnitHighlightAdd(ymLocationId_t unit, int, const uint8_t *rgb)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    float x, y;
    s_UnitCorner(unit, &x, &y);
    ymSceneSetGridLines(scene, 1);
    ylwTint_t *t = (ylwTint_t *)malloc(sizeof *t);
    listCell_t *l = t ? listCons(t, s_t.tints) : nullptr;
    // Without memory the unit is still painted below, but a later restore will not bring it back.
    if (!l) {
        free(t);
        ylLogWrite(1, "ylwUnitHighlightAdd: unable to keep the tint");
    } else {
        *t = {x, y, {rgb[0], rgb[1], rgb[2]}};
        s_t.tints = l;
    }
    ymSceneHighlight(scene, x, y, rgb[0], rgb[1], rgb[2]);
}

// Exact float comparison is enough here, since both corners come from s_UnitCorner and equal units
// give identical values.
static int s_SameCorner(void *key, void *cell)
{
    const ylwTint_t *a = (const ylwTint_t *)key, *b = (const ylwTint_t *)cell;
    return a->x == b->x && a->y == b->y;
}

void ylwUnitHighlightRemove(ymLocationId_t unit, int keepGrid)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    if (unit != 0 && unit != S_ALL) {
        ylwTint_t key = {};
        s_UnitCorner(unit, &key.x, &key.y);
        // Repeated because a unit can have several entries: a lease notice adds blue over the tint
        // from the land reply.
        while (listFind(&key, s_t.tints, s_SameCorner))
            s_t.tints = listRemove(&key, s_t.tints, s_SameCorner, free);
        ymSceneRemoveHighlight(scene, key.x, key.y);
        return;
    }
    ymSceneClearHighlights(scene);
    if (unit == S_ALL) {
        if (keepGrid) {
            ymSceneSetGridLines(scene, 0);
        } else if (ymScene_t *s = ymSceneOf(scene)) {
            ymSceneSetGridLines(scene, 1);
            ygTerrainSetGridLineMode(2);
            // The tract callback is off only while the grid is rebuilt, and is put back straight
            // afterwards so that later moves report tracts again.
            ymTractCallback_t cb = ymSceneGetTractCallback(scene);
            ymSceneSetTractCallback(scene, nullptr);
            ymSceneWarp(scene, (s->gridExtent[0] + s->gridExtent[2]) / 2, (s->gridExtent[1] + s->gridExtent[3]) / 2);
            ymSceneSetTractCallback(scene, cb);
        }
    }
    // Reached for both 0 and S_ALL; the list is emptied to match the cleared terrain.
    s_t.tints = listFree(s_t.tints, free);
}

// Leaves the list as it is. The vector only borrows the tints, and is needed because the list can
// be walked only from newest to oldest.
void ylwUnitHighlightRestore(void)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    std::vector<const ylwTint_t *> all;
    for (listCell_t *c = s_t.tints; c; c = c->next)
        all.push_back((const ylwTint_t *)c->item);
    // Oldest first, so that the newest tint of a cell is the one left painted.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        ymSceneHighlight(scene, (*it)->x, (*it)->y, (*it)->rgb[0], (*it)->rgb[1], (*it)->rgb[2]);
}

// ---- queries ----

int ylwTractKindAt(float x, float y)
{
    uint32_t code = s_TractOf(x, y);
    for (int i = 0; i < s_t.count; i++)
        if (s_t.tracts[i].tractCode == code)
            return s_t.tracts[i].kind;
    return -1;
}

// Splits the id into tract and unit number: 0x5280 gives tract 0x5000 and (0x5280 >> 6) & 63 = 10.
// A unit whose tract has no record counts as not occupied.
int ylwUnitOccupied(ymLocationId_t unit)
{
    uint32_t code = unit & S_TRACT_MASK;
    for (int i = 0; i < YLW_LAND_REQUESTS; i++)
        if (s_t.tracts[i].tractCode == code && (s_t.tracts[i].units[(unit >> 6) & 63] & (YLW_UNIT_LEASED | YLW_UNIT_UNAVAILABLE)))
            return 1;
    return 0;
}

int ylwCheckUnits(int x, int y)
{
    int result = 1;
    uint32_t first = 0;
    for (int j = 0; j < YLW_SELECTION_SIZE; j++) {
        for (int i = 0; i < YLW_SELECTION_SIZE; i++) {
            float px = (float)(x + S_UNIT_WORLD * i), py = (float)(y + S_UNIT_WORLD * j);
            int kind = ylwTractKindAt(px, py);
            // A tract missing from the table has kind -1 and ends the check here.
            if (kind != 1 && kind != 2 && kind != 0 && kind != -6)
                return -2;
            float qx = px * 0.25f, qy = py * 0.25f;
            ymLocationId_t unit = ymLocationIdFromXY(qx > 0 ? (uint32_t)qx : 0, qy > 0 ? (uint32_t)qy : 0);
            uint32_t code = unit & S_TRACT_MASK;
            if (i == 0 && j == 0)
                first = code;
            // Later tests override earlier ones. An occupied unit sets -6, which stands in an
            // instant tract, but kind 2 or 0 then replaces it with its own result.
            if (ylwUnitOccupied(unit))
                result = -6;
            if (kind == 2)
                result = 2;
            else if (kind == 0)
                result = 0;
            // Concerns selections wider than one unit: with a size of 2, x = 1900 also samples
            // 2156, quarter units 475 and 539, which lie in different tracts.
            if (code != first)
                result = 9;
        }
    }
    return result;
}

int ylwTractInfoAt(int sx, int sy, int *visitors, char *text, size_t textSize)
{
    float x, y, z, d;
    if (!ymScenePickTerrain(ycSceneMgrCurrentScene(), ycUserViewCamera(), sx, sy, &x, &y, &z, &d))
        return 0;
    uint32_t code = s_TractOf(x, y);
    const ylwTract_t *t = nullptr;
    for (int i = 0; i < s_t.count && !t; i++)
        if (s_t.tracts[i].tractCode == code)
            t = &s_t.tracts[i];
    if (!t)
        return 0;
    if (visitors)
        *visitors = t->visitors;
    if (t->kind != YLW_KIND_ASSISTED || !text || textSize == 0)
        return 1;
    const char *shown = ycConfig.leaseUrl;
    // No early exit, so the last matching record wins. The match is against the bare tract code,
    // which is also the id of the tract's unit 0.
    for (int i = 0; i < s_t.leasedCount; i++)
        if (s_t.leased[i].unit == code)
            shown = s_t.leased[i].text;
    // textSize is at least 1 here, so the subtraction cannot wrap and the terminator fits.
    size_t n = shown ? strnlen(shown, textSize - 1) : 0;
    memcpy(text, shown ? shown : "", n);
    text[n] = 0;
    return 1;
}

int ycLeaseMgrIsUnderwater(void)
{
    ymLocationId_t unit = ycLeaseMgrSelectedUnit();
    uint32_t qx = 0, qy = 0;
    if (!unit || !ymLocationIdToXY(unit, &qx, &qy))
        return 0;
    ygObject_t *scene = ycSceneMgrCurrentScene();
    // Adding 32 quarter units, half a unit, moves from the corner to the centre, 128 world units
    // along each axis. Water exactly level with the ground does not count as above it.
    float x = 4.0f * (float)(qx + 32), y = 4.0f * (float)(qy + 32);
    return ymSceneGetWaterLevel(scene, x, y) > ymSceneGetHeight(scene, x, y, 1e38f, 1) ? 1 : 0;
}

// ---- read access ----

const ylwTract_t *ylwTracts(int *count)
{
    if (count)
        *count = s_t.count;
    return s_t.tracts;
}

const ylwLeasedUnit_t *ylwLeasedUnits(int *count)
{
    if (count)
        *count = s_t.leasedCount;
    return s_t.leased;
}

int ylwRequestsSent(void)
{
    return s_t.requestsSent;
}

int ylwSessionRunning(void)
{
    return s_t.session;
}

// The tint still belongs to the list, so the pointer is good only until that tint is removed. A
// negative position gives null.
const ylwTint_t *ylwTintAt(int position, int *count)
{
    if (count)
        *count = listLength(s_t.tints);
    listCell_t *c = s_t.tints;
    for (int i = 0; c && i < position; i++)
        c = c->next;
    return position >= 0 && c ? (const ylwTint_t *)c->item : nullptr;
}

// A tract code has its low 12 bits clear, so 9 can never equal a masked code and the queries stop
// finding the record. The record keeps its place in the count, and a fresh reply for the tract is
// filed as a new one.
void ylwMarkTractStale(uint32_t tractCode)
{
    for (ylwTract_t &t : s_t.tracts)
        if (t.tractCode == tractCode)
            t.tractCode = 9;
}
