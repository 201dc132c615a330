// Path evaluation: segment search over the path extended at both ends, time easing and one
// forward-difference step of the segment's cubic.
#include "engine/content/y3dspline.h"

#include <cmath>
#include <cstring>

#include "engine/y3dfastmath.h"

// Rows are the cubic, square, linear and constant terms, columns the points before, a, b and
// after. The constant row 1/6, 2/3, 1/6 shows that the curve starts at a weighted mean of three
// points and need not pass through a.
static const float s_bsplineBasis[16] = {
    -1.0f / 6.0f, 0.5f, -0.5f, 1.0f / 6.0f,
    0.5f, -1.0f, 0.5f, 0.0f,
    -0.5f, 0.0f, 0.5f, 0.0f,
    1.0f / 6.0f, 2.0f / 3.0f, 1.0f / 6.0f, 0.0f,
};

// Six times the B-spline basis; its products are scaled back by 1/6 so kind 5 yields positions.
static const float s_integerBasis[16] = {
    -1.0f, 3.0f, -3.0f, 1.0f,
    3.0f, -6.0f, 3.0f, 0.0f,
    -3.0f, 0.0f, 3.0f, 0.0f,
    1.0f, 4.0f, 1.0f, 0.0f,
};

static float s_cardinalBasis[16];
static float s_cardinalTension = -1.0f;
static float s_basis[16];
static float s_step[16];
static float s_work[16];
// Result buffer shared by all calls: Y3D_SplineEvaluatePath can return its address, so a caller
// must copy the point before the next evaluation overwrites it.
static ygPathPoint_t s_point;
static ygPathPoint_t s_front, s_back;

static const float s_tolerance = 1e-5f;

static int s_Equal(float a, float b)
{
    return std::fabs(a - b) < s_tolerance;
}

static int s_SamePosition(const ygPathPoint_t *a, const ygPathPoint_t *b)
{
    return a == b || (s_Equal(a->P_X, b->P_X) && s_Equal(a->P_Y, b->P_Y) && s_Equal(a->P_Z, b->P_Z));
}

