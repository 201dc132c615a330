// Deferred primitive lists: alpha-tested and translucent screen polygons of the object pass kept in
// pooled records and drawn after the opaque geometry, back-facing before front-facing. Also holds
// the coverage buffer that the opaque faces of the pass are tested against.
#pragma once
#include <cstdint>

#include "engine/y3dbatch.h"
#include "runtime/y3dpool.h"

typedef struct Y3DCOVERAGE_s Y3DCOVERAGE;

#define Y3D_DEFER_MAXVERTS 9
#define Y3D_DEFER_POOL_BLOCK 128

typedef struct Y3DDEFERPRIM_s {
    uint32_t count;   // 3 .. 9
    Y3DTEXTURE *texture;
    Y3DTLVERTEX vertices[Y3D_DEFER_MAXVERTS];   // only the first count are used
    struct Y3DDEFERPRIM_s *next;
} Y3DDEFERPRIM;

// The four lists, in the order they are drawn.
typedef enum {
    Y3D_DRAWLIST_ALPHATEST_BACK = 0,
    Y3D_DRAWLIST_ALPHATEST_FRONT = 1,
    Y3D_DRAWLIST_TRANSLUCENT_BACK = 2,
    Y3D_DRAWLIST_TRANSLUCENT_FRONT = 3,
    Y3D_DRAWLIST_COUNT = 4
} Y3DDRAWLISTKIND;

typedef struct {
    Y3DPOOL *translucentPool;   // both made by the first reset, kept for the run
    Y3DPOOL *alphaTestPool;
    Y3DDEFERPRIM *lists[Y3D_DRAWLIST_COUNT];   // newest first
    Y3DCOVERAGE *coverage;   // opaque faces are tested against it; none when null
} Y3DDRAWLISTS;

extern Y3DDRAWLISTS Y3D_DrawLists;

void Y3D_DrawListSetCoverage(Y3DCOVERAGE *coverage);
// Makes the pools when missing, frees every primitive and empties the lists. 0 when a pool cannot
// be made (the lists are then empty and adding fails).
int Y3D_DrawListReset(void);
// Fills a primitive from the kind's pool (alpha-tested or translucent) with the texture and the
// first nine of n vertices and puts it in front of the list. Null for n < 3, an unknown kind, a
// missing pool or when the pool has no memory.
Y3DDEFERPRIM *Y3D_DrawListAdd(int kind, Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n);
// Draws the alpha-tested lists with alpha testing, then the translucent ones alpha-blended, and
// leaves alpha from the texture and blending off. The lists stay filled until the next reset.
void Y3D_DrawListFlush(void);
