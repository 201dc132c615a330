// Version check: asks the App Server whether a newer client exists and where to fetch it, runs the
// download on an update thread of its own, reports progress and launches the installer.
// Requests go out on channel 10; their replies are taken by a direct callback on the message
// thread, only from the App Server's socket and only while a request is waiting.
#pragma once
#include <cstdint>

#include "runtime/net/yvdownload.h"

#define YV_CHANNEL 10
#define YV_COMPONENT "W32_CLIENT"
#define YV_WAIT_S 10
#define YV_POLL_MS 1000

#define YV_MSG_CHECK 40      // "lc16": installed version, component name
#define YV_MSG_CHECK_REPLY 41 // "lllc32": result, update size in KB, update flag, file id
#define YV_MSG_URL 42        // "c32": file id
#define YV_MSG_URL_REPLY 43  // "lc200": result, update URL

// Module states.
#define YV_STATE_IDLE (-1)
#define YV_STATE_STARTING 10
#define YV_STATE_DOWNLOADING 11
#define YV_STATE_COMPLETE 2
#define YV_STATE_FINISHED 0

// Registers 40 to 43 and the reply callback; state idle. 0, or -1 when called twice or a format
// is refused.
int yvInit(void);
// Stops a running update (cancel, then joins its thread), removes the reply callback and lets
// yvInit run again. Nothing before yvInit.
void yvDestroy(void);

// 0 with the update size in KB (0: no update) and the update flag (0 or 1), or -1.
int yvCheckVersions(int32_t *updateSize, int32_t *updateFlag);
int yvStartUpdate(void);
int yvCancelUpdate(void);
// The state; the percentage is filled while it is YV_STATE_DOWNLOADING (0 otherwise).
int yvGetUpdateProgress(int *percentage);
// 0 when nothing is to be installed, the installer launch's result, or -1 with no finished update.
int yvInstall(void);

int yvCheckOneVersion(const char *component, uint32_t installedVersion, int32_t *updateSize, int32_t *updateFlag,
                      char *fileId);
// url: at least 200 bytes.
int yvGetUpdtUrl(const char *fileId, char *url);
