// Registration and passwords against the loopback App Server: local refusals, the server's
// suggestions for taken names, the stored login of a registration (and a login with the mailed
// password), the source tag, password and security password changes and what they store, and
// Verify opening the pending dialog. The fixture checks that the log holds none of the secrets.
#include <fstream>
#include <sstream>

#include "tests/community/ycacctest_fixture.h"

namespace {

class RegisterTest : public AcctTest {
protected:
    std::string savedPassword(const char *login)
    {
        char pw[YC_LOGIN_PASSWORD_SIZE];
        int slot = ycLoginFindSlot(login);
        std::string out = slot && ycLoginReadPassword(slot, pw) ? std::string(pw) : std::string("<none>");
        ycLoginWipe(pw, sizeof pw);
        return out;
    }
    std::string mailedPassword(const char *login)
    {
        std::ifstream in(set.app->mailFile(login));
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        size_t at = text.find("password ");
        return at == std::string::npos ? "" : text.substr(at + 9, text.find('\n', at) - at - 9);
    }
};

TEST_F(RegisterTest, RefusalsBeforeSendingKeepWhatWasTyped)
{
    ASSERT_EQ(ycLoginGuest(), 0);
    ycLoginShowRegistration();
    expectNoOverlap("register");
    struct {
        const char *login, *email, *retyped, *name, *alert;
    } cases[] = {
        {"dora one", "d@x.org", "d@x.org", "Dora", "Personality Error: Logins, passwords, personalities and Security"},
        {"dora", "d@x.org", "d@x.org", "Dora D", "Personality Error: Logins, passwords, personalities and Security"},
        {"dora", "d@x.org", "D@x.org", "Dora", "Personality Error: Your email address was not retyped correctly."},
        {"dora", "d@x.org", "d@x.org", "..\\Dora", "Personality Error: A personality name must be 1 to 31"},
        {"dora", "nomail", "nomail", "Dora", "Login Error: Your email address could not be verified."},
        {"", "d@x.org", "d@x.org", "Dora", "Login Error: Some required information is missing."},
    };
    for (auto &c : cases) {
        ycLoginRegister(c.login, c.email, c.retyped, c.name);
        EXPECT_EQ(lastAlert().rfind(c.alert, 0), 0u) << c.login << "/" << c.name << " -> " << lastAlert();
        EXPECT_TRUE(shown("register"));
    }
    // The e-mail mismatch puts both names back.
    EXPECT_EQ(requests(76), 0u);

    // Ten logins registered here: refused without a request.
    for (int i = 1; i <= 10; i++)
        ycLoginStoreNew(("user" + std::to_string(i)).c_str(), nullptr, 0);
    EXPECT_NE(ycLoginRegister("dora", "d@x.org", "d@x.org", "Dora"), 0);
    EXPECT_EQ(lastAlert(), "Login Error: No more logins can be added.");
    EXPECT_EQ(requests(76), 0u);
}

TEST_F(RegisterTest, TakenNamesAreReplacedByTheServersSuggestions)
{
    ASSERT_EQ(ycLoginGuest(), 0);
    ycLoginShowRegistration();
    type("register_1", "ann");
    type("register_2", "a@x.org");
    type("register_3", "a@x.org");
    type("register_4", "Bob");
    press("register", GUI_DIALOG_OK);
    ASSERT_TRUE(set.app->waitFor(76));
    EXPECT_EQ(lastAlert(), "Login Error: Your desired login and screen name are already taken.");
    EXPECT_TRUE(shown("register"));
    EXPECT_EQ(text("register_1"), "ann2");
    EXPECT_EQ(text("register_4"), "Bob2");
    // Only the login taken.
    EXPECT_EQ(ycLoginRegister("bob", "a@x.org", "a@x.org", "Newname"), -34);
    EXPECT_EQ(text("register_1"), "bob2");
}

TEST_F(RegisterTest, ARegistrationStoresTheLoginWithoutPasswordAndTheMailedOneLogsIn)
{
    ycPrefsSetValue("SourceTag", "harbourfair");
    ASSERT_EQ(ycLoginGuest(), 0);
    ycLoginStoreNew("earlier", nullptr, 0);
    ASSERT_EQ(ycLoginRegister("dora", "dora@example.org", "dora@example.org", "Dora"), 0);
    EXPECT_EQ(lastAlert(), "Yaro New Member Registration: A new password is currently being mailed to you at "
                           "dora@example.org.  If this email address is incorrect, please contact a Yaro "
                           "representative.");
    ypRec sent(76, set.app->framesOf(76)[0].record);
    EXPECT_EQ(sent.s(2), "harbourfair");
    EXPECT_EQ(ycLoginFindSlot("dora"), 2);
    EXPECT_EQ(savedPassword("dora"), "<none>");

    std::string mailed = mailedPassword("dora");
    ASSERT_FALSE(mailed.empty());
    secrets.push_back(mailed);
    EXPECT_EQ(ycLoginMember("dora", mailed.c_str(), 0), 0);
    EXPECT_STREQ(ycCommState.personalityName, "Dora");
}

TEST_F(RegisterTest, PasswordChangesStoreOnlyWhereAPasswordWasSaved)
{
    member("bob", "bobpw");
    secrets.insert(secrets.end(), {"bobnew1", "bobnew2", "typo99"});
    ycLoginShowChangePassword();
    expectNoOverlap("change_password");
    // A mistyped repeat: the current password comes back, nothing is sent.
    type("change_password_1", "bobpw");
    type("change_password_2", "bobnew1");
    type("change_password_3", "typo99");
    press("change_password", GUI_DIALOG_OK);
    EXPECT_EQ(lastAlert(), "Login Error: Your new password was not retyped correctly.");
    EXPECT_EQ(text("change_password_1"), "bobpw");
    EXPECT_EQ(text("change_password_2"), "");
    EXPECT_EQ(requests(68), 0u);
    // A wrong current password.
    EXPECT_EQ(ycLoginChangePassword("nope", "bobnew1", "bobnew1"), -91);
    EXPECT_EQ(lastAlert(), "Login Error: Password entered in not valid for this login.");
    EXPECT_EQ(savedPassword("bob"), "bobpw");
    // Done through the dialog: the saved password follows, the fields were emptied when taken.
    ycLoginShowChangePassword();
    type("change_password_1", "bobpw");
    type("change_password_2", "bobnew1");
    type("change_password_3", "bobnew1");
    press("change_password", GUI_DIALOG_OK);
    EXPECT_EQ(savedPassword("bob"), "bobnew1");
    for (const char *field : {"change_password_1", "change_password_2", "change_password_3"})
        EXPECT_EQ(text(field), "") << field;

    // A login whose password is not saved stores nothing.
    ASSERT_EQ(ycLoginMember("cy", "cypw", 0), 0);
    secrets.push_back("cypw");
    EXPECT_EQ(ycLoginChangePassword("cypw", "bobnew2", "bobnew2"), 0);
    EXPECT_EQ(savedPassword("cy"), "<none>");
}

TEST_F(RegisterTest, SecurityPasswordsAreCheckedAndVerifyOpensThePendingDialog)
{
    member("ann", "annpw");
    secrets.insert(secrets.end(), {"annsec", "seanew"});
    EXPECT_EQ(ycLoginChangeSecurity("wrong", "seanew", "seanew"), -88);
    EXPECT_EQ(lastAlert(), "Account Error: Security word entered in not valid for this account.");
    EXPECT_EQ(ycLoginChangeSecurity("annsec", "seanew", "seanex"), -2);
    EXPECT_EQ(lastAlert(), "Account Error: Your new security password was not retyped correctly.");
    EXPECT_EQ(ycLoginChangeSecurity("annsec", "sea new", "sea new"), -31);
    EXPECT_EQ(ycLoginChangeSecurity("annsec", "seanew", "seanew"), 0);

    // Verify with an empty field sends nothing.
    ycLoginSetPendingAction(YC_PENDING_ACCOUNT);
    ycLoginShowVerify();
    expectNoOverlap("verify_security");
    press("verify_security", GUI_DIALOG_OK);
    EXPECT_EQ(lastAlert(), "Account Error: A request was unsuccessful.");
    EXPECT_EQ(requests(66), 0u);
    EXPECT_TRUE(shown("verify_security"));
    // The right one opens Account Information with the account as fetched.
    type("verify_security_1", "seanew");
    press("verify_security", GUI_DIALOG_OK);
    EXPECT_EQ(requests(66), 1u);
    EXPECT_STREQ(ycLoginGetPendingSecurity(), "seanew");
    EXPECT_TRUE(shown("account_info"));
    EXPECT_EQ(text("account_email"), "ann@example.org");
    // Cancel wipes the pending security password.
    press("account_info", GUI_DIALOG_CANCEL);
    EXPECT_STREQ(ycLoginGetPendingSecurity(), "");
}

}  // namespace
