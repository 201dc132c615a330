// Panels on GTK 3: a GtkWindow holding a GtkLayout of child controls. A layout, not a fixed
// container: the controls are placed in pixels from the panel's size, so they must never set it (a
// fixed container's minimum is where its controls lie, and a panel could then only grow).
#include "platform/window/plpanel.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/window/plkey.h"
#include "platform/window/plresource.h"
#include "platform/window/plwindow_internal.h"

namespace {

// Builds panels and drives them. plPanelCreate makes a window under a number, the plPanelAdd calls
// put controls in it under ids, and later calls find a control by panel, id and often kind, doing
// nothing or returning a failure value when it is not there. GTK signals run callbacks that look
// the panel up again by its number and pass the event to the program's function. Popup menus run a
// nested main loop; prompts and the options dialog run modally or are answered by a test's script.
// The scripted input calls go through the same callbacks as the user's input.
enum { K_TEXT = 1, K_EDIT, K_VIEW, K_LIST, K_BUTTON, K_PUSH, K_PROGRESS };

// One list row. The strings are copies, so the caller's arrays may go once plPanelSetRows returns.
// Icons are picture names, looked up by s_Image when the row is drawn; the first empty name in
// right ends the icons on that side.
struct Row {
    std::string text, icon, right[PL_LIST_ICONS];
    uint32_t rgb = 0;
    int selected = 0;
};

// One control, held by value in its panel's map. The widgets belong to their container, not to
// this struct. outer and inner are the same widget for texts, edits, push buttons and progress
// bars; a text view or list has a scrolled window outside, and a picture button an event box.
// Fields meant for another kind keep their defaults.
struct Control {
    int kind = 0;
    GtkWidget *outer = nullptr;   // what the panel places
    GtkWidget *inner = nullptr;   // label, entry, text view or drawing area
    int rowHeight = 18;
    uint32_t bg = 0xffffff;
    std::vector<Row> rows;
    std::string strip;
    // A picture button's looks, tip and state.
    std::string images[4], tip;
    // Each is 0 or 1. hot and down can be 1 only while enabled is 1: s_ButtonInput sets them from
    // enabled, and plPanelEnableButton clears them when it disables the button.
    int enabled = 1, hot = 0, down = 0;
};

// A panel or, while a script answers it, a modal dialog: s_RunModal then fills in the handle,
// window, layout and controls and leaves event null. visible is what plPanelShow last asked for,
// mapped what the window's events have reported, so the two can differ for a while.
struct Panel {
    plPanel_t handle = 0;
    GtkWidget *window = nullptr, *layout = nullptr;
    std::map<int, Control> controls;
    plPanelEvent_t event = nullptr;
    void *user = nullptr;
    int visible = 0;
    // Placed wholly on the screen and not yet checked there with its window manager's frame.
    int keepOnScreen = 0;
    int placeX = 0, placeY = 0, placeW = 0, placeH = 0;   // the place asked for (the frame's corner)
    int mapped = 0;   // the window is on the screen (its map event came, no unmap since)
};

// The living panels by number. Callbacks look a panel up here instead of holding a pointer, so a
// number whose panel is gone finds nothing rather than freed memory.
std::map<plPanel_t, Panel *> s_panels;
// Counts up for panels and scripted dialogs alike and is not set back on destroy, so an old number
// does not come to mean a newer panel. 0 is kept for "no panel".
plPanel_t s_next = 1;
// Pictures by name, shared between panels. A null entry is a picture that could not be loaded.
std::map<std::string, GdkPixbuf *> s_images;

// The data of a control's signal handler: which panel and control to look up when the signal
// comes. Each connection has a Ref of its own, made by s_Ref and deleted by s_FreeRef; sharing one
// would delete it twice.
struct Ref {
    plPanel_t panel;
    int id;
};

Panel *s_Find(plPanel_t p)
{
    auto it = s_panels.find(p);
    return it == s_panels.end() ? nullptr : it->second;
}

// Null also when the id exists but is of another kind, so a call meant for lists cannot reach a
// label's widget. The pointer leads into the panel's map and stays good until the panel is
// destroyed.
Control *s_Control(plPanel_t p, int id, int kind)
{
    Panel *panel = s_Find(p);
    if (!panel)
        return nullptr;
    auto it = panel->controls.find(id);
    return it != panel->controls.end() && it->second.kind == kind ? &it->second : nullptr;
}

// The one way out to the program. Its function's result is handed back, which s_OnInsert takes as
// leave to insert. 0 when the panel is gone or has no event function, as with a scripted dialog.
// The program may destroy the panel from here, so the callbacks do not touch a Control afterwards.
int s_Event(plPanel_t p, int id, int event, int a, int b)
{
    Panel *panel = s_Find(p);
    return panel && panel->event ? panel->event(panel->user, id, event, a, b) : 0;
}

// Splits 0xRRGGBB into parts of 0..1 and ignores the bits above the low 24. 0xff8000 gives 1.0,
// 128 / 255 (about 0.502) and 0.0, opaque.
GdkRGBA s_Rgba(uint32_t rgb)
{
    GdkRGBA c = {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1.0};
    return c;
}

// Loads art/<name> at its first use. The cache keeps the reference, so callers must not drop it. A
// failed load is remembered as null: redraws do not go back to the disk for it, and a file added
// later is not noticed.
GdkPixbuf *s_Image(const std::string &name)
{
    if (name.empty())
        return nullptr;
    auto it = s_images.find(name);
    if (it != s_images.end())
        return it->second;
    std::string path = plResourcePath(("art/" + name).c_str());
    GdkPixbuf *pb = path.empty() ? nullptr : gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    s_images[name] = pb;
    return pb;
}

// Gives a widget a name of its own and style rules for it (selectors name it as "#<name>").
std::string s_Name(GtkWidget *w)
{
    static int serial;
    std::string name = "plpanel" + std::to_string(++serial);
    gtk_widget_set_name(w, name.c_str());
    return name;
}

// The provider joins this one widget's style context, so the rules do not reach other widgets. The
// context holds its own reference, which is why the one made here can be dropped at the end.
void s_Style(GtkWidget *w, const std::string &css)
{
    GtkCssProvider *p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(p),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(p);
}

// The colour goes to the widget and to its "text" node, because a text view paints its text area
// as a separate node that would keep the theme's colour. For a widget named plpanel5 and 0x102030
// the rule is "#plpanel5, #plpanel5 text { background-color: #102030; }".
void s_Background(GtkWidget *w, uint32_t rgb)
{
    std::string name = s_Name(w);
    char css[160];
    snprintf(css, sizeof css, "#%s, #%s text { background-color: #%06x; }", name.c_str(), name.c_str(), rgb & 0xffffff);
    s_Style(w, css);
}

// TRUE stops GTK's default answer to a close, which destroys the window and would leave the Panel
// holding a dead widget.
gboolean s_OnDelete(GtkWidget *, GdkEvent *, gpointer data)
{
    s_Event((plPanel_t)data, 0, PL_PANEL_CLOSE, 0, 0);
    return TRUE;   // the program decides
}

// Escape is reported as the same event as the window's close button. For other keys FALSE lets GTK
// pass them to the control that has the keyboard.
gboolean s_OnWindowKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    if (ev->keyval == GDK_KEY_Escape) {
        s_Event((plPanel_t)data, 0, PL_PANEL_CLOSE, 0, 0);
        return TRUE;
    }
    return FALSE;
}

// The corner that puts a frame of this size wholly on the work area of the window's monitor, as
// near to x, y as it can be (the corner itself where the frame is larger than the area).
void s_OntoWorkArea(GdkWindow *gw, int *x, int *y, int width, int height)
{
    GdkMonitor *monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
    if (!monitor)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The far edges come first and the near edges last, so an oversized frame ends at the area's
    // corner. In an area from 0 to 1920, x 1800 with width 200 becomes 1720; with width 2000 it
    // becomes -80 and then 0.
    if (*x + width > area.x + area.width)
        *x = area.x + area.width - width;
    if (*y + height > area.y + area.height)
        *y = area.y + area.height - height;
    *x = *x < area.x ? area.x : *x;
    *y = *y < area.y ? area.y : *y;
}

