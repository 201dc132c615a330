// URL history over the real GUI and a recording page viewer binding: the lists' insertion and the
// typed list's limit, the file reader's rules on damaged, foreign and old files, a file read and
// written back byte for byte, visits and the relocation decision, titles, and the dialog's buttons.
#include "client/web/ycurlhist.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/web/ycgosite.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/web/ycweblib.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/yclistbox.h"
#include "platform/http/plurl.h"
#include "platform/kernel/plclock.h"
#include "runtime/ytimer.h"
#include "community/friends/yfriends.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"
#include "tests/client/ycsites.h"

namespace {

// Gives the four bytes of v with the lowest first, the layout of each length and time field in a
// history file: 50 becomes 32 00 00 00 in hex.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)(v >> (8 * i));
    return s;
}

// The magic, two zero bytes and the version make 18 + 2 + 4 = 24 bytes. The version starts at
// offset 20, so the case that keeps just the first 20 bytes loses it whole.
std::string Header(const char *magic = "YaroUrlHistoryFile", const char *version = "0010")
{
    return std::string(magic) + std::string(2, '\0') + version;
}

// A record; a null title is written with length 0.
std::string Record(const std::string &url, const char *title, uint32_t time)
{
    std::string r = U32((uint32_t)url.size() + 1) + url + '\0';
    // "Second" goes out as length 7 and seven bytes. A null title is four zero bytes with no text
    // behind them, so the time follows at once.
    r += title ? U32((uint32_t)strlen(title) + 1) + title + '\0' : U32(0);
    return r + U32(time);
}

// Keeps the list's own order, so comparing the result checks the sorting as well as the contents.
// The indexes of ptrArrayGet start at 1.
std::vector<std::string> Urls(ptrArray_t *list)
{
    std::vector<std::string> out;
    for (int i = 1; i <= ptrArrayCount(list); i++)
        out.push_back(((ycUrlEntry_t *)ptrArrayGet(list, i))->url);
    return out;
}

// The pointer is borrowed: the entry stays with the list and is gone once the list is cleared or
// freed. The index starts at 1.
const ycUrlEntry_t *Entry(ptrArray_t *list, int i)
{
    return (const ycUrlEntry_t *)ptrArrayGet(list, i);
}

// Feeds byte strings straight to the parser, with the time passed in, so neither the global
// history nor the clock takes part. Result 1 means the file was read to its end, 0 that the reader
// stopped at something it refuses. Records before the damage stay in the list, and a leftover too
// short for a length field still counts as a normal end.
TEST(UrlHistoryReader, DamagedForeignAndOldFiles)
{
    // A fixed time makes the age limit exact: 14 days are 14 * 86400 = 1209600 seconds. A record
    // exactly that old is dropped, one aged 1209599 seconds stays, and the result is 1 either way.
    const uint32_t now = 2000000000u;
    const std::string first = Record("http://first.test", nullptr, now - 5);
    struct {
        const char *what;
        std::string bytes;
        int result;
        std::vector<std::string> urls;
    } cases[] = {
        {"whole file", Header() + first + Record("http://second.test", "Second", now), 1,
         {"http://first.test", "http://second.test"}},
        {"magic in other letters", Header("YAROURLHISTORYFILE") + first, 1, {"http://first.test"}},
        {"version 0011", Header("YaroUrlHistoryFile", "0011") + first, 0, {}},
        {"short header", Header().substr(0, 20), 0, {}},
        {"URL length 0", Header() + first + U32(0) + U32(0) + U32(now), 0, {"http://first.test"}},
        {"URL length over 64 KiB", Header() + first + U32(70000) + std::string(70000, 'a') + U32(0) + U32(now), 0,
         {"http://first.test"}},
        {"URL past the end", Header() + first + U32(50) + "http://cut", 0, {"http://first.test"}},
        {"title past the end", Header() + first + U32(4) + std::string("abc", 4) + U32(9) + "ab", 0,
         {"http://first.test"}},
        {"time missing", Header() + first + U32(4) + std::string("abc", 4) + U32(0), 0, {"http://first.test"}},
        {"cut-off length field at the end", Header() + first + "\x05\x00", 1, {"http://first.test"}},
        {"14 days old and one second younger",
         Header() + Record("http://old.test", nullptr, now - 1209600) + Record("http://young.test", nullptr, now - 1209599),
         1, {"http://young.test"}},
    };
    // One list serves all the cases without being emptied here, so each case also checks that
    // parsing discards what the case before left, even when the header is refused.
    ptrArray_t *list = ptrArrayNew();
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ycUrlHistoryParse((const uint8_t *)c.bytes.data(), c.bytes.size(), now, list), c.result);
        EXPECT_EQ(Urls(list), c.urls);
    }
    // A title of length 0 reads back as none; one with a title keeps it.
    std::string both = Header() + first + Record("http://second.test", "Second", now);
    // An assertion, because the lines below read entries 1 and 2 and would follow bad pointers if
    // the parse came up short.
    ASSERT_EQ(ycUrlHistoryParse((const uint8_t *)both.data(), both.size(), now, list), 1);
    EXPECT_EQ(Entry(list, 1)->title, nullptr);
    EXPECT_STREQ(Entry(list, 2)->title, "Second");
    EXPECT_EQ(Entry(list, 2)->time, now);
    // Passing ycUrlEntryFree releases the entries together with the array.
    ptrArrayFree(list, ycUrlEntryFree);
}

