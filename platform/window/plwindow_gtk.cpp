// The window layer on GTK 3 (X11 backend). A window is a GtkWindow holding one drawing area, the
// client area. Toolkit signals become window messages: size, move, activation, close and paint
// are delivered at once, key and mouse input is queued. The pump iterates the default GLib main
// context without blocking.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/window/plchooser.h"
#include "platform/window/plpanel.h"
#include "platform/window/plwindow_internal.h"

struct s_Win_t {
    GtkWidget *window;
    GtkWidget *area;
    int x = -100000, y = -100000;   // last reported client origin
    int sizeState = PL_SIZE_RESTORED;
    bool sized = false;   // the first allocation is always reported
    bool mapped = false;          // the X server has mapped the window (its map event came)
    bool drawnSinceMap = false;   // and the image was drawn after that
};

static int s_started;   // 1 started, -1 failed for good

static gpointer s_Data(plWindowRec_t *rec)
{
    return (gpointer)rec->handle;
}

static plWindow_t s_Handle(gpointer data)
{
    return (plWindow_t)data;
}

static s_Win_t *s_Win(plWindow_t handle)
{
    plWindowRec_t *rec = plWindowFind(handle);
    return rec ? (s_Win_t *)rec->toolkit : nullptr;
}

// ---- keys ----

struct s_KeyMap_t {
    guint keyval;
    plKey_t key;
};

static const s_KeyMap_t s_keys[] = {
    {GDK_KEY_BackSpace, PL_KEY_BACKSPACE},  {GDK_KEY_Tab, PL_KEY_TAB},
    {GDK_KEY_ISO_Left_Tab, PL_KEY_TAB},     {GDK_KEY_Return, PL_KEY_RETURN},
    {GDK_KEY_Escape, PL_KEY_ESCAPE},        {GDK_KEY_space, PL_KEY_SPACE},
    {GDK_KEY_Shift_L, PL_KEY_SHIFT},        {GDK_KEY_Shift_R, PL_KEY_SHIFT},
    {GDK_KEY_Control_L, PL_KEY_CONTROL},    {GDK_KEY_Control_R, PL_KEY_CONTROL},
    {GDK_KEY_Alt_L, PL_KEY_ALT},            {GDK_KEY_Alt_R, PL_KEY_ALT},
    {GDK_KEY_Pause, PL_KEY_PAUSE},          {GDK_KEY_Caps_Lock, PL_KEY_CAPSLOCK},
    {GDK_KEY_Page_Up, PL_KEY_PAGEUP},       {GDK_KEY_Page_Down, PL_KEY_PAGEDOWN},
    {GDK_KEY_End, PL_KEY_END},              {GDK_KEY_Home, PL_KEY_HOME},
    {GDK_KEY_Left, PL_KEY_LEFT},            {GDK_KEY_Up, PL_KEY_UP},
    {GDK_KEY_Right, PL_KEY_RIGHT},          {GDK_KEY_Down, PL_KEY_DOWN},
    {GDK_KEY_Insert, PL_KEY_INSERT},        {GDK_KEY_Delete, PL_KEY_DELETE},
    {GDK_KEY_KP_Multiply, PL_KEY_PADMULTIPLY}, {GDK_KEY_KP_Add, PL_KEY_PADADD},
    {GDK_KEY_KP_Subtract, PL_KEY_PADSUBTRACT}, {GDK_KEY_KP_Decimal, PL_KEY_PADDECIMAL},
    {GDK_KEY_KP_Divide, PL_KEY_PADDIVIDE},  {GDK_KEY_KP_Enter, PL_KEY_PADENTER},
    {GDK_KEY_semicolon, PL_KEY_SEMICOLON},  {GDK_KEY_colon, PL_KEY_SEMICOLON},
    {GDK_KEY_equal, PL_KEY_EQUALS},         {GDK_KEY_plus, PL_KEY_EQUALS},
    {GDK_KEY_comma, PL_KEY_COMMA},          {GDK_KEY_less, PL_KEY_COMMA},
    {GDK_KEY_minus, PL_KEY_MINUS},          {GDK_KEY_underscore, PL_KEY_MINUS},
    {GDK_KEY_period, PL_KEY_PERIOD},        {GDK_KEY_greater, PL_KEY_PERIOD},
    {GDK_KEY_slash, PL_KEY_SLASH},          {GDK_KEY_question, PL_KEY_SLASH},
    {GDK_KEY_grave, PL_KEY_GRAVE},          {GDK_KEY_asciitilde, PL_KEY_GRAVE},
    {GDK_KEY_dead_grave, PL_KEY_GRAVE},     {GDK_KEY_bracketleft, PL_KEY_LBRACKET},
    {GDK_KEY_braceleft, PL_KEY_LBRACKET},   {GDK_KEY_backslash, PL_KEY_BACKSLASH},
    {GDK_KEY_bar, PL_KEY_BACKSLASH},        {GDK_KEY_bracketright, PL_KEY_RBRACKET},
    {GDK_KEY_braceright, PL_KEY_RBRACKET},  {GDK_KEY_apostrophe, PL_KEY_APOSTROPHE},
    {GDK_KEY_quotedbl, PL_KEY_APOSTROPHE},  {GDK_KEY_Num_Lock, PL_KEY_NUMLOCK},
    {GDK_KEY_Scroll_Lock, PL_KEY_SCROLLLOCK},
};

// Shifted digits on a US keyboard still name their digit key.
static const char s_shiftedDigits[] = ")!@#$%^&*(";