// The room the window manager's frame adds to the window's width and height: true when it is known,
// that is, reported by the manager (_NET_FRAME_EXTENTS), or there is no manager that reports frames
// (then whatever frame the toolkit finds: none without a manager). A manager frames a window as it
// maps it, and may report the frame only after the window is on the screen.
bool s_FrameSize(GdkWindow *gw, int *extraW, int *extraH)
{
    *extraW = *extraH = 0;
    if (GDK_IS_X11_WINDOW(gw) &&
        gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gw), gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))) {
        GdkDisplay *display = gdk_window_get_display(gw);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // The window can vanish on the server at any time, and outside a trap GDK ends the program
        // on an X error.
        gdk_x11_display_error_trap_push(display);
        const int rc = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gw),
                                          gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0, 4,
                                          False, XA_CARDINAL, &type, &format, &count, &after, &data);
        gdk_x11_display_error_trap_pop_ignored(display);
        // A property that is not set yet also comes back as Success, but with type None. So type,
        // format and count are all checked before the data is read as four values. Until they
        // hold, the result is false and the callers leave the panel's check open.
        const bool known = rc == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
        if (known) {
            // Left, right, top, bottom; 32-bit items come as longs. A frame past any screen's size
            // is no frame.
            const long *e = (const long *)data;
            // Sides of 1, 1, 30 and 1 give extraW 2 and extraH 31. A side below 1, or of 4096 and
            // more, counts as 0.
            auto side = [](long v) { return v > 0 && v < 4096 ? (int)v : 0; };
            *extraW = side(e[0]) + side(e[1]);
            *extraH = side(e[2]) + side(e[3]);
        }
        if (data)
            XFree(data);
        return known;
    }
    // The frame rectangle covers the window with its decoration, so the excess over the window's
    // own size is the frame's room. A rectangle that is not larger gives 0, not a negative number.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    *extraW = frame.width > gdk_window_get_width(gw) ? frame.width - gdk_window_get_width(gw) : 0;
    *extraH = frame.height > gdk_window_get_height(gw) ? frame.height - gdk_window_get_height(gw) : 0;
    return true;
}

// A panel's rectangle is that of its inside: a window manager's title bar and borders go around
// it and can reach past the screen's edge (a panel placed at the bottom of the screen). A panel
// placed wholly on the screen keeps its frame there too. Placed while it is not on the screen with
// a known frame, it is checked once it is on the screen and its frame is known (at its map, or at
// the manager's report of the frame when that comes later), and moved at most once: the frame's
// corner goes where the frame put at the place asked for fits. Placed while on the screen with a
// known frame, it is placed so at once. One placed partly off the screen on purpose is left where
// it was put.
void s_KeepOnScreen(Panel *p)
{
    GdkWindow *gw = gtk_widget_get_window(p->window);
    int extraW, extraH;
    // s_FrameSize is asked last because it needs gw and is of use only once the window is mapped.
    // If the frame is still unknown, keepOnScreen stays set, and s_OnMap or s_OnProperty tries
    // again later.
    if (!p->keepOnScreen || !gw || !p->mapped || !s_FrameSize(gw, &extraW, &extraH))
        return;
    // Cleared before the move, so a later frame report or a second map does not pull back a panel
    // that the user has moved meanwhile.
    p->keepOnScreen = 0;
    // From the place asked for, not from where the window is now: a move asked for just before
    // may not have reached the screen yet.
    int x = p->placeX, y = p->placeY;
    // A panel placed at y 900 with height 130 needs 900..1061 when the frame adds 31. On a work
    // area that ends at 1040 the frame's corner goes to 879.
    s_OntoWorkArea(gw, &x, &y, p->placeW + extraW, p->placeH + extraH);
    if (x != p->placeX || y != p->placeY)
        gtk_window_move(GTK_WINDOW(p->window), x, y);   // the frame's corner, as placing takes it
}

// The event comes for moves as well as size changes, so the program can be told the same size more
// than once. FALSE lets GTK go on to lay the window out.
gboolean s_OnConfigure(GtkWidget *, GdkEventConfigure *ev, gpointer data)
{
    s_Event((plPanel_t)data, 0, PL_PANEL_SIZED, ev->width, ev->height);
    return FALSE;
}

// Sets mapped before the check, because s_KeepOnScreen gives up at once while it is 0.
gboolean s_OnMap(GtkWidget *, GdkEvent *, gpointer data)
{
    if (Panel *p = s_Find((plPanel_t)data)) {
        p->mapped = 1;
        s_KeepOnScreen(p);
    }
    return FALSE;
}

// The manager may frame the window anew at its next map, so while mapped is 0 plPanelPlace leaves
// its check to that map instead of relying on the present frame.
gboolean s_OnUnmap(GtkWidget *, GdkEvent *, gpointer data)
{
    if (Panel *p = s_Find((plPanel_t)data))
        p->mapped = 0;
    return FALSE;
}

// Takes up the check that s_OnMap had to leave open because the frame was not reported yet. A
// deletion of the property brings no sizes and is passed over.
gboolean s_OnProperty(GtkWidget *, GdkEventProperty *ev, gpointer data)
{
    if (ev->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS") && ev->state == GDK_PROPERTY_NEW_VALUE)
        if (Panel *p = s_Find((plPanel_t)data))
            s_KeepOnScreen(p);
    return FALSE;
}

// Hears the right presses that the controls let through. A control's handler that returns TRUE,
// such as a list's, ends the event before it gets here.
gboolean s_OnWindowButton(GtkWidget *, GdkEventButton *ev, gpointer data)
{
    if (ev->type == GDK_BUTTON_PRESS && ev->button == 3)
        s_Event((plPanel_t)data, 0, PL_PANEL_RIGHT_CLICK, (int)ev->x, (int)ev->y);
    return FALSE;
}

// Asks the program about each byte of the text before GTK inserts it. One refusal stops the whole
// insertion: pasting "ab" asks for 97 and then 98, and a 0 for either leaves the edit as it was.
// Text set through plPanelSetText does not pass here.
void s_OnInsert(GtkEditable *e, gchar *text, gint length, gint *, gpointer data)
{
    Ref *r = (Ref *)data;
    for (int i = 0; i < length; i++) {
        if (!s_Event(r->panel, r->id, PL_PANEL_CHAR, (unsigned char)text[i], 0)) {
            g_signal_stop_emission_by_name(e, "insert-text");
            return;
        }
    }
}

// Connected to both press and release. The press is only swallowed and the release submits, so one
// stroke of Enter gives one event. Other keys return FALSE and reach the edit's own handling.
gboolean s_OnEditKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    if (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter)
        return FALSE;
    Ref *r = (Ref *)data;
    if (ev->type == GDK_KEY_RELEASE)
        s_Event(r->panel, r->id, PL_PANEL_SUBMIT, 0, 0);
    return TRUE;   // the Enter character itself is swallowed
}

// A right press with text selected asks the program for its menu, and TRUE keeps GTK's own menu
// from opening as well. With nothing selected GTK handles the press.
gboolean s_OnViewButton(GtkWidget *w, GdkEventButton *ev, gpointer data)
{
    if (ev->type != GDK_BUTTON_PRESS || ev->button != 3)
        return FALSE;
    GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    if (!gtk_text_buffer_get_has_selection(b))
        return FALSE;
    Ref *r = (Ref *)data;
    s_Event(r->panel, r->id, PL_PANEL_TEXT_MENU, 0, 0);
    return TRUE;
}

// Paints the rows from top to bottom of the drawing area; the scrolled window around it shows the
// part in view. Row i starts at i * rowHeight, so row 3 starts at 54 with a height of 18. The left
// icon stands at x 1, the text at 20, and the right icons are counted in from the right edge.
gboolean s_OnListDraw(GtkWidget *w, cairo_t *cr, gpointer data)
{
    Ref *r = (Ref *)data;
    Control *c = s_Control(r->panel, r->id, K_LIST);
    if (!c)
        return FALSE;
    int width = gtk_widget_get_allocated_width(w);
    GdkRGBA bg = s_Rgba(c->bg);
    gdk_cairo_set_source_rgba(cr, &bg);
    cairo_paint(cr);
    PangoLayout *layout = gtk_widget_create_pango_layout(w, nullptr);
    for (size_t i = 0; i < c->rows.size(); i++) {
        const Row &row = c->rows[i];
        int top = (int)i * c->rowHeight;
        if (row.selected) {
            GdkPixbuf *strip = s_Image(c->strip);
            int sw = strip ? gdk_pixbuf_get_width(strip) : 0;
            // Repeats the strip from x 18 to the right edge, which leaves the left icon's column
            // unmarked. The test of sw keeps a step of 0 from looping for ever.
            for (int x = 18; strip && sw > 0 && x < width; x += sw) {
                gdk_cairo_set_source_pixbuf(cr, strip, x, top);
                cairo_paint(cr);
            }
        }
        if (GdkPixbuf *icon = s_Image(row.icon)) {
            gdk_cairo_set_source_pixbuf(cr, icon, 1, top + 1);
            cairo_paint(cr);
        }
        int right = width;
        for (const std::string &name : row.right) {
            if (name.empty())
                break;
            // The place is used up before the picture is looked up, so a name without a file
            // leaves a gap and the next icon keeps its position. In a width of 200 the first
            // stands at 183 and the second at 166.
            right -= 17;
            if (GdkPixbuf *icon = s_Image(name)) {
                gdk_cairo_set_source_pixbuf(cr, icon, right, top + 1);
                cairo_paint(cr);
            }
        }
        GdkRGBA fg = s_Rgba(row.rgb);
        gdk_cairo_set_source_rgba(cr, &fg);
        pango_layout_set_text(layout, row.text.c_str(), -1);
        cairo_move_to(cr, 20, top + 1);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
    return TRUE;
}

// Sends Delete on the release and swallows the press, as s_OnEditKey does with Enter. It hears
// keys only while the list has the keyboard, which a click or plPanelFocus gives it.
gboolean s_OnListKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    if (ev->keyval != GDK_KEY_Delete && ev->keyval != GDK_KEY_KP_Delete)
        return FALSE;
    Ref *r = (Ref *)data;
    if (ev->type == GDK_KEY_RELEASE)
        s_Event(r->panel, r->id, PL_PANEL_LIST_KEY, PL_KEY_DELETE, 0);
    return TRUE;
}

