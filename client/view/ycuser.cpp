// User data and position history: the user record with its two cameras, its file, and the
// back/forward history of positions with the moves through it.
#include "client/view/ycuser.h"
#include "client/shell/ycfilewrite.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <strings.h>

#include "building/build/ybmmode.h"
#include "building/leasing/ylmgr.h"
#include "client/shell/ycconfig.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "platform/kernel/plfile.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"

// The horizontal opening angle in degrees; the vertical one is worked out from it and the window's
// proportions.
#define YC_USER_FOV 65.0f
#define YC_USER_NEAR 3.0f
#define YC_USER_FAR 12000.0f
#define YC_HISTORY_EPSILON 1e-5

ycUserData_t ycUserData;

// An index into s_history, where 0 is the newest entry and higher indexes are older. s_cursor is
// the entry the user last recorded or set off for, and is -1 while the history is empty. Entries
// in front of the cursor are the ones ycUserGoForward can still reach.
static std::deque<ycHistoryEntry_t> s_history;   // newest first
static int s_cursor = -1;
// Set by s_MoveTo when it sets off. While it is set, ycUserSavePosition records nothing, so places
// passed on the way do not enter the history.
static int s_moving;

// The history file being written. PL_FILE_NONE in file means that none is open; failed remembers a
// short write until the close, which then drops the temp file instead of renaming it over the
// target.
typedef struct {
    plFile_t file;
    std::string temp, target;
    int failed;
} ycHistoryFile_t;
static ycHistoryFile_t s_histFile = {PL_FILE_NONE, {}, {}, 0};

// The neighbours: the scene manager, the Leasing Manager, build mode and the movements.
static int s_WorldShown(void)
{
    // No current scene counts as the world, so saving and recording then work on the position
    // camera.
    ygObject_t *scene = ycSceneMgrCurrentScene();
    return !scene || ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD ? 1 : 0;
}

// Goes back to the world at the place the scene manager keeps for it. Without a world camera
// nothing happens, and the scene stays as it is.
static void s_SwitchToWorld(void)
{
    if (const ygCamera *w = ycSceneMgrGetWorldCamera())
        ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
}

static void s_FlightSetup(ygCamera *from, const ycHistoryEntry_t &to)
{
    float target[3] = {to.x, to.y, to.z};
    ycFlightSetup(from, target, 0.0f, to.heading, to.pitch);
}

// ---- user record ----

static void s_PutRecord(const ycUserData_t *user, uint8_t *out)
{
    ybPutU32(out, 0);   // camera slots: memory only
    ybPutU32(out + 4, 0);
    ybPutF32(out + 8, user->window.x);
    ybPutF32(out + 12, user->window.y);
    ybPutU32(out + 16, (uint32_t)user->window.width);
    ybPutU32(out + 20, (uint32_t)user->window.height);
    // The flags are cut to their low 16 bits; two zero bytes after them fill the record up to its
    // 28 bytes.
    ybPutU16(out + 24, (uint16_t)user->window.flags);
    ybPutU16(out + 26, 0);
}

// Reads the window fields and leaves the camera pointers of the record alone, since the slots in
// the file mean nothing in this run.
static void s_GetRecord(const uint8_t *in, ycUserData_t *user)
{
    user->window.x = ybGetF32(in + 8);
    user->window.y = ybGetF32(in + 12);
    user->window.width = (int)ybGetU32(in + 16);
    user->window.height = (int)ybGetU32(in + 20);
    user->window.flags = ybGetU16(in + 24);
}

// Keeps the horizontal angle at 65 degrees and scales the vertical one by height over width: 800 x
// 600 gives 65 * 600 / 800 = 48.75 degrees. An empty size falls back to 65 for both, which also
// avoids dividing by zero.
static void s_SetLens(ygCamera *cam, float width, float height)
{
    ygCameraSetViewport(cam, width, height);
    ygCameraSetLens(cam, YC_USER_FOV, height > 0.0f && width > 0.0f ? YC_USER_FOV * height / width : YC_USER_FOV,
                    YC_USER_NEAR, YC_USER_FAR);
}

