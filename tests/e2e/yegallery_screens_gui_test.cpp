// The gallery of the running client: one client at 1024 x 768 against the loopback servers per group
// of screens, logged in as a seed member, opens each menu of the interface bar, the login menu's
// dialogs, the account dialogs of a leasing member, Preferences with each page, URL history,
// bookmarks, landmarks and About, the friends window with its menu and Add a Friend, the chat window
// with a room, the update offer with its download window, and a page viewer with its toolbar and
// its Back and Forward history menus over two pages of the loopback page server. Each
// screen is compared pixel for pixel with its PNG in tests/golden/ ("gallery_*"). A screen drawn in
// the main window is the rectangle that changed when it opened (the 3D view behind holds still: no
// clouds, the pointer parked on the sky); a window of its own is its rectangle on the screen. Only
// YARO_UPDATE_GOLDENS=1 (scripts/update-goldens.sh) rewrites them, once the screen held still.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ygolden.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// Presses held over a few frames of a loaded machine's sanitized client, which reads its input once a
// frame.
const int HOLD_MS = 800;
// Clicks on the toolkit's own windows (friends, chat, viewer), which take events as they come.
const int GTK_HOLD_MS = 100;

using Rect = yeRect;

// Ann, who leases no land, and Bob, her friend; Cal, a leasing member; the chat room "Lobby".
const char *const FIXTURE = "member ann annpw annsec 1001 0 ann@example.org\n"
                            "personality ann 2001 1 3 Ann\n"
                            "member bob bobpw bobsec 1002 0 bob@example.org\n"
                            "personality bob 2011 1 4 Bob\n"
                            "member cal calpw calsec 1003 1 cal@example.org\n"
                            "personality cal 2021 1 5 Cal\n"
                            "friend Ann Bob\n"
                            "room 1 0 Lobby Welcome to the lobby\n";

// Places in the main window (819 x 614 on the 1024 x 768 screen): the bar's menu buttons on its
// second row, a bare stretch of its first row between the URL field and Go (under no menu), a
// place of the sky left of the view's middle (under no menu and no site), and the menus' rows (16
// pixels apart below a 3-pixel edge, the first centred 53 down).
const int ROW_Y = 52;
const int FIND_X = 46, FAVORITES_X = 126, LEASE_X = 206, TOOLS_X = 286, HELP_X = 366, LOGIN_X = 670;
const int BARE_X = 670, BARE_Y = 19;
const int SKY_X = 40, SKY_Y = 200;
int row(int n) { return 53 + 16 * n; }

// The screen rectangle equals its golden (a late frame or a caret may stand between).
::testing::AssertionResult onScreen(yeDisplay &x, const std::string &golden, const Rect &r)
{
    return yeOnScreen(x, golden, r, {}, 20);
}