gboolean s_OnListButton(GtkWidget *w, GdkEventButton *ev, gpointer data)
{
    if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_2BUTTON_PRESS)
        return FALSE;
    // A click gives the list the keyboard, so that Delete reaches it.
    if (w && gtk_widget_get_realized(w))
        gtk_widget_grab_focus(w);
    Ref *r = (Ref *)data;
    Control *c = s_Control(r->panel, r->id, K_LIST);
    if (!c)
        return FALSE;
    // y counts from the first row even in a scrolled list, because the drawing area itself is
    // moved. With height 18, y 40 gives row 2; a click below the last row gives -1. plPanelAddList
    // keeps rowHeight above 0, so the division holds.
    int row = (int)ev->y / c->rowHeight;
    if (row >= (int)c->rows.size())
        row = -1;
    unsigned button = ev->button == 3 ? PL_BUTTON_RIGHT : ev->button == 2 ? PL_BUTTON_MIDDLE : PL_BUTTON_LEFT;
    // GDK reports a double click as two plain presses followed by this event, so the program has
    // already had two single clicks when the one with 0x100 arrives.
    if (ev->type == GDK_2BUTTON_PRESS)
        button |= 0x100;
    s_Event(r->panel, r->id, PL_PANEL_LIST_CLICK, row, (int)button);
    return TRUE;
}

// The index into a picture button's images: 0 at rest, 1 under the pointer, 2 pressed, 3 disabled.
// A button held down while the pointer is outside shows 0, because a release there is no click.
int s_Look(const Control &c)
{
    if (!c.enabled)
        return 3;
    return c.hot ? (c.down ? 2 : 1) : 0;
}

