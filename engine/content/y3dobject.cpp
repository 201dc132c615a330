// Script objects: ".y3o" geometry reading, drawing of its faces and the drive of world instances.
#include "engine/content/y3dobject.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/y3dclip.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "engine/ygmath.h"
#include "runtime/ybyteorder.h"

// Loads script-object geometry from a directory file, moves the world instances of an object by
// its current value, and draws the faces for a camera. Reading checks counts and indices before
// turning them into pointers, so drawing can follow those pointers without checks. A draw first
// culls the whole bounding sphere, then hands the faces on one by one with a clip matrix, the eye
// in model space and a stamp that lets faces share transformed vertices. The drive functions and
// the flat colour are file-wide state, set beforehand through their setters.
static uint32_t s_objectColour = 0xFFFFFFFFu;

// Null until Y3D_ObjectSetDriveOps is called; until then Y3D_ObjectUpdate moves nothing.
static Y3DOBJDRIVEANGLE s_driveHeading, s_drivePitch;
static Y3DOBJDRIVECOORD s_driveX, s_driveY, s_driveZ;

Y3DOBJECT *Y3D_ObjectCreate(void)
{
    Y3DOBJECT *o = (Y3DOBJECT *)calloc(1, sizeof *o);
    if (!o)
        return nullptr;
    o->instances = Y3D_ListCreate();
    if (!o->instances) {
        free(o);
        return nullptr;
    }
    return o;
}

void Y3D_ObjectFree(Y3DOBJECT *object)
{
    if (!object)
        return;
    // Only a kind-1 object is given geometry; freeing whatever is held leaks nothing either way.
    Y3D_ObjectGeomFree(object->geometry);
    if (object->instances)
        Y3D_ListFree(object->instances);
    free(object);
}

// Reading.

// One name line into a buffer of Y3D_OBJ_NAMESIZE + 1. The first 31 characters make the name;
// the rest of a longer line is read and dropped so that the next name starts on its own line.
// 0 when the file ends first.
static int s_ReadName(YDIRFILE *f, char *name)
{
    if (!YDIR_FileGets(name, Y3D_OBJ_NAMESIZE, f) || !name[0])
        return 0;
    // Has to be found out before the line end is cut off below, since a missing newline is the
    // sign that more of the line is waiting in the file.
    bool whole = std::strchr(name, '\n') != nullptr;
    char rest[Y3D_OBJ_NAMESIZE + 1];
    while (!whole && !YDIR_FileEof(f) && YDIR_FileGets(rest, Y3D_OBJ_NAMESIZE, f) && rest[0])
        whole = std::strchr(rest, '\n') != nullptr;
    // Cutting at the first CR or LF gives the same name for both line-end styles. A blank line is
    // accepted and gives an empty name.
    name[std::strcspn(name, "\r\n")] = 0;
    name[Y3D_OBJ_NAMESIZE - 1] = 0;
    for (char *c = name; *c; c++)
        if (*c == ' ')
            *c = '_';
    return 1;
}

// Decodes the fields that can be taken as they are. The vertex indices at byte 24 and the material
// index at byte 176 are left to Y3D_ObjectGeomRead, which knows the counts to check them against.
static void s_ParseFace(const uint8_t *p, Y3DOBJFACE *face)
{
    ybGetF32s(p, face->boxMin, 3);
    ybGetF32s(p + 12, face->boxMax, 3);
    ybGetF32s(p + 36, face->uv, 6);
    ybGetF32s(p + 60, face->uv2, 6);
    ybGetF32s(p + 84, face->colour, 9);
    ybGetF32s(p + 120, face->normals, 9);
    ybGetF32s(p + 156, face->normal, 3);
    face->d = ybGetF32(p + 168);
    face->p = ybGetF32(p + 172);
    face->spare = 0;
}

// Shared exit for failures after the file is open; g and names may be null or half filled. Just
// the name array is freed, as the materials it points to come from the stage.
static Y3DOBJGEOM *s_Fail(YDIRFILE *f, Y3DOBJGEOM *g, Y3DMATERIAL **names)
{
    free(names);
    Y3D_ObjectGeomFree(g);
    YDIR_FileClose(f);
    return nullptr;
}