// The topmost popup on the screen (a mapped window that no window manager would place: a menu of
// the toolkit's), its rectangle.
bool popupShown(yeDisplay &x, Rect *r)
{
    ::Window root = DefaultRootWindow(x.dpy), parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x.dpy, root, &root, &parent, &kids, &n))
        return false;
    bool found = false;
    for (int i = (int)n - 1; i >= 0 && !found; i--) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x.dpy, kids[i], &a) && a.map_state == IsViewable && a.override_redirect &&
            a.width > 20 && a.height > 20) {
            *r = {a.x, a.y, a.width, a.height};
            found = true;
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

// A window of the client's own, by its title: its rectangle on the screen once it shows.
bool windowShown(yeDisplay &x, pid_t pid, const std::string &title, yeWindow_t *w, Rect *r)
{
    return yeWaitFor(
        [&] {
            *w = x.findWindow(title, pid);
            return *w && x.viewable(*w) && x.geometry(*w, &r->x, &r->y, &r->w, &r->h);
        },
        STEP_S);
}

// The screens of one client and what they are compared with.
struct Gallery {
    yeServers servers{FIXTURE};
    std::unique_ptr<yeUser> u;
    int ox = 0, oy = 0;
    std::vector<uint32_t> clean;   // the main window once logged in, nothing open

    // Starts the client for login (saved, so that the login dialog opens filled in) and logs in.
    // The friends window and the area's chat room stay away unless asked for, so that they lie
    // over none of the main window's screens.
    void start(const std::string &login, const std::string &password, const std::string &personality,
               uint32_t member, uint32_t personalityId, bool friends = false)
    {
        ASSERT_TRUE(servers.ok());
        u = std::make_unique<yeUser>(servers, login, password);
        // No clouds drifting behind the screens.
        u->world.setPref("CloudsOn", "FALSE");
        // The area's chat room is entered with Join when a test wants it.
        u->world.setPref("AutoEnter", "FALSE");
        if (!friends)
            u->world.setPref("friends_visible", "0");
        // The friends window right of the view below the bar (over none of its buttons), the chat
        // window below it.
        u->world.setPref("friends_top", "130");
        u->world.setPref("friends_left", "804");
        u->world.setPref("friends_right", "1024");
        u->world.setPref("friends_bottom", "380");
        ASSERT_TRUE(u->x.ok());
        ASSERT_TRUE(u->startAndLogIn(servers, personality, member, personalityId)) << u->c.log();
        ASSERT_TRUE(u->origin(&ox, &oy));
        ASSERT_TRUE(u->c.waitSites(STEP_S)) << u->c.log();
        park();
        // The area's chat room on offer: the bar's Join button (its label's ink) shows.
        ASSERT_TRUE(yeWaitFor([&] { return yeInk(u->region(760, 44, 52, 16)) > 10; }, STEP_S));
        // The login dialog gone and the view settled.
        ASSERT_TRUE(u->x.waitSteady(ox, oy, 819, 614, STEP_S, 2000));
        clean = main();
    }
    ~Gallery()
    {
        if (u && ::testing::Test::HasFailure())
            yeKeepScreenshot(u->x, "gallery-at-failure");
        if (u && u->top && u->c.running()) {
            u->x.close(u->top);
            EXPECT_TRUE(u->c.waitExit(60));
        }
    }
    // The pointer on the sky: over no control (no tool tip), no menu and no site (no hover text).
    void park() { u->x.moveTo(ox + SKY_X, oy + SKY_Y); }
    std::vector<uint32_t> main() { return u->x.grab(ox, oy, 819, 614); }
    // A press held over a few frames at a place of the main window, without giving it the keyboard
    // again (that would close an open menu).
    void press(int wx, int wy) { u->x.click(ox + wx, oy + wy, 1, HOLD_MS); }
    // The same after giving the main window the keyboard.
    void tap(int wx, int wy)
    {
        u->x.focus(u->top);
        press(wx, wy);
    }
    void hover(int wx, int wy) { u->x.moveTo(ox + wx, oy + wy); }
    // One step of a way through the menus: does act, then waits until the main window showed its
    // effect and held still a moment (a loaded machine draws slowly), or only a caret blinks in it.
    void step(const std::function<void()> &act)
    {
        const std::vector<uint32_t> before = main();
        act();
        u->x.waitChange(ox, oy, 819, 614, before, 10);
        u->x.waitSteadyOrBlinking(ox, oy, 819, 614, 10, 700);
    }
    // The HUD panel below the bar, whose area line may come and go while a test runs: left out of
    // what changed where every screen is wider than the panel (its edges beside the panel still
    // show where it begins), and out of the clean view's comparison.
    bool skipHud = false;
    static bool inHud(int wx, int wy) { return wx >= 219 && wx < 600 && wy >= 72 && wy < 167; }
    // Whether the main window below the bar's first row (and the tool tips at its foot) shows the
    // clean view of the start.
    bool cleanBelowTheBar()
    {
        const std::vector<uint32_t> now = main();
        for (int y = 44; y < 614; y++)
            for (int x = 0; x < 819; x++)
                if (now[y * 819 + x] != clean[y * 819 + x] && !inHud(x, y))
                    return false;
        return true;
    }
    // Clicks a dialog's button until the main window shows its clean view again. The click is a
    // short one: a long press on a dialog that does not hold the input steers the view behind it.
    bool closedBy(int wx, int wy)
    {
        return yeWaitFor(
            [&] {
                // The pointer stays on the button until the click was seen.
                const std::vector<uint32_t> before = main();
                u->click(wx, wy);
                u->x.waitChange(ox, oy, 819, 614, before, 10);
                park();
                return yeWaitFor([&] { return cleanBelowTheBar(); }, 10);
            },
            STEP_S);
    }
    // Presses a key (the main window has the keyboard) until the main window shows its clean view.
    bool closedByKey(const char *keysym)
    {
        return yeWaitFor(
            [&] {
                u->x.focus(u->top);
                u->x.key(keysym);
                return yeWaitFor([&] { return cleanBelowTheBar(); }, 10);
            },
            STEP_S);
    }
    // Closes what is open over the main window: Escape, then a click on the bar's bare stretch.
    void closeAll()
    {
        u->x.focus(u->top);
        u->x.key("Escape");
        tap(BARE_X, BARE_Y);
        park();
        u->x.waitSteady(ox, oy, 819, 614, STEP_S, 1500);
    }

    // The pointer stays where act left it (a submenu that closes once the pointer leaves it).
    bool keepPointer = false;
    // Does act and gives the rectangle of the screen area (the main window below the bar's first row
    // when empty) that changed with it, once the area held still: against what showed just before,
    // or against the clean view of the start (fromClean: a dialog that takes the place of another).
    // Tries again, undoing what opened, when nothing changed.
    bool opens(const std::function<void()> &act, Rect *r, const std::function<void()> &undo = nullptr,
               bool fromClean = false, Rect area = Rect())
    {
        if (area.empty())
            area = belowTheBar();
        for (int attempt = 0; attempt < 4; attempt++) {
            park();
            std::vector<std::vector<uint32_t>> shown;
            if (!yeSettle(u->x, area, &shown, STEP_S)) {
                yeKeepScreenshot(u->x, "unsteady-before-" + std::to_string(attempt));
                continue;
            }
            std::vector<uint32_t> before = shown.back();
            act();
            if (!u->x.waitChange(area.x, area.y, area.w, area.h, before, 10)) {
                yeKeepScreenshot(u->x, "unchanged-" + std::to_string(attempt));
                if (undo)
                    undo();
                continue;
            }
            if (!keepPointer)
                park();
            // Settled and not as before: a dialog may come a while after its menu went.
            if (fromClean) {
                before.clear();
                for (int y = area.y - oy; y < area.y - oy + area.h; y++)
                    before.insert(before.end(), clean.begin() + y * 819 + (area.x - ox),
                                  clean.begin() + y * 819 + (area.x - ox) + area.w);
            }
            std::vector<std::vector<uint32_t>> after;
            const bool settled = yeWaitFor(
                [&] {
                    if (!yeSettle(u->x, area, &after, 10))
                        return false;
                    return std::find(after.begin(), after.end(), before) == after.end();
                },
                20);
            if (!settled) {
                yeKeepScreenshot(u->x, "unsettled-" + std::to_string(attempt));
                continue;
            }
            int left = area.w, top = area.h, right = -1, bottom = -1;
            for (const std::vector<uint32_t> &picture : after)
                for (int y = 0; y < area.h; y++)
                    for (int x = 0; x < area.w; x++)
                        if (before[y * area.w + x] != picture[y * area.w + x] &&
                            !(skipHud && inHud(area.x - ox + x, area.y - oy + y))) {
                            left = std::min(left, x), right = std::max(right, x);
                            top = std::min(top, y), bottom = std::max(bottom, y);
                        }
            *r = {area.x + left, area.y + top, right - left + 1, bottom - top + 1};
            return true;
        }
        return false;
    }
    // Opens a bar menu with a click on its button.
    // The part of the main window where dialogs show: below the bar's first row, whose navigation
    // buttons follow the pages being fetched and where the tool tips of the second row's buttons
    // show.
    Rect belowTheBar() const { return {ox, oy + 42, 819, 614 - 42}; }
    // Where dialogs open: below the bar's second row, whose last line may differ from the clean
    // view's once a dialog closed.
    Rect dialogArea() const { return {ox, oy + 44, 819, 614 - 44}; }
    // Where the bar's menus open: the same left of the chat buttons.
    Rect menuArea() const { return {ox, oy + 42, 715, 614 - 42}; }
    bool menu(int buttonX, Rect *r)
    {
        closeAll();
        return opens([&] { step([&] { tap(buttonX, ROW_Y); }); }, r, [&] { closeAll(); }, false, menuArea());
    }
    // A bar menu's submenu, opened by resting on its row.
    bool submenu(int buttonX, int itemX, int itemRow, Rect *r)
    {
        closeAll();
        step([&] { tap(buttonX, ROW_Y); });
        return opens([&] { step([&] { hover(itemX, row(itemRow)); }); }, r,
                     [&] {
                         closeAll();
                         step([&] { tap(buttonX, ROW_Y); });
                     },
                     false, menuArea());
    }
    // A dialog opened from a bar menu's item (at itemY), or from an item of its submenu (subX < 0:
    // none).
    bool dialog(int buttonX, int itemX, int itemY, int subX, int subY, Rect *r, Rect area = Rect())
    {
        closeAll();
        return opens(
            [&] {
                step([&] { tap(buttonX, ROW_Y); });
                // Each press is seen before the pointer moves on: a release read once the pointer
                // left the item chooses nothing.
                if (subX >= 0) {
                    step([&] { hover(itemX, itemY); });
                    step([&] { hover(subX, subY); });
                    step([&] { press(subX, subY); });
                } else {
                    step([&] { hover(itemX, itemY); });
                    step([&] { press(itemX, itemY); });
                }
            },
            r, [&] { closeAll(); }, true, area.empty() ? dialogArea() : area);
    }

    ::testing::AssertionResult shows(const std::string &golden, const Rect &r) { return onScreen(u->x, golden, r); }
    bool window(const std::string &title, yeWindow_t *w, Rect *r) { return windowShown(u->x, u->c.pid(), title, w, r); }
};

// Each menu of the interface bar open, with the submenus of Favorites, Tools and Login.
TEST(Gallery, EveryMenuOfTheBarOpens)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001));
    const struct {
        const char *golden;
        int button;
    } menus[] = {{"gallery_menu_find", FIND_X},   {"gallery_menu_favorites", FAVORITES_X},
                 {"gallery_menu_lease", LEASE_X}, {"gallery_menu_tools", TOOLS_X},
                 {"gallery_menu_help", HELP_X},   {"gallery_menu_login", LOGIN_X}};
    for (const auto &m : menus) {
        Rect r;
        ASSERT_TRUE(g.menu(m.button, &r)) << m.golden;
        EXPECT_TRUE(g.shows(m.golden, r)) << r;
    }
    const struct {
        const char *golden;
        int button, itemX, itemRow;
    } subs[] = {{"gallery_menu_find_community", FIND_X, 115, 0},
                {"gallery_menu_favorites_places", FAVORITES_X, 190, 0},
                {"gallery_menu_favorites_pages", FAVORITES_X, 190, 1},
                {"gallery_menu_tools_customize", TOOLS_X, 360, 1},
                {"gallery_menu_login_options", LOGIN_X, 560, 0},
                {"gallery_menu_login_account", LOGIN_X, 560, 1}};
    for (const auto &s : subs) {
        Rect r;
        ASSERT_TRUE(g.submenu(s.button, s.itemX, s.itemRow, &r)) << s.golden;
        EXPECT_TRUE(g.shows(s.golden, r)) << r;
    }
    // Tools > Leasing closes once the pointer leaves it: the pointer goes along the Leasing row into
    // the submenu, as a user's does, and rests on its first item.
    g.closeAll();
    g.step([&] { g.tap(TOOLS_X, ROW_Y); });
    g.keepPointer = true;
    Rect r;
    ASSERT_TRUE(g.opens(
        [&] {
            g.step([&] { g.hover(360, row(0)); });
            g.hover(380, row(0));
            g.step([&] { g.hover(420, row(0)); });
        },
        &r, nullptr, false, g.menuArea()));
    EXPECT_TRUE(g.shows("gallery_menu_tools_leasing", r)) << r;
    g.keepPointer = false;
    g.closeAll();
}


