// The exports and the window manager over the scripted backend, and the exports as the program
// finds them in the built library.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>

#include "tests/support/ytestsupport.h"
#include "tests/viewer/ywbtest.h"
#include "viewer/ywbdouble.h"

class ViewerExports : public ViewerFixture {
protected:
    ViewerExports() : ViewerFixture(ywbDoubleBackend()) {}
    static ywbDoubleFrame *F(void *w) { return ywbDoubleOf(((BrowserWnd *)w)->Frame()); }
};

TEST_F(ViewerExports, FetchOpensOneWindowAndNavigatesItAgain)
{
    EXPECT_EQ(ywFetchUrl(""), 0);
    EXPECT_EQ(ywFetchUrl(nullptr), 0);
    EXPECT_EQ(M().OpenCount(), 0);

    EXPECT_EQ(ywFetchUrl("http://a.example.com/", 0, 0), 0);
    ASSERT_EQ(M().OpenCount(), 1);
    BrowserWnd *w = M().Current();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(F(w)->shown);   // the caller shows it
    EXPECT_EQ(ywFetchUrl("http://b.example.com/"), 0);
    EXPECT_EQ(M().OpenCount(), 1);
    EXPECT_EQ(M().Current(), w);
    EXPECT_EQ(ywbDoubleCount(F(w), "navigate http://"), 2);

    // A navigation that does not start fails, and the window remembers the URL all the same.
    EXPECT_EQ(g_rec.fetchFailed, 0);
    F(w)->navigateFails = true;
    EXPECT_EQ(ywFetchUrl("http://c.example.com/"), -1);
    EXPECT_EQ(w->RequestedUrl(), "http://c.example.com/");
    EXPECT_EQ(g_rec.fetchFailed, 1);   // the program hears of it too
}

TEST_F(ViewerExports, FetchRefusesWhatIsNotAWebPageOrAPageOfThePagesFolder)
{
    ScratchDir dir;
    dir.write("pages/welcome.html", "<p>hi</p>");
    dir.write("notes.txt", "x");
    dir.write("ywbErrorLog.txt", "");
    ywbCallbacks cb = ywbTestCallbacks();
    ywbInit(&cb);   // the log now writes

    const char *refused[] = {"ftp://a.com/x", "javascript:alert(1)", "file:notes.txt",
                             "file:pages/../notes.txt", "C:\\yaro\\pages\\welcome.html", "mailto:a@b.c",
                             "file:pages/%s%n%x"};
    for (const char *url : refused)
        EXPECT_EQ(ywFetchUrl(url), -1) << url;
    EXPECT_EQ(M().OpenCount(), 0);
    EXPECT_EQ(g_rec.fetchFailed, (int)(sizeof refused / sizeof refused[0]));

    EXPECT_EQ(ywFetchUrl("file:pages/welcome.html"), 0);
    ASSERT_NE(M().Current(), nullptr);
    EXPECT_EQ(F(M().Current())->calls.back(),
              "navigate file://" + std::filesystem::canonical(dir.file("pages/welcome.html")).string());

    // The refused URL is text in the line, never a format.
    std::string log = dir.read("ywbErrorLog.txt");
    EXPECT_NE(log.find("ERROR: ywFetchUrl -- refused file:pages/%s%n%x\n"), std::string::npos) << log;
}

