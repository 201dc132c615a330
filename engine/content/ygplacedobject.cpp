// Placed objects: placement, lazy matrices and boxes, and drawing through a level of detail.
#include "engine/content/ygplacedobject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dmodeldraw.h"
#include "engine/y3dmodelrender.h"

// Puts meshes and compiled models into the world and draws them. The setters of angles, position
// and matrix store their value and set dirty; ygPlacedObjectUpdate then derives the world matrix,
// its inverse, the world box and the ground point, and both draw calls reach it through s_Prepare
// before they choose a level. The first level added has a special part: its mesh gives the box,
// whichever level is drawn. Angles pass through the wrap here, which keeps them from 0 up to but
// not including 3600: -450 becomes 3150 and 4000 becomes 400.
static float s_WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    a = std::fmod(a, 3600.0f);
    if (a < 0.0f)
        a += 3600.0f;
    if (a >= 3600.0f)   // a tiny negative angle rounds up to a whole turn
        a -= 3600.0f;
    return a;
}

// Null for an object that is not a mesh object and for one without levels, so the caller needs no
// type test of its own.
static ygPlacedLevel_t *s_FirstLevel(const ygPlacedObject_t *o)
{
    if (o->type != YG_PLACED_MESH || !o->levels || !o->levels->first)
        return nullptr;
    return (ygPlacedLevel_t *)o->levels->first->data;
}

