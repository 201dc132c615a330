// The GUI test harness: journal, probe kind, recording listener and shell table, tooltip double,
// scripted face and the fixture that starts the GUI over the software device.
#include "tests/gui/ycguiharness.h"

#include <cstdio>
#include <cstring>

#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "engine/y3dscreen.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "world/ygobject.h"

// A function-local static is built on the first call, so the journal exists however early it is
// used. It outlives each fixture, which is why SetUp empties it.
std::vector<std::string> &guiJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Returns copies, so the result survives clearJournal (). An entry shorter than the prefix never
// matches and an empty prefix matches every entry; "ok" also picks up a widget named "okay", so
// end the prefix with a space to select one name.
std::vector<std::string> guiJournalFor(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &e : guiJournal())
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e);
    return out;
}

static std::string s_Name(const ycGUIWidget_t *w)
{
    if (!w)
        return "none";
    return w->name ? w->name : "?";
}

// The message code alone decides how payload is cast, so the two must belong together. A null
// payload is checked for in NOTIFY only; RENDER, DESTROY and unlisted codes do not touch it.
std::string guiMessageText(uint32_t message, const void *payload)
{
    // snprintf cuts at 159 characters, which a long widget name in CHILD or PARENT can reach.
    char buf[160];
    switch (message) {
    case GUI_MSG_TICK: snprintf(buf, sizeof buf, "TICK{%.3f}", *(const double *)payload); break;
    case GUI_MSG_RENDER: return "RENDER";
    case GUI_MSG_MOVE:
    case GUI_MSG_RESIZE: {
        // Both messages carry differences, not the new position or size: 5 wider and 2 lower in
        // height reads "RESIZE{5,-2}".
        auto *m = (const ycGUIDeltaMsg_t *)payload;
        snprintf(buf, sizeof buf, "%s{%d,%d}", message == GUI_MSG_MOVE ? "MOVE" : "RESIZE", m->dx, m->dy);
        break;
    }
    case GUI_MSG_SHOW:
    case GUI_MSG_ENABLE:
        snprintf(buf, sizeof buf, "%s{%u}", message == GUI_MSG_SHOW ? "SHOW" : "ENABLE",
                 ((const ycGUIOnMsg_t *)payload)->on);
        break;
    case GUI_MSG_FOCUS: {
        auto *m = (const ycGUIFocusMsg_t *)payload;
        snprintf(buf, sizeof buf, "FOCUS{%u,%u}", m->on, m->type);
        break;
    }
    case GUI_MSG_DESTROY: return "DESTROY";
    case GUI_MSG_CHILD: {
        auto *m = (const ycGUIChildMsg_t *)payload;
        // The temporary string from s_Name lives until the end of this statement, long enough for
        // snprintf to read it.
        snprintf(buf, sizeof buf, "CHILD{%u,%s}", m->added, s_Name(m->child).c_str());
        break;
    }
    case GUI_MSG_PARENT:
        snprintf(buf, sizeof buf, "PARENT{%s}", s_Name(((const ycGUIParentMsg_t *)payload)->newParent).c_str());
        break;
    case GUI_MSG_MOUSE: {
        auto *m = (const ycGUIMouseEvent_t *)payload;
        snprintf(buf, sizeof buf, "MOUSE{%u,%u,%u,%d,%d}", m->down, m->inside, m->button, m->x, m->y);
        break;
    }
    case GUI_MSG_HOVER: {
        auto *m = (const ycGUIHoverMsg_t *)payload;
        snprintf(buf, sizeof buf, "HOVER{%u,%d,%d}", m->on, m->x, m->y);
        break;
    }
    case GUI_MSG_KEY: {
        auto *m = (const ycGUIKeyMsg_t *)payload;
        snprintf(buf, sizeof buf, "KEY{%u,%u}", m->pressed, m->key);
        break;
    }
    case GUI_MSG_HITTEST: {
        auto *m = (const ycGUIPointMsg_t *)payload;
        snprintf(buf, sizeof buf, "HITTEST{%d,%d}", m->x, m->y);
        break;
    }
    case GUI_MSG_NOTIFY:
        if (payload) {
            auto *m = (const ycGUIMouseEvent_t *)payload;
            snprintf(buf, sizeof buf, "NOTIFY{%u,%u,%u,%d,%d}", m->down, m->inside, m->button, m->x, m->y);
        } else {
            snprintf(buf, sizeof buf, "NOTIFY");
        }
        break;
    default: snprintf(buf, sizeof buf, "MSG%u", message); break;
    }
    return buf;
}

uint32_t guiRecordingListener(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    guiJournal().push_back(s_Name(w) + " l" + std::to_string(kind) + " " + guiMessageText(message, payload));
    return 0;
}

// ---- probe kind ----

