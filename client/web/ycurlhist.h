// URL history: the visited pages and the URLs typed into the interface bar's URL field, each a list
// sorted by URL ignoring case without two URLs equal ignoring case, kept in the binary files
// "YaroUrlHist.cfg" and "YaroTypeIns.cfg" of the program folder; the current page entry (URL,
// title, time); recording a visit, which may move the user to the page's site and tells following
// friends about the page; the URL History dialog; the URL field's drop-down list.
//
// Call pattern: the page viewer binding calls ycUrlHistoryInit when it starts (reads both files and
// builds the dialog) and ycUrlHistoryDestroy when it stops (writes both files). Going to a site
// calls ycUrlHistorySetCurrent and ycUrlHistoryAdd; the viewer's callbacks call ycUrlHistoryVisit
// and ycUrlHistorySetTitle; the GUI's actions "history" and "url" call ycUrlHistoryShow and
// ycUrlHistoryFillTyped. Main thread only.
//
// File layout (little-endian): "YaroUrlHistoryFile" and a zero byte, a reserved zero byte, the
// version "0010", then records {u32 URL length with its zero, URL and zero, u32 title length with its
// zero or 0, title and zero, u32 seconds since 1970} up to the end of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/ycguiwidget.h"
#include "runtime/yptrarray.h"

#define YC_URLHIST_FILE "YaroUrlHist.cfg"
#define YC_URLHIST_TYPED_FILE "YaroTypeIns.cfg"
#define YC_URLHIST_HEADER_SIZE 24
#define YC_URLHIST_TYPED_MAX 20
#define YC_URLHIST_EXPIRY 1209600u            // 14 days
#define YC_URLHIST_TEXT_MAX 65536u            // a longer URL or title marks a damaged record
#define YC_URLHIST_FILE_MAX (64u * 1024 * 1024)   // only this much of a file is read

typedef struct {
    char *url;       // owned
    char *title;     // owned; null or empty for list entries
    uint32_t time;   // seconds since 1970 when added or last seen
} ycUrlEntry_t;

// Reads both files (a missing or foreign file gives an empty list) and builds the dialog. 0.
int ycUrlHistoryInit(void);
// Writes both files through a temp file and a rename, frees the lists and the dialog. 0.
int ycUrlHistoryDestroy(void);
// Empties both lists and the current entry.
void ycUrlHistoryClear(void);
// The current entry takes copies of both texts (either may be null) and the present time.
bool ycUrlHistorySetCurrent(const char *url, const char *title);
// A heap copy of the current URL for the caller to free, or null.
char *ycUrlHistoryGetCurrent(void);
// Into the visited list: 0 (title changes are recorded from now on), -1 failed (also for an empty
// URL or one of YC_URLHIST_TEXT_MAX characters or more), -2 no URL.
int ycUrlHistoryAdd(const char *url);
// A page the viewer went to: shows it in the URL field, tells followers, records it and, unless
// the user stays (page view mode without relocation, the no-relocate flag, the same page or the
// same server), locates its site to move the user there. -2 for no URL, else 0.
int ycUrlHistoryVisit(const char *url);
// Nothing to do when a fetch stops or fails or a travel ends: -1.
int ycUrlHistoryFetchDone(void);
// The viewer's title change: replaces the current entry's title while titles are recorded. 0, or -4
// when no memory could be had.
int ycUrlHistorySetTitle(const char *title);
// Refills and shows the URL History dialog.
void ycUrlHistoryShow(void);
// Into the typed list, which then keeps the 20 newest. 0.
int ycUrlHistoryAddTyped(const char *url);
// Sets the one-shot no-relocate flag for the next visit; its previous value.
int ycUrlHistoryNoRelocate(void);
// Fills the list box with the typed URLs and selects the current page's URL.
void ycUrlHistoryFillTyped(ycGUIWidget_t *listbox);

// The file reader and writer over bytes. Parse empties the list and appends the records in file
// order, dropping those 14 days or more older than now: 1 when the whole file read, 0 when the
// header is foreign or a record is damaged (a zero URL length, a length over YC_URLHIST_TEXT_MAX or
// past the end), keeping the records before it.
int ycUrlHistoryParse(const uint8_t *bytes, size_t len, uint32_t now, ptrArray_t *list);
std::string ycUrlHistoryFormat(ptrArray_t *list);

// Read by the dialog handlers, the tests and the fuzz target.
ptrArray_t *ycUrlHistoryVisited(void);
ptrArray_t *ycUrlHistoryTypedList(void);
const ycUrlEntry_t *ycUrlHistoryCurrent(void);   // null before first use
int ycUrlHistoryTitleState(void);
ycGUIWidget_t *ycUrlHistoryDialog(void);
ycGUIWidget_t *ycUrlHistoryListbox(void);
void ycUrlEntryFree(void *entry);
