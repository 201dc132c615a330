// Camera path generators. Positions are worked out in single precision throughout, as the shell
// has always flown them.
#include "world/ygpathgen.h"

#include <cmath>
#include <cstdlib>

#include "runtime/ylog.h"
#include "world/ymscene.h"

// Builds timed camera paths for ascent, descent, glide and travel. Each generator gets the
// horizontal distance and direction from s_Toward, fills a local array of points in time order and
// hands it to s_Build, which copies it into a new path and logs it. Times run from 0, and each
// path ends with at least one point after time 1, so the spline has a neighbour beyond the
// arrival. ygPathFailAlloc is the one piece of shared state: the allocations made in s_Build count
// it down.
int ygPathFailAlloc;

static bool s_AllocFails(void)
{
    // Counts down only while positive, so exactly one allocation fails and later ones go ahead.
    // With 2, the path record takes it to 1 and succeeds, and the point array takes it to 0 and
    // fails.
    return ygPathFailAlloc > 0 && --ygPathFailAlloc == 0;
}

// The horizontal distance from S to T and the unit vector toward T.
typedef struct {
    float d, ux, uy;
} s_Way_t;

static s_Way_t s_Toward(float sx, float sy, float tx, float ty)
{
    const float dx = tx - sx, dy = ty - sy;
    // Going through the angle avoids dividing by the distance: when S and T coincide, atan2f(0, 0)
    // is 0 and the direction becomes (1, 0) with d 0.
    const float a = atan2f(dy, dx);
    return {sqrtf(dx * dx + dy * dy), cosf(a), sinf(a)};
}

// Makes the path of the points (in time order) and logs each under the name; null, with the
// failure line, when memory runs out.
static ygPath_t *s_Build(const ygPathPoint_t *points, int count, const char *name, const char *failName)
{
    ygPath_t *path = s_AllocFails() ? nullptr : ygNewPath();
    bool ok = path != nullptr;
    if (ok) {
        path->kind = 3;
        path->work = s_AllocFails() ? nullptr : (ygPathPoint_t *)malloc(sizeof(ygPathPoint_t) * (size_t)count);
        ok = path->work != nullptr;
    }
    // From the last point to the first, each put at the head.
    for (int i = count - 1; ok && i >= 0; i--) {
        // The list cells point into path->work, not at the caller's array, which is a local of the
        // generator. The work array therefore has to live as long as the list.
        path->work[i] = points[i];
        listCell_t *head = s_AllocFails() ? nullptr : listCons(&path->work[i], path->points);
        if (head)
            path->points = head;
        ok = head != nullptr;
    }
    if (!ok) {
        ygFreePath(path);
        ylLogWrite(1, "%s: memory allocation failure\n", failName);
        return nullptr;
    }
    for (long i = 0; i < count; i++)
        ylLogWrite(4, "%s (*p[%ld])[P_X]=%f  (*p[%ld])[P_Y]=%f  (*p[%ld])[P_Z]=%f  (*p[%ld])[P_T]=%f\n", name, i,
                   (double)points[i].P_X, i, (double)points[i].P_Y, i, (double)points[i].P_Z, i,
                   (double)points[i].P_T);
    return path;
}

ygPath_t *ygGenerateAscentPath(float sx, float sy, float sz, float, float tx, float ty, float, ygObject_t *, float,
                               float, ygObject_t *)
{
    const s_Way_t w = s_Toward(sx, sy, tx, ty);
    // A start below 0 adds no lift: from sz 50 the second point is at 450, from sz -50 it is at
    // 400.
    const float lift = sz > 0 ? sz : 0.0f;
    ygPathPoint_t p[13];
    p[0] = {sx, sy, sz, 0.0f};
    for (int i = 1; i <= 8; i++) {
        // Point 1 lies 100 units out at time 2/13, point 8 lies 800 out at 9/13. Only the
        // direction to T matters here; its distance is not used, so the climb is the same length
        // for near and far targets.
        const float k = 100.0f * (float)i;
        p[i] = {sx + k * w.ux, sy + k * w.uy, 400.0f * (float)i + lift, (float)(i + 1) / 13.0f};
    }
    const float tail[4][2] = {{0.98f, 0.98f * 1000.0f}, {1.0f, 1000.0f}, {1.02f, 1.02f * 1000.0f}, {2.0f, 1200.0f}};
    for (int i = 0; i < 4; i++)
        p[9 + i] = {sx + tail[i][1] * w.ux, sy + tail[i][1] * w.uy, 4000.0f + lift, tail[i][0]};
    return s_Build(p, 13, "ygGenerateAscentPath", "ygGenerateAscentPath");
}

