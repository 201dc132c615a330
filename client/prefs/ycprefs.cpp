// Preferences dialog and its General and Chat/Friends pages (see ycprefs.h).
#include "client/prefs/ycprefs.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/prefs/ycgraphics.h"
#include "client/web/ychome.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmousenav.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/web/ycprecache.h"
#include "client/view/ycterrain.h"
#include "community/chat/ycchatrooms.h"
#include "engine/y3dfont.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycgraphic.h"
#include "gui/ycguiplace.h"
#include "gui/yclabels.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/ylog.h"

namespace {

// Builds the preferences dialog, runs its pages and ties the switches of two of them to the
// subsystems that own the live values. At start-up ycPrefsInit builds the pages, and each switch
// page passes its stored values to the owners through kOwners. Opening a page copies the live
// values into its boxes, where edits stay until the dialog closes; Save then writes the store and
// sets the owners, while Cancel leaves both alone. The list and dialog listeners share s_pages and
// s_current, whose numbers start at 1. ycPrefsShow does nothing until ycPrefsInit has made the
// dialog.
struct Switch {
    // Indexes kOwners directly, so it must be one of the YC_PREF_ values below YC_PREF_SWITCHES.
    int id;
    // pref is both the key in the preference store and the widget name of the check box.
    const char *text, *pref;
    int defaultOn;
};
// In the order of the pages' boxes.
const Switch kGeneral[] = {
    {YC_PREF_ROVER, "View follows terrain", "RoverMode", 1},
    {YC_PREF_FLYING, "Fly to web sites and distant locations", "FlyingMode", 1},
    {YC_PREF_RELOCATE, "Relocate in Yaro during Page View mode", "RLDPVM", 1},
    {YC_PREF_PRECACHE, "Pre-load nearby web sites", "Precache", 1},
    {YC_PREF_ARROW, "Show directional mouse arrow", "DArrowOn", 1},
    {YC_PREF_HUD, "Show heads up display (HUD)", "HUDAlwaysOn", 1},
    {YC_PREF_LABELS, "Show seed site labeling", "LabelsOn", 1},
};
const Switch kChat[] = {
    {YC_PREF_AVATAR_LABELS, "Show avatar labels", "AvatarLabelsOn", 1},
    {YC_PREF_AUTO_ENTER, "Automatically enter area chat", "AutoEnter", 1},
    {YC_PREF_ENTER_MSGS, "Show chatspace enter/exit messages", "ChatEnterMsgs", 0},
};

// Each switch's owner: the terrain view, the movements (warp mode is the opposite of the box),
// precaching, the mouse steering, the HUD, the avatar labels, the interface bar and chat.
struct Owner {
    // Both work in the sense of the check box, 1 for ticked; an owner that keeps the opposite
    // value is inverted in its entry.
    int (*get)(void);
    void (*set)(int on);
};
// Indexed by switch id, so the entries must follow the order of the enum in the header:
// YC_PREF_HUD is 5 and its pair is kOwners[5]. A new switch needs its entry at the same position.
const Owner kOwners[YC_PREF_SWITCHES] = {
    {ycTerrainGetRoverMode, ycTerrainSetRoverMode},
    {[] { return ycGetWarpMode() ? 0 : 1; }, [](int on) { ycSetWarpMode(on ? 0 : 1); }},
    {ycGetRelocateInPageView, ycSetRelocateInPageView},
    {ycGetPrecaching, ycSetPrecaching},
    {ycMouseNavGetArrow, ycMouseNavSetArrow},
    {[] { return ycHUDGetAutoHide() ? 0 : 1; }, [](int on) { ycHUDSetAutoHide(!on); }},
    {ycTerrainGetLabels, ycTerrainSetLabels},
    {ycAvatarLabelsShown, ycAvatarLabelsShow},
    {ycInterfaceGetAutoEnter, ycInterfaceSetAutoEnter},
    {ycChatGetEnterMsgs, ycChatSetEnterMsgs},
};

ycGUIWidget_t *s_dialog, *s_list, *s_title, *s_area;
// Owns the pages, which ycPrefsDestroy deletes. Page n is element n - 1 and also row n of the
// list.
std::vector<ycPrefsPage_t *> s_pages;
// Kept when the dialog closes, so the next ycPrefsShow opens the page last looked at.
int s_current = 1;

// Sized to match kGeneral and kChat, element for element; a box that could not be made leaves a
// null here.
ycGUIWidget_t *s_generalBox[7], *s_chatBox[3];

// Applies every stored switch of the list that is present (TRUE exactly is on).
void s_ReadSwitches(const Switch *list, int count, const int *readIds, int readCount)
{
    // The ids in readIds set the order in which owners are called, whatever the order of the
    // boxes.
    for (int r = 0; r < readCount; r++)
        for (int i = 0; i < count; i++) {
            if (list[i].id != readIds[r])
                continue;
            char buf[32];
            // A missing value leaves the owner's own setting in force, except for
            // YC_PREF_RELOCATE, which is switched on. The comparison is case-sensitive, so a
            // stored "true" counts as off.
            if (ycPrefsGetValue(list[i].pref, buf, sizeof buf))
                kOwners[list[i].id].set(!strcmp(buf, "TRUE"));
            else if (list[i].id == YC_PREF_RELOCATE)
                kOwners[list[i].id].set(1);
        }
}

void s_LoadBoxes(const Switch *list, int count, ycGUIWidget_t **boxes)
{
    // Takes the values from the owners and not from the store, so a setting changed elsewhere
    // during the run shows correctly.
    for (int i = 0; i < count; i++)
        ycCheckboxSetState(boxes[i], ycPrefsSwitchGet(list[i].id) ? 1u : 0u);
}

void s_SaveBoxes(const Switch *list, int count, ycGUIWidget_t **boxes)
{
    for (int i = 0; i < count; i++) {
        int on = ycCheckboxGetState(boxes[i]) != 0;
        if (list[i].id != YC_PREF_HUD)   // the HUD stores its own preference
            ycPrefsSetValue(list[i].pref, on ? "TRUE" : "FALSE");
        // Set even when the box was not changed, so an owner's setter must bear being given the
        // value it already has.
        kOwners[list[i].id].set(on);
    }
}

// The caller owns the returned font and releases it once the text widget has been given it. Null
// on failure, in which case callers leave the widget's font as it is.
Y3DFONT *s_TitleFont(int size)
{
    Y3DFONT *font = ygFontCreate("Arial Black", (uint32_t)size, YG_FONT_ANTIALIAS);
    if (!font)
        ylLogWrite(YL_ERROR, "ycPrefsInit: cannot create title font");
    return font;
}

} // namespace

