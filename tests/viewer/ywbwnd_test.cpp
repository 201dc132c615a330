// One viewer window over the scripted backend: placement, navigation events, the page-opened
// size, state reports, toolbar commands, tips, status texts and history menus.
#include "tests/support/ytestsupport.h"
#include "tests/viewer/ywbtest.h"
#include "viewer/ywbdouble.h"
#include "viewer/ywbtoolbar.h"

class ViewerWindow : public ViewerFixture {
protected:
    ViewerWindow() : ViewerFixture(ywbDoubleBackend()) {}
    BrowserWnd *Open()
    {
        void *w = nullptr;
        EXPECT_EQ(ywbOpenBrowser(&w), 0);
        return (BrowserWnd *)w;
    }
    static ywbDoubleFrame *F(BrowserWnd *w) { return ywbDoubleOf(w->Frame()); }
    static void Expect(const ywbRect_t &r, int l, int t, int rr, int b)
    {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, rr);
        EXPECT_EQ(r.bottom, b);
    }
    // A visit as the page control reports it: start, then the document.
    static void Visit(BrowserWnd *w, const char *url)
    {
        w->OnBeforeNavigate(1, url);
        w->OnDocumentComplete(1, url);
    }
};

TEST_F(ViewerWindow, FirstNavigationPlacesItCentredInTheViewAndLaterOnesDoNot)
{
    BrowserWnd *w = Open();
    Expect(F(w)->rect, -1000, -1000, -1, -1);   // created off the screen
    ASSERT_EQ(ywFetchUrl("http://a.com/"), 0);
    w->OnBeforeNavigate(1, "http://a.com/");
    // View 100,50 1000 x 700: inclusive 100..1099, 50..749; in by 20, capped at 800 x 600, centred
    // with the halves truncated.
    Expect(F(w)->rect, 199, 99, 999, 699);
    F(w)->rect = {5, 5, 50, 50};
    w->OnBeforeNavigate(1, "http://b.com/");
    Expect(F(w)->rect, 5, 5, 50, 50);

    // A small view keeps its 20-pixel margins: 400 x 300 at 0,0 gives 20..379 by 0..299 centred.
    g_rec.view[0] = 0;
    g_rec.view[1] = 0;
    g_rec.view[2] = 400;
    g_rec.view[3] = 300;
    BrowserWnd *v = Open();
    v->OnBeforeNavigate(1, "http://c.com/");
    Expect(F(v)->rect, 20, 0, 379, 299);
}

// Shown before its page has begun to load (the program shows the viewer right after asking for the
// page), a normal window is placed over the view first, never mapped where it was created.
TEST_F(ViewerWindow, AWindowShownBeforeItsFirstNavigationIsPlacedOverTheViewFirst)
{
    ASSERT_EQ(ywFetchUrl("http://a.com/"), 0);
    BrowserWnd *w = M().Current();
    ASSERT_NE(w, nullptr);
    Expect(F(w)->rect, -1000, -1000, -1, -1);
    ASSERT_EQ(ywShowPage(), 0);
    EXPECT_TRUE(F(w)->shown);
    Expect(F(w)->rect, 199, 99, 999, 699);
    w->OnBeforeNavigate(1, "http://a.com/");
    Expect(F(w)->rect, 199, 99, 999, 699);

    // A page-opened window is the page's to size: showing it places nothing.
    BrowserWnd *p = w->OnNewWindow();
    ASSERT_NE(p, nullptr);
    Expect(F(p)->rect, -1000, -1000, -1, -1);
}

TEST_F(ViewerWindow, AClientCancelKeepsThePlacementForLater)
{
    BrowserWnd *w = Open();
    g_rec.cancelNext = 1;
    EXPECT_TRUE(w->OnBeforeNavigate(1, "http://a.com/"));
    Expect(F(w)->rect, -1000, -1000, -1, -1);
    EXPECT_FALSE(w->OnBeforeNavigate(1, "http://a.com/"));
    Expect(F(w)->rect, 199, 99, 999, 699);
}

TEST_F(ViewerWindow, AUserMovedViewerGivesTheRectangleForNewOnes)
{
    BrowserWnd *w = Open();
    ywbRect_t moved = {30, 40, 629, 539};
    w->OnMoveSize(moved);   // not shown yet: not the user's placement
    EXPECT_FALSE(g_bViewerPlaced);
    ywShowPage();
    w->OnMoveSize(moved);
    EXPECT_TRUE(g_bViewerPlaced);

    BrowserWnd *n = Open();
    Expect(F(n)->rect, 30, 40, 629, 539);
    n->OnBeforeNavigate(1, "http://a.com/");
    Expect(F(n)->rect, 30, 40, 629, 539);
    EXPECT_EQ(ywbUpdateBrowserPosition(nullptr), 0);
    EXPECT_TRUE(F(n)->shown);
    Expect(F(n)->rect, 30, 40, 629, 539);
}

