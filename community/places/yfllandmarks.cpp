// Landmarks.
#include "community/places/yfllandmarks.h"

#include <cmath>
#include <cstring>
#include <string>

#include "client/shell/ycevent.h"
#include "client/web/ycgosite.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycuser.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

namespace {

// A landmark lives twice, as an entry in this list and as a marker actor in s_markers. Nothing
// links the two directly: they are matched by position (s_FindAt) or by name (s_MarkerNamed), so a
// rename or removal has to reach both. Menu choices arrive in yflFindLandmark, the Organize
// dialog's "Save" in yflLandmarkSave.
yflFavList_t s_landmarks = yflFavListMake(2, YFL_LANDMARK_FILE, "places", "Places", "Organize Landmarks",
                                          "yfl_organizelm", "Organize Landmarks", "yfl_lm", yflFindLandmark,
                                          yflLandmarkSave);

// The place a landmark or marker is being made for.
struct {
    // The landmark's own spot (mx, my), then the user's camera position and heading when the popup
    // was opened.
    float mx, my, cx, cy, ch;
    std::string url;     // empty: none
    std::string name;
    // Above 0 it is the z the marker stands at; otherwise s_PlaceMarker measures the ground
    // instead.
    float height = -1.0f;
} s_pending;

// Borrowed, and the popup stores whatever was clicked here, even null or an actor that is no
// marker. Rename and delete therefore use it only while s_markerKnown is 1.
ygObject_t *s_current = nullptr;   // the marker last clicked or found by name
int s_markerKnown = 0;             // the Rename or Delete dialog works on s_current
listCell_t *s_markers = nullptr;   // marker actors, newest first
ycTreeNode_t *s_naming = nullptr;  // the new landmark the name dialog is for
ycGUIWidget_t *s_popup = nullptr, *s_nameDialog = nullptr, *s_nameText = nullptr;
uint32_t s_keptFocus = 0;   // handle of the widget that had the keys before the popup opened

ygObject_t *s_Scene(void)
{
    return ycSceneMgrCurrentScene();
}

int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

ygCamera *s_Position(void)
{
    return ycUserPositionCamera();
}

void s_Repaint(void)
{
    ycEventRepaint();
}

float s_Ground(ygObject_t *scene, float x, float y)
{
    return ymSceneGetHeight(scene, x, y, 1e38f, 1);
}

// The name of the model an actor shows (its base object's), else its own name.
const char *s_ModelName(ygObject_t *actor)
{
    ymActor_t *a = ymActorOf(actor);
    if (a && a->base && a->base->name)
        return a->base->name;
    return actor && actor->name ? actor->name : "";
}

// Tests both the actor and its root, so a click on a part of a marker counts too. The model name
// decides, not membership of s_markers.
bool s_IsMarker(ygObject_t *actor)
{
    ygObject_t *root = ymActorGetRoot(actor);
    return (actor && ygNameBeginsNoCase(s_ModelName(actor), "landmark")) ||
           (root && ygNameBeginsNoCase(s_ModelName(root), "landmark"));
}

// The name goes on the direct children as well, because a click may hit a part and
// yflLandmarkPopupMenu reads the description of the actor it was given. The children lose their
// URL; the marker's own is left alone.
void s_SetDescriptions(ygObject_t *marker, const char *name)
{
    ygSetObjectDescription(marker, name);
    if (ymActor_t *a = ymActorOf(marker))
        for (listCell_t *c = a->children; c; c = c->next) {
            ygSetObjectURL((ygObject_t *)c->item, nullptr);
            ygSetObjectDescription((ygObject_t *)c->item, name);
        }
}

// Places a marker for the pending landmark in the current scene.
void s_PlaceMarker(void)
{
    // Without a current scene or the model no marker is made, and the landmark stays in the list
    // alone.
    ygObject_t *scene = s_Scene();
    ygObject_t *marker = scene ? ygGetActor(YFL_LANDMARK_MODEL) : nullptr;
    if (!marker)
        return;
    ymActor_t *a = ymActorOf(marker);
    // A height of 12.5 puts the marker at z 12.5; the usual -1, and also 0, gives the ground
    // height at (mx, my).
    float z = s_pending.height > 0 ? s_pending.height : s_Ground(scene, s_pending.mx, s_pending.my);
    ymActorSetPos(marker, s_pending.mx, s_pending.my, z);
    if (a) {
        float area[6] = {a->boxMin[0], a->boxMin[1], 0, a->boxMax[0], a->boxMax[1], 0};
        ymActorSetStageArea(marker, area);
    }
    ymActorSetPersistent(marker, 1);
    ygSetObjectURL(marker, s_pending.url.empty() ? nullptr : s_pending.url.c_str());
    // The URL is used up by this marker. s_ToPending does not set one, so the next marker loaded
    // from the file would otherwise inherit it.
    s_pending.url.clear();
    s_SetDescriptions(marker, s_pending.name.c_str());
    // The list cell comes before the scene, so that a failure here can be undone by releasing the
    // marker alone.
    listCell_t *list = listCons(marker, s_markers);
    if (!list) {
        ygReleaseObject(marker);
        return;
    }
    s_markers = list;
    ymSceneAddActor(scene, marker);
}

// Leaves url and height as they are; callers that care set them themselves.
void s_ToPending(const yflFavoriteNode_t *e)
{
    s_pending.mx = e->mx, s_pending.my = e->my, s_pending.cx = e->cx, s_pending.cy = e->cy, s_pending.ch = e->ch;
    s_pending.name = e->title ? e->title : "";
}

// Called by yflFavListLoad for each landmark entry read. An entry carries no height, so the marker
// goes to the ground.
void s_LoadedLandmark(yflFavoriteNode_t *e)
{
    s_ToPending(e);
    s_pending.height = -1.0f;
    s_PlaceMarker();
}

// Ignores case. Among markers of the same name the newest wins, as new ones are put at the head of
// the list.
ygObject_t *s_MarkerNamed(const char *name)
{
    for (listCell_t *c = s_markers; c; c = c->next) {
        ygObject_t *m = (ygObject_t *)c->item;
        if (m->description && name && strcasecmp(m->description, name) == 0)
            return m;
    }
    return nullptr;
}

// Accepts a marker or a part of one; an actor whose root is not in s_markers is left untouched.
// The marker leaves the list first, then its scene, and is released last, so neither still holds
// it at that point.
void s_RemoveMarker(ygObject_t *marker)
{
    ygObject_t *root = ymActorGetRoot(marker);
    if (!root || !listFind(root, s_markers, nullptr))
        return;
    s_markers = listRemove(root, s_markers, nullptr, nullptr);
    // Markers stand in the world scene, which need not be the current one.
    ymActor_t *a = ymActorOf(root);
    if (a && a->scene) {
        ygObject_t *scene = nullptr;
        for (ygObject_t *s : {s_Scene(), ycSceneMgrFindScene(YC_SCENE_WORLD)})
            if (s && a->scene == ymSceneOf(s))
                scene = s;
        if (!scene)
            return;   // a scene of which nothing is known here keeps it
        ymSceneRemoveActor(scene, root);
    }
    ygReleaseObject(root);
}

// The text is formatted from the tree, so any change to the tree or its entries must be made
// before this call.
void s_Save(void)
{
    yflWriteFile(YFL_LANDMARK_FILE, yflFavListFormat(&s_landmarks));
    yflFavListRebuildMenu(&s_landmarks);
}

// Depth-first: the landmark standing at (x, y).
ycTreeNode_t *s_FindAt(ycTreeNode_t *node, float x, float y)
{
    // Folders never match but their children are searched, and the first hit in tree order wins.
    // With the 1e-5 tolerance 12.0 matches 12.000005 but not 12.001; from 128 up neighbouring
    // floats are at least 1.5e-5 apart, so only equal values match.
    for (; node; node = ycTreeGetNextSibling(node)) {
        yflFavoriteNode_t *e = yflFavListEntry(&s_landmarks, node);
        if (e && strcmp(e->type, "FAVORITE") == 0 && std::fabs(e->mx - x) <= 1e-5f && std::fabs(e->my - y) <= 1e-5f)
            return node;
        if (ycTreeNode_t *found = s_FindAt(ycTreeGetChild(node, nullptr), x, y))
            return found;
    }
    return nullptr;
}

uint32_t s_PopupCB(ycGUIWidget_t *popup, uint32_t kind, uint32_t message, void *payload)
{
    // The key handling sees every message first, and what it takes goes no further.
    if (ycMenuKeysMessage(popup, kind, message, payload, &s_keptFocus))
        return 0;
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    int index = ((ycMenuEvent_t *)payload)->index;
    if (index == 1) {
        ycAddLandmark();
        return 0;
    }
    // For a marker, yflLandmarkPopupMenu has put the marker's own position into s_pending, which
    // is what makes this search find its entry.
    ycTreeNode_t *node = s_FindAt(ycTreeGetFirst(s_landmarks.tree), s_pending.mx, s_pending.my);
    if (!node) {
        ylLogWrite(YL_ERROR, "yflLandmarkPopup: no landmark at %f, %f", s_pending.mx, s_pending.my);
        return 0;
    }
    ycTreeSelect(node, 1);
    // Set before the dialog opens, so that yflLandmarkRenamed and yflLandmarkDeleted act on the
    // clicked marker and not on another one of the same name.
    s_markerKnown = 1;
    if (index == 2) {
        yflOpenDelete(2, node);
    } else if (index == 3) {
        yflFavoriteNode_t *e = yflFavListEntry(&s_landmarks, node);
        s_pending.name = e && e->title ? e->title : "";
        yflOpenRename(2, node);
    }
    return 0;
}

// Runs when the GUI is destroyed. Both the popup and the name dialog register it, so it may run
// twice and has to cope with state that is already cleared.
void s_Release(void)
{
    s_popup = s_nameDialog = s_nameText = nullptr;
    s_keptFocus = 0;
    s_naming = nullptr;
    // The markers went with their scene, which the terrain view's end took down before the GUI.
    s_markers = listFree(s_markers, nullptr);
    s_current = nullptr;
    s_markerKnown = 0;
}

}   // namespace