void ycPrefsPut(ycGUIWidget_t *page, ycGUIWidget_t *w, int x, int y)
{
    // Lets callers pass on the result of a failed create unchecked, as ycPrefsLines does.
    if (!page || !w)
        return;
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceOffset(w, x, y, 0);
    ycGUIPlaceUpdate(w);
}

int ycPrefsHeading(ycGUIWidget_t *parent, const char *text, int width, int y)
{
    ycGUIWidget_t *h = ycStaticTextCreate(parent, nullptr, text, width, 0);
    // With no heading the y comes back unchanged, so what follows moves up into its place.
    if (!h)
        return y;
    Y3DFONT *font = s_TitleFont(8);
    if (font) {
        ycStaticTextSetFont(h, font);
        ygFontRelease(font);
    }
    ycPrefsPut(parent, h, 0, y);
    // Measured after the font is set, so the height is that of the text in the title font.
    return y + ycGUIWidgetGetHeight(h);
}

// The check boxes one under the other, 10 apart, indented as a group below their heading; the
// bottom of the last.
int s_Boxes(ycGUIWidget_t *parent, const Switch *list, int count, ycGUIWidget_t **boxes, int indent, int y)
{
    for (int i = 0; i < count; i++) {
        boxes[i] = ycCheckboxCreate(parent, list[i].pref, list[i].text, 0, 0, 0, 0, 0, 0, nullptr);
        // A failed box takes up no room: y moves on only for boxes that exist.
        if (!boxes[i])
            continue;
        y += 10;
        ycPrefsPut(parent, boxes[i], indent, y);
        y += ycGUIWidgetGetHeight(boxes[i]);
    }
    return y;
}

int ycPrefsLines(ycGUIWidget_t *parent, int y, uint8_t greyAlpha, int white)
{
    // From y = 100 the grey line lands at 110 and the white one at 111, and 112 is returned;
    // without the white line it is 111.
    y += 10;
    ycGUIWidget_t *g = ycGraphicColorCreate(parent, nullptr, YC_PREFS_PAGE_WIDTH, 1, 128, 128, 128, greyAlpha, nullptr);
    ycPrefsPut(parent, g, 0, y);
    y += 1;
    if (white) {
        ycGUIWidget_t *w = ycGraphicColorCreate(parent, nullptr, YC_PREFS_PAGE_WIDTH, 1, 255, 255, 255, 128, nullptr);
        ycPrefsPut(parent, w, 0, y);
        y += 1;
    }
    return y;
}