// A look without a loadable picture falls back to the first one; without that one too, nothing is
// painted.
gboolean s_OnButtonDraw(GtkWidget *, cairo_t *cr, gpointer data)
{
    Ref *r = (Ref *)data;
    Control *c = s_Control(r->panel, r->id, K_BUTTON);
    if (!c)
        return FALSE;
    int look = s_Look(*c);
    GdkPixbuf *pb = s_Image(c->images[look]);
    if (!pb)
        pb = s_Image(c->images[0]);
    if (pb) {
        gdk_cairo_set_source_pixbuf(cr, pb, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

// Pointer crossings and the left button over a picture button; a release inside an enabled,
// pressed button is its click.
void s_ButtonInput(plPanel_t panel, int id, int action)
{
    Control *c = s_Control(panel, id, K_BUTTON);
    if (!c)
        return;
    int click = 0;
    // 0 is the pointer leaving, 1 entering, 2 a press and anything else a release. Leaving clears
    // hot but keeps down, so a press that is dragged out and back in still clicks, while a release
    // outside does not.
    switch (action) {
    case 0:
        c->hot = 0;
        break;
    case 1:
        c->hot = c->enabled;
        break;
    case 2:
        c->down = c->enabled;
        c->hot = c->enabled;
        break;
    default:
        // Worked out before down is cleared below, or no release would be a click.
        click = c->down && c->hot && c->enabled;
        c->down = 0;
        break;
    }
    // The redraw comes before the event, because the program may destroy the panel in it and c
    // would then be gone.
    gtk_widget_queue_draw(c->inner);
    if (click)
        s_Event(panel, id, PL_PANEL_BUTTON, 0, 0);
}

gboolean s_OnButtonCrossing(GtkWidget *, GdkEventCrossing *ev, gpointer data)
{
    Ref *r = (Ref *)data;
    s_ButtonInput(r->panel, r->id, ev->type == GDK_ENTER_NOTIFY ? 1 : 0);
    return FALSE;
}

// The extra event GDK sends for a double click matches neither branch, so two quick clicks count
// as two presses and two releases. TRUE also holds back right presses, which therefore do not
// become the panel's right click.
gboolean s_OnButtonPress(GtkWidget *, GdkEventButton *ev, gpointer data)
{
    Ref *r = (Ref *)data;
    if (ev->button == 1 && ev->type == GDK_BUTTON_PRESS)
        s_ButtonInput(r->panel, r->id, 2);
    else if (ev->button == 1 && ev->type == GDK_BUTTON_RELEASE)
        s_ButtonInput(r->panel, r->id, 3);
    return TRUE;
}

Ref *s_Ref(plPanel_t panel, int id)
{
    return new Ref{panel, id};
}

// GLib calls this when the connection goes, be it through a disconnect or the end of the widget,
// so the handlers do not free their Ref.
void s_FreeRef(gpointer data, GClosure *)
{
    delete (Ref *)data;
}

// The last step of the plPanelAdd calls. 0 when the panel is unknown or the id is taken, so an id
// names one control at most. The control lies at 0, 0 until plPanelPlaceControl moves it, and
// show_all also shows the widget inside outer.
int s_Add(plPanel_t p, int id, Control c)
{
    Panel *panel = s_Find(p);
    if (!panel || panel->controls.count(id))
        return 0;
    gtk_layout_put(GTK_LAYOUT(panel->layout), c.outer, 0, 0);
    gtk_widget_show_all(c.outer);
    panel->controls[id] = c;
    return 1;
}

}   // namespace

// Makes the window but leaves it hidden: only its inside is shown, and plPanelShow does the rest.
// Signals carry the panel's number as their data, not the Panel, so a handler that runs while the
// panel is being destroyed finds nothing. 0 without the toolkit.
plPanel_t plPanelCreate(const char *title, int width, int height, plWindow_t owner, plPanelEvent_t event, void *user)
{
    if (!plWindowUsesToolkit())
        return 0;
    Panel *p = new Panel;
    p->handle = s_next++;
    p->event = event;
    p->user = user;
    p->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns a toplevel's first reference and drops it when the window is destroyed. This one
    // keeps the object valid until plPanelDestroy releases it.
    g_object_ref_sink(p->window);
    gtk_window_set_title(GTK_WINDOW(p->window), title ? title : "");
    gtk_window_set_default_size(GTK_WINDOW(p->window), width, height);
    // Asks the window manager not to give the panel the keyboard when it appears, so typing stays
    // with the window in use.
    gtk_window_set_focus_on_map(GTK_WINDOW(p->window), FALSE);
    if (GtkWidget *o = (GtkWidget *)plWindowGtkToplevel(owner))
        gtk_window_set_transient_for(GTK_WINDOW(p->window), GTK_WINDOW(o));
    p->layout = gtk_layout_new(nullptr, nullptr);
    GtkWidget *events = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(events), p->layout);
    gtk_container_add(GTK_CONTAINER(p->window), events);
    gtk_widget_add_events(events, GDK_BUTTON_PRESS_MASK);
    gpointer d = (gpointer)p->handle;
    g_signal_connect(p->window, "delete-event", G_CALLBACK(s_OnDelete), d);
    g_signal_connect(p->window, "key-press-event", G_CALLBACK(s_OnWindowKey), d);
    g_signal_connect(p->window, "configure-event", G_CALLBACK(s_OnConfigure), d);
    g_signal_connect(p->window, "map-event", G_CALLBACK(s_OnMap), d);
    g_signal_connect(p->window, "unmap-event", G_CALLBACK(s_OnUnmap), d);
    // Without the property mask the window would not hear of _NET_FRAME_EXTENTS, and s_OnProperty
    // would not run.
    gtk_widget_add_events(p->window, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(p->window, "property-notify-event", G_CALLBACK(s_OnProperty), d);
    g_signal_connect(events, "button-press-event", G_CALLBACK(s_OnWindowButton), d);
    gtk_widget_show_all(events);
    s_panels[p->handle] = p;
    return p->handle;
}

// The number leaves the map first, because destroying a window on the screen raises signals such
// as unmap, whose handlers must not find a half-destroyed panel. The controls' widgets go with the
// window, and with them their Refs. An unknown number does nothing, so destroying twice is
// harmless.
void plPanelDestroy(plPanel_t panel)
{
    Panel *p = s_Find(panel);
    if (!p)
        return;
    s_panels.erase(panel);
    gtk_widget_destroy(p->window);
    g_object_unref(p->window);
    delete p;
}

int plPanelIsPanel(plPanel_t panel)
{
    return s_Find(panel) != nullptr;
}

int plPanelAddText(plPanel_t panel, int id, uint32_t rgb)
{
    Control c;
    c.kind = K_TEXT;
    c.outer = c.inner = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(c.inner), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(c.inner), 0.0f);
    // A text placed in pixels wraps at its width, as a static text does, instead of widening past
    // the panel's edge.
    gtk_label_set_line_wrap(GTK_LABEL(c.inner), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(c.inner), PANGO_WRAP_WORD_CHAR);
    PangoAttrList *attrs = pango_attr_list_new();
    // Pango takes 16 bits for each part. Multiplying by 257 spreads 0..255 evenly over 0..65535:
    // 255 gives 65535 and 128 gives 32896.
    pango_attr_list_insert(attrs, pango_attr_foreground_new((guint16)(((rgb >> 16) & 255) * 257),
                                                            (guint16)(((rgb >> 8) & 255) * 257),
                                                            (guint16)((rgb & 255) * 257)));
    gtk_label_set_attributes(GTK_LABEL(c.inner), attrs);
    pango_attr_list_unref(attrs);
    return s_Add(panel, id, c);
}

int plPanelAddEdit(plPanel_t panel, int id, int maxChars)
{
    Control c;
    c.kind = K_EDIT;
    c.outer = c.inner = gtk_entry_new();
    // The theme's entry is taller than a one-line edit placed in pixels (the chat window's is 22
    // high) and would hang over the panel's bottom edge: the edit takes the height it is placed at.
    s_Style(c.inner, "#" + s_Name(c.inner) + " { min-height: 0; padding-top: 0; padding-bottom: 0; }");
    gtk_entry_set_max_length(GTK_ENTRY(c.inner), 0);
    (void)maxChars;   // the limit is the program's, asked per character
    g_signal_connect_data(c.inner, "insert-text", G_CALLBACK(s_OnInsert), s_Ref(panel, id), s_FreeRef, (GConnectFlags)0);
    g_signal_connect_data(c.inner, "key-press-event", G_CALLBACK(s_OnEditKey), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    g_signal_connect_data(c.inner, "key-release-event", G_CALLBACK(s_OnEditKey), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    return s_Add(panel, id, c);
}

// The text wraps at the view's width, so no horizontal bar is needed. The vertical bar is shown
// from the start, which keeps that width the same when the text grows past the view.
int plPanelAddTextView(plPanel_t panel, int id, uint32_t backgroundRgb)
{
    Control c;
    c.kind = K_VIEW;
    c.outer = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    c.inner = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(c.inner), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c.inner), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
    s_Background(c.inner, backgroundRgb);
    g_signal_connect_data(c.inner, "button-press-event", G_CALLBACK(s_OnViewButton), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    return s_Add(panel, id, c);
}

int plPanelAddList(plPanel_t panel, int id, int rowHeight, uint32_t backgroundRgb)
{
    Control c;
    c.kind = K_LIST;
    // A height of 0 or less becomes 18, since s_OnListButton divides by it.
    c.rowHeight = rowHeight > 0 ? rowHeight : 18;
    c.bg = backgroundRgb;
    c.outer = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
    c.inner = gtk_drawing_area_new();
    gtk_widget_add_events(c.inner, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    // A drawing area does not take the keyboard by default. Without this the focus grab in
    // s_OnListButton would have no effect and Delete would not arrive.
    gtk_widget_set_can_focus(c.inner, TRUE);
    gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
    g_signal_connect_data(c.inner, "key-press-event", G_CALLBACK(s_OnListKey), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    g_signal_connect_data(c.inner, "key-release-event", G_CALLBACK(s_OnListKey), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    g_signal_connect_data(c.inner, "draw", G_CALLBACK(s_OnListDraw), s_Ref(panel, id), s_FreeRef, (GConnectFlags)0);
    g_signal_connect_data(c.inner, "button-press-event", G_CALLBACK(s_OnListButton), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    return s_Add(panel, id, c);
}

int plPanelListScrollBar(plPanel_t panel, int id, int shown)
{
    Control *c = s_Control(panel, id, K_LIST);
    if (!c)
        return 0;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c->outer), GTK_POLICY_NEVER,
                                   shown ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER);
    return 1;
}

void plPanelFocus(plPanel_t panel, int id)
{
    Panel *p = s_Find(panel);
    // The id is looked for before [] is used, because [] on an unknown id would add an empty
    // Control with null widgets to the panel. The other calls that use [] check in the same way.
    if (!p || !p->controls.count(id))
        return;
    // The focus goes to inner: for a list that is the drawing area with the key handlers, not the
    // scrolled window around it.
    gtk_widget_grab_focus(p->controls[id].inner);
}

// The picture names follow the order of s_Look: at rest, under the pointer, pressed, disabled. A
// null array or entry is stored as "" and so is drawn as the first picture. The panel is checked
// before any widget is made.
int plPanelAddPictureButton(plPanel_t panel, int id, const char *const images[4], const char *tip)
{
    if (!s_Find(panel))
        return 0;
    Control c;
    c.kind = K_BUTTON;
    for (int i = 0; i < 4; i++)
        c.images[i] = images && images[i] ? images[i] : "";
    c.tip = tip ? tip : "";
    c.outer = gtk_event_box_new();
    c.inner = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
    // The event box takes the crossings and presses, and the drawing area inside it only paints. A
    // box asks for none of these events unless told to.
    gtk_widget_add_events(c.outer, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                       GDK_BUTTON_RELEASE_MASK);
    if (!c.tip.empty())
        gtk_widget_set_tooltip_text(c.outer, c.tip.c_str());
    g_signal_connect_data(c.inner, "draw", G_CALLBACK(s_OnButtonDraw), s_Ref(panel, id), s_FreeRef, (GConnectFlags)0);
    for (const char *sig : {"enter-notify-event", "leave-notify-event"})
        g_signal_connect_data(c.outer, sig, G_CALLBACK(s_OnButtonCrossing), s_Ref(panel, id), s_FreeRef,
                              (GConnectFlags)0);
    for (const char *sig : {"button-press-event", "button-release-event"})
        g_signal_connect_data(c.outer, sig, G_CALLBACK(s_OnButtonPress), s_Ref(panel, id), s_FreeRef,
                              (GConnectFlags)0);
    return s_Add(panel, id, c);
}

// Runs for the mouse, the keyboard and plPanelScriptClick alike, and sends the same event as a
// picture button, so the program tells the two kinds apart by id only.
static void s_OnPushClicked(GtkButton *, gpointer data)
{
    Ref *r = (Ref *)data;
    s_Event(r->panel, r->id, PL_PANEL_BUTTON, 0, 0);
}

int plPanelAddButton(plPanel_t panel, int id, const char *text)
{
    if (!s_Find(panel))
        return 0;
    Control c;
    c.kind = K_PUSH;
    c.outer = c.inner = gtk_button_new_with_label(text ? text : "");
    // The theme's button is taller and wider than a button placed in pixels (26 high, 80 wide for
    // "Cancel") and would grow past its place: less padding lets it take the size it is given.
    s_Style(c.inner, "#" + s_Name(c.inner) + " { min-height: 0; min-width: 0; padding: 2px 6px; }");
    g_signal_connect_data(c.inner, "clicked", G_CALLBACK(s_OnPushClicked), s_Ref(panel, id), s_FreeRef,
                          (GConnectFlags)0);
    return s_Add(panel, id, c);
}

int plPanelAddProgress(plPanel_t panel, int id)
{
    if (!s_Find(panel))
        return 0;
    Control c;
    c.kind = K_PROGRESS;
    c.outer = c.inner = gtk_progress_bar_new();
    return s_Add(panel, id, c);
}

void plPanelSetProgress(plPanel_t panel, int id, double value, double max)
{
    Control *c = s_Control(panel, id, K_PROGRESS);
    if (!c)
        return;
    // 3 of 4 gives 0.75, 5 of 4 is held to 1 and a negative value to 0. A max of 0 or less shows
    // an empty bar instead of being divided by.
    double f = max > 0 ? value / max : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c->inner), f < 0 ? 0 : f > 1 ? 1 : f);
}

// -1 lies outside the 0..1 of a bar and so marks an unknown one.
double plPanelProgressFraction(plPanel_t panel, int id)
{
    Control *c = s_Control(panel, id, K_PROGRESS);
    return c ? gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(c->inner)) : -1;
}

// A push button leaves its state to GTK; a picture button keeps its own flag and needs a redraw to
// show it, which is skipped when nothing changes.
void plPanelEnableButton(plPanel_t panel, int id, int enabled)
{
    if (Control *push = s_Control(panel, id, K_PUSH)) {
        gtk_widget_set_sensitive(push->inner, enabled ? TRUE : FALSE);
        return;
    }
    Control *c = s_Control(panel, id, K_BUTTON);
    if (!c || c->enabled == (enabled != 0))
        return;
    c->enabled = enabled != 0;
    // Without this a button disabled while held down could click on its release once it is enabled
    // again.
    if (!c->enabled)
        c->hot = c->down = 0;
    gtk_widget_queue_draw(c->inner);
}

int plPanelButtonLook(plPanel_t panel, int id)
{
    Control *c = s_Control(panel, id, K_BUTTON);
    return c ? s_Look(*c) : -1;
}

// An unknown button gives 0 and an empty string, so buf can be shown either way. A longer tip is
// cut to size - 1 bytes.
int plPanelButtonTip(plPanel_t panel, int id, char *buf, int size)
{
    Control *c = s_Control(panel, id, K_BUTTON);
    if (!buf || size <= 0)
        return 0;
    snprintf(buf, (size_t)size, "%s", c ? c->tip.c_str() : "");
    return c ? 1 : 0;
}

void plPanelPlaceControl(plPanel_t panel, int id, int x, int y, int width, int height)
{
    Panel *p = s_Find(panel);
    if (!p || !p->controls.count(id))
        return;
    GtkWidget *w = p->controls[id].outer;
    gtk_layout_move(GTK_LAYOUT(p->layout), w, x, y);
    // Held to at least 1 because GTK reads -1 as "no request", which would give the control its
    // natural size. The request is a least size: a control whose own minimum is larger still comes
    // out larger.
    gtk_widget_set_size_request(w, width > 1 ? width : 1, height > 1 ? height : 1);
}

// Returns how many controls there are even when ids is null or too small, so a first call can size
// the array. With 5 controls and max 3 it writes 3 ids and returns 5. The ids come in rising
// order, as the map keeps them.
int plPanelControlIds(plPanel_t panel, int *ids, int max)
{
    Panel *p = s_Find(panel);
    if (!p)
        return 0;
    int n = 0;
    for (const auto &c : p->controls) {
        if (ids && n < max)
            ids[n] = c.first;
        n++;
    }
    return n;
}

// -1 for an unknown control, else 1 when the least width and height it needs lie within the size
// it has, and 0 when either does not.
int plPanelControlFits(plPanel_t panel, int id)
{
    Panel *p = s_Find(panel);
    if (!p || !p->controls.count(id))
        return -1;
    const Control &c = p->controls[id];
    int placedW = 0, placedH = 0;
    gtk_widget_get_size_request(c.outer, &placedW, &placedH);
    // GTK gives -1 for a side on which no size was requested.
    if (placedW < 0 || placedH < 0) {
        // Not placed (a modal dialog's boxes lay it out): the room its box gave it.
        placedW = gtk_widget_get_allocated_width(c.outer);
        placedH = gtk_widget_get_allocated_height(c.outer);
    }
    // The least room a control can take holds all of its text (labels neither wrap nor cut off
    // their text here, and a button's least room holds its label with the theme's padding).
    int minW = 0, natW = 0, minH = 0, natH = 0;
    gtk_widget_get_preferred_width(c.outer, &minW, &natW);
    gtk_widget_get_preferred_height_for_width(c.outer, placedW, &minH, &natH);
    return minW <= placedW && minH <= placedH;
}

// The rectangle of the outer widget, with a list's or view's scroll bar, counted from the window's
// corner. 0 while the widget is not realized, since it has no place before that.
int plPanelControlRect(plPanel_t panel, int id, int *x, int *y, int *width, int *height)
{
    Panel *p = s_Find(panel);
    if (!p || !p->controls.count(id))
        return 0;
    GtkWidget *w = p->controls[id].outer;
    if (!gtk_widget_get_realized(w) || !gtk_widget_translate_coordinates(w, p->window, 0, 0, x, y))
        return 0;
    *width = gtk_widget_get_allocated_width(w);
    *height = gtk_widget_get_allocated_height(w);
    return 1;
}

void plPanelSetText(plPanel_t panel, int id, const char *text)
{
    // An edit is filled through its buffer, which does not raise "insert-text", so the program is
    // not asked about its own text. Controls of other kinds are left alone.
    if (Control *c = s_Control(panel, id, K_TEXT))
        gtk_label_set_text(GTK_LABEL(c->inner), text ? text : "");
    else if ((c = s_Control(panel, id, K_EDIT)))
        gtk_entry_buffer_set_text(gtk_entry_get_buffer(GTK_ENTRY(c->inner)), text ? text : "", -1);
}

// Reads texts and edits. On failure buf is not written, not even with an empty string; a text that
// does not fit is cut to size - 1 bytes.
int plPanelGetText(plPanel_t panel, int id, char *buf, int size)
{
    const char *text = nullptr;
    if (Control *c = s_Control(panel, id, K_TEXT))
        text = gtk_label_get_text(GTK_LABEL(c->inner));
    else if ((c = s_Control(panel, id, K_EDIT)))
        text = gtk_entry_get_text(GTK_ENTRY(c->inner));
    if (!text || size <= 0)
        return 0;
    snprintf(buf, (size_t)size, "%s", text);
    return 1;
}

void plPanelSetRichText(plPanel_t panel, int id, const char *text, const plTextRange_t *ranges, int count)
{
    Control *c = s_Control(panel, id, K_VIEW);
    if (!c)
        return;
    GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
    // The text goes in as it stands: never read as markup.
    std::string valid = text ? text : "";
    // A text buffer takes valid UTF-8 only, so bytes that do not fit are replaced first.
    if (!g_utf8_validate(valid.c_str(), -1, nullptr)) {
        gchar *fixed = g_utf8_make_valid(valid.c_str(), -1);
        valid = fixed;
        g_free(fixed);
    }
    gtk_text_buffer_set_text(b, valid.c_str(), -1);
    GtkTextTagTable *table = gtk_text_buffer_get_tag_table(b);
    for (int i = 0; i < count; i++) {
        char name[16];
        // The tag is named after its colour, 0xff0000 giving "cff0000". The tag table outlives the
        // text, so later calls find the same tag again, and plPanelColourAt reads the colour back
        // out of the name.
        snprintf(name, sizeof name, "c%06x", ranges[i].rgb & 0xffffff);
        GtkTextTag *tag = gtk_text_tag_table_lookup(table, name);
        if (!tag) {
            GdkRGBA fg = s_Rgba(ranges[i].rgb);
            tag = gtk_text_buffer_create_tag(b, name, "foreground-rgba", &fg, nullptr);
        }
        GtkTextIter a, z;
        // Ranges count bytes of valid, while buffer positions count characters. In "é red" the
        // word "red" is start 3, length 3 in bytes, because é takes two; it becomes characters 2
        // to 5.
        gtk_text_buffer_get_iter_at_offset(b, &a, (gint)g_utf8_pointer_to_offset(valid.c_str(), valid.c_str() + ranges[i].start));
        gtk_text_buffer_get_iter_at_offset(
            b, &z, (gint)g_utf8_pointer_to_offset(valid.c_str(), valid.c_str() + ranges[i].start + ranges[i].length));
        gtk_text_buffer_apply_tag(b, tag, &a, &z);
    }
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(b, &end);
    // Putting the cursor at the end drops any selection, and scrolling to its mark shows the
    // newest lines.
    gtk_text_buffer_place_cursor(b, &end);
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(c->inner), gtk_text_buffer_get_insert(b), 0.0, FALSE, 0, 0);
}

int plPanelGetSelectedText(plPanel_t panel, int id, char *buf, int size)
{
    Control *c = s_Control(panel, id, K_VIEW);
    if (!c || size <= 0)
        return 0;
    // Emptied before the selection is looked for, so a return of 0 from there on leaves an empty
    // string and not old contents.
    buf[0] = 0;
    GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
    GtkTextIter a, z;
    if (!gtk_text_buffer_get_selection_bounds(b, &a, &z))
        return 0;
    gchar *t = gtk_text_buffer_get_text(b, &a, &z, FALSE);
    snprintf(buf, (size_t)size, "%s", t);
    g_free(t);
    return 1;
}

// offset counts characters, unlike the byte ranges given to plPanelSetRichText. 0 at or past the
// end of the text and where no colour was set; *rgb is then untouched.
int plPanelColourAt(plPanel_t panel, int id, int offset, uint32_t *rgb)
{
    Control *c = s_Control(panel, id, K_VIEW);
    if (!c)
        return 0;
    GtkTextBuffer *b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->inner));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(b, &at, offset);
    if (gtk_text_iter_is_end(&at))
        return 0;
    GSList *tags = gtk_text_iter_get_tags(&at);
    int found = 0;
    // The tags come in rising priority and a later one overwrites *rgb, so the result is the
    // colour that shows. Each name is a copy and has to be freed.
    for (GSList *t = tags; t; t = t->next) {
        gchar *name = nullptr;
        g_object_get(t->data, "name", &name, nullptr);
        if (name && name[0] == 'c') {
            *rgb = (uint32_t)strtoul(name + 1, nullptr, 16);
            found = 1;
        }
        g_free(name);
    }
    g_slist_free(tags);
    return found;
}

