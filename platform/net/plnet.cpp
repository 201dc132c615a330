// TCP sockets over POSIX: poll() for readiness (any descriptor number works, unlike select()),
// MSG_NOSIGNAL on every send so a dead peer gives an error rather than killing the process.
#include "platform/net/plnet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <vector>

// Wraps blocking and non-blocking IPv4 sockets so that callers see small result codes instead of
// errno. A client gets its socket from the connect calls; a server makes one, binds, listens and
// accepts, and both then receive, send and poll. Failing system calls go through s_Fail, which
// copies errno into a per-thread variable that plNetLastError reads later. That copy must be taken
// before a cleanup such as close, which may change errno. Addresses stay in network byte order
// throughout, while ports are swapped only where a sockaddr_in is filled or read.
static thread_local int s_lastError;

// Only reads errno, so a caller may still test errno after it, as plNetBind and plNetSendAll do. A
// success does not reset the saved number, so it has meaning only right after a failure.
static int s_Fail(void)
{
    s_lastError = errno;
    return -1;
}

int plNetLastError(void)
{
    return s_lastError;
}

const char *plNetErrorText(int err)
{
    return strerror(err);
}

// Only the port is swapped here: addr is in network order already, and a second swap would reverse
// its bytes.
static void s_FillAddr(struct sockaddr_in *sa, uint32_t addr, uint16_t port)
{
    memset(sa, 0, sizeof(*sa));
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    sa->sin_addr.s_addr = addr;
}

plSocket_t plNetTcpSocket(void)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        s_Fail();
        return PL_SOCKET_NONE;
    }
    return s;
}

void plNetClose(plSocket_t s)
{
    if (s >= 0)
        close(s);
}

// When this time runs out, a blocked send fails with EAGAIN, which plNetSendAll turns into
// PL_NET_TIMEOUT. Zero for both values means that sends wait without limit.
int plNetSetSendTimeout(plSocket_t s, int sec, int usec)
{
    struct timeval tv;
    tv.tv_sec = sec;
    tv.tv_usec = usec;
    if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0)
        return s_Fail();
    return 0;
}

// Has to be set before plNetBind, since the option is looked at when the address is bound.
int plNetSetReuseAddr(plSocket_t s, int on)
{
    int v = on ? 1 : 0;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v)) != 0)
        return s_Fail();
    return 0;
}

// Waits for a non-blocking connect to finish, at most ms milliseconds. 0 when it is connected.
static int s_FinishConnect(int s, int ms)
{
    // The monotonic clock keeps the deadline right when the system time is set during the wait.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s it
        // gives 1000 - 800 = 200 ms.
        long spent = (long)(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= ms) {
            errno = ETIMEDOUT;
            return -1;
        }
        struct pollfd p;
        p.fd = s;
        p.events = POLLOUT;
        p.revents = 0;
        // Only the time left is passed, so a wait resumed after a signal does not start the full
        // period again. The check above keeps it at 1 ms or more, never 0 or the negative value
        // that means no limit.
        int r = poll(&p, 1, (int)(ms - spent));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            continue;   // the loop head reports the time-out
        // Writable only means that the attempt has ended, a refused connection included. SO_ERROR
        // holds the outcome, which goes into errno for the caller to save.
        int err = 0;
        socklen_t len = sizeof(err);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
        return 0;
    }
}

plSocket_t plNetConnectWithin(uint32_t addr, uint16_t port, int connectMs, int sendSec, int sendUsec)
{
    plSocket_t s = plNetTcpSocket();
    if (s == PL_SOCKET_NONE)
        return PL_SOCKET_NONE;
    struct sockaddr_in sa;
    s_FillAddr(&sa, addr, port);
    // The connect runs without blocking so that a peer that never answers the handshake (a full
    // accept queue, a dropped packet) costs at most connectMs, not the system's minutes of retries.
    int flags = fcntl(s, F_GETFL, 0);
    // The old flags are kept so that the socket can be made blocking again after the handshake.
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        s_Fail();
        close(s);
        return PL_SOCKET_NONE;
    }
    int r = connect(s, (struct sockaddr *)&sa, sizeof(sa));
    // A connect cut short by a signal goes on in the background just like EINPROGRESS, so both are
    // waited for rather than called again. A bound of 0 or less becomes 1 ms, because
    // s_FinishConnect would otherwise report a time-out before it had polled once.
    if (r != 0 && (errno == EINPROGRESS || errno == EINTR))
        r = s_FinishConnect(s, connectMs > 0 ? connectMs : 1);
    // Restoring the flags is part of success: a socket left non-blocking would make plNetSendAll
    // report a time-out as soon as the send buffer is full.
    if (r != 0 || fcntl(s, F_SETFL, flags) != 0) {
        s_Fail();
        close(s);
        return PL_SOCKET_NONE;
    }
    // plNetSetSendTimeout has saved its error already, so the socket can be closed straight away.
    if ((sendSec || sendUsec) && plNetSetSendTimeout(s, sendSec, sendUsec) != 0) {
        close(s);
        return PL_SOCKET_NONE;
    }
    // Frames are small and answered one by one; waiting to coalesce them only adds latency.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return s;
}