// The login menu's dialogs of a member who leases no land: login, registration, change of password,
// the upgrade to leasing member, Personality Options and the Personality Information it edits.
TEST(Gallery, TheLoginMenusDialogs)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001));
    const struct {
        const char *golden;
        int itemRow, subX, subY;
    } dialogs[] = {{"gallery_dialog_login", 0, 430, 56},
                   {"gallery_dialog_registration", 0, 430, 72},
                   {"gallery_dialog_password", 0, 430, 88},
                   {"gallery_dialog_upgrade", 1, 440, 72},
                   {"gallery_dialog_personality_options", 2, -1, -1}};
    Rect r;
    for (const auto &d : dialogs) {
        ASSERT_TRUE(g.dialog(LOGIN_X, 560, row(d.itemRow), d.subX, d.subY, &r)) << d.golden;
        EXPECT_TRUE(g.shows(d.golden, r)) << r;
    }
    // Personality Options still shows: Ann's row, then Edit.
    ASSERT_TRUE(g.opens(
        [&] {
            g.step([&] { g.press(283, 231); });
            g.step([&] { g.press(482, 294); });
        },
        &r, nullptr, true));
    EXPECT_TRUE(g.shows("gallery_dialog_personality_information", r)) << r;
    g.closeAll();
}

// The account dialogs of a leasing member: each asks for the security password first, then shows
// the account information or the credit card.
TEST(Gallery, TheAccountDialogsOfALeasingMember)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("cal", "calpw", "Cal", 1003, 2021));
    const struct {
        const char *golden;
        int subY;
    } dialogs[] = {{"gallery_dialog_account_info", 88}, {"gallery_dialog_credit_card", 104}};
    for (const auto &d : dialogs) {
        Rect r;
        ASSERT_TRUE(g.dialog(LOGIN_X, 560, row(1), 440, d.subY, &r)) << d.golden;
        EXPECT_TRUE(g.shows("gallery_dialog_verify_security", r)) << r;
        // The password typed into the focused field, then Verify in the bottom-right corner.
        g.u->x.type("calsec");
        ASSERT_TRUE(g.opens([&] { g.step([&] { g.tap(r.x - g.ox + r.w - 24, r.y - g.oy + r.h - 13); }); }, &r,
                            nullptr, true))
            << d.golden;
        EXPECT_TRUE(g.shows(d.golden, r)) << r;
        g.closeAll();
    }
}