ygPlacedObject_t *ygPlacedObjectCreate(uint32_t type)
{
    ygPlacedObject_t *o = (ygPlacedObject_t *)std::calloc(1, sizeof(ygPlacedObject_t));
    if (!o)
        return nullptr;
    o->type = type;
    // The light list is made for every type, the level list for mesh objects alone, so code that
    // walks levels has to check the type or the pointer first.
    o->lights = Y3D_ListCreate();
    if (type == YG_PLACED_MESH)
        o->levels = Y3D_ListCreate();
    o->rotationOrder = YG_PLACED_ORDER_ZXY;
    std::memcpy(o->xform.object, Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
    std::memcpy(o->xform.inverse, Y3D_IdentityMatrix, sizeof o->xform.inverse);
    o->inverseRow[3] = 1.0f;
    o->dirty = 1;
    return o;
}

// The level records come from ygPlacedObjectAddLevel and go with their list; lights are borrowed,
// so their list is freed without its data. Quadtree links are bare pointers to the object, so a
// caller must take it out of the tree before freeing it here.
void ygPlacedObjectFree(ygPlacedObject_t *object)
{
    if (!object)
        return;
    if (object->levels)
        Y3D_ListFreeWithData(object->levels);
    Y3D_ListFree(object->lights);
    std::free(object);
}

ygPlacedObject_t *ygPlacedObjectSetUserData(ygPlacedObject_t *object, uintptr_t word)
{
    if (!object)
        return nullptr;
    object->userData = word;
    return object;
}

uintptr_t ygPlacedObjectGetUserData(const ygPlacedObject_t *object)
{
    return object ? object->userData : 0;
}

void ygPlacedObjectAddLevel(ygPlacedObject_t *object, Y3DMESH *mesh, float nearDist, float farDist)
{
    if (!object || object->type != YG_PLACED_MESH || !object->levels)
        return;
    ygPlacedLevel_t *l = (ygPlacedLevel_t *)std::malloc(sizeof(ygPlacedLevel_t));
    if (!l)
        return;
    l->mesh = mesh;
    l->nearDist = nearDist;
    l->farDist = farDist;
    // The list owns the record only once it is appended; after a failed append it would have no
    // owner, so it is freed here.
    if (!Y3D_ListAppend(object->levels, nullptr, 0, l))
        std::free(l);
}

// An object of another type is returned unchanged, so a non-null result does not mean that the
// model was taken.
ygPlacedObject_t *ygPlacedObjectSetModel(ygPlacedObject_t *object, Y3DGEOM *model)
{
    if (!object)
        return nullptr;
    if (object->type == YG_PLACED_MODEL)
        object->model = model;
    return object;
}

Y3DLISTNODE *ygPlacedObjectAddLight(ygPlacedObject_t *object, Y3DLIGHT *light)
{
    if (!object || !object->lights)
        return nullptr;
    return Y3D_ListAppend(object->lights, nullptr, 0, light);
}

void ygPlacedObjectSetAngles(ygPlacedObject_t *object, float x, float y, float z)
{
    if (!object)
        return;
    object->angles[0] = s_WrapAngle(x);
    object->angles[1] = s_WrapAngle(y);
    object->angles[2] = s_WrapAngle(z);
    object->dirty = 1;
}

void ygPlacedObjectRotate(ygPlacedObject_t *object, const float *delta)
{
    if (!object || !delta)
        return;
    // The deltas are added angle by angle, not composed as rotations, and the sums are wrapped
    // again: 3500 turned by 200 gives 100.
    ygPlacedObjectSetAngles(object, object->angles[0] + delta[0], object->angles[1] + delta[1],
                            object->angles[2] + delta[2]);
}

ygPlacedObject_t *ygPlacedObjectSetPosition(ygPlacedObject_t *object, float x, float y, float z)
{
    if (!object)
        return nullptr;
    object->position[0] = x;
    object->position[1] = y;
    object->position[2] = z;
    object->dirty = 1;
    return object;
}

ygPlacedObject_t *ygPlacedObjectMove(ygPlacedObject_t *object, float dx, float dy, float dz)
{
    if (!object)
        return nullptr;
    return ygPlacedObjectSetPosition(object, object->position[0] + dx, object->position[1] + dy,
                                     object->position[2] + dz);
}

// The matrix goes straight into the world matrix, with no copy kept aside, so an update under one
// of the orders 0 to 6 writes over it. Dirty is set because the inverse, box and ground point
// still belong to the old matrix.
void ygPlacedObjectSetMatrix(ygPlacedObject_t *object, const float *matrix)
{
    if (!object || !matrix)
        return;
    std::memcpy(object->xform.object, matrix, sizeof(Y3DMATRIX));
    object->dirty = 1;
}

// R for the angle orders 0..5 and the billboard; rotations named first are applied first.
static void s_Rotation(const ygPlacedObject_t *o, const Y3DCAMERA *camera, float *R)
{
    Y3DMATRIX m[3], t;
    if (o->rotationOrder == YG_PLACED_ORDER_BILLBOARD) {
        ygMatrixRotationZ(m[0], o->angles[2]);
        std::memcpy(m[1], Y3D_IdentityMatrix, sizeof(Y3DMATRIX));
        // The transposed rotation part of the view matrix is its inverse, so it cancels the
        // camera's turn and the mesh faces the viewer. Without a camera the identity stays and
        // only the turn about z is left.
        if (camera)
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    m[1][4 * r + c] = camera->view[4 * c + r];
        ygMatrixMultiply(m[1], m[0], R);
        return;
    }
    // Axis numbers in the order they are applied; row 4, {2, 0, 1}, turns about z, then x, then y.
    // The table has six rows, so the order must be below 6 here: the billboard has returned above
    // and ygPlacedObjectUpdate sends higher values another way.
    static const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int *ax = axes[o->rotationOrder];
    for (int i = 0; i < 3; i++) {
        const float a = o->angles[ax[i]];
        if (ax[i] == 0)
            ygMatrixRotationX(m[i], a);
        else if (ax[i] == 1)
            ygMatrixRotationY(m[i], a);
        else
            ygMatrixRotationZ(m[i], a);
    }
    // Matrices act on column vectors, so the rightmost factor works first: R is m[2] x m[1] x
    // m[0].
    ygMatrixMultiply(m[1], m[0], t);
    ygMatrixMultiply(m[2], t, R);
}

// The world box of the first level's mesh.
static void s_WorldBox(ygPlacedObject_t *o)
{
    // Cleared first, so an object without a mesh gets a point box at the world origin and not the
    // box of an earlier update.
    std::memset(o->boxMin, 0, sizeof o->boxMin);
    std::memset(o->boxMax, 0, sizeof o->boxMax);
    ygPlacedLevel_t *l = s_FirstLevel(o);
    if (!l || !l->mesh)
        return;
    Y3DMESH *mesh = l->mesh;
    if (!mesh->boundsValid)
        Y3D_MeshComputeBounds(mesh);
    const float *W = o->xform.object;
    float p[4];
    if (o->rotationOrder == YG_PLACED_ORDER_BILLBOARD) {
        // The billboard turns with the camera: its sphere holds it whichever way it faces.
        ygMatrixTransformPoint(W, mesh->centre, p);
        for (int k = 0; k < 3; k++) {
            o->boxMin[k] = p[k] - mesh->radius;
            o->boxMax[k] = p[k] + mesh->radius;
        }
        return;
    }
    // All eight corners: four of them miss the extent of a box turned about more than one axis.
    for (int i = 0; i < 8; i++) {
        const float c[3] = {(i & 1) ? mesh->boxMax[0] : mesh->boxMin[0], (i & 2) ? mesh->boxMax[1] : mesh->boxMin[1],
                            (i & 4) ? mesh->boxMax[2] : mesh->boxMin[2]};
        ygMatrixTransformPoint(W, c, p);
        for (int k = 0; k < 3; k++) {
            // Corner 0 seeds both ends; otherwise the zeros set above would stretch the box to the
            // world origin.
            if (i == 0 || p[k] < o->boxMin[k])
                o->boxMin[k] = p[k];
            if (i == 0 || p[k] > o->boxMax[k])
                o->boxMax[k] = p[k];
        }
    }
}

void ygPlacedObjectUpdate(ygPlacedObject_t *object, Y3DCAMERA *camera)
{
    if (!object)
        return;
    // A model is drawn with the identity matrix, so nothing is derived for it and its matrices and
    // box stay as they are.
    if (object->type == YG_PLACED_MODEL) {
        object->dirty = 0;
        return;
    }
    float *W = object->xform.object;
    Y3DMATRIX inv;
    // Orders above 7 are treated as 7. Position and angles are not read on this path, so the given
    // matrix must carry the translation itself.
    if (object->rotationOrder == YG_PLACED_ORDER_MATRIX || object->rotationOrder > YG_PLACED_ORDER_MATRIX) {
        // A given matrix may scale or shear: only the full affine inverse undoes it.
        ygMatrixInverse(W, inv);
    } else {
        Y3DMATRIX R;
        s_Rotation(object, camera, R);
        std::memcpy(W, R, sizeof R);
        W[3] = object->position[0];
        W[7] = object->position[1];
        W[11] = object->position[2];
        // The inverse of a rotation and a translation: R transposed, then -(R transposed x t).
        std::memcpy(inv, Y3D_IdentityMatrix, sizeof inv);
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++)
                inv[4 * r + c] = R[4 * c + r];
            // With no rotation and a position of (5, 0, 0) the first row ends in -5, which takes a
            // world point back to the object's origin.
            inv[4 * r + 3] = -(inv[4 * r] * W[3] + inv[4 * r + 1] * W[7] + inv[4 * r + 2] * W[11]);
        }
    }
    for (int k = 0; k < 3; k++)
        object->xAxis[k] = W[4 * k];
    std::memcpy(object->xform.inverse, inv, sizeof object->xform.inverse);
    object->inverseRow[0] = object->inverseRow[1] = object->inverseRow[2] = 0.0f;
    object->inverseRow[3] = 1.0f;

    s_WorldBox(object);
    // Taken before the box is padded below, so the ground point lies at the mesh's real lowest z
    // and not 0.1 under it.
    object->groundPoint[0] = (object->boxMin[0] + object->boxMax[0]) * 0.5f;
    object->groundPoint[1] = (object->boxMin[1] + object->boxMax[1]) * 0.5f;
    object->groundPoint[2] = object->boxMin[2];
    for (int k = 0; k < 3; k++) {
        object->boxMin[k] -= 0.1f;
        object->boxMax[k] += 0.1f;
    }
    object->dirty = 0;
}