TEST_F(ViewerWindow, MailtoAndSubFrameNavigationsReachNeitherHistoryNorProgram)
{
    BrowserWnd *w = Open();
    EXPECT_FALSE(w->OnBeforeNavigate(1, "http://top.com/"));   // the first frame seen is the top
    EXPECT_TRUE(w->OnBeforeNavigate(1, "MailTo:someone@example.com"));
    EXPECT_FALSE(w->OnBeforeNavigate(2, "http://ads.com/frame"));
    EXPECT_FALSE(w->OnBeforeNavigate(2, "javascript:void(0)"));   // sub-frames are the page's business
    ASSERT_EQ(g_rec.links.size(), 1u);
    EXPECT_EQ(w->History().Count(), 1);
    // A page starting a top-level navigation elsewhere is refused.
    EXPECT_TRUE(w->OnBeforeNavigate(1, "file:///etc/passwd"));
    EXPECT_TRUE(w->OnBeforeNavigate(1, "ftp://a.com/"));
    EXPECT_EQ(g_rec.links.size(), 1u);
    EXPECT_EQ(w->History().Count(), 1);

    // Before anything is fetched, in any frame: "mailto:" and files outside the pages folder go no
    // further; the rest is decided when the page's answer comes.
    ScratchDir dir;
    dir.write("pages/a.html", "a");
    dir.write("b.html", "b");
    for (const char *url : {"mailto:x@y.z", "file:b.html", "file:pages/../b.html", "file:pages/none.html"})
        EXPECT_TRUE(w->OnNavigationAction(url)) << url;
    for (const char *url : {"http://a.com/", "file:pages/a.html", "about:blank", "data:text/html,x"})
        EXPECT_FALSE(w->OnNavigationAction(url)) << url;
}

// A page that cannot be loaded reaches the program when it is the top page of a normal window;
// a sub-frame's failure and a page-opened window's are the page's own business.
TEST_F(ViewerWindow, ATopPageThatCannotBeLoadedIsReportedOnce)
{
    BrowserWnd *w = Open();
    w->OnNavigateError(1, "http://gone.example.com/", 0);   // no answer: the first frame is the top
    EXPECT_EQ(g_rec.fetchFailed, 1);
    w->OnNavigateError(2, "http://ads.example.com/", 404);
    EXPECT_EQ(g_rec.fetchFailed, 1);
    w->OnNavigateError(1, "http://site.example.com/missing", 404);
    EXPECT_EQ(g_rec.fetchFailed, 2);

    BrowserWnd *popup = nullptr;
    ASSERT_TRUE(M().OpenWindow(&popup, true));
    popup->OnNavigateError(1, "http://gone.example.com/", 0);
    EXPECT_EQ(g_rec.fetchFailed, 2);
    EXPECT_TRUE(g_rec.links.empty());
    EXPECT_EQ(w->History().Count(), 0);
}

TEST_F(ViewerWindow, DiffersTellsTheProgramsOwnRequestFromAFollowedLink)
{
    ywFetchUrl("http://Site.com/Page");
    BrowserWnd *w = M().Current();
    w->OnBeforeNavigate(1, "http://site.com/page");
    w->OnBeforeNavigate(1, "http://site.com/other");
    ASSERT_EQ(g_rec.links.size(), 2u);
    EXPECT_EQ(g_rec.links[0], std::make_pair(std::string("http://site.com/page"), 0));
    EXPECT_EQ(g_rec.links[1], std::make_pair(std::string("http://site.com/other"), 1));
}

