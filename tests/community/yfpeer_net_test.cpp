// Peer file transfer over loopback: the client (Ann) sends to and receives from a scripted second
// user (Bob) whose side is played by the loopback peers of tests/peers. The client's peer listen
// channel is real; what arrives is dispatched through the connection manager's handler table as
// the program does. Time-outs run on the manual clock; every wait is bounded in real time.
#include <gtest/gtest.h>

#include "tests/community/yfpeertest.h"
#include "client/view/ycuser.h"

// ---- the client sends ----

TEST_F(PeerTest, SendsChunksOfAtMost3996BytesAndEndsAfterItsLinger)
{
    struct {
        size_t size;
        std::vector<uint32_t> states, lengths;
    } cases[] = {
        {0, {3}, {0}},
        {3996, {1, 3}, {3996, 0}},
        {3997, {1, 2, 3}, {3996, 1, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.size);
        seen = Seen();
        g_controls.clear();
        auto srv = receiver();
        std::string p = offer(c.size);
        ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
        ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_END); }));
        Seen s = seenNow();
        EXPECT_EQ(s.states, c.states);
        EXPECT_EQ(s.lengths, c.lengths);
        EXPECT_EQ(s.data, bytesOf(p));
        // The final chunk is not acknowledged: the sender lingers 5 s on its own clock, then ends.
        EXPECT_TRUE(sending());
        plClockAdvance(YF_LINGER_MS - 1);
        pump([] { return false; }, 0);
        EXPECT_TRUE(sending());
        plClockAdvance(1);
        ASSERT_TRUE(pump([&] { return !sending() && controlSeen(0, "Bob", YF_CTL_ENDED); }));
        EXPECT_EQ(offered(), "");
        ASSERT_TRUE(pump([] { return busyEntries() == 0; }));
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
    }
}

TEST_F(PeerTest, AMebibyteArrivesByteForByteAtTheScriptedUser)
{
    ypUser bob;
    bob.name = "Bob";   // the receiver stamps its own name on its acknowledgements
    int port = bob.serveFile(7, 5);
    ASSERT_GT(port, 0);
    std::string p = offer(1 << 20);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", port), 0);
    std::atomic<int> done{0};
    ypBytes got;
    std::thread t([&] { done = bob.takeFile(&got, 60000) ? 1 : -1; });
    bool ok = pump([&] { return done.load() != 0; }, 70);
    t.join();
    ASSERT_TRUE(ok);
    ASSERT_EQ(done.load(), 1);
    EXPECT_EQ(got, bytesOf(p));
}

TEST_F(PeerTest, SendFileRefusals)
{
    std::string p = offer(10);
    std::string other = dir.path() + "/other.bin", missing = dir.path() + "/missing";
    std::ofstream(other) << "x";
    ASSERT_EQ(yfAddFriend(YF_ONLINE, "Dee", "127.0.0.1"), 0);
    struct {
        const char *path, *name, *address;
        int port, rc;
    } cases[] = {
        {other.c_str(), "Bob", "127.0.0.1", 8001, YF_BADARG},   // not the offered path
        {p.c_str(), "Bob", "127.0.0.1", 0, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1", 65536, YF_BADARG},
        {p.c_str(), "Bob", "localhost", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1.5", 8001, YF_BADARG},
        {p.c_str(), "Bob", "256.0.0.1", 8001, YF_BADARG},
        {p.c_str(), "Bob", "127.0.0.1 ", 8001, YF_BADARG},
        {missing.c_str(), "Bob", "127.0.0.1", 8001, YF_BADARG},
        {p.c_str(), "Zed", "127.0.0.1", 8001, YF_NOT_FRIEND},
        {p.c_str(), "Dee", "127.0.0.1", 8001, YF_NOT_REACHABLE},
        {p.c_str(), "Cy", "127.0.0.1", 8001, YF_BADARG},   // nothing offered to Cy
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.address + " " + std::to_string(c.port));
        EXPECT_EQ(yfSendFile(c.path, c.name, c.address, c.port), c.rc);
        EXPECT_FALSE(sending(c.name));
    }
    EXPECT_EQ(yfPeerJoinThreads(0), 0);
    EXPECT_EQ(offered(), p);

    // Once a send runs, another for the same friend is refused.
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    EXPECT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), YF_TRANSFER_RUNS);
}