namespace {

// The two pages of switches: their boxes and the callback that loads and saves them.
struct SwitchPage {
    const Switch *list;
    int count;
    ycGUIWidget_t **boxes;
};
// The position is the template argument P below: 0 for General, 1 for Chat/Friends. The counts
// must agree with the tables and the box arrays.
const SwitchPage kSwitchPages[2] = {{kGeneral, 7, s_generalBox}, {kChat, 3, s_chatBox}};

// A page callback is a plain function pointer, so the page's index is built in as a template
// argument. Cancel needs no work here: edits live only in the boxes, and the next YC_PREFS_LOAD
// overwrites them.
template <int P> void s_SwitchPageCallback(ycPrefsPage_t *, int code)
{
    const SwitchPage &p = kSwitchPages[P];
    if (code == YC_PREFS_LOAD)
        s_LoadBoxes(p.list, p.count, p.boxes);
    else if (code == YC_PREFS_SAVE)
        s_SaveBoxes(p.list, p.count, p.boxes);
}

// Fits the page, sets its callback and applies the stored switches in the order given.
template <int P> int s_FinishSwitchPage(ycGUIWidget_t *c, ycPrefsPageCallback_t *callback, const int *read, int n)
{
    // Comes after the page's controls are made, since the fit has to take them in.
    ycContainerFit(c);
    *callback = s_SwitchPageCallback<P>;
    s_ReadSwitches(kSwitchPages[P].list, kSwitchPages[P].count, read, n);
    return 0;
}

int s_GeneralInit(ycGUIWidget_t *c, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback)
{
    snprintf(page->name, sizeof page->name, "General");
    int y = ycPrefsHeading(c, "Travel", 185, 0);
    // Entries 0 to 3 of kGeneral are the travel switches and 4 to 6 the interface ones; moving an
    // entry across that border puts it under the other heading.
    y = s_Boxes(c, kGeneral, 4, s_generalBox, 30, y);
    y = ycPrefsLines(c, y, 128, 1);
    y = ycPrefsHeading(c, "Interface", 185, y + 10);
    s_Boxes(c, kGeneral + 4, 3, s_generalBox + 4, 30, y);
    // YC_PREF_HUD is left out because the HUD keeps its own preference; this page sets the HUD
    // only on Save.
    const int read[] = {YC_PREF_LABELS, YC_PREF_ARROW, YC_PREF_ROVER, YC_PREF_FLYING, YC_PREF_RELOCATE, YC_PREF_PRECACHE};
    return s_FinishSwitchPage<0>(c, callback, read, 6);
}

int s_ChatInit(ycGUIWidget_t *c, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback)
{
    snprintf(page->name, sizeof page->name, "Chat/Friends");
    // s_Boxes adds 10 before each box, so starting at -10 puts the first one at 0, the top of the
    // page.
    int y = s_Boxes(c, kChat, 3, s_chatBox, 0, -10);
    // Alpha 0 makes the line invisible, yet it is still a control of the full page width, 10 below
    // the last box, when the container is fitted.
    ycPrefsLines(c, y, 0, 0);
    const int read[] = {YC_PREF_AVATAR_LABELS, YC_PREF_AUTO_ENTER, YC_PREF_ENTER_MSGS};
    return s_FinishSwitchPage<1>(c, callback, read, 3);
}

// The user was told this run that the preferences could not be stored.
bool s_told;

// Writes the Save's values. They apply for this run either way; that they could not be stored is
// told the user once a run (a settings folder that stays unwritable would repeat it at every Save)
// and logged every time.
void s_Stored(void)
{
    std::string why;
    if (plStoreCommit(&why) == 0) {
        ylLogWrite(YL_DEBUG, "ycPrefsSave: stored");
        return;
    }
    ylLogWrite(YL_WARNING, "ycPrefsSave: the preferences could not be stored: %s", why.c_str());
    if (s_told)
        return;
    // Set before the message box opens, so a further failure while it is up cannot bring up a
    // second one.
    s_told = true;
    std::string text = "Your preferences could not be saved, so they apply only until Yaro is closed.\n\n" + why;
    plMessageBox(ycPlatformGetMainWindow(), text.c_str(), "Preferences Not Saved", PL_MB_OK | PL_MB_ICONWARNING);
}

void s_Send(ycPrefsPage_t *p, int code)
{
    if (p->callback)
        p->callback(p, code);
}

// The shown page's layout at debug level: the dialog, its page list, title and buttons and every
// control of the page, each as "x,y wxh" in screen pixels.
void s_LogRect(const char *page, const char *what, ycGUIWidget_t *w)
{
    const char *name = ycGUIWidgetGetName(w);
    ylLogWrite(YL_DEBUG, "ycPrefsShow: page \"%s\" %s %u \"%s\" at %d,%d %dx%d", page, what, ycGUIWidgetGetKind(w),
               name ? name : "", ycGUIWidgetGetX(w), ycGUIWidgetGetY(w), ycGUIWidgetGetWidth(w),
               ycGUIWidgetGetHeight(w));
}

void s_LogLayout(ycPrefsPage_t *p)
{
    // Positions are reported only while the dialog is on screen; ycPrefsShow therefore shows the
    // dialog before the page.
    if (!ycGUIWidgetIsShown(s_dialog))
        return;
    s_LogRect(p->name, "list", s_list);
    s_LogRect(p->name, "title", s_title);
    s_LogRect(p->name, "save", ycDialogGetButton(s_dialog, GUI_DIALOG_OK));
    s_LogRect(p->name, "cancel", ycDialogGetButton(s_dialog, GUI_DIALOG_CANCEL));
    // Children are numbered from 1, hence the inclusive bound.
    for (int i = 1; i <= ycGUIWidgetGetChildCount(p->container); i++)
        s_LogRect(p->name, "control", ycGUIWidgetGetChild(p->container, i));
    s_LogRect(p->name, "dialog", s_dialog);   // last: the report is complete
}

void s_PageShow(ycPrefsPage_t *p)
{
    // The load happens once per opening of the dialog. Going to another page and back must not
    // load again, or unsaved edits would be replaced by the live values.
    if (!p->loaded) {
        p->loaded = 1;
        s_Send(p, YC_PREFS_LOAD);
    }
    s_Send(p, YC_PREFS_SHOWN);
    ycGUIWidgetShow(p->container, 1);
    if (s_title)
        ycStaticTextSetText(s_title, p->name);
    s_LogLayout(p);
}

void s_PageHide(ycPrefsPage_t *p)
{
    // A page that is not loaded has not been shown since the dialog was opened, so it has nothing
    // to hide.
    if (!p->loaded)
        return;
    s_Send(p, YC_PREFS_HIDDEN);
    ycGUIWidgetShow(p->container, 0);
}

ycPrefsPage_t *s_Page(int number)
{
    // With four pages, 4 gives s_pages[3], while 0 and 5 give null; callers rely on the null when
    // there are no pages.
    return number >= 1 && number <= (int)s_pages.size() ? s_pages[(size_t)number - 1] : nullptr;
}

uint32_t s_DialogListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    if (id != GUI_DIALOG_OK && id != GUI_DIALOG_CANCEL)
        return 0;
    // Must come before the loop below clears loaded, because s_PageHide ignores an unloaded page.
    // The page thus hears YC_PREFS_HIDDEN before its save or cancel.
    if (ycPrefsPage_t *p = s_Page(s_current))
        s_PageHide(p);
    // Every page's values go to the store in one atomic write, so a crash keeps all of them or none.
    if (id == GUI_DIALOG_OK)
        plStoreBegin();
    // Pages not opened this time are skipped: their controls were not filled, so saving them would
    // overwrite good settings with stale ones. Clearing loaded makes the next opening read the
    // live values afresh.
    for (ycPrefsPage_t *p : s_pages)
        if (p->loaded) {
            p->loaded = 0;
            s_Send(p, id == GUI_DIALOG_OK ? YC_PREFS_SAVE : YC_PREFS_CANCEL);
        }
    if (id == GUI_DIALOG_OK)
        s_Stored();
    return 0;
}