yflFavList_t *yflLandmarkList(void)
{
    return &s_landmarks;
}

listCell_t *yflLandmarkMarkers(void)
{
    return s_markers;
}

ycGUIWidget_t *yflLandmarkPopup(void)
{
    return s_popup;
}

ycGUIWidget_t *yflLandmarkNameDialog(void)
{
    return s_nameDialog;
}

// Clears the list first, so a repeated call does not double the entries. Loading also places the
// markers, through s_LoadedLandmark, which needs a current scene by then. The result is 0 on every
// path, even without a menu or file.
int yflCreateLandmarkMenu(void)
{
    yflFavList_t *list = &s_landmarks;
    yflFavListClear(list);
    if (!yflFavListCreate(list))
        return 0;
    size_t size = 0;
    char *text = yflReadFile(YFL_LANDMARK_FILE, &size);
    if (!text)
        ylLogWrite(YL_ERROR, "yflLandmarkCreate: cannot open landmark file");
    else
        yflFavListLoad(list, text, size, s_LoadedLandmark);
    delete[] text;
    // Loading used s_pending as scratch space; the last landmark's name must not stay behind.
    s_pending.url.clear();
    s_pending.name.clear();
    return 0;
}

uint32_t yflFindLandmark(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    int index = ((ycMenuEvent_t *)payload)->index;
    // Item 1 means Organize only in the list's own menu. In a folder's submenu the same index goes
    // on to yflFavListChosen.
    if (menu == s_landmarks.menu && index == 1) {
        yflFavListShow(&s_landmarks);
        return 0;
    }
    yflFavoriteNode_t *e = yflFavListChosen(&s_landmarks, menu, index);
    if (!e || strcmp(e->type, "FAVORITE") != 0) {
        ylLogWrite(YL_ERROR, "yflFindLandmark: Unable to obtain dropoff data.");
        s_Repaint();
        return 0;
    }
    // Landmarks are positions in the world scene, so that scene must be current before going
    // there. It is entered at the world camera's place, or at zeros when there is none.
    if (s_SceneId() != YC_SCENE_WORLD) {
        const ygCamera *c = ycSceneMgrGetWorldCamera();
        ycSceneMgrChangeScene("world", c ? c->x : 0, c ? c->y : 0, c ? c->z : 0, c ? c->heading : 0, c ? c->pitch : 0);
    }
    // 22.575 / tan(10 degrees) is about 128, the distance from which a height of 22.575 spans 10
    // degrees. The entry's stored camera values are not used here.
    const float standOff = 22.575f / std::tan(10.0f * (float)M_PI / 180.0f);
    float target[3] = {e->mx, e->my, 0.0f};
    ycGoToSite(nullptr, target, nullptr, standOff, 0.0f);
    s_Repaint();
    return 0;
}

