// Xvfb on a display it picks itself (-displayfd): the number is read from a pipe once it listens.
#include "tests/e2e/yexvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>

std::string yeStartXvfb(int width, int height, int boundMs, pid_t *pid)
{
    *pid = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_t child = fork();
    if (child == 0) {
        // A program killed (a test by its time-out) takes its X server with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        setpgid(0, 0);
        // Without GLX: its software renderer takes the most of the server's start to load, and
        // the client draws its view itself.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten",
               "tcp", "-extension", "GLX", (char *)nullptr);
        _exit(127);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return "";
    }
    *pid = child;
    // The server writes its display number once it listens.
    std::string number;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < until) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    return number;
}
