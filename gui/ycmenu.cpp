// Menus and menu buttons: items, row codes, placement in eight directions, submenu timing and
// aim, drawing.
#include "gui/ycmenu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "runtime/ylog.h"

// In the unit of the tick payload, which the handler subtracts from delay. The same time serves
// three waits: before a hovered row is acted on, between two steps of a scroll row under a resting
// pointer, and for a pointer heading across other rows to an open submenu.
#define MENU_DELAY 0.2

static struct {
    int loaded;                      // arrow and scroll images found
    ycGUIImageGroup_t *row, *over, *sep, *above, *below;
    ycGUIImage_t *arrow[2][3];       // [left, right][normal, highlighted, disabled]
    ycGUIImage_t *scrollUp[2], *scrollDown[2];   // [normal, highlighted]
    uint32_t looked;                 // missing pieces are not looked for at every menu
} s_skin;

static ycGUIWidget_t *s_topMenu;      // the menu opened last by a popup or a menu button
static ycGUIWidget_t *s_activeButton; // the menu button whose menu is open

// Every live menu and menu button. Their owners may destroy a menu that items and buttons still
// name: a destroyed menu is then taken out of all of them, so no pointer to it is left to follow.
static std::vector<ycGUIWidget_t *> s_menus, s_buttons;

// Zeroing the whole struct also resets looked and drops every image pointer, so the next menu
// created starts its search for the skin afresh.
static void s_ForgetSkin(void)
{
    ycGUIImageGroup_t *groups[5] = {s_skin.row, s_skin.over, s_skin.sep, s_skin.above, s_skin.below};
    for (ycGUIImageGroup_t *g : groups)
        ycGUIImageGroupFree(g);
    s_skin = {};
}

// Three pieces in the top band (band 0), or the bottom band (band 2).
static ycGUIImageGroup_t *s_Band(const char *prefix, int band)
{
    ycGUIImage_t *im[9] = {};
    static const char *suffix[3] = {"left", "middle", "right"};
    for (int i = 0; i < 3; i++) {
        char name[48];
        snprintf(name, sizeof name, "%s%s", prefix, suffix[i]);
        // Only one band of the nine slots is filled and the other six stay null: band 2 puts its
        // middle piece in slot 7. Hence s_BotH reads borderBottom, while the groups built from
        // band 0 are measured by borderTop.
        im[band * 3 + i] = ycGUIImageCreate(name);
    }
    return ycGUIImageGroupCreate(im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8]);
}

// Runs at each menu creation. Every group is tested on its own, so a piece already found is kept
// and only the missing ones are tried again.
static void s_LoadSkin(void)
{
    ycGUIAtDestroy(s_ForgetSkin);
    if (!ycGUIImageWorthLooking(&s_skin.looked))
        return;
    if (!s_skin.row)
        s_skin.row = s_Band("menu_", 0);
    if (!s_skin.over)
        s_skin.over = s_Band("menu_over_", 0);
    if (!s_skin.sep)
        s_skin.sep = s_Band("menu_sep_", 0);
    if (!s_skin.above)
        s_skin.above = s_Band("menu_top_", 0);
    if (!s_skin.below)
        s_skin.below = s_Band("menu_bottom_", 2);
    // The normal left arrow stands for the whole set: once it is there, none of these ten images
    // is looked for again.
    if (!s_skin.arrow[0][0]) {
        static const char *arrows[2][3] = {{"menu_arr_left", "menu_oarr_left", "menu_darr_left"},
                                           {"menu_arr_right", "menu_oarr_right", "menu_darr_right"}};
        for (int side = 0; side < 2; side++)
            for (int i = 0; i < 3; i++)
                s_skin.arrow[side][i] = ycGUIImageCreate(arrows[side][i]);
        s_skin.scrollUp[0] = ycGUIImageCreate("menu_scrup");
        s_skin.scrollUp[1] = ycGUIImageCreate("menu_scrup_over");
        s_skin.scrollDown[0] = ycGUIImageCreate("menu_scrdn");
        s_skin.scrollDown[1] = ycGUIImageCreate("menu_scrdn_over");
    }
}

// The height of a row comes from the skin alone. Without the row group it is 0, and the callers
// that divide by it or loop on it check for that first.
static int s_RowH(void) { return s_skin.row ? s_skin.row->borderTop : 0; }
static int s_ArrowW(void) { return s_skin.arrow[0][0] ? s_skin.arrow[0][0]->width : 0; }
static int s_TopH(void) { return s_skin.above ? s_skin.above->borderTop : 0; }
static int s_BotH(void) { return s_skin.below ? s_skin.below->borderBottom : 0; }

static ycMenu_t *s_Data(ycGUIWidget_t *w) { return (ycMenu_t *)ycGUIWidgetGetData(w, GUI_KIND_MENU); }
static int s_Count(ycMenu_t *m) { return ptrArrayCount(m->items); }

// Takes a null menu and any index, giving null for index 0, negative ones and, through the array,
// those without an item. The public functions lean on this instead of checking their arguments
// themselves.
static ycMenuItem_t *s_Item(ycMenu_t *m, int index)
{
    return m && index >= 1 ? (ycMenuItem_t *)ptrArrayGet(m->items, index) : nullptr;
}

static int s_IndexOf(ycMenu_t *m, ycMenuItem_t *item)
{
    return item ? ptrArrayFind(m->items, item, 1, nullptr) : 0;
}

static void s_FreeItem(void *p)
{
    ycMenuItem_t *item = (ycMenuItem_t *)p;
    if (item)
        free(item->text);
    free(item);
}

static Y3DFONT *s_Font(void) { return ycGUIGetDefaultFont(); }

