// File I/O: mapped and unmapped handles, reads cut at the end, seeks, views that never grow,
// searches, path creation and the whole-file operations, with their log lines.
#include <filesystem>
#include <string>

#include "runtime/yfile.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/runtime/yloggedtest.h"
#include "tests/support/ytestsupport.h"

namespace fs = std::filesystem;

// Exercises the file layer through real files in the fixture's folder, comparing return values,
// file positions and the log lines each failure leaves. A handle is opened, read, written or
// seeked, and closed by the test; whether it has a view decides how it behaves, since a mapped
// file keeps its size while a created one has no view and grows with its writes. The log is
// compared as one string with a bar after each line, so the order of the failing calls within a
// test matters.
class FileIOTest : public LoggedTest {};

TEST_F(FileIOTest, MissingFileGivesNullWithoutALogLine)
{
    EXPECT_EQ(yfFileIOOpen("missing.dat", YF_MODE_READ), nullptr);
    EXPECT_EQ(yfFileIOOpen("nofolder\\missing.dat", YF_MODE_READWRITE), nullptr);
    EXPECT_EQ(logged(), "");
    // An empty name and a name that turns out to be a folder are logged, unlike a file that is
    // merely missing.
    EXPECT_EQ(yfFileIOOpen("", YF_MODE_READ), nullptr);
    dir.write("folder/x", "");
    EXPECT_EQ(yfFileIOOpen("folder", YF_MODE_READ), nullptr);
    EXPECT_EQ(logged(), "yfFileIOOpen: no file specified|yfFileOpen: couldn't create file handle|");
}

TEST_F(FileIOTest, EmptyFileIsNotMappedAndReadsNothing)
{
    dir.write("empty.dat", "");
    // The name differs in case from the file on disk, so this open also relies on look-ups that
    // ignore case.
    yfFile_t *f = yfFileIOOpen("EMPTY.DAT", YF_MODE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->view, nullptr);
    EXPECT_EQ(f->mapping, nullptr);
    EXPECT_EQ(yfFileGetSize(f), 0);
    char buf[4];
    EXPECT_EQ(yfFileIORead(f, buf, sizeof buf), 0);
    yfFileClose(f);
}

TEST_F(FileIOTest, ReadsAreCutAtTheEnd)
{
    std::string bytes;
    for (int i = 0; i < 120; i++)
        bytes += (char)i;
    dir.write("f120", bytes);
    yfFile_t *f = yfFileIOOpen("f120", YF_MODE_READ);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->view, nullptr);
    ASSERT_EQ(yfFileSeek(f, 90, 0), 0);
    char buf[100];
    // From position 90 only 120 - 90 = 30 bytes are left, so a request for 100 returns 30 and the
    // last one read is byte 119.
    EXPECT_EQ(yfFileIORead(f, buf, 100), 30);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(buf[29], 119);
    EXPECT_EQ(yfFileTell(f), 120);
    EXPECT_EQ(yfFileIORead(f, buf, 100), 0);
    EXPECT_EQ(yfFileIORead(f, buf, 0), 0);
    // Bad arguments give -1 and a log line, while reading at the end or asking for 0 bytes gives 0
    // and logs nothing.
    EXPECT_EQ(yfFileIORead(f, nullptr, 1), -1);
    EXPECT_EQ(yfFileIORead(nullptr, buf, 1), -1);

    // Whole items: 120 bytes hold 3 items of 40 and not 4.
    ASSERT_EQ(yfFileSeek(f, 0, 0), 0);
    // The first call uses 80 of the 120 bytes, so the second finds 40 left, returns 1 item instead
    // of 2 and logs the shortfall.
    EXPECT_EQ(yfFileReadItems(f, buf, 40, 2), 2);
    EXPECT_EQ(yfFileReadItems(f, buf, 40, 2), 1);
    EXPECT_EQ(yfFileReadItems(f, buf, 0, 2), 0);
    EXPECT_EQ(yfFileReadItems(f, nullptr, 1, 1), -1);
    yfFileClose(f);
    EXPECT_EQ(logged(), "yfFileIORead: no buffer|yfFileIORead: no file|"
                        "yfFileReadItems: unable to read all items|yfFileReadItems: no buffer|");
}