Y3DOBJGEOM *Y3D_ObjectGeomRead(YDIR *dir, const char *name, Y3DSTAGE *stage)
{
    if (!stage || !name)
        return nullptr;
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    uint8_t h[Y3D_OBJ_HEADERSIZE];
    if (YDIR_FileRead(h, 1, sizeof h, f) != sizeof h || std::memcmp(h, Y3D_OBJ_MAGIC, 4) != 0 ||
        ybGetU32(h + 4) != Y3D_OBJ_VERSION)
        return s_Fail(f, nullptr, nullptr);
    // Read as signed so that a count with the top bit set shows up as negative and is refused.
    int32_t m = (int32_t)ybGetU32(h + 12), k = (int32_t)ybGetU32(h + 16);
    int32_t v = (int32_t)ybGetU32(h + 20), n = (int32_t)ybGetU32(h + 24);
    if (m < 0 || k < 0 || v < 0 || n < 0)
        return s_Fail(f, nullptr, nullptr);
    // Counts are held against the bytes the file has before anything is allocated for them: a
    // name line takes at least its line end.
    YDIR_FileSeek(f, 0, 2);
    long size = YDIR_FileTell(f);
    YDIR_FileSeek(f, Y3D_OBJ_HEADERSIZE, 0);
    if (size < Y3D_OBJ_HEADERSIZE || (int64_t)m > size - Y3D_OBJ_HEADERSIZE)
        return s_Fail(f, nullptr, nullptr);

    Y3DOBJGEOM *g = (Y3DOBJGEOM *)calloc(1, sizeof *g);
    // At least one element is requested, so a null result means failure even when the count is 0.
    Y3DMATERIAL **names = (Y3DMATERIAL **)calloc(m ? (size_t)m : 1, sizeof *names);
    if (!g || !names)
        return s_Fail(f, g, names);
    ybGetF32s(h + 28, g->boxMin, 3);
    ybGetF32s(h + 40, g->boxMax, 3);
    ybGetF32s(h + 52, g->centre, 3);
    g->radius = ybGetF32(h + 64);
    g->extra = ybGetU32(h + 68);
    g->list = Y3D_ListCreate();
    if (!g->list)
        return s_Fail(f, g, names);

    for (int32_t i = 0; i < m; i++) {
        char line[Y3D_OBJ_NAMESIZE + 1];
        if (!s_ReadName(f, line))
            return s_Fail(f, g, names);
        // The result is not checked here: a null entry passes into the faces that use it, and
        // Y3D_ObjectDrawFace skips those.
        names[i] = Y3D_StageFindMaterial(stage, line);
    }
    long at = YDIR_FileTell(f);
    // The sum is done in 64 bits because 2,000,000,000 vertices of 12 bytes would overflow 32. It
    // covers the skipped records, the vertices and the faces together, so passing it bounds the
    // allocations below.
    int64_t need = (int64_t)k * Y3D_OBJ_RECORDSIZE + (int64_t)v * 12 + (int64_t)n * Y3D_OBJ_FACESIZE;
    if (at < 0 || need > (int64_t)size - at)
        return s_Fail(f, g, names);
    YDIR_FileSeek(f, (long)k * Y3D_OBJ_RECORDSIZE, 1);

    g->vertices = (Y3DOBJVERTEX *)calloc(v ? (size_t)v : 1, sizeof *g->vertices);
    g->faces = (Y3DOBJFACE *)calloc(n ? (size_t)n : 1, sizeof *g->faces);
    // One buffer serves the vertex block and then the face block, so it takes the larger of the
    // two sizes.
    size_t blockSize = (size_t)v * 12 > (size_t)n * Y3D_OBJ_FACESIZE ? (size_t)v * 12 : (size_t)n * Y3D_OBJ_FACESIZE;
    uint8_t *block = (uint8_t *)malloc(blockSize ? blockSize : 1);
    if (!g->vertices || !g->faces || !block) {
        free(block);
        return s_Fail(f, g, names);
    }
    g->vertexCount = v;
    g->faceCount = n;

    bool ok = YDIR_FileRead(block, 12, (size_t)v, f) == (size_t)v;
    for (int32_t i = 0; ok && i < v; i++)
        ybGetF32s(block + 12 * (size_t)i, g->vertices[i].pos, 3);
    ok = ok && YDIR_FileRead(block, Y3D_OBJ_FACESIZE, (size_t)n, f) == (size_t)n;
    for (int32_t i = 0; ok && i < n; i++) {
        const uint8_t *p = block + (size_t)i * Y3D_OBJ_FACESIZE;
        Y3DOBJFACE *face = &g->faces[i];
        s_ParseFace(p, face);
        for (int c = 0; c < 3; c++) {
            uint32_t index = ybGetU32(p + 24 + 4 * c);
            // A bad vertex index rejects the whole file, because drawing follows these pointers
            // unchecked; with 8 vertices, 0 to 7 pass. A material index out of range merely leaves
            // the face without a material.
            if (index >= (uint32_t)v) {
                ok = false;
                break;
            }
            // Faces point into the vertex array, so it must not be moved or resized while the
            // geometry lives.
            face->v[c] = &g->vertices[index];
        }
        uint32_t mat = ybGetU32(p + 176);
        face->material = mat < (uint32_t)m ? names[mat] : nullptr;
    }
    free(block);
    if (!ok)
        return s_Fail(f, g, names);
    free(names);
    g->stamp = 0;
    YDIR_FileClose(f);
    return g;
}