// The first level in list order whose range holds the distance, else the last.
static ygPlacedLevel_t *s_ChooseLevel(const ygPlacedObject_t *o, float d)
{
    ygPlacedLevel_t *last = nullptr;
    for (Y3DLISTNODE *n = o->levels->first; n; n = n->next) {
        ygPlacedLevel_t *l = (ygPlacedLevel_t *)n->data;
        // Ranges are half open, so levels 0..50 and 50..200 never both claim a depth of 50: the
        // second takes it. A depth of 300 fits neither and gets the last level, as does one that
        // falls in a gap. The result is null only for an empty list, which s_Prepare has ruled
        // out.
        if (l->nearDist <= d && d < l->farDist)
            return l;
        last = l;
    }
    return last;
}

// Depth of a point along the camera's view direction, 0 behind the camera.
static float s_ViewDepth(const Y3DCAMERA *camera, const float *p)
{
    float d = 0.0f;
    for (int k = 0; k < 3; k++)
        d += camera->forward[k] * (p[k] - camera->position[k]);
    return d > 0.0f ? d : 0.0f;
}

// Steps shared by both draws: nothing to draw, or brought up to date.
static bool s_Prepare(ygPlacedObject_t *o, Y3DCAMERA *camera)
{
    if (o->type == YG_PLACED_MESH) {
        if (!o->levels || o->levels->count == 0)
            return false;
    } else if (o->type != YG_PLACED_MODEL || !o->model) {
        return false;
    }
    // A billboard depends on the camera, which can move without marking the object dirty, so it is
    // updated at every draw.
    if (o->dirty || o->rotationOrder == YG_PLACED_ORDER_BILLBOARD)
        ygPlacedObjectUpdate(o, camera);
    // Copied at every draw, so a new texture in the override material is picked up without another
    // call.
    if (o->overrideMaterial)
        o->overrideTexture = o->overrideMaterial->texture;
    return true;
}

