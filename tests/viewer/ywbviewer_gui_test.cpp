// Viewers on the real toolkit and page engine under the virtual display, against a loopback HTTP
// server: a fetched page shown and titled, a followed link, the placement over the view, a page's
// new window sized to its body, and the "file:" pages of the program folder.
#include <chrono>
#include <filesystem>

#include "platform/kernel/plclock.h"
#include "platform/window/plwindow.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ytestsupport.h"
#include "tests/viewer/ywbtest.h"
#include "viewer/ywbwnd.h"
#include "viewer/ywbtoolbar.h"

class ViewerGui : public ViewerFixture {
protected:
    ViewerGui() : ViewerFixture(nullptr) {}
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        ViewerFixture::SetUp();
    }
    // Runs the toolkit until the condition holds, for at most 90 s of real time (times the
    // slowdown factor): the page engine's first start takes that long on a starved machine.
    template <typename F> bool Until(F cond)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(ytBoundS(90));
        plMsg_t msg;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            while (plPeekMessage(&msg))
                plDispatchMessage(&msg);
            plSleep(2);
        }
        return true;
    }
    // Runs the toolkit for a fifth of a second, for what nothing can be waited on: something that
    // must not happen.
    void Settle()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        Until([&] { return std::chrono::steady_clock::now() > end; });
    }
    static ywbGtkState_t State(BrowserWnd *w)
    {
        ywbGtkState_t s{};
        EXPECT_TRUE(ywbGtkProbe(w->Frame(), &s));
        return s;
    }
    static std::string Text(const ywbRect_t &r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    bool HasTitle(const std::string &t) const
    {
        for (auto &x : g_rec.titles)
            if (x == t)
                return true;
        return false;
    }
};

static ypHttpResponse s_Page(const ypHttpRequest &r)
{
    if (r.target == "/")
        return {ypHttpReply(200, "<html><head><title>Hello</title></head><body>"
                                 "<a id='l' href='/next'>next</a></body></html>",
                            "Content-Type: text/html\r\n")};
    if (r.target == "/next")
        return {ypHttpReply(200, "<html><head><title>Next</title></head><body>n</body></html>",
                            "Content-Type: text/html\r\n")};
    if (r.target == "/click")
        return {ypHttpReply(200, "<html><head><title>Click</title></head><body>"
                                 "<a id='l' href='/next'>next</a><script>"
                                 "setTimeout(function(){document.getElementById('l').click();},50);"
                                 "</script></body></html>",
                            "Content-Type: text/html\r\n")};
    if (r.target == "/opener")
        return {ypHttpReply(200, "<html><head><title>Opener</title></head><body><script>"
                                 "window.open('/popup');</script></body></html>",
                            "Content-Type: text/html\r\n")};
    if (r.target == "/popup")
        return {ypHttpReply(200, "<html><head><title>Popup</title></head>"
                                 "<body style='margin:0;width:300px;height:200px'>p</body></html>",
                            "Content-Type: text/html\r\n")};
    if (r.target == "/frames")
        return {ypHttpReply(200, "<html><head><title>Frames</title></head><body onload=\"document.title='Loaded'\">"
                                 "<iframe src='/next'></iframe><iframe name='n' src='/popup'></iframe></body></html>",
                            "Content-Type: text/html\r\n")};
    return {ypHttpReply(404, "no")};
}

