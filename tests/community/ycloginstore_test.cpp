// Stored logins over a scratch preference store: slot values, the read limits, the anonymous
// account, slot groups and the shift of 12..15, the search without case, and the saved passwords
// (sealed under this user's random key, the older form moved to it, or in the desktop keyring).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/shell/ycconfig.h"
#include "community/account/ycloginstore.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ymcipher.h"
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
    // The older form of saved passwords: a key block of cipher code 1 in the user's key store, and
    // the password with its terminator through code 1.
    void installOldKey()
    {
        uint8_t block[YM_KEYBLOCK_LEN];
        ASSERT_EQ(ymCipherRandomKeyBlock(block), 0);
        std::string hex;
        for (uint8_t b : block) {
            char two[3];
            snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        ASSERT_EQ(plStoreSet(PL_STORE_USER, "Software\\Yaro\\YaroSpace\\Keys", "LoginKeyBlock", hex.c_str()), 0);
        ASSERT_EQ(ycLoginStoreInit(), 0);
    }
    static std::string oldForm(const std::string &pw)
    {
        std::string out(pw.size() + 2, '\0');
        EXPECT_EQ(ymCipherEncrypt(YM_CIPHER_STRING, out.data(), pw.c_str(), (int)pw.size() + 1), 0);
        out.resize(pw.size() + 1);
        return out;
    }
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
    // Every value is sealed hex text: the form byte 02, the nonce, the text, the tag. The empty
    // password is sealed too (nonce and tag alone), and no two seals of one text are alike.
    for (int i = 1; i <= 5; i++) {
        std::string v = pref(("MemPassword" + std::to_string(i)).c_str());
        EXPECT_EQ(v.substr(0, 2), "02") << i;
        EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos) << i;
        EXPECT_EQ(v.size(), 2 * (1 + 12 + 16 + cases[i - 1].written.size())) << i;
    }
    ycLoginWritePassword(6, "annpw");
    EXPECT_NE(pref("MemPassword6"), pref("MemPassword1"));
    EXPECT_EQ(readPassword(6), "annpw");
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
    const std::string stored = pref("MemPassword1");

    // Other users, each with a key of its own: the value never reads as any password there, and it
    // stays as it was (nothing of it is lost). Each user costs a few synced writes, so the count
    // stays modest here; the codecs test opens a sealed text under many thousands of random keys.
    for (int user = 0; user < 250; user++) {
        ScratchDir other;
        plStoreSetUserDir(other.file("user").c_str());
        ASSERT_EQ(ycLoginStoreInit(), 0);
        ASSERT_EQ(ycPrefsSetValue("MemPassword1", stored.c_str()), 0);
        ASSERT_EQ(readPassword(1), "<none>") << "user " << user;
        ASSERT_EQ(pref("MemPassword1"), stored);
    }
    // Damaged values: clear text, a keyring marker without an item, a cut or changed sealed value,
    // another form byte, an old-form value that is too long (and there is no old key here).
    std::string changed = stored, otherForm = stored;
    changed[30] = changed[30] == '0' ? '1' : '0';
    otherForm[1] = '3';
    for (std::string bad : {std::string("annpw"), std::string("keyring"), stored.substr(0, stored.size() - 2), changed,
                            otherForm, std::string(34, '\xc1')}) {
        ycPrefsSetValue("MemPassword1", bad.c_str());
        EXPECT_EQ(readPassword(1), "<none>") << bad;
        EXPECT_EQ(pref("MemPassword1"), bad);
    }
}

