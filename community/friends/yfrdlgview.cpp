// The friends dialogs as modeless panels (see yfrdlgview.h).
#include "community/friends/yfrdlgview.h"

#include <cstdio>
#include <cstring>

#include "platform/window/plpanel.h"
#include "runtime/ylog.h"

namespace {

const int kWidth = 320;
const int kButtonW = 80, kButtonH = 26;

struct View {
    int id;   // the dialog's; 0 for a free place
    plPanel_t panel;
    int maxChars;
};
View s_views[YFR_DLG_MAX];

View *s_View(int id)
{
    for (View &v : s_views)
        if (id && v.id == id)
            return &v;
    return nullptr;
}

void s_Press(int id, int button)
{
    View *v = s_View(id);
    if (!v)
        return;
    char typed[YFR_DV_TEXT_MAX + 1] = "";
    if (v->maxChars)
        plPanelGetText(v->panel, YFR_DV_EDIT, typed, (int)sizeof typed);
    yfrDialogPress(id, button, typed);
}

int s_Event(void *user, int control, int event, int a, int)
{
    const int id = (int)(intptr_t)user;
    View *v = s_View(id);
    if (!v)
        return 0;
    switch (event) {
    case PL_PANEL_CLOSE:
        s_Press(id, YFR_PRESS_CANCEL);
        return 1;
    case PL_PANEL_BUTTON:
        s_Press(id, control == YFR_DV_OK ? YFR_PRESS_OK : YFR_PRESS_CANCEL);
        return 1;
    case PL_PANEL_SUBMIT:
        s_Press(id, YFR_PRESS_OK);
        return 1;
    case PL_PANEL_CHAR: {
        // The edit holds at most maxChars bytes; further typing is refused with a beep.
        char now[YFR_DV_TEXT_MAX + 2] = "";
        plPanelGetText(v->panel, YFR_DV_EDIT, now, (int)sizeof now);
        if ((int)strlen(now) >= v->maxChars || a == '\r' || a == '\n') {
            plPanelBeep();
            return 0;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// The OK and Cancel buttons at y, centred together (Cancel only when the dialog has one).
void s_Buttons(plPanel_t p, const yfrDialog_t *d, int y)
{
    const int two = d->cancelText[0] != 0;
    const int left = two ? kWidth / 2 - kButtonW - 10 : (kWidth - kButtonW) / 2;
    plPanelAddButton(p, YFR_DV_OK, d->okText[0] ? d->okText : "OK");
    plPanelPlaceControl(p, YFR_DV_OK, left, y, kButtonW, kButtonH);
    if (two) {
        plPanelAddButton(p, YFR_DV_CANCEL, d->cancelText);
        plPanelPlaceControl(p, YFR_DV_CANCEL, kWidth / 2 + 10, y, kButtonW, kButtonH);
    }
}

void s_Text(plPanel_t p, int control, const char *text, int y, int height)
{
    plPanelAddText(p, control, 0x000000);
    plPanelSetText(p, control, text);
    plPanelPlaceControl(p, control, 10, y, kWidth - 20, height);
}

void s_Body(plPanel_t p, const char *text, int y, int height)
{
    plPanelAddTextView(p, YFR_DV_BODY, 0xFFFFFF);
    plPanelSetRichText(p, YFR_DV_BODY, text, nullptr, 0);
    plPanelPlaceControl(p, YFR_DV_BODY, 10, y, kWidth - 20, height);
}

void s_Edit(plPanel_t p, int y)
{
    plPanelAddEdit(p, YFR_DV_EDIT, YFR_DV_TEXT_MAX);
    plPanelPlaceControl(p, YFR_DV_EDIT, 10, y, kWidth - 20, kButtonH);
}

void s_ShowReceive(plPanel_t p, const yfrDialog_t *d)
{
    char text[sizeof d->status + 16];
    snprintf(text, sizeof text, "Transferred: %s", d->status);
    plPanelSetText(p, YFR_DV_STATUS, text);
    plPanelSetProgress(p, YFR_DV_PROGRESS, d->receivedKb, d->sizeKb);
}

// The controls of each dialog kind; the client height.
int s_Build(plPanel_t p, const yfrDialog_t *d, int *maxChars)
{
    char text[sizeof d->status + sizeof d->text + 2];
    *maxChars = 0;
    switch (d->resource) {
    case YFR_DLG_PROMPT:
        // Two lines: the prompts run wider than the dialog at the desktop's font.
        s_Text(p, YFR_DV_TEXT, d->text, 10, 36);
        s_Edit(p, 52);
        *maxChars = YFR_DV_NAME_MAX;
        s_Buttons(p, d, 88);
        return 124;
    case YFR_DLG_COMPOSE:
    case YFR_DLG_COMPOSE_HELD:
        snprintf(text, sizeof text, "%s%s%s", d->status, d->status[0] && d->text[0] ? "\n" : "", d->text);
        s_Text(p, YFR_DV_TEXT, text, 10, 36);
        s_Edit(p, 50);
        *maxChars = YFR_DV_TEXT_MAX;
        s_Buttons(p, d, 86);
        return 122;
    case YFR_DLG_REPLY:
        s_Text(p, YFR_DV_ORIGINAL, "Original Message:", 8, 18);
        s_Body(p, d->text, 28, 70);
        s_Edit(p, 104);
        *maxChars = YFR_DV_TEXT_MAX;
        s_Buttons(p, d, 140);
        return 176;
    case YFR_DLG_MESSAGE:
        s_Body(p, d->text, 10, 90);
        s_Text(p, YFR_DV_STATUS, d->status, 106, 18);
        s_Buttons(p, d, 130);
        return 166;
    case YFR_DLG_RECEIVING:
        s_Text(p, YFR_DV_TEXT, d->text, 10, 36);
        s_Text(p, YFR_DV_STATUS, "", 50, 18);
        plPanelAddProgress(p, YFR_DV_PROGRESS);
        plPanelPlaceControl(p, YFR_DV_PROGRESS, 10, 74, kWidth - 20, 16);
        s_ShowReceive(p, d);
        s_Buttons(p, d, 100);
        return 136;
    case YFR_DLG_CARD:
        s_Body(p, d->text, 10, 110);
        s_Buttons(p, d, 130);
        return 166;
    default:   // notices, offers, requests and answers
        s_Body(p, d->text, 10, 70);
        s_Buttons(p, d, 90);
        return 126;
    }
}

} // namespace

int yfrDialogViewOpen(const yfrDialog_t *d, plWindow_t owner)
{
    if (!d || !d->id || s_View(d->id))
        return -1;
    View *v = nullptr;
    for (View &slot : s_views)
        if (!slot.id) {
            v = &slot;
            break;
        }
    if (!v)
        return -1;
    plPanel_t p = plPanelCreate(d->caption, kWidth, 120, owner, s_Event, (void *)(intptr_t)d->id);
    if (!p) {
        if (plWindowUsesToolkit())
            ylLogWrite(1, "yfrDialogViewOpen: could not create the dialog \"%s\"", d->caption);
        return -1;
    }
    v->id = d->id;
    v->panel = p;
    int height = s_Build(p, d, &v->maxChars);
    int sw = 1280, sh = 1024;
    plDisplayInfo_t info;
    if (plDisplayGetInfo(&info))
        sw = info.width, sh = info.height;
    const int left = (sw - kWidth) / 2 + d->dx, top = (sh - height) / 2 + d->dy;
    plPanelPlace(p, left, top, left + kWidth, top + height);
    plPanelShow(p, 1);
    if (v->maxChars)
        plPanelFocus(p, YFR_DV_EDIT);
    return 0;
}

void yfrDialogViewUpdate(const yfrDialog_t *d)
{
    View *v = d ? s_View(d->id) : nullptr;
    if (v && d->resource == YFR_DLG_RECEIVING)
        s_ShowReceive(v->panel, d);
}

void yfrDialogViewClose(int id)
{
    View *v = s_View(id);
    if (!v)
        return;
    plPanel_t p = v->panel;
    *v = View{};
    plPanelDestroy(p);
}

uintptr_t yfrDialogViewPanel(int id)
{
    View *v = s_View(id);
    return v ? v->panel : 0;
}
