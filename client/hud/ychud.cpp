// Heads-up display: the panel, its three lines and the URL field's display.
#include "client/hud/ychud.h"

#include <cstring>
#include <string>

#include "client/shell/ycconfig.h"
#include "engine/y3dfont.h"
#include "gui/ycedittext.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"

// Builds the panel with its text lines and routes all text into them. ycHUDCreate fills the static
// s_hud, the setters write through it, and the panel's destroy listener empties it again, so a
// null panel means there is no HUD. ycHUDSetMessage splits its text and hands the parts to
// ycHUDSetText, which also decides whether the URL field and an auto-hiding panel are visible.
typedef struct {
    ycGUIImageGroup_t *group;
    ycGUIWidget_t *panel, *title, *second, *area, *url;
    int alwaysOn;    // the panel stays shown when empty
    int showUrl;     // URL display
} ycHUD_t;

static ycHUD_t s_hud = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1};

const char *ycWidgetGetText(ycGUIWidget_t *widget)
{
    if (ycGUIWidgetGetKind(widget) == GUI_KIND_STATICTEXT)
        return ycTextBlockGetText(ycStaticTextGetBlock(widget));
    return ycGUIWidgetIsEdit(widget) ? ycEditTextGetText(widget) : nullptr;
}

// Null empties a static text, while for an edit field or combo box it is passed on as it is. A
// combo box shares the edit data and is told apart by its combo member.
void ycWidgetSetText(ycGUIWidget_t *widget, const char *text)
{
    if (ycGUIWidgetGetKind(widget) == GUI_KIND_STATICTEXT) {
        ycStaticTextSetText(widget, text ? text : "");
        return;
    }
    ycEditTextOne_t *one = (ycEditTextOne_t *)ycGUIWidgetGetData(widget, GUI_KIND_EDIT);
    if (one && one->combo)
        ycComboSetText(widget, text);
    else
        ycEditTextSetText(widget, text);
}

// The panel goes with the GUI: its image group and every widget are forgotten then.
static uint32_t s_PanelListener(ycGUIWidget_t *panel, uint32_t, uint32_t message, void *)
{
    // The comparison with the recorded panel keeps the destruction of any other widget from
    // clearing the state.
    if (message == GUI_MSG_DESTROY && panel == s_hud.panel) {
        ycGUIImageGroupFree(s_hud.group);
        s_hud.group = nullptr;
        s_hud.panel = s_hud.title = s_hud.second = s_hud.area = s_hud.url = nullptr;
    }
    return 0;
}

// One centred line below the panel. Minimum and maximum height are both the font height times the
// number of lines, so the line keeps its size whatever its text and the lines placed under it stay
// put: a font height of 13 with 3 lines gives 39.
static ycGUIWidget_t *s_Line(const char *name, Y3DFONT *font, int lines)
{
    ycGUIWidget_t *w = ycStaticTextCreate(s_hud.panel, name, "", YC_HUD_LINE_WIDTH, 0);
    if (!w)
        return nullptr;
    if (font)
        ycStaticTextSetFont(w, font);
    int height = (font ? ygFontGetHeight(font) : 0) * lines;
    ycStaticTextSetMinHeight(w, height);
    ycStaticTextSetMaxHeight(w, height);
    ycStaticTextSetAlignX(w, GUI_ALIGN_CENTER);
    ycStaticTextSetColor(w, 0, 0, 0, 255);
    ycStaticTextSetDisabledColor(w, 0, 0, 0, 255);
    return w;
}

