// Screen-space shapes: clipping to the screen and the clip rectangle with uv and colours moved
// along, rotated images, world and screen lines, beams, and the GUI's calls over them.
#include "engine/y3dscreen.h"

#include <cmath>

#include "engine/y3dclip.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddraw.h"
#include "engine/y3dfastmath.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "runtime/ylog.h"

// Turns rectangles, images, lines and beams into transformed vertices and passes them to the draw
// calls. Rectangles and gradients are rejected or cut against the screen and then against this
// clip rectangle, which stays in force until it is cleared; rotated images are only rejected
// whole. Lines are cut to the camera's viewport, and beams go through the shared polygon clipper
// into the batch, neither looking at this rectangle. The GUI image and fill calls wrap these
// shapes, setting the alpha source and blending first and going back to opaque blending
// afterwards.
Y3DCLIPRECT Y3D_ClipRect;

static Y3DTLVERTEX s_quad[4];

void Y3D_SetClipRect(int x, int y, int width, int height)
{
    // Stored as edges with the far ones exclusive: x 10 and width 20 give right 30, so columns 10
    // to 29 remain. The screen limit is applied separately by the drawing code.
    Y3D_ClipRect.left = x;
    Y3D_ClipRect.top = y;
    Y3D_ClipRect.right = x + width;
    Y3D_ClipRect.bottom = y + height;
    Y3D_ClipRect.enabled = 1;
}

void Y3D_ClearClipRect(void) { Y3D_ClipRect.enabled = 0; }

static uint32_t s_argb(int r, int g, int b, int a)
{
    // Components are masked, not clamped: 256 becomes 0 and -1 becomes 255.
    return ((uint32_t)(a & 255) << 24) | ((uint32_t)(r & 255) << 16) | ((uint32_t)(g & 255) << 8) |
           (uint32_t)(b & 255);
}

// 1 when the box (x0, y0)-(x1, y1) cannot reach the screen or the clip rectangle.
static int s_rejected(int x0, int y0, int x1, int y1)
{
    if (!(x0 < Y3D_Context.width && y0 < Y3D_Context.height && x1 >= 0 && y1 >= 0))
        return 1;
    const Y3DCLIPRECT &c = Y3D_ClipRect;
    return c.enabled && (x0 >= c.right || y0 >= c.bottom || x1 < c.left || y1 < c.top);
}

// Moves the low end up to lo and the high end down to hi; the values v0, v1 move by their step.
template <typename T> static void s_clip(int &a, int &b, int lo, int hi, T &v0, T &v1, const T &step)
{
    // Example: a = -10, b = 90, values 0 to 1 and a step of 0.01. With lo = 0, v0 becomes 0.1 and
    // a becomes 0, so the visible pixels keep the values they had. A range wholly outside would
    // turn inside out, which is why callers run s_rejected first.
    if (a < lo) {
        v0 = v0 + step * (float)(lo - a);
        a = lo;
    }
    if (b > hi) {
        v1 = v1 - step * (float)(b - hi);
        b = hi;
    }
}

void Y3D_DrawQuad2D(Y3DTEXTURE *texture, float ua, float va, float ub, float vb, int x0, int y0, int x1, int y1,
                    float z, int r, int g, int b, int a)
{
    if (s_rejected(x0, y0, x1, y1) || x1 == x0 || y1 == y0)
        return;   // a box of no width or height covers no pixel
    // Taken from the full box before any clipping, so that cutting the box does not stretch the
    // texture. The test above keeps both divisors from being zero.
    float du = (ub - ua) / (float)(x1 - x0);
    float dv = (vb - va) / (float)(y1 - y0);
    s_clip(x0, x1, 0, Y3D_Context.width, ua, ub, du);
    s_clip(y0, y1, 0, Y3D_Context.height, va, vb, dv);
    if (Y3D_ClipRect.enabled) {
        s_clip(x0, x1, Y3D_ClipRect.left, Y3D_ClipRect.right, ua, ub, du);
        s_clip(y0, y1, Y3D_ClipRect.top, Y3D_ClipRect.bottom, va, vb, dv);
    }
    // The texel offset is multiplied by du and dv because it counts in pixel steps, while the
    // pixel-centre offset applies to the position directly.
    const float pc = Y3D_Context.pixelCentreOffset, to = Y3D_Context.texelOffset;
    const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {ua, ub, ub, ua}, vs[4] = {va, va, vb, vb};
    uint32_t diffuse = s_argb(r, g, b, a);
    for (int i = 0; i < 4; i++)
        s_quad[i] = Y3DTLVERTEX{(float)xs[i] - pc, (float)ys[i] - pc, z, 1.0f, diffuse, 0, us[i] + to * du,
                                vs[i] + to * dv};
    Y3D_DrawPolygon(texture, s_quad, 4);
}

