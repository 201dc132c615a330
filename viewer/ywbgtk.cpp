// The viewer backend on GTK 3 and WebKitGTK (X11): a GtkWindow holding a toolbar of eight image
// buttons, a WebKitWebView and a one-pane status bar. Only this file sees the toolkits' headers.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <set>
#include <vector>
#include <string>

#include "platform/kernel/pllibrary.h"
#include "platform/window/plresource.h"
#include "viewer/ywbbackend.h"
#include "viewer/ywblog.h"
#include "viewer/ywbtoolbar.h"
#include "viewer/ywbwnd.h"

// Frame ids for the viewer: the page's top frame and any other.
#define YWB_TOP_FRAME 1
#define YWB_SUB_FRAME 2

typedef struct {
    BrowserWnd *owner;
    GtkWidget *window;
    GtkWidget *header;             // the title bar with the window's own buttons
    GtkWidget *box;                // toolbar, page and status bar: what the toolkit sizes
    int padLeft, padTop;           // the frame's outer corner to where the toolkit moves it
    int extraWidth, extraHeight;   // the title bar and edges around the box
    GtkWidget *toolbar;
    GtkWidget *status;
    GtkWidget *view;
    GtkToolItem *items[YWB_TOOLBAR_BUTTONS];
    GtkWidget *images[YWB_TOOLBAR_BUTTONS];
    GtkWidget *menus[2];           // Back, Forward drop-downs (a reference of ours)
    GtkWidget *arrows[2];          // their arrow buttons
    bool emptyDrop[2];             // the arrow was pressed with nothing to list
    std::vector<ywbRect_t> placed; // the rectangles we placed it at, latest last (a few)
    bool placing;                  // the latest placement is not yet seen applied
    gint64 placingMapped;          // when the window was mapped with it pending (0: not yet)
    ywbRect_t seen;                // where the last configure event put it
    bool iconic;
    std::string lastLink;
} ywbGtkFrame;

// The page engine (WebKitGTK) is opened by name when the first frame is made, not linked: its
// hundred-odd libraries would otherwise load before the program's main, on every start, whether a
// page is shown or not. (Loading them on a thread beside the start gains nothing: each thread the
// program starts meanwhile waits for the loader to finish.) A machine without the engine gets
// frames that cannot be made, not a failed start.
#define YWB_ENGINE_FUNCTIONS(X) \
    X(jsc_value_is_string) \
    X(jsc_value_to_string) \
    X(webkit_hit_test_result_context_is_link) \
    X(webkit_hit_test_result_get_link_uri) \
    X(webkit_navigation_action_get_request) \
    X(webkit_navigation_policy_decision_get_navigation_action) \
    X(webkit_network_error_quark) \
    X(webkit_plugin_error_quark) \
    X(webkit_policy_decision_ignore) \
    X(webkit_policy_decision_use) \
    X(webkit_policy_error_quark) \
    X(webkit_print_operation_new) \
    X(webkit_print_operation_run_dialog) \
    X(webkit_print_operation_set_page_setup) \
    X(webkit_print_operation_set_print_settings) \
    X(webkit_response_policy_decision_get_request) \
    X(webkit_response_policy_decision_is_main_frame_main_resource) \
    X(webkit_settings_set_enable_page_cache) \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_uri_request_get_uri) \
    X(webkit_uri_response_get_status_code) \
    X(webkit_web_resource_get_response) \
    X(webkit_web_view_can_go_back) \
    X(webkit_web_view_can_go_forward) \
    X(webkit_web_view_evaluate_javascript) \
    X(webkit_web_view_evaluate_javascript_finish) \
    X(webkit_web_view_get_back_forward_list) \
    X(webkit_web_view_get_main_resource) \
    X(webkit_web_view_get_settings) \
    X(webkit_web_view_get_title) \
    X(webkit_web_view_get_uri) \
    X(webkit_web_view_get_window_properties) \
    X(webkit_web_view_go_back) \
    X(webkit_web_view_go_forward) \
    X(webkit_web_view_load_uri) \
    X(webkit_web_view_new) \
    X(webkit_web_view_new_with_related_view) \
    X(webkit_web_view_reload) \
    X(webkit_web_view_stop_loading) \
    X(webkit_window_properties_get_statusbar_visible) \
    X(webkit_window_properties_get_toolbar_visible)

static struct {
#define YWB_ENGINE_SLOT(name) decltype(&::name) name;
    YWB_ENGINE_FUNCTIONS(YWB_ENGINE_SLOT)
#undef YWB_ENGINE_SLOT
} s_pe;

static plLibrary_t *s_engine;
static int s_engineState;   // 0 not tried yet, 1 loaded, -1 not to be had (logged once)