// The number of times the client's log holds text.
size_t logCount(const std::string &log, const std::string &text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        n++;
    return n;
}

// URL history, Preferences with each page, the bookmarks and landmarks dialogs and About.
TEST(Gallery, PreferencesHistoryBookmarksLandmarksAndAbout)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001));
    g.skipHud = true;   // every dialog here is wider than the HUD
    Rect r;
    // URL History from the bar's history button.
    // (Below the tool tip of the history button, which may stay while the pointer is over the
    // view.)
    ASSERT_TRUE(g.opens([&] { g.step([&] { g.tap(160, 19); }); }, &r, [&] { g.closeAll(); }, true,
                        {g.ox, g.oy + 44, 819, 614 - 44}));
    EXPECT_TRUE(g.shows("gallery_dialog_url_history", r)) << r;
    g.closeAll();
    ASSERT_TRUE(g.dialog(TOOLS_X, 360, row(2), -1, -1, &r));
    EXPECT_TRUE(g.shows("gallery_prefs_general", r)) << r;
    // The page list's place as the dialog reports it (window pixels); its rows are 12 pixels high
    // below a 3-pixel edge.
    std::smatch m;
    std::string log;
    static const std::regex listLine("ycPrefsShow: page \"General\" list \\d+ \"[^\"]*\" at (\\d+),(\\d+)");
    ASSERT_TRUE(
        yeWaitFor([&] { return yeLineMatches(g.u->c.log(), "ycPrefsShow: page ", listLine, 0, &log); }, STEP_S));
    ASSERT_TRUE(std::regex_search(log, m, listLine));
    const int listX = std::stoi(m[1]), listY = std::stoi(m[2]);
    const char *pages[] = {"Graphics", "Home", "Chat/Friends"};
    const char *goldens[] = {"gallery_prefs_graphics", "gallery_prefs_home", "gallery_prefs_chat"};
    for (int i = 0; i < 3; i++) {
        const std::string shown = "ycPrefsShow: page \"" + std::string(pages[i]) + "\" dialog";
        const size_t before = logCount(g.u->c.log(), shown);
        ASSERT_TRUE(yeWaitFor(
            [&] {
                g.step([&] { g.press(listX + 30, listY + 3 + 12 * (i + 1) + 6); });
                return yeWaitFor([&] { return logCount(g.u->c.log(), shown) > before; }, 10);
            },
            STEP_S))
            << pages[i];
        g.park();
        EXPECT_TRUE(g.shows(goldens[i], r)) << pages[i];
    }
    g.closeAll();

    // Favorites: Pages > Organize Bookmarks and Places > Organize Landmarks, each whole below the bar
    // (the 3D view starts 72 pixels down), one closed with Escape, the other with its Save in the
    // bottom-right corner.
    const struct {
        const char *golden;
        int row;
        bool escape;
    } organize[] = {{"gallery_dialog_landmarks", 0, false}, {"gallery_dialog_bookmarks", 1, true}};
    // (Looked for in the 3D view below the bar, where they open: the bar's second row does not
    // always come back as the clean view showed it once the Favorites menu closed.)
    const Rect view = {g.ox, g.oy + 72, 819, 614 - 72};
    for (const auto &o : organize) {
        ASSERT_TRUE(g.dialog(FAVORITES_X, 190, row(o.row), 270, row(o.row) + 1, &r, view)) << o.golden;
        EXPECT_EQ(r.h, 466) << o.golden << " cut by the bar";
        EXPECT_TRUE(g.shows(o.golden, r)) << r;
        if (o.escape) {
            EXPECT_TRUE(g.closedByKey("Escape")) << o.golden << " stays after Escape";
            yeKeepScreenshot(g.u->x, std::string(o.golden) + "-after-escape");
            // The bar as it was (Escape leaves its Favorites button drawn as last used).
            g.closeAll();
        } else
            EXPECT_TRUE(g.closedBy(r.x - g.ox + r.w - 26, r.y - g.oy + r.h - 14)) << o.golden << " stays";
    }

    // About Yaro, below the Help menu's separator; closed with Escape, then again with its OK.
    for (bool escape : {true, false}) {
        ASSERT_TRUE(g.dialog(HELP_X, 440, 132, -1, -1, &r));
        EXPECT_TRUE(g.shows("gallery_dialog_about", r)) << r;
        // (The main window reads the button from the pointer wherever it is, so the same click also
        // lands on the ground behind the box and the user travels there: only the box's going is
        // checked.)
        const std::vector<uint32_t> box = g.u->x.grab(r.x, r.y, r.w, r.h);
        EXPECT_TRUE(yeWaitFor(
            [&] {
                if (escape) {
                    g.u->x.focus(g.u->top);
                    g.u->x.key("Escape");
                } else {
                    g.u->click(r.x - g.ox + r.w - 96, r.y - g.oy + r.h - 69);
                }
                return yeWaitFor([&] { return g.u->x.grab(r.x, r.y, r.w, r.h) != box; }, 10);
            },
            STEP_S))
            << "About stays" << (escape ? " after Escape" : "");
        if (escape)
            yeKeepScreenshot(g.u->x, "gallery_dialog_about-after-escape");
    }
}

