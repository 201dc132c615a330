// Friends dialogs' model: what each received kind shows and what its buttons answer, the cascade,
// the compose sends, the file offer's names and where it is first proposed. The save chooser is the
// window layer's double and the download folder is under a scratch home. Accepting the file and the
// receive display's progress are followed over loopback in yfpeer_net_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/ycevent.h"
#include "client/shell/ycfiledlg.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "community/friends/yfrdialogs.h"
#include "platform/window/plchooser.h"
#include "platform/window/plwindow.h"
#include "tests/community/yftest_support.h"

namespace {

// An environment variable set (or unset, for null) while alive.
struct EnvVar {
    std::string name;
    std::string old;
    bool had;
    EnvVar(const char *n, const char *value) : name(n)
    {
        const char *o = getenv(n);
        had = o != nullptr;
        old = o ? o : "";
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};


yfrIncoming_t s_In(const char *from, uint32_t kind, const char *text = "", uint32_t n1 = 0, uint32_t n2 = 0)
{
    yfrIncoming_t m = {};
    strcpy(m.sender, from);
    m.kind = kind;
    strcpy(m.text, text);
    m.number = n1;
    m.number2 = n2;
    return m;
}

} // namespace

class FriendsDialogTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        home = dir.file("ann");
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        homeVar = std::make_unique<EnvVar>("HOME", home.c_str());
        configVar = std::make_unique<EnvVar>("XDG_CONFIG_HOME", nullptr);
        yfrDialogReset();
        start();
        add("Bob", YF_REACHABLE, "10.0.0.2");
        add("Dee", YF_ONLINE, "");
        yfrListAdd("Bob");
        yfrListAdd("Dee");
        sent.clear();
    }
    void TearDown() override
    {
        answerSave(nullptr);
        plWindowShutdown();
        yfrDialogReset();
        yfrClearList();
        yfrSetBeing(0);
        configVar.reset();
        homeVar.reset();
        FriendsTest::TearDown();
    }
    std::string home;
    std::unique_ptr<EnvVar> homeVar, configVar;
    // The path the save chooser proposes ("" when none is open).
    static std::string proposed()
    {
        const plChooserRequest_t *r = plChooserLastRequest();
        if (!plChooserIsShown() || !r || !r->save)
            return "";
        return r->folder + "/" + r->name;
    }
    // The user answers the save chooser (null cancels) and the frame hands the answer over.
    static void answerSave(const char *path)
    {
        if (!plChooserIsShown())
            return;
        plChooserAnswer(path);
        if (ycPollFileDialog())
            ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
    }
    // The newest dialog.
    static const yfrDialog_t *last()
    {
        return yfrDialogAt(yfrDialogCount() - 1);
    }
};

