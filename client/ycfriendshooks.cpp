// The friends activation's services and a view of the friends dialogs, with the peer file transfer
// behind the offers, acceptances, chunks and controls, the avatar layer's go-to, and a leader's
// flights, stops and visited pages through the movements and the URL history.
//
// The dialogs are modeless panels (community/yfrdlgview.h). Message to Multiple is modal: it runs
// as the window layer's prompt from the main loop (never inside a message handler), as every dialog
// does when no panel can be made; each box's button goes back to the dialog model.
#include "client/ycfriendshooks.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/ycinput.h"
#include "client/ycplatform.h"
#include "client/ycshell.h"
#include "client/ydispatch.h"
#include "client/ycuser.h"
#include "client/ycweblib.h"
#include "client/ycmove.h"
#include "client/ycurlhist.h"
#include "community/ycavatar.h"
#include "community/ycavselect.h"
#include "community/ycchat.h"
#include "community/ycchatwin.h"
#include "community/ychat.h"
#include "community/yclogin.h"
#include "community/ycpersonality.h"
#include "community/yfractivate.h"
#include "community/yfpeer.h"
#include "community/yfmsg.h"
#include "community/yfrdialogs.h"
#include "community/yfrdlgview.h"
#include "community/yfrview.h"
#include "community/yfrwindow.h"
#include "platform/window/plpanel.h"
#include "engine/ygcamera.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"

// Dialogs waiting for their box, oldest first.
static int s_queue[YFR_DLG_MAX];
static int s_queued;
static char s_saveBuffer[256];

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

static void s_Notice(const char *title, const char *text)
{
    yfrDialogNotice(title, text);
}

static void s_InstallDialogHooks(void)
{
    yfrDialogHooks_t h = {};
    h.open = [](const yfrDialog_t *d) {
        const int multiple = d->resource == YFR_DLG_COMPOSE && strcmp(d->caption, "Message to Multiple") == 0;
        if (!multiple && yfrDialogViewOpen(d, ycPlatformGetMainWindow()) == 0)
            return;
        // As a box, a receive display shows once its transfer has ended; the others at once.
        if (d->resource != YFR_DLG_RECEIVING)
            s_Queue(d->id);
    };
    h.update = [](const yfrDialog_t *d) {
        if (yfrDialogViewPanel(d->id))
            yfrDialogViewUpdate(d);
        else if (strncmp(d->status, "Transfer", 8) == 0)
            s_Queue(d->id);
    };
    h.close = yfrDialogViewClose;
    h.beep = plPanelBeep;
    h.chatPrintBlue = [](const char *text) { ycChatPrintLine(text, 3); };
    h.acceptFile = yfAcceptFile;
    h.receiveFile = [](int32_t socketWord, const void *record, int len) {
        const yfChunk_t *c = (const yfChunk_t *)record;
        if (!record || len < (int)offsetof(yfChunk_t, data) || c->length > YF_CHUNK_FIELD ||
            (int)(offsetof(yfChunk_t, data) + c->length) > len)
            return YF_BADARG;
        char sender[YF_NAME_LEN];
        yfCopy(sender, c->sender, sizeof sender);
        return yfReceiveFile(socketWord, sender, (int)c->length, (int)c->state, c->data);
    };
    h.cancelReceive = [](const char *sender) { yfCancelReceive(sender); };
    h.replaceAvatar = ycReplaceAvatar;
    h.saveFile = [](const char *proposed) {
        snprintf(s_saveBuffer, sizeof s_saveBuffer, "%s", proposed);
        return ycSaveFileDialogAsync([](char *result) { yfrDialogSaveDone(result); }, s_saveBuffer);
    };
    yfrDialogSetHooks(&h);
}

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

// The one-second report: where the user stands, and the avatar friends draw there with its play
// mode (a gesture, a walk), so that they show the right figure doing what the user's does.
static void s_OwnStatus(yfStatus_t *s)
{
    s->avatar = ycLoginSession.avatar;
    s->playMode = (uint32_t)ycSceneMgrGetAvatarPlayMode();
    const ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    s->x = c->x, s->y = c->y, s->z = c->z;
    s->heading = c->heading, s->pitch = c->pitch;
}