// ---- rows ----

static int s_RowCode(ycGUIWidget_t *w, ycMenu_t *m, int x, int y)
{
    const int rowH = s_RowH(), count = s_Count(m);
    if (!count || rowH <= 0 || x < w->x || x > ycGUIWidgetGetRight(w) || y < w->y || y > ycGUIWidgetGetBottom(w))
        return 0;
    int row = 1 + (y - w->y) / rowH;
    // The bottom edge counts as inside, and a point on it can divide to one row past the last.
    if (row > m->rows)
        row = m->rows;
    // A scroll row covers the item that would stand there, so that item can't be hit until the
    // view moves. s_Render uses the same two conditions, in the same order; both must change
    // together or the row drawn is not the row clicked.
    if (row == 1 && m->scroll > 0)
        return GUI_MENU_SCROLL_UP;
    // With 10 items, 4 rows and scroll 0, 4 is less than 10 and row 4 scrolls down. At scroll 6
    // the two sides are equal and row 4 is item 10.
    if (row == m->rows && m->rows < count - m->scroll)
        return GUI_MENU_SCROLL_DOWN;
    const int index = m->scroll + row;
    return index > count ? count : index;
}

// rows = as many items as fit in v less the frame above and below.
static void s_FitRows(ycGUIWidget_t *w, ycMenu_t *m, int v)
{
    const int rowH = s_RowH(), room = v - s_TopH() - s_BotH();
    int rows = s_Count(m);
    while (rowH > 0 && rows > 0 && rows * rowH > room)
        rows--;
    m->rows = (uint16_t)rows;
    // Fewer items or more rows could leave empty rows at the end, so the view is pulled back: with
    // 10 items and 7 rows scroll is at most 3.
    if (m->scroll > s_Count(m) - rows)
        m->scroll = (uint16_t)(s_Count(m) - rows);
    ycGUIWidgetResizeQuiet(w, ycGUIWidgetGetWidth(w), rows * rowH);
}

// Only ever widens, so a menu keeps its width when its longest text goes away. With a widest text
// of 80, arrows 12 wide and side borders of 4, it asks for 80 + 24 + 2 + 8 = 114.
static void s_FitWidth(ycGUIWidget_t *w, ycMenu_t *m)
{
    int widest = 0;
    for (int i = 1; i <= s_Count(m); i++) {
        ycMenuItem_t *item = s_Item(m, i);
        const int tw = item->text && s_Font() ? ygTextGetWidth(item->text, s_Font()) : 0;
        widest = tw > widest ? tw : widest;
    }
    // There is an arrow slot on both sides of the text, since submenus may open either way; the
    // left one also holds the check mark.
    const int want =
        widest + 2 * s_ArrowW() + 2 + (s_skin.row ? s_skin.row->borderLeft + s_skin.row->borderRight : 0);
    if (want > ycGUIWidgetGetWidth(w))
        ycGUIWidgetResizeQuiet(w, want, ycGUIWidgetGetHeight(w));
}

// ---- placement ----

static void s_Place(ycGUIWidget_t *w, int ax, int ay, int aw, int ah, uint32_t direction)
{
    ycMenu_t *m = s_Data(w);
    if (!m || !s_Count(m))
        return;
    m->direction = direction;
    const int SW = ycGUIGetScreenWidth(), SH = ycGUIGetScreenHeight();
    const int topH = s_TopH(), botH = s_BotH(), rowH = s_RowH();
    s_FitWidth(w, m);
    s_FitRows(w, m, SH);
    const int W = ycGUIWidgetGetWidth(w);
    int x = 0, y = 0;
    // A reference, so each flip below is stored in the menu: s_Activate opens its submenus by the
    // final direction and s_Render picks the arrows by it. The arithmetic relies on the numbering:
    // left is right plus 2, and for sideways menus up is down plus 1.
    uint32_t &d = m->direction;
    if (d == GUI_MENU_RIGHT_DOWN || d == GUI_MENU_RIGHT_UP) {
        const int right = SW - ax - aw;
        // Opens to the right if it fits, otherwise on whichever side has more room. On a screen
        // 800 wide with an anchor from 600 to 700, a menu 150 wide has only 100 at the right, so
        // it flips and starts at 450.
        if (W <= right) {
            x = ax + aw;
        } else if (ax > right) {
            d += 2;
            x = W > ax ? 0 : ax - W;
        } else {
            // Neither side is wide enough and the right is no worse, so the menu keeps its
            // direction and covers part of the anchor.
            x = SW - W;
        }
    } else if (d == GUI_MENU_LEFT_DOWN || d == GUI_MENU_LEFT_UP) {
        if (W <= ax) {
            x = ax - W;
        } else if (SW - ax - aw <= ax) {
            x = 0;
        } else {
            d -= 2;
            x = ax + aw;
            if (x + W > SW)
                x = SW - W;
        }
    }
    // Both are the room left for rows alone, with the top and bottom frame bands already taken
    // off.
    const int above = ay - botH - topH, below = SH - ay - botH - topH - ah;
    if (d == GUI_MENU_UP_RIGHT || d == GUI_MENU_UP_LEFT) {
        if (ycGUIWidgetGetHeight(w) <= above) {
            y = ay - ycGUIWidgetGetHeight(w) - botH;
        } else if (below <= above) {
            // The larger side is still too small: rows are cut, and the cut rows are reached
            // through the scroll rows. The y below must be worked out after this, because it uses
            // the new height.
            s_FitRows(w, m, above - topH - botH);
            y = ay - ycGUIWidgetGetHeight(w) - botH;
        } else {
            if (ycGUIWidgetGetHeight(w) > below)
                s_FitRows(w, m, below - topH - botH);
            y = ay + ah + topH;
        }
    } else if (d == GUI_MENU_DOWN_RIGHT || d == GUI_MENU_DOWN_LEFT) {
        if (ycGUIWidgetGetHeight(w) <= below) {
            y = ay + ah + topH;
        } else if (above <= below) {
            s_FitRows(w, m, below - topH - botH);
            y = ay + ah + topH;
        } else {
            if (ycGUIWidgetGetHeight(w) > above)
                s_FitRows(w, m, above - topH - botH);
            y = ay - ycGUIWidgetGetHeight(w) - botH;
        }
    }
    // Read again, because fitting the rows above may have changed it.
    const int H = ycGUIWidgetGetHeight(w);
    // Sideways menus line their first row up with the anchor when going down and their last when
    // going up. One that would leave the screen is pushed back to its edge and takes the opposite
    // vertical direction, which its own submenus then inherit.
    if (d == GUI_MENU_RIGHT_DOWN || d == GUI_MENU_LEFT_DOWN) {
        y = ay + topH;
        if (y + H + botH > SH) {
            y = SH - botH - H;
            d += 1;
        }
    } else if (d == GUI_MENU_RIGHT_UP || d == GUI_MENU_LEFT_UP) {
        y = ay + rowH - H - botH;
        if (y < topH) {
            y = topH;
            d -= 1;
        }
    } else if (d == GUI_MENU_UP_RIGHT || d == GUI_MENU_DOWN_RIGHT) {
        // Menus above or below the anchor share its left or right edge. Running off the screen
        // moves them to its edge and swaps left and right, so that submenus open towards the side
        // with room.
        x = ax;
        if (ax + W > SW) {
            x = SW - W;
            d += 1;
        }
    } else {
        x = ax + aw - W;
        if (x < 0) {
            x = 0;
            d -= 1;
        }
    }
    ycGUIWidgetAddChild(ycGUIWidgetGetParent(w), w);
    ycGUIWidgetMoveTo(w, x, y, 0);
    ycGUIWidgetShow(w, 1);
}

