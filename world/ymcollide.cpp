// The ellipsoid push-out test of a solid, which also fires the solid's COLLISION events.
#include "engine/content/y3dmaterial.h"
#include "engine/y3dfastmath.h"
#include "world/ymactorevent.h"
#include "world/ymcollide_internal.h"

// Works in the mesh's own space: the centre goes in through the actor's inverse matrix, is moved
// triangle by triangle, and comes back through the world matrix only if something pushed it. Each
// triangle is tried by its face first and, when the foot point falls outside, by its edges. Pushes
// add up, so a later triangle meets the already moved centre. When the result is 0 the box is left
// untouched.
int ymActorCollideEllipsoid(ymMoveBox_t *B, ygObject_t *actor, int fire)
{
    ymActor_t *a;
    ymActorSolid_t *solid;
    Y3DMESH *mesh = ymCollideMesh(actor, &a, &solid);
    if (!mesh || !B)
        return 0;
    for (int i = 0; i < 3; i++)
        if (B->boxMax[i] < a->boxMin[i] || B->boxMin[i] > a->boxMax[i])
            return 0;
    float c[3];
    ymCollideTransform(c, a->inverse, B->centre, 1);
    const float rx = B->halfWidth, rz = B->halfHeight, up = B->heightRatio, down = B->widthRatio;
    const float half[3] = {rx, rx, rz};
    for (int i = 0; i < 3; i++)
        if (c[i] + half[i] < mesh->boxMin[i] || c[i] - half[i] > mesh->boxMax[i])
            return 0;
    int hit = 0;
    for (uint32_t k = 0; k < mesh->triangleCount; k++) {
        const Y3DMESHTRI *t = &mesh->triangles[k];
        // A triangle without a material still blocks.
        if (t->material && (t->material->flags & Y3D_MAT_NONBLOCK))
            continue;
        // Stretch z about c.z so that the ellipsoid becomes a sphere of radius rx.
        float n[3] = {t->normal[0], t->normal[1], t->normal[2] * up};
        // Normals scale inversely to vertices, hence up here and down for v; unit length makes s a
        // distance in stretched space.
        float inv = Y3D_FastInvSqrt(ymCollideDot(n, n));
        for (float &v : n)
            v *= inv;
        float v[3][3];
        for (int j = 0; j < 3; j++) {
            v[j][0] = t->v[j]->pos[0];
            v[j][1] = t->v[j]->pos[1];
            // With half width 16 and half height 32, down is 0.5, so a vertex 32 above the centre
            // lands at 16, the sphere's radius.
            v[j][2] = (t->v[j]->pos[2] - c[2]) * down + c[2];
        }
        float s = ymCollideDot(n, c) - ymCollideDot(n, v[0]);
        // Faces push from their front side only; a centre behind the plane is skipped.
        if (s < 0 || s >= rx)
            continue;
        float f[3] = {c[0] - s * n[0], c[1] - s * n[1], c[2] - s * n[2]};
        // The inside test runs on the real triangle: bring the foot point back out of the stretch.
        float fr[3] = {f[0], f[1], (f[2] - c[2]) * up + c[2]};
        if (ymFaceContainsPoint(t, fr)) {
            float push = rx - s;
            c[0] += push * n[0];
            c[1] += push * n[1];
            c[2] += push * n[2] * up;
            hit = 1;
            continue;
        }
        static const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
        for (const auto &e : edges) {
            const float *pa = v[e[0]], *pb = v[e[1]];
            float ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            float len2 = ymCollideDot(ab, ab);
            if (len2 == 0)
                continue;
            float u = (ymCollideDot(ab, c) - ymCollideDot(ab, pa)) / len2;
            if (u < 0 || u > 1)
                continue;
            float d[3] = {c[0] - (pa[0] + u * ab[0]), c[1] - (pa[1] + u * ab[1]), c[2] - (pa[2] + u * ab[2])};
            float l2 = ymCollideDot(d, d);
            // k2 scales d from length l to rx - l: with rx 16 and l 12 it is 1/3, a push of 4. A
            // zero l2 would divide by zero.
            if (l2 > 0 && l2 <= B->halfWidthSq) {
                float l = ygFastSqrt(l2), k2 = (rx - l) / l;
                c[0] += d[0] * k2;
                c[1] += d[1] * k2;
                c[2] += d[2] * k2 * up;
                hit = 1;
            }
        }
    }
    if (!hit)
        return 0;
    ymCollideTransform(B->centre, a->world, c, 1);
    for (int i = 0; i < 3; i++) {
        B->boxMin[i] = B->centre[i] - half[i];
        B->boxMax[i] = B->centre[i] + half[i];
    }
    // Runs once per call, however many triangles pushed, over direct children only.
    if (fire)
        for (listCell_t *l = a->children; l; l = l->next) {
            ygObject_t *child = (ygObject_t *)l->item;
            ymActor_t *ca = ymActorOf(child);
            if (ca && ca->type == YM_ACTOR_EVENT && ymActorEventGetTrigger(child) == YM_TRIGGER_COLLISION)
                ymActorEventDoAction(child);
        }
    return 1;
}

