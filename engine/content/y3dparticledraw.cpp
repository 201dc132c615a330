// Particle drawing: box culling of systems and emitters, the emitter's alpha and blend states,
// and one projected rectangle, image cell or streak per particle.
#include "engine/content/y3dparticledraw.h"

#include <cmath>
#include <cstdint>

#include "engine/y3dbatch.h"
#include "engine/y3ddraw.h"
#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"

// Texture rectangles (left u, top v, right u, bottom v) of the cells of the five grids, row by
// row from the top left.
typedef struct {
    int count;
    float cells[256][4];
} s_Grid;

static s_Grid s_grids[Y3D_CELLS_MAX_GRID + 1];
static int s_gridsMade;

static void s_makeGrids(void)
{
    for (int code = 0; code <= Y3D_CELLS_MAX_GRID; code++) {
        int n = 1 << code;
        s_grids[code].count = n * n;
        for (int i = 0; i < n * n; i++) {
            int c = i % n, r = i / n;
            float *cell = s_grids[code].cells[i];
            cell[0] = (float)c / (float)n;
            cell[1] = (float)r / (float)n;
            cell[2] = (float)(c + 1) / (float)n;
            cell[3] = (float)(r + 1) / (float)n;
        }
    }
    s_gridsMade = 1;
}

// The scratch of the flat-quad path, shared by every call.
static Y3DTLVERTEX s_quad[4];

static int s_boxMisses(const float *mn, const float *mx, const float *viewMin, const float *viewMax)
{
    for (int i = 0; i < 3; i++)
        if (mx[i] < viewMin[i] || mn[i] > viewMax[i])
            return 1;
    return 0;
}

// A colour float as a byte, held to 0..255.
static int s_byte(float f)
{
    float v = 255.0f * f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : (int)v;
}

// Screen coordinates go to whole pixels; far off-screen values are held where an int keeps them.
static int s_pixel(float f)
{
    if (f < -1e6f)
        return -1000000;
    if (f > 1e6f)
        return 1000000;
    return (int)f;
}

void Y3D_ParticleDraw(const Y3DPARTICLE *p, const Y3DCAMERA *camera)
{
    if (!p || !camera)
        return;
    float a = p->fade ? p->life * p->invLife : p->colour[3];
    if (p->shape == Y3D_PSHAPE_LINE) {
        // A streak that fades out towards where the particle was.
        Y3D_DrawLine3D(camera, p->prevPos[0], p->prevPos[1], p->prevPos[2], p->prevColour[0], p->prevColour[1],
                       p->prevColour[2], 0.0f, p->pos[0], p->pos[1], p->pos[2], p->colour[0], p->colour[1],
                       p->colour[2], a);
        return;
    }
    int R = s_byte(p->colour[0]), G = s_byte(p->colour[1]), B = s_byte(p->colour[2]), A = s_byte(a);
    if (A == 0 || !(p->size > 0.0f))
        return;

    const float *m = camera->viewProj;
    const float *q = p->pos;
    float x = m[0] * q[0] + m[1] * q[1] + m[2] * q[2] + m[3];
    float y = m[4] * q[0] + m[5] * q[1] + m[6] * q[2] + m[7];
    float z = m[8] * q[0] + m[9] * q[1] + m[10] * q[2] + m[11];
    float w = m[12] * q[0] + m[13] * q[1] + m[14] * q[2] + m[15];
    // Only inside the depth range, and never at the eye: 1/w there is no screen position.
    if (!(-w <= z && z <= w) || !(w > 1e-6f))
        return;
    float rhw = 1.0f / w;
    float Z = rhw * camera->depthScale * z + camera->depthOffset;

    float left, top, right, bottom;
    const float sx = camera->halfWidth, sy = camera->halfHeight, cx = camera->centerX, cy = camera->centerY;
    if (!p->autoSize) {
        float X = rhw * sx * x + cx, Y = cy - rhw * sy * y;
        left = X - p->size;
        right = X + p->size;
        top = Y - p->size;
        bottom = Y + p->size;
    } else {
        // A world-size square that shrinks with distance.
        float hx = camera->proj[0] * p->size, hy = camera->proj[5] * p->size;
        left = (x - hx) * rhw * sx + cx;
        right = (x + hx) * rhw * sx + cx;
        top = cy - (y + hy) * sy * rhw;
        bottom = cy - (y - hy) * sy * rhw;
        if (!(right - left >= 0.5f) || !(bottom - top >= 0.5f))
            return;
    }

    if (p->shape == Y3D_PSHAPE_PANEL) {
        // A grid or cell outside the table has no texture rectangle and draws nothing.
        int code = p->cellFlags & Y3D_CELLS_GRID;
        if (code > Y3D_CELLS_MAX_GRID)
            return;
        if (!s_gridsMade)
            s_makeGrids();
        if (p->cell < 0 || p->cell >= s_grids[code].count)
            return;
        const float *cell = s_grids[code].cells[p->cell];
        Y3D_DrawQuad2D(p->texture, cell[0], cell[1], cell[2], cell[3], s_pixel(left), s_pixel(top), s_pixel(right),
                       s_pixel(bottom), Z, R, G, B, A);
        return;
    }

    if (!(right >= camera->vpLeft && bottom >= camera->vpTop && left <= camera->vpRight && top <= camera->vpBottom))
        return;
    left = std::fmax(left, camera->vpLeft);
    top = std::fmax(top, camera->vpTop);
    right = std::fmin(right, camera->vpRight);
    bottom = std::fmin(bottom, camera->vpBottom);
    uint32_t colour = (uint32_t)A << 24 | (uint32_t)R << 16 | (uint32_t)G << 8 | (uint32_t)B;
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; i++)
        s_quad[i] = Y3DTLVERTEX{xs[i], ys[i], Z, rhw, colour, 0, 0.0f, 0.0f};
    Y3D_DrawPolygon(nullptr, s_quad, 4);
}

