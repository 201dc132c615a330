// Member directories: lookups, member reads, line reads, disk fall-through and archive files.
#include "engine/content/ydir.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ybyteorder.h"
#include "tools/gen/ytexgen.h"
#include "tests/support/ytestsupport.h"

// Checks member directories held in memory, in archive files and over the disk, through one set of
// file calls. A name is looked up among the members first and then, if fall-through is on, on
// disk; a null directory goes straight to disk. Open handles tie the parts together: while one is
// open, closing the directory or deleting the member is refused, so handles are closed first. The
// archive tests compare whole files byte for byte with an independent generator and feed damaged
// copies to the open call.
TEST(YDir, NamesAreCaseFreeAndCutAt63)
{
    char a[] = "abc", b[] = "xyz";
    // Room for two members, so the third new name below is refused as full, while a name already
    // present still reports a duplicate even then.
    YDIR *dir = YDIR_CreateMemory(2);
    ASSERT_NE(dir, nullptr);
    std::string longName(70, 'q');
    longName[0] = 'L';
    EXPECT_EQ(YDIR_AddMemoryFile(dir, "Model.Y3M", a, 3), YDIR_OK);
    EXPECT_STREQ(dir->entries[0].name, "model.y3m");
    EXPECT_EQ(YDIR_AddMemoryFile(dir, "MODEL.y3m", b, 3), YDIR_ERR_EXISTS);   // duplicate before full
    EXPECT_EQ(YDIR_AddMemoryFile(dir, longName.c_str(), b, 3), YDIR_OK);
    EXPECT_EQ(strlen(dir->entries[1].name), 63u);
    EXPECT_EQ(YDIR_AddMemoryFile(dir, "model.Y3M", b, 3), YDIR_ERR_EXISTS);
    EXPECT_EQ(YDIR_AddMemoryFile(dir, "third", b, 3), YDIR_ERR_FULL);
    EXPECT_EQ(YDIR_AddMemoryFile(nullptr, "x", b, 3), YDIR_ERR_NODIR);

    YDIRFILE *f = YDIR_FileOpen(dir, "mOdEl.y3M", "rb");
    ASSERT_NE(f, nullptr);
    // Agrees with the stored name only in its first 63 characters, ignoring case. The lookup cuts
    // the name it is given just as the add does, so the different tail does not matter and the
    // bytes of b come back.
    std::string other = "l" + std::string(62, 'Q') + "different tail";
    YDIRFILE *g = YDIR_FileOpen(dir, other.c_str(), "rb");
    ASSERT_NE(g, nullptr);
    char buf[4] = {};
    EXPECT_EQ(YDIR_FileRead(buf, 1, 3, g), 3u);
    EXPECT_STREQ(buf, "xyz");
    // Refused while f and g are open. The directory stays usable, and the same call succeeds once
    // both are closed.
    EXPECT_EQ(YDIR_Close(dir), YDIR_ERR_OPEN);
    EXPECT_EQ(YDIR_FileClose(f), 0);
    EXPECT_EQ(YDIR_FileClose(g), 0);
    EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
    EXPECT_EQ(YDIR_Close(nullptr), YDIR_ERR_NODIR);
}

