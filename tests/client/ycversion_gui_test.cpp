// The update offer on a real display, answered by the tests' modal script: the offer's question and
// the download window, each as the program lays them out, keep their controls inside the window,
// apart, each with room for its text (the status line and a labelled Cancel among them).
#include "client/shell/ycversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/shell/ycwindow.h"
#include "platform/window/plpanel.h"
#include "platform/window/plwindow.h"
#include "runtime/net/yvcheck.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ypanelcheck.h"
#include "tests/support/ywindowpump.h"

namespace {

struct Seen {
    std::vector<std::string> modals, faults;
    int polls = 0;
    bool windowChecked = false;
} S;

void s_Check(plPanel_t panel, const std::string &what)
{
    for (const std::string &f : plPanelLayoutFaults(panel, what))
        S.faults.push_back(f);
}

// The offer answered Yes (and any later box OK), each checked first.
int s_Modal(void *, plPanel_t dialog, const char *caption)
{
    S.modals.push_back(caption ? caption : "");
    s_Check(dialog, caption ? caption : "?");
    return 1;
}

// Two polls under way with the window up: the second checks it, laid out on the screen.
int sProgress(int *percent)
{
    *percent = ++S.polls * 20;
    if (S.polls < 2)
        return YV_STATE_STARTING;
    if (S.polls == 2) {
        plPanel_t w = (plPanel_t)ycVersionDownloadWindow();
        auto laidOut = [w] {
            int ids[16], x, y, width, height;
            const int n = plPanelControlIds(w, ids, 16);
            for (int i = 0; i < n && i < 16; i++)
                if (!plPanelControlRect(w, ids[i], &x, &y, &width, &height))
                    return false;
            return n > 0 && plPanelVisible(w) == 1;
        };
        if (w && PumpUntil(laidOut)) {
            s_Check(w, "Downloading Update");
            S.windowChecked = true;
        }
        return YV_STATE_DOWNLOADING;
    }
    return YV_STATE_COMPLETE;
}

const ycVersionService_t kService = {
    [] { return 0; },
    [](int32_t *size, int32_t *required) {
        *size = 1000;
        *required = 0;
        return 0;
    },
    [] { return 0; },
    sProgress,
    [] { return 0; },
    [] { return 0; },
};

TEST(VersionGui, TheOfferAndTheDownloadWindowLayOutClean)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ClientLog log;
    S = Seen();
    ycVersionSetService(&kService);
    plPanelScriptModal(s_Modal, nullptr);
    EXPECT_EQ(ycVersionInit(), 0);
    plPanelScriptModal(nullptr, nullptr);
    ycVersionSetService(nullptr);
    EXPECT_EQ(S.modals, std::vector<std::string>{"Update Available"});
    EXPECT_TRUE(S.windowChecked) << "the download window did not show";
    std::string all;
    for (const std::string &f : S.faults)
        all += "\n  " + f;
    EXPECT_TRUE(S.faults.empty()) << all;
    ycConfigReset();
    ycPlatformDestroy();
    plWindowShutdown();
}

}   // namespace
