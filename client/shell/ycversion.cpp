// Start-up update offer (see ycversion.h).
#include "client/shell/ycversion.h"

#include <cstdio>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/shell/ycentry.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ycshell.h"
#include "client/web/ycweblib.h"
#include "platform/store/plstore.h"
#include "platform/window/plpanel.h"
#include "platform/window/plwindow.h"
#include "runtime/net/yvcheck.h"
#include "runtime/ylog.h"
#include "world/yudprocess.h"

namespace {

// Asks the update service whether a newer client exists and lets the user act on it. ycVersionInit
// picks one of three offers: a page to visit for a packaged copy, a CD request for a large update,
// or a download that s_Download follows to its end while pumping messages itself. The service is
// reached through s_service, and the panel's events and the ycVersionDownload calls share the
// download's state in file-level variables. The result is 1 when a required update was offered but
// not installed, else 0.
const ycVersionService_t s_runtime = {yvInit, yvCheckVersions, yvStartUpdate, yvGetUpdateProgress,
                                      yvCancelUpdate, yvInstall};
const ycVersionService_t *s_service = &s_runtime;

// The download window: a status line, a bar of 0..100 and a Cancel button, as native controls of
// a panel (the plain window layer draws no text). On the window double there is no panel; the
// download still runs and Cancel still works through ycVersionDownloadCancel.
enum { kStatusId = 1040, kBarId = 1041, kCancelId = 2 };
// The button is centred, 120 + 80 / 2 = 160 being half of 320. Text and bar end at 10 + 300 = 310,
// which leaves 10 on either side.
const int kWinW = 320, kWinH = 96;
const int kTextX = 10, kTextY = 10, kTextW = 300, kTextH = 18;
const int kBarX = 10, kBarY = 34, kBarW = 300, kBarH = 18;
const int kBtnX = 120, kBtnY = 62, kBtnW = 80, kBtnH = 26;

plPanel_t s_window;
int s_open;   // the download dialog is up (also without a panel)
char s_status[64];
int s_percent;
// Reset when s_Download begins and left standing after it, so that ycVersionInit can tell a
// cancelled download from a failed one.
int s_cancelled;

// The text is kept in s_status even without a panel, so ycVersionDownloadStatus can still report
// it; anything beyond 63 characters is cut.
void s_SetStatus(const char *text)
{
    snprintf(s_status, sizeof s_status, "%s", text);
    if (s_window)
        plPanelSetText(s_window, kStatusId, s_status);
}

void s_SetPercent(int percent)
{
    // Values outside the bar's range are clamped: -5 becomes 0 and 130 becomes 100.
    s_percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (s_window)
        plPanelSetProgress(s_window, kBarId, s_percent, 100);
}

// Cancel, the close box and Escape all cancel the download.
int s_DownloadEvent(void *, int control, int event, int, int)
{
    if (event == PL_PANEL_CLOSE || (event == PL_PANEL_BUTTON && control == kCancelId))
        ycVersionDownloadCancel();
    return 0;
}

void s_OpenWindow(void)
{
    // Set before the panel is made and kept if that fails, since ycVersionDownloadCancel does
    // nothing while s_open is 0.
    s_open = 1;
    s_window = plPanelCreate("Downloading Update", kWinW, kWinH, 0, s_DownloadEvent, nullptr);
    if (!s_window)
        return;
    plPanelAddText(s_window, kStatusId, 0x000000);
    plPanelPlaceControl(s_window, kStatusId, kTextX, kTextY, kTextW, kTextH);
    plPanelAddProgress(s_window, kBarId);
    plPanelPlaceControl(s_window, kBarId, kBarX, kBarY, kBarW, kBarH);
    plPanelAddButton(s_window, kCancelId, "Cancel");
    plPanelPlaceControl(s_window, kCancelId, kBtnX, kBtnY, kBtnW, kBtnH);
}

void s_CloseWindow(void)
{
    // The state is cleared before the panel is destroyed, so a close event raised on the way finds
    // no open download and cannot count as a cancel.
    plPanel_t w = s_window;
    s_window = 0;
    s_open = 0;
    if (w)
        plPanelDestroy(w);
}

// Rests up to one poll interval, less when input or a message comes, and hands every pending
// message to its window: the Cancel button answers at once.
void s_Pump(void)
{
    plWindowWait(YC_UPDATE_POLL_MS);
    plMsg_t msg;
    while (plPeekMessage(&msg)) {
        if (msg.message == PL_MSG_QUIT) {
            plPostQuit((int)msg.wParam);   // the main loop still has to see it
            // The loop must end here: the quit has just been posted again, and peeking on could
            // fetch it over and over.
            break;
        }
        plTranslateMessage(&msg);
        plDispatchMessage(&msg);
    }
}

int s_Ask(const char *text, const char *caption, unsigned icon)
{
    return plMessageBox(0, text, caption, PL_MB_YESNO | icon) == PL_IDYES;
}

const char *s_CdUrl(void)
{
    // A null or empty configured address falls back to the default.
    return ycConfig.updateUrl && ycConfig.updateUrl[0] ? ycConfig.updateUrl : YC_UPDATE_CD_DEFAULT_URL;
}

int s_OfferCd(int required)
{
    char text[1024];
    if (required)
        snprintf(text, sizeof text,
                 "A required update to Yaro is available on CD.  You can request this CD by visiting:\n\n     %s\n\n"
                 "Yaro will only run in offline mode if this update is not installed.\n\nDo you wish to request a CD now?",
                 s_CdUrl());
    else
        snprintf(text, sizeof text,
                 "An update to Yaro is available on CD.  You can request this CD by visiting:\n\n     %s\n\n"
                 "Do you wish to request a CD now?",
                 s_CdUrl());
    if (s_Ask(text, required ? "Required Update Available" : "Update Available",
              required ? PL_MB_ICONWARNING : PL_MB_ICONINFORMATION)) {
        ycFetchUrl(s_CdUrl(), 0);
        ycShowDocViewer();
    }
    // Asking for the CD installs nothing, so a required update counts as not installed whichever
    // way the user answered.
    return required ? 1 : 0;
}

// An installed copy belongs to the package manager: the offer only says where the new version is.
int s_OfferPackaged(int32_t sizeKB, int required)
{
    char text[1024];
    // The inserted word carries its own leading space: required gives "A required new version",
    // otherwise "A new version".
    snprintf(text, sizeof text,
             "A%s new version of Yaro is available (%d KB).  This copy of Yaro was installed by your system's "
             "package manager, so Yaro does not install the update itself: get the new version from\n\n     %s\n\n"
             "and install it with your package manager.%s\n\nDo you wish to visit this page now?",
             required ? " required" : "", (int)sizeKB, s_CdUrl(),
             required ? "  Until then Yaro only runs in offline mode." : "");
    ylLogWrite(3, "ycVersionInit: an update of %d KB exists; an installed copy leaves it to the package manager",
               (int)sizeKB);
    if (s_Ask(text, required ? "Required Update Available" : "Update Available",
              required ? PL_MB_ICONWARNING : PL_MB_ICONINFORMATION)) {
        ycFetchUrl(s_CdUrl(), 0);
        ycShowDocViewer();
    }
    return required ? 1 : 0;
}

// Downloads and installs; 0 when the installer took over (the client is closing), -1 otherwise.
int s_Download(void)
{
    s_cancelled = 0;
    s_percent = 0;
    s_OpenWindow();
    s_SetStatus("Contacting Server...");
    s_SetPercent(0);
    if (s_window)
        plPanelShow(s_window, 1);
    if (s_service->start() != 0) {
        s_CloseWindow();
        return -1;
    }
    int percent = 0;
    int state = s_service->progress(&percent);
    // Any state other than starting or downloading falls through both loops, so a service that
    // goes straight from starting to finished, or to -1, needs no extra case.
    while (state == YV_STATE_STARTING) {
        s_Pump();
        state = s_service->progress(&percent);
    }
    s_SetStatus("Downloading...");
    while (state == YV_STATE_DOWNLOADING) {
        s_Pump();
        // percent still holds the value of the poll before the wait; the next line fetches the new
        // one.
        s_SetPercent(percent);
        state = s_service->progress(&percent);
    }
    s_CloseWindow();
    // The flag is tested beside -1 because Cancel may come when the service has already finished,
    // and nothing may be installed then.
    if (state == -1 || s_cancelled)
        return -1;
    int result = s_service->install();
    if (result == 0 || result == 3) {
        // 3 is a finished update that also closes the client: a success, so no failure box.
        yudTestAndClearFlag();
        ycPlatformQuit();
        return 0;
    }
    return -1;
}

} // namespace

