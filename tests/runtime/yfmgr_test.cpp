// File manager and pack files: the updates folder before the packs, names without regard to case,
// wildcard searches over both places, the master index's checks and messages, damaged indexes and
// packs refused without a crash, names that would leave the updates folder, and packs opened once.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tools/gen/ypackgen.h"
#include "tests/runtime/yloggedtest.h"
#include "tests/support/ytestsupport.h"

namespace fs = std::filesystem;

// Runs the file manager on small sets of packs made for each test: ypgBuild makes the index and
// pack images, a test may damage them, ypgWrite puts them on disk, and yfFMInitialize loads the
// index before names are opened or searched. The manager keeps one state for the whole process, so
// it is reset after each test and between the cases of a loop. Log text is compared as one string
// of what was written since the last logged() call, so where that call stands decides which lines
// it sees.
class FileMgrTest : public LoggedTest {
protected:
    void TearDown() override
    {
        // The manager's state outlives the fixture object, so it is cleared here, ahead of the
        // base class's own clean-up; otherwise the next test would start with this one's index.
        yfFMReset();
        LoggedTest::TearDown();
    }
    std::string contents(yfFile_t *f)
    {
        std::string s((size_t)yfFileGetSize(f), '\0');
        // The read must return exactly the size the handle reports, which for a pack member is the
        // member's size and not the pack's. An empty member gives 0 for both.
        EXPECT_EQ(yfFileIORead(f, s.data(), s.size()), (long)s.size());
        return s;
    }
    std::string openAndRead(const char *name)
    {
        yfFile_t *f = yfFMOpen(name);
        // A marker of its own keeps a failed open apart from an empty file, which reads as an
        // empty string.
        if (!f)
            return "<null>";
        std::string s = contents(f);
        yfFileClose(f);
        return s;
    }
    std::vector<std::string> findAll(const char *pattern)
    {
        std::vector<std::string> names;
        yfFMSearch_t s;
        yfFindData_t e;
        for (int rc = yfFMFindFirst(&s, pattern, &e); rc == 0; rc = yfFMFindNext(&s, &e))
            names.push_back(e.name);
        // Asking again after the end must keep answering 2. This also runs when yfFMFindFirst
        // found nothing or refused the pattern, so that call has to leave s, which is not
        // initialised here, fit for yfFMFindNext.
        EXPECT_EQ(yfFMFindNext(&s, &e), 2);
        return names;
    }
    // Built with backslashes because the manager's log lines spell pack paths that way.
    std::string packPath(const std::string &file) { return dir.path() + "\\Packages\\" + file; }
};

// The grass files are split over both packs, so a search for them has to cross from one pack to
// the other in the merged index. The empty member covers a size of 0.
static std::vector<ypgPack_t> s_World(void)
{
    return {
        {"base",
         {{"textures\\grass01.tga", "g1"},
          {"textures\\grass02.tga", "g2"},
          {"textures\\rock.tga", "rock"},
          {"a.txt", "alpha"},
          {"empty.dat", ""}}},
        {"more", {{"textures\\grass03.tga", "g3"}, {"textures\\grass04.tga", "g4"}, {"z.txt", "zulu"}}},
    };
}

TEST_F(FileMgrTest, UpdatesFolderWinsAndNamesIgnoreCase)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    // The folder is renamed to lower case, so the start itself must find it without regard to
    // case.
    fs::rename(dir.file("Packages"), dir.file("packages"));
    dir.write("Updates/Textures/Rock.TGA", "loose rock");
    ASSERT_EQ(yfFMInitialize(), 1);
    EXPECT_EQ(yfGetBasePath(), dir.path() + "\\");
    struct {
        const char *name, *want;
        int update;
    } cases[] = {
        {"textures\\rock.tga", "loose rock", 1},
        {"TEXTURES\\ROCK.TGA", "loose rock", 1},
        {"Textures\\Grass03.TGA", "g3", 0},
        {"a.txt", "alpha", 0},
        {"Z.TXT", "zulu", 0},
        {"empty.dat", "", 0},
        {"textures\\grass05.tga", "<null>", 0},
        {"", "<null>", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(openAndRead(c.name), c.want) << c.name;
        // Reports loose files only: a name that lives in a pack opens well but gives 0 here.
        EXPECT_EQ(yfFMUpdateExists(c.name), c.update) << c.name;
    }
    EXPECT_EQ(logged(), "");   // a name found nowhere is no error
    EXPECT_EQ(yfFMDestroy(), 0);
    // A second destroy without a start in between has nothing to end and says so with -1.
    EXPECT_EQ(yfFMDestroy(), -1);
}

