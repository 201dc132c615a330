// The scripted viewer backend. Showing and hiding tell the viewer at once, as the toolkit's map
// and unmap do; a hide notice waits for ywbDoublePump, as a posted message waits for the pump.
#include "viewer/ywbdouble.h"

#include <algorithm>

#include "viewer/ywbtoolbar.h"
#include "viewer/ywbwnd.h"

// Stands in for a toolkit by keeping each frame as a heap record that the operation tables at the
// end read and change. s_Create adds a record here and s_Destroy takes it out, so the list holds
// the live frames in creation order. Page requests are only logged in the record's calls. A change
// of visibility reaches the owner at once, while hide notices are counted until ywbDoublePump
// delivers them.
static std::vector<ywbDoubleFrame *> s_frames;
static bool s_failCreate;

// The opaque handle is the record's own address, so a cast is enough both ways. Null stays null,
// which s_Create relies on for a window without an opener.
ywbDoubleFrame *ywbDoubleOf(ywbFrame_t *frame)
{
    return reinterpret_cast<ywbDoubleFrame *>(frame);
}

static ywbFrame_t *s_Create(BrowserWnd *owner, const ywbRect_t *rc, ywbFrame_t *opener)
{
    if (s_failCreate)
        return nullptr;
    // The empty parentheses zero the plain members, so a frame starts hidden, not iconic, inactive
    // and with no notices pending.
    ywbDoubleFrame *f = new ywbDoubleFrame();
    f->owner = owner;
    f->opener = ywbDoubleOf(opener);
    f->rect = *rc;
    f->bars[0] = f->bars[1] = true;
    f->hasDocument = true;
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++)
        f->enabled[i] = ywbToolbarButtons()[i].startsEnabled;
    s_frames.push_back(f);
    return reinterpret_cast<ywbFrame_t *>(f);
}

static void s_Destroy(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Leaves the other frames in their order, and drops the pointer before the record is deleted.
    s_frames.erase(std::remove(s_frames.begin(), s_frames.end(), f), s_frames.end());
    delete f;
}

static void s_Place(ywbFrame_t *fr, const ywbRect_t *rc)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    f->rect = *rc;
    f->calls.push_back("place");
}

static void s_PlaceOuter(ywbFrame_t *fr, int x, int y, int w, int h)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // The far edges are inclusive: x 10 with w 100 gives right 109.
    f->rect = {x, y, x + w - 1, y + h - 1};
    f->calls.push_back("placeOuter");
}

static void s_Show(ywbFrame_t *fr, ywbShow_t how)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Kept so that only a real change is reported: minimising a frame already shown tells the
    // owner nothing.
    bool was = f->shown;
    switch (how) {
    case YWB_SHOW_HIDE:
        f->shown = false;
        f->active = false;
        break;
    // Leaves iconic and active alone, so a minimised frame stays minimised.
    case YWB_SHOW_SHOW:
        f->shown = true;
        break;
    case YWB_SHOW_ACTIVE:
        f->shown = true;
        f->iconic = false;
        f->active = true;
        break;
    case YWB_SHOW_MINIMIZE:
        f->shown = true;
        f->iconic = true;
        break;
    }
    // Comes after the fields are set, so an owner that queries the frame from inside the call sees
    // the new state.
    if (was != f->shown)
        f->owner->OnShowWindow(f->shown);
}

static void s_PostHideNotice(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Only counts; shown keeps its value, both now and when the notice is delivered.
    f->hideNotices++;
}

static bool s_IsShown(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Hiding either bar makes this false although the frame itself is still shown.
    return f->shown && f->bars[0] && f->bars[1];
}

static bool s_IsIconic(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    return f->iconic;
}

static void s_SetCaption(ywbFrame_t *fr, const char *caption)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    f->caption = caption;
}

static void s_SetStatus(ywbFrame_t *fr, const char *text)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    f->status = text;
}

