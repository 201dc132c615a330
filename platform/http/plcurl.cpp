// The transfer library opened by name at its first use.
#include "platform/http/plcurl.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/kernel/pllibrary.h"

static std::once_flag s_once;
static plCurl_t s_curl;
static bool s_ready;
static std::string s_error;

static void s_Open(void)
{
    plLibrary_t *lib = plLibraryOpen(PL_CURL_LIBRARY);
    bool ok = lib != nullptr;
#define PL_CURL_LOOKUP(name) \
    if (ok && !(s_curl.name = reinterpret_cast<decltype(s_curl.name)>(plLibrarySymbol(lib, #name)))) \
        ok = false;
    PL_CURL_FUNCTIONS(PL_CURL_LOOKUP)
#undef PL_CURL_LOOKUP
    if (!ok)
        s_error = std::string("the transfer library ") + PL_CURL_LIBRARY + " could not be loaded (" + plLibraryError() + ")";
    else if (s_curl.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        s_error = std::string("the transfer library ") + PL_CURL_LIBRARY + " did not start";
    else {
        s_ready = true;
        return;
    }
    fprintf(stderr, "%s: %s: web pages, updates and pictures from the network are not available\n",
            program_invocation_short_name, s_error.c_str());
    // The library stays loaded: a failed start may have left threads or handlers of its own.
    s_curl = {};
}

const plCurl_t *plCurl(void)
{
    std::call_once(s_once, s_Open);
    return s_ready ? &s_curl : nullptr;
}

const char *plCurlError(void)
{
    std::call_once(s_once, s_Open);
    return s_error.c_str();
}