// The packs mapped into this process, as /proc/self/maps lists them.
static int s_MappedPacks(void)
{
    // Lines of the map are counted, not distinct packs, and one file may take several lines.
    // Callers therefore test for at least the expected number while packs are open, and for
    // exactly 0 after closing.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(maps, line))
        n += line.find(".ypk") != std::string::npos;
    return n;
}

// The packs a run opened are closed when the file manager is destroyed at exit (nothing is left
// allocated), and open again when a member is asked for after the next start.
TEST_F(FileMgrTest, DestroyClosesThePacksItOpened)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    ASSERT_EQ(yfFMInitialize(), 1);
    EXPECT_EQ(openAndRead("a.txt"), "alpha");
    EXPECT_EQ(openAndRead("z.txt"), "zulu");
    // The two names lie in different packs. Their handles are already closed, yet both packs stay
    // mapped until the manager is destroyed.
    EXPECT_GE(s_MappedPacks(), 2);
    EXPECT_EQ(yfFMDestroy(), 0);
    EXPECT_EQ(s_MappedPacks(), 0);
    ASSERT_EQ(yfFMInitialize(), 1);
    EXPECT_EQ(openAndRead("z.txt"), "zulu");
    // Only the pack that holds z.txt has been asked for since the restart, so one is enough.
    EXPECT_GE(s_MappedPacks(), 1);
    EXPECT_EQ(yfFMDestroy(), 0);
    EXPECT_EQ(s_MappedPacks(), 0);
}

TEST_F(FileMgrTest, WildcardSearchListsLooseFilesThenARunOfTheIndex)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    dir.write("updates/textures/grass02.tga", "loose g2");
    dir.write("updates/textures/grass99.tga", "loose g99");
    ASSERT_EQ(yfFMInitialize(), 1);
    // The index is a.txt, empty.dat, grass01..04, rock, z.txt: the search lands on grass03 and
    // steps back to grass01. The folder's results come first, then the index's: a name in both
    // places is listed twice.
    EXPECT_EQ(findAll("Textures\\Grass*"), (std::vector<std::string>{"grass02.tga", "grass99.tga", "grass01.tga",
                                                                      "grass02.tga", "grass03.tga", "grass04.tga"}));
    // Pack members come by their name below the pattern's folder, as loose files do.
    EXPECT_EQ(findAll("textures\\grass0?.*"),
              (std::vector<std::string>{"grass02.tga", "grass01.tga", "grass02.tga", "grass03.tga", "grass04.tga"}));
    // The first and the last member of a run are listed the same way.
    dir.write("updates/textures/grass04.tga", "loose g4");
    dir.write("updates/textures/grass01.tga", "loose g1");
    EXPECT_EQ(findAll("textures\\grass0?.*"),
              (std::vector<std::string>{"grass01.tga", "grass02.tga", "grass04.tga", "grass01.tga", "grass02.tga",
                                        "grass03.tga", "grass04.tga"}));
    // The folder's search takes "[" as itself, so this one starts in the index: the loose twins
    // are listed there, never lost.
    EXPECT_EQ(findAll("textures\\grass0[12]*"), (std::vector<std::string>{"grass01.tga", "grass02.tga"}));
    EXPECT_EQ(findAll("*.png"), std::vector<std::string>{});
    // A pattern without wildcards is an exact name, and the result still comes without its folder.
    EXPECT_EQ(findAll("textures\\rock.tga"), (std::vector<std::string>{"rock.tga"}));

    // The member handle of an index result reads that member.
    yfFMSearch_t s;
    yfFindData_t e;
    // No loose file starts with z, so the first result already comes from the index and packFile
    // is set.
    ASSERT_EQ(yfFMFindFirst(&s, "z*", &e), 0);
    EXPECT_STREQ(e.name, "z.txt");
    EXPECT_EQ(e.isDirectory, 0);
    ASSERT_NE(s.packFile, nullptr);
    EXPECT_EQ(contents(s.packFile), "zulu");
    EXPECT_EQ(yfFMFindNext(&s, &e), 2);
    // The member handle belongs to the search: the test does not close it, and stepping on clears
    // it. Read the member before the next call.
    EXPECT_EQ(s.packFile, nullptr);
    EXPECT_EQ(yfFMFindFirst(nullptr, "*", &e), 1);
    EXPECT_EQ(yfFMFindNext(nullptr, &e), 1);
}