// Clears both pointers after freeing, so that accessors such as ycUserPosition find no camera
// rather than a freed one.
static void s_FreeCameras(ycUserData_t *user)
{
    ygCameraDestroy(user->positionCamera);
    ygCameraDestroy(user->viewCamera);
    user->positionCamera = user->viewCamera = nullptr;
}

// A default camera: perspective over the client size, heading 0 and pitch 10 at (at, at, 100),
// with the view camera's fog distances when fog is set.
static ygCamera *s_DefaultCamera(float width, float height, float at, int fog)
{
    ygCamera *cam = ygCameraCreate();
    if (!cam)
        return nullptr;
    ygCameraSetMode(cam, YG_CAMERA_PERSPECTIVE);
    s_SetLens(cam, width, height);
    if (fog)
        ygCameraSetFogDistance(cam, 6000.0f, 7250.0f);
    ygCameraSetOrientation(cam, 0.0f, 10.0f, 0.0f);
    ygCameraSetPosition(cam, at, at, 100.0f);
    ygCameraUpdate(cam);
    return cam;
}

// Tries the stored file first and builds defaults when the load fails for whatever reason: no
// file, a short one or refused values. The default window takes 80 percent of the work area: 1920
// x 1080 gives 1536 x 864 at (187, 88).
int ycUserInit(ycUserData_t *user)
{
    if (!user) {
        ylLogWrite(YL_ERROR, "ycInitializeUserData: ?invalid user data buffer...\n");
        return 1;
    }
    if (ycLoadUserData(user, YC_USER_FILE) == 0)
        return 0;
    s_moving = 0;
    int w = 0, h = 0;
    ycPlatformGetFullScreenWorkArea(&w, &h);
    user->window.width = (int)(w * 0.8);
    user->window.height = (int)(h * 0.8);
    user->window.flags = 0;
    user->window.x = (float)(w * 0.1 - 5.0);
    user->window.y = (float)(h * 0.1 - 20.0);
    float cw = (float)user->window.width, ch = (float)user->window.height;

    // The record may already hold cameras from an earlier call; they go before the new ones take
    // their places.
    s_FreeCameras(user);
    user->positionCamera = s_DefaultCamera(cw, ch, 1057792.0f, 0);
    if (!user->positionCamera) {
        ylLogWrite(YL_ERROR, "ycUserInit: couldn't create position cam");
        return 1;
    }
    // This camera starts 1024 units from the position camera on both axes, which does not matter
    // for long: ycTerrainUpdateViewCamera places it anew from the position camera.
    user->viewCamera = s_DefaultCamera(cw, ch, 1056768.0f, 1);
    if (!user->viewCamera) {
        ylLogWrite(YL_ERROR, "ycUserInit: failed to create third person cam");
        return 1;
    }
    return 0;
}

// A stored coordinate the client can stand at: a number inside the world square.
static int s_InWorld(float v)
{
    return std::isfinite(v) && v >= YC_WORLD_MIN && v <= YC_WORLD_MAX;
}

// Window places and sizes the window system can take (its coordinates are 16-bit).
#define YC_WINDOW_COORD_MAX 32767.0f

static int s_Finite(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return 0;
    return 1;
}

// The stored window: a place on the window system's plane and a size it can give.
static int s_WindowUsable(const ycWindowPlace_t *w)
{
    const float at[2] = {w->x, w->y};
    // Negative places pass, down to -32767, while a width or height must lie between 1 and 32767.
    return s_Finite(at, 2) && std::fabs(w->x) <= YC_WINDOW_COORD_MAX && std::fabs(w->y) <= YC_WINDOW_COORD_MAX &&
           w->width > 0 && w->height > 0 && w->width <= (int)YC_WINDOW_COORD_MAX &&
           w->height <= (int)YC_WINDOW_COORD_MAX;
}