TEST_F(PeerTest, ReceiverCancelMakesTheSenderAbortWithinOneChunk)
{
    // The receiver takes the first chunk and then answers 6: the next chunk is the abort.
    auto srv = receiver([](const ypRec &r, int n) { return r.u(1) <= 2 ? (n == 1 ? YF_CTL_WRITTEN : YF_CTL_FAILED) : 0u; });
    std::string p = offer(5 * YF_CHUNK_MAX);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    Seen s = seenNow();
    EXPECT_EQ(s.states, (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(s.lengths.back(), 0u);
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
}

// The friends handlers drive the transfer: Bob's acceptance (message 33) starts the send only for
// the very file the user offered Bob, to the host and port the acceptance names; the controls Bob's
// receiver answers come back through the control handler (message 20) to the send, and a failure
// tells the user.
TEST_F(PeerTest, TheFriendsHandlersStartTheSendAndCarryItsControls)
{
    yfrDialogReset();
    ycMsgSetHandler(YF_MSG_CONTROL, yfrFileControlProc);
    auto srv = receiver([](const ypRec &r, int n) { return r.u(1) <= 2 ? (n == 1 ? YF_CTL_WRITTEN : YF_CTL_FAILED) : 0u; });
    auto accept = [&](const std::string &file) {
        yfFriendMsg_t m = {};
        m.kind = YF_KIND_FILE_ACCEPT;
        strcpy(m.sender, "Bob");
        strcpy(m.recipient, "Ann");
        strcpy(m.host2, "127.0.0.1");
        m.number = (uint32_t)srv->port();
        ysCopyField(m.text2, file.c_str(), sizeof m.text2);
        return yfrFriendMessageProc(YF_APP_CHANNEL, 0, 33, &m, (int)sizeof m);
    };
    const std::string other = dir.path() + "/other.bin";
    std::ofstream(other) << "x";
    accept(other);   // nothing was offered
    EXPECT_FALSE(sending());
    std::string p = offer(5 * YF_CHUNK_MAX);
    accept(other);   // another file than the one offered
    EXPECT_FALSE(sending());
    accept(p);
    EXPECT_TRUE(sending());
    // The first chunk is written (its control lets the send go on), the second fails: the abort.
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    EXPECT_EQ(seenNow().states, (std::vector<uint32_t>{1, 2, 4}));
    ASSERT_GE(yfrDialogCount(), 1);
    EXPECT_STREQ(yfrDialogAt(yfrDialogCount() - 1)->text,
                 "The file transfer to Bob failed.\nPerhaps the user is behind a firewall.");
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
    yfrDialogReset();
}

TEST_F(PeerTest, SixtySecondsWithoutAnAcknowledgementAbortTheSend)
{
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    plClockAdvance(YF_DEADMAN_MS - 1);
    pump([] { return false; }, 0);
    EXPECT_FALSE(seenState(YF_CHUNK_ABORT));
    plClockAdvance(1);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_ABORT); }));
    plClockAdvance(YF_LINGER_MS);
    EXPECT_TRUE(pump([&] { return !sending(); }));
}