ygPath_t *ygGenerateDescentPath(float sx, float sy, float, float, float tx, float ty, float, ygObject_t *, float,
                                float, ygObject_t *scene)
{
    const s_Way_t w = s_Toward(sx, sy, tx, ty);
    // The terrain is asked for from a height of 1e38, above any real ground, so the start's own
    // height is not needed.
    auto ground = [scene](float x, float y) { return ymSceneGetHeight(scene, x, y, 1e38f, 1); };
    const float gt = ground(tx, ty);
    const float x1 = sx + 0.1f * w.d * w.ux, y1 = sy + 0.1f * w.d * w.uy;
    // The camera drops to a fifth of 4608 within the first tenth of the way, then runs level at
    // T's ground from 0.98 to 1. The points past T sink 4608 per full distance, for example 0.02 *
    // 4608 = 92.16 at time 1.02.
    ygPathPoint_t p[7] = {
        {sx, sy, ground(sx, sy) + 4608.0f, 0.0f},
        {x1, y1, ground(x1, y1) + 921.6f, 0.25f},
        {sx + 0.98f * w.d * w.ux, sy + 0.98f * w.d * w.uy, gt, 0.98f},
        {tx, ty, gt, 1.0f},
        {tx + 0.02f * w.d * w.ux, ty + 0.02f * w.d * w.uy, gt - 92.16f, 1.02f},
        {tx + 0.5f * w.d * w.ux, ty + 0.5f * w.d * w.uy, gt - 2304.0f, 2.0f},
        {tx + w.d * w.ux, ty + w.d * w.uy, gt - 4608.0f, 3.0f},
    };
    return s_Build(p, 7, "ygGenerateDescentPath", "ygGenerateDescentPath");
}

ygPath_t *ygGenerateBirdsEyePath(float sx, float sy, float sz, float, float tx, float ty, float tz, ygObject_t *,
                                 float, float, ygObject_t *)
{
    const s_Way_t w = s_Toward(sx, sy, tx, ty);
    const float dz = tz - sz;
    ygPathPoint_t p[13];
    p[0] = {sx, sy, sz, 0.0f};
    for (int i = 1; i <= 12; i++) {
        // Horizontally point 9 reaches T and fminf holds the rest there. For a dz of 800 the
        // height stops rising at point 8; for -800 the smaller value is the lower one, so point
        // 11, at time 1, is 1100 below the start.
        const float k = fminf(w.d, w.d * (float)i / 9.0f);
        const float t = i <= 10 ? (float)(i + 1) / 13.0f : i == 11 ? 1.0f : 2.0f;
        p[i] = {sx + k * w.ux, sy + k * w.uy, sz + fminf(dz, dz * (float)i / 8.0f), t};
    }
    return s_Build(p, 13, "ygGenerateBirdsEyePath", "ygGenerateBirdsEyePath");
}

// The first four points of a travel: the start, then along u over the length D to the apex h and
// down toward T's height.
static void s_TravelStart(ygPathPoint_t *p, float sx, float sy, float sz, float tz, const s_Way_t &w, float D)
{
    // With D 6000 and both heights 0, h is 198: the points lie 1000, 3000 and 5000 along the way
    // at heights 132, 198 and 132.
    const float k = D / 6.0f, h = (sz + tz) / 2.0f + 0.033f * D;
    p[0] = {sx, sy, sz, 0.0f};
    p[1] = {sx + k * w.ux, sy + k * w.uy, sz + (h - sz) * 2.0f / 3.0f, 0.2f};
    p[2] = {sx + D / 2.0f * w.ux, sy + D / 2.0f * w.uy, h, 0.5f};
    p[3] = {sx + (D - k) * w.ux, sy + (D - k) * w.uy, tz + (h - tz) * 2.0f / 3.0f, 0.8f};
}

