// Drawing entry points of the lower layer with the per-vertex effects the device cannot do as
// wanted: vertex fog from depth, colour tint and polygon expansion.
#include "engine/y3ddraw.h"

#include <cstring>

#include "engine/y3dcontext.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"

// Turns polygons, points, lines and fans into vertices for the device and adds fog, tint and
// expansion on the way. Polygons, points and lines go into the shared batch, while fans and
// indexed meshes go straight to the device. The settings live in Y3D_Context and are read when a
// primitive is added, so changing them leaves vertices already in the batch as they are. Without
// an open device the drawing calls return early.
Y3DFOGSTATE Y3D_FogState = {};

#define FAN_MAX 32

static Y3DTLVERTEX s_fan[FAN_MAX];
static int s_fanCount;
static Y3DTLVERTEX s_pointQuad[4];

// trunc(c x 255), held to 0..255 so that a colour past the range saturates instead of wrapping.
static uint32_t s_byte(float c)
{
    float v = c * 255.0f;
    return v >= 255.0f ? 255u : v > 0.0f ? (uint32_t)v : 0u;
}

// Packs to ARGB with alpha in the top byte: r 1, g 0.5, b 0, a 1 gives 0xFFFF7F00.
static uint32_t s_pack(float r, float g, float b, float a)
{
    return s_byte(a) << 24 | s_byte(r) << 16 | s_byte(g) << 8 | s_byte(b);
}

// Fog factor of a screen depth: 255 is clear, 0 is fully fogged, linear between the two depths.
// With a start of 0.5 and an end of 1 the scale is 510, so a depth of 0.75 gives 127.
uint32_t Y3D_FogFactor(float z)
{
    const Y3DCONTEXT &c = Y3D_Context;
    if (z <= c.fogStartDepth)
        return 255;
    if (z >= c.fogEndDepth)
        return 0;
    int f = (int)((c.fogEndDepth - z) * c.fogDepthScale);
    return f < 0 ? 0 : f > 255 ? 255 : (uint32_t)f;
}

// The factor takes the top byte of the specular colour, where the device expects it for vertex
// fog; the colour bits stay.
static void s_setFog(uint32_t *specular, float z)
{
    *specular = (*specular & 0x00FFFFFFu) | Y3D_FogFactor(z) << 24;
}

// Tint factors above 1 clamp the channel at 255.
static uint32_t s_tint(uint32_t argb)
{
    const Y3DCONTEXT &c = Y3D_Context;
    auto mul = [](uint32_t v, float f) {
        float x = (float)v * f;
        return x >= 255.0f ? 255u : x <= 0.0f ? 0u : (uint32_t)x;
    };
    // Alpha passes through untouched, so a tint never changes how transparent a vertex is.
    return (argb & 0xFF000000u) | mul((argb >> 16) & 0xFF, c.tintR) << 16 | mul((argb >> 8) & 0xFF, c.tintG) << 8 |
           mul(argb & 0xFF, c.tintB);
}

// Fog, tint and expansion on vertices already in the batch; V is either layout.
template <typename V> static void s_effects(V *v, int n)
{
    const Y3DCONTEXT &c = Y3D_Context;
    if (c.fogFlag) {
        // Fog is written only when every vertex lies at or beyond the guard depth. One nearer
        // vertex leaves the whole polygon with the specular values its caller gave.
        bool all = true;
        for (int i = 0; i < n && all; i++)
            all = v[i].z >= c.fogGuardDepth;
        if (all)
            for (int i = 0; i < n; i++)
                s_setFog(&v[i].specular, v[i].z);
    }
    if (c.colorTint)
        for (int i = 0; i < n; i++)
            v[i].diffuse = s_tint(v[i].diffuse);
    if (c.polygonExpand) {
        // The centre is the mean of all vertices and has to be complete before the first one
        // moves.
        float cx = 0, cy = 0;
        for (int i = 0; i < n; i++) {
            cx += v[i].x;
            cy += v[i].y;
        }
        cx /= (float)n;
        cy /= (float)n;
        for (int i = 0; i < n; i++) {
            float dx = v[i].x - cx, dy = v[i].y - cy;
            // Scaling the offset by the inverse of its length moves each vertex by expandAmount
            // pixels whatever its distance. For an offset of (3, 4) and 1 pixel, k is about 0.2
            // and the vertex moves by (0.6, 0.8).
            float k = c.expandAmount * Y3D_FastInvSqrt(dx * dx + dy * dy);
            v[i].x += dx * k;
            v[i].y += dy * k;
        }
    }
}