// Each offer or request and each button: the answer (answered kind, answer) and other sends.
TEST_F(FriendsDialogTest, AnswersPerKindAndButton)
{
    struct {
        uint32_t kind;
        const char *text;
        int being;
        int button;
        const char *caption;
        int answerKind, answer;   // -1: no answer sent
        int offerKind;            // a kind 33 other than the answer, -1 none
    } rows[] = {
        {YF_KIND_FRIEND_OFFER, "", 0, YFR_PRESS_OK, "Friend Offer", 3, 1, -1},
        {YF_KIND_FRIEND_OFFER, "", 0, YFR_PRESS_CANCEL, "Friend Offer", 3, 0, -1},
        {YF_KIND_LEAD, "", 0, YFR_PRESS_OK, "Lead Offer", 4, 1, -1},
        {YF_KIND_LEAD, "", 0, YFR_PRESS_CANCEL, "Lead Offer", 4, 0, -1},
        {YF_KIND_LEAD, "be", 1, YFR_PRESS_OK, "Acceptance", 4, 2, -1},
        {YF_KIND_LEAD, "be", 1, YFR_PRESS_CANCEL, "Acceptance", 4, 3, -1},
        {YF_KIND_LEAD, "follow", 0, YFR_PRESS_OK, "Acceptance", 4, 1, -1},
        {YF_KIND_FILE_OFFER, "C:\\a\\b.txt", 0, YFR_PRESS_CANCEL, "File Offer", 5, 0, -1},
        {YF_KIND_FOLLOW, "", 0, YFR_PRESS_OK, "Follow Request", -1, -1, 4},
        {YF_KIND_FOLLOW, "", 0, YFR_PRESS_CANCEL, "Follow Request", 7, 0, -1},
        {YF_KIND_BE, "", 0, YFR_PRESS_OK, "Be Request", -1, -1, 4},
        {YF_KIND_BE, "", 0, YFR_PRESS_CANCEL, "Be Request", 10, 0, -1},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(std::string(r.caption) + " " + r.text + " button " + std::to_string(r.button));
        sent.clear();
        yfWithFriend("Bob", [](yfFriend_t *f) {   // each row from the same relations
            f->flags = YF_REACHABLE;
            f->pending = 0;
            return 0;
        });
        yfrSetBeing(r.being);
        yfrIncoming_t m = s_In("Bob", r.kind, r.text, 2048);
        yfrDialogShowMessage(&m);
        ASSERT_NE(last(), nullptr);
        EXPECT_STREQ(last()->caption, r.caption);
        yfrDialogPress(last()->id, r.button, nullptr);
        std::vector<yfSent> msgs = sentOf(YF_MSG_FRIEND);
        int answers = 0, offers = 0;
        for (const yfSent &s : msgs) {
            auto f = s.as<yfFriendMsg_t>();
            if (f.kind == YF_KIND_ANSWER) {
                answers++;
                EXPECT_EQ((int)f.answeredKind, r.answerKind);
                EXPECT_EQ((int)f.answer, r.answer);
            } else {
                offers++;
                EXPECT_EQ((int)f.kind, r.offerKind);
                EXPECT_STREQ(f.text, r.kind == YF_KIND_BE ? "be" : "follow");
            }
        }
        EXPECT_EQ(answers, r.answerKind >= 0 ? 1 : 0);
        EXPECT_EQ(offers, r.offerKind >= 0 ? 1 : 0);
        if (r.being && r.button == YFR_PRESS_CANCEL) {
            EXPECT_FALSE(yfrIsBeing());
        }
        EXPECT_EQ(yfrDialogCount(), 0);
    }
}

TEST_F(FriendsDialogTest, AnswerTexts)
{
    struct {
        uint32_t answeredKind, answer;
        const char *caption, *text;
    } rows[] = {
        {3, 1, "Message", "Bob has accepted your friend offer."},
        {7, 0, "Message", "Bob has declined your Follow request."},
        {10, 1, "Message", "Bob has accepted your Be request."},
        {5, 0, "Message", "Bob has declined your file offer."},
        {12, 1, "Message", "Bob has "},
        {4, 3, "Message", "Bob has chosen not to Be you."},
        {4, 2, "Alert", "Bob has accepted your Lead offer and is now seeing the world through your eyes."},
        {4, 5, "Message", "Bob has chosen not to Follow you."},
        {4, 1, "Message", "You are now Leading Bob."},
    };
    for (auto &r : rows) {
        yfrIncoming_t m = s_In("Bob", YF_KIND_ANSWER, "", r.answeredKind, r.answer);
        yfrDialogShowMessage(&m);
        EXPECT_STREQ(last()->caption, r.caption);
        EXPECT_STREQ(last()->text, r.text);
    }
}

TEST_F(FriendsDialogTest, ComposeSendsOnlyToListedFriendsOnLine)
{
    int id = yfrDialogCompose("Zed");   // not listed
    yfrDialogPress(id, YFR_PRESS_OK, "hello");
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());

    id = yfrDialogCompose("Dee");   // on line, no session: held
    EXPECT_STREQ(yfrDialogById(id)->okText, "Submit");
    EXPECT_STREQ(yfrDialogById(id)->status, "Dee is NOT logged in.");
    yfrDialogPress(id, YFR_PRESS_OK, "later");
    id = yfrDialogCompose("Bob");
    EXPECT_STREQ(yfrDialogById(id)->caption, "Message to Bob");
    yfrDialogPress(id, YFR_PRESS_OK, "now");
    auto msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_HELD);
    EXPECT_EQ(msgs[1].as<yfFriendMsg_t>().kind, (uint32_t)YF_KIND_USER);
}

