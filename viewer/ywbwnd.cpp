// The viewer window's behaviour over its frame and page backend.
#include "viewer/ywbwnd.h"

#include <cstring>
#include <strings.h>

#include "platform/http/plurl.h"
#include "platform/kernel/plpath.h"
#include "viewer/ywblog.h"
#include "viewer/ywbtoolbar.h"

// Drives one viewer window: program calls and backend events come in, and it answers through the
// backend's frame and page functions, its own history and the program's callbacks. A top-frame
// navigation goes through OnBeforeNavigate, which refuses or records it; OnTitleChange and
// OnDocumentComplete then fill in the history entry. A window opened by a page reports no status
// and saves no position until FinishPageOpened has sized it. The placement globals are shared by
// all windows, so the last position saved by one decides where the next is placed.
ywbRect_t g_rcSavedViewer = {-1000, -1000, -1, -1};
bool g_bViewerPlaced = false;

void ywbResetPlacement(void)
{
    g_rcSavedViewer = {-1000, -1000, -1, -1};
    g_bViewerPlaced = false;
}

// Accepts web URLs as they are and file: URLs only when they resolve inside the "pages" folder.
// load may be null when the caller wants just the answer, and it is left untouched on false.
bool ywbUrlOpenable(const char *url, std::string *load)
{
    if (!url || !*url)
        return false;
    if (plUrlIsWeb(url)) {
        if (load)
            *load = url;
        return true;
    }
    std::string file;
    if (!plUrlFileInside(url, plPathResolve("pages"), &file))
        return false;
    // Rebuilt from the resolved path, so the caller loads the very file that was checked and not
    // the URL's own spelling.
    if (load)
        *load = plUrlFromFile(file);
    return true;
}

static bool s_IsMailto(const char *url)
{
    return strncasecmp(url, "mailto:", 7) == 0;
}

// The backend is picked here and kept for the window's life, so ywbSetBackend affects only windows
// constructed afterwards.
BrowserWnd::BrowserWnd()
    : m_backend(ywbBackend()), m_frame(nullptr), m_topFrame(0), m_bPageOpened(false),
      m_bTravelPending(false), m_bNeedsPlacement(true), m_bSizeAsked(false), m_pfnClosed(nullptr),
      m_pfnNewWindow(nullptr), m_callbacks()
{
}

BrowserWnd::~BrowserWnd()
{
    if (m_frame)
        m_backend->frame->destroy(m_frame);
}

void BrowserWnd::SetCallbacks(ywbClosedFunc_t closed, ywbNewWindowFunc_t newWindow,
                              const ywbCallbacks &callbacks)
{
    m_pfnClosed = closed;
    m_pfnNewWindow = newWindow;
    m_callbacks = callbacks;
}

bool BrowserWnd::CreateFrame(bool pageOpened, BrowserWnd *opener)
{
    // Set even when the frame already exists, so a second call can change the flag without making
    // another frame.
    m_bPageOpened = pageOpened;
    if (m_frame)
        return true;
    m_frame = m_backend->frame->create(this, &g_rcSavedViewer, opener ? opener->m_frame : nullptr);
    return m_frame != nullptr;
}

bool BrowserWnd::Navigate(const char *url)
{
    // Kept even when the call fails. OnBeforeNavigate compares each top-frame URL with it to tell
    // the program whether the page is the one asked for.
    m_strRequestedUrl = url ? url : "";
    if (!m_frame || !url)
        return false;
    return m_backend->page->navigate(m_frame, url);
}

bool BrowserWnd::IsShown() const
{
    return m_frame && m_backend->frame->isShown(m_frame);
}

void BrowserWnd::Show(ywbShow_t how)
{
    if (!m_frame)
        return;
    // A normal window shown before its first navigation has begun is placed first: it would
    // otherwise be mapped at the off-screen rectangle it was created at, where a window manager
    // takes it and places it itself.
    if ((how == YWB_SHOW_SHOW || how == YWB_SHOW_ACTIVE) && m_bNeedsPlacement && !m_bPageOpened && !IsShown()) {
        ywbRect_t rc;
        GetPlacementRect(&rc);
        // m_bNeedsPlacement stays set here; OnBeforeNavigate clears it after placing the window
        // again for the first navigation it lets through.
        m_backend->frame->place(m_frame, &rc);
    }
    m_backend->frame->show(m_frame, how);
}