static uint32_t s_ProbeProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    // Null once DESTROY has been handled; later messages are still journalled but do nothing else.
    Probe *p = (Probe *)w->data;
    // Answered before the journal line, so hit tests leave no entries. The rectangle is half open:
    // x 10 with width 30 claims 10 to 39.
    if (message == GUI_MSG_HITTEST) {
        auto *m = (const ycGUIPointMsg_t *)payload;
        return p && p->clickable && m->x >= w->x && m->x < w->x + w->width && m->y >= w->y && m->y < w->y + w->height;
    }
    guiJournal().push_back(s_Name(w) + " h " + guiMessageText(message, payload));
    if (!p)
        return 0;
    switch (message) {
    case GUI_MSG_DESTROY:
        // The widget owns the Probe that probe () allocated. Clearing data makes probeData ()
        // return null instead of a dangling pointer.
        delete p;
        w->data = nullptr;
        return 0;
    case GUI_MSG_KEY: return p->keyResult;
    case GUI_MSG_RENDER:
        // Unpacks 0xAARRGGBB into red, green, blue, alpha: the default 0xFF808080 becomes 128,
        // 128, 128, 255.
        ygGUIFillRect(w->x, w->y, w->width, w->height, (p->argb >> 16) & 255, (p->argb >> 8) & 255, p->argb & 255,
                      p->argb >> 24);
        if (p->text && ycGUIGetDefaultFont()) {
            ygTextSetColor(0, 0, 0, 255);
            ygTextShow(p->text, ycGUIGetDefaultFont(), w->x + 2, w->y + 2);
        }
        return 0;
    default: return 0;
    }
}

// Ownership of data passes to the widget once it exists. The listener is attached last, so it
// journals nothing of the sizing, moving and showing done here.
ycGUIWidget_t *GuiTest::probe(ycGUIWidget_t *parent, const char *name, int x, int y, int w, int h, uint32_t kind)
{
    Probe *data = new Probe;
    ycGUIWidget_t *widget =
        ycGUIWidgetCreate(parent ? parent : layer(GUI_LAYER_CONTROLS), name, kind, data, s_ProbeProc);
    if (!widget) {
        // Without a widget no DESTROY will come to free the data.
        delete data;
        return nullptr;
    }
    ycGUIWidgetResizeQuiet(widget, w, h);
    ycGUIWidgetMoveTo(widget, x, y, 0);
    ycGUIWidgetShow(widget, 1);
    ycGUIWidgetAddMessages(widget, 0xFFFFFFFFu);
    ycGUIWidgetSetCallback(widget, guiRecordingListener, 0xFFFFFFFFu & ~(uint32_t)GUI_MSG_HITTEST);
    return widget;
}

// ---- recording shell table ----

std::string RecordingShell::clipboard;
// Neither install () nor SetUp resets heading or clipboard, so values carry over to later tests in
// the same process; a test that reads them sets them first.
float RecordingShell::heading;

static void s_Note(const std::string &what) { guiJournal().push_back("shell " + what); }

void RecordingShell::install()
{
    ycGUIShell_t t = {};
    // The lambdas capture nothing, which lets them convert to plain function pointers; they reach
    // clipboard and heading because those are static members.
    t.clipboardGetText = [](char *buffer, int size) -> int {
        s_Note("clipboardGetText");
        // The terminator needs room too: "abc" fits a size of 4 but not 3. On refusal the answer
        // is 1 and the buffer is left untouched.
        if (!buffer || size <= (int)clipboard.size())
            return 1;
        memcpy(buffer, clipboard.c_str(), clipboard.size() + 1);
        return 0;
    };
    t.clipboardPutText = [](const char *text) -> int {
        s_Note(std::string("clipboardPutText ") + text);
        clipboard = text;
        return 0;
    };
    // Leaves no journal entry, unlike the other slots set here.
    t.userGetHeading = []() -> float { return heading; };
    t.userSetHeading = [](float d) {
        // Only the journal entry drops the fraction: 90.7 is noted as 90 but stored whole.
        s_Note("userSetHeading " + std::to_string((int)d));
        heading = d;
    };
    t.fetchUrl = [](const char *url, int mode) { s_Note(std::string("fetchUrl ") + url + " " + std::to_string(mode)); };
    ycGUISetShell(&t);
}

// ---- tooltip double ----

struct TooltipDouble {
    std::string text;
};

static uint32_t s_TooltipProc(ycGUIWidget_t *w, uint32_t message, void *)
{
    TooltipDouble *t = (TooltipDouble *)ycGUIWidgetGetData(w, GUI_KIND_TOOLTIP);
    if (!t)
        return 0;
    if (message == GUI_MSG_DESTROY) {
        delete t;
        w->data = nullptr;
    } else if (message == GUI_MSG_RENDER) {
        ygGUIFillRect(w->x, w->y, w->width, w->height, 255, 255, 225, 255);
        if (ycGUIGetDefaultFont()) {
            ygTextSetColor(0, 0, 0, 255);
            ygTextShow(t->text.c_str(), ycGUIGetDefaultFont(), w->x + 3, w->y + 2);
        }
    }
    return 0;
}

