// Bookmarks and the favourites lists shared with the landmarks.
#include "community/places/yflfavorites.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "building/find/yflocate.h"
#include "client/shell/ycconsolecmd.h"
#include "client/shell/ycfilewrite.h"
#include "client/web/ycgosite.h"
#include "client/hud/ycinterface.h"
#include "client/web/ycwebsites.h"
#include "engine/y3dfont.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycbutton.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "runtime/yfile.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"

#define YFL_LANDMARK_LINE 511
#define YFL_MENU_LABEL 64

namespace {

// ---- file text ----

std::string s_Cut(const std::string &s, size_t n)
{
    return s.size() > n ? s.substr(0, n) : s;
}

// A number of a landmark line: the text up to a space or a zero byte, read as a decimal
// fraction whatever the user's locale (0 when it does not read).
float s_Number(const std::string &line, size_t *at)
{
    size_t start = *at, end = start;
    while (end < line.size() && line[end] != ' ' && line[end] != '\0')
        end++;
    float v = 0.0f;
    const char *p = line.data() + start, *e = line.data() + end;
    if (p < e && *p == '+')
        p++;
    if (std::from_chars(p, e, v).ec != std::errc())
        v = 0.0f;
    *at = end < line.size() ? end + 1 : end;
    return v;
}

std::string s_FormatNumber(float v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

void s_ParseLine(std::string line, int mode, yflFavFile_t *out, int *stack)
{
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t p = 0;
    while (p < line.size() && line[p] == ' ')
        p++;
    int depth = p > YFL_MAX_DEPTH ? YFL_MAX_DEPTH : (int)p;
    size_t space = line.find(' ', p);
    std::string keyword = line.substr(p, space == std::string::npos ? std::string::npos : space - p);
    if (keyword.size() > YFL_KEYWORD_MAX)
        return;
    size_t rest = space == std::string::npos ? line.size() : space + 1;
    if (keyword == "TITLE" || keyword == "HEADING") {
        std::string text = s_Cut(yflCleanTitle(line.substr(rest).c_str()), YFL_FILE_TITLE_MAX);
        (keyword == "TITLE" ? out->title : out->heading) = text;
        return;
    }
    yflFavLine_t l = {};
    l.depth = depth;
    if (keyword == "FOLDER") {
        l.folder = 1;
        l.title = yflCleanTitle(line.substr(rest).c_str());
        if (mode == 2)
            l.title = s_Cut(l.title, YFL_LANDMARK_NAME_MAX);
    } else if (keyword == "FAVORITE") {
        if (mode == 1) {
            size_t urlEnd = line.find(' ', rest);
            l.url = yflCleanUrl(line.substr(rest, urlEnd == std::string::npos ? std::string::npos : urlEnd - rest).c_str());
            if (urlEnd != std::string::npos)
                l.title = yflCleanTitle(line.substr(urlEnd + 1).c_str());
        } else {
            size_t at = rest;
            for (float &n : l.n)
                n = s_Number(line, &at);
            l.title = s_Cut(yflCleanTitle(line.substr(at).c_str()), YFL_LANDMARK_NAME_MAX);
        }
    } else {
        return;   // COMMENT and keywords of no meaning here
    }
    l.parent = -1;
    for (int d = depth - 1; depth > 1 && d >= 1; d--)
        if (stack[d] >= 0) {
            l.parent = stack[d];
            break;
        }
    if (l.folder)
        stack[depth] = (int)out->lines.size();
    out->lines.push_back(l);
}

}   // namespace

std::string yflCleanTitle(const char *text)
{
    std::string s;
    for (const char *p = text ? text : ""; *p; p++)
        s += ((unsigned char)*p < 32 || *p == 127) ? ' ' : *p;
    return s;
}

std::string yflCleanUrl(const char *text)
{
    std::string s;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == ' ')
            s += "%20";
        else if ((unsigned char)*p >= 32 && *p != 127)
            s += *p;
    }
    return s;
}

