// The user's folders over a program folder that is only read: where names are found and written,
// what the file calls do to the program folder's copies, merged searches and machine settings.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plfind.h"
#include "platform/kernel/plpath.h"
#include "platform/store/plstore.h"
#include "tests/support/ytestsupport.h"

namespace fs = std::filesystem;

class UserDirs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("world/Updates/shipped.y3m", "shipped");
        dir.write("world/yaro.cfg", "shipped cfg");
        dir.write("world/Notes.txt", "shipped notes");
        dir.write("world/settings/Software/Yaro/Versions", "W32_CLIENT=5\nOTHER=7\n");
        world = dir.file("world");
        plSetProgramDir(world);
        plUserDirs_t d;
        d.data = dir.file("data");
        d.cache = dir.file("cache");
        d.state = dir.file("state");
        d.config = dir.file("config");
        plSetUserDirs(d);
        before = s_Tree(world);
    }
    void TearDown() override
    {
        // Whatever a test did, the program folder is as it was.
        EXPECT_EQ(s_Tree(world), before);
        plSetUserDirs(plUserDirs_t());
    }
    // Every file below root with its contents.
    static std::map<std::string, std::string> s_Tree(const std::string &root)
    {
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(root, ec)) {
            std::string rel = e.path().string().substr(root.size());
            if (e.is_regular_file()) {
                FILE *fp = fopen(e.path().c_str(), "rb");
                std::string body;
                char buf[256];
                size_t n;
                while (fp && (n = fread(buf, 1, sizeof buf, fp)) > 0)
                    body.append(buf, n);
                if (fp)
                    fclose(fp);
                files[rel] = body;
            } else {
                files[rel + "/"] = "";
            }
        }
        return files;
    }
    ScratchDir dir;
    std::string world;
    std::map<std::string, std::string> before;
};

TEST_F(UserDirs, NamesAreReadFromTheUserFirstAndNewNamesGoToTheirFolder)
{
    dir.write("data/yaro.cfg", "user cfg");
    struct {
        const char *name;
        std::string want;
    } cases[] = {
        {"yaro.cfg", dir.file("data/yaro.cfg")},                       // the user's copy wins
        {"updates\\SHIPPED.y3m", world + "/Updates/shipped.y3m"},      // only shipped: read there
        {"updates\\new.y3m", dir.file("data/Updates/new.y3m")},        // spelled as the shipped folder
        {"Blobs/updtfile", dir.file("cache/Blobs/updtfile")},
        {"blobs", dir.file("cache/blobs")},
        {"ylerror.log", dir.file("state/ylerror.log")},
        {"yaroTstamps", dir.file("state/yaroTstamps")},
        {"Notes.txt", world + "/Notes.txt"},                           // a shipped text is read in place
        {"updates\\trace.log", dir.file("data/Updates/trace.log")},    // a log below a folder is data
        {"settings\\Software\\Yaro\\New", dir.file("config/settings/Software/Yaro/New")},
        {"/elsewhere-yaro/x", "/elsewhere-yaro/x"},                    // outside names stand as they are
    };
    for (const auto &c : cases)
        EXPECT_EQ(plPathResolve(c.name), c.want) << c.name;
    EXPECT_EQ(plPathResolveShipped("updates\\new.y3m"), world + "/Updates/new.y3m");
    EXPECT_EQ(plPathResolveShipped("/elsewhere-yaro/x"), "");
}

TEST_F(UserDirs, WritesLandInTheUserFoldersAndLeaveTheShippedCopies)
{
    // Created over a shipped file: the user's copy, made with the folders on its way.
    plFile_t f = plFileOpen("updates\\shipped.y3m", PL_OPEN_CREATE);
    ASSERT_NE(f, PL_FILE_NONE);
    EXPECT_EQ(plFileWrite(f, "mine", 4), 4);
    plFileClose(f);
    EXPECT_EQ(dir.read("data/Updates/shipped.y3m"), "mine");

    // Opened to change: the shipped contents are copied first, then changed.
    f = plFileOpen("yaro.cfg", PL_OPEN_READWRITE);
    ASSERT_NE(f, PL_FILE_NONE);
    ASSERT_EQ(plFileSeek(f, 8), 0);
    EXPECT_EQ(plFileWrite(f, "CFG", 3), 3);
    plFileClose(f);
    EXPECT_EQ(dir.read("data/yaro.cfg"), "shipped CFG");

    // A rename out of the program folder copies; a delete of a shipped-only file is refused.
    EXPECT_EQ(plFileRename("Notes.txt", "Updates\\notes.bak"), 0);
    EXPECT_EQ(dir.read("data/Updates/notes.bak"), "shipped notes");
    EXPECT_EQ(plFileDelete("Notes.txt"), -1);
    EXPECT_EQ(plPathKind("Notes.txt"), PL_PATH_FILE);
    // The user's copy is deleted, and the shipped one shows again.
    EXPECT_EQ(plFileDelete("yaro.cfg"), 0);
    EXPECT_EQ(plPathResolve("yaro.cfg"), world + "/yaro.cfg");

    EXPECT_EQ(plDirCreate("Updates\\Logos"), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("data/Updates/Logos")));
    EXPECT_EQ(plFileCopy("updates\\shipped.y3m", "Blobs\\copy", 0), 0);   // the user's copy is the source
    EXPECT_EQ(dir.read("cache/Blobs/copy"), "mine");
    EXPECT_EQ(plFileSetReadOnly("Notes.txt", 1), 0);   // on a copy of the user's own
    EXPECT_EQ(dir.read("state/Notes.txt"), "shipped notes");

    std::string tmp;
    f = plFileTempCreate("updates", &tmp);
    ASSERT_NE(f, PL_FILE_NONE);
    plFileClose(f);
    EXPECT_EQ(fs::path(tmp).parent_path(), fs::path(dir.file("data/Updates")));
    EXPECT_EQ(plFileRename(tmp.c_str(), "yaroTstamps"), 0);   // from data to state
    EXPECT_TRUE(dir.exists("state/yaroTstamps"));
}

