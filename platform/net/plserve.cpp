// Server-side system services over Linux: epoll, non-blocking sockets, signals, rlimits, termios.
#include "platform/net/plserve.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// Gives an event-driven server its system calls: an epoll set, non-blocking sockets, a stop flag
// and some process set-up. A listener from plServeListen goes into a poller, and when it is
// readable plServeAccept is called for new sockets, which the caller adds in turn. Each event
// carries back the tag given when its socket was added or last changed, which is how the caller
// finds its connection. Failures come back as return values and are not saved for plNetLastError.
// The stop flag is the one piece of state shared across calls, set by a signal or by
// plServeAskStop.
struct plPoller_s {
    int fd;
};

// No edge-triggered flag is set, so a socket is reported again on each wait until it is drained.
// For the same reason PL_POLL_WRITE should be wanted only while data is pending, or an idle socket
// with buffer space wakes each wait.
static uint32_t s_ToEpoll(uint32_t want)
{
    uint32_t e = 0;
    if (want & PL_POLL_READ)
        e |= EPOLLIN;
    if (want & PL_POLL_WRITE)
        e |= EPOLLOUT;
    return e;
}

plPoller_t *plPollerNew(void)
{
    int fd = epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0)
        return nullptr;
    plPoller_t *p = new plPoller_t;
    p->fd = fd;
    return p;
}

// Closes the epoll descriptor only; the sockets in the set stay open and belong to the caller.
void plPollerFree(plPoller_t *p)
{
    if (!p)
        return;
    close(p->fd);
    delete p;
}

static int s_Ctl(plPoller_t *p, int op, plSocket_t s, uint32_t want, uint64_t tag)
{
    if (!p || s < 0)
        return -1;
    struct epoll_event ev;
    memset(&ev, 0, sizeof ev);
    ev.events = s_ToEpoll(want);
    ev.data.u64 = tag;
    return epoll_ctl(p->fd, op, s, &ev) == 0 ? 0 : -1;
}

int plPollerAdd(plPoller_t *p, plSocket_t s, uint32_t want, uint64_t tag)
{
    return s_Ctl(p, EPOLL_CTL_ADD, s, want, tag);
}

// Replaces both the marks and the tag, so the tag has to be passed again even when only the marks
// change.
int plPollerChange(plPoller_t *p, plSocket_t s, uint32_t want, uint64_t tag)
{
    return s_Ctl(p, EPOLL_CTL_MOD, s, want, tag);
}

int plPollerRemove(plPoller_t *p, plSocket_t s)
{
    return s_Ctl(p, EPOLL_CTL_DEL, s, 0, 0);
}

int plPollerWait(plPoller_t *p, plPollerEvent_t *out, int max, int timeoutMs)
{
    if (!p || !out || max <= 0)
        return -1;
    struct epoll_event evs[256];
    // Sockets beyond the 256 that fit here are not lost: they stay ready and come with a later
    // wait.
    if (max > 256)
        max = 256;
    int n = epoll_wait(p->fd, evs, max, timeoutMs);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    for (int i = 0; i < n; i++) {
        uint32_t got = 0;
        if (evs[i].events & EPOLLIN)
            got |= PL_POLL_READ;
        if (evs[i].events & EPOLLOUT)
            got |= PL_POLL_WRITE;
        // Input and a hang-up can come together, giving PL_POLL_READ and PL_POLL_ERROR (1 + 4 =
        // 5), so there may be data left to read. plNetPoll differs here: it marks a hang-up as
        // readable.
        if (evs[i].events & (EPOLLERR | EPOLLHUP))
            got |= PL_POLL_ERROR;
        out[i].tag = evs[i].data.u64;
        out[i].got = got;
    }
    return n;
}

int plServeListen(uint32_t addr, uint16_t port, int backlog, plSocket_t *out)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (s < 0)
        return PL_NET_FAILED;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    if (bind(s, (struct sockaddr *)&sa, sizeof sa) != 0) {
        // Saved first, because close may change errno before it is tested.
        int err = errno;
        close(s);
        return err == EADDRINUSE ? PL_NET_IN_USE : PL_NET_FAILED;
    }
    if (listen(s, backlog) != 0) {
        close(s);
        return PL_NET_FAILED;
    }
    *out = s;
    return PL_NET_OK;
}

