// The client's side of the connection manager: the table of services above the runtime that the
// manager calls (shell, preferences, community, leasing, scene manager, location ids).
#pragma once

// Installs the table; the start-up calls it once, before ycCommInit.
void ycCommHooksInstall(void);
