// Update download and install. The body goes straight from the HTTP layer into a temp file made
// atomically in the temp folder and written through its descriptor; the detached signature is
// fetched after it and kept beside it. Installing checks that signature against the update key of
// the machine settings before the program is made executable and started.
#include "runtime/net/yvdownload.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/codecs/plsign.h"
#include "platform/http/plhttp.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "platform/kernel/plprocess.h"
#include "platform/store/plstore.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// Fetches an update and its signature into the temp folder, and later verifies and launches it.
// yvpDownloadInit prepares one of these records and starts a thread that streams the body to disk,
// fetches the signature and writes the outcome to the caller's status. The caller's status,
// counter and component must outlive that thread, which yvpDownloadFree joins before releasing the
// record. Only the file name passes from download to install: yvpInstall finds both files again
// from it and the temp folder, so that folder must not change in between.
struct yvpDownload_s {
    yvComponent_t *component;
    char *fileName;
    std::atomic<int32_t> *status;
    std::atomic<uint32_t> *kbCounter;
    // Compared at the end with the announced length to detect a cut-off body.
    uint64_t bytesRead;
    plHttp_t *http;
    // PL_FILE_NONE once the download thread has closed it; s_Free goes by this to tell whether the
    // file is still its to delete.
    plFile_t file;
    std::string path;
    std::string url;
    ytThreadId_t thread;
};

static std::mutex s_lock;
static int s_open;
static std::string s_tempDir;

// Returns 0 for a missing or malformed value, which yvCheckVersions treats as a failure.
uint32_t yvpGetInstalledVersion(const char *component)
{
    if (!component || !*component)
        return 0;
    char buf[32];
    if (plStoreGet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, component, buf, sizeof buf) < 0)
        return 0;
    char *end = nullptr;
    // Base 0 accepts decimal and prefixed numbers: "0x10002" gives 65538, while "010" is octal and
    // gives 8.
    unsigned long long v = strtoull(buf, &end, 0);
    // Refuses text without digits, trailing characters and values over 32 bits. The minus sign
    // needs its own test because strtoull accepts it and wraps the value round.
    if (end == buf || *end || buf[0] == '-' || v > 0xffffffffull)
        return 0;
    return (uint32_t)v;
}

int yvpUpdateInit(void)
{
    // Probe the HTTP layer once, as opening the Internet handle did.
    plHttp_t *h = plHttpCreate();
    if (!h) {
        ylLogWrite(9, "yvpUpdateInit: InternetOpen failed");
        return -1;
    }
    plHttpDestroy(h);
    std::lock_guard<std::mutex> g(s_lock);
    s_open = 1;
    return 0;
}

void yvpUpdateClose(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_open = 0;
}

// The pointer refers to s_tempDir, which the next call rewrites, so the callers here copy it into
// a string of their own.
const char *yvpGetTempDir(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    const char *env = getenv("TMPDIR");
    // A relative TMPDIR is ignored, so the folder does not depend on the working directory.
    s_tempDir = env && env[0] == '/' ? env : "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while a lone "/" is kept. yvpDownloadInit counts on one
    // separator when it cuts the folder off the path.
    while (s_tempDir.size() > 1 && s_tempDir.back() == '/')
        s_tempDir.pop_back();
    return s_tempDir.c_str();
}

// A new temp file of its own name in the temp folder, open for writing. PL_FILE_NONE on failure.
static plFile_t s_GetTempPath(std::string *path)
{
    std::string dir = yvpGetTempDir();
    if (plPathKind(dir.c_str()) != PL_PATH_DIR) {
        ylLogWrite(9, "yvpGetTempPath: couldn't get path");
        return PL_FILE_NONE;
    }
    plFile_t f = plFileTempCreate(dir.c_str(), path);
    if (f == PL_FILE_NONE)
        ylLogWrite(9, "yvpGetTempPath: couldn't get filename");
    return f;
}

static int s_Sink(void *ctx, const void *data, size_t len, long status, int64_t)
{
    yvpDownload_t *d = (yvpDownload_t *)ctx;
    if (status != 200)
        return 1;   // an error page is not the update
    // A short write, as on a full disk, stops the transfer.
    if (plFileWrite(d->file, data, len) != (long)len)
        return 1;
    d->bytesRead += len;
    // Whole kilobytes, rounded down: 2560 bytes count as 2. yvGetUpdateProgress reads this while
    // the download runs.
    d->kbCounter->store((uint32_t)(d->bytesRead / 1024));
    ylLogWrite(9, "yvpDLThread: read %ld/%ld bytes", (long)len, (long)d->bytesRead);
    return 0;
}

typedef struct {
    std::string bytes;
} yvpSig_t;

static int s_SigSink(void *ctx, const void *data, size_t len, long status, int64_t)
{
    if (status != 200)
        return 1;
    ((yvpSig_t *)ctx)->bytes.append((const char *)data, len);
    return 0;
}

