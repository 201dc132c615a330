// TCP sockets of the platform layer: IPv4 stream sockets, readiness polling, name resolution.
// Addresses are IPv4 numbers in network byte order (the four bytes in the order of their dotted
// text), as name resolution returns them; ports are host numbers.
#pragma once
#include <cstddef>
#include <cstdint>

typedef int plSocket_t;
#define PL_SOCKET_NONE (-1)

// Poll marks, in and out.
#define PL_POLL_READ 1
#define PL_POLL_ERROR 4

typedef struct {
    plSocket_t sock;
    uint32_t want;    // PL_POLL_READ
    uint32_t got;     // PL_POLL_READ and PL_POLL_ERROR, filled by plNetPoll
} plPollEntry_t;

// Results of the calls that can fail in more than one way.
#define PL_NET_OK 0
#define PL_NET_FAILED (-1)
#define PL_NET_IN_USE (-2)     // bind: the address and port are taken
#define PL_NET_TIMEOUT (-3)    // send: the send time-out ran out
#define PL_NET_CLOSED (-4)     // send: the peer has gone

// The error number of the calling thread's last failed call, and a text for it.
int plNetLastError(void);
const char *plNetErrorText(int err);

// A new IPv4 TCP socket, or PL_SOCKET_NONE.
plSocket_t plNetTcpSocket(void);
void plNetClose(plSocket_t s);

// How long a connect waits for the peer's handshake by default.
#define PL_NET_CONNECT_MS 5000

// Connects to addr:port, waiting at most connectMs milliseconds for the handshake (ETIMEDOUT after).
// On success the socket is blocking and its send time-out is sendSec seconds and sendUsec microseconds
// (0, 0 = none). Returns the socket, or PL_SOCKET_NONE (plNetLastError says why).
plSocket_t plNetConnectWithin(uint32_t addr, uint16_t port, int connectMs, int sendSec, int sendUsec);
// plNetConnectWithin with the default bound PL_NET_CONNECT_MS.
plSocket_t plNetConnect(uint32_t addr, uint16_t port, int sendSec, int sendUsec);

int plNetSetSendTimeout(plSocket_t s, int sec, int usec);
int plNetSetReuseAddr(plSocket_t s, int on);

// Binds to addr:port. PL_NET_OK, PL_NET_IN_USE or PL_NET_FAILED.
int plNetBind(plSocket_t s, uint32_t addr, uint16_t port);
// Binds to the first free port of firstPort..lastPort; the port taken goes to *bound. PL_NET_OK,
// or PL_NET_IN_USE when every port is taken (*bound = the last port tried), PL_NET_FAILED otherwise.
int plNetBindScan(plSocket_t s, uint32_t addr, uint16_t firstPort, uint16_t lastPort, uint16_t *bound);
// Listens with the given backlog (the system caps it). 0; PL_NET_IN_USE when another socket
// listens on the port first (two sockets that allow address reuse may both bind a port that no
// socket listens on yet); -1 otherwise.
int plNetListen(plSocket_t s, int backlog);

// Accepts one connection; the peer's address and port go to the outputs when not null.
// Returns the new socket or PL_SOCKET_NONE.
plSocket_t plNetAccept(plSocket_t s, uint32_t *peerAddr, uint16_t *peerPort);

// Receives at most len bytes: the count, 0 when the peer has closed, -1 on an error.
// Interrupted calls are resumed.
int plNetRecv(plSocket_t s, void *buf, size_t len);

// Has the kernel note when each piece of a socket's input arrived (on = 1), for plNetRecvStamped.
// 0 or -1.
int plNetStampArrivals(plSocket_t s, int on);
// plNetRecv that also gives when the last of the bytes read had arrived at the socket, on the
// monotonic clock in nanoseconds (the clock of CLOCK_MONOTONIC, one for every process), from the
// kernel's note of its arrival: the time the data waited for the reader is not in it. *arrivalNs
// is 0 when the socket keeps no notes (plNetStampArrivals), nothing was read, or the piece came
// before the kernel had turned its notes on (a moment after the machine's first socket asks).
int plNetRecvStamped(plSocket_t s, void *buf, size_t len, uint64_t *arrivalNs);

// Sends every byte, looping over partial sends; never raises a signal on a closed peer.
// Returns len, or PL_NET_TIMEOUT, PL_NET_CLOSED or PL_NET_FAILED (*sent, when not null, gets the
// bytes that went out before the failure).
int plNetSendAll(plSocket_t s, const void *buf, size_t len, size_t *sent);

// Waits until one of the sockets is ready or timeoutMs passes (below 0: no limit). Fills the got
// marks. Returns the count of ready entries, 0 on time-out, -1 on an error.
int plNetPoll(plPollEntry_t *entries, int count, int timeoutMs);

// A connected pair of local stream sockets, for waking a thread that waits in plNetPoll. 0 or -1.
int plNetSocketPair(plSocket_t out[2]);
// Makes a socket's receives and sends return at once instead of blocking. 0 or -1.
int plNetSetNonBlocking(plSocket_t s);

// The address and port of either end of a connected socket. 0 or -1.
int plNetPeerName(plSocket_t s, uint32_t *addr, uint16_t *port);
int plNetLocalName(plSocket_t s, uint32_t *addr, uint16_t *port);

// Dotted-quad text to address: 1 and *addr on success, 0 when the text is not one.
int plNetParseDotted(const char *text, uint32_t *addr);
// The first IPv4 address of a host name (dotted text is parsed, not looked up); 0 when it does not resolve.
uint32_t plNetResolve(const char *host);
// This machine's host name into out (NUL-terminated). 0 or -1.
int plNetHostName(char *out, size_t size);
// "%d.%d.%d.%d" of an address; out holds at least 16 bytes.
void plNetAddrText(uint32_t addr, char *out, size_t size);
// The address in dotted form made from four numbers (a.b.c.d), for tests and built-in defaults.
uint32_t plNetAddr(int a, int b, int c, int d);