void Y3D_DrawImagePart(Y3DTEXTURE *texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, int alpha)
{
    if (!texture || !texture->width || !texture->height)
        return;
    float W = (float)texture->width, H = (float)texture->height;
    // Texels become fractions of the texture: sx 32 and sw 64 in a texture 256 wide give 0.125 to
    // 0.375.
    Y3D_DrawQuad2D(texture, (float)sx / W, (float)sy / H, (float)(sx + sw) / W, (float)(sy + sh) / H, dx, dy, dx + dw,
                   dy + dh, 0.0f, 255, 255, 255, alpha);
}

void Y3D_FillRect2D(int x, int y, int width, int height, int r, int g, int b, int a)
{
    // With all uv at zero, du and dv are zero too, so clipping and the texel offset leave the uv
    // alone.
    Y3D_DrawQuad2D(nullptr, 0, 0, 0, 0, x, y, x + width, y + height, 0.0f, r, g, b, a);
}

void Y3D_DrawFrame2D(int x, int y, int width, int height, int r, int g, int b, int a)
{
    Y3D_DrawQuad2D(nullptr, 0, 0, 0, 0, x, y, x + width, y + 1, 0.0f, r, g, b, a);
    Y3D_DrawQuad2D(nullptr, 0, 0, 0, 0, x, y, x + 1, y + height, 0.0f, r, g, b, a);
    // The far bars start one pixel inside the edge, so the outline stays within the rectangle: x
    // 10 and width 20 put the side bars in columns 10 and 29.
    Y3D_DrawQuad2D(nullptr, 0, 0, 0, 0, x + width - 1, y, x + width, y + height, 0.0f, r, g, b, a);
    Y3D_DrawQuad2D(nullptr, 0, 0, 0, 0, x, y + height - 1, x + width, y + height, 0.0f, r, g, b, a);
}

namespace {
// Four float channels with just the operators s_clip needs, so that a colour can be moved along an
// edge the way a uv is. Fractions are kept until argb cuts them off.
struct s_Colour {
    float c[4];
    s_Colour operator*(float f) const { return {{c[0] * f, c[1] * f, c[2] * f, c[3] * f}}; }
    s_Colour operator+(const s_Colour &o) const { return {{c[0] + o.c[0], c[1] + o.c[1], c[2] + o.c[2], c[3] + o.c[3]}}; }
    s_Colour operator-(const s_Colour &o) const { return {{c[0] - o.c[0], c[1] - o.c[1], c[2] - o.c[2], c[3] - o.c[3]}}; }
    uint32_t argb() const { return s_argb((int)c[0], (int)c[1], (int)c[2], (int)c[3]); }
};
}  // namespace

static void s_gradient(int vertical, int x, int y, int width, int height, const s_Colour &from, const s_Colour &to)
{
    int x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    if (s_rejected(x0, y0, x1, y1) || width == 0 || height == 0)
        return;
    s_Colour start = from, end = to;
    // Colour change per pixel along the gradient, from the unclipped size. A channel going from 0
    // to 200 over 100 pixels has step 2, so cutting 10 pixels off the start makes it begin at 20.
    s_Colour step = (to - from) * (1.0f / (float)(vertical ? height : width));
    // s_clip needs values to move even on the axis without a gradient. It gets ignored with a zero
    // step there, so start and end stay as they are.
    s_Colour none = step * 0.0f, ignored = none;
    // Along the gradient the colours move with the clipped pixels; across it only the coordinate.
    s_clip(x0, x1, 0, Y3D_Context.width, vertical ? ignored : start, vertical ? ignored : end, vertical ? none : step);
    s_clip(y0, y1, 0, Y3D_Context.height, vertical ? start : ignored, vertical ? end : ignored, vertical ? step : none);
    if (Y3D_ClipRect.enabled) {
        const Y3DCLIPRECT &c = Y3D_ClipRect;
        s_clip(x0, x1, c.left, c.right, vertical ? ignored : start, vertical ? ignored : end, vertical ? none : step);
        s_clip(y0, y1, c.top, c.bottom, vertical ? start : ignored, vertical ? end : ignored, vertical ? step : none);
    }
    const float pc = Y3D_Context.pixelCentreOffset;
    const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    // Left corners (0, 3) or top corners (0, 1) take the start colour.
    const int atStart[4] = {1, vertical, 0, !vertical};
    for (int i = 0; i < 4; i++)
        s_quad[i] = Y3DTLVERTEX{(float)xs[i] - pc, (float)ys[i] - pc, 0.0f, 1.0f,
                                atStart[i] ? start.argb() : end.argb(), 0, 0.0f, 0.0f};
    Y3D_DrawPolygon(nullptr, s_quad, 4);
}