void ygPlacedObjectDraw(ygPlacedObject_t *object, Y3DCAMERA *camera)
{
    if (!object || !camera || !s_Prepare(object, camera))
        return;
    if (object->type == YG_PLACED_MODEL) {
        if (object->drawCallback)
            object->drawCallback(object, YG_PLACED_DRAW_MODEL, object->model);
        // The model's own coordinates are world coordinates.
        Y3D_ModelDrawListReset();
        Y3D_ModelDraw(object->model, camera, Y3D_IdentityMatrix, 0, 0);
        Y3D_ModelDrawListFlush();
        return;
    }
    ygPlacedLevel_t *l = s_ChooseLevel(object, s_ViewDepth(camera, object->groundPoint));
    // The callback runs after the update and the choice of level. If it moves the object, that
    // only marks it dirty, and the new place shows at the next draw.
    if (object->drawCallback)
        object->drawCallback(object, YG_PLACED_DRAW_MESH, l->mesh);
    Y3D_MeshDraw(l->mesh, camera, &object->xform, object->lights);
}

void ygPlacedObjectDrawFixedDepth(ygPlacedObject_t *object, Y3DCAMERA *camera, float depth, float alpha)
{
    if (!object || !camera || object->type != YG_PLACED_MESH || !s_Prepare(object, camera))
        return;
    ygPlacedLevel_t *l = s_ChooseLevel(object, s_ViewDepth(camera, object->position));
    Y3D_MeshDrawFixedDepth(l->mesh, camera, &object->xform, depth, alpha);
}
