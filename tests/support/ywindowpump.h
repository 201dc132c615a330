// For tests on a real display: runs the window layer's pump (translate and dispatch) until a
// condition holds, in real time, for at most 5 s (times the slowdown factor).
#pragma once
#include <chrono>
#include <thread>

#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"

// Hands every message queued now (and what the toolkit has pending) to its window, without
// translating keys; returns at once when nothing is pending.
inline void PumpPending(void)
{
    plMsg_t m;
    while (plPeekMessage(&m))
        plDispatchMessage(&m);
}

template <class Pred>
bool PumpUntil(Pred pred)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(5000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        plMsg_t m;
        while (plPeekMessage(&m)) {
            plTranslateMessage(&m);
            plDispatchMessage(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