void Y3D_FillRectGradientH(int x, int y, int width, int height, int r0, int g0, int b0, int a0, int r1, int g1,
                           int b1, int a1)
{
    s_gradient(0, x, y, width, height, {{(float)r0, (float)g0, (float)b0, (float)a0}},
               {{(float)r1, (float)g1, (float)b1, (float)a1}});
}

void Y3D_FillRectGradientV(int x, int y, int width, int height, int r0, int g0, int b0, int a0, int r1, int g1,
                           int b1, int a1)
{
    s_gradient(1, x, y, width, height, {{(float)r0, (float)g0, (float)b0, (float)a0}},
               {{(float)r1, (float)g1, (float)b1, (float)a1}});
}

void Y3D_DrawImageRotated(Y3DTEXTURE *texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                          int cx, int cy, int angle, int alpha)
{
    if (!texture || !texture->width || !texture->height || s_rejected(dx, dy, dx + dw, dy + dh))
        return;
    float W = (float)texture->width, H = (float)texture->height;
    float ua = (float)sx / W, ub = (float)(sx + sw) / W, va = (float)sy / H, vb = (float)(sy + sh) / H;
    // Tenths of a degree to radians, taken backwards from a full turn because screen y grows
    // downwards. Angle 900 gives 270 degrees, with cosine 0 and sine -1, so a corner 10 pixels
    // right of the pivot lands 10 pixels above it.
    float rad = (float)(3600 - angle) * 0.0017453292f;
    float c = std::cos(rad), s = std::sin(rad);
    // Corner offsets from the pivot in the order top left, bottom left, bottom right, top right.
    // This differs from Y3D_DrawQuad2D, and the uv arrays below must keep the same order.
    const float ox[4] = {(float)-cx, (float)-cx, (float)(dw - cx), (float)(dw - cx)};
    const float oy[4] = {(float)-cy, (float)(dh - cy), (float)(dh - cy), (float)-cy};
    const float us[4] = {ua, ua, ub, ub}, vs[4] = {va, vb, vb, va};
    const float pc = Y3D_Context.pixelCentreOffset;
    uint32_t diffuse = s_argb(255, 255, 255, alpha);
    for (int i = 0; i < 4; i++)
        s_quad[i] = Y3DTLVERTEX{c * ox[i] - s * oy[i] + (float)dx - pc, c * oy[i] + s * ox[i] + (float)dy - pc, 0.0f,
                                1.0f, diffuse, 0, us[i], vs[i]};
    Y3D_DrawPolygon(texture, s_quad, 4);
}

void Y3D_DrawLine3D(const Y3DCAMERA *camera, float x0, float y0, float z0, float r0, float g0, float b0, float a0,
                    float x1, float y1, float z1, float r1, float g1, float b1, float a1)
{
    if (!camera)
        return;
    const float *m = camera->viewProj;
    const float p[2][3] = {{x0, y0, z0}, {x1, y1, z1}};
    float sx[2], sy[2], sz[2], q[2];
    for (int i = 0; i < 2; i++) {
        float cx = m[0] * p[i][0] + m[1] * p[i][1] + m[2] * p[i][2] + m[3];
        float cy = m[4] * p[i][0] + m[5] * p[i][1] + m[6] * p[i][2] + m[7];
        float cz = m[8] * p[i][0] + m[9] * p[i][1] + m[10] * p[i][2] + m[11];
        float w = m[12] * p[i][0] + m[13] * p[i][1] + m[14] * p[i][2] + m[15];
        // Both ends must lie in the depth range; w <= 0 (behind the eye) never does.
        if (cz < -w || cz > w || !(w > 0.0f))
            return;
        // The reciprocal w does the perspective divide and goes along as the vertex's own depth
        // weight. Screen y is subtracted from the centre because it grows downwards.
        q[i] = 1.0f / w;
        sx[i] = camera->centerX + q[i] * camera->halfWidth * cx;
        sy[i] = camera->centerY - q[i] * camera->halfHeight * cy;
        sz[i] = q[i] * camera->depthScale * cz + camera->depthOffset;
    }
    Y3D_DrawLineClipped(camera, sx[0], sy[0], sz[0], q[0], r0, g0, b0, a0, sx[1], sy[1], sz[1], q[1], r1, g1, b1, a1);
}

