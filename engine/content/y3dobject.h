// Script objects: what an OBJECT block of a scene script declares, with optional triangle
// geometry read from a ".y3o" file, drawn with culling, a per-draw vertex cache, clipping,
// environment mapping and the alpha test, and a drive that turns or moves the world instances
// registered with it.
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"
#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dcamera.h"
#include "runtime/y3dlist.h"

typedef struct Y3DWORLDINSTANCE_s Y3DWORLDINSTANCE;

// Drive modes; the static bit marks an object none of whose values is animated.
enum {
    Y3D_OBJDRIVE_NONE = 0,
    Y3D_OBJDRIVE_HEADING = 1,
    Y3D_OBJDRIVE_PITCH = 2,
    Y3D_OBJDRIVE_X = 3,
    Y3D_OBJDRIVE_Y = 4,
    Y3D_OBJDRIVE_Z = 5,
    Y3D_OBJDRIVE_STATIC = 32,
};
enum { Y3D_OBJCLASS_DEFAULT = 0, Y3D_OBJCLASS_DOOR = 1 };

#define Y3D_OBJ_MAGIC "Y3OF"
#define Y3D_OBJ_VERSION 1
#define Y3D_OBJ_HEADERSIZE 72
#define Y3D_OBJ_FACESIZE 184      // a face in the file
#define Y3D_OBJ_RECORDSIZE 32     // the skipped records after the names
#define Y3D_OBJ_NAMESIZE 32       // a material name holds at most 31 characters

typedef struct {
    uint32_t stamp;      // draw stamp of the last transform
    uint32_t outcode;    // Y3D_CLIP_ bits (engine/y3dclip.h) of that transform
    float pos[3];        // from the file
    float clip[4];       // x, y, z, w in clip space
} Y3DOBJVERTEX;

typedef struct {
    float boxMin[3], boxMax[3];
    Y3DOBJVERTEX *v[3];       // the file's indices as references to the geometry's slots
    float uv[6];              // u, v of the three vertices; environment mapping rewrites them
    float uv2[6];             // second coordinates, kept
    float colour[9];          // r, g, b of the three vertices, 0..255
    float normals[9];         // x, y, z of the three vertices
    float normal[3];          // face normal
    float d;                  // -(normal . first vertex)
    float p;                  // normal . first vertex
    Y3DMATERIAL *material;    // none when the name is not in the stage: never drawn
    uint32_t spare;           // 0 after reading
} Y3DOBJFACE;

typedef struct {
    float boxMin[3], boxMax[3];
    float centre[3];
    float radius;
    uint32_t extra;           // the header's last word, kept
    Y3DLIST *list;            // created empty, freed with the geometry
    Y3DOBJVERTEX *vertices;
    Y3DOBJFACE *faces;
    uint32_t stamp;           // advanced by every draw that passes the sphere test
    int32_t vertexCount;
    int32_t faceCount;
} Y3DOBJGEOM;

typedef struct Y3DOBJECT_s {
    int32_t kind;             // 1 with geometry, else 0
    int32_t driveMode;        // Y3D_OBJDRIVE_ mode, plus Y3D_OBJDRIVE_STATIC
    int32_t objClass;         // Y3D_OBJCLASS_
    Y3DOBJGEOM *geometry;     // owned
    float value;              // what the drive applies
    float params[4];          // a door: 500, -900, 0, 0
    float drop;               // a second value a script may animate
    Y3DLIST *instances;       // Y3DWORLDINSTANCE driven by the object; the list is owned
} Y3DOBJECT;

// An empty object: every field 0 and an empty instance list; null when memory runs out.
Y3DOBJECT *Y3D_ObjectCreate(void);
// Frees the geometry of a kind-1 object, the instance list (not the instances) and the object.
void Y3D_ObjectFree(Y3DOBJECT *object);

// Reads ".y3o" geometry through YDIR_FileOpen(dir, name); material names are looked up in the
// given stage only. Null for a null stage, a file that cannot be opened, a wrong magic or
// version, counts that are negative or larger than the file, vertex indices outside the vertex
// count and a file that ends early. A material index outside the name list gives no material.
Y3DOBJGEOM *Y3D_ObjectGeomRead(YDIR *dir, const char *name, Y3DSTAGE *stage);
void Y3D_ObjectGeomFree(Y3DOBJGEOM *geometry);

// The operations that move one world instance. The world scene installs them; until it does,
// objects drive nothing.
typedef void (*Y3DOBJDRIVEANGLE)(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, int value);
typedef void (*Y3DOBJDRIVECOORD)(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, float value);
void Y3D_ObjectSetDriveOps(Y3DOBJDRIVEANGLE heading, Y3DOBJDRIVEANGLE pitch, Y3DOBJDRIVECOORD x,
                           Y3DOBJDRIVECOORD y, Y3DOBJDRIVECOORD z);
// Applies the value to every instance in the list through the operation of the drive mode: the
// angles truncated toward zero (tenths of a degree), the coordinates as they are. Objects with
// the static bit or without a mode do nothing.
void Y3D_ObjectUpdate(Y3DOBJECT *object, Y3DWORLD *world);

// Draws the geometry of a kind-1 object placed by the world matrix (and its inverse).
void Y3D_ObjectDraw(Y3DOBJECT *object, Y3DCAMERA *camera, const float *world, const float *inverse);
// Culls by the bounding sphere against the camera's depth range and side planes; when visible,
// advances the draw stamp and draws every face.
void Y3D_ObjectGeomDraw(Y3DOBJGEOM *geometry, Y3DCAMERA *camera, const float *world, const float *inverse);
// One face: clip is the object-to-clip matrix, eye the camera position in object space, stamp
// the current draw stamp of the geometry.
void Y3D_ObjectDrawFace(Y3DOBJFACE *face, Y3DCAMERA *camera, const float *clip, const float *eye, uint32_t stamp);

// The colour (opaque, 0..255 a channel) that alpha-tested faces take for all their vertices;
// opaque white until set.
void Y3D_ObjectSetColor(int r, int g, int b);
