// Friend messages, offers and leader commands: what each operation sends, and each refusal sends
// nothing; the outstanding requests kept per friend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/kernel/plfile.h"
#include "tests/support/ytestsupport.h"

#include "tests/community/yftest_support.h"
#include "tests/peers/ypmsgformats.h"

namespace {

// Turns captured messages into (kind, recipient) pairs in the order they were sent, so one
// comparison checks who got what and in which order. Each record is read as a yfFriendMsg_t, so
// the list must hold friend messages only.
std::vector<std::pair<uint32_t, std::string>> KindsAndRecipients(const std::vector<yfSent> &v)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const yfSent &s : v)
        out.push_back({s.as<yfFriendMsg_t>().kind, s.as<yfFriendMsg_t>().recipient});
    return out;
}

} // namespace

// Gives each test four friends of the user "Ann", one for each case the sending code tells apart.
// "Zed", used throughout, is deliberately not among them and stands for a user who is no friend.
class FriendMsgTest : public FriendsTest {
protected:
    void SetUp() override
    {
        FriendsTest::SetUp();
        start();
        add("Bob", YF_REACHABLE, "10.0.0.2");           // reachable
        add("Cy", YF_REACHABLE | YF_MUTES_USER, "10.0.0.3");   // reachable, mutes the user
        add("Dee", YF_ONLINE, "");                     // on line, not reachable
        add("Eve", 0, "");                             // off line
        // Several tests expect nothing sent without clearing first, so whatever the set-up put out
        // must not be counted.
        sent.clear();
    }
};

// Instant messages to one friend: each case with its result and what went out.
TEST_F(FriendMsgTest, InstantMessageToOneFriend)
{
    // Kinds 0 and 1 differ only for a friend who is on line but not reachable. Bob gets kind 12 at
    // his address either way, while Dee is refused with 0 and gets a message of kind 1 with an
    // empty host with 1. Names match in any letter case, and an empty text is refused like a null
    // one.
    struct {
        int kind;
        const char *to, *text;
        int rc;
        int sentKind;   // -1: nothing sent
        const char *host;
    } rows[] = {
        {0, "bob", "ahoy", 0, 12, "10.0.0.2"},
        {1, "Bob", "ahoy", 0, 12, "10.0.0.2"},
        {0, "Cy", "ahoy", YF_MUTED, -1, ""},
        {0, "Dee", "ahoy", YF_UNREACHABLE, -1, ""},
        {1, "Dee", "ahoy", 0, 1, ""},
        {0, "Eve", "ahoy", YF_UNREACHABLE, -1, ""},
        {1, "Eve", "ahoy", YF_UNREACHABLE, -1, ""},
        {0, "Zed", "ahoy", YF_UNREACHABLE, -1, ""},
        {0, "Bob", "", YF_BADARG, -1, ""},
        {0, "Bob", nullptr, YF_BADARG, -1, ""},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(std::string(r.to) + " kind " + std::to_string(r.kind));
        sent.clear();
        EXPECT_EQ(yfSendFriendMessage(r.text, r.kind, r.to), r.rc);
        if (r.sentKind < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Stops the case here when the count is wrong, since the checks below read sent[0].
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].channel, 10);
        EXPECT_EQ(sent[0].priority, 1);
        yfFriendMsg_t m = sent[0].as<yfFriendMsg_t>();
        EXPECT_EQ(m.kind, (uint32_t)r.sentKind);
        EXPECT_STREQ(m.sender, "Ann");
        EXPECT_STREQ(m.host, r.host);
        EXPECT_STREQ(m.text, r.text);
        // The time of sending can't be known in advance, so it is only checked to be set.
        EXPECT_NE(m.time, 0u);
    }
    // A muted friend on line but not reachable gets no held message either.
    ASSERT_EQ(yfSetFriendState(4, "Dee", nullptr, nullptr), 0);
    sent.clear();
    // The same call went out as kind 1 in the table above. The refusal is YF_UNREACHABLE and not
    // the YF_MUTED that Cy gave: a friend who is not reachable is reported as such even when
    // muting the user.
    EXPECT_EQ(yfSendFriendMessage("ahoy", 1, "Dee"), YF_UNREACHABLE);
    EXPECT_TRUE(sent.empty());
}

