// The friends dialogs' view in the program, and the friends start-up step. The friends
// activation, dialogs and window call the shell, chat, the avatar layer and the peer transfer
// directly.
//
// The dialogs are modeless panels (community/friends/yfrdlgview.h). Message to Multiple is modal: it runs
// as the window layer's prompt from the main loop (never inside a message handler), as every dialog
// does when no panel can be made; each box's button goes back to the dialog model.
#include "client/shell/ycfriendshooks.h"

#include <cstdio>
#include <cstring>

#include "client/shell/ycwindow.h"
#include "client/shell/ydispatch.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfrdialogs.h"
#include "community/friends/yfrdlgview.h"
#include "community/friends/yfrview.h"
#include "community/friends/yfrwindow.h"
#include "platform/window/plpanel.h"
#include "platform/window/plwindow.h"

// Dialogs waiting for their box, oldest first.
static int s_queue[YFR_DLG_MAX];
static int s_queued;

static void s_Queue(int id)
{
    for (int i = 0; i < s_queued; i++)
        if (s_queue[i] == id)
            return;
    if (s_queued < YFR_DLG_MAX)
        s_queue[s_queued++] = id;
}

static int s_KeepText(void *user, const char *text)
{
    snprintf((char *)user, 256, "%s", text);
    return 1;
}

static void s_Run(const yfrDialog_t *d)
{
    plWindow_t main = ycPlatformGetMainWindow();
    char text[1024];
    switch (d->resource) {
    case YFR_DLG_PROMPT:
    case YFR_DLG_COMPOSE:
    case YFR_DLG_COMPOSE_HELD:
    case YFR_DLG_REPLY: {
        char typed[256] = "";
        if (d->resource == YFR_DLG_REPLY)
            snprintf(text, sizeof text, "Original Message:\n%s", d->text);
        else
            snprintf(text, sizeof text, "%s%s%s", d->status, d->status[0] && d->text[0] ? "\n" : "", d->text);
        int ok = plPrompt(0, d->caption, text, 255, s_KeepText, typed);
        yfrDialogPress(d->id, ok ? YFR_PRESS_OK : YFR_PRESS_CANCEL, typed);
        return;
    }
    case YFR_DLG_MESSAGE:
        snprintf(text, sizeof text, "%s\n\n%s\n\nReply?", d->text, d->status);
        yfrDialogPress(d->id, plMessageBox(main, text, d->caption, PL_MB_YESNO) == PL_IDYES ? YFR_PRESS_OK : YFR_PRESS_CANCEL,
                       nullptr);
        return;
    case YFR_DLG_RECEIVING:
        snprintf(text, sizeof text, "%s\n%s", d->text, d->status);
        plMessageBox(main, text, d->caption, PL_MB_OK);
        yfrDialogPress(d->id, YFR_PRESS_OK, nullptr);
        return;
    default:
        if (d->cancelText[0]) {
            snprintf(text, sizeof text, "%s\n\n%s?", d->text, d->okText);
            int yes = plMessageBox(main, text, d->caption, PL_MB_YESNO) == PL_IDYES;
            yfrDialogPress(d->id, yes ? YFR_PRESS_OK : YFR_PRESS_CANCEL, nullptr);
        } else {
            plMessageBox(main, d->text, d->caption, PL_MB_OK);
            yfrDialogPress(d->id, YFR_PRESS_OK, nullptr);
        }
    }
}

static int s_RunDialogs(void)
{
    if (s_queued == 0)
        return 0;
    int id = s_queue[0];
    memmove(s_queue, s_queue + 1, (size_t)--s_queued * sizeof s_queue[0]);
    const yfrDialog_t *d = yfrDialogById(id);
    if (d) {
        yfrDialog_t copy = *d;
        s_Run(&copy);
    }
    return 0;
}

// A modeless panel each, or a box from the main loop.
void ycFriendsDialogShow(const yfrDialog_t *d)
{
    const int multiple = d->resource == YFR_DLG_COMPOSE && strcmp(d->caption, "Message to Multiple") == 0;
    if (!multiple && yfrDialogViewOpen(d, ycPlatformGetMainWindow()) == 0)
        return;
    // As a box, a receive display shows once its transfer has ended; the others at once.
    if (d->resource != YFR_DLG_RECEIVING)
        s_Queue(d->id);
}

void ycFriendsDialogUpdate(const yfrDialog_t *d)
{
    if (yfrDialogViewPanel(d->id))
        yfrDialogViewUpdate(d);
    else if (strncmp(d->status, "Transfer", 8) == 0)
        s_Queue(d->id);
}

int ycFriendsStartup(void)
{
    // The dialogs that need a box run from the main loop.
    ydDispatcherAddCallback(s_RunDialogs);
    yfrSetHandlers();
    if (yfrInit() != 0)
        return 1;
    return yfrWindowStart(ycPlatformGetMainWindow());
}