// Replaces the whole list. Icons are copied up to the first null in rightIcons.
void plPanelSetRows(plPanel_t panel, int id, const plListRow_t *rows, int count, const char *selectionStrip)
{
    Control *c = s_Control(panel, id, K_LIST);
    if (!c)
        return;
    c->rows.clear();
    for (int i = 0; i < count; i++) {
        Row r;
        r.text = rows[i].text ? rows[i].text : "";
        r.rgb = rows[i].rgb;
        r.selected = rows[i].selected;
        r.icon = rows[i].icon ? rows[i].icon : "";
        for (int k = 0; k < PL_LIST_ICONS && rows[i].rightIcons[k]; k++)
            r.right[k] = rows[i].rightIcons[k];
        c->rows.push_back(r);
    }
    c->strip = selectionStrip ? selectionStrip : "";
    // The height makes the list scroll: 10 rows of 18 request 180 pixels, and the scrolled window
    // moves them behind its smaller opening. -1 leaves the width to the container.
    gtk_widget_set_size_request(c->inner, -1, count * c->rowHeight);
    gtk_widget_queue_draw(c->inner);
}

int plPanelRowCount(plPanel_t panel, int id)
{
    Control *c = s_Control(panel, id, K_LIST);
    return c ? (int)c->rows.size() : 0;
}