TEST_F(ViewerWindow, APageOpenedWindowTakesItsBodySize)
{
    struct Case {
        bool document, body;
        int w, h;
        int wantW, wantH;   // the window's size
    } cases[] = {
        {true, true, 1024, 768, 1025, 768 + YWB_CAPTION_BUTTON_HEIGHT + 1},
        {true, true, 2400, 500, 401, 300 + YWB_CAPTION_BUTTON_HEIGHT + 1},
        {true, true, 500, 0, 401, 300 + YWB_CAPTION_BUTTON_HEIGHT + 1},
        {true, false, 0, 0, 801, 600 + YWB_CAPTION_BUTTON_HEIGHT + 1},
        {false, false, 0, 0, 801, 600 + YWB_CAPTION_BUTTON_HEIGHT + 1},
    };
    BrowserWnd *opener = Open();
    for (const Case &c : cases) {
        BrowserWnd *p = opener->OnNewWindow();
        ASSERT_NE(p, nullptr);
        F(p)->hasDocument = c.document;
        p->OnDocumentComplete(1, "http://popup.com/");
        if (c.document) {
            EXPECT_TRUE(p->IsPageOpened());   // until the answer comes
            p->OnBodySize(c.body, 8, 8, c.w, c.h);
        }
        EXPECT_FALSE(p->IsPageOpened());
        // Next to the view's left edge: x = 100 + 25, y = 50.
        Expect(F(p)->rect, 125, 50, 125 + c.wantW - 1, 50 + c.wantH - 1);
        M().CloseWindow(p);
    }
}

TEST_F(ViewerWindow, StateReportsForShowActivationAndClose)
{
    BrowserWnd *w = Open();
    w->OnActivate(false);
    w->OnActivate(false);   // gained and lost alike
    w->OnActivate(true);
    EXPECT_EQ(StatusCount(w, 3), 2);
    EXPECT_EQ(StatusCount(w, 4), 1);
    w->OnQuit();   // the page asked to close: minimised instead
    EXPECT_TRUE(F(w)->iconic);
    EXPECT_EQ(M().OpenCount(), 1);
    w->OnClose();   // the user closed it: reported, then removed
    EXPECT_EQ(StatusCount(w, 5), 1);
    EXPECT_EQ(M().OpenCount(), 0);
    EXPECT_EQ(M().Current(), nullptr);
}

TEST_F(ViewerWindow, APageHidingABarKeepsTheWindowFromBecomingCurrent)
{
    BrowserWnd *a = Open();
    BrowserWnd *b = Open();
    BrowserWnd *c = Open();
    for (BrowserWnd *w : {a, b, c})
        w->UpdatePosition();
    b->OnStatusBar(false);
    EXPECT_FALSE(b->IsShown());
    M().CloseWindow(nullptr);
    EXPECT_EQ(M().Current(), a);
    a->OnToolBar(false);
    a->OnToolBar(true);
    EXPECT_TRUE(a->IsShown());
    a->OnVisible(false);
    EXPECT_FALSE(F(a)->shown);
    EXPECT_EQ(StatusCount(a, 2), 1);
}

TEST_F(ViewerWindow, TitleReachesCaptionHistoryAndProgram)
{
    BrowserWnd *w = Open();
    Visit(w, "http://a.com/");
    w->OnTitleChange("Home of A");
    EXPECT_EQ(F(w)->caption, "Home of A -- Yaro Web Viewer");
    EXPECT_STREQ(w->History().GetCurrentTitle(), "Home of A");
    ASSERT_EQ(g_rec.titles.size(), 1u);
    EXPECT_EQ(g_rec.titles[0], "Home of A");
    // A redirection ends up in the history through the document's URL.
    w->OnBeforeNavigate(1, "http://b.com/");
    w->OnDocumentComplete(1, "http://b.com/landing");
    EXPECT_STREQ(w->History().GetCurrentUrl(), "http://b.com/landing");
}

TEST_F(ViewerWindow, ToolbarTipsStatusTextsAndEnableStates)
{
    BrowserWnd *w = Open();
    ywbDoubleFrame *f = F(w);
    const ywbButton_t *b = ywbToolbarButtons();
    EXPECT_FALSE(f->enabled[0]);
    EXPECT_FALSE(f->enabled[1]);
    for (int i = 2; i < YWB_TOOLBAR_BUTTONS; i++)
        EXPECT_TRUE(f->enabled[i]);
    EXPECT_TRUE(b[0].dropDown && b[1].dropDown && !b[2].dropDown);

    w->OnCommandStateChange(2, 0x10001);   // back: the low 16 bits count
    w->OnCommandStateChange(1, 0x10000);
    w->OnCommandStateChange(3, 1);
    EXPECT_TRUE(f->enabled[0]);
    EXPECT_FALSE(f->enabled[1]);

    w->OnHotItem(YWB_CMD_PRINT);
    EXPECT_EQ(f->status, "Print the current web page.");
    w->OnHotItem(-1);   // off the toolbar: unchanged
    EXPECT_EQ(f->status, "Print the current web page.");
    w->OnStatusTextChange("http://a.com/link");
    EXPECT_EQ(f->status, "http://a.com/link");

    EXPECT_EQ(w->ToolTipText(YWB_CMD_STOP), "Stop");
    EXPECT_EQ(w->ToolTipText(YWB_CMD_SYNC), "Sync to primary location");
    EXPECT_EQ(w->ToolTipText(YWB_CMD_BACK), "Back");
    EXPECT_EQ(w->ToolTipText(YWB_CMD_FORWARD), "Forward");
    Visit(w, "http://one.com/");
    w->OnTitleChange("One");
    Visit(w, "http://two.com/");
    EXPECT_EQ(w->ToolTipText(YWB_CMD_BACK), "One");
    w->OnCommand(YWB_CMD_BACK);
    w->OnCommand(YWB_CMD_BACK);   // to index 0
    EXPECT_EQ(w->ToolTipText(YWB_CMD_BACK), "Back");
    EXPECT_EQ(w->ToolTipText(YWB_CMD_FORWARD), "One");
}

