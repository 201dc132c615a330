// Graphics page and sky colours (see ycgraphics.h).
#include "client/prefs/ycgraphics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/shell/ycconfig.h"
#include "client/prefs/ycprefs.h"
#include "client/view/ycuser.h"
#include "engine/ygcamera.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

// Applies the world scene's terrain, fog, sky and cloud switches and its sky colours, and runs the
// preferences page that edits them. Loading copies the scene's state into the controls and keeps
// it for Cancel to go back to. Save, Preview and Cancel each pass a ycGraphicsValues_t to
// ycGraphicsApply, which sets the scene and then both cameras through ycGraphicsApplyFog. The
// listeners add, replace and delete named colour sets in memory, and the list goes to its file
// when the page is hidden. The widget pointers are shared by these functions and hold from
// ycGraphicsPageInit until the remove code.
static ycGUIWidget_t *s_ctl[YC_GFX_CONTROLS];
static ycGUIWidget_t *s_saveAs, *s_saveAsField, *s_duplicate;
// The name typed in Save As, kept here because the answer to the replace question arrives in a
// later callback.
static char s_pendingName[YC_SKY_NAME_MAX + 1];
// Filled in s_Load alone, so several previews in a row still lead back to the state found when the
// page was loaded.
static ycGraphicsValues_t s_remembered;
// 1 from the first preview until Save, Cancel or removal; Cancel touches the scene only while it
// is set.
static int s_preview;

// Runs with the scene's underwater effect switched off.
template <typename F> static void s_WithoutUnderwater(F f)
{
    // The effect is put back after f returns, so an early return inside a callback leaves only the
    // callback and cannot skip the restoring.
    int effect = ycSceneMgrGetUnderwaterEffect();
    ycSceneMgrSetUnderwaterEffect(0);
    f();
    ycSceneMgrSetUnderwaterEffect(effect);
}

// Clamps instead of wrapping: "300" gives 255 and "-5" gives 0, where a plain cast of 300 would
// give 44. Text that does not start with a number gives 0.
static uint8_t s_Byte(const char *text)
{
    long v = strtol(text, nullptr, 10);
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ycGraphicsApplyFog(const char values[6][YC_SKY_DIST_MAX + 1])
{
    ygCamera *cams[2] = {ycUserPositionCamera(), ycUserViewCamera()};
    float start = strtof(values[3], nullptr), end = strtof(values[4], nullptr), far = strtof(values[5], nullptr);
    // Text that is not a number also reads as 0 and so takes the default.
    if (start == 0.0f)
        start = YC_FOG_START_DEFAULT;
    if (end == 0.0f)
        end = YC_FOG_END_DEFAULT;
    // Read once before the loop, because setting the lens below can change the first camera's near
    // distance and both cameras must be judged by the same one.
    const float nearOfPosition = cams[0] ? cams[0]->nearDist : YC_NEAR_DEFAULT;
    for (ygCamera *c : cams) {
        if (!c)
            continue;
        ygCameraSetFogColor(c, s_Byte(values[0]), s_Byte(values[1]), s_Byte(values[2]));
        ygCameraSetFogDistance(c, start, end);
        // With a near distance of 3, a far distance of 9000 is kept together with the camera's own
        // near distance, while "0" fails the test and sets 3 and 12000. The fields of view are
        // passed back unchanged either way.
        if (far > nearOfPosition)
            ygCameraSetLens(c, c->fovH, c->fovV, c->nearDist, far);
        else
            ygCameraSetLens(c, c->fovH, c->fovV, YC_NEAR_DEFAULT, YC_FAR_DEFAULT);
    }
}

void ycGraphicsApply(const ycGraphicsValues_t *v)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    // Without a current scene the cameras still get their fog and clipping below.
    if (scene) {
        ymSceneSetTerrainDetail(scene, v->detail);
        ymSceneSetSkyVisible(scene, v->sky);
        ymSceneSetCloudsVisible(scene, v->clouds);
        ymSceneSetFogEnabled(scene, v->fog);
        ymSceneSetSkyColors(scene, (uint8_t)v->colors[0], (uint8_t)v->colors[1], (uint8_t)v->colors[2],
                            (uint8_t)v->colors[3], (uint8_t)v->colors[4], (uint8_t)v->colors[5]);
    }
    char fog[6][YC_SKY_DIST_MAX + 1] = {};
    // A named set supplies its own fog colour and distances as text. Otherwise the horizon
    // colours, v->colors[3] to [5], become the fog colour, and the zero-filled start and end turn
    // into 6000 and 7250 in ycGraphicsApplyFog.
    if (const ycSkyColorSet_t *set = ycSkySetFind(v->setName)) {
        for (int i = 0; i < 6; i++)
            snprintf(fog[i], sizeof fog[i], "%s", set->value[YC_SKY_FOG + i]);
    } else {
        for (int i = 0; i < 3; i++)
            snprintf(fog[i], sizeof fog[i], "%d", v->colors[3 + i]);
        snprintf(fog[5], sizeof fog[5], "0");   // near 3 and far 12000
    }
    ycGraphicsApplyFog(fog);
}

