// The pending primitive batch: screen-space fans, points and lines gathered into static stores and
// sent to the device in one call when the kind changes, when the store is full, before any state
// change and at the end of the frame. Also wraps device vertex buffers.
#pragma once
#include <cstdint>

#include "platform/device/pldevice.h"

typedef struct Y3DTEXTURE_s Y3DTEXTURE;

// Transformed and lit: screen pixels, depth 0..1, 1/w; the specular alpha is the fog factor.
typedef struct {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv;
} Y3DTLVERTEX;
typedef struct {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float tu, tv, tu2, tv2;
} Y3DTLVERTEX2;
// World units, transformed by the device.
typedef struct {
    float x, y, z;
    uint32_t diffuse, specular;
    float tu, tv;
} Y3DVERTEX;
typedef struct {
    float x, y, z;
    uint32_t diffuse, specular;
    float tu, tv, tu2, tv2;
} Y3DVERTEX2;

typedef enum {
    Y3D_BATCH_NONE = 0,
    Y3D_BATCH_TRIANGLES = 1,    // Y3DTLVERTEX
    Y3D_BATCH_TRIANGLES2 = 2,   // Y3DTLVERTEX2
    Y3D_BATCH_POINTS = 3,
    Y3D_BATCH_LINES = 4,
} Y3DBATCHKIND;

#define Y3D_BATCH_MAX_VERTICES 256

// Room for n vertices of the kind's layout; for triangle kinds also the index of the first
// reserved vertex and room for 3 x (n - 2) indices that the caller fills. Null for another kind,
// for too few vertices or for more than the store holds.
void *Y3D_BatchReserve(int kind, int n, uint16_t *baseIndex, uint16_t **indices);
void Y3D_BatchFlush(void);
int Y3D_BatchDiscard(void);
Y3DTLVERTEX *Y3D_BatchFan(Y3DTEXTURE *texture, int n);
Y3DTLVERTEX2 *Y3D_BatchFan2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, int n);
void Y3D_BatchUndoFan(int n);

// For tests and tools: the pending kind and counts.
int Y3D_BatchPending(int *vertexCount, int *indexCount);
const uint16_t *Y3D_BatchIndices(void);
const Y3DTLVERTEX *Y3D_BatchVertices(void);
const Y3DTLVERTEX2 *Y3D_BatchVertices2(void);

typedef struct {
    uint32_t count;
    uint32_t kind;      // 0 Y3DVERTEX, 1 Y3DTLVERTEX, 2 Y3DVERTEX2, 3 Y3DTLVERTEX2
    int locked;
    plVertexBuffer_t *buffer;
} Y3DVERTEXBUFFER;

Y3DVERTEXBUFFER *Y3D_VertexBufferCreate(uint32_t kind, uint32_t count);
void *Y3D_VertexBufferLock(Y3DVERTEXBUFFER *vb);
void Y3D_VertexBufferUnlock(Y3DVERTEXBUFFER *vb);
void Y3D_VertexBufferFree(Y3DVERTEXBUFFER *vb);
void Y3D_VertexBufferDraw(Y3DVERTEXBUFFER *vb, uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
                          Y3DTEXTURE *texture0, Y3DTEXTURE *texture1);
