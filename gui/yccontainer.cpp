// Containers.
#include "gui/yccontainer.h"

#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"

// Makes grouping widgets that have no data or handler of their own, and shrinks or grows them to
// the box around their children, which is measured afresh on each fit.
ycGUIWidget_t *ycContainerCreate(ycGUIWidget_t *parent, const char *name)
{
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_CONTAINER, nullptr, nullptr);
    if (!w)
        ylLogWrite(YL_ERROR, "ycContainerCreate: couldn't create widget");
    return w;
}

void ycContainerFit(ycGUIWidget_t *w)
{
    if (ycGUIWidgetGetKind(w) != GUI_KIND_CONTAINER)
        return;
    // Children are placed against the container, so its old position and size must not enter into
    // the measurement.
    ycGUIWidgetMoveTo(w, 0, 0, 0);
    ycGUIWidgetResizeQuiet(w, 0, 0);
    int left = 10000, top = 10000, right = -10000, bottom = -10000;
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        ycGUIPlaceUpdate(c);
        left = c->x < left ? c->x : left;
        top = c->y < top ? c->y : top;
        right = ycGUIWidgetGetRight(c) > right ? ycGUIWidgetGetRight(c) : right;
        bottom = ycGUIWidgetGetBottom(c) > bottom ? ycGUIWidgetGetBottom(c) : bottom;
    }
    // Without children the starting values remain, right below left, and the box becomes empty at
    // 0.
    if (right <= left)
        left = right = 0;
    if (bottom <= top)
        top = bottom = 0;
    ycGUIWidgetMoveTo(w, left, top, 0);
    ycGUIWidgetResizeQuiet(w, right - left, bottom - top);
}