// To all friends: kind 0 to the reachable ones that do not mute the user, kind 1 also to those on
// line but not reachable when asked, then the user's own copy (kind 8), whose result is returned.
TEST_F(FriendMsgTest, MessageToAllFriends)
{
    EXPECT_EQ(yfSendFriendMessage("all hands", 0, nullptr), 0);
    typedef std::vector<std::pair<uint32_t, std::string>> Kr;
    // Cy is left out for muting the user, Dee and Eve for not being reachable. The own copy comes
    // last and has an empty host.
    EXPECT_EQ(KindsAndRecipients(sent), (Kr{{0, "Bob"}, {8, "Ann"}}));
    EXPECT_STREQ(sent[1].as<yfFriendMsg_t>().text, "all hands");
    EXPECT_STREQ(sent[1].as<yfFriendMsg_t>().host, "");
    sent.clear();
    // An empty recipient means all friends, like a null one. Bob still gets kind 0 although 1 was
    // asked for; only Dee's message is of kind 1.
    EXPECT_EQ(yfSendFriendMessage("all hands", 1, ""), 0);
    EXPECT_EQ(KindsAndRecipients(sent), (Kr{{0, "Bob"}, {1, "Dee"}, {8, "Ann"}}));
    EXPECT_STREQ(sent[1].as<yfFriendMsg_t>().host, "");

    // Nobody reachable: still the own copy. Failed sends to friends are passed over.
    ASSERT_EQ(yfRemoveFriend("Bob"), 0);
    sent.clear();
    EXPECT_EQ(yfSendFriendMessage("anyone?", 0, nullptr), 0);
    EXPECT_EQ(KindsAndRecipients(sent), (Kr{{8, "Ann"}}));
    sent.clear();
    // A send that fails through failWith is still recorded in sent, which is how the next check
    // sees that the failure for Dee did not keep the own copy from being tried.
    failWith = -10;
    EXPECT_EQ(yfSendFriendMessage("anyone?", 1, nullptr), -10);
    EXPECT_EQ(KindsAndRecipients(sent), (Kr{{1, "Dee"}, {8, "Ann"}}));

    // An empty list refuses.
    failWith = 0;
    // Bob was removed above, so this empties the list.
    for (const char *n : {"Cy", "Dee", "Eve"})
        ASSERT_EQ(yfRemoveFriend(n), 0);
    sent.clear();
    // With no friends at all not even the own copy goes out, unlike the case above where friends
    // exist but none can be reached.
    EXPECT_EQ(yfSendFriendMessage("anyone?", 0, nullptr), YF_NOT_FRIEND);
    EXPECT_TRUE(sent.empty());
}

// Kind 2 also reaches users who are not friends. A stranger or a friend off line gets it with an
// empty host, a reachable friend at the known address; a friend on line but not reachable is
// refused.
TEST_F(FriendMsgTest, MessageToAnyUser)
{
    struct {
        const char *to, *text;
        int rc;
        // Null means that nothing may be sent, while "" means a message went out without an
        // address, so the two must not be mixed up.
        const char *host;
    } rows[] = {
        {"Zed", "hello", 0, ""},          {"Eve", "hello", 0, ""},
        {"Bob", "hello", 0, "10.0.0.2"},  {"Dee", "hello", YF_NOT_REACHABLE, nullptr},
        {"Cy", "hello", YF_MUTED, nullptr}, {"", "hello", YF_BADARG, nullptr},
        {"Bob", "", YF_BADARG, nullptr},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.to);
        sent.clear();
        EXPECT_EQ(yfSendFriendMessage(r.text, 2, r.to), r.rc);
        if (!r.host) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        yfFriendMsg_t m = sent[0].as<yfFriendMsg_t>();
        EXPECT_EQ(m.kind, 2u);
        EXPECT_STREQ(m.recipient, r.to);
        EXPECT_STREQ(m.host, r.host);
        // Kind 2 carries its text in text2 and leaves text empty, the reverse of an instant
        // message.
        EXPECT_STREQ(m.text, "");
        EXPECT_STREQ(m.text2, "hello");
    }
}

