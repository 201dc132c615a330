// Landmarks: named places in the world kept in folders in "YaroLandmk.cfg" (the bookmark file's
// grammar with "FAVORITE mx my cx cy ch name", numbers with six decimals in the C locale), shown as
// the "Places" submenu of "favemenu", in the Organize Landmarks dialog and in the world as markers
// of the model "landmark.y3c". A right click in the world opens the landmark popup: add a
// landmark at the clicked place, or delete or rename the one whose marker was clicked. Choosing a
// landmark takes the user there (back to the world scene first).
//
// Call pattern: yflCreateLandmarkPopup () when the terrain view starts; yflCreateLandmarkMenu ()
// from the locate step; yflLandmarkPopupMenu from the 3D view's right click;
// yflLandmarkMarkersToGround from the scene manager after world tracts load. Main thread.
#pragma once
#include <cstdint>

#include "community/places/yflfavorites.h"
#include "engine/ygcamera.h"
#include "runtime/ylist.h"
#include "world/ygobject.h"

#define YFL_LANDMARK_FILE "YaroLandmk.cfg"
#define YFL_LANDMARK_NAME_MAX 250   // a longer name would not fit a file line
#define YFL_LANDMARK_MODEL "landmark.y3c"

int yflCreateLandmarkMenu(void);
uint32_t yflFindLandmark(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload);
uint32_t yflLandmarkSave(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload);
bool yflCreateLandmarkPopup(void);
// Right click in the world: the actor hit (or null), the screen point and the world point. 1.
int yflLandmarkPopupMenu(ygObject_t *actor, int screenX, int screenY, float worldX, float worldY);
void ycAddLandmark(void);
void yflDoLMname(const char *name);
uint32_t yflNameDlgCB(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload);
void yflDoLMRename(void);
void yflDoLMDelete(void);
void yflLandmarkMarkersToGround(void);
// Takes the markers out of their scene and drops every landmark (the widgets go with the GUI).
void yflLandmarksShutdown(void);

// What the bookmarks' shared dialogs and the tests use.
yflFavList_t *yflLandmarkList(void);
void yflLandmarkRenamed(yflFavoriteNode_t *entry, const char *oldName);
void yflLandmarkDeleted(const yflFavoriteNode_t *entry);
void yflLandmarkDialogDone(void);
listCell_t *yflLandmarkMarkers(void);
ycGUIWidget_t *yflLandmarkPopup(void);
ycGUIWidget_t *yflLandmarkNameDialog(void);