plSocket_t plServeAccept(plSocket_t listener, uint32_t *peerAddr, uint16_t *peerPort, int *failed)
{
    if (failed)
        *failed = 0;
    struct sockaddr_in sa;
    int s;
    for (;;) {
        // Set anew for each try, since accept4 overwrites it with the size of the address it
        // returned.
        socklen_t len = sizeof sa;
        s = accept4(listener, (struct sockaddr *)&sa, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0)
            break;
        // A connection the peer dropped while it waited, or a signal: the next may be fine.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        // EAGAIN just means that the queue is empty, the normal end of an accept loop, and so is
        // not a failure.
        if (failed && errno != EAGAIN && errno != EWOULDBLOCK)
            *failed = 1;
        return PL_SOCKET_NONE;
    }
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A peer whose machine vanished (no close ever comes) is found within about two minutes.
    int idle = 60, interval = 10, count = 6;
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    // After 60 seconds of silence come 6 probes 10 seconds apart: 60 + 6 * 10 = 120 seconds until
    // the connection is dropped.
    setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    if (peerAddr)
        *peerAddr = sa.sin_addr.s_addr;
    if (peerPort)
        *peerPort = ntohs(sa.sin_port);
    return s;
}

// "Nothing waits" needs a code of its own, because 0 already means that the peer closed.
int plServeRecv(plSocket_t s, void *buf, size_t len)
{
    for (;;) {
        ssize_t n = recv(s, buf, len, 0);
        if (n >= 0)
            return (int)n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PL_SERVE_AGAIN : -1;
    }
}

// May take only part of the data. The caller keeps the rest and waits for PL_POLL_WRITE before it
// sends again.
int plServeSend(plSocket_t s, const void *buf, size_t len)
{
    for (;;) {
        ssize_t n = send(s, buf, len, MSG_NOSIGNAL);
        if (n >= 0)
            return (int)n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// Atomic because a signal handler and any thread may set it while others read it. Nothing sets it
// back to 0, so a stop once asked for stays.
static std::atomic<int> s_stop{0};

static void s_OnStop(int)
{
    s_stop.store(1);
}

void plServeCatchStop(void)
{
    struct sigaction sa;
    // Zeroed flags leave SA_RESTART off. A signal therefore cuts plPollerWait short with 0, and
    // the caller can look at the flag without waiting for the time-out.
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = s_OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int plServeStopAsked(void)
{
    return s_stop.load();
}

// Only sets the flag and wakes nobody: a thread inside plPollerWait sees it once its wait returns.
void plServeAskStop(void)
{
    s_stop.store(1);
}

// A process pinned to 4 of 16 processors gets 4. The count of online processors is used only when
// the affinity cannot be read.
int plServeCpuCount(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

// Never lowers the limit. With want 10000, a soft limit of 1024 and a hard limit of 4096, the
// result is 4096.
int plServeRaiseFileLimit(int want)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return -1;
    rlim_t target = (rlim_t)want;
    if (target > rl.rlim_max)
        target = rl.rlim_max;
    if (rl.rlim_cur < target) {
        rl.rlim_cur = target;
        setrlimit(RLIMIT_NOFILE, &rl);
        // Read back so that the result is the limit in force even if setting it failed.
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    return (int)rl.rlim_cur;
}

// Talks to /dev/tty rather than standard input, so the prompt works when input or output is
// redirected.
int plServeReadSecret(const char *prompt, char *out, size_t size)
{
    if (!out || size < 2)
        return -1;
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios old, quiet;
    if (tcgetattr(fd, &old) != 0) {
        close(fd);
        return -1;
    }
    quiet = old;
    quiet.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
    // Line mode lets the user correct typing with backspace before the line is handed over.
    quiet.c_lflag |= ICANON;
    if (prompt && write(fd, prompt, strlen(prompt)) < 0) {
        close(fd);
        return -1;
    }
    // Done after the prompt is out, so the failures above have no terminal settings to restore.
    // TCSAFLUSH also drops anything typed before echo went off.
    tcsetattr(fd, TCSAFLUSH, &quiet);
    size_t n = 0;
    int rc = -1;
    for (;;) {
        char c;
        ssize_t r = read(fd, &c, 1);
        if (r <= 0)
            break;
        if (c == '\n' || c == '\r') {
            rc = 0;
            break;
        }
        if (n + 1 >= size) {   // too long: read to the line end and refuse
            // Setting n to size marks the line as too long and keeps this test true for the rest
            // of it. With size 8, seven characters fit and the eighth sets n to 8. Reading on to
            // the line end keeps the remainder from reaching the next reader of the terminal.
            n = size;
            continue;
        }
        out[n++] = c;
    }
    tcsetattr(fd, TCSAFLUSH, &old);
    // The user's own Enter was not echoed, so the cursor is moved to a new line here.
    if (write(fd, "\n", 1) < 0)
        rc = -1;
    close(fd);
    if (n >= size)
        rc = -1;
    out[rc == 0 ? n : 0] = 0;
    // On failure the whole buffer is cleared, so no part of what was typed stays in it.
    if (rc != 0)
        memset(out, 0, size);
    return rc;
}

int plServePrivateDir(const char *path)
{
    if (!path || !*path)
        return -1;
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return -1;
    // Needed after mkdir too: the umask can take bits away from a new folder, and an existing one
    // may have a wider mode. Parent folders are not made.
    return chmod(path, 0700) == 0 ? 0 : -1;
}
