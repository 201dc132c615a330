// Bookmarks (favourite pages) and the favourites machinery the landmarks share: the entry record,
// the file grammar, the tree of the Organize dialog, its menu under the interface's "favemenu",
// and the shared Rename and Delete dialogs.
//
// Bookmarks live in "YaroFavPag.cfg" (CRLF text: a COMMENT line, "TITLE ", "HEADING ", then one
// line per entry in tree order, indented one space per level with one space at the top level:
// "FOLDER name" or "FAVORITE url title"). They show as the "Pages" submenu and in the Organize
// Bookmarks dialog; choosing one asks the App Server where its site lies and goes there. A page of
// the world itself is found at the sign that opens it instead, or only shown when no sign does
// (ycLocateWorldPage).
//
// Call pattern: yflCreateBookmarkMenu () at start-up (from the locate step); yflAddBookmark (url, title) from the page viewer's add-favourite callback. Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/web/ycweblib.h"
#include "gui/ycguiwidget.h"
#include "gui/yctree.h"

#define YFL_BOOKMARK_FILE "YaroFavPag.cfg"
#define YFL_MAX_DEPTH 9            // indentation beyond this is read as this depth
#define YFL_KEYWORD_MAX 15         // a longer keyword skips its line
#define YFL_FILE_TITLE_MAX 79      // TITLE and HEADING texts
#define YFL_LOCATE_TIMEOUT_MS 5000

// One bookmark, landmark or folder.
typedef struct {
    char type[16];          // "FAVORITE" or "FOLDER"
    char *url;              // owned; bookmarks only
    char *title;            // owned: title, folder name or landmark name
    float mx, my, cx, cy, ch;   // landmarks only
    ycGUIWidget_t *menu;    // the menu holding the entry's item (a folder's: its parent's)
    ycGUIWidget_t *submenu; // a folder's own submenu
} yflFavoriteNode_t;

// ---- the file, without the GUI ----

// One entry line as read: depth after cutting, the parent's index in the list (-1: top level).
typedef struct {
    int depth;
    int parent;
    int folder;
    std::string url, title;
    float n[5];
} yflFavLine_t;

typedef struct {
    std::string title, heading;
    std::vector<yflFavLine_t> lines;
} yflFavFile_t;

// mode 1 bookmarks (the text is split at line feeds), 2 landmarks (lines of at most 511
// characters, numbers ending at a space or a zero byte, read in the C locale). Lines with other
// keywords are skipped; titles and names keep no control characters.
void yflParseFavorites(const char *text, size_t size, int mode, yflFavFile_t *out);
// The whole file text of a tree given in order, depth 1 at the top (mode as above).
std::string yflFormatFavorites(const yflFavFile_t &file, int mode);
// A title or name without control characters (each becomes a space); a URL without control
// characters and with spaces as "%20".
std::string yflCleanTitle(const char *text);
std::string yflCleanUrl(const char *text);

// ---- bookmarks ----

int yflCreateBookmarkMenu(void);
// 1 when the URL is missing or empty; else adds it at the end of the top level (title: the URL
// when none is given), saves the file and rebuilds the menu: 0.
int yflAddBookmark(const char *url, const char *title);
uint32_t yflFindBookmark(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload);
uint32_t yflBookmarkSave(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload);
void yflDoBMRename(void);
void yflDoBMDelete(void);
void yflBookmarkAddFolder(void);
uint32_t yflRenameDlgCB(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload);
uint32_t yflDeleteDlgCB(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload);
// The whole bookmark file (heap, the caller frees it with delete[]), or null when it is missing.
char *ycGetFavoritePages(void);
// 0, -1 when the file was not written fully, -2 for an empty text.
int ycPutFavoritePages(const char *text);
// Drops every entry and the dialogs' state (the widgets go with the GUI).
void yflBookmarksShutdown(void);

// ---- shared with the landmarks ----

// One favourites list: its menu, Organize dialog and tree, entries and file heading.
typedef struct yflFavList {
    int mode = 1;                  // 1 bookmarks, 2 landmarks
    const char *fileName = nullptr;
    const char *menuName = nullptr, *menuLabel = nullptr, *organizeLabel = nullptr;
    const char *dialogName = nullptr, *dialogTitle = nullptr;
    const char *prefix = nullptr;  // of the dialog's widget names
    ycGUICallback_t menuListener = nullptr;  // of the menu and every folder submenu
    ycGUICallback_t saveListener = nullptr;  // of the dialog's "Save"
    ycGUIWidget_t *menu = nullptr, *dialog = nullptr, *tree = nullptr;
    ycGUIWidget_t *buttons[5] = {};   // Move Up, Move Down, Add Folder, Rename, Delete
    std::string title, heading;
    std::map<ycTreeNode_t *, yflFavoriteNode_t *> entries;
    std::vector<ycGUIWidget_t *> submenus;   // folder submenus made for the menu
} yflFavList_t;
yflFavList_t *yflBookmarkList(void);
yflFavList_t yflFavListMake(int mode, const char *fileName, const char *menuName, const char *menuLabel,
                            const char *organizeLabel, const char *dialogName, const char *dialogTitle,
                            const char *prefix, ycGUICallback_t menuListener, ycGUICallback_t saveListener);
// Builds the menu under "favemenu" and the Organize dialog; 0 when "favemenu" is missing.
int yflFavListCreate(yflFavList_t *list);
// Adds an entry under parent (null: top level) with its tree node and menu item.
ycTreeNode_t *yflFavListAdd(yflFavList_t *list, ycTreeNode_t *parent, const yflFavoriteNode_t &entry);
yflFavoriteNode_t *yflFavListEntry(yflFavList_t *list, ycTreeNode_t *node);
ycTreeNode_t *yflFavListNodeOf(yflFavList_t *list, const yflFavoriteNode_t *entry);
// Removes the node, everything under it and their menu items and entries.
void yflFavListRemove(yflFavList_t *list, ycTreeNode_t *node);
// Fills the list from file text (mode of the list); each landmark entry is handed to added.
void yflFavListLoad(yflFavList_t *list, const char *text, size_t size, void (*added)(yflFavoriteNode_t *));
std::string yflFavListFormat(yflFavList_t *list);
void yflFavListRebuildMenu(yflFavList_t *list);
void yflFavListClear(yflFavList_t *list);
// Enables Move Up, Move Down, Rename and Delete exactly when a node is selected.
void yflFavListUpdateButtons(yflFavList_t *list);
// Shows the Organize dialog below the interface bar, its buttons enabled for the selection.
void yflFavListShow(yflFavList_t *list);
ycGUIWidget_t *yflFavListMenu(yflFavList_t *list);
ycGUIWidget_t *yflFavListTree(yflFavList_t *list);
ycGUIWidget_t *yflFavListDialog(yflFavList_t *list);
// The entry of a menu notification's item, or null.
yflFavoriteNode_t *yflFavListChosen(yflFavList_t *list, ycGUIWidget_t *menu, int index);
// Opens the shared Rename or Delete dialog for a node in mode 1 (bookmarks) or 2 (landmarks).
void yflOpenRename(int mode, ycTreeNode_t *node);
void yflOpenDelete(int mode, ycTreeNode_t *node);
ycGUIWidget_t *yflRenameDialog(void);
ycGUIWidget_t *yflDeleteDialog(void);
// Writes text to a file through a temp file and rename: 0, -1 not written, -2 empty text.
int yflWriteFile(const char *fileName, const std::string &text);
char *yflReadFile(const char *fileName, size_t *size);