// ---- acting on rows ----

static void s_Activate(ycGUIWidget_t *w, ycMenu_t *m, int code)
{
    m->delay = 0;
    m->pending = 0;
    ycMenuItem_t *item = code && code < GUI_MENU_SCROLL_DOWN ? s_Item(m, code) : nullptr;
    // The row whose submenu is already open leaves it as it is, so resting on the row does not
    // make the submenu close and open again.
    if (item && item == m->openItem)
        return;
    if (m->openItem) {
        ycGUIWidget_t *sub = m->openItem->submenu;
        // Cleared before the hide, so that anything the hide sets off already finds this menu
        // without an open submenu.
        m->openItem = nullptr;
        ycGUIWidgetShow(sub, 0);
    }
    if (code == GUI_MENU_SCROLL_UP) {
        if (m->scroll > 0) {
            m->scroll--;
            // Arms the same code again, so scrolling goes on at each delay while the pointer stays
            // on the row. At the end of the list nothing is armed and it stops.
            m->pending = GUI_MENU_SCROLL_UP;
            m->delay = MENU_DELAY;
        }
    } else if (code == GUI_MENU_SCROLL_DOWN) {
        if (m->rows < s_Count(m) - m->scroll) {
            m->scroll++;
            m->pending = GUI_MENU_SCROLL_DOWN;
            m->delay = MENU_DELAY;
        }
    } else if (item && item->enabled && item->submenu) {
        // Turns the menu's own direction into a sideways one for its submenus: the first four map
        // to themselves, and menus opened above or below get the sideways direction with the same
        // left or right and the same up or down.
        static const uint32_t sideways[8] = {0, 1, 2, 3, 1, 3, 0, 2};
        // The reverse of s_RowCode: with scroll 2 and rows 20 high, item 5 begins 40 below the
        // menu's top.
        const int rowY = w->y + (code - m->scroll - 1) * s_RowH();
        ycGUIWidget_t *sub = item->submenu;
        // The anchor is 6 pixels narrower than the menu on each side, so the submenu overlaps its
        // parent and the pointer crosses no gap between them. A menu from 100 to 300 gives an
        // anchor from 106 to 294, and a submenu on the right starts at 294.
        s_Place(sub, w->x + 6, rowY, ycGUIWidgetGetWidth(w) - 12, s_RowH(), sideways[m->direction & 7]);
        if (ycGUIWidgetGetVisible(sub)) {
            m->openItem = item;
            // Taken from where the submenu really is, since s_Place may have flipped it. lastX
            // starts at the edge of this menu furthest from the submenu, so the first move on
            // another row counts as going towards it.
            m->submenuOnLeft = w->x > sub->x;
            m->lastX = m->submenuOnLeft ? ycGUIWidgetGetRight(w) : w->x;
            m->submenuTop = sub->y;
            m->submenuBottom = ycGUIWidgetGetBottom(sub);
        }
    }
}

// Keeps hovered in step with the pointer and starts the delay when a new row is entered. Staying
// on the same pending row leaves the delay running, so small movements don't put it off.
static void s_TrackPointer(ycGUIWidget_t *w, ycMenu_t *m, int x, int y)
{
    if (!ycGUIWidgetIsShown(w)) {
        m->hovered = m->pending = 0;
        m->delay = 0;
        return;
    }
    // While the pointer is over the submenu or anything deeper, this menu treats the opening item
    // as hovered and runs no delay, so the chain stays open.
    if (m->openItem && ycGUIWidgetHitTestDeep(m->openItem->submenu, x, y)) {
        m->hovered = (uint16_t)s_IndexOf(m, m->openItem);
        m->pending = 0;
        m->delay = 0;
        return;
    }
    m->hovered = (uint16_t)s_RowCode(w, m, x, y);
    if (!m->hovered) {
        m->pending = 0;
        m->delay = 0;
    } else if (m->hovered != m->pending) {
        m->delay = MENU_DELAY;
        m->pending = m->hovered;
    }
}