// The friends window with Bob's menu and Add a Friend, and the chat window in the area's room with
// the user's own line.
TEST(Gallery, FriendsWindowItsDialogsAndTheChatWindow)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001, true));
    yeDisplay &x = g.u->x;
    yeWindow_t friends = 0;
    Rect fr;
    ASSERT_TRUE(g.window("Friends", &friends, &fr));
    ASSERT_TRUE(x.waitSteady(fr.x, fr.y, fr.w, fr.h, STEP_S, 1500));
    EXPECT_TRUE(g.shows("gallery_friends_window", fr)) << fr;

    // A right click on Bob's row: his menu, named for him, at the pointer.
    Rect r;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            x.click(fr.x + 34, fr.y + 34, 3, GTK_HOLD_MS);
            return yeWaitFor([&] { return popupShown(x, &r); }, 10);
        },
        STEP_S));
    g.park();
    EXPECT_TRUE(g.shows("gallery_friends_menu", r)) << r;
    x.key("Escape");
    ASSERT_TRUE(x.waitSteady(0, 0, x.width, x.height, STEP_S, 1500));

    // Add a Friend, from the last button below the list: a double click opens one prompt.
    x.doubleClick(fr.x + 108, fr.y + 238);
    yeWindow_t add = 0;
    Rect ar;
    ASSERT_TRUE(g.window("Add a Friend", &add, &ar));
    EXPECT_TRUE(g.shows("gallery_friends_add", ar)) << ar;
    yeKeepScreenshot(x, "add-friend-double-click");
    EXPECT_EQ(x.countWindows("Add a Friend", g.u->c.pid()), 1);
    x.focus(add);
    x.key("Escape");
    ASSERT_TRUE(yeWaitFor([&] { return !x.viewable(add); }, STEP_S));

    // Join: the area's room in the chat window, and a line said in it.
    g.tap(791, 51);
    yeWindow_t chat = 0;
    Rect cr;
    ASSERT_TRUE(g.window("Chat", &chat, &cr));
    // The line's field takes the keyboard: its frame turns blue.
    auto focused = [&] {
        int n = 0;
        for (uint32_t p : x.grab(cr.x + 2, cr.y + cr.h - 26, 276, 24))
            n += (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 120;
        return n > 50;
    };
    ASSERT_TRUE(yeWaitFor(
        [&] {
            x.focus(chat);
            x.click(cr.x + 100, cr.y + cr.h - 15, 1, GTK_HOLD_MS);
            return yeWaitFor(focused, 5);
        },
        STEP_S));
    x.type("Hello there");
    x.key("Return");
    g.park();
    // The line comes back from the room into the first row of the window's text.
    auto ink = [&] { return yeInk(x.grab(cr.x + 2, cr.y + 22, 270, 18)); };
    ASSERT_TRUE(yeWaitFor([&] { return ink() > 60; }, STEP_S)) << ink();
    EXPECT_TRUE(g.shows("gallery_chat_window", cr)) << cr;
}

