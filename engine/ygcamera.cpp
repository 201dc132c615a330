// The client's camera: every setter stores its value in the record and pushes it into the engine
// camera, so the record always mirrors what the engine camera was last given.
#include "engine/ygcamera.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Keeps a record of view settings and drives the engine camera it owns from it. The mode,
// viewport, lens, position and orientation setters write both sides, and ygCameraUpdate replays
// the record through those same setters, which makes a record loaded by ygCameraReadRecord take
// effect. A new camera is all zeros and 0 is no valid mode, so ygCameraUpdate and
// ygCameraBeginFrame fail until a mode has been set or loaded. The fog setters only store: their
// values reach no engine call here.
ygCamera *ygCameraCreate(void)
{
    ygCamera *cam = (ygCamera *)std::calloc(1, sizeof(ygCamera));
    if (!cam) {
        ylLogWrite(YL_ERROR, "ygCameraCreate: couldn't create ygCamera...\n");
        return nullptr;
    }
    cam->engine = Y3D_CameraCreate();
    if (!cam->engine) {
        ylLogWrite(YL_ERROR, "ygCameraCreate: couldn't create Y3DCAMERA...\n");
        std::free(cam);
        return nullptr;
    }
    Y3D_CameraUseFloatAngles(cam->engine, 1);
    return cam;
}

void ygCameraDestroy(ygCamera *camera)
{
    if (!camera)
        return;
    Y3D_CameraFree(camera->engine);
    std::free(camera);
}

// The record changes only after the mode is recognised, so a rejected value leaves both the record
// and the engine camera as they were.
int ygCameraSetMode(ygCamera *camera, int mode)
{
    if (!camera)
        return 1;
    if (mode == YG_CAMERA_PERSPECTIVE)
        Y3D_CameraSetProjection(camera->engine, Y3D_PROJECTION_PERSPECTIVE);
    else if (mode == YG_CAMERA_PARALLEL)
        Y3D_CameraSetProjection(camera->engine, Y3D_PROJECTION_PARALLEL);
    else
        return 1;
    camera->mode = (uint32_t)mode;
    return 0;
}

int ygCameraSetViewport(ygCamera *camera, float width, float height)
{
    if (!camera)
        return 1;
    // The raster size is in whole pixels while the viewport keeps its fraction: a width of 640.5
    // gives a raster of 640 and a viewport of 640.5.
    Y3D_CameraSetRasterSize(camera->engine, ygTruncInt(width), ygTruncInt(height));
    Y3D_CameraSetViewport(camera->engine, 0, 0, width, height);
    camera->viewportWidth = width;
    camera->viewportHeight = height;
    return 0;
}

int ygCameraSetLens(ygCamera *camera, float fovH, float fovV, float nearDist, float farDist)
{
    if (!camera)
        return 1;
    camera->fovH = fovH;
    camera->fovV = fovV;
    camera->nearDist = nearDist;
    camera->farDist = farDist;
    // The engine takes tenths of a degree, so a field of view of 60 is passed as 600; the record
    // keeps degrees.
    Y3D_CameraSetLens(camera->engine, fovH * 10, fovV * 10, nearDist, farDist);
    return 0;
}

int ygCameraSetPosition(ygCamera *camera, float x, float y, float z)
{
    if (!camera)
        return 1;
    camera->x = x;
    camera->y = y;
    camera->z = z;
    // The position is written straight into the engine camera's fields, so
    // Y3D_CameraUpdatePosition has to follow to let the engine act on it.
    if (camera->engine) {
        camera->engine->position[0] = x;
        camera->engine->position[1] = y;
        camera->engine->position[2] = z;
        Y3D_CameraUpdatePosition(camera->engine);
    }
    return 0;
}

// Stores the angles in degrees, hands them to the engine in tenths, then copies the resulting
// direction vectors and heading terms back. Without an engine camera it still succeeds, but those
// copied fields keep their former values.
int ygCameraSetOrientation(ygCamera *camera, float heading, float pitch, float roll)
{
    if (!camera)
        return 1;
    camera->heading = heading;
    camera->pitch = pitch;
    camera->roll = roll;
    Y3DCAMERA *e = camera->engine;
    if (!e)
        return 0;
    const float deg[3] = {heading, pitch, roll};
    for (int i = 0; i < 3; i++) {
        // Both angle forms are filled from one double: 12.34 degrees becomes about 123.4 in angles
        // and 123 in iangles, and -12.34 becomes -123 there, since the cut is towards zero.
        double tenths = (double)deg[i] * 10;
        e->angles[i] = (float)tenths;
        e->iangles[i] = ygTruncInt(tenths);
    }
    // The view must be rebuilt before the copies below, or the record would receive the vectors of
    // the previous orientation.
    Y3D_CameraUpdateView(e);
    std::memcpy(camera->forward, e->forward, sizeof camera->forward);
    std::memcpy(camera->up, e->up, sizeof camera->up);
    camera->headingCos = e->headingCos;
    camera->headingSin = e->headingSin;
    camera->spare = e->spare;
    return 0;
}

int ygCameraUpdate(ygCamera *camera)
{
    if (!camera)
        return 1;
    // The mode goes first, and with a camera present it is the one step that can fail, so a record
    // with an unknown mode is refused before any other setting is pushed.
    if (ygCameraSetMode(camera, (int)camera->mode) ||
        ygCameraSetViewport(camera, camera->viewportWidth, camera->viewportHeight) ||
        ygCameraSetLens(camera, camera->fovH, camera->fovV, camera->nearDist, camera->farDist) ||
        ygCameraSetPosition(camera, camera->x, camera->y, camera->z) ||
        ygCameraSetOrientation(camera, camera->heading, camera->pitch, camera->roll))
        return 1;
    Y3D_CameraUpdateView(camera->engine);
    return 0;
}