// Gives each test the bar, a recording page viewer binding and an App Server on the test's folder.
// Initialising the history is left to the test, since one of them must put files in the folder
// first.
class UrlHistory : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        SitesInstallBinding();
        // A fatal failure inside a helper only leaves that helper. The wrapper makes it end SetUp
        // too.
        ASSERT_NO_FATAL_FAILURE(SitesStartAppServer(dir.path(), true));
        // With page view off, a visit to another server relocates the user; with it on, that also
        // needs the relocate setting. Both are set here so each test starts from the same rule.
        ycSetPageViewMode(0);
        ycSetRelocateInPageView(0);
    }
    void TearDown() override
    {
        // Destroying the history writes its files, so it comes first, before the server, the
        // binding and the base fixture are taken down.
        ycUrlHistoryDestroy();
        // The mode is global state and would otherwise carry over into tests outside this fixture.
        ycSetPageViewMode(1);
        SitesStopAppServer();
        SitesRemoveBinding();
        BarTest::TearDown();
    }
    // Whole seconds, while the manual clock is advanced in milliseconds: advance(5000) raises this
    // by 5.
    uint32_t now() { return (uint32_t)plClockWallSeconds(); }
    ManualClock clock{1000};
};

// The fourth add is b.test again in capitals and without the slash. It renews the time of the
// existing entry and leaves its first spelling.
TEST_F(UrlHistory, OneEntryPerUrlIgnoringCaseAndATrailingSlash)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    uint32_t t0 = now();
    EXPECT_EQ(ycUrlHistoryAdd("http://b.test/"), 0);
    EXPECT_EQ(ycUrlHistoryAdd("http://C.test"), 0);
    EXPECT_EQ(ycUrlHistoryAdd("http://a.test"), 0);
    clock.advance(5000);
    EXPECT_EQ(ycUrlHistoryAdd("HTTP://B.TEST"), 0);
    EXPECT_EQ(Urls(ycUrlHistoryVisited()), (std::vector<std::string>{"http://a.test", "http://b.test", "http://C.test"}));
    EXPECT_EQ(Entry(ycUrlHistoryVisited(), 2)->time, t0 + 5);
    EXPECT_EQ(Entry(ycUrlHistoryVisited(), 1)->time, t0);
    // Null has its own code, -2. Empty text, a lone slash and a URL over the length limit all give
    // -1, and the count below shows that none of them reached the list.
    EXPECT_EQ(ycUrlHistoryAdd(nullptr), -2);
    EXPECT_EQ(ycUrlHistoryAdd(""), -1);
    EXPECT_EQ(ycUrlHistoryAdd("/"), -1);
    EXPECT_EQ(ycUrlHistoryAdd(("http://" + std::string(YC_URLHIST_TEXT_MAX, 'a')).c_str()), -1);
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryVisited()), 3);
}