static ygPath_t *s_GenerateTargetedPath(float sx, float sy, float sz, float standOff, float tx, float ty, float tz,
                                        ygObject_t *target)
{
    const s_Way_t w = s_Toward(sx, sy, tx, ty);
    const bool linked = target && (target->url || target->actualURL);
    // The test is written as a negated acceptance so that a distance that is not a number also
    // gives null.
    if (!(standOff < w.d && w.d > 84.0f && (w.d > 16384.0f || !linked)))
        return nullptr;
    // A negative stand-off gets here too and counts as none. With a distance of 1000 and a
    // stand-off of 200, D is 800, time 1 falls 800 along the way and the last point, at time 2, is
    // T itself.
    const float D = standOff > 0 ? w.d - standOff : w.d;
    ygPathPoint_t p[8];
    s_TravelStart(p, sx, sy, sz, tz, w, D);
    const float tail[3] = {0.98f, 1.0f, 1.02f};
    for (int i = 0; i < 3; i++)
        p[4 + i] = {sx + tail[i] * D * w.ux, sy + tail[i] * D * w.uy, tz, tail[i]};
    p[7] = {tx, ty, tz, 2.0f};
    return s_Build(p, 8, "s_GenerateTargetedPath", "s_GenerateTargetedPath");
}

static ygPath_t *s_GenerateTypedInPath(float sx, float sy, float sz, float tx, float ty, float tz, float heading)
{
    ylLogWrite(4, "s_GenerateTypedInPath\n");
    const s_Way_t w = s_Toward(sx, sy, tx, ty);
    if (!(w.d > 84.0f))
        return nullptr;
    const float radians = 3.14159265f / 180.0f;
    // Both branches give the opposite direction, since cosf and sinf repeat every 360 degrees: 270
    // becomes 450, which is the same as 90.
    const float back = heading >= 180.0f ? heading + 180.0f : heading - 180.0f;
    const float wx = cosf(heading * radians), wy = sinf(heading * radians);
    const float bx = cosf(back * radians), by = sinf(back * radians);
    ygPathPoint_t p[8];
    s_TravelStart(p, sx, sy, sz, tz, w, w.d);
    // The last points before T lie behind it on the line of the final heading, and p[7] is a tiny
    // step beyond, so the curve passes T along that heading. For a distance of 1000 and heading 90
    // they are at ty - 60, ty - 30, ty and ty + 0.1.
    p[4] = {tx + 0.06f * w.d * bx, ty + 0.06f * w.d * by, tz, 0.94f};
    p[5] = {tx + 0.03f * w.d * bx, ty + 0.03f * w.d * by, tz, 0.97f};
    p[6] = {tx, ty, tz, 1.0f};
    p[7] = {tx + 0.0001f * w.d * wx, ty + 0.0001f * w.d * wy, tz, 2.0f};
    return s_Build(p, 8, "s_GenerateTypedInPath", "s_GenerateTargetedPath");
}

ygPath_t *ygGenerateTravelPath(float sx, float sy, float sz, float, float tx, float ty, float tz, ygObject_t *target,
                               float standOff, float finalHeading, ygObject_t *)
{
    // Only an exact 0 selects the heading path. The target object matters only with a stand-off,
    // the final heading only without one.
    if (standOff != 0)
        return s_GenerateTargetedPath(sx, sy, sz, standOff, tx, ty, tz, target);
    return s_GenerateTypedInPath(sx, sy, sz, tx, ty, tz, finalHeading);
}

ygPathPoint_t *ygPathGetPoint(ygPath_t *path, float t)
{
    return Y3D_SplineEvaluatePath(path, t, 0);
}
