// Member directories and their file handles: lookups, member reads and writes, archive files.
#include "engine/content/ydir.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"

// Any fixed text of 32 printable characters; archives written with another key do not read back.
static const char s_key[33] = "Yaro content directory, key 7Q3m";

// Brings a name to the form in which it is compared: ASCII letters lowered, cut to YDIR_NAMELEN -
// 1 characters, and zeros to the end. "Level1.MAP" and "level1.map" become equal, and so do two
// long names that differ only past the cut.
static void s_Normalise(char out[YDIR_NAMELEN], const char *name)
{
    memset(out, 0, YDIR_NAMELEN);
    size_t n = strlen(name);
    memcpy(out, name, n < YDIR_NAMELEN - 1 ? n : YDIR_NAMELEN - 1);
    for (int i = 0; i < YDIR_NAMELEN; i++)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = (char)(out[i] - 'A' + 'a');
}

// Compares whole name fields, which works because s_Normalise fills the rest with zeros. Names
// read from an archive are taken as stored, so they must already be in that form to be found.
static int s_Find(const YDIR *dir, const char *name)
{
    char key[YDIR_NAMELEN];
    s_Normalise(key, name);
    for (int i = 0; i < dir->count; i++)
        if (memcmp(dir->entries[i].name, key, YDIR_NAMELEN) == 0)
            return i;
    return -1;
}

// XORs with a stream made from the key and the bytes still to go, so a second call with the same
// length restores the data. With length 144 the first byte's key value is raised by 144 and the
// next by 143; another length gives another stream, so the directory must be processed as one
// block.
void YDIR_Scramble(uint32_t length, void *buffer)
{
    uint8_t *b = (uint8_t *)buffer;
    for (uint32_t i = 0; i < length; i++)
        b[i] ^= (uint8_t)((uint8_t)s_key[i % 32] + (length - i));
}

YDIR *YDIR_CreateMemory(int capacity)
{
    if (capacity < 0)
        return nullptr;
    YDIR *dir = (YDIR *)calloc(1, sizeof(YDIR));
    if (!dir)
        return nullptr;
    // A capacity of 0 still allocates one entry, because calloc may return null for a zero size
    // and that would look like a failure.
    dir->entries = (YDIRENTRY *)calloc(capacity ? (size_t)capacity : 1, sizeof(YDIRENTRY));
    if (!dir->entries) {
        free(dir);
        return nullptr;
    }
    dir->capacity = (uint32_t)capacity;
    dir->archivePos = -1;
    return dir;
}

// Registers the caller's buffer without copying it. The buffer must outlive the directory's use,
// and YDIR_Close does not free it.
int YDIR_AddMemoryFile(YDIR *dir, const char *name, void *buffer, uint32_t size)
{
    if (!dir)
        return YDIR_ERR_NODIR;
    // Entries of an archive are read from the archive, so a buffer cannot stand among them.
    if (dir->archive || !name || !*name || (!buffer && size))
        return YDIR_ERR_NOTFOUND;
    if (s_Find(dir, name) >= 0)
        return YDIR_ERR_EXISTS;
    // The entry array has a fixed size from YDIR_CreateMemory and is not enlarged here.
    if ((uint32_t)dir->count >= dir->capacity)
        return YDIR_ERR_FULL;
    YDIRENTRY *e = &dir->entries[dir->count++];
    s_Normalise(e->name, name);
    e->buffer = (uint8_t *)buffer;
    e->start = 0;
    e->size = size;
    return YDIR_OK;
}

void YDIR_SetDiskFallThrough(YDIR *dir, int allow)
{
    // The flag is stored inverted, so a directory zeroed by calloc allows the disk until told
    // otherwise.
    if (dir)
        dir->noDisk = !allow;
}

