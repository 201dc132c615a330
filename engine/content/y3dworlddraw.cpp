// World scene drawing over the clipping workspace, the span buffer and the device's polygon draws.
#include "engine/content/y3dworlddraw.h"

#include <cmath>

#include "engine/y3dclip.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3ddraw.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"

namespace {

// Y3D_WorldDraw fills this before its walk, and the tree walks and Y3D_WorldDrawFace read it
// instead of taking long parameter lists. Values stay after a draw, so a direct call to
// Y3D_WorldDrawFace runs with the light and span modes of the last one.
struct DrawState {
    uint32_t stamp;
    int lightMode;          // 0 none, 1 two passes, 2 two textures
    int spanMode;
    Y3DSPANBUFFER *spans;
    float min[3], max[3];   // frustum box
    Y3DWORLDMEMBER *instances, *sprites;
    Y3DLIST *deferred;
    bool blending;          // the translucent pass: blending stays on between faces
    const float *viewProj;
};

// Static storage starts as zero: before a first draw there are no light maps, no span buffer use,
// and a frustum box shrunk to the origin.
DrawState s_State;

}  // namespace

int Y3D_WorldDrawLightMapMode(void)
{
    return s_State.lightMode;
}

// Colours from files may be anything, not-a-number included: held to 0..255.
static uint32_t s_Byte(float v)
{
    // Rounds to nearest, so 127.5 gives 128. The negated test sends not-a-number to 0 together
    // with the negatives, because converting such a value to an integer is undefined.
    float r = std::floor(v + 0.5f);
    return !(r > 0) ? 0u : r >= 255 ? 255u : (uint32_t)r;
}

// Materials keep alpha from 0 (clear) to 1 (opaque); faces are drawn with it as a byte.
static uint32_t s_AlphaByte(const Y3DMATERIAL *m)
{
    // The result also decides the pass: 0.999 rounds to 255 and counts as opaque, while 0.99 gives
    // 252 and makes the face translucent.
    return s_Byte(m->alpha * 255.0f);
}

static void s_Project(const Y3DCAMERA *cam, const float *c, float *x, float *y, float *z, float *rhw)
{
    // Perspective divide, then viewport mapping, with y negated because screen y grows downwards.
    // With w = 2, x = y = 1, half sizes 320 and 240 and the centre at (320, 240), the point lands
    // on (480, 120). w must not be 0.
    float inv = 1.0f / c[3];
    *x = c[0] * inv * cam->halfWidth + cam->centerX;
    *y = cam->centerY - c[1] * inv * cam->halfHeight;
    *z = c[2] * inv * cam->depthScale + cam->depthOffset;
    *rhw = inv;
}

