// The Build Manager window (see ybmwindow.h).
#include "building/build/ybmwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmpublish.h"
#include "building/build/ybmsite.h"
#include "building/leasing/ylwmsg.h"
#include "client/web/ycgosite.h"
#include "client/shell/ycfiledlg.h"
#include "client/shell/ycinput.h"
#include "client/hud/ycinterface.h"
#include "client/web/ycurlhist.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "gui/ycbudget.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ymactor.h"

// These texts are shown through s_Message when a load, save, place or import returns a failure.
#define S_TEXT_LOAD "Sorry, your objects could not be loaded."
#define S_TEXT_SAVE "Sorry, your objects could not be saved."
#define S_TEXT_PLACE "Sorry, your creation could not be placed."
#define S_TEXT_IMAGE "Sorry, your image could not be loaded."

namespace
{

// A gallery list with the paths its items stand for (item data = index into paths).
struct Gallery {
    // Null until s_Create has built the window, and null again after ybmWindowDestroy. Item
    // indexes are 1-based, so index 0 stands for no item.
    ycGUIWidget_t *list = nullptr;
    // Grows as items are added and shrinks only when the whole gallery is emptied. Removing one
    // list item leaves its path behind, because the data of the other items are positions in this
    // vector.
    std::vector<std::string> paths;
};

// The question that is open, kept in s_kind so that one listener can serve all these dialogs.
// s_HandleDialog reads it to decide what an answer means.
enum DialogKind {
    D_NONE, D_REPLACE_WITH_GROUP, D_REMOVE_GROUP, D_REMOVE_OBJECT, D_REMOVE_IMAGE, D_CLEAR, D_GROUP_NAME,
    D_REPLACE_GROUP, D_GROUP_SAVED, D_PUBLISH, D_LOCATION_NAME, D_REPLACE_LOCATION, D_PLACE, D_PUBLISH_BEFORE_EXIT,
    D_PLACE_BEFORE_EXIT, D_MESSAGE,
};

// Until ybmWindowInstall sets this, s_ShowResources and ybmWindowMessage do nothing.
int s_installed;
// The window and its parts are built once and then reused. s_dialog and s_field are replaced at
// each question, and s_info at each opening of the window.
ycGUIWidget_t *s_window, *s_info, *s_dialog, *s_field, *s_popup;
Gallery s_objects, s_textures, s_images;
ycGUIWidget_t *s_move, *s_rotate, *s_remove, *s_moveRow[6], *s_turnRow[2], *s_custom, *s_import, *s_frame;
ycGUIWidget_t *s_link, *s_description, *s_viewUrl, *s_align, *s_clear, *s_raise, *s_save, *s_publish, *s_meter;
ycGUIHandler_t s_linkHandler, s_descriptionHandler;
// s_elementSelected gates the actions on an object. s_programmatic is 1 while the window itself
// changes a list, so that the listeners don't take the change for a user's choice. s_logoSerial is
// above 0 while a logo list callback is registered, and s_logoRows counts the rows it has
// received.
int s_elementSelected, s_programmatic, s_logoRows, s_logoSerial;
DialogKind s_kind = D_NONE;
// s_name carries a chosen name from one question to the next, since the field it was typed in goes
// with its dialog. s_dialogText is a copy of the current text for ybmWindowDialogText.
std::string s_dialogText, s_name;
int s_popupKind;   // 1 remove group, 2 remove image

// Case-insensitive order for std::sort. The comparison must stay strict: with <= equal names would
// each sort before the other, which std::sort doesn't allow.
bool s_NoCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Tells imported images from the others by the start of their path. The answer is also what
// ybmApplyImage gets as its newLogo argument.
bool s_IsCustom(const std::string &path)
{
    return strncasecmp(path.c_str(), YBM_CUSTOM_PREFIX, strlen(YBM_CUSTOM_PREFIX)) == 0;
}

// Maps a list widget back to its gallery by comparing pointers, and gives null for a widget that
// is none of the three.
Gallery *s_GalleryOf(ycGUIWidget_t *list)
{
    for (Gallery *g : {&s_objects, &s_textures, &s_images})
        if (g->list == list)
            return g;
    return nullptr;
}

// A one-row list reselects the row it shows when its items change: that is the window's own
// doing, never the user's choice of an image.
void s_AddItem(Gallery *g, const char *text, ycGUIImage_t *image, const std::string &path)
{
    // Selection events raised while the item is added, given its path or given its image arrive
    // with the flag set, so no image gets applied to the selected object. The flag is a plain 0 or
    // 1 and is cleared at the end, so these sections must not be nested.
    s_programmatic = 1;
    int i = ycListboxAdd(g->list, text);
    if (i >= 1) {
        // The size before the push is the position the path is about to get. With three paths
        // stored the item gets data 3, and the push then fills paths[3].
        ycListboxSetData(g->list, i, (uint32_t)g->paths.size());
        g->paths.push_back(path);
        ycListboxSetImage(g->list, i, image);
    }
    s_programmatic = 0;
}

void s_RemoveItem(Gallery *g, int index)
{
    s_programmatic = 1;
    // The entry in paths stays. If the items hold data 0, 1 and 2 and the second is removed, the
    // third still finds its path at 2.
    ycListboxRemove(g->list, index);
    s_programmatic = 0;
}

// Gives the path behind a 1-based item index, or "" for a missing gallery, a missing list or an
// index out of range, so callers can test the first character without a null check. The pointer
// belongs to the paths vector and must not be kept across an addition or a clearing.
const char *s_Path(Gallery *g, int index)
{
    if (!g || !g->list || index < 1 || index > ycListboxGetCount(g->list))
        return "";
    uint32_t d = ycListboxGetData(g->list, index);
    return d < g->paths.size() ? g->paths[d].c_str() : "";
}

const char *s_SelectedPath(Gallery *g)
{
    // Without a list the index passed on is 0, which s_Path answers with "".
    return s_Path(g, g->list ? ycListboxGetSelected(g->list, 0) : 0);
}

void s_Empty(Gallery *g)
{
    // The list is cleared before the paths, so no item is left whose data points past the end of
    // the vector. The flag hides the selection changes this may cause.
    s_programmatic = 1;
    if (g->list)
        ycListboxClear(g->list);
    g->paths.clear();
    s_programmatic = 0;
}

// Selects the item whose path equals the text (without regard to case), as the window's own doing.
void s_SelectPath(Gallery *g, const char *path)
{
    // A null path is accepted because ybmSelectedObjectName and ybmSelectedImage both return null
    // when there is nothing to report.
    if (!g->list || !path)
        return;
    for (int i = 1; i <= ycListboxGetCount(g->list); i++)
        if (!strcasecmp(s_Path(g, i), path)) {
            // The first match is selected with the flag set: the object already has this image,
            // and without the flag the listener would apply it again. When nothing matches, the
            // old selection stays.
            s_programmatic = 1;
            ycListboxSelect(g->list, i, 1);
            s_programmatic = 0;
            return;
        }
}

std::string s_Greeting(void)
{
    // The name is used only while the login state is 2 and the name isn't empty; otherwise the
    // greeting has no name.
    if (ycCommState.loginState == 2 && ycCommState.personalityName[0])
        return std::string("Congratulations, ") + ycCommState.personalityName + "!";
    return "Congratulations!";
}

// ---- dialogs ----

uint32_t s_DialogListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload);

// The field's own handler, saved by s_Ask before it installs s_NameFieldHandler in its place.
ycGUIHandler_t s_nameFieldHandler;

