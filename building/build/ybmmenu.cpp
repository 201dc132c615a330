// Build menu (see ybmmenu.h).
#include "building/build/ybmmenu.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmsite.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycguiplace.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "runtime/ylog.h"

// Lets the user pick a leased property or a saved location and hands the choice to
// ybmBuildManagerInit. For properties, ycBuildMenuAction sends the request, ycBuildPropertiesReply
// gathers the answer row by row, s_ShowResult opens the dialog, and its OK button goes through
// ycBuildAtProperty into build mode. A pending property uses the same request and reply but shows
// no list, since its row merely supplies the allowance. ybmMenu carries the choice and the row
// count between these separate events. Saved locations are read anew at each opening and can be
// deleted after a confirming message.
ybmMenuState_t ybmMenu = {"", 0, 1, YBM_DEFAULT_ALLOWANCE, 0, 0, 0};

// A dialog with its text and list; the entries belong to the list while it shows them.
struct MenuDialog {
    ycGUIWidget_t *dialog = nullptr;
    ycGUIWidget_t *list = nullptr;
    // List item n shows entries[n - 1], so a row must be added to or removed from both together.
    std::vector<ybmProperty_t> entries;
};
static MenuDialog s_props, s_saved;
static ycGUIWidget_t *s_message;
// The location that a confirming message asks about; empty when there is nothing to delete.
static std::string s_deleteName;

// ---- dialogs ----

static void s_Empty(MenuDialog *d)
{
    // Both sides are cleared together, or a list index would pick the wrong entry.
    d->entries.clear();
    if (d->list)
        ycListboxClear(d->list);
}

