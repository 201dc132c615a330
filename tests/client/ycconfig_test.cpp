// Configuration file and preferences: every key read without regard to case, the missing-value
// lines with their line numbers, the later of two values, the attribute table opened from
// ATTRFILE; preference round trips with names without regard to case and an interrupted write.
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "platform/store/plstore.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"
#include "world/ywattr.h"

// Runs the configuration loader and the preference store inside a scratch folder. The loaded
// configuration, the attribute table, the log and the store's folder are shared by the whole
// process, so SetUp points the log and the store at the scratch folder and TearDown resets all
// four. Tests write a configuration file, load it, then check the fields and the text of the log.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
        plStoreSetUserDir(dir.file("user").c_str());
    }
    void TearDown() override
    {
        // Without these resets the values of one test would show in the next;
        // NoFileOrNoNameReadsNothing, for one, expects all 17 fields to be null.
        ycConfigReset();
        ygCloseAttrTable();
        plStoreSetUserDir(nullptr);
        ylLogReset();
        ytDestroy();
    }
    std::string log() const { return dir.read("ylerror.log"); }
    ScratchDir dir;
};

TEST_F(ConfigTest, EveryKeyIsReadIntoItsField)
{
    // The order must be that of the fields in ycConfig, because the values are checked by index
    // below: HELPURL is 1 and ATTRFILE is 4.
    const char *keys[] = {"HOMEURL", "HELPURL", "DIRURL", "MAPURL", "ATTRFILE", "SALESURL",
                          "BDURL", "LEASEURL", "DCURL", "LOREURL", "WELCOMEURL", "BILLBOARDURL",
                          "HELPOPTURL", "HELPMANURL", "HELPLEASEURL", "SEARCHURL", "UPDATEURL"};
    std::string text;
    // Keys with an odd index are indented by two spaces, so leading blanks are covered as well.
    for (int i = 0; i < 17; i++)
        text += std::string(i % 2 ? "  " : "") + keys[i] + " v" + std::to_string(i) + "\n";
    // Lower case keys count too.
    text += "helpurl \"http://h/a b\" ignored words\n";
    dir.write("yaro.cfg", text);
    ASSERT_EQ(ycLoadConfig(dir.file("yaro.cfg").c_str()), 1);
    // Reads the structure as an array of 17 pointers. This holds only while these fields come
    // first in ycConfig, in the order of keys; a field inserted among them shifts every later
    // check.
    char **fields = (char **)&ycConfig;
    for (int i = 0; i < 17; i++) {
        ASSERT_NE(fields[i], nullptr) << keys[i];
        // HELPURL was given v1 and then replaced by the lower-case line, so it is checked by
        // itself below.
        if (i != 1) {
            EXPECT_EQ(std::string(fields[i]), "v" + std::to_string(i)) << keys[i];
        }
    }
    EXPECT_STREQ(ycConfig.helpUrl, "http://h/a b");   // the later line wins, quoted word whole
    EXPECT_STREQ(ycConfig.attrFile, "v4");
    // The table is open on that file: a changed record is saved there.
    ASSERT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "http://s/"), 1);
    EXPECT_EQ(ygSaveAttrTable(), 1);
    // Nothing else in this test writes a file called v4, so its presence shows that the table took
    // its name from ATTRFILE.
    EXPECT_TRUE(dir.exists("v4"));
    EXPECT_EQ(log().find("?missing"), std::string::npos);
}

TEST_F(ConfigTest, MissingValuesAreLoggedWithTheirLineNumbers)
{
    dir.write("yaro.cfg", "helpurl\n"
                          "# only a comment\n"
                          "\n"
                          "NotAKey value\n"
                          "  ATTRFILE   # the value is a comment\n"
                          "SEARCHURL http://s/\n"
                          "UpdateURL\n");
    // A missing value does not fail the load: the result is still 1 and SEARCHURL, between two bad
    // lines, is read.
    ASSERT_EQ(ycLoadConfig(dir.file("yaro.cfg").c_str()), 1);
    std::string l = log();
    EXPECT_NE(l.find("ycLoadConfig: line 1: ?missing help URL..."), std::string::npos) << l;
    EXPECT_NE(l.find("ycLoadConfig: line 5: ?missing attribute file name..."), std::string::npos) << l;
    EXPECT_NE(l.find("ycLoadConfig: line 7: ?missing update URL..."), std::string::npos) << l;
    // An unknown key is passed over without a log line, even though it has a value.
    EXPECT_EQ(l.find("NotAKey"), std::string::npos);
    EXPECT_EQ(ycConfig.helpUrl, nullptr);
    EXPECT_EQ(ycConfig.attrFile, nullptr);
    EXPECT_EQ(ycConfig.updateUrl, nullptr);
    EXPECT_STREQ(ycConfig.searchUrl, "http://s/");
    EXPECT_EQ(ygSetAttrText("shop", YG_ATTR_URL, "http://s/"), 0);   // no table was opened
}

TEST_F(ConfigTest, NoFileOrNoNameReadsNothing)
{
    EXPECT_EQ(ycLoadConfig(""), 0);
    EXPECT_EQ(ycLoadConfig(nullptr), 0);
    // This test writes no yaro.cfg, so here the name is usable but the file is absent.
    EXPECT_EQ(ycLoadConfig(dir.file("yaro.cfg").c_str()), 0);
    char **fields = (char **)&ycConfig;
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(fields[i], nullptr);
}

TEST_F(ConfigTest, PreferencesRoundTripWithoutRegardToCase)
{
    char buf[16];
    // A name that was never set gives null; a successful read gives back the caller's own buffer.
    EXPECT_EQ(ycPrefsGetValue("HUDAlwaysOn", buf, sizeof buf), nullptr);
    ASSERT_EQ(ycPrefsSetValue("HUDAlwaysOn", "FALSE"), 0);
    // The spelling differs only in case, so this replaces FALSE instead of adding a second entry,
    // and a third spelling reads TRUE.
    ASSERT_EQ(ycPrefsSetValue("hudalwayson", "TRUE"), 0);
    EXPECT_EQ(ycPrefsGetValue("HUDALWAYSON", buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "TRUE");
    // A value that fills the buffer comes back cut and terminated.
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://example.test/long/page"), 0);
    // The buffer of 16 takes 15 characters and the terminator, which cuts the address right after
    // "example.".
    EXPECT_EQ(ycPrefsGetValue("homepage", buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "http://example.");
    // A size of 0 leaves no room even for the terminator, so the result is null although the value
    // exists.
    EXPECT_EQ(ycPrefsGetValue("homepage", buf, 0), nullptr);
    EXPECT_TRUE(dir.exists("user/Software/Yaro/YaroSpace/Preferences"));
}

TEST_F(ConfigTest, InterruptedWriteKeepsTheOldValue)
{
    char buf[16];
    ASSERT_EQ(ycPrefsSetValue("AnonAcctno", "4711"), 0);
    // The failure applies to one write: the next set returns -1, and the same set repeated further
    // down succeeds.
    plStoreFailNextWrite();
    EXPECT_EQ(ycPrefsSetValue("AnonAcctno", "9999"), -1);
    // The old value must come back whole, neither lost nor mixed with the new one. A null result
    // would fail this comparison too.
    EXPECT_STREQ(ycPrefsGetValue("anonacctno", buf, sizeof buf), "4711");
    ASSERT_EQ(ycPrefsSetValue("AnonAcctno", "9999"), 0);
    EXPECT_STREQ(ycPrefsGetValue("AnonAcctno", buf, sizeof buf), "9999");
}