// Returns 0 and leaves *on unset when the preference cannot be read, so callers must test the
// result before using it. Any text other than onText counts as off.
static int s_Switch(const char *name, int *on, const char *onText)
{
    char buf[16];
    if (!ycPrefsGetValue(name, buf, sizeof buf))
        return 0;
    *on = !strcmp(buf, onText);
    return 1;
}

void ycGraphicsStartUp(void)
{
    s_WithoutUnderwater([] {
        ygObject_t *scene = ycSceneMgrCurrentScene();
        int on;
        // A switch with no stored value leaves the scene's own setting alone. The same holds for
        // the three below.
        if (scene && s_Switch("TerrianDetail", &on, "High"))
            ymSceneSetTerrainDetail(scene, on);
        if (scene && s_Switch("SkyOn", &on, "TRUE"))
            ymSceneSetSkyVisible(scene, on);
        if (scene && s_Switch("CloudsOn", &on, "TRUE"))
            ymSceneSetCloudsVisible(scene, on);
        if (scene && s_Switch("FogOn", &on, "TRUE"))
            ymSceneSetFogEnabled(scene, on);
        // Emptying the list before reading the file keeps a repeated call from adding to the sets
        // already held.
        ycSkySetsClear();
        ycSkySetsLoad(YC_SKY_FILE);
        char text[256];
        char v[YC_SKY_VALUES][YC_SKY_DIST_MAX + 1];
        // Last colours that are missing, empty or unreadable leave the sky colours and cameras as
        // they are; the switches and sets above have already taken effect.
        if (!ycPrefsGetValue("LastSkyColors", text, sizeof text) || !text[0] || !ycSkyParseLastColors(text, v))
            return;
        if (scene)
            ymSceneSetSkyColors(scene, s_Byte(v[0]), s_Byte(v[1]), s_Byte(v[2]), s_Byte(v[3]), s_Byte(v[4]),
                                s_Byte(v[5]));
        // The values run sky, horizon, fog, so from YC_SKY_FOG on they are the six that
        // ycGraphicsApplyFog expects.
        ycGraphicsApplyFog(v + YC_SKY_FOG);
    });
}

// ---- the page ----

static const char *s_Text(ycGUIWidget_t *w)
{
    const char *t = ycEditTextGetText(w);
    return t ? t : "";
}

// Reads the page as it stands. The colours go through ycSkyColorFieldText again because a field
// that still has the focus has not yet been tidied by s_Listener.
static void s_FromControls(ycGraphicsValues_t *v)
{
    v->detail = ycCheckboxGetState(s_ctl[YC_GFX_DETAIL]) != 0;
    v->fog = ycCheckboxGetState(s_ctl[YC_GFX_FOG]) != 0;
    v->sky = ycCheckboxGetState(s_ctl[YC_GFX_SKY]) != 0;
    v->clouds = ycCheckboxGetState(s_ctl[YC_GFX_CLOUDS]) != 0;
    for (int i = 0; i < 6; i++) {
        char t[YC_SKY_COLOR_MAX + 1];
        ycSkyColorFieldText(s_Text(s_ctl[YC_GFX_COLOR0 + i]), t);
        v->colors[i] = atoi(t);
    }
    const char *name = ycComboGetText(s_ctl[YC_GFX_COMBO]);
    snprintf(v->setName, sizeof v->setName, "%s", name ? name : "");
}

