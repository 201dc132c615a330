// The transfer library's functions, for the fetches and the URL parser of the platform layer. The
// library is opened by name at its first use, not linked: it and the libraries it brings (TLS,
// name resolution, compression) take a good part of the program's start to load, and nothing
// fetches or parses a URL that early.
#pragma once

// Plain functions: the library's type-checking macros would stand in for the calls made through
// the table.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#define PL_CURL_LIBRARY "libcurl.so.4"

#define PL_CURL_FUNCTIONS(X) \
    X(curl_global_init)      \
    X(curl_easy_init)        \
    X(curl_easy_setopt)      \
    X(curl_easy_getinfo)     \
    X(curl_easy_cleanup)     \
    X(curl_easy_unescape)    \
    X(curl_free)             \
    X(curl_multi_init)       \
    X(curl_multi_add_handle) \
    X(curl_multi_remove_handle) \
    X(curl_multi_perform)    \
    X(curl_multi_info_read)  \
    X(curl_multi_poll)       \
    X(curl_multi_wakeup)     \
    X(curl_multi_cleanup)    \
    X(curl_url)              \
    X(curl_url_set)          \
    X(curl_url_get)          \
    X(curl_url_cleanup)

typedef struct {
#define PL_CURL_SLOT(name) decltype(&::name) name;
    PL_CURL_FUNCTIONS(PL_CURL_SLOT)
#undef PL_CURL_SLOT
} plCurl_t;

// The library's functions, opened at the first call (from any thread) and started
// (curl_global_init); null when the library or one of its functions cannot be had or it does not
// start. The first such failure is said once on standard error; plCurlError gives the reason.
const plCurl_t *plCurl(void);
const char *plCurlError(void);
