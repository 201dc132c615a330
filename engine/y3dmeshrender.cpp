// Mesh drawing: rejects meshes outside the view by their bounding sphere, brings the lights into
// mesh space, transforms and lights each vertex once per draw (stamps instead of clearing), culls,
// clips and projects each face and routes it to the batch, the coverage buffer or the deferred
// lists. BSP meshes are walked back to front.
#include "engine/y3dmeshrender.h"

#include <cmath>

#include "engine/content/y3dlight.h"
#include "engine/y3dbatch.h"
#include "engine/y3dclip.h"
#include "engine/y3dcontext.h"
#include "engine/y3dcoverage.h"
#include "engine/y3ddefer.h"
#include "engine/y3ddraw.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "engine/y3dtexture.h"

// Screen vertices of the face in hand when it does not go straight into the batch.
static Y3DTLVERTEX s_screen[Y3D_CLIP_MAXVERTS];

// Faces without a material draw as an opaque, untextured white surface.
static Y3DMATERIAL s_plainMaterial = [] {
    Y3DMATERIAL m = {};
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 1.0f;
    m.alpha = 1.0f;
    return m;
}();

static inline Y3DMATERIAL *s_material(const Y3DMESHTRI *tri)
{
    return tri->material ? tri->material : &s_plainMaterial;
}

