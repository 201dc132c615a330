// Accounts journey through the running client: a new user registers a member account through the
// login menu's registration dialog, logs in with the password the App Server mailed and saves it,
// logs out and in again with the saved password (also after a restart, when the login dialog opens
// filled in); another user, whose dialog opens on a stored login, logs in as a guest instead. The
// client runs without a session bus, so saved passwords go to the enciphered store.
//
// The dialogs are drawn in the main window (819 x 614), centred, at the window-relative places
// named below; the login menu opens leftwards from the bar's "Login" button and "Login Options"
// opens its submenu further left.
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/ypmsgformats.h"

namespace
{

const int START_S = YE_START_S;
const int STEP_S = YE_STEP_S;

// A member whose login is stored on the guest's machine.
const char *const FIXTURE = "member bob bobpw bobsec 1002 0 bob@example.org\n"
                            "personality bob 2011 1 4 Bob\n";

typedef yeUser User;

// A window-relative rectangle.
struct Rect {
    int x, y, w, h;
};

// Title bars (the part right of the title's text) of the dialogs, in the toolkit's blue.
const uint32_t TITLE_RGB = 0x2450A0;
const Rect LOGIN_TITLE = {423, 160, 80, 12};
const Rect REGISTER_TITLE = {463, 140, 70, 12};
const Rect ALERT_TITLE = {463, 176, 90, 12};

// The login dialog: the combo box's text and its arrow, the password field, "Save" and the buttons.
const int LOGIN_NAME_X = 400, LOGIN_NAME_Y = 206, LOGIN_ARROW_X = 500;
const Rect LOGIN_PASSWORD = {312, 238, 180, 12};   // inside the field's frame
const Rect LOGIN_SAVE = {312, 264, 8, 8};          // inside the box
const int GUEST_BUTTON_X = 417;

// The registration dialog's first field and "Save".
const Rect REGISTER_LOGIN = {282, 182, 250, 12};   // inside the first field's frame
const int REGISTER_SAVE_X = 516, REGISTER_SAVE_Y = 324;

// The bar's "Login" button, "Login Options" in its menu, the submenu's first item and its rows.
const int MENU_BUTTON_X = 669, MENU_BUTTON_Y = 52;
const int OPTIONS_X = 559, OPTIONS_Y = 53;
const int SUBMENU_X = 440, SUBMENU_Y = 56, SUBMENU_ROW = 16;
enum { LOG_INTO = 0, CREATE_MEMBERSHIP = 1, LOG_OUT = 3 };

std::vector<uint32_t> grab(User &u, const Rect &r)
{
    int ox, oy;
    return u.origin(&ox, &oy) ? u.x.grab(ox + r.x, oy + r.y, r.w, r.h) : std::vector<uint32_t>();
}

bool shows(User &u, const Rect &titleBar)
{
    return yeFractionOf(grab(u, titleBar), TITLE_RGB, 8) > 0.9;
}

// Columns of the rectangle holding a pixel much darker than a field's white: the masked password's
// marks, the check mark. A caret takes one.
int darkColumns(User &u, const Rect &r)
{
    std::vector<uint32_t> px = grab(u, r);
    if (px.size() != (size_t)(r.w * r.h))
        return 0;
    int n = 0;
    for (int x = 0; x < r.w; x++) {
        bool dark = false;
        for (int y = 0; y < r.h; y++) {
            uint32_t p = px[(size_t)(y * r.w + x)];
            dark = dark || (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100);
        }
        n += dark;
    }
    return n;
}

// The bar's personality button: enabled (white) and showing a name while a member is logged in;
// greyed "not assigned" otherwise.
const Rect PERSONALITY = {416, 46, 150, 12};

bool memberShown(User &u)
{
    return !shows(u, LOGIN_TITLE) && yeFractionOf(grab(u, PERSONALITY), 0xFFFFFF, 8) > 0.5 &&
           darkColumns(u, PERSONALITY) > 10;
}

// The masked password's marks: runs of dark columns at least two wide (the caret is one).
int passwordMarks(User &u)
{
    std::vector<uint32_t> px = grab(u, LOGIN_PASSWORD);
    const Rect &r = LOGIN_PASSWORD;
    if (px.size() != (size_t)(r.w * r.h))
        return 0;
    int marks = 0, run = 0;
    for (int x = 0; x <= r.w; x++) {
        bool dark = false;
        for (int y = 0; x < r.w && y < r.h; y++) {
            uint32_t p = px[(size_t)(y * r.w + x)];
            dark = dark || (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100);
        }
        if (dark) {
            run++;
        } else {
            marks += run >= 2;
            run = 0;
        }
    }
    return marks;
}

bool passwordShown(User &u)
{
    return passwordMarks(u) > 0;
}

// Types a password into the login dialog's field and checks its length on the screen. A loaded
// machine can drop the click that gives the field the keyboard: the field is emptied and the
// password typed again until all of it arrived.
bool typePassword(User &u, const std::string &password)
{
    const int n = (int)password.size();
    for (int attempt = 0; attempt < 4; attempt++) {
        u.click(LOGIN_PASSWORD.x + 40, LOGIN_PASSWORD.y + 6);
        for (int i = passwordMarks(u) + 2; i > 0; i--)
            u.x.key("BackSpace");
        if (!yeWaitFor([&] { return passwordMarks(u) == 0; }, 5))
            continue;
        u.x.type(password);
        if (yeWaitFor([&] { return passwordMarks(u) == n; }, 10))
            return true;
    }
    return false;
}

bool saveChecked(User &u)
{
    return darkColumns(u, LOGIN_SAVE) > 2;
}

// Chooses an item of the login menu's "Login Options" and waits until done holds. Each menu is
// drawn a frame or more after the click or hover that opens it, and a loaded machine can read the
// pointer between two moves and close a menu: the whole choice is made again until it takes.
bool loginOption(User &u, int item, const std::function<bool()> &done)
{
    const Rect menu = {520, 60, 100, 30}, submenu = {385, 60, 120, 50};
    for (int attempt = 0; attempt < 4; attempt++) {
        int ox, oy;
        if (!u.origin(&ox, &oy))
            return false;
        u.x.focus(u.top);
        if (attempt > 0)
            u.x.key("Escape");
        std::vector<uint32_t> closed = grab(u, menu);
        u.click(MENU_BUTTON_X, MENU_BUTTON_Y);
        if (!yeWaitFor([&] { return grab(u, menu) != closed; }, 10))
            continue;
        closed = grab(u, submenu);
        u.x.moveTo(ox + OPTIONS_X - 9, oy + OPTIONS_Y);
        u.x.moveTo(ox + OPTIONS_X, oy + OPTIONS_Y);
        if (!yeWaitFor([&] { return grab(u, submenu) != closed; }, 10))
            continue;
        int iy = SUBMENU_Y + item * SUBMENU_ROW;
        // The item is lit under the pointer once the menu has read it.
        std::vector<uint32_t> unlit = u.x.grab(ox + SUBMENU_X - 20, oy + iy - 6, 100, 12);
        u.x.moveTo(ox + SUBMENU_X + 60, oy + SUBMENU_Y);
        u.x.moveTo(ox + SUBMENU_X, oy + iy);
        u.x.waitChange(ox + SUBMENU_X - 20, oy + iy - 6, 100, 12, unlit, 5);
        u.x.click(ox + SUBMENU_X, oy + iy, 1, 300);
        if (yeWaitFor(done, 15))
            return true;
    }
    return false;
}

// Clicks at a window-relative place until done holds (a click can fall between two frames).
bool clickUntil(User &u, int wx, int wy, const std::function<bool()> &done, int seconds = STEP_S)
{
    return yeWaitFor(
        [&] {
            if (done())
                return true;
            u.click(wx, wy);
            return yeWaitFor(done, 5);
        },
        seconds);
}

// Chooses the first name in the login dialog's list of stored logins.
bool chooseFirstLogin(User &u)
{
    const Rect list = {LOGIN_NAME_X - 90, LOGIN_NAME_Y + 10, 190, 14};
    const Rect name = {LOGIN_NAME_X - 89, LOGIN_NAME_Y - 6, 170, 12};
    const std::vector<uint32_t> closed = grab(u, list);
    // Made again when a click fell between two frames.
    for (int attempt = 0; attempt < 3; attempt++) {
        if (grab(u, list) == closed) {
            u.click(LOGIN_ARROW_X, LOGIN_NAME_Y);
            if (!yeWaitFor([&] { return grab(u, list) != closed; }, 10))
                continue;
        }
        yeKeepScreenshot(u.x, u.name + "-login-list");
        u.click(LOGIN_NAME_X, LOGIN_NAME_Y + 16);
        if (yeWaitFor([&] { return grab(u, list) == closed && darkColumns(u, name) > 5; }, 10))
            return true;
    }
    return false;
}

// The password a registration "mailed": the App Server writes it to a file of its own.
std::string mailedPassword(yeServers &servers, const std::string &login)
{
    std::ifstream f(servers.set.app->mailFile(login));
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("password ", 0) == 0)
            return line.substr(9);
    return "";
}