// The update offer and, once taken, its download window.
TEST(Gallery, TheUpdateOfferAndItsDownloadWindow)
{
    ypSilentPort silent;
    ASSERT_NE(silent.port(), 0);
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    servers.set.app->setVersionAnswer(1000, 0, "client", silent.url("/yaro-update.bin"));
    yeUser u(servers, "", "");
    u.world.setPref("CloudsOn", "FALSE");
    ASSERT_TRUE(u.start());
    yeWindow_t ask = 0;
    Rect r;
    ASSERT_TRUE(windowShown(u.x, u.c.pid(), "Update Available", &ask, &r));
    EXPECT_TRUE(onScreen(u.x, "gallery_update_offer", r)) << r;
    u.x.focus(ask);
    u.x.chord("Alt_L", "y");
    yeWindow_t dl = 0;
    ASSERT_TRUE(windowShown(u.x, u.c.pid(), "Downloading Update", &dl, &r));
    // Contacting the server, then downloading: the status settles once the connection is made.
    ASSERT_TRUE(yeWaitFor([&] { return u.c.logged("Downloading") || u.x.waitSteady(r.x, r.y, r.w, r.h, 5, 3000); },
                          STEP_S));
    EXPECT_TRUE(onScreen(u.x, "gallery_update_download", r)) << r;
    u.x.click(r.x + 160, r.y + 75);
    EXPECT_TRUE(yeWaitFor([&] { return !u.x.viewable(dl); }, STEP_S));
}