// The limit is 20 entries and each round adds 21. "aaa" sorts ahead of the t entries and "zzz"
// behind them, so a list that simply cut off one end would fail a round.
TEST_F(UrlHistory, TheTypedListDropsItsOldestWhereverItSorts)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    for (const char *oldest : {"http://aaa.test", "http://mmm.test", "http://zzz.test"}) {
        SCOPED_TRACE(oldest);
        ycUrlHistoryClear();
        ycUrlHistoryAddTyped(oldest);
        for (int i = 0; i < 20; i++) {
            // Entry times are whole seconds, so without this step the entries would tie and none
            // would be the oldest.
            clock.advance(1000);
            // Numbers from 10 to 29 all have two digits, so text order and age order agree and t10
            // is the oldest one left.
            ycUrlHistoryAddTyped(("http://t" + std::to_string(10 + i) + ".test").c_str());
        }
        std::vector<std::string> urls = Urls(ycUrlHistoryTypedList());
        EXPECT_EQ(urls.size(), 20u);
        for (const std::string &u : urls)
            EXPECT_NE(u, oldest);
        EXPECT_EQ(urls.front(), "http://t10.test");
    }
}

// The round trip can only be exact because the records are already in sorted order, carry no
// trailing slash and are far younger than 14 days.
TEST_F(UrlHistory, AFileIsReadAndWrittenBackByteForByte)
{
    uint32_t t = now();
    std::string visited = Header() + Record("http://a.test", nullptr, t - 100) +
                          Record("http://b.test/page?q=1", nullptr, t - 50);
    std::string typed = Header() + Record("yaro", nullptr, t - 7);
    dir.write(YC_URLHIST_FILE, visited);
    dir.write(YC_URLHIST_TYPED_FILE, typed);
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    EXPECT_EQ(Urls(ycUrlHistoryVisited()), (std::vector<std::string>{"http://a.test", "http://b.test/page?q=1"}));
    EXPECT_EQ(Urls(ycUrlHistoryTypedList()), (std::vector<std::string>{"yaro"}));
    // Destroy is what saves both lists; the files are compared only after it.
    ASSERT_EQ(ycUrlHistoryDestroy(), 0);
    EXPECT_EQ(dir.read(YC_URLHIST_FILE), visited);
    EXPECT_EQ(dir.read(YC_URLHIST_TYPED_FILE), typed);
    // Written through a temp file renamed into place: nothing else is left in the folder.
    DIR *d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (strncmp(e->d_name, "Yaro", 4) == 0 || strstr(e->d_name, "tmp"))
            names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names.size(), 2u);
    // Fourteen days later the entries are gone.
    clock.advance(1209600u * 1000u);
    // Reads back the files just saved. The jump is 1,209,600,000 ms, which fits an unsigned 32-bit
    // value, and puts entries that were 7 to 100 seconds old past the limit.
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryVisited()), 0);
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryTypedList()), 0);
}