TEST_F(PeerTest, ASendWhoseReceiverVanishedNeverTouchesTheChannelALaterSendTook)
{
    // Bob's receiver takes the first chunk and vanishes; his channel closes and is later taken again,
    // by Dan's send. At Bob's deadline his send ends without an abort on, or a close of, Dan's channel.
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Dan", "127.0.0.1"), 0);
    auto bobSrv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", bobSrv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    bobSrv->dropConnections();
    ASSERT_TRUE(pump([] { return yfPeerState(YC_PEER_FIRST) == YF_PEER_CLOSED; }));

    // Cy's send passes the closed entry (it becomes free) and takes the next one; Dan's takes it.
    auto cySrv = receiver([](const ypRec &, int) { return 0u; });
    ASSERT_EQ(yfOfferFile(p.c_str(), "Cy"), 0);
    ASSERT_EQ(yfSendFile(p.c_str(), "Cy", "127.0.0.1", cySrv->port()), 0);
    ASSERT_TRUE(pump([] { return yfPeerState(YC_PEER_FIRST + 1) == YF_PEER_CONNECTED; }));
    plClockAdvance(10000);
    std::mutex danLock;
    std::vector<uint32_t> danStates;
    ypMsgServer danSrv(ypKeyBlock(31), 7, [&](ypConn &, const ypFrame &f) {
        if (f.msgId != YF_MSG_CHUNK)
            return;
        std::lock_guard<std::mutex> g(danLock);
        danStates.push_back(ypRec(YF_MSG_CHUNK, f.record).u(1));
    });
    auto danSaw = [&] {
        std::lock_guard<std::mutex> g(danLock);
        return danStates;
    };
    ASSERT_EQ(yfOfferFile(p.c_str(), "Dan"), 0);
    ASSERT_EQ(yfSendFile(p.c_str(), "Dan", "127.0.0.1", danSrv.port()), 0);
    ASSERT_TRUE(pump([&] { return !danSaw().empty(); }));
    {
        yfLockGuard g;
        ASSERT_EQ(yfFindFriend("Dan")->sendChannel, (uint32_t)YC_PEER_FIRST);   // the number reused
    }

    // Bob's deadline and linger run out; Dan's deadline is 10 s later.
    plClockAdvance(YF_DEADMAN_MS - 10000);
    pump([] { return false; }, 1);
    plClockAdvance(YF_LINGER_MS);
    ASSERT_TRUE(pump([&] { return !sending("Bob"); }));
    pump([] { return false; }, 1);
    EXPECT_EQ(danSaw(), (std::vector<uint32_t>{YF_CHUNK_FIRST}));
    EXPECT_EQ(yfPeerState(YC_PEER_FIRST), YF_PEER_CONNECTED);
    EXPECT_TRUE(sending("Dan"));
}

TEST_F(PeerTest, ControlsOnlyFromTheFriendsOwnChannel)
{
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));
    yfControl_t c = {};
    ysCopyField(c.name, "Bob", sizeof c.name);
    c.code = YF_CTL_FAILED;
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST + 5, YF_MSG_CONTROL, &c), YF_BADARG);
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST, 21, &c), YF_INACTIVE);
    c.code = YF_CTL_WRITTEN;
    EXPECT_EQ(yfFileAck(YC_PEER_FIRST, YF_MSG_CONTROL, &c), 0);   // Bob's send channel
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_END); }));
    EXPECT_EQ(seenNow().states, (std::vector<uint32_t>{1, 3}));
}

TEST_F(PeerTest, AllPeerChannelsBusyEndsTheSendAtOnceWithControl6)
{
    // 36 senders wait for a key exchange the receiver holds back; the manual clock stands still,
    // so none of them gives up its channel however long the others take to start.
    auto srv = receiver();
    srv->holdKeyReply(true);
    std::string p = offer(10);
    char name[16];
    for (int i = 0; i < 37; i++) {
        snprintf(name, sizeof name, "F%d", i);
        ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, name, "127.0.0.1"), 0);
        ASSERT_EQ(yfOfferFile(p.c_str(), name), 0);
    }
    for (int i = 0; i < 36; i++) {
        snprintf(name, sizeof name, "F%d", i);
        ASSERT_EQ(yfSendFile(p.c_str(), name, "127.0.0.1", srv->port()), 0);
    }
    ASSERT_TRUE(pump([] {
        for (int ch = YC_PEER_FIRST; ch < YC_PEER_LAST; ch++)
            if (yfPeerState(ch) != YF_PEER_CONNECTING)
                return false;
        return true;
    }));
    ASSERT_EQ(yfSendFile(p.c_str(), "F36", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return controlSeen(0, "F36", YF_CTL_FAILED); }));
    EXPECT_TRUE(pump([&] { return !sending("F36"); }));
    EXPECT_EQ(offered("F36"), "");
    EXPECT_TRUE(logged("yFriendC: no peer connections available"));
    EXPECT_TRUE(sending("F0"));   // still waiting for its connection
}

// ---- the client receives ----

