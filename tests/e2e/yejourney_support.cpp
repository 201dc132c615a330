/*
 * Drives real clients through their windows and judges the outcome from screen pixels, the
 * client's log or the servers' own state. A user's start() finds the main window and stores it in
 * top, which clicks, grabs and the login then rely on; preferences and the saved login are written
 * before that. Input can get lost on a loaded machine, so several helpers repeat it inside a
 * bounded wait and look for the effect before acting again. The friends window is handled through
 * a handle of its own, and places in either window are worked out from its current geometry just
 * before use.
 */
#include "tests/e2e/yejourney.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// The ids and names here must agree with those yeLogInAnnAndBob and yeWalk::start pass to the
// login: 1001 and 2001 for Ann, 1002 and 2011 for Bob. The text ends in a newline so that further
// seed lines can be appended.
const char *const YE_ANN_AND_BOB = "member ann annpw annsec 1001 0 ann@example.org\n"
                                   "personality ann 2001 1 3 Ann\n"
                                   "member bob bobpw bobsec 1002 0 bob@example.org\n"
                                   "personality bob 2011 1 4 Bob\n"
                                   "room 1 0 Lobby Welcome to the lobby\n";

std::string yeAnnAndBobFriends(void)
{
    return std::string(YE_ANN_AND_BOB) + "friend Ann Bob\n";
}

yeUser::yeUser(const yeServers &servers, const std::string &login, const std::string &password) : name(login)
{
    servers.serve(world);
    if (!password.empty())
        world.saveLogin(login, password);
    world.setPref("friends_visible", "1");
    // The chat window on the screen, below the friends window.
    world.setPref("chat_top", "400");
    // With the top and bottom around it this asks for a window 400 wide and 300 high, which fits
    // on the 1024 x 768 screen.
    world.setPref("chat_left", "600");
    world.setPref("chat_right", "1000");
    world.setPref("chat_bottom", "700");
}

// HasFailure looks at the whole running test, so with two users both keep their evidence, told
// apart by the login name in the file names.
yeUser::~yeUser()
{
    // Before the members go: the client still draws.
    if (::testing::Test::HasFailure()) {
        yeKeepScreenshot(x, name + "-at-failure");
        yeKeepLog(world, name);
    }
}

// The outputs are meaningful only when this returns true. A user whose client has not started has
// top 0 and gets false.
bool yeUser::origin(int *sx, int *sy)
{
    int pw, ph;
    return top && x.geometry(top, sx, sy, &pw, &ph);
}

// Does nothing when the window is gone and does not report it: the caller notices by the effect
// that fails to come.
void yeUser::click(int wx, int wy, int button)
{
    int px, py;
    if (!origin(&px, &py))
        return;
    x.focus(top);
    // Held over a few frames: a loaded machine draws slowly.
    x.click(px + wx, py + wy, button, 300);
}

std::vector<uint32_t> yeUser::region(int left, int top, int width, int height)
{
    int ox, oy;
    if (!origin(&ox, &oy))
        return {};
    return x.grab(ox + left, oy + top, width, height);
}

// The pixels are taken before act runs, so a change that shows at once is still seen. act is done
// once here; untilChanged is the variant that repeats it.
bool yeUser::changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds)
{
    const std::vector<uint32_t> before = region(left, top, width, height);
    act();
    return yeWaitFor([&] { return region(left, top, width, height) != before; }, seconds);
}

bool yeUser::untilChanged(const std::function<void()> &act, const yeRect &r, int seconds)
{
    // Taken once, not per attempt: a late effect of an earlier input still differs from this
    // picture and ends the wait.
    const std::vector<uint32_t> before = region(r.x, r.y, r.w, r.h);
    if (before.empty())
        return false;
    auto changed = [&] {
        std::vector<uint32_t> now = region(r.x, r.y, r.w, r.h);
        // A window that has gone yields no pixels, which must not pass for a change.
        return !now.empty() && now != before;
    };
    bool first = true;
    return yeWaitFor(
        [&] {
            // Looked at before acting, for an effect that came after the previous round's 10
            // seconds ran out.
            if (changed())
                return true;
            if (!first)
                fprintf(stderr, "yeUser::untilChanged: %d,%d %dx%d did not change; the input is made again\n", r.x,
                        r.y, r.w, r.h);
            first = false;
            act();
            return yeWaitFor(changed, 10);
        },
        seconds);
}

