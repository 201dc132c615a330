// Recording binding for the going-to-sites, URL history and picking tests (see ycsites.h).
#include "tests/client/ycsites.h"

#include <cstring>

#include "client/ycweblib.h"
#include "client/ycwebsites.h"

// Stands in for the browser and server calls of the page code, so that tests can check which ones
// it makes. SitesInstallBinding empties s_calls and installs the fakes; fetch, show and locate
// each append a text, which SitesTake hands to the test. SitesRemoveBinding takes the fakes out
// and resets the navigation state they shared.
static SiteCalls s_calls;

void SitesRecord(const std::string &call)
{
    s_calls.push_back(call);
}

SiteCalls SitesTake(void)
{
    SiteCalls c;
    // Swapping with the empty list also empties s_calls, so a second take returns only later
    // calls.
    c.swap(s_calls);
    return c;
}

static int s_Fetch(const char *url, ...)
{
    SitesRecord(std::string("fetch ") + url);
    return 0;
}

static int s_Show(void)
{
    SitesRecord("show");
    return 0;
}

static std::string s_Host(const char *url)
{
    const char *p = strstr(url, "://");
    p = p ? p + 3 : url;
    return std::string(p, strcspn(p, "/?#"));
}

static int s_Same(const char *a, const char *b)
{
    return a && b && s_Host(a) == s_Host(b);
}

static int s_Locate(const char *url, long value, ycLocateCallback_t)
{
    SitesRecord(std::string("locate ") + url + " " + std::to_string(value));
    return 0;
}

static void s_Fallback(const char *, float *x, float *y)
{
    *x = 777;
    *y = 888;
}

void SitesInstallBinding(void)
{
    s_calls.clear();
    ycWebLibImports_t imp = {};
    imp.ywFetchUrl = s_Fetch;
    imp.ywShowPage = s_Show;
    imp.ywTwoUrlsAreFromSameServer = s_Same;
    ycWebLibSetImports(&imp);
    ycWebLibHooks_t h = {};
    h.locateOnServer = s_Locate;
    h.targetSetFallback = s_Fallback;
    h.contentRating = [] { return 3; };
    ycWebLibSetHooks(&h);
    ycNavRequest.mode = 0;
    ycPagePending = 0;
}

void SitesRemoveBinding(void)
{
    ycWebLibSetHooks(nullptr);
    ycWebLibSetImports(nullptr);
    // Must come before the assignment below, which overwrites the pointer and would lose a string
    // still held.
    ycSetString(&ycNavRequest.url, nullptr);
    ycNavRequest = ycNavRequest_t{};
    ycPagePending = 0;
}
