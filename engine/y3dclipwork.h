// Internals shared by the frustum and user-plane clippers: appending survivors and made vertices
// through the streams' cursors, and turning the streams round after a pass. Each clipper is a
// separate instantiation for its stream set, so no pass asks per vertex which streams exist.
#pragma once
#include "engine/y3dclip.h"

enum {
    Y3D_CLIPS_TEX = 1,
    Y3D_CLIPS_TEX2 = 2,
    Y3D_CLIPS_DIFFUSE = 4,
    Y3D_CLIPS_SPECULAR = 8
};

// The survivors' and made vertices' pointers of one pass, appended through each carried
// stream's out cursor.
template <unsigned S>
struct Y3DClipAppender {
    float **pos, **tex, **tex2, **diffuse, **specular;

    Y3DClipAppender()
    {
        Y3DCLIPWORK &w = Y3D_ClipWork;
        pos = w.pos.out;
        tex = (S & Y3D_CLIPS_TEX) ? w.tex.out : nullptr;
        tex2 = (S & Y3D_CLIPS_TEX2) ? w.tex2.out : nullptr;
        diffuse = (S & Y3D_CLIPS_DIFFUSE) ? w.diffuse.out : nullptr;
        specular = (S & Y3D_CLIPS_SPECULAR) ? w.specular.out : nullptr;
    }

    // Vertex i of the polygon as it stands, pointer by pointer.
    void keep(int i)
    {
        Y3DCLIPWORK &w = Y3D_ClipWork;
        *pos++ = w.pos.in[i];
        if (S & Y3D_CLIPS_TEX)
            *tex++ = w.tex.in[i];
        if (S & Y3D_CLIPS_TEX2)
            *tex2++ = w.tex2.in[i];
        if (S & Y3D_CLIPS_DIFFUSE)
            *diffuse++ = w.diffuse.in[i];
        if (S & Y3D_CLIPS_SPECULAR)
            *specular++ = w.specular.in[i];
    }

    // A new vertex t of the way from vertex in to vertex out, for every stream but the position
    // (which the caller has made in posRecord).
    void made(float *posRecord, int inside, int outside, float t)
    {
        Y3DCLIPWORK &w = Y3D_ClipWork;
        *pos++ = posRecord;
        if (S & Y3D_CLIPS_TEX)
            *tex++ = s_Lerp(w.tex, inside, outside, t);
        if (S & Y3D_CLIPS_TEX2)
            *tex2++ = s_Lerp(w.tex2, inside, outside, t);
        if (S & Y3D_CLIPS_DIFFUSE)
            *diffuse++ = s_Lerp(w.diffuse, inside, outside, t);
        if (S & Y3D_CLIPS_SPECULAR)
            *specular++ = s_Lerp(w.specular, inside, outside, t);
    }

    int count() const { return (int)(pos - Y3D_ClipWork.pos.out); }

    template <int N>
    static float *s_Lerp(Y3DCLIPSTREAM<N> &s, int inside, int outside, float t)
    {
        const float *I = s.in[inside], *O = s.in[outside];
        float *r = s.next;
        s.next += N;
        for (int k = 0; k < N; k++)
            r[k] = I[k] + t * (O[k] - I[k]);
        return r;
    }
};

// Takes the next pool record of a stream.
template <int N>
inline float *Y3D_ClipTake(Y3DCLIPSTREAM<N> &s)
{
    float *r = s.next;
    s.next += N;
    return r;
}

template <int N>
inline void Y3D_ClipTurn(Y3DCLIPSTREAM<N> &s, bool wroteA)
{
    s.in = wroteA ? s.a : s.b;
    s.out = wroteA ? s.b : s.a;
}

// After a pass: every carried stream's `in` names the array just written (the side the position
// stream's out cursor pointed into) and its `out` the start of the other.
template <unsigned S>
inline void Y3D_ClipTurnStreams(bool wroteA)
{
    Y3DCLIPWORK &w = Y3D_ClipWork;
    Y3D_ClipTurn(w.pos, wroteA);
    if (S & Y3D_CLIPS_TEX)
        Y3D_ClipTurn(w.tex, wroteA);
    if (S & Y3D_CLIPS_TEX2)
        Y3D_ClipTurn(w.tex2, wroteA);
    if (S & Y3D_CLIPS_DIFFUSE)
        Y3D_ClipTurn(w.diffuse, wroteA);
    if (S & Y3D_CLIPS_SPECULAR)
        Y3D_ClipTurn(w.specular, wroteA);
}

inline bool Y3D_ClipOutIsA(void)
{
    const Y3DCLIPWORK &w = Y3D_ClipWork;
    return w.pos.out >= w.pos.a && w.pos.out < w.pos.a + Y3D_CLIP_MAXVERTS;
}