TEST_F(UrlHistory, VisitsMoveTheUserToAnotherServerOnly)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    // Bob follows the user: the App Server's channel moves onto the friends' message layer.
    SitesStopAppServer();
    ClientFriends friends(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);
    ASSERT_NO_FATAL_FAILURE(SitesStartAppServer(dir.path(), false));
    // The relocation decision compares a visit with the current page, so the steps need a known
    // starting server.
    ycUrlHistorySetCurrent("http://one.test/a", nullptr);
    SitesTake();

    EXPECT_EQ(ycUrlHistoryVisit(nullptr), -2);
    // A script URL is accepted with 0 in any letter case but leaves no trace: no viewer call, no
    // message to friends, no list entry, and title state 0.
    EXPECT_EQ(ycUrlHistoryVisit("JavaScript:void(0)"), 0);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    EXPECT_TRUE(friends.leaderCommands().empty());
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryVisited()), 0);
    EXPECT_EQ(ycUrlHistoryTitleState(), 0);

    struct {
        const char *url;
        void (*before)(void);
        bool moves;
    } steps[] = {
        {"http://one.test/b", nullptr, false},                         // the same server
        {"http://two.test/", nullptr, true},
        {"http://TWO.test/", nullptr, false},                          // the same page ignoring case
        {"http://three.test/", [] { ycUrlHistoryNoRelocate(); }, false},
        {"http://four.test/", nullptr, true},                          // the flag was one-shot
        {"http://five.test/", [] { ycSetPageViewMode(1); }, false},    // page view without relocation
        {"http://six.test/", [] { ycSetRelocateInPageView(1); }, true},
    };
    // The order of the steps matters: each one starts from the page and the settings the step
    // before left. Page view mode, switched on for five.test, is still on for six.test, where the
    // relocate setting lets the move happen.
    for (auto &s : steps) {
        SCOPED_TRACE(s.url);
        if (s.before)
            s.before();
        SitesTake();
        EXPECT_EQ(ycUrlHistoryVisit(s.url), 0);
        SiteCalls want;
        if (s.moves)
            want.push_back(std::string("locate ") + s.url + " 255");
        EXPECT_EQ(SitesTake(), want);
        // The following friend is told of each visit, whether or not the user is moved.
        EXPECT_EQ(friends.leaderCommands(), std::vector<std::string>{std::string("9 ") + s.url});
        EXPECT_STREQ(ycUrlHistoryCurrent()->url, s.url);
        EXPECT_EQ(ycUrlHistoryTitleState(), 2);
        if (s.moves) {
            EXPECT_STREQ(ycNavRequest.url, s.url);
        }
    }
    ycSetRelocateInPageView(0);
    // Seven steps give six entries, because two.test is visited twice in different letters. The
    // page given to ycUrlHistorySetCurrent is not added.
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryVisited()), 6);
    // Stopped here and not just in TearDown: the channel runs on the friends' layer, and friends
    // is destroyed when this function returns.
    SitesStopAppServer();
}

// The URL field shows the page the viewer went to; a page of the world that a sign opens shows the
// address of the sign's site instead of its file, while a page no sign opens shows as it is.
TEST_F(UrlHistory, ASignsPageShowsItsSitesAddressInTheField)
{
    buildBar();
    ASSERT_EQ(ycInterfaceInit(), 0);
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    dir.write("pages/library.html", "<title>Library</title>");
    dir.write("pages/help.html", "<title>Help</title>");
    ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);
    ASSERT_NE(ClientSign(scene, "http://library.example.com/", "file:pages/library.html", 100, 100, 3), nullptr);
    // Collects the signs' sites from the scene, so it has to follow the creation of the sign.
    ycUpdateWebsitesInScene();
    ycGUIWidget_t *field = ycGUIWidgetFind("url", nullptr);
    ASSERT_NE(field, nullptr);
    // The sign names its page by a relative file, whereas the visit carries the full file URL, so
    // the match has to work across the two forms.
    const std::string library = plUrlFromFile(dir.file("pages/library.html"));
    const std::string help = plUrlFromFile(dir.file("pages/help.html"));
    struct {
        std::string visited, shown;
    } cases[] = {
        {library, "http://library.example.com/"},
        {help, help},
        {"http://news.example.org/", "http://news.example.org/"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.visited);
        EXPECT_EQ(ycUrlHistoryVisit(c.visited.c_str()), 0);
        EXPECT_STREQ(ycComboGetText(field), c.shown.c_str());
    }
    // The collected sites are dropped before the scene they were gathered from is released.
    ycClearWebsitesInScene();
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(scene);
    ycInterfaceReset();
}