TEST_F(ViewerGui, AFetchedPageIsPlacedShownAndTitled)
{
    ypHttpServer server(s_Page);
    g_rec.view[0] = 40;
    g_rec.view[1] = 30;
    g_rec.view[2] = 700;
    g_rec.view[3] = 500;
    ASSERT_EQ(ywFetchUrl(server.url("/").c_str()), 0);
    ASSERT_EQ(ywShowPage(), 0);
    BrowserWnd *w = M().Current();
    ASSERT_TRUE(Until([&] { return HasTitle("Hello"); }));
    ASSERT_TRUE(Until([&] { return StatusCount(w, 1) > 0; }));
    // The window system applies the placement after mapping; wait for it (bounded) before reading it.
    Until([&] { return Text(State(w).rect) == "60,30,719,529"; });
    ywbGtkState_t s = State(w);
    EXPECT_TRUE(s.mapped);
    EXPECT_EQ(s.caption, "Hello -- Yaro Web Viewer");
    // Inside the view (40,30 .. 739,529), 20 pixels in at the sides.
    EXPECT_EQ(Text(s.rect), "60,30,719,529");
    EXPECT_FALSE(s.buttonEnabled[0]);   // nothing to go back to yet
    ASSERT_EQ(g_rec.links.size(), 1u);
    EXPECT_EQ(g_rec.links[0].second, 0);   // the program's own request
    EXPECT_FALSE(g_bViewerPlaced);         // our own placing is not the user's

    // The user moves it: the next viewer opens there.
    ywbRect_t moved = {300, 200, 899, 649};
    ywbGtkScriptUserMove(w->Frame(), &moved);
    // The window system may tell the move and the size apart; the last word is the whole.
    ASSERT_TRUE(Until([&] { return g_bViewerPlaced && Text(g_rcSavedViewer) == "300,200,899,649"; }));
    void *next = nullptr;
    ASSERT_EQ(ywbOpenBrowser(&next), 0);
    ASSERT_EQ(ywbUpdateBrowserPosition(next), 0);
    ASSERT_TRUE(Until([&] { return State((BrowserWnd *)next).mapped; }));
    Until([&] { return Text(State((BrowserWnd *)next).rect) == "300,200,899,649"; });
    EXPECT_EQ(Text(State((BrowserWnd *)next).rect), "300,200,899,649");
}

TEST_F(ViewerGui, ClosingAViewerReportsItAndTheShownOneBelowBecomesCurrent)
{
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(ywbOpenBrowser(&a), 0);
    ASSERT_EQ(ywbOpenBrowser(&b), 0);
    ywbUpdateBrowserPosition(a);
    ywbUpdateBrowserPosition(b);
    ASSERT_TRUE(Until([&] { return StatusCount(a, 1) > 0 && StatusCount(b, 1) > 0; }));
    ywbGtkScriptClose(((BrowserWnd *)b)->Frame());
    ASSERT_TRUE(Until([&] { return M().OpenCount() == 1; }));
    EXPECT_EQ(StatusCount(b, 5), 1);
    EXPECT_EQ(M().Current(), a);
}

TEST_F(ViewerGui, AFollowedLinkReachesTheProgramAndEnablesBack)
{
    ypHttpServer server(s_Page);
    ASSERT_EQ(ywFetchUrl(server.url("/click").c_str()), 0);
    ywShowPage();
    BrowserWnd *w = M().Current();
    ASSERT_TRUE(Until([&] { return HasTitle("Next"); }));
    ASSERT_EQ(g_rec.links.size(), 2u);
    EXPECT_EQ(g_rec.links[1].first, server.url("/next"));
    EXPECT_EQ(g_rec.links[1].second, 1);
    ASSERT_TRUE(Until([&] { return State(w).buttonEnabled[0]; }));
    EXPECT_FALSE(State(w).buttonEnabled[1]);
    EXPECT_EQ(w->History().Count(), 2);
    EXPECT_EQ(w->ToolTipText(YWB_CMD_BACK), "Click");
}

TEST_F(ViewerGui, DropDownsOpenAMenuOnlyWithEntriesToList)
{
    // A left click on a drop-down arrow, as the window system delivers it.
    auto press = [&](BrowserWnd *w, int which) {
        ASSERT_TRUE(ywbGtkScriptDropDown(w->Frame(), which ? YWB_CMD_FORWARD : YWB_CMD_BACK));
    };
    // A page of the program folder first: the first entry, with nothing before it to list.
    ScratchDir dir;
    dir.write("ywbErrorLog.txt", "");
    ywbCallbacks cb = ywbTestCallbacks();
    ywbInit(&cb);
    dir.write("pages/index.html", "<html><head><title>Local</title></head><body>l</body></html>");
    ypHttpServer server(s_Page);
    ASSERT_EQ(ywFetchUrl("file:pages/index.html"), 0);
    ywShowPage();
    BrowserWnd *w = M().Current();
    ASSERT_TRUE(Until([&] { return HasTitle("Local") && State(w).mapped; }));
    ASSERT_EQ(w->History().Count(), 1);
    for (int round = 0; round < 2; round++) {
        press(w, 0);
        Settle();
        EXPECT_FALSE(State(w).historyMenuShown[0]) << round;
        ywbGtkScriptCloseMenus(w->Frame());
    }
    // A page of the web next: Back lists the local page (and only that), each time it is pressed.
    ASSERT_EQ(ywFetchUrl(server.url("/").c_str()), 0);
    ASSERT_TRUE(Until([&] { return HasTitle("Hello") && w->History().Count() == 2; }));
    for (int round = 0; round < 2; round++) {
        press(w, 0);
        ASSERT_TRUE(Until([&] { return State(w).historyMenuShown[0]; })) << round;
        EXPECT_EQ(State(w).historyMenuItems[0], 1);
        ywbGtkScriptCloseMenus(w->Frame());
        ASSERT_TRUE(Until([&] { return !State(w).historyMenuShown[0]; }));
    }
}

