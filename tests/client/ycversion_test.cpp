// The start-up update offer against a scripted version service, with the message boxes answered
// by the window double: which answer leaves the client off line, the download window's states,
// cancel, the failure boxes and the CD offers.
#include "client/shell/ycversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "client/shell/ycconfig.h"
#include "client/shell/ycentry.h"
#include "client/shell/ycwindow.h"
#include "platform/kernel/plclock.h"
#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/net/yvcheck.h"
#include "tests/client/yclient_support.h"

namespace {

// Runs ycVersionInit against a fake version service and checks what the client decides. The script
// S is the shared state: a test fills in sizes, results and download states, the s-functions in
// kScripted hand them to the client, and they count polls, cancels and installs as they go. The
// window double answers each message box with the value set beforehand and keeps the last one for
// inspection. The script and the answer must therefore be in place before ycVersionInit is called,
// and the counters are read after it returns.
struct Script {
    int initResult = 0, checkResult = 0;
    int32_t size = 0, required = 0;
    int startResult = 0;
    std::deque<int> states;      // what each progress call answers (then "finished")
    int cancelAtPoll = -1;       // the user presses Cancel while this poll is pumped
    int installResult = 0;
    int polls = 0, cancels = 0, installs = 0;
    std::string statusWhileDownloading;
} S;

int sInit(void) { return S.initResult; }
// Both outputs are written even when the scripted result is a failure, so a test can tell whether
// the client goes by the return value or by the numbers.
int sCheck(int32_t *size, int32_t *required)
{
    *size = S.size;
    *required = S.required;
    return S.checkResult;
}
int sStart(void) { return S.startResult; }
int sProgress(int *percent)
{
    // The old count is compared, so cancelAtPoll counts from 0: with 2, Cancel lands in the third
    // poll, which then reports 30 percent. The default -1 never matches, as polls starts at 0. The
    // cancel arrives while the client is still inside its own progress call.
    if (S.polls++ == S.cancelAtPoll)
        ycVersionDownloadCancel();
    *percent = S.polls * 10;
    // With the script used up, a cancelled download answers -1 and an uncancelled one finishes, so
    // a client that goes on polling still reaches an end.
    if (S.states.empty())
        return S.cancels ? -1 : YV_STATE_COMPLETE;
    int state = S.states.front();
    S.states.pop_front();
    // The status is read before this state is handed back, so it shows what the client set after
    // earlier polls. Two DOWNLOADING states in a row let the second read replace the first with
    // the text that followed a DOWNLOADING answer.
    if (state == YV_STATE_DOWNLOADING)
        S.statusWhileDownloading = ycVersionDownloadStatus();
    return state;
}
int sCancel(void) { return ++S.cancels, 0; }
int sInstall(void) { return ++S.installs, S.installResult; }

// The entries are matched by position, and sInit, sStart, sCancel and sInstall have the same
// signature, so swapping any of them would still compile.
const ycVersionService_t kScripted = {sInit, sCheck, sStart, sProgress, sCancel, sInstall};

class VersionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S is global and outlives each test, so it goes back to its defaults before the client
        // can call into it.
        S = Script();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        plClockSetManual(1, 1000);
        ycVersionSetService(&kScripted);
    }
    void TearDown() override
    {
        // The installed-copy flag, the service, the configuration and the manual clock are
        // settings outside the fixture object; left in place, they would carry over into the next
        // test.
        ycSetInstalledCopy(0);
        ycVersionSetService(nullptr);
        ycConfigReset();
        plClockSetManual(0, 0);
        ycPlatformDestroy();
        plWindowShutdown();
    }
    // Joins caption and text as "caption|text", so one prefix comparison covers both. Null
    // pointers become empty strings, because building a std::string from null is undefined.
    std::string LastBox(unsigned *flags = nullptr)
    {
        const char *text = nullptr, *caption = nullptr;
        unsigned f = 0;
        plWindowDoubleLastMessageBox(&text, &caption, &f);
        if (flags)
            *flags = f;
        return std::string(caption ? caption : "") + "|" + (text ? text : "");
    }
    ClientLog log;
};

TEST_F(VersionTest, NoUpdateOrFailedCheckStaysOnLineAndRecordsTheVersion)
{
    EXPECT_EQ(ycVersionInit(), 0);
    char buf[32] = "";
    ASSERT_GE(plStoreGet(PL_STORE_MACHINE, YVP_VERSIONS_KEY, "W32_CLIENT", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "1002000");
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 0);

    // The check fails while still reporting a required update of 1000 KB. The expected 0 and the
    // absence of a box show that a failed check overrides those numbers, and that only the log
    // tells of it.
    S.checkResult = -1;
    S.size = 1000;
    S.required = 1;
    EXPECT_EQ(ycVersionInit(), 0);
    EXPECT_NE(log.lines().find("ycVersionInit: yvCheckVersions failed"), std::string::npos);
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 0);
}

