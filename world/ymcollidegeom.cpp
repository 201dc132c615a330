// Geometry shared by the collision and ray tests of solids: the collision mesh of a solid, the
// actor's matrices applied to points, and the inside test of a point on a triangle's plane.
#include <cmath>

#include "world/ymactorsolid.h"
#include "world/ymcollide_internal.h"
#include "world/ymmodel.h"

float ymCollideDot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void ymCollideCross(float *out, const float *a, const float *b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// m (row-major, translation in column 3) times the point, or the direction without translation.
void ymCollideTransform(float *out, const float *m, const float *p, int point)
{
    for (int r = 0; r < 3; r++)
        out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + (point ? m[r * 4 + 3] : 0.0f);
}

// The collision mesh of a solid with the collide flag, or null.
Y3DMESH *ymCollideMesh(ygObject_t *actor, ymActor_t **a, ymActorSolid_t **solid)
{
    *a = ymActorOf(actor);
    if (!*a || (*a)->type != YM_ACTOR_SOLID || !(*a)->typeData || !(*a)->base || !(*a)->base->data)
        return nullptr;
    *solid = (ymActorSolid_t *)(*a)->typeData;
    if (!((*solid)->flags & YM_SOLID_COLLIDE))
        return nullptr;
    Y3DMESH *mesh = ((ymGeom_t *)(*a)->base->data)->mesh;
    return mesh && mesh->type == Y3D_MESH_LIST && mesh->triangles ? mesh : nullptr;
}

// Inside test by the 2D projection on the plane of the largest normal component; edges inside.
static int s_Contains2(const Y3DMESHTRI *t, int i, int j, float sign, float pi, float pj)
{
    static const int order[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto &e : order) {
        const float *a = t->v[e[0]]->pos, *b = t->v[e[1]]->pos;
        float lhs = (b[i] - a[i]) * pj + (a[j] - b[j]) * pi;
        float rhs = (a[j] - b[j]) * a[i] + (b[i] - a[i]) * a[j];
        if (sign > 0 ? lhs < rhs : lhs > rhs)
            return 0;
    }
    return 1;
}

static int s_FaceContainsXY(const Y3DMESHTRI *t, float x, float y)
{
    return s_Contains2(t, 0, 1, t->normal[2], x, y);
}

static int s_FaceContainsXZ(const Y3DMESHTRI *t, float x, float z)
{
    // Projected on x, z the winding seen from +y is the reverse of that seen from -y.
    return s_Contains2(t, 0, 2, -t->normal[1], x, z);
}

static int s_FaceContainsYZ(const Y3DMESHTRI *t, float y, float z)
{
    return s_Contains2(t, 1, 2, t->normal[0], y, z);
}

int ymFaceContainsPoint(const Y3DMESHTRI *t, const float *p)
{
    float ax = fabsf(t->normal[0]), ay = fabsf(t->normal[1]), az = fabsf(t->normal[2]);
    if (az > ax && az > ay)
        return s_FaceContainsXY(t, p[0], p[1]);
    if (ay > ax && ay > az)
        return s_FaceContainsXZ(t, p[0], p[2]);
    return s_FaceContainsYZ(t, p[1], p[2]);
}

