// Model render side: the model light, face and node drawing, the deferred model face lists and
// the sprites.
#include "engine/y3dmodelrender.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/y3dclip.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "runtime/y3dpool.h"

namespace {

// One clipped and projected face waiting for the flush. Entries come from s_pool and are given up
// all together by its reset, never one by one. The texture is held by pointer, so it must stay
// valid until the flush has drawn it.
typedef struct s_Deferred {
    struct s_Deferred *next;
    int count;
    Y3DTEXTURE *texture;
    Y3DTLVERTEX v[Y3D_MODEL_DEFERRED_MAXVERTS];
} s_Deferred_t;

enum { STAGE_COLOR = 0, STAGE_LIGHTMAP = 1 };

int s_alphaBlend = 1;
// Kept as given, not normalised; the lit draw normalises it after turning it into node space. It
// points towards the light, since a positive dot product with a normal means lit.
float s_lightDir[3] = {1.0f, 1.0f, 1.0f};
// Held on the 0..255 scale, so a material factor of 0..1 times this is already a corner colour.
float s_lightColour[3] = {255.0f, 255.0f, 255.0f};
int s_overlay = 1;
// Remembers the last stage setup made here so repeated faces skip the switch. It holds only as
// long as the light-map setup is entered and left through the two helpers below.
int s_stageMode = STAGE_COLOR;
Y3DPOOL *s_pool;
// List heads. New faces are pushed at the front, so a list runs from the last face drawn to the
// first.
s_Deferred_t *s_alphaTested, *s_translucent, *s_additive;
// Corner colours (0..255) of the face about to be drawn, read by the clipper through pointers.
float s_diffuse[3][3], s_specular[3][3];

}  // namespace

// Stores 0 or 1 but hands back the argument unchanged: 5 is stored as 1 and returned as 5.
int Y3D_ModelSetAlphaBlend(int on)
{
    s_alphaBlend = on != 0;
    return on;
}

int Y3D_ModelGetAlphaBlend(void)
{
    return s_alphaBlend;
}

void Y3D_ModelSetLightDirection(float x, float y, float z)
{
    s_lightDir[0] = x;
    s_lightDir[1] = y;
    s_lightDir[2] = z;
}

void Y3D_ModelGetLightDirection(float *x, float *y, float *z)
{
    if (x)
        *x = s_lightDir[0];
    if (y)
        *y = s_lightDir[1];
    if (z)
        *z = s_lightDir[2];
}

void Y3D_ModelSetLightColor(int r, int g, int b)
{
    const int c[3] = {r, g, b};
    for (int k = 0; k < 3; k++)
        s_lightColour[k] = (float)(c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k]);
}

void Y3D_ModelGetLightColor(int *r, int *g, int *b)
{
    if (r)
        *r = (int)s_lightColour[0];
    if (g)
        *g = (int)s_lightColour[1];
    if (b)
        *b = (int)s_lightColour[2];
}

void Y3D_ModelSetOverlay(int on)
{
    s_overlay = on != 0;
}

int Y3D_ModelGetOverlay(void)
{
    return s_overlay;
}

static void s_StageColor(void)
{
    if (s_stageMode != STAGE_COLOR) {
        Y3D_SetColorModulate();
        s_stageMode = STAGE_COLOR;
    }
}

static void s_StageLightMap(void)
{
    if (s_stageMode != STAGE_LIGHTMAP) {
        Y3D_SetLightMapModulate();
        s_stageMode = STAGE_LIGHTMAP;
    }
}

void Y3D_ModelRestoreColorModulate(void)
{
    s_StageColor();
}

// Deferred lists.

static bool s_EnsurePool(void)
{
    // After a failed creation s_pool stays null, so the next call tries again.
    if (!s_pool)
        s_pool = Y3D_PoolCreate(128, sizeof(s_Deferred_t));
    return s_pool != nullptr;
}

// The lists link entries inside the pool, so the pool reset and the clearing of the heads belong
// together: a head left standing would lead into entries that are being handed out again.
void Y3D_ModelDrawListReset(void)
{
    if (s_EnsurePool())
        Y3D_PoolReset(s_pool);
    s_alphaTested = s_translucent = s_additive = nullptr;
}