TEST_F(FileMgrTest, DotEntriesAloneSendTheSearchToTheIndex)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    // The folder exists but is empty, so its listing holds nothing besides the dot entries; these
    // are skipped and the search goes on to the index.
    fs::create_directories(dir.file("Updates"));
    ASSERT_EQ(yfFMInitialize(), 1);
    // This pattern names no folder, so members keep their whole path, and the star matches across
    // backslashes.
    EXPECT_EQ(findAll("*"), (std::vector<std::string>{"a.txt", "empty.dat", "textures\\grass01.tga",
                                                      "textures\\grass02.tga", "textures\\grass03.tga",
                                                      "textures\\grass04.tga", "textures\\rock.tga", "z.txt"}));
    // A folder found in updates comes first, with its flag.
    dir.write("Updates/sub/x", "");
    yfFMSearch_t s;
    yfFindData_t e;
    ASSERT_EQ(yfFMFindFirst(&s, "*", &e), 0);
    EXPECT_STREQ(e.name, "sub");
    EXPECT_EQ(e.isDirectory, 1);
    // The next result is already the index's first: the loose search does not go down into sub, so
    // sub\x is not listed.
    EXPECT_EQ(yfFMFindNext(&s, &e), 0);
    EXPECT_STREQ(e.name, "a.txt");
    // Runs the search out, so that no member handle is left open in s.
    while (yfFMFindNext(&s, &e) == 0) {
    }
}

TEST_F(FileMgrTest, IndexHeaderChecksStopTheStart)
{
    const std::string good = ypgBuild(s_World()).index;
    const std::string initFail = "yfFMInitialize -- Unable to load Pack File Index|";
    // The log field holds only the lines special to a case; the line that ends every failed start
    // is added when comparing.
    struct {
        const char *what;
        std::string index;
        std::string log;
    } cases[] = {
        {"missing", "", "yfOpenMasterPFIndexFile -- Could not open file: " + dir.path() +
                            "\\Packages\\yfPackFileIndex.dat.|"},
        {"short header", good.substr(0, 51), "s_ReadMasterPFIndexHeader -- Error reading header.|"},
        {"magic", "YPAK_INDEY" + good.substr(10), "s_ReadMasterPFIndexHeader -- Not a valid PackFile.|"},
        {"version", good.substr(0, 12) + "0040" + good.substr(16),
         "s_ReadMasterPFIndexHeader -- Incorrect PackFile Version.|"},
        {"pack count", good, "yfGetMasterPFIndex -- Could not get s_MasterPackFileNames.|"},
        {"file counts", good, "yfGetMasterPFIndex -- Mismatched number of files.|"},
        {"table short", good, "s_ReadMasterPackFileDataFiles -- Error reading Index File.|"
                              "yfGetMasterPFIndex -- Could not get s_MasterPFIndex.|"},
        {"name block beyond the file", good, "s_ReadMasterPackFileDataFiles -- Error reading Index File.|"
                                             "yfGetMasterPFIndex -- Could not get s_MasterPFIndex.|"},
        {"pack names beyond the file", good, "s_ReadMasterPackFileNames -- Error reading PackFileName|"
                                             "yfGetMasterPFIndex -- Could not get s_MasterPackFileNames.|"},
    };
    // The cases from here on start as good copies and get one header field changed. This one
    // claims 3 packs where the index names 2.
    ypgPutU32(cases[4].index, YPG_HDR_PACKS, 3);
    // The set has 8 members, so a count of 9 no longer agrees with the rest of the index.
    ypgPutU32(cases[5].index, YPG_HDR_ENTRIES, 9);
    // The table is declared as 7 entries of 16 bytes and the file loses 16 bytes, while the entry
    // count still says 8.
    ypgPutU32(cases[6].index, YPG_HDR_TABLE_SIZE, 16 * 7);
    cases[6].index.resize(cases[6].index.size() - 16);
    // A size near the top of 32 bits: adding as little as 16 to it in 32-bit arithmetic wraps to
    // 0, so a check on such a sum would let it pass. It has to end as a read error.
    ypgPutU32(cases[7].index, YPG_HDR_NAME_SIZE, 0xfffffff0u);
    ypgPutU32(cases[8].index, YPG_HDR_PACKNAME_SIZE, 0xfffffff0u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("Packages"));
        // An empty string stands for no index at all: the folder was just removed and nothing is
        // written.
        if (!c.index.empty())
            dir.write("Packages/yfPackFileIndex.dat", c.index);
        EXPECT_EQ(yfFMInitialize(), 0);
        EXPECT_EQ(logged(), c.log + initFail);
        // Opening after a failed start gives null, and quietly: a line logged here would turn up
        // in the next case's comparison.
        EXPECT_EQ(yfFMOpen("a.txt"), nullptr);
        yfFMReset();
    }
}

