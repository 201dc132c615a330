// URL history (see ycurlhist.h).
#include "client/web/ycurlhist.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/shell/ycfilewrite.h"
#include "client/web/ycgosite.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "community/friends/yfmsg.h"
#include "gui/ycdialog.h"
#include "gui/ycguiplace.h"
#include "gui/yclistbox.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "runtime/ylog.h"

// Keeps the visited list, the typed list, the current entry and the dialog's widgets in one static
// struct, s_uh. Both lists take URLs through the same sorted insert; a visit also compares the new
// URL with the current entry before replacing it, and may start a move through ycNavRequest and
// ycLocateUrl. The dialog's handlers start a fetch, a relocation or both for the selected text.
// Title state and the no-relocate flag carry a decision from one call to a later one. Init has to
// run before Destroy, which writes the lists in memory over both files.
#define S_LEADER_VISIT 9

// Title states: what a title change of the viewer does.
enum { S_TITLE_OFF = 0, S_TITLE_ADDED = 1, S_TITLE_VISITED = 2, S_TITLE_VIEWED = 5 };

// The values 1, 2 and 3 follow the order of the ycDialogAddButton calls in s_BuildDialog, which
// pass no id; keep the two in step.
enum { S_VIEW_AND_RELOCATE = GUI_DIALOG_OK, S_CLOSE = GUI_DIALOG_CANCEL, S_RELOCATE = 1, S_VIEW = 2, S_CLEAR = 3 };

static struct {
    ptrArray_t *visited;
    ptrArray_t *typed;
    ycUrlEntry_t *current;
    // Only S_TITLE_OFF is tested, by ycUrlHistorySetTitle; the other values tell which path last
    // turned title recording on.
    int titleState;
    // Used up by the next ycUrlHistoryVisit, except a "javascript" one, which returns early and
    // leaves it set.
    int noRelocate;
    ycGUIWidget_t *dialog;
    ycGUIWidget_t *list;
} s_uh;

static uint32_t s_Now(void)
{
    return (uint32_t)plClockWallSeconds();
}

// All or nothing: if a copy fails, the half-filled entry is freed, which works because calloc left
// the missing pointers null.
static ycUrlEntry_t *s_NewEntry(const char *url, const char *title, uint32_t time)
{
    ycUrlEntry_t *e = (ycUrlEntry_t *)calloc(1, sizeof *e);
    if (!e)
        return nullptr;
    e->url = url ? strdup(url) : nullptr;
    e->title = title ? strdup(title) : nullptr;
    e->time = time;
    if ((url && !e->url) || (title && !e->title)) {
        ycUrlEntryFree(e);
        return nullptr;
    }
    return e;
}

static ptrArray_t *s_List(ptrArray_t **slot)
{
    if (!*slot)
        *slot = ptrArrayNew();
    return *slot;
}

ptrArray_t *ycUrlHistoryVisited(void)
{
    return s_uh.visited;
}

ptrArray_t *ycUrlHistoryTypedList(void)
{
    return s_uh.typed;
}

const ycUrlEntry_t *ycUrlHistoryCurrent(void)
{
    return s_uh.current;
}

int ycUrlHistoryTitleState(void)
{
    return s_uh.titleState;
}

ycGUIWidget_t *ycUrlHistoryDialog(void)
{
    return s_uh.dialog;
}

ycGUIWidget_t *ycUrlHistoryListbox(void)
{
    return s_uh.list;
}

// ---- the lists ----

// 0 inserted or refreshed, -1 failed.
static int s_Insert(ptrArray_t *list, const char *url)
{
    if (!list || !url || !*url)
        return -1;
    std::string u(url);
    if (u.back() == '/')
        u.pop_back();
    // An address the file could not hold would end the reading of every entry after it.
    if (u.empty() || u.size() >= YC_URLHIST_TEXT_MAX)
        return -1;
    uint32_t now = s_Now();
    int n = ptrArrayCount(list);
    int at = n + 1;
    for (int i = 1; i <= n; i++) {
        ycUrlEntry_t *e = (ycUrlEntry_t *)ptrArrayGet(list, i);
        // Stopping at the first greater entry needs the list sorted by this same comparison.
        // Adding "b.com" to "a.com", "c.com" stops at position 2 and inserts there; with no
        // greater entry, at stays n + 1, the end.
        int c = strcasecmp(e->url ? e->url : "", u.c_str());
        if (c == 0) {
            // A known URL gets only a new time; its place and its first spelling stay.
            e->time = now;
            return 0;
        }
        if (c > 0) {
            at = i;
            break;
        }
    }
    ycUrlEntry_t *e = s_NewEntry(u.c_str(), "", now);
    if (!e)
        return -1;
    if (!ptrArrayInsert(list, e, at)) {
        ycUrlEntryFree(e);
        return -1;
    }
    return 0;
}