static int s_ListLength(const s_Deferred_t *p)
{
    int n = 0;
    for (; p; p = p->next)
        n++;
    return n;
}

void Y3D_ModelDrawListCounts(int *alphaTested, int *translucent, int *additive)
{
    if (alphaTested)
        *alphaTested = s_ListLength(s_alphaTested);
    if (translucent)
        *translucent = s_ListLength(s_translucent);
    if (additive)
        *additive = s_ListLength(s_additive);
}

static void s_DrawList(const s_Deferred_t *p)
{
    for (; p; p = p->next)
        Y3D_DrawPolygon(p->texture, p->v, p->count);
}

// Draws the alpha-tested faces first, while depth writes are still on, then the translucent and
// last the additive ones. The lists are not emptied, so a second flush without a reset draws the
// same faces again. With all three empty no render state is touched.
void Y3D_ModelDrawListFlush(void)
{
    bool alphaTested = s_alphaTested != nullptr;
    bool translucent = s_translucent != nullptr;
    bool additive = s_additive != nullptr;
    if (alphaTested) {
        Y3D_SetAlphaFromTexture();
        Y3D_SetAlphaTest(1);
        Y3D_SetAlphaFuncGreater();
        Y3D_SetBlendReplace();
        s_DrawList(s_alphaTested);
        Y3D_SetAlphaFuncAlways();
        Y3D_SetAlphaTest(0);
    }
    if (translucent) {
        // Translucent faces take their alpha from the material (the vertex alpha) as well as the
        // texture, also after alpha-tested faces switched the alpha to the texture alone.
        Y3D_SetAlphaModulate();
        // The list is not sorted by depth; without depth writes a near translucent face cannot
        // hide a farther one drawn after it.
        Y3D_SetZWrite(0);
        // With the switch off the faces are still drawn, in whatever blend mode is already set.
        if (s_alphaBlend)
            Y3D_SetBlendAlpha();
        s_DrawList(s_translucent);
    }
    if (additive) {
        Y3D_SetAlphaFromDiffuse();
        // The translucent pass, when it ran, has already turned depth writes off.
        if (!translucent)
            Y3D_SetZWrite(0);
        Y3D_SetBlendAdd();
        s_DrawList(s_additive);
    }
    if (alphaTested || translucent || additive) {
        Y3D_SetBlendOpaque();
        if (additive)
            Y3D_SetAlphaFromTexture();
        if (translucent || additive)
            Y3D_SetZWrite(1);
    }
}

// Face drawing.

// Transforms the face's corners not yet transformed in this draw; the AND and OR of their codes.
static void s_TransformCorners(Y3DGEOMFACE *face, const float *clip, uint32_t stamp, uint32_t *andCode,
                               uint32_t *orCode)
{
    *andCode = Y3D_CLIP_ALL;
    *orCode = 0;
    // Faces share corners, so a vertex already carrying this stamp keeps its view position and
    // code. A nonzero AND means all three corners lie outside one same plane; a zero OR means none
    // is outside. Codes 1, 1 and 3 give AND 1, rejected; codes 0, 1 and 3 give AND 0 and OR 3, to
    // be clipped.
    for (int k = 0; k < 3; k++) {
        Y3DGEOMVERTEX *v = face->corner[k];
        if (v->stamp != stamp) {
            v->stamp = stamp;
            ygMatrixTransformPoint(clip, v->pos, v->view);
            v->clip = Y3D_ClipOutcode(v->view);
            Y3D_FrameStats.vertsTransformed++;
        }
        *andCode &= v->clip;
        *orCode |= v->clip;
    }
}

// Perspective divide and viewport mapping; p[3] must not be zero, so points come here only after
// clipping or when found inside. Screen y grows downwards, hence the subtraction. With p[0] = 1,
// p[3] = 2 and halfWidth and centerX both 320, x is 480.
static void s_Project(const Y3DCAMERA *c, const float *p, float *x, float *y, float *z, float *rhw)
{
    *rhw = 1.0f / p[3];
    *x = p[0] * c->halfWidth * *rhw + c->centerX;
    *y = c->centerY - p[1] * c->halfHeight * *rhw;
    *z = p[2] * c->depthScale * *rhw + c->depthOffset;
}