// The lens and viewport of a stored camera, as the load sets them: numbers, a lens that opens
// less than a half turn, and a near plane in front of the eye with the far one beyond it.
// Anything else gives a blank view, which every later save would write back. (The viewport may
// be empty: the defaults make it so where the desktop reports no work area, and the window's
// first size sets it.)
static int s_LensUsable(const ygCamera *c)
{
    const float lens[] = {c->fovH, c->fovV, c->nearDist, c->farDist, c->viewportWidth, c->viewportHeight};
    return s_Finite(lens, 6) && c->fovH > 0.0f && c->fovH < 180.0f && c->fovV > 0.0f && c->fovV < 180.0f &&
           c->nearDist > 0.0f && c->farDist > c->nearDist && c->viewportWidth >= 0.0f && c->viewportHeight >= 0.0f;
}

// The position camera also gives its place and orientation, the view camera its fog distances.
static int s_PositionCameraUsable(const ygCamera *c)
{
    const float place[] = {c->x, c->y, c->z, c->heading, c->pitch, c->roll};
    return s_LensUsable(c) && s_Finite(place, 6);
}

static int s_ViewCameraUsable(const ygCamera *c)
{
    const float fog[] = {c->fogStart, c->fogEnd};
    return s_LensUsable(c) && s_Finite(fog, 2);
}