bool yeUser::clickUntilChanged(int wx, int wy, const yeRect &r, int seconds)
{
    return untilChanged([&] { click(wx, wy); }, r, seconds);
}

bool yeUser::openConsole(int seconds)
{
    // Shown once the client's log says so: a change of the view's corner alone could be the HUD's
    // area name, while keys that a window taking the focus swallowed left the console closed.
    const std::string said = "ycTerrainShowConsole: ";
    // The last such line counts, since an earlier one may tell of a state since left. If the log
    // ends right after the prefix, the comparison is with an empty piece and gives false.
    auto shown = [&] {
        size_t at = c.log().rfind(said);
        return at != std::string::npos && c.log().compare(at + said.size(), 1, "1") == 0;
    };
    bool first = true;
    return yeWaitFor(
        [&] {
            if (shown())
                return true;
            if (!first)
                fprintf(stderr, "yeUser::openConsole: the console did not show; the keys are pressed again\n");
            first = false;
            x.focus(top);
            x.chord("Control_L", "F7");
            // The focus is set again because another window may have taken it since the first
            // chord.
            x.focus(top);
            x.chord("Alt_L", "grave");
            return yeWaitFor(shown, 10);
        },
        seconds);
}

bool yeUser::start()
{
    top = yeStartMain(c, x, YE_START_S);
    return top != 0;
}

// Two waits in a row, each bounded by YE_START_S: first for the dialog's log line, then for the
// login. Success is read from the App Server, not from the screen.
bool yeLogInFromDialog(yeServers &servers, yeClient &c, yeDisplay &x, yeWindow_t top, int buttonX, int buttonY,
                       const std::string &personality, uint32_t member, uint32_t personalityId)
{
    // Not before the dialog shows: the click would open the sign behind it.
    if (!c.waitLog("ycLoginDialogShow: shown", YE_START_S))
        return false;
    // The button's face on the screen: a loaded machine may draw the dialog a while after it logged
    // it, and draw the closed dialog away late; a click then would land on the sign behind it.
    int px, py, pw, ph;
    // Samples 120 x 24 pixels centred on the button, 2880 in all, of which more than 864 must have
    // the face colour. It also refreshes px and py, which the click below uses, so it has to run
    // before that click.
    auto dialogShown = [&] {
        return x.geometry(top, &px, &py, &pw, &ph) &&
               yeFractionOf(x.grab(px + buttonX - 60, py + buttonY - 12, 120, 24), 0xD4D0C8, 6) > 0.3;
    };
    auto loggedIn = [&] { return servers.set.app->isLoggedIn(personality, member, personalityId); };
    return yeWaitFor(
        [&] {
            if (loggedIn())
                return true;
            // No click in this round; the wait looks again.
            if (!dialogShown())
                return false;
            x.focus(top);
            // Held over a few frames: a loaded machine draws slowly.
            x.click(px + buttonX, py + buttonY, 1, 300);
            return yeWaitFor(loggedIn, 10);
        },
        YE_START_S);
}

bool yeUser::startAndLogIn(yeServers &servers, const std::string &personality, uint32_t member, uint32_t personalityId)
{
    // start() must come first: it sets top, which is read for the second call only after start()
    // has succeeded.
    return start() &&
           yeLogInFromDialog(servers, c, x, top, YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y, personality, member, personalityId);
}

bool yeChatShown(yeUser &u)
{
    yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
    return w && u.x.viewable(w);
}

