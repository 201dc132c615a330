// The upgrade, account and credit card dialogs against the loopback App Server: an upgrade typed into
// the dialog, Account Information round trips (the long street shown as one text), the Email Change
// Warning and the requests its answers send, the card dialog's expiry forms and its save. The
// fixture checks that the log holds no security password or card number.
#include <fstream>

#include "tests/community/ycacctest_fixture.h"
#include "tests/gui/yclayoutcheck.h"
#include "tests/gui/ycguidefault.h"
#include "runtime/yfmgr.h"
#include "building/leasing/ylmgr.h"
#include "building/leasing/ylmgr_internal.h"

namespace {

class AccountTest : public AcctTest {
protected:
    void fillPersonal(const char *prefix, const char *street, bool withEmail)
    {
        auto f = [&](const char *name, const char *t) { type((std::string(prefix) + "_" + name).c_str(), t); };
        f("first", "Bob");
        f("last", "Builder");
        f("street", street);
        f("city", "Portland");
        ycComboSetText(find((std::string(prefix) + "_state").c_str()), "Maryland");
        f("zip", "21201");
        f("zip4", "77");
        f("country", "USA");
        ycComboSetText(find((std::string(prefix) + "_phone_kind").c_str()), "Work");
        f("area", "410");
        f("prefix", "555");
        f("number", "0123");
        if (withEmail)
            f("email", "bob@example.org");
    }
    void fillCard(const char *prefix, const char *number)
    {
        type((std::string(prefix) + "_card_number").c_str(), number);
        ycComboSetText(find((std::string(prefix) + "_card_type").c_str()), "Visa");
        ycComboSetText(find((std::string(prefix) + "_month").c_str()), "07");
        ycComboSetText(find((std::string(prefix) + "_year").c_str()), "2031");
    }
    // A reply 59 carrying this card expiry and type index.
    ypBytes accountWithCard(const char *expiry, uint32_t type)
    {
        return ypRec(59).set(0, 0).sets(2, "Ann").sets(13, "ann@example.org").set(15, type).sets(19, "xxx1111")
            .sets(20, expiry).bytes();
    }
};

TEST_F(AccountTest, AnUpgradeTypedIntoTheDialogMakesALeasingMember)
{
    member("bob", "bobpw");
    secrets.insert(secrets.end(), {"4111222233334444", "bobsecret"});
    ycLoginMenuChoose(2, 1);
    ASSERT_TRUE(shown("upgrade"));
    expectNoOverlap("upgrade");
    EXPECT_EQ(text("upgrade_email"), "bob@example.org");
    EXPECT_FALSE(ycGUIWidgetGetEnabled(find("upgrade_email")));

    // Security passwords that differ: both emptied, nothing sent.
    type("upgrade_security", "bobsecret");
    type("upgrade_security2", "bobsecreT");
    press("upgrade", GUI_DIALOG_OK);
    EXPECT_EQ(lastAlert(), "Account Error: Your new security password was not retyped correctly.");
    EXPECT_EQ(text("upgrade_security"), "");
    EXPECT_EQ(requests(56), 0u);

    type("upgrade_security", "bobsecret");
    type("upgrade_security2", "bobsecret");
    fillPersonal("upgrade", "1 Dock Street", false);
    press("upgrade", GUI_DIALOG_OK);   // no card yet
    EXPECT_EQ(lastAlert(), "Account Error: The following required fields are missing:\nCredit Card Number\n"
                           "Credit Card Type\nExpiration Month\nExpiration Year\n");
    EXPECT_EQ(requests(56), 0u);

    type("upgrade_security", "bobsecret");
    type("upgrade_security2", "bobsecret");
    fillCard("upgrade", "4111222233334444");
    press("upgrade", GUI_DIALOG_OK);
    ASSERT_EQ(requests(56), 1u);
    ypRec sent(56, set.app->framesOf(56)[0].record);
    EXPECT_EQ(sent.s(3), "VISA");
    EXPECT_EQ(sent.s(5), "203107");
    EXPECT_EQ(ycLoginIsLeasingMember(), 1);
    EXPECT_FALSE(shown("upgrade"));
    EXPECT_FALSE(shown("account_wait"));
    EXPECT_EQ(text("upgrade_card_number"), "");
    EXPECT_STREQ(ycLoginGetPendingSecurity(), "");
    // The pending record was wiped after the request.
    EXPECT_STREQ(ycAccountPending()->email, "");
}

TEST_F(AccountTest, AccountInformationRoundTripsAndANewAddressWarnsFirst)
{
    member("ann", "annpw");
    secrets.push_back("annsec");
    ASSERT_EQ(ycLoginVerifySecurity("annsec"), 1);   // no pending action: nothing opens
    EXPECT_FALSE(shown("account_info"));
    EXPECT_FALSE(shown("credit_card"));
    ycLoginSetPendingAction(YC_PENDING_ACCOUNT);
    std::string street = "1234 Long Harbour Road West, Building 77";   // 40 characters
    ASSERT_EQ(street.size(), 40u);
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    ASSERT_TRUE(shown("account_info"));
    expectNoOverlap("account_info");
    fillPersonal("account", street.c_str(), false);
    press("account_info", GUI_DIALOG_OK);
    ASSERT_EQ(requests(58), 1u);
    EXPECT_EQ(lastAlert(), "");

    // Shown again: the street as one text, the code's state name, ZIP and ZIP+4 apart.
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    EXPECT_EQ(text("account_street"), street);
    EXPECT_STREQ(ycComboGetText(find("account_state")), "Maryland");
    EXPECT_EQ(text("account_zip"), "21201");
    EXPECT_EQ(text("account_zip4"), "0077");
    EXPECT_STREQ(ycComboGetText(find("account_phone_kind")), "Work");
    EXPECT_EQ(text("account_number"), "0123");

    // A new address: the warning; its Cancel sends nothing, its Save sends 58 and then 68.
    type("account_email", "ann@harbour.org");
    press("account_info", GUI_DIALOG_OK);
    EXPECT_TRUE(shown("email_warning"));
    EXPECT_TRUE(shown("account_info"));
    press("email_warning", GUI_DIALOG_CANCEL);
    EXPECT_EQ(requests(58), 1u);
    EXPECT_TRUE(shown("account_info"));
    press("account_info", GUI_DIALOG_OK);
    press("email_warning", GUI_DIALOG_OK);
    ASSERT_TRUE(set.app->waitFor(68));
    EXPECT_EQ(requests(58), 2u);
    ypRec reset(68, set.app->framesOf(68)[0].record);
    EXPECT_EQ(reset.s(2), "ann");
    EXPECT_EQ(reset.s(3), "");
    EXPECT_FALSE(shown("account_info"));
    EXPECT_FALSE(set.app->mailFile("ann").empty());
}

// The layout check of every dialog (controls inside their parent, apart, each text fitting at the
// default font) over the account dialogs of a leasing member, opened as the program opens them, over
// the default interface with the fonts the program maps: Account Information and Credit Card
// Information. It found the drop buttons of the combo boxes without a prompt standing a pixel above
// their fields.
TEST_F(AccountTest, TheAccountDialogsLayOutCleanOverTheDefaultInterface)
{
    // The interface's files are read through the file manager, closed again at the end.
    struct FileManagerGoes {
        ~FileManagerGoes() { yfFMReset(); }
    } fileManagerGoes;
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    member("ann", "annpw");
    secrets.push_back("annsec");
    std::string all;
    auto check = [&](const char *name) {
        ASSERT_TRUE(shown(name));
        for (const std::string &f : guiLayoutFaults(find(name), name))
            all += "\n  " + f;
    };
    ycLoginSetPendingAction(YC_PENDING_ACCOUNT);
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    check("account_info");
    press("account_info", GUI_DIALOG_CANCEL);
    ycLoginSetPendingAction(YC_PENDING_CARD);
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    check("credit_card");
    press("credit_card", GUI_DIALOG_CANCEL);
    EXPECT_TRUE(all.empty()) << all;
}

TEST_F(AccountTest, CardDialogReadsBothExpiryFormsAndSaves)
{
    member("ann", "annpw");
    secrets.insert(secrets.end(), {"annsec", "5500444433332222"});
    ycLoginSetPendingAction(YC_PENDING_CARD);
    struct {
        const char *expiry;
        uint32_t type;
        const char *month, *year, *typeName;
    } cases[] = {{"07/2029", 0, "07", "2029", "Visa"}, {"203011", 2, "11", "2030", "American Express"},
                 {"203011", 9, "11", "2030", ""}};
    for (auto &c : cases) {
        set.app->replyWith(60, 59, accountWithCard(c.expiry, c.type));
        ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
        ASSERT_TRUE(shown("credit_card"));
        EXPECT_STREQ(ycComboGetText(find("card_month")), c.month) << c.expiry;
        EXPECT_STREQ(ycComboGetText(find("card_year")), c.year) << c.expiry;
        EXPECT_STREQ(ycComboGetText(find("card_card_type")), c.typeName) << c.type;
        EXPECT_EQ(text("card_card_number"), "xxx1111");
    }
    set.app->normal(60);
    expectNoOverlap("credit_card");
    fillCard("card", "5500444433332222");
    ycComboSetText(find("card_card_type"), "MasterCard");
    press("credit_card", GUI_DIALOG_OK);
    ASSERT_EQ(requests(54), 1u);
    ypRec sent(54, set.app->framesOf(54)[0].record);
    EXPECT_EQ(sent.u(2), 1u);
    EXPECT_EQ(sent.s(4), "MASTERC");
    EXPECT_EQ(sent.s(6), "203107");
    EXPECT_EQ(lastAlert(), "");
    EXPECT_EQ(text("card_card_number"), "");

    // Refused by the server: the dialog again with the fixed text.
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    fillCard("card", "12");
    press("credit_card", GUI_DIALOG_OK);
    EXPECT_EQ(lastAlert(), "Account Error: Your credit card information could not be saved.");
    EXPECT_TRUE(shown("credit_card"));

    // The account read before the card goes out fails: no card request, and the user is told so
    // over the dialog as typed (it went without a word).
    ASSERT_TRUE(ycLoginVerifySecurity("annsec"));
    fillCard("card", "4111111111111111");
    set.app->replyWith(60, 59, ypRec(59).set(0, (uint32_t)-1).bytes());
    size_t before = requests(54);
    takeAlert();
    g_acct.alerts.clear();
    press("credit_card", GUI_DIALOG_OK);
    set.app->normal(60);
    EXPECT_EQ(requests(54), before);
    EXPECT_EQ(lastAlert(), "Account Error: Your credit card information could not be saved.");
    EXPECT_TRUE(shown("credit_card"));
}

}  // namespace

