// What a server program needs of the system beyond plnet: one epoll set that holds thousands of
// sockets, non-blocking accepts, reads and writes, a listening socket in one call, the stop
// signals, the open-file limit and a terminal prompt that does not echo what is typed.
//
//     plPoller_t *p = plPollerNew();
//     plSocket_t l;
//     plServeListen(addr, 7000, 512, &l);
//     plPollerAdd(p, l, PL_POLL_READ, tag);
//     plPollerEvent_t ev[256];
//     int n = plPollerWait(p, ev, 256, 1000);   // ev[i].tag, ev[i].got
//     ... plServeAccept(l, &addr, &port), plServeRecv(s, buf, len), plServeSend(s, buf, len)
//     plPollerFree(p);
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/plnet.h"

// Readiness marks beside PL_POLL_READ (1) and PL_POLL_ERROR (4).
#define PL_POLL_WRITE 2

typedef struct plPoller_s plPoller_t;

typedef struct {
    uint64_t tag;   // what the socket was added with
    uint32_t got;   // PL_POLL_READ, PL_POLL_WRITE, PL_POLL_ERROR (hang-ups count as errors)
} plPollerEvent_t;

// A new empty set, or null.
plPoller_t *plPollerNew(void);
void plPollerFree(plPoller_t *p);
// Adds a socket, changes what it waits for, or takes it out. 0 or -1.
int plPollerAdd(plPoller_t *p, plSocket_t s, uint32_t want, uint64_t tag);
int plPollerChange(plPoller_t *p, plSocket_t s, uint32_t want, uint64_t tag);
int plPollerRemove(plPoller_t *p, plSocket_t s);
// Waits at most timeoutMs (below 0: no limit) for ready sockets; fills at most max events. The
// count, 0 on time-out (and when a signal cut the wait short), -1 on an error.
int plPollerWait(plPoller_t *p, plPollerEvent_t *out, int max, int timeoutMs);

// A non-blocking listening socket on addr:port (address reuse on, so a restart takes the port at
// once). PL_NET_OK, PL_NET_IN_USE or PL_NET_FAILED; the socket goes to *out.
int plServeListen(uint32_t addr, uint16_t port, int backlog, plSocket_t *out);
// One waiting connection, made non-blocking, without send delay and with keep-alive probes (a
// peer gone without a word is found within about two minutes); PL_SOCKET_NONE when none waits or
// the accept failed. *failed (when given) tells the two apart: 1 when connections may wait but
// none could be taken (out of descriptors or memory), so the listener stays readable and the
// caller must back off rather than ask again at once; 0 otherwise.
plSocket_t plServeAccept(plSocket_t listener, uint32_t *peerAddr, uint16_t *peerPort, int *failed = nullptr);

#define PL_SERVE_AGAIN (-2)
// Non-blocking receive: the count, 0 when the peer closed, PL_SERVE_AGAIN when nothing waits,
// -1 on an error.
int plServeRecv(plSocket_t s, void *buf, size_t len);
// Non-blocking send: the count that went out (0 when the socket's buffer is full), -1 when the
// peer is gone or on an error. Never raises a signal.
int plServeSend(plSocket_t s, const void *buf, size_t len);

// SIGINT and SIGTERM set the stop flag instead of ending the process; SIGPIPE is ignored.
void plServeCatchStop(void);
int plServeStopAsked(void);
void plServeAskStop(void);

// The processors this process may run on (its affinity), at least 1.
int plServeCpuCount(void);

// Raises the soft limit of open files towards want (up to the hard limit); the limit now.
int plServeRaiseFileLimit(int want);

// Makes a folder only its owner may enter (0700), or makes an existing one so. 0 or -1.
int plServePrivateDir(const char *path);

// Prints prompt on the terminal and reads one line without echo (the line end is dropped). 0, or
// -1 when there is no terminal to read from or the line does not fit size - 1 characters.
int plServeReadSecret(const char *prompt, char *out, size_t size);
