// An X server of its own (Xvfb) for a program that drives the real client: the end-to-end harness
// and the benchmarks' frame recorder, which runs without the test framework.
#pragma once
#include <sys/types.h>

#include <string>

// Starts Xvfb with a screen of width x height x 24 on a display it picks itself; the display's
// number (no colon), or "" when the server ended, or said nothing within boundMs, before it
// listened. The server's pid goes to *pid either way (-1 when none was started); the server ends
// with the process that started it.
std::string yeStartXvfb(int width, int height, int boundMs, pid_t *pid);
