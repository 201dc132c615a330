// Texts of the engine's result codes.
#include "engine/y3dresult.h"

// Turns a result code into a fixed English text. Codes count from 1 and index the table directly,
// so its order must follow the code values: 18 gives "file not found". Zero, negative codes and
// codes above 26 give "unknown error", so the result is never null.
static const char *const s_texts[] = {
    "DirectDraw not available",
    "DirectX 6 not available",
    "engine not initialized",
    "invalid device",
    "DirectDraw creation failed",
    "exclusive mode failed",
    "invalid mode",
    "cannot create surface",
    "no back buffer",
    "no Z-buffer",
    "cannot create Direct3D device",
    "cannot create viewport",
    "cannot set viewport",
    "cannot add viewport",
    "cannot select viewport",
    "material module failed",
    "invalid texture map",
    "file not found",
    "unknown file type",
    "file corrupted",
    "no devices",
    "cannot create clipper",
    "file creation error",
    "DirectX7 not available",
    "cannot create Z-buffer surface",
    "cannot add Z-buffer surface",
};

const char *Y3D_ResultText(Y3DRESULT code)
{
    if (code < 1 || code > (int)(sizeof s_texts / sizeof s_texts[0]))
        return "unknown error";
    return s_texts[code - 1];
}