template <typename V> static void s_polygon(int kind, const V *vertices, int n)
{
    uint16_t base = 0;
    uint16_t *idx = nullptr;
    V *room = (V *)Y3D_BatchReserve(kind, n, &base, &idx);
    if (!room)
        return;
    memcpy(room, vertices, sizeof(V) * (size_t)n);
    // Splits the polygon into a fan around its first vertex. Five vertices at base 10 give 10 11
    // 12, 10 12 13 and 10 13 14.
    for (int i = 0; i < n - 2; i++) {
        idx[3 * i] = base;
        idx[3 * i + 1] = (uint16_t)(base + 1 + i);
        idx[3 * i + 2] = (uint16_t)(base + 2 + i);
    }
    // The effects run on the batch's copy, so the caller's vertices stay unchanged and can be
    // drawn again.
    s_effects(room, n);
}

void Y3D_DrawPolygon(Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n)
{
    if (!Y3D_Context.device || !vertices || n < 3 || n > Y3D_BATCH_MAX_VERTICES)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    Y3D_SetTexture(0, texture);
    s_polygon(Y3D_BATCH_TRIANGLES, vertices, n);
}

void Y3D_DrawPolygon2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, const Y3DTLVERTEX2 *vertices, int n)
{
    if (!Y3D_Context.device || !vertices || n < 3 || n > Y3D_BATCH_MAX_VERTICES)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    Y3D_SetTexture(0, texture0);
    Y3D_SetTexture(1, texture1);
    s_polygon(Y3D_BATCH_TRIANGLES2, vertices, n);
}

// Builds an untextured vertex for points, lines and fans; w must not be zero. Unlike s_effects it
// fogs each vertex by itself without the guard test, as Y3D_FogFactor gives 255 to those before
// the fog start.
static Y3DTLVERTEX s_vertex(float x, float y, float z, float w, uint32_t colour)
{
    Y3DTLVERTEX v = {};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = 1.0f / w;
    v.diffuse = colour;
    v.specular = 0;
    if (Y3D_Context.fogFlag)
        s_setFog(&v.specular, z);
    return v;
}

void Y3D_DrawPoint(float x, float y, float z, float w, float r, float g, float b, float a)
{
    const Y3DCONTEXT &c = Y3D_Context;
    if (!c.device)
        return;
    // Without device points, a square one pixel wide is drawn instead. The colour is not tinted
    // here, because Y3D_DrawPolygon runs s_effects on it and the tint would count twice.
    if (!c.pointSupport) {
        uint32_t colour = s_pack(r, g, b, a);
        const float xy[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
        for (int i = 0; i < 4; i++) {
            Y3DTLVERTEX &v = s_pointQuad[i];
            v = Y3DTLVERTEX{};
            v.x = xy[i][0];
            v.y = xy[i][1];
            v.z = z;
            v.rhw = 1.0f / w;
            v.diffuse = colour;
        }
        Y3D_DrawPolygon(nullptr, s_pointQuad, 4);
        return;
    }
    // Tinting before packing lets s_byte clamp the product to 255.
    if (c.colorTint) {
        r *= c.tintR;
        g *= c.tintG;
        b *= c.tintB;
    }
    Y3DTLVERTEX *room = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_POINTS, 1, nullptr, nullptr);
    if (room)
        *room = s_vertex(x, y, z, w, s_pack(r, g, b, a));
}

void Y3D_DrawLine(float x1, float y1, float z1, float w1, float r1, float g1, float b1, float a1, float x2, float y2,
                  float z2, float w2, float r2, float g2, float b2, float a2)
{
    const Y3DCONTEXT &c = Y3D_Context;
    if (!c.device)
        return;
    if (c.colorTint) {
        r1 *= c.tintR;
        g1 *= c.tintG;
        b1 *= c.tintB;
        r2 *= c.tintR;
        g2 *= c.tintG;
        b2 *= c.tintB;
    }
    Y3DTLVERTEX *room = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_LINES, 2, nullptr, nullptr);
    if (!room)
        return;
    room[0] = s_vertex(x1, y1, z1, w1, s_pack(r1, g1, b1, a1));
    room[1] = s_vertex(x2, y2, z2, w2, s_pack(r2, g2, b2, a2));
}