// A name dialog's OK is enabled while its field holds text.
uint32_t s_NameFieldHandler(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    // The field's own handler runs first, so the text read below already includes the key just
    // typed. Tested the other way round, the OK button would lag one key behind.
    uint32_t rc = s_nameFieldHandler ? s_nameFieldHandler(w, message, payload) : 0;
    if (message == GUI_MSG_KEY && s_dialog && w == s_field) {
        const char *t = ycEditTextGetText(w);
        ycDialogEnableButton(s_dialog, GUI_DIALOG_OK, t && *t);
    }
    return rc;
}

// One modal dialog at a time: a 260 x 125 container with a left-aligned text (and a name field),
// OK, Back and an extra button as asked.
void s_Ask(DialogKind kind, const std::string &text, const char *ok, const char *back = nullptr,
           const char *extra = nullptr, const char *info = nullptr, const char *footer = nullptr)
{
    // The earlier question is destroyed, not stacked. s_field belonged to it and is cleared here,
    // so that s_HandleDialog doesn't read a field that is gone.
    if (s_dialog)
        ycGUIWidgetDestroy(s_dialog);
    s_field = nullptr;
    // Set before the dialog is shown, because the listener finds out what was asked from here
    // alone.
    s_kind = kind;
    s_dialogText = text;
    s_dialog = ycDialogCreate(nullptr, "ybm_dlg", nullptr, 1, s_DialogListener);
    if (!s_dialog)
        return;
    ycGUIWidget_t *box = ycContainerCreate(s_dialog, "ybm_dlg_box");
    ycGUIWidgetSetSize(box, 260, 125);
    ycGUIPlaceAlign(box, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIWidget_t *t = ycStaticTextCreate(box, "ybm_dlg_text", text.c_str(), 260, 0);
    ycStaticTextSetAlignX(t, GUI_ALIGN_LEFT);
    ycGUIPlaceAlign(t, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceUpdate(box);
    ycGUIPlaceUpdate(t);
    // The footer doubles as the switch for the name field: a question that passes one gets a field
    // between its text and the footer, and the others have none.
    if (footer) {
        s_field = ycEditTextOneCreate(box, "ybm_dlg_field", "", 200, 14, 0, nullptr);
        if (s_field) {
            // The old handler has to be saved before it is replaced, or the field would lose its
            // normal behaviour. The key message is added to the mask so that the handler is called
            // for typing.
            s_nameFieldHandler = s_field->handler;
            s_field->handler = s_NameFieldHandler;
            s_field->handlerMask |= GUI_MSG_KEY;
        }
        ycGUIPlace(s_field, t, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
        ycGUIPlaceUpdate(s_field);
        ycGUIWidget_t *f = ycStaticTextCreate(box, "ybm_dlg_footer", footer, 260, 0);
        ycStaticTextSetAlignX(f, GUI_ALIGN_LEFT);
        ycGUIPlace(f, s_field, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
        ycGUIPlaceUpdate(f);
    }
    if (info)
        ycDialogSetInfo(s_dialog, info);
    ycDialogAddOK(s_dialog, ok);
    // The field starts empty, so OK starts disabled, and s_NameFieldHandler enables it at the
    // first character. This has to follow the call that adds the OK button.
    if (s_field)
        ycDialogEnableButton(s_dialog, GUI_DIALOG_OK, 0);
    if (back)
        ycDialogAddCancel(s_dialog, back);
    // Pressing this button arrives in s_HandleDialog as id 1. The two questions asked before
    // leaving use it for "Exit".
    if (extra)
        ycDialogAddButton(s_dialog, extra);
    ycGUIWidgetShow(s_dialog, 1);
}

void s_Message(const char *text)
{
    s_Ask(D_MESSAGE, text, "OK");
}

void s_AskGroupName(void)
{
    s_Ask(D_GROUP_NAME, "Please enter a name for this object(s):\n(14 characters max)", "OK", "Back", nullptr,
          "By naming this object (or group of objects), you can access them later from within the Object Gallery.",
          "This custom object or grouping will be saved into the Object Gallery.");
}

void s_AskLocationName(void)
{
    s_Ask(D_LOCATION_NAME, "Please enter a name for this location:\n(14 characters max)", "OK", "Back", nullptr,
          "By naming this location, you can edit these objects later by returning to the Build Manager.",
          "This location will be saved for use on this machine.");
}

void s_AskPlace(const std::string &location)
{
    // The name is kept because the answer comes later, after this function has returned. The
    // D_PLACE case saves the location under s_name.
    s_name = location;
    s_Ask(D_PLACE,
          s_Greeting() + "\n\nPress \"OK\" to place your object or group of objects at the location you've named:\n" +
              location + "\nYour creation will be made visible and accessible to everyone using this machine.",
          "OK", "Back");
}

// Asks for the final confirmation on a leased property. The name and number come from ybmMode, so
// no name is asked for, and OK leads to ybmPublishConfirmed.
void s_AskPublish(void)
{
    s_Ask(D_PUBLISH,
          s_Greeting() +
              "\n\nPress \"OK\" to submit your object or group of objects for publication at the location you've "
              "named:\n" +
              ybmMode.windowSiteName + " (ref. #" + ybmMode.siteNumber +
              ")\nOnce reviewed and approved, your creation will be made visible and accessible to everyone in "
              "Yaro.  Please allow a few business days for us to complete this process.",
          "OK", "Back");
}

void s_Leave(void)
{
    ycLeaveBuildMode();
}

void s_RefreshFields(void)
{
    ycEditTextSetText(s_link, ybmGetLink());
    ycEditTextSetText(s_description, ybmGetDescription());
}

void s_LoadGroup(const std::string &group)
{
    // On failure the selection and the two fields are left as they were. On success the old
    // selection is dropped and the fields are filled again from the site, since a loaded group
    // brings its own link and description.
    if (ybmLoadGallery(group.c_str()) != 0) {
        s_Message(S_TEXT_LOAD);
        return;
    }
    s_SetSelectionState(0);
    s_RefreshFields();
}

void s_SaveGroup(const std::string &group, bool addItem)
{
    if (ybmSaveGallery(group.c_str()) != 0) {
        s_Message(S_TEXT_SAVE);
        return;
    }
    // addItem is false when an existing group was replaced: its item is already in the gallery,
    // and adding it again would list it twice.
    if (addItem)
        s_AddItem(&s_objects, group.c_str(), nullptr, group);
    s_Ask(D_GROUP_SAVED, s_Greeting() + "\n\nYour objects named\n" + group +
                             "\nhave been saved to the Object Gallery.  You may reuse them at any time.",
          "OK");
}

// Place: a usable window site name places at once (asked first), else a location name is asked.
void s_PlacePressed(void)
{
    // The name must pass both tests, first being turned into a usable form and then being valid
    // within the length limit. A site name that passes goes straight to the place question,
    // without the question about replacing an existing location.
    char name[64];
    if (ybmUsableName(ybmMode.windowSiteName, name, sizeof name) == 0 &&
        ybmNameValid(name, YBM_LOCATION_NAME_MAX))
        s_AskPlace(name);
    else
        s_AskLocationName();
}

void s_RemoveImageItem(void)
{
    int i = ycListboxGetSelected(s_images.list, 0);
    const char *path = s_Path(&s_images, i);
    // The number is read from the file name after the last backslash, so "logo0012" gives 12. With
    // nothing selected the path is "", the scan fails and nothing is changed.
    const char *file = strrchr(path, '\\');
    file = file ? file + 1 : path;
    unsigned n = 0;
    if (sscanf(file, "logo%4u", &n) != 1)
        return;
    // The number joins the removed list and is saved before the item leaves the gallery.
    // s_FillGallery skips the numbers on that list, which keeps the image away the next time the
    // window is filled.
    ybmRemovedImages().push_back(n);
    s_SaveDeletedImages();
    s_RemoveItem(&s_images, i);
    ycGUIWidgetShow(s_custom, 0);
}

void s_HandleDialog(uint32_t id);

// The information dialog shows at the top-left of the 3D view (showing a dialog centres it).
void s_ShowInfoInPlace(void)
{
    int x = 0, y = 0, w = 0, h = 0;
    ycInterfaceGetViewRect(&x, &y, &w, &h);
    // The order matters: a move made before the dialog is shown would be undone by the centring.
    ycGUIWidgetShow(s_info, 1);
    ycGUIWidgetMoveTo(s_info, x, y, 1);
}

// The information dialog holds the only way out of build mode: once an answer leaves no other
// dialog open while the window is up, it is back.
void s_InfoBack(void)
{
    // A follow-up question, such as the one about placing after a name was given, counts as an
    // open dialog, so the information stays hidden until that one is answered too.
    if (ybmMode.build && s_window && ycGUIWidgetIsShown(s_window) && s_info && !ycGUIWidgetIsShown(s_info) &&
        !(s_dialog && ycGUIWidgetIsShown(s_dialog)))
        s_ShowInfoInPlace();
}

uint32_t s_DialogListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    // The answer is handled first because it may open the next dialog, and s_InfoBack has to see
    // that one.
    s_HandleDialog(((const ycDialogEvent_t *)payload)->id);
    s_InfoBack();
    return 0;
}

void s_HandleDialog(uint32_t id)
{
    // The kind is copied and reset before the switch, since many cases call s_Ask, which sets
    // s_kind for the next question. A reset at the end would wipe that out.
    DialogKind kind = s_kind;
    s_kind = D_NONE;
    // Copied into a string because a following s_Ask destroys the dialog together with its field.
    std::string typed = s_field ? ycEditTextGetText(s_field) : "";
    // Back on a "replace" question returns to the name question, so that another name can be
    // typed. On the other questions Back just closes.
    if (id == GUI_DIALOG_CANCEL && (kind == D_REPLACE_GROUP || kind == D_REPLACE_LOCATION)) {
        kind == D_REPLACE_GROUP ? s_AskGroupName() : s_AskLocationName();
        return;
    }
    // The extra button, "Exit", leaves build mode without placing or publishing.
    if (id == 1 && (kind == D_PUBLISH_BEFORE_EXIT || kind == D_PLACE_BEFORE_EXIT)) {
        s_Leave();
        return;
    }
    // Past this point the answer is OK, so each case below is a confirmed action.
    if (id != GUI_DIALOG_OK)
        return;
    char usable[64];
    switch (kind) {
    case D_REPLACE_WITH_GROUP: s_LoadGroup(s_SelectedPath(&s_objects)); break;
    case D_REMOVE_GROUP: {
        int i = ycListboxGetSelected(s_objects.list, 0);
        // The item goes only after the saved group has been deleted. If that fails, the group
        // stays listed.
        if (ybmDeleteGallery(s_Path(&s_objects, i)) == 0) {
            s_SetSelectionState(0);
            s_RemoveItem(&s_objects, i);
        }
        break;
    }
    case D_REMOVE_OBJECT:
        if (ybmRemoveSelected() == 0)
            s_SetSelectionState(0);
        break;
    case D_REMOVE_IMAGE: s_RemoveImageItem(); break;
    case D_CLEAR:
        // ybmRemoveAll returns 1 when refused, and the selection controls then keep their state.
        if (ybmRemoveAll() == 0)
            s_SetSelectionState(0);
        break;
    case D_GROUP_NAME:
        // An empty name closes the dialog; an unusable one is refused the same way.
        if (ybmUsableName(typed.c_str(), usable, sizeof usable) != 0 || !ybmNameValid(usable, YBM_GROUP_NAME_MAX))
            break;
        // Kept for D_REPLACE_GROUP, whose dialog has no field to read the name from. A new name is
        // saved at once and gets a gallery item; an existing one is asked about first.
        s_name = usable;
        if (ybmGroupExists(usable))
            s_Ask(D_REPLACE_GROUP,
                  std::string("Do you wish to replace the existing gallery object(s) you've named:\n") + usable +
                      "\nwith your current creation?",
                  "OK", "Back");
        else
            s_SaveGroup(usable, true);
        break;
    case D_REPLACE_GROUP: s_SaveGroup(s_name, false); break;
    case D_PUBLISH: ybmPublishConfirmed(); break;
    // The location path takes more steps than the group path: name, replace if it exists, confirm
    // placing, save, leave. Nothing is written before the D_PLACE answer.
    case D_LOCATION_NAME:
        if (ybmUsableName(typed.c_str(), usable, sizeof usable) != 0 ||
            !ybmNameValid(usable, YBM_LOCATION_NAME_MAX))
            break;
        s_name = usable;
        if (ybmLocationExists(usable))
            s_Ask(D_REPLACE_LOCATION,
                  std::string("Do you wish to replace the existing location you've named:\n") + usable +
                      "\nwith your current creation?",
                  "OK", "Back");
        else
            s_AskPlace(usable);
        break;
    case D_REPLACE_LOCATION: s_AskPlace(s_name); break;
    case D_PLACE:
        // Build mode is left only once the location has been saved. After a failure the user stays
        // in it with the objects in place.
        if (ybmSaveLocation(s_name.c_str()) == 0)
            s_Leave();
        else
            s_Message(S_TEXT_PLACE);
        break;
    case D_PUBLISH_BEFORE_EXIT: s_AskPublish(); break;
    // Goes through the same steps as the Place button, so the user may still be asked for a name
    // before the exit happens.
    case D_PLACE_BEFORE_EXIT: s_PlacePressed(); break;
    default: break;
    }
}

// ---- the information dialog ----

uint32_t s_InfoListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload || ((const ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK)
        return 0;
    // The meter shows what remains out of 1000, so 1000 means that no use is shown and there is
    // nothing to ask about. Below that the user is first offered to publish or to place, depending
    // on whether the property is leased.
    if (!s_meter || ycBudgetGetValue(s_meter) == 1000)
        s_Leave();
    else if (ybmMode.leased)
        s_Ask(D_PUBLISH_BEFORE_EXIT, "Do you wish to publish your creation before exiting the Build Manager?",
              "Publish", "Back", "Exit",
              "Publishing your creation makes it visible and accessible to everyone in Yaro, after review and approval.");
    else
        s_Ask(D_PLACE_BEFORE_EXIT, "Do you wish to place your creation before exiting the Build Manager?", "Place",
              "Back", "Exit", "Placing your creation makes it visible and accessible to everyone using this machine.");
    return 0;
}

void s_ShowInfo(void)
{
    // The dialog is built anew at each opening of the window because step 6 of its text names the
    // button, which is "Publish" or "Place" depending on the mode.
    if (s_info)
        ycGUIWidgetDestroy(s_info);
    s_info = ycDialogCreate(nullptr, "ybm_info", "Build Manager Information", 0, s_InfoListener);
    if (!s_info)
        return;
    std::string text = std::string(
                           "Welcome to the Yaro Build Manager.\n\nFollow these steps to build in Yaro:\n\n1) Scroll to "
                           "an object in the object gallery.\n2) Click the object to place it into the world.\n3) "
                           "Choose a texture/image for that object by scrolling to one in the Texture/Image Gallery "
                           "window.\n4) Type in a URL for this object.\n5) Type a description that will appear in the "
                           "HUD when you or others place your cursor over the object.\n6) Press the \"") +
                       (ybmMode.leased ? "Publish" : "Place") +
                       "\" button.\n\nFeel free to explore the editing capabilities of the Yaro Build Manager before "
                       "customizing your world.";
    ycGUIWidget_t *t = ycStaticTextCreate(s_info, "ybm_info_text", text.c_str(), 232, 0);
    ycStaticTextSetAlignX(t, GUI_ALIGN_LEFT);
    ycGUIPlaceAlign(t, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceUpdate(t);
    ycDialogAddOK(s_info, "Exit Build Manager");
    s_ShowInfoInPlace();
}

// ---- gallery actions ----

void s_PopupAt(int kind, const char *text, int x, int y);

void s_ApplyShownImage(void)
{
    // Which gallery is shown depends on the kind of the selected object, so s_SetSelectionState
    // must have run first. With neither shown the path is "" and nothing is applied.
    Gallery *g = ycGUIWidgetIsShown(s_images.list) ? &s_images : ycGUIWidgetIsShown(s_textures.list) ? &s_textures
                                                                                                     : nullptr;
    const char *path = g ? s_SelectedPath(g) : "";
    if (*path)
        ybmApplyImage(path, s_IsCustom(path));
}

uint32_t s_ObjectListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_MOUSE && payload) {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        const char *path = s_SelectedPath(&s_objects);
        // Only saved groups can be removed here. They are stored as a bare name, while stock
        // objects have a path with backslashes such as "galleries\objects\01\bdsign.Y3C".
        if (m->down && m->button == 2 && *path && !strchr(path, '\\'))
            s_PopupAt(1, "Remove from Gallery", m->x, m->y);
        return 0;
    }
    // Objects are placed by a double click; a plain selection in this list changes nothing in the
    // scene.
    if (message != GUI_MSG_NOTIFY || !payload || !((const ycListboxEvent_t *)payload)->doubleClick)
        return 0;
    std::string path = s_Path(&s_objects, ((const ycListboxEvent_t *)payload)->index);
    if (path.empty())
        return 0;
    // No backslash means a saved group. Loading one replaces the whole site, so the user is asked
    // first unless the meter reads 1000. The confirmed case reads the group again from the list
    // selection, not from this variable.
    if (path.find('\\') == std::string::npos) {
        if (ycBudgetGetValue(s_meter) != 1000)
            s_Ask(D_REPLACE_WITH_GROUP,
                  "Do you wish to remove your current object(s) and replace them with the group named\n" + path +
                      "\nfrom the Object Gallery?",
                  "OK", "Back");
        else
            s_LoadGroup(path);
        return 0;
    }
    if (ybmAddObject(path.c_str()) == 0) {
        // The selection state comes first because it shows the gallery that fits the new object;
        // s_ApplyShownImage then takes the image selected there.
        s_SetSelectionState(1);
        s_ApplyShownImage();
    }
    return 0;
}

uint32_t s_TextureListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    // Nothing is applied while the window itself changes the list or while no object is selected.
    if (message != GUI_MSG_NOTIFY || !payload || s_programmatic || !s_elementSelected)
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // A change of selection can also report the item that was switched off; only the one switched
    // on is applied.
    if (e->state)
        ybmApplyImage(s_Path(&s_textures, e->index), 0);
    return 0;
}

uint32_t s_ImageListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_MOUSE && payload) {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->down && m->button == 2 && s_IsCustom(s_SelectedPath(&s_images)))
            s_PopupAt(2, "Remove from Image Gallery", m->x, m->y);
        return 0;
    }
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    if (!e->state)
        return 0;
    std::string path = s_Path(&s_images, e->index);
    // The "* custom image" note follows the selection even when the window made the change. The
    // guard below covers the applying only.
    ycGUIWidgetShow(s_custom, s_IsCustom(path));
    if (!s_programmatic && s_elementSelected)
        ybmApplyImage(path.c_str(), s_IsCustom(path));
    return 0;
}

