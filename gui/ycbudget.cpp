// The budget bar.
#include "gui/ycbudget.h"

#include <cstdlib>

#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "runtime/ylog.h"

// The built-in groups, loaded on the first creation while the GUI runs.
static struct {
    // Set before the images are created, so a failed load is not tried again until s_ReleaseSkin
    // has cleared it.
    uint32_t loaded;
    ycGUIImageGroup_t *fill, *frame, *thumb;
    // Greatest borderTop of the three groups, 0 if none loaded; ycBudgetCreate makes it the height
    // of the bar.
    int height;
} s_skin;

// Handed to ycGUIAtDestroy by s_LoadSkin. Zeroing the struct drops the freed pointers and lets the
// next creation load again.
static void s_ReleaseSkin(void)
{
    ycGUIImageGroupFree(s_skin.fill);
    ycGUIImageGroupFree(s_skin.frame);
    ycGUIImageGroupFree(s_skin.thumb);
    s_skin = {};
}

static ycGUIImageGroup_t *s_Row(const char *left, const char *middle, const char *right)
{
    return ycGUIImageGroupCreate(left ? ycGUIImageCreate(left) : nullptr, middle ? ycGUIImageCreate(middle) : nullptr,
                                 right ? ycGUIImageCreate(right) : nullptr, 0, 0, 0, 0, 0, 0);
}

static void s_LoadSkin(void)
{
    if (s_skin.loaded)
        return;
    s_skin.loaded = 1;
    ycGUIAtDestroy(s_ReleaseSkin);
    s_skin.fill = s_Row("budget_left_fill", nullptr, "budget_right_fill");
    s_skin.frame = s_Row("budget_left", "budget_middle", "budget_right");
    s_skin.thumb = s_Row("budget_thumb_left", "budget_thumb_middle", "budget_thumb_right");
    // Groups that came back null are skipped, so a missing image only lowers the height.
    for (ycGUIImageGroup_t *g : {s_skin.fill, s_skin.frame, s_skin.thumb})
        if (g && g->borderTop > s_skin.height)
            s_skin.height = g->borderTop;
}

static ycBudget_t *s_Data(ycGUIWidget_t *w) { return (ycBudget_t *)ycGUIWidgetGetData(w, GUI_KIND_BUDGET); }

static void s_Render(ycGUIWidget_t *w, ycBudget_t *d)
{
    int x0 = w->x, x1 = w->x + w->width;
    // The fill's side borders narrow the span that frame and thumb share; without a fill they use
    // the whole width.
    if (ycGUIImageGroup_t *fill = s_skin.fill) {
        ycGUIImageGroupDraw(fill, w->x, w->y, w->width, fill->borderTop, 255);
        x0 += fill->borderLeft;
        x1 -= fill->borderRight;
    }
    if (x0 >= x1)
        return;
    ycGUIImageGroupDraw(s_skin.frame, x0, w->y, x1 - x0, w->height, 255);
    if (!ycGUIWidgetIsEnabled(w))
        return;
    // Multiplying before dividing keeps the fraction: a span of 200 with value 30 of 120 gives 50.
    // A small value can round down to 0, and then no thumb is drawn.
    const int thumb = (x1 - x0) * d->value / d->maximum;
    if (thumb)
        ycGUIImageGroupDraw(s_skin.thumb, x0, w->y, thumb, w->height, 255);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *)
{
    ycBudget_t *d = s_Data(w);
    if (!d)
        return 0;
    if (message == GUI_MSG_RENDER) {
        s_Render(w, d);
    } else if (message == GUI_MSG_DESTROY) {
        free(d);
        w->data = nullptr;
    }
    return 0;
}

ycGUIWidget_t *ycBudgetCreate(ycGUIWidget_t *parent, const char *name, uint16_t maximum, int width)
{
    // s_Render divides by the maximum, so zero must be refused here.
    if (!maximum || width < 0) {
        ylLogWrite(YL_ERROR, "ycBudgetCreate: bad parameter");
        return nullptr;
    }
    s_LoadSkin();
    ycBudget_t *d = (ycBudget_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycBudgetCreate: mem error");
        return nullptr;
    }
    d->maximum = maximum;
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_BUDGET, d, s_Proc);
    // Until the widget exists the data belongs to this function; afterwards GUI_MSG_DESTROY frees
    // it in s_Proc.
    if (!w) {
        free(d);
        ylLogWrite(YL_ERROR, "ycBudgetCreate: couldn't create budget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_DESTROY | GUI_MSG_RENDER);
    ycGUIWidgetResizeQuiet(w, width, s_skin.height);
    return w;
}

uint16_t ycBudgetGetValue(ycGUIWidget_t *w)
{
    ycBudget_t *d = s_Data(w);
    return d ? d->value : 0;
}

void ycBudgetSetValue(ycGUIWidget_t *w, uint16_t value)
{
    // The clamp keeps the thumb within the frame: 300 against a maximum of 120 is stored as 120.
    if (ycBudget_t *d = s_Data(w))
        d->value = value < d->maximum ? value : d->maximum;
}