uint32_t yflLandmarkSave(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY && payload &&
        ((ycDialogEvent_t *)payload)->id == GUI_DIALOG_OK)
        s_Save();
    return 0;
}

bool yflCreateLandmarkPopup(void)
{
    if (s_popup)
        return true;
    ycGUIAtDestroy(s_Release);
    s_popup = ycMenuCreate(nullptr, "landmarkpopup", s_PopupCB);
    if (!s_popup)
        return false;
    // The order of these items fixes the indices 1 to 3 that s_PopupCB and yflLandmarkPopupMenu
    // use.
    ycMenuAddItem(s_popup, "Add landmark");
    ycMenuAddItem(s_popup, "Delete landmark");
    ycMenuAddItem(s_popup, "Rename landmark");
    return true;
}

// Fills s_pending for whichever item is chosen later; actor may be null, which leaves the height
// at -1 and the URL and name empty. The result is 1 even when the popup could not be made.
int yflLandmarkPopupMenu(ygObject_t *actor, int screenX, int screenY, float worldX, float worldY)
{
    s_pending.mx = worldX;
    s_pending.my = worldY;
    if (ygCamera *c = s_Position()) {
        s_pending.cx = c->x;
        s_pending.cy = c->y;
        s_pending.ch = c->heading;
    }
    s_pending.height = -1.0f;
    s_pending.url.clear();
    s_pending.name.clear();
    if (actor) {
        // An object's height is the top of its world box: a landmark set on it stands there.
        if (ymActor_t *a = ymActorOf(actor))
            s_pending.height = a->boxMax[2];
        s_pending.url = actor->url ? actor->url : "";
        s_pending.name = actor->description ? actor->description : "";
    }
    s_current = actor;
    bool marker = actor && s_IsMarker(actor);
    if (marker) {
        // The landmark is found again by the marker's own position, where it was placed.
        float x, y, z;
        ymActorGetPos(&x, &y, &z, ymActorGetRoot(actor));
        s_pending.mx = x;
        s_pending.my = y;
    }
    if (!s_popup && !yflCreateLandmarkPopup())
        return 1;
    // A marker can be deleted or renamed but takes no second landmark; anywhere else only adding
    // is offered.
    ycMenuEnableItem(s_popup, 1, !marker);
    ycMenuEnableItem(s_popup, 2, marker);
    ycMenuEnableItem(s_popup, 3, marker);
    ycMenuPopup(s_popup, screenX, screenY);
    ycMenuTakeKeys(s_popup, &s_keptFocus);   // Escape closes it; the keys go back at its closing
    return 1;
}