void BrowserWnd::PostHideNotice()
{
    if (m_frame)
        m_backend->frame->postHideNotice(m_frame);
}

void BrowserWnd::StopLoading()
{
    if (m_frame)
        m_backend->page->stop(m_frame);
}

void BrowserWnd::Reload()
{
    if (m_frame)
        m_backend->page->reload(m_frame);
}

void BrowserWnd::UpdatePosition()
{
    ywbRect_t rc;
    GetPlacementRect(&rc);
    if (!m_frame)
        return;
    m_backend->frame->place(m_frame, &rc);
    m_backend->frame->show(m_frame, YWB_SHOW_SHOW);
}

// Turns the program's position and size into inclusive edges: x 0 with width 800 gives left 0 and
// right 799. Without the callback it returns false and leaves out alone.
bool BrowserWnd::GetViewRect(ywbRect_t *out) const
{
    if (!m_callbacks.pfnGetViewRect)
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    m_callbacks.pfnGetViewRect(&x, &y, &w, &h);
    *out = {x, y, x + w - 1, y + h - 1};
    return true;
}

// Uses the saved rectangle once there is one. Otherwise it takes the view less 20 at each side,
// limits the spans to 800 by 600 and centres the result. A 1280 by 1024 view at 0,0 has edges 0,
// 0, 1279, 1023; the spans become 800 and 600, left is 479 / 2 = 239, top is 423 / 2 = 211, right
// 1039 and bottom 811.
bool BrowserWnd::GetPlacementRect(ywbRect_t *out) const
{
    if (g_bViewerPlaced) {
        *out = g_rcSavedViewer;
        return true;
    }
    ywbRect_t v = {0, 0, 0, 0};
    GetViewRect(&v);
    ywbRect_t r = v;
    r.left += 20;
    r.right -= 20;
    if (r.right - r.left > 800)
        r.right = r.left + 800;
    if (r.bottom - r.top > 600)
        r.bottom = r.top + 600;
    int w = r.right - r.left, h = r.bottom - r.top;
    r.left = v.left + ((v.right - v.left) - w) / 2;
    r.top = v.top + ((v.bottom - v.top) - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    *out = r;
    return true;
}

// Page-opened windows stay silent, so the program hears of them only after FinishPageOpened has
// cleared the flag. The callers pass 1 for shown, 2 for hidden, 3 for activated, 4 for minimised
// and 5 for closing.
bool BrowserWnd::ReportStatus(int status)
{
    if (!m_callbacks.pfnBrowserWindowsStatusChanged || m_bPageOpened)
        return false;
    m_callbacks.pfnBrowserWindowsStatusChanged(this, status);
    return true;
}

void BrowserWnd::OnShowWindow(bool show)
{
    ReportStatus(show ? 1 : 2);
}

void BrowserWnd::OnActivate(bool minimised)
{
    ReportStatus(minimised ? 4 : 3);
}

void BrowserWnd::OnClose()
{
    // Reported first, because the callback receives this window and the next step may delete it.
    ReportStatus(5);
    if (m_pfnClosed) {
        m_pfnClosed(this);   // deletes this window
        return;
    }
    if (m_frame) {
        m_backend->frame->destroy(m_frame);
        // Cleared so that the destructor does not destroy the same frame again.
        m_frame = nullptr;
    }
}

// Only a shown, normal window saves its place. Otherwise the off-screen rectangle a frame is
// created at, or the size of a page's popup, could become the position for later windows.
void BrowserWnd::OnMoveSize(const ywbRect_t &rc)
{
    if (m_bPageOpened || !IsShown())
        return;
    g_rcSavedViewer = rc;
    g_bViewerPlaced = true;
}

void BrowserWnd::OnCommand(int id)
{
    if (!m_frame)
        return;
    const ywbPageOps_t *page = m_backend->page;
    switch (id) {
    case YWB_CMD_BACK:
        // Set before goBack, so that the navigation it causes finds the flag and moves within the
        // history; without it Add would drop the entries ahead.
        m_bTravelPending = true;
        m_history.Back();
        page->goBack(m_frame);
        return;
    case YWB_CMD_FORWARD:
        m_bTravelPending = true;
        m_history.Forward();
        page->goForward(m_frame);
        return;
    case YWB_CMD_STOP:
        page->stop(m_frame);
        return;
    case YWB_CMD_REFRESH:
        page->reload(m_frame);
        return;
    case YWB_CMD_PRINT:
        page->print(m_frame);
        return;
    case YWB_CMD_PRINT_SETUP:
        page->printSetup(m_frame);
        return;
    case YWB_CMD_SYNC:
        if (m_callbacks.pfnSyncToLocation) {
            std::string url = page->locationUrl(m_frame);
            m_callbacks.pfnSyncToLocation(url.c_str());
        }
        return;
    case YWB_CMD_ADD_FAVORITES:
        // Both pointers belong to the history entry and may be null: the title until it arrives,
        // and both when there is no current entry.
        if (m_callbacks.pfnAddFavorite)
            m_callbacks.pfnAddFavorite(m_history.GetCurrentUrl(), m_history.GetCurrentTitle());
        return;
    default:
        // Ids up to 1000 are history positions, well below the toolbar's command ids, which start
        // at 32772.
        if (id >= 0 && id <= 1000)
            OnHistoryJump(id);
        return;
    }
}

// Walks to position n one step at a time, keeping the history index and the page's own list in
// step. From index 2 to 5 it goes forward three times; from 5 to 2, back three times. Only one of
// the loops runs. The frame must exist, which OnCommand has checked.
void BrowserWnd::OnHistoryJump(int n)
{
    int index = m_history.Index();
    if (n == 0 || n > m_history.Count() || n == index)
        return;
    for (int i = index; i < n; i++) {
        m_bTravelPending = true;
        m_history.Forward();
        m_backend->page->goForward(m_frame);
    }
    for (int i = index; i > n; i--) {
        m_bTravelPending = true;
        m_history.Back();
        m_backend->page->goBack(m_frame);
    }
}

void BrowserWnd::OnHotItem(int id)
{
    const ywbButton_t *b = ywbToolbarFind(id);
    if (m_frame && b)
        m_backend->frame->setStatusText(m_frame, b->statusText);
}

std::string BrowserWnd::ToolTipText(int id) const
{
    const ywbButton_t *b = ywbToolbarFind(id);
    if (!b)
        return std::string();
    if (id != YWB_CMD_BACK && id != YWB_CMD_FORWARD)
        return b->tip;
    char text[YWB_HISTORY_TEXT_ROOM];
    // Back shows the entry before the current one and Forward the one after. With no entry there
    // the text stays empty and the button's fixed tip is used.
    m_history.GetShortText(m_history.Index() + (id == YWB_CMD_BACK ? -1 : 1), text);
    return text[0] ? text : b->tip;
}

bool BrowserWnd::OnDropDown(int id)
{
    if (!m_frame || (id != YWB_CMD_BACK && id != YWB_CMD_FORWARD))
        return false;
    ShowHistoryMenu(id == YWB_CMD_BACK, id);
    return true;
}

// Collects up to nine entries, nearest first. At index 4 of 6, Back lists 3, 2, 1 and Forward
// lists 5, 6. The arrays are local, so the texts last only until this method returns.
void BrowserWnd::ShowHistoryMenu(bool backwards, int button)
{
    int positions[9];
    char texts[9][YWB_HISTORY_TEXT_ROOM];
    const char *ptrs[9];
    int count = 0;
    int step = backwards ? -1 : 1;
    for (int p = m_history.Index() + step; p >= 1 && p <= m_history.Count() && count < 9; p += step) {
        positions[count] = p;
        m_history.GetShortText(p, texts[count]);
        ptrs[count] = texts[count];
        count++;
    }
    if (count > 0)
        m_backend->frame->showHistoryMenu(m_frame, button, positions, ptrs, count);
}

// True means the navigation must not go on. Only mailto, null and file: URLs that ywbUrlOpenable
// rejects are stopped here; other schemes are left to OnBeforeNavigate, which applies the full
// check to the top frame.
bool BrowserWnd::OnNavigationAction(const char *url)
{
    if (!url)
        return true;
    if (s_IsMailto(url))
        return true;
    if (strncasecmp(url, "file:", 5) == 0 && !ywbUrlOpenable(url, nullptr)) {
        ywbLogWrite(1, "BrowserWnd(%p)::OnNavigationAction -- refused %s", (void *)this, url);
        return true;
    }
    return false;
}

bool BrowserWnd::OnBeforeNavigate(uintptr_t frameId, const char *url)
{
    if (!url)
        url = "";
    // The first frame to navigate is taken as the top one for the window's life. Later ids that
    // differ are frames inside the page and skip the history and the link callback.
    if (!m_topFrame)
        m_topFrame = frameId;
    bool top = frameId == m_topFrame;
    if (top && !ywbUrlOpenable(url, nullptr)) {
        // mailto links are swallowed; anything else a page tries to open is refused.
        if (!s_IsMailto(url))
            ywbLogWrite(1, "BrowserWnd(%p)::OnBeforeNavigate -- refused %s", (void *)this, url);
        return true;
    }
    if (top) {
        bool pending = m_bTravelPending;
        // One travel flag covers one navigation, so it is cleared as soon as it is read; left set,
        // the next link would count as a travel.
        m_bTravelPending = false;
        // The title is not known yet; OnTitleChange stores it in this entry later.
        m_history.Add(url, nullptr, !pending);
        if (m_callbacks.pfnNewSiteLinkClicked && !m_bPageOpened) {
            // 1 when the page is not the one last passed to Navigate, ignoring case, such as after
            // a followed link.
            int differs = strcasecmp(url, m_strRequestedUrl.c_str()) != 0;
            int32_t cancel = 0;
            m_callbacks.pfnNewSiteLinkClicked(url, &cancel, differs);
            if (cancel == 1)
                return true;
        }
    }
    if (!m_bPageOpened && m_frame && m_bNeedsPlacement) {
        ywbRect_t rc;
        GetPlacementRect(&rc);
        m_backend->frame->place(m_frame, &rc);
    }
    // Reached only when the navigation goes on. A refused or cancelled one leaves the flag set, so
    // the next still places the window.
    m_bNeedsPlacement = false;
    return false;
}

BrowserWnd *BrowserWnd::OnNewWindow()
{
    // The new viewer belongs to whoever supplied the function, so the caller must not delete it.
    // Null means no window was made.
    return m_pfnNewWindow ? m_pfnNewWindow(this) : nullptr;
}

void BrowserWnd::OnNavigateError(uintptr_t frameId, const char *url, int status)
{
    if (!m_topFrame)
        m_topFrame = frameId;
    // A failure in an inner frame is neither logged nor reported, since the page around it may
    // still be good.
    if (frameId != m_topFrame)
        return;
    ywbLogWrite(1, "BrowserWnd(%p)::OnNavigateError -- %s (%d)", (void *)this, url ? url : "", status);
    if (m_callbacks.pfnFetchFailed && !m_bPageOpened)
        m_callbacks.pfnFetchFailed();
}

void BrowserWnd::OnDocumentComplete(uintptr_t frameId, const char *url)
{
    if (!url)
        url = "";
    // The address can change while loading, for example through a redirect, so the entry takes the
    // final one. Inner frames must not overwrite it.
    const char *cur = m_history.GetCurrentUrl();
    if (frameId == m_topFrame && cur && strcasecmp(cur, url) != 0)
        m_history.SetCurrentUrl(url);
    if (!m_bPageOpened || m_bSizeAsked || !m_frame)
        return;
    // The body's size comes back from the page later; until then the window stays page-opened.
    if (m_backend->page->requestBodySize(m_frame)) {
        // Keeps a later completion from asking again while the answer is still on its way to
        // OnBodySize.
        m_bSizeAsked = true;
        return;
    }
    ywbLogWrite(3, "BrowserWnd(%p)::GetDesiredWindowSize -- pHtmlDocument is NULL.", (void *)this);
    FinishPageOpened({0, 0, 800, 600});
}

// Chooses the content size of a page-opened window. No body gives 800 by 600; a body of 640 by 480
// is used as it is; one 2400 or more wide, 1800 or more high, or not positive gives 400 by 300.
// left and top are only logged. Once the window is finished, a further answer is ignored.
void BrowserWnd::OnBodySize(bool haveBody, int left, int top, int width, int height)
{
    if (!m_bPageOpened || !m_frame)
        return;
    ywbRect_t s = {0, 0, 800, 600};
    if (haveBody) {
        ywbLogWrite(3, "BrowserWnd(%p)::GetDesiredWindowSize -- get_offsetLeft, (%d).", (void *)this, left);
        ywbLogWrite(3, "BrowserWnd(%p)::GetDesiredWindowSize -- get_offsetTop, (%d).", (void *)this, top);
        ywbLogWrite(3, "BrowserWnd(%p)::GetDesiredWindowSize -- get_offsetWidth, (%d).", (void *)this, width);
        ywbLogWrite(3, "BrowserWnd(%p)::GetDesiredWindowSize -- get_offsetHeight, (%d).", (void *)this, height);
        s = {0, 0, 400, 300};
        if (width > 0 && width < 2400 && height > 0 && height < 1800)
            s = {0, 0, width, height};
    }
    FinishPageOpened(s);
}

void BrowserWnd::FinishPageOpened(ywbRect_t s)
{
    ywbRect_t v = {0, 0, 0, 0};
    GetViewRect(&v);
    // Lets the frame turn the content rectangle into an outer one before the width and height are
    // taken from it. The caption and button height is added separately below.
    m_backend->frame->adjustRect(m_frame, &s);
    m_backend->frame->placeOuter(m_frame, v.left + 25, v.top, s.right - s.left + 1,
                                 s.bottom - s.top + m_backend->frame->captionButtonHeight(m_frame) + 1);
    // Cleared after the placing, so a move notice raised by placeOuter is not saved as the user's
    // position. From here on the window counts as a normal one.
    m_bPageOpened = false;
}

void BrowserWnd::OnTitleChange(const char *title)
{
    if (!title)
        title = "";
    if (m_frame) {
        std::string caption = std::string(title) + " -- " YWB_CAPTION;
        m_backend->frame->setCaption(m_frame, caption.c_str());
    }
    // Done even without a frame, and the callback below also runs for page-opened windows, unlike
    // the status reports.
    m_history.SetCurrentTitle(title);
    if (m_callbacks.pfnTitleChange)
        m_callbacks.pfnTitleChange(title);
}

void BrowserWnd::OnStatusTextChange(const char *text)
{
    if (m_frame)
        m_backend->frame->setStatusText(m_frame, text ? text : "");
}

// Command 1 is Forward and 2 is Back; others are ignored. Only the low 16 bits of enable count, so
// 0xffff enables the button and 0x10000 disables it.
void BrowserWnd::OnCommandStateChange(int command, int enable)
{
    if (!m_frame || (command != 1 && command != 2))
        return;
    m_backend->frame->enableButton(m_frame, command == 1 ? YWB_CMD_FORWARD : YWB_CMD_BACK,
                                   (enable & 0xffff) != 0);
}

// A page that asks to quit only minimises the window; the viewer and its history stay alive.
void BrowserWnd::OnQuit()
{
    Show(YWB_SHOW_MINIMIZE);
}

void BrowserWnd::OnVisible(bool show)
{
    Show(show ? YWB_SHOW_SHOW : YWB_SHOW_HIDE);
}

void BrowserWnd::OnToolBar(bool show)
{
    // Bar 0 is the toolbar and bar 1, used in OnStatusBar, the status bar.
    if (m_frame)
        m_backend->frame->showBar(m_frame, 0, show);
}

void BrowserWnd::OnStatusBar(bool show)
{
    if (m_frame)
        m_backend->frame->showBar(m_frame, 1, show);
}

static const ywbBackend_t *s_backend;

const ywbBackend_t *ywbBackend(void)
{
    return s_backend ? s_backend : ywbGtkBackend();
}

// The pointer is kept and not copied, so the table must outlive the windows that use it. Null
// brings back the GTK backend.
void ywbSetBackend(const ywbBackend_t *backend)
{
    s_backend = backend;
}