void yflParseFavorites(const char *text, size_t size, int mode, yflFavFile_t *out)
{
    out->title.clear();
    out->heading.clear();
    out->lines.clear();
    int stack[YFL_MAX_DEPTH + 1];
    for (int &s : stack)
        s = -1;
    size_t at = 0;
    if (!text)
        size = 0;
    while (at < size) {
        size_t end = at;
        // Landmark lines are read in pieces of at most 511 characters.
        size_t limit = mode == 2 ? at + YFL_LANDMARK_LINE : size;
        while (end < size && end < limit && text[end] != '\n')
            end++;
        std::string line(text + at, end - at);
        at = end < size && text[end] == '\n' ? end + 1 : end;
        if (mode == 1) {
            size_t zero = line.find('\0');
            if (zero != std::string::npos)
                line.resize(zero);
        }
        s_ParseLine(line, mode, out, stack);
    }
}

std::string yflFormatFavorites(const yflFavFile_t &file, int mode)
{
    std::string t = mode == 2 ? "COMMENT - Yaro Favorite Places File - DO NOT EDIT!\r\n"
                              : "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\n";
    t += "TITLE " + s_Cut(yflCleanTitle(file.title.c_str()), YFL_FILE_TITLE_MAX) + "\r\n";
    t += "HEADING " + s_Cut(yflCleanTitle(file.heading.c_str()), YFL_FILE_TITLE_MAX) + "\r\n";
    for (const yflFavLine_t &l : file.lines) {
        t += std::string((size_t)(l.depth < 1 ? 1 : l.depth), ' ');
        if (l.folder) {
            std::string name = yflCleanTitle(l.title.c_str());
            t += "FOLDER " + (mode == 2 ? s_Cut(name, YFL_LANDMARK_NAME_MAX) : name);
        } else if (mode == 1) {
            t += "FAVORITE " + yflCleanUrl(l.url.c_str()) + " " + yflCleanTitle(l.title.c_str());
        } else {
            t += "FAVORITE ";
            for (float n : l.n)
                t += s_FormatNumber(n) + " ";
            t += s_Cut(yflCleanTitle(l.title.c_str()), YFL_LANDMARK_NAME_MAX);
        }
        t += "\r\n";
    }
    return t;
}

// ---- files ----

char *yflReadFile(const char *fileName, size_t *size)
{
    *size = 0;
    yfFile_t *f = yfFileIOOpen(fileName, YF_MODE_READ);
    if (!f)
        return nullptr;
    int64_t n = yfFileGetSize(f);
    char *text = nullptr;
    if (n >= 0 && n < (1 << 26)) {
        text = new char[(size_t)n + 1];
        long got = n > 0 ? yfFileIORead(f, text, (size_t)n) : 0;
        if (got < 0)
            got = 0;
        text[got] = '\0';
        *size = (size_t)got;
    }
    yfFileClose(f);
    return text;
}

int yflWriteFile(const char *fileName, const std::string &text)
{
    if (text.empty())
        return -2;
    return ycFileWriteReplace(fileName, (const uint8_t *)text.data(), text.size()) == 0 ? 0 : -1;
}

char *ycGetFavoritePages(void)
{
    ylLogWrite(YL_DEBUG, "Called ycGetFavoritePages()");
    size_t size;
    return yflReadFile(YFL_BOOKMARK_FILE, &size);
}

int ycPutFavoritePages(const char *text)
{
    ylLogWrite(YL_DEBUG, "Called ycPutFavoritePages(%s)", text ? text : "");
    return yflWriteFile(YFL_BOOKMARK_FILE, text ? text : "");
}

// ---- the lists ----