TEST_F(VersionTest, RefusingADownloadOffer)
{
    plWindowDoubleSetMessageBoxAnswer(PL_IDNO);
    const struct {
        int32_t required;
        int result;
        const char *caption;
    } cases[] = {{0, 0, "Update Available|An update to Yaro is available.  The update is 1000 KB in size."},
                 {1, 1, "Required Update Available|A required update to Yaro is available.  The update is 1000 KB"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.required);
        S.size = 1000;
        S.required = c.required;
        int before = plWindowDoubleMessageBoxes();
        EXPECT_EQ(ycVersionInit(), c.result);
        EXPECT_EQ(plWindowDoubleMessageBoxes(), before + 1);
        unsigned flags = 0;
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // required row's text can therefore stop after "1000 KB".
        EXPECT_EQ(LastBox(&flags).rfind(c.caption, 0), 0u) << LastBox();
        EXPECT_EQ(flags, PL_MB_YESNO | PL_MB_ICONQUESTION);
        // A refusal ends before the first progress call, for the required update as well; only the
        // return value differs.
        EXPECT_EQ(S.polls, 0);
    }
}

TEST_F(VersionTest, DownloadRunsThroughItsStatesAndInstalls)
{
    plWindowDoubleSetMessageBoxAnswer(PL_IDYES);
    // An install result of 3 must end like 0: ycVersionInit returns 0 and nothing is reported as
    // failed.
    for (int result : {0, 3}) {
        SCOPED_TRACE(result);
        // The first pass empties the states and leaves polls at 5, so without a fresh script the
        // second would begin at 60 percent and count two installs.
        S = Script();
        S.size = 1000;
        S.required = 1;
        S.states = {YV_STATE_STARTING, YV_STATE_STARTING, YV_STATE_DOWNLOADING, YV_STATE_DOWNLOADING};
        S.installResult = result;
        int before = plWindowDoubleMessageBoxes();
        EXPECT_EQ(ycVersionInit(), 0);
        // Only the question: result 3 closes the client without a failure box.
        EXPECT_EQ(plWindowDoubleMessageBoxes(), before + 1);
        EXPECT_EQ(S.installs, 1);
        // The window double makes no panel (the window itself is checked on a real display by the
        // gallery's end-to-end test); the status and bar still follow the download.
        EXPECT_EQ(S.statusWhileDownloading, "Downloading...");
        EXPECT_EQ(ycVersionDownloadWindow(), 0u);
        // The four scripted polls report 10 to 40. The fifth finds the script empty and answers
        // COMPLETE with 50, yet the bar is expected to stay at the last downloading value.
        EXPECT_EQ(ycVersionDownloadPercent(), 40);
    }
}

TEST_F(VersionTest, CancelAndFailuresOfTheDownload)
{
    plWindowDoubleSetMessageBoxAnswer(PL_IDYES);
    // The result follows required whenever the update does not get installed: 0 lets the client go
    // on line, 1 keeps it off. A cancel is the user's own choice and brings no failure box, while
    // a failed start, download or install brings one, with the error icon if the update was
    // required and the warning icon if not.
    const struct {
        const char *what;
        int32_t required;
        int cancelAtPoll, startResult, installResult, lastState;
        int result, failureBox;
        unsigned icon;
    } cases[] = {
        {"optional cancelled", 0, 2, 0, 0, YV_STATE_DOWNLOADING, 0, 0, 0},
        {"required cancelled", 1, 1, 0, 0, YV_STATE_DOWNLOADING, 1, 0, 0},
        {"optional download failed", 0, -1, 0, 0, -1, 0, 1, PL_MB_ICONWARNING},
        {"required download failed", 1, -1, 0, 0, -1, 1, 1, PL_MB_ICONERROR},
        {"required start failed", 1, -1, -1, 0, YV_STATE_COMPLETE, 1, 1, PL_MB_ICONERROR},
        {"optional install failed", 0, -1, 0, -1, YV_STATE_COMPLETE, 0, 1, PL_MB_ICONWARNING},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        S = Script();
        // This size must still be offered as a download, since the rows depend on reaching the
        // start, progress and install calls.
        S.size = 24999;
        S.required = c.required;
        S.cancelAtPoll = c.cancelAtPoll;
        S.startResult = c.startResult;
        S.installResult = c.installResult;
        S.states = {YV_STATE_STARTING, YV_STATE_DOWNLOADING, YV_STATE_DOWNLOADING, c.lastState};
        int before = plWindowDoubleMessageBoxes();
        EXPECT_EQ(ycVersionInit(), c.result);
        // One box is the offer itself; a failure adds the second.
        EXPECT_EQ(plWindowDoubleMessageBoxes(), before + 1 + c.failureBox);
        EXPECT_EQ(S.cancels, c.cancelAtPoll >= 0 ? 1 : 0);
        // Only the last row scripts a failing install, and it is also the only one that gets as
        // far as installing, so a nonzero installResult doubles as the expected count.
        EXPECT_EQ(S.installs, c.installResult ? 1 : 0);
        EXPECT_EQ(ycVersionDownloadWindow(), 0u);
        if (c.failureBox) {
            unsigned flags = 0;
            std::string box = LastBox(&flags);
            EXPECT_EQ(box.rfind(c.required ? "Update Failed|The required update could not be installed."
                                           : "Update Failed|The update could not be installed.", 0),
                      0u) << box;
            EXPECT_EQ(flags, PL_MB_OK | c.icon);
        }
    }
}

