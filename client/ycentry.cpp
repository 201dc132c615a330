// Program entry and main loop.
#include "client/ycentry.h"

#include "client/ycsplash.h"
#include "client/ycstartup.h"
#include "client/ydispatch.h"
#include "platform/kernel/plinstance.h"
#include "platform/kernel/plpath.h"
#include "platform/window/plwindow.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"

// Carries one session from the instance lock to the process exit code. The splash, timer and
// dispatcher come up before the modules, and the loop then alternates one dispatcher step with the
// timer callbacks. A failed start skips the loop yet passes through the same teardown.
const char *ycProgramFolder(void)
{
    return plProgramDir().c_str();
}

int ycMain(void)
{
    int lock = plInstanceLock(YC_INSTANCE_LOCK);
    if (lock == 0) {
        plMessageBox(0, "Another copy of Yaro is already running...", "Startup error...", PL_MB_OK);
        return 0;
    }
    ycSplashShow(0);
    ycTimerInit();
    ydDispatcherInit();
    // Taken once here; nothing changes the working directory afterwards.
    plProgramDir();
    // A negative lock result is only logged, whereas 0 has already ended the run above.
    if (lock < 0)
        ylLogWrite(YL_WARNING, "ycMain: no single-instance lock, going on without it");

    int result = YC_EXIT_START_FAILED;
    if (ycInitialize() == 0) {
        ycRegisterFrameCallbacks();
        ycSplashClose();
        const ycModules_t *m = ycModules();
        int welcomed = m->welcome ? m->welcome() : 0;
        if (!welcomed && m->startAtHome)
            m->startAtHome();
        result = 0;
        ylLogWrite(YL_INFO, "ycMain: entering the main loop");
        while (!ydDispatcherQuitting()) {
            // The last step's value becomes the exit code.
            result = ydDispatcherStep();
            ycTimerRunCallbacks();
        }
    }
    ycSplashClose();
    ydDispatcherDestroy();
    ycShutdown();
    ycTimerDestroy();
    plInstanceUnlock();
    return result;
}
