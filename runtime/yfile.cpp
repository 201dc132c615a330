// File I/O. A handle reads from its view when it has one (mapped files and pack members) and
// through the system otherwise; seeks keep the system file pointer in step with the position.
#include "runtime/yfile.h"

#include <cstring>
#include <new>
#include <string>

#include "runtime/ylog.h"

// Wraps the platform's file calls in a handle whose position counts from the start of its own
// data; base is added to reach into a view or to seek in the system file. Opening maps a non-empty
// file unless it is being created, and an empty or created file stays unmapped so that it can
// grow. Reads, writes and seeks all advance the one position, which for an unmapped handle has to
// match the system file pointer. Directory searches run from yfFileIOFindFirst through
// yfFileIOFindNext until 2 is returned, and end with yfFileIOFindClose.
yfFile_t *yfFileIOOpen(const char *name, int mode)
{
    if (!name || !*name) {
        ylLogWrite(1, "yfFileIOOpen: no file specified\n");
        return nullptr;
    }
    yfFile_t *f = new (std::nothrow) yfFile_t{PL_FILE_NONE, nullptr, nullptr, 0, 0, 0};
    if (!f) {
        ylLogWrite(1, "yfFileIOOpen: failed to create handle\n");
        return nullptr;
    }
    f->file = mode >= YF_MODE_READ && mode <= YF_MODE_CREATE ? plFileOpen(name, mode) : PL_FILE_NONE;
    if (f->file == PL_FILE_NONE) {
        // A file that does not exist is an ordinary outcome for callers that probe, so it gives
        // null without a log line.
        if (plFileLastError() != PL_FERR_NOT_FOUND)
            ylLogWrite(1, "yfFileOpen: couldn't create file handle\n");
        delete f;
        return nullptr;
    }
    f->size = plFileSize(f->file);
    if (f->size < 0) {
        plFileClose(f->file);
        delete f;
        return nullptr;
    }
    // A zero-length file cannot be mapped, and a view has a fixed length that would keep a new
    // file from growing.
    if (mode != YF_MODE_CREATE && f->size > 0) {
        f->mapping = plFileMappingCreate(f->file, mode == YF_MODE_READWRITE);
        if (!f->mapping) {
            ylLogWrite(1, "yfFileIOOpen: couldn't create mapping\n");
            plFileClose(f->file);
            delete f;
            return nullptr;
        }
        f->view = (uint8_t *)plFileMappingView(f->mapping);
        // From here on a failure undoes the steps in reverse: mapping, then file, then handle.
        if (!f->view) {
            ylLogWrite(1, "yfFileIOOpen: couldn't create view\n");
            plFileMappingClose(f->mapping);
            plFileClose(f->file);
            delete f;
            return nullptr;
        }
    }
    return f;
}

// Failures while closing are only logged; the handle is freed in any case and must not be used
// again. Null is accepted.
void yfFileClose(yfFile_t *f)
{
    if (!f)
        return;
    // A pack member only points into its pack's view: the pack owns view, mapping and file.
    if (f->file != PL_FILE_NONE) {
        // The view goes before its mapping and the mapping before the file, the reverse of how
        // they were opened.
        if (f->view && plFileMappingUnview(f->mapping, f->view) != 0)
            ylLogWrite(1, "yfFileClose: unable to unmap view\n");
        if (f->mapping && plFileMappingClose(f->mapping) != 0)
            ylLogWrite(1, "yfFileClose: unable to close map handle\n");
        if (plFileClose(f->file) != 0)
            ylLogWrite(1, "yfFileClose: unable to close file handle\n");
    }
    delete f;
}

// Returns the bytes read, which may be fewer than asked near the end and 0 at the end, or -1 on an
// error. The position moves by what was really read.
long yfFileIORead(yfFile_t *f, void *buf, size_t len)
{
    if (!f) {
        ylLogWrite(1, "yfFileIORead: no file\n");
        return -1;
    }
    if (!buf) {
        ylLogWrite(1, "yfFileIORead: no buffer\n");
        return -1;
    }
    if (len == 0)
        return 0;
    long n;
    if (f->view) {
        int64_t left = f->size - f->position;
        // With size 100 and position 90, a request for 20 bytes takes 10. At the end it takes 0,
        // which is not an error.
        size_t take = left <= 0 ? 0 : (uint64_t)left < len ? (size_t)left : len;
        memcpy(buf, f->view + f->base + f->position, take);
        n = (long)take;
    } else {
        if (f->file == PL_FILE_NONE)
            return -1;
        // Reads at the system file pointer, not at position, which is why yfFileSeek moves both.
        n = plFileRead(f->file, buf, len);
        if (n < 0)
            return -1;
    }
    f->position += n;
    return n;
}