TEST_F(ViewerWindow, CommandsReachThePageAndTheProgram)
{
    BrowserWnd *w = Open();
    ywbDoubleFrame *f = F(w);
    w->OnCommand(YWB_CMD_ADD_FAVORITES);   // nothing current: both texts null
    ywFetchUrl("http://a.com/");
    Visit(w, "http://a.com/");
    w->OnTitleChange("A");
    for (int id : {YWB_CMD_STOP, YWB_CMD_REFRESH, YWB_CMD_PRINT, YWB_CMD_PRINT_SETUP, YWB_CMD_SYNC,
                   YWB_CMD_ADD_FAVORITES})
        w->OnCommand(id);
    EXPECT_EQ(ywbDoubleCount(f, "stop"), 1);
    EXPECT_EQ(ywbDoubleCount(f, "reload"), 1);
    EXPECT_EQ(ywbDoubleCount(f, "print"), 2);   // print and printSetup
    EXPECT_EQ(ywbDoubleCount(f, "printSetup"), 1);
    ASSERT_EQ(g_rec.syncs.size(), 1u);
    EXPECT_EQ(g_rec.syncs[0], "http://a.com/");
    ASSERT_EQ(g_rec.favorites.size(), 2u);
    EXPECT_EQ(g_rec.favorites[0], std::make_pair(std::string("(null)"), std::string("(null)")));
    EXPECT_EQ(g_rec.favorites[1], std::make_pair(std::string("http://a.com/"), std::string("A")));
}

TEST_F(ViewerWindow, HistoryMenusAndJumps)
{
    BrowserWnd *w = Open();
    ywbDoubleFrame *f = F(w);
    EXPECT_FALSE(w->OnDropDown(YWB_CMD_STOP));
    char url[32];
    for (int i = 1; i <= 12; i++) {
        snprintf(url, sizeof url, "http://p%d.com/", i);
        Visit(w, url);
    }
    EXPECT_TRUE(w->OnDropDown(YWB_CMD_BACK));
    EXPECT_EQ(f->menuPositions, (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3}));
    EXPECT_EQ(f->menuTexts[0], "http://p11.com/");
    f->menuPositions.clear();
    EXPECT_TRUE(w->OnDropDown(YWB_CMD_FORWARD));   // nothing ahead: no menu
    EXPECT_TRUE(f->menuPositions.empty());

    // A jump from 12 to 9 goes back three times; the navigation's URL then settles the index.
    w->OnCommand(9);
    EXPECT_EQ(ywbDoubleCount(f, "back"), 3);
    EXPECT_EQ(w->History().Index(), 9);
    w->OnBeforeNavigate(1, "http://p9.com/");
    EXPECT_EQ(w->History().Count(), 12);   // a travel adds nothing
    w->OnCommand(11);
    EXPECT_EQ(ywbDoubleCount(f, "forward"), 2);
    for (int none : {0, 11, 13})
        w->OnCommand(none);
    EXPECT_EQ(ywbDoubleCount(f, "back") + ywbDoubleCount(f, "forward"), 5);

    // Forward at the last entry still asks the page to go forward.
    w->OnBeforeNavigate(1, "http://p11.com/");
    w->OnCommand(YWB_CMD_FORWARD);
    w->OnCommand(YWB_CMD_FORWARD);
    EXPECT_EQ(w->History().Index(), 12);
    EXPECT_EQ(ywbDoubleCount(f, "forward"), 4);
}