static plKey_t s_KeyFromKeyval(guint keyval)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return (plKey_t)('A' + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return (plKey_t)('A' + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return (plKey_t)('0' + (keyval - GDK_KEY_0));
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return (plKey_t)(PL_KEY_PAD0 + (keyval - GDK_KEY_KP_0));
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return (plKey_t)(PL_KEY_F1 + (keyval - GDK_KEY_F1));
    if (keyval < 128 && keyval && strchr(s_shiftedDigits, (int)keyval))
        return (plKey_t)('0' + (strchr(s_shiftedDigits, (int)keyval) - s_shiftedDigits));
    for (const s_KeyMap_t &k : s_keys)
        if (k.keyval == keyval)
            return k.key;
    return PL_KEY_NONE;
}

static guint s_KeyvalFromKey(plKey_t key)
{
    if (key >= 'A' && key <= 'Z')
        return GDK_KEY_a + (key - 'A');
    if (key >= '0' && key <= '9')
        return GDK_KEY_0 + (key - '0');
    if (key >= PL_KEY_PAD0 && key <= PL_KEY_PAD9)
        return GDK_KEY_KP_0 + (key - PL_KEY_PAD0);
    if (key >= PL_KEY_F1 && key <= PL_KEY_F24)
        return GDK_KEY_F1 + (key - PL_KEY_F1);
    for (const s_KeyMap_t &k : s_keys)
        if (k.key == key)
            return k.keyval;
    return 0;
}

static unsigned s_Mods(guint state)
{
    unsigned mods = 0;
    if (state & GDK_SHIFT_MASK)
        mods |= PL_MOD_SHIFT;
    if (state & GDK_CONTROL_MASK)
        mods |= PL_MOD_CTRL;
    if (state & GDK_MOD1_MASK)
        mods |= PL_MOD_ALT;
    return mods;
}

static unsigned s_Buttons(guint state)
{
    unsigned b = 0;
    if (state & GDK_BUTTON1_MASK)
        b |= PL_BUTTON_LEFT;
    if (state & GDK_BUTTON3_MASK)
        b |= PL_BUTTON_RIGHT;
    if (state & GDK_BUTTON2_MASK)
        b |= PL_BUTTON_MIDDLE;
    return b;
}

// ---- signals ----

// An input event's own time (the X server's milliseconds) on the platform tick. The two clocks run
// at the same rate with an unknown offset; the offset is taken from the event that reached us
// soonest, so an event read late, after a long frame, keeps the time at which it happened.
static uint32_t s_EventTick(guint32 serverTime)
{
    static int haveOffset;
    static int32_t offset;
    uint32_t now = plClockTickMs();
    if (serverTime == GDK_CURRENT_TIME)
        return now;
    int32_t seen = (int32_t)(now - (uint32_t)serverTime);
    if (!haveOffset || seen < offset)
        offset = seen, haveOffset = 1;
    return (uint32_t)serverTime + (uint32_t)offset;
}

static gboolean s_OnKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    // A key without a virtual key of ours (a letter of another layout) still goes out, with its
    // hardware code, so that the keyboard state sees every key.
    plKey_t key = s_KeyFromKeyval(ev->keyval);
    if (key == PL_KEY_NONE && ev->hardware_keycode == 0)
        return TRUE;
    // Single-byte text only: a character beyond Latin-1 types nothing here.
    gunichar uc = gdk_keyval_to_unicode(ev->keyval);
    unsigned ch = uc > 0 && uc < 256 ? (unsigned)uc : 0;
    uint32_t msg = ev->type == GDK_KEY_PRESS ? PL_MSG_KEYDOWN : PL_MSG_KEYUP;
    plWindowQueueInputAt(s_Handle(data), msg, (uintptr_t)key,
                         PL_KEYINFO(ev->hardware_keycode, s_Mods(ev->state), ch), s_EventTick(ev->time));
    return TRUE;
}

static gboolean s_OnButton(GtkWidget *, GdkEventButton *ev, gpointer data)
{
    if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)
        return TRUE;   // the toolkit's double-click events repeat presses already queued
    unsigned button = ev->button == 1 ? PL_BUTTON_LEFT
                      : ev->button == 3 ? PL_BUTTON_RIGHT
                      : ev->button == 2 ? PL_BUTTON_MIDDLE
                                        : 0;
    if (!button)
        return TRUE;
    plWindowQueueInputAt(s_Handle(data), ev->type == GDK_BUTTON_PRESS ? PL_MSG_BUTTONDOWN : PL_MSG_BUTTONUP,
                         button, PL_MAKEPOINT((int)ev->x, (int)ev->y), s_EventTick(ev->time));
    return TRUE;
}

static gboolean s_OnMotion(GtkWidget *, GdkEventMotion *ev, gpointer data)
{
    plWindowQueueInputAt(s_Handle(data), PL_MSG_MOUSEMOVE, s_Buttons(ev->state),
                         PL_MAKEPOINT((int)ev->x, (int)ev->y), s_EventTick(ev->time));
    return TRUE;
}

static gboolean s_OnScroll(GtkWidget *, GdkEventScroll *ev, gpointer data)
{
    int notches = ev->direction == GDK_SCROLL_UP ? 1 : ev->direction == GDK_SCROLL_DOWN ? -1 : 0;
    if (notches)
        plWindowQueueInputAt(s_Handle(data), PL_MSG_WHEEL, (uintptr_t)(intptr_t)notches,
                             PL_MAKEPOINT((int)ev->x, (int)ev->y), s_EventTick(ev->time));
    return TRUE;
}

static gboolean s_OnDelete(GtkWidget *, GdkEvent *, gpointer data)
{
    // The procedure decides; its default destroys the window through the layer.
    plWindowDeliver(s_Handle(data), PL_MSG_CLOSE, 0, 0);
    return TRUE;
}

static gboolean s_OnFocus(GtkWidget *, GdkEventFocus *ev, gpointer data)
{
    plWindowDeliver(s_Handle(data), PL_MSG_ACTIVATE, ev->in ? 1 : 0, 0);
    return FALSE;
}