// The top of the chain: the current top menu, or the outermost menu above this one.
static ycGUIWidget_t *s_ChainTop(ycGUIWidget_t *w)
{
    if (s_topMenu && (s_topMenu == w || ycGUIWidgetIsAncestor(s_topMenu, w)))
        return s_topMenu;
    // The climb works because a menu takes its submenus as children when it is shown.
    while (s_Data(ycGUIWidgetGetParent(w)))
        w = ycGUIWidgetGetParent(w);
    return w;
}

static void s_Mouse(ycGUIWidget_t *w, ycMenu_t *m, const ycGUIMouseEvent_t *e)
{
    s_TrackPointer(w, m, e->x, e->y);
    if (!e->inside)
        return;
    const int code = s_RowCode(w, m, e->x, e->y);
    if (!code)
        return;
    ycMenuItem_t *item = code < GUI_MENU_SCROLL_DOWN ? s_Item(m, code) : nullptr;
    const int live = item && item->text && item->enabled;
    if (code >= GUI_MENU_SCROLL_DOWN) {
        s_Activate(w, m, code);
    } else if (live && item->submenu) {
        // A click needs no delay. Starting lastX at the click makes the test in s_Hover measure
        // from the point where the pointer really is.
        s_Activate(w, m, code);
        m->lastX = e->x;
    } else if (!e->down) {
        // Plain items act on release. A release on a separator or disabled item, or while a
        // submenu is still open, only closes that submenu and reports nothing.
        if (!live || m->openItem) {
            if (m->openItem)
                s_Activate(w, m, 0);
            return;
        }
        // The event carries the item's own text, not a copy, so it is good only until the text
        // changes or the item goes. The chain is hidden before the listener is told, and the
        // notice comes from the menu that holds the item, not from the top one.
        ycMenuEvent_t ev = {(uint16_t)code, item->text};
        ycGUIWidgetShow(s_ChainTop(w), 0);
        ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &ev);
    }
}

// Lets the pointer cut across other rows on its way to an open submenu. Without this, a diagonal
// move from the item to a lower row of its submenu would close the submenu on the way.
static void s_Hover(ycGUIWidget_t *w, ycMenu_t *m, const ycGUIHoverMsg_t *h)
{
    if (!h->on) {
        m->hovered = m->pending = 0;
        m->delay = 0;
        return;
    }
    s_TrackPointer(w, m, h->x, h->y);
    if (!m->hovered || !m->openItem || s_Item(m, m->hovered) == m->openItem)
        return;
    // Standing still counts as towards, but only a changed x restarts the delay below. With the
    // submenu at the right and lastX 150, a move to 153 gives a new delay, resting there lets it
    // run out, and 149 closes the submenu at once.
    const int toward = m->submenuOnLeft ? h->x <= m->lastX : h->x >= m->lastX;
    if (m->submenuTop <= h->y && h->y <= m->submenuBottom && toward) {
        if (h->x != m->lastX) {
            m->lastX = h->x;
            m->delay = MENU_DELAY;
        }
        return;
    }
    // s_Activate clears the delay and the pending row. Both are put back, so the row now under the
    // pointer opens its own submenu after what is left of its wait.
    const double running = m->delay;
    const uint16_t hovered = m->hovered;
    s_Activate(w, m, 0);
    m->delay = running;
    m->pending = hovered;
}

// ---- drawing ----

static void s_Text(const char *text, int x, int y, int r, int g, int b)
{
    ygTextSetColor((uint8_t)r, (uint8_t)g, (uint8_t)b, 255);
    ygTextShow(text, s_Font(), x, y);
}

// A check mark 7 pixels square in the slot left of the text (the slot a left arrow uses), in
// columns 3 pixels high that fall to the third column and rise to the seventh.
static void s_CheckMark(int slotLeft, int rowY, int rowH, int r, int g, int b)
{
    static const int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
    // Centred in the slot: with a slot 15 wide the mark starts 4 pixels in, and a slot of 7 or
    // less starts it at the left edge.
    const int x = slotLeft + (s_ArrowW() > 7 ? (s_ArrowW() - 7) / 2 : 0), y = rowY + (rowH - 7) / 2;
    for (int c = 0; c < 7; c++)
        ygGUIFillRect(x + c, y + kTop[c], 1, 3, r, g, b, 255);
}

