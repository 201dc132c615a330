// User-plane clippers: one pass against one plane of the table, keeping vertices up to a small
// tolerance behind the plane, with w interpolated like the other coordinates.
#include "engine/y3dclipplane.h"

#include "engine/y3dclipwork.h"

float Y3D_ClipPlanes[Y3D_CLIP_MAXPLANES][4];

// Kept on the plane and up to this far behind it.
static const float s_Tolerance = -0.0008f;

void Y3D_ClipSetUserPlane(int index, const float *plane)
{
    if (index < 0 || index >= Y3D_CLIP_MAXPLANES || !plane)
        return;
    for (int k = 0; k < 4; k++)
        Y3D_ClipPlanes[index][k] = plane[k];
}

namespace {

inline float s_Distance(const float *pl, const float *p)
{
    return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3] * p[3];
}

template <unsigned S>
int s_ClipUser(int plane, int n)
{
    if (n < 3)
        return 0;
    Y3DCLIPWORK &w = Y3D_ClipWork;
    const float *pl = Y3D_ClipPlanes[plane];
    bool wroteA = Y3D_ClipOutIsA();
    Y3DClipAppender<S> app;
    float **in = w.pos.in;
    int prev = n - 1;
    float prevDist = s_Distance(pl, in[prev]);
    for (int i = 0; i < n; i++) {
        float dist = s_Distance(pl, in[i]);
        bool inside = dist >= s_Tolerance, prevInside = prevDist >= s_Tolerance;
        if (inside != prevInside) {
            int iv = inside ? i : prev, ov = inside ? prev : i;
            const float *I = in[iv], *O = in[ov];
            float d[4] = {O[0] - I[0], O[1] - I[1], O[2] - I[2], O[3] - I[3]};
            float den = pl[0] * d[0] + pl[1] * d[1] + pl[2] * d[2] + pl[3] * d[3];
            float t = 0.0f;
            if (den != 0.0f) {
                // No lower bound: a vertex inside only by the tolerance gives a small negative t.
                t = -(inside ? dist : prevDist) / den;
                if (t > 1.0f)
                    t = 1.0f;
            }
            float *np = Y3D_ClipTake(w.pos);
            for (int k = 0; k < 4; k++)
                np[k] = I[k] + t * d[k];
            app.made(np, iv, ov, t);
        }
        if (inside)
            app.keep(i);
        prev = i;
        prevDist = dist;
    }
    int count = app.count();
    Y3D_ClipTurnStreams<S>(wroteA);
    return count;
}

}  // namespace

int Y3D_ClipUserPlanePlain(int plane, int n)
{
    return s_ClipUser<0>(plane, n);
}

int Y3D_ClipUserPlaneColor(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_DIFFUSE>(plane, n);
}

int Y3D_ClipUserPlaneTextured(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_TEX>(plane, n);
}

int Y3D_ClipUserPlane(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_TEX | Y3D_CLIPS_DIFFUSE>(plane, n);
}

int Y3D_ClipUserPlaneTerrain(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2>(plane, n);
}

int Y3D_ClipUserPlaneWorld(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2 | Y3D_CLIPS_DIFFUSE>(plane, n);
}

int Y3D_ClipUserPlaneModel(int plane, int n)
{
    return s_ClipUser<Y3D_CLIPS_TEX | Y3D_CLIPS_TEX2 | Y3D_CLIPS_DIFFUSE | Y3D_CLIPS_SPECULAR>(plane, n);
}