static gboolean s_OnConfigure(GtkWidget *, GdkEventConfigure *ev, gpointer data)
{
    plWindow_t h = s_Handle(data);
    s_Win_t *w = s_Win(h);
    if (w && (ev->x != w->x || ev->y != w->y)) {
        w->x = ev->x;
        w->y = ev->y;
        plWindowDeliver(h, PL_MSG_MOVE, 0, PL_MAKEPOINT(ev->x, ev->y));
    }
    return FALSE;
}

// The window manager reports the frame it puts around the window in _NET_FRAME_EXTENTS, which the
// outer origin is read from. It may change that report after the configure event of the same move
// (a window restored from maximised gets its borders back): the procedure hears PL_MSG_MOVE again,
// so that an outer place it read with the old frame is read anew.
static gboolean s_OnProperty(GtkWidget *, GdkEventProperty *ev, gpointer data)
{
    static GdkAtom extents = gdk_atom_intern_static_string("_NET_FRAME_EXTENTS");
    plWindow_t h = s_Handle(data);
    s_Win_t *w = s_Win(h);
    if (w && ev->atom == extents && w->mapped)
        plWindowDeliver(h, PL_MSG_MOVE, 0, PL_MAKEPOINT(w->x, w->y));
    return FALSE;
}

// The X server keeps what the window shows while other windows cover it: uncovered, it shows the
// last frame at once, and whoever reads the window back (a screen grab) gets that frame, instead of
// the other window's pixels until an expose has been answered with a redraw.
static void s_OnRealize(GtkWidget *widget, gpointer)
{
    GdkWindow *gw = gtk_widget_get_window(widget);
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return;
    XSetWindowAttributes a = {};
    a.backing_store = WhenMapped;
    XChangeWindowAttributes(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), CWBackingStore, &a);
}

static gboolean s_OnMap(GtkWidget *widget, GdkEvent *, gpointer data)
{
    // Without a window manager no configure event may follow the mapping: report where it is.
    plWindow_t h = s_Handle(data);
    s_Win_t *w = s_Win(h);
    GdkWindow *gw = gtk_widget_get_window(widget);
    int x, y;
    if (w) {
        w->mapped = true;
        w->drawnSinceMap = false;
    }
    if (w && gw) {
        gdk_window_get_origin(gw, &x, &y);
        if (x != w->x || y != w->y) {
            w->x = x;
            w->y = y;
            plWindowDeliver(h, PL_MSG_MOVE, 0, PL_MAKEPOINT(x, y));
        }
    }
    return FALSE;
}

static gboolean s_OnUnmap(GtkWidget *, GdkEvent *, gpointer data)
{
    if (s_Win_t *w = s_Win(s_Handle(data)))
        w->mapped = w->drawnSinceMap = false;
    return FALSE;
}

static void s_SendSize(plWindow_t h, int width, int height)
{
    s_Win_t *w = s_Win(h);
    if (w)
        plWindowDeliver(h, PL_MSG_SIZE, (uintptr_t)w->sizeState, PL_MAKEPOINT(width, height));
}

static gboolean s_OnWindowState(GtkWidget *, GdkEventWindowState *ev, gpointer data)
{
    plWindow_t h = s_Handle(data);
    s_Win_t *w = s_Win(h);
    plWindowRec_t *rec = plWindowFind(h);
    if (!w || !rec)
        return FALSE;
    int state = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED)   ? PL_SIZE_MINIMIZED
                : (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) ? PL_SIZE_MAXIMIZED
                                                                      : PL_SIZE_RESTORED;
    if (state != w->sizeState) {
        w->sizeState = state;
        s_SendSize(h, rec->width, rec->height);
    }
    return FALSE;
}

static void s_OnAllocate(GtkWidget *, GdkRectangle *alloc, gpointer data)
{
    plWindow_t h = s_Handle(data);
    plWindowRec_t *rec = plWindowFind(h);
    s_Win_t *w = s_Win(h);
    if (!rec || !w)
        return;
    if (!w->sized || alloc->width != rec->width || alloc->height != rec->height) {
        w->sized = true;
        s_SendSize(h, alloc->width, alloc->height);
    }
}

static gboolean s_OnDraw(GtkWidget *, cairo_t *cr, gpointer data)
{
    plWindow_t h = s_Handle(data);
    plWindowRec_t *rec = plWindowFind(h);
    // A draw that a present asked for shows that present's frame; only a draw the system asks for
    // (the window uncovered, mapped or resized) asks the procedure to paint.
    if (rec && rec->presentPending)
        rec->presentPending = false;
    else
        plWindowDeliver(h, PL_MSG_PAINT, 0, 0);
    rec = plWindowFind(h);   // the procedure may have closed it
    if (!rec || rec->imageWidth <= 0 || rec->imageHeight <= 0)
        return TRUE;
    if (!rec->written) {
        // Nothing shown yet: black, filled by the X server rather than sent to it pixel by pixel.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    } else if (rec->imageStore) {
        // The X server reads the frame from the shared memory it was written into.
        cairo_surface_t *s = (cairo_surface_t *)rec->imageStore;
        cairo_surface_mark_dirty(s);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
    } else {
        cairo_surface_t *s = cairo_image_surface_create_for_data(
            (unsigned char *)rec->image, CAIRO_FORMAT_RGB24, rec->imageWidth, rec->imageHeight,
            rec->imageWidth * 4);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(s);
    }
    if (s_Win_t *w = s_Win(h); w && w->mapped)
        w->drawnSinceMap = true;
    return TRUE;
}

// ---- backend ----

// With the toolkit's GL turned off on purpose, the page engine says at every start that it found no
// GL and composites in software: expected, so not a warning for the user's terminal. Every other
// message goes on to the default handler.
static void s_OnLogMessage(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer user)
{
    if (message && strstr(message, "failed to initialize GL") && strstr(message, "GL support disabled"))
        return;
    g_log_default_handler(domain, level, message, user);
}