uint32_t s_PopupListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_NOTIFY)
        return 0;
    // The menu holds a single item, so s_popupKind alone tells what was chosen. Both choices act
    // on the item selected in their gallery and ask before removing it.
    if (s_popupKind == 1)
        s_Ask(D_REMOVE_GROUP,
              std::string("Do you wish to remove the object(s) named\n") + s_SelectedPath(&s_objects) +
                  "\nfrom the Object Gallery?  You will no longer be able to reuse the object(s).",
              "OK", "Back");
    else if (s_popupKind == 2)
        s_Ask(D_REMOVE_IMAGE,
              "Do you wish to remove the selected image from the Image Gallery?  You will no longer be able to use "
              "the image.",
              "OK", "Back");
    return 0;
}

void s_PopupAt(int kind, const char *text, int x, int y)
{
    // One menu serves both galleries. It is created on first use, and clearing it before adding
    // keeps the item of the last use from staying in it.
    if (!s_popup)
        s_popup = ycMenuCreate(nullptr, "ybm_popup", s_PopupListener);
    if (!s_popup)
        return;
    ycMenuClear(s_popup);
    ycMenuAddItem(s_popup, text);
    s_popupKind = kind;
    ycMenuPopup(s_popup, x, y);
}

// ---- import ----

void s_ImportChosen(char *file)
{
    // A null or empty name means there is no file to import, and nothing happens.
    if (file && *file)
        ybmWindowImport(file);
}