TEST_F(FriendMsgTest, OffersAndRequests)
{
    // Each kind has its own demand on the recipient: 3 takes strangers and friends off line but
    // not Dee, 4 needs a reachable friend, and 7 accepts a friend who is only on line. Kinds 5, 6,
    // 8, 9 and 12 are refused as arguments though messages of those kinds exist: yfOfferFile sends
    // 5, yfSendFileAcceptance 6, yfSendAnswer 9, a message to all friends adds 8, and 12 is what
    // kinds 0 and 1 become for a reachable friend.
    struct {
        int kind;
        const char *to, *text;
        int rc;
        const char *host;   // null: nothing sent
    } rows[] = {
        {3, "Zed", nullptr, 0, ""},                   {3, "Eve", nullptr, 0, ""},
        {3, "Dee", nullptr, YF_UNREACHABLE, nullptr}, {3, nullptr, nullptr, YF_BADARG, nullptr},
        {4, "Bob", nullptr, 0, "10.0.0.2"},           {4, "Bob", "follow", 0, "10.0.0.2"},
        {4, "Zed", nullptr, YF_NOT_FRIEND, nullptr},  {4, "Dee", nullptr, YF_NOT_REACHABLE, nullptr},
        {7, "Dee", nullptr, 0, ""},                   {7, "Zed", nullptr, YF_UNREACHABLE, nullptr},
        {10, "Bob", nullptr, 0, "10.0.0.2"},          {11, "Bob", nullptr, 0, "10.0.0.2"},
        {11, "", nullptr, YF_BADARG, nullptr},
        {5, "Bob", nullptr, YF_BADARG, nullptr},      {6, "Bob", nullptr, YF_BADARG, nullptr},
        {8, "Bob", nullptr, YF_BADARG, nullptr},      {9, "Bob", nullptr, YF_BADARG, nullptr},
        {12, "Bob", nullptr, YF_BADARG, nullptr},     {-1, "Bob", nullptr, YF_BADARG, nullptr},
    };
    for (auto &r : rows) {
        // One row has a null recipient, which must not be made into a std::string.
        SCOPED_TRACE(std::to_string(r.kind) + " to " + (r.to ? r.to : "(none)"));
        sent.clear();
        EXPECT_EQ(yfSendFriendMessage(r.text, r.kind, r.to), r.rc);
        if (!r.host) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        yfFriendMsg_t m = sent[0].as<yfFriendMsg_t>();
        EXPECT_EQ(m.kind, (uint32_t)r.kind);
        EXPECT_STREQ(m.host, r.host);
        EXPECT_STREQ(m.text, r.text ? r.text : "");
    }
    // A Lead offer while the user follows someone.
    ASSERT_EQ(yfSetFriendState(7, "Dee", nullptr, nullptr), 0);
    sent.clear();
    // This very call succeeded in the table above; what refuses it now is the user's following of
    // Dee, not anything about Bob.
    EXPECT_EQ(yfSendFriendMessage(nullptr, 4, "Bob"), YF_FOLLOWING);
    EXPECT_TRUE(sent.empty());

    // Comes last because no call after it finds the friend list running.
    ASSERT_EQ(yfDestroy(), 0);
    EXPECT_EQ(yfSendFriendMessage("hi", 0, "Bob"), YF_INACTIVE);
    EXPECT_TRUE(logged("yfSendFriendMessage: state error"));
}