// The shared layout: a left-aligned text 260 wide at the top, the list below it.
static MenuDialog *s_Make(MenuDialog *d, const char *name, ycGUICallback_t listener, ycGUICallback_t listListener)
{
    // The dialog is built once and reused. Buttons are left to the callers because their labels
    // differ between the two dialogs.
    if (d->dialog)
        return d;
    d->dialog = ycDialogCreate(nullptr, name, nullptr, 1, listener);
    if (!d->dialog)
        return nullptr;
    std::string textName = std::string(name) + "_text", listName = std::string(name) + "_list";
    ycGUIWidget_t *text = ycStaticTextCreate(d->dialog, textName.c_str(), "Please select the location to edit:", 260, 0);
    ycStaticTextSetAlignX(text, GUI_ALIGN_LEFT);
    ycGUIPlaceAlign(text, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    d->list = ycListboxCreate(d->dialog, listName.c_str(), GUI_LISTBOX_RADIO, 260, 6, listListener);
    ycGUIPlace(d->list, text, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
    ycGUIPlaceUpdate(text);
    ycGUIPlaceUpdate(d->list);
    return d;
}

static uint32_t s_MessageListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload);

// A message of the menu: a 260 x 90 container with a left-aligned text, OK (and Back when asked).
static void s_ShowMessage(const char *text, int withBack)
{
    // One message exists at a time: a new one replaces the old.
    if (s_message)
        ycGUIWidgetDestroy(s_message);
    s_message = ycDialogCreate(nullptr, "ybm_message", nullptr, 1, s_MessageListener);
    if (!s_message)
        return;
    ycGUIWidget_t *box = ycContainerCreate(s_message, "ybm_message_box");
    ycGUIWidgetSetSize(box, 260, 90);
    ycGUIPlaceAlign(box, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIWidget_t *t = ycStaticTextCreate(box, "ybm_message_text", text, 260, 0);
    ycStaticTextSetAlignX(t, GUI_ALIGN_LEFT);
    ycGUIPlaceAlign(t, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycDialogAddOK(s_message, "OK");
    if (withBack)
        ycDialogAddCancel(s_message, "Back");
    ycGUIPlaceUpdate(box);
    ycGUIPlaceUpdate(t);
    ycGUIWidgetShow(s_message, 1);
}

static uint32_t s_MessageListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    // The name is taken and cleared before the button is looked at, so Back also drops the request
    // and a later OK cannot repeat it.
    std::string name = s_deleteName;
    s_deleteName.clear();
    if (id != GUI_DIALOG_OK || name.empty())
        return 0;
    int rc = ybmDeleteLocation(name.c_str());
    if (rc != 0 || !s_saved.list)
        return 0;
    for (size_t i = 0; i < s_saved.entries.size(); i++)
        if (name == s_saved.entries[i].name) {
            // Entry i is list item i + 1: erasing entries[0] removes item 1. The loop must stop
            // here, as the later entries have moved down.
            s_saved.entries.erase(s_saved.entries.begin() + (long)i);
            ycListboxRemove(s_saved.list, (int)i + 1);
            break;
        }
    // The chosen row is gone, so Edit and Delete stay off until s_ListListener sees another
    // selection.
    ycDialogEnableButton(s_saved.dialog, GUI_DIALOG_OK, 0);
    ycDialogEnableButton(s_saved.dialog, 1, 0);
    return 0;
}

static int s_Selected(MenuDialog *d)
{
    // Gives the 1-based list index, or 0 for no list, no selection or an index beyond the entries.
    // With three entries, 3 passes and 4 gives 0.
    int i = d->list ? ycListboxGetSelected(d->list, 0) : 0;
    return i >= 1 && (size_t)i <= d->entries.size() ? i : 0;
}

// ---- the property dialog ----

static uint32_t s_PropsListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    if (id != GUI_DIALOG_OK) {
        // Any button but OK abandons the choice; the rows are asked for again at the next opening.
        s_Empty(&s_props);
        return 0;
    }
    int i = s_Selected(&s_props);
    if (!i)
        return 0;
    ybmProperty_t p = s_props.entries[(size_t)i - 1];
    // A published or reviewed property cannot be built on, even if its disabled row was somehow
    // selected: the dialog is shown again with Build off.
    if (p.flags & (YBM_FLAG_PUBLISHED | YBM_FLAG_REVIEW)) {
        ycDialogEnableButton(s_props.dialog, GUI_DIALOG_OK, 0);
        ycGUIWidgetShow(s_props.dialog, 1);
        return 0;
    }
    // ycBuildAtProperty takes just the extent as an argument and reads name, code and allowance
    // from ybmMenu, so these must be filled first.
    snprintf(ybmMenu.name, sizeof ybmMenu.name, "%s", p.name);
    ybmMenu.code = p.code;
    ybmMenu.extent = p.extent;
    ybmMenu.allowance = p.allowance;
    ycBuildAtProperty(p.extent);
    s_Empty(&s_props);
    return 0;
}

static uint32_t s_ListListener(ycGUIWidget_t *list, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // Both lists share this listener, so the sending widget tells which dialog is meant.
    MenuDialog *d = list == s_props.list ? &s_props : &s_saved;
    // A double click goes through the OK button and so takes the same path as a press of it.
    if (e->doubleClick) {
        ycDialogClickButton(d->dialog, GUI_DIALOG_OK);
        return 0;
    }
    int on = s_Selected(d) != 0;
    ycDialogEnableButton(d->dialog, GUI_DIALOG_OK, on);
    // Button 1 is Delete, which the saved-locations dialog alone has.
    if (d == &s_saved)
        ycDialogEnableButton(d->dialog, 1, on);
    return 0;
}

static void s_PrepareProps(void)
{
    if (!s_Make(&s_props, "ybm_properties", s_PropsListener, s_ListListener))
        return;
    // The dialog outlives its use, so the buttons are added on the first call and not doubled on
    // later ones.
    if (!ycDialogGetButton(s_props.dialog, GUI_DIALOG_OK)) {
        ycDialogAddOK(s_props.dialog, "Build");
        ycDialogAddCancel(s_props.dialog, "Back");
    }
    s_Empty(&s_props);
    ycDialogEnableButton(s_props.dialog, GUI_DIALOG_OK, 0);
}

static void s_AddRow(const ylwMsgProperty_t *row)
{
    ybmProperty_t p = {};
    // The precision bounds the read to the field's size, so a name without a terminator is not
    // read past its end.
    snprintf(p.name, sizeof p.name, "%.*s", (int)sizeof row->name, row->name);
    p.code = row->location;
    p.flags = row->flags;
    p.extent = row->extent;
    p.allowance = row->allowance;
    std::string text = p.name;
    // Review is tested first: a row with both flags (0x30) reads "(under review)".
    if (p.flags & YBM_FLAG_REVIEW)
        text += " (under review)";
    else if (p.flags & YBM_FLAG_PUBLISHED)
        text += " (published)";
    if (!s_props.list)
        return;
    // The entry is stored only once the list has accepted the row, which keeps the positions of
    // both in step.
    int index = ycListboxAdd(s_props.list, text.c_str());
    if (!index)
        return;
    s_props.entries.push_back(p);
    if (p.flags & (YBM_FLAG_PUBLISHED | YBM_FLAG_REVIEW))
        ycListboxEnableItem(s_props.list, index, 0);
}

static void s_ShowResult(void)
{
    if (s_props.entries.empty()) {
        s_ShowMessage("You have not leased any properties under this membership.", 0);
        return;
    }
    ycGUIPlaceUpdate(s_props.list);
    ycGUIWidgetShow(s_props.dialog, 1);
}

// ---- the saved-locations dialog ----

static uint32_t s_SavedListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    int i = s_Selected(&s_saved);
    if (id == GUI_DIALOG_OK && i) {
        // A copy, because s_Empty clears the entries while the name is still of use.
        ybmProperty_t p = s_saved.entries[(size_t)i - 1];
        // Code 0 together with a name is what makes ybmBuildManagerInit load a saved location.
        if (ybmBuildManagerInit(p.extent, p.name, 0, (int32_t)p.allowance) == 0) {
            s_Empty(&s_saved);
            return 0;
        }
        // After a failed load the dialog comes back with its rows intact, so another location can
        // be tried.
        ycGUIWidgetShow(s_saved.dialog, 1);
        char text[160];
        snprintf(text, sizeof text, "Sorry, the location named\n%s\ncould not be loaded.", p.name);
        s_ShowMessage(text, 0);
        return 0;
    }
    if (id == 1 && i) {
        // The dialog stays up behind the question, as its list is updated when the deletion
        // succeeds.
        ycGUIWidgetShow(s_saved.dialog, 1);
        s_deleteName = s_saved.entries[(size_t)i - 1].name;
        char text[160];
        snprintf(text, sizeof text, "Do you wish to remove the location named\n%s\nfrom this machine?",
                 s_deleteName.c_str());
        // s_MessageListener clears s_deleteName on each dialog event it receives. The copy is put
        // back after s_ShowMessage, which may destroy an earlier message, so the name survives
        // whatever that sets off.
        std::string keep = s_deleteName;
        s_ShowMessage(text, 1);
        s_deleteName = keep;
        return 0;
    }
    s_Empty(&s_saved);
    return 0;
}