TEST_F(PeerTest, ReceivesFromTheScriptedUser)
{
    struct {
        size_t size;
    } cases[] = {{0}, {YF_CHUNK_MAX}, {1 << 20}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.size);
        ypBytes data(c.size);
        for (size_t i = 0; i < c.size; i++)
            data[i] = (uint8_t)(i * 7 + i / 4093);
        std::ofstream(path) << "old contents";
        FriendsTest::sent.clear();
        offerFrom("Bob", (uint32_t)c.size);   // exactly the offered size is taken
        ASSERT_EQ(yfAcceptFile("C:\\docs\\a.bin", path.c_str(), "Bob"), 0);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        // The acceptance tells Bob where to connect.
        ASSERT_EQ(FriendsTest::sent.size(), 1u);
        yfFriendMsg_t m = FriendsTest::sent[0].as<yfFriendMsg_t>();
        EXPECT_EQ(m.kind, (uint32_t)YF_KIND_FILE_ACCEPT);
        EXPECT_EQ(m.number, (uint32_t)listenPort);
        EXPECT_STREQ(m.text2, "C:\\docs\\a.bin");

        ypUser bob;
        bob.name = "Bob";
        std::atomic<int> rc{1};
        std::thread t([&] { rc = bob.sendFile((int)m.number, 7, data, 30000); });
        bool ok = pump([&] { return rc.load() != 1 && !receiving(); }, 60);
        t.join();
        ASSERT_TRUE(ok);
        EXPECT_EQ(rc.load(), 0);
        EXPECT_EQ(bytesOf(path), data);
    }
}

TEST_F(PeerTest, AReceiveStopsAtTheOfferedSize)
{
    // Bob offered 5000 bytes and sends 12000: the chunk that passes the offer is refused, the sender
    // hears 6 and nothing of the file stays.
    offerFrom("Bob", 5000);
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, std::string(YF_CHUNK_MAX, 'a')), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(peer, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_NEXT, std::string(YF_CHUNK_MAX, 'b')), 0);
    ASSERT_TRUE(readControl(peer, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_FAILED);
    ASSERT_TRUE(pump([&] { return !receiving(); }));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(logged("sends more than the 5000 bytes offered"));
    // The display hears that the receive failed here.
    EXPECT_TRUE(pump([&] { return controlSeen(0, "Bob", YF_CTL_RECEIVE_FAILED); }));
}

