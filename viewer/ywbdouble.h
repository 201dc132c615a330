// The scripted viewer backend for tests: frames and page controls in memory that record what the
// viewer asks of them. Tests read a frame's state and feed events in through the BrowserWnd::On*
// entry points; ywbDoublePump delivers what a frame posted to itself.
#pragma once
#include <string>
#include <vector>

#include "viewer/ywbbackend.h"

struct ywbDoubleFrame {
    BrowserWnd *owner;
    ywbDoubleFrame *opener;
    ywbRect_t rect;              // inclusive, as last placed
    bool shown;
    bool iconic;
    bool active;
    bool bars[2];                // toolbar, status bar visible
    std::string caption;
    std::string status;
    bool enabled[8];             // per toolbar button, in toolbar order
    bool navigateFails;          // the next navigations do not start
    bool hasDocument;            // whether a body size can be asked
    std::vector<std::string> calls;   // "navigate <url>", "stop", "reload", "back", "forward", ...
    std::vector<int> menuPositions;   // the last history menu
    std::vector<std::string> menuTexts;
    int hideNotices;             // posted, not yet delivered
};

const ywbBackend_t *ywbDoubleBackend(void);
// Frame creation fails while this is set.
void ywbDoubleFailCreate(bool fail);
// The frames alive, in creation order.
const std::vector<ywbDoubleFrame *> &ywbDoubleFrames(void);
// The double's record of a viewer's frame.
ywbDoubleFrame *ywbDoubleOf(ywbFrame_t *frame);
// Delivers the hide notices the frames posted.
void ywbDoublePump(void);
// How many of a frame's calls start with the text.
int ywbDoubleCount(const ywbDoubleFrame *frame, const std::string &prefix);