void plPanelShow(plPanel_t panel, int show)
{
    Panel *p = s_Find(panel);
    if (!p)
        return;
    p->visible = show ? 1 : 0;
    if (show)
        gtk_widget_show(p->window);
    else
        gtk_widget_hide(p->window);
}

// Answers from what plPanelShow was last told, not from the screen, so it is right before the
// window manager has acted.
int plPanelVisible(plPanel_t panel)
{
    Panel *p = s_Find(panel);
    return p && p->visible;
}

void plPanelSetTitle(plPanel_t panel, const char *title)
{
    if (Panel *p = s_Find(panel))
        gtk_window_set_title(GTK_WINDOW(p->window), title ? title : "");
}

void plPanelSetMinSize(plPanel_t panel, int width, int height)
{
    Panel *p = s_Find(panel);
    if (!p)
        return;
    GdkGeometry g = {};
    g.min_width = width;
    g.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(p->window), nullptr, &g, GDK_HINT_MIN_SIZE);
}

// Gives the corner as gtk_window_move takes it and the size of the inside without the manager's
// frame, the same form plPanelPlace expects.
int plPanelGetRect(plPanel_t panel, int *left, int *top, int *right, int *bottom)
{
    Panel *p = s_Find(panel);
    if (!p)
        return 0;
    int x, y, w, h;
    gtk_window_get_position(GTK_WINDOW(p->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(p->window), &w, &h);
    *left = x, *top = y, *right = x + w, *bottom = y + h;
    return 1;
}

void plPanelPlace(plPanel_t panel, int left, int top, int right, int bottom)
{
    Panel *p = s_Find(panel);
    if (!p)
        return;
    // A rectangle that is empty or turned round becomes 1 pixel wide or high, because GTK refuses
    // to resize to 0 or less.
    const int width = right - left > 1 ? right - left : 1, height = bottom - top > 1 ? bottom - top : 1;
    GdkRectangle screen = {0, 0, 0, 0};
    if (GdkMonitor *m = gdk_display_get_monitor_at_point(gdk_display_get_default(), left, top))
        gdk_monitor_get_workarea(m, &screen);
    // With no monitor the area stays 0 by 0, and this is false because width and height are at
    // least 1. A panel reaching over the edge of its monitor's work area is also false and goes
    // exactly where it was asked to.
    const bool onScreen = left >= screen.x && top >= screen.y && left + width <= screen.x + screen.width &&
                          top + height <= screen.y + screen.height;
    GdkWindow *gw = gtk_widget_get_window(p->window);
    // On the screen with its frame known: placed with that frame at once (the decoration it has
    // goes around the new rectangle too); else checked once it is.
    int extraW = 0, extraH = 0;
    // The window has to be mapped as well: a frame measured before the map might not be the one it
    // gets.
    const bool framed = gw && p->mapped && s_FrameSize(gw, &extraW, &extraH);
    p->keepOnScreen = onScreen && !framed;
    // The place as asked for, before the shift below: s_KeepOnScreen starts from it when the check
    // comes later.
    p->placeX = left, p->placeY = top, p->placeW = width, p->placeH = height;
    if (onScreen && framed) {
        int x = left, y = top;
        s_OntoWorkArea(gw, &x, &y, width + extraW, height + extraH);
        left = x, top = y;
    }
    gtk_window_move(GTK_WINDOW(p->window), left, top);
    gtk_window_resize(GTK_WINDOW(p->window), width, height);
}

void plPanelBeep(void)
{
    if (GdkDisplay *d = gdk_display_get_default())
        gdk_display_beep(d);
}

void plPanelCopyText(const char *text)
{
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text ? text : "", -1);
}

// ---- popup menus ----

namespace {
// What a running menu shares with its handlers: the loop to end and the chosen command, which
// stays 0 when the menu is closed without a choice.
struct MenuRun {
    GMainLoop *loop;
    int chosen;
};

void s_OnItem(GtkMenuItem *item, gpointer data)
{
    ((MenuRun *)data)->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "plcommand"));
}

void s_OnMenuDone(GtkMenuShell *, gpointer data)
{
    g_main_loop_quit(((MenuRun *)data)->loop);
}
}   // namespace

// Builds the menu from menus/<number>.txt, shows it at the pointer and returns only when it has
// closed. The result is the chosen command, or 0 when nothing was chosen or the panel or file is
// not there.
int plPopupMenu(plPanel_t panel, int number, plMenuState_t state, void *user)
{
    Panel *p = s_Find(panel);
    char name[32];
    snprintf(name, sizeof name, "menus/%d.txt", number);
    std::string path = plResourcePath(name);
    FILE *f = path.empty() ? nullptr : fopen(path.c_str(), "r");
    if (!p || !f) {
        if (f)
            fclose(f);
        return 0;
    }
    MenuRun run = {g_main_loop_new(nullptr, FALSE), 0};
    GtkWidget *menu = gtk_menu_new();
    char line[128];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '-') {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        int command = 0, used = 0;
        // "12 Copy" gives command 12 and used 3, so the text starts at "Copy". %n does not count
        // as a conversion, hence the 1. Blank lines and lines that do not start with a number are
        // skipped.
        if (sscanf(line, "%d %n", &command, &used) != 1)
            continue;
        char text[64];
        snprintf(text, sizeof text, "%s", line + used);
        // Bit 1 enables the item and bit 2 ticks it. The function may also rewrite text in place,
        // which is why the label is made after the call. Without a function the items are enabled
        // and unticked.
        int bits = state ? state(user, command, text, (int)sizeof text) : 1;
        GtkWidget *item = (bits & 2) ? gtk_check_menu_item_new_with_label(text) : gtk_menu_item_new_with_label(text);
        if (bits & 2)
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        gtk_widget_set_sensitive(item, (bits & 1) != 0);
        g_object_set_data(G_OBJECT(item), "plcommand", GINT_TO_POINTER(command));
        // Connected after the tick is set, because setting it activates the item and would
        // otherwise record a choice nobody made.
        g_signal_connect(item, "activate", G_CALLBACK(s_OnItem), &run);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    fclose(f);
    gtk_menu_attach_to_widget(GTK_MENU(menu), p->window, nullptr);
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(s_OnMenuDone), &run);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
    // If the menu could not be shown, no "deactivate" would come and the loop would not end.
    if (gtk_widget_get_visible(menu))
        g_main_loop_run(run.loop);
    // Let the chosen item's activation arrive (it follows the deactivation).
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
    gtk_widget_destroy(menu);
    g_main_loop_unref(run.loop);
    return run.chosen;
}