// Transforms, rejects, clips and projects one triangle, then draws it by one of three routes: two
// textures at once, plain with an optional light-map pass, or alpha-tested. A stamp stands for one
// matrix, so calls sharing a stamp must pass the same vp.
void Y3D_WorldDrawFace(Y3DWORLDFACE *face, Y3DCAMERA *camera, const float *vp, uint32_t stamp)
{
    if (!face || !camera || !vp || !face->material)
        return;
    const Y3DMATERIAL *mat = face->material;
    uint32_t alpha = s_AlphaByte(mat);
    uint32_t andCode = Y3D_CLIP_ALL, orCode = 0;
    for (Y3DWORLDVERTEX *v : face->v) {
        // Faces share vertices; the stamp lets the first face that meets one in a frame transform
        // it and the others reuse the clip coordinates and outcode.
        if (v->stamp != stamp) {
            ygMatrixTransformPoint(vp, v->pos, v->clip);
            v->outcode = Y3D_ClipOutcode(v->clip);
            v->stamp = stamp;
            Y3D_FrameStats.vertsTransformed++;
        }
        andCode &= v->outcode;
        orCode |= v->outcode;
    }
    // A bit left in andCode means all three vertices lie outside the same clip plane, so nothing
    // can be visible.
    if (andCode)
        return;
    // Sphere-style reflection: the eye ray e is mirrored about the vertex normal, r = e - 2(e.n)n,
    // and the x and y of the unit r are mapped from -1..1 to 0..1. It depends on the camera
    // position, so it is redone for each draw and overwrites the face's stored uv.
    if (mat->flags & Y3D_MAT_ENVMAP) {
        for (int k = 0; k < 3; k++) {
            const float *p = face->v[k]->pos, *n = &face->normals[3 * k];
            float e[3] = {p[0] - camera->position[0], p[1] - camera->position[1], p[2] - camera->position[2]};
            Y3D_Vec3Normalize(e);
            float en = e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
            const float r[3] = {e[0] - 2 * en * n[0], e[1] - 2 * en * n[1], e[2] - 2 * en * n[2]};
            float m = 0.5f * Y3D_FastInvSqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            face->uv[2 * k] = r[0] * m + 0.5f;
            face->uv[2 * k + 1] = r[1] * m + 0.5f;
        }
    }
    Y3D_ClipWorkReset();
    Y3DCLIPWORK &w = Y3D_ClipWork;
    // The workspace takes pointers into the face and its vertices, not copies, and is shared by
    // the whole program, so one polygon must be finished before the next is set up.
    for (int k = 0; k < 3; k++) {
        w.pos.a[k] = face->v[k]->clip;
        w.tex.a[k] = &face->uv[2 * k];
        w.tex2.a[k] = &face->lmuv[2 * k];
        w.diffuse.a[k] = &face->colour[3 * k];
    }
    int n = 3;
    if (orCode) {
        Y3D_FrameStats.polysClipped++;
        // Clipping can add vertices or leave fewer than three, which is no polygon. With orCode 0
        // this is skipped and n stays 3.
        if ((n = Y3D_ClipPolygonWorld(3)) < 3)
            return;
    }
    Y3D_FrameStats.trisSubmitted++;
    const DrawState &st = s_State;
    // Light maps go on opaque faces only; a translucent one keeps its vertex colours and alpha.
    bool mapped = face->lightMap && alpha == 255;
    const float ou = mat->offset[0], ov = mat->offset[1];

    // White diffuse leaves the shade to the light map. The material offset moves the base texture
    // alone, so the lighting stays in place when the texture shifts.
    if (!(mat->flags & Y3D_MAT_ALPHATEST) && st.lightMode == 2 && mapped) {
        Y3DTLVERTEX2 v[Y3D_CLIP_MAXVERTS];
        for (int i = 0; i < n; i++) {
            s_Project(camera, w.pos.in[i], &v[i].x, &v[i].y, &v[i].z, &v[i].rhw);
            v[i].diffuse = 0xFFFFFFFFu;
            v[i].specular = 0xFF000000u;
            v[i].tu = w.tex.in[i][0] + ou;
            v[i].tv = w.tex.in[i][1] + ov;
            v[i].tu2 = w.tex2.in[i][0];
            v[i].tv2 = w.tex2.in[i][1];
        }
        // The polygon is added to the span buffer in both modes, but only cull mode acts on the
        // answer that nothing of it was visible.
        if (st.spanMode && !Y3D_SpanBufferAddPolygon2(st.spans, n, v) && st.spanMode == Y3D_WSPAN_CULL)
            return;
        Y3D_DrawPolygon2(mat->texture, face->lightMap, v, n);
        return;
    }

    Y3DTLVERTEX v[Y3D_CLIP_MAXVERTS];
    bool alphaTest = (mat->flags & Y3D_MAT_ALPHATEST) != 0;
    // Vertex colours are dropped for a light-mapped face, as its light comes from the map. Without
    // one, they and the material alpha make up the diffuse colour.
    bool white = !alphaTest && st.lightMode && mapped;
    for (int i = 0; i < n; i++) {
        s_Project(camera, w.pos.in[i], &v[i].x, &v[i].y, &v[i].z, &v[i].rhw);
        const float *c = w.diffuse.in[i];
        v[i].diffuse = white ? 0xFFFFFFFFu : alpha << 24 | s_Byte(c[0]) << 16 | s_Byte(c[1]) << 8 | s_Byte(c[2]);
        v[i].specular = 0xFF000000u;
        v[i].tu = w.tex.in[i][0] + ou;
        v[i].tv = w.tex.in[i][1] + ov;
    }
    if (!alphaTest) {
        // Translucent faces stay out of the span buffer, since they would wrongly hide what lies
        // behind them.
        if (st.spanMode && alpha == 255 && !Y3D_SpanBufferAddPolygon(st.spans, n, v) && st.spanMode == Y3D_WSPAN_CULL)
            return;
        Y3D_DrawPolygon(mat->texture, v, n);
        // The second pass multiplies the light map over the pixels just drawn, reusing the same
        // positions. Its depths equal those already stored, so it relies on the less-or-equal
        // depth test Y3D_WorldDraw sets for this mode.
        if (st.lightMode == 1 && mapped) {
            for (int i = 0; i < n; i++) {
                v[i].diffuse = 0xFFFFFFFFu;
                v[i].tu = w.tex2.in[i][0];
                v[i].tv = w.tex2.in[i][1];
            }
            Y3D_SetBlendMultiply();
            Y3D_DrawPolygon(face->lightMap, v, n);
            Y3D_SetBlendOpaque();
        }
        return;
    }
    // An alpha-tested face has holes, so it is tested against the spans but not added to them.
    if (st.spanMode == Y3D_WSPAN_CULL && !Y3D_SpanBufferTestPolygon(st.spans, n, v))
        return;
    // This face draws a single texture, so the two-texture combine is replaced before the draw.
    if (st.lightMode == 2)
        Y3D_SetColorModulate();
    Y3D_SetAlphaTest(1);
    Y3D_SetAlphaFuncGreater();
    Y3D_SetBlendReplace();
    Y3D_DrawPolygon(mat->texture, v, n);
    Y3D_SetAlphaTest(0);
    Y3D_SetAlphaFuncAlways();
    // In the translucent pass the faces after this one still blend.
    if (st.blending)
        Y3D_SetBlendAlpha();
    else
        Y3D_SetBlendOpaque();
    if (st.lightMode == 2)
        Y3D_SetLightMapModulate();
}

