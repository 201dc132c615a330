// HTTP fetches of the platform layer: http and https only (also after redirects), a redirect cap,
// connect and total time-outs measured on the platform clock, a size cap, the caller's user agent,
// the proxy named by the environment, and cancel from another thread. https always checks the
// server's certificate and host name, against the system's authorities or a CA file the caller names.
#pragma once
#include <cstddef>
#include <cstdint>

typedef enum {
    PL_HTTP_OK = 0,                  // the exchange completed; see the status for the server's answer
    PL_HTTP_BAD_URL = -1,            // not an http or https URL, or a redirect to another scheme
    PL_HTTP_NOT_RESOLVED = -2,       // the host name does not resolve
    PL_HTTP_CONNECT_FAILED = -3,     // no connection to the server (or proxy)
    PL_HTTP_TIMEOUT = -4,            // the connect or total time-out ran out
    PL_HTTP_TOO_LARGE = -5,          // the body is (or is announced) above the size cap
    PL_HTTP_CANCELLED = -6,          // plHttpCancel was called
    PL_HTTP_TOO_MANY_REDIRECTS = -7,
    PL_HTTP_SINK_STOPPED = -8,       // the sink asked to stop
    PL_HTTP_FAILED = -9,             // anything else (bad reply, unreadable CA file, ...)
    PL_HTTP_TLS_REFUSED = -10        // https: the server's certificate is not from a trusted authority
                                     // or not for the host named in the URL; no data was taken
} plHttpResult_t;

// Receives the body as it arrives. status is the reply's HTTP status, announced the length the
// reply announced (-1 when unknown). Returns 0 to go on, nonzero to stop the fetch.
typedef int (*plHttpSink_t)(void *ctx, const void *data, size_t len, long status, int64_t announced);

typedef struct {
    const char *url;
    const char *userAgent;       // sent as given; null sends none
    uint32_t connectTimeoutMs;   // 0: no limit of its own
    uint32_t totalTimeoutMs;     // 0: no limit
    int maxRedirects;            // redirects followed; 0 follows none (the redirect reply is the result)
    uint64_t maxBytes;           // 0: no cap
    plHttpSink_t sink;           // may be null: the body is counted and dropped
    void *sinkCtx;
    const char *caFile;          // https: PEM file of the only authorities trusted; null: the system's
} plHttpRequest_t;

typedef struct {
    long status;                 // HTTP status of the last reply, 0 when none came
    int64_t announced;           // length the last reply announced, -1 when unknown
    uint64_t bytes;              // body bytes handed to the sink
} plHttpReply_t;

typedef struct plHttp_s plHttp_t;

// A fetch handle; null when the transfer library cannot be loaded (said once on standard error)
// or set up.
plHttp_t *plHttpCreate(void);
// Runs one fetch to its end on the calling thread. The reply, when not null, is always filled.
plHttpResult_t plHttpPerform(plHttp_t *h, const plHttpRequest_t *req, plHttpReply_t *reply);
// From any thread while the handle lives: the running (or next) fetch ends with PL_HTTP_CANCELLED.
// A cancelled handle stays cancelled.
void plHttpCancel(plHttp_t *h);
// After plHttpPerform has returned.
void plHttpDestroy(plHttp_t *h);

const char *plHttpResultText(plHttpResult_t r);
