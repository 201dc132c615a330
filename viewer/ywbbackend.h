// The two small interfaces a viewer window drives, and that a toolkit backend implements: the
// frame (the top-level window with its toolbar and one-pane status bar) and the page control
// inside it. The GTK + WebKitGTK backend (ywbgtk.cpp) is the real one; the scripted double
// (ywbdouble.cpp) is for tests. The backend reports what happens through the BrowserWnd::On*
// entry points, on the main thread.
#pragma once
#include <string>

class BrowserWnd;
typedef struct ywbFrame_s ywbFrame_t;

// A screen rectangle whose right and bottom are the last pixel: width right - left + 1.
typedef struct {
    int left, top, right, bottom;
} ywbRect_t;

typedef enum {
    YWB_SHOW_HIDE = 0,
    YWB_SHOW_SHOW = 1,       // shown without activation
    YWB_SHOW_ACTIVE = 2,     // shown normally (restored when minimised) and made the active window
    YWB_SHOW_MINIMIZE = 3
} ywbShow_t;

typedef struct {
    // A hidden frame at rc with its toolbar (Back and Forward disabled), status bar and page
    // control; null when any part cannot be made. opener is the frame whose page asked for this
    // window (the new page control must belong to it), or null.
    ywbFrame_t *(*create)(BrowserWnd *owner, const ywbRect_t *rc, ywbFrame_t *opener);
    // Takes frame and control down without reporting anything.
    void (*destroy)(ywbFrame_t *frame);
    // Moves and sizes the frame to rc (inclusive) without raising or activating it.
    void (*place)(ywbFrame_t *frame, const ywbRect_t *rc);
    // Moves the frame's outer window to x, y with this outer size.
    void (*placeOuter)(ywbFrame_t *frame, int x, int y, int width, int height);
    void (*show)(ywbFrame_t *frame, ywbShow_t how);
    // Tells the frame later, from the message pump, that it was hidden (status 2) without hiding it.
    void (*postHideNotice)(ywbFrame_t *frame);
    // The frame is mapped with its toolbar and status bar visible.
    bool (*isShown)(ywbFrame_t *frame);
    bool (*isIconic)(ywbFrame_t *frame);
    void (*setCaption)(ywbFrame_t *frame, const char *caption);
    void (*setStatusText)(ywbFrame_t *frame, const char *text);
    void (*enableButton)(ywbFrame_t *frame, int id, bool enabled);
    // Shows or hides the toolbar (bar 0) or the status bar (bar 1).
    void (*showBar)(ywbFrame_t *frame, int bar, bool show);
    // Pops up the history menu under a button: items of these texts whose choice sends the
    // position as a command (BrowserWnd::OnCommand).
    void (*showHistoryMenu)(ywbFrame_t *frame, int button, const int *positions,
                            const char *const *texts, int count);
    // The height of a caption button, and the outer size of a frame whose client area is w x h.
    int (*captionButtonHeight)(ywbFrame_t *frame);
    void (*adjustRect)(ywbFrame_t *frame, ywbRect_t *rc);
} ywbFrameOps_t;

typedef struct {
    // Starts loading url; false when it cannot start.
    bool (*navigate)(ywbFrame_t *frame, const char *url);
    void (*stop)(ywbFrame_t *frame);
    void (*reload)(ywbFrame_t *frame);
    void (*goBack)(ywbFrame_t *frame);
    void (*goForward)(ywbFrame_t *frame);
    std::string (*locationUrl)(ywbFrame_t *frame);
    void (*print)(ywbFrame_t *frame);
    void (*printSetup)(ywbFrame_t *frame);
    // Asks the page for its body's offsets and size; the answer comes through
    // BrowserWnd::OnBodySize. False when the page has no document to ask.
    bool (*requestBodySize)(ywbFrame_t *frame);
} ywbPageOps_t;

typedef struct {
    const ywbFrameOps_t *frame;
    const ywbPageOps_t *page;
} ywbBackend_t;

// The backend windows opened from now on use; the GTK one unless a test set another.
const ywbBackend_t *ywbBackend(void);
void ywbSetBackend(const ywbBackend_t *backend);
const ywbBackend_t *ywbGtkBackend(void);

// What the GTK backend's frame looks like on the screen, for tests under a virtual display.
typedef struct {
    ywbRect_t rect;       // the window's outer position and size, title bar included, inclusive
    int edgeWidth, edgeHeight;   // what the title bar and edges the frame draws add to the page's size
    bool mapped;
    bool buttonEnabled[8];
    std::string caption;
    std::string status;
    bool historyMenuShown[2];   // the Back and Forward drop-down menus are up
    int historyMenuItems[2];    // and hold this many items
} ywbGtkState_t;
bool ywbGtkProbe(ywbFrame_t *frame, ywbGtkState_t *out);
// Moves and sizes the frame as the user would, by the window system.
void ywbGtkScriptUserMove(ywbFrame_t *frame, const ywbRect_t *rc);
// Asks the frame to close as its close button would.
void ywbGtkScriptClose(ywbFrame_t *frame);
// Clicks the drop-down arrow of Back (YWB_CMD_BACK) or Forward with the left button, as the
// window system would deliver it; false without such an arrow. ywbGtkScriptCloseMenus closes
// whatever drop-down menu of the frame is up.
bool ywbGtkScriptDropDown(ywbFrame_t *frame, int id);
void ywbGtkScriptCloseMenus(ywbFrame_t *frame);