TEST_F(FileMgrTest, PackNameLongerThanAllowedEndsTheReading)
{
    // Only the index is written: such names are too long for a Linux file name anyway.
    std::string longName(257, 'p');   // 258 bytes with its terminator
    dir.write("Packages/yfPackFileIndex.dat", ypgBuild({{"ok", {{"a", "1"}}}, {longName, {{"b", "2"}}}}).index);
    EXPECT_EQ(yfFMInitialize(), 0);
    // The first pack's name is fine, but one bad name fails the whole start rather than dropping
    // that pack.
    EXPECT_EQ(logged(), "s_ReadMasterPackFileNames -- ILLEGAL name size (258) max allowed (257).|"
                        "yfGetMasterPFIndex -- Could not get s_MasterPackFileNames.|"
                        "yfFMInitialize -- Unable to load Pack File Index|");
    yfFMReset();
    // 256 characters and the terminator make 257, exactly the limit, so this name is accepted.
    std::string longest(256, 'p');
    dir.write("Packages/yfPackFileIndex.dat", ypgBuild({{"ok", {{"a", "1"}}}, {longest, {{"b", "2"}}}}).index);
    // The start succeeds although no pack file exists, because packs are not opened until a member
    // is asked for.
    ASSERT_EQ(yfFMInitialize(), 1);
    EXPECT_EQ(logged(), "");
}

TEST_F(FileMgrTest, OldOrForeignPackIsRefusedEachTimeWithItsMessage)
{
    ypgImage_t img = ypgBuild(s_World());
    // Bytes 4 to 7 of a pack hold its version and bytes 0 to 3 its mark; each pack gets one of the
    // two wrong.
    img.packs[0].replace(4, 4, "0021");
    img.packs[1].replace(0, 4, "KPAY");
    ASSERT_TRUE(ypgWrite(dir.path(), img));
    ASSERT_EQ(yfFMInitialize(), 1);
    const std::string base = packPath("base.ypk"), more = packPath("more.ypk");
    // The version is printed last character first: the stored 0021 appears as 1200.
    const std::string old = "yfPackFileOpen -- Incorrect PackFile Version: Have Ver 1200 Need Ver 0200 (" + base +
                            ").|yfGetMasterPFIndexFileByName: unable to open packfile " + base + "|";
    EXPECT_EQ(yfFMOpen("a.txt"), nullptr);
    EXPECT_EQ(yfFMOpen("textures\\rock.tga"), nullptr);
    // A failed open is not remembered, so two members of the same pack log the same pair of lines
    // twice.
    EXPECT_EQ(logged(), old + old);
    EXPECT_EQ(yfFMOpen("z.txt"), nullptr);
    EXPECT_EQ(logged(), "yfPackFileOpen -- \"" + more + "\" is not a valid PackFile.|"
                        "yfGetMasterPFIndexFileByName: unable to open packfile " + more + "|");
    EXPECT_EQ(yfPackFileOpen(""), nullptr);
    EXPECT_EQ(yfPackFileOpen("Packages\\none.ypk"), nullptr);
    EXPECT_EQ(logged(), "yfPackFileOpen: no name|yfPackFileOpen: can't open file Packages\\none.ypk|");
}

