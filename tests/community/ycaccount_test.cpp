// The account record's checks and how the typed fields become the record: the missing-fields list,
// ZIP, phone and e-mail rules, the card check, the states, and the stored forms of ZIP+4, the street
// and the phone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community/account/ycaccount.h"
#include "community/account/ycpersonality.h"
#include "tests/community/ycalert_support.h"
#include "tests/community/ycguitest_support.h"

namespace {

// Passes the checks with kind H and state ME, so a test changes just the field it is about. The
// values go in by position: a field added to or moved in ycAccountFields_t shifts what follows it
// here.
ycAccountFields_t Good()
{
    return ycAccountFields_t{"Ann", "B", "Sailor", "", "1 Quay Road", "Port", "Maine", "04101", "", "USA",
                             "Home", "207", "555", "0199", "", "ann@example.org"};
}

std::string Validate(const ycAccountFields_t &f, const char *kind = "H", const char *state = "ME")
{
    char message[512];
    return ycAccountValidate(&f, kind, state, message, sizeof message) ? "ok" : message;
}

TEST(AccountChecks, ValidationNamesWhatIsMissingOrWrong)
{
    // The kind is empty here too, yet it is not in the list: it has a message of its own, which
    // the second row of the table below expects.
    ycAccountFields_t none = {};
    EXPECT_EQ(Validate(none, "", nullptr),
              "The following required fields are missing:\nFirst Name\nLast Name\nAddress\nCity\nState\nZip Code\n"
              "Country\nArea Code\nPhone Number\nEmail Address\n");
    ycAccountFields_t noMail = Good();
    noMail.email = "";
    EXPECT_EQ(Validate(noMail), "The following required fields are missing:\nEmail Address\n");
    EXPECT_EQ(Validate(Good()), "ok");

    // The failing rows each break one rule: a four-digit ZIP, no kind, a letter in the area code,
    // a prefix one digit short, a number one digit too long, and e-mails with nothing before the
    // dot, after it or before the @.
    struct {
        const char *zip, *kind, *area, *prefix, *number, *email, *result;
    } cases[] = {
        {"0410", "H", "207", "555", "0199", "ann@example.org", "Invalid zip code.  Zip code must be 5 digits."},
        {"04101", "", "207", "555", "0199", "ann@example.org",
         "Work or Home number must be specified with your phone number.  Please Click on the arrow to the right of "
         "the phone number entry field and select either Home or Work."},
        {"04101", "W", "20a", "555", "0199", "ann@example.org", "Invalid phone number"},
        {"04101", "W", "207", "55", "0199", "ann@example.org", "Invalid phone number"},
        {"04101", "W", "207", "555", "01990", "ann@example.org", "Invalid phone number"},
        {"04101", "W", "207", "555", "0199", "ann@.org", "Invalid email address"},
        {"04101", "W", "207", "555", "0199", "ann@example.", "Invalid email address"},
        {"04101", "W", "207", "555", "0199", "@example.org", "Invalid email address"},
        {"04101", "W", "207", "555", "0199", "a@b.c", "ok"},
    };
    for (auto &c : cases) {
        ycAccountFields_t f = Good();
        // The fields keep Good()'s phone kind, "Home", throughout. The row with an empty kind
        // still fails, because the check goes by the kind passed beside the fields.
        f.zip = c.zip, f.area = c.area, f.prefix = c.prefix, f.number = c.number, f.email = c.email;
        EXPECT_EQ(Validate(f, c.kind), c.result) << c.zip << " " << c.area << c.prefix << c.number << " " << c.email;
    }
}

TEST(AccountChecks, CardAndStates)
{
    char message[256];
    ycCardFields_t ok = {"4111111111111111", "MasterCard", "07", "2029"};
    EXPECT_TRUE(ycAccountCheckCard(&ok, message, sizeof message));
    // The type is filled in here, but the list names it as well: a type the check does not accept
    // counts as missing.
    ycCardFields_t bad = {"", "Diners", "", ""};
    EXPECT_FALSE(ycAccountCheckCard(&bad, message, sizeof message));
    EXPECT_STREQ(message, "The following required fields are missing:\nCredit Card Number\nCredit Card Type\n"
                          "Expiration Month\nExpiration Year\n");

    EXPECT_STREQ(ycAccountStateCode("maryland"), "MD");
    EXPECT_STREQ(ycAccountStateName("md"), "Maryland");
    EXPECT_EQ(ycAccountStateCode("Mayland"), nullptr);
    EXPECT_STREQ(ycAccountStateAt(0), "Alabama");
    EXPECT_STREQ(ycAccountStateAt(YC_STATE_COUNT - 1), "Wyoming");
    EXPECT_EQ(ycAccountStateAt(YC_STATE_COUNT), nullptr);
    // Goes from name to code and back for each state. A code given to two states would fail for
    // one of them, since it leads back to a single name.
    for (int i = 0; i < YC_STATE_COUNT; i++)
        EXPECT_STREQ(ycAccountStateName(ycAccountStateCode(ycAccountStateAt(i))), ycAccountStateAt(i));
}

// The alerts the record's checks show, read from a started GUI.
class AccountRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(gui.start()); }
    void TearDown() override { gui.stop(); }
    ycTestGui gui;
};

TEST_F(AccountRecord, TheRecordTakesTheStoredForms)
{

    // 40 characters with the only space at index 4. The cut expected below comes after 31
    // characters, among the x's, and leaves 9 for the second line, so it follows the length and
    // not the words.
    std::string street(40, 'x');
    street.replace(0, 5, "Quay ");
    // The phone is kind letter, area, prefix, number and extension run together: W, 207, 555,
    // 0199, 77. A short ZIP+4 is filled with zeros on the left, 12 to 0012, and an empty one
    // leaves no hyphen.
    struct {
        const char *zip4, *kind, *ext, *zipOut, *phoneOut;
    } cases[] = {
        {"", "Home", "", "04101", "H2075550199"},
        {"1234", "Work", "77", "04101-1234", "W207555019977"},
        {"12", "Work", "", "04101-0012", "W2075550199"},
    };
    for (auto &c : cases) {
        ycAccountFields_t f = Good();
        f.street = street.c_str(), f.zip4 = c.zip4, f.phoneKind = c.kind, f.extension = c.ext, f.state = "maryland";
        ASSERT_EQ(ycAccountBuild(&f, 1), 1) << c.zip4;
        const ycAccountInfo_t *a = ycAccountPending();
        EXPECT_STREQ(a->zip, c.zipOut);
        EXPECT_STREQ(a->phone, c.phoneOut);
        EXPECT_STREQ(a->state, "MD");
        EXPECT_STREQ(a->region2, "none");
        EXPECT_EQ(std::string(a->street1), street.substr(0, 31));
        EXPECT_EQ(std::string(a->street2), street.substr(31));
        EXPECT_EQ(std::string(a->street1) + a->street2, street);
    }
    EXPECT_EQ(ycTestTakeAlert(), "");

    // A failed check shows its message and leaves no record.
    ycAccountFields_t f = Good();
    f.phoneKind = "Fax";
    EXPECT_EQ(ycAccountBuild(&f, 1), 0);
    EXPECT_EQ(ycTestTakeAlert().rfind("Account Error: Work or Home number must be specified", 0), 0u);
    EXPECT_EQ(ycTestTakeAlert(), "");
    // The loop's last build left Ann in the record, so the empty name shows that a failed build
    // clears it rather than leaving the earlier one.
    EXPECT_STREQ(ycAccountPending()->firstName, "");
}

}  // namespace
