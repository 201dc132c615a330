// Settings store: round trips, names without regard to case, file modes, refused key paths and
// a write interrupted half-way.
#include <sys/stat.h>

#include <filesystem>

#include "platform/store/plstore.h"
#include "tests/support/ytestsupport.h"

static const char *kPrefs = "Software\\Yaro\\YaroSpace\\Preferences";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { plStoreSetUserDir(dir.file("user").c_str()); }
    void TearDown() override { plStoreSetUserDir(nullptr); }
    ScratchDir dir;
    char buf[64];
};

TEST_F(StoreTest, RoundTripWithNamesWithoutRegardToCase)
{
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", buf, sizeof buf), -1);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", "FALSE"), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "hudalwayson", "TRUE"), 0);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "HUDALWAYSON", buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "TRUE");
    // Values are text of any kind; the name keeps its first spelling in the file.
    const char *odd = "a=b\\c\nline two";
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Odd=Name", odd), 0);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "odd=name", buf, sizeof buf), (int)strlen(odd));
    EXPECT_STREQ(buf, odd);
    std::string file = dir.read("user/Software/Yaro/YaroSpace/Preferences");
    EXPECT_NE(file.find("HUDAlwaysOn=TRUE\n"), std::string::npos) << file;
    struct stat st;
    ASSERT_EQ(stat(dir.file("user/Software/Yaro/YaroSpace/Preferences").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(plStoreDelete(PL_STORE_USER, kPrefs, "ODD=NAME"), 0);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Odd=Name", buf, sizeof buf), -1);
}

TEST_F(StoreTest, MachineValuesLiveInTheProgramFolderAndLongValuesAreCut)
{
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, "Software\\Yaro\\YaroSpace\\Versions", "W32_CLIENT", "1.2.3.4"), 0);
    EXPECT_TRUE(dir.exists("settings/Software/Yaro/YaroSpace/Versions"));
    char small[4];
    EXPECT_EQ(plStoreGet(PL_STORE_MACHINE, "Software\\Yaro\\YaroSpace\\Versions", "w32_client", small, sizeof small), 7);
    EXPECT_STREQ(small, "1.2");
    EXPECT_EQ(plStoreGet(PL_STORE_USER, "Software\\Yaro\\YaroSpace\\Versions", "W32_CLIENT", buf, sizeof buf), -1);
}

TEST_F(StoreTest, KeyPathsThatLeaveTheirRootAreRefused)
{
    for (const char *bad : {"", "..\\x", "Software\\..\\..\\etc", "\\", "a\\.\\b"})
        EXPECT_EQ(plStoreSet(PL_STORE_USER, bad, "v", "1"), -1) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
}

TEST_F(StoreTest, InterruptedWriteLeavesTheOldValue)
{
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "HomePage", "http://old.example/"), 0);
    plStoreFailNextWrite();
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "HomePage", "http://new.example/"), -1);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "HomePage", buf, sizeof buf), 19);
    EXPECT_STREQ(buf, "http://old.example/");
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "HomePage", "http://new.example/"), 0);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "HomePage", buf, sizeof buf), buf), "http://new.example/");
}