// Ann has no stored login: the client logs her in as a guest. She registers "ann" through "Create
// New Membership", logs in with the mailed password and "Save", logs out through "Log Out of Yaro",
// and logs in again by choosing her login in the dialog, which fills in the saved password. After a
// restart the dialog opens filled in and its "Login" works.
TEST(Accounts, RegisterLogInLogOutAndInWithTheSavedPassword)
{
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    User a(servers, "ann", "");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.start()) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return servers.set.app->guests() == 1; }, START_S)) << a.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return a.world.pref("Last") == "0"; }, STEP_S));

    // Registration: login, e-mail twice, personality; "Save".
    ASSERT_TRUE(loginOption(a, CREATE_MEMBERSHIP, [&] { return shows(a, REGISTER_TITLE); })) << a.c.log();
    // The first field has the keyboard (its caret shows); Tab leads from field to field.
    ASSERT_TRUE(yeWaitFor([&] { return darkColumns(a, REGISTER_LOGIN) == 1; }, 10));
    for (const char *text : {"ann", "ann@example.org", "ann@example.org", "Ann"}) {
        a.x.type(text);
        a.x.key("Tab");
    }
    yeKeepScreenshot(a.x, "a-registration");
    a.click(REGISTER_SAVE_X, REGISTER_SAVE_Y);
    ASSERT_TRUE(yeWaitFor([&] { return shows(a, ALERT_TITLE); }, STEP_S)) << a.c.log();
    yeKeepScreenshot(a.x, "a-registered");
    // One registration request, as typed.
    std::vector<ypFrame> sent = servers.set.app->framesOf(76);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ypRec(76, sent[0].record).s(0), "ann");
    EXPECT_EQ(ypRec(76, sent[0].record).s(8), "Ann");
    uint32_t member = 0;
    std::string email, personality;
    ASSERT_TRUE(servers.set.app->member("ann", &member, &email, &personality));
    EXPECT_EQ(email, "ann@example.org");
    EXPECT_EQ(personality, "Ann");
    // Stored as a login registered here, without a password; the guest login goes on.
    EXPECT_TRUE(yeWaitFor([&] { return a.world.pref("Login1") == "ann"; }, STEP_S));
    EXPECT_EQ(servers.set.app->guests(), 1);
    std::string password = mailedPassword(servers, "ann");
    ASSERT_FALSE(password.empty());
    a.x.key("Return");
    ASSERT_TRUE(yeWaitFor([&] { return !shows(a, ALERT_TITLE); }, STEP_S));

    // "Log Into Yaro": the registered login is listed, without a saved password; Ann types the
    // mailed one and checks "Save".
    ASSERT_TRUE(loginOption(a, LOG_INTO, [&] { return shows(a, LOGIN_TITLE); })) << a.c.log();
    ASSERT_TRUE(chooseFirstLogin(a));
    EXPECT_FALSE(passwordShown(a));
    EXPECT_FALSE(saveChecked(a));
    ASSERT_TRUE(typePassword(a, password));
    ASSERT_TRUE(clickUntil(a, LOGIN_SAVE.x + 4, LOGIN_SAVE.y + 4, [&] { return saveChecked(a); }));
    yeKeepScreenshot(a.x, "a-typed-password");
    ASSERT_TRUE(clickUntil(a, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, [&] { return servers.set.app->isLoggedInAs("ann"); }))
        << a.c.log();
    EXPECT_EQ(servers.set.app->guests(), 0);
    // The bar shows her personality once the login is finished (and stored).
    EXPECT_TRUE(yeWaitFor([&] { return memberShown(a); }, STEP_S));
    yeKeepScreenshot(a.x, "a-member");
    EXPECT_EQ(a.world.pref("Last"), "1");
    // Saved, and not in the clear.
    std::string stored = a.world.pref("MemPassword1");
    EXPECT_NE(stored, "<none>");
    EXPECT_EQ(stored.find(password), std::string::npos);

    // "Log Out of Yaro": the member's session ends and a guest login follows.
    ASSERT_TRUE(loginOption(a, LOG_OUT, [&] { return !servers.set.app->isLoggedInAs("ann"); })) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return servers.set.app->guests() == 1; }, STEP_S)) << a.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return !memberShown(a); }, STEP_S));

    // In again: choosing the login fills in the saved password and checks "Save".
    ASSERT_TRUE(loginOption(a, LOG_INTO, [&] { return shows(a, LOGIN_TITLE); })) << a.c.log();
    ASSERT_TRUE(chooseFirstLogin(a));
    ASSERT_TRUE(yeWaitFor([&] { return passwordShown(a) && saveChecked(a); }, 10));
    yeKeepScreenshot(a.x, "a-saved-password");
    ASSERT_TRUE(clickUntil(a, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, [&] { return servers.set.app->isLoggedInAs("ann"); }))
        << a.c.log();

    // Closing the client logs the member out; started again, it opens the dialog filled in with
    // the saved password, and its "Login" logs her in.
    a.x.close(a.top);
    ASSERT_TRUE(a.c.waitExit(STEP_S));
    EXPECT_FALSE(servers.set.app->isLoggedInAs("ann"));
    ASSERT_TRUE(a.start()) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return shows(a, LOGIN_TITLE); }, START_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return passwordShown(a) && saveChecked(a); }, 10));
    yeKeepScreenshot(a.x, "a-dialog-filled-in");
    ASSERT_TRUE(clickUntil(a, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, [&] { return servers.set.app->isLoggedInAs("ann"); }))
        << a.c.log();
    EXPECT_EQ(servers.set.app->guests(), 0);
    EXPECT_TRUE(yeWaitFor([&] { return memberShown(a); }, STEP_S));
    yeKeepScreenshot(a.x, "a-last-step");

}

