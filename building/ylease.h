// Building and leasing services that the connection manager and the client shell call, and the
// hook table through which the building layer reaches services installed by the program.
#pragma once
#include <cstdint>

#include "engine/ygcamera.h"
#include "world/ygobject.h"

// When the Leasing Manager runs, shows that no leasing is possible while the App Server is away.
void ycLeaseMgrConnectionLost(void);

// Services of the Leasing Manager, logo highlighting and the terrain view that the lease messages
// and the overlay call, there for the tests' doubles: a null entry is the real neighbour (the
// Leasing Manager, the logo highlights, the terrain view's gravity, the main window's cursor, the
// scene manager's current scene, the user's cameras, the configured LEASEURL, the HUD).
typedef struct {
    void (*reportFailure)(int code);   // the Leasing Manager's failure page (shown while it runs)
    void (*nextPage)(void);            // the Leasing Manager's page step
    void (*endHighlightLogo)(void);    // ends every logo highlight
    void (*setGravity)(int on);        // the terrain view's gravity
    void (*setWaitCursor)(int wait);   // 1 wait cursor, 0 arrow
    ygObject_t *(*currentScene)(void);
    ygCamera *(*positionCamera)(void);
    ygCamera *(*viewCamera)(void);
    const char *(*leaseUrl)(void);
    void (*hudText)(const char *title, const char *second);   // null: the HUD's own lines
    uint32_t (*selectedUnit)(void);    // the Leasing Manager's selected unit (0: none)
} ylwHooks_t;

// Copies the table; null clears it. Main thread, before ycLeaseInit.
void ylwSetHooks(const ylwHooks_t *hooks);
