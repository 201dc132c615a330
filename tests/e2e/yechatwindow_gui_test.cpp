// The chat window as a member at a 1280 x 1024 screen meets it: logged in, the client enters the
// common room of its area and shows the chat window at its default place, 250 pixels above the
// screen's bottom. The whole window lies on the screen, the window manager's title bar and borders
// included, and it is moved no further than that takes. On a bare X server, under openbox, and
// under a manager that reports a window's frame only once the window is on the screen (the test
// stands in for it: it announces itself on the screen and sets the chat window's
// _NET_FRAME_EXTENTS once the window is shown, as such a manager does).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

const int SCREEN_W = 1280, SCREEN_H = 1024;

// The chat window's default place: x 100, y the screen's height less 250, 375 x 250.
const int CHAT_X = 100, CHAT_Y = SCREEN_H - 250, CHAT_W = 375, CHAT_H = 250;

// The login dialog's "Login" button in the main window (1024 x 819 on this screen).
const int LOGIN_X = 591, LOGIN_Y = 355;

enum Manager { BARE, OPENBOX, LATE_FRAME };

// The frame the stand-in manager reports (left, right, top, bottom), as openbox's is.
const long LATE_EXTENTS[4] = {1, 1, 20, 5};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::ostream &operator<<(std::ostream &o, const Rect &r)
{
    return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// A member's desktop: the program folder, an X server at 1280 x 1024, a window manager when asked
// for (it stops before the server) and the client (it stops first).
struct Desk {
    yeWorld world;
    yeDisplay x{SCREEN_W, SCREEN_H};
    std::unique_ptr<yeWindowManager> wm;
    bool late = false;   // the test stands in for a manager that reports frames late
    yeClient c{world, x};
    yeWindow_t top = 0;

    ~Desk()
    {
        if (::testing::Test::HasFailure()) {
            yeKeepScreenshot(x, "at-failure");
            yeKeepLog(world, "ann");
        }
    }

    // The window's rectangle on the screen: its frame under the window manager, else its own.
    bool frame(yeWindow_t w, Rect *r)
    {
        if (wm)
            return wm->frame(w, &r->x, &r->y, &r->w, &r->h);
        if (!x.geometry(w, &r->x, &r->y, &r->w, &r->h))
            return false;
        if (late) {
            r->x -= (int)LATE_EXTENTS[0];
            r->y -= (int)LATE_EXTENTS[2];
            r->w += (int)(LATE_EXTENTS[0] + LATE_EXTENTS[1]);
            r->h += (int)(LATE_EXTENTS[2] + LATE_EXTENTS[3]);
        }
        return true;
    }

    // Announces a manager that reports frames (_NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED on the root
    // window), before the client starts.
    void standIn()
    {
        late = true;
        const Window root = DefaultRootWindow(x.dpy);
        Window check = XCreateSimpleWindow(x.dpy, root, -10, -10, 1, 1, 0, 0, 0);
        for (Window w : {root, check})
            XChangeProperty(x.dpy, w, XInternAtom(x.dpy, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                            PropModeReplace, (unsigned char *)&check, 1);
        Atom supported[] = {XInternAtom(x.dpy, "_NET_SUPPORTING_WM_CHECK", False),
                            XInternAtom(x.dpy, "_NET_FRAME_EXTENTS", False)};
        XChangeProperty(x.dpy, root, XInternAtom(x.dpy, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        (unsigned char *)supported, 2);
        XSync(x.dpy, False);
    }

    // As the stand-in manager: the frame of a window that is on the screen.
    void reportFrame(yeWindow_t w)
    {
        long extents[4] = {LATE_EXTENTS[0], LATE_EXTENTS[1], LATE_EXTENTS[2], LATE_EXTENTS[3]};
        XChangeProperty(x.dpy, (Window)w, XInternAtom(x.dpy, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                        PropModeReplace, (unsigned char *)extents, 4);
        XSync(x.dpy, False);
    }

    // Starts the client and clicks the login dialog's "Login" until the App Server holds the login.
    bool startAndLogIn(yeServers &servers)
    {
        top = yeStartMain(c, x, YE_START_S);
        return top && yeLogInFromDialog(servers, c, x, top, LOGIN_X, LOGIN_Y, "Ann", 1001, 2001);
    }
};

class ChatWindowPlace : public ::testing::TestWithParam<Manager>
{
};

INSTANTIATE_TEST_SUITE_P(ChatWindow, ChatWindowPlace, ::testing::Values(BARE, OPENBOX, LATE_FRAME),
                         [](const ::testing::TestParamInfo<Manager> &p) {
                             return p.param == OPENBOX ? "UnderOpenbox" : p.param == LATE_FRAME ? "FrameReportedLate" : "Bare";
                         });

TEST_P(ChatWindowPlace, OpensWhollyOnTheScreenAtItsDefaultPlace)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    Desk d;
    ASSERT_TRUE(d.x.ok());
    const Manager kind = GetParam();
    if (kind == OPENBOX) {
        d.wm = std::make_unique<yeWindowManager>(d.x);
        ASSERT_TRUE(d.wm->ok());
    }
    if (kind == LATE_FRAME)
        d.standIn();
    servers.serve(d.world);
    d.world.saveLogin("ann", "annpw");
    // No stored place (a top of -1 stands for none): the window takes its default one.
    d.world.setPref("chat_top", "-1");
    d.world.setPref("friends_visible", "0");
    ASSERT_TRUE(d.startAndLogIn(servers)) << d.c.log();

    // Logged in, the client enters the common room of its area and shows the chat window.
    ASSERT_TRUE(d.c.waitLog(" chatroom ", YE_STEP_S)) << d.c.log();
    yeWindow_t chat = 0;
    ASSERT_TRUE(yeWaitFor([&] { return (chat = d.x.findWindow("Chat", d.c.pid())) && d.x.viewable(chat); },
                          YE_STEP_S));
    Rect inside;
    ASSERT_TRUE(yeWaitFor(
        [&] { return d.x.geometry(chat, &inside.x, &inside.y, &inside.w, &inside.h) && inside.w == CHAT_W; },
        YE_STEP_S))
        << inside;
    EXPECT_EQ(inside.h, CHAT_H);
    if (kind == LATE_FRAME)
        d.reportFrame(chat);

    // Its frame comes to lie wholly on the screen.
    Rect frame;
    const bool onScreen = yeWaitFor(
        [&] {
            return d.frame(chat, &frame) && frame.x >= 0 && frame.y >= 0 && frame.x + frame.w <= SCREEN_W &&
                   frame.y + frame.h <= SCREEN_H;
        },
        YE_STEP_S);
    yeKeepScreenshot(d.x, "chat-window");
    ASSERT_TRUE(onScreen) << "frame " << frame << " on a " << SCREEN_W << "x" << SCREEN_H << " screen";
    // Moved no further than that takes: up, where it was put across. With no frame, the window's
    // own place is its default place; a manager that takes the move (openbox) puts the frame's
    // bottom on the screen's bottom edge; where the window moves itself (the stand-in takes no
    // requests), it moves up by no more than its frame adds.
    ASSERT_TRUE(d.x.geometry(chat, &inside.x, &inside.y, &inside.w, &inside.h));
    switch (kind) {
    case BARE:
        EXPECT_EQ(frame.x, CHAT_X) << frame;
        EXPECT_EQ(frame.y, CHAT_Y) << frame;
        break;
    case OPENBOX:
        EXPECT_EQ(frame.x, CHAT_X) << frame;
        EXPECT_EQ(frame.y + frame.h, SCREEN_H) << frame;
        EXPECT_GT(frame.h, inside.h) << "the manager frames it: " << frame;
        break;
    case LATE_FRAME:
        EXPECT_EQ(inside.x, CHAT_X) << inside;
        EXPECT_LT(inside.y, CHAT_Y) << inside;
        EXPECT_GE(inside.y, CHAT_Y - (frame.h - CHAT_H)) << inside;
        break;
    }
}

}   // namespace