static int s_code(const float *v, float l, float t, float r, float b)
{
    // One bit per side: 1 left, 2 top, 4 right, 8 bottom, and 0 means inside. A point exactly on
    // the right or bottom edge counts as outside.
    return (v[0] < l ? 1 : 0) | (v[1] < t ? 2 : 0) | (v[0] >= r ? 4 : 0) | (v[1] >= b ? 8 : 0);
}

// Moves end e along towards o until coordinate axis equals edge.
static void s_cut(float *e, const float *o, int axis, float edge)
{
    // Example: e at x = -20, o at x = 80 and edge 0 give t = 0.2, so depth, reciprocal w and
    // colour all move a fifth of the way to o. The cut coordinate is set to the edge itself so
    // that rounding cannot leave it just outside.
    float t = (edge - e[axis]) / (o[axis] - e[axis]);
    for (int k = 0; k < 8; k++)
        e[k] = k == axis ? edge : e[k] + t * (o[k] - e[k]);
}

static void s_clipEnd(float *e, const float *o, int code, float l, float t, float r, float b)
{
    if (code & 1)
        s_cut(e, o, 0, l);
    if (code & 2)
        s_cut(e, o, 1, t);
    if (code & 4)
        s_cut(e, o, 0, r);
    if (code & 8)
        s_cut(e, o, 1, b);
}

void Y3D_DrawLineClipped(const Y3DCAMERA *camera, float x0, float y0, float z0, float w0, float r0, float g0,
                         float b0, float a0, float x1, float y1, float z1, float w1, float r1, float g1, float b1,
                         float a1)
{
    if (!camera)
        return;
    float e0[8] = {x0, y0, z0, w0, r0, g0, b0, a0};
    float e1[8] = {x1, y1, z1, w1, r1, g1, b1, a1};
    const float l = camera->vpLeft, t = camera->vpTop, r = camera->vpRight, b = camera->vpBottom;
    int c0 = s_code(e0, l, t, r, b), c1 = s_code(e1, l, t, r, b);
    // A shared bit means both ends lie beyond the same side, so no part can be visible: codes 1
    // and 3 are both left of the viewport.
    if (c0 & c1)
        return;
    if (c0 | c1) {
        s_clipEnd(e0, e1, c0, l, t, r, b);
        s_clipEnd(e1, e0, c1, l, t, r, b);
    }
    Y3D_DrawLine(e0[0], e0[1], e0[2], e0[3], e0[4], e0[5], e0[6], e0[7], e1[0], e1[1], e1[2], e1[3], e1[4], e1[5],
                 e1[6], e1[7]);
}

