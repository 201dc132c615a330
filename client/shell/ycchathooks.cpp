// The chat window's view over the main window, and the chat start-up step. The chat rooms call the
// shell, the find menus and the scene manager directly.
#include "client/shell/ycchathooks.h"

#include "client/shell/ycwindow.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatview.h"
#include "community/chat/ychatsession.h"

void ycChatHooksInstall(void)
{
    // The chat window's view; its owner, the main window, is known from step 20 on.
    ycChatViewInstall(0);
}

int ycChatStartup(void)
{
    ycChatViewInstall(ycPlatformGetMainWindow());
    // The protocol is started here until friends activation, which starts it after a login, is
    // in the program; it starts once whoever comes first.
    ychInit();
    return ycChatInit();
}
