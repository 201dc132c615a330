// The program's entry: the program folder and the splash picture's read, the window layer, then the
// client with its modules installed.
#include <cstdio>
#include <cstring>

#include "client/shell/ycentry.h"
#include "client/shell/ycmain.h"
#include "client/shell/ycsplash.h"
#include "platform/sound/plsound.h"
#include "platform/window/plwindow.h"

#ifndef YARO_VERSION
#define YARO_VERSION "unknown"
#endif

static void s_Usage(FILE *to)
{
    fprintf(to,
            "usage: yaroclient [--help | --version]\n"
            "Starts the Yaro client, a shared 3D world whose places stand for web sites.\n"
            "The world is the working directory when it holds one, else the installed world\n"
            "(<prefix>/share/yaro/world beside <prefix>/bin/yaroclient); it is only read.\n"
            "What the client keeps goes to the user's folders: $XDG_DATA_HOME/yaro (site updates,\n"
            "user data, saved sites), $XDG_CACHE_HOME/yaro (blobs), $XDG_STATE_HOME/yaro (log,\n"
            "time stamps) and $XDG_CONFIG_HOME/yaro (settings); \"yaro/build\" in each for a world\n"
            "that is not the installed one. Creating $XDG_STATE_HOME/yaro/ylerror.log turns the log on.\n"
            "options:\n"
            "  --help     this text\n"
            "  --version  the program's version\n");
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            s_Usage(stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--version")) {
            printf("yaroclient %s\n", YARO_VERSION);
            return 0;
        }
        fprintf(stderr, "yaroclient: unknown argument \"%s\"\n", argv[i]);
        s_Usage(stderr);
        return 2;
    }
    plSoundQuietLibraries();
    // The program folder first: the splash's picture is read from it while the toolkit starts.
    ycFoldersInit();
    ycSplashRead();
    if (!plWindowInit(PL_WINDOW_GTK)) {
        ycSplashClose();
        fprintf(stderr, "yaroclient: no X display\n");
        return 1;
    }
    int code = ycProgramRun();
    ycSplashClose();   // a read that no splash showed (another copy was running)
    plWindowShutdown();
    return code;
}
