// HTTP fetches over libcurl's multi interface: the loop runs in short slices so the time-outs are
// measured on the platform clock (tests drive it by hand) and a cancel wakes the wait at once.
#include "platform/http/plhttp.h"

#include "platform/http/plcurl.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plclock_internal.h"

// Runs one HTTP fetch at a time on the calling thread. plHttpPerform builds an easy handle for the
// request, attaches it to the handle's long-lived multi and drives it until it completes, is
// cancelled or runs out of time. During the transfer, libcurl calls back into s_Write and
// s_Prereq, which reach the request, the reply and the stop flags through a plHttpRun_t on
// plHttpPerform's stack. s_MapCode then turns those flags and libcurl's code into a result. The
// atomic cancelled flag is what a cancelling thread shares with the loop; nothing resets it.
struct plHttp_s {
    const plCurl_t *cu;
    CURLM *multi;
    std::atomic<int> cancelled;
};

typedef struct {
    const plCurl_t *cu;
    const plHttpRequest_t *req;
    plHttpReply_t *reply;
    CURL *easy;
    // The two stop flags record why s_Write refused data, since libcurl reports both cases as the
    // same write error.
    int tooLarge;
    int sinkStopped;
    int connected;
} plHttpRun_t;

plHttp_t *plHttpCreate(void)
{
    const plCurl_t *cu = plCurl();
    if (!cu)
        return nullptr;
    CURLM *m = cu->curl_multi_init();
    if (!m)
        return nullptr;
    plHttp_t *h = new plHttp_t;
    h->cu = cu;
    h->multi = m;
    h->cancelled.store(0);
    return h;
}

void plHttpCancel(plHttp_t *h)
{
    if (!h)
        return;
    // The flag is set before the wakeup so the woken loop sees it. A wakeup sent while no poll is
    // waiting makes the next poll return at once, so a cancel landing between the loop's check and
    // its poll is not lost.
    h->cancelled.store(1);
    h->cu->curl_multi_wakeup(h->multi);
}

void plHttpDestroy(plHttp_t *h)
{
    if (!h)
        return;
    h->cu->curl_multi_cleanup(h->multi);
    delete h;
}