namespace {

int s_dialogMode = 1;                 // which list the Rename or Delete dialog works on
ycTreeNode_t *s_dialogNode = nullptr;
ycGUIWidget_t *s_renameDialog = nullptr, *s_renameText = nullptr;
ycGUIWidget_t *s_deleteDialog = nullptr, *s_deleteText = nullptr;

uint32_t s_ButtonCB(ycGUIWidget_t *, uint32_t, uint32_t, void *);

yflFavList_t s_bookmarks = yflFavListMake(1, YFL_BOOKMARK_FILE, "pages", "Pages", "Organize Bookmarks", "yfl_organizebm",
                                           "Organize Bookmarks", "yfl_bm", yflFindBookmark, yflBookmarkSave);

yflFavList_t *s_ListOfMode(int mode)
{
    return mode == 2 ? yflLandmarkList() : &s_bookmarks;
}

std::string s_Label(const char *title)
{
    return s_Cut(title ? title : "", YFL_MENU_LABEL);
}

int s_ItemOf(ycGUIWidget_t *menu, const yflFavoriteNode_t *e)
{
    for (int i = 1, n = ycMenuGetCount(menu); i <= n; i++)
        if (ycMenuGetItemData(menu, i) == (uintptr_t)e)
            return i;
    return 0;
}

void s_FreeEntry(yflFavoriteNode_t *e)
{
    if (!e)
        return;
    free(e->url);
    free(e->title);
    delete e;
}

char *s_Dup(const char *s)
{
    return s ? strdup(s) : nullptr;
}

// Adds the entry's item (or submenu) to menu.
void s_AddItem(yflFavList_t *list, ycGUIWidget_t *menu, ycTreeNode_t *node, yflFavoriteNode_t *e)
{
    int index;
    if (strcmp(e->type, "FOLDER") == 0) {
        e->submenu = ycMenuCreate(nullptr, nullptr, list->menuListener);
        ycGUIWidgetSetUserData(e->submenu, (uintptr_t)node);
        list->submenus.push_back(e->submenu);
        index = ycMenuAddSubmenu(menu, s_Label(e->title).c_str(), e->submenu);
    } else {
        index = ycMenuAddItem(menu, s_Label(e->title).c_str());
    }
    if (index)
        ycMenuSetItemData(menu, index, (uintptr_t)e);
    e->menu = menu;
}

}   // namespace

void yflFavListUpdateButtons(yflFavList_t *list)
{
    int on = list->tree && ycTreeGetSelected(list->tree, nullptr) != nullptr;
    for (int i : {0, 1, 3, 4})
        ycGUIWidgetEnable(list->buttons[i], on);
    ycGUIWidgetEnable(list->buttons[2], 1);
}

namespace {

void s_Release(void)
{
    yflFavListClear(&s_bookmarks);
    yflFavListClear(yflLandmarkList());
    s_renameDialog = s_renameText = s_deleteDialog = s_deleteText = nullptr;
    s_dialogNode = nullptr;
}

uint32_t s_TreeCB(ycGUIWidget_t *tree, uint32_t kind, uint32_t message, void *)
{
    if (kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY)
        yflFavListUpdateButtons((yflFavList_t *)ycGUIWidgetGetUserData(tree));
    return 0;
}

void s_AddFolder(yflFavList_t *list)
{
    yflFavoriteNode_t e = {};
    strcpy(e.type, "FOLDER");
    e.title = (char *)"New Folder";
    yflFavListAdd(list, nullptr, e);
}

uint32_t s_ButtonCB(ycGUIWidget_t *button, uint32_t kind, uint32_t message, void *)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY)
        return 0;
    yflFavList_t *list = (yflFavList_t *)ycGUIWidgetGetUserData(button);
    if (!list)
        return 0;
    ycTreeNode_t *node = ycTreeGetSelected(list->tree, nullptr);
    if (button == list->buttons[0] && node)
        ycTreeMoveUp(node);
    else if (button == list->buttons[1] && node)
        ycTreeMoveDown(node);
    else if (button == list->buttons[2])
        s_AddFolder(list);
    else if (button == list->buttons[3] && node)
        yflOpenRename(list->mode, node);
    else if (button == list->buttons[4] && node)
        yflOpenDelete(list->mode, node);
    yflFavListUpdateButtons(list);
    return 0;
}

