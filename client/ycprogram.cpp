// The program's entry: the window layer, then the client with its modules installed.
#include <cstdio>

#include "client/ycmain.h"
#include "platform/sound/plsound.h"
#include "platform/window/plwindow.h"

int main(void)
{
    plSoundQuietLibraries();
    if (!plWindowInit(PL_WINDOW_GTK)) {
        fprintf(stderr, "yaroclient: no X display\n");
        return 1;
    }
    int code = ycProgramRun();
    plWindowShutdown();
    return code;
}
