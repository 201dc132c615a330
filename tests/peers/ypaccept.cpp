// Accept loop and listening socket of the loopback servers.
#include "tests/peers/ypaccept.h"

#include <chrono>

#include "platform/net/plnet.h"

int64_t ypNowMs(void)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ypListenLoopback(uint16_t *port)
{
    int s = plNetTcpSocket();
    if (s == PL_SOCKET_NONE)
        return -1;
    if (plNetBind(s, plNetAddr(127, 0, 0, 1), 0) != PL_NET_OK || plNetListen(s, 16) != 0 ||
        plNetLocalName(s, nullptr, port) != 0) {
        plNetClose(s);
        return -1;
    }
    return s;
}

void ypAcceptLoop(int listenSock, int maxConnections, int boundMs, const std::atomic<int> &stop,
                  const std::function<void(int sock)> &serve)
{
    int64_t end = ypNowMs() + boundMs;
    for (int served = 0; served < maxConnections && !stop.load() && ypNowMs() < end;) {
        // The bound is how soon a stop is seen while nobody connects (an idle server wakes ten
        // times a second).
        plPollEntry_t e = {listenSock, PL_POLL_READ, 0};
        if (plNetPoll(&e, 1, 100) <= 0)
            continue;
        int c = plNetAccept(listenSock, nullptr, nullptr);
        if (c == PL_SOCKET_NONE)
            continue;
        served++;
        serve(c);
        plNetClose(c);
    }
}