// Fetches url + ".sig" and stores it beside the download (written to a temp file, then renamed).
static int s_FetchSignature(yvpDownload_t *d)
{
    std::string url = d->url + YVP_SIG_SUFFIX;
    yvpSig_t sig;
    plHttpRequest_t req = {url.c_str(), YVP_USER_AGENT, YVP_CONNECT_TIMEOUT_MS, 0, YVP_MAX_REDIRECTS,
                           YVP_SIG_MAX, s_SigSink, &sig, nullptr};
    plHttpReply_t reply;
    // Runs on the download's own HTTP handle, the one yvpDownloadCancel acts on.
    plHttpResult_t r = plHttpPerform(d->http, &req, &reply);
    if (r != PL_HTTP_OK || reply.status != 200 || sig.bytes.empty()) {
        ylLogWrite(9, "yvpDLThread: couldn't fetch signature [%s] %ld %s", url.c_str(), reply.status,
                   plHttpResultText(r));
        return -1;
    }
    std::string tmp;
    plFile_t f = s_GetTempPath(&tmp);
    if (f == PL_FILE_NONE)
        return -1;
    long n = plFileWrite(f, sig.bytes.data(), sig.bytes.size());
    plFileClose(f);
    // The final name appears only after a complete write, so yvpInstall cannot pick up half a
    // signature. It is the download's path plus the suffix, which is how s_TakeSignature finds it.
    if (n != (long)sig.bytes.size() || plFileRename(tmp.c_str(), (d->path + YVP_SIG_SUFFIX).c_str()) != 0) {
        plFileDelete(tmp.c_str());
        ylLogWrite(9, "yvpDLThread: couldn't store signature");
        return -1;
    }
    return 0;
}

static uint32_t s_DLThread(void *arg)
{
    yvpDownload_t *d = (yvpDownload_t *)arg;
    if (!d) {
        ylLogWrite(9, "yvpDLThread: no context");
        return (uint32_t)-1;
    }
    plHttpRequest_t req = {d->url.c_str(), YVP_USER_AGENT, YVP_CONNECT_TIMEOUT_MS, 0, YVP_MAX_REDIRECTS,
                           YVP_MAX_BYTES, s_Sink, d, nullptr};
    plHttpReply_t reply;
    plHttpResult_t r = plHttpPerform(d->http, &req, &reply);
    // Closed before success is judged, because a close that fails can mean data that never reached
    // the disk.
    int closed = plFileClose(d->file);
    d->file = PL_FILE_NONE;
    // The announced length must be known and met exactly: 999000 bytes of an announced 1000000
    // fail, and so does a reply that announces none.
    int ok = r == PL_HTTP_OK && reply.status == 200 && reply.announced >= 0 &&
             (uint64_t)reply.announced == d->bytesRead && closed == 0;
    if (!ok) {
        if (r == PL_HTTP_OK || r == PL_HTTP_SINK_STOPPED)
            ylLogWrite(9, "yvpDLThread: InternetReadFile failed %ld [got %lld of %lld bytes]", reply.status,
                       (long long)d->bytesRead, (long long)reply.announced);
        else
            ylLogWrite(9, "yvpDLThread: InternetReadFile failed %d [%s]", (int)r, plHttpResultText(r));
    } else if (s_FetchSignature(d) != 0) {
        ok = 0;
    }
    if (!ok) {
        plFileDelete(d->path.c_str());
        d->status->store(YVP_STATUS_FAILED);
        return (uint32_t)-1;
    }
    // Stored last, so whoever sees this status finds the update and its signature both in place.
    d->status->store(YVP_STATUS_COMPLETE);
    return 0;
}

static void s_Free(yvpDownload_t *d)
{
    // The file is still open only when the download thread never ran. After a run it is closed
    // already, and a complete download stays on disk for yvpInstall.
    if (d->file != PL_FILE_NONE) {
        plFileClose(d->file);
        plFileDelete(d->path.c_str());
    }
    plHttpDestroy(d->http);
    delete d;
}

int yvpDownloadInit(yvComponent_t *component, const char *url, std::atomic<int32_t> *status,
                    std::atomic<uint32_t> *kbCounter, char *fileName, yvpDownload_t **out)
{
    if (out)
        *out = nullptr;
    if (!component || !url || !status || !kbCounter || !fileName || !out)
        return -1;
    yvpDownload_t *d = new yvpDownload_t;
    d->component = component;
    d->fileName = fileName;
    d->status = status;
    d->kbCounter = kbCounter;
    d->bytesRead = 0;
    d->http = nullptr;
    d->url = url;
    d->thread = 0;
    kbCounter->store(0);
    // Must come before the first s_Free, which reads d->file.
    d->file = s_GetTempPath(&d->path);
    if (d->file == PL_FILE_NONE) {
        ylLogWrite(9, "yvpDownloadInit: couldn't get temp path");
        s_Free(d);
        return -1;
    }
    std::string dir = yvpGetTempDir();
    // Cuts off the folder and its slash: "/tmp/abc123" with folder "/tmp" leaves "abc123".
    std::string base = d->path.substr(dir.size() + 1);
    // The limit is the size of the component's own field, so fileName must have at least that much
    // room, terminating zero included.
    if (base.size() >= sizeof component->fileName) {
        s_Free(d);
        return -1;
    }
    memcpy(fileName, base.c_str(), base.size() + 1);
    d->http = plHttpCreate();
    if (!d->http || (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0)) {
        ylLogWrite(9, "yvpDownloadInit: couldn't connect to [%s] %d", url, d->http ? (int)PL_HTTP_BAD_URL : -1);
        s_Free(d);
        return -1;
    }
    // Started last, since the thread uses the file, the path and the HTTP handle at once.
    d->thread = ytCreateThread(s_DLThread, d);
    if (!d->thread) {
        ylLogWrite(9, "yvpDownloadInit: couldn't start thread");
        s_Free(d);
        return -1;
    }
    *out = d;
    return 0;
}