static float s_Distance(const ygPathPoint_t *a, const ygPathPoint_t *b)
{
    float dx = b->P_X - a->P_X, dy = b->P_Y - a->P_Y, dz = b->P_Z - a->P_Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

static void s_EnsureCardinal(float tension)
{
    if (s_cardinalTension != tension)
        Y3D_SplineSetTension(tension);
}

// For any t the curve meets a at s = 0 (weights 0, 1, 0, 0) and b at s = 1, since the columns sum
// to 0, 0, 1, 0. t scales the slope at a, t * (b - before); 0.5 gives the Catmull-Rom spline.
void Y3D_SplineSetTension(float t)
{
    const float m[16] = {
        -t, 2.0f - t, t - 2.0f, t,
        2.0f * t, t - 3.0f, 3.0f - 2.0f * t, -t,
        -t, 0.0f, t, 0.0f,
        0.0f, 1.0f, 0.0f, 0.0f,
    };
    std::memcpy(s_cardinalBasis, m, sizeof m);
    s_cardinalTension = t;
}

// Turns the cubic's coefficients into third, second and first differences and the start position,
// for a step of 1 / n. For n = 2 the first difference weighs them by 0.125, 0.25 and 0.5.
void Y3D_SplineSetStep(float n)
{
    float n2 = n * n, n3 = n2 * n;
    const float e[16] = {
        6.0f / n3, 0.0f, 0.0f, 0.0f,
        6.0f / n3, 2.0f / n2, 0.0f, 0.0f,
        1.0f / n3, 1.0f / n2, 1.0f / n, 0.0f,
        0.0f, 0.0f, 0.0f, 1.0f,
    };
    std::memcpy(s_step, e, sizeof e);
}

// Assumes the speed changes evenly from the mean speed of a..b to that of b..c, scaled so that
// both ends keep their times. With times 0, 10, 20 and distances 10 and 30 the speeds are 1 and 3,
// acc is 0.2 and the denominator 20; t = 5 becomes 10 * 7.5 / 20 = 3.75.
float Y3D_SplineEaseTime(float t, const ygPathPoint_t *a, const ygPathPoint_t *b, const ygPathPoint_t *c)
{
    float d1 = b->P_T - a->P_T;
    float d2 = c->P_T - b->P_T;
    // Equal times would divide by zero. The last segment of an open path also ends here: its end
    // point stands in as c, so d2 is 0 and t is kept.
    if (d1 == 0.0f || d2 == 0.0f)
        return t;
    float speedA = s_Distance(a, b) / d1;
    float speedB = s_Distance(b, c) / d2;
    float acc = (speedB - speedA) / d1;
    if (acc == 0.0f && speedA == 0.0f)
        return t;
    float denominator = 0.5f * acc * d1 * d1 + speedA * d1;
    if (denominator == 0.0f)
        return t;
    float tau = t - a->P_T;
    return a->P_T + d1 * (0.5f * acc * tau * tau + speedA * tau) / denominator;
}

// The answer for a segment a..b with its neighbours, or null for a kind without a basis.
static ygPathPoint_t *s_Interpolate(const ygPath_t *path, float t, const ygPathPoint_t *before,
                                    const ygPathPoint_t *a, const ygPathPoint_t *b, const ygPathPoint_t *after)
{
    float scale = 1.0f;
    switch (path->kind) {
    case 2:
        std::memcpy(s_basis, s_bsplineBasis, sizeof s_basis);
        break;
    case 3: {
        float tension = path->params[1] == 0.0f ? 0.5f : path->params[1];
        s_EnsureCardinal(tension);
        std::memcpy(s_basis, s_cardinalBasis, sizeof s_basis);
        break;
    }
    case 5:
        std::memcpy(s_basis, s_integerBasis, sizeof s_basis);
        scale = 1.0f / 6.0f;
        break;
    default:
        return nullptr;
    }
    const float g[16] = {
        before->P_X, before->P_Y, before->P_Z, 1.0f,
        a->P_X, a->P_Y, a->P_Z, 1.0f,
        b->P_X, b->P_Y, b->P_Z, 1.0f,
        after->P_X, after->P_Y, after->P_Z, 1.0f,
    };
    float u = Y3D_SplineEaseTime(t, a, b, after);
    float span = b->P_T - a->P_T;
    // Two points at one time: the segment collapses onto its later point.
    float s = span == 0.0f ? 1.0f : (u - a->P_T) / span;
    // An infinite n makes the differences 0 and leaves the constant term, which is the curve's
    // start.
    Y3D_SplineSetStep(s == 0.0f ? INFINITY : 1.0f / s);
    Y3D_MatrixMultiply(s_basis, g, s_work);
    Y3D_MatrixMultiply(s_step, s_work, s_work);
    // The order matters: the position in the last row takes the first difference before that row
    // is itself advanced. Only the position is read afterwards.
    for (int c = 0; c < 4; c++) {
        s_work[12 + c] += s_work[8 + c];
        s_work[8 + c] += s_work[4 + c];
        s_work[4 + c] += s_work[c];
    }
    s_point.P_X = s_work[12] * scale;
    s_point.P_Y = s_work[13] * scale;
    s_point.P_Z = s_work[14] * scale;
    s_point.P_T = u;
    return &s_point;
}

ygPathPoint_t *Y3D_SplineEvaluatePath(ygPath_t *path, float t, uint8_t wrap)
{
    if (!path || !path->points)
        return nullptr;
    listCell_t *list = path->points;
    ygPathPoint_t *p0 = (ygPathPoint_t *)list->item;
    int count = listLength(list);
    // A path that stays on one spot has no segment to search: with wrap it answers at any time,
    // otherwise only at exactly its first point's time.
    if (count == 1 || (count == 2 && s_SamePosition(p0, (ygPathPoint_t *)list->next->item))) {
        if (wrap)
            return p0;
        return p0->P_T == t ? p0 : nullptr;
    }

    // Copy the points in order while noting the first two and the last two.
    ygPathPoint_t *p1 = nullptr, *pn = nullptr, *pn1 = nullptr;
    listCell_t *copy = nullptr;
    int index = 0;
    for (listCell_t *cell = list; cell; cell = cell->next, index++) {
        ygPathPoint_t *point = (ygPathPoint_t *)cell->item;
        if (index == 1)
            p1 = point;
        pn1 = pn;
        pn = point;
        listCell_t *grown = listCons(point, copy);
        if (!grown) {
            listFree(copy, nullptr);
            return nullptr;
        }
        copy = grown;
    }

    // The period is the last point's time, counted from 0: with period 10, t = 25 becomes 5 and 20
    // becomes 10, the end rather than the start.
    if (wrap) {
        float period = pn->P_T;
        // A remainder stands for repeated subtraction; a whole number of periods stays at the period.
        if (period > 0.0f && t > period) {
            t = std::fmod(t, period);
            if (t == 0.0f)
                t = period;
        }
    }

    int closed = s_SamePosition(p0, pn);
    if ((path->kind == 1 || !closed) && t == p0->P_T) {
        listFree(copy, nullptr);
        return p0;
    }

    // copy is in reverse order: the back extension goes on its head.
    if (path->kind != 1) {
        // The curve needs a neighbour beyond each end. An open path repeats its end points; a
        // closed one borrows from the other end, shifted in time: with times 0, 4, 10 the front
        // copy lies at 0 - 6 = -6 and the back one at 10 + 4 = 14.
        const ygPathPoint_t *front = p0, *back = pn;
        if (closed) {
            s_front = *pn1;
            s_front.P_T = p0->P_T - (pn->P_T - pn1->P_T);
            s_back = *p1;
            s_back.P_T = pn->P_T + (p1->P_T - p0->P_T);
            front = &s_front;
            back = &s_back;
        }
        listCell_t *grown = listCons((void *)back, copy);
        if (grown)
            copy = grown;
        listCell_t *reversed = grown ? listReverse(copy, 1) : nullptr;
        if (!grown || reversed == copy) {
            listFree(copy, nullptr);
            return nullptr;
        }
        copy = reversed;
        grown = listCons((void *)front, copy);
        if (!grown) {
            listFree(copy, nullptr);
            return nullptr;
        }
        copy = grown;
    } else {
        listCell_t *reversed = listReverse(copy, 1);
        if (reversed == copy) {
            listFree(copy, nullptr);
            return nullptr;
        }
        copy = reversed;
    }

    ygPathPoint_t *result = nullptr;
    listCell_t *prev = nullptr;
    for (listCell_t *cell = copy; cell && cell->next; prev = cell, cell = cell->next) {
        ygPathPoint_t *a = (ygPathPoint_t *)cell->item;
        ygPathPoint_t *b = (ygPathPoint_t *)cell->next->item;
        // The first segment that holds t wins; a time outside them all leaves result null.
        if (!(a->P_T <= t && t <= b->P_T))
            continue;
        if (path->kind == 1) {
            // Besides returning the path's own points on exact hits, this keeps segments of equal
            // times away from the division: there t can only be a->P_T.
            if (t == a->P_T) {
                result = a;
            } else if (t == b->P_T) {
                result = b;
            } else {
                float f = (t - a->P_T) / (b->P_T - a->P_T);
                s_point.P_X = a->P_X + f * (b->P_X - a->P_X);
                s_point.P_Y = a->P_Y + f * (b->P_Y - a->P_Y);
                s_point.P_Z = a->P_Z + f * (b->P_Z - a->P_Z);
                s_point.P_T = t;
                result = &s_point;
            }
        } else {
            ygPathPoint_t *before = prev ? (ygPathPoint_t *)prev->item : a;
            ygPathPoint_t *after = cell->next->next ? (ygPathPoint_t *)cell->next->next->item : b;
            result = s_Interpolate(path, t, before, a, b, after);
        }
        break;
    }
    listFree(copy, nullptr);
    return result;
}