static inline float s_dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The three rows of m applied to the point (p, 1).
static void s_point3(const float *m, const float *p, float *out)
{
    for (int r = 0; r < 3; r++)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

// Material alpha as a byte. Held to 0..255 so that an alpha a little above 1 stays opaque
// instead of wrapping to a dropped or translucent face.
static uint32_t s_alphaByte(float alpha)
{
    float a = std::round(alpha * 255.0f);
    return a >= 255.0f ? 255u : a > 0.0f ? (uint32_t)a : 0u;
}

static uint32_t s_colourByte(float c)
{
    float v = std::round(c * 255.0f);
    return v >= 255.0f ? 255u : v > 0.0f ? (uint32_t)v : 0u;
}

static uint32_t s_argb(uint32_t a, const float *rgb)
{
    return a << 24 | s_colourByte(rgb[0]) << 16 | s_colourByte(rgb[1]) << 8 | s_colourByte(rgb[2]);
}

// Clip-space position and outcode of a vertex through the view-object matrix.
static void s_transform(Y3DMESHVERTEX *v, const float *m, bool withFar)
{
    const float *p = v->pos;
    for (int r = 0; r < 4; r++)
        v->view[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    uint32_t oc = Y3D_ClipOutcode(v->view);
    v->clip = withFar ? oc : oc & ~(uint32_t)Y3D_CLIP_FAR;
    Y3D_FrameStats.vertsTransformed++;
}

// Sets the vertex colour to the material's own light and adds every light, seen from the eye in
// mesh space.
static void s_light(Y3DMESHVERTEX *v, const Y3DMATERIAL *m, const Y3DXFORM *xform, Y3DLIST *lights)
{
    float E[3] = {xform->eye[0] - v->pos[0], xform->eye[1] - v->pos[1], xform->eye[2] - v->pos[2]};
    Y3D_Vec3Normalize(E);
    for (int k = 0; k < 3; k++)
        v->color[k] = m->selfIllum[k];
    for (Y3DLISTNODE *n = lights->first; n; n = n->next)
        Y3D_LightVertices((const Y3DLIGHT *)n->data, m, v->pos, v->normal, E, v->color);
}

// Loads the face's three corners into the clip workspace, cuts it to the frustum when needed and
// returns the count of the polygon left in the workspace (0: nothing to draw).
static int s_clipFace(Y3DMESHTRI *tri, bool withFar)
{
    Y3DMESHVERTEX *a = tri->v[0], *b = tri->v[1], *c = tri->v[2];
    Y3DCLIPWORK &w = Y3D_ClipWork;
    Y3D_ClipWorkReset();
    for (int k = 0; k < 3; k++) {
        w.pos.a[k] = tri->v[k]->view;
        w.tex.a[k] = tri->uv[k];
        w.diffuse.a[k] = tri->v[k]->color;
    }
    if (a->clip & b->clip & c->clip)
        return 0;
    if (!(a->clip | b->clip | c->clip))
        return 3;
    Y3D_FrameStats.polysClipped++;
    int n = withFar ? Y3D_ClipPolygon(3) : Y3D_ClipPolygonNoFar(3);
    return n < 3 ? 0 : n;
}

// The polygon in the clip workspace as screen vertices, each at its own depth or, when fixedDepth
// is given, all at that one.
static void s_project(Y3DTLVERTEX *out, int n, const Y3DCAMERA *cam, const Y3DMATERIAL *m, uint32_t alpha,
                      uint32_t specular, const float *fixedDepth = nullptr)
{
    const Y3DCLIPWORK &w = Y3D_ClipWork;
    for (int i = 0; i < n; i++) {
        const float *q = w.pos.in[i], *uv = w.tex.in[i], *rgb = w.diffuse.in[i];
        float rhw = 1.0f / q[3];
        Y3DTLVERTEX &v = out[i];
        v.x = q[0] * cam->halfWidth * rhw + cam->centerX;
        v.y = cam->centerY - q[1] * cam->halfHeight * rhw;
        v.z = fixedDepth ? *fixedDepth : q[2] * cam->depthScale * rhw + cam->depthOffset;
        v.rhw = rhw;
        v.diffuse = s_argb(alpha, rgb);
        v.specular = specular;
        v.tu = uv[0] + m->offset[0];
        v.tv = uv[1] + m->offset[1];
    }
}

// The vertex fog that Y3D_DrawPolygon gives a polygon, so that batch-written faces look the same
// as those drawn through it.
static void s_fogLikeDrawPolygon(Y3DTLVERTEX *v, int n)
{
    const Y3DCONTEXT &c = Y3D_Context;
    if (!c.fogFlag)
        return;
    for (int i = 0; i < n; i++)
        if (!(v[i].z >= c.fogGuardDepth))
            return;
    for (int i = 0; i < n; i++)
        v[i].specular = (v[i].specular & 0x00FFFFFFu) | Y3D_FogFactor(v[i].z) << 24;
}

// The fog factor of a screen depth under the fog window of Y3D_FogState.
static uint32_t s_fogFactor(float z)
{
    const Y3DFOGSTATE &f = Y3D_FogState;
    // A depth that is not a number (a vertex read as one) stays unfogged instead of reaching the
    // integer conversion below.
    if (!(z > f.startDepth))
        return 255;
    if (z >= f.endDepth)
        return 0;
    int k = (int)((f.endDepth - z) * f.depthScale);
    return k < 0 ? 0u : k > 255 ? 255u : (uint32_t)k;
}

// Alpha-tested and translucent faces wait in the deferred lists; opaque ones are drawn now,
// through the coverage buffer when one is set. colored: the unlit corner-colour kind.
static void s_emit(int n, const Y3DCAMERA *cam, Y3DMATERIAL *m, uint32_t a, bool front, bool colored)
{
    if (a == 255 && !(m->flags & Y3D_MAT_ALPHATEST)) {
        Y3DCOVERAGE *cov = Y3D_DrawLists.coverage;
        if (!cov) {
            Y3DTLVERTEX *room = Y3D_BatchFan(m->texture, n);
            if (!room)
                return;
            s_project(room, n, cam, m, a, 0xFF000000u);
            if (colored) {
                for (int i = 0; i < n; i++)
                    room[i].specular = s_fogFactor(room[i].z) << 24;
            } else {
                s_fogLikeDrawPolygon(room, n);
            }
            Y3D_FrameStats.polysEmitted++;
            return;
        }
        s_project(s_screen, n, cam, m, a, 0xFF000000u);
        if (!Y3D_CoverageAddPolygon(cov, n, s_screen))
            return;
        if (colored)
            Y3D_DrawTexturedFan(m->texture, s_screen, n);
        else
            Y3D_DrawPolygon(m->texture, s_screen, n);
        Y3D_FrameStats.polysEmitted++;
        return;
    }
    s_project(s_screen, n, cam, m, a, 0xFF000000u);
    int kind;
    if (a == 255)
        kind = front ? Y3D_DRAWLIST_ALPHATEST_FRONT : Y3D_DRAWLIST_ALPHATEST_BACK;
    else
        kind = front ? Y3D_DRAWLIST_TRANSLUCENT_FRONT : Y3D_DRAWLIST_TRANSLUCENT_BACK;
    Y3D_DrawListAdd(kind, m->texture, s_screen, n);
}

// Facing and alpha tests shared by the lit and coloured steps: 0 drops the face.
static uint32_t s_faceAlpha(const Y3DMESHTRI *tri, const Y3DMATERIAL *m, const Y3DXFORM *xform, bool *front)
{
    *front = s_dot(xform->eye, tri->normal) > tri->facing;
    if (!*front && !(m->flags & (Y3D_MAT_TWOSIDED | Y3D_MAT_ALPHATEST)) && !(m->alpha < 1.0f))
        return 0;
    Y3D_FrameStats.polysAccepted++;
    return s_alphaByte(m->alpha);
}

void Y3D_MeshDrawFaceLit(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights, uint32_t stamp)
{
    if (!tri || !camera || !xform || !tri->v[0] || !tri->v[1] || !tri->v[2])
        return;
    Y3DMATERIAL *m = s_material(tri);
    bool front;
    uint32_t a = s_faceAlpha(tri, m, xform, &front);
    if (a == 0)
        return;
    for (int k = 0; k < 3; k++) {
        Y3DMESHVERTEX *v = tri->v[k];
        if (v->stamp != stamp) {
            v->stamp = stamp;
            s_transform(v, xform->viewObject, true);
            if (lights)
                s_light(v, m, xform, lights);
        } else if (lights && v->materialTag == Y3D_MESH_TAG_MIXED) {
            // Shared with faces of other materials: lit again with this face's material.
            s_light(v, m, xform, lights);
        }
    }
    int n = s_clipFace(tri, true);
    if (n)
        s_emit(n, camera, m, a, front, false);
}

void Y3D_MeshDrawFaceColored(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp)
{
    if (!tri || !camera || !xform || !tri->v[0] || !tri->v[1] || !tri->v[2])
        return;
    Y3DMATERIAL *m = s_material(tri);
    bool front;
    uint32_t a = s_faceAlpha(tri, m, xform, &front);
    if (a == 0)
        return;
    for (int k = 0; k < 3; k++) {
        Y3DMESHVERTEX *v = tri->v[k];
        for (int c = 0; c < 3; c++)
            v->color[c] = tri->color[k][c];
        if (v->stamp != stamp) {
            v->stamp = stamp;
            s_transform(v, xform->viewObject, true);
        }
    }
    int n = s_clipFace(tri, true);
    if (n)
        s_emit(n, camera, m, a, front, true);
}

void Y3D_MeshDrawFaceFixedDepth(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp, float depth,
                                float alpha)
{
    if (!tri || !camera || !xform || !tri->v[0] || !tri->v[1] || !tri->v[2])
        return;
    if (!(s_dot(xform->eye, tri->normal) > tri->facing))
        return;
    uint32_t a = s_alphaByte(alpha);
    if (a == 0)
        return;
    for (int k = 0; k < 3; k++) {
        Y3DMESHVERTEX *v = tri->v[k];
        if (v->stamp != stamp) {
            v->stamp = stamp;
            s_transform(v, xform->viewObject, false);
        }
    }
    int n = s_clipFace(tri, false);
    if (!n)
        return;
    Y3DMATERIAL *m = s_material(tri);
    s_project(s_screen, n, camera, m, a, 0, &depth);
    Y3D_DrawPolygon(m->texture, s_screen, n);
}

void Y3D_MeshDrawTree(Y3DMESHNODE *node, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights, uint32_t stamp)
{
    while (node) {
        if (s_dot(xform->eye, node->tri.normal) > node->tri.facing) {
            Y3D_MeshDrawTree(node->back, camera, xform, lights, stamp);
            Y3D_MeshDrawFaceLit(&node->tri, camera, xform, lights, stamp);
            node = node->front;
        } else {
            Y3D_MeshDrawTree(node->front, camera, xform, lights, stamp);
            node = node->back;
        }
    }
}

void Y3D_MeshDrawTreeFixedDepth(Y3DMESHNODE *node, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp, float depth,
                                float alpha)
{
    while (node) {
        if (s_dot(xform->eye, node->tri.normal) > node->tri.facing) {
            Y3D_MeshDrawTreeFixedDepth(node->back, camera, xform, stamp, depth, alpha);
            Y3D_MeshDrawFaceFixedDepth(&node->tri, camera, xform, stamp, depth, alpha);
            node = node->front;
        } else {
            Y3D_MeshDrawTreeFixedDepth(node->front, camera, xform, stamp, depth, alpha);
            node = node->back;
        }
    }
}

void Y3D_MeshDrawFaceTransformed(Y3DMESHTRI *tri, Y3DCAMERA *camera)
{
    if (!tri || !camera || !tri->v[0] || !tri->v[1] || !tri->v[2])
        return;
    Y3DMATERIAL *m = s_material(tri);
    if (!(s_dot(camera->position, tri->normal) > tri->facing) && !(m->flags & Y3D_MAT_TWOSIDED))
        return;
    int n = s_clipFace(tri, true);
    if (!n)
        return;
    s_project(s_screen, n, camera, m, 255, 0xFF000000u);
    Y3D_DrawPolygon(m->texture, s_screen, n);
}

// Counts the call, makes bounds and the view current and tells whether the mesh's sphere can
// be seen; false ends the draw.
static bool s_begin(Y3DMESH *mesh, Y3DCAMERA *camera, Y3DXFORM *xform)
{
    if (!mesh || !camera || !xform || !mesh->triangles || !mesh->vertices)
        return false;
    Y3D_FrameStats.objectDraws++;
    Y3D_FrameStats.trisSubmitted += mesh->triangleCount;
    Y3D_FrameStats.vertsSubmitted += mesh->vertexCount;
    if (!mesh->boundsValid)
        Y3D_MeshComputeBounds(mesh);

    // The sphere in world space; its radius grows with the largest axis scale of the object.
    const float *o = xform->object;
    float centre[3];
    s_point3(o, mesh->centre, centre);
    float scale = 0.0f;
    for (int j = 0; j < 3; j++) {
        float s = std::sqrt(o[j] * o[j] + o[4 + j] * o[4 + j] + o[8 + j] * o[8 + j]);
        scale = s > scale ? s : scale;
    }
    float r = mesh->radius * scale;
    float e = s_dot(camera->planes[Y3D_PLANE_FAR], centre) + camera->planes[Y3D_PLANE_EYE][4];
    if (e + r < camera->nearDist || e - r > camera->farDist)
        return false;
    for (int p = Y3D_PLANE_LEFT; p <= Y3D_PLANE_TOP; p++)
        if (s_dot(camera->planes[p], centre) + camera->planes[p][3] > r)
            return false;
    Y3D_FrameStats.objectsPassed++;

    s_point3(xform->inverse, camera->position, xform->eye);
    ygMatrixMultiply(camera->viewProj, xform->object, xform->viewObject);
    return true;
}

// The draw stamp of a new draw. On wrapping, every vertex stamp is cleared so that none of them
// passes for already transformed.
static uint32_t s_nextStamp(Y3DMESH *mesh)
{
    if (++mesh->stamp == 0) {
        for (uint32_t i = 0; i < mesh->vertexCount; i++)
            mesh->vertices[i].stamp = 0;
        mesh->stamp = 1;
    }
    return mesh->stamp;
}

void Y3D_MeshDraw(Y3DMESH *mesh, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights)
{
    if (!s_begin(mesh, camera, xform))
        return;
    if (!mesh->faceColored && lights)
        for (Y3DLISTNODE *n = lights->first; n; n = n->next)
            Y3D_LightTransform((Y3DLIGHT *)n->data, xform);
    bool began = false;
    if (mesh->translucent && !Y3D_IsTranslucent()) {
        Y3D_BeginTranslucent();
        began = true;
    }
    Y3D_SetZWrite((int)mesh->depthWrite);
    if (!mesh->planesValid && mesh->type == Y3D_MESH_LIST)
        Y3D_MeshComputeNormals(mesh);
    uint32_t stamp = s_nextStamp(mesh);
    if (mesh->type == Y3D_MESH_LIST) {
        for (uint32_t i = 0; i < mesh->triangleCount; i++) {
            if (mesh->faceColored)
                Y3D_MeshDrawFaceColored(&mesh->triangles[i], camera, xform, stamp);
            else
                Y3D_MeshDrawFaceLit(&mesh->triangles[i], camera, xform, lights, stamp);
        }
    } else {
        Y3D_MeshDrawTree(mesh->root, camera, xform, lights, stamp);
    }
    if (began)
        Y3D_EndTranslucent();
}

void Y3D_MeshDrawFixedDepth(Y3DMESH *mesh, Y3DCAMERA *camera, Y3DXFORM *xform, float depth, float alpha)
{
    if (!s_begin(mesh, camera, xform))
        return;
    if (!mesh->planesValid && mesh->type == Y3D_MESH_LIST)
        Y3D_MeshComputeNormals(mesh);
    uint32_t stamp = s_nextStamp(mesh);
    if (mesh->type == Y3D_MESH_LIST) {
        for (uint32_t i = 0; i < mesh->triangleCount; i++)
            Y3D_MeshDrawFaceFixedDepth(&mesh->triangles[i], camera, xform, stamp, depth, alpha);
    } else {
        Y3D_MeshDrawTreeFixedDepth(mesh->root, camera, xform, stamp, depth, alpha);
    }
}