static void s_Render(ycGUIWidget_t *w, ycMenu_t *m)
{
    const int rowH = s_RowH(), enabledMenu = ycGUIWidgetIsEnabled(w);
    const int textDY = s_Font() ? (rowH - ygFontGetHeight(s_Font())) / 2 : 0;
    const int textLeft = w->x + (s_skin.row ? s_skin.row->borderLeft : 0);
    const int rightEdge = ycGUIWidgetGetRight(w) - (s_skin.row ? s_skin.row->borderRight : 0);
    // These are the directions whose entry in the sideways table of s_Activate is 0 or 1, the
    // rightward ones. A change to either list needs the same change in the other.
    const int arrowRight = m->direction == 0 || m->direction == 1 || m->direction == 4 || m->direction == 6;
    // The two frame bands are drawn outside the widget's own rectangle, which holds nothing but
    // rows.
    ycGUIImageGroupDraw(s_skin.above, w->x, w->y - s_TopH(), w->width, s_TopH(), 255);
    ycGUIImageGroupDraw(s_skin.below, w->x, ycGUIWidgetGetBottom(w), w->width, s_BotH(), 255);
    for (int r = 1; r <= m->rows; r++) {
        const int rowY = w->y + (r - 1) * rowH;
        const int scrollUp = r == 1 && m->scroll > 0, scrollDown = r == m->rows && m->rows < s_Count(m) - m->scroll;
        if (scrollUp || scrollDown) {
            const int code = scrollUp ? GUI_MENU_SCROLL_UP : GUI_MENU_SCROLL_DOWN;
            const int lit = !m->openItem && m->hovered == code;
            ycGUIImage_t *im = (scrollUp ? s_skin.scrollUp : s_skin.scrollDown)[lit];
            ycGUIImageGroupDraw(lit ? s_skin.over : s_skin.row, w->x, rowY, w->width, rowH, 255);
            if (im)
                ycGUIImageDraw(im, w->x + (w->width - im->width) / 2, rowY, im->width, rowH, 255);
            continue;
        }
        const int index = m->scroll + r;
        ycMenuItem_t *item = s_Item(m, index);
        if (!item)
            break;
        // An item without text is a separator; it has no highlight, check mark or arrow.
        if (!item->text) {
            ycGUIImageGroupDraw(s_skin.sep, w->x, rowY, w->width, rowH, 255);
            continue;
        }
        int state;   // arrow slot: 0 normal, 1 highlighted, 2 disabled
        if (!item->enabled || !enabledMenu)
            state = 2;
        else
            state = item == m->openItem || (!m->openItem && index == m->hovered) ? 1 : 0;
        ycGUIImageGroupDraw(state == 1 ? s_skin.over : s_skin.row, w->x, rowY, w->width, rowH, 255);
        const int tx = textLeft + s_ArrowW(), ty = rowY + textDY;
        if (s_Font()) {
            ygGUISetClipRect(w->x, w->y, w->width, w->height);
            if (state == 2) {
                // White one pixel lower and to the right, then grey over it, gives disabled text
                // an engraved look, so the order matters. The check mark below does the same.
                s_Text(item->text, tx + 1, ty + 1, 255, 255, 255);
                s_Text(item->text, tx, ty, 128, 128, 128);
            } else if (state == 1) {
                s_Text(item->text, tx, ty, 255, 255, 255);
            } else {
                s_Text(item->text, tx, ty, 0, 0, 0);
            }
        }
        if (item->check) {
            if (state == 2) {
                s_CheckMark(textLeft + 1, rowY + 1, rowH, 255, 255, 255);
                s_CheckMark(textLeft, rowY, rowH, 128, 128, 128);
            } else {
                const int ink = state == 1 ? 255 : 0;
                s_CheckMark(textLeft, rowY, rowH, ink, ink, ink);
            }
        }
        if (item->submenu) {
            ycGUIImage_t *a = s_skin.arrow[arrowRight][state];
            if (a)
                ycGUIImageDraw(a, arrowRight ? rightEdge - a->width : textLeft, rowY, a->width, a->height, 255);
        }
    }
}

// ---- references to menus ----

static void s_Unlist(std::vector<ycGUIWidget_t *> *list, ycGUIWidget_t *w)
{
    list->erase(std::remove(list->begin(), list->end(), w), list->end());
}

// Takes a menu that is going away out of every item that opens it and every button that shows
// it. The items stay, as plain items; a button keeps its place and opens nothing.
static void s_ForgetMenu(ycGUIWidget_t *gone)
{
    for (ycGUIWidget_t *w : s_menus) {
        ycMenu_t *m = s_Data(w);
        for (int i = 1; m && i <= s_Count(m); i++) {
            ycMenuItem_t *item = s_Item(m, i);
            if (item->submenu != gone)
                continue;
            // The open item must let go as well, or the next s_Activate would hide a submenu that
            // no longer exists.
            if (item == m->openItem)
                m->openItem = nullptr;
            item->submenu = nullptr;
        }
    }
    for (ycGUIWidget_t *w : s_buttons) {
        ycMenuButton_t *b = (ycMenuButton_t *)ycGUIWidgetGetData(w, GUI_KIND_MENUBUTTON);
        if (b && b->menu == gone) {
            b->menu = nullptr;
            b->open = 0;
            if (s_activeButton == w)
                s_activeButton = nullptr;
        }
    }
}

// ---- handler ----

static uint32_t ycMenuProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycMenu_t *m = s_Data(w);
    if (!m)
        return 0;
    switch (message) {
    case GUI_MSG_SHOW:
        // Each showing starts at the top of the list with nothing hovered. Taking the submenus as
        // children here makes a menu used in several places belong to the one shown last.
        if (((const ycGUIOnMsg_t *)payload)->on) {
            m->scroll = m->hovered = m->pending = 0;
            m->delay = 0;
            for (int i = 1; i <= s_Count(m); i++) {
                ycGUIWidget_t *sub = s_Item(m, i)->submenu;
                if (sub) {
                    ycGUIWidgetAddChild(w, sub);
                    ycGUIWidgetShow(sub, 0);
                }
            }
        } else if (w == s_topMenu && s_activeButton) {
            ycMenuButton_t *b = (ycMenuButton_t *)ycGUIWidgetGetData(s_activeButton, GUI_KIND_MENUBUTTON);
            if (b)
                b->open = 0;
            s_activeButton = nullptr;
        }
        // Reached on showing and on hiding. Hiding a submenu sends it the same message, so a whole
        // chain closes from the top down.
        s_Activate(w, m, 0);
        return 0;
    case GUI_MSG_TICK:
        if (m->pending) {
            m->delay -= *(const double *)payload;
            // If the pointer has moved to another row since the delay began, code 0 is used, which
            // closes an open submenu and opens nothing.
            if (m->delay < 0)
                s_Activate(w, m, m->pending == m->hovered ? m->pending : 0);
        }
        return 0;
    case GUI_MSG_HOVER: s_Hover(w, m, (const ycGUIHoverMsg_t *)payload); return 0;
    case GUI_MSG_MOUSE: s_Mouse(w, m, (const ycGUIMouseEvent_t *)payload); return 1;
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return p->x >= w->x && p->x <= ycGUIWidgetGetRight(w) && p->y >= w->y && p->y <= ycGUIWidgetGetBottom(w);
    }
    case GUI_MSG_RENDER: s_Render(w, m); return 0;
    case GUI_MSG_DESTROY:
        if (s_topMenu == w)
            s_topMenu = nullptr;
        // Taken off the list before the walk in s_ForgetMenu, which then goes over the remaining
        // menus only. The items are freed last, and data is cleared so the widget no longer leads
        // to them.
        s_Unlist(&s_menus, w);
        s_ForgetMenu(w);
        ptrArrayFree(m->items, s_FreeItem);
        free(m);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

