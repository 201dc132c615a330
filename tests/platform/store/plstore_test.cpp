// Settings store: round trips, names without regard to case, file modes, refused key paths, a write
// interrupted half-way, damaged files, values served from memory and batches written at once.
#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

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

// The file events of one folder, read from inotify as they come (a real count of the opens, writes
// and renames the store makes there).
class FolderEvents {
public:
    explicit FolderEvents(const std::string &dir)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, dir.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~FolderEvents() { close(fd); }
    // Reads what has come; counts[mask] by name ("" counts every name).
    int count(uint32_t mask, const std::string &name = "")
    {
        alignas(struct inotify_event) char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n;) {
                auto *e = (struct inotify_event *)p;
                seen.emplace_back(e->mask, e->len ? std::string(e->name) : std::string());
                p += sizeof *e + e->len;
            }
        int k = 0;
        for (auto &e : seen)
            if ((e.first & mask) && (name.empty() || e.second == name))
                k++;
        return k;
    }
    void clear() { count(0), seen.clear(); }
    int fd;
    std::vector<std::pair<uint32_t, std::string>> seen;
};

static std::vector<std::string> s_Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

// A damaged file keeps its good pairs; its junk is dropped on reading and not written back by the
// next save, and the file read is bounded.
TEST_F(StoreTest, DamagedFilesKeepTheirGoodPairsAndLoseTheirJunk)
{
    std::mt19937 rng(86);
    std::string random(4u << 20, '\0');
    for (size_t i = 0; i < random.size(); i += 4) {
        uint32_t r = rng();
        memcpy(&random[i], &r, 4);
    }
    std::string junk = "RoverMode=FALSE\n"
                       "no equals sign here\n"
                       "=a value without a name\n"
                       "Bell\x07Name=1\n"
                       "Bad\xff\xfeUtf8=1\n"
                       "Bad\xc3\x28Name=1\n"
                       "OldForm=\xc1\xe2\x80\n"
                       "Mixed=\xfa\xcc\x91K\n"
                       "Caf\xc3\xa9=1\n"
                       "Ctrl=a\x01z\n"
                       "ROVERMODE=TRUE\n"   // the name again: the first one holds
                       + std::string(300, 'N') + "=too long a name\n"
                       "HomePage=http://caf\xc3\xa9.example/\ttab\n"
                       "Cut=this last line has no end";
    std::string many;
    for (int i = 0; i < 60000; i++)
        many += "Filler" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";   // 3 MiB
    const struct {
        const char *what;
        std::string bytes;
        std::vector<std::string> kept;   // the file after one more value was set
    } cases[] = {
        {"random bytes", random, {"Added=1"}},
        {"junk pairs", junk,
         {"RoverMode=FALSE", "OldForm=\xc1\xe2\x80", "HomePage=http://caf\xc3\xa9.example/\ttab",
          "Cut=this last line has no end", "Added=1"}},
    };
    const std::string rel = "user/Software/Yaro/YaroSpace/Preferences";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(std::filesystem::path(dir.file(rel)).parent_path());
        dir.write(rel, c.bytes);
        ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Added", "1"), 0);
        std::vector<std::string> lines = s_Lines(dir.read(rel));
        EXPECT_TRUE(lines == c.kept) << lines.size() << " lines written back";
        std::filesystem::remove(dir.file(rel));
    }
    // Too large: read up to the bound (a whole number of lines, at most 4096 pairs), not past it.
    dir.write(rel, many);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Filler0", buf, sizeof buf), 40);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Filler4095", buf, sizeof buf), 40);
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Filler4096", buf, sizeof buf), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Added", "1"), -1);   // no room for more
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Filler0", "short"), 0);
    std::vector<std::string> lines = s_Lines(dir.read(rel));
    ASSERT_EQ(lines.size(), 4096u);
    EXPECT_EQ(lines[0], "Filler0=short");
    EXPECT_EQ(lines[4095], "Filler4095=" + std::string(40, 'v'));
    // What could not be read back is refused on writing, with the old value kept.
    for (const char *name : {"", "Tab\tName", "New\nLine"})
        EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, name, "1"), -1) << name;
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, std::string(256, 'n').c_str(), "1"), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Filler0", "a\x01z"), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Bad\xc3Name", "1"), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Filler0", "\xc1z"), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Filler0", std::string(65537, 'v').c_str()), -1);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "Filler0", buf, sizeof buf), buf), "short");
}