// A page viewer over the view with its toolbar (the welcome page is a local one: it has no place in
// the viewer's history, so Back and Forward stay grey), and the view it lay over drawn again once it
// closed.
TEST(Gallery, APageViewerWithItsToolbarAndTheViewItLeaves)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001));
    yeDisplay &x = g.u->x;
    const pid_t pid = g.u->c.pid();
    // The welcome sign in the middle of the view opens its page (a short click: a long press
    // steers). A click that falls within one of the slow frames of a loaded machine is not seen: it
    // is made again until a viewer shows, titled by its page or not yet.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            g.u->click(400, 400);
            return yeWaitFor(
                [&] {
                    return x.findWindow("Welcome to Yaro -- Yaro Web Viewer", pid) ||
                           x.findWindow("Yaro Web Viewer", pid);
                },
                20);
        },
        STEP_S))
        << "the welcome sign opened no viewer";
    yeWindow_t v = 0;
    Rect vr;
    ASSERT_TRUE(g.window("Welcome to Yaro -- Yaro Web Viewer", &v, &vr));
    // Placed again once the main window settled: wait until it holds still.
    ASSERT_TRUE(x.waitSteady(vr.x, vr.y, vr.w, vr.h, STEP_S, 2000));
    ASSERT_TRUE(x.geometry(v, &vr.x, &vr.y, &vr.w, &vr.h));
    EXPECT_TRUE(g.shows("gallery_viewer_welcome", vr)) << vr;

    // Closed from its own title bar: the view it lay over is drawn again at once, with no white
    // left where it was.
    yeKeepScreenshot(x, "viewer-open");
    const Rect under = vr;
    x.click(vr.x + vr.w - 28, vr.y + 26, 1, GTK_HOLD_MS);
    ASSERT_TRUE(yeWaitFor([&] { return !x.viewable(v); }, STEP_S));
    auto white = [&] { return yeFractionOf(x.grab(under.x, under.y, under.w, under.h), 0xFFFFFF, 0); };
    const double first = white();
    yeKeepScreenshot(x, "viewer-closed");
    EXPECT_TRUE(yeWaitFor([&] { return white() < 0.01; }, 5)) << white() << " white, " << first << " at first";
}

// A page viewer with a history: an address of the loopback page server typed into the bar, then
// the link on that page; the Back arrow's menu lists the first page, and once Back took the viewer
// there, the Forward arrow's menu lists the second. Places in the viewer (window-relative): the
// Back and Forward buttons' arrows on its toolbar, and the Back button itself.
const int BACK_ARROW_X = 87, FORWARD_ARROW_X = 184, BACK_X = 40, TOOLBAR_Y = 72;

