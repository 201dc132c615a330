// Materials: creation with the defaults, texture frames and the per-frame slide and frame steps.
#include "engine/content/y3dmaterial.h"

#include <cmath>
#include <cstdlib>

Y3DMATERIAL *Y3D_MaterialCreate(Y3DTEXTURE *texture)
{
    Y3DMATERIAL *m = (Y3DMATERIAL *)calloc(1, sizeof *m);
    if (!m)
        return nullptr;
    m->frames = Y3D_ListCreate();
    m->frames2 = Y3D_ListCreate();
    if (!m->frames || !m->frames2) {
        Y3D_MaterialFree(m);
        return nullptr;
    }
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    m->alpha = 1.0f;
    if (texture)
        Y3D_MaterialAddTexture(m, texture);
    return m;
}

void Y3D_MaterialFree(Y3DMATERIAL *m)
{
    if (!m)
        return;
    if (m->frames)
        Y3D_ListFree(m->frames);
    if (m->frames2)
        Y3D_ListFree(m->frames2);
    free(m);
}

void Y3D_MaterialSetOwner(Y3DMATERIAL *m, void *owner)
{
    if (m)
        m->owner = owner;
}

void *Y3D_MaterialGetOwner(Y3DMATERIAL *m)
{
    return m ? m->owner : nullptr;
}

void Y3D_MaterialAddTexture(Y3DMATERIAL *m, Y3DTEXTURE *texture)
{
    if (!m || !texture || !m->frames)
        return;
    Y3D_ListAppend(m->frames, nullptr, 0, texture);
    if (m->frames->count == 1)
        m->texture = texture;
}

// Into [0, 1) by the remainder: stepping by whole units never ends once the offset is so large
// that adding 1 no longer changes it. Not a number (an infinite speed) restarts at 0.
static float s_wrapUnit(float x)
{
    x = std::fmod(x, 1.0f);
    if (x != x)
        return 0.0f;
    if (x < 0.0f)
        x += 1.0f;
    return x >= 1.0f ? 0.0f : x;
}

static Y3DTEXTURE *s_frame(Y3DMATERIAL *m, int index)
{
    void *data = nullptr;
    Y3D_ListNth(m->frames, nullptr, &data, index);
    return (Y3DTEXTURE *)data;
}

void Y3D_MaterialUpdate(Y3DMATERIAL *m, float seconds)
{
    if (!m)
        return;
    if (m->slide) {
        m->offset[0] = s_wrapUnit(m->offset[0] + seconds * m->slideSpeed[0]);
        m->offset[1] = s_wrapUnit(m->offset[1] + seconds * m->slideSpeed[1]);
    }
    int count = m->frames ? m->frames->count : 0;
    if (count == 0)
        return;
    if (m->frameTime <= 0.0f) {
        if (m->frameIndex < 0 || m->frameIndex >= count)
            m->frameIndex = 0;
        m->texture = s_frame(m, m->frameIndex);
        if (++m->frameIndex >= count) {
            m->frameIndex = 0;
            m->elapsed = 0.0f;
        }
        return;
    }
    m->elapsed += seconds;
    // Compared as a float first: a tiny frame time gives a quotient beyond any int.
    float q = m->elapsed / m->frameTime;
    int k = (q >= 0.0f && q < (float)count) ? (int)q : -1;
    if (k < 0) {
        m->frameIndex = 0;
        m->elapsed = 0.0f;
        m->texture = s_frame(m, 0);
    } else {
        m->texture = s_frame(m, k);
    }
}
