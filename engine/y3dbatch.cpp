// The pending primitive batch over static stores, and device vertex buffers.
#include "engine/y3dbatch.h"

#include <cstdlib>

#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"

// Gathers small screen-space primitives of one kind into fixed arrays and hands them to the device
// in one call, and separately manages device vertex buffers that are drawn directly. Callers of
// the reserve and fan functions get a pointer into a store and write the vertices themselves, so
// nothing may flush between the reservation and the writing. The pending kind, the counts and the
// arrays are file-wide state shared by the batch functions; drawing or discarding sets the kind
// and counts back to empty. Both drawing paths feed the frame's digest first and skip the device
// call on a dry frame.
static_assert(sizeof(Y3DTLVERTEX) == 32 && sizeof(Y3DTLVERTEX) == sizeof(plTLVertex_t), "vertex layout");
// The device reads the stores as raw memory in its own vertex formats, so a field added on one
// side only must stop the build here.
static_assert(sizeof(Y3DTLVERTEX2) == 40 && sizeof(Y3DTLVERTEX2) == sizeof(plTLVertex2_t), "vertex layout");
static_assert(sizeof(Y3DVERTEX) == 28 && sizeof(Y3DVERTEX) == sizeof(plVertex_t), "vertex layout");
static_assert(sizeof(Y3DVERTEX2) == 36 && sizeof(Y3DVERTEX2) == sizeof(plVertex2_t), "vertex layout");

#define DP_BATCH (PL_DP_DONOTCLIP | PL_DP_DONOTUPDATEEXTENTS | PL_DP_DONOTLIGHT)

static int s_kind;
static int s_vertexCount;
static int s_indexCount;
static Y3DTLVERTEX s_store[Y3D_BATCH_MAX_VERTICES];
static Y3DTLVERTEX2 s_store2[Y3D_BATCH_MAX_VERTICES];
// One fan that fills the store needs the most indices, 3 x 254 = 762. Several fans sharing the 256
// vertices need fewer, because each fan saves two triangles.
static uint16_t s_indices[3 * (Y3D_BATCH_MAX_VERTICES - 2)];

static void s_draw(void)
{
    plDevice_t *dev = Y3D_Context.device;
    if (dev && s_vertexCount > 0) {
        // The digest is taken before the dry-frame test, so a dry frame records the same batch
        // contents as a drawn one.
        Y3D_DigestWord(0x600u + (uint64_t)s_kind);
        Y3D_DigestBytes(s_kind == Y3D_BATCH_TRIANGLES2 ? (const void *)s_store2 : (const void *)s_store,
                        (size_t)s_vertexCount *
                            (s_kind == Y3D_BATCH_TRIANGLES2 ? sizeof(Y3DTLVERTEX2) : sizeof(Y3DTLVERTEX)));
        if (s_kind == Y3D_BATCH_TRIANGLES || s_kind == Y3D_BATCH_TRIANGLES2)
            Y3D_DigestBytes(s_indices, (size_t)s_indexCount * sizeof s_indices[0]);
        if (Y3D_FrameIsDry())
            dev = nullptr;   // counted into the frame's digest only
    }
    if (dev && s_vertexCount > 0) {
        switch (s_kind) {
        case Y3D_BATCH_TRIANGLES:
            plDeviceDrawIndexedPrimitive(dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX, s_store, (uint32_t)s_vertexCount,
                                         s_indices, (uint32_t)s_indexCount, DP_BATCH);
            break;
        case Y3D_BATCH_TRIANGLES2:
            plDeviceDrawIndexedPrimitive(dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX2, s_store2, (uint32_t)s_vertexCount,
                                         s_indices, (uint32_t)s_indexCount, DP_BATCH);
            break;
        case Y3D_BATCH_POINTS:
            plDeviceDrawPrimitive(dev, PL_PT_POINTLIST, PL_FVF_TLVERTEX, s_store, (uint32_t)s_vertexCount, DP_BATCH);
            break;
        case Y3D_BATCH_LINES:
            // Unlike the other kinds, lines go out without the flags that turn off clipping and
            // extent updates.
            plDeviceDrawPrimitive(dev, PL_PT_LINELIST, PL_FVF_TLVERTEX, s_store, (uint32_t)s_vertexCount,
                                  PL_DP_DONOTLIGHT);
            break;
        default:
            break;
        }
    }
    // The batch is emptied even when there was no device or the frame was dry, so the next
    // reservation starts at vertex 0.
    s_kind = Y3D_BATCH_NONE;
    s_vertexCount = 0;
    s_indexCount = 0;
}