static void s_ShowSaved(void)
{
    if (!s_Make(&s_saved, "ybm_locations", s_SavedListener, s_ListListener))
        return;
    if (!ycDialogGetButton(s_saved.dialog, GUI_DIALOG_OK)) {
        ycDialogAddOK(s_saved.dialog, "Edit");
        ycDialogAddCancel(s_saved.dialog, "Back");
        ycDialogAddButton(s_saved.dialog, "Delete");
    }
    s_Empty(&s_saved);
    for (const std::string &d : ybmSavedLocations()) {
        ybmProperty_t p = {};
        // The name fits whole: ybmSavedLocations skips folder names over 31 characters and the
        // field holds 32 bytes.
        snprintf(p.name, sizeof p.name, "%s", d.c_str());
        p.extent = 1;
        p.allowance = YBM_DEFAULT_ALLOWANCE;
        if (ycListboxAdd(s_saved.list, p.name))
            s_saved.entries.push_back(p);
    }
    ycDialogEnableButton(s_saved.dialog, GUI_DIALOG_OK, 0);
    ycDialogEnableButton(s_saved.dialog, 1, 0);
    ycGUIWidgetShow(s_saved.dialog, 1);
}

// ---- operations ----

int ycBuildMenuAction(int action)
{
    switch (action) {
    case 3:
        s_PrepareProps();
        // The reply state is set before the request goes out, since ycBuildPropertiesReply drops
        // rows while awaiting is 0.
        ybmMenu.awaiting = 1;
        ybmMenu.rows = 0;
        return ylwRequestProperties();
    case 4:
        ybmBuildManagerInit(1, nullptr, 0, YBM_DEFAULT_ALLOWANCE);
        return 0;
    case 5:
        s_ShowSaved();
        return 0;
    default:
        return 0;
    }
}

int ycBuildHasSavedLocations(void)
{
    // An empty program folder answers 0 without any search for site files.
    return ybmProgramFolder()[0] && !ybmSavedLocations().empty() ? 1 : 0;
}

