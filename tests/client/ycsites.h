// Shared by the going-to-sites and URL history tests: the page viewer binding over recording
// imports (fetch, show, same server by host) and hooks (the server's locate, which never answers,
// and the fallback place 777, 888), with the content rating the console's "rating" command sets
// (general, 128). Every call is recorded as one text. Header-only, so only the tests that use it link the binding.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "client/shell/ycconsolecmd.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"

typedef std::vector<std::string> SiteCalls;

inline SiteCalls &SitesCalls(void)
{
    static SiteCalls calls;
    return calls;
}

inline void SitesRecord(const std::string &call)
{
    SitesCalls().push_back(call);
}

inline SiteCalls SitesTake(void)
{
    SiteCalls c;
    c.swap(SitesCalls());
    return c;
}

inline int SitesImp_Fetch(const char *url, ...)
{
    SitesRecord(std::string("fetch ") + url);
    return 0;
}

inline int SitesImp_Show(void)
{
    SitesRecord("show");
    return 0;
}

inline std::string SitesImp_Host(const char *url)
{
    const char *p = strstr(url, "://");
    p = p ? p + 3 : url;
    return std::string(p, strcspn(p, "/?#"));
}

inline int SitesImp_Same(const char *a, const char *b)
{
    return a && b && SitesImp_Host(a) == SitesImp_Host(b);
}

inline int SitesImp_Locate(const char *url, long value, ycLocateCallback_t)
{
    SitesRecord(std::string("locate ") + url + " " + std::to_string(value));
    return 0;
}

inline void SitesImp_Fallback(const char *, float *x, float *y)
{
    *x = 777;
    *y = 888;
}

inline void SitesInstallBinding(void)
{
    SitesCalls().clear();
    ycWebLibImports_t imp = {};
    imp.ywFetchUrl = SitesImp_Fetch;
    imp.ywShowPage = SitesImp_Show;
    imp.ywTwoUrlsAreFromSameServer = SitesImp_Same;
    ycWebLibSetImports(&imp);
    ycWebLibHooks_t h = {};
    h.locateOnServer = SitesImp_Locate;
    h.targetSetFallback = SitesImp_Fallback;
    ycWebLibSetHooks(&h);
    ycConsoleRunLine(nullptr, "rating(128)");
    ycNavRequest.mode = 0;
    ycPagePending = 0;
}

inline void SitesRemoveBinding(void)
{
    ycWebLibSetHooks(nullptr);
    ycWebLibSetImports(nullptr);
    ycConsoleReset();
    ycSetString(&ycNavRequest.url, nullptr);
    ycNavRequest = ycNavRequest_t{};
    ycPagePending = 0;
}
