// Start-up and shutdown order of the client modules.
#include "client/shell/ycstartup.h"

#include <string>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"
#include "runtime/yhooks.h"

// Brings the client's modules up in a fixed order, saves and takes them down again, and registers
// the per-frame callbacks, working through the function table copied into s_modules. ycInitialize
// describes its fallible steps as s_Step_t rows for s_Run, which calls the slot, judges the result
// and logs a failure; for a fatal one s_Tell also puts the user's message in s_failure. Null slots
// are skipped. ycSetModules has to come first: on an empty table, start, save and shutdown do
// nothing and report no failure.
int ycUpdateTick = 0;
int ycRenderTick = 0;

static ycModules_t s_modules;

// Names the table's slots for the walk over registered tables that ycmain.h describes; a slot
// added to ycModules_t has to be added here too.
YH_TABLE(ycModules_t, s_modules,
    logOpen, loadConfig, threadInit, threadFlag, commInit, hrTimerInit, engineInit, userInit, setupContext,
    windowMode, inputCreate, objectCacheClear, fmInit, guiInit, interfaceInit, webLibInit, loginMgrInit, terrainInit,
    locateInit, chatInit, friendsInit, leaseInit, prefsInit, areaNamesInit, eventInit, webLibDestroy, inputDestroy,
    eventDestroy, userDestroy, leaseShutdown, loginDestroy, terrainDestroy, interfaceDestroy, guiDestroy,
    engineCloseContext, engineShutdown, fontFreeAll, fmDestroy, versionDestroy, commDestroy, postOfficeDestroy,
    threadDestroy, stopFetchingUrl, stopNavigation, chatDestroy, friendsDestroy, saveUserData, frameUpdate,
    frameRender, commQueue, pollKeyboard, pollMouse, welcome, startAtHome);

void ycSetModules(const ycModules_t *modules)
{
    // The table is copied by value, so the caller's may go away afterwards, and a later change to
    // it needs another call. Null gives a table of null slots.
    s_modules = modules ? *modules : ycModules_t{};
}

const ycModules_t *ycModules(void)
{
    return &s_modules;
}

// Suits the eventInit slot, the last start-up step: the switches stay 0 until the other modules
// are up. The 0 it returns counts as success under S_ZERO_OK.
int ycEventInit(void)
{
    ycUpdateTick = 1;
    ycRenderTick = 1;
    return 0;
}

void ycEventDestroy(void)
{
    ycUpdateTick = 0;
    ycRenderTick = 0;
}

// How a step reports success.
enum { S_ZERO_OK, S_NONZERO_OK, S_VOID };

// One row of the start-up sequence. A fatal row needs both failure and what: without failure,
// s_Run returns 0 before it looks at fatal, and s_Tell joins what into a std::string, which must
// not be given a null pointer.
typedef struct {
    int (*const *fn)(void);   // the table slot
    int okKind;
    const char *failure;      // null: the result is not looked at
    int fatal;
    const char *what;         // for the user: what could not be done
    const char *file;         // the program folder's file the step stands on, or null
} s_Step_t;

static std::string s_failure;

// The user's account of a fatal step: what failed and, where a file is to blame, which file and
// whether it is missing or there but unusable.
static void s_Tell(const s_Step_t &step)
{
    s_failure = std::string("Yaro could not start: ") + step.what + ".";
    if (!step.file)
        return;
    // The step has already failed, so a file that exists is reported as damaged without being
    // opened here.
    const bool there = plPathKind(step.file) == PL_PATH_FILE;
    // A missing file is named where the installation keeps it, not where the user's copy would go.
    const std::string shipped = plPathResolveShipped(step.file);
    // A missing file with a shipped path is shown under that path; one that is there, or whose
    // shipped path is empty, is shown as plPathResolve gives it.
    const std::string path = there || shipped.empty() ? plPathResolve(step.file) : shipped;
    s_failure += "\n\nFile: " + path + "\n\n";
    s_failure += there ? "The file is damaged." : "The file is missing.";
    s_failure += " Installing Yaro again puts it back.";
}

// Returns 1 to stop the start and 0 to go on. If fmInit returns 0, S_NONZERO_OK makes that a
// failure, and being fatal it yields 1. If areaNamesInit returns 1, that fails as well, but with
// fatal 0 it is logged and the start continues. S_VOID is judged like S_ZERO_OK.
static int s_Run(const s_Step_t &step)
{
    int (*fn)(void) = *step.fn;
    if (!fn)
        return 0;
    int r = fn();
    bool ok = step.okKind == S_NONZERO_OK ? r != 0 : r == 0;
    if (ok || !step.failure)
        return 0;
    ylLogWrite(YL_ERROR, "%s", step.failure);
    if (step.fatal)
        s_Tell(step);
    return step.fatal;
}

// The pointer belongs to s_failure and holds only until the next ycInitialize, which clears that
// string.
const char *ycStartFailure(void)
{
    return s_failure.c_str();
}