TEST_F(FileMgrTest, MemberHandlesReadIndependently)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    ASSERT_EQ(yfFMInitialize(), 1);
    yfFile_t *a = yfFMOpen("textures\\rock.tga");
    yfFile_t *b = yfFMOpen("textures\\rock.tga");
    yfFile_t *c = yfFMOpen("a.txt");
    ASSERT_TRUE(a && b && c);
    // Handles on one pack share its mapping; the position and the bounds belong to each handle.
    EXPECT_EQ(a->view, c->view);   // one pack, one view
    char buf[8] = {};
    EXPECT_EQ(yfFileIORead(a, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ro");
    // rock is 4 bytes long, so 1 back from the end is position 3 and only the k is left to read.
    EXPECT_EQ(yfFileSeek(b, 1, 2), 0);
    EXPECT_EQ(yfFileIORead(b, buf, 8), 1);   // cut at the member's end, not the pack's
    EXPECT_EQ(buf[0], 'k');
    EXPECT_EQ(yfFileSeek(b, 5, 0), 1);
    EXPECT_EQ(yfFileWrite(b, "x", 1), -1);   // members are read-only
    yfFileClose(b);
    // Goes on from a's own position 2, and also shows that closing b did not take the shared view
    // away.
    EXPECT_EQ(yfFileIORead(a, buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ck");
    yfFileClose(a);
    EXPECT_EQ(contents(c), "alpha");
    yfFileClose(c);

    // The pack's tree: root, its folders and files, depth first.
    yfPackFile_t *p = yfPackFileOpen((dir.path() + "/Packages/more.ypk").c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->tree.size(), 5u);
    EXPECT_EQ(p->tree[0].name, "more");
    // Only direct children count: textures and z.txt make 2, though the pack's tree has 4 nodes
    // below the root.
    EXPECT_EQ(p->tree[0].childCount, 2u);
    EXPECT_EQ(p->tree[1].name, "textures");
    EXPECT_EQ(p->tree[1].childCount, 2u);
    EXPECT_EQ(p->tree[2].name, "grass03.tga");
    EXPECT_EQ(p->tree[4].name, "z.txt");
    // A pack opened directly is the caller's to close.
    yfPackFileClose(p);
}

TEST_F(FileMgrTest, DamagedEntriesAreNotThereAndTheRestStillWorks)
{
    ypgImage_t img = ypgBuild(s_World());
    // Index order: 0 a.txt, 1 empty.dat, 2..5 grass01..04, 6 rock, 7 z.txt.
    ypgPutU32(img.index, ypgEntryOffset(img.index, 0) + 0, 0x7fffffff);   // name outside the block
    // As these edits use it, an entry has the name's offset at 0, the size at 4, the data's offset
    // at 8 and the pack number at 12. Packs are numbered from 0, so with two of them 2 is the
    // first bad number.
    img.index[ypgEntryOffset(img.index, 7) + 12] = 2;                       // no pack 2
    ypgPutU32(img.index, ypgEntryOffset(img.index, 6) + 8, 0xfffffff0u);   // data beyond the pack
    ypgPutU32(img.index, ypgEntryOffset(img.index, 3) + 4, 0xffff);        // size beyond the pack
    ASSERT_TRUE(ypgWrite(dir.path(), img));
    ASSERT_EQ(yfFMInitialize(), 1);
    // Only damage that shows in the index itself, a bad name offset or pack number, is found at
    // the start. The other two entries need the pack's size, so they pass here and fail when
    // opened.
    EXPECT_EQ(logged(), "s_ReadMasterPackFileDataFiles -- 2 damaged entries are left out.|");
    EXPECT_EQ(openAndRead("a.txt"), "<null>");
    EXPECT_EQ(openAndRead("z.txt"), "<null>");
    EXPECT_EQ(openAndRead("textures\\rock.tga"), "<null>");
    EXPECT_EQ(openAndRead("textures\\grass02.tga"), "<null>");
    // a.txt and z.txt add no line: once left out, they are simply names found nowhere.
    EXPECT_EQ(logged(), "yfGetMasterPFIndexFileByName: textures\\rock.tga lies outside base.ypk|"
                        "yfGetMasterPFIndexFileByName: textures\\grass02.tga lies outside base.ypk|");
    EXPECT_EQ(openAndRead("empty.dat"), "");
    // The neighbours of the damaged entries still open, so leaving entries out did not upset the
    // look-up by name.
    EXPECT_EQ(openAndRead("textures\\grass01.tga"), "g1");
    EXPECT_EQ(openAndRead("textures\\grass04.tga"), "g4");
}

TEST_F(FileMgrTest, DamagedPackTreeIsRefused)
{
    const ypgImage_t img = ypgBuild(s_World());
    // The root entry of more.ypk: words at 8, child count at 16, name length at 20.
    struct {
        const char *what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"child count", 16, 0x40000000},
        {"name length", 20, 0xfffffff0u},
        {"cut short", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ypgImage_t bad = img;
        // An offset of 0 marks the case that cuts the pack to 30 bytes instead of overwriting a
        // word.
        if (c.at)
            ypgPutU32(bad.packs[1], c.at, c.value);
        else
            bad.packs[1].resize(30);
        ASSERT_TRUE(ypgWrite(dir.path(), bad));
        ASSERT_EQ(yfFMInitialize(), 1);
        // Throws away whatever the start logged, so the comparison below sees only the open.
        logged();
        EXPECT_EQ(yfFMOpen("z.txt"), nullptr);
        EXPECT_EQ(logged(), "yfPackFileOpen: unable to read index|yfGetMasterPFIndexFileByName: unable to open "
                            "packfile " + packPath("more.ypk") + "|");
        // The damage is confined to one pack; members of the other still read.
        EXPECT_EQ(openAndRead("a.txt"), "alpha");
        // Without this the next case could meet state from this one instead of the files it is
        // about to write.
        yfFMReset();
    }
}

TEST_F(FileMgrTest, NamesThatLeaveTheUpdatesFolderAreRefused)
{
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild(s_World())));
    // This file really exists one level above Updates, so a null result below means the name was
    // refused and not that nothing was there.
    dir.write("secret.txt", "secret");
    dir.write("Updates/in.txt", "in");
    ASSERT_EQ(yfFMInitialize(), 1);
    const std::string names[] = {"..\\secret.txt", "sub\\..\\..\\secret.txt", "../secret.txt",
                                 dir.path() + "/secret.txt", "C:\\secret.txt", "\\secret.txt"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(yfFMOpen(name.c_str()), nullptr);
        EXPECT_EQ(yfFMUpdateExists(name.c_str()), 0);
        // Each of the two calls logs the refusal under its own name, with the name exactly as it
        // was passed.
        EXPECT_EQ(logged(), std::string("yfFMOpen: refused name ") + name + "|yfFMUpdateExists: refused name " +
                                name + "|");
    }
    // The refused search lists nothing, and the extra yfFMFindNext in findAll adds no second line.
    EXPECT_EQ(findAll("..\\*"), std::vector<std::string>{});
    EXPECT_EQ(logged(), "yfFMFindFirst: refused name ..\\*|");
    EXPECT_EQ(openAndRead("in.txt"), "in");
}

TEST_F(FileMgrTest, ConcurrentFirstUsesOpenAPackOnce)
{
    // Each member has its own length and letter, 1000 bytes of a up to 1015 of p, so a handle
    // given to the wrong thread's name shows up in its contents.
    std::vector<ypgFile_t> files;
    for (int i = 0; i < 16; i++)
        files.push_back({"f" + std::to_string(i), std::string(1000 + i, (char)('a' + i))});
    ASSERT_TRUE(ypgWrite(dir.path(), ypgBuild({{"shared", files}})));
    ASSERT_EQ(yfFMInitialize(), 1);
    // Sized before the threads start, so each writes its own slot without a lock; the slots are
    // read only after the joins.
    std::vector<yfFile_t *> handles(16);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; i++)
        threads.emplace_back([&handles, i] { handles[i] = yfFMOpen(("f" + std::to_string(i)).c_str()); });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 16; i++) {
        ASSERT_NE(handles[i], nullptr);
        // Equal view pointers show that the threads ended up sharing one mapping of the pack.
        EXPECT_EQ(handles[i]->view, handles[0]->view);
        EXPECT_EQ(contents(handles[i]), std::string(1000 + i, (char)('a' + i)));
    }
    for (yfFile_t *h : handles)
        yfFileClose(h);
}