TEST_F(ViewerExports, CurrentWindowExportsNeedACurrentWindow)
{
    EXPECT_EQ(ywShowPage(), -1);
    EXPECT_EQ(ywHidePage(), -1);
    EXPECT_EQ(ywStopFetching(), -1);
    EXPECT_EQ(ywRefresh(), -1);
    EXPECT_EQ(ywBack(), -1);
    EXPECT_EQ(ywForward(), -1);
    EXPECT_EQ(ywMinimizeDocView(), -1);
    EXPECT_EQ(ywbUpdateBrowserPosition(nullptr), -1);
    EXPECT_EQ(ywbStopFetching(nullptr), -1);

    void *w = nullptr;
    ASSERT_EQ(ywbOpenBrowser(&w), 0);
    EXPECT_EQ(ywShowPage(), 0);
    EXPECT_TRUE(F(w)->shown && F(w)->active);
    EXPECT_EQ(StatusCount(w, 1), 1);
    EXPECT_EQ(ywStopFetching(), 0);
    EXPECT_EQ(ywRefresh(), 0);
    EXPECT_EQ(ywbStopFetching(w), 0);
    EXPECT_EQ(ywbDoubleCount(F(w), "stop"), 2);
    EXPECT_EQ(ywbDoubleCount(F(w), "reload"), 1);
    // Back and Forward answer but do not navigate.
    EXPECT_EQ(ywBack(), 0);
    EXPECT_EQ(ywForward(), 0);
    EXPECT_EQ(ywbDoubleCount(F(w), "back") + ywbDoubleCount(F(w), "forward"), 0);
    // A pointer that is not one of the viewers is not followed.
    int notAWindow = 0;
    EXPECT_EQ(ywbStopFetching(&notAWindow), -1);
    EXPECT_EQ(ywbUpdateBrowserPosition(&notAWindow), -1);
    EXPECT_EQ(ywHidePage(), 0);
    EXPECT_FALSE(F(w)->shown);
    EXPECT_EQ(StatusCount(w, 2), 1);
}

TEST_F(ViewerExports, MinimiseReportsHiddenLaterAndLeavesTheFrameVisible)
{
    void *w = nullptr;
    ywbOpenBrowser(&w);
    ywShowPage();
    EXPECT_EQ(ywMinimizeDocView(), 0);
    EXPECT_EQ(StatusCount(w, 2), 0);   // posted, not sent
    ywbDoublePump();
    EXPECT_EQ(StatusCount(w, 2), 1);
    EXPECT_TRUE(F(w)->shown);
}

TEST_F(ViewerExports, ProgressIsNeverKnown)
{
    char record[8];
    memset(record, 0x5a, sizeof record);
    EXPECT_EQ(ywGetProgress(record), -1);
    for (char c : record)
        EXPECT_EQ(c, 0x5a);
    EXPECT_EQ(ywGetProgress(nullptr), -1);
}

TEST_F(ViewerExports, ClosingWithNoCurrentWindowChangesNothing)
{
    BrowserWnd *page = nullptr;
    ASSERT_TRUE(M().OpenWindow(&page, true));   // page-opened: never current by opening
    EXPECT_EQ(M().Current(), nullptr);
    EXPECT_EQ(ywCloseDocumentViewer(), -1);
    EXPECT_EQ(M().OpenCount(), 1);
    EXPECT_EQ(M().Slot(0), page);
}

TEST_F(ViewerExports, ClosingTheCurrentPicksTheHighestShownNormalWindow)
{
    void *a, *b, *c, *hiddenBar, *cur;
    ywbOpenBrowser(&a);
    ywbOpenBrowser(&b);
    ywbOpenBrowser(&hiddenBar);
    BrowserWnd *page = nullptr;
    M().OpenWindow(&page, true);
    ywbOpenBrowser(&c);
    ywbOpenBrowser(&cur);
    for (void *w : {a, b, hiddenBar, c})
        F(w)->shown = true;
    F(page)->shown = true;
    F(hiddenBar)->bars[1] = false;   // its status bar hidden: not shown
    F(c)->shown = false;

    ASSERT_EQ(M().Current(), cur);
    EXPECT_EQ(ywCloseDocumentViewer(), -1);   // -1 whatever happens
    EXPECT_EQ(M().OpenCount(), 5);
    // Slots: a 0, b 1, hiddenBar 2, page 3, c 4. c is hidden, the page is still page-opened.
    EXPECT_EQ(M().Current(), b);
    EXPECT_EQ(StatusCount(cur, 5), 0);   // closed by the program: nothing reported

    // The freed slot is the lowest empty one next time.
    void *d;
    ywbOpenBrowser(&d);
    EXPECT_EQ(M().Slot(5), d);
    ywDestroy();
    EXPECT_EQ(M().OpenCount(), 0);
    EXPECT_EQ(M().Current(), nullptr);
    EXPECT_EQ(ywCloseDocumentViewer(), -1);
}