void Y3D_WorldDrawSprite(Y3DWORLDSPRITE *s, Y3DCAMERA *camera)
{
    if (!s || !camera || (s->head.flags & Y3D_WMEMBER_HIDDEN))
        return;
    // The offset is at right angles to the camera's heading in the ground plane, so the sprite
    // turns about its vertical axis towards the camera but does not tilt with pitch.
    float ox = camera->headingSin * s->halfWidth, oy = -camera->headingCos * s->halfWidth;
    float zb = s->base, zt = s->base + s->height;
    const float corner[4][3] = {{s->centre[0] - ox, s->centre[1] - oy, zb},
                                {s->centre[0] + ox, s->centre[1] + oy, zb},
                                {s->centre[0] + ox, s->centre[1] + oy, zt},
                                {s->centre[0] - ox, s->centre[1] - oy, zt}};
    float ulow = 0, uhigh = 1, vlow = 0, vhigh = 1;
    // Insets the coordinates by half a texel so that filtering does not pull in the opposite edge:
    // a width of 64 gives 0.0078125 to 0.9921875.
    if (s->texture && s->texture->width && s->texture->height) {
        ulow = 0.5f / (float)s->texture->width;
        uhigh = 1 - ulow;
        vlow = 0.5f / (float)s->texture->height;
        vhigh = 1 - vlow;
    }
    float uv[4][2] = {{ulow, vhigh}, {uhigh, vhigh}, {uhigh, vlow}, {ulow, vlow}};
    float clip[4][4];
    uint32_t andCode = Y3D_CLIP_ALL, orCode = 0;
    Y3D_ClipWorkReset();
    Y3DCLIPWORK &w = Y3D_ClipWork;
    for (int i = 0; i < 4; i++) {
        ygMatrixTransformPoint(camera->viewProj, corner[i], clip[i]);
        uint32_t o = Y3D_ClipOutcode(clip[i]);
        andCode &= o;
        orCode |= o;
        w.pos.a[i] = clip[i];
        w.tex.a[i] = uv[i];
    }
    if (andCode)
        return;
    int n = 4;
    if (orCode) {
        Y3D_FrameStats.polysClipped++;
        if ((n = Y3D_ClipPolygonSprite(4)) < 3)
            return;
    }
    Y3DTLVERTEX v[Y3D_CLIP_MAXVERTS];
    for (int i = 0; i < n; i++) {
        s_Project(camera, w.pos.in[i], &v[i].x, &v[i].y, &v[i].z, &v[i].rhw);
        v[i].diffuse = s->colour;
        v[i].specular = 0xFF000000u;
        v[i].tu = w.tex.in[i][0];
        v[i].tv = w.tex.in[i][1];
    }
    Y3D_DrawPolygon(s->texture, v, n);
}