// Reads and checks everything in local variables and touches the caller's record at the very end,
// when both new cameras exist. Each return of 1 before that therefore leaves the old record and
// its cameras in use.
int ycLoadUserData(ycUserData_t *user, const char *fileName)
{
    if (!user) {
        ylLogWrite(YL_ERROR, "ycLoadUserData: ?invalid user data buffer...\n");
        return 1;
    }
    if (!fileName || !*fileName) {
        ylLogWrite(YL_ERROR, "ycLoadUserData: ?invalid file name...\n");
        return 1;
    }
    plFile_t f = plFileOpen(fileName, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return 1;
    uint8_t rec[YC_USER_RECORD_SIZE], posRec[YG_CAMERA_RECORD_SIZE], viewRec[YG_CAMERA_RECORD_SIZE];
    const char *shortRead = nullptr;
    // The three parts are read in file order, and the first short read ends the chain. The message
    // is kept until the file is closed, so that one close serves success and failure alike.
    if (plFileRead(f, rec, sizeof rec) != (long)sizeof rec)
        shortRead = "ycLoadUserData: ?failed to read user data...\n";
    else if (plFileRead(f, posRec, sizeof posRec) != (long)sizeof posRec)
        shortRead = "ycLoadUserData: ?failed to read position data...\n";
    else if (plFileRead(f, viewRec, sizeof viewRec) != (long)sizeof viewRec)
        shortRead = "ycLoadUserData: ?failed to read camera data...\n";
    plFileClose(f);
    if (shortRead) {
        ylLogWrite(YL_ERROR, "%s", shortRead);
        return 1;
    }

    // Starts as a copy of the caller's record because s_GetRecord fills in just the window's
    // place, size and flags.
    ycUserData_t stored = *user;
    s_GetRecord(rec, &stored);
    // Plain holders for the stored values. The cameras that go into the record are created below
    // and set up through the camera functions.
    ygCamera pos = {}, view = {};
    ygCameraReadRecord(&pos, posRec);
    ygCameraReadRecord(&view, viewRec);
    // A place or size no window can have is refused like an empty size, and so is a camera
    // that cannot draw.
    if ((stored.window.flags & (YC_WINDOW_MINIMIZED | YC_WINDOW_FILEDIALOG)) || !s_WindowUsable(&stored.window) ||
        !s_InWorld(pos.x) || !s_InWorld(pos.y) || !s_PositionCameraUsable(&pos) || !s_ViewCameraUsable(&view))
        return 1;
    if ((pos.mode != YG_CAMERA_PERSPECTIVE && pos.mode != YG_CAMERA_PARALLEL) ||
        (view.mode != YG_CAMERA_PERSPECTIVE && view.mode != YG_CAMERA_PARALLEL))
        return 1;

    ygCamera *pc = ygCameraCreate();
    if (!pc) {
        ylLogWrite(YL_ERROR, "ycLoadUserData: ?failed to create camera...\n");
        return 1;
    }
    ygCameraSetMode(pc, (int)pos.mode);
    ygCameraSetViewport(pc, pos.viewportWidth, pos.viewportHeight);
    ygCameraSetLens(pc, pos.fovH, pos.fovV, pos.nearDist, pos.farDist);
    char buf[16];
    // The home location replaces the stored place unless the preference exists and reads FALSE in
    // any case of letters; a missing value or "0" still starts at home. The lens and viewport from
    // the file stay, as ycGetHomeLocation writes place and orientation alone. The stored place was
    // checked before this, so a file with a bad one is refused even if home would have replaced
    // it.
    if (!ycPrefsGetValue("StartHomeLocation", buf, sizeof buf) || strcasecmp(buf, "FALSE") != 0)
        ycGetHomeLocation(&pos);
    ygCameraSetOrientation(pc, pos.heading, pos.pitch, pos.roll);
    ygCameraSetPosition(pc, pos.x, pos.y, pos.z);
    ygCameraUpdate(pc);

    ygCamera *vc = ygCameraCreate();
    if (!vc) {
        ylLogWrite(YL_ERROR, "ycLoadUserData: ?failed to create third person cam...\n");
        // The position camera does not belong to the record yet, so it has to be freed here.
        ygCameraDestroy(pc);
        return 1;
    }
    // Mode, viewport, lens and fog come from the file. The stored place and orientation of the
    // view camera are not taken over, since the per-frame update sets them from the position
    // camera.
    ygCameraSetMode(vc, (int)view.mode);
    ygCameraSetViewport(vc, view.viewportWidth, view.viewportHeight);
    ygCameraSetLens(vc, view.fovH, view.fovV, view.nearDist, view.farDist);
    ygCameraSetFogDistance(vc, view.fogStart, view.fogEnd);
    ygCameraUpdate(vc);

    // From here on nothing can fail. Until the next two assignments, stored still carries the old
    // pointers freed here, so it must not be copied to the caller before them.
    s_FreeCameras(user);
    stored.positionCamera = pc;
    stored.viewCamera = vc;
    *user = stored;
    return 0;
}

// Builds the whole file image in memory first and writes it in one go, so a camera that cannot be
// written ends the save before the old file is touched.
int ycSaveUserData(ycUserData_t *user, const char *fileName)
{
    if (!user) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: ?invalid user data buffer...\n");
        return 1;
    }
    if (!fileName || !*fileName) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: ?invalid file name...\n");
        return 1;
    }
    // ycLoadUserData refuses a window marked minimised, so the mark is removed and the place set
    // to (0, 0) before writing. This changes the caller's record too, not just the file.
    if (user->window.flags & YC_WINDOW_MINIMIZED) {
        user->window.flags &= ~YC_WINDOW_MINIMIZED;
        user->window.x = user->window.y = 0.0f;
    }
    uint8_t bytes[YC_USER_FILE_SIZE];
    s_PutRecord(user, bytes);

    // The cameras carry their own fog, not the underwater one, while they are written.
    int underwater = ycSceneMgrGetUnderwaterEffect();
    if (underwater)
        ycSceneMgrSetUnderwaterEffect(0);
    const ygCamera *pos = user->positionCamera;
    // While another scene is shown, the scene manager's world camera is saved as the position,
    // because the loader accepts only places inside the world square.
    if (!s_WorldShown() && ycSceneMgrGetWorldCamera())
        pos = ycSceneMgrGetWorldCamera();
    int result = 0;
    if (ygCameraWriteRecord(pos, bytes + YC_USER_RECORD_SIZE) != 0) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: ?error writing camera data\"%s\"...\n", fileName);
        result = 1;
    } else if (ygCameraWriteRecord(user->viewCamera, bytes + YC_USER_RECORD_SIZE + YG_CAMERA_RECORD_SIZE) != 0) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: failed to save third person cam");
        result = 1;
    }
    // Switched back on before the result is looked at, so that a failed camera record does not
    // leave the effect off.
    if (underwater)
        ycSceneMgrSetUnderwaterEffect(1);
    if (result)
        return 1;

    // The results 1 and 2 differ in the message alone; the caller gets 1 for both.
    int w = ycFileWriteReplace(fileName, bytes, sizeof bytes);
    if (w == 1) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: ?cannot open \"%s\"...\n", fileName);
        return 1;
    }
    if (w == 2) {
        ylLogWrite(YL_ERROR, "ycSaveUserData: ?error writing user data\"%s\"...\n", fileName);
        return 1;
    }
    return 0;
}