void s_Collect(ycTreeNode_t *node, std::vector<ycTreeNode_t *> *post)
{
    for (ycTreeNode_t *c = ycTreeGetChild(node, nullptr); c; c = ycTreeGetChild(node, c))
        s_Collect(c, post);
    post->push_back(node);
}

void s_FormatNode(yflFavList_t *list, ycTreeNode_t *node, int depth, yflFavFile_t *file)
{
    yflFavoriteNode_t *e = yflFavListEntry(list, node);
    if (!e)
        return;
    yflFavLine_t l = {};
    l.depth = depth;
    l.folder = strcmp(e->type, "FOLDER") == 0;
    l.url = e->url ? e->url : "";
    l.title = e->title ? e->title : "";
    l.n[0] = e->mx, l.n[1] = e->my, l.n[2] = e->cx, l.n[3] = e->cy, l.n[4] = e->ch;
    file->lines.push_back(l);
    for (ycTreeNode_t *c = ycTreeGetChild(node, nullptr); c; c = ycTreeGetChild(node, c))
        s_FormatNode(list, c, depth + 1, file);
}

void s_MenuNode(yflFavList_t *list, ycGUIWidget_t *menu, ycTreeNode_t *node)
{
    yflFavoriteNode_t *e = yflFavListEntry(list, node);
    if (!e)
        return;
    s_AddItem(list, menu, node, e);
    if (e->submenu)
        for (ycTreeNode_t *c = ycTreeGetChild(node, nullptr); c; c = ycTreeGetChild(node, c))
            s_MenuNode(list, e->submenu, c);
}

}   // namespace

yflFavList_t yflFavListMake(int mode, const char *fileName, const char *menuName, const char *menuLabel,
                            const char *organizeLabel, const char *dialogName, const char *dialogTitle,
                            const char *prefix, ycGUICallback_t menuListener, ycGUICallback_t saveListener)
{
    yflFavList_t l;
    l.mode = mode;
    l.fileName = fileName;
    l.menuName = menuName;
    l.menuLabel = menuLabel;
    l.organizeLabel = organizeLabel;
    l.dialogName = dialogName;
    l.dialogTitle = dialogTitle;
    l.prefix = prefix;
    l.menuListener = menuListener;
    l.saveListener = saveListener;
    return l;
}

yflFavList_t *yflBookmarkList(void)
{
    return &s_bookmarks;
}