void Y3D_DrawBeamSegment(const Y3DCAMERA *camera, Y3DTEXTURE *texture, float width, float length, float x0, float y0,
                         float z0, float dx, float dy, float dz, float r0, float g0, float b0, float a0, float r1,
                         float g1, float b1, float a1, float ua, float va, float ub, float vb)
{
    if (!camera)
        return;
    // Frame: e0 horizontal and across the segment, e2 along it, e1 = e2 x e0.
    float e0[3] = {1, 0, 0}, e1[3] = {0, 1, 0}, e2[3] = {0, 0, 1};
    const float flat = dx * dx + dy * dy;
    // A nearly vertical segment has no usable horizontal direction, and the inverse root of flat
    // would blow up. Fixed axes stand in, turned over for a downward segment so that e1 is still
    // e2 x e0.
    if (flat < 1e-5f) {
        if (dz < 0) {
            e1[1] = -1;
            e2[2] = -1;
        }
    } else {
        const float inv = Y3D_FastInvSqrt(flat);
        e0[0] = -dy * inv;
        e0[1] = dx * inv;
        e0[2] = 0;
        // The direction must have unit length: the far corners lie length steps along e2, and e1
        // gets its own length from it.
        e2[0] = dx, e2[1] = dy, e2[2] = dz;
        e1[0] = e2[1] * e0[2] - e2[2] * e0[1];
        e1[1] = e2[2] * e0[0] - e2[0] * e0[2];
        e1[2] = e2[0] * e0[1] - e2[1] * e0[0];
    }
    const float rel[3] = {camera->position[0] - x0, camera->position[1] - y0, camera->position[2] - z0};
    // The eye's position in the plane across the segment. Only this part decides which way the
    // band turns; where the eye is along the segment does not matter.
    const float lx = rel[0] * e0[0] + rel[1] * e0[1] + rel[2] * e0[2];
    const float ly = rel[0] * e1[0] + rel[1] * e1[1] + rel[2] * e1[2];
    const float across = lx * lx + ly * ly;
    // Compares squares, so no root is needed. With a positive near distance it also keeps across
    // above zero for the inverse root below.
    if (camera->nearDist * camera->nearDist > across)
        return;   // the eye is on the band's axis: it has no side to face
    // The corners are offset at right angles to the direction of the eye. With lx = 3, ly = 4 and
    // width 2, across is 25 and s about 0.4, giving (1.6, -1.2) and (-1.6, 1.2), each 2 from the
    // axis.
    const float s = width * Y3D_FastInvSqrt(across);
    const float local[4][3] = {{ly * s, -lx * s, 0}, {-ly * s, lx * s, 0}, {-ly * s, lx * s, length},
                               {ly * s, -lx * s, length}};
    // The clip work area is given pointers to these rows, not copies, so they must keep their
    // values until the final vertices are written. Being static, they are shared by successive
    // calls.
    static float pos[4][4], tex[4][2], col[4][3];
    const float uvs[4][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}};
    const float *m = camera->viewProj;
    // all keeps the planes that every corner is outside of, and any those that at least one is
    // outside of. A bit left in all means nothing is visible; any at zero means the clipper can be
    // skipped.
    int all = Y3D_CLIP_ALL, any = 0;
    for (int i = 0; i < 4; i++) {
        const float *l = local[i];
        const float w[3] = {x0 + l[0] * e0[0] + l[1] * e1[0] + l[2] * e2[0],
                            y0 + l[0] * e0[1] + l[1] * e1[1] + l[2] * e2[1],
                            z0 + l[0] * e0[2] + l[1] * e1[2] + l[2] * e2[2]};
        for (int r = 0; r < 4; r++)
            pos[i][r] = m[r * 4] * w[0] + m[r * 4 + 1] * w[1] + m[r * 4 + 2] * w[2] + m[r * 4 + 3];
        int code = (int)Y3D_ClipOutcode(pos[i]);
        all &= code;
        any |= code;
        tex[i][0] = uvs[i][0];
        tex[i][1] = uvs[i][1];
        const bool start = i < 2;
        col[i][0] = start ? r0 : r1;
        col[i][1] = start ? g0 : g1;
        col[i][2] = start ? b0 : b1;
    }
    if (all)
        return;
    Y3D_ClipWorkReset();
    for (int i = 0; i < 4; i++) {
        Y3D_ClipWork.pos.a[i] = pos[i];
        Y3D_ClipWork.tex.a[i] = tex[i];
        Y3D_ClipWork.diffuse.a[i] = col[i];
    }
    int n = 4;
    if (any) {
        Y3D_FrameStats.polysClipped++;
        // Cutting changes the number of corners, so from here on n counts them. Fewer than three
        // leave no area to draw, though the polygon has already been counted as clipped.
        n = Y3D_ClipPolygon(4);
        if (n < 3)
            return;
    }
    Y3DTLVERTEX *v = Y3D_BatchFan(texture, n);
    if (!v)
        return;
    // Limits to 0..255 and then rounds: -3 gives 0, 254.6 gives 255 and 300 gives 255. Clamping
    // first keeps a channel from spilling into its neighbour in the packed colour.
    auto byte = [](float f) { return (uint32_t)lroundf(f < 0 ? 0 : f > 255 ? 255 : f); };
    // Only three colour channels go through the clipper, so the whole band gets one alpha, the
    // mean of its ends: 255 and 0 give 128.
    const uint32_t alpha = byte((a0 + a1) * 0.5f) << 24;
    for (int i = 0; i < n; i++) {
        // Read from the work area rather than from pos, since clipping may have put other vertices
        // there.
        const float *p = Y3D_ClipWork.pos.a[i];
        const float *c = Y3D_ClipWork.diffuse.a[i];
        const float q = 1.0f / p[3];
        v[i].x = camera->centerX + q * camera->halfWidth * p[0];
        v[i].y = camera->centerY - q * camera->halfHeight * p[1];
        v[i].z = q * camera->depthScale * p[2] + camera->depthOffset;
        v[i].rhw = q;
        v[i].diffuse = alpha | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
        v[i].specular = 0;
        v[i].tu = Y3D_ClipWork.tex.a[i][0];
        v[i].tv = Y3D_ClipWork.tex.a[i][1];
    }
    Y3D_FrameStats.polysAccepted++;
}

