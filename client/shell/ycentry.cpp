// Program entry and main loop.
#include "client/shell/ycentry.h"

#include <cstdio>
#include <string>

#include "client/shell/ycsplash.h"
#include "client/shell/ycstartup.h"
#include "client/shell/ydispatch.h"
#include "gui/ycguiconfig.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plinstance.h"
#include "platform/kernel/plpath.h"
#include "platform/window/plwindow.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"

static int s_installed;

static int s_HoldsWorld(const std::string &dir)
{
    return plPathKind((dir + "/Packages/yfPackFileIndex.dat").c_str()) == PL_PATH_FILE;
}

// The folder above the one that holds path ("/usr/bin/yaroclient" gives "/usr"), or "".
static std::string s_Prefix(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return std::string();
    size_t up = path.rfind('/', slash - 1);
    return up == std::string::npos ? std::string() : path.substr(0, up);
}

void ycFoldersInit(void)
{
    s_installed = 0;
    if (!s_HoldsWorld(plProgramDir())) {
        std::string prefix = s_Prefix(plProgramFile());
        std::string world = prefix + "/share/yaro/world";
        if (!prefix.empty() && s_HoldsWorld(world)) {
            // The page viewer library takes the working directory as its program folder.
            plEnterProgramDir(world);
            s_installed = 1;
        }
    }
    plSetUserDirs(plUserDirsFromEnv(s_installed ? "yaro" : "yaro/build"));
}

int ycInstalledCopy(void)
{
    return s_installed;
}

void ycSetInstalledCopy(int installed)
{
    s_installed = installed ? 1 : 0;
}

const char *ycProgramFolder(void)
{
    return plProgramDir().c_str();
}

// A start-up problem goes to the user twice: on standard error for whoever started the program
// from a terminal or a desktop session's log, and in a box, which is all a desktop user sees. The
// splash goes first: it stays above every window and would hide the box.
static void s_Tell(const std::string &text, unsigned icon)
{
    ycSplashClose();
    fprintf(stderr, "yaroclient: %s\n", text.c_str());
    fflush(stderr);
    plMessageBox(0, text.c_str(), "Startup error...", PL_MB_OK | icon);
}

// The configured interface is not whole: the client runs on with what it has, but says so.
static void s_TellInterface(void)
{
    const char *problem = ycGUIConfigProblem();
    if (!*problem)
        return;
    ylLogWrite(YL_ERROR, "ycMain: the interface could not be loaded: %s", problem);
    s_Tell(std::string("The interface could not be loaded: the tool bar and menus are missing or incomplete.\n\n") +
               problem + "\n\nYaro goes on without them. Installing Yaro again puts the files back.",
           PL_MB_ICONWARNING);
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
    if (lock < 0)
        ylLogWrite(YL_WARNING, "ycMain: no single-instance lock, going on without it");

    int result = YC_EXIT_START_FAILED;
    if (ycInitialize() == 0) {
        ycRegisterFrameCallbacks();
        ycSplashClose();
        s_TellInterface();
        const ycModules_t *m = ycModules();
        int welcomed = m->welcome ? m->welcome() : 0;
        if (!welcomed && m->startAtHome)
            m->startAtHome();
        result = 0;
        ylLogWrite(YL_INFO, "ycMain: entering the main loop");
        while (!ydDispatcherQuitting()) {
            result = ydDispatcherStep();
            ycTimerRunCallbacks();
        }
    } else {
        s_Tell(ycStartFailure(), PL_MB_ICONERROR);
    }
    ycSplashClose();
    ydDispatcherDestroy();
    ycShutdown();
    ycTimerDestroy();
    plInstanceUnlock();
    return result;
}