int yflFavListCreate(yflFavList_t *list)
{
    ycGUIAtDestroy(s_Release);
    ycGUIWidget_t *fave = ycGUIWidgetFind("favemenu", nullptr);
    if (!fave) {
        ylLogWrite(YL_ERROR, "yflFavListCreate: no \"favemenu\" for \"%s\"", list->menuLabel);
        return 0;
    }
    list->menu = ycMenuCreate(nullptr, list->menuName, list->menuListener);
    ycMenuAddSubmenu(fave, list->menuLabel, list->menu);
    list->dialog = ycDialogCreate(nullptr, list->dialogName, list->dialogTitle, 0, list->saveListener);
    std::string prefix = list->prefix;
    list->tree = ycTreeCreate(list->dialog, (prefix + "_tree").c_str(), GUI_TREE_SINGLE, 500, 25, s_TreeCB);
    ycGUIWidgetSetUserData(list->tree, (uintptr_t)list);
    static const char *labels[5] = {"Move Up", "Move Down", "Add Folder", "Rename", "Delete"};
    static const char *names[5] = {"_up", "_down", "_folder", "_rename", "_delete"};
    int width = 0, height = 0;
    for (int i = 0; i < 5; i++) {
        list->buttons[i] = ycButtonCreate(list->dialog, (prefix + names[i]).c_str(), labels[i], 0, 0, 0, s_ButtonCB);
        ycGUIWidgetSetUserData(list->buttons[i], (uintptr_t)list);
        width = std::max(width, ycGUIWidgetGetWidth(list->buttons[i]));
        height = std::max(height, ycGUIWidgetGetHeight(list->buttons[i]));
    }
    // One row of buttons of one size under the tree.
    for (int i = 0; i < 5; i++) {
        ycGUIWidgetSetSize(list->buttons[i], width, height);
        if (i == 0)
            ycGUIPlace(list->buttons[i], list->tree, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
        else
            ycGUIPlace(list->buttons[i], list->buttons[i - 1], 1, GUI_PLACE_RIGHT_TOPFLUSH, 1);
        ycGUIPlaceUpdate(list->buttons[i]);
    }
    ycDialogAddOK(list->dialog, "Save");
    // Escape closes it as Save does: the tree holds the user's changes, which a close without
    // saving would leave out of the file and the menu.
    ycDialogSetEscape(list->dialog, GUI_DIALOG_OK);
    ycMenuAddItem(list->menu, list->organizeLabel);
    ycMenuAddSeparator(list->menu);
    return 1;
}

void yflFavListShow(yflFavList_t *list)
{
    ycGUIWidget_t *d = list->dialog;
    ycGUIWidgetShow(d, 1);
    // A third of the free height down puts so tall a dialog over the interface bar: it starts
    // below the bar while it fits above the screen's foot.
    int viewY = 0;
    ycInterfaceGetViewRect(nullptr, &viewY, nullptr, nullptr);
    const int lowest = ycGUIGetScreenHeight() - ycGUIWidgetGetHeight(d);
    const int y = std::max(0, std::min(std::max(ycGUIWidgetGetY(d), viewY), lowest));
    if (y != ycGUIWidgetGetY(d))
        ycGUIWidgetMoveTo(d, ycGUIWidgetGetX(d), y, 1);
    yflFavListUpdateButtons(list);
}

yflFavoriteNode_t *yflFavListEntry(yflFavList_t *list, ycTreeNode_t *node)
{
    auto it = list->entries.find(node);
    return it == list->entries.end() ? nullptr : it->second;
}

ycTreeNode_t *yflFavListNodeOf(yflFavList_t *list, const yflFavoriteNode_t *entry)
{
    for (auto &kv : list->entries)
        if (kv.second == entry)
            return kv.first;
    return nullptr;
}

ycTreeNode_t *yflFavListAdd(yflFavList_t *list, ycTreeNode_t *parent, const yflFavoriteNode_t &entry)
{
    if (!list->tree)
        return nullptr;
    yflFavoriteNode_t *parentEntry = parent ? yflFavListEntry(list, parent) : nullptr;
    if (parent && (!parentEntry || !parentEntry->submenu))
        parent = nullptr, parentEntry = nullptr;
    int folder = strcmp(entry.type, "FOLDER") == 0;
    ycTreeNode_t *node = ycTreeAdd(list->tree, parent, entry.title ? entry.title : "", folder);
    if (!node)
        return nullptr;
    yflFavoriteNode_t *e = new yflFavoriteNode_t(entry);
    e->url = s_Dup(entry.url);
    e->title = s_Dup(entry.title ? entry.title : "");
    e->menu = e->submenu = nullptr;
    list->entries[node] = e;
    s_AddItem(list, parentEntry ? parentEntry->submenu : list->menu, node, e);
    return node;
}

void yflFavListRemove(yflFavList_t *list, ycTreeNode_t *node)
{
    if (!node)
        return;
    std::vector<ycTreeNode_t *> post;
    s_Collect(node, &post);
    for (ycTreeNode_t *n : post) {
        yflFavoriteNode_t *e = yflFavListEntry(list, n);
        if (!e)
            continue;
        if (int item = e->menu ? s_ItemOf(e->menu, e) : 0)
            ycMenuRemoveItem(e->menu, item);
        if (e->submenu) {
            for (size_t i = 0; i < list->submenus.size(); i++)
                if (list->submenus[i] == e->submenu) {
                    list->submenus.erase(list->submenus.begin() + (long)i);
                    break;
                }
            ycGUIWidgetDestroy(e->submenu);
        }
        list->entries.erase(n);
        s_FreeEntry(e);
    }
    if (s_dialogNode && std::find(post.begin(), post.end(), s_dialogNode) != post.end())
        s_dialogNode = nullptr;
    ycTreeRemove(node);
}

void yflFavListLoad(yflFavList_t *list, const char *text, size_t size, void (*added)(yflFavoriteNode_t *))
{
    yflFavFile_t file;
    yflParseFavorites(text, size, list->mode, &file);
    list->title = file.title;
    list->heading = file.heading;
    std::vector<ycTreeNode_t *> nodes;
    for (const yflFavLine_t &l : file.lines) {
        yflFavoriteNode_t e = {};
        strcpy(e.type, l.folder ? "FOLDER" : "FAVORITE");
        e.url = l.folder || (l.url.empty() && list->mode == 2) ? nullptr : (char *)l.url.c_str();
        e.title = (char *)l.title.c_str();
        e.mx = l.n[0], e.my = l.n[1], e.cx = l.n[2], e.cy = l.n[3], e.ch = l.n[4];
        ycTreeNode_t *parent = l.parent >= 0 ? nodes[(size_t)l.parent] : nullptr;
        ycTreeNode_t *node = yflFavListAdd(list, parent, e);
        nodes.push_back(node);
        if (node && added && !l.folder)
            added(yflFavListEntry(list, node));
    }
}

std::string yflFavListFormat(yflFavList_t *list)
{
    yflFavFile_t file;
    file.title = list->title;
    file.heading = list->heading;
    for (ycTreeNode_t *n = ycTreeGetFirst(list->tree); n; n = ycTreeGetNextSibling(n))
        s_FormatNode(list, n, 1, &file);
    return yflFormatFavorites(file, list->mode);
}

void yflFavListRebuildMenu(yflFavList_t *list)
{
    if (!list->menu)
        return;
    ycMenuClear(list->menu);
    for (ycGUIWidget_t *m : list->submenus)
        ycGUIWidgetDestroy(m);
    list->submenus.clear();
    for (auto &kv : list->entries)
        kv.second->submenu = kv.second->menu = nullptr;
    ycMenuAddItem(list->menu, list->organizeLabel);
    ycMenuAddSeparator(list->menu);
    for (ycTreeNode_t *n = ycTreeGetFirst(list->tree); n; n = ycTreeGetNextSibling(n))
        s_MenuNode(list, list->menu, n);
}

void yflFavListClear(yflFavList_t *list)
{
    for (auto &kv : list->entries)
        s_FreeEntry(kv.second);
    list->entries.clear();
    list->submenus.clear();
    list->menu = list->dialog = list->tree = nullptr;
    for (auto &b : list->buttons)
        b = nullptr;
    list->title.clear();
    list->heading.clear();
}

ycGUIWidget_t *yflFavListMenu(yflFavList_t *list)
{
    return list->menu;
}

ycGUIWidget_t *yflFavListTree(yflFavList_t *list)
{
    return list->tree;
}

ycGUIWidget_t *yflFavListDialog(yflFavList_t *list)
{
    return list->dialog;
}

yflFavoriteNode_t *yflFavListChosen(yflFavList_t *list, ycGUIWidget_t *menu, int index)
{
    uintptr_t data = ycMenuGetItemData(menu, index);
    if (!data)
        return nullptr;
    for (auto &kv : list->entries)
        if ((uintptr_t)kv.second == data)
            return kv.second;
    return nullptr;
}

// ---- the shared Rename and Delete dialogs ----

void yflOpenRename(int mode, ycTreeNode_t *node)
{
    yflFavoriteNode_t *e = yflFavListEntry(s_ListOfMode(mode), node);
    if (!e)
        return;
    s_dialogMode = mode;
    s_dialogNode = node;
    if (!s_renameDialog) {
        s_renameDialog = ycDialogCreate(nullptr, "yfl_rename", nullptr, 1, yflRenameDlgCB);
        s_renameText = ycEditTextOneCreate(s_renameDialog, "yfl_renametext", "", 200, 30, 0, nullptr);
        ycDialogAddOK(s_renameDialog, "Rename");
        ycDialogAddCancel(s_renameDialog, "Cancel");
    }
    char prompt[128];
    snprintf(prompt, sizeof prompt, "Rename \"%s\" to:", s_Cut(e->title, 64).c_str());
    ycEditTextSetPrompt(s_renameText, prompt);
    // The field is as wide as its prompt, so that a long name shows whole (the dialog grows with it).
    Y3DFONT *font = ycGUIGetDefaultFont();
    const int need = font ? ygTextGetWidth(prompt, font) : 0;
    ycGUIWidgetSetSize(s_renameText, std::max(need, 200), ycGUIWidgetGetHeight(s_renameText));
    ycEditTextSetText(s_renameText, e->title);
    ycGUIWidgetShow(s_renameDialog, 1);
}

void yflOpenDelete(int mode, ycTreeNode_t *node)
{
    yflFavoriteNode_t *e = yflFavListEntry(s_ListOfMode(mode), node);
    if (!e)
        return;
    s_dialogMode = mode;
    s_dialogNode = node;
    if (!s_deleteDialog) {
        s_deleteDialog = ycDialogCreate(nullptr, "yfl_delete", nullptr, 1, yflDeleteDlgCB);
        s_deleteText = ycStaticTextCreate(s_deleteDialog, "yfl_deletetext", "", 300, 40);
        ycDialogAddOK(s_deleteDialog, "Delete");
        ycDialogAddCancel(s_deleteDialog, "Cancel");
    }
    char text[128];
    snprintf(text, sizeof text, "Delete \"%s\"?", s_Cut(e->title, 64).c_str());
    ycStaticTextSetText(s_deleteText, text);
    ycGUIWidgetShow(s_deleteDialog, 1);
}

ycGUIWidget_t *yflRenameDialog(void)
{
    return s_renameDialog;
}

ycGUIWidget_t *yflDeleteDialog(void)
{
    return s_deleteDialog;
}

uint32_t yflRenameDlgCB(ycGUIWidget_t *dialog, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    yflFavList_t *list = s_ListOfMode(s_dialogMode);
    ycTreeNode_t *node = s_dialogNode;
    yflFavoriteNode_t *e = yflFavListEntry(list, node);
    if (((ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK || !e) {
        if (s_dialogMode == 2)
            yflLandmarkDialogDone();
        s_dialogNode = nullptr;
        return 0;
    }
    std::string name = yflCleanTitle(ycEditTextGetText(s_renameText));
    if (name.empty()) {
        ycGUIWidgetShow(dialog, 1);
        return 0;
    }
    if (s_dialogMode == 2)
        name = s_Cut(name, YFL_LANDMARK_NAME_MAX);
    std::string old = e->title ? e->title : "";
    ycTreeSetText(node, name.c_str());
    free(e->title);
    e->title = strdup(name.c_str());
    if (int item = e->menu ? s_ItemOf(e->menu, e) : 0)
        ycMenuSetItemText(e->menu, item, s_Label(e->title).c_str());
    s_dialogNode = nullptr;
    if (s_dialogMode == 2)
        yflLandmarkRenamed(e, old.c_str());
    return 0;
}

uint32_t yflDeleteDlgCB(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    yflFavList_t *list = s_ListOfMode(s_dialogMode);
    ycTreeNode_t *node = s_dialogNode;
    yflFavoriteNode_t *e = yflFavListEntry(list, node);
    s_dialogNode = nullptr;
    if (((ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK || !e) {
        if (s_dialogMode == 2)
            yflLandmarkDialogDone();
        return 0;
    }
    // The rows around the node: the one above, and the one that takes its row once it is gone.
    ycTreeNode_t *above = ycTreeGetPrevVisible(node), *below = ycTreeGetNextVisible(node);
    while (below) {
        ycTreeNode_t *p = below->parent;
        while (p && p != node)
            p = p->parent;
        if (p != node)
            break;
        below = ycTreeGetNextVisible(below);
    }
    yflFavoriteNode_t removed = *e;
    std::string name = e->title ? e->title : "";
    removed.title = (char *)name.c_str();
    removed.url = nullptr;
    yflFavListRemove(list, node);
    if (s_dialogMode == 2)
        yflLandmarkDeleted(&removed);
    ycTreeNode_t *select = below ? below : above ? above : ycTreeGetFirst(list->tree);
    if (select)
        ycTreeSelect(select, 1);
    yflFavListUpdateButtons(list);
    return 0;
}

// ---- bookmarks ----

int yflCreateBookmarkMenu(void)
{
    yflFavList_t *list = &s_bookmarks;
    yflFavListClear(list);
    if (!yflFavListCreate(list))
        return 0;
    // The file's whole bytes: a zero byte ends only its own line.
    ylLogWrite(YL_DEBUG, "Called ycGetFavoritePages()");
    size_t size = 0;
    char *text = yflReadFile(YFL_BOOKMARK_FILE, &size);
    yflFavListLoad(list, text, size, nullptr);
    delete[] text;
    return 0;
}

uint32_t yflFindBookmark(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY || message != GUI_MSG_NOTIFY || !payload)
        return 0;
    yflFavList_t *list = &s_bookmarks;
    int index = ((ycMenuEvent_t *)payload)->index;
    if (menu == list->menu && index == 1) {
        yflFavListShow(list);
        return 0;
    }
    yflFavoriteNode_t *e = yflFavListChosen(list, menu, index);
    if (!e || !e->url || !e->url[0])
        return 0;
    ycSetString(&ycNavRequest.url, e->url);
    long rating = ycConsoleGetRating();
    // A page of the world itself stands at its sign, or nowhere: the App Server does not know it.
    if (ycLocateWorldPage(e->url, rating, ycURLPositionGoToSite))
        return 0;
    ycTimerAddOneShot(YFL_LOCATE_TIMEOUT_MS, ycLocateTimedOut, (uintptr_t)ycURLPositionGoToSite);
    // Located on the App Server at the console's content rating.
    yflLocateURL(e->url, rating, ycURLPositionGoToSite);
    return 0;
}

static void s_SaveBookmarks(void)
{
    ycPutFavoritePages(yflFavListFormat(&s_bookmarks).c_str());
    yflFavListRebuildMenu(&s_bookmarks);
}

uint32_t yflBookmarkSave(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY && payload &&
        ((ycDialogEvent_t *)payload)->id == GUI_DIALOG_OK)
        s_SaveBookmarks();
    return 0;
}

void yflDoBMRename(void)
{
    yflOpenRename(1, ycTreeGetSelected(s_bookmarks.tree, nullptr));
}

void yflDoBMDelete(void)
{
    yflOpenDelete(1, ycTreeGetSelected(s_bookmarks.tree, nullptr));
}

void yflBookmarkAddFolder(void)
{
    s_AddFolder(&s_bookmarks);
}

int yflAddBookmark(const char *url, const char *title)
{
    if (!url || !url[0])
        return 1;
    // Without the list the file was never read: saving now would lose the user's bookmarks.
    if (!s_bookmarks.tree) {
        ylLogWrite(YL_ERROR, "yflAddBookmark: no bookmark list");
        return 1;
    }
    std::string u = yflCleanUrl(url);
    std::string t = yflCleanTitle(title && title[0] ? title : url);
    yflFavoriteNode_t e = {};
    strcpy(e.type, "FAVORITE");
    e.url = (char *)u.c_str();
    e.title = (char *)t.c_str();
    yflFavListAdd(&s_bookmarks, nullptr, e);
    s_SaveBookmarks();
    return 0;
}

void yflBookmarksShutdown(void)
{
    yflFavListClear(&s_bookmarks);
    s_dialogNode = nullptr;
}