// Rounds to the nearest integer, then clamps: 254.6 gives 255, 300 gives 255, -3 gives 0.
static uint32_t s_Byte(float v)
{
    long r = lroundf(v);
    return (uint32_t)(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Packs alpha, red, green, blue from the top byte down. Only the colour channels are clamped; the
// alpha must already be 0..255.
static uint32_t s_Colour(uint32_t a, const float *rgb)
{
    return a << 24 | s_Byte(rgb[0]) << 16 | s_Byte(rgb[1]) << 8 | s_Byte(rgb[2]);
}

// Reflection coordinates of the three corners in view space.
static void s_Reflect(const Y3DGEOMFACE *face, const float *env, float *uv)
{
    // The eye is the origin of view space, so the negated corner position points at the viewer.
    // That direction is mirrored about the normal, which is not renormalised here: env must rotate
    // without scaling.
    for (int k = 0; k < 3; k++) {
        float n[3], p[4];
        ygMatrixRotateVector(env, face->normals + 3 * k, n);
        ygMatrixTransformPoint(env, face->corner[k]->pos, p);
        float i[3] = {-p[0], -p[1], -p[2]};
        Y3D_Vec3Normalize(i);
        float d = i[0] * n[0] + i[1] * n[1] + i[2] * n[2];
        float r[3] = {2 * d * n[0] - i[0], 2 * d * n[1] - i[1], 2 * d * n[2] - i[2]};
        // A reflection component of -1..1 becomes 0.1..0.9 in u and -0.1..-0.9 in v, so v relies
        // on the texture repeating.
        uv[2 * k] = 0.4f * r[0] + 0.5f;
        uv[2 * k + 1] = -0.4f * r[1] - 0.5f;
    }
}

// Puts the face into the clip workspace and clips it when a corner lies outside; the vertex count
// of the polygon left in the workspace's `in` arrays (0 when too little is left).
static int s_ClipFace(Y3DGEOMFACE *face, uint32_t orCode)
{
    // The workspace takes pointers, not copies: corner positions, coordinates and the scratch
    // colours must stay unchanged until the screen vertices have been built.
    Y3DCLIPWORK &w = Y3D_ClipWork;
    Y3D_ClipWorkReset();
    for (int k = 0; k < 3; k++) {
        w.pos.in[k] = face->corner[k]->view;
        w.tex.in[k] = face->uv + 2 * k;
        w.tex2.in[k] = face->uv2 + 2 * k;
        w.diffuse.in[k] = s_diffuse[k];
        w.specular.in[k] = s_specular[k];
    }
    if (orCode == 0)
        return 3;
    Y3D_FrameStats.polysClipped++;
    int n = Y3D_ClipPolygonModel(3);
    // Fewer than three vertices is reported as 0, so callers need only that one test.
    return n >= 3 ? n : 0;
}

// The material's offset is added after clipping, to the output vertex only; the face's stored
// coordinates do not move.
static void s_ScreenVertex(const Y3DCAMERA *c, int i, uint32_t alpha, const Y3DMATERIAL *m, Y3DTLVERTEX *v)
{
    const Y3DCLIPWORK &w = Y3D_ClipWork;
    s_Project(c, w.pos.in[i], &v->x, &v->y, &v->z, &v->rhw);
    v->diffuse = s_Colour(alpha, w.diffuse.in[i]);
    v->specular = s_Colour(255, w.specular.in[i]);
    v->tu = w.tex.in[i][0] + m->offset[0];
    v->tv = w.tex.in[i][1] + m->offset[1];
}

// Draws one face by the first case that fits: wire edges, gloss with two textures, opaque at once,
// or deferred to a list. Lit or flat corner colours must be in s_diffuse and s_specular before the
// call. The accepted count goes up even for a face without a material.
void Y3D_ModelDrawFace(Y3DGEOMFACE *face, Y3DCAMERA *camera, const float *clip, const float *env, uint32_t stamp)
{
    if (!face || !camera || !clip)
        return;
    Y3D_FrameStats.polysAccepted++;
    Y3DMATERIAL *m = face->material;
    if (!m)
        return;
    uint32_t andCode, orCode;
    if (m->flags & Y3D_MAT_WIRE) {
        // Only a wire face wholly in view is drawn, as its three edges.
        s_TransformCorners(face, clip, stamp, &andCode, &orCode);
        if (andCode != 0 || orCode != 0)
            return;
        Y3DTLVERTEX c[3];
        for (int k = 0; k < 3; k++) {
            s_Project(camera, face->corner[k]->view, &c[k].x, &c[k].y, &c[k].z, &c[k].rhw);
            c[k].diffuse = c[k].specular = 0xFF000000u;
            c[k].tu = c[k].tv = 0;
        }
        // Each pair of entries is one edge, closing the triangle back to its first corner.
        const Y3DTLVERTEX lines[6] = {c[0], c[1], c[1], c[2], c[2], c[0]};
        Y3D_DrawLines(nullptr, lines, 6);
        return;
    }
    uint32_t a = 255;
    // An alpha of 0.5 gives 127.5, rounded to 128. Without the flag the face stays at 255.
    if (m->flags & Y3D_MAT_ALPHA)
        a = (uint32_t)lroundf(m->alpha * 255.0f) & 0xFF;
    s_TransformCorners(face, clip, stamp, &andCode, &orCode);
    if (andCode != 0)
        return;
    // Overwrites the face's own texture coordinates, so they hold the reflection of the latest
    // draw from here on.
    if ((m->flags & Y3D_MAT_ENVMAP) && env)
        s_Reflect(face, env, face->uv);
    // The reflection goes into the second coordinate set and leaves the first for the base
    // texture. This case returns before the deferral below, so a gloss face is drawn at once even
    // if it also has an alpha or glass flag.
    if (m->flags & Y3D_MAT_GLOSS) {
        if (env)
            s_Reflect(face, env, face->uv2);
        int n = s_ClipFace(face, orCode);
        if (n == 0)
            return;
        Y3DTLVERTEX2 v[Y3D_CLIP_MAXVERTS];
        for (int i = 0; i < n; i++) {
            Y3DTLVERTEX t;
            s_ScreenVertex(camera, i, a, m, &t);
            v[i] = Y3DTLVERTEX2{t.x, t.y, t.z, t.rhw, t.diffuse, t.specular, t.tu, t.tv,
                                Y3D_ClipWork.tex2.in[i][0], Y3D_ClipWork.tex2.in[i][1]};
        }
        // The light-map setup stays on afterwards; the next opaque face or
        // Y3D_ModelRestoreColorModulate switches it back.
        s_StageLightMap();
        Y3D_DrawPolygon2(m->texture, m->texture2, v, n);
        Y3D_FrameStats.polysEmitted++;
        return;
    }
    int n = s_ClipFace(face, orCode);
    if (n == 0)
        return;
    if (!(m->flags & (Y3D_MAT_ALPHA | Y3D_MAT_ALPHATEST | Y3D_MAT_GLASS))) {
        Y3DTLVERTEX v[Y3D_CLIP_MAXVERTS];
        for (int i = 0; i < n; i++)
            s_ScreenVertex(camera, i, a, m, &v[i]);
        s_StageColor();
        Y3D_DrawPolygon(m->texture, v, n);
        // Redraws the same screen polygon with the overlay texture; where the alpha test fails,
        // the base drawn just before remains.
        if (s_overlay && face->overlay) {
            // The overlay lies on the face's own coordinates, without the material's slide.
            for (int i = 0; i < n; i++) {
                v[i].tu = Y3D_ClipWork.tex.in[i][0];
                v[i].tv = Y3D_ClipWork.tex.in[i][1];
            }
            // Every state set here is put back after the draw, because the next opaque face sets
            // only its texture stage and would inherit the rest.
            Y3D_SetTextureClamp(0);
            Y3D_SetBlendReplace();
            Y3D_SetAlphaTest(1);
            Y3D_SetAlphaFuncGreater();
            Y3D_DrawPolygon(face->overlay, v, n);
            Y3D_SetAlphaTest(0);
            Y3D_SetAlphaFuncAlways();
            Y3D_SetBlendOpaque();
            Y3D_SetTextureWrap(0);
        }
        Y3D_FrameStats.polysEmitted++;
        return;
    }
    // Covers a draw without an earlier list reset. If no pool or no entry can be had, the face is
    // dropped.
    if (!s_EnsurePool())
        return;
    s_Deferred_t *p = (s_Deferred_t *)Y3D_PoolAlloc(s_pool);
    if (!p)
        return;
    p->texture = m->texture;
    p->count = n < Y3D_MODEL_DEFERRED_MAXVERTS ? n : Y3D_MODEL_DEFERRED_MAXVERTS;
    // Projected now rather than at the flush, because the next face reuses the clip workspace.
    for (int i = 0; i < p->count; i++)
        s_ScreenVertex(camera, i, a, m, &p->v[i]);
    // Glass wins over alpha test, and alpha test over plain alpha: a material with all three flags
    // lands on the additive list.
    s_Deferred_t **list = (m->flags & Y3D_MAT_GLASS)       ? &s_additive
                          : (m->flags & Y3D_MAT_ALPHATEST) ? &s_alphaTested
                                                           : &s_translucent;
    p->next = *list;
    *list = p;
}

// Node drawing.

// Counts the call and tests the node's sphere, placed by the node matrix, against the camera's
// depth range and side planes; on a pass counts it and starts a new draw stamp.
static bool s_NodeVisible(Y3DGEOMNODE *node, const Y3DCAMERA *camera, const float *nodeMatrix)
{
    // A node without faces is turned away before it is counted as a draw.
    if (!node || !camera || !nodeMatrix || node->faceCount == 0)
        return false;
    Y3D_FrameStats.objectDraws++;
    float c[4];
    ygMatrixTransformPoint(nodeMatrix, node->centre, c);
    const float *farPlane = camera->planes[Y3D_PLANE_FAR];
    float depth = farPlane[0] * c[0] + farPlane[1] * c[1] + farPlane[2] * c[2] + camera->planes[Y3D_PLANE_EYE][4];
    // The whole sphere must be beyond a limit to be rejected. With nearDist 1 and radius 2, a
    // centre at depth -0.5 reaches 1.5 and passes.
    if (depth + node->radius < camera->nearDist || depth - node->radius > camera->farDist)
        return false;
    // The side planes face outwards, so a positive distance is outside. With radius 2, a centre 3
    // outside is rejected and one 1.5 outside is kept. The loop needs the plane indices from left
    // to top to be consecutive.
    for (int p = Y3D_PLANE_LEFT; p <= Y3D_PLANE_TOP; p++) {
        const float *pl = camera->planes[p];
        if (pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3] > node->radius)
            return false;
    }
    Y3D_FrameStats.objectsPassed++;
    // Makes the corners' old stamps stale, so each is transformed afresh with this draw's matrix.
    node->stamp++;
    return true;
}

// Compares the eye with the face's plane in node space. For normal (0, 0, 1) and facing 2, an eye
// at z = 5 sees the face; at z = 1 it shows only if two-sided.
static bool s_FaceShown(const Y3DGEOMFACE *face, const float *eye)
{
    if (!face->material)
        return false;
    float e = eye[0] * face->normal[0] + eye[1] * face->normal[1] + eye[2] * face->normal[2];
    return e > face->facing || (face->material->flags & Y3D_MAT_TWOSIDED);
}

// Brings the light and view directions into node space once, so the stored normals need no
// transforming. Each shown face then gets its corner colours in the shared scratch and is drawn
// before the next face overwrites them.
void Y3D_ModelDrawNodeLit(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *nodeMatrix, const float *clip,
                          const float *light, const float *eye, const float *env)
{
    if (!clip || !light || !eye || !s_NodeVisible(node, camera, nodeMatrix))
        return;
    float l[3], v[3];
    ygMatrixRotateVector(light, s_lightDir, l);
    Y3D_Vec3Normalize(l);
    // One direction towards the viewer serves the whole node: the negated camera forward, not a
    // direction per corner.
    ygMatrixRotateVector(light, camera->forward, v);
    Y3D_Vec3Normalize(v);
    for (float &x : v)
        x = -x;
    for (uint32_t f = 0; f < node->faceCount; f++) {
        Y3DGEOMFACE *face = &node->faces[f];
        if (!s_FaceShown(face, eye))
            continue;
        const Y3DMATERIAL *m = face->material;
        float D[3], S[3], E[3];
        for (int k = 0; k < 3; k++) {
            D[k] = m->diffuse[k] * s_lightColour[k];
            S[k] = m->specular[k] * s_lightColour[k];
            E[k] = m->selfIllum[k] * s_lightColour[k];
        }
        float shine = m->shineScale > 0 ? m->shine : 0.0f;
        // Corners that leave the loop early write no highlight, so without this they would show
        // the previous face's.
        std::memset(s_specular, 0, sizeof s_specular);
        for (int k = 0; k < 3; k++) {
            const float *n = face->normals + 3 * k;
            float t = l[0] * n[0] + l[1] * n[1] + l[2] * n[2];
            // Self-illumination is the floor: a corner turned away from the light keeps just this.
            std::memcpy(s_diffuse[k], E, sizeof E);
            if (t < -0.1f)
                continue;
            // A soft terminator: from 0 at -0.1 up to 0.2 at 0.2, then the plain angle term.
            if (t < 0.2f)
                t = (t + 0.1f) * 0.2f / 0.3f;
            // The ramp turns t = 0 into about 0.067, so a corner edge-on to the light is still
            // slightly lit; only the ramp's very start ends here.
            if (t <= 0)
                continue;
            for (int c = 0; c < 3; c++) {
                // For example t = 0.5, D = 200 and E = 30 give 130.
                float x = t * D[c] + E[c];
                s_diffuse[k][c] = x >= 255.0f ? 255.0f : x;
            }
            if (shine > 0) {
                // The light direction mirrored about the normal, using t after the ramp, not the
                // raw cosine.
                float r[3] = {2 * t * n[0] - l[0], 2 * t * n[1] - l[1], 2 * t * n[2] - l[2]};
                float q = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
                if (q > 0) {
                    float den = q + shine - q * shine;
                    float s = den > 0 ? q / den : 0.0f;
                    if (s > 1.0f)
                        s = 1.0f;
                    s *= m->shineScale;
                    for (int c = 0; c < 3; c++)
                        s_specular[k][c] = s * S[c];
                }
            }
        }
        Y3D_ModelDrawFace(face, camera, clip, env, node->stamp);
    }
}

void Y3D_ModelDrawNodeFlat(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *nodeMatrix, const float *clip,
                           const float *eye)
{
    if (!clip || !eye || !s_NodeVisible(node, camera, nodeMatrix))
        return;
    // Unlit: full white, no highlight, whatever an earlier lit draw left in the scratch.
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++) {
            s_diffuse[k][c] = 255.0f;
            s_specular[k][c] = 0.0f;
        }
    for (uint32_t f = 0; f < node->faceCount; f++) {
        Y3DGEOMFACE *face = &node->faces[f];
        // With the identity as env, reflection-mapped faces are worked out in node space, not view
        // space.
        if (s_FaceShown(face, eye))
            Y3D_ModelDrawFace(face, camera, clip, Y3D_IdentityMatrix, node->stamp);
    }
}