int ycUrlHistoryAdd(const char *url)
{
    if (!url)
        return -2;
    if (s_Insert(s_List(&s_uh.visited), url) != 0)
        return -1;
    s_uh.titleState = S_TITLE_ADDED;
    return 0;
}

int ycUrlHistoryAddTyped(const char *url)
{
    ptrArray_t *list = s_List(&s_uh.typed);
    s_Insert(list, url);
    // A loop, not a single removal, because a list read from the file may exceed the limit by more
    // than one. On equal times the strict comparison picks the lower position.
    while (ptrArrayCount(list) > YC_URLHIST_TYPED_MAX) {
        int oldest = 1;
        for (int i = 2; i <= ptrArrayCount(list); i++)
            if (((ycUrlEntry_t *)ptrArrayGet(list, i))->time < ((ycUrlEntry_t *)ptrArrayGet(list, oldest))->time)
                oldest = i;
        ycUrlEntryFree(ptrArrayGet(list, oldest));
        ptrArrayRemove(list, oldest);
    }
    return 0;
}

void ycUrlHistoryClear(void)
{
    // Only memory is emptied here; the files keep their records until ycUrlHistoryDestroy writes
    // the lists.
    ptrArrayClear(s_uh.visited, ycUrlEntryFree);
    ptrArrayClear(s_uh.typed, ycUrlEntryFree);
    ycUrlEntryFree(s_uh.current);
    s_uh.current = nullptr;
}

bool ycUrlHistorySetCurrent(const char *url, const char *title)
{
    if (!s_uh.current && !(s_uh.current = s_NewEntry(nullptr, nullptr, 0)))
        return false;
    ycSetString(&s_uh.current->url, url);
    ycSetString(&s_uh.current->title, title);
    s_uh.current->time = s_Now();
    // A null argument counts as done; a text that was given but is not held now means its copy
    // failed.
    return (!url || s_uh.current->url) && (!title || s_uh.current->title);
}

char *ycUrlHistoryGetCurrent(void)
{
    return s_uh.current && s_uh.current->url ? strdup(s_uh.current->url) : nullptr;
}

int ycUrlHistoryNoRelocate(void)
{
    int was = s_uh.noRelocate;
    s_uh.noRelocate = 1;
    return was;
}

int ycUrlHistoryFetchDone(void)
{
    return -1;
}

int ycUrlHistorySetTitle(const char *title)
{
    if (!s_uh.current || s_uh.titleState == S_TITLE_OFF)
        return 0;
    // -4 comes only from a title that was given; clearing with null goes its own way below,
    // unchecked.
    if (title && !ycSetString(&s_uh.current->title, title))
        return -4;
    if (!title)
        ycSetString(&s_uh.current->title, nullptr);
    return 0;
}

