// Collision movement: an upright ellipsoid advanced in steps of an eighth of its width through the
// scene's quadtree, pushed out of every solid it touches.
#include <cmath>
#include <cstdint>

#include "engine/y3dfastmath.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"
#include "world/ymcollide.h"
#include "world/ymscene_internal.h"

int ymSceneCollideSteps;

static int s_CollideWalk(ymSceneNode_t *n, ymMoveBox_t *box, int fire)
{
    static const float zero[3] = {0, 0, 0};
    if (!n || !ymSceneBoxesOverlap(box->boxMin, box->boxMax, n->boxMin, n->boxMax, zero))
        return 0;
    int touched = 0;
    for (ymSceneCell_t *c = n->cells; c; c = c->next) {
        if (!ymActorOf(c->actor)) {
            ylLogWrite(1, "s_SceneWalkNode: invalid actor!");
            continue;
        }
        touched |= ymActorCollideEllipsoid(box, c->actor, fire);
    }
    for (ymSceneNode_t *child : n->children)
        touched |= s_CollideWalk(child, box, fire);
    return touched;
}

static void s_MoveBoxAt(ymMoveBox_t *b)
{
    const float half[3] = {b->halfWidth, b->halfWidth, b->halfHeight};
    for (int i = 0; i < 3; i++) {
        b->boxMin[i] = b->centre[i] - half[i];
        b->boxMax[i] = b->centre[i] + half[i];
    }
}

int ymSceneCollideMove(ygObject_t *scene, float fromX, float fromY, float fromZ, float moveX, float moveY,
                       float moveZ, float *outX, float *outY, float *outZ, int width, int height, int fire)
{
    ymScene_t *s = ymSceneOf(scene);
    ymSceneCollideSteps = 0;
    if (!s || width <= 0 || height <= 0)
        return 0;
    // A start or a move that is not a number (or whose length is not) has no steps to count: it
    // is refused where it stands, and said once, as a caller that sends one usually sends it
    // every frame.
    static int s_refusedSaid;
    float len2 = moveX * moveX + moveY * moveY + moveZ * moveZ;
    if (!std::isfinite(fromX) || !std::isfinite(fromY) || !std::isfinite(fromZ) || !std::isfinite(len2)) {
        if (!s_refusedSaid) {
            s_refusedSaid = 1;
            ylLogWrite(YL_ERROR, "ymSceneCollideMove: refused a move of %f, %f, %f from %f, %f, %f\n", moveX, moveY,
                       moveZ, fromX, fromY, fromZ);
        }
        if (outX)
            *outX = fromX;
        if (outY)
            *outY = fromY;
        if (outZ)
            *outZ = fromZ;
        return 0;
    }
    ymMoveBox_t b = {};
    float hw = width / 2.0f, hh = height / 2.0f;
    b.heightRatio = hh / hw;
    b.widthRatio = hw / hh;
    b.halfHeight = hh;
    b.halfWidth = hw;
    b.halfWidthSq = hw * hw;
    b.centre[0] = fromX;
    b.centre[1] = fromY;
    b.centre[2] = fromZ + hh;
    float step = hw / 4;
    float move[3] = {moveX, moveY, moveZ};
    int touched = 0;
    if (len2 == 0) {
        // No direction to step along: one test where the body stands.
        s_MoveBoxAt(&b);
        touched = s_CollideWalk(s->root, &b, fire);
        ymSceneCollideSteps = 1;
    } else {
        float length = ygFastSqrt(len2);
        float inv = 1.0f / sqrtf(len2);
        for (float &m : move)
            m *= inv;
        // Whole steps and the shorter last one, counted: a float length far larger than a step
        // does not shrink by one.
        int64_t steps = (int64_t)std::floor((double)length / step) + 1;
        for (int64_t k = 0; k < steps; k++) {
            float d = (float)std::fmin((double)step, (double)length - (double)k * step);
            for (int i = 0; i < 3; i++)
                b.centre[i] += d * move[i];
            s_MoveBoxAt(&b);
            touched |= s_CollideWalk(s->root, &b, fire);
            ymSceneCollideSteps++;
        }
    }
    if (outX)
        *outX = b.centre[0];
    if (outY)
        *outY = b.centre[1];
    if (outZ)
        *outZ = b.centre[2] - hh;
    return touched;
}