// The six numbers stand in the order x, y, z, heading, pitch, roll. They are parsed into a
// separate array and taken over all together or not at all: a preference with three numbers gives
// the complete default, not a mixture.
int ycGetHomeLocation(ygCamera *camera)
{
    float v[6] = {1057792.0f, 1057792.0f, 100.0f, 0.0f, 10.0f, 0.0f};
    char buf[256];
    if (ycPrefsGetValue("HomeLoc", buf, sizeof buf)) {
        float h[6];
        if (sscanf(buf, "%f %f %f %f %f %f", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) == 6)
            memcpy(v, h, sizeof v);
    }
    camera->x = v[0];
    camera->y = v[1];
    camera->z = v[2];
    camera->heading = v[3];
    camera->pitch = v[4];
    camera->roll = v[5];
    return 0;
}

int ycUserGetWindow(ycWindowPlace_t *place)
{
    *place = ycUserData.window;
    return 1;
}

ycWindowPlace_t *ycUserWindow(void)
{
    return &ycUserData.window;
}

ygCamera *ycUserViewCamera(void)
{
    return ycUserData.viewCamera;
}

ygCamera *ycUserPositionCamera(void)
{
    return ycUserData.positionCamera;
}

void ycUserSetFullScreen(int on)
{
    if (on)
        ycUserData.window.flags |= YC_WINDOW_FULLSCREEN;
    else
        ycUserData.window.flags &= ~YC_WINDOW_FULLSCREEN;
}

// Sets the horizontal angle to 65 degrees whatever the stored lens was, and keeps the camera's own
// near and far planes. A 1024 x 768 window gets a vertical angle of 48.75 degrees; a width of 0
// gives 65 instead of a division by zero. The position camera keeps its viewport and lens.
void ycUserViewSetSize(int width, int height)
{
    ygCamera *view = ycUserData.viewCamera;
    if (!view)
        return;
    ygCameraSetViewport(view, (float)width, (float)height);
    ygCameraSetLens(view, YC_USER_FOV, width > 0 ? YC_USER_FOV * (float)height / (float)width : YC_USER_FOV,
                    view->nearDist, view->farDist);
}

void ycUserPosition(float *x, float *y)
{
    const ygCamera *cam = ycUserData.positionCamera;
    *x = cam ? cam->x : 0.0f;
    *y = cam ? cam->y : 0.0f;
}

// The history is written before it is cleared, and also when user is null. The result of the write
// needs no check here: a failure stays in s_histFile.failed, and the close then discards the temp
// file.
void ycUserDestroy(ycUserData_t *user)
{
    if (user)
        s_FreeCameras(user);
    if (ycUserOpenHistoryFile(YC_HISTORY_FILE) != 0) {
        ylLogWrite(YL_ERROR, "ycUserDestroy: cannot open history file");
    } else {
        ycUserWriteHistory();
        ycUserCloseHistoryFile();
    }
    ycUserHistoryClear();
}

// ---- position history ----

static int s_Near(double a, double b)
{
    // World coordinates are floats with steps of 0.0625 or more in the inhabited square, so for x
    // and y this tolerance amounts to equality. It gives leeway just for small values such as
    // angles near zero.
    return std::fabs(a - b) <= YC_HISTORY_EPSILON;
}