// What the user offered or asked is kept per friend until the answer takes it or the friend leaves.
TEST_F(FriendMsgTest, OutstandingRequests)
{
    // Each successful send sets a bit in the friend's pending requests, 4 setting YF_ASKED_LEAD
    // and 11 YF_ASKED_GOTO, and bits for one friend add up.
    ASSERT_EQ(yfSendFriendMessage(nullptr, 4, "Bob"), 0);
    ASSERT_EQ(yfSendFriendMessage(nullptr, 11, "Bob"), 0);
    ASSERT_EQ(yfSendFriendMessage(nullptr, 7, "Dee"), 0);
    EXPECT_EQ(yfPendingRequests("Bob"), YF_ASKED_LEAD | YF_ASKED_GOTO);
    // A Lead that grants the friend's request waits for nothing.
    ASSERT_EQ(yfSendFriendMessage("be", 4, "Cy"), 0);
    // The text "be" is what makes this Lead an answer and not an offer: it is sent, but leaves no
    // bit behind. Cy's muting of the user does not stop it.
    EXPECT_EQ(yfPendingRequests("Cy"), 0u);

    // An answer matches only what was asked of that friend, once.
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FOLLOW, nullptr), 0);
    EXPECT_EQ(yfTakeRequest("Dee", YF_ASKED_LEAD, nullptr), 0);
    // A match returns 1 and clears that bit alone, so the repeat below gets 0 while YF_ASKED_GOTO
    // stays.
    EXPECT_EQ(yfTakeRequest("bob", YF_ASKED_LEAD, nullptr), 1);
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_LEAD, nullptr), 0);
    EXPECT_EQ(yfPendingRequests("Bob"), YF_ASKED_GOTO);

    // A file offer matches only with its own path.
    ASSERT_EQ(yfLock(), 0);
    // The entry is changed in place, so the pointer is used only while the list is locked. A file
    // request consists of two parts, the stored path and the bit, and both are set here.
    yfFriend_t *b = yfFindFriend("Bob");
    strcpy(b->offeredPath, "C:\\docs\\map.txt");
    b->pending |= YF_ASKED_FILE;
    yfUnlock();
    // Paths are compared with letter case, unlike friend names. The mismatch must leave the offer
    // standing, or the next line could not match.
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, "C:\\docs\\MAP.txt"), 0);
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, "C:\\docs\\map.txt"), 1);

    // Leaving (off line, or only the session ending) clears what is left.
    ASSERT_EQ(yfSetFriendState(11, "Dee", nullptr, nullptr), 0);
    EXPECT_EQ(yfPendingRequests("Dee"), 0u);
    ASSERT_EQ(yfSetFriendState(2, "Bob", nullptr, nullptr), 0);
    // Bob still had YF_ASKED_GOTO from the start of the test, so the 0 shows that the change of
    // state cleared it.
    EXPECT_EQ(yfPendingRequests("Bob"), 0u);
    // A failed send asks nothing.
    ASSERT_EQ(yfSetFriendState(1, "Bob", "10.0.0.2", nullptr), 0);
    failWith = -10;
    // Bob had to be made reachable again first; otherwise the request would be refused before the
    // failing send was ever tried.
    EXPECT_EQ(yfSendFriendMessage(nullptr, 10, "Bob"), -10);
    EXPECT_EQ(yfPendingRequests("Bob"), 0u);
}