bool yeSayInChat(yeUser &u, const std::string &line)
{
    // Return goes only once the input line shows what was typed: on a loaded machine the click can
    // land while the window is still taking its place, and the keys then go to the transcript,
    // which takes no text. The line is clicked again and typed over what it holds.
    const int TEXT_INK = 30;   // more dark pixels than the caret's, fewer than the shortest command's
    for (int attempt = 0; attempt < 3; attempt++) {
        // Looked up anew for each attempt, as the window may have moved or been hidden since the
        // last one.
        yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
        int x, y, width, height;
        if (!w || !u.x.viewable(w) || !u.x.geometry(w, &x, &y, &width, &height))
            return false;
        // For a window 400 x 300 at 600, 400 the field is 275 x 22 at 602, 675, and the click
        // below lands at 640, 686.
        const yeRect field{x + 2, y + height - 25, width - 125, 22};
        u.x.focus(w);
        u.x.click(field.x + 38, field.y + 11, 1, 300);
        u.x.chord("Control_L", "a");
        u.x.key("BackSpace");
        // If the old text does not go, its ink would pass for the new line's. The attempt then
        // ends without Return, and the next one clears the field again.
        bool cleared = yeWaitFor([&] { return yeInk(u.x.grab(field.x, field.y, field.w, field.h)) < TEXT_INK; }, 5);
        u.x.type(line);
        // The keys that follow the first one shown reach the line too, Return after them.
        if (cleared && yeWaitFor([&] { return yeInk(u.x.grab(field.x, field.y, field.w, field.h)) >= TEXT_INK; }, 10)) {
            // True means that Return was pressed, not that the chat server has handled the line.
            u.x.key("Return");
            return true;
        }
        fprintf(stderr, "yeSayInChat: the chat line did not show \"%s\"; typing it again\n", line.c_str());
    }
    return false;
}

::testing::AssertionResult yeLeaveAreaRoom(yeUser &u, ypChatServer &chat, const std::string &personality)
{
    if (!u.c.waitLog(" chatroom ", YE_STEP_S))
        return ::testing::AssertionFailure() << "no area room entered\n" << u.c.log();
    if (!yeWaitFor([&] { return yeChatShown(u); }, YE_STEP_S))
        return ::testing::AssertionFailure() << "no chat window";
    bool left = yeWaitFor(
        [&] {
            if (chat.roomOf(personality).empty())
                return true;
            // The result is not needed: the server's view of the room decides, and a line that was
            // not sent is tried again in the next round.
            yeSayInChat(u, "/part");
            return yeWaitFor([&] { return chat.roomOf(personality).empty(); }, 10);
        },
        YE_STEP_S);
    if (!left)
        return ::testing::AssertionFailure() << personality << " is still in " << chat.roomOf(personality);
    return ::testing::AssertionSuccess();
}

bool yeViewTurnsWhile(yeUser &u, const yeRect &view, const std::function<bool()> &cond)
{
    std::vector<uint32_t> before = u.region(view.x, view.y, view.w, view.h);
    if (before.empty())
        return false;
    bool turned = false;
    yeWaitFor(
        [&] {
            // Ends the wait early with turned still false: once cond has gone, a turn would prove
            // nothing.
            if (!cond())
                return true;
            u.x.focus(u.top);
            u.x.keyHold("Left", 400);
            // cond is asked after the pixels are compared, so it is known to hold still when the
            // turn was seen.
            turned = u.region(view.x, view.y, view.w, view.h) != before && cond();
            return turned;
        },
        YE_STEP_S);
    return turned;
}

// This body runs before the members are destroyed, so the client is asked to close while its X
// server, window manager and servers still exist. Nothing is done when start() stopped before a
// main window was found, or when the client has already ended.
yeWalk::~yeWalk()
{
    if (u && u->top && u->c.running()) {
        u->x.close(u->top);
        EXPECT_TRUE(u->c.waitExit(60));
    }
}

// A failed ASSERT leaves only this function, not the test that called it, so the caller has to
// check for a fatal failure before using u, ox or oy.
void yeWalk::start(const std::function<void(yeUser &)> &prepare)
{
    ASSERT_TRUE(servers.ok());
    u = std::make_unique<yeUser>(servers, "ann", "annpw");
    if (managed) {
        // Started before the client, so that the main window is under the window manager from the
        // start.
        wm = std::make_unique<yeWindowManager>(u->x);
        ASSERT_TRUE(wm->ok());
    }
    // Bare, in the screen's bottom-right corner, off the screen in part; a window manager keeps
    // windows on the screen: there the screen's top-right corner, over the bar's right end and
    // clear of the 3D view's corners.
    u->world.setPref("chat_top", managed ? "0" : "700");
    // Bare, 990 to 1390 across and 700 to 950 down leaves 34 x 68 pixels on a 1024 x 768 screen.
    // Managed, the window is 200 x 200 and fits whole.
    u->world.setPref("chat_left", managed ? "824" : "990");
    u->world.setPref("chat_right", managed ? "1024" : "1390");
    u->world.setPref("chat_bottom", managed ? "200" : "950");
    // Runs after the preferences above and before the client starts.
    if (prepare)
        prepare(*u);
    ASSERT_TRUE(u->x.ok());
    ASSERT_TRUE(u->startAndLogIn(servers, "Ann", 1001, 2001)) << u->c.log();
    ASSERT_TRUE(u->origin(&ox, &oy));
    ASSERT_TRUE(u->c.waitSites(YE_STEP_S)) << u->c.log();
    u->x.moveTo(0, 0);
}