// Fills the controls from the current scene and not from the stored preferences, so the page shows
// what is in use. With no scene the boxes are clear and the colours 0.
static void s_Load(void)
{
    s_WithoutUnderwater([] {
        ygObject_t *scene = ycSceneMgrCurrentScene();
        ycGraphicsValues_t v = {};
        uint8_t c[6] = {};
        if (scene) {
            v.detail = ymSceneGetTerrainDetail(scene);
            v.fog = ymSceneGetFogEnabled(scene);
            v.sky = ymSceneGetSkyVisible(scene);
            v.clouds = ymSceneGetCloudsVisible(scene);
            ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], scene);
        }
        ycCheckboxSetState(s_ctl[YC_GFX_DETAIL], v.detail ? 1u : 0u);
        ycCheckboxSetState(s_ctl[YC_GFX_FOG], v.fog ? 1u : 0u);
        ycCheckboxSetState(s_ctl[YC_GFX_SKY], v.sky ? 1u : 0u);
        ycCheckboxSetState(s_ctl[YC_GFX_CLOUDS], v.clouds ? 1u : 0u);
        // Clouds can be chosen only while the sky is on; s_Listener keeps to this when the sky box
        // changes.
        ycGUIWidgetEnable(s_ctl[YC_GFX_CLOUDS], v.sky);
        char text[6][8];
        for (int i = 0; i < 6; i++) {
            v.colors[i] = c[i];
            snprintf(text[i], sizeof text[i], "%d", c[i]);
            ycEditTextSetText(s_ctl[YC_GFX_COLOR0 + i], text[i]);
        }
        const char *match = "";
        // The set is recognised by its colours, compared as text: a scene red of 90 matches a
        // set's "90" but not "090". The search ends at the first match, so of two sets with equal
        // colours the earlier one is shown.
        for (int s = 0; s < ycSkySetCount() && !match[0]; s++) {
            const ycSkyColorSet_t *set = ycSkySetAt(s);
            int same = 1;
            for (int i = 0; i < 6; i++)
                same = same && !strcmp(set->value[i], text[i]);
            if (same)
                match = set->name;
        }
        ycComboSetText(s_ctl[YC_GFX_COMBO], match);
        snprintf(v.setName, sizeof v.setName, "%s", match);
        s_remembered = v;
    });
}

static void s_Save(void)
{
    s_WithoutUnderwater([] {
        ycGraphicsValues_t v;
        s_FromControls(&v);
        ycGraphicsApply(&v);
        ycPrefsSetValue("TerrianDetail", v.detail ? "High" : "Low");
        ycPrefsSetValue("SkyOn", v.sky ? "TRUE" : "FALSE");
        ycPrefsSetValue("CloudsOn", v.clouds ? "TRUE" : "FALSE");
        ycPrefsSetValue("FogOn", v.fog ? "TRUE" : "FALSE");
        char last[256];
        const ycSkyColorSet_t *set = ycSkySetFind(v.setName);
        // Writes the twelve values that ycGraphicsStartUp reads back. Without a set, sky 10, 20,
        // 30 and horizon 40, 50, 60 become "10,20,30,40,50,60,40,50,60,0,0,0": the fog repeats the
        // horizon, and the zeros turn into the default distances at the next start.
        int n = snprintf(last, sizeof last, "%d,%d,%d,%d,%d,%d", v.colors[0], v.colors[1], v.colors[2], v.colors[3],
                         v.colors[4], v.colors[5]);
        // n is the length of the first part, so the fog values are appended there. Even with a
        // named set the first six values come from the fields; the set gives only the fog part.
        if (set)
            snprintf(last + n, sizeof last - (size_t)n, ",%s,%s,%s,%s,%s,%s", set->value[6], set->value[7],
                     set->value[8], set->value[9], set->value[10], set->value[11]);
        else
            snprintf(last + n, sizeof last - (size_t)n, ",%d,%d,%d,0,0,0", v.colors[3], v.colors[4], v.colors[5]);
        ycPrefsSetValue("LastSkyColors", last);
    });
}

