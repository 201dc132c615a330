// Update downloader: reads the installed version of a component from the machine settings,
// downloads an update over HTTP into a temp file on a thread of its own, and installs it by moving
// it to "YaroTemp.exe" in the program folder and starting it, once its detached signature
// verifies against the update key of the settings.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Machine settings key of the installed versions and of the update key.
#define YVP_VERSIONS_KEY "Software\\Yaro\\YaroSpace\\Versions"
// Value of YVP_VERSIONS_KEY holding the public key that signs updates, as 64 hexadecimal digits
// (an Ed25519 point, see platform/codecs/plsign.h). Without it no downloaded program is started.
#define YVP_UPDATE_KEY_VALUE "UpdateKey"
#define YVP_USER_AGENT "Yaro Automatic Updater"
#define YVP_INSTALLER "YaroTemp.exe"
#define YVP_SIG_SUFFIX ".sig"
#define YVP_MAX_BYTES (1024ull * 1024 * 1024)   // an update larger than this is refused
#define YVP_SIG_MAX 1024
#define YVP_CONNECT_TIMEOUT_MS 30000
#define YVP_MAX_REDIRECTS 5

// Download status of a component.
#define YVP_STATUS_NONE 0
#define YVP_STATUS_DOWNLOADING 1
#define YVP_STATUS_COMPLETE 2
#define YVP_STATUS_FAILED (-1)

// One component's update; the download thread writes the counter and the status while the update
// thread and the main thread read them.
typedef struct {
    char name[16];
    uint32_t installedVersion;
    int32_t updateSizeKB;                 // 0 or less: no update
    std::atomic<uint32_t> kbDownloaded;
    std::atomic<int32_t> status;          // YVP_STATUS_*
    char fileId[32];
    char fileName[260];                   // the download's name within the temp folder
    char url[200];
} yvComponent_t;

typedef struct yvpDownload_s yvpDownload_t;

// The installed version (decimal text in the machine settings, a 4-byte number), or 0 when the
// value is missing or not a number.
uint32_t yvpGetInstalledVersion(const char *component);

// The updater's HTTP use: 0, or -1. yvpUpdateClose ends it.
int yvpUpdateInit(void);
void yvpUpdateClose(void);

// Starts the download of url into a new temp file whose name goes to fileName (260 bytes). 0 with a
// running download thread in *out, or -1 with none. The status ends at YVP_STATUS_COMPLETE only for
// HTTP 200 with the whole announced length and its signature fetched (url + ".sig", stored beside
// the download); anything else ends at YVP_STATUS_FAILED with the partial file deleted.
int yvpDownloadInit(yvComponent_t *component, const char *url, std::atomic<int32_t> *status,
                    std::atomic<uint32_t> *kbCounter, char *fileName, yvpDownload_t **out);
// Stops a running download; its thread then ends with YVP_STATUS_FAILED.
void yvpDownloadCancel(yvpDownload_t *d);
// Waits for the download thread to end and frees the download.
void yvpDownloadFree(yvpDownload_t *d);

// Moves the download (a name within the temp folder) to "YaroTemp.exe" in the program folder,
// checks its signature and starts it; with noWait 0 waits for it to end and removes it. 0, or -1
// (nothing started; the download is removed).
int yvpInstall(const char *fileName, int noWait);

// The temp folder ($TMPDIR when absolute, else /tmp), without a trailing separator.
const char *yvpGetTempDir(void);