std::string yeWalkCaseName(const ::testing::TestParamInfo<bool> &managed)
{
    return managed.param ? "UnderOpenbox" : "Bare";
}

// For a window 200 x 300 at 10, 20, the offsets 40, -40 give 50, 280. Zero counts from the left or
// top.
bool yeFriendsList::friendsAt(int dx, int dy, int *sx, int *sy)
{
    int fx, fy, fw, fh;
    if (!friends || !m_x.geometry(friends, &fx, &fy, &fw, &fh))
        return false;
    *sx = fx + (dx < 0 ? fw + dx : dx), *sy = fy + (dy < 0 ? fh + dy : dy);
    return true;
}

bool yeFriendsList::friendOnLine()
{
    int sx, sy;
    if (!friendsAt(20, 26, &sx, &sy))
        return false;
    size_t blue = 0;
    // The blue of a friend on line, 0 0 200, passes. A grey cannot: its equal channels would have
    // to be above 150 and below 100 at once. More than 10 such pixels are asked for, so a few
    // strays do not count.
    for (uint32_t p : m_x.grab(sx, sy, 100, m_listed))
        if ((p & 0xFF) > 150 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100)
            blue++;
    return blue > 10;
}

// The window found is kept for later calls. Finding it and waiting for the friend have the bound
// separately, so the call can take about twice the given seconds.
bool yeFriendsList::friendsReady(int seconds)
{
    if (!friends)
        friends = m_x.waitWindow("Friends", m_c.pid(), seconds);
    return friends && yeWaitFor([&] { return m_x.viewable(friends) && friendOnLine(); }, seconds);
}

// yeUser is the first base, so x and c already exist when yeFriendsList binds its references to
// them.
yeMember::yeMember(const yeServers &servers, const std::string &login, const std::string &password)
    : yeUser(servers, login, password), yeFriendsList(x, c)
{
    world.setPref("StartHomeLocation", "FALSE");
}

bool yeMember::acceptDialog(const std::string &caption)
{
    return yeAcceptFriendsDialog(x, c, caption, YE_STEP_S);
}