int ycInitialize(void)
{
    const ycModules_t &m = s_modules;
    s_failure.clear();
    const s_Step_t before[] = {
        {&m.logOpen, S_ZERO_OK, nullptr, 0, nullptr, nullptr},
        {&m.loadConfig, S_ZERO_OK, nullptr, 0, nullptr, nullptr},
        {&m.threadInit, S_ZERO_OK, "ycInitialize: ytInit FAILED", 1, "the thread layer could not start", nullptr},
        {&m.threadFlag, S_NONZERO_OK, "ycInitialize: ytThreadFlag failed.", 1,
         "the main thread could not be marked", nullptr},
        {&m.commInit, S_ZERO_OK, "ycInitialize: comm init failed", 1,
         "the server connection manager could not start", nullptr},
        {&m.hrTimerInit, S_ZERO_OK, "ycInitialize: HRTimer init failed", 1,
         "the high-resolution timer could not start", nullptr},
        {&m.engineInit, S_ZERO_OK, "ycInitialize: engine init failed", 1,
         "the 3D engine found no drawing device", nullptr},
        {&m.userInit, S_ZERO_OK, "ycInitialize: user init failed", 1,
         "the user record and cameras could not be set up", nullptr},
        {&m.setupContext, S_ZERO_OK, "ycInitialize: context init failed", 1,
         "the main window and its drawing context could not be made", nullptr},
    };
    for (const s_Step_t &s : before)
        if (s_Run(s))
            return 1;
    // windowMode and objectCacheClear return nothing, so they do not fit s_Step_t and are called
    // directly. That is why the steps are split around them instead of forming one array.
    if (m.windowMode)
        m.windowMode();
    const s_Step_t input = {&m.inputCreate, S_ZERO_OK, "ycInitialize: input init failed", 1,
                            "the keyboard and mouse input could not start", nullptr};
    if (s_Run(input))
        return 1;
    if (m.objectCacheClear)
        m.objectCacheClear();
    const s_Step_t after[] = {
        {&m.fmInit, S_NONZERO_OK, "ycInitialize: file manager init failed", 1,
         "the file manager could not read the world's pack index", "Packages\\yfPackFileIndex.dat"},
        {&m.guiInit, S_NONZERO_OK, "ycInitialize: GUI init failed", 1, "the GUI toolkit could not start", nullptr},
        {&m.interfaceInit, S_ZERO_OK, "ycInitialize: interface init failed", 1,
         "the interface bar could not be set up", nullptr},
        {&m.webLibInit, S_ZERO_OK, "ycInitialize: web access init failed", 1,
         "the page viewer library could not be loaded", nullptr},
        {&m.loginMgrInit, S_ZERO_OK, "ycInitialize: login manager init failed", 1,
         "the login manager could not start", nullptr},
        {&m.terrainInit, S_ZERO_OK, "ycInitialize: terrain init failed", 1, "the terrain view could not start", nullptr},
        {&m.locateInit, S_ZERO_OK, "ycInitialize: Locate init failed", 1,
         "the Locate, community and search menus could not be set up", nullptr},
        {&m.chatInit, S_ZERO_OK, "ycInitialize: chat init failed", 1, "chat could not start", nullptr},
        {&m.friendsInit, S_ZERO_OK, "ycInitialize: friends init failed", 1, "the friends list could not start", nullptr},
        {&m.leaseInit, S_ZERO_OK, "ycLeaseInit: event init failed", 1, "leasing could not start", nullptr},
        {&m.prefsInit, S_ZERO_OK, "ycPrefsInit: event init failed", 1,
         "the preferences dialog could not be set up", nullptr},
        {&m.areaNamesInit, S_ZERO_OK, "ycInitialize: ?failed to initialize area names...", 0, nullptr, nullptr},
        {&m.eventInit, S_ZERO_OK, "ycInitialize: event init failed", 1, "the frame ticks could not start", nullptr},
    };
    for (const s_Step_t &s : after)
        if (s_Run(s))
            return 1;
    return 0;
}

int ycSaveOnClose(void)
{
    // The user data is written last, after fetching, navigation, chat and friends have been
    // stopped. ycShutdown does not call these four slots, so a close that needs them must come
    // through here as well.
    const ycModules_t &m = s_modules;
    void (*const steps[])(void) = {m.stopFetchingUrl, m.stopNavigation, m.chatDestroy, m.friendsDestroy};
    for (auto fn : steps)
        if (fn)
            fn();
    return m.saveUserData ? m.saveUserData() : 0;
}

void ycShutdown(void)
{
    // The slots are gathered before the first call, so a table installed during shutdown does not
    // alter the rest of this run. threadDestroy stays last, behind the modules that still have
    // threads to join.
    const ycModules_t &m = s_modules;
    void (*const steps[])(void) = {
        m.webLibDestroy, m.inputDestroy,  m.eventDestroy,       m.userDestroy,    m.leaseShutdown,
        m.loginDestroy,  m.terrainDestroy, m.interfaceDestroy,  m.guiDestroy,     m.engineCloseContext,
        m.engineShutdown, m.fontFreeAll,  m.fmDestroy,          m.versionDestroy, m.commDestroy,
        m.postOfficeDestroy, m.threadDestroy,
    };
    for (auto fn : steps)
        if (fn)
            fn();
}

int ycRegisterFrameCallbacks(void)
{
    const ycModules_t &m = s_modules;
    ydCallback_t order[] = {m.frameUpdate, m.frameRender, m.commQueue, m.pollKeyboard, m.pollMouse};
    int failed = 0;
    // A refusal does not end the loop: the remaining callbacks are still offered and those already
    // added stay, so a result of 1 can mean a partly registered set.
    for (ydCallback_t cb : order)
        if (cb && ydDispatcherAddCallback(cb) != 0)
            failed = 1;
    return failed;
}