TEST_F(PeerTest, SecondAcceptanceFromTheSameFriendIsRefusedBeforeAnyFileIsTouched)
{
    std::string second = dir.path() + "/second.bin";
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    std::ofstream(second) << "keep me";
    // While the receive waits for its connection...
    EXPECT_EQ(yfAcceptFile("b.bin", second.c_str(), "Bob"), YF_TRANSFER_RUNS);
    EXPECT_EQ(bytesOf(second), ypBytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // ...and once it is connected.
    ypConn c;
    ASSERT_NO_FATAL_FAILURE(connectPeer(c));
    ASSERT_EQ(sendChunk(c, "Bob", YF_CHUNK_FIRST, "abc"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(c, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    EXPECT_EQ(ack.s(0), "Ann");
    EXPECT_EQ(yfAcceptFile("b.bin", second.c_str(), "Bob"), YF_TRANSFER_RUNS);
    EXPECT_EQ(bytesOf(second).size(), 7u);
    // Another friend may send meanwhile.
    EXPECT_EQ(yfAcceptFile("c.bin", (dir.path() + "/cy.bin").c_str(), "Cy"), 0);
    // Refusals of the arguments.
    EXPECT_EQ(yfAcceptFile("a.bin", (dir.path() + "/no/such/folder/x").c_str(), "Dee"), YF_NOT_FRIEND);
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Dee", "127.0.0.1"), 0);
    EXPECT_EQ(yfAcceptFile("a.bin", (dir.path() + "/no/such/folder/x").c_str(), "Dee"), YF_BADARG);
    EXPECT_EQ(yfAcceptFile(nullptr, path.c_str(), "Dee"), YF_BADARG);
}

TEST_F(PeerTest, ForgedChunksLeaveTheFileUntouched)
{
    // Before any acceptance: dropped and the connection closed.
    ypConn early;
    ASSERT_NO_FATAL_FAILURE(connectPeer(early));
    ASSERT_EQ(sendChunk(early, "Bob", YF_CHUNK_FIRST, "EARLY"), 0);
    EXPECT_TRUE(closedByClient(early));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn real, stray;
    ASSERT_NO_FATAL_FAILURE(connectPeer(real));
    // A next chunk cannot bind a connection.
    ASSERT_NO_FATAL_FAILURE(connectPeer(stray, 6));
    ASSERT_EQ(sendChunk(stray, "Bob", YF_CHUNK_NEXT, "NEXT"), 0);
    EXPECT_TRUE(closedByClient(stray));

    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_FIRST, "abc"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(real, &ack));
    // A second connection under Bob's name, and the accepted one under other names.
    ypConn second;
    ASSERT_NO_FATAL_FAILURE(connectPeer(second, 5));
    ASSERT_EQ(sendChunk(second, "Bob", YF_CHUNK_FIRST, "SECOND"), 0);
    EXPECT_TRUE(closedByClient(second));
    ASSERT_EQ(sendChunk(real, "Cy", YF_CHUNK_NEXT, "CY"), 0);
    ASSERT_EQ(sendChunk(real, "Zed", YF_CHUNK_NEXT, "ZED"), 0);
    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_NEXT, "def"), 0);
    ASSERT_TRUE(readControl(real, &ack));
    EXPECT_EQ(ack.u(1), (uint32_t)YF_CTL_WRITTEN);
    ASSERT_EQ(sendChunk(real, "Bob", YF_CHUNK_END, ""), 0);
    ASSERT_TRUE(pump([&] { return !receiving(); }));
    EXPECT_EQ(bytesOf(path), ypBytes({'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_TRUE(logged("dropped: another connection"));
    EXPECT_TRUE(logged("dropped: no receive accepted"));
}

TEST_F(PeerTest, EndingsOfAReceive)
{
    // How a receive that got one chunk ends, what stays on disk, what the sender hears and what
    // the receive posts to the own queue as it ends: the user's cancel and a silent sender leave
    // the part that came, a lost connection leaves nothing; the display already knows of a cancel
    // and an abort, and hears of a silence or a loss as a cut-off.
    enum { CANCEL, ABORT, SILENCE, LOST };
    struct {
        int how;
        bool kept;
        uint32_t control;   // sent back to the sender, 0 for none
        uint32_t posted;    // posted to the own queue
    } cases[] = {{CANCEL, true, YF_CTL_FAILED, YF_CTL_RECEIVE_ENDED},
                 {ABORT, false, 0, YF_CTL_RECEIVE_ENDED},
                 {SILENCE, true, 0, YF_CTL_RECEIVE_CUT},
                 {LOST, false, 0, YF_CTL_RECEIVE_CUT}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.how);
        g_controls.clear();
        ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
        ypConn peer;
        ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
        ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, "part"), 0);
        ypRec ack(0);
        ASSERT_TRUE(readControl(peer, &ack));
        switch (c.how) {
        case CANCEL:
            EXPECT_EQ(yfCancelReceive("Bob"), 0);
            break;
        case ABORT:
            ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_ABORT, ""), 0);
            break;
        case SILENCE:
            plClockAdvance(YF_DEADMAN_MS - 1);
            pump([] { return false; }, 0);
            EXPECT_TRUE(receiving());
            plClockAdvance(1);
            break;
        case LOST:
            peer.close();
            break;
        }
        if (c.control) {
            ASSERT_TRUE(readControl(peer, &ack));
            EXPECT_EQ(ack.u(1), c.control);
        }
        ASSERT_TRUE(pump([&] { return !receiving(); }));
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(bytesOf(path), ypBytes({'p', 'a', 'r', 't'}));
        }
        EXPECT_EQ(yfCancelReceive("Bob"), YF_BADARG);   // nothing runs any more
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
        ycCommDispatchQueue(0);
        for (uint32_t code : {YF_CTL_RECEIVE_CUT, YF_CTL_RECEIVE_FAILED, YF_CTL_RECEIVE_ENDED})
            EXPECT_EQ(controlSeen(0, "Bob", code), code == c.posted) << code;
    }
}

