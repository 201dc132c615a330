// Interface bar: the strip of controls along the top of the 3D view. Its widgets come from the GUI
// configuration ("border" and the named widgets under it); this module builds what the
// configuration does not (the HUD, a click-absorbing underlay, a resize watcher), keeps the
// widgets' enabled and shown states in step with the connection, the scene, leading and following,
// flights and travels and the area chat room, and tells other modules where the 3D view lies.
//
// Call pattern: ycInterfaceInit at start-up after the GUI; the connection manager, scene manager,
// movements, friends and chat call the setters as their state changes. Main thread only.
#pragma once
#include <cstdint>

#include "community/chat/ychatsession.h"

#define YC_BAR_HEIGHT 72
#define YC_BAR_WIDTH 800

// Chat button states: 2 shows "mingleavail" only, 3 "minglejoined" only, 1 and 4 neither.
enum { YC_CHAT_NONE = 1, YC_CHAT_AVAILABLE = 2, YC_CHAT_JOINED = 3, YC_CHAT_FAILED = 4 };

// Start-up step 15: 0.
int ycInterfaceInit(void);
// Forgets the bar's widgets and state (after the GUI went, and for tests).
void ycInterfaceReset(void);

// The 3D view below the bar in client coordinates: 3, 72, screen width - 5, screen height - 75; 0.
// Each out may be null.
int ycInterfaceGetViewRect(int *x, int *y, int *width, int *height);
// The same in screen coordinates from the main window's client origin; 1 when it cannot be read.
int ycInterfaceGetViewRectScreen(int *x, int *y, int *width, int *height);

void ycInterfaceSetOnline(int online);
void ycInterfaceSetWorldScene(int world);
void ycInterfaceSetLeading(int on);
void ycInterfaceSetFollowing(int on);
void ycInterfaceEnableNavigation(int on);
// 1 while the navigation controls are enabled (off during flights and travels).
int ycInterfaceNavigationEnabled(void);
void ycInterfaceSetURLText(const char *text);
void ycInterfaceSetPerspective(int on);
void ycInterfaceSetPin(int on);
void ycInterfaceSetSound(int level);

// Chat: the App Server's area room reply, the join reply, and the chat channel closing.
void ycInterfaceSetChatAreaInfo(const ychServerResp_t *reply);
void ycInterfaceSetChatJoined(const ycChatRoom_t *room);
void ycInterfaceChatClosed(void);
int ycInterfaceGetChatState(void);
void ycInterfaceSetAutoEnter(int on);
int ycInterfaceGetAutoEnter(void);