void Y3D_DrawBeam(const Y3DCAMERA *camera, Y3DTEXTURE *texture, float width, float x0, float y0, float z0, float x1,
                  float y1, float z1, float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1,
                  float ua, float va, float ub, float vb)
{
    const float d[3] = {x1 - x0, y1 - y0, z1 - z0};
    const float length = ygFastSqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Scales the direction to the unit length that Y3D_DrawBeamSegment expects: (3, 4, 0) has
    // length 5 and becomes about (0.6, 0.8, 0).
    const float inv = 1.0f / length;
    Y3D_DrawBeamSegment(camera, texture, width, length, x0, y0, z0, d[0] * inv, d[1] * inv, d[2] * inv, r0, g0, b0, a0,
                        r1, g1, b1, a1, ua, va, ub, vb);
}

// The texture to draw now: a still map's only texture, or the frame after the current one.
static Y3DTEXTURE *s_NextFrame(ygTextureMap_t *map)
{
    if (!map->frame)
        return map->texture;
    // Steps before drawing and stores the new cell in the map: three frames run 1, 2, 3, 1. A list
    // of one frame comes back to itself.
    map->frame = map->frame->next ? map->frame->next : map->frames;
    return (Y3DTEXTURE *)map->frame->item;
}

int ygGUIImageDraw(ygTextureMap_t *map, int dx, int dy, int dw, int dh, int alpha, int sx, int sy, int sw, int sh)
{
    if (!map) {
        ylLogWrite(YL_ERROR, "ygGUIImageDraw: no texture map specified...");
        return 1;
    }
    // The frame advances here even when the image is then rejected as off screen. A null texture
    // draws nothing and the call still returns 0.
    Y3DTEXTURE *texture = s_NextFrame(map);
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendAlpha();
    Y3D_DrawImagePart(texture, sx, sy, sw, sh, dx, dy, dw, dh, alpha);
    Y3D_SetBlendOpaque();
    return 0;
}

int ygGUIImageDrawRotated(ygTextureMap_t *map, int x, int y, int width, int height, int alpha, int sx, int sy,
                          int sw, int sh, int px, int py, float angle)
{
    if (!map) {
        ylLogWrite(YL_ERROR, "ygGUIImageDraw: no texture map specified...");
        return 1;
    }
    Y3DTEXTURE *texture = s_NextFrame(map);
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendAlpha();
    // The pivot is passed as the position, together with its distance into the box: x 100 and px
    // 132 give 32, so the left edge starts 32 pixels left of the pivot. Degrees become whole
    // tenths with the rest cut off, so 12.34 turns by 123 tenths.
    Y3D_DrawImageRotated(texture, sx, sy, sw, sh, px, py, width, height, px - x, py - y, (int)(angle * 10.0f), alpha);
    Y3D_SetBlendOpaque();
    return 0;
}

int ygGUIFillRect(int x, int y, int width, int height, int r, int g, int b, int a)
{
    // The rectangle's own alpha: an image or text drawn before leaves the texture's in force.
    Y3D_SetAlphaFromDiffuse();
    Y3D_SetBlendAlpha();
    Y3D_FillRect2D(x, y, width, height, r, g, b, a);
    Y3D_SetBlendOpaque();
    return 0;
}

int ygGUISetClipRect(int x, int y, int width, int height)
{
    // Stays in force for later rectangle and image draws, not just the next one, until
    // ygGUIClearClipRect is called.
    Y3D_SetClipRect(x, y, width, height);
    return 0;
}

int ygGUIClearClipRect(void)
{
    // Only the enabled flag is dropped, so rectangles are again cut by the screen alone.
    Y3D_ClearClipRect();
    return 0;
}