// True once the engine is loaded with every function this backend calls.
static bool s_EngineReady(void)
{
    if (s_engineState)
        return s_engineState > 0;
    s_engine = plLibraryOpen(YWB_PAGE_ENGINE);
    bool ok = s_engine != nullptr;
#define YWB_ENGINE_LOOKUP(name)                                                                       \
    if (ok && !(s_pe.name = reinterpret_cast<decltype(s_pe.name)>(plLibrarySymbol(s_engine, #name)))) \
        ok = false;
    YWB_ENGINE_FUNCTIONS(YWB_ENGINE_LOOKUP)
#undef YWB_ENGINE_LOOKUP
    if (!ok) {
        ywbLogWrite(1, "ywbGtk -- page engine %s not loaded: %s", YWB_PAGE_ENGINE, plLibraryError());
        plLibraryClose(s_engine);
        s_engine = nullptr;
        s_pe = {};
    }
    s_engineState = ok ? 1 : -1;
    return ok;
}

static WebKitWebView *s_WebViewOf(gpointer view)
{
    return static_cast<WebKitWebView *>(view);
}

static std::set<ywbGtkFrame *> s_live;
static GdkPixbuf *s_strips[3];     // normal, hot, disabled, black made transparent
static GdkPixbuf *s_icon;
static GtkPageSetup *s_pageSetup;
static GtkPrintSettings *s_printSettings;

static ywbGtkFrame *s_G(ywbFrame_t *f)
{
    return reinterpret_cast<ywbGtkFrame *>(f);
}

static bool s_Live(ywbGtkFrame *g)
{
    return s_live.count(g) != 0;
}

// GTK wants UTF-8; a text cut for a menu may end inside a character.
static std::string s_Utf8(const char *text)
{
    gchar *valid = g_utf8_make_valid(text ? text : "", -1);
    std::string out = valid;
    g_free(valid);
    return out;
}

static bool s_StartToolkit(void)
{
    if (gdk_display_get_default())
        return true;
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr);
}

static GdkPixbuf *s_LoadStrip(const char *name)
{
    std::string path = plResourcePath(name);
    GdkPixbuf *raw = path.empty() ? nullptr : gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!raw)
        return nullptr;
    GdkPixbuf *clear = gdk_pixbuf_add_alpha(raw, TRUE, 0, 0, 0);
    g_object_unref(raw);
    if (clear && (gdk_pixbuf_get_width(clear) < YWB_TOOLBAR_BUTTONS * YWB_IMAGE_WIDTH ||
                  gdk_pixbuf_get_height(clear) < YWB_IMAGE_HEIGHT)) {
        g_object_unref(clear);
        return nullptr;
    }
    return clear;
}

// The three image strips, loaded once; false (logged) when one cannot be had.
static bool s_LoadArtwork(void)
{
    static const char *const names[3] = {YWB_STRIP_NORMAL, YWB_STRIP_HOT, YWB_STRIP_DISABLED};
    static const char *const what[3] = {"Default", "Hot", "Disabled"};
    bool ok = true;
    for (int i = 0; i < 3; i++) {
        if (!s_strips[i])
            s_strips[i] = s_LoadStrip(names[i]);
        if (!s_strips[i]) {
            ywbLogWrite(1, "YaroBrowserToolBar::InitCustomizations -- %s imgList.Create FAILED.", what[i]);
            ok = false;
            if (i == 2)
                break;
        }
    }
    if (!s_icon) {
        std::string icon = plResourcePath(YWB_ICON);
        if (!icon.empty())
            s_icon = gdk_pixbuf_new_from_file(icon.c_str(), nullptr);
    }
    return ok;
}

static void s_SetImage(ywbGtkFrame *g, int i, int variant)
{
    GdkPixbuf *sub = gdk_pixbuf_new_subpixbuf(s_strips[variant], i * YWB_IMAGE_WIDTH, 0, YWB_IMAGE_WIDTH,
                                              YWB_IMAGE_HEIGHT);
    gtk_image_set_from_pixbuf(GTK_IMAGE(g->images[i]), sub);
    g_object_unref(sub);
}

static int s_ItemIndex(ywbGtkFrame *g, GtkWidget *item)
{
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++) {
        if (GTK_WIDGET(g->items[i]) == item)
            return i;
    }
    return -1;
}

// Hover: the hot image and the button's status text.
static gboolean s_OnEnter(GtkWidget *button, GdkEvent *, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    GtkWidget *item = gtk_widget_get_ancestor(button, GTK_TYPE_TOOL_ITEM);
    int i = s_ItemIndex(g, item);
    if (i >= 0) {
        if (gtk_widget_is_sensitive(item))
            s_SetImage(g, i, 1);
        g->owner->OnHotItem(ywbToolbarButtons()[i].id);
    }
    return FALSE;
}

static gboolean s_OnLeave(GtkWidget *button, GdkEvent *, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    int i = s_ItemIndex(g, gtk_widget_get_ancestor(button, GTK_TYPE_TOOL_ITEM));
    if (i >= 0)
        s_SetImage(g, i, gtk_widget_is_sensitive(GTK_WIDGET(g->items[i])) ? 0 : 2);
    return FALSE;
}

static gboolean s_OnTip(GtkWidget *item, gint, gint, gboolean, GtkTooltip *tip, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    int i = s_ItemIndex(g, item);
    if (i < 0)
        return FALSE;
    gtk_tooltip_set_text(tip, s_Utf8(g->owner->ToolTipText(ywbToolbarButtons()[i].id).c_str()).c_str());
    return TRUE;
}

static void s_OnClicked(GtkToolButton *item, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    int i = s_ItemIndex(g, GTK_WIDGET(item));
    if (i >= 0)
        g->owner->OnCommand(ywbToolbarButtons()[i].id);
}

// The toolkit pops the drop-down's menu up after "show-menu" whatever the handler put in it, and
// only leaves it closed when the button has no menu at that moment. With nothing to list, the
// menu is therefore taken off the button for that press, and given back once the press has set
// the arrow (s_OnArrowToggled), so the next press asks again.
static void s_OnShowMenu(GtkMenuToolButton *item, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    int i = s_ItemIndex(g, GTK_WIDGET(item));
    if (i < 0 || i > 1)
        return;
    GList *old = gtk_container_get_children(GTK_CONTAINER(g->menus[i]));
    for (GList *l = old; l; l = l->next)
        gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    g->owner->OnDropDown(ywbToolbarButtons()[i].id);
    if (!s_Live(g) || !g->arrows[i])
        return;
    GList *now = gtk_container_get_children(GTK_CONTAINER(g->menus[i]));
    if (!now) {
        g->emptyDrop[i] = true;
        gtk_menu_tool_button_set_menu(item, nullptr);
    }
    g_list_free(now);
}

static void s_OnArrowToggled(GtkToggleButton *arrow, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    for (int i = 0; i < 2; i++) {
        if (GTK_WIDGET(arrow) != g->arrows[i] || !g->emptyDrop[i])
            continue;
        g->emptyDrop[i] = false;
        gtk_menu_tool_button_set_menu(GTK_MENU_TOOL_BUTTON(g->items[i]), g->menus[i]);
        gtk_toggle_button_set_active(arrow, FALSE);
    }
}

// The arrow of a drop-down button: the toggle button beside its main button.
static GtkWidget *s_ArrowOf(GtkToolItem *item)
{
    GtkWidget *arrow = nullptr;
    GtkWidget *box = gtk_bin_get_child(GTK_BIN(item));
    if (box && GTK_IS_CONTAINER(box)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(box));
        for (GList *l = kids; l; l = l->next)
            if (GTK_IS_TOGGLE_BUTTON(l->data))
                arrow = GTK_WIDGET(l->data);
        g_list_free(kids);
    }
    return arrow;
}

