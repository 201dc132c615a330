// TCP sockets of the platform layer against real loopback listeners.
#include "platform/net/plnet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint32_t kLoop = plNetAddr(127, 0, 0, 1);

// A listener on 127.0.0.1 at a port the kernel picks.
struct Listener {
    plSocket_t sock = PL_SOCKET_NONE;
    uint16_t port = 0;
    Listener()
    {
        sock = plNetTcpSocket();
        EXPECT_NE(sock, PL_SOCKET_NONE);
        EXPECT_EQ(plNetBind(sock, kLoop, 0), PL_NET_OK);
        EXPECT_EQ(plNetListen(sock, 16), 0);
        EXPECT_EQ(plNetLocalName(sock, nullptr, &port), 0);
    }
    ~Listener() { plNetClose(sock); }
};

// Receives exactly n bytes or fails the test.
std::string RecvExactly(plSocket_t s, size_t n)
{
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        int r = plNetRecv(s, buf, std::min(sizeof(buf), n - out.size()));
        if (r <= 0) {
            ADD_FAILURE() << "recv ended after " << out.size() << " bytes";
            break;
        }
        out.append(buf, (size_t)r);
    }
    return out;
}

}  // namespace

TEST(PlNet, ConnectAcceptExchangeBothWaysWithPeerAddress)
{
    Listener l;
    plSocket_t c = plNetConnect(kLoop, l.port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);

    uint32_t peer = 0;
    uint16_t peerPort = 0;
    plSocket_t a = plNetAccept(l.sock, &peer, &peerPort);
    ASSERT_NE(a, PL_SOCKET_NONE);
    EXPECT_EQ(peer, kLoop);
    uint16_t clientPort = 0;
    ASSERT_EQ(plNetLocalName(c, nullptr, &clientPort), 0);
    EXPECT_EQ(peerPort, clientPort);
    uint32_t seen = 0;
    uint16_t seenPort = 0;
    ASSERT_EQ(plNetPeerName(c, &seen, &seenPort), 0);
    EXPECT_EQ(seen, kLoop);
    EXPECT_EQ(seenPort, l.port);

    const unsigned char msg[] = {0x55, 0x11, 0x00, 0x05, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(plNetSendAll(c, msg, sizeof(msg), nullptr), (int)sizeof(msg));
    EXPECT_EQ(RecvExactly(a, sizeof(msg)), std::string((const char *)msg, sizeof(msg)));
    EXPECT_EQ(plNetSendAll(a, "pong", 4, nullptr), 4);
    EXPECT_EQ(RecvExactly(c, 4), "pong");

    plNetClose(a);
    plNetClose(c);
}

// The arrival a stamped receive gives is when the bytes reached the socket, on the monotonic clock,
// not when they were read; a socket without notes gives none.
TEST(PlNet, AStampedReceiveGivesTheArrivalNotTheRead)
{
    Listener l;
    plSocket_t c = plNetConnect(kLoop, l.port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);
    plSocket_t a = plNetAccept(l.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);
    auto monoNs = [] {
        return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    char buf[16];
    uint64_t arrival = 1;
    EXPECT_EQ(plNetSendAll(c, "plain", 5, nullptr), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(plNetRecvStamped(a, buf, sizeof buf, &arrival), 5);
    EXPECT_EQ(arrival, 0u);

    ASSERT_EQ(plNetStampArrivals(a, 1), 0);
    // The kernel turns its notes on a moment after the first socket of the machine asks for them:
    // until then what arrives has none. Wait for a noted piece before the one measured.
    for (int i = 0; i < 200 && arrival == 0; i++) {
        ASSERT_EQ(plNetSendAll(c, "prime", 5, nullptr), 5);
        ASSERT_EQ(plNetRecvStamped(a, buf, sizeof buf, &arrival), 5);
        if (arrival == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(arrival, 0u) << "the kernel never noted an arrival";
    uint64_t before = monoNs();
    EXPECT_EQ(plNetSendAll(c, "noted", 5, nullptr), 5);
    uint64_t sent = monoNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint64_t read = monoNs();
    EXPECT_EQ(plNetRecvStamped(a, buf, sizeof buf, &arrival), 5);
    EXPECT_EQ(std::string(buf, 5), "noted");
    // After the send began (a few milliseconds' slack for the two clocks read one after the other),
    // and well before the read.
    EXPECT_GE(arrival + 5000000u, before);
    EXPECT_LT(arrival + 100000000u, read) << "sent " << (read - sent) / 1000000 << " ms before the read";
    plNetClose(a);
    plNetClose(c);
}

TEST(PlNet, ConnectToClosedPortFails)
{
    uint16_t port;
    {
        Listener l;
        port = l.port;
    }
    EXPECT_EQ(plNetConnect(kLoop, port, 10, 0), PL_SOCKET_NONE);
    EXPECT_NE(plNetLastError(), 0);
    EXPECT_NE(std::string(plNetErrorText(plNetLastError())), "");
}

TEST(PlNet, ConnectToAFullAcceptQueueGivesUpAtItsBound)
{
    // A listener that never accepts and whose queue is full: the handshake of a further connect is
    // never answered. The connect must fail at its bound, not after the system's minutes of retries.
    plSocket_t l = plNetTcpSocket();
    ASSERT_EQ(plNetBind(l, kLoop, 0), PL_NET_OK);
    ASSERT_EQ(plNetListen(l, 0), 0);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(l, nullptr, &port), 0);
    std::vector<plSocket_t> fill;
    for (int i = 0; i < 2; i++)
        fill.push_back(plNetConnectWithin(kLoop, port, 1000, 0, 0));
    ASSERT_NE(fill[0], PL_SOCKET_NONE);

    auto t0 = std::chrono::steady_clock::now();
    plSocket_t c = plNetConnectWithin(kLoop, port, 1500, 10, 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(c, PL_SOCKET_NONE);
    EXPECT_EQ(plNetLastError(), ETIMEDOUT);
    EXPECT_GE(took, 1.4);
    EXPECT_LT(took, 10.0);   // generous: the machine may be loaded

    // A connect that succeeds leaves a blocking socket that carries data.
    Listener ok;
    plSocket_t d = plNetConnectWithin(kLoop, ok.port, 1500, 10, 0);
    ASSERT_NE(d, PL_SOCKET_NONE);
    plSocket_t a = plNetAccept(ok.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);
    EXPECT_EQ(plNetSendAll(a, "hi", 2, nullptr), 2);
    EXPECT_EQ(RecvExactly(d, 2), "hi");
    plNetClose(a);
    plNetClose(d);
    for (plSocket_t s : fill)
        plNetClose(s);
    plNetClose(l);
}

TEST(PlNet, SendAllDeliversEveryByteOfALargeBuffer)
{
    Listener l;
    plSocket_t c = plNetConnect(kLoop, l.port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);
    plSocket_t a = plNetAccept(l.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);

    // Far more than the socket buffers hold, so the kernel takes it in several partial sends.
    std::vector<unsigned char> big(8 << 20);
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (unsigned char)(i * 7 + (i >> 13));
    std::string got;
    std::thread reader([&] { got = RecvExactly(a, big.size()); });
    size_t sent = 0;
    EXPECT_EQ(plNetSendAll(c, big.data(), big.size(), &sent), (int)big.size());
    EXPECT_EQ(sent, big.size());
    reader.join();
    ASSERT_EQ(got.size(), big.size());
    EXPECT_EQ(memcmp(got.data(), big.data(), big.size()), 0);
    plNetClose(a);
    plNetClose(c);
}

TEST(PlNet, SendToGonePeerFailsWithoutSignal)
{
    Listener l;
    plSocket_t c = plNetConnect(kLoop, l.port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);
    plSocket_t a = plNetAccept(l.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);
    plNetClose(a);

    // The first send may still be taken by the kernel; the reset makes a later one fail. Without
    // MSG_NOSIGNAL the process would die of SIGPIPE here.
    std::vector<char> chunk(65536, 'x');
    int r = 0;
    for (int i = 0; i < 100 && r >= 0; i++)
        r = plNetSendAll(c, chunk.data(), chunk.size(), nullptr);
    EXPECT_EQ(r, PL_NET_CLOSED);
    plNetClose(c);
}

TEST(PlNet, SendTimeOutReportsWhatWentOut)
{
    Listener l;
    // 100 ms send time-out; the peer never reads, so the buffers fill and the send gives up.
    plSocket_t c = plNetConnect(kLoop, l.port, 0, 100000);
    ASSERT_NE(c, PL_SOCKET_NONE);
    plSocket_t a = plNetAccept(l.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);
    std::vector<char> big(64 << 20, 'y');
    size_t sent = 0;
    EXPECT_EQ(plNetSendAll(c, big.data(), big.size(), &sent), PL_NET_TIMEOUT);
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, big.size());
    plNetClose(a);
    plNetClose(c);
}

TEST(PlNet, PollReportsReadableListenerDataAndHangUp)
{
    Listener l;
    plPollEntry_t e[2] = {{l.sock, PL_POLL_READ, 99}, {PL_SOCKET_NONE, 0, 0}};
    EXPECT_EQ(plNetPoll(e, 1, 0), 0);
    EXPECT_EQ(e[0].got, 0u);

    plSocket_t c = plNetConnect(kLoop, l.port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);
    EXPECT_EQ(plNetPoll(e, 1, 5000), 1);
    EXPECT_EQ(e[0].got, (uint32_t)PL_POLL_READ);
    plSocket_t a = plNetAccept(l.sock, nullptr, nullptr);
    ASSERT_NE(a, PL_SOCKET_NONE);

    e[0] = {l.sock, PL_POLL_READ, 0};
    e[1] = {a, PL_POLL_READ, 0};
    EXPECT_EQ(plNetPoll(e, 2, 0), 0);
    ASSERT_EQ(plNetSendAll(c, "abc", 3, nullptr), 3);
    EXPECT_EQ(plNetPoll(e, 2, 5000), 1);
    EXPECT_EQ(e[0].got, 0u);
    EXPECT_EQ(e[1].got, (uint32_t)PL_POLL_READ);
    EXPECT_EQ(RecvExactly(a, 3), "abc");

    // A closed peer reads as ready with 0 bytes.
    plNetClose(c);
    EXPECT_EQ(plNetPoll(&e[1], 1, 5000), 1);
    EXPECT_TRUE(e[1].got & PL_POLL_READ);
    char b[8];
    EXPECT_EQ(plNetRecv(a, b, sizeof(b)), 0);
    plNetClose(a);
}

TEST(PlNet, PollTakesDescriptorsAboveSelectLimit)
{
    // select() cannot watch descriptors from 1024 on; poll() must.
    std::vector<plSocket_t> filler;
    plSocket_t high = PL_SOCKET_NONE;
    for (int i = 0; i < 1100; i++) {
        plSocket_t s = plNetTcpSocket();
        if (s == PL_SOCKET_NONE)
            break;
        filler.push_back(s);
        if (s >= 1024) {
            high = s;
            break;
        }
    }
    if (high == PL_SOCKET_NONE) {
        for (plSocket_t s : filler)
            plNetClose(s);
        GTEST_SKIP() << "descriptor limit below 1025";
    }
    ASSERT_EQ(plNetBind(high, kLoop, 0), PL_NET_OK);
    ASSERT_EQ(plNetListen(high, 4), 0);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(high, nullptr, &port), 0);
    plSocket_t c = plNetConnect(kLoop, port, 10, 0);
    ASSERT_NE(c, PL_SOCKET_NONE);
    plPollEntry_t e = {high, PL_POLL_READ, 0};
    EXPECT_EQ(plNetPoll(&e, 1, 5000), 1);
    EXPECT_EQ(e.got, (uint32_t)PL_POLL_READ);
    plNetClose(c);
    for (plSocket_t s : filler)
        plNetClose(s);
}

TEST(PlNet, ListenOnAPortAnotherSocketListenedOnFirstReportsInUse)
{
    // Two sockets that allow address reuse may both bind one port while neither listens: the one
    // that listens second is told the port is in use, so that a port scan can go on past it.
    plSocket_t a = plNetTcpSocket(), b = plNetTcpSocket();
    ASSERT_NE(a, PL_SOCKET_NONE);
    ASSERT_NE(b, PL_SOCKET_NONE);
    plNetSetReuseAddr(a, 1);
    plNetSetReuseAddr(b, 1);
    ASSERT_EQ(plNetBind(a, kLoop, 0), PL_NET_OK);
    uint16_t port = 0;
    ASSERT_EQ(plNetLocalName(a, nullptr, &port), 0);
    ASSERT_EQ(plNetBind(b, kLoop, port), PL_NET_OK);
    ASSERT_EQ(plNetListen(a, 4), 0);
    EXPECT_EQ(plNetListen(b, 4), PL_NET_IN_USE);
    plNetClose(b);
    plNetClose(a);
}

TEST(PlNet, BindScanSkipsTakenPortsAndExactBindReportsInUse)
{
    // Other tests may hold ports in the range too, so only the order is checked.
    plSocket_t first = plNetTcpSocket();
    uint16_t p1 = 0;
    ASSERT_EQ(plNetBindScan(first, kLoop, 8000, 8999, &p1), PL_NET_OK);
    ASSERT_EQ(plNetListen(first, 4), 0);

    plSocket_t exact = plNetTcpSocket();
    EXPECT_EQ(plNetBind(exact, kLoop, p1), PL_NET_IN_USE);
    plNetClose(exact);

    plSocket_t second = plNetTcpSocket();
    uint16_t p2 = 0;
    ASSERT_EQ(plNetBindScan(second, kLoop, p1, 8999, &p2), PL_NET_OK);
    EXPECT_GT(p2, p1);
    EXPECT_LE(p2, 8999);

    // A range of one taken port: in use, and the port tried is reported.
    plSocket_t third = plNetTcpSocket();
    uint16_t p3 = 0;
    EXPECT_EQ(plNetBindScan(third, kLoop, p1, p1, &p3), PL_NET_IN_USE);
    EXPECT_EQ(p3, p1);
    plNetClose(third);
    plNetClose(second);
    plNetClose(first);
}

TEST(PlNet, ResolveAndAddressText)
{
    struct {
        const char *host;
        uint32_t want;
    } cases[] = {
        {"127.0.0.1", plNetAddr(127, 0, 0, 1)},
        {"10.1.2.250", plNetAddr(10, 1, 2, 250)},
        {"localhost", plNetAddr(127, 0, 0, 1)},
        {"", 0},
        {nullptr, 0},
        {"1.2.3.999", 0},
        {"1..2.3", 0},
        {"no-such-host.invalid", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plNetResolve(c.host), c.want) << (c.host ? c.host : "(null)");

    char text[16];
    plNetAddrText(plNetAddr(192, 168, 0, 17), text, sizeof(text));
    EXPECT_STREQ(text, "192.168.0.17");
    uint32_t a = 0;
    EXPECT_EQ(plNetParseDotted("255.0.1.2", &a), 1);
    EXPECT_EQ(a, plNetAddr(255, 0, 1, 2));
    EXPECT_EQ(plNetParseDotted("localhost", &a), 0);

    char name[256];
    ASSERT_EQ(plNetHostName(name, sizeof(name)), 0);
    EXPECT_GT(strlen(name), 0u);
}