plSocket_t plNetConnect(uint32_t addr, uint16_t port, int sendSec, int sendUsec)
{
    return plNetConnectWithin(addr, port, PL_NET_CONNECT_MS, sendSec, sendUsec);
}

int plNetBind(plSocket_t s, uint32_t addr, uint16_t port)
{
    struct sockaddr_in sa;
    s_FillAddr(&sa, addr, port);
    if (bind(s, (struct sockaddr *)&sa, sizeof(sa)) != 0) {
        s_Fail();
        return errno == EADDRINUSE ? PL_NET_IN_USE : PL_NET_FAILED;
    }
    return PL_NET_OK;
}

int plNetBindScan(plSocket_t s, uint32_t addr, uint16_t firstPort, uint16_t lastPort, uint16_t *bound)
{
    uint16_t port = firstPort;
    for (;;) {
        int r = plNetBind(s, addr, port);
        *bound = port;
        if (r != PL_NET_IN_USE)
            return r;
        // Tested before the increment, so a range ending at 65535 stops there instead of wrapping
        // to port 0.
        if (port >= lastPort)
            return PL_NET_IN_USE;
        port++;
    }
}

int plNetListen(plSocket_t s, int backlog)
{
    if (listen(s, backlog) != 0) {
        bool inUse = errno == EADDRINUSE;
        s_Fail();
        return inUse ? PL_NET_IN_USE : -1;
    }
    return 0;
}

// The new socket is blocking even if the listener is not, because on Linux accept4 takes the mode
// from its flags argument and not from the listener.
plSocket_t plNetAccept(plSocket_t s, uint32_t *peerAddr, uint16_t *peerPort)
{
    struct sockaddr_in sa;
    socklen_t len = sizeof(sa);
    int c;
    do {
        c = accept4(s, (struct sockaddr *)&sa, &len, SOCK_CLOEXEC);
    } while (c < 0 && errno == EINTR);
    if (c < 0) {
        s_Fail();
        return PL_SOCKET_NONE;
    }
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (peerAddr)
        *peerAddr = sa.sin_addr.s_addr;
    if (peerPort)
        *peerPort = ntohs(sa.sin_port);
    return c;
}

int plNetRecv(plSocket_t s, void *buf, size_t len)
{
    ssize_t r;
    do {
        r = recv(s, buf, len, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return s_Fail();
    return (int)r;
}

// The notes arrive as SO_TIMESTAMPNS control messages, which plNetRecvStamped looks for; plain
// plNetRecv does not see them.
int plNetStampArrivals(plSocket_t s, int on)
{
    int v = on ? 1 : 0;
    return setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &v, sizeof v) == 0 ? 0 : s_Fail();
}

static uint64_t s_ClockNs(clockid_t id)
{
    timespec t;
    clock_gettime(id, &t);
    return (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
}

// Reads like plNetRecv, but through recvmsg, which also delivers the kernel's control messages.
// The output is zeroed first, so each path without a stamp leaves 0.
int plNetRecvStamped(plSocket_t s, void *buf, size_t len, uint64_t *arrivalNs)
{
    *arrivalNs = 0;
    iovec iov{buf, len};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    ssize_t r;
    do {
        // Set again on each pass, because recvmsg overwrites the length with what it delivered.
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        r = recvmsg(s, &m, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return s_Fail();
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); r > 0 && c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS)
            continue;
        timespec t;
        // Copied out rather than read through a cast pointer, as CMSG_DATA need not be aligned for
        // a timespec.
        memcpy(&t, CMSG_DATA(c), sizeof t);
        // The kernel notes the real-time clock: its age now, taken back from the monotonic clock.
        uint64_t stamp = (uint64_t)t.tv_sec * 1000000000ull + (uint64_t)t.tv_nsec;
        // Both clocks are read together, so the age can be moved from one to the other. With a
        // stamp of 1000, real time 1500 and monotonic 9000, the age is 500 and the arrival 8500.
        // If the real-time clock was set back meanwhile, the age counts as 0 instead of wrapping
        // round.
        uint64_t real = s_ClockNs(CLOCK_REALTIME), mono = s_ClockNs(CLOCK_MONOTONIC);
        uint64_t age = real > stamp ? real - stamp : 0;
        *arrivalNs = mono > age ? mono - age : 0;
    }
    return (int)r;
}

// The send time-out applies to each send call, not to the whole buffer, so a slow peer that keeps
// taking some bytes can hold the call for longer. After a failure part of the data may be out
// already; *sent tells how much.
int plNetSendAll(plSocket_t s, const void *buf, size_t len, size_t *sent)
{
    const char *p = (const char *)buf;
    size_t done = 0;
    while (done < len) {
        ssize_t r = send(s, p + done, len - done, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            s_Fail();
            if (sent)
                *sent = done;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return PL_NET_TIMEOUT;
            if (errno == EPIPE || errno == ECONNRESET)
                return PL_NET_CLOSED;
            return PL_NET_FAILED;
        }
        done += (size_t)r;
    }
    if (sent)
        *sent = done;
    return (int)len;
}

// Builds a pollfd array for each call and translates the marks both ways. An entry that wants
// nothing can still come back with an error or a hang-up, since poll reports those unasked. A
// negative socket is skipped by poll and never becomes ready.
int plNetPoll(plPollEntry_t *entries, int count, int timeoutMs)
{
    std::vector<struct pollfd> fds((size_t)count);
    for (int i = 0; i < count; i++) {
        fds[i].fd = entries[i].sock;
        fds[i].events = (entries[i].want & PL_POLL_READ) ? POLLIN : 0;
        fds[i].revents = 0;
        entries[i].got = 0;
    }
    int r = poll(fds.data(), (nfds_t)count, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0) {
        // A signal looks like a time-out to the caller; the got marks were cleared above, so none
        // is stale.
        if (errno == EINTR)
            return 0;
        return s_Fail();
    }
    int ready = 0;
    for (int i = 0; i < count; i++) {
        uint32_t got = 0;
        // A hang-up still has to be read (it reads as 0 bytes), so it counts as readable.
        if (fds[i].revents & (POLLIN | POLLHUP))
            got |= PL_POLL_READ;
        if (fds[i].revents & (POLLERR | POLLNVAL))
            got |= PL_POLL_ERROR;
        entries[i].got = got;
        if (got)
            ready++;
    }
    return ready;
}

int plNetSocketPair(plSocket_t out[2])
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return s_Fail();
    out[0] = fds[0];
    out[1] = fds[1];
    return 0;
}