TEST_F(UrlHistory, TitlesAreKeptOnlyWhileRecorded)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    ycUrlHistorySetCurrent("http://a.test/", nullptr);
    // Making a page current does not yet accept a title; the ycUrlHistoryAdd below does.
    ycUrlHistorySetTitle("Before");
    EXPECT_EQ(ycUrlHistoryCurrent()->title, nullptr);
    ycUrlHistoryAdd("http://a.test/");
    ycUrlHistorySetTitle("After");
    EXPECT_STREQ(ycUrlHistoryCurrent()->title, "After");
    // The script visit leaves a.test as the current page but ends the recording, so "Script" must
    // not replace its title.
    ycUrlHistoryVisit("javascript:x()");
    ycUrlHistorySetTitle("Script");
    EXPECT_STREQ(ycUrlHistoryCurrent()->title, "After");
    // The caller gets its own copy and has to free it.
    char *copy = ycUrlHistoryGetCurrent();
    EXPECT_STREQ(copy, "http://a.test/");
    free(copy);
}

TEST_F(UrlHistory, TheDialogViewsRelocatesAndClears)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    ycGUIWidget_t *d = ycUrlHistoryDialog(), *list = ycUrlHistoryListbox();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ycDialogFindButton(d, "View and Relocate"), 255u);
    EXPECT_EQ(ycDialogFindButton(d, "Relocate in Yaro"), 1u);
    EXPECT_EQ(ycDialogFindButton(d, "View Page"), 2u);
    EXPECT_EQ(ycDialogFindButton(d, "Clear History"), 3u);
    EXPECT_EQ(ycDialogFindButton(d, "Close"), 254u);
    ycUrlHistoryAdd("http://a.test");
    ycUrlHistoryAdd("http://b.test");
    // Spelled unlike the list's entry on purpose: the dialog must still select it, and the calls
    // must carry the list's spelling.
    ycUrlHistorySetCurrent("HTTP://B.test", nullptr);
    const std::string b = "http://b.test";
    struct {
        uint32_t button;
        SiteCalls calls;
        int pagePending;
    } presses[] = {
        {2, {"fetch " + b, "show"}, 0},
        {1, {"locate " + b + " 128"}, 0},
        {255, {"fetch " + b, "locate " + b + " 128"}, 1},
    };
    // Laid out on showing: the list inside the frame, the five buttons below it side by side (this
    // fixture has no dialog artwork, so the frame has no borders of its own).
    ycUrlHistoryShow();
    struct Box {
        int x0, y0, x1, y1;
    };
    // Turns position and size into edges, with x1 and y1 just past the widget. Boxes that merely
    // touch therefore pass the <= and >= checks below.
    auto box = [](ycGUIWidget_t *w) {
        int x = ycGUIWidgetGetX(w), y = ycGUIWidgetGetY(w);
        return Box{x, y, x + ycGUIWidgetGetWidth(w), y + ycGUIWidgetGetHeight(w)};
    };
    Box frame = box(d), lb = box(list);
    EXPECT_EQ(lb.x1 - lb.x0 >= 700, true);
    EXPECT_TRUE(lb.x0 >= frame.x0 && lb.x1 <= frame.x1 && lb.y0 >= frame.y0 && lb.y1 <= frame.y1)
        << lb.x0 << "," << lb.y0 << "," << lb.x1 << "," << lb.y1 << " in " << frame.x0 << "," << frame.y0 << ","
        << frame.x1 << "," << frame.y1;
    std::vector<Box> buttons;
    for (uint32_t id : {255u, 254u, 1u, 2u, 3u}) {
        ycGUIWidget_t *b = ycDialogGetButton(d, id);
        ASSERT_NE(b, nullptr);
        buttons.push_back(box(b));
        EXPECT_GE(buttons.back().y0, lb.y1) << id;
        EXPECT_LE(buttons.back().y1, frame.y1) << id;
    }
    // Compares each pair once: one button has to end before the other begins, in either order, so
    // the test does not fix their sequence.
    for (size_t i = 0; i < buttons.size(); i++)
        for (size_t j = i + 1; j < buttons.size(); j++)
            EXPECT_TRUE(buttons[i].x1 <= buttons[j].x0 || buttons[j].x1 <= buttons[i].x0) << i << " " << j;
    ycGUIWidgetShow(d, 0);

    for (auto &p : presses) {
        SCOPED_TRACE(p.button);
        ycUrlHistoryShow();
        EXPECT_TRUE(ycGUIWidgetIsShown(d));
        ASSERT_EQ(ycListboxGetCount(list), 2);
        EXPECT_EQ(ycListboxGetSelected(list, 0), 2);   // the current page
        SitesTake();
        // A value other than 0, so the check below can tell that relocating reset it. "View Page"
        // does not relocate and is left out of that check.
        ycNavRequest.mode = 2;
        ycDialogClickButton(d, p.button);
        EXPECT_FALSE(ycGUIWidgetIsShown(d));
        EXPECT_EQ(SitesTake(), p.calls);
        EXPECT_EQ(ycPagePending, p.pagePending);
        EXPECT_STREQ(ycNavRequest.url, b.c_str());
        // Relocating alone expects no title and leaves state 0; both buttons that fetch the page
        // leave 5.
        EXPECT_EQ(ycUrlHistoryTitleState(), p.button == 1 ? 0 : 5);
        if (p.button != 2) {
            EXPECT_EQ(ycNavRequest.mode, 0);
        }
        // Removes the locate's pending timeout, which could otherwise fire during a later press or
        // test.
        ycTimerRemoveOneShot(ycLocateTimedOut);
    }
    // "View Page" left the no-relocate flag for the viewer's visit.
    EXPECT_EQ(ycUrlHistoryNoRelocate(), 1);

    // A double click views and relocates the item and closes the dialog.
    ycUrlHistoryShow();
    SitesTake();
    // Names a.test, the first item, where the presses above acted on b.test, so the calls show
    // that the clicked item is used.
    ycListboxEvent_t e = {1, "http://a.test", 1, 1};
    ycGUIWidgetNotify(list, GUI_MSG_NOTIFY, &e);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://a.test", "locate http://a.test 128"}));
    EXPECT_FALSE(ycGUIWidgetIsShown(d));
    ycTimerRemoveOneShot(ycLocateTimedOut);

    // Puts something in the typed list too, so the clearing is checked on both lists. The current
    // page goes with them.
    ycUrlHistoryAddTyped("http://typed.test");
    ycUrlHistoryShow();
    ycDialogClickButton(d, 3);
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryVisited()), 0);
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryTypedList()), 0);
    EXPECT_EQ(ycUrlHistoryCurrent(), nullptr);
}

TEST_F(UrlHistory, TheUrlFieldListsTheTypedUrls)
{
    ASSERT_EQ(ycUrlHistoryInit(), 0);
    ycGUIWidget_t *list = ycListboxCreate(nullptr, "drop", GUI_LISTBOX_RADIO, 200, 5, nullptr);
    ASSERT_NE(list, nullptr);
    // Filling must replace the old content: with "stale" left in, the count would be 3.
    ycListboxAdd(list, "stale");
    ycUrlHistoryAddTyped("http://y.test");
    ycUrlHistoryAddTyped("http://x.test");
    // The list sorts x before y although y was typed first, so the current page is expected at
    // item 2.
    ycUrlHistorySetCurrent("http://y.test", nullptr);
    ycUrlHistoryFillTyped(list);
    ASSERT_EQ(ycListboxGetCount(list), 2);
    EXPECT_STREQ(ycListboxGetText(list, 1), "http://x.test");
    EXPECT_EQ(ycListboxGetSelected(list, 0), 2);
}

}   // namespace