int ycUrlHistoryVisit(const char *url)
{
    if (!url)
        return -2;
    // A page of the world that a sign opens stands for the sign's site: the field shows the
    // site's address, not the page's file.
    std::string address = ycSiteAddressOfPage(url);
    ycInterfaceSetURLText(address.empty() ? url : address.c_str());
    if (strncasecmp(url, "javascript", 10) == 0) {
        s_uh.titleState = S_TITLE_OFF;
        return 0;
    }
    yfSendLeaderCommand(S_LEADER_VISIT, nullptr, 0, nullptr, ycWorldPageSharedName(url).c_str(), 0);
    // The result is ignored: a URL the list refuses, such as one that is too long, is still
    // visited.
    s_Insert(s_List(&s_uh.visited), url);
    int noRelocate = s_uh.noRelocate;
    s_uh.noRelocate = 0;
    s_uh.titleState = S_TITLE_VISITED;
    // This pointer belongs to the current entry, so the decision to move must be made before
    // ycSetString replaces the URL below. With page view mode off, going from a page of one server
    // to a page of another moves the user; a second page of the same server, or no current URL
    // yet, does not.
    const char *current = s_uh.current ? s_uh.current->url : nullptr;
    bool move = (!ycGetPageViewMode() || ycGetRelocateInPageView()) && !noRelocate && current && *current &&
                strcasecmp(current, url) != 0 && !ycTwoUrlsAreFromSameServer(current, url);
    if (!s_uh.current)
        s_uh.current = s_NewEntry(nullptr, nullptr, s_Now());
    if (s_uh.current)
        ycSetString(&s_uh.current->url, url);
    // The URL is stored first because ycURLPositionVisit leads to code that reads ycNavRequest.url
    // when the locating fails.
    if (move && ycSetString(&ycNavRequest.url, url))
        ycLocateUrl(ycNavRequest.url, 255, ycURLPositionVisit);
    return 0;
}

// ---- the files ----

static void s_Read(const char *file, ptrArray_t **slot)
{
    ptrArray_t *list = s_List(slot);
    // Cleared before the open, so a file that is missing or cannot be read leaves an empty list,
    // not the old one.
    ptrArrayClear(list, ycUrlEntryFree);
    plFile_t f = plFileOpen(file, PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return;
    int64_t size = plFileSize(f);
    if (size > (int64_t)YC_URLHIST_FILE_MAX) {
        ylLogWrite(YL_WARNING, "ycUrlHistory: %s is larger than %u bytes; only that much is read", file,
                   YC_URLHIST_FILE_MAX);
        size = YC_URLHIST_FILE_MAX;
    }
    std::string bytes(size > 0 ? (size_t)size : 0, '\0');
    long n = size > 0 ? plFileRead(f, &bytes[0], bytes.size()) : 0;
    plFileClose(f);
    if (n < 0)
        return;
    // Cut to what was really read, or the parser would take the zero filling for a damaged record.
    bytes.resize((size_t)n);
    if (!ycUrlHistoryParse((const uint8_t *)bytes.data(), bytes.size(), s_Now(), list))
        ylLogWrite(YL_WARNING, "ycUrlHistory: %s was not read to its end", file);
}

static void s_Write(const char *file, ptrArray_t *list)
{
    std::string bytes = ycUrlHistoryFormat(list);
    if (ycFileWriteReplace(file, (const uint8_t *)bytes.data(), bytes.size()) != 0)
        ylLogWrite(YL_WARNING, "ycUrlHistory: could not write %s", file);
}

// ---- the dialog ----

// Fills a list box from a list and selects the current page's URL.
static void s_Fill(ycGUIWidget_t *listbox, ptrArray_t *list)
{
    if (!listbox)
        return;
    ycListboxClear(listbox);
    for (int i = 1; i <= ptrArrayCount(list); i++)
        ycListboxAdd(listbox, ((ycUrlEntry_t *)ptrArrayGet(list, i))->url);
    if (s_uh.current && s_uh.current->url) {
        // Positions count from 1, so 0 means the URL is not in the list box.
        int at = ycListboxFind(listbox, s_uh.current->url);
        if (at)
            ycListboxSelect(listbox, at, 1);
    }
}

void ycUrlHistoryFillTyped(ycGUIWidget_t *listbox)
{
    s_Fill(listbox, s_uh.typed);
}

static void s_View(const std::string &url)
{
    // Set before the fetch, since the viewer may call back while it is still taking the address.
    s_uh.titleState = S_TITLE_VIEWED;
    ycFetchUrl(url.c_str(), 0);
    ycPagePending = 1;
    ycSetString(&ycNavRequest.url, url.c_str());
}

static void s_Relocate(const std::string &url)
{
    if (ycSetString(&ycNavRequest.url, url.c_str()))
        ycLocateUrl(ycNavRequest.url, ycContentRating(), ycURLPositionRelocate);
}

static std::string s_Selected(void)
{
    int at = s_uh.list ? ycListboxGetSelected(s_uh.list, 0) : 0;
    const char *text = at ? ycListboxGetText(s_uh.list, at) : nullptr;
    return text ? std::string(text) : std::string();
}

static uint32_t s_DialogCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    uint32_t id = ((ycDialogEvent_t *)payload)->id;
    // Every button stops title recording, Close too; s_View turns it on again for the two choices
    // that show a page.
    s_uh.titleState = S_TITLE_OFF;
    std::string url = s_Selected();
    // Handled ahead of the empty check because clearing needs no selection.
    if (id == S_CLEAR) {
        ycUrlHistoryClear();
        return 0;
    }
    if (url.empty())
        return 0;
    switch (id) {
    case S_VIEW:
        // Must precede s_View: the fetch can lead to ycUrlHistoryVisit, which would otherwise move
        // the user to the page's site.
        ycUrlHistoryNoRelocate();
        s_View(url);
        ycShowDocViewer();
        break;
    case S_RELOCATE:
        ycPagePending = 0;
        // ycURLPositionCallback stores a position only while mode is 0, so a mode left from an
        // earlier request would make it ignore this answer.
        ycNavRequest.mode = 0;
        s_Relocate(url);
        break;
    case S_VIEW_AND_RELOCATE:
        s_View(url);
        ycNavRequest.mode = 0;
        s_Relocate(url);
        break;
    }
    return 0;
}