// The friends dialogs over a real receive: the offer's OK and the save chooser's answer accept
// the file, Bob's chunks come through the friends handlers (messages 19 and 20) to the transfer and
// to the "Receiving File" display, whose texts follow the transfer on the platform's wall clock.
class ReceiveDisplayTest : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        yfrDialogReset();
        ycMsgSetHandler(YF_MSG_CHUNK, yfrFileDataProc);
        ycMsgSetHandler(YF_MSG_CONTROL, yfrFileControlProc);
    }
    void TearDown() override
    {
        yfCancelReceive("Bob");
        yfrDialogReset();
        plWindowShutdown();
        PeerTest::TearDown();
    }
    static const yfrDialog_t *last() { return yfrDialogAt(yfrDialogCount() - 1); }
    static std::string status() { return yfrDialogCount() ? last()->status : "(none)"; }
    // A friend's file offer (Bob's C:\plan.txt of 8 kB unless named otherwise).
    static void showOffer(const char *sender = "Bob", const char *file = "C:\\plan.txt", uint32_t size = 8000)
    {
        yfrIncoming_t m = {};
        strcpy(m.sender, sender);
        m.kind = YF_KIND_FILE_OFFER;
        strcpy(m.text, file);
        m.number = size;
        yfrDialogShowMessage(&m);
    }
    // The user takes Bob's offer and saves it at `path`; Bob connects.
    void acceptOffer(ypConn &peer)
    {
        showOffer();
        ASSERT_EQ(last()->resource, YFR_DLG_NOTICE);
        yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
        ASSERT_EQ(plChooserAnswer(path.c_str()), 1);
        ASSERT_EQ(ycPollFileDialog(), 1);
        ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
        ASSERT_TRUE(receiving());
        ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    }
    // A chunk from Bob, taken once its acknowledgement comes back.
    void chunk(ypConn &peer, uint32_t state, size_t n)
    {
        ASSERT_EQ(sendChunk(peer, "Bob", state, std::string(n, 'z')), 0);
        ypRec ack(0);
        ASSERT_TRUE(readControl(peer, &ack));
    }
    void ended()
    {
        ASSERT_TRUE(pump([&] { return !receiving(); }));
        EXPECT_EQ(yfPeerJoinThreads(5000), 0);
    }
};