// ---- buttons ----

uint32_t s_ButtonListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_NOTIFY)
        return 0;
    // One x, y, z step per button, in the order of moveImages in s_Create: up, down, left, right,
    // forward, back. Changing one table without the other makes buttons move objects the wrong
    // way.
    static const int moves[6][3] = {{0, 0, 2}, {0, 0, -2}, {-2, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0}};
    for (int i = 0; i < 6; i++)
        if (w == s_moveRow[i] && s_elementSelected)
            ybmMoveSelected(moves[i][0], moves[i][1], moves[i][2]);
    // One press turns the object by 15 degrees, negative for the clockwise button, so 24 presses
    // make a full turn.
    if (w == s_turnRow[0] && s_elementSelected)
        ybmRotateSelected(-15);
    if (w == s_turnRow[1] && s_elementSelected)
        ybmRotateSelected(15);
    // Both rows are set from the state of both radio buttons, so choosing one also hides the row
    // of the other.
    if (w == s_move || w == s_rotate) {
        for (ycGUIWidget_t *b : s_moveRow)
            ycGUIWidgetShow(b, ycRadioButtonGetState(s_move) != 0);
        for (ycGUIWidget_t *b : s_turnRow)
            ycGUIWidgetShow(b, ycRadioButtonGetState(s_rotate) != 0);
    }
    if (w == s_remove && s_elementSelected)
        s_Ask(D_REMOVE_OBJECT, "Do you wish to remove the selected object?", "OK", "Back");
    if (w == s_import) {
        // The call returns at once and the chosen file arrives later in s_ImportChosen. A zero
        // result means the dialog did not start, which is only logged.
        if (!ycOpenFileDialogAsync(s_ImportChosen, 1))
            ylLogWrite(1, "ybmWindow: the open-file dialog did not start");
    }
    if (w == s_viewUrl) {
        const char *url = ycEditTextGetText(s_link);
        if (url && *url) {
            ycFetchUrl(url, 0);
            ycUrlHistoryAdd(url);
            ycShowDocViewer();
        }
    }
    if (w == s_align)
        ybmAlignObjects();
    if (w == s_raise)
        ybmRaiseObjects();
    if (w == s_clear)
        s_Ask(D_CLEAR, "Do you wish to clear all objects from the scene?", "OK", "Back");
    if (w == s_save)
        s_AskGroupName();
    if (w == s_publish) {
        // The same widget serves both modes. Its label is set in s_CreateBuildWindow from the same
        // flag.
        if (ybmMode.leased)
            s_AskPublish();
        else
            s_PlacePressed();
    }
    return 0;
}