TEST(YDir, MemberReadSeekGetc)
{
    char data[] = "0123456789";
    YDIR *dir = YDIR_CreateMemory(1);
    ASSERT_EQ(YDIR_AddMemoryFile(dir, "m", data, 10), YDIR_OK);
    YDIRFILE *f = YDIR_FileOpen(dir, "m", "rb");
    char buf[16] = {};
    // Asks for 12 bytes. All 10 are copied and the position moves to 10, but the result counts
    // whole items: 10 / 4 = 2.
    EXPECT_EQ(YDIR_FileRead(buf, 4, 3, f), 2u);   // 10 bytes left: copied, 2 whole items
    EXPECT_EQ(memcmp(buf, data, 10), 0);
    EXPECT_EQ(YDIR_FileTell(f), 10);
    EXPECT_TRUE(YDIR_FileEof(f));
    EXPECT_EQ(YDIR_FileGetc(f), -1);
    // Seeks are clamped to the member and still return 0: 10 before the start lands on 0, and 10
    // past the end, further down, lands on 10.
    EXPECT_EQ(YDIR_FileSeek(f, -10, 0), 0);
    EXPECT_EQ(YDIR_FileTell(f), 0);
    EXPECT_EQ(YDIR_FileGetc(f), '0');
    // The read above left the position at 1, so 3 further on is offset 4.
    EXPECT_EQ(YDIR_FileSeek(f, 3, 1), 0);
    EXPECT_EQ(YDIR_FileGetc(f), '4');
    EXPECT_EQ(YDIR_FileSeek(f, -2, 2), 0);
    EXPECT_EQ(YDIR_FileGetc(f), '8');
    EXPECT_EQ(YDIR_FileSeek(f, 10, 2), 0);
    EXPECT_EQ(YDIR_FileTell(f), 10);
    EXPECT_TRUE(YDIR_FileEof(f));
    EXPECT_EQ(YDIR_FileWrite("zz", 1, 2, f), 0u);   // opened for reading
    YDIR_FileClose(f);
    f = YDIR_FileOpen(dir, "m", "r+b");
    YDIR_FileSeek(f, 8, 0);
    // From offset 8 only 2 of the 4 bytes fit: "ab" is written, which is one whole item of 2. The
    // change shows up in data itself, so the directory works on the caller's buffer, which must
    // outlive it.
    EXPECT_EQ(YDIR_FileWrite("abcd", 2, 2, f), 1u);   // a member never grows
    EXPECT_EQ(memcmp(data, "01234567ab", 10), 0);
    YDIR_FileClose(f);
    EXPECT_EQ(YDIR_FileRead(buf, 1, 1, nullptr), 0u);
    EXPECT_EQ(YDIR_FileTell(nullptr), -1);
    EXPECT_EQ(YDIR_FileEof(nullptr), 1);
    EXPECT_EQ(YDIR_FileClose(nullptr), -1);
    EXPECT_EQ(YDIR_FileOpen(dir, "", "rb"), nullptr);
    EXPECT_EQ(YDIR_FileOpen(dir, "m", nullptr), nullptr);
    YDIR_Close(dir);
}

// Line reads: a member gives up to n bytes with the line end and an empty line at its end; a disk
// file keeps fgets (n - 1 characters, null at the end). Buffers are n + 1 long, on the heap, so
// ASan sees a terminator past them.
TEST(YDir, GetsOnMembersAndOnDisk)
{
    ScratchDir scratch;
    std::string text = std::string(31, 'a') + "\n" + "bcd\n" + "last";
    scratch.write("lines.txt", text);
    // The same text is both a member and a disk file of the same name. Opening through the
    // directory gives the member; the null directory further down gives the disk file.
    YDIR *dir = YDIR_CreateMemory(1);
    ASSERT_EQ(YDIR_AddMemoryFile(dir, "lines.txt", text.data(), (uint32_t)text.size()), YDIR_OK);
    auto gets = [](YDIRFILE *f, int n) -> std::string {
        // Filled with 'x' so that a missing terminator shows up in the string. A member read may
        // store n bytes and then a terminator, so callers must supply n + 1 bytes.
        std::vector<char> buf((size_t)n + 1, 'x');
        const char *r = YDIR_FileGets(buf.data(), n, f);
        if (!r)
            return "(null)";
        EXPECT_EQ(r, buf.data());
        return std::string(buf.data());
    };
    YDIRFILE *m = YDIR_FileOpen(dir, "lines.txt", "rb");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(gets(m, 32), std::string(31, 'a') + "\n");   // 31 characters and the line end, whole
    EXPECT_EQ(gets(m, 3), "bcd");                           // n bytes when the line is longer
    EXPECT_EQ(gets(m, 0), "");
    // The read of 3 stopped right after "bcd", and the read of 0 consumed nothing, so the line end
    // is still waiting.
    EXPECT_EQ(gets(m, 64), "\n");
    EXPECT_FALSE(YDIR_FileEof(m));
    EXPECT_EQ(gets(m, 64), "last");
    EXPECT_TRUE(YDIR_FileEof(m));
    EXPECT_EQ(gets(m, 64), "");   // at the end: an empty line, not null
    EXPECT_EQ(gets(m, 64), "");
    EXPECT_EQ(YDIR_FileGets(nullptr, 8, m), nullptr);
    EXPECT_EQ(YDIR_FileGets(std::vector<char>(8).data(), -1, m), nullptr);
    YDIR_FileClose(m);

    // Now the same sizes go through the disk path: 32 returns 31 characters and leaves the line
    // end for the next call, where the member returned it in one go.
    YDIRFILE *d = YDIR_FileOpen(nullptr, "lines.txt", "rb");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gets(d, 32), std::string(31, 'a'));   // fgets: n - 1 characters
    EXPECT_EQ(gets(d, 32), "\n");
    EXPECT_EQ(gets(d, 3), "bc");
    EXPECT_EQ(gets(d, 64), "d\n");
    EXPECT_EQ(gets(d, 64), "last");
    EXPECT_EQ(gets(d, 64), "(null)");
    EXPECT_TRUE(YDIR_FileEof(d));
    YDIR_FileClose(d);
    EXPECT_EQ(YDIR_FileGets(std::vector<char>(8).data(), 7, nullptr), nullptr);
    YDIR_Close(dir);
}