// A file offer carries the path, creation time and size and waits for the acceptance of that very
// path; the acceptance carries where the friend connects to send the file.
TEST_F(FriendMsgTest, FileOfferAndAcceptance)
{
    ScratchDir dir;
    dir.write("docs/map.txt", "twelve bytes");
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("docs/map.txt").c_str(), old, 0), 0);
    std::string path = dir.file("docs/map.txt");
    int64_t size = 0, created = 0;
    // The expected time and size are asked of the platform layer; the message's time is later
    // compared with this value cut to 32 bits.
    ASSERT_EQ(plFileOfferInfo(path.c_str(), &size, &created), 0);

    std::string longPath = dir.path() + "/" + std::string(300, 'x');
    std::string missing = dir.file("docs/none"), folder = dir.file("docs");
    // Sizes at the edge of the offer's 32 bits (sparse files): the largest is offered, one byte
    // more is refused before anything goes out.
    dir.write("docs/huge.bin", "");
    dir.write("docs/largest.bin", "");
    std::string huge = dir.file("docs/huge.bin"), largest = dir.file("docs/largest.bin");
    // The cast comes before the addition so that the sum is 4294967296; added in 32 bits it would
    // wrap to 0 and give an empty file.
    ASSERT_EQ(truncate(huge.c_str(), (off_t)UINT32_MAX + 1), 0);
    ASSERT_EQ(truncate(largest.c_str(), (off_t)UINT32_MAX), 0);
    // An empty path or name gives YF_INACTIVE here, where yfSendFriendMessage answers YF_BADARG. A
    // missing file, a folder and a 300-character name are all bad arguments; the long name is
    // refused and not cut.
    struct {
        const char *path, *to;
        int rc;
    } refused[] = {
        {path.c_str(), "Dee", YF_NOT_REACHABLE}, {path.c_str(), "Eve", YF_NOT_REACHABLE},
        {path.c_str(), "Zed", YF_NOT_FRIEND},    {missing.c_str(), "Bob", YF_BADARG},
        {folder.c_str(), "Bob", YF_BADARG}, {longPath.c_str(), "Bob", YF_BADARG},
        {huge.c_str(), "Bob", YF_TOO_LARGE},
        {"", "Bob", YF_INACTIVE},                {path.c_str(), "", YF_INACTIVE},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(std::string(r.path) + " to " + r.to);
        EXPECT_EQ(yfOfferFile(r.path, r.to), r.rc);
    }
    // The loop never clears sent, so this one check covers all the refusals.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(yfPendingRequests("Bob"), 0u);

    ASSERT_EQ(yfOfferFile(path.c_str(), "bob"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, 10);
    EXPECT_EQ(sent[0].priority, 1);
    yfFriendMsg_t m = sent[0].as<yfFriendMsg_t>();
    EXPECT_EQ(m.kind, 5u);
    EXPECT_STREQ(m.sender, "Ann");
    // The offer was made to "bob"; the message carries the name as the friend list spells it.
    EXPECT_STREQ(m.recipient, "Bob");
    EXPECT_STREQ(m.host, "10.0.0.2");
    EXPECT_STREQ(m.text2, path.c_str());
    EXPECT_STREQ(m.text, "");
    EXPECT_EQ(m.time, (uint32_t)created);
    // "twelve bytes" is 12 characters long, and number2 holds the file size.
    EXPECT_EQ(m.number2, 12u);
    EXPECT_EQ(yfPendingRequests("Bob"), YF_ASKED_FILE);
    // Only the acceptance of that path from that friend matches, and only once.
    EXPECT_EQ(yfTakeRequest("Cy", YF_ASKED_FILE, path.c_str()), 0);
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, (path + "x").c_str()), 0);
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, path.c_str()), 1);
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, path.c_str()), 0);
    sent.clear();
    ASSERT_EQ(yfOfferFile(largest.c_str(), "Bob"), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].as<yfFriendMsg_t>().number2, UINT32_MAX);
    // Takes the offer back out so that Bob has nothing pending; the 0 expected after the failed
    // offer below would otherwise not hold.
    EXPECT_EQ(yfTakeRequest("Bob", YF_ASKED_FILE, largest.c_str()), 1);
    // An offer that did not go out waits for nothing.
    failWith = -10;
    EXPECT_EQ(yfOfferFile(path.c_str(), "Bob"), -10);
    EXPECT_EQ(yfPendingRequests("Bob"), 0u);
    failWith = 0;

    // The acceptance.
    sent.clear();
    // The path is the one the friend offered, so it need not exist on this machine. Two addresses
    // travel: host is Bob's own, from the friend list, while host2 and number say where he is to
    // connect.
    ASSERT_EQ(yfSendFileAcceptance("C:\\docs\\map.txt", "bob", "10.0.0.1", 4100), 0);
    ASSERT_EQ(sent.size(), 1u);
    m = sent[0].as<yfFriendMsg_t>();
    EXPECT_EQ(m.kind, 6u);
    EXPECT_STREQ(m.sender, "Ann");
    EXPECT_STREQ(m.recipient, "Bob");
    EXPECT_STREQ(m.host, "10.0.0.2");
    EXPECT_STREQ(m.host2, "10.0.0.1");
    EXPECT_EQ(m.number, 4100u);
    EXPECT_STREQ(m.text2, "C:\\docs\\map.txt");
    sent.clear();
    ASSERT_EQ(yfLock(), 0);
    // Any socket number other than 0 marks a transfer as running; 9 is made up and no socket is
    // opened for it.
    yfFindFriend("Cy")->receiveSocket = 9;   // a receive from Cy is connected
    yfUnlock();
    // Only the port of 0 gives YF_INACTIVE; the other missing arguments give YF_BADARG.
    struct {
        const char *offered, *to, *host;
        int port, rc;
    } accRefused[] = {
        {"a.txt", "Bob", "10.0.0.1", 0, YF_INACTIVE},     {nullptr, "Bob", "10.0.0.1", 4100, YF_BADARG},
        {"a.txt", "", "10.0.0.1", 4100, YF_BADARG},       {"a.txt", "Bob", "", 4100, YF_BADARG},
        {"a.txt", "Zed", "10.0.0.1", 4100, YF_NOT_FRIEND}, {"a.txt", "Dee", "10.0.0.1", 4100, YF_NOT_REACHABLE},
        {"a.txt", "Cy", "10.0.0.1", 4100, YF_TRANSFER_RUNS},
    };
    for (const auto &r : accRefused) {
        SCOPED_TRACE(std::string(r.to) + " port " + std::to_string(r.port));
        EXPECT_EQ(yfSendFileAcceptance(r.offered, r.to, r.host, r.port), r.rc);
    }
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(yfLock(), 0);
    // Takes the made-up number out again, so nothing that handles Cy's entry later can take it for
    // an open socket.
    yfFindFriend("Cy")->receiveSocket = 0;
    yfUnlock();
}