// Adds a provisional entry at the top level and asks for its name. The marker is placed only on OK
// in yflNameDlgCB; any other answer removes the entry again.
void ycAddLandmark(void)
{
    yflFavoriteNode_t e = {};
    strcpy(e.type, "FAVORITE");
    std::string name = s_pending.url.empty() ? "New Landmark" : yflCleanTitle(s_pending.url.substr(0, 63).c_str());
    // Points into the local string, so this relies on yflFavListAdd making its own copy. That copy
    // must come from malloc, since yflNameDlgCB passes the entry's title to free.
    e.title = (char *)name.c_str();
    e.mx = s_pending.mx, e.my = s_pending.my, e.cx = s_pending.cx, e.cy = s_pending.cy, e.ch = s_pending.ch;
    ycTreeNode_t *node = yflFavListAdd(&s_landmarks, nullptr, e);
    if (!node) {
        ylLogWrite(YL_ERROR, "ycAddLandmark: could not allocate markdata");
        return;
    }
    s_naming = node;
    ycTreeSelect(node, 1);
    yflDoLMname(name.c_str());
}

void yflDoLMname(const char *name)
{
    // The dialog is built once and reused, so its text is set anew at each opening.
    if (!s_nameDialog) {
        ycGUIAtDestroy(s_Release);   // the dialog goes with the widget tree, also without the popup
        s_nameDialog = ycDialogCreate(nullptr, "yfl_lmname", nullptr, 1, yflNameDlgCB);
        s_nameText = ycEditTextOneCreate(s_nameDialog, "RenameText", "", 200, 30, 0, nullptr);
        ycEditTextSetPrompt(s_nameText, "Set landmark name to:");
        ycDialogAddOK(s_nameDialog, "OK");
        ycDialogAddCancel(s_nameDialog, "Cancel");
    }
    ycEditTextSetText(s_nameText, name);
    ycGUIWidgetShow(s_nameDialog, 1);
}

