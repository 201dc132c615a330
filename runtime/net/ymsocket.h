// Socket layer of the message layer: a table of socket slots and of routes (channels sharing one
// socket), connect and listen, accept, the key exchange that moves a socket from the handshake
// cipher to its own connection key, the message thread that waits for the sockets that are ready
// (and looks at those alone), frame reassembly, sending, and lost-connection reports (message 98)
// into the channel's receive queue.
#pragma once
#include <cstdint>

#define YMSK_SLOTS 1024
#define YMSK_ROUTES 1024
#define YMSK_PARTIAL_LEN 8162   // the largest frame a slot reassembles
#define YMSK_READ_LEN 4081      // bytes taken by one read
#define YMSK_REUSE_MS 5000      // a closed slot is not taken again before this
#define YMSK_EXCHANGE_WAIT_MS 5000
#define YMSK_POLL_MS 500
#define YMSK_SEND_TIMEOUT_SEC 10

// Slot states; a connected slot adds SHARED and, until its key exchange is done, PENDING.
#define YMSK_FREE 0
#define YMSK_CONNECTED 1
#define YMSK_LISTENING 2
#define YMSK_ACCEPTED 3
#define YMSK_SHARED 16
#define YMSK_PENDING 32
#define YMSK_ROUTE_IN_USE 17

// What tests and the connection manager may read of a slot.
typedef struct {
    int32_t channel;     // -1 when free
    uint32_t state;
    uint32_t cipher;     // 0 plain, 8 handshake, 4 after the key exchange
    uint32_t peerAddr;   // accepted slots: the peer's address
    int partialLen;
    uint32_t reuseAtMs;  // platform tick before which a freed slot is not taken
} ymskSlotInfo_t;

// Starts the layer and the message thread: 0, or -1 when already started or a step fails.
int ymskInit(void);
// Stops and joins the message thread, then closes every socket. Nothing when not started.
void ymskDestroy(void);
int ymskIsStarted(void);

// 0, -1 (host not found, connect or send failure) or -16 (no free slot or route).
int ymskConnect(int channel, uint32_t flags, const char *host, int port);
// port: in, 0 for the first free port from 8000; out, the bound port. host: out, at least 16
// bytes, the local address text. 0, -1, -14 (bind failed) or -16.
int ymskOpenListenChannel(int channel, int network, char *hostOut, int *port);
// 0; -1 send failure or the key exchange did not finish; -2 bad socket; -10 the socket's key
// exchange is still pending after the wait; or the packer's result.
int ymskSendChannel(int channel, int32_t socketWord, int priority, int msgId, const void *record);
// One wait of at most timeoutMs (below 1: no limit) for ready sockets, then one pass over those
// that are ready: reads, losses, accepts; returns 10.
int ymskPoll(int timeoutMs);
int ymskCloseChannel(int channel);
// 0, or -2 when the channel is not listening.
int ymskCloseChannelSocket(int channel, int32_t socketWord);
void ymskCloseSocket(int32_t socketWord, int quiet);
// The route's channel, or the slot's channel for route 0; -1 when there is none.
int ymskRouteChannel(int slot, int route);
// IPv4 address (network byte order) of dotted text or a host name; 0 when it does not resolve.
uint32_t ymskResolveHost(const char *host);
// The local address for a network (0, 1, 2) into text (at least 16 bytes); returns the address to bind.
uint32_t ymskLocalAddress(int network, char *text);

// For tests and the connection manager: 0 and the slot's state, -1 for a slot outside the table.
int ymskGetSlot(int slot, ymskSlotInfo_t *out);
int ymskSlotCount(void);
int ymskRouteCount(void);

// While the message thread hands on the frames of one socket: 0 with the channel (of the frame's
// route, or the socket's) and socket word of the frame being handed on; -1 on any other thread or
// outside a hand-off. Direct callbacks use it to take replies only from the socket they expect.
int ymskCurrentSource(int *channel, int32_t *socketWord);
// Arrival notes: from ymskStampArrivals(1) on, the sockets opened or accepted have the kernel note
// when their input arrives. During a hand-off, ymskCurrentArrival is when the read that completed
// the frame arrived at the socket (monotonic clock, nanoseconds; the latest piece of that read, so
// never earlier than the frame's own last byte), before the message thread was woken and ran; 0
// outside a hand-off or for a socket without notes. Measurements use it to leave the reader's own
// wait for a processor out of a delivery's time.
void ymskStampArrivals(int on);
uint64_t ymskCurrentArrival(void);