// The offer's OK proposes the file in the download folder of the user's home; the transfer takes
// the file only where the user confirms, and the next save starts in the folder chosen last; a
// cancelled save declines.
TEST_F(ReceiveDisplayTest, AcceptingAFileSavesOnlyWhereTheUserConfirms)
{
    const std::string home = dir.path() + "/ann", keep = dir.path() + "/keep";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    ASSERT_TRUE(std::filesystem::create_directory(keep));
    const char *oldHome = getenv("HOME"), *oldConfig = getenv("XDG_CONFIG_HOME");
    const std::string keptHome = oldHome ? oldHome : "", keptConfig = oldConfig ? oldConfig : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    auto proposed = [] {
        const plChooserRequest_t *r = plChooserLastRequest();
        return plChooserIsShown() && r && r->save ? r->folder + "/" + r->name : std::string();
    };
    auto answer = [](const char *chosen) {
        plChooserAnswer(chosen);
        if (ycPollFileDialog())
            ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
    };
    yfrIncoming_t m = {};
    strcpy(m.sender, "Bob");
    m.kind = YF_KIND_FILE_OFFER;
    strcpy(m.text, "C:\\docs\\..\\plan.txt");
    m.number = 2500;
    FriendsTest::sent.clear();
    yfrDialogShowMessage(&m);
    EXPECT_STREQ(last()->text, "Bob has offered to send you a file.\nFile: plan.txt   Size: 2.5 kB");
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    EXPECT_EQ(proposed(), home + "/Downloads/plan.txt");
    EXPECT_TRUE(FriendsTest::sent.empty());   // nothing until the user says where
    answer((keep + "/plan-copy.txt").c_str());
    // The transfer makes the file there, empty, and tells Bob where to connect; then the answer.
    EXPECT_TRUE(std::filesystem::exists(keep + "/plan-copy.txt"));
    EXPECT_TRUE(receiving());
    ASSERT_EQ(FriendsTest::sent.size(), 2u);
    yfFriendMsg_t a = FriendsTest::sent[0].as<yfFriendMsg_t>(), b = FriendsTest::sent[1].as<yfFriendMsg_t>();
    EXPECT_EQ(a.kind, (uint32_t)YF_KIND_FILE_ACCEPT);
    EXPECT_STREQ(a.text2, "C:\\docs\\..\\plan.txt");
    EXPECT_EQ(a.number, (uint32_t)listenPort);
    EXPECT_EQ(b.kind, (uint32_t)YF_KIND_ANSWER);
    EXPECT_EQ(b.answer, 1u);
    EXPECT_EQ(yfCancelReceive("Bob"), 0);
    ended();

    FriendsTest::sent.clear();
    yfrDialogShowMessage(&m);
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    EXPECT_EQ(proposed(), keep + "/plan.txt");
    answer(nullptr);
    ASSERT_EQ(FriendsTest::sent.size(), 1u);
    EXPECT_EQ(FriendsTest::sent[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_ANSWER);
    EXPECT_EQ(FriendsTest::sent[0].as<yfFriendMsg_t>().answer, 0u);
    EXPECT_FALSE(receiving());
    if (oldHome)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
}

TEST_F(ReceiveDisplayTest, ProgressAndASecondOffer)
{
    showOffer();
    yfrDialogPress(last()->id, YFR_PRESS_CANCEL, nullptr);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(acceptOffer(peer));
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST, 4000));
    ASSERT_EQ(yfrDialogCount(), 1);
    EXPECT_STREQ(last()->caption, "Receiving File");
    // The first chunk within the first second: the rate divides by one second.
    EXPECT_EQ(status(), "4.0 kB at 4.0 kB/sec");

    showOffer();   // a second offer from the same sender: nothing
    EXPECT_EQ(yfrDialogCount(), 1);

    plClockAdvance(4000);
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_NEXT, 4000));
    EXPECT_EQ(status(), "8.0 kB at 2.0 kB/sec");
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_END, ""), 0);
    ASSERT_TRUE(pump([&] { return status() == "Transfer Complete"; })) << status();
    ended();
    EXPECT_EQ(std::filesystem::file_size(path), 8000u);
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    EXPECT_EQ(yfrDialogCount(), 0);
    showOffer();   // the display went with its dialog: offers open again
    EXPECT_EQ(yfrDialogCount(), 1);
}

// Offers from two friends open side by side: each dialog's Accept takes its own file, and the
// receive display shows that file's name and size, not those of the offer that came last.
TEST_F(ReceiveDisplayTest, OffersFromTwoFriendsKeepTheirOwnFiles)
{
    showOffer();   // Bob's C:\plan.txt, 8 kB
    const int bobs = last()->id;
    showOffer("Cy", "D:\\music\\song.ogg", 3000);
    ASSERT_EQ(yfrDialogCount(), 2);
    FriendsTest::sent.clear();
    yfrDialogPress(bobs, YFR_PRESS_OK, nullptr);
    const plChooserRequest_t *r = plChooserLastRequest();
    ASSERT_TRUE(plChooserIsShown() && r && r->save);
    EXPECT_EQ(r->name, "plan.txt");
    ASSERT_EQ(plChooserAnswer(path.c_str()), 1);
    ASSERT_EQ(ycPollFileDialog(), 1);
    ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
    ASSERT_TRUE(receiving());
    ASSERT_GE(FriendsTest::sent.size(), 1u);
    yfFriendMsg_t a = FriendsTest::sent[0].as<yfFriendMsg_t>();
    EXPECT_EQ(a.kind, (uint32_t)YF_KIND_FILE_ACCEPT);
    EXPECT_STREQ(a.recipient, "Bob");
    EXPECT_STREQ(a.text2, "C:\\plan.txt");
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST, 100));
    EXPECT_STREQ(last()->caption, "Receiving File");
    EXPECT_STREQ(last()->text, "File Name: plan.txt\nSize: 8.0 kB");
    EXPECT_EQ(yfCancelReceive("Bob"), 0);
    ended();
}

