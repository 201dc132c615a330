// Trees (kind 24): a hierarchy of nodes shown as indented rows in the list-box frame, with expand
// and collapse boxes ("tree_expand", "tree_collapse") on folders, selection of one of three types,
// double clicks (a second click on the same row within 500 ms), keyboard scrolling and the shared
// scroll bar. Owners build, rename, reorder (one row up or down, into and out of folders) and
// delete nodes; node handles belong to the tree and are invalid once removed.
//
// Notifications go to the listener as GUI_MSG_NOTIFY with a ycTreeEvent_t: {node, selected, 0}
// for a selection change, {node, selected, 1} for a double click. Any change of the rows (adding,
// removing, expanding, collapsing, moving) forgets the hovered, pressed and last-clicked rows.
//
// Main thread only. Operations on a null node, a node of another tree or a non-folder parent do
// nothing and give 0 or null.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"
#include "gui/ycscroll.h"
#include "runtime/yptrarray.h"

typedef enum {
    GUI_TREE_SEVERAL = 0,   // each click toggles
    GUI_TREE_SINGLE = 1,
    GUI_TREE_NONE = 2,      // clicks only notify
    // The same with folders not selectable.
    GUI_TREE_SEVERAL_FILES = 3,
    GUI_TREE_SINGLE_FILE = 4,
    GUI_TREE_NONE_FILES = 5
} ycTreeSelectType_t;

typedef struct ycTreeNode ycTreeNode_t;
struct ycTreeNode {
    char *text;               // owned, or null
    ycGUIImage_t *image;      // drawn in the image cell before the text
    uint32_t data;            // the caller's
    uint32_t selected;
    uint32_t enabled;
    uint32_t expanded;        // folders only
    ycGUIWidget_t *tree;
    ycTreeNode_t *parent;     // null at the top level
    ptrArray_t *children;     // exactly for folders (possibly empty)
};

typedef struct {
    ycTreeNode_t *node;
    uint32_t selected;
    uint32_t doubleClick;
} ycTreeEvent_t;

typedef struct {
    ycScrollInfo_t *scroll;    // rows shown, in display order
    uint16_t hoveredRow;       // 1-based display row, 0 none
    uint32_t hoveredPart;      // 0 none, 1 expand box, 2 text
    uint16_t pressedRow;
    uint32_t pressedPart;
    uint16_t lastRow;          // row of the last selecting click
    uint32_t lastTime;         // millisecond time of that click
    uint32_t pressing;         // the left button is down on the tree
    uint16_t cellH, cellW;     // image cell
    uint32_t selectType;       // 0 several, 1 single, 2 none
    uint32_t foldersSelectable;
    ptrArray_t *nodes;         // top level
    uint32_t nodeCount;        // all nodes
} ycTree_t;

// Parent 0: the controls layer. Width and lines nonzero; selectType a ycTreeSelectType_t.
ycGUIWidget_t *ycTreeCreate(ycGUIWidget_t *parent, const char *name, uint32_t selectType, uint16_t width,
                            uint16_t lines, ycGUICallback_t listener);
// A new node last under parentNode (a folder of this tree) or at the top level, or null (logged;
// also beyond YC_GUI_MAX_ITEMS nodes). The view does not shift.
ycTreeNode_t *ycTreeAdd(ycGUIWidget_t *tree, ycTreeNode_t *parentNode, const char *text, int isFolder);
// Deselects the node (notifying), removes it with its children and frees it.
void ycTreeRemove(ycTreeNode_t *node);
void ycTreeClear(ycGUIWidget_t *tree);
const char *ycTreeGetText(ycTreeNode_t *node);
void ycTreeSetText(ycTreeNode_t *node, const char *text);
void ycTreeSetData(ycTreeNode_t *node, uint32_t data);
int ycTreeIsEnabled(ycTreeNode_t *node);
int ycTreeIsSelected(ycTreeNode_t *node);
int ycTreeIsExpanded(ycTreeNode_t *node);
ycGUIWidget_t *ycTreeNodeGetTree(ycTreeNode_t *node);
// Stores by the tree's type (single deselects the others first) and notifies {node, on, 0};
// nothing when unchanged or for a folder that may not be selected.
void ycTreeSelect(ycTreeNode_t *node, int on);
// The first selected node after after (null: from the start) in display order, collapsed folders
// included; null when none.
ycTreeNode_t *ycTreeGetSelected(ycGUIWidget_t *tree, ycTreeNode_t *after);
ycTreeNode_t *ycTreeGetFirst(ycGUIWidget_t *tree);
// The child after after, or the first child.
ycTreeNode_t *ycTreeGetChild(ycTreeNode_t *node, ycTreeNode_t *after);
ycTreeNode_t *ycTreeGetNextSibling(ycTreeNode_t *node);
ycTreeNode_t *ycTreeGetNextVisible(ycTreeNode_t *node);
ycTreeNode_t *ycTreeGetPrevVisible(ycTreeNode_t *node);
// One row up or down: into the neighbouring expanded folder, or out of the own folder at its end.
void ycTreeMoveUp(ycTreeNode_t *node);
void ycTreeMoveDown(ycTreeNode_t *node);
void ycTreeExpand(ycTreeNode_t *node, int on);
