// The server's services over real loopback sockets, with the client's own message layer as the
// client, on each storage engine: logins and their back-off, relays stamped with the sender and held for members off
// line, chat rooms, a lease and a publish with the holder check reaching a waiting site update,
// and faulty input that ends only the connection it came on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/plnet.h"
#include "platform/net/plserve.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ympacket.h"
#include "runtime/ybyteorder.h"
#include "platform/kernel/plclock.h"
#include "server/svadmin.h"
#include "server/svinstance.h"
#include "server/svserver.h"
#include "server/svnet.h"
#include "tests/server/svtest.h"
#include "tests/support/ytestsupport.h"

namespace {

struct Served : ::testing::TestWithParam<svtEngine> {
    svtServer server;
    svtPg pg;
    std::string dir;
    void SetUp() override
    {
        dir = svtDataDir("net");
        if (GetParam() == SVT_PG) {
            std::string why;
            int made = pg.make(&why);
            if (made == 0)
                GTEST_SKIP() << why;
            ASSERT_EQ(made, 1) << why;
        }
        ASSERT_EQ(start(), 0);
    }
    int start() { return server.start(dir, pg.location); }
    void TearDown() override
    {
        server.stop();
        svtRemove(dir);
    }
};

// A friend message (33) from `from` to `to` of a kind with its text.
svRec s_Message(const std::string &from, const std::string &to, uint32_t kind, const std::string &text)
{
    svRec r(33);
    r.set(0, kind).sets(1, from).sets(2, to).set(6, 1234).sets(7, text);
    return r;
}

TEST_P(Served, LoginAnswersByPasswordAndBacksOffAfterWrongOnes)
{
    svtClient a;
    ASSERT_EQ(a.open(server.app), 0);
    EXPECT_EQ(a.login("nobody", "x"), -82);   // as a wrong password: no telling which logins exist
    svRec ok(79);
    EXPECT_EQ(a.login("ann", "annpw", &ok), 0);
    EXPECT_EQ(ok.u(0), 1001u);
    EXPECT_EQ(ok.u(1), 2001u);
    EXPECT_EQ(ok.s(12), "Ann");
    EXPECT_EQ(ok.u(2), 1u);   // a leasing member

    // Bob's password guessed wrong three times is free; the fourth closes logins for 2 s, in
    // which even the right password is refused unchecked.
    svtClient b;
    ASSERT_EQ(b.open(server.app), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(b.login("bob", "guess"), -82) << i;
    EXPECT_EQ(b.login("bob", "bobpw"), -82);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(b.login("bob", "bobpw"), 0);

    // The same member on a second connection is refused while the first holds the login.
    svtClient again;
    ASSERT_EQ(again.open(server.app), 0);
    EXPECT_EQ(again.login("ann", "annpw"), -83);
}

// A second login on a connection ends the member logged in there, right password or wrong: that
// member may log in elsewhere at once, rather than be refused as still logged in.
TEST_P(Served, ALoginOnALoggedInConnectionFreesTheMemberBefore)
{
    svtClient a, elsewhere, third;
    ASSERT_EQ(a.open(server.app), 0);
    ASSERT_EQ(elsewhere.open(server.app), 0);
    ASSERT_EQ(third.open(server.app), 0);
    ASSERT_EQ(a.login("ann", "annpw"), 0);
    ASSERT_EQ(a.login("bob", "bobpw"), 0);
    EXPECT_EQ(elsewhere.login("ann", "annpw"), 0);
    EXPECT_EQ(a.login("bob", "wrong"), -82);
    EXPECT_EQ(third.login("bob", "bobpw"), 0);
}

TEST_P(Served, RelaysCarryTheSendersOwnNameAndWaitForMembersOffLine)
{
    svtClient ann, bob;
    ASSERT_EQ(ann.open(server.app), 0);
    ASSERT_EQ(bob.open(server.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);
    // Bob's arrival was announced to Ann, his friend.
    svRec hello(30);
    ASSERT_TRUE(ann.expect(30, &hello));
    EXPECT_EQ(hello.s(1), "Bob");
    EXPECT_EQ(hello.s(2), "127.0.0.1");

    ASSERT_EQ(ann.send(33, s_Message("Mallory", "Bob", 0, "hello Bob")), 0);
    svRec got(33);
    ASSERT_TRUE(bob.expect(33, &got));
    EXPECT_EQ(got.s(1), "Ann");
    EXPECT_EQ(got.s(7), "hello Bob");

    // Cy is off line: the message waits, and survives a restart of the server.
    ASSERT_EQ(ann.send(33, s_Message("Ann", "Cy", 0, "for later")), 0);
    ASSERT_EQ(ann.send(33, s_Message("Ann", "Cy", 2, "")), 0);   // kind 2 carries its text in field 8
    svRec roundTrip(71);
    ASSERT_EQ(ann.send(72, svRec(72)), 0);   // answered in order: the relays above are stored (over
                                             // a shared database by the stop below at the latest)
    ASSERT_TRUE(ann.expect(71, &roundTrip));
    ann.close();
    bob.close();
    server.stop();
    ASSERT_EQ(start(), 0);

    svtClient cy;
    ASSERT_EQ(cy.open(server.app), 0);
    ASSERT_EQ(cy.login("cy", "cypw"), 0);
    svRec held(29);
    ASSERT_TRUE(cy.expect(29, &held));
    EXPECT_EQ(held.s(0), "Ann");
    EXPECT_EQ(held.u(1), 1234u);
    EXPECT_EQ(held.s(2), "for later");
    ASSERT_TRUE(cy.expect(29, &held));
    // Delivered once: a second login finds nothing held.
    cy.close();
    svtClient cy2;
    ASSERT_EQ(cy2.open(server.app), 0);
    ASSERT_EQ(cy2.login("cy", "cypw"), 0);
    EXPECT_FALSE(cy2.gets(29, 300));
}

svRec s_Join(const std::string &room, const std::string &user, uint32_t member, uint32_t personality)
{
    svRec j(13);
    j.sets(0, room).sets(1, user).set(2, 255).set(5, member).set(6, personality);
    return j;
}

TEST_P(Served, ChatRoomsAreNamedForPeopleAndCarryLinesToEveryMember)
{
    {
        // The area of the start tract has a readable name.
        svStore_t *st = svStoreOpen(svServerDbPath(dir).c_str(), nullptr);
        ASSERT_TRUE(st);
        ASSERT_EQ(svStorePutAreaName(st, "30000", "Welcome Plaza"), 0);
        svStoreClose(st);
    }
    svtClient ann, bob, annChat, bobChat;
    ASSERT_EQ(ann.open(server.app), 0);
    ASSERT_EQ(bob.open(server.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);

    // The App Server names the chat server.
    svRec where(12);
    ASSERT_EQ(ann.send(11, svRec(11).sets(0, "30000")), 0);
    ASSERT_TRUE(ann.expect(12, &where));
    EXPECT_EQ(where.u(0), 0u);
    EXPECT_EQ(where.s(2), "127.0.0.1:" + std::to_string(server.chat));

    ASSERT_EQ(annChat.open(server.chat), 0);
    ASSERT_EQ(bobChat.open(server.chat), 0);
    // A join under another member's ids is refused.
    svRec joined(23);
    ASSERT_EQ(bobChat.send(13, s_Join("30000", "Bob", 1001, 2001)), 0);
    ASSERT_TRUE(bobChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 6u);

    ASSERT_EQ(annChat.send(13, s_Join("30000", "Ann", 1001, 2001)), 0);
    ASSERT_TRUE(annChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 0u);
    EXPECT_EQ(joined.s(1), "Welcome Plaza");
    // By its readable name the room is the same room.
    ASSERT_EQ(bobChat.send(13, s_Join("welcome plaza", "Bob", 1002, 2011)), 0);
    ASSERT_TRUE(bobChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 0u);
    svRec entered(25);
    ASSERT_TRUE(annChat.expect(25, &entered));   // Ann's own entry
    ASSERT_TRUE(annChat.expect(25, &entered));
    EXPECT_EQ(entered.s(1), "Bob");

    // Each learns its own rank: the first in the room is its owner.
    svRec own(24);
    ASSERT_TRUE(annChat.expect(24, &own));
    EXPECT_EQ(own.s(0), "Ann");
    EXPECT_EQ(own.u(1), 20u);
    ASSERT_TRUE(bobChat.expect(24, &own));
    EXPECT_EQ(own.s(0), "Bob");
    EXPECT_EQ(own.u(1), 5u);

    // Bob's topic (an ordinary member's) is refused; his line after it shows that it was handled.
    svRec topic(22);
    for (svtClient *c : {&annChat, &bobChat})
        ASSERT_TRUE(c->expect(22, &topic));   // the room's topic at the join
    ASSERT_EQ(bobChat.send(14, svRec(14).set(0, 3).sets(4, "Bob's topic")), 0);
    svRec line(27);
    line.sets(1, "").sets(2, "hi all");
    ASSERT_EQ(bobChat.send(27, line), 0);
    for (svtClient *c : {&annChat, &bobChat}) {
        svRec heard(27);
        ASSERT_TRUE(c->expect(27, &heard));
        EXPECT_EQ(heard.s(1), "Bob");
        EXPECT_EQ(heard.s(2), "hi all");
    }
    // The owner's topic reaches both.
    ASSERT_EQ(annChat.send(14, svRec(14).set(0, 3).sets(4, "Ann's topic")), 0);
    for (svtClient *c : {&annChat, &bobChat}) {
        ASSERT_TRUE(c->expect(22, &topic));
        EXPECT_EQ(topic.u(0), 12u);
        EXPECT_EQ(topic.s(7), "Ann's topic");
    }
    // The owner makes Bob an operator (mode o, code 5): both hear his new rank, and his topic now
    // goes through.
    ASSERT_EQ(annChat.send(14, svRec(14).set(0, 4).set(1, 5).set(2, 1).sets(4, "Bob")), 0);
    for (svtClient *c : {&annChat, &bobChat}) {
        ASSERT_TRUE(c->expect(24, &own));
        EXPECT_EQ(own.s(0), "Bob");
        EXPECT_EQ(own.u(1), 10u);
    }
    ASSERT_EQ(bobChat.send(14, svRec(14).set(0, 3).sets(4, "Bob's topic")), 0);
    for (svtClient *c : {&annChat, &bobChat}) {
        ASSERT_TRUE(c->expect(22, &topic));
        EXPECT_EQ(topic.s(7), "Bob's topic");
    }
    // The room list shows the room under its name with two members.
    svRec row(22);
    ASSERT_EQ(ann.send(10, svRec(10)), 0);
    ASSERT_TRUE(ann.expect(22, &row));
    EXPECT_EQ(row.s(5), "Welcome Plaza");
    EXPECT_EQ(row.u(2), 2u);
    // Bob goes: Ann hears him leave.
    bobChat.close();
    svRec left(26);
    ASSERT_TRUE(annChat.expect(26, &left));
    EXPECT_EQ(left.s(0), "Bob");

    // Back in the room, Bob is kicked by the owner: he hears that he left, and his chat connection
    // ends, which is what takes his client out of the room; Ann hears him leave.
    ASSERT_EQ(bobChat.open(server.chat), 0);
    ASSERT_EQ(bobChat.send(13, s_Join("30000", "Bob", 1002, 2011)), 0);
    ASSERT_TRUE(bobChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 0u);
    ASSERT_EQ(annChat.send(14, svRec(14).set(0, 5).sets(4, "Bob")), 0);
    ASSERT_TRUE(bobChat.expect(26, &left));
    EXPECT_EQ(left.s(0), "Bob");
    EXPECT_TRUE(bobChat.lost()) << "the kicked member's chat connection stayed open";
    ASSERT_TRUE(annChat.expect(26, &left));
    EXPECT_EQ(left.s(0), "Bob");
}

// An operator's kick or ban that names the operator (in any case) leaves them in the room, and
// free to come back to it (the room stays while another member holds it).
TEST_P(Served, AnOperatorWhoNamesThemselfInAKickOrABanStaysAndMayComeBack)
{
    svtClient ann, bob, annChat, bobChat;
    ASSERT_EQ(ann.open(server.app), 0);
    ASSERT_EQ(bob.open(server.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);
    ASSERT_EQ(annChat.open(server.chat), 0);
    ASSERT_EQ(bobChat.open(server.chat), 0);
    svRec joined(23);
    ASSERT_EQ(annChat.send(13, s_Join("30000", "Ann", 1001, 2001)), 0);   // the owner
    ASSERT_TRUE(annChat.expect(23, &joined));
    ASSERT_EQ(joined.u(0), 0u);
    ASSERT_EQ(bobChat.send(13, s_Join("30000", "Bob", 1002, 2011)), 0);
    ASSERT_TRUE(bobChat.expect(23, &joined));
    ASSERT_EQ(joined.u(0), 0u);

    ASSERT_EQ(annChat.send(14, svRec(14).set(0, 5).sets(4, "ann")), 0);                      // kick
    ASSERT_EQ(annChat.send(14, svRec(14).set(0, 4).set(1, 1).set(2, 1).sets(4, "ANN")), 0);   // +b
    // Her line after both is heard by both: she is still in the room.
    ASSERT_EQ(annChat.send(27, svRec(27).sets(1, "").sets(2, "still here")), 0);
    for (svtClient *c : {&annChat, &bobChat}) {
        svRec heard(27);
        ASSERT_TRUE(c->expect(27, &heard));
        EXPECT_EQ(heard.s(1), "Ann");
        EXPECT_EQ(heard.s(2), "still here");
    }

    // She leaves and comes back while Bob keeps the room: she is not banned.
    annChat.close();
    svRec left(26);
    ASSERT_TRUE(bobChat.expect(26, &left));
    EXPECT_EQ(left.s(0), "Ann");
    ASSERT_EQ(annChat.open(server.chat), 0);
    ASSERT_EQ(annChat.send(13, s_Join("30000", "Ann", 1001, 2001)), 0);
    ASSERT_TRUE(annChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 0u);
}

// A switch of personality changes the session's name, not the personality id its client holds (the
// login's): the friend list asked under the new name with that id, and a chat join, are taken.
TEST_P(Served, AfterASwitchOfPersonalityTheLoginsIdStillServes)
{
    svtClient ann, annChat;
    ASSERT_EQ(ann.open(server.app), 0);
    svRec in(79);
    ASSERT_EQ(ann.login("ann", "annpw", &in), 0);
    const uint32_t member = in.u(0), personality = in.u(1);
    ASSERT_EQ(ann.send(74, svRec(74).set(0, member).set(1, personality).set(2, 2)), 0);   // Captain
    svRec switched(73);
    ASSERT_TRUE(ann.expect(73, &switched));
    ASSERT_EQ(switched.u(0), 32u);

    // Captain has no friends: no list answer at all, above all not "no user of that name". The
    // chat server answer that follows shows the list request was handled before it.
    ASSERT_EQ(ann.send(16, svRec(16).set(0, member).set(1, personality).sets(2, "Captain")), 0);
    ASSERT_EQ(ann.send(11, svRec(11).sets(0, "30000")), 0);
    ASSERT_TRUE(ann.expect(12, nullptr));
    svRec listed(28);
    EXPECT_FALSE(ann.expect(28, &listed, 0)) << "answered with flags " << listed.u(0) << " for " << listed.s(2);

    ASSERT_EQ(annChat.open(server.chat), 0);
    svRec joined(23);
    ASSERT_EQ(annChat.send(13, s_Join("30000", "Captain", member, personality)), 0);
    ASSERT_TRUE(annChat.expect(23, &joined));
    EXPECT_EQ(joined.u(0), 0u);
}

// A stream record as published blobs hold them: u16 type, u8 name length with its zero, the name,
// u32 length, the data.
std::vector<uint8_t> s_Record(uint16_t type, const std::string &name, const std::string &data)
{
    std::vector<uint8_t> b(2);
    ybPutU16(b.data(), type);
    b.push_back((uint8_t)(name.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    ybAppendU32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

svRec s_Packet(uint32_t location, uint32_t kind, uint32_t blobNo, const std::string &ext, const std::vector<uint8_t> &blob)
{
    svRec p(134);
    p.set(0, 7).set(3, location).set(4, kind).sets(7, ext).set(8, blobNo).set(9, (uint32_t)blob.size());
    p.set(10, 1).set(11, 1).setr(12, blob.data(), blob.size());
    return p;
}

#define S_TRACT 0xc0025000u
#define S_UNIT (S_TRACT | (11u << 6))

TEST_P(Served, LeaseAndPublishOnlyByTheHolderReachRunningSiteUpdates)
{
    svtClient ann, bob, updt;
    ASSERT_EQ(ann.open(server.app), 0);
    ASSERT_EQ(bob.open(server.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);

    // A running client's site update has walked to its end and waits.
    ASSERT_EQ(updt.open(server.updt), 0);
    ASSERT_EQ(updt.send(149, svRec(149).set(2, 1)), 0);
    ASSERT_TRUE(updt.gets(153, 5000));
    ASSERT_EQ(updt.send(156, svRec(156)), 0);
    EXPECT_FALSE(updt.lost(200));

    svRec lease(113);
    lease.set(3, S_UNIT).set(4, 1).set(5, 128).sets(6, "Pier").set(12, 3);
    svRec result(114);
    ASSERT_EQ(bob.send(113, lease), 0);   // not a leasing member
    ASSERT_TRUE(bob.expect(114, &result));
    EXPECT_EQ(result.i(5), -4);
    ASSERT_EQ(ann.send(113, lease), 0);
    ASSERT_TRUE(ann.expect(114, &result));
    EXPECT_EQ(result.i(5), 0);
    ASSERT_EQ(ann.send(113, lease), 0);   // leased already
    ASSERT_TRUE(ann.expect(114, &result));
    EXPECT_EQ(result.i(5), -1);
    svRec note(119);
    ASSERT_TRUE(bob.expect(119, &note));   // every client's overlay hears of the lease
    EXPECT_EQ(note.u(1), S_UNIT);

    std::vector<uint8_t> site = s_Record(10, "000000001.yai", "actor bytes");
    // Bob holds no lease there: every step is refused.
    svRec answer(135);
    ASSERT_EQ(bob.send(134, s_Packet(S_UNIT, 0, 0, "", site)), 0);
    ASSERT_TRUE(bob.expect(135, &answer));
    EXPECT_EQ(answer.u(2), 0u);
    ASSERT_EQ(bob.send(136, svRec(136).set(0, 9).set(3, S_UNIT)), 0);
    svRec done(137);
    ASSERT_TRUE(bob.expect(137, &done));
    EXPECT_EQ(done.u(2), 0u);

    // Ann publishes: a blob number, the site's address, a logo, the site file, the update.
    svRec blobNo(141);
    ASSERT_EQ(ann.send(140, svRec(140).set(0, 5)), 0);
    ASSERT_TRUE(ann.expect(141, &blobNo));
    ASSERT_GT(blobNo.u(1), 0u);
    uint32_t logo = blobNo.u(1);
    svRec url(128);
    url.set(0, 6).set(1, S_UNIT).set(3, 128).set(4, 1).sets(5, "http://pier.example.org/");
    svRec urlDone(129);
    ASSERT_EQ(ann.send(128, url), 0);
    ASSERT_TRUE(ann.expect(129, &urlDone));
    EXPECT_EQ(urlDone.u(2), 1u);
    ASSERT_EQ(ann.send(134, s_Packet(S_UNIT, 1, logo, "gif", s_Record(5, std::to_string(logo) + ".gif", "GIF89a"))), 0);
    ASSERT_TRUE(ann.expect(135, &answer));
    EXPECT_EQ(answer.u(2), 1u);
    ASSERT_EQ(ann.send(134, s_Packet(S_UNIT, 0, 0, "", site)), 0);
    ASSERT_TRUE(ann.expect(135, &answer));
    EXPECT_EQ(answer.u(2), 1u);
    svRec update(136);
    update.set(0, 8).set(3, S_UNIT).setf(4, 1058300.f).setf(5, 1057800.f);
    ASSERT_EQ(ann.send(136, update), 0);
    ASSERT_TRUE(ann.expect(137, &done));
    EXPECT_EQ(done.u(2), 1u);

    // The waiting site update is sent away to walk again; the walk's lots request for the area
    // brings the two files, dated.
    EXPECT_TRUE(updt.lost(5000));
    svtClient again;
    ASSERT_EQ(again.open(server.updt), 0);
    ASSERT_EQ(again.send(149, svRec(149).set(0, S_TRACT & 0xff000000u).set(1, 1).set(2, 4)), 0);
    svRec packet(150), end(153);
    ASSERT_TRUE(again.expect(150, &packet));
    std::vector<uint8_t> stream = packet.r(3);
    EXPECT_EQ(packet.u(1), 1u);
    ASSERT_TRUE(again.expect(153, &end));
    EXPECT_GT(end.u(0), 0u);
    std::vector<uint8_t> want = s_Record(5, std::to_string(logo) + ".gif", "GIF89a");
    want.insert(want.end(), site.begin(), site.end());
    EXPECT_EQ(stream, want);
    // From that date on nothing is new.
    ASSERT_EQ(again.send(149, svRec(149).set(0, S_TRACT & 0xff000000u).set(1, 1).set(2, 4).set(3, end.u(0))), 0);
    ASSERT_TRUE(again.expect(153, &end));
    EXPECT_EQ(end.u(0), 0u);

    // The site's address is located, its property listed as published, the logo listed.
    svRec where(170);
    ASSERT_EQ(bob.send(169, svRec(169).sets(0, "pier.example.org").set(1, 3).set(2, 44)), 0);
    ASSERT_TRUE(bob.expect(170, &where));
    EXPECT_EQ(where.u(4), 0u);
    EXPECT_EQ(where.u(5), 44u);
    EXPECT_DOUBLE_EQ(where.d(0), 1058300.0);
    svRec prop(127);
    ASSERT_EQ(ann.send(126, svRec(126)), 0);
    bool published = false;
    for (int i = 0; i < 3 && ann.expect(127, &prop); i++)
        published = published || (prop.u(1) == S_UNIT && (prop.u(10) & 0x10));
    EXPECT_TRUE(published);
    svRec logos(139);
    ASSERT_EQ(ann.send(138, svRec(138).set(0, 4)), 0);
    ASSERT_TRUE(ann.expect(139, &logos));
    EXPECT_EQ(logos.u(2), logo);
    EXPECT_EQ(logos.s(3), "gif");
}

TEST_P(Served, ARegistrationMailsAPasswordThatLogsIn)
{
    svtClient guest;
    ASSERT_EQ(guest.open(server.app), 0);
    svRec in(79);
    ASSERT_EQ(guest.login("", "", &in), 0);   // a guest first, as the client starts
    EXPECT_GE(in.u(0), 0x80000000u);
    svRec reg(76);
    reg.sets(0, "dana").set(5, 4).sets(8, "Dana");
    std::string account(448, '\0');
    memcpy(&account[336], "dana@example.org", 16);
    reg.setBytes((uint32_t)reg.size() - 448, (const uint8_t *)account.data(), account.size());
    svRec answer(75);
    // A name someone has is refused with a suggestion; a bad address is refused.
    svRec taken = reg;
    taken.sets(0, "dana2").sets(8, "ANN");
    ASSERT_EQ(guest.send(76, taken), 0);
    ASSERT_TRUE(guest.expect(75, &answer));
    EXPECT_EQ(answer.i(1), -36);
    EXPECT_EQ(answer.s(2), "ANN2");
    ASSERT_EQ(guest.send(76, reg), 0);
    ASSERT_TRUE(guest.expect(75, &answer, 10000));
    EXPECT_EQ(answer.i(1), 0);
    EXPECT_GT(answer.u(0), 1003u);

    std::string mail = dir + "/mail/dana.txt";
    ASSERT_TRUE(std::filesystem::exists(mail));
    EXPECT_EQ(std::filesystem::status(mail).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream f(mail);
    std::string line, password;
    while (std::getline(f, line))
        if (line.rfind("password ", 0) == 0)
            password = line.substr(9);
    ASSERT_EQ(password.size(), 12u);
    svtClient dana;
    ASSERT_EQ(dana.open(server.app), 0);
    ASSERT_EQ(dana.login("dana", password, &in), 0);
    EXPECT_EQ(in.s(12), "Dana");
    EXPECT_EQ(in.u(9), 4u);   // the avatar chosen
}

// Everything a file of the data folder holds, for a search of what must not be there.
// Every byte the database holds: the SQLite file and its log, or every value of every table of the
// test's PostgreSQL schema (the table names are the catalogue's).
std::string s_DataBytes(const std::string &dir, const std::string &shared)
{
    std::string all;
    if (!shared.empty()) {
        svDb_t *db = svDbOpen(shared.c_str(), nullptr);
        if (!db)
            return all;
        svDbRows_t tables, rows;
        svDbRun(db, "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()", {}, &tables);
        for (auto &t : tables) {
            svDbRun(db, ("SELECT * FROM " + t[0].t).c_str(), {}, &rows);
            for (auto &r : rows)
                for (auto &v : r)
                    all += v.t + std::to_string(v.i) + " ";
        }
        svDbClose(db);
        return all;
    }
    for (const char *name : {"/yaroserver.db", "/yaroserver.db-wal"}) {
        FILE *f = fopen((dir + name).c_str(), "rb");
        if (!f)
            continue;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            all.append(buf, n);
        fclose(f);
    }
    return all;
}

TEST_P(Served, AnUpgradeKeepsOnlyTheCardsLastDigitsAndExpiry)
{
    svtClient bob;
    ASSERT_EQ(bob.open(server.app), 0);
    ASSERT_EQ(bob.login("bob", "bobpw"), 0);
    svRec up(56);
    up.sets(2, "bobsec").sets(3, "VISA").sets(4, "4111 1111 1111 1234").sets(5, "203012");
    std::string account(448, '\0');
    memcpy(&account[0], "Bob's Boats", 11);
    memcpy(&account[336], "bob@example.org", 15);
    up.setBytes(up.offset(6), (const uint8_t *)account.data(), account.size());
    svRec result(55);
    // A card number that is no card number, and a wrong security password, are refused.
    svRec bad = up;
    bad.sets(4, "12ab");
    ASSERT_EQ(bob.send(56, bad), 0);
    ASSERT_TRUE(bob.expect(55, &result));
    EXPECT_EQ(result.i(0), -62);
    bad = up;
    bad.sets(2, "guess");
    ASSERT_EQ(bob.send(56, bad), 0);
    ASSERT_TRUE(bob.expect(55, &result));
    EXPECT_EQ(result.i(0), -87);
    ASSERT_EQ(bob.send(56, up), 0);
    ASSERT_TRUE(bob.expect(55, &result, 10000));
    EXPECT_EQ(result.i(0), 0);

    svRec shown(59);
    ASSERT_EQ(bob.send(60, svRec(60)), 0);
    ASSERT_TRUE(bob.expect(59, &shown));
    const char *a = (const char *)shown.data() + 4;
    EXPECT_STREQ(a, "Bob's Boats");
    EXPECT_STREQ(a + 420, "***1234");
    EXPECT_STREQ(a + 428, "12/2030");
    std::string stored = s_DataBytes(dir, pg.location);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("4111 1111 1111 1234"), std::string::npos);
    EXPECT_EQ(stored.find("4111111111111234"), std::string::npos);
    EXPECT_EQ(stored.find("bobsec"), std::string::npos);
    EXPECT_EQ(stored.find("bobpw"), std::string::npos);
    // Bob is a leasing member now: his next login says so.
    bob.close();
    svtClient again;
    ASSERT_EQ(again.open(server.app), 0);
    svRec in(79);
    ASSERT_EQ(again.login("bob", "bobpw", &in), 0);
    EXPECT_EQ(in.u(2), 1u);
}

// Raw bytes to the App Server's port on a socket of the test's own.
struct Raw {
    plSocket_t s = PL_SOCKET_NONE;
    explicit Raw(uint16_t port) { s = plNetConnect(plNetAddr(127, 0, 0, 1), port, 5, 0); }
    ~Raw() { plNetClose(s); }
    void send(const std::vector<uint8_t> &b) { plNetSendAll(s, b.data(), b.size(), nullptr); }
    // Whether the server closes the socket within ms (reading and dropping what it sends).
    bool closedWithin(int ms)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            plPollEntry_t e = {s, PL_POLL_READ, 0};
            if (plNetPoll(&e, 1, 50) > 0) {
                uint8_t buf[4096];
                if (plNetRecv(s, buf, sizeof buf) <= 0)
                    return true;
            }
        }
        return false;
    }
};

std::vector<uint8_t> s_Frame(int cipher, int msgId, const svRec &r)
{
    uint8_t *f = nullptr;
    int len = 0;
    if (ympkPackMessage(0, cipher, msgId, r.data(), &f, &len, 0) != 0)
        return {};
    std::vector<uint8_t> out(f, f + len);
    free(f);
    return out;
}

TEST_P(Served, FaultyInputEndsOnlyItsOwnConnection)
{
    svtClient ann;
    ASSERT_EQ(ann.open(server.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);

    std::vector<uint8_t> garbage(64, 0xa5);
    std::vector<uint8_t> keyFrame = s_Frame(YM_CIPHER_3DES, 97, svRec(97));
    std::vector<uint8_t> early = s_Frame(YM_CIPHER_3DES, 80, svRec(80).sets(1, "ann").sets(2, "annpw"));
    // A header that promises more than a frame may hold.
    std::vector<uint8_t> huge = keyFrame;
    {
        uint8_t head[8];
        memcpy(head, huge.data(), 8);
        ymCipherDecryptFrame(YM_CIPHER_3DES, head, head, 8);
        head[2] = 0xff, head[3] = 0xf0;
        ymCipherEncryptFrame(YM_CIPHER_3DES, head, head, 8);
        memcpy(huge.data(), head, 8);
    }
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bytes out of sync", garbage},
        {"a request before the key exchange", early},
        {"a frame longer than any", huge},
    };
    for (auto &c : cases) {
        Raw raw(server.app);
        ASSERT_NE(raw.s, PL_SOCKET_NONE);
        raw.send(c.bytes);
        EXPECT_TRUE(raw.closedWithin(3000)) << c.what;
    }
    // A connection that never keys is dropped after its time.
    {
        Raw idle(server.app);
        EXPECT_TRUE(idle.closedWithin(ytBoundMs(SV_KEY_WAIT_MS + 3000))) << "no key exchange";
    }
    // A flood of requests beyond the rate: keyed properly, then thousands of frames at once.
    {
        svtClient flood;
        ASSERT_EQ(flood.open(server.app), 0);
        for (int i = 0; i < 5000; i++)
            flood.send(40, svRec(40));
        EXPECT_TRUE(flood.lost(5000)) << "a flood";
    }
    // Ann was never touched.
    svRec answer(41);
    ASSERT_EQ(ann.send(40, svRec(40)), 0);
    EXPECT_TRUE(ann.expect(41, &answer));
}

// Over a shared database the server registers itself with the ports it serves on and leaves when
// it stops; on its own file there is nothing to share.
TEST_P(Served, AnInstanceOverASharedDatabaseRegistersItselfAndLeavesOnStop)
{
    auto registered = [&] {
        svStore_t *st = svStoreOpen(svServerDbPath(dir).c_str(), nullptr);
        std::vector<svInstance_t> live;
        EXPECT_TRUE(st);
        if (st) {
            EXPECT_EQ(svStoreLiveInstances(st, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &live), 0);
        }
        svStoreClose(st);
        return live;
    };
    std::vector<svInstance_t> live = registered();
    if (GetParam() == SVT_SQLITE) {
        EXPECT_TRUE(live.empty());
        return;
    }
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].address, "127.0.0.1");
    EXPECT_EQ(live[0].appPort, server.app);
    EXPECT_EQ(live[0].chatPort, server.chat);
    EXPECT_EQ(live[0].updtPort, server.updt);
    server.stop();
    EXPECT_TRUE(registered().empty());
}

// A port another socket listens on stops the start and says so, naming the service and the port.
TEST(ServedPorts, APortAnotherProcessListensOnFailsTheStartWithTheReason)
{
    svtInit();
    std::string dir = svtDataDir("taken"), why;
    ASSERT_EQ(svAdminInit(dir, "", &why), 0) << why;
    plSocket_t holder;
    ASSERT_EQ(plServeListen(plNetAddr(127, 0, 0, 1), 0, 4, &holder), PL_NET_OK);
    uint16_t taken = 0;
    plNetLocalName(holder, nullptr, &taken);
    svServerOptions_t o;
    o.bindAddr = plNetAddr(127, 0, 0, 1);
    o.appPort = o.updtPort = 0;
    o.chatPort = taken;
    o.dataDir = dir;
    svServerSetDatabase("");
    EXPECT_NE(svServerStart(o, &why), 0);
    EXPECT_NE(why.find(": cannot listen on 127.0.0.1:" + std::to_string(taken) + " (the port is in use"),
              std::string::npos)
        << why;
    plNetClose(holder);
    svtRemove(dir);
}

INSTANTIATE_TEST_SUITE_P(Engines, Served, ::testing::Values(SVT_SQLITE, SVT_PG),
                         [](const ::testing::TestParamInfo<svtEngine> &i) {
                             return std::string(svtEngineName(i.param));
                         });

}   // namespace
