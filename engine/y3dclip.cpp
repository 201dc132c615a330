// Frustum clippers: one Sutherland-Hodgman pass per plane of the canonical view volume, each
// clipper a separate instantiation for its stream set with its planes written out in order.
#include "engine/y3dclip.h"

#include "engine/y3dclipwork.h"

Y3DCLIPWORK Y3D_ClipWork;

void Y3D_ClipWorkReset(void)
{
    Y3DCLIPWORK &w = Y3D_ClipWork;
    w.pos.in = w.pos.a;
    w.pos.out = w.pos.b;
    w.pos.next = &w.pos.pool[0][0];
    w.tex.in = w.tex.a;
    w.tex.out = w.tex.b;
    w.tex.next = &w.tex.pool[0][0];
    w.tex2.in = w.tex2.a;
    w.tex2.out = w.tex2.b;
    w.tex2.next = &w.tex2.pool[0][0];
    w.diffuse.in = w.diffuse.a;
    w.diffuse.out = w.diffuse.b;
    w.diffuse.next = &w.diffuse.pool[0][0];
    w.specular.in = w.specular.a;
    w.specular.out = w.specular.b;
    w.specular.next = &w.specular.pool[0][0];
}

namespace {

enum Plane { RIGHT, LEFT, TOP, BOTTOM, FAR, NEAR };

// The coordinate a plane bounds, and whether it is the upper bound (c < w) or the lower one
// (c > -w).
template <Plane P> constexpr int kCoord = (P == RIGHT || P == LEFT) ? 0 : (P == TOP || P == BOTTOM) ? 1 : 2;
template <Plane P> constexpr bool kUpper = P == RIGHT || P == TOP || P == FAR;

// Inside strictly: a vertex on the plane is outside.
template <Plane P>
inline bool s_Inside(const float *p)
{
    return kUpper<P> ? p[3] - p[kCoord<P>] > 0.0f : p[3] + p[kCoord<P>] > 0.0f;
}

// The position of the vertex where the edge from the inside vertex I to the outside vertex O
// meets the plane, with w set from the bounded coordinate so that it lies exactly on the plane.
template <Plane P>
inline float s_Crossing(const float *I, const float *O, float *np)
{
    constexpr int c = kCoord<P>;
    float dc = O[c] - I[c];
    float dw = O[3] - I[3];
    float t = kUpper<P> ? (I[c] - I[3]) / (dw - dc) : -(I[3] + I[c]) / (dw + dc);
    np[0] = I[0] + t * (O[0] - I[0]);
    np[1] = I[1] + t * (O[1] - I[1]);
    np[2] = I[2] + t * (O[2] - I[2]);
    np[3] = kUpper<P> ? np[c] : -np[c];
    return t;
}

template <Plane P, unsigned S>
int s_Pass(int n)
{
    Y3DCLIPWORK &w = Y3D_ClipWork;
    bool wroteA = Y3D_ClipOutIsA();
    Y3DClipAppender<S> app;
    float **in = w.pos.in;
    int prev = n - 1;
    bool prevInside = s_Inside<P>(in[prev]);
    for (int i = 0; i < n; i++) {
        bool inside = s_Inside<P>(in[i]);
        if (inside != prevInside) {
            // Always parametrised from the inside end, whichever way the walk goes.
            int iv = inside ? i : prev, ov = inside ? prev : i;
            float *np = Y3D_ClipTake(w.pos);
            float t = s_Crossing<P>(in[iv], in[ov], np);
            app.made(np, iv, ov, t);
        }
        if (inside)
            app.keep(i);
        prev = i;
        prevInside = inside;
    }
    int count = app.count();
    Y3D_ClipTurnStreams<S>(wroteA);
    return count;
}

template <unsigned S, bool WithFar>
int s_Clip(int n)
{
    if (n < 3)
        return 0;
    if ((n = s_Pass<RIGHT, S>(n)) < 3)
        return 0;
    if ((n = s_Pass<LEFT, S>(n)) < 3)
        return 0;
    if ((n = s_Pass<TOP, S>(n)) < 3)
        return 0;
    if ((n = s_Pass<BOTTOM, S>(n)) < 3)
        return 0;
    if (WithFar && (n = s_Pass<FAR, S>(n)) < 3)
        return 0;
    return s_Pass<NEAR, S>(n);
}

}  // namespace

int Y3D_ClipPolygonPlain(int n)
{
    return s_Clip<0, true>(n);
}

int Y3D_ClipPolygonColor(int n)
{
    return s_Clip<Y3D_CLIPS_DIFFUSE, true>(n);
}

int Y3D_ClipPolygonTextured(int n)
{
    return s_Clip<Y3D_CLIPS_TEX, true>(n);
}

int Y3D_ClipPolygon(int n)
{
    return s_Clip<Y3D_CLIPS_TEX | Y3D_CLIPS_DIFFUSE, true>(n);
}

int Y3D_ClipPolygonNoFar(int n)
{
    return s_Clip<Y3D_CLIPS_TEX | Y3D_CLIPS_DIFFUSE, false>(n);
}

int Y3D_ClipPolygonTerrain(int n)
{
    return s_Clip<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2, true>(n);
}

int Y3D_ClipPolygonWorld(int n)
{
    return s_Clip<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2 | Y3D_CLIPS_DIFFUSE, true>(n);
}

int Y3D_ClipPolygonSprite(int n)
{
    return s_Clip<Y3D_CLIPS_TEX, true>(n);
}

int Y3D_ClipPolygonModel(int n)
{
    return s_Clip<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2 | Y3D_CLIPS_DIFFUSE | Y3D_CLIPS_SPECULAR, true>(n);
}