// Why the toolkit found no display, told in a connection of our own: the toolkit itself says
// nothing. An X server that turns a connection away sends its reason, which the X library writes
// to the error output by itself (a full server: "Maximum number of clients reached").
static std::string s_DisplayTrouble(void)
{
    const char *name = getenv("DISPLAY");
    if (!name || !*name)
        return "DISPLAY is not set";
    std::string why = std::string("display \"") + name + "\": ";
    errno = 0;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(c), cause = errno;
    xcb_disconnect(c);
    switch (error) {
    case 0:
        return why + "it opens now; the server could not take the connection a moment ago";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return why + "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return why + "the server has no such screen";
    case XCB_CONN_ERROR:
        if (cause)
            return why + "cannot connect (" + strerror(cause) + ")";
        return why + "the server turned the connection away";
    default:
        return why + "the connection failed (X connection error " + std::to_string(error) + ")";
    }
}

// A toolkit program that opened this display with OpenGL on (the page engine's own process among
// them) leaves the visuals it ranked on the root window, "GDK_VISUALS", and every toolkit program
// started after it takes them as its own without looking further. The program's windows were then
// made in that GL visual, and on a display without a compositor those made after the main window
// (the chat and friends windows, the dialogs, the page viewer's frame) were mapped but never reached
// the screen: from the second start on such a display they showed what lay behind them. The list is
// only a cache of that ranking: taken off the root before the toolkit opens the display, this
// process keeps the server's default visual, and the next program with GL ranks them again.
static void s_ForgetRankedVisuals(void)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    if (!xcb_connection_has_error(c)) {
        static const char name[] = "GDK_VISUALS";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, (uint16_t)(sizeof name - 1), name), nullptr);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && it.rem; i++)
            xcb_screen_next(&it);
        if (atom && atom->atom != XCB_ATOM_NONE && it.rem)
            free(xcb_request_check(c, xcb_delete_property_checked(c, it.data->root, atom->atom)));
        free(atom);
    }
    xcb_disconnect(c);
}

int plWindowGtkStart(void)
{
    if (s_started)
        return s_started > 0;
    s_ForgetRankedVisuals();
    // Viewer windows are placed in screen coordinates over the 3D view, which only X11 allows.
    gdk_set_allowed_backends("x11");
    // The windows show images the program draws itself (cairo), and the page viewer's pages come
    // from the page engine's own process: nothing asks the toolkit for OpenGL. Left on, the toolkit
    // loads the system's GL driver while it opens the display, only to rank visuals, which was a
    // good part of the start-up. A GDK_GL the user set is kept; ours is for this process's start
    // only, not for the processes it starts later.
    const bool ownGl = g_getenv("GDK_GL") == nullptr;
    if (ownGl)
        g_setenv("GDK_GL", "disable", TRUE);
    // A server busy with many programs connecting at once turns a connection away now and then
    // (its queue of waiting connections full), and the toolkit's start says nothing of it: a display
    // named is tried again a few times, a little longer each time, before the start is given up.
    bool opened = gtk_init_check(nullptr, nullptr);
    const char *display = getenv("DISPLAY");
    for (int i = 0; !opened && display && *display && i < 4; i++) {
        g_usleep((gulong)(50000 << i));
        opened = gtk_init_check(nullptr, nullptr);
    }
    s_started = opened ? 1 : -1;
    if (s_started < 0)
        fprintf(stderr, "\nplWindowGtkStart: the toolkit cannot start: %s\n", s_DisplayTrouble().c_str());
    if (ownGl) {
        g_unsetenv("GDK_GL");
        g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, s_OnLogMessage, nullptr);
    }
    return s_started > 0;
}

static int s_Create(plWindowRec_t *rec)
{
    s_Win_t *w = new s_Win_t;
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->area = gtk_drawing_area_new();
    if (!w->window || !w->area) {
        delete w;
        return 0;
    }
    g_object_ref_sink(w->window);
    gtk_window_set_title(GTK_WINDOW(w->window), rec->title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), rec->width > 0 ? rec->width : 1,
                                rec->height > 0 ? rec->height : 1);
    gtk_widget_set_can_focus(w->area, TRUE);
    gtk_widget_add_events(w->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
    gtk_widget_add_events(w->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                         GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_PROPERTY_CHANGE_MASK);
    gtk_container_add(GTK_CONTAINER(w->window), w->area);
    GtkWindow *gwin = GTK_WINDOW(w->window);
    if (rec->style & PL_WS_POPUP)
        gtk_window_set_decorated(gwin, FALSE);
    if (rec->style & PL_WS_FULLSCREEN)
        gtk_window_fullscreen(gwin);
    if (rec->style & PL_WS_NOFOCUS) {
        gtk_window_set_accept_focus(gwin, FALSE);
        gtk_window_set_focus_on_map(gwin, FALSE);
    }
    if (rec->style & PL_WS_TOPMOST)
        gtk_window_set_keep_above(gwin, TRUE);
    rec->toolkit = w;
    // Handlers find the window by its handle each time: a procedure may destroy it in any of them.
    gpointer d = s_Data(rec);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(s_OnKey), d);
    g_signal_connect(w->window, "key-release-event", G_CALLBACK(s_OnKey), d);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(s_OnDelete), d);
    g_signal_connect(w->window, "focus-in-event", G_CALLBACK(s_OnFocus), d);
    g_signal_connect(w->window, "focus-out-event", G_CALLBACK(s_OnFocus), d);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(s_OnConfigure), d);
    g_signal_connect(w->window, "property-notify-event", G_CALLBACK(s_OnProperty), d);
    g_signal_connect_after(w->window, "realize", G_CALLBACK(s_OnRealize), nullptr);
    g_signal_connect(w->window, "map-event", G_CALLBACK(s_OnMap), d);
    g_signal_connect(w->window, "unmap-event", G_CALLBACK(s_OnUnmap), d);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(s_OnWindowState), d);
    g_signal_connect(w->area, "size-allocate", G_CALLBACK(s_OnAllocate), d);
    g_signal_connect(w->area, "draw", G_CALLBACK(s_OnDraw), d);
    g_signal_connect(w->area, "button-press-event", G_CALLBACK(s_OnButton), d);
    g_signal_connect(w->area, "button-release-event", G_CALLBACK(s_OnButton), d);
    g_signal_connect(w->area, "motion-notify-event", G_CALLBACK(s_OnMotion), d);
    g_signal_connect(w->area, "scroll-event", G_CALLBACK(s_OnScroll), d);
    gtk_widget_show(w->area);
    return 1;
}