TEST(FileMgrMatch, WildcardPatterns)
{
    // The matcher minds case, though the searches above do not. A ] right after [ or [! is an
    // ordinary member of the set, a dash before the closing ] stands for itself, the reversed
    // range [z-a] matches the dash but not y, and a set that is never closed fails to match x.
    struct {
        const char *name, *pattern;
        int match;
    } cases[] = {
        {"grass01.tga", "grass*", 1},  {"grass", "grass*", 1},     {"grass", "*", 1},
        {"", "*", 1},                  {"abc", "a?c", 1},          {"ac", "a?c", 0},
        {"Grass", "grass", 0},         {"a.b.c", "*.c", 1},        {"abcbd", "a*b?", 1},
        {"b", "[abc]", 1},             {"d", "[abc]", 0},          {"d", "[!abc]", 1},
        {"m", "[a-z]", 1},             {"M", "[a-z]", 0},          {"-", "[z-a]", 1},
        {"y", "[z-a]", 0},             {"]", "[]a]", 1},           {"]", "[!]a]", 0},
        {"b", "[a-]", 0},              {"-", "[a-]", 1},           {"x", "[abc", 0},
        {"tex\\g1.tga", "tex\\g[0-9].*", 1}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", 0},
    };
    // In the last row no c ever comes, so a matcher that retried every split between the stars
    // would take very long; going back only to the latest star keeps it short.
    for (const auto &c : cases)
        EXPECT_EQ(yfMatchPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    EXPECT_EQ(yfMatchPattern(nullptr, "*"), 0);
}

// Mutated indexes and packs: loading and using them must never read outside what was read or
// mapped (run under AddressSanitizer). YARO_FUZZ_ITERATIONS runs it longer.
TEST_F(FileMgrTest, MutatedIndexesAndPacksNeverCrash)
{
    const ypgImage_t good = ypgBuild(s_World());
    const char *env = getenv("YARO_FUZZ_ITERATIONS");
    // A setting that atoi reads as 0 runs no iteration and then fails the check on loaded at the
    // end.
    int iterations = env ? atoi(env) : 400;
    // A fixed seed repeats the same sequence of numbers on each run, so a failing iteration can be
    // met again.
    std::mt19937 rng(12345);
    int loaded = 0;
    for (int it = 0; it < iterations; it++) {
        ypgImage_t img = good;
        // Two of every three iterations damage the index and the third a pack, in turn: iteration
        // 2 takes pack 0, iteration 5 pack 1.
        std::string &target = it % 3 == 2 ? img.packs[it % 2] : img.index;
        int edits = 1 + (int)(rng() % 4);
        for (int k = 0; k < edits; k++) {
            size_t at = rng() % target.size();
            switch (rng() % 4) {
            case 0:
                target[at] = (char)rng();
                break;
            case 1:   // a plausible small or huge number in a field
                // Rounding down to a multiple of 4 aims at a whole field, 13 becoming 12. It only
                // lowers the offset, so the four bytes checked for still fit.
                if (at + 4 <= target.size())
                    ypgPutU32(target, at & ~(size_t)3, rng() % 2 ? rng() % 64 : 0xffffffffu - rng() % 64);
                break;
            case 2:
                target.resize(at);
                break;
            default:
                // Inserting 1 to 8 bytes shifts everything behind them, so later fields are read
                // from the wrong places.
                target.insert(at, 1 + rng() % 8, (char)rng());
                break;
            }
            // Cutting at offset 0 leaves nothing, and another round would take a remainder by a
            // size of 0.
            if (target.empty())
                break;
        }
        ASSERT_TRUE(ypgWrite(dir.path(), img));
        // A refused start is a valid outcome; only an index that loads is put to use.
        if (yfFMInitialize()) {
            loaded++;
            for (const char *name : {"a.txt", "empty.dat", "textures\\grass01.tga", "textures\\grass04.tga",
                                     "textures\\rock.tga", "z.txt"}) {
                yfFile_t *f = yfFMOpen(name);
                if (f) {
                    std::string s((size_t)yfFileGetSize(f), '\0');
                    // Whatever size a damaged entry gives, a handle that did open must deliver
                    // that many bytes.
                    EXPECT_EQ(yfFileIORead(f, s.data(), s.size()), (long)s.size());
                    yfFileClose(f);
                }
            }
            // The names are ignored; the searches run to walk the damaged index, and findAll still
            // checks that they end with 2.
            findAll("*");
            findAll("textures\\*");
        }
        // Runs after a failed start too, so each iteration begins from a cleared manager before
        // new files are written.
        yfFMReset();
    }
    EXPECT_GT(loaded, 0);   // some mutations leave a usable index, so the look-ups were exercised
}