void ycFriendsHooksInstall(void)
{
    yfrHooks_t h = {};
    h.sceneId = s_SceneId;
    h.ownStatus = s_OwnStatus;
    h.notice = s_Notice;
    h.fetchUrl = [](const char *url) { ycFetchUrl(url, 0); };
    h.showDocViewer = [] { ycShowDocViewer(); };
    h.toolbarButton = [](int code) { ycToolbarButton(code); };
    h.chatInRoom = ychInRoom;
    h.chatLeaveRoom = ycChatLeaveRoom;
    h.chatJoin = [](const char *room, uint32_t number) { return ycChatJoinRoom(room, nullptr, nullptr, number); };
    h.chatPrintRed = [](const char *text) { ycChatPrintLine(text, YC_CHAT_RED); };
    h.loginState = [] { return (int)ycCommState.loginState; };
    h.travelling = ycIsNavigating;
    // A leader's commands: its flights, stops and visited pages.
    h.stopNavigation = ycStopNavigation;
    h.flyTo = [](const float target[3], float standOff, float heading, float pitch) {
        float t[3] = {target[0], target[1], target[2]};
        if (ycUserData.positionCamera)
            ycFlightSetup(ycUserData.positionCamera, t, standOff, heading, pitch);
    };
    h.urlVisit = [](const char *url) { ycUrlHistoryVisit(url); };
    h.avatarGoTo = ycAvatarGoTo;
    h.openDialog = yfrDialogShowMessage;
    h.callingCard = [](const yfCallingCard_t *card) { yfrDialogCallingCard(card); };
    h.receiveChunk = yfrDialogFileData;
    h.sendFile = [](const char *path, const char *name, const char *host, uint32_t port) {
        return yfSendFile(path, name, host, port > 65535 ? 0 : (int)port);
    };
    h.fileAck = [](int channel, const char *name, uint32_t code) {
        yfControl_t c = {};
        yfCopy(c.name, name, sizeof c.name);
        c.code = code;
        yfFileAck(channel, YF_MSG_CONTROL, &c);
    };
    h.redraw = ycFriendsWindowRedraw;
    // The custom avatar images travel as file offers that the avatar layer takes first.
    h.avatarAccept = ycAvatarAccept;
    h.avatarSend = ycAvatarSend;
    h.avatarNumber = [] { return ycLoginSession.avatar; };
    h.setAvatarNumber = [](uint32_t n) { ycLoginSession.avatar = n; };
    h.loadAvatar = [](uint32_t n) {
        ycSceneMgrLoadAvatar((int)n, n == 0 ? GetCustom() : nullptr);
        return 0;
    };
    yfrSetHooks(&h);
    s_InstallDialogHooks();
    yfrWinHooks_t w = {};
    w.chatToggle = ycChatToggleWindow;
    w.goTo = ycAvatarGoTo;
    w.offerFile = yfOfferFile;
    w.ask = [](const char *q, const char *caption) -> int {
        return plMessageBox(ycPlatformGetMainWindow(), q, caption, PL_MB_YESNO | PL_MB_ICONQUESTION) == PL_IDYES;
    };
    w.hide = [] { yfrShowWindow(0); };
    w.personalityShow = ycPersonalityShowMine;
    w.openFile = [] {
        return ycOpenFileDialogAsync(
            [](char *path) {
                yfrWinFileChosen(path);
                free(path);
            },
            0);
    };
    yfrWinSetHooks(&w);
    ycChatFriendsUi_t ui = {};
    ui.selectedFriends = [](std::vector<std::string> *names) {
        char picked[YFR_LIST_MAX][YF_NAME_LEN];
        int n = yfrWinSelectedNames(picked, YFR_LIST_MAX);
        for (int i = 0; i < n; i++)
            names->push_back(picked[i]);
        return n;
    };
    ui.openMessageDialog = [](const char *name) { yfrDialogCompose(name); };
    ui.sendFile = ycFriendsSendFileTo;
    ycChatSetFriendsUi(&ui);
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