TEST_F(ViewerGui, BackFromTheToolbarTravelsWithoutANewEntry)
{
    ypHttpServer server(s_Page);
    ASSERT_EQ(ywFetchUrl(server.url("/").c_str()), 0);
    ywShowPage();
    BrowserWnd *w = M().Current();
    ASSERT_TRUE(Until([&] { return HasTitle("Hello"); }));
    ASSERT_EQ(ywFetchUrl(server.url("/next").c_str()), 0);
    ASSERT_TRUE(Until([&] { return HasTitle("Next") && State(w).buttonEnabled[0]; }));
    w->OnCommand(YWB_CMD_BACK);
    ASSERT_TRUE(Until([&] { return State(w).caption == "Hello -- Yaro Web Viewer" && State(w).buttonEnabled[1]; }));
    EXPECT_EQ(w->History().Count(), 2);
    EXPECT_EQ(w->History().Index(), 1);
    EXPECT_EQ(w->ToolTipText(YWB_CMD_FORWARD), "Next");
    ASSERT_EQ(g_rec.links.size(), 3u);   // the travel's page reached the program too
    EXPECT_EQ(g_rec.links[2].first, server.url("/"));
    // A new visit from here drops the page ahead.
    ASSERT_EQ(ywFetchUrl(server.url("/popup").c_str()), 0);
    ASSERT_TRUE(Until([&] { return State(w).caption == "Popup -- Yaro Web Viewer"; }));
    EXPECT_EQ(w->History().Count(), 2);
    EXPECT_STREQ(w->History().GetCurrentTitle(), "Popup");
}

TEST_F(ViewerGui, SubFramesReachNeitherTheProgramNorTheHistory)
{
    ypHttpServer server(s_Page);
    ASSERT_EQ(ywFetchUrl(server.url("/frames").c_str()), 0);
    BrowserWnd *w = M().Current();
    ASSERT_TRUE(Until([&] { return HasTitle("Loaded"); }));   // after both frames loaded
    EXPECT_EQ(server.requests().size(), 3u);
    ASSERT_EQ(g_rec.links.size(), 1u);
    EXPECT_EQ(g_rec.links[0].first, server.url("/frames"));
    EXPECT_EQ(w->History().Count(), 1);
    EXPECT_STREQ(w->History().GetCurrentTitle(), "Loaded");
}

TEST_F(ViewerGui, APagesNewWindowIsSizedToItsBody)
{
    ypHttpServer server(s_Page);
    ASSERT_EQ(ywFetchUrl(server.url("/opener").c_str()), 0);
    ywShowPage();
    BrowserWnd *opener = M().Current();
    ASSERT_TRUE(Until([&] { return M().OpenCount() == 2; }));
    BrowserWnd *popup = M().Slot(1);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Until([&] { return !popup->IsPageOpened(); }));
    EXPECT_EQ(M().Current(), opener);
    EXPECT_TRUE(HasTitle("Popup"));
    // The page's body (301 x 201) below the toolbar's caption row, plus the title bar and edges
    // the frame draws around it.
    ASSERT_TRUE(Until([&] {
        ywbGtkState_t s = State(popup);
        return s.rect.right - s.rect.left + 1 == 301 + s.edgeWidth;
    })) << "width " << State(popup).rect.right - State(popup).rect.left + 1 << ", edges " << State(popup).edgeWidth;
    ywbGtkState_t s = State(popup);
    EXPECT_EQ(s.rect.left, g_rec.view[0] + 25);
    EXPECT_EQ(s.rect.top, g_rec.view[1]);
    EXPECT_EQ(s.rect.bottom - s.rect.top + 1, 201 + YWB_CAPTION_BUTTON_HEIGHT + s.edgeHeight);
}

