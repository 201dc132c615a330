// Building and leasing services that the connection manager and the client shell call.
#pragma once

// When the Leasing Manager runs, shows that no leasing is possible while the App Server is away.
void ycLeaseMgrConnectionLost(void);