void Y3D_DrawLines(Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n)
{
    if (!Y3D_Context.device || !vertices || n < 2 || n > Y3D_BATCH_MAX_VERTICES)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    Y3D_SetTexture(0, texture);
    Y3DTLVERTEX *room = (Y3DTLVERTEX *)Y3D_BatchReserve(Y3D_BATCH_LINES, n, nullptr, nullptr);
    // The vertices go in as supplied: this path applies no fog, tint or expansion.
    if (room)
        memcpy(room, vertices, sizeof(Y3DTLVERTEX) * (size_t)n);
}

void Y3D_DrawIndexed(Y3DTEXTURE *texture, const Y3DVERTEX *vertices, int vertexCount, const uint16_t *indices,
                     int indexCount)
{
    if (!Y3D_Context.device || !vertices || !indices || vertexCount < 3 || indexCount < 0)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(vertexCount - 2);
    Y3D_SetTexture(0, texture);
    // The digest is fed before the dry-frame test, so a dry frame digests the same data as a drawn
    // one.
    Y3D_DigestWord(0x801);
    Y3D_DigestBytes(vertices, (size_t)vertexCount * sizeof *vertices);
    Y3D_DigestBytes(indices, (size_t)indexCount * sizeof *indices);
    if (Y3D_FrameIsDry())
        return;
    // The mesh goes to the device directly and skips s_effects, so tint and expansion do not reach
    // it.
    plDeviceDrawIndexedPrimitive(Y3D_Context.device, PL_PT_TRIANGLELIST, PL_FVF_VERTEX, vertices,
                                 (uint32_t)vertexCount, indices, (uint32_t)indexCount,
                                 PL_DP_DONOTUPDATEEXTENTS | PL_DP_DONOTLIGHT);
}

void Y3D_DrawIndexed2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, const Y3DVERTEX2 *vertices, int vertexCount,
                      const uint16_t *indices, int indexCount)
{
    if (!Y3D_Context.device || !vertices || !indices || vertexCount < 3 || indexCount < 0)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(vertexCount - 2);
    Y3D_SetTexture(0, texture0);
    Y3D_SetTexture(1, texture1);
    Y3D_DigestWord(0x802);
    Y3D_DigestBytes(vertices, (size_t)vertexCount * sizeof *vertices);
    Y3D_DigestBytes(indices, (size_t)indexCount * sizeof *indices);
    if (Y3D_FrameIsDry())
        return;
    plDeviceDrawIndexedPrimitive(Y3D_Context.device, PL_PT_TRIANGLELIST, PL_FVF_VERTEX2, vertices,
                                 (uint32_t)vertexCount, indices, (uint32_t)indexCount,
                                 PL_DP_DONOTUPDATEEXTENTS | PL_DP_DONOTLIGHT);
}

void Y3D_FanBegin(Y3DTEXTURE *texture)
{
    if (!Y3D_Context.device)
        return;
    // Fans bypass the batch, so polygons already waiting are drawn first, which keeps the order
    // and lets them use their own texture. The fan itself is drawn only in Y3D_FanEnd, so no other
    // drawing or texture change belongs in between.
    Y3D_BatchFlush();
    s_fanCount = 0;
    Y3D_SetTexture(0, texture);
}

void Y3D_FanVertex(float x, float y, float z, float w, float tu, float tv, float r, float g, float b, float a)
{
    const Y3DCONTEXT &c = Y3D_Context;
    // Vertices past the 32nd are dropped, and the fan is drawn from those before.
    if (s_fanCount >= FAN_MAX)
        return;
    if (c.colorTint) {
        r *= c.tintR;
        g *= c.tintG;
        b *= c.tintB;
    }
    Y3DTLVERTEX v = s_vertex(x, y, z, w, s_pack(r, g, b, a));
    v.tu = tu;
    v.tv = tv;
    s_fan[s_fanCount++] = v;
}

