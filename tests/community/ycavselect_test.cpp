// Custom avatar image files in a scratch program folder: start-up tidying and the copying of
// received images after a restart, which friends' offers are taken (the peer transfer's acceptance
// as it goes on the wire; which are left to the user or unanswered), installing a received image,
// offering the own image, the chosen image's texture copies, and the selection refused while a
// friend follows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "community/avatars/ycavselect.h"
#include "community/ycommunity.h"
#include "community/account/yclogin.h"
#include "community/friends/yfpeer.h"
#include "community/account/ycpersonality.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "tests/community/ycalert_support.h"
#include "tests/community/ycguitest_support.h"
#include "tests/community/yftest_support.h"
#include "tests/fixtures/yimggen.h"
#include "tests/support/ytestsupport.h"


namespace {

std::vector<std::string> s_alerts;

class AvatarImageTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        s_alerts.clear();
        // The peer pool as the connection manager starts it: acceptances name this host and port.
        ASSERT_EQ(yfPeerInit(YC_PEER_FIRST, YC_PEER_LAST, YC_LISTEN_CHANNEL, "127.0.0.1", &listenPort), 0);
        ASSERT_NO_FATAL_FAILURE(gui.start());
        memset(&ycCommState, 0, sizeof ycCommState);
        memset(&ycLoginSession, 0, sizeof ycLoginSession);
        snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
        bmp = yigBMP24(2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    }
    void TearDown() override
    {
        ycAvatarSelectDestroy();
        gui.stop();
        // The receives still waiting for their sender stop with the friends.
        yfDestroy();
        EXPECT_EQ(yfPeerJoinThreads(ytBoundMs(5000)), 0);
        yfPeerInit(0, 0, 0, nullptr, nullptr);
        memset(&ycCommState, 0, sizeof ycCommState);
        FriendsTest::TearDown();
    }
    std::string logos(const std::string &rest) { return "Updates/Logos/" + rest; }
    bool has(const std::string &rest) { return dir.exists(logos(rest)); }
    // An offer of path from sender (kind 5: path, creation time, size).
    static yfFriendMsg_t offer(const char *sender, const std::string &path, uint32_t time, uint32_t size)
    {
        yfFriendMsg_t m = {};
        m.kind = 5;
        snprintf(m.sender, sizeof m.sender, "%s", sender);
        snprintf(m.text2, sizeof m.text2, "%s", path.c_str());
        m.time = time;
        m.number2 = size;
        return m;
    }
    // The acceptances sent so far: (offered path, port), oldest first.
    std::vector<std::pair<std::string, uint32_t>> accepted() const
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const yfSent &s : sentOf(YF_MSG_FRIEND)) {
            yfFriendMsg_t m = s.as<yfFriendMsg_t>();
            if (m.kind == YF_KIND_FILE_ACCEPT)
                out.push_back({m.text2, m.number});
        }
        return out;
    }
    // The receive waiting for the friend's connection stops, so that the friend can offer again.
    void endReceive(const char *name)
    {
        ASSERT_EQ(yfCancelReceive(name), 0);
        ASSERT_EQ(yfPeerJoinThreads(ytBoundMs(5000)), 0);
    }
    std::string bmp;
    int listenPort = 4711;
    ycTestGui gui;   // the alerts show in it
};

TEST_F(AvatarImageTest, StartUpTidiesTheCopiesAndCopiesReceivedImagesAgain)
{
    dir.write(logos("local/custom_Bob"), bmp);
    dir.write(logos("local/custom_Junk"), "not a picture");
    for (const char *f : {"avatar_Ann#", "avatar_Ann##", "tempavatar#", "tempavatar###", "Keep"})
        dir.write(logos(f), "x");
    ASSERT_EQ(ycAvatarInit(), 0);
    EXPECT_EQ(dir.read(logos("Bob")), bmp);
    EXPECT_TRUE(has("local/custom_Bob"));
    EXPECT_FALSE(has("Junk"));
    for (const char *f : {"avatar_Ann#", "avatar_Ann##", "tempavatar#", "tempavatar###"})
        EXPECT_FALSE(has(f)) << f;
    EXPECT_TRUE(has("Keep"));
    EXPECT_TRUE(logged("ycAvatarInit: moving "));
    EXPECT_TRUE(logged("ycAvatarInit: deleteing "));

    // Without its folders the start makes them.
    std::filesystem::remove_all(dir.file("Updates"));
    ASSERT_EQ(ycAvatarInit(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("Updates/Logos/local")));
}