static void s_Destroy(plWindowRec_t *rec)
{
    s_Win_t *w = (s_Win_t *)rec->toolkit;
    if (!w)
        return;
    rec->toolkit = nullptr;
    g_signal_handlers_disconnect_by_data(w->window, s_Data(rec));
    g_signal_handlers_disconnect_by_data(w->area, s_Data(rec));
    gtk_widget_destroy(w->window);
    g_object_unref(w->window);
    delete w;
}

static void s_Show(plWindowRec_t *rec, plShow_t how)
{
    s_Win_t *w = (s_Win_t *)rec->toolkit;
    if (how == PL_SHOW_HIDDEN) {
        gtk_widget_hide(w->window);
        return;
    }
    if (how == PL_SHOW_MAXIMIZED)
        gtk_window_maximize(GTK_WINDOW(w->window));
    else
        gtk_window_unmaximize(GTK_WINDOW(w->window));
    gtk_widget_show(w->window);
    // Sent now: the window maps (and its first frame can show) without waiting for the main
    // loop's next turn to flush the display's queue.
    gdk_display_flush(gtk_widget_get_display(w->window));
}

static void s_SetTitle(plWindowRec_t *rec)
{
    gtk_window_set_title(GTK_WINDOW(((s_Win_t *)rec->toolkit)->window), rec->title.c_str());
}

static void s_Invalidate(plWindowRec_t *rec)
{
    gtk_widget_queue_draw(((s_Win_t *)rec->toolkit)->area);
}

static void s_Pump(void)
{
    // Bounded, so that a source that is always ready cannot hold the main loop here.
    for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
    // The program is active while any of its top-level windows has the focus, the page viewer's
    // windows included, which are not windows of this layer.
    int active = 0;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        if (gtk_window_has_toplevel_focus(GTK_WINDOW(l->data)))
            active = 1;
    g_list_free(tops);
    plWindowAppActive(active);
}

static GdkWindow *s_Realized(plWindowRec_t *rec)
{
    s_Win_t *w = (s_Win_t *)rec->toolkit;
    return gtk_widget_get_realized(w->window) ? gtk_widget_get_window(w->window) : nullptr;
}

static int s_ScriptKey(plWindowRec_t *rec, plKey_t key, unsigned mods, int down)
{
    GdkWindow *gw = s_Realized(rec);
    guint keyval = s_KeyvalFromKey(key);
    if (!gw || !keyval)
        return 0;
    guint state = 0;
    if (mods & PL_MOD_SHIFT)
        state |= GDK_SHIFT_MASK;
    if (mods & PL_MOD_CTRL)
        state |= GDK_CONTROL_MASK;
    if (mods & PL_MOD_ALT)
        state |= GDK_MOD1_MASK;
    // The event the X server would have sent for this key: its key code on the current keyboard
    // and the key value that code gives with the modifiers held.
    GdkDisplay *display = gdk_window_get_display(gw);
    GdkKeymap *keymap = gdk_keymap_get_for_display(display);
    GdkKeymapKey *entries = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &entries, &count) && count > 0)
        code = (guint16)entries[0].keycode;
    g_free(entries);
    if (!code)
        return 0;
    guint translated = keyval;
    gdk_keymap_translate_keyboard_state(keymap, code, (GdkModifierType)state, 0, &translated,
                                        nullptr, nullptr, nullptr);
    GdkEvent *ev = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    ev->key.window = (GdkWindow *)g_object_ref(gw);
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.state = state;
    ev->key.keyval = translated;
    ev->key.hardware_keycode = code;
    ev->key.string = g_strdup("");
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Into the toolkit's event queue: the next pump takes it like any key from the server.
    gdk_event_put(ev);
    gdk_event_free(ev);
    return 1;
}

static int s_ScriptClose(plWindowRec_t *rec)
{
    if (!s_Realized(rec))
        return 0;
    gtk_window_close(GTK_WINDOW(((s_Win_t *)rec->toolkit)->window));
    return 1;
}

static int s_ScriptSize(plWindowRec_t *rec, int width, int height)
{
    gtk_window_resize(GTK_WINDOW(((s_Win_t *)rec->toolkit)->window), width > 0 ? width : 1,
                      height > 0 ? height : 1);
    return 1;
}

static int s_ScriptMove(plWindowRec_t *rec, int x, int y)
{
    gtk_window_move(GTK_WINDOW(((s_Win_t *)rec->toolkit)->window), x, y);
    return 1;
}

static int s_ScriptActivate(plWindowRec_t *rec, int active)
{
    if (!active)
        return 0;   // only the window manager takes the activation away
    gtk_window_present(GTK_WINDOW(((s_Win_t *)rec->toolkit)->window));
    return 1;
}

static int s_ScriptPaint(plWindowRec_t *rec)
{
    gtk_widget_queue_draw(((s_Win_t *)rec->toolkit)->area);
    return 1;
}

