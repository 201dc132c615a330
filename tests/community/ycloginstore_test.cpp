// Stored logins over a scratch preference store: slot values, the read limits, the anonymous
// account, slot groups and the shift of 12..15, the search without case, and the saved passwords
// (enciphered under this user's random key, or in the desktop keyring where one answers).
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "client/ycconfig.h"
#include "community/ycloginstore.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "tests/support/ytestsupport.h"

class LoginStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(dir.file("user").c_str());
        plKeyringSetEnabled(0);
        ASSERT_EQ(ycLoginStoreInit(), 0);
    }
    void TearDown() override
    {
        plKeyringSetEnabled(1);
        plStoreSetUserDir(nullptr);
    }
    std::string pref(const char *name)
    {
        char buf[256];
        return ycPrefsGetValue(name, buf, sizeof buf) ? std::string(buf) : std::string("<missing>");
    }
    std::string storeFile() { return dir.read("user/Software/Yaro/YaroSpace/Preferences"); }
    std::string readPassword(int slot)
    {
        char pw[YC_LOGIN_PASSWORD_SIZE];
        return ycLoginReadPassword(slot, pw) ? std::string(pw) : std::string("<none>");
    }
    ScratchDir dir;
};

TEST_F(LoginStoreTest, PasswordsReadBackUpToThirtyTwoCharactersAndNeverStandInTheClear)
{
    const std::string p31(31, 'q'), p32 = "Zz9!" + std::string(28, 'x'), p33(33, 'w');
    struct {
        std::string written, read;
    } cases[] = {
        {"annpw", "annpw"}, {p31, p31}, {p32, p32}, {"", "<none>"}, {p33, "<none>"},
    };
    int slot = 1;
    for (auto &c : cases) {
        ycLoginWriteName(slot, "ann");
        ycLoginWritePassword(slot, c.written.c_str());
        EXPECT_EQ(readPassword(slot), c.read) << c.written.size() << " characters";
        slot++;
    }
    std::string file = storeFile();
    for (const char *clear : {"annpw", "qqqqqqqq", "Zz9!", "wwwwwwww"})
        EXPECT_EQ(file.find(clear), std::string::npos) << clear;
    // The empty password is stored as its enciphered form: one character with the top bit set.
    std::string none = pref("MemPassword4");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE((unsigned char)none[0] & 0x80);
    // The store and the key file are the user's alone.
    for (const char *f : {"user/Software/Yaro/YaroSpace/Preferences", "user/Software/Yaro/YaroSpace/Keys"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.file(f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
}

TEST_F(LoginStoreTest, KeyIsThisUsersOwnAndAForeignValueReadsAsNoPassword)
{
    ycLoginWriteName(1, "ann");
    ycLoginWritePassword(1, "annpw");
    // Another start reads the same key back.
    ASSERT_EQ(ycLoginStoreInit(), 0);
    EXPECT_EQ(readPassword(1), "annpw");
    std::string stored = pref("MemPassword1");

    // Another user (another store) has a key of its own: the value does not decipher there.
    ScratchDir other;
    plStoreSetUserDir(other.file("user").c_str());
    ASSERT_EQ(ycLoginStoreInit(), 0);
    ycPrefsSetValue("Login1", "ann");
    ycPrefsSetValue("MemPassword1", stored.c_str());
    // Under a key of its own the value never gives the password back. It almost always reads as no
    // password; a random key can, rarely (about 1 in 370 for five letters), decipher it into other
    // printable letters, which is no password of anybody's.
    EXPECT_NE(readPassword(1), "annpw");
    // Damaged values: clear text, a keyring marker without an item, too long.
    for (const char *bad : {"annpw", "keyring", "\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce\xcf\xd0"
                                                "\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf\xe0\xe1\xe2"}) {
        ycPrefsSetValue("MemPassword1", bad);
        EXPECT_EQ(readPassword(1), "<none>") << bad;
    }
}

TEST_F(LoginStoreTest, SlotValuesLastAndAnonymousAccount)
{
    char name[YC_LOGIN_NAME_SIZE];
    int profile = -1;
    EXPECT_EQ(ycLoginGetLastSlot(), 0);
    EXPECT_EQ(ycLoginGetAnonAccount(), 0u);
    ycLoginSetLastSlot(12);
    EXPECT_EQ(ycLoginGetLastSlot(), 12);
    EXPECT_EQ(pref("Last"), "12");

    // Names: 31 characters read back, 32 read as missing; slots outside 1..15 neither write nor read.
    ycLoginWriteName(2, std::string(31, 'n').c_str());
    EXPECT_TRUE(ycLoginReadName(2, name));
    ycLoginWriteName(2, std::string(32, 'n').c_str());
    EXPECT_FALSE(ycLoginReadName(2, name));
    EXPECT_STREQ(name, "");
    ycLoginWriteName(16, "x");
    ycLoginWriteName(0, "x");
    EXPECT_EQ(pref("Login16"), "<missing>");
    EXPECT_EQ(pref("Login0"), "<missing>");
    EXPECT_FALSE(ycLoginReadProfile(3, &profile));
    ycLoginWriteProfile(3, 4);
    EXPECT_TRUE(ycLoginReadProfile(3, &profile));
    EXPECT_EQ(profile, 4);

    struct {
        const char *stored;
        uint32_t read;
        const char *after;
    } anon[] = {
        {"12345", 0, "0"},
        {"2147483648", 2147483648u, "2147483648"},
        {"4294967295", 4294967295u, "4294967295"},
        {"4294967296", 0, "0"},
        {"junk", 0, "0"},
    };
    for (auto &a : anon) {
        ycPrefsSetValue("AnonAcctno", a.stored);
        EXPECT_EQ(ycLoginGetAnonAccount(), a.read) << a.stored;
        EXPECT_EQ(pref("AnonAcctno"), a.after) << a.stored;
    }
    ycLoginSetAnonAccount(77);
    EXPECT_EQ(pref("AnonAcctno"), "0");
    ycLoginSetAnonAccount(0x80000005u);
    EXPECT_EQ(ycLoginGetAnonAccount(), 0x80000005u);
}

TEST_F(LoginStoreTest, GroupsFillInOrderAndTheSixthOtherLoginShiftsTwelveToFifteen)
{
    ycLoginStoreNew("reg1", nullptr, 0);
    ycLoginStoreNew("reg2", "r2pw", 0);
    EXPECT_EQ(ycLoginCountSlots(0), 2);
    for (int i = 1; i <= 5; i++) {
        std::string n = "other" + std::to_string(i);
        ycLoginStoreNew(n.c_str(), ("pw" + std::to_string(i)).c_str(), 1);
        ycLoginWriteProfile(10 + i, 100 + i);
    }
    EXPECT_EQ(ycLoginCountSlots(1), 5);
    EXPECT_EQ(readPassword(1), "<none>");
    EXPECT_EQ(readPassword(2), "r2pw");

    ycLoginStoreNew("other6", nullptr, 1);
    char name[YC_LOGIN_NAME_SIZE];
    for (int slot = 11; slot <= 14; slot++) {
        int profile = 0;
        ASSERT_TRUE(ycLoginReadName(slot, name));
        EXPECT_EQ(std::string(name), "other" + std::to_string(slot - 9));
        EXPECT_EQ(readPassword(slot), "pw" + std::to_string(slot - 9));
        ASSERT_TRUE(ycLoginReadProfile(slot, &profile));
        EXPECT_EQ(profile, 100 + slot - 9);
    }
    ASSERT_TRUE(ycLoginReadName(15, name));
    EXPECT_STREQ(name, "other6");
    EXPECT_EQ(ycLoginFindSlot("other1"), 0);

    // The search ignores case and prefers the first group.
    ycLoginWriteName(3, "Other3");
    EXPECT_EQ(ycLoginFindSlot("OTHER3"), 3);
    EXPECT_EQ(ycLoginFindSlot("other4"), 13);
    EXPECT_EQ(ycLoginFindSlot("nobody"), 0);
    EXPECT_EQ(ycLoginFindSlot(""), 0);
}

// Runs where a Secret Service answers on the session bus (ctest runs it under its own bus with a
// keyring daemon); elsewhere it is skipped.
TEST_F(LoginStoreTest, KeyringHoldsThePasswordAndTheStoreOnlyAMarker)
{
    plKeyringSetEnabled(1);
    if (!plKeyringAvailable())
        GTEST_SKIP() << "no Secret Service on the session bus";
    ycLoginWriteName(4, "bob");
    ycLoginWritePassword(4, "bobpw-secret");
    EXPECT_EQ(pref("MemPassword4"), "keyring");
    EXPECT_EQ(readPassword(4), "bobpw-secret");
    EXPECT_EQ(storeFile().find("bobpw"), std::string::npos);
    // Not saving any more removes the item; an item that is gone reads as no password.
    ycLoginWritePassword(4, "");
    EXPECT_EQ(readPassword(4), "<none>");
    char buf[64];
    EXPECT_EQ(plKeyringLookup("login", 4, buf, sizeof buf), -1);
    ycLoginWritePassword(4, "again");
    ASSERT_EQ(plKeyringClear("login", 4), 0);
    EXPECT_EQ(readPassword(4), "<none>");
    // The shift moves keyring items with their slots.
    for (int i = 1; i <= 5; i++)
        ycLoginStoreNew(("k" + std::to_string(i)).c_str(), ("kpw" + std::to_string(i)).c_str(), 1);
    ycLoginStoreNew("k6", nullptr, 1);
    ycLoginWritePassword(15, "");
    EXPECT_EQ(readPassword(11), "kpw2");
    EXPECT_EQ(readPassword(14), "kpw5");
    EXPECT_EQ(readPassword(15), "<none>");
}