void Y3D_BatchFlush(void)
{
    s_draw();
}

// Drops the pending primitives without drawing them. The frame statistics keep the fans already
// counted.
int Y3D_BatchDiscard(void)
{
    s_kind = Y3D_BATCH_NONE;
    s_vertexCount = 0;
    s_indexCount = 0;
    return 0;
}

void *Y3D_BatchReserve(int kind, int n, uint16_t *baseIndex, uint16_t **indices)
{
    bool tris = kind == Y3D_BATCH_TRIANGLES || kind == Y3D_BATCH_TRIANGLES2;
    bool other = kind == Y3D_BATCH_POINTS || kind == Y3D_BATCH_LINES;
    // A request the stores cannot hold is refused before anything changes.
    if ((!tris && !other) || n < (tris ? 3 : 1) || n > Y3D_BATCH_MAX_VERTICES)
        return nullptr;
    // One device call can carry only one kind and vertex layout, so a change of kind sends what is
    // pending first.
    if (kind != s_kind)
        s_draw();
    s_kind = kind;
    // The comparison flushes even on an exact fit: with 250 pending and n = 6 the batch is drawn
    // and the fan starts at 0. A request for the full 256 is therefore met only from an empty
    // store.
    if (s_vertexCount >= Y3D_BATCH_MAX_VERTICES - n) {
        s_draw();
        // Drawing cleared the kind, so it has to be set again for the new reservation.
        s_kind = kind;
    }
    int first = s_vertexCount;
    s_vertexCount += n;
    if (tris) {
        if (baseIndex)
            *baseIndex = (uint16_t)first;
        if (indices)
            *indices = s_indices + s_indexCount;
        s_indexCount += 3 * (n - 2);
        if (kind == Y3D_BATCH_TRIANGLES2)
            return s_store2 + first;
    }
    return s_store + first;
}

static uint16_t *s_fan(int kind, int n, void **room)
{
    uint16_t base = 0;
    uint16_t *idx = nullptr;
    *room = Y3D_BatchReserve(kind, n, &base, &idx);
    if (!*room)
        return nullptr;
    // The triangles share the first vertex. With base 10 and n = 5 the indices are 10 11 12, 10 12
    // 13, 10 13 14.
    for (int i = 0; i < n - 2; i++) {
        idx[3 * i] = base;
        idx[3 * i + 1] = (uint16_t)(base + 1 + i);
        idx[3 * i + 2] = (uint16_t)(base + 2 + i);
    }
    return idx;
}

Y3DTLVERTEX *Y3D_BatchFan(Y3DTEXTURE *texture, int n)
{
    if (!Y3D_Context.device || n < 3 || n > Y3D_BATCH_MAX_VERTICES)
        return nullptr;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    // The texture must be set before room is reserved: a state change sends the pending batch,
    // which would otherwise include this fan before its vertices are written.
    Y3D_SetTexture(0, texture);
    void *room;
    s_fan(Y3D_BATCH_TRIANGLES, n, &room);
    return (Y3DTLVERTEX *)room;
}

Y3DTLVERTEX2 *Y3D_BatchFan2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, int n)
{
    if (!Y3D_Context.device || n < 3 || n > Y3D_BATCH_MAX_VERTICES)
        return nullptr;
    Y3D_FrameStats.polysDrawn++;
    Y3D_FrameStats.trisDrawn += (uint32_t)(n - 2);
    Y3D_SetTexture(0, texture0);
    Y3D_SetTexture(1, texture1);
    void *room;
    s_fan(Y3D_BATCH_TRIANGLES2, n, &room);
    return (Y3DTLVERTEX2 *)room;
}

void Y3D_BatchUndoFan(int n)
{
    // Takes back the newest n vertices, so it fits only directly after a fan of the same n with no
    // flush between. A fan of 5 gives back 5 vertices and 9 indices; points and lines hold no
    // indices and are refused here.
    if (s_vertexCount == 0 || n < 3 || n > s_vertexCount || 3 * (n - 2) > s_indexCount)
        return;
    s_vertexCount -= n;
    s_indexCount -= 3 * (n - 2);
    Y3D_FrameStats.polysDrawn--;
    Y3D_FrameStats.trisDrawn -= (uint32_t)(n - 2);
}