// Sizes the box around the text with 3 pixels left and right and 2 above and below, matching the
// offsets used when drawing. At 6 pixels a character and 13 a line, "hello" gives 30 + 6 by 13 +
// 4, so 36 x 17. Null text counts as empty.
static void s_TooltipSetText(ycGUIWidget_t *w, const char *text)
{
    TooltipDouble *t = (TooltipDouble *)ycGUIWidgetGetData(w, GUI_KIND_TOOLTIP);
    if (!t)
        return;
    t->text = text ? text : "";
    ycGUIWidgetResizeQuiet(w, ygTextGetWidth(t->text.c_str(), ycGUIGetDefaultFont()) + 6,
                           ygFontGetHeight(ycGUIGetDefaultFont()) + 4);
}

static ycGUIWidget_t *s_TooltipCreate(const char *text)
{
    // Noted before the widget is made, so the entry appears even if creation fails.
    guiJournal().push_back(std::string("tooltip create ") + text);
    TooltipDouble *t = new TooltipDouble;
    ycGUIWidget_t *w = ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_TOOLTIP), "tooltip", GUI_KIND_TOOLTIP, t,
                                         s_TooltipProc);
    if (!w) {
        delete t;
        return nullptr;
    }
    ycGUIWidgetAddMessages(w, GUI_MSG_RENDER | GUI_MSG_DESTROY);
    s_TooltipSetText(w, text);
    return w;
}

// Centres the box on x and leaves 2 pixels between its bottom and the top of ref, or y without a
// ref. A 36 x 17 box placed at 100,50 without ref goes to left 82, top 31. The journal holds the
// point asked for, not this result.
static void s_TooltipPlace(ycGUIWidget_t *w, int x, int y, ycGUIWidget_t *ref)
{
    guiJournal().push_back("tooltip place " + std::to_string(x) + "," + std::to_string(y));
    const int top = (ref ? ycGUIWidgetGetY(ref) : y) - ycGUIWidgetGetHeight(w) - 2;
    ycGUIWidgetMoveTo(w, x - ycGUIWidgetGetWidth(w) / 2, top, 1);
}

void guiInstallTooltipDouble()
{
    static const ycGUITooltipOps_t ops = {s_TooltipCreate, s_TooltipSetText, s_TooltipPlace};
    ycGUISetTooltipOps(&ops);
}

// The pointer leads into the tooltip's own string: use it before the text is set again or the
// tooltip is destroyed.
const char *guiTooltipDoubleText(ycGUIWidget_t *tooltip)
{
    TooltipDouble *t = (TooltipDouble *)ycGUIWidgetGetData(tooltip, GUI_KIND_TOOLTIP);
    return t ? t->text.c_str() : nullptr;
}

// ---- scripted face ----

// Every character a box 5 pixels wide from the pen, rows 2 to the baseline (10), advance 6; the
// line is 13 high. Larger faces scale every measure by em / 11 (rounded): 15 points is twice
// that, and antialiased fonts, rasterised large and reduced, come out near their point size.
static int s_FaceDpi(void) { return 96; }
// The handle is the scale factor itself, not an address, and is at least 1, so never null. 15
// points at 96 dpi is 20 pixels, and (20 + 5) / 11 gives 2.
static void *s_FaceOpen(const char *, int emPixels, char *, int)
{
    return (void *)(intptr_t)(emPixels < 16 ? 1 : (emPixels + 5) / 11);
}
// Opening allocates nothing, so there is nothing to release.
static void s_FaceClose(void *) {}
static int s_FaceScale(void *face) { return (int)(intptr_t)face; }
static int s_FaceMetrics(void *face, Y3DFONTMETRICS *m)
{
    const int k = s_FaceScale(face);
    *m = Y3DFONTMETRICS{13 * k, 3 * k, 0, 6 * k};
    return 1;
}
// last is included, so out needs last - first + 1 entries. The three widths add up to 0 + 5k + k =
// 6k, the advance given in s_FaceMetrics.
static int s_FaceABC(void *face, unsigned first, unsigned last, Y3DFONTABC *out)
{
    const int k = s_FaceScale(face);
    for (unsigned c = first; c <= last; c++)
        out[c - first] = Y3DFONTABC{0, (unsigned)(5 * k), 1 * k};
    return 1;
}
static bool s_faceKerns;   // GuiTest::kerning
// A null out asks for the number of pairs; otherwise at most max pairs are copied and the number
// written is returned, so max 1 yields just "AV".
static int s_FaceKerning(void *, Y3DKERNINGPAIR *out, int max)
{
    static const Y3DKERNINGPAIR pairs[2] = {{'A', 'V', -2}, {'V', 'A', -2}};
    if (!s_faceKerns)
        return 0;
    if (!out)
        return 2;
    int n = 0;
    for (; n < max && n < 2; n++)
        out[n] = pairs[n];
    return n;
}
// px is row-major, w pixels wide, and y is the baseline row, itself not painted: scale 1 with y 10
// fills rows 2 to 9. Columns are cut at the right edge only, so the caller must keep x from going
// negative and y within the bitmap.
static void s_FaceDraw(void *face, uint32_t *px, int w, int, int x, int y, unsigned char c)
{
    if (c == ' ')
        return;
    const int k = s_FaceScale(face);
    for (int row = 2 * k; row < y; row++)
        for (int col = x; col < x + 5 * k && col < w; col++)
            px[row * w + col] = 0x00FFFFFFu;
}
// Slots are filled by position, so the null ones must keep their places.
static const Y3DFONTRASTER s_face = {s_FaceDpi,     s_FaceOpen, s_FaceClose,   nullptr,   s_FaceMetrics,
                                     s_FaceABC,     nullptr,    nullptr,       s_FaceKerning, s_FaceDraw};