TEST(Gallery, APageViewersBackAndForwardHistoryMenus)
{
    Gallery g;
    ASSERT_NO_FATAL_FAILURE(g.start("ann", "annpw", "Ann", 1001, 2001));
    yeDisplay &x = g.u->x;
    const pid_t pid = g.u->c.pid();
    ypAppServer &app = *g.servers.set.app;
    const std::string url = g.servers.set.page->url("/index.html");
    ASSERT_TRUE(yeTypeAddress(x, g.u->top, url)) << "the URL field did not take the address";
    ASSERT_TRUE(g.u->c.waitWhileWorking([&] { return !app.framesOf(169).empty(); }, STEP_S))
        << "the typed address was not located";
    // Unknown to the App Server, the address has no place: its page opens in the viewer as the user
    // is sent where the address leads.
    auto served = [&](const char *target) {
        for (const ypHttpRequest &r : g.servers.set.page->requests())
            if (r.target == target)
                return true;
        return false;
    };
    ASSERT_TRUE(g.u->c.waitWhileWorking([&] { return served("/index.html"); }, STEP_S)) << "the page was not asked for";
    yeWindow_t v = 0;
    Rect vr;
    ASSERT_TRUE(g.window("Loopback pages -- Yaro Web Viewer", &v, &vr)) << "no viewer with the page";
    ASSERT_TRUE(x.waitSteady(vr.x, vr.y, vr.w, vr.h, STEP_S, 2000));
    ASSERT_TRUE(x.geometry(v, &vr.x, &vr.y, &vr.w, &vr.h));
    // The link: the page's blue text below the toolbar.
    int linkX = 0, linkY = 0, n = 0;
    const std::vector<uint32_t> page = x.grab(vr.x, vr.y + 95, vr.w, vr.h - 95);
    for (int y = 0; y < vr.h - 95; y++)
        for (int px = 0; px < vr.w; px++) {
            const uint32_t p = page[(size_t)y * vr.w + px];
            if ((p & 0xFF) > 180 && ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80)
                linkX += px, linkY += y, n++;
        }
    ASSERT_GT(n, 10) << "no link on the page";
    x.focus(v);
    x.click(vr.x + linkX / n, vr.y + 95 + linkY / n, 1, GTK_HOLD_MS);
    ASSERT_TRUE(yeWaitFor([&] { return x.findWindow("Boats -- Yaro Web Viewer", pid) != 0; }, STEP_S));
    ASSERT_TRUE(x.waitSteady(vr.x, vr.y, vr.w, vr.h, STEP_S, 2000));

    // Each arrow pressed until its menu shows (the toolbar takes clicks once the page is in) and is
    // drawn: its rectangle unlike what lay there before, and holding still. (A popup is mapped
    // before the toolkit paints it.)
    auto historyMenu = [&](int arrowX, Rect *r) {
        return yeWaitFor(
            [&] {
                const std::vector<uint32_t> screen = x.grab(0, 0, x.width, x.height);
                x.focus(v);
                x.click(vr.x + arrowX, vr.y + TOOLBAR_Y, 1, GTK_HOLD_MS);
                if (!yeWaitFor([&] { return popupShown(x, r); }, 5))
                    return false;
                std::vector<uint32_t> under;
                for (int y = r->y; y < r->y + r->h; y++)
                    under.insert(under.end(), screen.begin() + (size_t)y * x.width + r->x,
                                 screen.begin() + (size_t)y * x.width + r->x + r->w);
                return yeWaitFor([&] { return x.grab(r->x, r->y, r->w, r->h) != under; }, 10) &&
                       x.waitSteady(r->x, r->y, r->w, r->h, 10, 700);
            },
            STEP_S);
    };
    Rect r;
    ASSERT_TRUE(historyMenu(BACK_ARROW_X, &r));
    g.park();
    EXPECT_TRUE(g.shows("gallery_viewer_back_menu", r)) << r;
    x.key("Escape");
    ASSERT_TRUE(yeWaitFor([&] { return !popupShown(x, &r); }, STEP_S));

    x.focus(v);
    x.click(vr.x + BACK_X, vr.y + TOOLBAR_Y, 1, GTK_HOLD_MS);
    ASSERT_TRUE(yeWaitFor([&] { return x.findWindow("Loopback pages -- Yaro Web Viewer", pid) != 0; }, STEP_S));
    ASSERT_TRUE(x.waitSteady(vr.x, vr.y, vr.w, vr.h, STEP_S, 2000));
    ASSERT_TRUE(historyMenu(FORWARD_ARROW_X, &r));
    g.park();
    EXPECT_TRUE(g.shows("gallery_viewer_forward_menu", r)) << r;
    x.key("Escape");
}

} // namespace