// ---- menus ----

ycGUIWidget_t *ycMenuCreate(ycGUIWidget_t *, const char *name, ycGUICallback_t listener)
{
    ycMenu_t *m = (ycMenu_t *)calloc(1, sizeof *m);
    if (m)
        m->items = ptrArrayNew();
    if (!m || !m->items) {
        free(m);
        ylLogWrite(YL_ERROR, "ycMenuCreate: mem error");
        return nullptr;
    }
    s_LoadSkin();
    ycGUIWidget_t *w = ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_MENUS), name, GUI_KIND_MENU, m, ycMenuProc);
    if (!w) {
        ptrArrayFree(m->items, nullptr);
        free(m);
        ylLogWrite(YL_ERROR, "ycMenuCreate: couldn't create widget");
        return nullptr;
    }
    s_menus.push_back(w);
    ycGUIWidgetShow(w, 0);
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetResizeQuiet(w, 0, 0);
    ycGUIWidgetSetHoverRepeat(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_TICK | GUI_MSG_RENDER | GUI_MSG_SHOW | GUI_MSG_DESTROY | GUI_MSG_MOUSE |
                                  GUI_MSG_HOVER | GUI_MSG_HITTEST);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, GUI_MSG_SHOW);
    return w;
}

// Gives the new 1-based index, or 0 on failure with nothing left allocated. The text is copied;
// the submenu is only pointed to and stays its creator's, which is why s_ForgetMenu exists.
static int s_Append(ycGUIWidget_t *w, const char *text, ycGUIWidget_t *submenu, uint32_t enabled)
{
    ycMenu_t *m = s_Data(w);
    if (!m)
        return 0;
    // Codes from GUI_MENU_SCROLL_DOWN up are read as scroll rows, so item indices must not grow
    // without limit.
    if (s_Count(m) >= YC_GUI_MAX_ITEMS) {
        ylLogWrite(YL_ERROR, "ycMenuAddItem: too many items");
        return 0;
    }
    ycMenuItem_t *item = (ycMenuItem_t *)calloc(1, sizeof *item);
    char *copy = text ? strdup(text) : nullptr;
    if (!item || (text && !copy)) {
        free(item);
        free(copy);
        ylLogWrite(YL_ERROR, "ycMenuAddItem: mem error");
        return 0;
    }
    *item = ycMenuItem_t{copy, submenu, enabled, 0, 0};
    const int index = ptrArrayAppend(m->items, item);
    if (!index) {
        s_FreeItem(item);
        ylLogWrite(YL_ERROR, "ycMenuAddItem: mem error");
    }
    return index;
}

int ycMenuAddItem(ycGUIWidget_t *w, const char *text) { return text ? s_Append(w, text, nullptr, 1) : 0; }

int ycMenuAddSubmenu(ycGUIWidget_t *w, const char *text, ycGUIWidget_t *submenu)
{
    // The submenu has to be a live menu other than this one, otherwise nothing is added and 0
    // comes back.
    return text && s_Data(submenu) && submenu != w ? s_Append(w, text, submenu, 1) : 0;
}

int ycMenuAddSeparator(ycGUIWidget_t *w) { return s_Append(w, nullptr, nullptr, 0); }

int ycMenuGetCount(ycGUIWidget_t *w)
{
    ycMenu_t *m = s_Data(w);
    return m ? s_Count(m) : 0;
}

// Keeps a stored row code on the same item after a removal. When item 3 goes, 5 becomes 4, 2
// stays, 3 itself becomes 0, and scroll codes are left alone.
static uint16_t s_Shifted(uint16_t code, int removed)
{
    if (code >= GUI_MENU_SCROLL_DOWN)
        return code;
    return code == removed ? 0 : code > removed ? (uint16_t)(code - 1) : code;
}

void ycMenuRemoveItem(ycGUIWidget_t *w, int index)
{
    ycMenu_t *m = s_Data(w);
    ycMenuItem_t *item = s_Item(m, index);
    if (!item)
        return;
    // Closed while the item still exists, because s_Activate reaches the submenu through it.
    if (item == m->openItem)
        s_Activate(w, m, 0);
    ptrArrayRemove(m->items, index);
    s_FreeItem(item);
    m->hovered = s_Shifted(m->hovered, index);
    m->pending = s_Shifted(m->pending, index);
    // Rows first, as the scroll limit depends on it. Going from 10 items to 9 with 4 rows brings a
    // scroll of 6 down to 5.
    if (m->rows > s_Count(m))
        m->rows = (uint16_t)s_Count(m);
    if (m->scroll > s_Count(m) - m->rows)
        m->scroll = (uint16_t)(s_Count(m) - m->rows);
}

