// Start-up and shutdown of the client modules: ycInitialize brings every module up in one fixed
// order and stops at the first failure with a level-1 line naming the step; ycShutdown takes them
// down in its own fixed order, also after a failed start, so every shutdown call must accept a
// module that never started. Closing the main window saves state first (ycSaveOnClose).
//
// The modules are reached through a table that the program installs before ycInitialize
// (ycSetModules); modules that are not in the program yet stay null and count as done. Tests
// install recording tables.
#pragma once
#include <cstdint>

#include "client/shell/ydispatch.h"

typedef struct {
    // Start-up steps, in their order. Each returns 0 for success unless said otherwise.
    int (*logOpen)(void);          // 1: failure only leaves logging off
    int (*loadConfig)(void);       // 2: result ignored
    int (*threadInit)(void);       // 3
    int (*threadFlag)(void);       // 4: 1 for success (the flag was set)
    int (*commInit)(void);         // 5
    int (*hrTimerInit)(void);      // 6
    int (*engineInit)(void);       // 7
    int (*userInit)(void);         // 8
    int (*setupContext)(void);     // 9
    void (*windowMode)(void);      // 10
    int (*inputCreate)(void);      // 11
    void (*objectCacheClear)(void);// 12
    int (*fmInit)(void);           // 13: nonzero for success
    int (*guiInit)(void);          // 14: nonzero for success
    int (*interfaceInit)(void);    // 15
    int (*webLibInit)(void);       // 16
    int (*loginMgrInit)(void);     // 17
    int (*terrainInit)(void);      // 18
    int (*locateInit)(void);       // 19
    int (*chatInit)(void);         // 20
    int (*friendsInit)(void);      // 21
    int (*leaseInit)(void);        // 22
    int (*prefsInit)(void);        // 23
    int (*areaNamesInit)(void);    // 24: failure only logged
    int (*eventInit)(void);        // 25

    // Shutdown, in its order. The version check and the post office own threads that are joined
    // before the connection manager and the thread layer go.
    void (*webLibDestroy)(void);
    void (*inputDestroy)(void);
    void (*eventDestroy)(void);
    void (*userDestroy)(void);
    void (*leaseShutdown)(void);
    void (*loginDestroy)(void);
    void (*terrainDestroy)(void);
    void (*interfaceDestroy)(void);
    void (*guiDestroy)(void);
    void (*engineCloseContext)(void);
    void (*engineShutdown)(void);
    void (*fontFreeAll)(void);
    void (*fmDestroy)(void);
    void (*versionDestroy)(void);
    void (*commDestroy)(void);
    void (*postOfficeDestroy)(void);
    void (*threadDestroy)(void);

    // Save on close, in its order; saveUserData's result is ycSaveOnClose's.
    void (*stopFetchingUrl)(void);
    void (*stopNavigation)(void);
    void (*chatDestroy)(void);
    void (*friendsDestroy)(void);
    int (*saveUserData)(void);

    // Per-frame callbacks, registered in this order (so they run the other way round).
    ydCallback_t frameUpdate;
    ydCallback_t frameRender;
    ydCallback_t commQueue;
    ydCallback_t pollKeyboard;
    ydCallback_t pollMouse;

    // After start: the welcome page (1 when it was shown), else the home-location timer.
    int (*welcome)(void);
    void (*startAtHome)(void);
} ycModules_t;

// Copies the table (null: every module missing).
void ycSetModules(const ycModules_t *modules);
const ycModules_t *ycModules(void);

// 0 when every step succeeded, 1 at the first failure.
int ycInitialize(void);
// Why the last ycInitialize stopped, in words for the user: what failed and, for a step that stands
// on a file of the program folder, that file's path and whether it is missing or damaged. Empty
// after a start that succeeded.
const char *ycStartFailure(void);
// The result of writing the user data file (0 when there is no user data module).
int ycSaveOnClose(void);
void ycShutdown(void);
// Registers the five per-frame callbacks with the dispatcher; 0, or 1 when one was refused.
int ycRegisterFrameCallbacks(void);

// The tick switches: the frame update runs only while ycUpdateTick is set, the render and the
// repaint draw only while ycRenderTick is set. ycEventInit turns both on and returns 0.
extern int ycUpdateTick;
extern int ycRenderTick;
int ycEventInit(void);
void ycEventDestroy(void);