TEST_F(ViewerExports, TheThirtyThirdWindowIsRefusedOnEveryPath)
{
    void *w;
    for (int i = 0; i < YWB_MAX_WINDOWS; i++)
        ASSERT_EQ(ywbOpenBrowser(&w), 0);
    BrowserWnd *last = M().Current();

    void *none = (void *)&w;
    EXPECT_EQ(ywbOpenBrowser(&none), -1);
    EXPECT_EQ(none, (void *)&w);   // left untouched
    // A page asking for a window gets none.
    EXPECT_EQ(last->OnNewWindow(), nullptr);
    // Fetching without a current window cannot open one.
    M().CloseWindow(nullptr);   // the current goes; no other is shown, so none is current
    ASSERT_EQ(M().Current(), nullptr);
    void *again;
    ASSERT_EQ(ywbOpenBrowser(&again), 0);
    M().CloseWindow(nullptr);
    EXPECT_EQ(M().OpenCount(), YWB_MAX_WINDOWS - 1);
    BrowserWnd *x = nullptr;
    ASSERT_TRUE(M().OpenWindow(&x, true));   // fill the slot with a page-opened one
    EXPECT_EQ(ywFetchUrl("http://a.com/"), -1);
    EXPECT_EQ(M().OpenCount(), YWB_MAX_WINDOWS);
}

TEST_F(ViewerExports, AFrameThatCannotBeMadeOpensNothing)
{
    ywbDoubleFailCreate(true);
    void *w = (void *)this;
    EXPECT_EQ(ywbOpenBrowser(&w), -1);
    EXPECT_EQ(w, (void *)this);
    EXPECT_EQ(ywFetchUrl("http://a.com/"), -1);
    EXPECT_EQ(g_rec.fetchFailed, 1);
    ywbDoubleFailCreate(false);
    EXPECT_EQ(M().OpenCount(), 0);
}

TEST_F(ViewerExports, APageOpenedWindowIsShownActiveAndReportsNothingUntilItsFirstDocument)
{
    void *w;
    ywbOpenBrowser(&w);
    BrowserWnd *opener = (BrowserWnd *)w;
    BrowserWnd *page = opener->OnNewWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(M().Current(), opener);
    EXPECT_EQ(F(page)->opener, F(opener));
    EXPECT_TRUE(F(page)->shown && F(page)->active);
    EXPECT_EQ(StatusCount(page, 1), 0);
    page->OnBeforeNavigate(7, "http://popup.example.com/");
    EXPECT_TRUE(g_rec.links.empty());   // page-opened: the program hears of no link
    page->OnDocumentComplete(7, "http://popup.example.com/");
    page->OnBodySize(true, 0, 0, 300, 200);
    page->OnActivate(false);
    EXPECT_EQ(StatusCount(page, 3), 1);
}