// Does not wait: the download thread notices the cancel and records the failure itself, and the
// record still has to go to yvpDownloadFree.
void yvpDownloadCancel(yvpDownload_t *d)
{
    ylLogWrite(9, "yvpDownloadCancel: cancelling download");
    if (d && d->http)
        plHttpCancel(d->http);
}

void yvpDownloadFree(yvpDownload_t *d)
{
    if (!d)
        return;
    // The thread works on d until it returns, so it is joined before anything is released. Without
    // a cancel first, this lasts as long as the download.
    if (d->thread)
        ytJoinThread(d->thread, -1);
    s_Free(d);
}

// Reads the signature stored beside the download and removes it. 0, or -1.
static int s_TakeSignature(const std::string &download, std::string *sig)
{
    std::string name = download + YVP_SIG_SUFFIX;
    plFile_t f = plFileOpen(name.c_str(), PL_OPEN_READ);
    if (f == PL_FILE_NONE)
        return -1;
    char buf[YVP_SIG_MAX];
    long n = plFileRead(f, buf, sizeof buf);
    plFileClose(f);
    // Removed whether or not the read worked, so a signature serves one install attempt.
    plFileDelete(name.c_str());
    if (n <= 0)
        return -1;
    sig->assign(buf, (size_t)n);
    return 0;
}

int yvpInstall(const char *fileName, int noWait)
{
    // The name is joined to the temp folder below, so one that would lead out of it is refused.
    if (!fileName || !plPathStaysInside(fileName)) {
        ylLogWrite(9, "yvpInstall: move failed [%s]", fileName ? fileName : "");
        return -1;
    }
    std::string path = std::string(yvpGetTempDir()) + "/" + fileName;
    std::string sig;
    // A missing signature does not return here; the launch is refused further down, where the
    // moved file is also deleted.
    int haveSig = s_TakeSignature(path, &sig) == 0;
    // Removes an installer left by an earlier run, such as one started without waiting.
    plFileDelete(YVP_INSTALLER);
    // The temp folder may be on another file system: then copy (atomically) and remove.
    if (plFileRename(path.c_str(), YVP_INSTALLER) != 0) {
        if (plFileCopy(path.c_str(), YVP_INSTALLER, 0) != 0) {
            ylLogWrite(9, "yvpInstall: move failed [%s]", path.c_str());
            plFileDelete(path.c_str());
            return -1;
        }
        plFileDelete(path.c_str());
    }
    // Only what the update key signed is ever started; the file checked is the one that runs.
    char key[PL_SIGN_KEY_HEX + 16];
    // Starts as a failure, so the branches that never reach the check leave the launch refused.
    int verified = PL_SIGN_BAD_KEY;
    if (plStoreGet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, YVP_UPDATE_KEY_VALUE, key, sizeof key) < 0)
        ylLogWrite(9, "yvpInstall: no update key set");
    else if (!haveSig)
        ylLogWrite(9, "yvpInstall: no signature for [%s]", path.c_str());
    else if ((verified = plSignVerifyFile(YVP_INSTALLER, (const uint8_t *)sig.data(), sig.size(), key)) != PL_SIGN_OK)
        ylLogWrite(9, "yvpInstall: signature check failed %d", verified);
    plProcess_t p = PL_PROCESS_NONE;
    // The file becomes executable only after its signature has matched.
    if (haveSig && verified == PL_SIGN_OK && plProcessSetExecutable(YVP_INSTALLER) == 0)
        p = plProcessStart(YVP_INSTALLER, nullptr);
    // A refused signature and a failed start both end here. The download has been used up by then,
    // so another attempt needs a new one.
    if (p == PL_PROCESS_NONE) {
        ylLogWrite(9, "yvpInstall: couldn't launch installer");
        plFileDelete(YVP_INSTALLER);
        return -1;
    }
    // The installer may still be running, so its file is left in place; the waiting path deletes
    // it after the process has ended.
    if (noWait) {
        plProcessRelease(p);
        return 0;
    }
    plProcessWait(p, -1, nullptr);
    plFileDelete(YVP_INSTALLER);
    return 0;
}