// Returns the number of whole items read, also when a read fails midway. With 10 bytes left,
// asking for three 4-byte items returns 2, yet the position has moved past the 2 odd bytes as
// well.
long yfFileReadItems(yfFile_t *f, void *buf, size_t itemSize, size_t count)
{
    if (!f) {
        ylLogWrite(1, "yfFileReadItems: no file\n");
        return -1;
    }
    if (!buf) {
        ylLogWrite(1, "yfFileReadItems: no buffer\n");
        return -1;
    }
    for (size_t i = 0; i < count && itemSize > 0; i++) {
        long n = yfFileIORead(f, (char *)buf + i * itemSize, itemSize);
        if (n < 0 || (size_t)n < itemSize) {
            ylLogWrite(1, "yfFileReadItems: unable to read all items\n");
            return (long)i;
        }
    }
    return itemSize == 0 ? 0 : (long)count;
}

long yfFileWrite(yfFile_t *f, const void *buf, size_t len)
{
    if (!f) {
        ylLogWrite(1, "yfFileWrite: no file\n");
        return -1;
    }
    if (!buf) {
        ylLogWrite(1, "yfFileWrite: no buffer\n");
        return -1;
    }
    if (len == 0)
        return 0;
    long n;
    if (f->view) {
        // Views of files opened for reading, and pack members, are mapped read-only.
        if (!plFileMappingWritable(f->mapping)) {
            ylLogWrite(1, "yfFileWrite: file is read-only\n");
            return -1;
        }
        // A view cannot grow, so the write must fit as a whole: at position 90 of 100, 10 bytes
        // pass and 11 are refused with nothing written.
        if (f->position < 0 || len > (uint64_t)(f->size - f->position)) {
            ylLogWrite(1, "yfFileWrite: write exceeds size of view\n");
            return -1;
        }
        memcpy(f->view + f->base + f->position, buf, len);
        n = (long)len;
    } else {
        if (f->file == PL_FILE_NONE)
            return -1;
        n = plFileWrite(f->file, buf, len);
        if (n < 0)
            return -1;
    }
    // Advances by what was written, which for an unmapped file may be less than len.
    f->position += n;
    return n;
}

// Returns 0, or 1 with the position unchanged.
int yfFileSeek(yfFile_t *f, long offset, int origin)
{
    if (!f) {
        ylLogWrite(1, "yfFileSeek: no file\n");
        return 1;
    }
    // Asked anew rather than taken from the handle, so that a seek can reach bytes written since
    // an unmapped file was opened.
    int64_t size = yfFileGetSize(f);
    int64_t pos;
    switch (origin) {
    case 0:
        pos = offset;
        break;
    case 1:
        pos = f->position + offset;
        break;
    // The offset counts backwards from the end: 10 in a file of 100 gives position 90, and a
    // negative offset lands beyond the end and is refused.
    case 2:
        pos = size - offset;
        break;
    default:
        ylLogWrite(1, "yfFileSeek: unknown seek origin\n");
        return 1;
    }
    // The position just behind the last byte is allowed.
    if (size < 0 || pos < 0 || pos > size) {
        ylLogWrite(1, "yfFileSeek: seek out of bounds\n");
        return 1;
    }
    // The system pointer moves first and the position follows only on success, so the two stay in
    // step.
    if (!f->view && (f->file == PL_FILE_NONE || plFileSeek(f->file, f->base + pos) != 0)) {
        ylLogWrite(1, "yfFileSeek: seek failed\n");
        return 1;
    }
    f->position = pos;
    return 0;
}

int64_t yfFileGetSize(yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "yfFileGetSize: no file\n");
        return -1;
    }
    // Writes through a view never change the length, so the stored size holds.
    if (f->view || f->file == PL_FILE_NONE)
        return f->size;
    return plFileSize(f->file);   // follows writes to an unmapped file
}

int64_t yfFileTell(yfFile_t *f)
{
    return f ? f->position : -1;
}