static int s_ScriptMouse(plWindowRec_t *rec, uint32_t message, unsigned button, int x, int y)
{
    s_Win_t *w = (s_Win_t *)rec->toolkit;
    GdkWindow *gw = gtk_widget_get_realized(w->area) ? gtk_widget_get_window(w->area) : nullptr;
    if (!gw || (message != PL_MSG_BUTTONDOWN && message != PL_MSG_BUTTONUP))
        return 0;
    guint b = button == PL_BUTTON_LEFT ? 1 : button == PL_BUTTON_MIDDLE ? 2 : button == PL_BUTTON_RIGHT ? 3 : 0;
    if (!b)
        return 0;
    return gdk_test_simulate_button(gw, x, y, b, (GdkModifierType)0,
                                    message == PL_MSG_BUTTONDOWN ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE)
               ? 1
               : 0;
}

static void s_Shutdown(void)
{
    // Let the toolkit finish tearing the windows down; GTK itself stays up for the process.
    for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
}

static GtkWindow *s_Gtk(plWindowRec_t *rec)
{
    return GTK_WINDOW(((s_Win_t *)rec->toolkit)->window);
}

void *plWindowGtkToplevel(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return plWindowUsesToolkit() && rec && rec->toolkit ? ((s_Win_t *)rec->toolkit)->window : nullptr;
}

static int s_Place(plWindowRec_t *rec, int x, int y, int width, int height)
{
    // The drawing area fills the window, so the window's size is the client size; a move places
    // the frame's corner (north-west gravity).
    gtk_window_move(s_Gtk(rec), x, y);
    gtk_window_resize(s_Gtk(rec), width, height);
    return 1;
}

static void s_SetMinSize(plWindowRec_t *rec)
{
    GdkGeometry g = {};
    g.min_width = rec->minWidth;
    g.min_height = rec->minHeight;
    gtk_window_set_geometry_hints(s_Gtk(rec), nullptr, &g, GDK_HINT_MIN_SIZE);
}

static int s_IsDrawable(plWindowRec_t *rec)
{
    s_Win_t *w = (s_Win_t *)rec->toolkit;
    GdkWindow *gw = gtk_widget_get_window(w->window);
    if (!gw || !gtk_widget_get_mapped(w->window))
        return 0;
    return (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) ? 0 : 1;
}

static int s_Raise(plWindowRec_t *rec)
{
    gtk_window_present(s_Gtk(rec));
    return 1;
}

static void s_SetOwner(plWindowRec_t *rec, plWindowRec_t *owner)
{
    gtk_window_set_transient_for(s_Gtk(rec), owner ? s_Gtk(owner) : nullptr);
    gtk_window_set_keep_above(s_Gtk(rec), !owner && (rec->style & PL_WS_TOPMOST) ? TRUE : FALSE);
}

// Message texts are single-byte text; GTK wants UTF-8.
static gchar *s_Utf8(const char *text)
{
    gchar *u = g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    return u ? u : g_strdup("");
}

static int s_MessageBox(plWindowRec_t *owner, const char *text, const char *caption, unsigned flags)
{
    unsigned icon = flags & 0xf0;
    GtkMessageType type = icon == PL_MB_ICONERROR         ? GTK_MESSAGE_ERROR
                          : icon == PL_MB_ICONQUESTION    ? GTK_MESSAGE_QUESTION
                          : icon == PL_MB_ICONWARNING     ? GTK_MESSAGE_WARNING
                          : icon == PL_MB_ICONINFORMATION ? GTK_MESSAGE_INFO
                                                          : GTK_MESSAGE_OTHER;
    bool yesNo = (flags & 0xf) == PL_MB_YESNO;
    gchar *t = s_Utf8(text), *c = s_Utf8(caption);
    GtkWidget *box = gtk_message_dialog_new(owner ? s_Gtk(owner) : nullptr, GTK_DIALOG_MODAL, type,
                                            yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", t);
    gtk_window_set_title(GTK_WINDOW(box), c);
    // The message's label, and the buttons (a script's OK stands for Yes).
    GList *texts = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))));
    const int ids[] = {PL_MODAL_TEXT, PL_MODAL_OK, PL_MODAL_CANCEL};
    void *const widgets[] = {texts ? texts->data : nullptr,
                             gtk_dialog_get_widget_for_response(GTK_DIALOG(box), yesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK),
                             yesNo ? gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO) : nullptr};
    g_list_free(texts);
    gint r = plPanelGtkRunModal(box, caption, ids, widgets, 3);
    gtk_widget_destroy(box);
    g_free(t);
    g_free(c);
    if (yesNo)
        return r == GTK_RESPONSE_YES || r == GTK_RESPONSE_OK ? PL_IDYES : PL_IDNO;
    return PL_IDOK;
}

static int s_Display(plDisplayInfo_t *info)
{
    GdkDisplay *d = gdk_display_get_default();
    GdkScreen *screen = gdk_screen_get_default();
    if (!d || !screen)
        return 0;
    GdkMonitor *m = gdk_display_get_primary_monitor(d);
    if (!m)
        m = gdk_display_get_monitor(d, 0);
    if (!m)
        return 0;
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    info->width = geo.width;
    info->height = geo.height;
    // A depth of 24 is stored in 32-bit pixels, which is what the bits per pixel count.
    int depth = gdk_visual_get_depth(gdk_screen_get_system_visual(screen));
    info->bpp = depth == 24 ? 32 : depth;
    info->workWidth = work.width;
    info->workHeight = work.height;
    return 1;
}

static void s_OuterOrigin(plWindowRec_t *rec, int *x, int *y)
{
    GdkWindow *gw = gtk_widget_get_window(((s_Win_t *)rec->toolkit)->window);
    if (gw) {
        gdk_window_get_root_origin(gw, x, y);
    } else {
        *x = rec->x;
        *y = rec->y;
    }
}

