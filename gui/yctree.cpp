// Trees: nodes in display order, selection and double clicks, expand boxes, moves into and out of
// folders, keyboard scrolling and drawing.
//
// Rows are counted again after every change of the shown set; the hovered, pressed and
// last-clicked rows are forgotten then, so a row number never names another node than the one
// the user pressed or clicked.
#include "gui/yctree.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"

// Keeps nodes in nested 1-based pointer arrays and finds display rows by walking them from the
// top; no table of rows is stored. ycTreeProc hands messages to the scroll state, s_HitTest turns
// a point into a row and a part, and s_Release acts when the release matches the press. Changes to
// the shown rows end in s_RowsChanged, and only after it is the first row adjusted. Selection
// changes and double clicks reach the listener through s_Notify. The box images are shared by all
// trees.
#define TREE_DOUBLE_MS 500

enum { PART_NONE = 0, PART_BOX = 1, PART_TEXT = 2 };
enum { KEY_UP = 200, KEY_PAGEUP = 201, KEY_DOWN = 208, KEY_PAGEDOWN = 209 };

static ycGUIImage_t *s_expand, *s_collapse;
static int s_loaded;

static void s_ForgetSkin(void)
{
    s_expand = s_collapse = nullptr;
    s_loaded = 0;
}

static void s_LoadSkin(void)
{
    if (s_loaded)
        return;
    // Set before the images are fetched, so a missing image is not asked for again with each new
    // tree. s_ForgetSkin clears it, and the next tree then loads and registers anew.
    s_loaded = 1;
    ycGUIAtDestroy(s_ForgetSkin);
    s_expand = ycGUIImageCreate("tree_expand");
    s_collapse = ycGUIImageCreate("tree_collapse");
    ycListboxFrameGroup(0);
    ycListboxFrameGroup(1);
}

static int s_Indent(void) { return (s_expand ? s_expand->width : 0) + 6; }
static int s_BoxH(void) { return s_expand ? s_expand->height + 6 : 0; }
static int s_FontH(void) { return ycGUIGetDefaultFont() ? ygFontGetHeight(ycGUIGetDefaultFont()) : 0; }

// The tallest of font, image cell and box wins: 13, 16 and 9 + 6 give 16. Hit test and drawing
// both take the height from here and have to agree.
static int s_RowH(ycTree_t *d)
{
    int h = s_FontH();
    if (d->cellH > h)
        h = d->cellH;
    return s_BoxH() > h ? s_BoxH() : h;
}

static ycTree_t *s_Data(ycGUIWidget_t *w) { return (ycTree_t *)ycGUIWidgetGetData(w, GUI_KIND_TREE); }
static ycTree_t *s_TreeOf(ycTreeNode_t *n) { return n ? s_Data(n->tree) : nullptr; }

// ---- order ----

static ptrArray_t *s_Siblings(ycTreeNode_t *n)
{
    return n->parent ? n->parent->children : s_TreeOf(n)->nodes;
}

static int s_Position(ycTreeNode_t *n) { return ptrArrayFind(s_Siblings(n), n, 1, nullptr); }

static ycTreeNode_t *s_Child(ycTreeNode_t *n, int i) { return (ycTreeNode_t *)ptrArrayGet(n->children, i); }

// Relies on ptrArrayGet giving null outside the array; s_Next climbs to the parent on that null.
static ycTreeNode_t *s_Sibling(ycTreeNode_t *n, int delta)
{
    return (ycTreeNode_t *)ptrArrayGet(s_Siblings(n), s_Position(n) + delta);
}

// Counts the node itself, so the top level has depth 1.
static int s_Depth(ycTreeNode_t *n)
{
    int depth = 0;
    for (; n; n = n->parent)
        depth++;
    return depth;
}

// Gives the next node in display order: the first child, else the next sibling of the node or of
// its nearest ancestor that has one. With visibleOnly the children of a closed folder are stepped
// over; n itself has to be a shown node then.
static ycTreeNode_t *s_Next(ycTreeNode_t *n, int visibleOnly)
{
    if (!n)
        return nullptr;
    if (ptrArrayCount(n->children) > 0 && (!visibleOnly || n->expanded))
        return s_Child(n, 1);
    for (; n; n = n->parent)
        if (ycTreeNode_t *s = s_Sibling(n, 1))
            return s;
    return nullptr;
}

