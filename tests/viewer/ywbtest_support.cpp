// Shared viewer test aids.
#include "tests/viewer/ywbtest.h"

#include "viewer/ywblog.h"
#include "viewer/ywbwnd.h"

ywbRecorded g_rec;

static int s_Status(void *w, int s)
{
    g_rec.status.push_back({w, s});
    return 0;
}

static int s_Link(const char *url, int *cancel, int differs)
{
    g_rec.links.push_back({url, differs});
    *cancel = g_rec.cancelNext;
    // One-shot: a test's cancelNext applies to a single link, and the following one gets 0 unless
    // it is set again.
    g_rec.cancelNext = 0;
    return 0;
}

static int s_Title(const char *t)
{
    g_rec.titles.push_back(t);
    return 0;
}

static int s_Sync(const char *u)
{
    g_rec.syncs.push_back(u);
    return 0;
}

static int s_View(int *x, int *y, int *w, int *h)
{
    *x = g_rec.view[0];
    *y = g_rec.view[1];
    *w = g_rec.view[2];
    *h = g_rec.view[3];
    return 0;
}

static int s_Fav(const char *u, const char *t)
{
    // A std::string cannot be built from a null pointer, so a null text is recorded as "(null)".
    g_rec.favorites.push_back({u ? u : "(null)", t ? t : "(null)"});
    return 0;
}

static int s_FetchFailed(void)
{
    g_rec.fetchFailed++;
    return 0;
}

ywbCallbacks ywbTestCallbacks(void)
{
    ywbCallbacks cb = {};
    cb.pfnBrowserWindowsStatusChanged = s_Status;
    cb.pfnNewSiteLinkClicked = s_Link;
    cb.pfnFetchFailed = s_FetchFailed;
    cb.pfnTitleChange = s_Title;
    cb.pfnSyncToLocation = s_Sync;
    // giveView is read while the table is built; changing it later takes a new table and another
    // ywbInit.
    cb.pfnGetViewRect = g_rec.giveView ? s_View : nullptr;
    cb.pfnAddFavorite = s_Fav;
    return cb;
}

void ViewerFixture::SetUp()
{
    ywbSetBackend(m_backend);
    ywDestroy();
    ywbResetPlacement();
    // Coming after ywDestroy, this drops anything recorded during it; coming before the table is
    // built, it makes giveView true here.
    g_rec = ywbRecorded();
    ywbCallbacks cb = ywbTestCallbacks();
    ASSERT_EQ(ywbInit(&cb), 0);
}

void ViewerFixture::TearDown()
{
    ywDestroy();
    ywbLogClose();
    ywbSetBackend(nullptr);
}

int ViewerFixture::StatusCount(void *window, int status) const
{
    int n = 0;
    // Windows are compared by address only, so reports of an already closed viewer can still be
    // counted.
    for (auto &s : g_rec.status)
        n += s.first == window && s.second == status;
    return n;
}