int plWindowGtkWait(uint32_t timeoutMs)
{
    GMainContext *ctx = g_main_context_default();
    if (!g_main_context_acquire(ctx))
        return -1;   // another thread runs the toolkit's loop: the caller rests on its own
    // One turn of the loop by hand, so that the poll's time-out is ours when no source is due sooner.
    static std::vector<GPollFD> fds(32);
    gint priority = 0, timeout = 0, n;
    g_main_context_prepare(ctx, &priority);
    while ((n = g_main_context_query(ctx, priority, &timeout, fds.data(), (gint)fds.size())) > (gint)fds.size())
        fds.resize(n);
    if (timeout < 0 || (uint32_t)timeout > timeoutMs)
        timeout = (gint)std::min<uint32_t>(timeoutMs, G_MAXINT);
    int woke = g_main_context_get_poll_func(ctx)(fds.data(), (guint)n, timeout) > 0;
    if (g_main_context_check(ctx, priority, fds.data(), n))
        g_main_context_dispatch(ctx);
    g_main_context_release(ctx);
    return woke;
}

void plWindowGtkWake(void)
{
    g_main_context_wakeup(g_main_context_default());
}

static int s_WaitShown(plWindow_t window, int timeoutMs)
{
    const gint64 until = g_get_monotonic_time() + (gint64)timeoutMs * 1000;
    for (;;) {
        // Looked up each turn: a handler run by the iteration may destroy the window.
        s_Win_t *w = s_Win(window);
        if (!w || !gtk_widget_get_visible(w->window))
            return 0;
        if (w->mapped && w->drawnSinceMap)
            break;
        const gint64 now = g_get_monotonic_time();
        if (now >= until)
            return 0;
        // Until the next event or due source, not a fixed nap.
        if (plWindowGtkWait((uint32_t)((until - now + 999) / 1000)) < 0)
            g_usleep(10000);   // another thread runs the toolkit's loop and shows the window
    }
    // The drawing has been sent; the round trip makes sure the server has put it on the screen.
    gdk_display_sync(gdk_display_get_default());
    return 1;
}

// The image's store: an image of the window's own kind, which the X server reads through shared
// memory where it can, so that a frame written into it is shown without being copied again on
// this side. Without a realized window (or with rows of another pitch) the core's rows stay.
static void s_ImageWrite(plWindowRec_t *rec)
{
    cairo_surface_t *s = (cairo_surface_t *)rec->imageStore;
    if (!s) {
        s_Win_t *w = (s_Win_t *)rec->toolkit;
        GdkWindow *gw = w && gtk_widget_get_realized(w->area) ? gtk_widget_get_window(w->area) : nullptr;
        if (!gw || rec->tryStore)
            return;
        rec->tryStore = true;   // one try per image size
        s = gdk_window_create_similar_image_surface(gw, CAIRO_FORMAT_RGB24, rec->imageWidth, rec->imageHeight, 1);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(s) ||
            cairo_image_surface_get_stride(s) != rec->imageWidth * 4) {
            cairo_surface_destroy(s);
            return;
        }
        cairo_surface_flush(s);
        uint32_t *rows = (uint32_t *)cairo_image_surface_get_data(s);
        // The core's rows when it has made them, else the image is black all over.
        if (rec->image)
            std::copy_n(rec->image, (size_t)rec->imageWidth * rec->imageHeight, rows);
        else
            std::fill_n(rows, (size_t)rec->imageWidth * rec->imageHeight, 0xFF000000u);
        rec->imageStore = s;
        rec->image = rows;
        std::vector<uint32_t>().swap(rec->imageOwn);
        return;
    }
    // Waits until the X server has read the frame before (a draw that is still under way).
    cairo_surface_flush(s);
}

static void s_ImageRelease(plWindowRec_t *rec)
{
    cairo_surface_t *s = (cairo_surface_t *)rec->imageStore;
    rec->tryStore = false;
    if (!s)
        return;
    cairo_surface_flush(s);
    rec->imageOwn.assign(rec->image, rec->image + (size_t)rec->imageWidth * rec->imageHeight);
    rec->image = rec->imageOwn.data();
    rec->imageStore = nullptr;
    cairo_surface_destroy(s);
}

static const plWindowBackendOps_t s_ops = {
    s_Create,     s_Destroy,     s_Show,           s_SetTitle,    s_Pump,
    s_Invalidate, s_ScriptKey,   s_ScriptClose,    s_ScriptSize,  s_ScriptMove,
    s_ScriptActivate, s_ScriptPaint, s_ScriptMouse, s_Shutdown,
    s_Place,      s_SetMinSize,  s_IsDrawable,     s_Raise,       s_SetOwner,
    s_MessageBox, s_Display,  s_OuterOrigin,  s_WaitShown,   s_ImageWrite,  s_ImageRelease,
};

const plWindowBackendOps_t *plWindowGtkOps(void)
{
    return &s_ops;
}

// ---- pointer, cursors, clipboard and file choosers (reached through plinput, plwindowsvc) ----

static GdkWindow *s_AreaWindow(plWindow_t window)
{
    s_Win_t *w = s_Win(window);
    return w ? gtk_widget_get_window(w->area) : nullptr;
}

int plWindowGtkPointer(plWindow_t window, int *clientX, int *clientY, int *screenX, int *screenY)
{
    GdkWindow *gw = s_AreaWindow(window);
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!gw || !pointer)
        return 0;
    gdk_window_get_device_position(gw, pointer, clientX, clientY, nullptr);
    gdk_device_get_position(pointer, nullptr, screenX, screenY);
    return 1;
}