// ---- modal dialogs ----

namespace {
// While set, s_RunModal asks this function instead of the user.
plModalScript_t s_modalScript;
void *s_modalUser;

void s_OnScriptedResponse(GtkDialog *, gint response, gpointer data)
{
    *(gint *)data = response;
}

// Runs a modal dialog: the user answers, or the test's script, once the dialog is laid out, with
// the dialog standing as a panel of the given controls. The response: the one the dialog gave
// while the script ran (a key it typed), else the script's answer.
int s_RunModal(GtkWidget *d, const char *caption, const std::vector<std::pair<int, GtkWidget *>> &controls)
{
    // Without a script GTK runs the dialog in its own nested loop until the user answers.
    if (!s_modalScript)
        return gtk_dialog_run(GTK_DIALOG(d));
    // The dialog gets a number for the time of the script, so the plPanel calls work on it. The
    // Panel only borrows d: at the end it is taken out of the map and deleted, and the caller
    // destroys the dialog.
    Panel *p = new Panel;
    p->handle = s_next++;
    p->window = d;
    p->layout = gtk_dialog_get_content_area(GTK_DIALOG(d));
    for (const auto &c : controls) {
        Control k;
        // The kind decides which calls work on the control: OK, Cancel and the extra button can be
        // clicked, the edit typed into, and the rest can only be looked at as texts.
        k.kind = c.first == PL_MODAL_OK || c.first == PL_MODAL_CANCEL || c.first == PL_MODAL_PUSH ? K_PUSH
                 : c.first == PL_MODAL_EDIT                                                        ? K_EDIT
                                                                                                   : K_TEXT;
        k.outer = k.inner = c.second;
        if (c.second)
            p->controls[c.first] = k;
    }
    s_panels[p->handle] = p;
    gtk_widget_show(d);
    // Laid out once the window is mapped and its last control has its place.
    GtkWidget *last = d;
    for (const auto &c : controls)
        if (c.second)
            last = c.second;
    // Waits up to 10 seconds for the layout. Adding 999 rounds microseconds up to whole
    // milliseconds, so a rest of 1 microsecond waits 1 ms and not 0, which would spin.
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    for (gint64 now; !(gtk_widget_get_mapped(d) && gtk_widget_get_allocated_width(last) > 1) &&
                     (now = g_get_monotonic_time()) < until;)
        if (plWindowGtkWait((uint32_t)((until - now + 999) / 1000)) < 0)
            g_usleep(10000);   // another thread runs the toolkit's loop and lays the panel out
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gint given = GTK_RESPONSE_NONE;
    // Connected before the script runs, so that a response caused by a key or click in the script
    // is caught. GTK_RESPONSE_NONE stands for "no answer yet".
    const gulong watch = g_signal_connect(d, "response", G_CALLBACK(s_OnScriptedResponse), &given);
    const int ok = s_modalScript(s_modalUser, p->handle, caption);
    // A button the script's keys activated shows itself pressed for a moment before it answers.
    auto pressed = [&] {
        for (const auto &c : controls)
            if (c.second && GTK_IS_BUTTON(c.second) && (gtk_widget_get_state_flags(c.second) & GTK_STATE_FLAG_ACTIVE))
                return true;
        return false;
    };
    // Lets a button that is still pressed give its response, for at most 2 seconds; otherwise the
    // script's own answer would come first.
    const gint64 press = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    for (gint64 now; given == GTK_RESPONSE_NONE && pressed() && (now = g_get_monotonic_time()) < press;)
        if (plWindowGtkWait((uint32_t)((press - now + 999) / 1000)) < 0)
            g_usleep(10000);
    // given is a local variable, so the handler must be gone before this function returns. The
    // dialog lives on and may be run again by plPrompt.
    g_signal_handler_disconnect(d, watch);
    s_panels.erase(p->handle);
    delete p;
    if (given != GTK_RESPONSE_NONE)
        return given;
    return ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
}
}   // namespace

// ids and widgets run side by side, count entries each. A null widget is passed over when the
// script's panel is filled.
int plPanelGtkRunModal(void *dialog, const char *caption, const int *ids, void *const *widgets, int count)
{
    std::vector<std::pair<int, GtkWidget *>> controls;
    for (int i = 0; i < count; i++)
        controls.push_back({ids[i], (GtkWidget *)widgets[i]});
    return s_RunModal((GtkWidget *)dialog, caption, controls);
}

// Holds for the dialogs run after it until it is called again; a null script gives them back to
// the user.
void plPanelScriptModal(plModalScript_t script, void *user)
{
    s_modalScript = script;
    s_modalUser = user;
}

// ---- prompts ----

int plPrompt(plPanel_t owner, const char *caption, const char *prompt, int maxChars, plPromptCheck_t check, void *user)
{
    Panel *p = s_Find(owner);
    GtkWidget *d = gtk_dialog_new_with_buttons(caption ? caption : "", p ? GTK_WINDOW(p->window) : nullptr,
                                               GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL,
                                               nullptr);
    GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(d));
    GtkWidget *label = gtk_label_new(prompt ? prompt : "");
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_max_length(GTK_ENTRY(entry), maxChars > 0 ? maxChars : 0);
    gtk_container_add(GTK_CONTAINER(area), label);
    gtk_container_add(GTK_CONTAINER(area), entry);
    // Enter in the edit answers as OK does; Escape closes the dialog as Cancel does.
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_show_all(d);
    gtk_widget_grab_focus(entry);
    int ok = 0;
    const std::vector<std::pair<int, GtkWidget *>> controls = {
        {PL_MODAL_TEXT, label},
        {PL_MODAL_EDIT, entry},
        {PL_MODAL_OK, gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_OK)},
        {PL_MODAL_CANCEL, gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL)}};
    // A text that check refuses leaves the dialog open with the text still in it, and it is run
    // again; a script is then called once more. Without a check OK takes any text. Cancel, Escape
    // and closing end the loop with 0.
    for (;;) {
        int response = s_RunModal(d, caption, controls);
        if (response != GTK_RESPONSE_OK)
            break;
        if (!check || check(user, gtk_entry_get_text(GTK_ENTRY(entry)))) {
            ok = 1;
            break;
        }
    }
    gtk_widget_destroy(d);
    return ok;
}

// ---- scripted input ----

void plPanelScriptType(plPanel_t panel, int id, const char *text)
{
    Control *c = s_Control(panel, id, K_EDIT);
    if (!c || !text)
        return;
    // Goes in one character at a time through "insert-text", so s_OnInsert asks the program as it
    // does for typing. A refused character is left out alone: "abc" with b refused gives "ac".
    for (const char *t = text; *t; t++) {
        gint pos = gtk_editable_get_position(GTK_EDITABLE(c->inner));
        pos = (gint)gtk_entry_get_text_length(GTK_ENTRY(c->inner));
        gtk_editable_insert_text(GTK_EDITABLE(c->inner), t, 1, &pos);
    }
}