// Sprites.

static void s_SpritePlace(Y3DGEOMSPRITE *s, float x, float y, float baseZ)
{
    // The position is the middle of the bottom edge. The box takes halfWidth along both x and y
    // because the quad turns about the vertical axis. The size must be set first, since it is read
    // here.
    s->boxMin[0] = x - s->halfWidth;
    s->boxMin[1] = y - s->halfWidth;
    s->boxMin[2] = baseZ;
    s->boxMax[0] = x + s->halfWidth;
    s->boxMax[1] = y + s->halfWidth;
    s->boxMax[2] = baseZ + s->height;
    s->centre[0] = x;
    s->centre[1] = y;
    s->centre[2] = baseZ + s->height * 0.5f;
}

// The radius is half the quad's diagonal: width 6 and height 8 give halves 3 and 4, radius2 25,
// radius 5. Box and centre are left as they were, so s_SpritePlace has to follow.
static void s_SpriteSize(Y3DGEOMSPRITE *s, float width, float height)
{
    s->halfWidth = width * 0.5f;
    s->height = height;
    float h2 = height * 0.5f;
    s->radius2 = s->halfWidth * s->halfWidth + h2 * h2;
    s->radius = std::sqrt(s->radius2);
}

// The model's list keeps the new sprite; if it cannot be appended it is freed and null is
// returned. The zeroed allocation makes both data values start at 0.
Y3DGEOMSPRITE *Y3D_ModelAddSprite(Y3DGEOM *model, uintptr_t user, uint32_t flags, float x, float y, float baseZ,
                                  float width, float height, Y3DTEXTURE *texture)
{
    if (!model)
        return nullptr;
    Y3DGEOMSPRITE *s = (Y3DGEOMSPRITE *)calloc(1, sizeof *s);
    if (!s)
        return nullptr;
    s->user = user;
    s->flags = flags;
    s->texture = texture;
    s->colour = 0xFFFFFFFFu;
    s_SpriteSize(s, width, height);
    s_SpritePlace(s, x, y, baseZ);
    if (!Y3D_ListAppend(model->sprites, nullptr, 0, s)) {
        free(s);
        return nullptr;
    }
    return s;
}