TEST_F(ViewerGui, FilePagesOpenOnlyFromThePagesFolder)
{
    ScratchDir dir;
    dir.write("ywbErrorLog.txt", "");
    ywbCallbacks cb = ywbTestCallbacks();
    ywbInit(&cb);
    dir.write("secret.html", "<html><head><title>Secret</title></head><body>s</body></html>");
    dir.write("pages/index.html", "<html><head><title>Local</title></head><body>l</body></html>");
    dir.write("pages/jump.html", "<html><head><title>Jump</title></head><body><a id='l' href='file://" +
                                     dir.file("secret.html") + "'>out</a><script>setTimeout(function()"
                                     "{document.getElementById('l').click();},50);</script></body></html>");
    std::filesystem::create_symlink(dir.file("secret.html"), dir.file("pages/link.html"));

    for (std::string url : {"file://" + dir.file("secret.html"), std::string("file:pages/../secret.html"),
                            std::string("file:pages/link.html")})
        EXPECT_EQ(ywFetchUrl(url.c_str()), -1) << url;
    EXPECT_EQ(M().OpenCount(), 0);

    ASSERT_EQ(ywFetchUrl("file:pages/index.html"), 0);
    ywShowPage();
    ASSERT_TRUE(Until([&] { return HasTitle("Local"); }));

    // The page's own navigation out of the folder is refused.
    ASSERT_EQ(ywFetchUrl("file:pages/jump.html"), 0);
    ASSERT_TRUE(Until([&] { return HasTitle("Jump"); }));
    ASSERT_TRUE(Until([&] { return dir.read("ywbErrorLog.txt").find("refused file://") != std::string::npos; }));
    std::string location = State(M().Current()).caption;
    EXPECT_EQ(location, "Jump -- Yaro Web Viewer");
    EXPECT_FALSE(HasTitle("Secret"));
    // The three refused fetches were reported; the page's refused link is no failed fetch.
    EXPECT_EQ(g_rec.fetchFailed, 3);
}

// A page whose server answers with an error status, or does not answer at all, reaches the program
// as a failed fetch once; a fetch stopped part way, and a page that loads, do not.
TEST_F(ViewerGui, APageThatCannotBeHadIsReportedAndAStoppedOneIsNot)
{
    ypRefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string gone = refusing.url("/");
    ypHttpServer server([](const ypHttpRequest &r) {
        if (r.target != "/slow")
            return s_Page(r);
        ypHttpResponse out{ypHttpReply(200, "<html><head><title>Slow</title></head><body>s</body></html>",
                                       "Content-Type: text/html\r\n")};
        out.stallAt = out.bytes.size() / 2;
        return out;
    });
    struct Case {
        std::string url;
        int reports;
    } cases[] = {{server.url("/missing"), 1}, {gone, 1}, {server.url("/"), 0}};
    for (const Case &c : cases) {
        g_rec.fetchFailed = 0;
        g_rec.titles.clear();
        ASSERT_EQ(ywFetchUrl(c.url.c_str()), 0) << c.url;
        ywShowPage();
        if (c.reports)
            EXPECT_TRUE(Until([&] { return g_rec.fetchFailed == c.reports; })) << c.url;
        else
            EXPECT_TRUE(Until([&] { return HasTitle("Hello"); })) << c.url;
        Settle();
        EXPECT_EQ(g_rec.fetchFailed, c.reports) << c.url;
    }

    g_rec.fetchFailed = 0;
    ASSERT_EQ(ywFetchUrl(server.url("/slow").c_str()), 0);
    ASSERT_TRUE(Until([&] {
        for (const ypHttpRequest &r : server.requests())
            if (r.target == "/slow")
                return true;
        return false;
    }));
    ASSERT_TRUE(server.waitStalled());
    ASSERT_EQ(ywStopFetching(), 0);
    Settle();
    server.release();
    Settle();
    EXPECT_EQ(g_rec.fetchFailed, 0);
    EXPECT_FALSE(HasTitle("Slow"));
}