// The reverse of s_Next: the last node, however deep, under the previous sibling, or that sibling
// itself when nothing under it counts. A first child gives its parent.
static ycTreeNode_t *s_Prev(ycTreeNode_t *n, int visibleOnly)
{
    if (!n)
        return nullptr;
    ycTreeNode_t *p = s_Position(n) > 1 ? s_Sibling(n, -1) : nullptr;
    if (!p)
        return n->parent;
    while (ptrArrayCount(p->children) > 0 && (!visibleOnly || p->expanded))
        p = s_Child(p, ptrArrayCount(p->children));
    return p;
}

static int s_Shown(ycTreeNode_t *n)
{
    for (ycTreeNode_t *a = n->parent; a; a = a->parent)
        if (!a->expanded)
            return 0;
    return 1;
}

static ycTreeNode_t *s_First(ycTree_t *d) { return (ycTreeNode_t *)ptrArrayGet(d->nodes, 1); }

// The 1-based display row of a shown node, else 0.
static int s_RowOf(ycTreeNode_t *n)
{
    if (!n || !s_Shown(n))
        return 0;
    int row = 1;
    for (ycTreeNode_t *r = s_First(s_TreeOf(n)); r && r != n; r = s_Next(r, 1))
        row++;
    return row;
}

// Walks from the top on each call. Row 0 and rows past the end give null, so callers can pass a
// cleared row.
static ycTreeNode_t *s_NodeAt(ycTree_t *d, int row)
{
    ycTreeNode_t *n = row >= 1 ? s_First(d) : nullptr;
    for (int r = 1; n && r < row; r++)
        n = s_Next(n, 1);
    return n;
}

// Rows taken by the node and, while it is expanded, its shown descendants.
static int s_RowsOf(ycTreeNode_t *n)
{
    int rows = 1;
    if (n->expanded)
        for (int i = 1; i <= ptrArrayCount(n->children); i++)
            rows += s_RowsOf(s_Child(n, i));
    return rows;
}

// Counts the rows again and forgets the rows the pointer and the clicks were on.
static void s_RowsChanged(ycTree_t *d)
{
    int rows = 0;
    for (ycTreeNode_t *n = s_First(d); n; n = s_Next(n, 1))
        rows++;
    ycScrollSetCount(d->scroll, (uint16_t)rows);
    d->hoveredRow = d->pressedRow = d->lastRow = 0;
    d->hoveredPart = d->pressedPart = PART_NONE;
}

// Takes the results of plain arithmetic: -1 becomes 0, where the bare cast to 16 bits would give
// 65535.
static void s_SetFirst(ycTree_t *d, int first)
{
    ycScrollSetFirst(d->scroll, (uint16_t)(first < 0 ? 0 : first > 0xFFFF ? 0xFFFF : first));
}

// ---- nodes ----

static void s_Notify(ycTreeNode_t *n, uint32_t selected, uint32_t doubleClick)
{
    ycTreeEvent_t e = {n, selected, doubleClick};
    ycGUIWidgetNotify(n->tree, GUI_MSG_NOTIFY, &e);
}

ycTreeNode_t *ycTreeAdd(ycGUIWidget_t *w, ycTreeNode_t *parentNode, const char *text, int isFolder)
{
    ycTree_t *d = s_Data(w);
    // Only a folder has a children array, even when it is empty, so this also refuses a leaf as
    // parent.
    if (!d || (parentNode && (parentNode->tree != w || !parentNode->children)))
        return nullptr;
    if (d->nodeCount >= YC_GUI_MAX_ITEMS) {
        ylLogWrite(YL_ERROR, "ycTreeAdd: too many nodes");
        return nullptr;
    }
    ycTreeNode_t *n = (ycTreeNode_t *)calloc(1, sizeof *n);
    char *copy = text ? strdup(text) : nullptr;
    ptrArray_t *children = isFolder ? ptrArrayNew() : nullptr;
    if (!n || (text && !copy) || (isFolder && !children)) {
        free(n);
        free(copy);
        ptrArrayFree(children, nullptr);
        ylLogWrite(YL_ERROR, "ycTreeAdd: mem error");
        return nullptr;
    }
    *n = ycTreeNode_t{copy, nullptr, 0, 0, 1, 0, w, parentNode, children};
    if (!ptrArrayAppend(parentNode ? parentNode->children : d->nodes, n)) {
        free(copy);
        ptrArrayFree(children, nullptr);
        free(n);
        ylLogWrite(YL_ERROR, "ycTreeAdd: vector error");
        return nullptr;
    }
    d->nodeCount++;
    // A row added above the first one in view pushes the others down by one; moving first along
    // keeps the same rows in view. A node under a closed folder has no row, so nothing is counted
    // again.
    if (s_Shown(n)) {
        const int row = s_RowOf(n), first = ycScrollGetFirst(d->scroll);
        s_RowsChanged(d);
        if (row <= first)
            s_SetFirst(d, first + 1);
    }
    return n;
}