// Adds to the flags already set, so the others survive. plNetSendAll then returns PL_NET_TIMEOUT
// as soon as the buffer is full.
int plNetSetNonBlocking(plSocket_t s)
{
    int fl = fcntl(s, F_GETFL, 0);
    if (fl < 0 || fcntl(s, F_SETFL, fl | O_NONBLOCK) != 0)
        return s_Fail();
    return 0;
}

int plNetPeerName(plSocket_t s, uint32_t *addr, uint16_t *port)
{
    struct sockaddr_in sa;
    socklen_t len = sizeof(sa);
    if (getpeername(s, (struct sockaddr *)&sa, &len) != 0 || sa.sin_family != AF_INET)
        return s_Fail();
    if (addr)
        *addr = sa.sin_addr.s_addr;
    if (port)
        *port = ntohs(sa.sin_port);
    return 0;
}

int plNetLocalName(plSocket_t s, uint32_t *addr, uint16_t *port)
{
    struct sockaddr_in sa;
    socklen_t len = sizeof(sa);
    if (getsockname(s, (struct sockaddr *)&sa, &len) != 0 || sa.sin_family != AF_INET)
        return s_Fail();
    if (addr)
        *addr = sa.sin_addr.s_addr;
    if (port)
        *port = ntohs(sa.sin_port);
    return 0;
}

// inet_pton wants all four parts, so "10.1" is refused, as is a part above 255. *addr is written
// only on success.
int plNetParseDotted(const char *text, uint32_t *addr)
{
    if (!text || !*text)
        return 0;
    for (const char *p = text; *p; p++)
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return 0;
    struct in_addr in;
    if (inet_pton(AF_INET, text, &in) != 1)
        return 0;
    *addr = in.s_addr;
    return 1;
}

uint32_t plNetResolve(const char *host)
{
    if (!host || !*host)
        return 0;
    // Text of digits and dots is an address or nothing; it is never sent to a name server.
    if (strspn(host, "0123456789.") == strlen(host)) {
        uint32_t a = 0;
        return plNetParseDotted(host, &a) ? a : 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return 0;
    uint32_t out = 0;
    for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            out = ((struct sockaddr_in *)ai->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(res);
    return out;
}

int plNetHostName(char *out, size_t size)
{
    if (!out || size == 0)
        return -1;
    if (gethostname(out, size) != 0) {
        out[0] = 0;
        return s_Fail();
    }
    // gethostname may leave a cut-off name without its terminator, so the last byte is always set.
    out[size - 1] = 0;
    return 0;
}

// The bytes are read in memory order, which is the dotted order on any machine, so no swap is
// needed.
void plNetAddrText(uint32_t addr, char *out, size_t size)
{
    const unsigned char *b = (const unsigned char *)&addr;
    snprintf(out, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Writes the bytes in memory order: 127, 0, 0, 1 is stored as 7F 00 00 01, whatever number that
// makes on the host. Only the low 8 bits of each argument are kept.
uint32_t plNetAddr(int a, int b, int c, int d)
{
    uint32_t out;
    unsigned char *p = (unsigned char *)&out;
    p[0] = (unsigned char)a;
    p[1] = (unsigned char)b;
    p[2] = (unsigned char)c;
    p[3] = (unsigned char)d;
    return out;
}
