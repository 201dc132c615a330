// What the one-connection-at-a-time loopback servers share: the real-time clock of their bounds, a
// listening socket on 127.0.0.1, and the accept loop that serves each connection in turn.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Milliseconds of the steady clock (real time, whatever the platform clock is set to).
int64_t ypNowMs(void);
// A socket listening on 127.0.0.1 at a free port, written to *port; -1 on failure.
int ypListenLoopback(uint16_t *port);
// Accepts connections one at a time and hands each to serve, closing it after, until
// maxConnections were served, stop is set or boundMs of real time have passed.
void ypAcceptLoop(int listenSock, int maxConnections, int boundMs, const std::atomic<int> &stop,
                  const std::function<void(int sock)> &serve);
