// The chat journey through the running client: two members, each with the chat window open, leave
// the common room of their area and join one room by name from the chat window's input line; each
// member list shows both; a line Bob types reaches Ann's window; when Bob leaves, Ann's list loses
// him. Input goes through XTEST, every wait is bounded, and the last step's screen of each user is
// kept in e2e-artefacts/<test>/.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

const char *const FIXTURE = YE_ANN_AND_BOB;

typedef yeUser User;

// The chat window's background, RGB(226, 227, 227), under the output pane and the member list.
const uint32_t BACKGROUND = 0xE2E3E3;

// Pixels that are not the background: text, icons, the selection strip.
size_t inked(const std::vector<uint32_t> &pixels)
{
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        auto off = [&](int shift) { return std::abs((int)((p >> shift) & 0xFF) - (int)((BACKGROUND >> shift) & 0xFF)); };
        return off(16) > 40 || off(8) > 40 || off(0) > 40;
    });
}

// A user's chat window, laid out as the client lays it out: the output pane at (2, 22), the input
// line 25 pixels above the bottom, the member list 122 pixels from the right edge in rows of 18
// with the name 20 pixels in.
struct ChatWindow {
    User &u;
    yeWindow_t w = 0;
    explicit ChatWindow(User &user) : u(user) {}

    bool geometry(int *x, int *y, int *width, int *height) { return w && u.x.geometry(w, x, y, width, height); }
    bool shown()
    {
        w = u.x.findWindow("Chat", u.c.pid());
        return w && u.x.viewable(w);
    }

    // Shown, and still shown half a second on: a toggle's hiding may follow its window's mapping.
    bool steadilyShown()
    {
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(500)) {
            if (!shown())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The chat window: shown by the client when it joined a room, or else by the friends window's
    // Chat button (16 x 16, at x 25 on its bottom row), which toggles it.
    bool open()
    {
        yeWindow_t friends = u.x.waitWindow("Friends", u.c.pid(), STEP_S);
        if (!friends)
            return false;
        if (yeWaitFor([&] { return steadilyShown(); }, 5))
            return true;
        return yeWaitFor(
            [&] {
                if (steadilyShown())
                    return true;
                int fx, fy, fw, fh;
                if (!u.x.geometry(friends, &fx, &fy, &fw, &fh))
                    return false;
                u.x.focus(friends);
                u.x.click(fx + 25 + 8, fy + fh - 20 + 8, 1, 300);
                return yeWaitFor([&] { return steadilyShown(); }, 5);
            },
            STEP_S);
    }

    // The line typed into the input line and sent once the line shows it.
    bool say(const std::string &line) { return yeSayInChat(u, line); }

    // The name part of a member list row, and the output pane, as on the screen.
    std::vector<uint32_t> listRow(int row)
    {
        int x, y, width, height;
        if (!geometry(&x, &y, &width, &height))
            return {};
        return u.x.grab(x + width - 122 + 20, y + 22 + row * 18 + 1, 80, 16);
    }
    bool rowShown(int row) { return inked(listRow(row)) > 20; }
    std::vector<uint32_t> output()
    {
        int x, y, width, height;
        if (!geometry(&x, &y, &width, &height))
            return {};
        return u.x.grab(x + 4, y + 24, width - 125 - 20, height - 49 - 4);
    }
};

// Leaves the room the client joined by itself (the common room of the user's area) with "/part",
// then joins the named room with "/join", each typed again until the chat server shows its effect
// (a loaded machine can drop the click that gives the input line the keyboard).
bool joinByName(yeServers &servers, ChatWindow &cw, const std::string &personality, const std::string &room)
{
    ypChatServer &chat = *servers.set.chat;
    return yeWaitFor(
        [&] {
            std::string now = chat.roomOf(personality);
            if (now == room)
                return true;
            cw.say(now.empty() ? "/join " + room : "/part");
            return yeWaitFor([&] { return chat.roomOf(personality) != now; }, 10) && chat.roomOf(personality) == room;
        },
        STEP_S);
}

TEST(Journey, ChatJoinByNameTalkAndLeave)
{
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    User a(servers, "ann", "annpw");
    User b(servers, "bob", "bobpw");
    ASSERT_TRUE(a.x.ok() && b.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    ypChatServer &chat = *servers.set.chat;

    // Logged in, each client enters the common room of its area by itself; then the chat windows.
    ASSERT_TRUE(a.c.waitLog(" chatroom ", STEP_S)) << a.c.log();
    ASSERT_TRUE(b.c.waitLog(" chatroom ", STEP_S)) << b.c.log();
    ChatWindow ca(a), cb(b);
    ASSERT_TRUE(ca.open()) << a.c.log();
    ASSERT_TRUE(cb.open()) << b.c.log();

    // Ann joins the Lobby by its name: alone there, her list holds her own row only.
    ASSERT_TRUE(joinByName(servers, ca, "Ann", "Lobby")) << a.c.log();
    EXPECT_EQ(chat.members("Lobby"), (std::vector<std::string>{"Ann"}));
    EXPECT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && !ca.rowShown(1); }, STEP_S));
    yeKeepScreenshot(a.x, "a-alone");

    // Bob joins it too: both lists show both.
    ASSERT_TRUE(joinByName(servers, cb, "Bob", "Lobby")) << b.c.log();
    EXPECT_EQ(chat.members("Lobby"), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && ca.rowShown(1); }, STEP_S));
    EXPECT_TRUE(yeWaitFor([&] { return cb.rowShown(0) && cb.rowShown(1); }, STEP_S));
    // Each reports where it stands to the room: the position camera's place above the ground and
    // the avatar of the personality (Ann's is 3).
    float place[4] = {};
    uint32_t avatar = 0;
    EXPECT_TRUE(yeWaitFor([&] { return chat.lastState("Ann", place, &avatar); }, STEP_S));
    EXPECT_EQ(avatar, 3u);
    EXPECT_NE(place[2], 0.0f);

    // Bob's line: the chat server relays it under his name and Ann's output pane shows more text.
    size_t before = inked(ca.output());
    const std::string line = "<Bob> Hello from Bob";
    ASSERT_TRUE(yeWaitFor(
        [&] {
            auto seen = chat.texts("Lobby");
            if (std::find(seen.begin(), seen.end(), line) != seen.end())
                return true;
            cb.say("Hello from Bob");
            return yeWaitFor(
                [&] {
                    auto now = chat.texts("Lobby");
                    return std::find(now.begin(), now.end(), line) != now.end();
                },
                10);
        },
        STEP_S))
        << b.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return inked(ca.output()) > before + 100; }, STEP_S)) << a.c.log();

    // Bob leaves: the server has Ann alone and her list drops his row.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (chat.roomOf("Bob") != "Lobby")
                return true;
            cb.say("/part");
            return yeWaitFor([&] { return chat.roomOf("Bob") != "Lobby"; }, 10);
        },
        STEP_S));
    EXPECT_EQ(chat.members("Lobby"), (std::vector<std::string>{"Ann"}));
    EXPECT_TRUE(yeWaitFor([&] { return ca.rowShown(0) && !ca.rowShown(1); }, STEP_S));
    yeKeepScreenshot(a.x, "a-last-step");
    yeKeepScreenshot(b.x, "b-last-step");
}

} // namespace
