// Client shell services that the connection manager calls: the start-up update check, the
// interface bar's connection and chat states, and navigation (the user's position is in client/ycuser.h).
#pragma once

// Start-up update check, run once when the App Server connection first comes up: nonzero when a
// required update was refused or failed.
int ycVersionInit(void);
// The interface bar shows the connection up (1) or down (0).
void ycInterfaceSetOnline(int online);
// The chat server channel closed: the chat buttons go back to not joined.
void ycInterfaceChatClosed(void);
// Nonzero while a flight, a travel or piloting is under way.
int ycIsNavigating(void);