// Records where the user stands as the newest entry. A result of 0 covers both a recorded and a
// skipped position; 1 means that memory ran out.
int ycUserSavePosition(ycUserData_t *user, uint32_t time)
{
    if (!user || !user->positionCamera || !s_WorldShown() || s_moving)
        return 0;
    if (ycLeaseMgrRunning() || ycConstructGUIIsActive())
        return 0;
    const ygCamera *c = user->positionCamera;
    const ygCamera *w = ycSceneMgrGetWorldCamera();
    // Compared exactly: a position camera that matches the scene manager's world camera in place,
    // heading and pitch is not recorded. Roll is left out, as history entries do not hold it.
    if (w && c->x == w->x && c->y == w->y && c->z == w->z && c->heading == w->heading && c->pitch == w->pitch)
        return 0;
    ycHistoryEntry_t e = {c->x, c->y, c->z, c->heading, c->pitch, time};
    try {
        // A new place after going back drops the entries that were newer than the cursor. With A,
        // B, C (newest first) and the cursor on C, recording D leaves D, C.
        if (s_cursor > 0)
            s_history.erase(s_history.begin(), s_history.begin() + s_cursor);
        // Compared after the cut above, so the front is the entry the cursor stood on. An equal
        // place is not added twice, and the entry keeps its old time.
        if (!s_history.empty()) {
            const ycHistoryEntry_t &n = s_history.front();
            if (s_Near(n.x, e.x) && s_Near(n.y, e.y) && s_Near(n.z, e.z) && s_Near(n.heading, e.heading) &&
                s_Near(n.pitch, e.pitch)) {
                s_cursor = 0;
                return 0;
            }
        }
        s_history.push_front(e);
    } catch (const std::bad_alloc &) {
        ylLogWrite(YL_ERROR, "ycUserSavePosition: ?cannot create a new history element...\n");
        return 1;
    }
    s_cursor = 0;
    return 0;
}

int ycUserHistoryAtNewest(void)
{
    // Also true for an empty history, where the cursor is -1, so that the first position can be
    // recorded.
    return s_cursor <= 0;
}

// Compares x and y alone; having turned or climbed on the spot still counts as standing at the
// entry.
int ycUserHistoryCursorAt(float x, float y)
{
    if (s_cursor < 0)
        return 0;
    const ycHistoryEntry_t &e = s_history[(size_t)s_cursor];
    return s_Near(e.x, x) && s_Near(e.y, y);
}

// Moves the cursor to the entry at index and sets off there, by flight beyond the flight
// distance, by travel otherwise.
static int s_MoveTo(ycUserData_t *user, int index)
{
    // An index outside the history is ignored, and the cursor stays where it was.
    if (!user || index < 0 || index >= (int)s_history.size())
        return 0;
    s_cursor = index;
    // Copied by value, so the destination stays valid even if the calls below change s_history.
    const ycHistoryEntry_t e = s_history[(size_t)index];
    // A move still under way (an earlier back or forward) is stopped before the flag is set:
    // stopped by the set-up below instead, it would clear the flag, and the set-up would record
    // the half-way point and drop every entry newer than it.
    if (ycIsNavigating())
        ycStopNavigation();
    // Must come before the position camera is read, because the distance and the start of the move
    // are measured from the place in the world.
    if (!s_WorldShown())
        s_SwitchToWorld();
    s_moving = 1;
    ygCamera *c = user->positionCamera;
    if (!c)
        return 0;
    // Measured in x and y, without the height. Offsets of 9000 on both axes make about 12728 and
    // are flown; offsets of 8000 make about 11314 and are travelled.
    double dx = (double)e.x - c->x, dy = (double)e.y - c->y;
    if (std::sqrt(dx * dx + dy * dy) > YC_FLIGHT_DISTANCE) {
        s_FlightSetup(c, e);
    } else {
        const float from[5] = {c->x, c->y, c->z, c->heading, c->pitch};
        const float to[5] = {e.x, e.y, e.z, e.heading, e.pitch};
        ygTravelBetween(from, from[3], from[4], to, to[3], to[4]);
    }
    return 0;
}

// Older entries have higher indexes, so back adds one. With three entries and the cursor at 0, two
// steps back reach index 2 and a third does nothing.
int ycUserGoBack(ycUserData_t *user)
{
    if (s_cursor < 0 || s_cursor + 1 >= (int)s_history.size())
        return 0;
    return s_MoveTo(user, s_cursor + 1);
}

