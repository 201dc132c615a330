// Shared by the going-to-sites and URL history tests: the page viewer binding over recording
// imports (fetch, show, same server by host) and a hook for the server's locate, which never
// answers, with the content rating the console's "rating" command sets
// (general, 128). Every call is recorded as one text. Header-only, so only the tests that use it link the binding.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "client/shell/ycconsolecmd.h"
#include "client/web/ycweblib.h"
#include "client/view/ycmarkers.h"
#include "client/web/ycwebsites.h"
#include "runtime/ytable.h"
#include "tests/support/ytestsupport.h"
#include "tools/gen/ymodelgen.h"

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

// The real target marker in the scene, of a one-triangle model written to the program folder's
// updates (the marker is an actor of "blanktarget.y3c"). Taken down with ycTargetDestroy.
inline void SitesTargetMarker(const ScratchDir &folder, ygObject_t *scene)
{
    ymgModel_t m;
    m.slots = {"stone"};
    ymgNode_t root;
    root.name = "root";
    root.vertices = {0, 0, 0, 2, 0, 0, 0, 2, 4};
    root.faces = {ymgFace_t()};
    m.nodes.push_back(root);
    folder.write("updates/blanktarget.y3c", ymgModel(m));
    folder.write("updates/blanktarget.Y3M", "MATERIAL stone { }\n");
    ycTargetInitialize(scene);
}

// Where the target marker puts the place made up from a URL's text: its two hashes, each a
// 16-unit step from the world's middle, the forward one high in x and low in y.
inline void SitesFallbackPlace(const char *url, float *x, float *y)
{
    float a = (float)ygTableHash(url), b = (float)ygTable2Hash(url);
    *x = (a * 256.0f + b) * 16.0f + 524288.0f;
    *y = (b * 256.0f + a) * 16.0f + 524288.0f;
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