uint32_t s_ListListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload || !s_dialog || !ycGUIWidgetIsShown(s_dialog))
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // Acts only on a row becoming selected, and ignores double clicks, the page already shown and
    // rows without a page.
    if (!e->state || e->doubleClick || e->index == s_current || !s_Page(e->index))
        return 0;
    if (ycPrefsPage_t *p = s_Page(s_current))
        s_PageHide(p);
    s_PageShow(s_Page(e->index));
    s_current = e->index;
    return 0;
}

} // namespace

int ycPrefsSwitchGet(int which)
{
    // Guards the index into kOwners; an unknown id reads as off.
    if (which < 0 || which >= YC_PREF_SWITCHES)
        return 0;
    return kOwners[which].get() != 0;
}

// Returns 0 on every path, even when the dialog or the list could not be made. Without a dialog
// ycPrefsShow does nothing.
int ycPrefsInit(void)
{
    s_dialog = ycDialogCreate(nullptr, "prefs", "Preferences", 1, s_DialogListener);
    if (!s_dialog)
        return 0;
    ycDialogAddOK(s_dialog, "Save");
    ycDialogAddCancel(s_dialog, nullptr);
    // Placements, not moves: the dialog places its content again each time it is shown.
    s_list = ycListboxCreate(s_dialog, "prefs_pages", GUI_LISTBOX_RADIO, YC_PREFS_LIST_WIDTH, 25, s_ListListener);
    s_title = ycStaticTextCreate(s_dialog, "prefs_title", "", YC_PREFS_PAGE_WIDTH, 0);
    if (s_title) {
        if (Y3DFONT *font = s_TitleFont(9)) {
            ycStaticTextSetFont(s_title, font);
            ygFontRelease(font);
        }
        // The title hangs to the right of the list and the page area below the title; if the title
        // is missing, the area takes its place beside the list.
        if (s_list) {
            ycGUIPlace(s_title, s_list, 1, GUI_PLACE_RIGHT_TOPFLUSH, 0);
            ycGUIPlaceOffset(s_title, 10, 0, 0);
            ycGUIPlaceUpdate(s_title);
        }
    }
    s_area = ycContainerCreate(s_dialog, "prefs_area");
    if (s_area) {
        ycGUIWidgetSetSize(s_area, YC_PREFS_PAGE_WIDTH, YC_PREFS_PAGE_HEIGHT);
        if (s_title) {
            ycGUIPlace(s_area, s_title, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
            ycGUIPlaceOffset(s_area, 0, 5, 0);
        } else if (s_list) {
            ycGUIPlace(s_area, s_list, 1, GUI_PLACE_RIGHT_TOPFLUSH, 0);
            ycGUIPlaceOffset(s_area, 10, 0, 0);
        }
        ycGUIPlaceUpdate(s_area);
    }
    if (!s_list) {
        ylLogWrite(YL_ERROR, "ycPrefsInit: vector error");
        return 0;
    }
    // This order gives the rows of the list and also the order in which the pages apply their
    // stored settings.
    const ycPrefsPageInit_t table[] = {s_GeneralInit, ycGraphicsPageInit, ycHomePageInit, s_ChatInit};
    for (ycPrefsPageInit_t init : table) {
        if (!init)
            continue;
        // The parentheses zero the page, so loaded starts at 0 and a page that sets no callback
        // has a null one, which s_Send skips.
        ycPrefsPage_t *p = new (std::nothrow) ycPrefsPage_t();
        if (!p) {
            ylLogWrite(YL_ERROR, "ycPrefsInit: mem error");
            continue;
        }
        p->container = ycContainerCreate(s_area ? s_area : s_dialog, nullptr);
        if (!p->container) {
            ylLogWrite(YL_ERROR, "ycPrefsInit: container error");
            delete p;
            continue;
        }
        ycGUIWidgetMoveTo(p->container, ycGUIWidgetGetX(s_area), ycGUIWidgetGetY(s_area), 0);
        ycGUIWidgetShow(p->container, 0);
        // A page that refuses is dropped without YC_PREFS_REMOVE, so its init must free whatever
        // it allocated itself before returning nonzero.
        if (init(p->container, p, &p->callback) != 0) {
            ycGUIWidgetDestroy(p->container);
            delete p;
            continue;
        }
        ycGUIWidgetMoveTo(p->container, ycGUIWidgetGetX(s_area), ycGUIWidgetGetY(s_area), 1);
        // Page and row are added together and only on success, which keeps their numbers equal: if
        // Graphics drops out, Home is page 2 and row 2.
        s_pages.push_back(p);
        ycListboxAdd(s_list, p->name);
    }
    ycListboxSelect(s_list, s_current, 1);
    return 0;
}

void ycPrefsShow(void)
{
    if (!s_dialog)
        return;
    ycGUIWidgetShow(s_dialog, 1);
    if (ycPrefsPage_t *p = s_Page(s_current))
        s_PageShow(p);
}

void ycPrefsDestroy(void)
{
    for (ycPrefsPage_t *p : s_pages) {
        // Sent while the dialog and the page's controls still exist, so the callback may use them.
        s_Send(p, YC_PREFS_REMOVE);
        delete p;
    }
    s_pages.clear();
    if (s_dialog)
        ycGUIWidgetDestroy(s_dialog);
    s_dialog = s_list = s_title = s_area = nullptr;
    // A later ycPrefsInit starts with the warning armed again; s_current is not reset, so that
    // init selects the same row.
    s_told = false;
}

ycGUIWidget_t *ycPrefsDialog(void)
{
    return s_dialog;
}

ycGUIWidget_t *ycPrefsPageList(void)
{
    return s_list;
}

int ycPrefsCurrentPage(void)
{
    return s_current;
}