static void s_Callback(ycPrefsPage_t *, int code)
{
    switch (code) {
    case YC_PREFS_LOAD:
        s_Load();
        break;
    case YC_PREFS_SAVE:
        // Cleared so that a Cancel code arriving later does not undo what is saved here.
        s_preview = 0;
        s_Save();
        break;
    case YC_PREFS_CANCEL:
        // Without a preview there is nothing to undo in the scene. Sets added or deleted meanwhile
        // are not rolled back.
        if (s_preview) {
            s_preview = 0;
            s_WithoutUnderwater([] { ycGraphicsApply(&s_remembered); });
        }
        break;
    case YC_PREFS_HIDDEN:
        // The whole list, also when it is empty, so a deleted last set stays deleted.
        ycSkySetsSave(YC_SKY_FILE);
        break;
    case YC_PREFS_REMOVE:
        ycSkySetsClear();
        // The dialogs are not created inside the page's container, so they are destroyed here. The
        // name field belongs to the Save As dialog, so its pointer is only dropped.
        if (s_saveAs)
            ycGUIWidgetDestroy(s_saveAs);
        if (s_duplicate)
            ycGUIWidgetDestroy(s_duplicate);
        s_saveAs = s_saveAsField = s_duplicate = nullptr;
        // With the slots null, ycGraphicsControl returns null after the removal instead of a stale
        // pointer.
        memset(s_ctl, 0, sizeof s_ctl);
        s_preview = 0;
        break;
    default:
        break;
    }
}

// Takes the six colours from the fields as they stand. A result of -2 raises the alert; other
// failures pass silently, and the combo box shows the name only after a successful add.
static void s_AddSet(const char *name)
{
    const char *colors[6];
    char texts[6][YC_SKY_COLOR_MAX + 1];
    for (int i = 0; i < 6; i++) {
        ycSkyColorFieldText(s_Text(s_ctl[YC_GFX_COLOR0 + i]), texts[i]);
        colors[i] = texts[i];
    }
    int r = ycSkySetAdd(name, colors);
    if (r == -2)
        ycDialogAlert("No more color settings can be added.", "Preferences", nullptr);
    else if (r == 0)
        ycComboSetText(s_ctl[YC_GFX_COMBO], name);
}

static uint32_t s_DuplicateListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY && payload && ((const ycDialogEvent_t *)payload)->id == GUI_DIALOG_OK) {
        // The old set must go first, so that the add does not meet a set of the same name.
        ycSkySetRemove(s_pendingName);
        s_AddSet(s_pendingName);
    }
    return 0;
}

static uint32_t s_SaveAsListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload || ((const ycDialogEvent_t *)payload)->id != GUI_DIALOG_OK)
        return 0;
    snprintf(s_pendingName, sizeof s_pendingName, "%s", s_Text(s_saveAsField));
    // An empty name ends the attempt with no message and no set.
    if (!s_pendingName[0])
        return 0;
    if (!ycSkySetFind(s_pendingName)) {
        s_AddSet(s_pendingName);
        return 0;
    }
    // The question's text contains the name, so a dialog left from an earlier clash is replaced by
    // a new one.
    if (s_duplicate)
        ycGUIWidgetDestroy(s_duplicate);
    char text[256];
    snprintf(text, sizeof text,
             "The color setting \"%s\" already exists.  Do you want to replace the existing setting?", s_pendingName);
    s_duplicate = ycDialogCreate(nullptr, "sky_duplicate", "Duplicate Color Setting", 1, s_DuplicateListener);
    if (!s_duplicate)
        return 0;
    ycStaticTextCreate(s_duplicate, nullptr, text, 200, 0);
    ycDialogAddOK(s_duplicate, "Replace");
    ycDialogAddCancel(s_duplicate, "Cancel");
    ycGUIWidgetShow(s_duplicate, 1);
    return 0;
}

static void s_ShowSaveAs(void)
{
    // Built on first use and then kept; only the name is refilled at each showing. It starts as
    // the combo box's text, so saving at once under a chosen set's name leads to the replace
    // question.
    if (!s_saveAs) {
        s_saveAs = ycDialogCreate(nullptr, "sky_saveas", "Save Sky Color Setting", 1, s_SaveAsListener);
        if (!s_saveAs)
            return;
        s_saveAsField = ycEditTextOneCreate(s_saveAs, "sky_saveas_name", "", 210, YC_SKY_NAME_MAX, 0, nullptr);
        ycEditTextSetPrompt(s_saveAsField, "Save this sky color setting as:");
        ycDialogAddOK(s_saveAs, "Save");
        ycDialogAddCancel(s_saveAs, "Cancel");
    }
    const char *name = ycComboGetText(s_ctl[YC_GFX_COMBO]);
    ycEditTextSetText(s_saveAsField, name ? name : "");
    ycGUIWidgetShow(s_saveAs, 1);
}