void Y3D_ModelRemoveSprite(Y3DGEOM *model, Y3DGEOMSPRITE *sprite)
{
    if (!model || !sprite)
        return;
    // A drop in the count is the proof that the sprite was in this model's list.
    int before = model->sprites->count;
    Y3D_ListRemoveData(model->sprites, sprite);
    // Only a sprite of this model is freed.
    if (model->sprites->count < before)
        free(sprite);
}

// The model is only tested for null; whether the sprite belongs to it is not checked.
Y3DGEOMSPRITE *Y3D_SpriteSetPosition(Y3DGEOM *model, Y3DGEOMSPRITE *sprite, float x, float y, float baseZ)
{
    if (!model || !sprite)
        return sprite;
    s_SpritePlace(sprite, x, y, baseZ);
    return sprite;
}

Y3DGEOMSPRITE *Y3D_SpriteSetSize(Y3DGEOM *model, Y3DGEOMSPRITE *sprite, float width, float height)
{
    if (!model || !sprite)
        return sprite;
    s_SpriteSize(sprite, width, height);
    // The middle and base are read back from the old placement, so the sprite keeps its foot and
    // grows or shrinks from there.
    s_SpritePlace(sprite, sprite->centre[0], sprite->centre[1], sprite->boxMin[2]);
    return sprite;
}