TEST_F(ReceiveDisplayTest, AReceiveThatEndsShortSaysSoAndTheUserClosesIt)
{
    // A sender gone silent is cut off by the receive; a receive that fails here says so.
    const struct {
        bool silence;
        const char *shown;
    } cases[] = {{true, "Transfer Cut Off"}, {false, "Transfer Failed"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        ypConn peer;
        ASSERT_NO_FATAL_FAILURE(acceptOffer(peer));
        ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST, 4000));
        ASSERT_EQ(yfrDialogCount(), 1);
        yfrDialogReceiveEnded("Cy", 0);   // another sender's: nothing
        EXPECT_EQ(status(), "4.0 kB at 4.0 kB/sec");
        if (c.silence) {
            plClockAdvance(YF_DEADMAN_MS);
        } else {
            yfControl_t failed = {"Bob", YF_CTL_RECEIVE_FAILED};
            yfrFileControlProc(0, 0, YF_MSG_CONTROL, &failed, (int)sizeof failed);
            yfCancelReceive("Bob");
        }
        ASSERT_TRUE(pump([&] { return status() == c.shown; })) << status();
        ended();
        // The dialog stays, keeping its progress, until the user closes it.
        ASSERT_EQ(yfrDialogCount(), 1);
        EXPECT_DOUBLE_EQ(last()->receivedKb, 4.0);
        yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
        EXPECT_EQ(yfrDialogCount(), 0);
    }

    // Once the dialog shows the end, a later notice changes nothing.
    {
        ypConn peer;
        ASSERT_NO_FATAL_FAILURE(acceptOffer(peer));
        ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST, 4000));
        ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_END, ""), 0);
        ASSERT_TRUE(pump([&] { return status() == "Transfer Complete"; })) << status();
        ended();
        yfrDialogReceiveEnded("Bob", 0);
        EXPECT_EQ(status(), "Transfer Complete");
        yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    }

    // A receive without a dialog (the avatar layer's) is forgotten: the sender's next offer opens.
    ASSERT_EQ(yfAcceptFile("avatar", path.c_str(), "Bob"), 0);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_NO_FATAL_FAILURE(chunk(peer, YF_CHUNK_FIRST, 4000));
    EXPECT_EQ(yfrDialogCount(), 0);
    showOffer();
    EXPECT_EQ(yfrDialogCount(), 0);   // ignored while the display lasts
    yfrDialogReceiveEnded("Bob", 0);
    showOffer();
    EXPECT_EQ(yfrDialogCount(), 1);
}

TEST_F(PeerTest, LoggingOutWhileTransfersRunEndsThemAndTheNextSessionLocks)
{
    // A receive with one chunk written and a send waiting for its acknowledgement.
    ASSERT_EQ(yfAcceptFile("a.bin", path.c_str(), "Bob"), 0);
    ypConn peer;
    ASSERT_NO_FATAL_FAILURE(connectPeer(peer));
    ASSERT_EQ(sendChunk(peer, "Bob", YF_CHUNK_FIRST, "part"), 0);
    ypRec ack(0);
    ASSERT_TRUE(readControl(peer, &ack));
    auto srv = receiver([](const ypRec &, int) { return 0u; });
    std::string p = offer(100);
    ASSERT_EQ(yfSendFile(p.c_str(), "Bob", "127.0.0.1", srv->port()), 0);
    ASSERT_TRUE(pump([&] { return seenState(YF_CHUNK_FIRST); }));

    // The logout closes the send channel and stops both threads: the sender ends after its
    // linger, the receive, whose friend is gone, deletes its file.
    ASSERT_EQ(yfDestroy(), 0);
    ASSERT_TRUE(pump([] {
        plClockAdvance(YF_LINGER_MS);
        return yfPeerJoinThreads(0) == 0 && busyEntries() == 0;
    }));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The next session takes its lock as usual.
    ASSERT_EQ(yfInit(1001, 2001, "Ann"), 0);
    ASSERT_EQ(yfLock(), 0);
    yfUnlock();
    EXPECT_EQ(yfAddFriend(YF_ONLINE | YF_SESSION, "Bob", "127.0.0.1"), 0);
}
