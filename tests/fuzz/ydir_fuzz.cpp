// Fuzz target of the member directories: any byte string opened as an archive file, each member
// then read by lines, characters or blocks with seeks, the first one deleted (the archive written
// anew and opened again) and the rest read again; the same bytes as a member of an in-memory
// directory. Built for libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/content/ydir.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/ydir_fuzz.h"

static void s_Read(YDIR *dir, const char *name, int style)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return;
    char buf[300];
    if (style == 0 || style == 3) {
        // Widths from 1 up (the buffer holds n + 1), so that the cut and the terminator are tried at every
        // width; a member's end gives an empty line, a disk file's end null.
        for (int n = 1;; n = n % ((int)sizeof buf - 1) + 1) {
            if (!YDIR_FileGets(buf, n, f) || !buf[0])
                break;
            if (strlen(buf) > (size_t)n)
                abort();   // more than n characters
        }
        YDIR_FileSeek(f, 0, SEEK_SET);
    }
    if (style == 1 || style == 3) {
        long count = 0;
        while (YDIR_FileGetc(f) != EOF)
            count++;
        if (!YDIR_FileEof(f) || YDIR_FileTell(f) != count)
            abort();
        YDIR_FileSeek(f, 0, SEEK_SET);
    }
    if (style == 2 || style == 3) {
        const long offsets[][2] = {{3, SEEK_SET}, {-5, SEEK_END}, {2, SEEK_CUR}, {-1, SEEK_SET}, {1L << 30, SEEK_CUR},
                                   {0, SEEK_END}, {0, SEEK_SET}};
        for (const auto &o : offsets) {
            YDIR_FileSeek(f, o[0], (int)o[1]);
            long at = YDIR_FileTell(f);
            size_t got = YDIR_FileRead(buf, 1, 7, f);
            if (got > 7 || (at >= 0 && YDIR_FileTell(f) != at + (long)got))
                abort();
        }
        while (YDIR_FileRead(buf, 3, 33, f) > 0) {
        }
    }
    YDIR_FileClose(f);
}

static void s_ReadAll(YDIR *dir, int style)
{
    // Names are copied first: a member read must not depend on the entry table staying put.
    std::vector<std::string> names;
    for (int i = 0; i < dir->count && i < 16; i++)
        names.push_back(std::string(dir->entries[i].name, strnlen(dir->entries[i].name, YDIR_NAMELEN)));
    for (const std::string &n : names)
        s_Read(dir, n.c_str(), style);
    if (dir->openCount != 0)
        abort();   // a handle left open
}

int fuzzYdirOne(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    uint8_t mode = data[0];
    int style = mode & 3;
    std::string bytes((const char *)data + 1, size - 1);
    YDIR *mem = YDIR_CreateMemory(1);
    YDIR_SetDiskFallThrough(mem, 0);
    YDIR_AddMemoryFile(mem, "m", bytes.data(), (uint32_t)bytes.size());
    s_Read(mem, "m", style);
    YDIR_Close(mem);

    fzWriteFile("a.ydr", bytes);
    YDIR *dir = YDIR_OpenArchive("a.ydr");
    if (!dir)
        return 0;
    YDIR_SetDiskFallThrough(dir, 0);
    s_ReadAll(dir, style);
    if ((mode & 8) && dir->count > 0) {
        std::string first(dir->entries[0].name, strnlen(dir->entries[0].name, YDIR_NAMELEN));
        int before = dir->count;
        if (YDIR_DeleteFile(dir, first.c_str()) == YDIR_OK) {
            if (dir->count != before - 1)
                abort();
            s_ReadAll(dir, style);
        }
    }
    if (YDIR_Close(dir) != YDIR_OK)
        abort();
    return 1;
}

std::vector<std::string> fuzzYdirSeeds(void)
{
    std::string lines = "first line\nsecond\r\n\nno end";
    std::string archive = ytgArchive({{"a.txt", lines}, {"models\\b.bin", std::string(700, '\x01')}, {"empty", ""}});
    std::string one = ytgArchive({{"only", std::string(5000, '\n')}});
    return {std::string(1, '\0') + archive, std::string(1, '\x0b') + archive, std::string(1, '\x09') + one,
            std::string(1, '\x02') + ytgArchive({})};
}

FUZZ_ENTRY(fuzzYdirOne, fuzzYdirSeeds)
