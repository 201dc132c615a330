// Page precaching: the main thread queues the pages of nearby sites and one background thread
// fetches each of them whole over http or https and drops the data, so that the servers and any
// cache between have them warm when the user goes there.
//
//     ycInitWebCache();            // at start: the queue and the thread
//     ycPrecacheUrl(url);          // main thread; URLs with "?" or ".cgi"/".asp" are skipped
//     ycPrecacheClear();           // on a warp
//     ycDestroyWebCache();         // at shutdown: stops and joins the thread
//
// The ring holds 256 URLs; a 257th overwrites the oldest not yet taken. Once a fetch finds no
// network (no fetch handle, or a host that does not resolve) nothing more is fetched in this run,
// though URLs are still queued and taken.
#pragma once
#include <cstdint>

#define YC_PRECACHE_SLOTS 256
#define YC_PRECACHE_USER_AGENT "Yaro 1.0; Mozilla/4.0 [compatible; MSIE4.0; Window 98]"

// 1 started, 0 failed (logged).
int ycInitWebCache(void);
// Signals the thread, wakes it, cancels a running fetch, joins it and frees the queue. Accepts a
// cache that never started.
void ycDestroyWebCache(void);
int ycPrecacheSite(const char *url);
void ycPrecacheUrl(const char *url);
int ycPrecacheClear(void);
void ycSetPrecaching(int on);
int ycGetPrecaching(void);

// Limits of one fetch.
typedef struct {
    uint32_t connectTimeoutMs;
    uint32_t totalTimeoutMs;
    int maxRedirects;
    uint64_t maxBytes;
} ycPrecacheLimits_t;
// Defaults: 15 s to connect, 60 s in all, 5 redirects, 8 MiB.
void ycPrecacheSetLimits(const ycPrecacheLimits_t *limits);

// Told on the precaching thread about every URL taken: the fetch's platform result (1 when it was
// not fetched because the network switch is off) and the body bytes read. For tests.
typedef void (*ycPrecacheObserver_t)(const char *url, int result, uint64_t bytes);
void ycPrecacheSetObserver(ycPrecacheObserver_t observer);
// The network switch (1 until a fetch finds no network); for tests also settable.
int ycPrecacheNetworkOn(void);
void ycPrecacheSetNetwork(int on);
// Number of URLs queued and not yet taken.
int ycPrecacheCount(void);