int YDIR_Close(YDIR *dir)
{
    if (!dir)
        return YDIR_ERR_NODIR;
    // Open handles point back to the directory, so it must not be freed while one remains.
    if (dir->openCount > 0)
        return YDIR_ERR_OPEN;
    if (dir->archive)
        fclose(dir->archive);
    free(dir->archivePath);
    free(dir->entries);
    free(dir);
    return YDIR_OK;
}

// ---- archives ----

// Reads header and directory of the open stream; 0, or -1 when the archive does not hold together.
static int s_LoadArchive(YDIR *dir, const char *path)
{
    FILE *fp = dir->archive;
    if (fseek(fp, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(fp);
    uint8_t head[8];
    // Starts and sizes are stored in 32 bits, so a larger file cannot be described; 8 bytes is the
    // header alone.
    if (size < 8 || size > 0xFFFFFFFFL || fseek(fp, 0, SEEK_SET) != 0 || fread(head, 1, 8, fp) != 8) {
        ylLogWrite(1, "YDIR_OpenArchive: \"%s\" is no archive (short header)\n", path);
        return -1;
    }
    uint32_t count = ybGetU32(head), dirOffset = ybGetU32(head + 4);
    // The product is formed in 64 bits, since a large count would wrap in 32 bits and slip past
    // the check below.
    uint64_t dirBytes = (uint64_t)count * YDIR_ENTRYSIZE;
    // The directory must end exactly where the file ends, which catches cut-off and extended
    // files. An empty archive is the smallest that fits: count 0, directory at 8, size 8.
    if (dirOffset < 8 || count > 0x7FFFFFF || (uint64_t)dirOffset + dirBytes != (uint64_t)size) {
        ylLogWrite(1, "YDIR_OpenArchive: \"%s\" has a damaged header (count %u, directory at %u, size %ld)\n",
                   path, count, dirOffset, size);
        return -1;
    }
    uint8_t *raw = (uint8_t *)malloc(dirBytes ? (size_t)dirBytes : 1);
    YDIRENTRY *entries = (YDIRENTRY *)calloc(count ? count : 1, sizeof(YDIRENTRY));
    int ok = raw && entries && fseek(fp, (long)dirOffset, SEEK_SET) == 0 &&
             fread(raw, 1, (size_t)dirBytes, fp) == dirBytes;
    if (ok) {
        YDIR_Scramble((uint32_t)dirBytes, raw);
        for (uint32_t i = 0; i < count && ok; i++) {
            const uint8_t *r = raw + (size_t)i * YDIR_ENTRYSIZE;
            YDIRENTRY *e = &entries[i];
            memcpy(e->name, r, YDIR_NAMELEN);
            e->start = ybGetU32(r + 64);
            e->size = ybGetU32(r + 68);
            // The name must end within its field and the member must lie between header and
            // directory. With the directory at 108, a start of 8 and a size of 100 just fit; a
            // start of 9 would not.
            ok = memchr(e->name, 0, YDIR_NAMELEN) != nullptr && e->start >= 8 &&
                 (uint64_t)e->start + e->size <= dirOffset;
        }
        if (!ok)
            ylLogWrite(1, "YDIR_OpenArchive: \"%s\" has a damaged directory\n", path);
    } else {
        ylLogWrite(1, "YDIR_OpenArchive: \"%s\": cannot read the directory\n", path);
    }
    free(raw);
    if (!ok) {
        free(entries);
        return -1;
    }
    // The old directory is replaced only after the new one has passed every check, so a failed
    // load leaves the entries as they were.
    free(dir->entries);
    dir->entries = entries;
    dir->count = (int32_t)count;
    dir->capacity = count;
    dir->dirOffset = dirOffset;
    dir->fileSize = (uint32_t)size;
    // Remembers where the stream stands, so that s_MemberPeek can skip a seek when the next read
    // continues from there.
    dir->archivePos = ftell(fp);
    return 0;
}

static YDIR *s_OpenArchivePath(const std::string &path)
{
    YDIR *dir = (YDIR *)calloc(1, sizeof(YDIR));
    if (!dir)
        return nullptr;
    dir->archive = fopen(path.c_str(), "rb");
    dir->archivePath = strdup(path.c_str());
    if (!dir->archive || !dir->archivePath || s_LoadArchive(dir, path.c_str()) != 0) {
        if (dir->archive)
            fclose(dir->archive);
        free(dir->archivePath);
        free(dir->entries);
        free(dir);
        return nullptr;
    }
    return dir;
}

YDIR *YDIR_OpenArchive(const char *path)
{
    if (!path || !*path)
        return nullptr;
    return s_OpenArchivePath(plPathResolve(path));
}

// One member of a rewritten archive: its bytes come from the old archive or from a disk file.
typedef struct {
    YDIRENTRY entry;
    // Borrowed: the stream belongs to the directory or to YDIR_AddFile, and s_Rewrite does not
    // close it through this field.
    FILE *from;
    uint32_t fromOffset;
} s_Source_t;

static int s_CopyBytes(FILE *to, FILE *from, uint32_t offset, uint32_t size)
{
    // The block is static, so two copies must not run at the same time.
    static uint8_t block[2048];
    if (fseek(from, (long)offset, SEEK_SET) != 0)
        return -1;
    while (size) {
        size_t want = size < sizeof block ? size : sizeof block;
        if (fread(block, 1, want, from) != want || fwrite(block, 1, want, to) != want)
            return -1;
        size -= (uint32_t)want;
    }
    return 0;
}

// Writes the archive anew into a temp file beside it, puts it in place in one step and reopens it.
// The archive on disk is either the old or the new one, never half of each.
static int s_Rewrite(YDIR *dir, s_Source_t *src, int n)
{
    std::string path = dir->archivePath, tmp;
    // The temp file goes into the archive's own folder, so that the final rename stays within one
    // file system.
    std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    plFile_t fd = plFileTempCreate(folder.empty() ? "." : folder.c_str(), &tmp);
    if (fd == PL_FILE_NONE)
        return YDIR_ERR_IO;
    // Only the name is needed from the creation; the writing goes through a stdio stream opened on
    // it.
    plFileClose(fd);
    FILE *out = fopen(tmp.c_str(), "wb");
    int ok = out != nullptr;
    // Members are packed without gaps behind the 8-byte header. Sizes 100 and 50 get starts 8 and
    // 108, and the directory follows at 158.
    uint64_t offset = 8;
    for (int i = 0; i < n; i++) {
        src[i].entry.start = (uint32_t)offset;
        offset += src[i].entry.size;
    }
    // Checked after the sum because the starts above were cut to 32 bits; a total that does not
    // fit stops the rewrite before anything is written.
    ok = ok && offset + (uint64_t)n * YDIR_ENTRYSIZE <= 0xFFFFFFFFu;
    uint8_t head[8];
    ybPutU32(head, (uint32_t)n);
    ybPutU32(head + 4, (uint32_t)offset);
    ok = ok && fwrite(head, 1, 8, out) == 8;
    for (int i = 0; i < n && ok; i++)
        ok = s_CopyBytes(out, src[i].from, src[i].fromOffset, src[i].entry.size) == 0;
    size_t dirBytes = (size_t)n * YDIR_ENTRYSIZE;
    uint8_t *raw = (uint8_t *)calloc(dirBytes ? dirBytes : 1, 1);
    ok = ok && raw;
    if (ok) {
        for (int i = 0; i < n; i++) {
            uint8_t *r = raw + (size_t)i * YDIR_ENTRYSIZE;
            memcpy(r, src[i].entry.name, YDIR_NAMELEN);
            ybPutU32(r + 64, src[i].entry.start);
            ybPutU32(r + 68, src[i].entry.size);
        }
        YDIR_Scramble((uint32_t)dirBytes, raw);
        // The contents are committed before the rename, so that the archive's name does not come
        // to stand for unwritten data.
        ok = fwrite(raw, 1, dirBytes, out) == dirBytes && plFileCommit(out) == 0;
    }
    free(raw);
    // Closing can still report a late write error, so it counts towards success and has to come
    // before the rename.
    if (out && fclose(out) != 0)
        ok = 0;
    if (!ok || plFileRename(tmp.c_str(), path.c_str()) != 0) {
        plFileDelete(tmp.c_str());
        return YDIR_ERR_IO;
    }
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return YDIR_ERR_IO;
    // The old stream stays open until here because the copied members were read from it, and until
    // the new one has opened.
    if (dir->archive)
        fclose(dir->archive);
    dir->archive = fp;
    // Reading the directory back gives the entries their new starts and resets the stream
    // position.
    if (s_LoadArchive(dir, path.c_str()) != 0)
        return YDIR_ERR_IO;
    return YDIR_OK;
}

YDIR *YDIR_CreateArchive(const char *path)
{
    if (!path || !*path)
        return nullptr;
    YDIR *dir = (YDIR *)calloc(1, sizeof(YDIR));
    if (!dir)
        return nullptr;
    dir->archivePath = strdup(plPathResolve(path).c_str());
    // Creation is a rewrite with no members: it writes an 8-byte file and loads it, so the new
    // directory is ready for YDIR_AddFile.
    if (!dir->archivePath || s_Rewrite(dir, nullptr, 0) != YDIR_OK) {
        if (dir->archive)
            fclose(dir->archive);
        free(dir->archivePath);
        free(dir->entries);
        free(dir);
        return nullptr;
    }
    return dir;
}

int YDIR_AddFile(YDIR *dir, const char *diskPath, const char *memberName)
{
    if (!dir)
        return YDIR_ERR_NODIR;
    if (!dir->archive || !memberName || !*memberName || !diskPath)
        return YDIR_ERR_NOTFOUND;
    if (s_Find(dir, memberName) >= 0)
        return YDIR_ERR_EXISTS;
    FILE *in = fopen(plPathResolve(diskPath).c_str(), "rb");
    if (!in)
        return YDIR_ERR_NOTFOUND;
    long size = -1;
    if (fseek(in, 0, SEEK_END) == 0)
        size = ftell(in);
    if (size < 0 || size > 0x7FFFFFFFL) {
        fclose(in);
        return YDIR_ERR_IO;
    }
    // The entries are copied into the source list because s_Rewrite replaces dir->entries while it
    // reloads.
    s_Source_t *src = (s_Source_t *)calloc((size_t)dir->count + 1, sizeof(s_Source_t));
    if (!src) {
        fclose(in);
        return YDIR_ERR_IO;
    }
    for (int i = 0; i < dir->count; i++) {
        src[i].entry = dir->entries[i];
        src[i].from = dir->archive;
        src[i].fromOffset = dir->entries[i].start;
    }
    // The new member comes last, and its start is left for s_Rewrite to fill in.
    s_Normalise(src[dir->count].entry.name, memberName);
    src[dir->count].entry.size = (uint32_t)size;
    src[dir->count].from = in;
    src[dir->count].fromOffset = 0;
    int rc = s_Rewrite(dir, src, dir->count + 1);
    free(src);
    fclose(in);
    return rc;
}

int YDIR_DeleteFile(YDIR *dir, const char *memberName)
{
    if (!dir)
        return YDIR_ERR_NODIR;
    // Handles keep their own copy of a member's start, and a deletion moves the members behind it.
    // With sizes 100, 50 and 30, dropping the second moves the third from 158 to 108.
    if (dir->openCount > 0)
        return YDIR_ERR_OPEN;
    if (!dir->archive || !memberName || !*memberName)
        return YDIR_ERR_NOTFOUND;
    int at = s_Find(dir, memberName);
    if (at < 0)
        return YDIR_ERR_NOTFOUND;
    s_Source_t *src = (s_Source_t *)calloc((size_t)dir->count, sizeof(s_Source_t));
    if (!src)
        return YDIR_ERR_IO;
    int n = 0;
    for (int i = 0; i < dir->count; i++) {
        if (i == at)
            continue;
        src[n].entry = dir->entries[i];
        src[n].from = dir->archive;
        src[n].fromOffset = dir->entries[i].start;
        n++;
    }
    int rc = s_Rewrite(dir, src, n);
    free(src);
    return rc;
}

// ---- handles ----

YDIRFILE *YDIR_FileOpen(YDIR *dir, const char *name, const char *mode)
{
    if (!name || !*name || !mode)
        return nullptr;
    // Any of w, a or + makes the handle writable. For a member that is all the mode does: it is
    // neither emptied nor opened at its end, and the position starts at 0.
    int writable = strpbrk(mode, "wa+") != nullptr;
    if (dir) {
        // A member hides a disk file of the same name; the disk is tried only for names not found
        // here.
        int at = s_Find(dir, name);
        if (at >= 0) {
            YDIRFILE *f = (YDIRFILE *)calloc(1, sizeof(YDIRFILE));
            if (!f)
                return nullptr;
            f->dir = dir;
            f->inMemory = dir->archive == nullptr;
            f->buffer = dir->entries[at].buffer;
            f->start = dir->entries[at].start;
            f->size = dir->entries[at].size;
            f->writable = writable;
            dir->openCount++;
            return f;
        }
        if (dir->noDisk)
            return nullptr;
    }
    // Names come from content: only names that stay below the program folder reach the disk.
    if (!plPathStaysInside(name))
        return nullptr;
    FILE *fp = fopen(plPathResolve(name).c_str(), mode);
    if (!fp)
        return nullptr;
    YDIRFILE *f = (YDIRFILE *)calloc(1, sizeof(YDIRFILE));
    if (!f) {
        fclose(fp);
        return nullptr;
    }
    f->disk = fp;
    f->writable = writable;
    return f;
}

int YDIR_FileClose(YDIRFILE *f)
{
    if (!f)
        return -1;
    int rc = 0;
    // A disk handle owns its stream, while a member handle only gives back its count on the
    // directory, which YDIR_Close and YDIR_DeleteFile check.
    if (f->disk)
        rc = fclose(f->disk);
    else if (f->dir)
        f->dir->openCount--;
    free(f);
    return rc;
}

int YDIR_FileSeek(YDIRFILE *f, long offset, int origin)
{
    if (!f)
        return -1;
    if (f->disk)
        return fseek(f->disk, offset, origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET);
    int64_t base = origin == 1 ? f->pos : origin == 2 ? (int64_t)f->size : 0;
    // The position is held between 0 and the size, which the read and write code relies on when it
    // subtracts it from the size. At 90 of 100 bytes, a seek of +20 ends at 100 and still reports
    // success.
    int64_t p = base + offset;
    if (p < 0)
        p = 0;
    if (p > (int64_t)f->size)
        p = f->size;
    f->pos = (int32_t)p;
    return 0;
}

long YDIR_FileTell(YDIRFILE *f)
{
    if (!f)
        return -1;
    if (f->disk)
        return ftell(f->disk);
    return f->pos;
}

int YDIR_FileEof(YDIRFILE *f)
{
    if (!f)
        return 1;
    if (f->disk)
        return feof(f->disk);
    // A member is at its end as soon as the position reaches the size; a disk stream reports it
    // only after a read has run into the end.
    return (uint32_t)f->pos >= f->size;
}

// Copies up to len bytes of the member from its position; the count copied (position unchanged).
static size_t s_MemberPeek(YDIRFILE *f, void *out, size_t len)
{
    size_t left = f->size - (uint32_t)f->pos;
    if (len > left)
        len = left;
    if (!len)
        return 0;
    if (f->inMemory) {
        memcpy(out, f->buffer + f->pos, len);
        return len;
    }
    YDIR *dir = f->dir;
    long want = (long)f->start + f->pos;
    // All handles of an archive share its stream, so another handle may have moved it. The seek is
    // skipped only when the remembered position already matches; -1 marks it as unknown.
    if (dir->archivePos != want && fseek(dir->archive, want, SEEK_SET) != 0) {
        dir->archivePos = -1;
        return 0;
    }
    size_t got = fread(out, 1, len, dir->archive);
    dir->archivePos = ftell(dir->archive);
    return got;
}

size_t YDIR_FileRead(void *buffer, size_t itemSize, size_t count, YDIRFILE *f)
{
    if (!f || !buffer || !itemSize || !count)
        return 0;
    if (f->disk)
        return fread(buffer, itemSize, count, f->disk);
    size_t left = f->size - (uint32_t)f->pos;
    // Dividing instead of multiplying keeps a huge count from overflowing. With 10 bytes left,
    // three items of 4 do not fit: all 10 bytes are copied, the position moves by 10 and the
    // result is 2.
    int whole = count <= left / itemSize;
    size_t bytes = whole ? itemSize * count : left;
    size_t got = s_MemberPeek(f, buffer, bytes);
    f->pos += (int32_t)got;
    return whole && got == bytes ? count : got / itemSize;
}

size_t YDIR_FileWrite(const void *buffer, size_t itemSize, size_t count, YDIRFILE *f)
{
    if (!f || !buffer || !itemSize)
        return 0;
    if (f->disk)
        return fwrite(buffer, itemSize, count, f->disk);
    if (!f->writable)
        return 0;
    // A member never grows: only whole items that fit before its end are written.
    size_t fit = (f->size - (uint32_t)f->pos) / itemSize;
    if (count > fit)
        count = fit;
    size_t bytes = count * itemSize;
    if (!bytes)
        return 0;
    if (f->inMemory) {
        memcpy(f->buffer + f->pos, buffer, bytes);
    } else {
        // The directory's stream is read-only; the member's bytes are written in place on a
        // stream of their own and pushed to the disk before the count is reported.
        FILE *fp = fopen(f->dir->archivePath, "r+b");
        if (!fp)
            return 0;
        size_t put = 0;
        if (fseek(fp, (long)f->start + f->pos, SEEK_SET) == 0)
            put = fwrite(buffer, 1, bytes, fp);
        // If the commit or the close fails, the write counts as nothing: the result is 0 and the
        // position stays.
        if (plFileCommit(fp) != 0)
            put = 0;
        if (fclose(fp) != 0)
            put = 0;
        // Makes the next member read seek first instead of carrying on from the stream's old
        // position.
        f->dir->archivePos = -1;
        // A short write is reported in whole items, and the position moves by those alone.
        count = put / itemSize;
        bytes = count * itemSize;
    }
    f->pos += (int32_t)bytes;
    return count;
}

int YDIR_FileGetc(YDIRFILE *f)
{
    if (!f)
        return -1;
    if (f->disk)
        return fgetc(f->disk);
    uint8_t c;
    if (s_MemberPeek(f, &c, 1) != 1)
        return -1;
    f->pos++;
    // The byte comes back as 0 to 255, so a stored 0xFF is not mistaken for the -1 of the end.
    return c;
}

char *YDIR_FileGets(char *buffer, int n, YDIRFILE *f)
{
    if (!f || !buffer || n < 0)
        return nullptr;
    if (f->disk) {
        if (n == 0) {
            buffer[0] = 0;
            return buffer;
        }
        return fgets(buffer, n, f->disk);
    }
    size_t got = s_MemberPeek(f, buffer, (size_t)n);
    const char *nl = (const char *)memchr(buffer, '\n', got);
    // The peek may copy bytes past the newline, but the position moves only to just behind it:
    // from "ab\ncd" the line takes 3 bytes and the next call starts at "cd". At a member's end the
    // result is an empty string and not null, so callers detect the end with YDIR_FileEof.
    size_t line = nl ? (size_t)(nl - buffer) + 1 : got;
    buffer[line] = 0;
    f->pos += (int32_t)line;
    return buffer;
}