void ycVersionSetService(const ycVersionService_t *service)
{
    // Only the pointer is kept, so the caller's table must live as long as it is in use. Null puts
    // the runtime's own service back.
    s_service = service ? service : &s_runtime;
}

uintptr_t ycVersionDownloadWindow(void)
{
    return s_window;
}

const char *ycVersionDownloadStatus(void)
{
    return s_status;
}

// Keeps the last download's value after the window has closed, until the next download resets it
// to 0.
int ycVersionDownloadPercent(void)
{
    return s_percent;
}

// Does not close the window itself: s_Download keeps polling until the service reports another
// state, then closes it and returns -1.
void ycVersionDownloadCancel(void)
{
    if (!s_open)
        return;
    s_service->cancel();
    s_cancelled = 1;
}

int ycWriteClientVersion(void)
{
    char text[16];
    snprintf(text, sizeof text, "%u", YC_CLIENT_VERSION);
    return plStoreSet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, "W32_CLIENT", text);
}

int ycVersionInit(void)
{
    // The result is ignored, so a store that refuses the write does not hold up the check.
    ycWriteClientVersion();
    int32_t size = 0, required = 0;
    // A failed check is treated like no update: it is logged and the start goes on with 0.
    if (s_service->init() != 0 || s_service->check(&size, &required) != 0) {
        ylLogWrite(1, "ycVersionInit: yvCheckVersions failed");
        return 0;
    }
    if (size == 0)
        return 0;
    // Tested before the size, so an installed copy is sent to the package page even when the
    // update is large enough for the CD offer.
    if (ycInstalledCopy())
        return s_OfferPackaged(size, required);
    if (size >= YC_UPDATE_CD_KB)
        return s_OfferCd(required);
    char text[512];
    if (required)
        snprintf(text, sizeof text,
                 "A required update to Yaro is available.  The update is %d KB in size.  Yaro will only run in "
                 "offline mode if the update is not installed.\n\nDo you wish to install the update now?",
                 (int)size);
    else
        snprintf(text, sizeof text,
                 "An update to Yaro is available.  The update is %d KB in size.\n\nDo you wish to install the update now?",
                 (int)size);
    if (!s_Ask(text, required ? "Required Update Available" : "Update Available", PL_MB_ICONQUESTION))
        return required ? 1 : 0;
    // Even a required update gives 0 here, because the installer has taken over and the client has
    // been told to quit.
    if (s_Download() == 0)
        return 0;
    // The user chose to cancel, so no failure box follows; a required update still counts as not
    // installed.
    if (s_cancelled)
        return required ? 1 : 0;
    if (required)
        plMessageBox(0, "The required update could not be installed.  Yaro will continue in offline mode.",
                     "Update Failed", PL_MB_OK | PL_MB_ICONERROR);
    else
        plMessageBox(0, "The update could not be installed.", "Update Failed", PL_MB_OK | PL_MB_ICONWARNING);
    return required ? 1 : 0;
}