void Y3D_ObjectGeomFree(Y3DOBJGEOM *geometry)
{
    if (!geometry)
        return;
    free(geometry->faces);
    free(geometry->vertices);
    if (geometry->list)
        Y3D_ListFree(geometry->list);
    free(geometry);
}

// Driving.

void Y3D_ObjectSetDriveOps(Y3DOBJDRIVEANGLE heading, Y3DOBJDRIVEANGLE pitch, Y3DOBJDRIVECOORD x,
                           Y3DOBJDRIVECOORD y, Y3DOBJDRIVECOORD z)
{
    s_driveHeading = heading;
    s_drivePitch = pitch;
    s_driveX = x;
    s_driveY = y;
    s_driveZ = z;
}

// Tenths of a degree, truncated toward zero; a value beyond the int range is held at its ends.
static int s_Truncate(float value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // This is the largest float below 2^31; the next one up no longer fits an int.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return (int)value;
}

void Y3D_ObjectUpdate(Y3DOBJECT *object, Y3DWORLD *world)
{
    // The static mark is tested as a bit, while the modes below are compared as whole values, so a
    // mode with extra bits set matches none of them and drives nothing.
    if (!object || !object->instances || (object->driveMode & Y3D_OBJDRIVE_STATIC))
        return;
    int mode = object->driveMode;
    Y3DOBJDRIVEANGLE angle = mode == Y3D_OBJDRIVE_HEADING ? s_driveHeading
                             : mode == Y3D_OBJDRIVE_PITCH ? s_drivePitch
                                                          : nullptr;
    Y3DOBJDRIVECOORD coord = mode == Y3D_OBJDRIVE_X   ? s_driveX
                             : mode == Y3D_OBJDRIVE_Y ? s_driveY
                             : mode == Y3D_OBJDRIVE_Z ? s_driveZ
                                                      : nullptr;
    if (!angle && !coord)
        return;
    float value = object->value;
    // Angle functions get the truncated value, 45.9 becoming 45 and -45.9 becoming -45; coordinate
    // functions get the float untouched.
    int whole = s_Truncate(value);
    // The next link is read after the call, so a drive function must not free the node being
    // visited.
    for (Y3DLISTNODE *n = object->instances->first; n; n = n->next) {
        Y3DWORLDINSTANCE *instance = (Y3DWORLDINSTANCE *)n->data;
        if (angle)
            angle(world, instance, whole);
        else
            coord(world, instance, value);
    }
}

// Drawing.

