// The chat rooms' services of the client shell, and the chat window's view over the main window.
// The find menus and the scene manager are not in the program yet: their entries stay empty, so
// /JOIN joins without a chat scene.
#include "client/ycchathooks.h"

#include "client/ycconfig.h"
#include "client/ycinterface.h"
#include "client/ycshell.h"
#include "client/ycuser.h"
#include "client/ycplatform.h"
#include "community/ycchat.h"
#include "community/ycchatview.h"
#include "platform/window/plwindow.h"

static void s_OwnPosition(float *x, float *y, float *z, float *heading)
{
    ycUserPosition(x, y);
    *z = 0.0f;
    *heading = 0.0f;
}

// The join errors in a box over the main window.
static void s_ShowError(const char *text)
{
    plMessageBox(ycPlatformGetMainWindow(), text, "Room Transition Error", PL_MB_OK);
}

int ycChatStartup(void)
{
    ycChatHooks_t h = {};
    h.prefsGet = ycPrefsGetValue;
    h.prefsSet = ycPrefsSetValue;
    h.ownPosition = s_OwnPosition;
    h.showError = s_ShowError;
    h.setChatAreaInfo = ycInterfaceSetChatAreaInfo;
    h.setChatJoined = ycInterfaceSetChatJoined;
    ycChatSetHooks(&h);
    ycChatViewInstall(ycPlatformGetMainWindow());
    // The protocol is started here until friends activation, which starts it after a login, is
    // in the program; it starts once whoever comes first.
    ychInit();
    return ycChatInit();
}
