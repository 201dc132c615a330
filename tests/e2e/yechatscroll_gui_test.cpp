// Reading back in the chat window: a member scrolls the transcript up to older lines, and the room
// changing around them (a member going away, which puts an icon in the member list) leaves those
// lines where they are; only a new line takes the transcript down to the end. The screens are kept
// in e2e-artefacts/<test>/.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/ypchatserver.h"

namespace
{

// Where the chat window's parts stand in its client area (W x H): the transcript at (2, 22),
// (W - 125) x (H - 49), its scroll bar along its right side; the member list at (W - 122, 22),
// 120 wide, in rows of 18.
struct ChatScrollPane {
    int x = 0, y = 0, w = 0, h = 0;
};

bool chatScrollParts(yeUser &u, ChatScrollPane *transcript, ChatScrollPane *firstRow)
{
    yeWindow_t w = u.x.findWindow("Chat", u.c.pid());
    int x, y, width, height;
    if (!w || !u.x.viewable(w) || !u.x.geometry(w, &x, &y, &width, &height))
        return false;
    *transcript = {x + 4, y + 24, width - 125 - 24, height - 49 - 4};
    *firstRow = {x + width - 122, y + 22, 120, 18};
    return true;
}

std::vector<uint32_t> chatScrollGrab(yeUser &u, const ChatScrollPane &p)
{
    return u.x.grab(p.x, p.y, p.w, p.h);
}

// Whether the server's room holds Ann's line.
bool chatScrollHeard(ypChatServer &server, const std::string &room, const std::string &line)
{
    auto seen = server.texts(room);
    return std::find(seen.begin(), seen.end(), "<Ann> " + line) != seen.end();
}

TEST(ChatScroll, TheTranscriptStaysWhereTheUserScrolledItWhileAMemberGoesAway)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser u(servers, "ann", "annpw");
    ASSERT_TRUE(u.startAndLogIn(servers, "Ann", 1001, 2001)) << u.c.log();
    // Logged in, the client enters its area's room and shows the chat window.
    ASSERT_TRUE(u.c.waitLog(" chatroom ", YE_STEP_S)) << u.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return yeChatShown(u); }, YE_STEP_S)) << u.c.log();
    ypChatServer &server = *servers.set.chat;
    std::string room;
    ASSERT_TRUE(yeWaitFor([&] { return !(room = server.roomOf("Ann")).empty(); }, YE_STEP_S)) << "Ann is in no room";

    // More lines than the transcript shows at once.
    const int LINES = 20;
    for (int i = 1; i <= LINES; i++) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_TRUE(yeWaitFor(
            [&] {
                if (chatScrollHeard(server, room, line))
                    return true;
                yeSayInChat(u, line);
                return yeWaitFor([&] { return chatScrollHeard(server, room, line); }, 10);
            },
            YE_STEP_S))
            << line << "\n"
            << u.c.log();
    }
    ChatScrollPane pane, row;
    ASSERT_TRUE(chatScrollParts(u, &pane, &row));
    ASSERT_TRUE(u.x.waitSteady(pane.x, pane.y, pane.w, pane.h, YE_STEP_S));
    const std::vector<uint32_t> atEnd = chatScrollGrab(u, pane);
    yeKeepScreenshot(u.x, "at-the-end");

    // The wheel over the transcript takes it back to older lines.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            u.x.click(pane.x + pane.w / 2, pane.y + pane.h / 2, 4);
            return yeWaitFor([&] { return chatScrollGrab(u, pane) != atEnd; }, 2);
        },
        YE_STEP_S));
    for (int i = 0; i < 3; i++)
        u.x.click(pane.x + pane.w / 2, pane.y + pane.h / 2, 4);
    ASSERT_TRUE(u.x.waitSteady(pane.x, pane.y, pane.w, pane.h, YE_STEP_S));
    const std::vector<uint32_t> readingBack = chatScrollGrab(u, pane);
    ASSERT_NE(readingBack, atEnd);
    yeKeepScreenshot(u.x, "reading-back");

    // Ann goes away: the room tells its members, and her entry takes the away icon. The transcript
    // stays on the lines she went back to.
    const std::vector<uint32_t> rowBefore = chatScrollGrab(u, row);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (chatScrollGrab(u, row) != rowBefore)
                return true;
            yeSayInChat(u, "/away lunch");
            return yeWaitFor([&] { return chatScrollGrab(u, row) != rowBefore; }, 10);
        },
        YE_STEP_S))
        << u.c.log();
    ASSERT_TRUE(u.x.waitSteady(pane.x, pane.y, pane.w, pane.h, YE_STEP_S));
    yeKeepScreenshot(u.x, "away");
    EXPECT_TRUE(chatScrollGrab(u, pane) == readingBack) << "the transcript moved when Ann went away";

    // A new line takes it down to the end, where that line shows.
    const std::string last = "back again";
    ASSERT_TRUE(yeWaitFor(
        [&] {
            if (chatScrollHeard(server, room, last))
                return true;
            yeSayInChat(u, last);
            return yeWaitFor([&] { return chatScrollHeard(server, room, last); }, 10);
        },
        YE_STEP_S))
        << u.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return chatScrollGrab(u, pane) != readingBack; }, YE_STEP_S));
    ASSERT_TRUE(u.x.waitSteady(pane.x, pane.y, pane.w, pane.h, YE_STEP_S));
    yeKeepScreenshot(u.x, "new-line");
    // The end moved on by that line: the transcript shows neither the older lines nor the end as
    // it stood before.
    const std::vector<uint32_t> newEnd = chatScrollGrab(u, pane);
    EXPECT_TRUE(newEnd != readingBack && newEnd != atEnd);
}

} // namespace