TEST_F(FriendMsgTest, AnswersFriendListChangesAndCallingCard)
{
    // The arguments are the friend, the kind being answered and the answer. The message itself is
    // of kind 9 and carries the other two in answeredKind and answer. Dee is answered as well,
    // with an empty host, since being on line is enough.
    ASSERT_EQ(yfSendAnswer("Bob", 4, 2), 0);
    ASSERT_EQ(yfSendAnswer("Dee", 7, 0), 0);
    ASSERT_EQ(sent.size(), 2u);
    yfFriendMsg_t a = sent[0].as<yfFriendMsg_t>();
    EXPECT_EQ(a.kind, 9u);
    EXPECT_EQ(a.answeredKind, 4u);
    EXPECT_EQ(a.answer, 2u);
    EXPECT_STREQ(a.host, "10.0.0.2");
    EXPECT_STREQ(sent[1].as<yfFriendMsg_t>().host, "");
    EXPECT_EQ(yfSendAnswer(nullptr, 4, 1), YF_BADARG);

    sent.clear();
    // The user's own name is refused in any letter case, and so is a name already in the list.
    EXPECT_EQ(yfMakeFriend("aNN"), YF_BADARG);
    EXPECT_EQ(yfMakeFriend("BOB"), YF_ALREADY_FRIEND);
    EXPECT_EQ(yfMakeFriend(""), YF_INACTIVE);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(yfMakeFriend("Zed"), 0);
    ASSERT_EQ(yfDeleteFriend("bob"), 0);
    EXPECT_EQ(yfDeleteFriend("Bob"), YF_NOT_FRIEND);
    ASSERT_EQ(sent.size(), 2u);
    // Both changes use one record, compared byte for byte: the other user, the sender, then 1 to
    // make or 2 to delete a friend. Zed has no known address, so that field is empty, while Bob's
    // is filled although he is gone from the list by now.
    EXPECT_EQ(sent[0].record, Rec().text("Zed", 32).text("Ann", 32).u32(1).u32(1001).u32(0).text("", 24).b);
    EXPECT_EQ(sent[1].record, Rec().text("Bob", 32).text("Ann", 32).u32(2).u32(1001).u32(0).text("10.0.0.2", 24).b);
    EXPECT_EQ(yfIsFriend("Bob"), 0);
    // A delete that could not be sent keeps the friend.
    failWith = -10;
    EXPECT_EQ(yfDeleteFriend("Cy"), -10);
    // The entry is removed only after the message went out, so the two sides don't disagree when
    // sending fails.
    EXPECT_EQ(yfIsFriend("Cy"), 1);

    failWith = 0;
    sent.clear();
    // A calling card can be asked of someone who is no friend; the record holds nothing but the
    // name.
    ASSERT_EQ(yfRequestCallingCard("Zed"), 0);
    EXPECT_EQ(yfRequestCallingCard(nullptr), YF_INACTIVE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].msgId, 15);
    EXPECT_EQ(sent[0].record, Rec().text("Zed", 32).b);
}