static void s_Free(ycTreeNode_t *n)
{
    ptrArrayFree(n->children, nullptr);
    free(n->text);
    free(n);
}

// Takes the node and its subtree out of the tree's structure and frees them; no rows counted.
static void s_Drop(ycTree_t *d, ycTreeNode_t *n)
{
    // Deselecting comes first, so the listener hears of a selected node while it is still linked
    // and readable. The children then go from last to first, and the node itself goes last.
    ycTreeSelect(n, 0);
    while (ptrArrayCount(n->children) > 0)
        s_Drop(d, s_Child(n, ptrArrayCount(n->children)));
    ptrArrayRemove(s_Siblings(n), s_Position(n));
    d->nodeCount--;
    s_Free(n);
}

void ycTreeRemove(ycTreeNode_t *n)
{
    ycTree_t *d = s_TreeOf(n);
    if (!d)
        return;
    // All three are read now because s_Drop frees n.
    const int row = s_RowOf(n), rows = row ? s_RowsOf(n) : 0, first = ycScrollGetFirst(d->scroll);
    s_Drop(d, n);
    s_RowsChanged(d);
    if (row && row <= first) {
        // The removed rows that lay above the view: with first 10, row 8 and 5 rows, above is 3
        // and first becomes 7. With only 2 rows first becomes 8, and the same top row stays in
        // view.
        const int above = first - row + 1;
        s_SetFirst(d, first - (above < rows ? above : rows));
    }
}

static void s_FreeTree(void *p)
{
    ycTreeNode_t *n = (ycTreeNode_t *)p;
    // Runs for each node as ptrArrayFree's callback, children first. The pointer is cleared so
    // that s_Free doesn't free the array a second time. Unlike s_Drop, this tells the listener
    // nothing.
    ptrArrayFree(n->children, s_FreeTree);
    n->children = nullptr;
    s_Free(n);
}

void ycTreeClear(ycGUIWidget_t *w)
{
    ycTree_t *d = s_Data(w);
    if (!d)
        return;
    while (ptrArrayCount(d->nodes) > 0)
        s_Drop(d, (ycTreeNode_t *)ptrArrayGet(d->nodes, ptrArrayCount(d->nodes)));
    s_RowsChanged(d);
    ycScrollSetFirst(d->scroll, 0);
    d->cellW = d->cellH = 0;
}

const char *ycTreeGetText(ycTreeNode_t *n) { return n ? n->text : nullptr; }

void ycTreeSetText(ycTreeNode_t *n, const char *text)
{
    if (!n)
        return;
    // Copied before the old text is freed: without memory the old text stays, and text may point
    // into it.
    char *copy = text ? strdup(text) : nullptr;
    if (text && !copy)
        return;
    free(n->text);
    n->text = copy;
}

void ycTreeSetData(ycTreeNode_t *n, uint32_t data)
{
    if (n)
        n->data = data;
}

int ycTreeIsEnabled(ycTreeNode_t *n) { return n ? (int)n->enabled : 0; }
int ycTreeIsSelected(ycTreeNode_t *n) { return n ? (int)n->selected : 0; }
int ycTreeIsExpanded(ycTreeNode_t *n) { return n ? (int)n->expanded : 0; }
ycGUIWidget_t *ycTreeNodeGetTree(ycTreeNode_t *n) { return n ? n->tree : nullptr; }