// The fields store their text when they lose the key focus (not while the window is being filled).
uint32_t s_FieldHandler(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    // Both fields share this handler, so the saved inner handler is picked by widget. It runs
    // first and its result is returned.
    ycGUIHandler_t inner = w == s_link ? s_linkHandler : s_descriptionHandler;
    uint32_t rc = inner ? inner(w, message, payload) : 0;
    if (message == GUI_MSG_FOCUS && payload && !((const ycGUIFocusMsg_t *)payload)->on && !ybmMode.initialising) {
        if (w == s_link) {
            // The normalised address is written back to the field before it is stored, so the user
            // sees the same text that the site keeps.
            std::string url = ycGoSiteNormalizeUrl(ycEditTextGetText(s_link));
            ycEditTextSetText(s_link, url.c_str());
            ybmSetLink(url.c_str());
        } else {
            ybmSetDescription(ycEditTextGetText(s_description));
        }
    }
    return rc;
}

// The window's artwork: single images in the pack, loaded on first use.
ycGUIImage_t *s_Img(const std::string &name)
{
    // Looking for a loaded image first avoids creating it a second time. The result may be null,
    // and the button builders then fall back to a text label.
    ycGUIImage_t *i = ycGUIImageFind(name.c_str());
    return i ? i : ycGUIImageCreate(name.c_str());
}

ycGUIWidget_t *s_ImageButton(const char *name, const char *label, const std::string &image, int autoRepeat,
                             const char *tooltip)
{
    // The other states use the base name with a suffix: "site_delete" goes with
    // "site_delete_down", "site_delete_over" and "site_delete_dis". The label is passed only when
    // the normal image is missing.
    ycGUIImage_t *normal = s_Img(image);
    ycGUIWidget_t *b = ycButtonCreate(s_window, name, normal ? nullptr : label, normal, s_Img(image + "_down"),
                                      s_Img(image + "_over"), s_ButtonListener);
    if (b && normal)
        ycButtonSetDisabledImage(b, s_Img(image + "_dis"));
    if (b && autoRepeat)
        ycButtonSetAutoRepeat(b, 1);
    if (b && tooltip)
        ycGUIWidgetSetTooltip(b, tooltip);
    return b;
}

ycGUIWidget_t *s_Radio(const char *name, const char *label, const std::string &image, const char *tooltip)
{
    // A radio button has two sets of images, the plain ones and the "_chk" ones for the checked
    // state, each with over, down and disabled forms.
    ycGUIWidget_t *r = ycRadioButtonCreate(s_window, name, s_Img(image) ? nullptr : label, s_Img(image),
                                           s_Img(image + "_over"), s_Img(image + "_down"), s_Img(image + "_chk"),
                                           s_Img(image + "_chk_over"), s_Img(image + "_chk_down"), s_ButtonListener);
    if (r) {
        ycRadioButtonSetDisabledImages(r, s_Img(image + "_dis"), s_Img(image + "_chk_dis"));
        ycGUIWidgetSetTooltip(r, tooltip);
    }
    return r;
}

ycGUIWidget_t *s_TextButton(const char *name, const char *label, const char *tooltip)
{
    ycGUIWidget_t *b = ycButtonCreate(s_window, name, label, nullptr, nullptr, nullptr, s_ButtonListener);
    if (b)
        ycGUIWidgetSetTooltip(b, tooltip);
    return b;
}

ycGUIWidget_t *s_List(const char *name, ycGUICallback_t listener)
{
    // A list in radio style, 110 wide and one row high, with items of 64 by 64, so one picture
    // shows at a time.
    ycGUIWidget_t *l = ycListboxCreate(s_window, name, GUI_LISTBOX_RADIO, 110, 1, listener);
    if (l)
        ycListboxSetItemSize(l, 64, 64);
    return l;
}

void s_Place(ycGUIWidget_t *w, ycGUIWidget_t *ref, int preset)
{
    // A widget that could not be created is skipped, so one failure doesn't stop the layout of the
    // rest.
    if (!w)
        return;
    ycGUIPlace(w, ref, 1, preset, 1);
    ycGUIPlaceUpdate(w);
}