static void s_Enable(ywbFrame_t *fr, int id, bool enabled)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    int i = ywbToolbarIndex(id);
    if (i >= 0)
        f->enabled[i] = enabled;
}

static void s_ShowBar(ywbFrame_t *fr, int bar, bool show)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    if (bar == 0 || bar == 1)
        f->bars[bar] = show;
}

static void s_Menu(ywbFrame_t *fr, int, const int *positions, const char *const *texts, int count)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // The positions and texts are copied, replacing the last menu, so the caller's arrays need not
    // outlive the call.
    f->menuPositions.assign(positions, positions + count);
    f->menuTexts.assign(texts, texts + count);
}

static int s_CaptionButton(ywbFrame_t *)
{
    return YWB_CAPTION_BUTTON_HEIGHT;
}

// The double's frames have no decorations: the outer size is the client size.
static void s_Adjust(ywbFrame_t *, ywbRect_t *) {}

static bool s_Navigate(ywbFrame_t *fr, const char *url)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // A refused navigation is not logged, so s_Location goes on giving the earlier address.
    if (f->navigateFails)
        return false;
    f->calls.push_back(std::string("navigate ") + url);
    return true;
}

static void s_Stop(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("stop"); }
static void s_Reload(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("reload"); }
static void s_Back(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("back"); }
static void s_Forward(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("forward"); }
static void s_Print(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("print"); }
static void s_PrintSetup(ywbFrame_t *fr) { ywbDoubleOf(fr)->calls.push_back("printSetup"); }

static std::string s_Location(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Searches newest first and skips other calls: after navigating to A, then B, then going back,
    // the answer is still B. The prefix with its space is 9 characters, hence substr(9).
    for (auto it = f->calls.rbegin(); it != f->calls.rend(); ++it) {
        if (it->rfind("navigate ", 0) == 0)
            return it->substr(9);
    }
    return std::string();
}

static bool s_RequestBody(ywbFrame_t *fr)
{
    ywbDoubleFrame *f = ywbDoubleOf(fr);
    // Logged even when there is no document and the answer is false.
    f->calls.push_back("bodySize");
    return f->hasDocument;
}

// Entries are matched by position, so they must follow the member order of ywbFrameOps_t; swapping
// two of the same signature, such as s_IsShown and s_IsIconic, would still compile.
static const ywbFrameOps_t s_frameOps = {s_Create,   s_Destroy,       s_Place,    s_PlaceOuter,
                                         s_Show,     s_PostHideNotice, s_IsShown, s_IsIconic,
                                         s_SetCaption, s_SetStatus,   s_Enable,   s_ShowBar,
                                         s_Menu,     s_CaptionButton, s_Adjust};
static const ywbPageOps_t s_pageOps = {s_Navigate, s_Stop,  s_Reload,     s_Back,       s_Forward,
                                       s_Location, s_Print, s_PrintSetup, s_RequestBody};
static const ywbBackend_t s_backend = {&s_frameOps, &s_pageOps};

const ywbBackend_t *ywbDoubleBackend(void)
{
    return &s_backend;
}

void ywbDoubleFailCreate(bool fail)
{
    s_failCreate = fail;
}

const std::vector<ywbDoubleFrame *> &ywbDoubleFrames(void)
{
    return s_frames;
}

void ywbDoublePump(void)
{
    // Walks a copy, because an owner that opens a window during the call would grow s_frames and
    // invalidate the loop's iterators.
    std::vector<ywbDoubleFrame *> frames = s_frames;
    for (ywbDoubleFrame *f : frames) {
        // The count drops after each call, so a notice posted during delivery goes out in this
        // same pump.
        for (; f->hideNotices > 0; f->hideNotices--)
            f->owner->OnShowWindow(false);
    }
}

int ywbDoubleCount(const ywbDoubleFrame *f, const std::string &prefix)
{
    int n = 0;
    for (const std::string &c : f->calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}