static void s_OnMenuItem(GtkMenuItem *item, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    g->owner->OnCommand(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "ywb-position")));
}

// Connects hover to the button inside a tool item (the item itself has no window of its own).
static void s_HookHover(ywbGtkFrame *g, GtkWidget *w)
{
    if (GTK_IS_BUTTON(w)) {
        g_signal_connect(w, "enter-notify-event", G_CALLBACK(s_OnEnter), g);
        g_signal_connect(w, "leave-notify-event", G_CALLBACK(s_OnLeave), g);
        return;
    }
    if (GTK_IS_CONTAINER(w)) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
        if (kids)
            s_HookHover(g, GTK_WIDGET(kids->data));
        g_list_free(kids);
    }
}

static void s_BuildToolbar(ywbGtkFrame *g)
{
    g->toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(g->toolbar), GTK_TOOLBAR_ICONS);
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++) {
        const ywbButton_t &b = ywbToolbarButtons()[i];
        g->images[i] = gtk_image_new();
        GtkToolItem *item;
        if (b.dropDown) {
            item = gtk_menu_tool_button_new(g->images[i], nullptr);
            g->menus[i] = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
            gtk_menu_tool_button_set_menu(GTK_MENU_TOOL_BUTTON(item), g->menus[i]);
            g_signal_connect(item, "show-menu", G_CALLBACK(s_OnShowMenu), g);
            g->arrows[i] = s_ArrowOf(item);
            if (g->arrows[i])
                g_signal_connect(g->arrows[i], "toggled", G_CALLBACK(s_OnArrowToggled), g);
        } else {
            item = gtk_tool_button_new(g->images[i], nullptr);
        }
        g->items[i] = item;
        int width = b.dropDown ? YWB_IMAGE_WIDTH + YWB_DROPDOWN_EXTRA : YWB_IMAGE_WIDTH;
        gtk_widget_set_size_request(GTK_WIDGET(item), width, -1);
        gtk_widget_set_has_tooltip(GTK_WIDGET(item), TRUE);
        g_signal_connect(item, "query-tooltip", G_CALLBACK(s_OnTip), g);
        g_signal_connect(item, "clicked", G_CALLBACK(s_OnClicked), g);
        s_HookHover(g, gtk_bin_get_child(GTK_BIN(item)));
        gtk_widget_set_sensitive(GTK_WIDGET(item), b.startsEnabled);
        s_SetImage(g, i, b.startsEnabled ? 0 : 2);
        gtk_toolbar_insert(GTK_TOOLBAR(g->toolbar), item, -1);
    }
}

// Frame events.

static void s_MoveOuter(ywbGtkFrame *g, const ywbRect_t *rc);

static gboolean s_OnMap(GtkWidget *, GdkEvent *, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    if (g->placing && !g->placed.empty()) {
        // A window manager places a new window by its own rule where it may: asked again once
        // the window is mapped, every manager moves it where we placed it.
        g->placingMapped = g_get_monotonic_time();
        s_MoveOuter(g, &g->placed.back());
    }
    g->owner->OnShowWindow(true);
    return FALSE;
}

static gboolean s_OnUnmap(GtkWidget *, GdkEvent *, gpointer data)
{
    ((ywbGtkFrame *)data)->owner->OnShowWindow(false);
    return FALSE;
}

static gboolean s_OnFocus(GtkWidget *, GdkEvent *, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    g->owner->OnActivate(g->iconic);
    return FALSE;
}

