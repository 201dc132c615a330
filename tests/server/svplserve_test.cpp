// The platform's server services the loop stands on: the epoll set's readiness and tags,
// non-blocking reads that say "nothing yet" apart from "closed", a taken port, a private folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/plserve.h"
#include "tests/server/svtest.h"

TEST(PlServe, ThePollerTellsWhichSocketIsReadyByItsTag)
{
    plPoller_t *p = plPollerNew();
    ASSERT_TRUE(p);
    plSocket_t a[2], b[2];
    ASSERT_EQ(plNetSocketPair(a), 0);
    ASSERT_EQ(plNetSocketPair(b), 0);
    plNetSetNonBlocking(a[0]);
    plNetSetNonBlocking(b[0]);
    ASSERT_EQ(plPollerAdd(p, a[0], PL_POLL_READ, 11), 0);
    ASSERT_EQ(plPollerAdd(p, b[0], PL_POLL_READ, 0x200000022ull), 0);
    plPollerEvent_t ev[4];
    EXPECT_EQ(plPollerWait(p, ev, 4, 0), 0);
    char buf[8];
    EXPECT_EQ(plServeRecv(a[0], buf, sizeof buf), PL_SERVE_AGAIN);
    ASSERT_EQ(plServeSend(b[1], "x", 1), 1);
    ASSERT_EQ(plPollerWait(p, ev, 4, 1000), 1);
    EXPECT_EQ(ev[0].tag, 0x200000022ull);
    EXPECT_TRUE(ev[0].got & PL_POLL_READ);
    EXPECT_EQ(plServeRecv(b[0], buf, sizeof buf), 1);
    // Waiting for room to write as well: an empty socket buffer has it at once.
    ASSERT_EQ(plPollerChange(p, a[0], PL_POLL_READ | PL_POLL_WRITE, 11), 0);
    ASSERT_EQ(plPollerWait(p, ev, 4, 1000), 1);
    EXPECT_EQ(ev[0].tag, 11u);
    EXPECT_TRUE(ev[0].got & PL_POLL_WRITE);
    ASSERT_EQ(plPollerRemove(p, a[0]), 0);
    // The peer gone: a read says closed (0), not "nothing yet".
    plNetClose(b[1]);
    ASSERT_EQ(plPollerWait(p, ev, 4, 1000), 1);
    EXPECT_EQ(plServeRecv(b[0], buf, sizeof buf), 0);
    plPollerFree(p);
    for (plSocket_t s : {a[0], a[1], b[0]})
        plNetClose(s);
}

TEST(PlServe, APortTakenIsToldApartAndAFolderIsMadePrivate)
{
    plSocket_t l = PL_SOCKET_NONE, again = PL_SOCKET_NONE;
    ASSERT_EQ(plServeListen(plNetAddr(127, 0, 0, 1), 0, 16, &l), PL_NET_OK);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(l, nullptr, &port), 0);
    EXPECT_EQ(plServeListen(plNetAddr(127, 0, 0, 1), port, 16, &again), PL_NET_IN_USE);
    EXPECT_EQ(plServeAccept(l, nullptr, nullptr), PL_SOCKET_NONE);   // nobody waits: no block
    plNetClose(l);

    std::string dir = svtDataDir("private");
    ASSERT_EQ(plServePrivateDir(dir.c_str()), 0);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    ASSERT_EQ(plServePrivateDir(dir.c_str()), 0);   // an existing one is made private too
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    svtRemove(dir);
}