TEST_F(VersionTest, LargeUpdatesAreOfferedOnCd)
{
    // The test does not free this copy itself; TearDown's ycConfigReset follows.
    ycConfig.updateUrl = strdup("http://cd.example.test/order");
    // The answer is varied but does not change the result: saying Yes to the page installs
    // nothing, so a required update still returns 1.
    const struct {
        int32_t required;
        int answer, result;
        unsigned icon;
    } cases[] = {{0, PL_IDNO, 0, PL_MB_ICONINFORMATION}, {0, PL_IDYES, 0, PL_MB_ICONINFORMATION},
                 {1, PL_IDNO, 1, PL_MB_ICONWARNING},     {1, PL_IDYES, 1, PL_MB_ICONWARNING}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.required * 10 + c.answer);
        S = Script();
        // The limit itself already counts as CD-sized, which pins the comparison as inclusive.
        S.size = YC_UPDATE_CD_KB;
        S.required = c.required;
        plWindowDoubleSetMessageBoxAnswer(c.answer);
        EXPECT_EQ(ycVersionInit(), c.result);
        unsigned flags = 0;
        std::string box = LastBox(&flags);
        EXPECT_NE(box.find("on CD.  You can request this CD by visiting:\n\n     http://cd.example.test/order\n\n"),
                  std::string::npos) << box;
        EXPECT_EQ(box.rfind(c.required ? "Required Update Available|" : "Update Available|", 0), 0u);
        EXPECT_EQ(flags, PL_MB_YESNO | c.icon);
        EXPECT_EQ(S.polls, 0);
    }
}

TEST_F(VersionTest, AnInstalledCopyNamesThePageAndInstallsNothing)
{
    ycConfig.updateUrl = strdup("http://get.example.test/yaro");
    ycSetInstalledCopy(1);
    const struct {
        int32_t size, required;
        int answer, result;
        unsigned icon;
    } cases[] = {
        {1000, 0, PL_IDYES, 0, PL_MB_ICONINFORMATION},           // a download-sized update
        {1000, 1, PL_IDNO, 1, PL_MB_ICONWARNING},                // required: off line until installed
        {YC_UPDATE_CD_KB, 1, PL_IDYES, 1, PL_MB_ICONWARNING},    // a CD-sized one: no CD offer either
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size + c.required);
        S = Script();
        S.size = c.size;
        S.required = c.required;
        // Were a download started by mistake, this script would let it run to COMPLETE, and the
        // poll and install counts below would show it.
        S.states = {YV_STATE_DOWNLOADING};
        plWindowDoubleSetMessageBoxAnswer(c.answer);
        int before = plWindowDoubleMessageBoxes();
        EXPECT_EQ(ycVersionInit(), c.result);
        EXPECT_EQ(plWindowDoubleMessageBoxes(), before + 1);
        unsigned flags = 0;
        std::string box = LastBox(&flags);
        EXPECT_EQ(box.rfind(c.required ? "Required Update Available|A required new version" : "Update Available|A new version", 0),
                  0u) << box;
        EXPECT_NE(box.find("package manager"), std::string::npos) << box;
        EXPECT_NE(box.find("\n\n     http://get.example.test/yaro\n\n"), std::string::npos) << box;
        // Needed for the CD-sized row, where the size alone would otherwise bring up the CD
        // wording.
        EXPECT_EQ(box.find("on CD"), std::string::npos) << box;
        EXPECT_EQ(flags, PL_MB_YESNO | c.icon);
        // Nothing downloaded, nothing installed, no download window.
        EXPECT_EQ(S.polls, 0);
        EXPECT_EQ(S.installs, 0);
        EXPECT_EQ(ycVersionDownloadWindow(), 0u);
    }
}

} // namespace