static void s_emitterStates(const Y3DEMITTER *e)
{
    switch (e->alphaMode) {
    case Y3D_PALPHA_DIFFUSE:
        Y3D_SetAlphaFromDiffuse();
        break;
    case Y3D_PALPHA_TEXTURE:
        Y3D_SetAlphaFromTexture();
        break;
    case Y3D_PALPHA_MODULATE:
        Y3D_SetAlphaModulate();
        break;
    case Y3D_PALPHA_ADD:
        Y3D_SetAlphaAdd();
        break;
    default:
        break;
    }
    switch (e->blendMode) {
    case Y3D_PBLEND_BLEND:
        Y3D_SetBlendAlpha();
        break;
    case Y3D_PBLEND_ALPHAADD:
        Y3D_SetBlendAlphaAdd();
        break;
    case Y3D_PBLEND_ADD:
        Y3D_SetBlendAdd();
        break;
    case Y3D_PBLEND_DECAL:
        Y3D_SetBlendReplace();
        break;
    case Y3D_PBLEND_MODULATE:
        Y3D_SetBlendMultiply();
        break;
    default:
        break;
    }
    if (e->shape == Y3D_PSHAPE_LINE)
        Y3D_SetTexture(0, nullptr);
}

void Y3D_ParticleSystemDraw(const Y3DPARTICLESYSTEM *system, const Y3DCAMERA *camera)
{
    if (!system || !camera)
        return;
    float viewMin[3], viewMax[3];
    for (int i = 0; i < 3; i++) {
        viewMin[i] = viewMax[i] = camera->worldCorners[0][i];
        for (int k = 1; k < 8; k++) {
            viewMin[i] = std::fmin(viewMin[i], camera->worldCorners[k][i]);
            viewMax[i] = std::fmax(viewMax[i], camera->worldCorners[k][i]);
        }
    }
    if (s_boxMisses(system->boxMin, system->boxMax, viewMin, viewMax))
        return;
    for (const Y3DLISTNODE *n = system->emitters ? system->emitters->first : nullptr; n; n = n->next) {
        const Y3DEMITTER *e = (const Y3DEMITTER *)n->data;
        if (!e || e->liveCount == 0 || s_boxMisses(e->boxMin, e->boxMax, viewMin, viewMax))
            continue;
        s_emitterStates(e);
        for (const Y3DPARTICLE *p = e->particles; p; p = p->next)
            Y3D_ParticleDraw(p, camera);
    }
    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendOpaque();
}