namespace {

// One run through the login menu's dialogs: a new member registers, logs in with the mailed
// password, makes a second personality and switches back, changes the password and upgrades. No
// secret typed on the way reaches the log (the fixture's check), which holds the run's lines.
TEST_F(AccountTest, ANewMemberRegistersMakesAPersonalityAndUpgrades)
{
    ASSERT_EQ(ycLoginGuest(), 0);
    ASSERT_EQ(ycLoginRegister("eve", "eve@example.org", "eve@example.org", "Eve"), 0);
    std::ifstream in(set.app->mailFile("eve"));
    std::string line, mailed;
    while (std::getline(in, line))
        if (line.rfind("password ", 0) == 0)
            mailed = line.substr(9);
    ASSERT_FALSE(mailed.empty());
    secrets.insert(secrets.end(), {mailed, "evenewpw", "evesecret", "4000123412341234"});
    ASSERT_EQ(ycLoginMember("eve", mailed.c_str(), 1), 0);
    ASSERT_STREQ(ycCommState.personalityName, "Eve");

    ycPersonalityList[0] = ycPersonality_t{};
    snprintf(ycPersonalityList[0].name, 32, "Evening");
    ASSERT_EQ(ycPersonalitySave(0), 0);
    EXPECT_STREQ(ycCommState.personalityName, "Evening");
    ycPersonalitySwitch("Eve", 0);
    EXPECT_STREQ(ycCommState.personalityName, "Eve");
    EXPECT_EQ(ycLoginSession.profile, 1u);

    ASSERT_EQ(ycLoginChangePassword(mailed.c_str(), "evenewpw", "evenewpw"), 0);
    char saved[YC_LOGIN_PASSWORD_SIZE];
    ASSERT_TRUE(ycLoginReadPassword(ycLoginFindSlot("eve"), saved));
    EXPECT_STREQ(saved, "evenewpw");
    ycLoginWipe(saved, sizeof saved);

    ycAccountFields_t f = {"Eve", "", "Ives", "", "2 Pier Lane", "Bath", "Maine", "04530", "", "USA",
                           "Home", "207", "555", "0100", "", "eve@example.org"};
    ycCardFields_t card = {"4000123412341234", "Visa", "12", "2032"};
    ASSERT_EQ(ycAccountUpgrade("evesecret", "evesecret", &f, &card), 0) << lastAlert();
    EXPECT_EQ(ycLoginIsLeasingMember(), 1);
    EXPECT_FALSE(dir.read("ylerror.log").empty());
    ycLoginDestroy();
}

}  // namespace