TEST_F(FileIOTest, SeeksOnMappedAndUnmappedHandlesAlike)
{
    dir.write("mapped", std::string(100, 'm'));
    yfFile_t *mapped = yfFileIOOpen("mapped", YF_MODE_READ);
    yfFile_t *created = yfFileIOOpen("created", YF_MODE_CREATE);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->view, nullptr);
    // Gives the created file the same 100 bytes of length as the mapped one, so the loop can
    // expect the same positions of both.
    EXPECT_EQ(yfFileWrite(created, std::string(100, 'c').data(), 100), 100);
    for (yfFile_t *f : {mapped, created}) {
        SCOPED_TRACE(f == mapped ? "mapped" : "created");
        EXPECT_EQ(yfFileSeek(f, 0, 2), 0);
        EXPECT_EQ(yfFileTell(f), 100);
        // Origin 2 counts backwards from the end: an offset of 4 lands on 100 - 4 = 96, where
        // fseek would go past the end.
        EXPECT_EQ(yfFileSeek(f, 4, 2), 0);
        EXPECT_EQ(yfFileTell(f), 96);
        EXPECT_EQ(yfFileSeek(f, -6, 1), 0);
        EXPECT_EQ(yfFileTell(f), 90);
        EXPECT_EQ(yfFileSeek(f, 101, 0), 1);   // refused, position kept
        // From 90, an offset of -91 would land on -1, so it is refused just as 101 is; position
        // 100, the end itself, is allowed.
        EXPECT_EQ(yfFileSeek(f, -91, 1), 1);
        EXPECT_EQ(yfFileTell(f), 90);
        EXPECT_EQ(yfFileSeek(f, 0, 3), 1);
        char buf[20];
        EXPECT_EQ(yfFileIORead(f, buf, 20), 10);   // the system file pointer moved with the seek
        EXPECT_EQ(buf[0], f == mapped ? 'm' : 'c');
    }
    EXPECT_EQ(yfFileSeek(nullptr, 0, 0), 1);
    EXPECT_EQ(yfFileGetSize(nullptr), -1);
    EXPECT_EQ(yfFileTell(nullptr), -1);
    yfFileClose(mapped);
    yfFileClose(created);
    // Each handle is refused three times in the loop, in this order, so the block is expected once
    // for each of the two.
    std::string bounds = "yfFileSeek: seek out of bounds|yfFileSeek: seek out of bounds|"
                         "yfFileSeek: unknown seek origin|";
    EXPECT_EQ(logged(), bounds + bounds + "yfFileSeek: no file|yfFileGetSize: no file|");
}

TEST_F(FileIOTest, AMappedFileNeverGrowsButACreatedOneDoes)
{
    dir.write("rw", std::string(100, '.'));
    yfFile_t *f = yfFileIOOpen("rw", YF_MODE_READWRITE);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->view, nullptr);
    ASSERT_EQ(yfFileSeek(f, 95, 0), 0);
    // 95 + 10 passes the end at 100. Unlike a read, the write is not cut to the 5 bytes that fit:
    // it fails whole and the position stays.
    EXPECT_EQ(yfFileWrite(f, "0123456789", 10), -1);
    EXPECT_EQ(yfFileTell(f), 95);
    EXPECT_EQ(yfFileWrite(f, "01234", 5), 5);
    EXPECT_EQ(yfFileGetSize(f), 100);
    yfFileClose(f);
    EXPECT_EQ(dir.read("rw"), std::string(95, '.') + "01234");

    yfFile_t *c = yfFileIOOpen("RW", YF_MODE_CREATE);   // empties the file it names
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(yfFileGetSize(c), 0);
    EXPECT_EQ(yfFileWrite(c, "abc", 3), 3);
    EXPECT_EQ(yfFileGetSize(c), 3);   // follows the writes
    // Writing 0 bytes is a success that returns 0 and logs nothing.
    EXPECT_EQ(yfFileWrite(c, "abc", 0), 0);
    EXPECT_EQ(yfFileWrite(c, nullptr, 1), -1);
    EXPECT_EQ(yfFileWrite(nullptr, "x", 1), -1);
    yfFileClose(c);
    EXPECT_EQ(dir.read("rw"), "abc");
    EXPECT_EQ(logged(), "yfFileWrite: write exceeds size of view|yfFileWrite: no buffer|"
                        "yfFileWrite: no file|");
}