void ycTreeSelect(ycTreeNode_t *n, int on)
{
    ycTree_t *d = s_TreeOf(n);
    const uint32_t state = on ? 1 : 0;
    // An unchanged state sends no event. With GUI_TREE_NONE the state stays 0, so selecting the
    // same node again reports it again.
    if (!d || n->selected == state || (n->children && !d->foldersSelectable))
        return;
    // The others are deselected first, those in closed folders included, each with its own event.
    // The nested call passes 0 and so skips this loop.
    if (d->selectType == GUI_TREE_SINGLE && state)
        for (ycTreeNode_t *o = s_First(d); o; o = s_Next(o, 0))
            if (o != n && o->selected)
                ycTreeSelect(o, 0);
    if (d->selectType != GUI_TREE_NONE)
        n->selected = state;
    s_Notify(n, state, 0);
}

ycTreeNode_t *ycTreeGetSelected(ycGUIWidget_t *w, ycTreeNode_t *after)
{
    ycTree_t *d = s_Data(w);
    if (!d || (after && after->tree != w))
        return nullptr;
    for (ycTreeNode_t *n = after ? s_Next(after, 0) : s_First(d); n; n = s_Next(n, 0))
        if (n->selected)
            return n;
    return nullptr;
}

ycTreeNode_t *ycTreeGetFirst(ycGUIWidget_t *w)
{
    ycTree_t *d = s_Data(w);
    return d ? s_First(d) : nullptr;
}

ycTreeNode_t *ycTreeGetChild(ycTreeNode_t *n, ycTreeNode_t *after)
{
    if (!n || !n->children)
        return nullptr;
    if (!after)
        return s_Child(n, 1);
    return after->parent == n ? s_Sibling(after, 1) : nullptr;
}

ycTreeNode_t *ycTreeGetNextSibling(ycTreeNode_t *n) { return n ? s_Sibling(n, 1) : nullptr; }
ycTreeNode_t *ycTreeGetNextVisible(ycTreeNode_t *n) { return s_Next(n, 1); }
ycTreeNode_t *ycTreeGetPrevVisible(ycTreeNode_t *n) { return s_Prev(n, 1); }

void ycTreeExpand(ycTreeNode_t *n, int on)
{
    ycTree_t *d = s_TreeOf(n);
    // Returning on an unchanged state matters, because s_RowsChanged would forget a press in
    // progress.
    if (!d || !n->children || n->expanded == (on ? 1u : 0u))
        return;
    n->expanded = on ? 1 : 0;
    s_RowsChanged(d);
}

// ---- moves ----

// Moves the node to position in the children of parent (null: the top level).
static void s_MoveTo(ycTreeNode_t *n, ycTreeNode_t *parent, int position)
{
    ycTree_t *d = s_TreeOf(n);
    ptrArray_t *from = s_Siblings(n);
    const int old = s_Position(n);
    // n leaves its array before position is used, so position counts without it; within the same
    // array everything behind n has moved up by one. The subtree comes along because it hangs from
    // n.
    ptrArrayRemove(from, old);
    ptrArray_t *to = parent ? parent->children : d->nodes;
    if (position > ptrArrayCount(to) + 1)
        position = ptrArrayCount(to) + 1;
    if (ptrArrayInsert(to, n, position)) {
        n->parent = parent;
    } else {
        ptrArrayInsert(from, n, old);   // no room: stays where it was
        ylLogWrite(YL_ERROR, "ycTreeMove: vector error");
    }
    s_RowsChanged(d);
}

void ycTreeMoveUp(ycTreeNode_t *n)
{
    ycTree_t *d = s_TreeOf(n);
    ycTreeNode_t *p = d ? s_Prev(n, 1) : nullptr;
    if (!p)
        return;
    // The row above is deeper only when the previous sibling is an open folder with children; n
    // becomes its last child.
    if (s_Depth(p) > s_Depth(n)) {
        ycTreeNode_t *prevSibling = s_Sibling(n, -1);
        s_MoveTo(n, prevSibling, ptrArrayCount(prevSibling->children) + 1);
    } else if (s_Depth(p) == s_Depth(n) && p->children && p->expanded) {
        // An open folder directly above at the same depth has to be empty, otherwise the row above
        // would be one of its nodes.
        s_MoveTo(n, p, 1);
    } else {
        // Here p is a leaf or closed folder beside n, or n's own parent. n takes the place of p,
        // which in the parent's case moves n out of the folder to just above it.
        ycTreeNode_t *parent = p->parent;
        const int at = s_Position(p) - (n->parent == parent && s_Position(n) < s_Position(p) ? 1 : 0);
        s_MoveTo(n, parent, at);
    }
    const int row = s_RowOf(n);
    // Row 4 with first 5 lies above the view, so first becomes 3 and n is the top row.
    if (row && row <= ycScrollGetFirst(d->scroll) + 1)
        s_SetFirst(d, row - 1);
}