// A missing image is logged with the path the system uses, not a Windows name joined to the folder.
TEST_F(AvatarImageTest, AMissingImageIsLoggedWithItsPath)
{
    ygObject_t actor = {};
    s_AddExistingLogo(&actor, "Zed");
    s_AddNewLogo(&actor, "Zed");
    std::string text = log();
    for (const char *line :
         {"ycAvatar:s_AddExistingLogo file does not exits ", "ycAvatar:s_AddNewLogo file does not exits "}) {
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        std::string path = text.substr(at + strlen(line), text.find('\n', at) - at - strlen(line));
        EXPECT_EQ(path, dir.file("Updates/Logos/Zed")) << line;
    }
}

TEST_F(AvatarImageTest, FriendsOffersAreTakenUnlessRepeatedTooLargeOrNotTheirImage)
{
    ASSERT_EQ(ycAvatarInit(), 0);
    start();
    add("Bob", YF_REACHABLE);
    {
        yfLockGuard g;
        yfFindFriend("Bob")->offerSize = 300;
    }
    const std::string theirs = "/home/bob/yaro\\Updates\\Logos\\Bob";
    // No copy yet: taken into local\custom_Bob.
    yfFriendMsg_t first = offer("Bob", theirs, 1000, 300);
    EXPECT_EQ(ycAvatarAccept(&first), 1);
    ASSERT_EQ(accepted().size(), 1u);
    EXPECT_EQ(accepted()[0], std::make_pair(theirs, 4711u));
    std::string receiving;
    {
        yfLockGuard g;
        receiving = yfFindFriend("Bob")->receivePath;
    }
    EXPECT_NE(receiving.find("Updates\\Logos\\local\\custom_Bob"), std::string::npos) << receiving;
    EXPECT_TRUE(logged("ycAvatarAccept: Accepting new custom avatar from Bob"));
    ASSERT_NO_FATAL_FAILURE(endReceive("Bob"));

    // The copy is there (300 bytes): the same image again (older, same size) is not answered; a
    // changed one (other size, or newer) is taken.
    dir.write(logos("local/custom_Bob"), std::string(300, 'b'));
    int64_t size = 0, created = 0;
    ASSERT_EQ(plFileOfferInfo(dir.file(logos("local/custom_Bob")).c_str(), &size, &created), 0);
    struct {
        int64_t time;
        uint32_t size;
        size_t accepted;
    } repeats[] = {{created - 60, 300, 1}, {created - 60, 301, 2}, {created + 60, 300, 3}};
    for (auto &r : repeats) {
        yfFriendMsg_t m = offer("Bob", theirs, (uint32_t)r.time, r.size);
        size_t before = accepted().size();
        EXPECT_EQ(ycAvatarAccept(&m), 1);
        EXPECT_EQ(accepted().size(), r.accepted) << r.time << " " << r.size;
        if (accepted().size() > before) {
            ASSERT_NO_FATAL_FAILURE(endReceive("Bob"));
        }
    }
    EXPECT_TRUE(logged("ycAvatarAccept: Rejecting Custom avatar from Bob"));

    // Left to the user as ordinary offers: another file, another name, too large, a path-like
    // sender name.
    struct {
        const char *sender;
        std::string path;
        uint32_t size;
    } ordinary[] = {
        {"Bob", "/home/bob/Pictures/Bob", 300},
        {"Bob", "/home/bob/yaro\\Updates\\Logos\\Ann", 300},
        {"Bob", "/home/bob/yaro\\Updates\\Logos\\xBob", 300},
        {"Bob", theirs, YC_AVATAR_IMAGE_MAX + 1},
        {"..\\Bob", "/home/bob/yaro\\Updates\\Logos\\..\\Bob", 300},
    };
    for (auto &o : ordinary) {
        yfFriendMsg_t m = offer(o.sender, o.path, 1000, o.size);
        EXPECT_EQ(ycAvatarAccept(&m), 0) << o.sender << " " << o.path << " " << o.size;
    }
    EXPECT_EQ(accepted().size(), 3u);
    EXPECT_FALSE(has("..\\Bob"));
}

