// The Build Manager window: galleries of objects (and saved groups), textures, logos, imported
// images and the member's published logos; the move, turn, remove, align, clear and raise
// controls; the site's link and description; the resource meter; Save and Publish (or Place) with
// their dialogs. Build mode opens and closes it, the site feeds its resource meter and publishing
// shows its messages in the window's message dialog.
//
//     ybmWindowInstall();            // once, after the GUI is up
//     ... build mode opens and closes the window ...
//     ybmWindowDestroy();            // before the GUI goes
//
// Widget names start with "ybm_win_" (the window) and "ybm_dlg" (its dialogs). Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

// The window may be built from now on (the GUI is up); build mode refuses until then.
void ybmWindowInstall(void);
void ybmWindowDestroy(void);
// 1 between ybmWindowInstall and ybmWindowDestroy.
int ybmWindowInstalled(void);
// The window's message dialog with OK (nothing while the window is not installed).
void ybmWindowMessage(const char *text);

// Entries build mode calls.
void s_CreateBuildWindow(int folderCount, const char *siteName, uint32_t code);
void ybmWindowClose(void);
void s_SetSelectionState(int on);
// The resource meter (nothing while the window is not installed).
void s_ShowResources(float ratio);
uint32_t s_ViewClickCB(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);
void s_ShowPublishFailed(void);
// Fills a gallery list from "galleries\<kind>\NN" (count 0 means 8); kind "objects" also adds
// the saved groups, "logos" the imported images.
void s_FillGallery(ycGUIWidget_t *list, int folderCount, const char *kind, const char *extension);
// The reply callback of the logo list (139).
void ybmLogoRowCB(int32_t serial, int32_t rowValue, int32_t logoNo, const char *extension, int32_t value,
                  int32_t rows);

// For tests: the path an item of a gallery list stands for ("" for none), and the dialog showing.
const char *ybmWindowItemPath(ycGUIWidget_t *list, int index);
const char *ybmWindowDialogText(void);
// Imports an image file (what the open-file dialog's answer does): 0, or 1 refused (message shown).
int ybmWindowImport(const char *file);