void ycTreeMoveDown(ycTreeNode_t *n)
{
    ycTree_t *d = s_TreeOf(n);
    if (!d)
        return;
    ycTreeNode_t *s = s_Sibling(n, 1);
    if (!s) {
        ycTreeNode_t *parent = n->parent;
        if (!parent)
            return;
        // The last child leaves its folder and lands just below it. The position is worked out
        // before n is removed and belongs to another array, so the removal doesn't shift it.
        s_MoveTo(n, parent->parent, s_Position(parent) + 1);
    } else if (s->children && s->expanded) {
        s_MoveTo(n, s, 1);
    } else {
        s_MoveTo(n, n->parent, s_Position(s));   // s moves up one place as n leaves
    }
    const int row = s_RowOf(n), visible = ycScrollGetVisible(d->scroll);
    if (row > ycScrollGetFirst(d->scroll) + visible)
        s_SetFirst(d, row - visible);
}

// ---- geometry ----

typedef struct {
    int left, top, right, bottom;   // the text area, bounds included
} s_Area_t;

static s_Area_t s_AreaOf(ycGUIWidget_t *w)
{
    ycGUIImageGroup_t *g = ycListboxFrameGroup(0);
    s_Area_t a;
    a.left = w->x + (g ? g->borderLeft : 0);
    a.top = w->y + (g ? g->borderTop : 0);
    a.right = ycGUIWidgetGetRight(w) - (g ? g->borderRight : 0) - ycScrollGetWidth();
    a.bottom = ycGUIWidgetGetBottom(w) - (g ? g->borderBottom : 0);
    return a;
}

static void s_HitTest(ycGUIWidget_t *w, ycTree_t *d, int x, int y)
{
    const s_Area_t a = s_AreaOf(w);
    d->hoveredRow = 0;
    d->hoveredPart = PART_NONE;
    const int rowH = s_RowH(d);
    if (rowH <= 0 || x < a.left || x > a.right || y < a.top || y > a.bottom)
        return;
    // With rows of 16 and first 5, a y 40 below the top gives 5 + 1 + 2 = 8. The check against
    // last rejects a strip left over below the visible rows.
    const int row = ycScrollGetFirst(d->scroll) + 1 + (y - a.top) / rowH;
    const int last = ycScrollGetFirst(d->scroll) + ycScrollGetVisible(d->scroll);
    ycTreeNode_t *n = row <= ycScrollGetCount(d->scroll) && row <= last ? s_NodeAt(d, row) : nullptr;
    if (!n)
        return;
    d->hoveredRow = (uint16_t)row;
    // With an indent of 15, a node of depth 2 has its box 15 to 29 from the left edge and its text
    // from 30 on. Elsewhere the row is set but the part stays PART_NONE.
    const int x0 = a.left + (s_Depth(n) - 1) * s_Indent();
    if (x >= x0 + s_Indent())
        d->hoveredPart = PART_TEXT;
    else if (x >= x0 && n->children)
        d->hoveredPart = PART_BOX;
}

// ---- handler ----

static void s_Release(ycGUIWidget_t *w, ycTree_t *d, int x, int y)
{
    s_HitTest(w, d, x, y);
    const int row = d->hoveredRow;
    // A click counts only when press and release hit the same row and part, so moving off before
    // the release cancels it.
    if (row && row == d->pressedRow && d->hoveredPart == d->pressedPart) {
        ycTreeNode_t *n = s_NodeAt(d, row);
        if (d->hoveredPart == PART_TEXT && n->enabled) {
            const uint32_t now = ycTimerGetTime();
            if (d->selectType == GUI_TREE_SEVERAL) {
                ycTreeSelect(n, !n->selected);
            } else if (d->lastRow == row && now - d->lastTime < TREE_DOUBLE_MS) {
                // A second click on the row in less than TREE_DOUBLE_MS. Clearing the row makes a
                // third click start anew instead of counting as another double click.
                d->lastRow = 0;
                s_Notify(n, n->selected, 1);
            } else {
                ycTreeSelect(n, 1);
                d->lastRow = (uint16_t)row;
                d->lastTime = now;
            }
        } else if (d->hoveredPart == PART_BOX) {
            ycTreeExpand(n, !n->expanded);
            d->lastRow = 0;
        } else if (d->hoveredPart != PART_TEXT) {
            d->lastRow = 0;
        }
    }
    d->pressedRow = 0;
    d->pressedPart = PART_NONE;
    d->pressing = 0;
}