static void s_CopyEntry(yfFindData_t *out, const plFindEntry_t &in)
{
    out->isDirectory = in.isDir ? 1 : 0;
    // Copies the full width of the destination, so the source name buffer must be at least as
    // large.
    memcpy(out->name, in.name, sizeof out->name);
}

// Gives 0 with the entry filled in, 2 when nothing matches, and 1 for an error; the entry is
// untouched unless 0 is returned.
int yfFileIOFindFirst(const char *pattern, yfSearch_t *search, yfFindData_t *entry)
{
    if (!search || !entry)
        return 1;
    plFindEntry_t e;
    int rc = plFindFirst(pattern, search, &e);
    if (rc == PL_FIND_FOUND)
        s_CopyEntry(entry, e);
    return rc == PL_FIND_FOUND ? 0 : rc == PL_FIND_NO_MORE ? 2 : 1;
}

int yfFileIOFindNext(yfSearch_t search, yfFindData_t *entry)
{
    if (!search) {
        ylLogWrite(1, "yfFileIOFindNext: no search\n");
        return 1;
    }
    if (!entry) {
        ylLogWrite(1, "yfFileIOFindNext: no file entry\n");
        return 1;
    }
    plFindEntry_t e;
    int rc = plFindNext(search, &e);
    if (rc == PL_FIND_FOUND) {
        s_CopyEntry(entry, e);
        return 0;
    }
    // Running out of entries is the normal end of a search and is not logged.
    if (rc == PL_FIND_NO_MORE)
        return 2;
    ylLogWrite(1, "yfFileIOFindNext: unknown error\n");
    return 1;
}

int yfFileIOFindClose(yfSearch_t search)
{
    if (!search) {
        ylLogWrite(1, "yfFileIOFindClose: no search\n");
        return 1;
    }
    plFindClose(search);
    return 0;
}

// Folders count as existing too.
int yfFileExists(const char *path)
{
    return path && *path && plPathKind(path) != PL_PATH_NONE ? 1 : 0;
}

static int s_IsSep(char c)
{
    return c == '\\' || c == '/';
}

// Creates every missing folder along the path and returns 0, also when all were there already. On
// a failure it returns 1, and folders made up to then remain.
int yfPathCreate(const char *path)
{
    if (!path || !*path)
        return 1;
    // The last part counts as a folder too.
    std::string p(path);
    // The loop below acts at each separator, so a closing one is needed for the last part to be
    // handled.
    if (!s_IsSep(p.back()))
        p += '\\';
    size_t i = 0;
    // Skips a drive prefix such as "C:"; setting bit 0x20 folds upper case to lower for the letter
    // test.
    if (p.size() >= 2 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':')
        i = 2;
    // Leading separators are passed over so that the root itself is never created. For "C:\a\b"
    // the loop then handles "C:\a" and "C:\a\b".
    while (i < p.size() && s_IsSep(p[i]))
        i++;
    for (; i < p.size(); i++) {
        if (!s_IsSep(p[i]))
            continue;
        std::string sub = p.substr(0, i);
        int kind = plPathKind(sub.c_str());
        if (kind == PL_PATH_DIR)
            continue;
        if (kind == PL_PATH_FILE) {
            ylLogWrite(1, "yfPathCreate: %s exists and is not a directory...", sub.c_str());
            return 1;
        }
        // Someone else may create the folder between the check and this call, so a failed creation
        // is accepted if the folder now exists.
        if (plDirCreate(sub.c_str()) != 0 && plPathKind(sub.c_str()) != PL_PATH_DIR) {
            ylLogWrite(1, "yfPathCreate: cannot create %s", sub.c_str());
            return 1;
        }
    }
    return 0;
}

// Like the three wrappers below, folds the platform result into 0 or 1, and a null path gives 1
// without a platform call.
int yfFileDelete(const char *path)
{
    return path && plFileDelete(path) == 0 ? 0 : 1;
}

int yfDirectoryRemove(const char *path)
{
    return path && plDirRemove(path) == 0 ? 0 : 1;
}

int yfFileCopy(const char *from, const char *to, int failIfExists)
{
    return from && to && plFileCopy(from, to, failIfExists) == 0 ? 0 : 1;
}

int yfFileSetReadOnly(const char *path, int readOnly)
{
    return path && plFileSetReadOnly(path, readOnly) == 0 ? 0 : 1;
}