uint32_t yflNameDlgCB(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    ycTreeNode_t *node = s_naming;
    yflFavoriteNode_t *e = yflFavListEntry(&s_landmarks, node);
    if (!e)
        return 0;
    // Every answer but OK counts as cancelling: the provisional entry goes and nothing is saved.
    if (((ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK) {
        yflFavListRemove(&s_landmarks, node);
        s_naming = nullptr;
        s_pending.url.clear();
        s_pending.name.clear();
        return 0;
    }
    std::string name = yflCleanTitle(ycEditTextGetText(s_nameText)).substr(0, YFL_LANDMARK_NAME_MAX);
    // A name left empty by the cleaning brings the dialog back. s_naming stays set, so the next
    // answer still concerns the same entry.
    if (name.empty()) {
        ycGUIWidgetShow(dialog, 1);
        return 0;
    }
    s_naming = nullptr;
    ycTreeSetText(node, name.c_str());
    free(e->title);
    e->title = strdup(name.c_str());
    // s_PlaceMarker takes the name from s_pending, so this must come before it. Position, height
    // and URL are still those from the popup.
    s_pending.name = name;
    s_Save();
    s_PlaceMarker();
    s_markerKnown = 0;
    return 0;
}

// Does not set s_markerKnown, so for a node picked in the Organize dialog the marker is looked up
// by name.
void yflDoLMRename(void)
{
    yflOpenRename(2, ycTreeGetSelected(s_landmarks.tree, nullptr));
}

void yflDoLMDelete(void)
{
    yflOpenDelete(2, ycTreeGetSelected(s_landmarks.tree, nullptr));
}

// The entry already holds the new title while the marker still carries the old one, hence oldName
// for the search. The new name is set from the root down so that all parts agree.
void yflLandmarkRenamed(yflFavoriteNode_t *entry, const char *oldName)
{
    ygObject_t *marker = s_markerKnown ? s_current : s_MarkerNamed(oldName);
    if (marker) {
        s_current = marker;
        s_SetDescriptions(ymActorGetRoot(marker) ? ymActorGetRoot(marker) : marker, entry->title);
    }
    s_Save();
    s_markerKnown = 0;
}

// The entry must still be readable here, because its title is the search key when the marker was
// not clicked.
void yflLandmarkDeleted(const yflFavoriteNode_t *entry)
{
    ygObject_t *marker = s_markerKnown ? s_current : s_MarkerNamed(entry->title);
    if (marker) {
        s_RemoveMarker(marker);
        // The marker may have been released, so the pointer must not be used again.
        s_current = nullptr;
    }
    s_Save();
    s_markerKnown = 0;
}

// Were the flag left at 1, a later rename or delete from the Organize dialog would act on the last
// clicked actor instead of searching by name.
void yflLandmarkDialogDone(void)
{
    s_markerKnown = 0;
}

void yflLandmarkMarkersToGround(void)
{
    ycActorsToGround(s_markers);
}

void yflLandmarksShutdown(void)
{
    // s_RemoveMarker takes the marker off the list even when it does not know its scene, so the
    // loop still moves on in that case.
    while (s_markers)
        s_RemoveMarker((ygObject_t *)s_markers->item);
    s_markers = nullptr;
    s_current = nullptr;
    s_markerKnown = 0;
    yflFavListClear(&s_landmarks);
}