// Sends the edit a press and a release of Enter. In a panel s_OnEditKey submits on the release; in
// a scripted prompt the press activates the default button, and s_RunModal picks up the response.
// An edit with no window yet cannot take key events, so its submit event is sent directly.
void plPanelScriptEnter(plPanel_t panel, int id)
{
    Control *c = s_Control(panel, id, K_EDIT);
    if (!c)
        return;
    GdkWindow *gw = gtk_widget_get_window(c->inner);
    if (!gw) {
        s_Event(panel, id, PL_PANEL_SUBMIT, 0, 0);
        return;
    }
    // The key code too: the toolkit's key bindings (an edit's activation) look keys up by it.
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(gw)), GDK_KEY_Return,
                                          &keys, &count) &&
        count > 0)
        code = (guint16)keys[0].keycode;
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent *ev = gdk_event_new(type);
        // gdk_event_free drops the event's reference to its window, so the event needs one of its
        // own.
        ev->key.window = (GdkWindow *)g_object_ref(gw);
        ev->key.keyval = GDK_KEY_Return;
        ev->key.hardware_keycode = code;
        ev->key.send_event = TRUE;
        gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gw))));
        gtk_widget_event(c->inner, ev);
        gdk_event_free(ev);
    }
}

void plPanelScriptListClick(plPanel_t panel, int id, int row, unsigned button)
{
    Control *c = s_Control(panel, id, K_LIST);
    if (!c)
        return;
    GdkEventButton ev = {};
    ev.type = (button & 0x100) ? GDK_2BUTTON_PRESS : GDK_BUTTON_PRESS;
    ev.button = (button & PL_BUTTON_RIGHT) ? 3 : 1;
    // 2 pixels into the row, which s_OnListButton turns back into its number: row 3 with height 18
    // gives y 56, and 56 / 18 is 3.
    ev.y = row * c->rowHeight + 2;
    Ref r = {panel, id};
    s_OnListButton(c->inner, &ev, &r);
}

// Draws the panel's inside into argb, packed row by row without gaps. 0 when the layout is not
// realized, has no real size yet or has more pixels than maxPixels: 300 by 200 needs room for
// 60000. *width and *height are written on success only.
int plPanelRender(plPanel_t panel, uint32_t *argb, int maxPixels, int *width, int *height)
{
    Panel *p = s_Find(panel);
    if (!p || !argb || !gtk_widget_get_realized(p->layout))
        return 0;
    int w = gtk_widget_get_allocated_width(p->layout), h = gtk_widget_get_allocated_height(p->layout);
    if (w <= 1 || h <= 1 || w * h > maxPixels)
        return 0;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(surface);
    // The window's own background first, as the screen shows it under the controls.
    gtk_render_background(gtk_widget_get_style_context(p->window), cr, 0, 0, w, h);
    gtk_widget_draw(p->layout, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; y++) {
        // The surface's rows are stride bytes apart, which may be more than w * 4, so they are
        // copied one by one. The alpha is set to 255, which makes the result opaque.
        const uint32_t *row = (const uint32_t *)(data + (size_t)y * (size_t)stride);
        for (int x = 0; x < w; x++)
            argb[(size_t)y * (size_t)w + (size_t)x] = row[x] | 0xff000000u;
    }
    cairo_surface_destroy(surface);
    *width = w;
    *height = h;
    return 1;
}

// Calls the list's key handler with a press and a release, so the program gets one event, from the
// release. Keys other than Delete are dropped, as the handler would not report them.
void plPanelScriptListKey(plPanel_t panel, int id, int key)
{
    Control *c = s_Control(panel, id, K_LIST);
    if (!c || key != PL_KEY_DELETE)
        return;
    Ref r = {panel, id};
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEventKey ev = {};
        ev.type = type;
        ev.keyval = GDK_KEY_Delete;
        s_OnListKey(c->inner, &ev, &r);
    }
}

// action takes the numbers of s_ButtonInput: 1, 2 and 3 in turn make a click.
void plPanelScriptButton(plPanel_t panel, int id, int action)
{
    s_ButtonInput(panel, id, action);
}

void plPanelScriptClick(plPanel_t panel, int id)
{
    Control *c = s_Control(panel, id, K_PUSH);
    // gtk_button_clicked raises the signal whatever the button's state, so a disabled button is
    // left out here, as it is under the mouse.
    if (c && gtk_widget_is_sensitive(c->inner))
        gtk_button_clicked(GTK_BUTTON(c->inner));
}

// ---- the options dialog ----

namespace {
// The running options dialog as its handlers see it. state is the caller's and is read and written
// in place. showing is true while s_ShowOptions sets the controls, because setting them raises
// "toggled" too.
struct Options {
    plOptionsState_t *state;
    plOptionsChanged_t changed;
    void *user;
    GtkWidget *radio[2], *check[2], *button;
    bool showing;
};

// Brings the controls in line with state. Making one radio button active releases the other, so
// only the chosen one is set.
void s_ShowOptions(Options *o)
{
    o->showing = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->radio[o->state->radio ? 1 : 0]), TRUE);
    for (int i = 0; i < 2; i++) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->check[i]), o->state->checked[i] != 0);
        gtk_widget_set_sensitive(o->check[i], o->state->checkEnabled[i] != 0);
    }
    gtk_widget_set_sensitive(o->button, o->state->buttonEnabled != 0);
    o->showing = false;
}

// Reads the controls into state, lets the program change it, and shows the result, so the program
// can disable a check box or undo a choice. A radio switch toggles both buttons, so changed can be
// called twice for it. pressed is 1 for the push button.
void s_OptionsChanged(Options *o, int pressed)
{
    if (o->showing)
        return;
    o->state->radio = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(o->radio[1])) ? 1 : 0;
    for (int i = 0; i < 2; i++)
        o->state->checked[i] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(o->check[i])) ? 1 : 0;
    if (o->changed)
        o->changed(o->user, o->state, pressed);
    s_ShowOptions(o);
}

void s_OnToggle(GtkToggleButton *, gpointer data)
{
    s_OptionsChanged((Options *)data, 0);
}

void s_OnPress(GtkButton *, gpointer data)
{
    s_OptionsChanged((Options *)data, 1);
}
}   // namespace

// state follows the controls at each change, not just at OK, so Cancel does not bring the old
// values back; the result tells whether OK ended the dialog.
int plOptionsDialog(plPanel_t owner, const plOptionsSpec_t *spec, plOptionsState_t *state, plOptionsChanged_t changed,
                    void *user)
{
    if (!spec || !state)
        return 0;
    Panel *p = s_Find(owner);
    GtkWidget *d = gtk_dialog_new_with_buttons(spec->caption ? spec->caption : "", p ? GTK_WINDOW(p->window) : nullptr,
                                               GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL,
                                               nullptr);
    GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(d));
    Options o = {state, changed, user, {}, {}, nullptr, false};
    GtkWidget *frame = gtk_frame_new(spec->group ? spec->group : "");
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    o.radio[0] = gtk_radio_button_new_with_label(nullptr, spec->radio[0] ? spec->radio[0] : "");
    o.radio[1] = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(o.radio[0]), spec->radio[1] ? spec->radio[1] : "");
    gtk_container_add(GTK_CONTAINER(box), o.radio[0]);
    gtk_container_add(GTK_CONTAINER(box), o.radio[1]);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_container_add(GTK_CONTAINER(area), frame);
    for (int i = 0; i < 2; i++) {
        o.check[i] = gtk_check_button_new_with_label(spec->check[i] ? spec->check[i] : "");
        gtk_container_add(GTK_CONTAINER(area), o.check[i]);
    }
    o.button = gtk_button_new_with_label(spec->button ? spec->button : "");
    gtk_container_add(GTK_CONTAINER(area), o.button);
    // The first values are shown before the handlers are connected, so opening the dialog does not
    // call changed.
    s_ShowOptions(&o);
    for (int i = 0; i < 2; i++) {
        g_signal_connect(o.radio[i], "toggled", G_CALLBACK(s_OnToggle), &o);
        g_signal_connect(o.check[i], "toggled", G_CALLBACK(s_OnToggle), &o);
    }
    g_signal_connect(o.button, "clicked", G_CALLBACK(s_OnPress), &o);
    gtk_widget_show_all(d);
    const std::vector<std::pair<int, GtkWidget *>> controls = {
        {PL_MODAL_GROUP, gtk_frame_get_label_widget(GTK_FRAME(frame))},
        {PL_MODAL_RADIO, o.radio[0]},
        {PL_MODAL_RADIO + 1, o.radio[1]},
        {PL_MODAL_CHECK, o.check[0]},
        {PL_MODAL_CHECK + 1, o.check[1]},
        {PL_MODAL_PUSH, o.button},
        {PL_MODAL_OK, gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_OK)},
        {PL_MODAL_CANCEL, gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL)}};
    int ok = s_RunModal(d, spec->caption, controls) == GTK_RESPONSE_OK;
    // The handlers point to o on this stack, so the dialog has to be destroyed before the function
    // returns.
    gtk_widget_destroy(d);
    return ok;
}