// Bob's login is stored, so his login dialog opens at the start; he chooses "Guest Login". The App
// Server runs a guest session under a new anonymous account, which the client keeps for the next
// guest login; the stored login is no longer the last one.
TEST(Accounts, GuestLoginFromTheDialog)
{
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    User b(servers, "bob", "bobpw");
    ASSERT_TRUE(b.x.ok());
    ASSERT_TRUE(b.start()) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return shows(b, LOGIN_TITLE); }, START_S)) << b.c.log();
    EXPECT_EQ(servers.set.app->guests(), 0);
    ASSERT_TRUE(clickUntil(b, GUEST_BUTTON_X, YE_LOGIN_BUTTON_Y, [&] { return servers.set.app->guests() == 1; }))
        << b.c.log();
    EXPECT_FALSE(servers.set.app->isLoggedInAs("bob"));
    ASSERT_TRUE(yeWaitFor([&] { return b.world.pref("AnonAcctno") != "<none>" && b.world.pref("AnonAcctno") != "0"; },
                          STEP_S));
    uint32_t account = (uint32_t)std::stoul(b.world.pref("AnonAcctno"));
    EXPECT_GE(account, 0x80000000u);
    EXPECT_EQ(servers.set.app->guests(account), 1);
    EXPECT_EQ(b.world.pref("Last"), "0");
    // The dialog is gone and the bar shows no personality.
    ASSERT_TRUE(yeWaitFor([&] { return !shows(b, LOGIN_TITLE); }, STEP_S));
    EXPECT_FALSE(memberShown(b));
    yeKeepScreenshot(b.x, "b-last-step");
}

} // namespace