Y3DGEOMSPRITE *Y3D_SpriteSetColor(Y3DGEOMSPRITE *sprite, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (sprite)
        sprite->colour = (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
    return sprite;
}

Y3DGEOMSPRITE *Y3D_SpriteSetTexture(Y3DGEOMSPRITE *sprite, Y3DTEXTURE *texture)
{
    if (sprite)
        sprite->texture = texture;
    return sprite;
}

uintptr_t Y3D_SpriteGetUserData(Y3DGEOMSPRITE *sprite)
{
    return sprite ? sprite->user : 0;
}

Y3DGEOMSPRITE *Y3D_SpriteSetUserData(Y3DGEOMSPRITE *sprite, uintptr_t value)
{
    if (sprite)
        sprite->user = value;
    return sprite;
}

intptr_t Y3D_SpriteGetData1(Y3DGEOMSPRITE *sprite)
{
    return sprite ? sprite->data1 : 0;
}

Y3DGEOMSPRITE *Y3D_SpriteSetData1(Y3DGEOMSPRITE *sprite, intptr_t value)
{
    if (sprite)
        sprite->data1 = value;
    return sprite;
}

intptr_t Y3D_SpriteGetData2(Y3DGEOMSPRITE *sprite)
{
    return sprite ? sprite->data2 : -1;
}

Y3DGEOMSPRITE *Y3D_SpriteSetData2(Y3DGEOMSPRITE *sprite, intptr_t value)
{
    if (sprite)
        sprite->data2 = value;
    return sprite;
}

uint32_t Y3D_SpriteGetFlags(Y3DGEOMSPRITE *sprite)
{
    return sprite ? sprite->flags : 0;
}

// Adds the bits to those already set; it does not replace the flags.
Y3DGEOMSPRITE *Y3D_SpriteSetFlags(Y3DGEOMSPRITE *sprite, uint32_t bits)
{
    if (sprite)
        sprite->flags |= bits;
    return sprite;
}

Y3DGEOMSPRITE *Y3D_SpriteClearFlags(Y3DGEOMSPRITE *sprite, uint32_t bits)
{
    if (sprite)
        sprite->flags &= ~bits;
    return sprite;
}

// Y3D_SpriteDraw does not look at this flag, so whoever walks the sprites has to.
Y3DGEOMSPRITE *Y3D_SpriteSetHidden(Y3DGEOMSPRITE *sprite, int hidden)
{
    return hidden ? Y3D_SpriteSetFlags(sprite, Y3D_SPRITE_HIDDEN) : Y3D_SpriteClearFlags(sprite, Y3D_SPRITE_HIDDEN);
}

// Builds an upright quad turned to the camera's heading, clips it and draws it at once. The
// corners go straight through viewProj, so the position is taken as world space. No blend or alpha
// state is set here; the caller's applies.
void Y3D_SpriteDraw(Y3DGEOMSPRITE *sprite, Y3DCAMERA *camera)
{
    if (!sprite || !camera)
        return;
    float h = sprite->halfWidth;
    // A horizontal step of half the width across the heading: sine 0, cosine 1 and half width 2
    // give (0, -2). Camera pitch plays no part, so the quad stays vertical.
    float dx = camera->headingSin * h, dy = -camera->headingCos * h;
    float x = sprite->centre[0], y = sprite->centre[1];
    float zb = sprite->boxMin[2], zt = sprite->boxMax[2];
    float ulow = 0, vlow = 0, uhigh = 1, vhigh = 1;
    // Pulls the coordinates in by half a texel so filtering does not reach past the texture's
    // edge: a width of 64 gives 0.0078125 to 0.9921875. A zero size would divide by zero and keeps
    // the full 0..1.
    if (sprite->texture && sprite->texture->width && sprite->texture->height) {
        ulow = 0.5f / (float)sprite->texture->width;
        vlow = 0.5f / (float)sprite->texture->height;
        uhigh = 1 - ulow;
        vhigh = 1 - vlow;
    }
    // Runs round the outline, bottom edge first, and the coordinates below follow the same order
    // with the high v at the bottom.
    const float corners[4][3] = {{x - dx, y - dy, zb}, {x + dx, y + dy, zb}, {x + dx, y + dy, zt}, {x - dx, y - dy, zt}};
    float uv[4][2] = {{ulow, vhigh}, {uhigh, vhigh}, {uhigh, vlow}, {ulow, vlow}};
    float clip[4][4];
    uint32_t andCode = Y3D_CLIP_ALL, orCode = 0;
    Y3DCLIPWORK &w = Y3D_ClipWork;
    Y3D_ClipWorkReset();
    for (int i = 0; i < 4; i++) {
        ygMatrixTransformPoint(camera->viewProj, corners[i], clip[i]);
        uint32_t oc = Y3D_ClipOutcode(clip[i]);
        andCode &= oc;
        orCode |= oc;
        w.pos.in[i] = clip[i];
        w.tex.in[i] = uv[i];
    }
    if (andCode != 0)
        return;
    int n = 4;
    // Clipping runs only when a corner is outside; otherwise the four corners already in the
    // workspace are the polygon.
    if (orCode != 0 && (n = Y3D_ClipPolygonTextured(4)) < 3)
        return;
    Y3DTLVERTEX v[Y3D_CLIP_MAXVERTS];
    for (int i = 0; i < n; i++) {
        s_Project(camera, w.pos.in[i], &v[i].x, &v[i].y, &v[i].z, &v[i].rhw);
        // One colour covers the whole quad, so only positions and texture coordinates had to go
        // through the clipper.
        v[i].diffuse = sprite->colour;
        v[i].specular = 0xFF000000u;
        v[i].tu = w.tex.in[i][0];
        v[i].tv = w.tex.in[i][1];
    }
    Y3D_DrawPolygon(sprite->texture, v, n);
}