TEST_F(AvatarImageTest, AReceivedImageIsInstalledOnlyWhenItDecodes)
{
    ASSERT_EQ(ycAvatarInit(), 0);
    start();
    add("Bob", YF_REACHABLE);
    ycReplaceAvatar("Carol");
    EXPECT_TRUE(logged("ycAvatar:ycReplaceAvatar Carol not found"));

    dir.write(logos("local/custom_Bob"), "GIF89a but not really");
    ycReplaceAvatar("Bob");
    EXPECT_FALSE(has("Bob"));
    dir.write(logos("local/custom_Bob"), bmp + std::string(YC_AVATAR_IMAGE_MAX, '\0'));
    ycReplaceAvatar("Bob");
    EXPECT_FALSE(has("Bob"));

    dir.write(logos("local/custom_Bob"), bmp);
    ycReplaceAvatar("Bob");
    EXPECT_EQ(dir.read(logos("Bob")), bmp);
    EXPECT_TRUE(logged("ycAvatar:ycReplaceAvatar new avatar for Bob not loaded"));

    // A receive that does not end is waited for 5 s at most (on the manual clock).
    std::filesystem::remove(dir.file(logos("Bob")));
    {
        yfLockGuard g;
        yfFindFriend("Bob")->receiveThread = 77;
    }
    {
        ManualClock clock;
        std::atomic<bool> done{false};
        std::thread t([&] {
            ycReplaceAvatar("Bob");
            done = true;
        });
        for (int i = 0; i < 1000 && !done; i++) {
            clock.advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        t.join();
        EXPECT_TRUE(done);
    }
    EXPECT_FALSE(has("Bob"));
    {
        yfLockGuard g;
        yfFindFriend("Bob")->receiveThread = 0;
    }
}

TEST_F(AvatarImageTest, TheOwnImageIsOfferedOnlyWithAvatarZero)
{
    ASSERT_EQ(ycAvatarInit(), 0);
    dir.write(logos("Ann"), bmp);
    start();
    add("Bob", YF_REACHABLE);
    ycLoginSession.avatar = 3;
    ycAvatarSend("Bob");
    EXPECT_TRUE(sentOf(YF_MSG_FRIEND).empty());
    ycLoginSession.avatar = 0;
    ycAvatarSend("Bob");
    ASSERT_EQ(sentOf(YF_MSG_FRIEND).size(), 1u);
    yfFriendMsg_t m = sentOf(YF_MSG_FRIEND)[0].as<yfFriendMsg_t>();
    EXPECT_EQ(m.kind, 5u);
    EXPECT_NE(std::string(m.text2).find("Updates\\Logos\\Ann"), std::string::npos);
    EXPECT_EQ(m.number2, bmp.size());
    EXPECT_TRUE(logged("ycAvatarSend: Offering Custom avatar to Bob"));
}

TEST_F(AvatarImageTest, TheChosenImageMakesANewCopyEachTime)
{
    ASSERT_EQ(ycAvatarInit(), 0);
    dir.write("pictures/me.bmp", bmp);
    std::string picture = dir.file("pictures/me.bmp");
    ycAvatarSelectImageChosen(strdup(picture.c_str()));
    ycAvatarSelectImageChosen(strdup(picture.c_str()));
    EXPECT_TRUE(has("tempavatar#"));
    EXPECT_TRUE(has("tempavatar##"));
    EXPECT_TRUE(has("tempavatar###"));
    EXPECT_FALSE(has("tempavatar####"));
    EXPECT_EQ(ycTestTakeAlert(), "");

    // The working copy itself, and a file that is no picture, are refused with the alert.
    char temp[512];
    ycAvatarLogoPath("tempavatar#", temp, sizeof temp);
    ycAvatarSelectImageChosen(strdup(temp));
    EXPECT_TRUE(logged("ycAvatar:s_Callback: same image "));
    s_alerts.push_back(ycTestTakeAlert());
    dir.write("pictures/bad.bmp", "BMnonsense");
    ycAvatarSelectImageChosen(strdup(dir.file("pictures/bad.bmp").c_str()));
    EXPECT_TRUE(logged("ycAvatar:s_Callback: s_CopyImage fails for "));
    s_alerts.push_back(ycTestTakeAlert());
    EXPECT_EQ(s_alerts, (std::vector<std::string>{"Avatar Selection: Unable to copy image file",
                                                  "Avatar Selection: Unable to copy image file"}));
    EXPECT_FALSE(has("tempavatar####"));
}

TEST_F(AvatarImageTest, TheSelectionDoesNothingWhileAFriendFollows)
{
    start();
    add("Bob", YF_REACHABLE | YF_FOLLOWS_USER);
    EXPECT_EQ(ycAvatarSelect(1, "Ann"), 0);
    EXPECT_FALSE(ycAvatarSelectIsActive());
    EXPECT_FALSE(logged("ycAvatarSelect: no avatars found"));
}

}  // namespace
