// The library's exported functions over the window manager. Nothing thrown inside gets out.
#include "viewer/ywbexports.h"

#include <cstring>
#include <new>

#include "platform/http/plurl.h"
#include "viewer/ywblog.h"
#include "viewer/ywbmanager.h"

#define YWB_EXPORT extern "C" __attribute__((visibility("default")))

// Runs fn and turns anything it throws into the failure result.
template <typename R, typename F> static R s_Guard(R failed, F fn)
{
    try {
        return fn();
    } catch (...) {
        return failed;
    }
}

static BrowserManager &s_M(void)
{
    return BrowserManager::Instance();
}

YWB_EXPORT int ywbInit(const ywbCallbacks *callbacks)
{
    return s_Guard(-1, [&] {
        ywbCallbacks none = {};
        s_M().SetCallbacks(callbacks ? *callbacks : none);
        ywbLogOpen(10, "ywbErrorLog.txt");
        return 0;
    });
}

YWB_EXPORT int ywDestroy(void)
{
    return s_Guard(-1, [] {
        s_M().DestroyAll();
        return 0;
    });
}

YWB_EXPORT int ywbDestroy(void)
{
    return ywDestroy();
}

YWB_EXPORT int ywbOpenBrowser(void **window)
{
    return s_Guard(-1, [&] {
        BrowserWnd *w = nullptr;
        if (!s_M().OpenWindow(&w, false))
            return -1;
        if (window)
            *window = w;
        return 0;
    });
}

// A window pointer from the program is used only while it names one of the open viewers.
YWB_EXPORT int ywbUpdateBrowserPosition(void *window)
{
    return s_Guard(-1, [&] {
        BrowserWnd *w = window ? (BrowserWnd *)window : s_M().Current();
        if (!w || !s_M().Holds(w))
            return -1;
        w->UpdatePosition();
        return 0;
    });
}

YWB_EXPORT int ywbStopFetching(void *window)
{
    return s_Guard(-1, [&] {
        if (!window || !s_M().Holds(window))
            return -1;
        ((BrowserWnd *)window)->StopLoading();
        return 0;
    });
}

YWB_EXPORT int ywFetchUrl(const char *url, ...)
{
    return s_Guard(-1, [&] {
        if (!url || !*url)
            return 0;
        std::string load;
        bool started;
        if (!ywbUrlOpenable(url, &load)) {
            ywbLogWrite(1, "ywFetchUrl -- refused %s", url);
            started = false;
        } else {
            started = (s_M().Current() || s_M().OpenWindow(nullptr, false)) &&
                      s_M().Current()->Navigate(load.c_str());
        }
        if (started)
            return 0;
        s_M().ReportFetchFailed();
        return -1;
    });
}

// Runs fn on the current window when there is one with a frame; -1 otherwise.
template <typename F> static int s_OnCurrent(F fn)
{
    return s_Guard(-1, [&] {
        BrowserWnd *w = s_M().Current();
        if (!w || !w->HasFrame())
            return -1;
        fn(w);
        return 0;
    });
}

YWB_EXPORT int ywShowPage(void)
{
    return s_OnCurrent([](BrowserWnd *w) { w->Show(YWB_SHOW_ACTIVE); });
}

YWB_EXPORT int ywHidePage(void)
{
    return s_OnCurrent([](BrowserWnd *w) { w->Show(YWB_SHOW_HIDE); });
}

YWB_EXPORT int ywStopFetching(void)
{
    return s_OnCurrent([](BrowserWnd *w) { w->StopLoading(); });
}

YWB_EXPORT int ywRefresh(void)
{
    return s_OnCurrent([](BrowserWnd *w) { w->Reload(); });
}

// The program moves through the history with the toolbar; these only say whether a viewer is there.
YWB_EXPORT int ywBack(void)
{
    return s_OnCurrent([](BrowserWnd *) {});
}

YWB_EXPORT int ywForward(void)
{
    return s_OnCurrent([](BrowserWnd *) {});
}

YWB_EXPORT int ywMinimizeDocView(void)
{
    return s_OnCurrent([](BrowserWnd *w) { w->PostHideNotice(); });
}

YWB_EXPORT int ywCloseDocumentViewer(void)
{
    s_Guard(-1, [] {
        if (s_M().Current())
            s_M().CloseWindow(nullptr);
        return 0;
    });
    return -1;
}

YWB_EXPORT int ywGetProgress(void *)
{
    return -1;
}

// The host's last two labels: scanning back from the second-to-last character, the text after the
// second dot met; the whole host when only one dot is met; none without a dot.
static bool s_SecondaryDomain(const std::string &host, std::string *out)
{
    if (host.size() < 2)
        return false;
    int dots = 0;
    for (size_t i = host.size() - 1; i-- > 0;) {
        if (host[i] == '.' && ++dots == 2) {
            *out = host.substr(i + 1);
            return true;
        }
    }
    if (dots != 1)
        return false;
    *out = host;
    return true;
}

YWB_EXPORT char *ywGetSecondaryDomain(const char *url, char *out, int size)
{
    return s_Guard((char *)nullptr, [&]() -> char * {
        if (!url || !*url || !out || size < 2)
            return nullptr;
        out[0] = 0;
        plUrlParts_t parts;
        std::string domain;
        if (!plUrlSplit(url, &parts) || !s_SecondaryDomain(parts.host, &domain))
            return nullptr;
        if (domain.size() >= (size_t)size)
            return nullptr;
        memcpy(out, domain.c_str(), domain.size() + 1);
        return out;
    });
}

YWB_EXPORT int ywTwoUrlsAreFromSameServer(const char *url1, const char *url2)
{
    return s_Guard(0, [&] {
        if (!url1 || !*url1 || !url2 || !*url2)
            return 0;
        plUrlParts_t a, b;
        if (!plUrlSplit(url1, &a) || !plUrlSplit(url2, &b))
            return 0;
        if (strcasecmp(a.host.c_str(), b.host.c_str()) == 0)
            return 1;
        std::string da, db;
        if (s_SecondaryDomain(a.host, &da) && s_SecondaryDomain(b.host, &db) &&
            strcasecmp(da.c_str(), db.c_str()) == 0)
            return -1;
        return 0;
    });
}

// Page views take their own keys from the toolkit, so no message is ever consumed here.
YWB_EXPORT int FilterDllMsg(plMsg_t *)
{
    return 0;
}

YWB_EXPORT int ywAddBookmark(char *) { return 0; }
YWB_EXPORT int ywListVisitedUrls(void) { return 0; }
YWB_EXPORT int ywPrefetchUrl(char *, unsigned long *, unsigned long) { return 0; }
YWB_EXPORT int ywPrintPage(void) { return 0; }
YWB_EXPORT int ywPrintSetup(void) { return 0; }
YWB_EXPORT int ywRemoveBookmark(char *) { return 0; }
YWB_EXPORT int ywUncacheUrls(unsigned long, char *) { return 0; }
YWB_EXPORT int ywUrlWasVisitedRecently(char *, int *) { return 0; }
YWB_EXPORT int ywVisitedUrl(char *) { return 0; }
YWB_EXPORT int ywDisableButtons(void) { return 0; }
YWB_EXPORT int ywEnableButtons(void) { return 0; }
YWB_EXPORT int ywSetDownloadTimeout(void) { return 0; }
YWB_EXPORT int ywSetupPageWindow(void) { return 0; }
YWB_EXPORT int ywStopPrefetching(void) { return 0; }
