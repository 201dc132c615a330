// The client camera's frame calls: the client's only way to begin, present and re-present a
// frame. Kept apart from the camera's settings so that code using only those does not need the
// frame layer.
#include "engine/y3dcontext.h"
#include "engine/y3dframe.h"
#include "engine/ygcamera.h"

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
    int width = 0, height = 0;
    Y3D_GetContextSize(&width, &height);
    Y3D_PresentRect(0, 0, width, height);
    return 0;
}