int ycHUDCreate(void)
{
    // Destroying the old panel runs s_PanelListener, which frees the old image group and clears
    // the pointers before new ones are stored.
    ycGUIWidgetDestroy(s_hud.panel);   // built anew
    ycGUIImageGroup_t *group = ycGUIImageGroupCreate(ycGUIImageCreate("hud_topleft"), ycGUIImageCreate("hud_top"),
                                                     ycGUIImageCreate("hud_topright"), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
    if (!group)
        return 0;
    ycGUIWidget_t *panel = ycGraphicScaledCreate(nullptr, "hud", group->borderLeft + group->borderRight +
                                                 YC_HUD_LINE_WIDTH, group->borderTop, group, nullptr);
    if (!panel) {
        // The listener that normally frees the group is not attached yet, so it is freed by hand.
        ycGUIImageGroupFree(group);
        return 0;
    }
    // Stored before the lines are made, because s_Line takes its parent from s_hud.panel. Both
    // display switches start on again with each build.
    s_hud = ycHUD_t{group, panel, nullptr, nullptr, nullptr, nullptr, 1, 1};
    ycGUIWidgetSetCallback(panel, s_PanelListener, GUI_MSG_DESTROY);
    ycGUIWidgetInsertChild(ycGUIWidgetGetParent(panel), panel);
    ycGUIPlaceAlign(panel, nullptr, GUI_ALIGN_CENTER, GUI_ALIGN_TOP);
    ycGUIPlaceOffset(panel, 0, YC_HUD_TOP, 0);

    s_hud.title = s_Line("hudtitle", ygFontCreate("MS Sans Serif", 10, 0), 1);
    ycGUIPlaceAlign(s_hud.title, nullptr, GUI_ALIGN_CENTER, GUI_ALIGN_TOP);
    ycGUIPlaceOffset(s_hud.title, 0, 14, 0);
    s_hud.second = s_Line("hudsecond", ycGUIGetDefaultFont(), 3);
    ycGUIPlace(s_hud.second, s_hud.title, 1, GUI_PLACE_BELOW, 0);
    s_hud.area = s_Line("hudarea", ycGUIGetDefaultFont(), 1);
    ycStaticTextSetColor(s_hud.area, 128, 0, 0, 255);
    ycStaticTextSetDisabledColor(s_hud.area, 128, 0, 0, 255);
    ycGUIPlace(s_hud.area, s_hud.second, 1, GUI_PLACE_BELOW, 0);

    // The URL field is not created here but looked up in the configured interface, so it can be
    // null and is tested before use.
    s_hud.url = ycGUIWidgetFind("urltemp", nullptr);
    char buf[16];
    // Only the exact text FALSE turns auto-hide on; a missing preference leaves the panel always
    // shown.
    if (ycPrefsGetValue("HUDAlwaysOn", buf, sizeof buf) && !strcmp(buf, "FALSE"))
        s_hud.alwaysOn = 0;
    // Updated from the panel downwards, since each line's position depends on the one before it.
    ycGUIPlaceUpdate(panel);
    ycGUIPlaceUpdate(s_hud.title);
    ycGUIPlaceUpdate(s_hud.second);
    ycGUIPlaceUpdate(s_hud.area);
    ycGUIWidgetShow(panel, s_hud.alwaysOn);
    return 1;
}

ycGUIWidget_t *ycHUDPanel(void)
{
    return s_hud.panel;
}

ycGUIWidget_t *ycHUDTitle(void)
{
    return s_hud.title;
}

ycGUIWidget_t *ycHUDSecond(void)
{
    return s_hud.second;
}

ycGUIWidget_t *ycHUDArea(void)
{
    return s_hud.area;
}

// Visibility goes by pointers, not contents: an empty but non-null title still shows an
// auto-hiding panel, and an empty non-null URL shows the field while URL display is on.
void ycHUDSetText(const char *title, const char *second, const char *url)
{
    if (!s_hud.panel)
        return;
    ycStaticTextSetText(s_hud.title, title ? title : "");
    ycStaticTextSetText(s_hud.second, second ? second : "");
    if (s_hud.url) {
        ycWidgetSetText(s_hud.url, url);
        ycGUIWidgetShow(s_hud.url, url && s_hud.showUrl);
    }
    if (!s_hud.alwaysOn)
        ycGUIWidgetShow(s_hud.panel, title || second);
}

void ycHUDClear(void)
{
    ycHUDSetText(nullptr, nullptr, nullptr);
}

void ycHUDSetMessage(const char *text, const char *url)
{
    if (!text) {
        ycHUDSetText(nullptr, nullptr, url);
        return;
    }
    std::string copy(text);
    for (char &c : copy)
        if (c == '`')
            c = '\'';
    // A real newline takes precedence even when a backslash-n pair comes earlier in the text. skip
    // is the separator's length, 1 for the newline and 2 for the pair.
    size_t cut = copy.find('\n'), skip = 1;
    if (cut == std::string::npos) {
        cut = copy.find("\\n");
        skip = 2;
    }
    if (cut == std::string::npos) {
        ycHUDSetText(nullptr, copy.c_str(), url);
        return;
    }
    // With "Plaza\n" the title is Plaza and the rest is empty, so null is passed and the second
    // line is cleared.
    std::string title = copy.substr(0, cut), rest = copy.substr(cut + skip);
    ycHUDSetText(title.c_str(), rest.empty() ? nullptr : rest.c_str(), url);
}

void ycHUDSetAreaName(const char *text)
{
    ycStaticTextSetText(s_hud.area, text ? text : "");
}

int ycHUDGetAutoHide(void)
{
    return !s_hud.alwaysOn;
}

// The preference holds the opposite of the argument. Turning auto-hide on hides the panel at once,
// even with text in it; the next ycHUDSetText decides again.
void ycHUDSetAutoHide(int on)
{
    ycPrefsSetValue("HUDAlwaysOn", on ? "FALSE" : "TRUE");
    s_hud.alwaysOn = !on;
    ycGUIWidgetShow(s_hud.panel, !on);
}

// Switching on reveals the field only when it already holds text; otherwise it appears with the
// next URL that is set.
void ycHUDShowURLField(int on)
{
    s_hud.showUrl = on ? 1 : 0;
    const char *text = ycWidgetGetText(s_hud.url);
    ycGUIWidgetShow(s_hud.url, on && text && *text);
}