static uint32_t s_Key(ycTree_t *d, const ycGUIKeyMsg_t *k)
{
    if (!k->pressed)
        return 0;
    const int first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    switch (k->key) {
    case KEY_UP: s_SetFirst(d, first - 1); return 1;
    // One row of the old page stays in view: with 10 visible rows, first 20 goes to 11, and 9 or
    // less goes to 0.
    case KEY_PAGEUP: s_SetFirst(d, first <= visible - 1 ? 0 : first - visible + 1); return 1;
    case KEY_DOWN: s_SetFirst(d, first + 1); return 1;
    case KEY_PAGEDOWN: s_SetFirst(d, first + visible - 1); return 1;
    default: return 0;
    }
}

static void s_Render(ycGUIWidget_t *w, ycTree_t *d)
{
    const int enabled = ycGUIWidgetIsEnabled(w);
    ycGUIImageGroup_t *dis = ycListboxFrameGroup(1);
    ycGUIImageGroupDraw(enabled || !dis ? ycListboxFrameGroup(0) : dis, w->x, w->y, w->width, w->height, 255);
    const s_Area_t a = s_AreaOf(w);
    // The area's bounds are inclusive, hence the + 1.
    ygGUISetClipRect(a.left, a.top, a.right + 1 - a.left, a.bottom + 1 - a.top);
    // Non-zero only while the pointer is over the row and part that were pressed, so moving off
    // takes the pressed look away and coming back restores it.
    const int pressedShown = d->pressing && d->pressedRow && d->pressedRow == d->hoveredRow &&
                                     d->pressedPart == d->hoveredPart
                                 ? d->pressedRow
                                 : 0;
    const int rowH = s_RowH(d), indent = s_Indent(), boxH = s_BoxH(), first = ycScrollGetFirst(d->scroll);
    Y3DFONT *font = ycGUIGetDefaultFont();
    ycTreeNode_t *n = s_NodeAt(d, first + 1);
    int y = a.top;
    for (int row = first + 1; n && row <= first + ycScrollGetVisible(d->scroll); row++, y += rowH, n = s_Next(n, 1)) {
        const int x = a.left + (s_Depth(n) - 1) * indent;
        if (n->children) {
            const int boxPressed = row == pressedShown && d->pressedPart == PART_BOX;
            ycGUIImage_t *box = !n->expanded && !boxPressed ? s_expand : s_collapse;
            if (box)
                ycGUIImageDraw(box, x + (indent - box->width) / 2, y + (boxH - box->height) / 2, box->width,
                               box->height, 255);
        }
        const int textX = x + indent;
        if (enabled && n->enabled)
            ygTextSetColor(0, 0, 0, 255);
        else
            ygTextSetColor(128, 128, 128, 255);
        const int pressedText = row == pressedShown && d->pressedPart == PART_TEXT;
        const int singlePressing = d->selectType == GUI_TREE_SINGLE && d->pressing && d->pressedPart == PART_TEXT;
        // The pressed row previews the click: an unselected node is drawn selected, a selected one
        // is not. With single selection the old selection is also hidden while a text is pressed,
        // so two rows are never highlighted at once.
        if ((pressedText && !n->selected) || (n->selected && row != pressedShown && !singlePressing)) {
            ygGUIFillRect(textX, y, a.right - textX, rowH, 0, 0, 128, 255);
            ygTextSetColor(255, 255, 255, 255);
        }
        if (n->image)
            ycGUIImageDraw(n->image, textX + (d->cellW - n->image->width) / 2, y + (d->cellH - n->image->height) / 2,
                           n->image->width, n->image->height, 255);
        if (n->text && font)
            ygTextShow(n->text, font, textX + d->cellW, y + (rowH - s_FontH()) / 2);
    }
}

