// Avatar and seed-site labels.
#include "gui/yclabels.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"

// Builds two kinds of label widget and answers their messages. Each create function allocates the
// label's data, hands it to a new widget in the labels layer and picks the messages its handler
// receives; the handler draws the label and frees the data on the destroy message. Avatar labels
// share one visibility switch and can pass presses to a listener, while seed-site labels are only
// drawn. The seed-site fonts are shared too: they are made on demand and released through a GUI
// destroy callback.
static int s_avatarLabelsShown = 1;
static const uint8_t s_avatarColours[2][3] = {{255, 255, 255}, {200, 200, 255}};
static Y3DFONT *s_seedFonts[3];   // Arial 9, 12 and 15, made on the first seed-site label

// ---- avatar labels ----

static ycAvatarLabel_t *s_Avatar(ycGUIWidget_t *w)
{
    return (ycAvatarLabel_t *)ycGUIWidgetGetData(w, GUI_KIND_AVATARLABEL);
}

static uint32_t s_AvatarProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycAvatarLabel_t *d = s_Avatar(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER: {
        if (!s_avatarLabelsShown)
            return 0;
        // An index outside the table is drawn as entry 0, so the setter can store whatever it is
        // given.
        const uint8_t *c = s_avatarColours[d->colour < 2 ? d->colour : 0];
        ygGUIFillRect(w->x, w->y, w->width, w->height, c[0], c[1], c[2], 255);
        if (Y3DFONT *font = ycGUIGetDefaultFont()) {
            ygTextSetColor(0, 0, 0, 255);
            ygTextShow(d->name, font, w->x + 5, w->y + 5);
        }
        return 0;
    }
    case GUI_MSG_HITTEST: {
        // The switch is tested here as well as in drawing, so a hidden label cannot be hit where
        // nothing is visible.
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return s_avatarLabelsShown && ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->down && m->inside) {
            // The event lives on the stack and its name still belongs to the label, so a listener
            // that needs either one later must copy it.
            ycAvatarLabelEvent_t e = {d->name, m->button, m->x, m->y};
            ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
        }
        return 1;
    }
    case GUI_MSG_DESTROY:
        free(d->name);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycAvatarLabelCreate(const char *name, ycGUICallback_t listener)
{
    if (!name) {
        ylLogWrite(YL_ERROR, "ycAvatarLabelCreate: bad parameter");
        return nullptr;
    }
    ycAvatarLabel_t *d = (ycAvatarLabel_t *)calloc(1, sizeof *d);
    // The label keeps its own copy, so the caller's string need not outlive this call.
    if (d)
        d->name = strdup(name);
    if (!d || !d->name) {
        free(d);
        ylLogWrite(YL_ERROR, "ycAvatarLabelCreate: mem error");
        return nullptr;
    }
    ycGUIWidget_t *w =
        ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_LABELS), nullptr, GUI_KIND_AVATARLABEL, d, s_AvatarProc);
    if (!w) {
        // Without a widget there will be no destroy message to free the data, so it is freed here.
        free(d->name);
        free(d);
        ylLogWrite(YL_ERROR, "ycAvatarLabelCreate: unable to create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_MOUSE | GUI_MSG_DESTROY | GUI_MSG_RENDER);
    Y3DFONT *font = ycGUIGetDefaultFont();
    // Leaves 5 pixels on each side of the text, matching the offset used in drawing: a name of 60
    // by 12 gives a label of 70 by 22. Without a default font the label is 10 by 10.
    ycGUIWidgetSetSize(w, (font ? ygTextGetWidth(name, font) : 0) + 10, (font ? ygFontGetHeight(font) : 0) + 10);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceAnchor(w, GUI_ALIGN_CENTER, GUI_ALIGN_BOTTOM);
    return w;
}

void ycAvatarLabelSetColor(ycGUIWidget_t *w, uint32_t index)
{
    if (ycAvatarLabel_t *d = s_Avatar(w))
        d->colour = index;
}

int ycAvatarLabelsShown(void) { return s_avatarLabelsShown; }
void ycAvatarLabelsShow(int on) { s_avatarLabelsShown = on ? 1 : 0; }

// ---- seed-site labels ----

static void s_ReleaseSeedFonts(void)
{
    // Clearing the entries matters because creation tests the first one to decide whether the
    // fonts must be made again.
    for (Y3DFONT *&f : s_seedFonts) {
        ygFontRelease(f);
        f = nullptr;
    }
}

static ycSeedSiteLabel_t *s_Seed(ycGUIWidget_t *w)
{
    return (ycSeedSiteLabel_t *)ycGUIWidgetGetData(w, GUI_KIND_SEEDSITELABEL);
}

static uint32_t s_SeedProc(ycGUIWidget_t *w, uint32_t message, void *)
{
    ycSeedSiteLabel_t *d = s_Seed(w);
    if (!d)
        return 0;
    if (message == GUI_MSG_RENDER) {
        // The widget has no size: its clip would hide everything.
        Y3D_ClearClipRect();
        const int n = ycTextBlockGetLineCount(d->text), lh = ygFontGetHeight(ycTextBlockGetFont(d->text));
        ygTextSetColor(0, 0, 0, 255);
        for (int i = 1; i <= n; i++)
            ycTextBlockDrawLine(d->text, i, w->x - ycTextBlockGetLineWidth(d->text, i) / 2,
                                w->y - n * lh / 2 + (i - 1) * lh);
    } else if (message == GUI_MSG_DESTROY) {
        ycTextBlockFree(d->text);
        free(d);
        w->data = nullptr;
    }
    return 0;
}

ycGUIWidget_t *ycSeedSiteLabelCreate(const char *text)
{
    if (!text) {
        ylLogWrite(YL_ERROR, "ycSeedSiteLabelCreate: bad parameter");
        return nullptr;
    }
    if (!s_seedFonts[0]) {
        const int sizes[3] = {9, 12, 15};
        for (int i = 0; i < 3; i++)
            s_seedFonts[i] = ygFontCreate("Arial", (uint32_t)sizes[i], 1);
        ycGUIAtDestroy(s_ReleaseSeedFonts);
    }
    ycSeedSiteLabel_t *d = (ycSeedSiteLabel_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycSeedSiteLabelCreate: mem error");
        return nullptr;
    }
    d->text = ycTextBlockCreate(text, s_seedFonts[0], 1000, 0);
    if (!d->text) {
        free(d);
        ylLogWrite(YL_ERROR, "ycSeedSiteLabelCreate: unable to create text block");
        return nullptr;
    }
    ycGUIWidget_t *layerRoot = ycGUIGetLayerRoot(GUI_LAYER_LABELS);
    ycGUIWidget_t *w = ycGUIWidgetCreate(layerRoot, nullptr, GUI_KIND_SEEDSITELABEL, d, s_SeedProc);
    if (!w) {
        ycTextBlockFree(d->text);
        free(d);
        ylLogWrite(YL_ERROR, "ycSeedSiteLabelCreate: unable to create widget");
        return nullptr;
    }
    ycGUIWidgetInsertChild(layerRoot, w);
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_DESTROY | GUI_MSG_RENDER);
    ycGUIWidgetResizeQuiet(w, 0, 0);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    return w;
}

void ycSeedSiteLabelSetSize(ycGUIWidget_t *w, int size)
{
    ycSeedSiteLabel_t *d = s_Seed(w);
    // The range check keeps size inside the font array. The label only borrows the font, so its
    // destroy branch does not release it.
    if (d && size >= 0 && size < 3)
        ycTextBlockSetFont(d->text, s_seedFonts[size]);
}
