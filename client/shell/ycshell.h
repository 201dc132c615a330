// Client shell services that the connection manager calls: the start-up update check and
// navigation (the interface bar's states are in client/hud/ycinterface.h, the user's position in
// client/view/ycuser.h).
#pragma once

// Start-up update check, run once when the App Server connection first comes up: nonzero when a
// required update was refused or failed.
int ycVersionInit(void);
// Nonzero while a flight, a travel or piloting is under way.
int ycIsNavigating(void);