void Y3D_FanEnd(void)
{
    // Fewer than three vertices make no triangle. The count is not cleared here but by the next
    // Y3D_FanBegin.
    if (!Y3D_Context.device || s_fanCount <= 2)
        return;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(s_fanCount - 2);
    Y3D_DigestWord(0x803);
    Y3D_DigestBytes(s_fan, (size_t)s_fanCount * sizeof *s_fan);
    if (Y3D_FrameIsDry())
        return;
    plDeviceDrawPrimitive(Y3D_Context.device, PL_PT_TRIANGLEFAN, PL_FVF_TLVERTEX, s_fan, (uint32_t)s_fanCount,
                          PL_DP_DONOTCLIP | PL_DP_DONOTUPDATEEXTENTS);
}

// Sets fog between two view distances and returns 1 when it is on. The near and far distances have
// to be those of the projection, or the fog depths will not match the vertices' screen depths.
int Y3D_SetFog(float r, float g, float b, float start, float end, float nearDist, float farDist)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device)
        return 0;
    uint32_t colour = 0xFF000000u | s_byte(r) << 16 | s_byte(g) << 8 | s_byte(b);
    if (c.fogMethod == 0)
        return 0;
    // Maps a view distance to screen depth, with near at 0 and far at 1. For near 1 and far 100, a
    // start of 10 gives about 0.909 and an end of 100 gives 1, so the depth scale becomes about
    // 2805.
    auto depth = [&](float d) { return farDist / (farDist - nearDist) + (nearDist * farDist / (nearDist - farDist)) / d; };
    float zs = depth(start), ze = depth(end);
    // An empty or reversed window would divide by zero: fog goes off instead.
    if (!(end > start) || !(ze > zs) || !(farDist > nearDist)) {
        // The conditions above are negated comparisons, so a NaN among the distances also ends
        // here.
        Y3D_FogOff();
        return 0;
    }
    Y3D_SetRenderState(PL_RS_FOGENABLE, 1);
    // Table fog has to be off for the device to take the factor from the vertices.
    if (Y3D_GetRenderState(PL_RS_FOGTABLEMODE) != 0)
        Y3D_SetRenderState(PL_RS_FOGTABLEMODE, PL_FOG_NONE);
    Y3D_SetRenderState(PL_RS_FOGCOLOR, colour);
    Y3DFOGSTATE &f = Y3D_FogState;
    f.r = r;
    f.g = g;
    f.b = b;
    f.startDist = start;
    f.endDist = end;
    f.distScale = 255.0f / (end - start);
    c.fogFlag = 1;
    // The depths are kept twice: Y3D_FogFactor and s_effects read the copy in the context.
    f.startDepth = c.fogStartDepth = zs;
    f.endDepth = c.fogEndDepth = ze;
    f.depthScale = c.fogDepthScale = 255.0f / (ze - zs);
    // Slightly before the start, so a vertex that rounding leaves just short of it still counts as
    // fogged.
    c.fogGuardDepth = zs - 0.0001f;
    return 1;
}

void Y3D_FogOff(void)
{
    Y3DCONTEXT &c = Y3D_Context;
    if (!c.device)
        return;
    // Screen depths end at 1, so a start of 2 gives every vertex the factor 255 and fails the
    // guard test, even where the fog flag stays set.
    c.fogStartDepth = c.fogGuardDepth = 2.0f;
    if (c.fogMethod == 2) {
        Y3D_SetRenderState(PL_RS_FOGENABLE, 0);
        c.fogFlag = 0;
    }
}

// The factors are stored unclamped; values above 1 brighten, and the packing code limits the
// result.
void Y3D_SetColorTint(float r, float g, float b)
{
    Y3D_Context.colorTint = 1;
    Y3D_Context.tintR = r;
    Y3D_Context.tintG = g;
    Y3D_Context.tintB = b;
}

void Y3D_ColorTintOff(void)
{
    Y3D_Context.colorTint = 0;
}

// Returns whether the tint is on. The factors are the last ones set, even after Y3D_ColorTintOff.
int Y3D_GetColorTint(float *r, float *g, float *b)
{
    if (r)
        *r = Y3D_Context.tintR;
    if (g)
        *g = Y3D_Context.tintG;
    if (b)
        *b = Y3D_Context.tintB;
    return Y3D_Context.colorTint;
}

void Y3D_SetPolygonExpand(int on, float pixels)
{
    Y3D_Context.polygonExpand = on ? 1 : 0;
    // Switching off keeps the last amount, which is not read while the switch is 0.
    if (on)
        Y3D_Context.expandAmount = pixels;
}