void Y3D_ObjectSetColor(int r, int g, int b)
{
    auto clamp = [](int c) { return (uint32_t)(c < 0 ? 0 : c > 255 ? 255 : c); };
    // Components are held to 0..255 and alpha is fixed at 255: (300, -5, 16) becomes 0xFFFF0010.
    s_objectColour = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void Y3D_ObjectDraw(Y3DOBJECT *object, Y3DCAMERA *camera, const float *world, const float *inverse)
{
    if (object && object->kind == 1)
        Y3D_ObjectGeomDraw(object->geometry, camera, world, inverse);
}

void Y3D_ObjectGeomDraw(Y3DOBJGEOM *geometry, Y3DCAMERA *camera, const float *world, const float *inverse)
{
    if (!geometry || !camera || !world || !inverse)
        return;
    Y3D_FrameStats.objectDraws++;
    float c[4];
    // The centre is moved into world space but the radius is used as stored, so a world matrix
    // that enlarges the model would make these tests drop visible objects.
    ygMatrixTransformPoint(world, geometry->centre, c);
    const float *fw = camera->forward, *pos = camera->position;
    float depth = fw[0] * (c[0] - pos[0]) + fw[1] * (c[1] - pos[1]) + fw[2] * (c[2] - pos[2]);
    float r = geometry->radius;
    // Dropped when the sphere lies wholly before the near or beyond the far distance. With near 1
    // and radius 2, a centre at depth -0.5 is kept and one at -1.5 is not.
    if (depth + r < camera->nearDist || depth - r > camera->farDist)
        return;
    for (int p = Y3D_PLANE_LEFT; p <= Y3D_PLANE_TOP; p++) {
        const float *pl = camera->planes[p];
        // Plane values grow outward, so a result above the radius puts the whole sphere outside
        // that side.
        if (pl[0] * c[0] + pl[1] * c[1] + pl[2] * c[2] + pl[3] > r)
            return;
    }
    Y3D_FrameStats.objectsPassed++;
    float eye[4];
    // With the eye in model space, facing tests and reflections work on the stored normals and
    // positions. This holds only if inverse really is the inverse of world.
    ygMatrixTransformPoint(inverse, camera->position, eye);
    Y3DMATRIX clip;
    ygMatrixMultiply(camera->viewProj, world, clip);
    // A new stamp makes the clip positions cached by the previous draw stale, which is needed
    // because the matrix may differ between instances. Vertices start at 0 and the first draw uses
    // 1.
    geometry->stamp++;
    for (int32_t i = 0; i < geometry->faceCount; i++)
        Y3D_ObjectDrawFace(&geometry->faces[i], camera, clip, eye, geometry->stamp);
}

// Held to 0..255 before any conversion: lroundf of a value beyond the long range (or not a number)
// gives no usable integer.
static uint32_t s_Byte(float v)
{
    // Written as a negation so that NaN also ends up as 0.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : (uint32_t)lroundf(v);
}

// Sphere-map coordinates from the view direction reflected about each vertex normal.
static void s_EnvMap(Y3DOBJFACE *face, const float *eye)
{
    // Overwrites the coordinates read from the file, so they hold for this eye position alone and
    // must be worked out again before the next draw. A reflection of (1, 0, 0) gives m = 1.414 and
    // uv of about (0.854, 0.5).
    for (int k = 0; k < 3; k++) {
        const float *p = face->v[k]->pos, *nrm = face->normals + 3 * k;
        float V[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        float len = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
        // An eye exactly on the vertex leaves V at zero, which ends at the map's centre instead of
        // dividing by zero.
        if (len > 0)
            for (float &x : V)
                x /= len;
        float nv = nrm[0] * V[0] + nrm[1] * V[1] + nrm[2] * V[2];
        float R[3] = {V[0] - 2 * nv * nrm[0], V[1] - 2 * nv * nrm[1], V[2] - 2 * nv * nrm[2]};
        float m = std::sqrt(R[0] * R[0] + R[1] * R[1] + (R[2] + 1) * (R[2] + 1));
        // Straight back along -z the map has no direction: its centre.
        float s = m > 0 ? 0.5f / m : 0.0f;
        face->uv[2 * k] = R[0] * s + 0.5f;
        face->uv[2 * k + 1] = R[1] * s + 0.5f;
    }
}

void Y3D_ObjectDrawFace(Y3DOBJFACE *face, Y3DCAMERA *camera, const float *clip, const float *eye, uint32_t stamp)
{
    if (!face || !camera || !clip || !eye)
        return;
    Y3DMATERIAL *m = face->material;
    if (!m)
        return;
    // Skips the face when the eye is on its plane or behind it. For normal (0, 0, 1) and p = 2, an
    // eye at z = 5 sees the face and one at z = 2 does not.
    if (face->normal[0] * eye[0] + face->normal[1] * eye[1] + face->normal[2] * eye[2] <= face->p)
        return;
    // Engine materials hold alpha as 0..1; the vertex takes it as a byte.
    uint32_t alpha = s_Byte(m->alpha * 255.0f);
    uint32_t andCode = Y3D_CLIP_ALL, orCode = 0;
    for (int k = 0; k < 3; k++) {
        Y3DOBJVERTEX *v = face->v[k];
        // Faces share vertices, so a vertex already carrying this draw's stamp keeps its clip
        // position and outcode.
        if (v->stamp != stamp) {
            ygMatrixTransformPoint(clip, v->pos, v->clip);
            v->outcode = Y3D_ClipOutcode(v->clip);
            v->stamp = stamp;
            Y3D_FrameStats.vertsTransformed++;
        }
        andCode &= v->outcode;
        orCode |= v->outcode;
    }
    // A bit left in the AND means the three corners are outside the same plane, so nothing can
    // show. A zero OR, tested further down, means no corner is outside and clipping can be
    // skipped.
    if (andCode)
        return;
    // Must come before the clipper is given face->uv, and after the rejections so that hidden
    // faces skip the cost.
    if (m->flags & Y3D_MAT_ENVMAP)
        s_EnvMap(face, eye);

    // The work area is shared and takes pointers, not copies, so it is reset for this face and
    // filled anew. After clipping, the resulting polygon is read back from the same in arrays.
    Y3DCLIPWORK &w = Y3D_ClipWork;
    Y3D_ClipWorkReset();
    for (int k = 0; k < 3; k++) {
        w.pos.in[k] = face->v[k]->clip;
        w.tex.in[k] = face->uv + 2 * k;
        w.diffuse.in[k] = face->colour + 3 * k;
    }
    int n = 3;
    if (orCode) {
        Y3D_FrameStats.polysClipped++;
        n = Y3D_ClipPolygon(3);
        // A face can pass the outcode test and still miss the view, for instance past a corner,
        // leaving no polygon.
        if (n < 3)
            return;
    }
    bool alphaTest = (m->flags & Y3D_MAT_ALPHATEST) != 0;
    Y3DTLVERTEX out[Y3D_CLIP_MAXVERTS];
    for (int i = 0; i < n; i++) {
        const float *q = w.pos.in[i], *col = w.diffuse.in[i], *uv = w.tex.in[i];
        Y3DTLVERTEX &t = out[i];
        // The division waits until after clipping, since a corner behind the camera can have a w
        // of 0 or less. With q[0] = 1, w = 2 and both half width and centre 320, x is 0.5 * 320 +
        // 320 = 480.
        t.rhw = 1.0f / q[3];
        t.x = q[0] * t.rhw * camera->halfWidth + camera->centerX;
        t.y = camera->centerY - q[1] * t.rhw * camera->halfHeight;
        t.z = q[2] * t.rhw * camera->depthScale + camera->depthOffset;
        // Alpha-tested faces take the colour from Y3D_ObjectSetColor and ignore both their vertex
        // colours and the material's alpha.
        t.diffuse = alphaTest ? s_objectColour
                              : alpha << 24 | s_Byte(col[0]) << 16 | s_Byte(col[1]) << 8 | s_Byte(col[2]);
        t.specular = 0xFF000000u;
        // Added to the output vertex alone, leaving the face's stored coordinates unchanged.
        t.tu = uv[0] + m->offset[0];
        t.tv = uv[1] + m->offset[1];
    }
    Y3D_FrameStats.polysEmitted++;
    if (!alphaTest) {
        Y3D_DrawPolygon(m->texture, out, n);
        return;
    }
    Y3D_SetAlphaTest(1);
    Y3D_SetAlphaFuncGreater();
    Y3D_SetBlendReplace();
    Y3D_DrawPolygon(m->texture, out, n);
    // Puts back fixed settings, not the ones found on entry, so that the polygons that follow are
    // not drawn with this face's test and blend.
    Y3D_SetAlphaTest(0);
    Y3D_SetAlphaFuncAlways();
    Y3D_SetBlendOpaque();
}