TEST(YDir, DiskFallThroughStaysInsideTheProgramFolder)
{
    ScratchDir scratch;
    scratch.write("Textures/Wall.ppm", "wall");
    YDIR *dir = YDIR_CreateMemory(1);
    // The backslash is taken as a folder separator, so this finds Textures/Wall.ppm on disk after
    // the empty directory has no match.
    YDIRFILE *f = YDIR_FileOpen(dir, "Textures\\Wall.ppm", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(YDIR_FileGetc(f), 'w');
    EXPECT_EQ(YDIR_FileClose(f), 0);
    EXPECT_EQ(dir->openCount, 0);
    EXPECT_EQ(YDIR_FileOpen(dir, "missing.ppm", "rb"), nullptr);
    // Covers climbing out directly, climbing out after entering a folder, backslash forms, an
    // absolute path and a drive letter. Each must give null.
    for (const char *bad : {"../x.ppm", "Textures/../../x.ppm", "..\\x.ppm", "/etc/passwd", "C:\\x.ppm"})
        EXPECT_EQ(YDIR_FileOpen(nullptr, bad, "rb"), nullptr) << bad;
    YDIR_SetDiskFallThrough(dir, 0);
    EXPECT_EQ(YDIR_FileOpen(dir, "Textures/Wall.ppm", "rb"), nullptr);
    YDIR_Close(dir);
}

TEST(YDir, ScrambleTwiceIsIdentity)
{
    uint8_t block[144], orig[144];
    for (int i = 0; i < 144; i++)
        block[i] = orig[i] = (uint8_t)(i * 7);
    // One call serves both ways: the first must change the block, and the second must bring back
    // every byte. The same length is passed both times.
    YDIR_Scramble(144, block);
    EXPECT_NE(memcmp(block, orig, 144), 0);
    YDIR_Scramble(144, block);
    EXPECT_EQ(memcmp(block, orig, 144), 0);
}

TEST(YDir, ArchiveCreateAddReadDelete)
{
    ScratchDir scratch;
    scratch.write("one.bin", "first member");
    scratch.write("two.bin", std::string(5000, 'z') + "\nend");
    YDIR *dir = YDIR_CreateArchive("pack.ydr");
    ASSERT_NE(dir, nullptr);
    // A new archive already has its header on disk: a member count and a directory offset, 4 bytes
    // each.
    EXPECT_EQ(scratch.read("pack.ydr").size(), 8u);
    EXPECT_EQ(YDIR_AddFile(dir, "one.bin", "One.Bin"), YDIR_OK);
    EXPECT_EQ(YDIR_AddFile(dir, "two.bin", "two.bin"), YDIR_OK);
    // The two refused adds must leave nothing behind, since the finished file is compared as a
    // whole.
    EXPECT_EQ(YDIR_AddFile(dir, "two.bin", "TWO.BIN"), YDIR_ERR_EXISTS);
    EXPECT_EQ(YDIR_AddFile(dir, "none.bin", "none"), YDIR_ERR_NOTFOUND);
    // Closed before the bytes are read back. The comparison also shows that "One.Bin" is stored in
    // lower case.
    EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
    // The file is what the independent generator writes.
    EXPECT_EQ(scratch.read("pack.ydr"),
              ytgArchive({{"one.bin", "first member"}, {"two.bin", std::string(5000, 'z') + "\nend"}}));

    dir = YDIR_OpenArchive("pack.ydr");
    ASSERT_NE(dir, nullptr);
    YDIRFILE *a = YDIR_FileOpen(dir, "ONE.bin", "rb");
    YDIRFILE *b = YDIR_FileOpen(dir, "two.bin", "rb");
    char buf[6000];
    // Passes one less than the buffer size because a member read can put its terminator at index
    // n. The result is 5000 'z' and the line end, 5001 characters.
    ASSERT_NE(YDIR_FileGets(buf, sizeof buf - 1, b), nullptr);
    EXPECT_EQ(strlen(buf), 5001u);
    EXPECT_EQ(YDIR_FileRead(buf, 1, 5, a), 5u);   // interleaved reads seek where needed
    EXPECT_EQ(std::string(buf, 5), "first");
    // Handle b carries on at "end", right after its line, although a has read elsewhere in the
    // archive meanwhile: each handle keeps its own position.
    EXPECT_EQ(YDIR_FileGetc(b), 'e');
    EXPECT_EQ(YDIR_DeleteFile(dir, "one.bin"), YDIR_ERR_OPEN);
    YDIR_FileClose(a);
    YDIR_FileClose(b);
    EXPECT_EQ(YDIR_DeleteFile(dir, "nothing"), YDIR_ERR_NOTFOUND);
    EXPECT_EQ(YDIR_DeleteFile(dir, "one.bin"), YDIR_OK);
    // Deleting the first member must leave the other one readable, wherever its data now lies.
    b = YDIR_FileOpen(dir, "two.bin", "rb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(YDIR_FileGetc(b), 'z');
    YDIR_FileClose(b);
    // With the last member gone the file must shrink back to a bare header: count 0 and directory
    // offset 8, just past the header.
    EXPECT_EQ(YDIR_DeleteFile(dir, "two.bin"), YDIR_OK);
    EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
    std::string empty = scratch.read("pack.ydr");
    std::string want;
    ybAppendU32(want, 0);
    ybAppendU32(want, 8);
    EXPECT_EQ(empty, want);
}

TEST(YDir, DamagedArchivesAreRefused)
{
    ScratchDir scratch;
    std::string good = ytgArchive({{"a", "hello"}, {"b", "world!"}});
    std::string bigCount = good, badOffset = good, badEntry = good;
    // The archive holds two members, so a count of 3 no longer agrees with its directory.
    bigCount[0] = 3;
    // Offset 5 would put the directory inside the 8-byte header.
    badOffset[4] = 5;
    badEntry[good.size() - 4] ^= 0x40;   // size of the last member past the directory
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {{"short", good.substr(0, 6)}, {"count", bigCount}, {"offset", badOffset},
                 {"entry", badEntry}, {"cut", good.substr(0, good.size() - 1)}};
    for (const auto &c : cases) {
        scratch.write(c.name, c.bytes);
        EXPECT_EQ(YDIR_OpenArchive(c.name), nullptr) << c.name;
    }
    scratch.write("good", good);
    YDIR *dir = YDIR_OpenArchive("good");
    ASSERT_NE(dir, nullptr);
    YDIRFILE *f = YDIR_FileOpen(dir, "B", "rb");
    char buf[8] = {};
    // Asks for 8 bytes but the member has 6; the zeroed buffer supplies the terminator for the
    // comparison.
    EXPECT_EQ(YDIR_FileRead(buf, 1, 8, f), 6u);
    EXPECT_STREQ(buf, "world!");
    YDIR_FileClose(f);
    YDIR_Close(dir);
    EXPECT_EQ(YDIR_OpenArchive("missing"), nullptr);
}