// Serves all the page's controls and tells them apart by w. The last branch tests only the
// message, relying on the colour fields being registered for GUI_MSG_FOCUS in ycGraphicsPageInit.
static uint32_t s_Listener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (w == s_ctl[YC_GFX_SKY] && message == GUI_MSG_NOTIFY) {
        ycGUIWidgetEnable(s_ctl[YC_GFX_CLOUDS], ycCheckboxGetState(w) != 0);
    } else if (w == s_ctl[YC_GFX_COMBO]) {
        ycGUIWidget_t *list = ycComboGetListbox(w);
        // The list is rebuilt at each drop, so sets added or deleted since the last one show
        // correctly.
        if (message == GUI_COMBO_DROP) {
            ycListboxClear(list);
            for (int i = 0; i < ycSkySetCount(); i++)
                ycListboxAdd(list, ycSkySetAt(i)->name);
        } else if (message == GUI_MSG_NOTIFY && payload) {
            const ycComboEvent_t *e = (const ycComboEvent_t *)payload;
            const ycSkyColorSet_t *set = e->text ? ycSkySetFind(e->text) : nullptr;
            // Picking a set copies its sky and horizon colours into the fields; a text that names
            // no set blanks all six.
            for (int i = 0; i < 6; i++)
                ycEditTextSetText(s_ctl[YC_GFX_COLOR0 + i], set ? set->value[YC_SKY_SKY + i] : "");
        }
    } else if (message == GUI_MSG_NOTIFY && w == s_ctl[YC_GFX_SAVEAS]) {
        s_ShowSaveAs();
    } else if (message == GUI_MSG_NOTIFY && w == s_ctl[YC_GFX_DELETE]) {
        const char *name = ycComboGetText(s_ctl[YC_GFX_COMBO]);
        // The set leaves the list in memory at once, and the file follows when the page is hidden.
        if (name)
            ycSkySetRemove(name);
        ycComboSetText(s_ctl[YC_GFX_COMBO], "");
    } else if (message == GUI_MSG_NOTIFY && w == s_ctl[YC_GFX_PREVIEW]) {
        s_preview = 1;
        ycGraphicsValues_t v;
        s_FromControls(&v);
        s_WithoutUnderwater([&v] { ycGraphicsApply(&v); });
    } else if (message == GUI_MSG_FOCUS && payload && ((const ycGUIFocusMsg_t *)payload)->type == GUI_FOCUS_KEY) {
        if (((const ycGUIFocusMsg_t *)payload)->on) {
            ycComboSetText(s_ctl[YC_GFX_COMBO], "");   // the colours no longer match a named set
        } else {
            // When the focus leaves, the tidied text goes back into the field, so the user sees
            // the value that s_FromControls will read.
            char t[YC_SKY_COLOR_MAX + 1];
            ycSkyColorFieldText(s_Text(w), t);
            ycEditTextSetText(w, t);
        }
    }
    return 0;
}

