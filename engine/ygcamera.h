// The client's camera: settings in the client's units (degrees, pixels, colour bytes), pushed
// into the engine camera it owns. Two of these records are stored in the user data file, so the
// record is also a file format (YG_CAMERA_RECORD_SIZE bytes, little-endian, written field by
// field).
#pragma once
#include <cstdint>

#include "engine/y3dcamera.h"

#define YG_CAMERA_PERSPECTIVE 1
#define YG_CAMERA_PARALLEL 2
#define YG_CAMERA_RECORD_SIZE 112

typedef struct ygCamera {
    uint32_t mode;                      // YG_CAMERA_PERSPECTIVE or YG_CAMERA_PARALLEL
    float x, y, z;                      // position, world units
    float fovH, fovV;                   // degrees
    float nearDist, farDist;
    float heading, pitch, roll;         // degrees
    float forward[3];                   // copied back from the engine camera after each
    float up[3];                        //   orientation change
    float headingCos, headingSin;
    float spare;
    float viewportWidth, viewportHeight;  // pixels
    float fogRed, fogGreen, fogBlue;    // 0..1, for the modules that set the renderer's fog
    float fogStart, fogEnd;
    Y3DCAMERA *engine;                  // owned; never stored in a file
} ygCamera;

// Unless said otherwise: 0 on success, 1 on failure (a null camera fails).
ygCamera *ygCameraCreate(void);
void ygCameraDestroy(ygCamera *camera);
int ygCameraSetMode(ygCamera *camera, int mode);
int ygCameraSetViewport(ygCamera *camera, float width, float height);
int ygCameraSetLens(ygCamera *camera, float fovH, float fovV, float nearDist, float farDist);
int ygCameraSetPosition(ygCamera *camera, float x, float y, float z);
int ygCameraSetOrientation(ygCamera *camera, float heading, float pitch, float roll);
// Re-applies mode, viewport, lens, position and orientation from the record, then rebuilds the
// engine view; fails at the first step that fails.
int ygCameraUpdate(ygCamera *camera);
// ygCameraUpdate, then the engine's begin-frame clearing colour and depth when clear is set.
int ygCameraBeginFrame(ygCamera *camera, int clear);
// Ends the engine frame and presents it.
int ygCameraEndFrame(ygCamera *camera);
// Presents the back buffer again without drawing.
int ygCameraRepaint(ygCamera *camera);
int ygCameraSetFogColor(ygCamera *camera, uint8_t r, uint8_t g, uint8_t b);
int ygCameraSetFogDistance(ygCamera *camera, float start, float end);
// Projects a world point (3 floats) to whole pixels; fails for a point outside the view volume,
// and then writes nothing.
int ygCameraProjectPoint(ygCamera *camera, const float *point, int *outX, int *outY);

// The file record: writes YG_CAMERA_RECORD_SIZE bytes, the engine camera slot as 0.
int ygCameraWriteRecord(const ygCamera *camera, uint8_t *out);
// Reads the fields of a file record into the camera, which keeps its own engine camera;
// ygCameraUpdate then brings them into effect.
int ygCameraReadRecord(ygCamera *camera, const uint8_t *in);