static uint32_t s_ListCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    if (!e->doubleClick || !e->text)
        return 0;
    // Only a double click gets here; the text is copied so that it does not depend on the event or
    // the list box during the calls below.
    std::string url(e->text);
    s_View(url);
    s_Relocate(url);
    ycGUIWidgetShow(s_uh.dialog, 0);
    return 0;
}

static void s_BuildDialog(void)
{
    ycGUIWidget_t *d = ycDialogCreate(nullptr, "url_history", "URL History", 0, s_DialogCB);
    // The dialog stays null, ycUrlHistoryShow then does nothing, and the next Init tries again.
    if (!d) {
        ylLogWrite(YL_ERROR, "ycUrlHistoryInit: ?could not create the URL History dialog...");
        return;
    }
    ycGUIWidget_t *list = ycListboxCreate(d, "history_list", GUI_LISTBOX_RADIO, 700, 16, s_ListCB);
    if (list) {
        ycGUIPlaceAlign(list, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
        ycGUIPlaceUpdate(list);
        ycGUIWidgetShow(list, 1);
    }
    ycDialogAddOK(d, "View and Relocate");
    ycDialogAddButton(d, "Relocate in Yaro");
    ycDialogAddButton(d, "View Page");
    ycDialogAddButton(d, "Clear History");
    ycDialogAddCancel(d, "Close");
    s_uh.dialog = d;
    s_uh.list = list;
}

void ycUrlHistoryShow(void)
{
    if (!s_uh.dialog)
        return;
    s_Fill(s_uh.list, s_uh.visited);
    ycGUIWidgetShow(s_uh.dialog, 1);
}

// ---- start and stop ----

int ycUrlHistoryInit(void)
{
    s_uh.titleState = S_TITLE_OFF;
    s_uh.noRelocate = 0;
    s_Read(YC_URLHIST_FILE, &s_uh.visited);
    s_Read(YC_URLHIST_TYPED_FILE, &s_uh.typed);
    // A repeated Init rereads both files into the lists but keeps the dialog already built.
    if (!s_uh.dialog)
        s_BuildDialog();
    return 0;
}

int ycUrlHistoryDestroy(void)
{
    // Both writes must come before the lists are freed. ycDestroyWebLib calls this only after a
    // completed start, so lists never loaded do not replace the user's files.
    s_Write(YC_URLHIST_FILE, s_uh.visited);
    s_Write(YC_URLHIST_TYPED_FILE, s_uh.typed);
    ptrArrayFree(s_uh.visited, ycUrlEntryFree);
    ptrArrayFree(s_uh.typed, ycUrlEntryFree);
    ycUrlEntryFree(s_uh.current);
    if (s_uh.dialog)
        ycGUIWidgetDestroy(s_uh.dialog);
    // Leaves no pointer to freed memory behind and lets a later Init build everything anew.
    s_uh = {};
    return 0;
}