TEST_F(ViewerExports, SecondaryDomainTable)
{
    struct Case {
        const char *url;
        int size;
        const char *want;   // null: none
    } cases[] = {
        {"http://www.example.com/a", 64, "example.com"},
        {"http://a.b.example.co/", 64, "example.co"},
        {"https://example.com/", 64, "example.com"},
        {"http://localhost:8080/", 64, nullptr},
        {"http://www.example.com/", 11, nullptr},   // "example.com" needs 12
        {"http://www.example.com/", 12, "example.com"},
        {"http://127.0.0.1/", 64, "0.1"},
        {"not a url", 64, nullptr},
        {"", 64, nullptr},
        {"http://www.example.com/", 1, nullptr},
    };
    for (const Case &c : cases) {
        char out[64];
        strcpy(out, "untouched");
        char *r = ywGetSecondaryDomain(c.url, out, c.size);
        if (c.want) {
            EXPECT_EQ(r, out) << c.url;
            EXPECT_STREQ(out, c.want) << c.url;
        } else {
            EXPECT_EQ(r, nullptr) << c.url;
        }
    }
    EXPECT_EQ(ywGetSecondaryDomain(nullptr, nullptr, 10), nullptr);
}

TEST_F(ViewerExports, SameServerTable)
{
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {
        {"http://WWW.Example.com/x", "http://www.example.COM/y", 1},
        {"http://www.example.com/", "http://example.com/", -1},
        {"http://news.example.com/", "https://shop.example.com:444/", -1},
        {"http://example.com/", "http://example.org/", 0},
        {"http://localhost/", "http://otherhost/", 0},
        {"http://a.com/", "not a url", 0},
        {"", "http://a.com/", 0},
        {"http://a.com/", nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ywTwoUrlsAreFromSameServer(c.a, c.b), c.want) << c.a << " / " << (c.b ? c.b : "null");
}

TEST_F(ViewerExports, FilterTakesNothingAndTheStubsDoNothing)
{
    plMsg_t msg = {12345, PL_MSG_KEYDOWN, 9, 0, 0};
    EXPECT_EQ(FilterDllMsg(&msg), 0);
    EXPECT_EQ(FilterDllMsg(nullptr), 0);
    EXPECT_EQ(ywPrintPage(), 0);
    EXPECT_EQ(ywPrefetchUrl(nullptr, nullptr, 0), 0);
    EXPECT_EQ(M().OpenCount(), 0);
}

TEST(ViewerLibrary, EveryExportIsFoundInTheBuiltLibrary)
{
    void *lib = dlopen(YWB_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char *names[] = {"ywbInit", "ywbDestroy", "ywbOpenBrowser", "ywbUpdateBrowserPosition",
                           "ywbStopFetching", "FilterDllMsg", "ywFetchUrl", "ywShowPage", "ywHidePage",
                           "ywStopFetching", "ywRefresh", "ywBack", "ywForward", "ywMinimizeDocView",
                           "ywCloseDocumentViewer", "ywDestroy", "ywGetProgress", "ywGetSecondaryDomain",
                           "ywTwoUrlsAreFromSameServer", "ywAddBookmark", "ywListVisitedUrls",
                           "ywPrefetchUrl", "ywPrintPage", "ywPrintSetup", "ywRemoveBookmark",
                           "ywUncacheUrls", "ywUrlWasVisitedRecently", "ywVisitedUrl", "ywDisableButtons",
                           "ywEnableButtons", "ywSetDownloadTimeout", "ywSetupPageWindow", "ywStopPrefetching"};
    for (const char *n : names)
        EXPECT_NE(dlsym(lib, n), nullptr) << n;
    // The library's own copies of the runtime stay inside it.
    EXPECT_EQ(dlsym(lib, "plPathResolve"), nullptr);
    // The library answers through what was found.
    auto same = (int (*)(const char *, const char *))dlsym(lib, "ywTwoUrlsAreFromSameServer");
    EXPECT_EQ(same("http://www.a.com/", "http://a.com/"), -1);
#ifndef YWB_PAGE_ENGINE_LINKED
    // The page engine comes with the first viewer frame, not with the library (this program makes
    // no frame of the toolkit's). The sanitizer trees link it (viewer/CMakeLists.txt).
    EXPECT_EQ(dlopen(YWB_PAGE_ENGINE, RTLD_NOW | RTLD_NOLOAD), nullptr) << YWB_PAGE_ENGINE << " loaded";
#endif
    dlclose(lib);
}