static std::vector<std::string> s_Names(const char *pattern, int *rc)
{
    std::vector<std::string> names;
    plFind_t *s = nullptr;
    plFindEntry_t e;
    *rc = plFindFirst(pattern, &s, &e);
    if (*rc != PL_FIND_FOUND)
        return names;
    do
        names.push_back(e.name);
    while (plFindNext(s, &e) == PL_FIND_FOUND);
    plFindClose(s);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UserDirs, ASearchListsBothSidesOfAFolderOnce)
{
    dir.write("data/Updates/SHIPPED.y3m", "user's");
    dir.write("data/Updates/own.y3m", "user's");
    dir.write("data/Updates/other.txt", "user's");
    struct {
        const char *pattern;
        int rc;
        std::vector<std::string> names;
    } cases[] = {
        {"updates\\*.y3m", PL_FIND_FOUND, {"SHIPPED.y3m", "own.y3m"}},   // the user's spelling stands
        {"UPDATES\\*", PL_FIND_FOUND, {".", "..", "SHIPPED.y3m", "other.txt", "own.y3m"}},
        {"settings\\Software\\Yaro\\V*", PL_FIND_FOUND, {"Versions"}},   // the shipped side alone
        {"updates\\*.none", PL_FIND_NO_MORE, {}},
        {"missing\\*", PL_FIND_ERROR, {}},   // a folder on neither side
    };
    for (const auto &c : cases) {
        int rc = -1;
        EXPECT_EQ(s_Names(c.pattern, &rc), c.names) << c.pattern;
        EXPECT_EQ(rc, c.rc) << c.pattern;
    }
}

TEST_F(UserDirs, MachineSettingsChangeInTheUsersConfigAndKeepTheShippedValues)
{
    char buf[32];
    EXPECT_EQ(plStoreGet(PL_STORE_MACHINE, "Software\\Yaro\\Versions", "W32_CLIENT", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "5");
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, "Software\\Yaro\\Versions", "W32_CLIENT", "6"), 0);
    EXPECT_EQ(plStoreGet(PL_STORE_MACHINE, "Software\\Yaro\\Versions", "W32_CLIENT", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "6");
    EXPECT_EQ(plStoreGet(PL_STORE_MACHINE, "Software\\Yaro\\Versions", "OTHER", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "7");
    std::string user = dir.read("config/settings/Software/Yaro/Versions");
    EXPECT_NE(user.find("W32_CLIENT=6\n"), std::string::npos) << user;
    EXPECT_NE(user.find("OTHER=7\n"), std::string::npos) << user;
    // A key the program folder lacks is made in the user's config alone.
    ASSERT_EQ(plStoreSet(PL_STORE_MACHINE, "Software\\Yaro\\Fresh", "A", "1"), 0);
    EXPECT_TRUE(dir.exists("config/settings/Software/Yaro/Fresh"));
}

TEST(UserDirsEnv, TheDesktopsFoldersOrTheirDefaultsUnderHome)
{
    struct {
        const char *data, *state;   // null: unset
        std::string wantData, wantState;
    } cases[] = {
        {"/x/data", "/x/state/", "/x/data/yaro", "/x/state/yaro"},
        {nullptr, nullptr, "/home/u/.local/share/yaro", "/home/u/.local/state/yaro"},
        {"relative", "", "/home/u/.local/share/yaro", "/home/u/.local/state/yaro"},   // only absolute counts
    };
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    for (const auto &c : cases) {
        setenv("HOME", "/home/u", 1);
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.state ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
        setenv("XDG_CACHE_HOME", "/c", 1);
        unsetenv("XDG_CONFIG_HOME");
        plUserDirs_t d = plUserDirsFromEnv("yaro");
        EXPECT_EQ(d.data, c.wantData);
        EXPECT_EQ(d.state, c.wantState);
        EXPECT_EQ(d.cache, "/c/yaro");
        EXPECT_EQ(d.config, "/home/u/.config/yaro");
    }
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_FALSE(plUserDirsSet());
}
