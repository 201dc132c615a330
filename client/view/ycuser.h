// User data and position history: the user record (window placement and the two cameras), kept
// between runs in "yarouser.dat", and the back/forward history of the places the user stood at,
// written to "yarohistory.dat" when the program ends (and never read: every run starts afresh).
//
// Call pattern: start-up runs ycUserInit (&ycUserData), which loads the file or builds defaults;
// the terrain view records positions with ycUserSavePosition when ycUserHistoryAtNewest () and
// !ycUserHistoryCursorAt (x, y); the GUI actions and console commands back and forward call
// ycUserGoBack / ycUserGoForward; closing the main window saves with ycSaveUserData and shutdown
// ends with ycUserDestroy.
//
// "yarouser.dat" is 252 bytes, little-endian, written field by field: the 28-byte record (its two
// pointer slots written as 0 and ignored on reading), then the position and view cameras as
// YG_CAMERA_RECORD_SIZE-byte records. Main thread only.
#pragma once
#include <cstdint>

#include "client/shell/ycwindow.h"
#include "engine/ygcamera.h"

#define YC_USER_FILE "yarouser.dat"
#define YC_HISTORY_FILE "yarohistory.dat"
#define YC_USER_RECORD_SIZE 28
#define YC_USER_FILE_SIZE (YC_USER_RECORD_SIZE + 2 * YG_CAMERA_RECORD_SIZE)
#define YC_HISTORY_RECORD_SIZE 24

// Beyond this distance in x and y (world units) the client flies to a place; nearer it travels.
// One constant of navigation: every caller states its own comparison against it.
#define YC_FLIGHT_DISTANCE 11575.2958984375

// The inhabited world square, world units on both axes.
#define YC_WORLD_MIN 524288.0f
#define YC_WORLD_MAX 1572864.0f

typedef struct {
    ygCamera *positionCamera;   // where the user is
    ygCamera *viewCamera;       // the camera frames are drawn with
    // Outer left and top edge, client size and YC_WINDOW_* flags; the window handlers keep them
    // (in the file the size is two u32 and the flags a u16).
    ycWindowPlace_t window;
} ycUserData_t;

// The one user record of the program.
extern ycUserData_t ycUserData;

typedef struct {
    float x, y, z, heading, pitch;
    uint32_t time;              // seconds since 1970
} ycHistoryEntry_t;

// Start-up step: loads "yarouser.dat" or builds the defaults; 0, or 1 when the record is missing
// or a default camera cannot be made (logged).
int ycUserInit(ycUserData_t *user);
// Shutdown: frees both cameras and writes the history file.
void ycUserDestroy(ycUserData_t *user);
// 0 on success, 1 on failure. A file that is short, marks the window minimised or a file dialog
// open, has an empty client size or a position outside the world square (or not a number) is
// refused and the record is left as it was; so is one whose window lies beyond the window
// system's 16-bit plane, or whose cameras hold a value that is not a number or a lens, near and
// far planes or viewport that cannot draw. The save goes through a temp file renamed into place,
// so a failed save leaves the old file.
int ycLoadUserData(ycUserData_t *user, const char *fileName);
int ycSaveUserData(ycUserData_t *user, const char *fileName);

// Writes the home location (preference "HomeLoc", else the default home) into the camera record's
// position and orientation; 0.
int ycGetHomeLocation(ygCamera *camera);

// The window services of the user record (for the window and the frame events): its window fields
// (copied, 1; or in place), the full-screen flag, the view camera's viewport with a 65-degree
// lens, and the two cameras.
int ycUserGetWindow(ycWindowPlace_t *place);
ycWindowPlace_t *ycUserWindow(void);
void ycUserSetFullScreen(int on);
void ycUserViewSetSize(int width, int height);
ygCamera *ycUserViewCamera(void);
ygCamera *ycUserPositionCamera(void);

// x and y of the position camera (0, 0 without one); read every frame by the connection manager.
void ycUserPosition(float *x, float *y);

// Position history.
int ycUserSavePosition(ycUserData_t *user, uint32_t time);
int ycUserHistoryAtNewest(void);
int ycUserHistoryCursorAt(float x, float y);
// One step back or forward; 0. A movement still running (an earlier step's) is stopped first, so
// that a second press during a step's travel goes on from the history as it stands.
int ycUserGoBack(ycUserData_t *user);
int ycUserGoForward(ycUserData_t *user);
// Set while a back or forward move runs; the movements clear it when they end or stop.
int ycUserHistoryMoving(void);
void ycUserSetHistoryMoving(int on);
// The entries newest first, and the cursor's index (-1 when empty).
int ycUserHistoryCount(void);
const ycHistoryEntry_t *ycUserHistoryAt(int index);
int ycUserHistoryCursor(void);
// Empties the history (tests, and after it was written).
void ycUserHistoryClear(void);

// The history file: 0 or 1. The entries are written oldest first as raw 24-byte records into a
// temp file that closing puts in place.
int ycUserOpenHistoryFile(const char *fileName);
int ycUserWriteHistory(void);
int ycUserCloseHistoryFile(void);