static gboolean s_OnState(GtkWidget *, GdkEventWindowState *e, gpointer data)
{
    ((ywbGtkFrame *)data)->iconic = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

static gboolean s_OnDelete(GtkWidget *, GdkEvent *, gpointer data)
{
    ((ywbGtkFrame *)data)->owner->OnClose();   // the manager takes the window down
    return TRUE;
}


static bool s_SameRect(const ywbRect_t &a, const ywbRect_t &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static void s_Placed(ywbGtkFrame *g, const ywbRect_t &rc)
{
    if (g->placed.size() >= 8)
        g->placed.erase(g->placed.begin());
    g->placed.push_back(rc);
}

// How long after mapping a placement not yet seen applied keeps the window manager's own moves
// from counting as the user's.
#define YWB_PLACING_US (3 * G_USEC_PER_SEC)

// A move or size the user made. Our own placements come back as configure events too, possibly
// late and with the move and the size in separate events, so a position and a size that we both
// asked for lately are ours. Until the latest placement is seen applied, what the window manager
// does while it takes the window in (where its own rule puts a new window, passing positions while
// it frames it) is not the user's either: such a move kept as the user's placing put every later
// viewer there, off the view. The position is that of the outer frame, as placing takes it; the
// size is the window's own.
static gboolean s_OnConfigure(GtkWidget *w, GdkEventConfigure *e, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    GdkRectangle outer = {e->x, e->y, e->width, e->height};
    if (GdkWindow *gw = gtk_widget_get_window(w))
        gdk_window_get_frame_extents(gw, &outer);
    ywbRect_t rc = {outer.x, outer.y, outer.x + e->width - 1, outer.y + e->height - 1};
    g->seen = rc;
    if (g->placing) {
        if (s_SameRect(g->placed.back(), rc)) {
            g->placing = false;
            return FALSE;
        }
        if (!g->placingMapped || g_get_monotonic_time() - g->placingMapped < YWB_PLACING_US) {
            ywbLogWrite(3, "The window manager's placing %d,%d,%d,%d is not the user's", rc.left, rc.top,
                        rc.right, rc.bottom);
            return FALSE;
        }
        g->placing = false;
    }
    bool ourPlace = false, ourSize = false;
    for (const ywbRect_t &r : g->placed) {
        ourPlace = ourPlace || (r.left == rc.left && r.top == rc.top);
        ourSize = ourSize || (r.right - r.left == rc.right - rc.left && r.bottom - r.top == rc.bottom - rc.top);
    }
    if (!ourPlace || !ourSize)
        g->owner->OnMoveSize(rc);
    return FALSE;
}

// Page events.

// A navigation is asked about twice: before anything is fetched, for every frame, and when its
// answer arrives, which is the only point that tells the top frame from the others.
static gboolean s_OnPolicy(WebKitWebView *, WebKitPolicyDecision *d, WebKitPolicyDecisionType type, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    bool cancel;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction *a =
            s_pe.webkit_navigation_policy_decision_get_navigation_action((WebKitNavigationPolicyDecision *)d);
        cancel = g->owner->OnNavigationAction(s_pe.webkit_uri_request_get_uri(s_pe.webkit_navigation_action_get_request(a)));
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        WebKitResponsePolicyDecision *r = (WebKitResponsePolicyDecision *)d;
        const char *uri = s_pe.webkit_uri_request_get_uri(s_pe.webkit_response_policy_decision_get_request(r));
        bool top = s_pe.webkit_response_policy_decision_is_main_frame_main_resource(r);
        g_object_ref(d);   // the program's callback may take this window down
        cancel = g->owner->OnBeforeNavigate(top ? YWB_TOP_FRAME : YWB_SUB_FRAME, uri);
        if (cancel)
            s_pe.webkit_policy_decision_ignore(d);
        g_object_unref(d);
        return cancel;   // otherwise the default: show what can be shown, download nothing
    } else {
        return FALSE;
    }
    if (cancel)
        s_pe.webkit_policy_decision_ignore(d);
    else
        s_pe.webkit_policy_decision_use(d);
    return TRUE;
}

static void s_OnHistoryChanged(WebKitBackForwardList *, WebKitBackForwardListItem *, gpointer, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    WebKitWebView *v = s_WebViewOf(g->view);
    g->owner->OnCommandStateChange(1, s_pe.webkit_web_view_can_go_forward(v));
    g->owner->OnCommandStateChange(2, s_pe.webkit_web_view_can_go_back(v));
}

static void s_OnLoad(WebKitWebView *v, WebKitLoadEvent e, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    if (e == WEBKIT_LOAD_COMMITTED) {
        // The server answered; an error status is a page that could not be had, whatever it shows.
        WebKitWebResource *main = s_pe.webkit_web_view_get_main_resource(v);
        WebKitURIResponse *response = main ? s_pe.webkit_web_resource_get_response(main) : nullptr;
        guint status = response ? s_pe.webkit_uri_response_get_status_code(response) : 0;
        if (status >= 400)
            g->owner->OnNavigateError(YWB_TOP_FRAME, s_pe.webkit_web_view_get_uri(v), (int)status);
    } else if (e == WEBKIT_LOAD_FINISHED) {
        g->owner->OnDocumentComplete(YWB_TOP_FRAME, s_pe.webkit_web_view_get_uri(v));
    }
}

// The top page got no answer. A load stopped on purpose (stop, a newer navigation, a navigation
// refused or turned away by its response) is no failure.
static gboolean s_OnLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *error, gpointer data)
{
    if (g_error_matches(error, s_pe.webkit_network_error_quark(), WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, s_pe.webkit_policy_error_quark(), WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, s_pe.webkit_plugin_error_quark(), WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return FALSE;
    ((ywbGtkFrame *)data)->owner->OnNavigateError(YWB_TOP_FRAME, uri, 0);
    return FALSE;   // the toolkit's own error page says what went wrong
}

static void s_OnTitle(WebKitWebView *v, GParamSpec *, gpointer data)
{
    const char *title = s_pe.webkit_web_view_get_title(v);
    if (title && *title)
        ((ywbGtkFrame *)data)->owner->OnTitleChange(title);
}

static void s_OnHover(WebKitWebView *, WebKitHitTestResult *hit, guint, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    const char *link = s_pe.webkit_hit_test_result_context_is_link(hit) ? s_pe.webkit_hit_test_result_get_link_uri(hit) : nullptr;
    std::string now = link ? link : "";
    if (now == g->lastLink)
        return;
    g->lastLink = now;
    g->owner->OnStatusTextChange(now.c_str());
}

static GtkWidget *s_OnCreate(WebKitWebView *, WebKitNavigationAction *, gpointer data)
{
    BrowserWnd *w = ((ywbGtkFrame *)data)->owner->OnNewWindow();
    if (!w || !w->Frame())
        return nullptr;   // refused: the page gets no window
    return s_G(w->Frame())->view;
}

// What a page's window.open asked of the new window's bars.
static void s_OnWindowProperties(WebKitWindowProperties *p, GParamSpec *, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    g->owner->OnToolBar(s_pe.webkit_window_properties_get_toolbar_visible(p));
    g->owner->OnStatusBar(s_pe.webkit_window_properties_get_statusbar_visible(p));
}

static void s_OnReadyToShow(WebKitWebView *v, gpointer data)
{
    s_OnWindowProperties(s_pe.webkit_web_view_get_window_properties(v), nullptr, data);
}

static void s_OnCloseRequest(WebKitWebView *, gpointer data)
{
    ((ywbGtkFrame *)data)->owner->OnQuit();
}

static void s_Place(ywbFrame_t *f, const ywbRect_t *rc);

// What the title bar and the frame's edges add around the box, from the toolkit's first layout
// of the realized window (the same for every viewer of a theme, but asked of each).
static void s_MeasureDecoration(ywbGtkFrame *g)
{
    gtk_window_set_default_size(GTK_WINDOW(g->window), 800, 600);
    gtk_widget_realize(g->window);
    GtkAllocation win, header, box;
    gtk_widget_get_allocation(g->window, &win);
    gtk_widget_get_allocation(g->header, &header);
    gtk_widget_get_allocation(g->box, &box);
    g->padLeft = MAX(box.x, 0);
    g->padTop = MAX(header.y, 0);
    g->extraWidth = MAX(win.width - box.width, 0);
    g->extraHeight = MAX(win.height - box.height, 0);
    // Until the toolkit has drawn the mapped window (a frame or two of the program's loop later) the
    // X server shows its background, which is black unless it is given one: the page's white.
    GdkRGBA white = {1.0, 1.0, 1.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gtk_widget_get_window(g->window), &white);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// The frame in the X server's default visual. Once any toolkit program on the display has left its
// list of GL visuals on the root window, the toolkit makes its windows in the GL one it names; a
// frame holding a page engine's view in that visual, made while the program's main window is up, is
// drawn but never reaches the screen (the view under it shows through), whatever the page engine's
// own GL. The default visual is what the toolkit takes on a display without that list.
static void s_UseDefaultVisual(GtkWidget *window)
{
    GdkScreen *screen = gtk_widget_get_screen(window);
    if (!screen || !GDK_IS_X11_SCREEN(screen))
        return;
    Screen *x = gdk_x11_screen_get_xscreen(screen);
    if (GdkVisual *v = x ? gdk_x11_screen_lookup_visual(screen, DefaultVisualOfScreen(x)->visualid) : nullptr)
        gtk_widget_set_visual(window, v);
}

static ywbFrame_t *s_Create(BrowserWnd *owner, const ywbRect_t *rc, ywbFrame_t *opener)
{
    if (!s_StartToolkit() || !s_LoadArtwork() || !s_EngineReady())
        return nullptr;
    ywbGtkFrame *g = new ywbGtkFrame();
    g->owner = owner;
    g->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(g->window);
    s_UseDefaultVisual(g->window);
    gtk_window_set_title(GTK_WINDOW(g->window), YWB_CAPTION);
    // The frame draws its own title bar: it then has its caption and its close, minimise and
    // maximise buttons with or without a window manager, and its size on the screen is the size it
    // was placed at (a manager adds no decoration outside it, which would reach past the view).
    g->header = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(g->header), YWB_CAPTION);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(g->header), TRUE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(g->header), "icon:minimize,maximize,close");
    gtk_widget_show(g->header);
    gtk_window_set_titlebar(GTK_WINDOW(g->window), g->header);
    if (s_icon)
        gtk_window_set_icon(GTK_WINDOW(g->window), s_icon);

    s_BuildToolbar(g);
    g->status = gtk_statusbar_new();
    if (opener && s_Live(s_G(opener)))
        g->view = s_pe.webkit_web_view_new_with_related_view(s_WebViewOf(s_G(opener)->view));
    else
        g->view = s_pe.webkit_web_view_new();
    WebKitSettings *settings = s_pe.webkit_web_view_get_settings(s_WebViewOf(g->view));
    s_pe.webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // A page restored from the back-forward cache would come back without a response to decide
    // on, and so without reaching the history and the program as every other page does.
    s_pe.webkit_settings_set_enable_page_cache(settings, FALSE);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g->box = box;
    gtk_box_pack_start(GTK_BOX(box), g->toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), g->view, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), g->status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(g->window), box);
    gtk_widget_show_all(box);
    s_MeasureDecoration(g);
    s_Place(reinterpret_cast<ywbFrame_t *>(g), rc);

    g_signal_connect(g->window, "map-event", G_CALLBACK(s_OnMap), g);
    g_signal_connect(g->window, "unmap-event", G_CALLBACK(s_OnUnmap), g);
    g_signal_connect(g->window, "focus-in-event", G_CALLBACK(s_OnFocus), g);
    g_signal_connect(g->window, "focus-out-event", G_CALLBACK(s_OnFocus), g);
    g_signal_connect(g->window, "window-state-event", G_CALLBACK(s_OnState), g);
    g_signal_connect(g->window, "delete-event", G_CALLBACK(s_OnDelete), g);
    g_signal_connect(g->window, "configure-event", G_CALLBACK(s_OnConfigure), g);
    g_signal_connect(g->view, "decide-policy", G_CALLBACK(s_OnPolicy), g);
    g_signal_connect(g->view, "load-changed", G_CALLBACK(s_OnLoad), g);
    g_signal_connect(g->view, "load-failed", G_CALLBACK(s_OnLoadFailed), g);
    g_signal_connect(g->view, "notify::title", G_CALLBACK(s_OnTitle), g);
    g_signal_connect(g->view, "mouse-target-changed", G_CALLBACK(s_OnHover), g);
    g_signal_connect(g->view, "create", G_CALLBACK(s_OnCreate), g);
    g_signal_connect(g->view, "close", G_CALLBACK(s_OnCloseRequest), g);
    g_signal_connect(g->view, "ready-to-show", G_CALLBACK(s_OnReadyToShow), g);
    WebKitWindowProperties *props = s_pe.webkit_web_view_get_window_properties(s_WebViewOf(g->view));
    g_signal_connect(props, "notify::toolbar-visible", G_CALLBACK(s_OnWindowProperties), g);
    g_signal_connect(props, "notify::statusbar-visible", G_CALLBACK(s_OnWindowProperties), g);
    g_signal_connect(s_pe.webkit_web_view_get_back_forward_list(s_WebViewOf(g->view)), "changed",
                     G_CALLBACK(s_OnHistoryChanged), g);
    s_live.insert(g);
    return reinterpret_cast<ywbFrame_t *>(g);
}