void ycBuildSetPendingProperty(const char *name, uint32_t code)
{
    // A null name is stored as empty. Nothing is requested until ycBuildAtProperty is called.
    snprintf(ybmMenu.name, sizeof ybmMenu.name, "%s", name ? name : "");
    ybmMenu.code = code;
    ybmMenu.pending = 1;
}

int ycBuildAtProperty(uint32_t extent)
{
    // A pending property passes here twice: first it sends the request below, then s_BuildPending
    // clears the flag and calls again, and this branch builds.
    if (!ybmMenu.pending) {
        ybmBuildManagerInit(extent, ybmMenu.name, ybmMenu.code, (int32_t)ybmMenu.allowance);
        return 0;
    }
    ybmMenu.extent = extent;
    ybmMenu.awaiting = 1;
    ybmMenu.rows = 0;
    // The list is asked for only to learn the property's allowance; no dialog is prepared.
    ylwRequestProperties();
    return 0;
}

static void s_BuildPending(uint32_t allowance)
{
    // Must be cleared before ycBuildAtProperty is called, or that would send the request again
    // instead of building.
    ybmMenu.pending = 0;
    ybmMenu.allowance = allowance;
    ybmMenu.awaiting = 0;
    ycBuildAtProperty(ybmMenu.extent);
}

void ycBuildPropertiesReply(const ylwMsgProperty_t *row)
{
    // Drops rows nobody waits for. If a pending property is found in row 2 of 5, the other three
    // end here.
    if (!ybmMenu.awaiting)
        return;
    // No row, or a count below 1 when read as signed, means an empty list. A pending property is
    // then built with the default allowance.
    if (!row || (int32_t)row->count < 1) {
        if (ybmMenu.pending) {
            s_BuildPending(YBM_DEFAULT_ALLOWANCE);
        } else {
            ybmMenu.awaiting = 0;
            s_ShowResult();
        }
        return;
    }
    if (row->location != 0) {
        if (!ybmMenu.pending) {
            s_AddRow(row);
        } else if (row->location == ybmMenu.code) {
            s_BuildPending(row->allowance);
            return;
        }
        // Rows are counted even when the list did not take them, so the end of the reply is still
        // recognised.
        ybmMenu.rows++;
    }
    // Each row carries the total. With a count of 3, rows 1 and 2 return here and row 3 goes on to
    // finish. A row with location 0 is not counted and ends the list at once.
    if (ybmMenu.rows != row->count && row->location != 0)
        return;
    if (ybmMenu.pending) {
        // The whole list passed without the pending code, so the default allowance stands in.
        s_BuildPending(YBM_DEFAULT_ALLOWANCE);
    } else {
        ybmMenu.awaiting = 0;
        s_ShowResult();
    }
}

int ylwPropertiesRespProc(int, int32_t, int, void *record, int recordLen)
{
    if (!record || recordLen < (int)sizeof(ylwMsgProperty_t)) {
        // A missing or short record is handled as an empty list, which ends the wait instead of
        // leaving it open.
        ycBuildPropertiesReply(nullptr);
        return 0;
    }
    ylwMsgProperty_t row;
    // The local copy can be terminated without writing into the caller's buffer, and needs no
    // alignment of the record.
    memcpy(&row, record, sizeof row);
    row.name[sizeof row.name - 1] = 0;
    ycBuildPropertiesReply(&row);
    return 0;
}

void ybmMenuShowUnreachable(const char *name)
{
    char text[160];
    if (name && *name)
        snprintf(text, sizeof text, "Sorry, the location named\n%s\ncould not be reached.", name);
    else
        snprintf(text, sizeof text, "Sorry, this location could not be reached.");
    s_ShowMessage(text, 0);
}

const ybmProperty_t *ybmMenuEntry(int index)
{
    // The property dialog is used while it is shown; otherwise the saved locations are, whether
    // shown or not.
    const MenuDialog *d = s_props.dialog && ycGUIWidgetIsShown(s_props.dialog) ? &s_props : &s_saved;
    return index >= 1 && (size_t)index <= d->entries.size() ? &d->entries[(size_t)index - 1] : nullptr;
}

void ybmMenuDestroy(void)
{
    for (MenuDialog *d : {&s_props, &s_saved}) {
        d->entries.clear();
        // With null pointers the next s_Make builds a fresh dialog instead of returning a freed
        // one.
        d->dialog = d->list = nullptr;   // the GUI frees its widgets
    }
    s_message = nullptr;
    s_deleteName.clear();
}
