// The connection loop's turn: its own posts need no wake-up. Its cut of a reader too slow: a send from inside the loop's work that finds a
// connection's backlog over its service's limit ends that connection at the end of the turn, not
// under the walk that is still sending (a room's walk over its members must not see the list
// change or the room go under it).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/plclock.h"
#include "platform/net/plnet.h"
#include "platform/net/plserve.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ympacket.h"
#include "server/svnet.h"
#include "server/svrec.h"
#include "tests/server/svtest.h"

namespace {

int s_inWork;          // inside the posted work that sends
int s_closedInWork;    // closed handlers run while that work was still sending
int s_closed;

void s_Frame(svConn_t *, int, int, const uint8_t *, int) {}
void s_Closed(svConn_t *)
{
    s_closed++;
    if (s_inWork)
        s_closedInWork++;
}

// A small backlog, so that a few records fill it.
const svService_t s_slowService = {"slow test", s_Frame, s_Closed, 1000, 1000, 256};

// A peer's key exchange frame, written to its end of the pair.
void s_SendKeyExchange(plSocket_t peer)
{
    uint8_t kx[104] = {0};
    kx[0] = 24;
    memcpy(kx + 8, "127.0.0.1", 9);
    uint8_t *frame = nullptr;
    int len = 0;
    ASSERT_EQ(ympkPackMessage(0, YM_CIPHER_3DES, 97, kx, &frame, &len, 0), 0);
    ASSERT_EQ(plServeSend(peer, frame, (size_t)len), len);
    free(frame);
}

TEST(SvNetCut, AReaderOverItsBacklogEndsAfterTheTurnNotUnderTheSend)
{
    svtInit();
    ASSERT_EQ(svNetInit(), 0);
    plSocket_t pair[2];
    ASSERT_EQ(plNetSocketPair(pair), 0);
    plNetSetNonBlocking(pair[1]);
    svConn_t *c = svNetAdopt(&s_slowService, pair[0]);
    ASSERT_TRUE(c);
    uint32_t id = svConnId(c);
    // The key exchange, then the peer never reads again.
    s_SendKeyExchange(pair[1]);
    svNetStats_t st = {};
    for (int i = 0; i < 200 && st.keyed == 0; i++) {
        svNetStep(5);
        svNetGetStats(&st);
    }
    ASSERT_EQ(st.keyed, 1u);

    int sent = 0, refused = 0;
    s_closed = s_closedInWork = 0;
    svNetPost([&] {
        s_inWork = 1;
        svRec left(26);
        left.sets(0, "a member with a long enough name");
        for (int i = 0; i < 64; i++) {
            svConn_t *to = svConnById(id);
            if (!to || svNetSend(to, 26, left.data()) != 0) {
                refused++;
                break;
            }
            sent++;
        }
        s_inWork = 0;
    });
    svNetStep(0);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(refused, 1) << "the backlog never went over its limit";
    EXPECT_EQ(s_closedInWork, 0) << "the closed handler ran under the send";
    EXPECT_EQ(s_closed, 1) << "the cut connection was not ended by the turn's end";
    EXPECT_EQ(svConnById(id), nullptr);
    svNetDestroy();
    plNetClose(pair[1]);
}

// Work the loop posts for itself runs at its next turn without the turn waiting for input first
// (the loop's own posts write no wake-up).
TEST(SvNetTurn, TheLoopsOwnPostsRunAtItsNextTurnWithoutAWait)
{
    svtInit();
    ASSERT_EQ(svNetInit(), 0);
    int first = 0, again = 0;
    svNetPost([&] {
        first++;
        svNetPost([&] { again++; });
    });
    for (int i = 0; i < 200 && !first; i++)
        svNetStep(5);
    ASSERT_EQ(first, 1);
    uint32_t from = plClockTickMs();
    svNetStep(5000);
    EXPECT_EQ(again, 1);
    EXPECT_LT(plClockTickMs() - from, 2500u) << "the turn waited for input with work of its own posted";
    svNetDestroy();
}

}   // namespace