static void s_Destroy(ywbFrame_t *f)
{
    ywbGtkFrame *g = s_G(f);
    s_live.erase(g);
    g_signal_handlers_disconnect_matched(g->window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    g_signal_handlers_disconnect_matched(g->view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    g_signal_handlers_disconnect_matched(s_pe.webkit_web_view_get_back_forward_list(s_WebViewOf(g->view)),
                                         G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    g_signal_handlers_disconnect_matched(s_pe.webkit_web_view_get_window_properties(s_WebViewOf(g->view)),
                                         G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++)
        g_signal_handlers_disconnect_matched(g->items[i], G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    for (int i = 0; i < 2; i++) {
        if (g->arrows[i])
            g_signal_handlers_disconnect_matched(g->arrows[i], G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, g);
    }
    gtk_widget_destroy(g->window);
    g_object_unref(g->window);
    for (int i = 0; i < 2; i++) {
        if (g->menus[i]) {
            gtk_widget_destroy(g->menus[i]);
            g_object_unref(g->menus[i]);
        }
    }
    delete g;
}

// Moves and sizes the window so that its outer edges, title bar included, lie on rc: the toolkit
// moves the title bar's corner and sizes what lies below it.
static void s_MoveOuter(ywbGtkFrame *g, const ywbRect_t *rc)
{
    gtk_window_move(GTK_WINDOW(g->window), rc->left + g->padLeft, rc->top + g->padTop);
    // An empty view rectangle can give an empty placement; the toolkit wants at least a pixel.
    gtk_window_resize(GTK_WINDOW(g->window), MAX(rc->right - rc->left + 1 - g->extraWidth, 1),
                      MAX(rc->bottom - rc->top + 1 - g->extraHeight, 1));
}

static void s_Place(ywbFrame_t *f, const ywbRect_t *rc)
{
    ywbGtkFrame *g = s_G(f);
    s_Placed(g, *rc);
    // Placed again where it already is, the window system says nothing more.
    g->placing = !s_SameRect(g->seen, *rc);
    g->placingMapped = gtk_widget_get_mapped(g->window) ? g_get_monotonic_time() : 0;
    s_MoveOuter(g, rc);
}

static void s_PlaceOuter(ywbFrame_t *f, int x, int y, int w, int h)
{
    ywbRect_t rc = {x, y, x + w - 1, y + h - 1};
    s_Place(f, &rc);
}

static void s_Show(ywbFrame_t *f, ywbShow_t how)
{
    GtkWindow *win = GTK_WINDOW(s_G(f)->window);
    switch (how) {
    case YWB_SHOW_HIDE:
        gtk_widget_hide(GTK_WIDGET(win));
        break;
    case YWB_SHOW_SHOW:
        gtk_window_set_focus_on_map(win, FALSE);
        gtk_widget_show(GTK_WIDGET(win));
        gtk_window_set_focus_on_map(win, TRUE);
        break;
    case YWB_SHOW_ACTIVE:
        gtk_window_deiconify(win);
        gtk_window_present(win);
        break;
    case YWB_SHOW_MINIMIZE:
        gtk_window_iconify(win);
        break;
    }
}

static gboolean s_DeliverHide(gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    if (s_Live(g))
        g->owner->OnShowWindow(false);
    return G_SOURCE_REMOVE;
}

static void s_PostHideNotice(ywbFrame_t *f)
{
    g_idle_add(s_DeliverHide, s_G(f));
}

static bool s_IsShown(ywbFrame_t *f)
{
    ywbGtkFrame *g = s_G(f);
    return gtk_widget_get_mapped(g->window) && gtk_widget_get_visible(g->toolbar) &&
           gtk_widget_get_visible(g->status);
}

static bool s_IsIconic(ywbFrame_t *f)
{
    return s_G(f)->iconic;
}

static void s_SetCaption(ywbFrame_t *f, const char *caption)
{
    const std::string text = s_Utf8(caption);
    gtk_window_set_title(GTK_WINDOW(s_G(f)->window), text.c_str());
    gtk_header_bar_set_title(GTK_HEADER_BAR(s_G(f)->header), text.c_str());
}

static void s_SetStatus(ywbFrame_t *f, const char *text)
{
    GtkStatusbar *bar = GTK_STATUSBAR(s_G(f)->status);
    gtk_statusbar_remove_all(bar, 0);
    gtk_statusbar_push(bar, 0, s_Utf8(text).c_str());
}

static void s_Enable(ywbFrame_t *f, int id, bool enabled)
{
    ywbGtkFrame *g = s_G(f);
    int i = ywbToolbarIndex(id);
    if (i < 0)
        return;
    gtk_widget_set_sensitive(GTK_WIDGET(g->items[i]), enabled);
    s_SetImage(g, i, enabled ? 0 : 2);
}

static void s_ShowBar(ywbFrame_t *f, int bar, bool show)
{
    GtkWidget *w = bar == 0 ? s_G(f)->toolbar : s_G(f)->status;
    gtk_widget_set_visible(w, show);
}

static void s_Menu(ywbFrame_t *f, int button, const int *positions, const char *const *texts, int count)
{
    ywbGtkFrame *g = s_G(f);
    int i = ywbToolbarIndex(button);
    if (i < 0 || i > 1)
        return;
    for (int k = 0; k < count; k++) {
        GtkWidget *item = gtk_menu_item_new_with_label(s_Utf8(texts[k]).c_str());
        g_object_set_data(G_OBJECT(item), "ywb-position", GINT_TO_POINTER(positions[k]));
        g_signal_connect(item, "activate", G_CALLBACK(s_OnMenuItem), g);
        gtk_menu_shell_append(GTK_MENU_SHELL(g->menus[i]), item);
        gtk_widget_show(item);
    }
}

static int s_CaptionButton(ywbFrame_t *)
{
    return YWB_CAPTION_BUTTON_HEIGHT;
}

// A window's outer size from the size of what lies below its title bar: the title bar and edges the
// frame draws itself are added.
static void s_Adjust(ywbFrame_t *f, ywbRect_t *rc)
{
    rc->right += s_G(f)->extraWidth;
    rc->bottom += s_G(f)->extraHeight;
}

static WebKitWebView *s_View(ywbFrame_t *f)
{
    return s_WebViewOf(s_G(f)->view);
}

static bool s_Navigate(ywbFrame_t *f, const char *url)
{
    s_pe.webkit_web_view_load_uri(s_View(f), url);
    return true;
}

static void s_Stop(ywbFrame_t *f) { s_pe.webkit_web_view_stop_loading(s_View(f)); }
static void s_Reload(ywbFrame_t *f) { s_pe.webkit_web_view_reload(s_View(f)); }
static void s_Back(ywbFrame_t *f) { s_pe.webkit_web_view_go_back(s_View(f)); }
static void s_Forward(ywbFrame_t *f) { s_pe.webkit_web_view_go_forward(s_View(f)); }

static std::string s_Location(ywbFrame_t *f)
{
    const char *uri = s_pe.webkit_web_view_get_uri(s_View(f));
    return uri ? uri : "";
}

static void s_Print(ywbFrame_t *f)
{
    WebKitPrintOperation *op = s_pe.webkit_print_operation_new(s_View(f));
    if (s_pageSetup)
        s_pe.webkit_print_operation_set_page_setup(op, s_pageSetup);
    if (s_printSettings)
        s_pe.webkit_print_operation_set_print_settings(op, s_printSettings);
    s_pe.webkit_print_operation_run_dialog(op, GTK_WINDOW(s_G(f)->window));
    g_object_unref(op);
}

static void s_PrintSetup(ywbFrame_t *f)
{
    if (!s_printSettings)
        s_printSettings = gtk_print_settings_new();
    GtkPageSetup *chosen = gtk_print_run_page_setup_dialog(GTK_WINDOW(s_G(f)->window), s_pageSetup, s_printSettings);
    if (s_pageSetup)
        g_object_unref(s_pageSetup);
    s_pageSetup = chosen;
}

static void s_OnBodyAnswer(GObject *src, GAsyncResult *res, gpointer data)
{
    ywbGtkFrame *g = (ywbGtkFrame *)data;
    JSCValue *v = s_pe.webkit_web_view_evaluate_javascript_finish(s_WebViewOf(src), res, nullptr);
    int l = 0, t = 0, w = 0, h = 0;
    bool have = false;
    if (v && s_pe.jsc_value_is_string(v)) {
        char *text = s_pe.jsc_value_to_string(v);
        have = sscanf(text, "%d,%d,%d,%d", &l, &t, &w, &h) == 4;
        g_free(text);
    }
    if (v)
        g_object_unref(v);
    if (s_Live(g))
        g->owner->OnBodySize(have, l, t, w, h);
    g_object_unref(src);
}

static bool s_RequestBody(ywbFrame_t *f)
{
    static const char script[] =
        "(function(){var b=document.body;if(!b)return null;"
        "return [b.offsetLeft,b.offsetTop,b.offsetWidth,b.offsetHeight].join(',');})()";
    WebKitWebView *v = s_View(f);
    g_object_ref(v);   // the answer may come after the window is gone
    s_pe.webkit_web_view_evaluate_javascript(v, script, -1, nullptr, nullptr, nullptr, s_OnBodyAnswer, s_G(f));
    return true;
}

static const ywbFrameOps_t s_frameOps = {s_Create,     s_Destroy,       s_Place,    s_PlaceOuter,
                                         s_Show,       s_PostHideNotice, s_IsShown, s_IsIconic,
                                         s_SetCaption, s_SetStatus,     s_Enable,   s_ShowBar,
                                         s_Menu,       s_CaptionButton, s_Adjust};
static const ywbPageOps_t s_pageOps = {s_Navigate, s_Stop,  s_Reload,     s_Back,       s_Forward,
                                       s_Location, s_Print, s_PrintSetup, s_RequestBody};
static const ywbBackend_t s_backend = {&s_frameOps, &s_pageOps};

const ywbBackend_t *ywbGtkBackend(void)
{
    return &s_backend;
}

bool ywbGtkProbe(ywbFrame_t *f, ywbGtkState_t *out)
{
    ywbGtkFrame *g = s_G(f);
    if (!s_Live(g))
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(GTK_WINDOW(g->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(g->window), &w, &h);
    x -= g->padLeft;
    y -= g->padTop;
    out->rect = {x, y, x + w + g->extraWidth - 1, y + h + g->extraHeight - 1};
    out->edgeWidth = g->extraWidth;
    out->edgeHeight = g->extraHeight;
    out->mapped = gtk_widget_get_mapped(g->window);
    for (int i = 0; i < YWB_TOOLBAR_BUTTONS; i++)
        out->buttonEnabled[i] = gtk_widget_get_sensitive(GTK_WIDGET(g->items[i]));
    out->caption = gtk_window_get_title(GTK_WINDOW(g->window));
    GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(g->status));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
    out->status = kids && GTK_IS_LABEL(kids->data) ? gtk_label_get_text(GTK_LABEL(kids->data)) : "";
    g_list_free(kids);
    for (int i = 0; i < 2; i++) {
        out->historyMenuShown[i] = g->menus[i] && gtk_widget_get_visible(g->menus[i]);
        GList *items = g->menus[i] ? gtk_container_get_children(GTK_CONTAINER(g->menus[i])) : nullptr;
        out->historyMenuItems[i] = (int)g_list_length(items);
        g_list_free(items);
    }
    return true;
}

void ywbGtkScriptUserMove(ywbFrame_t *f, const ywbRect_t *rc)
{
    s_MoveOuter(s_G(f), rc);
}

void ywbGtkScriptClose(ywbFrame_t *f)
{
    gtk_window_close(GTK_WINDOW(s_G(f)->window));
}

// The input window a widget takes its pointer events on: its own child window when it has one.
static GdkWindow *s_InputWindowOf(GtkWidget *w)
{
    GdkWindow *parent = gtk_widget_get_window(w);
    GList *kids = parent ? gdk_window_peek_children(parent) : nullptr;
    for (GList *l = kids; l; l = l->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
        if (owner == w)
            return GDK_WINDOW(l->data);
    }
    return parent;
}

bool ywbGtkScriptDropDown(ywbFrame_t *f, int id)
{
    ywbGtkFrame *g = s_G(f);
    int i = ywbToolbarIndex(id);
    if (!s_Live(g) || i < 0 || i > 1 || !g->arrows[i] || !gtk_widget_get_realized(g->arrows[i]))
        return false;
    GtkWidget *arrow = g->arrows[i];
    GdkWindow *window = s_InputWindowOf(arrow);
    GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent *e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(window));
        e->button.send_event = TRUE;
        e->button.time = GDK_CURRENT_TIME;
        e->button.button = 1;
        e->button.x = gdk_window_get_width(window) / 2;
        e->button.y = gdk_window_get_height(window) / 2;
        gdk_event_set_device(e, pointer);
        gdk_event_set_source_device(e, pointer);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    return true;
}

void ywbGtkScriptCloseMenus(ywbFrame_t *f)
{
    ywbGtkFrame *g = s_G(f);
    if (!s_Live(g))
        return;
    for (GtkWidget *m : g->menus)
        if (m && gtk_widget_get_visible(m))
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(m));
}
