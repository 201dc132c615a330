// E-mail launcher on a recording process starter: the argument lists for addresses with and
// without the prefix in either case, the stored mail command cut to its program, and the refusals
// (no stored command, a badly formed one, a control character, a start that fails). Nothing is ever
// handed to a shell: every start is a program and its own argument list.
#include "client/shell/ycemail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/plstore.h"
#include "tests/client/yclient_support.h"

namespace {

struct Start {
    std::string program;
    int search;
    std::vector<std::string> args;
    bool operator==(const Start &o) const { return program == o.program && search == o.search && args == o.args; }
};
std::vector<Start> g_starts;
bool g_startFails;

plProcess_t Record(const char *program, int search, const char *const *args)
{
    Start s{program, search, {}};
    for (size_t i = 0; args && args[i]; i++)
        s.args.push_back(args[i]);
    g_starts.push_back(s);
    return g_startFails ? PL_PROCESS_NONE : (plProcess_t)4242;
}

class Email : public ::testing::Test {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(log.dir.file("user").c_str());
        ycEmailSetStarter(Record);
        g_starts.clear();
        g_startFails = false;
    }
    void TearDown() override
    {
        ycEmailSetStarter(nullptr);
        plStoreSetUserDir(nullptr);
    }
    std::vector<Start> take()
    {
        std::vector<Start> s;
        s.swap(g_starts);
        return s;
    }
    ClientLog log;
};

TEST_F(Email, AddressesGoToTheMailLinkHandlerAsOneArgument)
{
    struct {
        const char *url;
        const char *argument;
    } cases[] = {
        {"someone@example.org", "mailto:someone@example.org"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"MAILTO:Someone@Example.org", "MAILTO:Someone@Example.org"},   // the prefix in capitals is the prefix
        {"a b@example.org; rm -rf ~", "mailto:a b@example.org; rm -rf ~"},
        {"-x@example.org", "mailto:-x@example.org"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ycEmail(c.url), 0);
        EXPECT_EQ(take(), (std::vector<Start>{{"xdg-email", 1, {c.argument}}}));
    }
}

TEST_F(Email, RefusalsStartNothingOrReportTheFailedStart)
{
    EXPECT_EQ(ycEmail("a@example.org\nX-Header: y"), -1);
    EXPECT_EQ(ycEmail("mailto:a@example.org\x7f"), -1);
    EXPECT_TRUE(take().empty());
    g_startFails = true;
    EXPECT_EQ(ycEmail("a@example.org"), -1);
    EXPECT_EQ(take().size(), 1u);
    EXPECT_NE(log.lines().find("ycEmail: couldn't execute mailto URL|"), std::string::npos);
}

TEST_F(Email, TheStoredMailCommandStartsItsProgramWithoutArguments)
{
    struct {
        const char *stored;   // null: no value
        int result;
        Start started;        // program "" : nothing started
        const char *logged;
    } cases[] = {
        {nullptr, -1, {}, "ycEmail: couldn't get mailto key|"},
        {"\"/opt/My Mail/bin/mail\" -compose \"%1\"", 0, {"/opt/My Mail/bin/mail", 0, {}}, nullptr},
        {"mailer --new-message %1", 0, {"mailer", 1, {}}, nullptr},
        {"xdg-email", 0, {"xdg-email", 1, {}}, nullptr},
        {"\"/opt/mail -x", -1, {}, "ycEmail: badly formed mailto cmd|"},
        {"", -1, {}, "ycEmail: couldn't get mailto value size|"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored) {
            ASSERT_EQ(plStoreSet(PL_STORE_USER, YC_EMAIL_KEY, YC_EMAIL_VALUE, c.stored), 0);
        }
        log.lines();
        EXPECT_EQ(ycEmail(nullptr), c.result);
        std::vector<Start> want;
        if (!c.started.program.empty())
            want.push_back(c.started);
        EXPECT_EQ(take(), want);
        if (c.logged) {
            EXPECT_NE(log.lines().find(c.logged), std::string::npos);
        }
    }
}

TEST(EmailCommand, CutAtTheFirstSpaceOutsideQuotes)
{
    struct {
        const char *command;
        int result;
        const char *program;
    } cases[] = {
        {"\"C:\\Program Files\\Mail\\mail.exe\" /compose", 0, "\"C:\\Program Files\\Mail\\mail.exe\""},
        {"mail.exe \"%1\"", 0, "mail.exe"},
        {"a\\\"b c\"", 0, "a\\\"b"},             // a quote after a backslash opens nothing
        {"\"open quote", -1, nullptr},
        {"plain", 0, "plain"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        std::string program = "untouched";
        EXPECT_EQ(ycEmailCutCommand(c.command, &program), c.result);
        EXPECT_EQ(program, c.program ? c.program : "untouched");
    }
}

}   // namespace