static bool s_InFrustum(const Y3DWORLDNODE *node)
{
    // Compares against the box around the frustum, not its planes, so some nodes outside the view
    // pass; their faces are rejected later by outcode.
    for (int k = 0; k < 3; k++)
        if (s_State.max[k] < node->boxMin[k] || s_State.min[k] > node->boxMax[k])
            return false;
    return true;
}

static bool s_IsAxis(int kind)
{
    return kind == Y3D_WNODE_X || kind == Y3D_WNODE_Y || kind == Y3D_WNODE_Z;
}

// Recurses into the camera's side of each split and loops on to the far side, which gives
// front-to-back order and saves stack on the far branch. A node's box must cover its whole
// subtree, because failing the test drops everything below it.
void Y3D_WorldDrawTree(Y3DWORLDNODE *node, Y3DCAMERA *camera)
{
    DrawState &st = s_State;
    while (node && camera && s_InFrustum(node)) {
        for (Y3DWORLDMEMBER *m = node->link.next; m; m = m->link.next) {
            Y3DWORLDMEMBER **head = m->link.kind == Y3D_WMEMBER_SPRITE ? &st.sprites : &st.instances;
            // Pushing at the head reverses the walk, so the lists later run from the farthest
            // nodes to the nearest.
            m->list = *head;
            *head = m;
        }
        if (s_IsAxis(node->link.kind)) {
            // Kinds -1, -2 and -3 become axis 0, 1 and 2.
            int ax = -node->link.kind - 1;
            bool belowFirst = camera->position[ax] <= node->split;
            Y3D_WorldDrawTree(belowFirst ? node->below : node->above, camera);
            node = belowFirst ? node->above : node->below;
            continue;
        }
        Y3DWORLDFACE *face = node->face;
        if (!face)
            return;
        const float *n = face->normal, *p = camera->position;
        // The camera is behind or on the face's plane: the face is not drawn, and the below side
        // is the nearer one.
        if (n[0] * p[0] + n[1] * p[1] + n[2] * p[2] <= face->facing) {
            Y3D_WorldDrawTree(node->below, camera);
            node = node->above;
            continue;
        }
        Y3D_WorldDrawTree(node->above, camera);
        if (face->material) {
            // Opaque faces are drawn between the near and far sides; the others wait, in
            // front-to-back order, for the blended pass.
            if (s_AlphaByte(face->material) == 255)
                Y3D_WorldDrawFace(face, camera, st.viewProj, st.stamp);
            else
                Y3D_ListAppend(st.deferred, nullptr, 0, face);
        }
        node = node->below;
    }
}

// Stops at the first axis node on each branch, so faces under one are not reached. Culling and the
// vertex stamp come from s_State, as the last Y3D_WorldDraw left them.
void Y3D_WorldDrawTreeFaces(Y3DWORLDNODE *node, Y3DCAMERA *camera)
{
    if (!node || !camera || !s_InFrustum(node) || s_IsAxis(node->link.kind) || !node->face)
        return;
    Y3DWORLDFACE *face = node->face;
    const float *n = face->normal, *p = camera->position;
    if (n[0] * p[0] + n[1] * p[1] + n[2] * p[2] <= face->facing) {
        Y3D_WorldDrawTreeFaces(node->below, camera);
        Y3D_WorldDrawTreeFaces(node->above, camera);
        return;
    }
    Y3D_WorldDrawTreeFaces(node->above, camera);
    Y3D_WorldDrawFace(face, camera, camera->viewProj, s_State.stamp);
    Y3D_WorldDrawTreeFaces(node->below, camera);
}