int ycGraphicsPageInit(ycGUIWidget_t *c, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback)
{
    snprintf(page->name, sizeof page->name, "Graphics");
    int y = ycPrefsHeading(c, "Optimizations", YC_PREFS_PAGE_WIDTH, 0);
    const struct {
        int role;
        const char *text;
        int indent;
    } boxes[] = {{YC_GFX_DETAIL, "Show detailed terrain", 30}, {YC_GFX_FOG, "Show fog", 30},
                 {YC_GFX_SKY, "Show sky", 30}, {YC_GFX_CLOUDS, "Show clouds", 60}};
    // y is the bottom edge of what has been placed so far; each box goes 10 below it. Clouds are
    // indented to 60, under the sky box they depend on.
    for (const auto &b : boxes) {
        s_ctl[b.role] = ycCheckboxCreate(c, b.text, b.text, 0, 0, 0, 0, 0, 0, s_Listener);
        ycPrefsPut(c, s_ctl[b.role], b.indent, y + 10);
        y += 10 + ycGUIWidgetGetHeight(s_ctl[b.role]);
    }
    y = ycPrefsLines(c, y, 128, 1);
    ycGUIWidget_t *label = ycStaticTextCreate(c, nullptr, "Custom Sky Colors", 125, 0);
    ycPrefsPut(c, label, 30, y + 10);
    y += 10 + ycGUIWidgetGetHeight(label);
    s_ctl[YC_GFX_COMBO] = ycComboCreate(c, "sky_sets", 200, YC_SKY_NAME_MAX, 1, s_Listener);
    s_ctl[YC_GFX_SAVEAS] = ycButtonCreate(c, "sky_saveas_button", "Save As...", 0, 0, 0, s_Listener);
    s_ctl[YC_GFX_DELETE] = ycButtonCreate(c, "sky_delete", "Delete", 0, 0, 0, s_Listener);
    // The combo box and its two buttons share a row, each centred on the row's middle.
    int rowH = 0;
    // With heights of 24, 20 and 20 the row is 24 high, and the two lower controls start (24 - 20)
    // / 2 = 2 further down.
    for (int role : {YC_GFX_COMBO, YC_GFX_SAVEAS, YC_GFX_DELETE})
        rowH = std::max(rowH, ycGUIWidgetGetHeight(s_ctl[role]));
    int rx = 30;
    for (int role : {YC_GFX_COMBO, YC_GFX_SAVEAS, YC_GFX_DELETE}) {
        ycPrefsPut(c, s_ctl[role], rx, y + 5 + (rowH - ycGUIWidgetGetHeight(s_ctl[role])) / 2);
        rx += ycGUIWidgetGetWidth(s_ctl[role]) + 10;
    }
    y += 5 + rowH;
    static const char *labels[6] = {"Sky color (red):", "Sky color (green):", "Sky color (blue):",
                                    "Horizon sky color (red):", "Horizon sky color (green):",
                                    "Horizon sky color (blue):"};
    int rowsBottom = y;
    for (int i = 0; i < 6; i++) {
        // Three rows in two columns, sky left and horizon right. For i = 4 the column is 1 and the
        // row 1, so the label starts at 230 and its field at 230 + 150 = 380.
        const int column = i / 3, row = i % 3;
        const int lx = 30 + column * 200, lw = column ? 150 : 100;
        ycGUIWidget_t *l = ycStaticTextCreate(c, nullptr, labels[i], lw, 0);
        ycGUIWidget_t *f = ycEditTextOneCreate(c, nullptr, "", 30, YC_SKY_COLOR_MAX, 0, nullptr);
        s_ctl[YC_GFX_COLOR0 + i] = f;
        ycGUIWidgetSetCallback(f, s_Listener, GUI_MSG_FOCUS);
        const int fh = ycGUIWidgetGetHeight(f), ry = y + 10 + row * (fh + 5);
        ycPrefsPut(c, l, lx, ry + (fh - ycGUIWidgetGetHeight(l)) / 2);
        ycPrefsPut(c, f, lx + lw, ry);
        rowsBottom = std::max(rowsBottom, ry + fh);
    }
    y = ycPrefsLines(c, rowsBottom, 128, 1);
    s_ctl[YC_GFX_PREVIEW] = ycButtonCreate(c, "sky_preview", "Preview your graphic settings", 0, 0, 0, s_Listener);
    ycPrefsPut(c, s_ctl[YC_GFX_PREVIEW], 30, y + 10);
    ycContainerFit(c);
    *callback = s_Callback;
    // Run while the page is being built, so the stored settings take effect and the sets are in
    // memory before the page is first loaded.
    ycGraphicsStartUp();
    return 0;
}

// Null for a role out of range, before the page is built and after it is removed.
ycGUIWidget_t *ycGraphicsControl(int role)
{
    return role >= 0 && role < YC_GFX_CONTROLS ? s_ctl[role] : nullptr;
}

ycGUIWidget_t *ycGraphicsSaveAsDialog(void)
{
    return s_saveAs;
}

ycGUIWidget_t *ycGraphicsDuplicateDialog(void)
{
    return s_duplicate;
}