// Builds the widgets in layout order. Each one is placed against a widget made and placed before
// it, so moving a block means checking what it refers to and what refers to it. If the dialog
// can't be created s_window stays null, and the caller gives up.
void s_Create(void)
{
    s_window = ycDialogCreate(nullptr, "ybm_win", "Build Manager", 0, nullptr);
    if (!s_window)
        return;
    ycGUIWidget_t *objLabel = ycStaticTextCreate(s_window, "ybm_win_objlabel", "Object Gallery:", 110, 0);
    ycGUIPlaceAlign(objLabel, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceUpdate(objLabel);
    s_objects.list = s_List("ybm_win_objects", s_ObjectListener);
    // Without the mouse message in the mask, s_ObjectListener would not get the right click that
    // opens the removal menu.
    if (s_objects.list)
        s_objects.list->listenerMask |= GUI_MSG_MOUSE;
    s_Place(s_objects.list, objLabel, GUI_PLACE_BELOW_LEFTFLUSH);
    s_move = s_Radio("ybm_win_move", "Move", "site_move", "Change the position of an object");
    s_Place(s_move, s_objects.list, GUI_PLACE_BELOW_LEFTFLUSH);
    s_rotate = s_Radio("ybm_win_rotate", "Rotate", "site_rotate", "Rotate an object");
    s_Place(s_rotate, s_move, GUI_PLACE_RIGHT_TOPFLUSH);
    s_remove = s_ImageButton("ybm_win_remove", "Remove", "site_delete", 0, "Remove the selected object");
    s_Place(s_remove, s_rotate, GUI_PLACE_RIGHT_TOPFLUSH);
    static const char *moveImages[6] = {"site_moveup", "site_movedown", "site_movelft",
                                        "site_movert", "site_movefwd",  "site_movebk"};
    static const char *moveLabels[6] = {"Up", "Down", "Left", "Right", "Fwd", "Back"};
    for (int i = 0; i < 6; i++) {
        std::string n = std::string("ybm_win_") + moveImages[i];
        s_moveRow[i] = s_ImageButton(n.c_str(), moveLabels[i], moveImages[i], 1, nullptr);
        // The first button goes below the Move button, and each later one to the right of its
        // predecessor.
        s_Place(s_moveRow[i], i == 0 ? s_move : s_moveRow[i - 1],
                i == 0 ? GUI_PLACE_BELOW_LEFTFLUSH : GUI_PLACE_RIGHT_TOPFLUSH);
    }
    s_turnRow[0] = s_ImageButton("ybm_win_rotatecw", "CW", "site_rotatecw", 1, nullptr);
    s_Place(s_turnRow[0], s_rotate, GUI_PLACE_BELOW_LEFTFLUSH);
    s_turnRow[1] = s_ImageButton("ybm_win_rotateccw", "CCW", "site_rotateccw", 1, nullptr);
    s_Place(s_turnRow[1], s_turnRow[0], GUI_PLACE_RIGHT_TOPFLUSH);

    ycGUIWidget_t *texLabel = ycStaticTextCreate(s_window, "ybm_win_texlabel", "Texture/Image Gallery:", 110, 0);
    ycGUIPlace(texLabel, objLabel, 1, GUI_PLACE_RIGHT_TOPFLUSH, 0);
    ycGUIPlaceOffset(texLabel, 12, 0, 0);
    ycGUIPlaceUpdate(texLabel);
    // A disabled list without items that keeps the place of the gallery. The texture and image
    // lists lie on top of it, and the widgets below refer to it, so the layout holds when neither
    // list is shown.
    s_frame = s_List("ybm_win_frame", nullptr);
    s_Place(s_frame, texLabel, GUI_PLACE_BELOW_LEFTFLUSH);
    ycGUIWidgetEnable(s_frame, 0);
    s_textures.list = s_List("ybm_win_textures", s_TextureListener);
    s_images.list = s_List("ybm_win_images", s_ImageListener);
    if (s_images.list)
        s_images.list->listenerMask |= GUI_MSG_MOUSE;
    for (ycGUIWidget_t *l : {s_textures.list, s_images.list}) {
        if (!l)
            continue;
        // On the frame: top-left on its top-left (beside a reference the own point would mirror).
        ycGUIPlaceAlign(l, s_frame, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
        ycGUIPlaceAnchor(l, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
        ycGUIPlaceUpdate(l);
    }
    s_custom = ycStaticTextCreate(s_window, "ybm_win_custom", "* custom image", 110, 0);
    s_Place(s_custom, s_frame, GUI_PLACE_BELOW_LEFTFLUSH);
    s_import = s_TextButton("ybm_win_import", "Import", "Add texture or image from file");
    s_Place(s_import, s_custom, GUI_PLACE_BELOW_RIGHTFLUSH);

    s_viewUrl = s_TextButton("ybm_win_viewurl", "View URL", "Preview the entered URL");
    // The link field and the View URL button share a width of 220. With a button 60 wide the field
    // gets 160; 60 is also assumed when the button is missing.
    int viewWidth = s_viewUrl ? s_viewUrl->width : 60;
    s_link = ycEditTextOneCreate(s_window, "ybm_win_link", "", 220 - viewWidth, 63, 0, nullptr);
    ycEditTextSetPrompt(s_link, "Link to:");
    s_Place(s_link, s_moveRow[0], GUI_PLACE_BELOW_LEFTFLUSH);
    s_Place(s_viewUrl, s_link, GUI_PLACE_RIGHT_TOPFLUSH);
    s_description = ycEditTextOneCreate(s_window, "ybm_win_description", "", 232, 63, 0, nullptr);
    ycEditTextSetPrompt(s_description, "Description:");
    s_Place(s_description, s_link, GUI_PLACE_BELOW_LEFTFLUSH);
    // The original handler is saved for each field before s_FieldHandler replaces it, and the
    // focus message is added to the mask because the text is stored when the focus is lost.
    for (ycGUIWidget_t *f : {s_link, s_description}) {
        if (!f)
            continue;
        (f == s_link ? s_linkHandler : s_descriptionHandler) = f->handler;
        f->handler = s_FieldHandler;
        f->handlerMask |= GUI_MSG_FOCUS;
    }
    s_align = s_TextButton("ybm_win_align", "Align", "Align all objects to grid");
    s_Place(s_align, s_description, GUI_PLACE_BELOW_LEFTFLUSH);
    s_clear = s_TextButton("ybm_win_clear", "Clear", "Clear everything from scene");
    s_Place(s_clear, s_align, GUI_PLACE_RIGHT_TOPFLUSH);
    s_raise = s_TextButton("ybm_win_raise", "Raise", "Raise objects to ground level");
    s_Place(s_raise, s_clear, GUI_PLACE_RIGHT_TOPFLUSH);
    s_save = s_TextButton("ybm_win_save", "Save", "Save what you've built to Object Gallery");
    s_Place(s_save, s_description, GUI_PLACE_BELOW_RIGHTFLUSH);
    s_publish = s_TextButton("ybm_win_publish", "Publish", "Make visible to all in Yaro");
    s_Place(s_publish, s_save, GUI_PLACE_BELOW_RIGHTFLUSH);
    // The label and the meter are narrowed by the width of the Publish button, which sits at the
    // right edge beside them.
    int publishWidth = s_publish ? s_publish->width : 60;
    ycGUIWidget_t *resLabel =
        ycStaticTextCreate(s_window, "ybm_win_reslabel", "Remaining Resources:", 220 - publishWidth, 0);
    s_Place(resLabel, s_align, GUI_PLACE_BELOW_LEFTFLUSH);
    // The range of 1000 is the scale that s_ShowResources, s_InfoListener and s_ObjectListener
    // count in; these have to be changed together.
    s_meter = ycBudgetCreate(s_window, "ybm_win_meter", 1000, 220 - publishWidth);
    s_Place(s_meter, resLabel, GUI_PLACE_BELOW_LEFTFLUSH);
}

// Adds one gallery item per preview picture that has a matching file. A preview "bdsign.gif" in
// galleries\objects\01\previews looks for galleries\objects\01\bdsign.Y3C; without a match it is
// left out. The item shows the preview and stands for the matching file.
void s_FillFolder(Gallery *g, const std::string &folder, const char *extension)
{
    std::vector<std::pair<std::string, ycGUIImage_t *>> items;
    yfFMSearch_t search;
    yfFindData_t e;
    std::string pattern = folder + "\\previews\\*";
    for (int r = yfFMFindFirst(&search, pattern.c_str(), &e); r == 0; r = yfFMFindNext(&search, &e)) {
        if (e.isDirectory)
            continue;
        const char *slash = strrchr(e.name, '\\');
        std::string file = slash ? slash + 1 : e.name;
        ycGUIImage_t *image = ycGUIImageCreate((folder + "\\previews\\" + file).c_str());
        // The name without its last extension. A name without a dot gives npos here, and the whole
        // name is kept.
        std::string base = file.substr(0, file.rfind('.'));
        yfFMSearch_t s2;
        yfFindData_t f;
        std::string want = folder + "\\" + base + extension;
        // Run each search to its end: that is what releases it.
        std::string found;
        for (int q = yfFMFindFirst(&s2, want.c_str(), &f); q == 0; q = yfFMFindNext(&s2, &f)) {
            const char *fs = strrchr(f.name, '\\');
            if (found.empty())
                found = fs ? fs + 1 : f.name;
        }
        if (!found.empty())
            items.push_back({folder + "\\" + found, image});
    }
    // Sorted by path without regard to case before adding, so the gallery order doesn't depend on
    // the order in which the search returns the files.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return s_NoCase(a.first, b.first); });
    for (auto &it : items)
        s_AddItem(g, nullptr, it.second, it.first);
}

} // namespace

// ---- gallery filling ----

void s_FillGallery(ycGUIWidget_t *list, int folderCount, const char *kind, const char *extension)
{
    // Fills one gallery from its numbered stock folders, then adds the user's own items: saved
    // groups for "objects", imported images for "logos".
    Gallery *g = s_GalleryOf(list);
    if (!g)
        return;
    // A folder count of 0 means eight folders, 01 to 08.
    int count = folderCount == 0 ? 8 : folderCount;
    for (int n = 1; n <= count; n++) {
        char folder[64];
        snprintf(folder, sizeof folder, "galleries\\%s\\%02d", kind, n);
        s_FillFolder(g, folder, extension);
    }
    if (!strcmp(kind, "objects")) {
        yfSearch_t search;
        yfFindData_t e;
        std::string base = std::string(ybmProgramFolder()) + "Updates\\galleries\\";
        std::vector<std::string> groups;
        // Folders under Updates\galleries count as groups only when ybmGroupExists agrees. The
        // bare name is stored as the path, and that is how s_ObjectListener recognises a group.
        for (int r = yfFileIOFindFirst((base + "*").c_str(), &search, &e); r == 0; r = yfFileIOFindNext(search, &e))
            if (e.isDirectory && strcmp(e.name, ".") && strcmp(e.name, "..") && ybmGroupExists(e.name))
                groups.push_back(e.name);
        if (search)
            yfFileIOFindClose(search);
        std::sort(groups.begin(), groups.end(), s_NoCase);
        for (const std::string &d : groups)
            s_AddItem(g, d.c_str(), nullptr, d);
    }
    if (!strcmp(kind, "logos")) {
        // The removed numbers must be loaded before the search below, which filters by them.
        s_LoadDeletedImages();
        yfSearch_t search;
        yfFindData_t e;
        std::string pattern = std::string(ybmProgramFolder()) + "Updates\\" YBM_CUSTOM_PREFIX "logo*";
        std::vector<std::string> files;
        for (int r = yfFileIOFindFirst(pattern.c_str(), &search, &e); r == 0; r = yfFileIOFindNext(search, &e)) {
            unsigned n = 0;
            char rest = 0;
            // The length is tested first because the next check reads character 7. "logo0012"
            // passes and gives 12, and a name with something after the digits passes as well.
            if (e.isDirectory || strlen(e.name) < 8 || sscanf(e.name, "logo%4u%c", &n, &rest) < 1)
                continue;
            // %u would also accept a blank or a sign before the number, and fewer than four
            // digits. Testing the first and the last digit position refuses names like "logo 012"
            // and "logo12ab".
            if (!isdigit((unsigned char)e.name[4]) || !isdigit((unsigned char)e.name[7]))
                continue;
            std::vector<uint32_t> &removed = ybmRemovedImages();
            if (std::find(removed.begin(), removed.end(), n) == removed.end())
                files.push_back(e.name);
        }
        if (search)
            yfFileIOFindClose(search);
        // The numbers are padded with zeros, so plain text order is also number order: logo0002
        // comes before logo0010.
        std::sort(files.begin(), files.end());
        for (const std::string &f : files) {
            std::string path = YBM_CUSTOM_PREFIX + f;
            // The "*" label marks an imported image, as it does for a new one in ybmWindowImport.
            s_AddItem(g, "*", ycGUIImageCreate(path.c_str()), path);
        }
    }
}

void ybmLogoRowCB(int32_t serial, int32_t, int32_t logoNo, const char *extension, int32_t, int32_t rows)
{
    // A row for an earlier request, from before the window was closed or opened again, has another
    // serial and is dropped.
    if (serial != s_logoSerial)
        return;
    // A total of 0 means an empty list: no further row is coming, so the callback is released
    // here.
    if (rows == 0) {
        ylwUnregisterRespCB(YLW_MSG_LOGO_ROW, serial);
        s_logoSerial = 0;
        return;
    }
    // Rows are counted before their contents are checked, so a refused row still counts towards
    // the end. With a total of 3, the third call releases the callback and then goes on to add its
    // own row.
    if (++s_logoRows >= rows) {
        ylwUnregisterRespCB(YLW_MSG_LOGO_ROW, serial);
        s_logoSerial = 0;
    }
    char ext[9] = {};
    // At most eight characters are taken, which with the final zero fill the nine bytes. A null
    // extension becomes "".
    snprintf(ext, sizeof ext, "%.8s", extension ? extension : "");
    for (const char *c = ext; *c; c++)
        if (!isalnum((unsigned char)*c) && *c != '.')
            return;   // only a plain extension names a file
    char path[64];
    // Logo 12 with extension "gif" becomes "logos\12.gif". The check above keeps backslashes out
    // of the name, so the path stays inside the logos folder. If no image can be created, no item
    // is added.
    snprintf(path, sizeof path, "logos\\%d.%s", logoNo, ext);
    if (ycGUIImage_t *image = ycGUIImageCreate(path))
        s_AddItem(&s_images, nullptr, image, path);
}

// ---- the window ----

void s_CreateBuildWindow(int folderCount, const char *siteName, uint32_t)
{
    // The widgets are created at the first opening; later ones empty and refill the same window.
    if (!s_window)
        s_Create();
    if (!s_window)
        return;
    for (Gallery *g : {&s_objects, &s_textures, &s_images})
        s_Empty(g);
    ycGUIWidgetShow(s_textures.list, 0);
    ycGUIWidgetShow(s_images.list, 0);
    ycGUIWidgetShow(s_custom, 0);
    ycEditTextSetText(s_link, "");
    ycEditTextSetText(s_description, "");
    // The window starts as for an empty site: a full meter, and the five buttons that need objects
    // disabled. s_ShowResources enables them once some use is reported.
    ycBudgetSetValue(s_meter, 1000);
    for (ycGUIWidget_t *w : {s_align, s_clear, s_raise, s_save, s_publish})
        ycGUIWidgetEnable(w, 0);
    std::string title = siteName && *siteName ? std::string("Build Manager for ") + siteName : "Build Manager";
    ycDialogSetTitle(s_window, title.c_str());
    // Set at each opening, since the window is reused and the next site may be of the other mode.
    ycButtonSetLabel(s_publish, ybmMode.leased ? "Publish" : "Place");
    ycGUIWidgetSetTooltip(s_publish, ybmMode.leased ? "Make visible to all in Yaro"
                                                    : "Make visible to all who use this machine");
    for (ycGUIWidget_t *b : s_moveRow)
        ycGUIWidgetShow(b, 0);
    for (ycGUIWidget_t *b : s_turnRow)
        ycGUIWidgetShow(b, 0);
    // Run before the galleries are filled, so s_elementSelected is already 0 and nothing can be
    // applied while items are added.
    s_SetSelectionState(0);
    s_FillGallery(s_objects.list, folderCount, "objects", ".Y3C");
    s_FillGallery(s_textures.list, folderCount, "textures", ".*");
    s_FillGallery(s_images.list, folderCount, "logos", ".*");
    // The member's published logos join the image gallery as the server lists them.
    if (s_logoSerial > 0)
        ylwUnregisterRespCB(YLW_MSG_LOGO_ROW, s_logoSerial);
    s_logoRows = 0;
    // The count is reset and the serial stored before the request goes out, because the callback
    // compares against both. If the request fails the registration is undone at once, since no
    // rows will come to end it.
    s_logoSerial = ylwRegisterRespCB(YLW_MSG_LOGO_ROW, ybmLogoRowCB);
    if (s_logoSerial > 0) {
        if (ylwRequestLogoList(s_logoSerial) != 0) {
            ylwUnregisterRespCB(YLW_MSG_LOGO_ROW, s_logoSerial);
            s_logoSerial = 0;
        }
    }
    ycGUIWidgetShow(s_window, 1);
    int x = 0, y = 0, w = 0, h = 0;
    // Puts the window in the bottom right corner of the view. With a view of 640 by 480 at 0, 0
    // and a window of 240 by 400 it goes to 400, 80. The information dialog takes the top left.
    if (ycInterfaceGetViewRect(&x, &y, &w, &h) == 0)
        ycGUIWidgetMoveTo(s_window, x + w - s_window->width, y + h - s_window->height, 1);
    s_ShowInfo();
}

void ybmWindowClose(void)
{
    // Rows that arrive after closing would otherwise still be added to the gallery. The dialogs
    // are only hidden here, so the window can be opened again without being rebuilt.
    if (s_logoSerial > 0)
        ylwUnregisterRespCB(YLW_MSG_LOGO_ROW, s_logoSerial);
    s_logoSerial = 0;
    for (ycGUIWidget_t *w : {s_window, s_info, s_dialog})
        if (w)
            ycGUIWidgetShow(w, 0);
}

// Brings the controls in line with whether an object is selected. It changes the widgets and
// s_elementSelected but not the selection in ybmState, so callers change that first;
// ybmSelectedKind below depends on it.
void s_SetSelectionState(int on)
{
    s_elementSelected = on ? 1 : 0;
    // Both galleries are hidden first, and then at most the one for the selected kind is shown, so
    // they never show together after this call.
    ycGUIWidgetShow(s_textures.list, 0);
    ycGUIWidgetShow(s_images.list, 0);
    ycGUIWidgetShow(s_custom, 0);
    ycGUIWidgetEnable(s_import, 0);
    if (!on) {
        // Without a selection the Move and Rotate modes are switched off and their rows hidden.
        // With one they are left alone, so a mode chosen by the user survives picking another
        // object.
        ycRadioButtonSetState(s_move, 0);
        ycRadioButtonSetState(s_rotate, 0);
        for (ycGUIWidget_t *w : {s_move, s_rotate, s_remove})
            ycGUIWidgetEnable(w, 0);
        for (ycGUIWidget_t *b : s_moveRow)
            ycGUIWidgetShow(b, 0);
        for (ycGUIWidget_t *b : s_turnRow)
            ycGUIWidgetShow(b, 0);
        return;
    }
    for (ycGUIWidget_t *w : {s_move, s_rotate, s_remove})
        ycGUIWidgetEnable(w, 1);
    // Kind 1 shows the textures and kind 2 the images, which also allows importing. For the other
    // results, 0 and 128, no gallery is shown and Import stays disabled.
    int kind = ybmSelectedKind();
    if (kind == 1) {
        ycGUIWidgetShow(s_textures.list, 1);
    } else if (kind == 2) {
        ycGUIWidgetShow(s_images.list, 1);
        ycGUIWidgetEnable(s_import, 1);
        ycGUIWidgetShow(s_custom, s_IsCustom(s_SelectedPath(&s_images)));
    }
}

void s_ShowResources(float r)
{
    if (!s_installed)
        return;
    // ybmUpdateResources reports 2.0 when the allowance is exceeded. The user then gets a message,
    // and the meter and the buttons keep their last state. The margin up to 1.01 lets a use of
    // exactly the whole allowance pass.
    if (r > 1.01f) {
        s_Ask(D_MESSAGE,
              "You are low on remaining resources.  You may be unable to perform certain actions until you remove "
              "some objects or custom images.",
              "OK");
        return;
    }
    // r is use divided by allowance: 0.25 gives n = 250 and a meter of 750. The limits keep the
    // difference between 0 and 1000, so the cast to 16 bits can't wrap.
    int n = (int)(r * 1000);
    if (n > 1000)
        n = 1000;
    if (n < 0)
        n = 0;
    ycBudgetSetValue(s_meter, (uint16_t)(1000 - n));
    // These actions need something on the site, so a use that rounds down to 0 disables them.
    for (ycGUIWidget_t *w : {s_align, s_clear, s_raise, s_save, s_publish})
        ycGUIWidgetEnable(w, n > 0);
}

uint32_t s_ViewClickCB(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_MOUSE || !payload)
        return 0;
    const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
    // Acts when button 1 is released, not when it is pressed.
    if (m->button != 1 || m->down)
        return 0;
    if (ycInputKeyDown(42) || ycInputKeyDown(54))
        return 0;
    // A pick that fails, or that leaves nothing selected (-2), keeps the controls as they are.
    if (ybmPick(m->x, m->y) != 0 || ybmState.selChild == -2)
        return 0;
    // This comes before the lists are synchronised because it decides which gallery is shown, and
    // the test below relies on that. s_SelectPath then moves both lists to the picked object
    // without applying anything.
    s_SetSelectionState(1);
    s_SelectPath(&s_objects, ybmSelectedObjectName());
    Gallery *g = ycGUIWidgetIsShown(s_textures.list) ? &s_textures : &s_images;
    s_SelectPath(g, ybmSelectedImage());
    return 0;
}

void s_ShowPublishFailed(void)
{
    s_Message(YBM_PUBLISH_FAILED_TEXT);
}

int ybmWindowImport(const char *file)
{
    // The folder is created first, since on the first import it may not exist yet.
    std::string folder = std::string(ybmProgramFolder()) + "Updates\\" YBM_CUSTOM_PREFIX;
    yfPathCreate(folder.c_str());
    int n = 0;
    // Takes the lowest free number: with logo0001 and logo0003 present the new file is logo0002.
    // The loop ends as soon as n is set.
    for (int k = 1; k <= 9999 && !n; k++) {
        char name[16];
        snprintf(name, sizeof name, "logo%04d", k);
        if (!yfFileExists((folder + name).c_str()))
            n = k;
    }
    // The gallery lists four-digit names only: with none free the import is refused.
    if (!n) {
        s_Message(S_TEXT_IMAGE);
        return 1;
    }
    char name[16];
    snprintf(name, sizeof name, "logo%04d", n);
    if (ycUtilityCopyImage((folder + name).c_str(), file, 1) != 0) {
        s_Message(S_TEXT_IMAGE);
        return 1;
    }
    // The gallery works with the path relative to Updates, while the copy above needed the full
    // one.
    std::string path = std::string(YBM_CUSTOM_PREFIX) + name;
    ycGUIImage_t *image = ycGUIImageCreate(path.c_str());
    if (!image) {
        s_Message(S_TEXT_IMAGE);
        return 1;
    }
    s_AddItem(&s_images, "*", image, path);
    // The new item is the last, so the count is its index. It is selected without s_programmatic
    // on purpose: s_ImageListener treats it as the user's choice and applies the image to the
    // selected object.
    ycListboxSelect(s_images.list, ycListboxGetCount(s_images.list), 1);
    return 0;
}

const char *ybmWindowItemPath(ycGUIWidget_t *list, int index)
{
    // A widget that isn't a gallery gives a null gallery, which s_Path answers with "".
    return s_Path(s_GalleryOf(list), index);
}

const char *ybmWindowDialogText(void)
{
    // Gives "" once the dialog is hidden, although s_dialogText still holds the last question.
    return s_dialog && ycGUIWidgetIsShown(s_dialog) ? s_dialogText.c_str() : "";
}

void ybmWindowInstall(void)
{
    s_installed = 1;
}

int ybmWindowInstalled(void)
{
    return s_installed;
}

void ybmWindowMessage(const char *text)
{
    if (s_installed)
        s_Message(text);
}

void ybmWindowDestroy(void)
{
    // Closing comes first because it still needs the widget pointers to hide them, and it releases
    // the logo callback.
    ybmWindowClose();
    s_installed = 0;
    // The GUI frees the widgets when it goes: none is kept.
    s_window = s_info = s_dialog = s_field = s_popup = nullptr;
    s_move = s_rotate = s_remove = s_custom = s_import = s_frame = nullptr;
    s_link = s_description = s_viewUrl = s_align = s_clear = s_raise = s_save = s_publish = s_meter = nullptr;
    // Taken by reference so that the array entries themselves are cleared, not copies of them.
    for (ycGUIWidget_t *&b : s_moveRow)
        b = nullptr;
    for (ycGUIWidget_t *&b : s_turnRow)
        b = nullptr;
    for (Gallery *g : {&s_objects, &s_textures, &s_images}) {
        // The list and its paths go together. With s_window null as well, the next opening builds
        // the whole window again.
        g->list = nullptr;
        g->paths.clear();
    }
}