TEST_F(FriendMsgTest, FriendsPing)
{
    ASSERT_EQ(ypRegisterFormats(), 0);   // ping is the chat protocol's record
    // A ping needs a reachable friend, and the refusals tell a stranger, an unreachable friend and
    // a missing name apart.
    EXPECT_EQ(yfPing("Zed"), YF_NOT_FRIEND);
    EXPECT_EQ(yfPing("Dee"), YF_NOT_REACHABLE);
    EXPECT_EQ(yfPing(nullptr), YF_INACTIVE);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(yfPing("bob"), 0);
    ASSERT_EQ(sent.size(), 1u);
    yfPing_t p = sent[0].as<yfPing_t>();
    EXPECT_EQ(p.route, 2u);
    EXPECT_STREQ(p.sender, "Ann");
    EXPECT_STREQ(p.target, "Bob");
    EXPECT_STREQ(p.host, "10.0.0.2");
}

// Relations: the status the friend hears (when reachable) and the local state applied after it.
TEST_F(FriendMsgTest, Relations)
{
    // Operations are 1 mute, 2 unmute, 3 follow and 4 stop. Operation 4 picks its status from the
    // flags: 10 when the user follows the friend, 8 when the friend follows the user, and with
    // neither it succeeds without sending. Muting works on an unreachable friend, who simply isn't
    // told, but following one is refused.
    struct {
        const char *what, *name;
        int op;
        uint32_t flagsBefore;
        int rc;
        int status;   // -1: none sent
        uint32_t flagsAfter;
    } rows[] = {
        {"mute", "Bob", 1, YF_REACHABLE, 0, 4, YF_REACHABLE | YF_USER_MUTES},
        {"unmute", "Bob", 2, YF_REACHABLE | YF_USER_MUTES, 0, 6, YF_REACHABLE},
        {"mute unreachable", "Dee", 1, YF_ONLINE, 0, -1, YF_ONLINE | YF_USER_MUTES},
        {"follow", "Bob", 3, YF_REACHABLE, 0, 9, YF_REACHABLE | YF_USER_FOLLOWS},
        {"follow unreachable", "Dee", 3, YF_ONLINE, YF_NOT_ONLINE, -1, YF_ONLINE},
        {"stop following", "Bob", 4, YF_REACHABLE | YF_USER_FOLLOWS, 0, 10, YF_REACHABLE},
        {"stop leading", "Bob", 4, YF_REACHABLE | YF_FOLLOWS_USER, 0, 8, YF_REACHABLE},
        {"stop neither", "Bob", 4, YF_REACHABLE, 0, -1, YF_REACHABLE},
        {"bad operation", "Bob", 5, YF_REACHABLE, YF_BADARG, -1, YF_REACHABLE},
        {"unknown", "Zed", 1, 0, YF_NOT_FRIEND, -1, 0},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Adding a friend who is already listed sets the flags anew, so no row depends on the one
        // before. Zed must stay out of the list to be unknown.
        if (strcmp(r.name, "Zed") != 0) {
            ASSERT_EQ(yfAddFriend(r.flagsBefore, r.name, ""), 0);
        }
        sent.clear();
        EXPECT_EQ(yfChangeRelation(r.name, r.op, "Be"), r.rc);
        EXPECT_EQ(yfGetFriendFlags(r.name), r.flagsAfter);
        if (r.status < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        yfStatus_t s = sent[0].as<yfStatus_t>();
        EXPECT_EQ(s.code, (uint32_t)r.status);
        EXPECT_STREQ(s.recipient, r.name);
        // "Be" is passed in every row but travels only with status 10.
        EXPECT_STREQ(s.text, r.status == 10 ? "Be" : "");
    }
    // Following while any friend follows the user, or while the user follows someone.
    ASSERT_EQ(yfAddFriend(YF_REACHABLE | YF_FOLLOWS_USER, "Cy", ""), 0);
    sent.clear();
    // Bob himself is free and reachable; it is Cy's relation that blocks, since the user can have
    // only one role at a time.
    EXPECT_EQ(yfChangeRelation("Bob", 3, nullptr), YF_RELATION_TAKEN);
    ASSERT_EQ(yfAddFriend(YF_REACHABLE | YF_USER_FOLLOWS, "Cy", ""), 0);
    EXPECT_EQ(yfChangeRelation("Bob", 3, nullptr), YF_RELATION_TAKEN);
    EXPECT_TRUE(sent.empty());
    // A failed send leaves the local state.
    failWith = -10;
    EXPECT_EQ(yfChangeRelation("Bob", 1, nullptr), -10);
    // Bob's flags are those of the last table row that used him; a mute applied despite the
    // failure would have added YF_USER_MUTES.
    EXPECT_EQ(yfGetFriendFlags("Bob"), YF_REACHABLE);
}

TEST_F(FriendMsgTest, LeaderCommandsAndPositionGoToReachableFollowers)
{
    // No follower: nothing at all.
    EXPECT_EQ(yfSendLeaderCommand(3, nullptr, 0, nullptr, "http://boats.example.org/", 0), 0);
    float target[3] = {1, 2, 3};
    EXPECT_EQ(yfSendLeaderPosition(target, 4, 5, 6), 0);
    EXPECT_TRUE(sent.empty());

    ASSERT_EQ(yfAddFriend(YF_REACHABLE | YF_FOLLOWS_USER, "Bob", ""), 0);
    ASSERT_EQ(yfAddFriend(YF_ONLINE | YF_FOLLOWS_USER, "Dee", ""), 0);   // not reachable
    // Commands without what they need send nothing.
    EXPECT_EQ(yfSendLeaderCommand(3, nullptr, 0, nullptr, "", 0), 0);
    EXPECT_EQ(yfSendLeaderCommand(9, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(yfSendLeaderCommand(1, "127.0.0.1:7000", 0, "Harbour", nullptr, 0), 0);
    EXPECT_EQ(yfSendLeaderCommand(1, "127.0.0.1:7000", 2, "", nullptr, 0), 0);
    EXPECT_TRUE(sent.empty());

    ASSERT_EQ(yfSendLeaderCommand(3, nullptr, 0, nullptr, "http://boats.example.org/", 0), 0);
    ASSERT_EQ(yfSendLeaderCommand(8, nullptr, 0, nullptr, nullptr, 2048), 0);
    ASSERT_EQ(yfSendLeaderCommand(1, "127.0.0.1:7000", 2, "Harbour", nullptr, 0), 0);
    // One message for each command: Dee follows too but is not reachable, so she gets none.
    ASSERT_EQ(sent.size(), 3u);
    for (const yfSent &s : sent) {
        EXPECT_EQ(s.priority, 0);
        EXPECT_EQ(s.msgId, YF_MSG_LEADER);
    }
    Rec url;
    url.text("Ann", 32).u32(3).text("", 32).u32(0).text("", 24).text("http://boats.example.org/", 256).u32(0);
    url.text("Bob", 32).text("10.0.0.2", 24);
    EXPECT_EQ(sent[0].record, url.b);
    EXPECT_EQ(sent[1].as<yfLeaderCmd_t>().code, 2048u);
    yfLeaderCmd_t join = sent[2].as<yfLeaderCmd_t>();
    EXPECT_STREQ(join.room, "Harbour");
    EXPECT_EQ(join.roomNumber, 2u);
    EXPECT_STREQ(join.address, "127.0.0.1:7000");

    sent.clear();
    ASSERT_EQ(yfSendLeaderPosition(target, 4, 5, 6), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].priority, 0);
    yfLeaderPos_t p = sent[0].as<yfLeaderPos_t>();
    EXPECT_STREQ(p.sender, "Ann");
    EXPECT_STREQ(p.recipient, "Bob");
    // The second of the three target values; the last argument, 6, arrives in c.
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.c, 6);
}

// Texts go out cut to their fields: a 300-character message keeps 255.
TEST_F(FriendMsgTest, TextsAreCutToTheirFields)
{
    // The text fields take 255 characters and a closing zero byte, so 45 of the 300 are dropped
    // and the send still succeeds.
    std::string longText(300, 't');
    ASSERT_EQ(yfSendFriendMessage(longText.c_str(), 0, "Bob"), 0);
    EXPECT_EQ(std::string(sent[0].as<yfFriendMsg_t>().text), std::string(255, 't'));
    sent.clear();
    // Leader commands go to followers only; without this nothing would be sent and sent[0] would
    // not exist.
    ASSERT_EQ(yfAddFriend(YF_REACHABLE | YF_FOLLOWS_USER, "Bob", ""), 0);
    ASSERT_EQ(yfSendLeaderCommand(3, nullptr, 0, nullptr, longText.c_str(), 0), 0);
    EXPECT_EQ(std::string(sent[0].as<yfLeaderCmd_t>().url), std::string(255, 't'));
}
