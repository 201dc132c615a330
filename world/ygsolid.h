// Solids (object type 1) and instances (type 7).
//
// A solid is an engine mesh whose faces carry materials: each face shows the engine material of a
// material object, on which it holds one reference, and keeps the material index it was stored
// with. Solids are stored in a file-system form (ygFSSolid_t), little-endian:
//
//     u16 faces F, u16 vertices V, u16 uvs U, u16 materials M, 5 x u32 reserved (0)
//     F faces: u16 vertex index x 3, u16 uv index x 3, u16 material index
//     V vertices: f32 x, y, z          U uvs: f32 u, v
//     the rest: M material names, each ended by a zero, in material-index order
//
// An index at M or above picks the name at index modulo M; vertex and uv indices must lie below V
// and U, or the file is refused.
//
// An instance places one or more objects with a matrix and can swap the materials of a lone solid
// child. In a file: 16 f32 matrix, u8 flags (bit 8: three f32 of a drop-off point follow), u16
// child count and per child a u8 length and the name with its zero, u8 override count and per
// override the replaced material's name (length 0: none) and the replacing material's name, each
// as a u8 length and the name with its zero. Solid and particle-system children are held as
// copies named "<name>-Copy<n>" and written back under the name before "-Copy".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/y3dmesh.h"
#include "runtime/yfile.h"
#include "runtime/ylist.h"
#include "world/ygobject.h"

// ---- solids ----

typedef struct {
    Y3DMESH *mesh;
    int32_t *materialIndex;   // one per triangle of the mesh, as stored
} ygSolid_t;

typedef struct {
    uint16_t vertex[3], uv[3], material;
} ygFSFace_t;

typedef struct {
    std::vector<ygFSFace_t> faces;
    std::vector<float> vertices;      // x, y, z per vertex
    std::vector<float> uvs;           // u, v per uv
    std::vector<std::string> names;   // M material names, in material-index order
} ygFSSolid_t;

// Vertex index written for a face corner that is not in the mesh's vertex array.
#define YG_SOLID_NO_VERTEX 65535

ygSolid_t *ygNewSolid(void);   // an empty mesh
ygSolid_t *ygReadSolid(const char *name, yfFile_t *file);
// Writes the solid and each of its material objects (ygWriteObject); 0 without materials.
int ygWriteSolid(ygSolid_t *solid, yfFile_t *file);
// Releases the material object of every face and frees the mesh.
void ygFreeSolid(ygSolid_t *solid);
// The mesh of a file-system form; null (after a log line) when a material cannot be had.
ygSolid_t *ygFromFSSolid(const ygFSSolid_t *fs);
// The file-system form of a solid; null when a face lacks a material or its object, an index is
// negative or the counts do not fit the file's u16 fields. Indices of 256 and more become 255.
ygFSSolid_t *ygToFSSolid(ygSolid_t *solid);
void ygFreeFSSolid(ygFSSolid_t *fs);
// The target takes the source's vertices, faces, uvs, materials (one more reference each) and
// material indices: 1 done, 0 failed.
int ygCopySolid(ygSolid_t *from, ygSolid_t *to);
// Index of vertex in the array of count vertices, or YG_SOLID_NO_VERTEX.
int s_FindVertexIndex(const Y3DMESHVERTEX *vertices, uint32_t count, const Y3DMESHVERTEX *vertex);

// The material object for a name, or the default material; either with one more reference. Null
// when neither can be had.
ygObject_t *ygGetMaterialOrDefault(const char *name);

// ---- instances ----

typedef struct {
    ygObject_t *from;   // the material to replace, or null for every face
    ygObject_t *to;     // the replacing material
} ygMaterialOverride_t;

enum { YG_INSTF_DROPOFF = 8 };   // in files only: a drop-off point follows the flags

typedef struct {
    float matrix[16];                  // row by row
    listCell_t *children;              // ygObject_t, in file order, each held with a reference
    ygMaterialOverride_t *overrides;   // or null
    int overrideCount;
    uint8_t flags;    // never with YG_INSTF_DROPOFF
    float *dropOff;   // three f32, or null
} ygInstance_t;

ygInstance_t *ygNewInstance(void);
ygInstance_t *ygReadInstance(const char *name, yfFile_t *file);
// Writes the instance, then each child object (a solid under its source name) and each replacing
// material. The child list must not be empty.
int ygWriteInstance(ygInstance_t *instance, yfFile_t *file);
void ygFreeInstance(ygInstance_t *instance);
// Releases both objects of the override (the instance frees its table).
void ygFreeMaterialOverride(ygMaterialOverride_t *override);
// One override without a material to replace paints every face; otherwise each face with an index
// of 0 or more takes the override at its index (reduced modulo the count and stored back).
void ygApplyMaterialOverrides(ygObject_t *solid, ygMaterialOverride_t *overrides, int count);
// The name a solid copy is stored under: the name cut before its first "-Copy".
std::string ygSolidSourceName(const char *name);