TEST_F(FileIOTest, AFileOpenedForReadingRefusesWrites)
{
    // Its view is mapped read-only: writing into it must be refused, not crash.
    dir.write("ro", "abcdef");
    yfFile_t *f = yfFileIOOpen("ro", YF_MODE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(yfFileWrite(f, "x", 1), -1);
    EXPECT_EQ(yfFileTell(f), 0);
    yfFileClose(f);
    EXPECT_EQ(dir.read("ro"), "abcdef");
    EXPECT_EQ(logged(), "yfFileWrite: file is read-only|");
}

TEST_F(FileIOTest, SearchesTellNoMatchFromMissingFolder)
{
    dir.write("Updates/a.yai", "");
    dir.write("Updates/B.YAI", "");
    yfSearch_t s = nullptr;
    yfFindData_t e;
    ASSERT_EQ(yfFileIOFindFirst("updates\\*.yai", &s, &e), 0);
    // The order expected here ignores case; by byte values B.YAI would come before a.yai.
    EXPECT_STREQ(e.name, "a.yai");
    EXPECT_EQ(e.isDirectory, 0);
    EXPECT_EQ(yfFileIOFindNext(s, &e), 0);
    EXPECT_STREQ(e.name, "B.YAI");
    // A search returns 0 for a match, 2 when there is none or no more, and 1 for a missing folder
    // or a bad argument.
    EXPECT_EQ(yfFileIOFindNext(s, &e), 2);
    EXPECT_EQ(yfFileIOFindClose(s), 0);
    EXPECT_EQ(yfFileIOFindFirst("updates\\*.tga", &s, &e), 2);
    EXPECT_EQ(yfFileIOFindFirst("nothere\\*.yai", &s, &e), 1);
    ASSERT_EQ(yfFileIOFindFirst("*", &s, &e), 0);
    EXPECT_STREQ(e.name, ".");
    EXPECT_EQ(e.isDirectory, 1);
    // A null entry fails the call but leaves the search open, so it must still be closed and the
    // close succeeds.
    EXPECT_EQ(yfFileIOFindNext(s, nullptr), 1);
    EXPECT_EQ(yfFileIOFindClose(s), 0);
    EXPECT_EQ(yfFileIOFindNext(nullptr, &e), 1);
    EXPECT_EQ(yfFileIOFindClose(nullptr), 1);
    EXPECT_EQ(logged(), "yfFileIOFindNext: no file entry|yfFileIOFindNext: no search|"
                        "yfFileIOFindClose: no search|");
}

TEST_F(FileIOTest, PathCreateMakesEveryPartAFolder)
{
    // The drive prefix is dropped and the path lands in the test folder. The last part becomes a
    // folder too, whatever its name looks like.
    EXPECT_EQ(yfPathCreate("C:\\a\\b\\c.txt"), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c.txt")));
    EXPECT_EQ(yfPathCreate("A\\B\\d\\"), 0);   // existing parts found without regard to case
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/d")));
    EXPECT_EQ(yfPathCreate((dir.path() + "/x/y").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("x/y")));
    EXPECT_EQ(yfFileExists("a\\B\\C.TXT"), 1);
    EXPECT_EQ(yfFileExists("a\\nothing"), 0);
    EXPECT_EQ(yfFileExists(nullptr), 0);

    dir.write("file", "");
    // A plain file stands where a folder is needed, which is logged; the null path below fails
    // without a line.
    EXPECT_EQ(yfPathCreate("file\\b"), 1);
    EXPECT_EQ(yfPathCreate(nullptr), 1);
    EXPECT_EQ(logged(), "yfPathCreate: file exists and is not a directory...|");
}

TEST_F(FileIOTest, WholeFileOperations)
{
    dir.write("Data/one", "1");
    dir.write("two", "2");
    // A nonzero third argument refuses to replace an existing target, so two keeps its content;
    // with 0 it is overwritten.
    EXPECT_EQ(yfFileCopy("data\\one", "two", 1), 1);
    EXPECT_EQ(dir.read("two"), "2");
    EXPECT_EQ(yfFileCopy("data\\one", "two", 0), 0);
    EXPECT_EQ(dir.read("two"), "1");
    EXPECT_EQ(yfFileCopy(nullptr, "two", 0), 1);

    // Read-only takes the write bit away, 0640 to 0440, and undoing it must give back the owner's
    // bit alone: 0660 would be wrong.
    fs::permissions(dir.file("two"), fs::perms(0640));
    EXPECT_EQ(yfFileSetReadOnly("TWO", 1), 0);
    EXPECT_EQ(fs::status(dir.file("two")).permissions(), fs::perms(0440));
    EXPECT_EQ(yfFileSetReadOnly("two", 0), 0);
    EXPECT_EQ(fs::status(dir.file("two")).permissions(), fs::perms(0640));
    EXPECT_EQ(yfFileSetReadOnly(nullptr, 0), 1);

    EXPECT_EQ(yfDirectoryRemove("data"), 1);   // not empty
    EXPECT_EQ(yfFileDelete("DATA\\ONE"), 0);
    // The file is already gone, so a second delete reports failure.
    EXPECT_EQ(yfFileDelete("data\\one"), 1);
    EXPECT_EQ(yfDirectoryRemove("data"), 0);
    EXPECT_FALSE(dir.exists("Data"));
    EXPECT_EQ(yfFileDelete(nullptr), 1);
    EXPECT_EQ(yfDirectoryRemove(nullptr), 1);
}