// least must be 1 or more, as there is no median or mean of no matches.
bool yeMember::centreOf(const std::function<bool(int r, int g, int b)> &match, long least, int *sx, int *sy)
{
    int ox, oy;
    if (!origin(&ox, &oy))
        return false;
    // The band starts below the interface bar and ends at 605, inside the 614 pixel high window.
    const int left = 0, top = 75, width = 819, height = 530, reach = 60;
    std::vector<uint32_t> px = x.grab(ox + left, oy + top, width, height);
    // A grab of another size would be indexed wrongly below.
    if (px.size() != (size_t)width * height)
        return false;
    std::vector<int> xs, ys;
    for (int y = 0; y < height; y++)
        for (int i = 0; i < width; i++) {
            uint32_t p = px[(size_t)y * width + i];
            if (match((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
                xs.push_back(i), ys.push_back(y);
        }
    if ((long)xs.size() < least)
        return false;
    // Copies, because nth_element reorders its input, while xs[k] and ys[k] must stay the two
    // halves of one pixel.
    std::vector<int> sortedX = xs, sortedY = ys;
    std::nth_element(sortedX.begin(), sortedX.begin() + sortedX.size() / 2, sortedX.end());
    std::nth_element(sortedY.begin(), sortedY.begin() + sortedY.size() / 2, sortedY.end());
    // For x values 100, 102, 104 and 700 the median taken is 104; 700 lies more than 60 away and
    // is dropped, and the mean of the rest is 102.
    int mx = sortedX[sortedX.size() / 2], my = sortedY[sortedY.size() / 2];
    long n = 0, sumX = 0, sumY = 0;
    for (size_t k = 0; k < xs.size(); k++)
        if (std::abs(xs[k] - mx) <= reach && std::abs(ys[k] - my) <= reach)
            n++, sumX += xs[k], sumY += ys[k];
    // Counted again, since scattered matches can reach least together without forming a figure
    // near the median.
    if (n < least)
        return false;
    *sx = ox + left + (int)(sumX / n), *sy = oy + top + (int)(sumY / n);
    return true;
}

bool yeMember::labelOf(int *sx, int *sy)
{
    return centreOf([](int r, int g, int b) { return r == 200 && g == 200 && b == 255; }, 40, sx, sy);
}

::testing::AssertionResult yeLogInAnnAndBob(yeServers &servers, yeMember &ann, yeMember &bob, bool friends)
{
    if (!ann.x.ok() || !bob.x.ok())
        return ::testing::AssertionFailure() << "no X server for Ann or Bob";
    if (!ann.startAndLogIn(servers, "Ann", 1001, 2001))
        return ::testing::AssertionFailure() << "Ann was not logged in\n" << ann.c.log();
    if (!bob.startAndLogIn(servers, "Bob", 1002, 2011))
        return ::testing::AssertionFailure() << "Bob was not logged in\n" << bob.c.log();
    // Asked only after both logins, because Ann's list cannot show Bob on line before he is.
    if (friends && !ann.friendsReady(YE_STEP_S))
        return ::testing::AssertionFailure() << "Ann's friends window does not list Bob on line\n" << ann.c.log();
    if (friends && !bob.friendsReady(YE_STEP_S))
        return ::testing::AssertionFailure() << "Bob's friends window does not list Ann on line\n" << bob.c.log();
    return ::testing::AssertionSuccess();
}

// Success is judged on the friend's display, which gets 10 seconds per press to show the dialog.
bool yeFriendsList::offerLeadUntilShown(yeDisplay &friendDisplay, pid_t friendPid, int seconds)
{
    return yeWaitFor(
        [&] {
            pressOnFirstFriend(44);
            return friendDisplay.waitWindow("Lead Offer", friendPid, 10) != 0;
        },
        seconds);
}

void yeFriendsList::pressOnFirstFriend(int buttonX, bool clearFirst)
{
    int sx, sy;
    if (clearFirst) {
        // 40 pixels above the bottom is clear of the button row and, in a short list, below its
        // entries.
        if (!friendsAt(40, -40, &sx, &sy))
            return;
        m_x.focus(friends);
        m_x.click(sx, sy, 1, 300);
    }
    // The list starts 25 pixels down and its rows are 18 high, so 9 more is the middle of the
    // first row.
    if (!friendsAt(40, 25 + 9, &sx, &sy))
        return;
    m_x.focus(friends);
    m_x.click(sx, sy, 1, 300);
    pressFriendsButton(buttonX);
}

void yeFriendsList::pressFriendsButton(int buttonX)
{
    int sx, sy;
    // Aims 8 pixels inside the button: for buttonX 44 that is 52 from the left and 12 above the
    // bottom.
    if (!friendsAt(buttonX + 8, -20 + 8, &sx, &sy))
        return;
    m_x.focus(friends);
    m_x.click(sx, sy, 1, 300);
}

std::vector<yeRest> yeRests(const std::string &log)
{
    static const char REST[] = "ycTerrainUpdate: at rest ";
    std::vector<yeRest> out;
    for (size_t at = log.find(REST); at != std::string::npos; at = log.find(REST, at + 1)) {
        yeRest r;
        // sscanf measures the whole string it reads from: over the rest of a long log, for each line,
        // every 20 ms of a wait. The line alone.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        // A line that does not yield all six numbers, such as one still being written, is left
        // out.
        if (std::sscanf(line.c_str() + std::strlen(REST), "x %lf y %lf z %lf heading %lf pitch %lf ground %lf",
                        &r.x, &r.y, &r.z, &r.heading, &r.pitch, &r.ground) == 6)
            out.push_back(r);
    }
    return out;
}