int plWindowGtkConfine(plWindow_t window, int on)
{
    GdkWindow *gw = s_AreaWindow(window);
    if (!gw || !GDK_IS_X11_WINDOW(gw))
        return 0;
    Display *dpy = GDK_WINDOW_XDISPLAY(gw);
    if (!on) {
        XUngrabPointer(dpy, CurrentTime);
        XFlush(dpy);
        return 1;
    }
    // Events still go to whichever of our windows the pointer is over; it only cannot leave.
    Window xid = GDK_WINDOW_XID(gw);
    int r = XGrabPointer(dpy, xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, xid, None, CurrentTime);
    XFlush(dpy);
    return r == GrabSuccess;
}

// The cursor theme's name of each system cursor.
static const char *s_CursorName(plCursor_t cursor)
{
    return cursor == PL_CURSOR_HAND ? "pointer" : cursor == PL_CURSOR_WAIT ? "wait" : "default";
}

int plWindowGtkSetCursor(plWindow_t window, plCursor_t cursor)
{
    GdkWindow *gw = s_AreaWindow(window);
    if (!gw)
        return 0;
    GdkCursor *c = gdk_cursor_new_from_name(gdk_window_get_display(gw), s_CursorName(cursor));
    gdk_window_set_cursor(gw, c);
    if (c)
        g_object_unref(c);
    return 1;
}

int plWindowGtkLoadCursor(plCursor_t cursor)
{
    GdkDisplay *d = gdk_display_get_default();
    if (!d)
        return 0;
    gdk_display_flush(d);
    // The display keeps the cursor it made for the name: the next look-up of it takes that one.
    GdkCursor *c = gdk_cursor_new_from_name(d, s_CursorName(cursor));
    if (!c)
        return 0;
    g_object_unref(c);
    return 1;
}

int plWindowGtkShowCursor(plWindow_t window, plCursor_t cursor, int hidden)
{
    if (!hidden)
        return plWindowGtkSetCursor(window, cursor);
    GdkWindow *gw = s_AreaWindow(window);
    if (!gw)
        return 0;
    GdkCursor *c = gdk_cursor_new_from_name(gdk_window_get_display(gw), "none");
    gdk_window_set_cursor(gw, c);
    if (c)
        g_object_unref(c);
    return 1;
}

int plWindowGtkClipboardPut(const char *text)
{
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar *utf8 = g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    if (!cb || !utf8) {
        g_free(utf8);
        return 0;
    }
    gtk_clipboard_set_text(cb, utf8, -1);
    g_free(utf8);
    return 1;
}

int plWindowGtkClipboardGet(std::string *text)
{
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar *utf8 = cb ? gtk_clipboard_wait_for_text(cb) : nullptr;
    if (!utf8)
        return 0;
    // Single-byte text inside: what Latin-1 cannot hold becomes a byte the reader drops.
    gchar *bytes = g_convert_with_fallback(utf8, -1, "ISO-8859-1", "UTF-8", "\x7f", nullptr, nullptr, nullptr);
    g_free(utf8);
    if (!bytes)
        return 0;
    *text = bytes;
    g_free(bytes);
    return 1;
}

struct s_Chooser_t {
    GtkFileChooserNative *native = nullptr;
    int state = 0;   // 0 open, 1 accepted, 2 cancelled
    std::string path;
};
static s_Chooser_t s_chooser;

static void s_OnChooserResponse(GtkNativeDialog *dialog, gint response, gpointer)
{
    if (s_chooser.native != (GtkFileChooserNative *)dialog || s_chooser.state)
        return;
    s_chooser.state = 2;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (name) {
            s_chooser.path = name;
            s_chooser.state = 1;
        }
        g_free(name);
    }
}

int plWindowGtkChooserStart(plWindow_t owner, int save, const char *title, const char *folder,
                            const char *name, const plFileFilter_t *filters, int filterCount)
{
    s_Win_t *w = s_Win(owner);
    GtkFileChooserNative *n = gtk_file_chooser_native_new(
        title, w ? GTK_WINDOW(w->window) : nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (!n)
        return 0;
    // Not modal: the 3D view goes on drawing and taking input while the chooser is up.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(n), FALSE);
    GtkFileChooser *fc = GTK_FILE_CHOOSER(n);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (folder && *folder)
        gtk_file_chooser_set_current_folder(fc, folder);
    if (save && name && *name)
        gtk_file_chooser_set_current_name(fc, name);
    for (int i = 0; i < filterCount; ++i) {
        GtkFileFilter *f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filters[i].name);
        std::string patterns = filters[i].patterns;
        size_t at = 0;
        while (at <= patterns.size()) {
            size_t end = patterns.find(';', at);
            if (end == std::string::npos)
                end = patterns.size();
            std::string p = patterns.substr(at, end - at);
            gtk_file_filter_add_pattern(f, p == "*.*" ? "*" : p.c_str());
            at = end + 1;
        }
        gtk_file_chooser_add_filter(fc, f);
    }
    s_chooser = s_Chooser_t{};
    s_chooser.native = n;
    g_signal_connect(n, "response", G_CALLBACK(s_OnChooserResponse), nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
    return 1;
}

int plWindowGtkChooserPoll(std::string *path)
{
    if (!s_chooser.native)
        return -1;
    if (!s_chooser.state || !path)
        return s_chooser.state;   // without a path: only asked, the chooser stays
    int state = s_chooser.state;
    *path = s_chooser.path;
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s_chooser.native));
    g_object_unref(s_chooser.native);
    s_chooser = s_Chooser_t{};
    return state;
}

int plWindowGtkChooserShown(void)
{
    return s_chooser.native && gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(s_chooser.native));
}

int plWindowGtkChooserAnswer(const char *path)
{
    if (!s_chooser.native || s_chooser.state)
        return 0;
    // The chooser closes and the answer is taken as the user's (the toolkit fills its selection
    // only once the folder has been read, so it is not asked).
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(s_chooser.native));
    s_chooser.state = path ? 1 : 2;
    s_chooser.path = path ? path : "";
    return 1;
}