// The older form: the password and its terminator through cipher code 1 under the user's key
// block. It reads once and is written again sealed; the empty one too. A value that does not
// decipher into a text is left as it stands.
TEST_F(LoginStoreTest, OldFormIsReadOnceAndWrittenAgainSealed)
{
    installOldKey();
    const std::string p32 = "Zz9!" + std::string(28, 'x');
    struct {
        std::string written, read;
    } cases[] = {{"annpw", "annpw"}, {p32, p32}, {"", "<none>"}};
    int slot = 1;
    for (auto &c : cases) {
        ycLoginWriteName(slot, "ann");
        std::string old = oldForm(c.written);
        ycPrefsSetValue(("MemPassword" + std::to_string(slot)).c_str(), old.c_str());
        EXPECT_EQ(readPassword(slot), c.read) << c.written;
        std::string now = pref(("MemPassword" + std::to_string(slot)).c_str());
        EXPECT_EQ(now.substr(0, 2), "02") << c.written;
        EXPECT_EQ(now.size(), 2 * (1 + 12 + 16 + c.written.size())) << c.written;
        EXPECT_EQ(readPassword(slot), c.read) << c.written;
        EXPECT_EQ(pref(("MemPassword" + std::to_string(slot)).c_str()), now) << "read once, then left alone";
        slot++;
    }
    // Cut before its terminator, an old value no longer deciphers into a text: it stays as it is.
    std::string cut = oldForm("annpw").substr(0, 5);
    ycPrefsSetValue("MemPassword4", cut.c_str());
    EXPECT_EQ(readPassword(4), "<none>");
    EXPECT_EQ(pref("MemPassword4"), cut);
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

// The keyring path against a real Secret Service. Started by ctest (or by hand) the case starts
// itself again under keyring_session.sh: a session bus of its own with a keyring daemon unlocked
// with a test password. That run, marked by YARO_KEYRING_SESSION, does the work and fails when no
// service answers; this one checks that it ran and passed.
TEST_F(LoginStoreTest, KeyringHoldsThePasswordAndTheStoreOnlyAMarker)
{
    if (!getenv("YARO_KEYRING_SESSION")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string report = dir.file("keyring.xml");
        const std::string cmd = std::string("'") + YC_KEYRING_SESSION_SCRIPT + "' '" + self +
                                "' --gtest_filter=LoginStoreTest.KeyringHoldsThePasswordAndTheStoreOnlyAMarker"
                                " '--gtest_output=xml:" + report + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string xml = dir.read("keyring.xml");
        EXPECT_NE(xml.find("name=\"KeyringHoldsThePasswordAndTheStoreOnlyAMarker\""), std::string::npos) << xml;
        EXPECT_NE(xml.find("result=\"completed\""), std::string::npos) << xml;
        EXPECT_EQ(xml.find("<failure"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("<skipped"), std::string::npos) << xml;
        return;
    }
    plKeyringSetEnabled(1);
    ASSERT_TRUE(plKeyringAvailable()) << "no Secret Service answers in the keyring session";
    ycLoginWriteName(4, "bob");
    ycLoginWritePassword(4, "bobpw-secret");
    EXPECT_EQ(readPassword(4), "bobpw-secret");
    char buf[64];
    ASSERT_EQ(plKeyringLookup("login", 4, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "bobpw-secret");
    // The file store holds the marker and nothing of the password, in clear or sealed.
    EXPECT_EQ(pref("MemPassword4"), "keyring");
    std::string file = storeFile();
    EXPECT_EQ(file.find("bobpw"), std::string::npos);
    EXPECT_EQ(file.find("=02"), std::string::npos) << file;
    // Not saving any more removes the item; an item that is gone reads as no password.
    ycLoginWritePassword(4, "");
    EXPECT_EQ(readPassword(4), "<none>");
    EXPECT_EQ(plKeyringLookup("login", 4, buf, sizeof buf), -1);
    ycLoginWritePassword(4, "again");
    EXPECT_EQ(pref("MemPassword4"), "keyring");
    ASSERT_EQ(plKeyringClear("login", 4), 0);
    EXPECT_EQ(readPassword(4), "<none>");
    // A password in the older form moves to the keyring when it is read.
    installOldKey();
    ycPrefsSetValue("MemPassword5", oldForm("oldpw").c_str());
    EXPECT_EQ(readPassword(5), "oldpw");
    EXPECT_EQ(pref("MemPassword5"), "keyring");
    ASSERT_EQ(plKeyringLookup("login", 5, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "oldpw");
    // The shift moves keyring items with their slots.
    for (int i = 1; i <= 5; i++)
        ycLoginStoreNew(("k" + std::to_string(i)).c_str(), ("kpw" + std::to_string(i)).c_str(), 1);
    ycLoginStoreNew("k6", nullptr, 1);
    ycLoginWritePassword(15, "");
    EXPECT_EQ(readPassword(11), "kpw2");
    EXPECT_EQ(readPassword(14), "kpw5");
    EXPECT_EQ(readPassword(15), "<none>");
    EXPECT_EQ(storeFile().find("kpw"), std::string::npos);
}