void Y3D_WorldDraw(Y3DWORLD *world, Y3DCAMERA *camera, int lightMaps, int spanMode, int outset)
{
    if (!world || !camera)
        return;
    DrawState &st = s_State;
    st.instances = st.sprites = nullptr;
    st.deferred = Y3D_ListCreate();
    // Raising the frame first makes the stamps of earlier draws stale, so vertices are transformed
    // again with this camera.
    st.stamp = ++world->frame;
    st.spanMode = spanMode;
    st.spans = world->spans;
    st.viewProj = camera->viewProj;
    st.lightMode = !lightMaps ? 0 : Y3D_DeviceMaxTextures() > 1 ? 2 : 1;
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) {
            // The first corner seeds both bounds, replacing those of the previous draw.
            float c = camera->worldCorners[i][k];
            if (i == 0 || c < st.min[k])
                st.min[k] = c;
            if (i == 0 || c > st.max[k])
                st.max[k] = c;
        }
    // Two-pass light maps redraw at equal depth, which a strict less test would reject.
    if (st.lightMode == 1)
        Y3D_SetZFuncLessEqual();
    else
        Y3D_SetZFuncLess();
    int width = 0, height = 0;
    Y3D_GetContextSize(&width, &height);
    Y3D_SpanBufferReset(st.spans, width, height);
    Y3D_SetPolygonExpand(outset, 0.5f);
    Y3D_SetAlphaFromTexture();

    if (st.lightMode == 2)
        Y3D_SetLightMapModulate();
    Y3D_WorldDrawTree(world->nodes, camera);
    if (st.lightMode == 2)
        Y3D_SetColorModulate();

    // The outset is for level faces only; objects and sprites are drawn at their true size.
    Y3D_SetPolygonExpand(0, 0.5f);
    Y3D_ObjectSetColor(world->colour[0], world->colour[1], world->colour[2]);
    for (Y3DWORLDMEMBER *m = st.instances; m; m = m->list) {
        Y3DWORLDINSTANCE *in = (Y3DWORLDINSTANCE *)m;
        if (!(m->flags & Y3D_WMEMBER_HIDDEN))
            Y3D_ObjectDraw(in->object, camera, in->matrix, in->inverse);
    }

    uint32_t savedAlphaTest = Y3D_GetAlphaTest();
    Y3D_SetAlphaTest(1);
    Y3D_SetAlphaFuncGreater();
    Y3D_SetBlendReplace();
    for (Y3DWORLDMEMBER *m = st.sprites; m; m = m->list)
        Y3D_WorldDrawSprite((Y3DWORLDSPRITE *)m, camera);

    // Translucent faces carry their material alpha in the diffuse colour, so alpha must come from
    // there and not from the texture.
    Y3D_SetAlphaFromDiffuse();
    Y3D_SetAlphaTest((int)savedAlphaTest);
    Y3D_SetAlphaFuncAlways();
    Y3D_SetBlendAlpha();
    // Tells Y3D_WorldDrawFace to go back to blending after an alpha-tested face in this pass.
    st.blending = true;
    if (st.deferred) {
        // The list was filled front to back, so reading it from its end draws back to front, as
        // blending needs.
        for (Y3DLISTNODE *ln = st.deferred->last; ln; ln = ln->prev)
            Y3D_WorldDrawFace((Y3DWORLDFACE *)ln->data, camera, camera->viewProj, st.stamp);
        Y3D_ListFree(st.deferred);
        st.deferred = nullptr;
    }
    st.blending = false;
    Y3D_SetBlendOpaque();
    Y3D_SetAlphaFromTexture();
    Y3D_SetZFuncLessEqual();
}