void ycMenuClear(ycGUIWidget_t *w)
{
    ycMenu_t *m = s_Data(w);
    if (!m)
        return;
    // Must come before the items are freed, since openItem points to one of them.
    s_Activate(w, m, 0);
    ptrArrayClear(m->items, s_FreeItem);
    m->hovered = m->pending = m->scroll = m->rows = 0;
}

// Null text turns the item into a separator, and giving a separator text makes it an enabled item.
// If memory runs out the old text stays and is returned, so callers can tell by the result.
// Pointers to the earlier text are invalid after a success.
const char *ycMenuSetItemText(ycGUIWidget_t *w, int index, const char *text)
{
    ycMenuItem_t *item = s_Item(s_Data(w), index);
    if (!item)
        return nullptr;
    // Copied before the old text is freed, so the item's own current text may be passed in.
    char *copy = text ? strdup(text) : nullptr;
    if (text && !copy)
        return item->text;
    if (!item->text && copy)
        item->enabled = 1;
    free(item->text);
    item->text = copy;
    return copy;
}

void ycMenuEnableItem(ycGUIWidget_t *w, int index, int on)
{
    if (ycMenuItem_t *item = s_Item(s_Data(w), index))
        item->enabled = on ? 1 : 0;
}

uint32_t ycMenuGetCheck(ycGUIWidget_t *w, int index)
{
    ycMenuItem_t *item = s_Item(s_Data(w), index);
    return item ? item->check : 0;
}

void ycMenuSetCheck(ycGUIWidget_t *w, int index, int on)
{
    if (ycMenuItem_t *item = s_Item(s_Data(w), index))
        item->check = on ? 1 : 0;
}

uintptr_t ycMenuGetItemData(ycGUIWidget_t *w, int index)
{
    ycMenuItem_t *item = s_Item(s_Data(w), index);
    return item ? item->data : 0;
}

void ycMenuSetItemData(ycGUIWidget_t *w, int index, uintptr_t data)
{
    if (ycMenuItem_t *item = s_Item(s_Data(w), index))
        item->data = data;
}

void ycMenuPopup(ycGUIWidget_t *w, int x, int y)
{
    ycMenu_t *m = s_Data(w);
    if (!m || !s_Count(m))
        return;
    // Fitted here already because the choice of side below needs the size; s_Place fits it again.
    s_FitWidth(w, m);
    s_FitRows(w, m, ycGUIGetScreenHeight());
    uint32_t direction = GUI_MENU_RIGHT_DOWN;
    // With the point at 790 on a screen 800 wide, a menu 100 wide would end at 890. It goes left
    // instead, from anchor 789, and spans 689 to 789.
    if (x + ycGUIWidgetGetWidth(w) > ycGUIGetScreenWidth()) {
        x -= 1;
        direction = GUI_MENU_LEFT_DOWN;
    }
    if (x < 0) {
        x = 0;
        direction = GUI_MENU_RIGHT_DOWN;
    }
    if (y + ycGUIWidgetGetHeight(w) > ycGUIGetScreenHeight())
        y = ycGUIGetScreenHeight() - ycGUIWidgetGetHeight(w);
    if (y < 0)
        y = 0;
    // Set before the menu shows, so s_ChainTop and the hide handler already know it as the top
    // one.
    s_topMenu = w;
    s_Place(w, x, y, 1, 1, direction);
}

ycGUIWidget_t *ycMenuGetTopMenu(void) { return s_topMenu; }

// Gives the menu the keys and remembers in kept who had them. If another menu has them, kept is
// left untouched and still names the widget from before that menu. A handle is stored rather than
// a pointer because that widget may be destroyed while the menu is open.
void ycMenuTakeKeys(ycGUIWidget_t *menu, uint32_t *kept)
{
    ycGUIWidget_t *had = ycGUIGetFocus(GUI_FOCUS_KEY);
    if (!had || had->kind != GUI_KIND_MENU)
        *kept = had ? ycGUIWidgetGetHandle(had) : 0;
    // ycMenuKeysMessage depends on both: keys for Escape, and the hide message to hand the keys
    // back.
    ycGUIWidgetAddCallbackMask(menu, GUI_MSG_KEY | GUI_MSG_SHOW);
    ycGUISetFocus(menu, GUI_FOCUS_KEY);
}

// For use in the menu's callback, with the same kept as ycMenuTakeKeys. It returns 1 for messages
// it has dealt with, including every key, and 0 for the rest. Escape only hides the menu; the
// focus goes back when the hide message arrives, so closing by mouse takes the same path.
int ycMenuKeysMessage(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload, uint32_t *kept)
{
    enum { KEY_ESCAPE = 1 };
    if (kind != GUI_CALL_COPY || !menu || !payload)
        return 0;
    if (message == GUI_MSG_KEY) {
        const ycGUIKeyMsg_t *k = (const ycGUIKeyMsg_t *)payload;
        if (k->pressed && k->key == KEY_ESCAPE && ycGUIWidgetIsShown(menu))
            ycGUIWidgetShow(menu, 0);
        return 1;
    }
    if (message == GUI_MSG_SHOW && !((const ycGUIOnMsg_t *)payload)->on) {
        // Hiding took the menu's keys; nobody else has taken them since.
        ycGUIReleaseFocus(menu, GUI_FOCUS_KEY);
        ycGUIWidget_t *back = ycGUIWidgetFromHandle(*kept);
        // The earlier owner gets the keys back only if it still exists and no other widget holds
        // them by now.
        if (back && !ycGUIGetFocus(GUI_FOCUS_KEY))
            ycGUISetFocus(back, GUI_FOCUS_KEY);
        *kept = 0;
        return 1;
    }
    return message == GUI_MSG_SHOW;
}