static int s_HasScheme(const char *url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

static int64_t s_Announced(const plCurl_t *cu, CURL *easy)
{
    curl_off_t len = -1;
    if (cu->curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK)
        return -1;
    return (int64_t)len;
}

static size_t s_Write(char *data, size_t size, size_t count, void *ctx)
{
    plHttpRun_t *run = (plHttpRun_t *)ctx;
    const plCurl_t *cu = run->cu;
    size_t len = size * count;
    const plHttpRequest_t *req = run->req;
    // With a cap of 1000 and 900 bytes taken, a chunk of 200 is refused whole: the sink never sees
    // it and the count stays 900. Reaching exactly 1000 is allowed.
    if (req->maxBytes && run->reply->bytes + len > req->maxBytes) {
        run->tooLarge = 1;
        return 0;   // any short count stops the transfer
    }
    long status = 0;
    cu->curl_easy_getinfo(run->easy, CURLINFO_RESPONSE_CODE, &status);
    if (req->sink && req->sink(req->sinkCtx, data, len, status, s_Announced(cu, run->easy)) != 0) {
        run->sinkStopped = 1;
        return 0;
    }
    // Counted only after the sink has accepted the chunk, so a chunk that stops the fetch is not
    // included.
    run->reply->bytes += len;
    return len;
}

// Called once a connection is up and the request is about to leave.
static int s_Prereq(void *ctx, char *, char *, int, int)
{
    ((plHttpRun_t *)ctx)->connected = 1;
    return CURL_PREREQFUNC_OK;
}

static plHttpResult_t s_MapCode(CURLcode c, const plHttpRun_t *run)
{
    // The flags come before the code: a stop made by s_Write arrives as a write error, which the
    // switch would turn into PL_HTTP_FAILED.
    if (run->tooLarge)
        return PL_HTTP_TOO_LARGE;
    if (run->sinkStopped)
        return PL_HTTP_SINK_STOPPED;
    switch (c) {
    case CURLE_OK:
        return PL_HTTP_OK;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return PL_HTTP_BAD_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return PL_HTTP_NOT_RESOLVED;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return PL_HTTP_CONNECT_FAILED;
    case CURLE_OPERATION_TIMEDOUT:
        return PL_HTTP_TIMEOUT;
    case CURLE_FILESIZE_EXCEEDED:
        return PL_HTTP_TOO_LARGE;
    case CURLE_TOO_MANY_REDIRECTS:
        return PL_HTTP_TOO_MANY_REDIRECTS;
    case CURLE_PEER_FAILED_VERIFICATION:
        return PL_HTTP_TLS_REFUSED;
    default:
        return PL_HTTP_FAILED;
    }
}

plHttpResult_t plHttpPerform(plHttp_t *h, const plHttpRequest_t *req, plHttpReply_t *reply)
{
    // Stands in for a missing reply, so the code below can write through the pointer without
    // checks.
    plHttpReply_t dummy;
    if (!reply)
        reply = &dummy;
    reply->status = 0;
    reply->announced = -1;
    reply->bytes = 0;
    if (!h || !req || !req->url || !s_HasScheme(req->url))
        return PL_HTTP_BAD_URL;
    if (h->cancelled.load())
        return PL_HTTP_CANCELLED;

    const plCurl_t *cu = h->cu;
    CURL *easy = cu->curl_easy_init();
    if (!easy)
        return PL_HTTP_FAILED;
    plHttpRun_t run;
    memset(&run, 0, sizeof(run));
    run.cu = cu;
    run.req = req;
    run.reply = reply;
    run.easy = easy;

    cu->curl_easy_setopt(easy, CURLOPT_URL, req->url);
    cu->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    cu->curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which are process-wide and unsuitable when fetches run on
    // several threads.
    cu->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (req->userAgent)
        cu->curl_easy_setopt(easy, CURLOPT_USERAGENT, req->userAgent);
    if (req->maxRedirects > 0) {
        cu->curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        cu->curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)req->maxRedirects);
    }
    // Lets libcurl refuse a body by its announced length; s_Write enforces the same cap on bodies
    // that announce none.
    if (req->maxBytes)
        cu->curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)req->maxBytes);
    // The certificate and the host name are always checked; a CA file replaces the system's store.
    cu->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    cu->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (req->caFile) {
        cu->curl_easy_setopt(easy, CURLOPT_CAINFO, req->caFile);
        // Clears any default certificate directory, whose authorities would otherwise be accepted
        // alongside the caller's file.
        cu->curl_easy_setopt(easy, CURLOPT_CAPATH, (const char *)nullptr);
    }
    cu->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, s_Write);
    cu->curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    cu->curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, s_Prereq);
    cu->curl_easy_setopt(easy, CURLOPT_PREREQDATA, &run);
    // The proxy comes from the environment (http_proxy, https_proxy, no_proxy), which libcurl reads
    // by itself as long as no proxy is set here.

    cu->curl_multi_add_handle(h->multi, easy);
    uint32_t start = plClockTickMs();
    plHttpResult_t result = PL_HTTP_FAILED;
    for (;;) {
        int running = 0;
        cu->curl_multi_perform(h->multi, &running);
        int left = 0;
        CURLMsg *msg = cu->curl_multi_info_read(h->multi, &left);
        // Completion is tested before cancel and time-out, so a transfer that has just finished
        // keeps its own result.
        if (msg && msg->msg == CURLMSG_DONE) {
            result = s_MapCode(msg->data.result, &run);
            break;
        }
        if (h->cancelled.load()) {
            result = PL_HTTP_CANCELLED;
            break;
        }
        // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms.
        uint32_t spent = plClockTickMs() - start;
        // The connect limit stops applying once s_Prereq has run; the total limit covers the whole
        // fetch. Zero disables either.
        if ((req->totalTimeoutMs && spent >= req->totalTimeoutMs) ||
            (req->connectTimeoutMs && !run.connected && spent >= req->connectTimeoutMs)) {
            result = PL_HTTP_TIMEOUT;
            break;
        }
        // Short slices: the platform clock may be a test's manual clock, which wakes nothing.
        // A time-out is being waited out on the clock: count as a waiter, so a test can advance it.
        int manual = plClockIsManual();
        if (manual)
            plClockWaiterEnter();
        // Socket activity or a cancel ends the wait early; otherwise a time-out may be noticed up
        // to one slice late.
        cu->curl_multi_poll(h->multi, nullptr, 0, manual ? 5 : 100, nullptr);
        if (manual)
            plClockWaiterLeave();
    }
    // Every way out of the loop passes here, and the values must be read before the easy handle is
    // freed.
    cu->curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply->status);
    reply->announced = s_Announced(cu, easy);
    // The easy handle must leave the multi before its cleanup; the multi stays usable for the next
    // fetch.
    cu->curl_multi_remove_handle(h->multi, easy);
    cu->curl_easy_cleanup(easy);
    return result;
}

const char *plHttpResultText(plHttpResult_t r)
{
    switch (r) {
    case PL_HTTP_OK: return "ok";
    case PL_HTTP_BAD_URL: return "not an http or https URL";
    case PL_HTTP_NOT_RESOLVED: return "host not resolved";
    case PL_HTTP_CONNECT_FAILED: return "connection failed";
    case PL_HTTP_TIMEOUT: return "timed out";
    case PL_HTTP_TOO_LARGE: return "too large";
    case PL_HTTP_CANCELLED: return "cancelled";
    case PL_HTTP_TOO_MANY_REDIRECTS: return "too many redirects";
    case PL_HTTP_SINK_STOPPED: return "stopped by the receiver";
    case PL_HTTP_FAILED: return "failed";
    case PL_HTTP_TLS_REFUSED: return "server certificate not trusted";
    }
    return "failed";
}