int Y3D_BatchPending(int *vertexCount, int *indexCount)
{
    if (vertexCount)
        *vertexCount = s_vertexCount;
    if (indexCount)
        *indexCount = s_indexCount;
    return s_kind;
}

const uint16_t *Y3D_BatchIndices(void)
{
    return s_indices;
}

const Y3DTLVERTEX *Y3D_BatchVertices(void)
{
    return s_store;
}

const Y3DTLVERTEX2 *Y3D_BatchVertices2(void)
{
    return s_store2;
}

// ---------------------------------------------------------------------------------------------
// Vertex buffers

static const uint32_t s_vbFormats[4] = {PL_FVF_VERTEX, PL_FVF_TLVERTEX, PL_FVF_VERTEX2, PL_FVF_TLVERTEX2};

Y3DVERTEXBUFFER *Y3D_VertexBufferCreate(uint32_t kind, uint32_t count)
{
    // The kind indexes the four-entry format table, so its order must match the kind numbers
    // documented with the structure.
    if (!Y3D_Context.device || !Y3D_Context.d3d || kind > 3)
        return nullptr;
    uint32_t caps = PL_VBCAPS_WRITEONLY;
    if (!Y3D_Context.currentDevice->hardware)
        caps |= PL_VBCAPS_SYSTEMMEMORY;
    plVertexBuffer_t *buf = nullptr;
    if (plD3DCreateVertexBuffer(Y3D_Context.d3d, caps, s_vbFormats[kind], count, &buf) != PL_OK)
        return nullptr;
    Y3DVERTEXBUFFER *vb = (Y3DVERTEXBUFFER *)calloc(1, sizeof *vb);
    if (!vb) {
        plVertexBufferRelease(buf);
        return nullptr;
    }
    vb->count = count;
    vb->kind = kind;
    vb->buffer = buf;
    return vb;
}

void *Y3D_VertexBufferLock(Y3DVERTEXBUFFER *vb)
{
    if (!vb || vb->locked)
        return nullptr;
    void *data = nullptr;
    // The old contents are discarded, so the caller has to write every vertex it will later draw.
    if (plVertexBufferLock(vb->buffer, PL_LOCK_WAIT | PL_LOCK_WRITEONLY | PL_LOCK_NOSYSLOCK | PL_LOCK_DISCARDCONTENTS,
                           &data, nullptr) != PL_OK)
        return nullptr;
    vb->locked = 1;
    return data;
}

void Y3D_VertexBufferUnlock(Y3DVERTEXBUFFER *vb)
{
    if (vb && vb->locked) {
        // Only an unlock that ends a real lock counts as a content change.
        Y3D_ContentStamp++;
        plVertexBufferUnlock(vb->buffer);
        vb->locked = 0;
    }
}

void Y3D_VertexBufferFree(Y3DVERTEXBUFFER *vb)
{
    if (!vb)
        return;
    Y3D_VertexBufferUnlock(vb);
    plVertexBufferRelease(vb->buffer);
    free(vb);
}

void Y3D_VertexBufferDraw(Y3DVERTEXBUFFER *vb, uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                          Y3DTEXTURE *texture0, Y3DTEXTURE *texture1)
{
    if (!vb)
        return;
    // A buffer still locked by its writer is unlocked here, before it is drawn.
    Y3D_VertexBufferUnlock(vb);
    if (!Y3D_Context.device)
        return;
    Y3D_SetTexture(0, texture0);
    // Kinds 2 and 3 are the layouts with a second pair of texture coordinates.
    if (vb->kind >= 2)
        Y3D_SetTexture(1, texture1);
    Y3D_DigestWord(0x700);
    Y3D_DigestWord((uint64_t)(uintptr_t)vb->buffer);
    Y3D_DigestWord((uint64_t)vertexCount << 32 | indexCount);
    Y3D_DigestBytes(indices, (size_t)indexCount * sizeof *indices);
    if (Y3D_FrameIsDry())
        return;
    plDeviceDrawIndexedPrimitiveVB(Y3D_Context.device, PL_PT_TRIANGLELIST, vb->buffer, 0, vertexCount, indices,
                                   indexCount, 0);
}