namespace {

// The Leasing Manager's own state: running, and the membership its membership page chose.
void s_LeaseMgr(int runs, int underCurrent)
{
    ylmW.running = runs;
    ylmW.otherMembership = !underCurrent;
}

TEST_F(AccountTest, TheLeasingManagersStepAndRefusedSaves)
{
    member("bob", "bobpw");

    // While the Leasing Manager runs the upgrade is its step 7; Cancel goes back by the choice made
    // on its membership page.
    struct {
        int runs, current;
        const char *title, *after;
    } cases[] = {{1, 1, "Step 7 of 8", "membershipPage"},
                 {1, 0, "Step 7 of 8", "loginDialog 2"},
                 {0, 0, "Upgrade to Leasing Member", ""}};
    for (auto &c : cases) {
        s_LeaseMgr(c.runs, c.current);
        ycLeaseMgrHidePages();
        ycLoginShowUpgrade();
        EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(find("upgrade"), GUI_KIND_DIALOG))->title, c.title);
        press("upgrade", GUI_DIALOG_CANCEL);
        std::string after = ycLeaseMgrPageShown(YLM_PAGE_MEMBERSHIP) ? "membershipPage" : "";
        if (ycLoginDialogIsShown()) {
            after = "loginDialog " + std::to_string(ycLoginGetMode());
            ycLoginDialogDestroy();
        }
        EXPECT_EQ(after, c.after) << c.runs << c.current;
    }
    ycLeaseMgrShutdown();   // its pages go before the GUI that holds them
    s_LeaseMgr(0, 1);

    // The server refuses the account and the card: the dialogs come again with their own texts.
    secrets.push_back("bobsec");
    ycLoginSetPendingSecurity("bobsec");
    set.app->replyWith(58, 57, ypRec(57).seti(0, -87).bytes());
    ycAccountFields_t f = {"Bob", "", "Builder", "", "1 Dock Street", "Portland", "Maine", "04101", "", "USA",
                           "Work", "207", "555", "0123", "", "bob@example.org"};
    ycAccountShowInfo();
    EXPECT_NE(ycAccountSaveInfo(&f), 0);
    EXPECT_EQ(lastAlert(), "Account Error: Your account information could not be saved.");
    EXPECT_TRUE(shown("account_info"));
    // A failed save keeps the security password for another try.
    EXPECT_STREQ(ycLoginGetPendingSecurity(), "bobsec");
    set.app->normal(58);
    EXPECT_EQ(ycAccountSaveInfo(&f), 0);
    EXPECT_STREQ(ycLoginGetPendingSecurity(), "");
}

}  // namespace
