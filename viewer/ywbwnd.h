// One viewer: a top-level frame with a toolbar, a page control and a one-pane status bar, and its
// own page history. The window manager (ywbmanager.h) opens, owns and deletes viewers; a viewer
// places itself over the program's 3D view, sizes a page-opened window to its document, reports
// its state changes to the program, and carries out its toolbar commands. The On* functions are
// what the backend calls when something happens to the frame or the page.
#pragma once
#include <cstdint>
#include <string>

#include "viewer/ywbbackend.h"
#include "viewer/ywbexports.h"
#include "viewer/ywbhistory.h"

#define YWB_CAPTION "Yaro Web Viewer"
// The height of a caption button: page-opened windows add it to their document's height.
#define YWB_CAPTION_BUTTON_HEIGHT 18

// Where every frame is created: off the screen until the user places a viewer.
extern ywbRect_t g_rcSavedViewer;
// True once the user moved or sized a shown normal viewer.
extern bool g_bViewerPlaced;
// Back to the state at load (tests).
void ywbResetPlacement(void);

class BrowserWnd;
typedef void (*ywbClosedFunc_t)(BrowserWnd *window);
// Opens a page-opened window for the opener's page; the new window, or null when refused.
typedef BrowserWnd *(*ywbNewWindowFunc_t)(BrowserWnd *opener);

// Whether a URL may be opened in a viewer: http and https, and "file:" names of existing files
// inside the program folder's "pages" folder. *load (when given) receives the URL to load, the
// resolved "file://" URL for a file.
bool ywbUrlOpenable(const char *url, std::string *load);

class BrowserWnd {
public:
    BrowserWnd();
    ~BrowserWnd();
    BrowserWnd(const BrowserWnd &) = delete;
    BrowserWnd &operator=(const BrowserWnd &) = delete;

    void SetCallbacks(ywbClosedFunc_t closed, ywbNewWindowFunc_t newWindow, const ywbCallbacks &callbacks);
    bool CreateFrame(bool pageOpened, BrowserWnd *opener = nullptr);
    bool Navigate(const char *url);
    void UpdatePosition();
    bool IsShown() const;
    bool IsPageOpened() const { return m_bPageOpened; }
    bool HasFrame() const { return m_frame != nullptr; }
    void Show(ywbShow_t how);
    void PostHideNotice();
    void StopLoading();
    void Reload();

    bool GetViewRect(ywbRect_t *out) const;
    bool GetPlacementRect(ywbRect_t *out) const;
    bool ReportStatus(int status);
    std::string ToolTipText(int id) const;
    const ViewerHistory &History() const { return m_history; }
    const std::string &RequestedUrl() const { return m_strRequestedUrl; }
    ywbFrame_t *Frame() const { return m_frame; }

    // Frame events.
    void OnShowWindow(bool show);
    void OnActivate(bool minimised);
    void OnClose();   // may delete this window
    void OnMoveSize(const ywbRect_t &rc);
    void OnCommand(int id);
    void OnHotItem(int id);
    bool OnDropDown(int id);
    // Page events. A frame id tells the page's frames apart; the first one seen is the top.
    // A frame of the page asks to load url, before anything is fetched: true refuses it ("mailto:"
    // links, and "file:" names outside the pages folder, in any frame).
    bool OnNavigationAction(const char *url);
    // A frame's page is about to load (for the top frame: it goes into the history and to the
    // program, which may cancel it). True: cancel it.
    bool OnBeforeNavigate(uintptr_t frameId, const char *url);
    BrowserWnd *OnNewWindow();
    // A frame's page could not be loaded: no answer (status 0: the server could not be reached) or
    // an error status from the server. For the top page of a normal window the program is told.
    void OnNavigateError(uintptr_t frameId, const char *url, int status);
    void OnDocumentComplete(uintptr_t frameId, const char *url);
    void OnTitleChange(const char *title);
    void OnStatusTextChange(const char *text);
    void OnCommandStateChange(int command, int enable);
    void OnQuit();
    // The page asks for the frame, its toolbar or its status bar to be shown or hidden.
    void OnVisible(bool show);
    void OnToolBar(bool show);
    void OnStatusBar(bool show);
    void OnBodySize(bool haveBody, int left, int top, int width, int height);

private:
    void OnHistoryJump(int n);
    void ShowHistoryMenu(bool backwards, int button);
    void FinishPageOpened(ywbRect_t size);

    const ywbBackend_t *m_backend;
    ywbFrame_t *m_frame;
    std::string m_strRequestedUrl;
    ViewerHistory m_history;
    uintptr_t m_topFrame;
    bool m_bPageOpened;
    bool m_bTravelPending;
    bool m_bNeedsPlacement;
    bool m_bSizeAsked;
    ywbClosedFunc_t m_pfnClosed;
    ywbNewWindowFunc_t m_pfnNewWindow;
    ywbCallbacks m_callbacks;
};