// Once read, gets do not open the file again; a file another process puts in place is read again.
TEST_F(StoreTest, GetsAreServedFromMemoryUntilTheFileChanges)
{
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", "TRUE"), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "SkyOn", "FALSE"), 0);
    const std::string folder = dir.file("user/Software/Yaro/YaroSpace");
    FolderEvents events(folder);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(plStoreGet(PL_STORE_USER, kPrefs, i % 2 ? "HUDAlwaysOn" : "skyon", buf, sizeof buf), i % 2 ? 4 : 5);
        EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Missing", buf, sizeof buf), -1);
    }
    EXPECT_EQ(events.count(IN_OPEN, "Preferences"), 0);
    // Another process's atomic write.
    dir.write("user/Software/Yaro/YaroSpace/other", "HUDAlwaysOn=FALSE\n");
    ASSERT_EQ(rename(dir.file("user/Software/Yaro/YaroSpace/other").c_str(), (folder + "/Preferences").c_str()), 0);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", buf, sizeof buf), buf), "FALSE");
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "SkyOn", buf, sizeof buf), -1);
    EXPECT_GE(events.count(IN_OPEN, "Preferences"), 1);
    // Changed in place within the same clock tick, keeping its size: read again all the same.
    dir.write("user/Software/Yaro/YaroSpace/Preferences", "HUDAlwaysOn=FALS\n");
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    struct stat st;
    ASSERT_EQ(stat((folder + "/Preferences").c_str(), &st), 0);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", buf, sizeof buf), buf), "FALS");
    dir.write("user/Software/Yaro/YaroSpace/Preferences", "HUDAlwaysOn=TRUE\n");
    times[1] = st.st_mtim;   // the time of the first write
    ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/Preferences").c_str(), times, 0), 0);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "HUDAlwaysOn", buf, sizeof buf), buf), "TRUE");
}

// A batch's sets land in one atomic write per key file at its commit; until then the file on disk
// is untouched. A value set to what it already holds writes nothing.
TEST_F(StoreTest, ABatchIsOneAtomicWrite)
{
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "RoverMode", "TRUE"), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "Gone", "1"), 0);
    const std::string rel = "user/Software/Yaro/YaroSpace/Preferences";
    const std::string before = dir.read(rel);
    FolderEvents events(dir.file("user/Software/Yaro/YaroSpace"));
    plStoreBegin();
    for (const char *name : {"RoverMode", "FlyingMode", "RLDPVM", "Precache", "DArrowOn", "LabelsOn", "HUDAlwaysOn"})
        ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, name, "FALSE"), 0) << name;
    plStoreBegin();   // a page's own batch inside the dialog's
    ASSERT_EQ(plStoreDelete(PL_STORE_USER, kPrefs, "gone"), 0);
    EXPECT_EQ(plStoreDelete(PL_STORE_USER, kPrefs, "gone"), -1);
    ASSERT_EQ(plStoreCommit(nullptr), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, "Software\\Yaro\\YaroSpace\\Other", "A", "1"), 0);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, kPrefs, "flyingmode", buf, sizeof buf), buf), "FALSE");
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "Gone", buf, sizeof buf), -1);
    EXPECT_EQ(dir.read(rel), before);
    EXPECT_EQ(events.count(IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    std::string why = "untouched";
    ASSERT_EQ(plStoreCommit(&why), 0);
    EXPECT_EQ(why, "untouched");
    EXPECT_EQ(events.count(IN_MOVED_TO, "Preferences"), 1);
    EXPECT_EQ(events.count(IN_MOVED_TO, "Other"), 1);
    EXPECT_EQ(events.count(IN_CLOSE_WRITE), 2);   // one temp file each
    EXPECT_EQ(s_Lines(dir.read(rel)), (std::vector<std::string>{"RoverMode=FALSE", "FlyingMode=FALSE", "RLDPVM=FALSE",
                                                                "Precache=FALSE", "DArrowOn=FALSE", "LabelsOn=FALSE",
                                                                "HUDAlwaysOn=FALSE"}));
    // Nothing changed: nothing written.
    events.clear();
    plStoreBegin();
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "RoverMode", "FALSE"), 0);
    ASSERT_EQ(plStoreCommit(&why), 0);
    ASSERT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "RLDPVM", "FALSE"), 0);
    EXPECT_EQ(events.count(IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
}

// A folder where the file should be: the batch's commit fails with the reason, the values stay as
// they are on disk, and no temp file is left beside it.
TEST_F(StoreTest, ABatchThatCannotBeWrittenSaysWhy)
{
    const std::string rel = "user/Software/Yaro/YaroSpace/Preferences";
    std::filesystem::create_directories(dir.file(rel));
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "RoverMode", buf, sizeof buf), -1);
    EXPECT_EQ(plStoreSet(PL_STORE_USER, kPrefs, "RoverMode", "TRUE"), -1);
    plStoreBegin();
    plStoreSet(PL_STORE_USER, kPrefs, "RoverMode", "FALSE");
    ASSERT_EQ(plStoreSet(PL_STORE_USER, "Software\\Yaro\\YaroSpace\\Other", "A", "1"), 0);
    std::string why;
    EXPECT_EQ(plStoreCommit(&why), -1);
    EXPECT_NE(why.find("Preferences: Is a directory"), std::string::npos) << why;
    EXPECT_EQ(plStoreGet(PL_STORE_USER, kPrefs, "RoverMode", buf, sizeof buf), -1);
    EXPECT_STREQ((plStoreGet(PL_STORE_USER, "Software\\Yaro\\YaroSpace\\Other", "A", buf, sizeof buf), buf), "1");
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.file("user/Software/Yaro/YaroSpace")))
        entries += e.path().filename() != "Other";
    EXPECT_EQ(entries, 1);   // the folder itself
}