// Newer entries have lower indexes; at the newest one, or with no entries, nothing moves.
int ycUserGoForward(ycUserData_t *user)
{
    if (s_cursor <= 0)
        return 0;
    return s_MoveTo(user, s_cursor - 1);
}

int ycUserHistoryMoving(void)
{
    return s_moving;
}

void ycUserSetHistoryMoving(int on)
{
    s_moving = on ? 1 : 0;
}

int ycUserHistoryCount(void)
{
    return (int)s_history.size();
}

const ycHistoryEntry_t *ycUserHistoryAt(int index)
{
    // The pointer leads into the history itself, so it must not be kept across calls that record
    // or clear positions.
    return index >= 0 && index < (int)s_history.size() ? &s_history[(size_t)index] : nullptr;
}

int ycUserHistoryCursor(void)
{
    return s_cursor;
}

// The cursor has to be reset together with the entries, since ycUserHistoryCursorAt uses it as an
// index without checking the size.
void ycUserHistoryClear(void)
{
    s_history.clear();
    s_cursor = -1;
    s_moving = 0;
}

// ---- history file ----

int ycUserOpenHistoryFile(const char *fileName)
{
    if (!fileName || !*fileName) {
        ylLogWrite(YL_ERROR, "ycUserOpenHistoryFile: ?invalid file name...\n");
        return 1;
    }
    // A history file still open is finished first, which puts it in place with whatever was
    // written to it so far.
    if (s_histFile.file != PL_FILE_NONE)
        ycUserCloseHistoryFile();
    std::string temp;
    // The temp file is made in the target's own folder, so that the rename at the close stays
    // within one volume.
    plFile_t f = plFileTempCreate(ycFileFolder(fileName).c_str(), &temp);
    if (f == PL_FILE_NONE) {
        ylLogWrite(YL_ERROR, "ycUserOpenHistoryFile: ?cannot open \"%s\"...\n", fileName);
        return 1;
    }
    s_histFile.file = f;
    s_histFile.temp = temp;
    s_histFile.target = fileName;
    s_histFile.failed = 0;
    return 0;
}

// Needs ycUserOpenHistoryFile first. It stops at the first short write and marks the file as
// failed; the file stays open until ycUserCloseHistoryFile deals with it.
int ycUserWriteHistory(void)
{
    if (s_histFile.file == PL_FILE_NONE) {
        ylLogWrite(YL_ERROR, "ycUserWriteHistory: ?history file not opened...\n");
        return 1;
    }
    // The deque holds the newest entry first, so walking it backwards puts the oldest at the start
    // of the file.
    for (auto it = s_history.rbegin(); it != s_history.rend(); ++it) {
        uint8_t r[YC_HISTORY_RECORD_SIZE];
        ybPutF32(r, it->x);
        ybPutF32(r + 4, it->y);
        ybPutF32(r + 8, it->z);
        ybPutF32(r + 12, it->heading);
        ybPutF32(r + 16, it->pitch);
        ybPutU32(r + 20, it->time);
        if (plFileWrite(s_histFile.file, r, sizeof r) != (long)sizeof r) {
            s_histFile.failed = 1;
            return 1;
        }
    }
    return 0;
}

int ycUserCloseHistoryFile(void)
{
    if (s_histFile.file == PL_FILE_NONE) {
        ylLogWrite(YL_ERROR, "ycUserCloseHistoryFile: ?file not opened...\n");
        return 1;
    }
    // The order matters: the close comes first in any case, and the rename runs only when the
    // close and every write succeeded. Otherwise the target keeps its old content.
    int failed = plFileClose(s_histFile.file) != 0 || s_histFile.failed ||
                 plFileRename(s_histFile.temp.c_str(), s_histFile.target.c_str()) != 0;
    if (failed)
        plFileDelete(s_histFile.temp.c_str());
    // Reset after a failure as well, so that the next open starts afresh.
    s_histFile.file = PL_FILE_NONE;
    s_histFile.temp.clear();
    s_histFile.target.clear();
    s_histFile.failed = 0;
    return failed ? 1 : 0;
}
