// The server's connection loop: listening sockets of several services on one epoll set, each
// connection framed and keyed as the client's message layer expects (the key exchange under the
// handshake cipher, then a Blowfish key of fresh random bytes for that connection alone), input
// bounded per connection, and frames handed whole to the service's handler as unpacked records.
// One thread runs the loop; other threads hand it work through svNetPost.
//
//     svNetInit();
//     svNetListen(&appService, addr, 7000);
//     while (!stop) svNetStep(1000);
//     svNetDestroy();
//
// Handlers run on the loop thread; a connection stays valid until its closed handler returns.
// Connections are named by id (never reused within a run) where they must be remembered.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

typedef struct svConn_s svConn_t;

typedef struct {
    const char *name;   // for the log: "App Server", ...
    // A whole frame of a registered id, unpacked. The record is the registered size.
    void (*frame)(svConn_t *c, int msgId, int route, const uint8_t *record, int len);
    // The connection is gone (closed by either side); its session state is to be dropped.
    void (*closed)(svConn_t *c);
    // Frames a second this service allows a connection before it is cut off, and the burst.
    uint32_t rate, burst;
    // Bytes waiting to go out to one connection before a reader too slow is cut off.
    uint32_t sendMax;
} svService_t;

// Limits every connection lives within.
#define SV_MAX_CONNS 60000          // connections held at once over all services
#define SV_KEY_WAIT_MS 10000        // the key exchange must come within this after the accept

int svNetInit(void);
void svNetDestroy(void);
// Listens for a service. 0; -2 when another socket holds the address and port; -1 otherwise
// (e.g. the address is not one of this machine's).
int svNetListen(const svService_t *service, uint32_t addr, uint16_t port);
// A connected socket made elsewhere served as if the service had accepted it (tests and the fuzz
// target feed the loop through a socket pair). The connection, or null.
svConn_t *svNetAdopt(const svService_t *service, int sock);
// The port a service listens on (after a listen on port 0), or 0.
uint16_t svNetPort(const svService_t *service);
// One turn: waits at most timeoutMs for input, handles it, runs posted work and the ticks.
void svNetStep(int timeoutMs);
// Sends what was queued outside a turn (on the loop's thread, after svNetStep: what the database's
// notifications brought), as a turn's end does, rather than at the end of the next turn.
void svNetFlush(void);
// A function the loop runs on its thread at its next turn (from any thread).
void svNetPost(std::function<void()> work);
// A descriptor whose input wakes the loop from its wait (the database's notifications; whoever
// watches reads it after the turn), in place of the one watched before; -1 watches none.
void svNetWatch(int fd);
// A function the loop calls about once a second.
void svNetEveryTick(std::function<void()> tick);

// Sends a record of a registered id on a keyed connection. 0, or -1 (the connection is closing).
int svNetSend(svConn_t *c, int msgId, const void *record, int route = 0);
// Ends the connection after what is queued has gone out; the reason is logged once.
void svNetClose(svConn_t *c, const char *reason);

uint32_t svConnId(const svConn_t *c);
svConn_t *svConnById(uint32_t id);   // null once it is gone
const svService_t *svConnService(const svConn_t *c);
uint32_t svConnPeer(const svConn_t *c);    // IPv4 address, network order
uint32_t svConnLocal(const svConn_t *c);   // the address the peer reached us at
// A slot a service keeps its session in (null at first); the service frees it in its closed handler.
void *svConnData(const svConn_t *c);
void svConnSetData(svConn_t *c, void *data);

typedef struct {
    uint32_t connections, keyed;
    uint64_t framesIn, framesOut, bytesIn, bytesOut, cut;   // cut: ended for a fault or a limit
} svNetStats_t;
void svNetGetStats(svNetStats_t *out);