// When the update fails, no engine frame has been started. The single clear flag is passed for
// both of the engine's clearing arguments.
int ygCameraBeginFrame(ygCamera *camera, int clear)
{
    if (!camera || ygCameraUpdate(camera))
        return 1;
    Y3D_BeginFrame(clear, clear);
    return 0;
}

int ygCameraEndFrame(ygCamera *camera)
{
    if (!camera)
        return 1;
    Y3D_EndFrame(1);
    return 0;
}

int ygCameraRepaint(ygCamera *camera)
{
    if (!camera)
        return 1;
    // The size is asked for on each call, so the whole area is presented even after the context
    // has changed size.
    int width = 0, height = 0;
    Y3D_GetContextSize(&width, &height);
    Y3D_PresentRect(0, 0, width, height);
    return 0;
}

int ygCameraSetFogColor(ygCamera *camera, uint8_t r, uint8_t g, uint8_t b)
{
    if (!camera) {
        ylLogWrite(YL_ERROR, "ygCameraSetFogColor: no camera\n");
        return 1;
    }
    // Multiplying by the reciprocal maps 0 to 0, 128 to about 0.502 and 255 to 1.
    const double k = 0.00392156862745098;  // 1 / 255
    camera->fogRed = (float)(r * k);
    camera->fogGreen = (float)(g * k);
    camera->fogBlue = (float)(b * k);
    return 0;
}

int ygCameraSetFogDistance(ygCamera *camera, float start, float end)
{
    if (!camera) {
        ylLogWrite(YL_ERROR, "ygCameraSetFogDistance: no camera\n");
        return 1;
    }
    camera->fogStart = start;
    camera->fogEnd = end;
    return 0;
}

// Multiplies the point by the engine's combined matrix, tests it against the view volume before
// dividing by w, then maps it to the viewport. The result reflects the settings last pushed to the
// engine, not record fields changed since.
int ygCameraProjectPoint(ygCamera *camera, const float *point, int *outX, int *outY)
{
    if (!camera || !camera->engine || !point || !outX || !outY)
        return 1;
    const Y3DCAMERA *e = camera->engine;
    const float *m = e->viewProj;
    float x = point[0], y = point[1], z = point[2];
    float cx = m[0] * x + m[1] * y + m[2] * z + m[3];
    float cy = m[4] * x + m[5] * y + m[6] * z + m[7];
    float cz = m[8] * x + m[9] * y + m[10] * z + m[11];
    float w = m[12] * x + m[13] * y + m[14] * z + m[15];
    // w = 0 would pass the bounds only with every coordinate 0, and has no projection.
    if (!(w > 0.0f) || cx < -w || cx > w || cy < -w || cy > w || cz < -w || cz > w)
        return 1;
    float s = 1.0f / w;
    // With a centre and half width of 320, cx = 1 and w = 2 land at 320 + 0.5 * 320 = 480. The y
    // line subtracts instead, because pixel rows grow downwards.
    float sx = e->centerX + s * e->halfWidth * cx;
    float sy = e->centerY - s * e->halfHeight * cy;
    *outX = ygTruncInt(sx);
    *outY = ygTruncInt(sy);
    return 0;
}

// The float fields in file order, offsets 4 to 104.
static void s_FloatFields(ygCamera *c, float *out[25])
{
    // This order is the file layout: entry i sits at offset 4 + 4 * i, from x at 4 to fogStart at
    // 100. Moving an entry would make stored records load into the wrong fields.
    float *f[25] = {&c->x, &c->y, &c->z, &c->fovH, &c->fovV, &c->nearDist, &c->farDist,
                    &c->heading, &c->pitch, &c->roll, &c->forward[0], &c->forward[1],
                    &c->forward[2], &c->up[0], &c->up[1], &c->up[2], &c->headingCos,
                    &c->headingSin, &c->spare, &c->viewportWidth, &c->viewportHeight,
                    &c->fogRed, &c->fogGreen, &c->fogBlue, &c->fogStart};
    std::memcpy(out, f, sizeof f);
}

int ygCameraWriteRecord(const ygCamera *camera, uint8_t *out)
{
    if (!camera || !out)
        return 1;
    ybPutU32(out, camera->mode);
    float *f[25];
    s_FloatFields(const_cast<ygCamera *>(camera), f);  // only read here
    for (int i = 0; i < 25; i++)
        ybPutF32(out + 4 + 4 * i, *f[i]);
    // fogEnd follows the 25 listed floats, and with the slot at 108 the record comes to 112 bytes.
    ybPutF32(out + 104, camera->fogEnd);
    ybPutU32(out + 108, 0);  // the engine camera lives only in memory
    return 0;
}

int ygCameraReadRecord(ygCamera *camera, const uint8_t *in)
{
    if (!camera || !in)
        return 1;
    // The mode is taken unchecked; ygCameraUpdate is what rejects an unknown one. The slot at
    // offset 108 is not read, which leaves the engine pointer alone.
    camera->mode = ybGetU32(in);
    float *f[25];
    s_FloatFields(camera, f);
    for (int i = 0; i < 25; i++)
        *f[i] = ybGetF32(in + 4 + 4 * i);
    camera->fogEnd = ybGetF32(in + 104);
    return 0;
}