// ---- menu buttons ----

static ycMenuButton_t *s_Button(ycGUIWidget_t *w)
{
    return (ycMenuButton_t *)ycGUIWidgetGetData(w, GUI_KIND_MENUBUTTON);
}

static void s_ButtonRender(ycGUIWidget_t *w, ycMenuButton_t *b)
{
    ycGUIImage_t *im;
    const int enabled = ycGUIWidgetIsEnabled(w);
    if (!enabled)
        im = b->disabled;
    else
        im = b->open ? b->pressed : b->hoverOn ? b->hover : b->normal;
    ycGUIImageDraw(im, w->x, w->y, w->width, w->height, b->alpha);
    if (b->label && s_Font()) {
        if (enabled)
            ygTextSetColor(0, 0, 0, 255);
        else
            ygTextSetColor(128, 128, 128, 255);
        ygTextShow(b->label, s_Font(), ycGUIWidgetGetCenterX(w) - ygTextGetWidth(b->label, s_Font()) / 2,
                   ycGUIWidgetGetCenterY(w) - ygFontGetHeight(s_Font()) / 2);
    }
}

static uint32_t ycMenuButtonProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycMenuButton_t *b = s_Button(w);
    if (!b)
        return 0;
    switch (message) {
    case GUI_MSG_HOVER: b->hoverOn = ((const ycGUIHoverMsg_t *)payload)->on; return 0;
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *e = (const ycGUIMouseEvent_t *)payload;
        // While the menu is open, clicks are taken but ignored; b->open is cleared when the menu
        // hides, not here.
        if (b->open || e->button != 1)
            return 1;
        b->hoverOn = e->inside;
        if (e->down && e->inside && s_Data(b->menu)) {
            // A menu that is also another menu's submenu was taken in by that menu when it showed:
            // it opens from the button as a top menu of its own again.
            ycGUIWidget_t *menus = ycGUIGetLayerRoot(GUI_LAYER_MENUS);
            if (menus && ycGUIWidgetGetParent(b->menu) != menus)
                ycGUIWidgetAddChild(menus, b->menu);
            // All three are set before s_Place: the hide handler releases the button only when the
            // hidden menu is s_topMenu and s_activeButton is set.
            s_activeButton = w;
            b->open = 1;
            s_topMenu = b->menu;
            s_Place(b->menu, w->x, w->y, w->width, w->height, b->direction);
            if (!ycGUIWidgetIsShown(b->menu)) {
                // Nothing opened (an empty menu): the button does not stay pressed.
                b->open = 0;
                s_activeButton = nullptr;
            }
        }
        return 1;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return p->x >= w->x && p->x <= ycGUIWidgetGetRight(w) && p->y >= w->y && p->y <= ycGUIWidgetGetBottom(w);
    }
    case GUI_MSG_RENDER: s_ButtonRender(w, b); return 0;
    case GUI_MSG_DESTROY:
        if (s_activeButton == w)
            s_activeButton = nullptr;
        s_Unlist(&s_buttons, w);
        free(b->label);
        free(b);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycMenuButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label,
                                  ycGUIImage_t *normalImage, ycGUIImage_t *pressedImage, ycGUIImage_t *hoverImage,
                                  uint32_t direction, ycGUIWidget_t *menu)
{
    // Needs a live menu, a known direction and at least a label or a normal image, since the
    // button takes its size from one of them.
    if (!s_Data(menu) || (!label && !normalImage) || direction > GUI_MENU_DOWN_LEFT) {
        ylLogWrite(YL_ERROR, "ycMenuButtonCreate: bad parameter");
        return nullptr;
    }
    ycMenuButton_t *b = (ycMenuButton_t *)calloc(1, sizeof *b);
    char *copy = label ? strdup(label) : nullptr;
    if (!b || (label && !copy)) {
        free(b);
        free(copy);
        ylLogWrite(YL_ERROR, "ycMenuButtonCreate: mem error");
        return nullptr;
    }
    // A missing hover or pressed image borrows the other before falling back to the normal one, so
    // a button given only one of the two still reacts to both.
    ycGUIImage_t *hover = hoverImage ? hoverImage : pressedImage ? pressedImage : normalImage;
    ycGUIImage_t *pressed = pressedImage ? pressedImage : hoverImage ? hoverImage : normalImage;
    *b = ycMenuButton_t{copy, menu, direction, normalImage, pressed, hover, normalImage, 255, 0, 0};
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_MENUBUTTON, b, ycMenuButtonProc);
    if (!w) {
        free(b->label);
        free(b);
        ylLogWrite(YL_ERROR, "ycMenuButtonCreate: couldn't create widget");
        return nullptr;
    }
    s_buttons.push_back(w);
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_RENDER | GUI_MSG_DESTROY | GUI_MSG_MOUSE | GUI_MSG_HOVER | GUI_MSG_HITTEST);
    if (normalImage)
        ycGUIWidgetResizeQuiet(w, normalImage->width, normalImage->height);
    else if (s_Font())
        ycGUIWidgetResizeQuiet(w, ygTextGetWidth(label, s_Font()), ygFontGetHeight(s_Font()));
    return w;
}

void ycMenuButtonSetDisabledImage(ycGUIWidget_t *w, ycGUIImage_t *image)
{
    // Null is ignored, so the normal image set at creation stays in use for the disabled state.
    ycMenuButton_t *b = s_Button(w);
    if (b && image)
        b->disabled = image;
}
