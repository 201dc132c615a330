// Start-up update offer: the first time the connection is up, writes the installed client version
// to the machine values of the settings store, asks the version service whether an update exists
// and offers it: a download installed at once (the client then closes), or for large updates a CD
// to order on a web page. A required update that is refused or fails leaves the client off line.
// An installed copy (ycInstalledCopy) belongs to the package manager: the offer only names the page
// to get the new version from, and nothing is downloaded or installed.
//
// Call pattern: the connection manager's hook table carries ycVersionInit; it runs once per
// program run on the main thread. While a download runs it pumps the window messages itself.
#pragma once
#include <cstdint>

#define YC_CLIENT_VERSION 1002000u
#define YC_UPDATE_CD_KB 25000
#define YC_UPDATE_POLL_MS 500
// The CD order page when the configuration has no UPDATEURL: on the program's own web domain.
#define YC_UPDATE_CD_DEFAULT_URL "http://www.yaro.example/"

// What the offer needs of the version service; the program uses the runtime's yv* functions.
typedef struct {
    int (*init)(void);
    int (*check)(int32_t *sizeKB, int32_t *required);
    int (*start)(void);
    int (*progress)(int *percent);
    int (*cancel)(void);
    int (*install)(void);
} ycVersionService_t;

// 1 when the client must run off line, 0 otherwise.
int ycVersionInit(void);
// Writes W32_CLIENT; 0, or -1 (callers ignore it).
int ycWriteClientVersion(void);

// For tests: replaces the version service (null: the runtime's again).
void ycVersionSetService(const ycVersionService_t *service);
// The download window's panel while it is open (0 otherwise, and on the window double, which
// makes no panels), its status text and bar position.
uintptr_t ycVersionDownloadWindow(void);
const char *ycVersionDownloadStatus(void);
int ycVersionDownloadPercent(void);
// The download window's Cancel button, as a click on it does.
void ycVersionDownloadCancel(void);