// A message whose friend logged off while it was written, or that the friend does not take (muted),
// is not taken for sent: a notice says so.
TEST_F(FriendsDialogTest, AMessageThatDoesNotGoOutIsTold)
{
    struct {
        uint32_t flags;
        const char *notice;
    } rows[] = {
        {0, "Bob is not logged in:\nthe message was not sent."},
        {YF_REACHABLE | YF_MUTES_USER, "The message to Bob could not be sent."},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.notice);
        yfWithFriend("Bob", [](yfFriend_t *f) {
            f->flags = YF_REACHABLE;
            return 0;
        });
        const int id = yfrDialogCompose("Bob");
        yfWithFriend("Bob", [&](yfFriend_t *f) {
            f->flags = r.flags;
            return 0;
        });
        sent.clear();
        yfrDialogPress(id, YFR_PRESS_OK, "see you at the harbour");
        EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
        ASSERT_EQ(yfrDialogCount(), 1);
        EXPECT_STREQ(last()->caption, "Yaro Friends");
        EXPECT_STREQ(last()->text, r.notice);
        yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    }
    // An empty message is simply not sent.
    yfWithFriend("Bob", [](yfFriend_t *f) {
        f->flags = YF_REACHABLE;
        return 0;
    });
    yfrDialogPress(yfrDialogCompose("Bob"), YFR_PRESS_OK, "");
    EXPECT_EQ(yfrDialogCount(), 0);
}

TEST_F(FriendsDialogTest, MessageReplyReachesTheSender)
{
    yfrIncoming_t m = s_In("Bob", YF_KIND_USER, "lunch?");
    yfrDialogShowMessage(&m);
    EXPECT_STREQ(last()->caption, "Message from Bob");
    EXPECT_STREQ(last()->okText, "Reply");
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    ASSERT_EQ(yfrDialogCount(), 1);
    EXPECT_STREQ(last()->caption, "Reply to Bob");
    EXPECT_STREQ(last()->text, "lunch?");
    yfrDialogPress(last()->id, YFR_PRESS_OK, "yes");
    auto msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_STREQ(msgs[0].as<yfFriendMsg_t>().recipient, "Bob");
}

// A session's dialogs end with it: a Lead offer, a message being written and a file offer whose save
// chooser is still up, left open at a logout, answer nothing once the next member or personality
// has logged in on this client and lists the same friend.
TEST_F(FriendsDialogTest, TheDialogsOfASessionCloseWhenItEnds)
{
    yfrIncoming_t lead = s_In("Bob", YF_KIND_LEAD, "");
    yfrDialogShowMessage(&lead);
    const int leadId = last()->id;
    const int composeId = yfrDialogCompose("Bob");
    yfrIncoming_t file = s_In("Bob", YF_KIND_FILE_OFFER, "C:\\plans\\boat.txt", 2048);
    yfrDialogShowMessage(&file);
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    ASSERT_NE(proposed(), "");
    yfrSetBeing(1);
    ASSERT_EQ(yfrDialogCount(), 2);
    sent.clear();

    yfrSessionEnded();   // logged out, or another personality taken
    yfrClearList();
    EXPECT_EQ(yfrDialogCount(), 0);
    EXPECT_FALSE(yfrIsBeing());
    yfrListAdd("Bob");   // the next session's list names Bob again
    yfrDialogPress(leadId, YFR_PRESS_OK, nullptr);
    yfrDialogPress(composeId, YFR_PRESS_OK, "sent by whom?");
    const std::string path = home + "/boat.txt";
    answerSave(path.c_str());
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
    EXPECT_FALSE(yfIsFollowing());
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);

    // The next session's own offers open and answer as before.
    yfrDialogShowMessage(&lead);
    ASSERT_EQ(yfrDialogCount(), 1);
    yfrDialogPress(last()->id, YFR_PRESS_CANCEL, nullptr);
    EXPECT_EQ(sentOf(YF_MSG_FRIEND).size(), 1u);
}

TEST_F(FriendsDialogTest, FriendOfferDeclinedAutomaticallyAtTwenty)
{
    for (int i = 0; i < 18; i++)
        yfrListAdd(("F" + std::to_string(i)).c_str());
    ASSERT_EQ(yfrListCount(), 20);
    yfrIncoming_t m = s_In("Zed", YF_KIND_FRIEND_OFFER);
    yfrDialogShowMessage(&m);
    EXPECT_STREQ(last()->caption, "Yaro Friends");
    EXPECT_STREQ(last()->text, "Zed offered to make you a friend.\nYou already have the maximum number of friends.");
    auto msgs = sentOf(YF_MSG_FRIEND);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().answeredKind, 3u);
    EXPECT_EQ(msgs[0].as<yfFriendMsg_t>().answer, 0u);
}

TEST_F(FriendsDialogTest, ElevenDialogsCascadeAndWrap)
{
    for (int i = 0; i < 12; i++) {
        yfrIncoming_t m = s_In("Bob", YF_KIND_USER, "hi");
        yfrDialogShowMessage(&m);
        int step = (i % 11) * YFR_CASCADE_STEP;
        EXPECT_EQ(last()->dx, step) << i;
        EXPECT_EQ(last()->dy, step) << i;
    }
    yfrDialogCompose("Bob");   // the compose dialog keeps its place
    EXPECT_EQ(last()->dx, 0);
    EXPECT_EQ(yfrDialogCascade(), 1);
}