static uint32_t ycTreeProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycTree_t *d = s_Data(w);
    if (!d)
        return 0;
    // The scroll state comes before the tree's own cases, so s_HitTest works with the first row it
    // leaves. On render the order is reversed, and what it draws comes after the rows.
    if (message != GUI_MSG_RENDER)
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
    switch (message) {
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->button != 1)
            return 1;
        if (!m->inside) {
            d->hoveredRow = d->pressedRow = 0;
            d->hoveredPart = d->pressedPart = PART_NONE;
            d->pressing = 0;
        } else if (m->down) {
            s_HitTest(w, d, m->x, m->y);
            ycTreeNode_t *n = s_NodeAt(d, d->hoveredRow);
            // When folders are not selectable, a press on a folder's text is dropped here, so the
            // release finds no matching row. The folder's box still works.
            if (!d->foldersSelectable && d->hoveredPart == PART_TEXT && n && n->children) {
                d->hoveredRow = 0;
                d->hoveredPart = PART_NONE;
            }
            d->pressedRow = d->hoveredRow;
            d->pressedPart = d->hoveredPart;
            d->pressing = 1;
        } else {
            s_Release(w, d, m->x, m->y);
        }
        return 1;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        if (h->on) {
            s_HitTest(w, d, h->x, h->y);
        } else {
            d->hoveredRow = 0;
            d->hoveredPart = PART_NONE;
        }
        return 0;
    }
    case GUI_MSG_KEY: return s_Key(d, (const ycGUIKeyMsg_t *)payload);
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return p->x >= w->x && p->x <= ycGUIWidgetGetRight(w) && p->y >= w->y && p->y <= ycGUIWidgetGetBottom(w);
    }
    case GUI_MSG_RENDER:
        s_Render(w, d);
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
        return 0;
    case GUI_MSG_DESTROY:
        ptrArrayFree(d->nodes, s_FreeTree);
        free(d->scroll);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycTreeCreate(ycGUIWidget_t *parent, const char *name, uint32_t selectType, uint16_t width,
                            uint16_t lines, ycGUICallback_t listener)
{
    if (!width || !lines || selectType > GUI_TREE_NONE_FILES) {
        ylLogWrite(YL_ERROR, "ycTreeCreate: bad parameter");
        return nullptr;
    }
    ycTree_t *d = (ycTree_t *)calloc(1, sizeof *d);
    if (d) {
        d->scroll = ycScrollCreate();
        d->nodes = ptrArrayNew();
    }
    if (!d || !d->scroll || !d->nodes) {
        if (d) {
            free(d->scroll);
            ptrArrayFree(d->nodes, nullptr);
        }
        free(d);
        ylLogWrite(YL_ERROR, "ycTreeCreate: mem error");
        return nullptr;
    }
    s_LoadSkin();
    // The number carries two settings: its remainder by 3 is the selection type, and values from 3
    // up make folders unselectable. So 4 means type 1 without folders.
    d->selectType = selectType % 3;
    d->foldersSelectable = selectType < 3;
    ycGUIWidget_t *w =
        ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name, GUI_KIND_TREE, d, ycTreeProc);
    if (!w) {
        // Without a widget no GUI_MSG_DESTROY will come to free these.
        free(d->scroll);
        ptrArrayFree(d->nodes, nullptr);
        free(d);
        ylLogWrite(YL_ERROR, "ycTreeCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetSetHoverRepeat(w, 3);
    ycGUIWidgetAddMessages(w, GUI_MSG_TICK | GUI_MSG_RENDER | GUI_MSG_FOCUS | GUI_MSG_DESTROY | GUI_MSG_MOUSE |
                                  GUI_MSG_HOVER | GUI_MSG_KEY | GUI_MSG_HITTEST);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
    ycScrollSetVisible(d->scroll, lines);
    ycGUIImageGroup_t *g = ycListboxFrameGroup(0);
    // This equals s_RowH while no cell height is set. Ten lines of 16 with borders of 2 and 2 give
    // a height of 164.
    const int lineH = s_FontH() > s_BoxH() ? s_FontH() : s_BoxH();
    ycGUIWidgetResizeQuiet(w, width, lines * lineH + (g ? g->borderTop + g->borderBottom : 0));
    return w;
}