// ---- fixture ----

void GuiTest::SetUp()
{
    guiJournal().clear();
    ycTimerInit();
    if (worldEngine) {
        screenW = screenW < 640 ? 640 : screenW;
        screenH = screenH < 480 ? 480 : screenH;
        ytInit();
        dir.write("gui.log", "");
        // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(ylLogOpen(4, "gui.log"), 0);
        yfFMInitialize();
        // Chosen before the engine starts; TearDown selects the device backend again.
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plDrawSetProfile(&profile);
        ASSERT_EQ(ygEngineInitialize(), 0);
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        ASSERT_NE(dev, nullptr);
        window = plPresenterCreateHeadless(10, 20, (uint32_t)screenW, (uint32_t)screenH);
        ygEngineContext c = {dev, screenW, screenH, 32, (ygZBufferMode *)dev->zModes->item,
                             window, 0};
        ASSERT_EQ(ygEngineCreateContext(&c), 0);
    } else {
        open(screenW, screenH);
    }
    // The kerning flag, face, shell table and tooltip operations are all in place before
    // ycGUIInit, so anything it opens or calls meets the doubles.
    s_faceKerns = kerning;
    Y3D_FontSetRaster(&s_face);
    RecordingShell::install();
    if (realTooltip)
        ycGUISetTooltipOps(nullptr);
    else
        guiInstallTooltipDouble();
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(screenW, screenH);
    // Drops whatever start-up and the resize journalled, so each test begins with an empty
    // journal.
    guiJournal().clear();
}

void GuiTest::TearDown()
{
    // The GUI goes first, while the shell table, tooltip operations, engine and fonts that its
    // widgets may use are still there.
    ycGUIDestroy();
    ycGUISetTooltipOps(nullptr);
    ycGUISetShell(nullptr);
    // Undoes the SetUp branch in reverse: engine, sound, file manager, log, then threads.
    if (worldEngine) {
        ygObjectCacheReset();
        ygEngineShutdown();
        plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
        yfFMReset();
        ylLogReset();
        ytDestroy();
    }
    // Fonts are freed while the scripted face is still set, since it is the one that opened them.
    ygFontFreeAll();
    Y3D_FontSetRaster(nullptr);
    Y3D_FontSetColorARGB(0xFFFFFFFFu);
    ycTimerDestroy();
}

void GuiTest::renderFrame(uint8_t r, uint8_t g, uint8_t b)
{
    Y3D_SetClearColor(r / 255.0f, g / 255.0f, b / 255.0f);
    Y3D_BeginFrame(1, 1);
    // With the depth test always passing, later drawing covers earlier drawing, so the picture
    // follows paint order.
    Y3D_SetZFuncAlways();
    ycGUIRender();
    Y3D_EndFrame(1);
}

// Gives 0 without a frame or outside it, which differs from opaque black, 0xFF000000. Negative
// coordinates are rejected before the unsigned comparisons, where they would turn into huge
// values.
uint32_t GuiTest::framePixel(int x, int y) const
{
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    if (!f || x < 0 || y < 0 || (uint32_t)x >= w || (uint32_t)y >= h)
        return 0;
    return f[(size_t)y * w + x];
}

// Searching resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". The log is read once, at the start.
int GuiTest::logCount(const std::string &text) const
{
    const std::string l = log();
    int n = 0;
    for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
        n++;
    return n;
}