TEST_F(FriendsDialogTest, FileNamesShownAndProposed)
{
    EXPECT_STREQ(yfrOfferedFileName("C:\\a\\b.txt"), "b.txt");
    EXPECT_STREQ(yfrOfferedFileName("/home/bob/notes.txt"), "notes.txt");
    struct {
        const char *offered, *proposed;
    } rows[] = {
        {"C:\\a\\b.txt", "b.txt"}, {"../../x", "x"}, {"..", "received file"}, {"a/b\\c", "c"},
        {".profile", "received file"}, {"", "received file"}, {"dir\\", "received file"}, {"a\x01.txt", "received file"},
    };
    for (auto &r : rows) {
        char out[256];
        yfrSafeSaveName(r.offered, out, sizeof out);
        EXPECT_STREQ(out, r.proposed) << r.offered;
    }
}

// Where a received file is first proposed: the desktop's download folder (user-dirs.dirs, "$HOME"
// standing for the home folder), else $HOME/Downloads, made when missing; the home folder when it
// cannot be made; nothing without a home folder. Never the program folder.
TEST_F(FriendsDialogTest, TheDownloadFolderIsTheDesktopsOrHomeDownloads)
{
    const std::string home = dir.file("home"), config = dir.file("config");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    struct {
        const char *configHome;   // XDG_CONFIG_HOME; null: unset
        std::string dirs;         // that folder's user-dirs.dirs; empty: none
        std::string folder;       // the answer
    } rows[] = {
        {nullptr, "", home + "/Downloads"},
        {config.c_str(), "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n", home + "/Incoming"},
        {config.c_str(), "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n  XDG_DOWNLOAD_DIR=\"$HOME/Files/\"\n",
         home + "/Files"},
        {config.c_str(), "", home + "/Downloads"},
        {nullptr, "XDG_DOWNLOAD_DIR=\"$HOME/FromDotConfig\"\n", home + "/FromDotConfig"},
        {"relative/config", "", home + "/FromDotConfig"},   // a relative folder is no XDG folder
        {config.c_str(), "XDG_DOWNLOAD_DIR=\"" + dir.file("elsewhere") + "\"\n", dir.file("elsewhere")},
        {config.c_str(), "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
        {config.c_str(), "XDG_DOWNLOAD_DIR=$HOME/Unquoted\nXDG_DOWNLOAD_DIR=\"relative\"\n", home + "/Downloads"},
        {config.c_str(), "XDG_DOWNLOAD_DIR=\"$HOME/no/such/Folder\"\n", home},   // cannot be made
    };
    EnvVar h("HOME", home.c_str());
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.configHome ? r.configHome : "(unset)") + " " + r.dirs);
        EnvVar c("XDG_CONFIG_HOME", r.configHome);
        std::string file = std::string(r.configHome && r.configHome[0] == '/' ? r.configHome : (home + "/.config").c_str()) +
                           "/user-dirs.dirs";
        if (!r.dirs.empty()) {
            FILE *fp = fopen(file.c_str(), "w");
            ASSERT_NE(fp, nullptr);
            fputs(r.dirs.c_str(), fp);
            fclose(fp);
        }
        char out[256];
        ASSERT_EQ(yfrDownloadFolder(out, sizeof out), 0);
        EXPECT_EQ(out, r.folder);
        struct stat st;
        EXPECT_TRUE(stat(out, &st) == 0 && S_ISDIR(st.st_mode));
        if (r.configHome && r.configHome[0] == '/')
            remove(file.c_str());
    }
    {
        EnvVar none("HOME", nullptr);
        char out[256] = "x";
        EXPECT_EQ(yfrDownloadFolder(out, sizeof out), -1);
        EXPECT_STREQ(out, "");
    }

    // The program's own neighbour proposes an offered file there.
    EnvVar c("XDG_CONFIG_HOME", config.c_str());
    yfrIncoming_t m = s_In("Bob", YF_KIND_FILE_OFFER, "C:\\docs\\plan.txt", 2500);
    yfrDialogShowMessage(&m);
    yfrDialogPress(last()->id, YFR_PRESS_OK, nullptr);
    EXPECT_EQ(proposed(), home + "/Downloads/plan.txt");
}
