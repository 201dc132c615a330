// Deferred primitive lists: pooled alpha-tested and translucent polygons drawn after the opaque pass.
#include "engine/y3ddefer.h"

#include <cstring>

#include "engine/y3ddraw.h"
#include "engine/y3dstate.h"

// Holds back polygons that need alpha testing or blending until the opaque ones are drawn. A pass
// starts with Y3D_DrawListReset, fills the lists through Y3D_DrawListAdd and ends with
// Y3D_DrawListFlush, which sets the render states for each pair of lists. All of them work on this
// one global record.
Y3DDRAWLISTS Y3D_DrawLists;

void Y3D_DrawListSetCoverage(Y3DCOVERAGE *coverage) { Y3D_DrawLists.coverage = coverage; }

int Y3D_DrawListReset(void)
{
    Y3DDRAWLISTS &d = Y3D_DrawLists;
    // The heads are cleared because the pool resets below take back the records they point to.
    for (Y3DDEFERPRIM *&list : d.lists)
        list = nullptr;
    if (!d.translucentPool)
        d.translucentPool = Y3D_PoolCreate(Y3D_DEFER_POOL_BLOCK, sizeof(Y3DDEFERPRIM));
    if (!d.alphaTestPool)
        d.alphaTestPool = Y3D_PoolCreate(Y3D_DEFER_POOL_BLOCK, sizeof(Y3DDEFERPRIM));
    if (d.translucentPool)
        Y3D_PoolReset(d.translucentPool);
    if (d.alphaTestPool)
        Y3D_PoolReset(d.alphaTestPool);
    return d.translucentPool && d.alphaTestPool;
}

Y3DDEFERPRIM *Y3D_DrawListAdd(int kind, Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n)
{
    Y3DDRAWLISTS &d = Y3D_DrawLists;
    if (kind < 0 || kind >= Y3D_DRAWLIST_COUNT || n < 3 || !vertices)
        return nullptr;
    bool alphaTested = kind == Y3D_DRAWLIST_ALPHATEST_BACK || kind == Y3D_DRAWLIST_ALPHATEST_FRONT;
    Y3DPOOL *pool = alphaTested ? d.alphaTestPool : d.translucentPool;
    Y3DDEFERPRIM *p = pool ? (Y3DDEFERPRIM *)Y3D_PoolAlloc(pool) : nullptr;
    if (!p)
        return nullptr;
    // A longer polygon loses its tail: of 12 vertices the first nine stay, which draw as seven
    // triangles.
    if (n > Y3D_DEFER_MAXVERTS)
        n = Y3D_DEFER_MAXVERTS;
    p->count = (uint32_t)n;
    p->texture = texture;
    memcpy(p->vertices, vertices, sizeof(Y3DTLVERTEX) * (size_t)n);
    // Pushing in front makes the flush draw the newest primitive of a list first.
    p->next = d.lists[kind];
    d.lists[kind] = p;
    return p;
}

static void s_DrawList(const Y3DDEFERPRIM *p)
{
    for (; p; p = p->next)
        Y3D_DrawPolygon(p->texture, p->vertices, (int)p->count);
}

void Y3D_DrawListFlush(void)
{
    Y3DDRAWLISTS &d = Y3D_DrawLists;
    Y3D_SetAlphaTest(1);
    Y3D_SetAlphaFuncGreater();
    Y3D_SetAlphaFromTexture();
    s_DrawList(d.lists[Y3D_DRAWLIST_ALPHATEST_BACK]);
    s_DrawList(d.lists[Y3D_DRAWLIST_ALPHATEST_FRONT]);

    Y3D_SetAlphaTest(0);
    Y3D_SetAlphaFuncAlways();
    Y3D_SetBlendAlpha();
    Y3D_SetAlphaFromDiffuse();
    s_DrawList(d.lists[Y3D_DRAWLIST_TRANSLUCENT_BACK]);
    s_DrawList(d.lists[Y3D_DRAWLIST_TRANSLUCENT_FRONT]);

    Y3D_SetAlphaFromTexture();
    Y3D_SetBlendOpaque();
}
