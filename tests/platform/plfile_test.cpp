// Platform files: directory search, views that never grow, copies that never leave half a file,
// temp files and the read-only flag.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plfind.h"
#include "tests/support/ytestsupport.h"

namespace fs = std::filesystem;

// Runs one search from start to end and returns the names in the order the search gave them,
// unsorted, so comparing the list also pins that order. A folder gets a trailing "/", so Sites
// comes back as "Sites/" and one string checks both name and kind. The result of plFindFirst goes
// to firstRc, which lets the caller tell an empty match from an error when the list is empty.
static std::vector<std::string> s_FindAll(const char *pattern, int *firstRc)
{
    std::vector<std::string> names;
    plFind_t *s = nullptr;
    plFindEntry_t e;
    *firstRc = plFindFirst(pattern, &s, &e);
    // A search that found nothing must leave the handle null, so this path has nothing to close.
    if (*firstRc != PL_FIND_FOUND) {
        EXPECT_EQ(s, nullptr);
        return names;
    }
    // plFindFirst has already filled e with the first entry, so it is stored before plFindNext
    // overwrites it.
    do
        names.push_back(std::string(e.name) + (e.isDir ? "/" : ""));
    while (plFindNext(s, &e) == PL_FIND_FOUND);
    // Asking once more after the end must still answer PL_FIND_NO_MORE, not start over or fail.
    EXPECT_EQ(plFindNext(s, &e), PL_FIND_NO_MORE);
    plFindClose(s);
    return names;
}

TEST(PlFind, MatchesWithoutRegardToCaseAndKeepsNoMatchApartFromMissingFolder)
{
    ScratchDir dir;
    dir.write("Updates/b.YAI", "");
    dir.write("Updates/A.yai", "");
    dir.write("Updates/c.txt", "");
    dir.write("Updates/Sites/x", "");
    // The lists expect "." and ".." first and then an order that ignores case: c.txt comes before
    // Sites, though byte order would put the capital S first. "*.*" also takes Sites, which has no
    // dot. A missing folder, a file used as a folder and an empty last part are errors, while a
    // readable folder without a match is PL_FIND_NO_MORE.
    struct {
        const char *pattern;
        int rc;
        std::vector<std::string> names;
    } cases[] = {
        {"updates\\*.yai", PL_FIND_FOUND, {"A.yai", "b.YAI"}},
        {"UPDATES/?.TXT", PL_FIND_FOUND, {"c.txt"}},
        {"updates\\*", PL_FIND_FOUND, {"./", "../", "A.yai", "b.YAI", "c.txt", "Sites/"}},
        {"updates\\*.*", PL_FIND_FOUND, {"./", "../", "A.yai", "b.YAI", "c.txt", "Sites/"}},
        {"updates\\sites", PL_FIND_FOUND, {"Sites/"}},
        {"updates\\*.png", PL_FIND_NO_MORE, {}},
        {"missing\\*.yai", PL_FIND_ERROR, {}},
        {"updates\\c.txt\\*", PL_FIND_ERROR, {}},
        {"updates\\", PL_FIND_ERROR, {}},
    };
    for (const auto &c : cases) {
        int rc = -1;
        EXPECT_EQ(s_FindAll(c.pattern, &rc), c.names) << c.pattern;
        EXPECT_EQ(rc, c.rc) << c.pattern;
    }
}

TEST(PlFind, WildcardMatching)
{
    // "abcbd" against "a*b?" needs backtracking: with the first b taken, "?" covers c and "bd" is
    // left over, so "*" has to stretch over "bc" for "b?" to cover "bd". "?" stands for exactly
    // one character, which is why "ac" fails "a?c".
    struct {
        const char *name, *pattern;
        int match;
    } cases[] = {
        {"grass01.tga", "grass*", 1}, {"grass", "grass*", 1},   {"GRASS.TGA", "*.tga", 1},
        {"a.b.c", "*.c", 1},          {"abc", "a?c", 1},        {"ac", "a?c", 0},
        {"abcbd", "a*b?", 1},         {"abcbd", "a*bx", 0},     {"noext", "*.*", 1},
        {"x", "", 0},                 {"", "*", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plFindMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(PlFile, AViewNeverGrowsAndAWritableViewWritesThrough)
{
    ScratchDir dir;
    dir.write("data.bin", "0123456789");
    // The name differs in case from the file on disk; reading data.bin at the end shows that the
    // existing file was changed.
    plFile_t f = plFileOpen("DATA.BIN", PL_OPEN_READWRITE);
    ASSERT_NE(f, PL_FILE_NONE);
    plMapping_t *m = plFileMappingCreate(f, 1);
    ASSERT_NE(m, nullptr);
    char *v = (char *)plFileMappingView(m);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(plFileMappingView(m), nullptr);   // one view per mapping
    v[0] = 'X';
    // Offset 10 is the end of the ten bytes, so the three written bytes make 13 and the final text
    // joins the X stored through the view with the appended "abc".
    ASSERT_EQ(plFileSeek(f, 10), 0);
    EXPECT_EQ(plFileWrite(f, "abc", 3), 3);   // the file grows, the mapping does not
    EXPECT_EQ(plFileSize(f), 13);
    EXPECT_EQ(plFileMappingUnview(m, v), 0);
    EXPECT_EQ(plFileMappingClose(m), 0);
    EXPECT_EQ(plFileClose(f), 0);
    EXPECT_EQ(dir.read("data.bin"), "X123456789abc");

    dir.write("empty", "");
    f = plFileOpen("empty", PL_OPEN_READ);
    EXPECT_EQ(plFileMappingCreate(f, 0), nullptr);   // nothing to map
    plFileClose(f);
}

TEST(PlFile, OpenFailuresSayWhy)
{
    ScratchDir dir;
    dir.write("sub/file", "x");
    EXPECT_EQ(plFileOpen("missing", PL_OPEN_READ), PL_FILE_NONE);
    EXPECT_EQ(plFileLastError(), PL_FERR_NOT_FOUND);
    // Creating a file does not create its folder, so the missing parent is reported as not found.
    EXPECT_EQ(plFileOpen("nofolder\\x", PL_OPEN_CREATE), PL_FILE_NONE);
    EXPECT_EQ(plFileLastError(), PL_FERR_NOT_FOUND);
    EXPECT_EQ(plFileOpen("sub", PL_OPEN_READ), PL_FILE_NONE);   // a folder is no file
    EXPECT_EQ(plFileLastError(), PL_FERR_OTHER);
}

// With a last argument of 1 the copy refuses an existing target; with 0 it replaces it.
TEST(PlFile, CopyTakesEffectWholeOrNotAtAll)
{
    ScratchDir dir;
    dir.write("src", std::string(200000, 's'));
    // This mode differs from the 0600 that temp files get, so the check on "new" shows that the
    // copy takes over the source's permissions.
    fs::permissions(dir.file("src"), fs::perms(0640));
    dir.write("dst", "old");
    EXPECT_EQ(plFileCopy("src", "dst", 1), -1);
    EXPECT_EQ(plFileLastError(), PL_FERR_EXISTS);
    EXPECT_EQ(dir.read("dst"), "old");
    EXPECT_EQ(plFileCopy("SRC", "dst", 0), 0);
    EXPECT_EQ(dir.read("dst"), std::string(200000, 's'));
    EXPECT_EQ(plFileCopy("src", "new", 1), 0);
    EXPECT_EQ(fs::status(dir.file("new")).permissions(), fs::perms(0640));
    EXPECT_EQ(plFileCopy("missing", "other", 0), -1);
    EXPECT_EQ(plFileCopy("src", "nofolder\\x", 0), -1);
    // No temp file is left behind by any of them.
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before the comparison. A
    // leftover temp file or a partial "other" would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dst", "new", "src"}));
}

TEST(PlFile, TempFilesAreOwnAndPrivateUntilRenamedIntoPlace)
{
    ScratchDir dir;
    dir.write("Store/value", "old");
    std::string a, b;
    plFile_t fa = plFileTempCreate("store", &a);
    // The second file is created while the first is still open, so the two names have to differ.
    plFile_t fb = plFileTempCreate("store", &b);
    ASSERT_NE(fa, PL_FILE_NONE);
    ASSERT_NE(fb, PL_FILE_NONE);
    EXPECT_NE(a, b);
    // The folder was asked for as "store", yet the returned path must carry the spelling on disk.
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir.file("Store")));
    EXPECT_EQ(fs::status(a).permissions(), fs::perms(0600));
    EXPECT_EQ(plFileWrite(fa, "new", 3), 3);
    plFileClose(fa);
    plFileClose(fb);
    EXPECT_EQ(plFileRename(a.c_str(), "store\\value"), 0);
    EXPECT_EQ(dir.read("Store/value"), "new");
    EXPECT_EQ(plFileDelete(b.c_str()), 0);
    EXPECT_EQ(plFileDelete(b.c_str()), -1);
}

TEST(PlFile, FoldersAndReadOnlyFlag)
{
    ScratchDir dir;
    EXPECT_EQ(plDirCreate("a"), 0);
    EXPECT_EQ(plDirCreate("A"), -1);   // the same folder
    EXPECT_EQ(plFileLastError(), PL_FERR_EXISTS);
    EXPECT_EQ(plPathKind("A"), PL_PATH_DIR);
    dir.write("a/f", "x");
    EXPECT_EQ(plPathKind("a\\F"), PL_PATH_FILE);
    EXPECT_EQ(plPathKind("a\\g"), PL_PATH_NONE);
    EXPECT_EQ(plDirRemove("a"), -1);   // not empty
    // In 0754 only the owner may write. Setting the flag clears that bit, giving 0554, and
    // clearing the flag gives back the owner's bit alone, with the group and other bits as they
    // were.
    fs::permissions(dir.file("a/f"), fs::perms(0754));
    EXPECT_EQ(plFileSetReadOnly("a\\f", 1), 0);
    EXPECT_EQ(fs::status(dir.file("a/f")).permissions(), fs::perms(0554));
    EXPECT_EQ(plFileSetReadOnly("a\\f", 0), 0);
    EXPECT_EQ(fs::status(dir.file("a/f")).permissions(), fs::perms(0754));
    EXPECT_EQ(plFileSetReadOnly("a\\missing", 0), -1);
    EXPECT_EQ(plFileDelete("a\\f"), 0);
    EXPECT_EQ(plDirRemove("a"), 0);
}

TEST(PlFile, OfferInfoGivesSizeAndCreationTimeOfReadableFilesOnly)
{
    ScratchDir dir;
    // Taken before the file is written, so that a birth time can be checked against a lower bound.
    int64_t before = (int64_t)time(nullptr);
    dir.write("docs/Map.txt", "12345");
    dir.write("docs/empty", "");
    // A modification time far in the past: the creation time is the file's birth (now) where the
    // file system keeps one, else that modification time; never anything else.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // utimensat sets the access and modification times but cannot set a birth time, so the value
    // returned tells which of the two was used.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("docs/Map.txt").c_str(), old, 0), 0);
    int64_t size = -1, created = -1;
    ASSERT_EQ(plFileOfferInfo("docs\\map.TXT", &size, &created), 0);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(created == 1000000000 || (created >= before && created <= (int64_t)time(nullptr))) << created;
    ASSERT_EQ(plFileOfferInfo("docs\\empty", &size, &created), 0);
    EXPECT_EQ(size, 0);

    struct {
        const char *name;
        int why;
    } refused[] = {{"docs\\missing", PL_FERR_NOT_FOUND}, {"docs", PL_FERR_OTHER}, {"", PL_FERR_NOT_FOUND}};
    for (const auto &r : refused) {
        // Both outputs start at 7, a value no refused call should produce, so a write to size
        // before the refusal would be seen.
        size = created = 7;
        EXPECT_EQ(plFileOfferInfo(r.name, &size, &created), -1) << r.name;
        EXPECT_EQ(plFileLastError(), r.why) << r.name;
        EXPECT_EQ(size, 7);   // untouched
    }
    if (geteuid() != 0) {   // root reads any file
        // Without any permission bits even the owner cannot open the file, so a file that exists
        // must still be refused. The mode is put back afterwards.
        fs::permissions(dir.file("docs/empty"), fs::perms::none);
        EXPECT_EQ(plFileOfferInfo("docs\\empty", &size, &created), -1);
        fs::permissions(dir.file("docs/empty"), fs::perms(0644));
    }
}
