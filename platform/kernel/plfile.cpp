// Files of the platform layer over POSIX: descriptors, mmap views, whole-file operations and
// mkstemp temp files. Failures leave their reason for plFileLastError.
#include "platform/kernel/plfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/kernel/plpath.h"

// Made by plFileMappingCreate and freed by plFileMappingClose. length is fixed at creation and
// serves both mmap and munmap, so it must not change while a view exists; view is null whenever
// nothing is mapped.
struct plMapping_s {
    int fd;          // a descriptor of its own, so the mapping outlives the file's close
    size_t length;
    int writable;
    void *view;
};

// One value per thread, so a failure in another thread cannot overwrite the reason. Successful
// calls do not reset it, so it means something only right after a failure.
static thread_local int s_lastError;

// Sorts an errno value into the PL_FERR_ classes and returns -1, so callers can fail in one
// statement. It leaves errno itself alone, and plFileCopy relies on that when it reads errno after
// a failed helper.
static int s_Fail(int err)
{
    s_lastError = err == ENOENT || err == ENOTDIR ? PL_FERR_NOT_FOUND
                  : err == EEXIST                 ? PL_FERR_EXISTS
                                                  : PL_FERR_OTHER;
    return -1;
}

int plFileLastError(void)
{
    return s_lastError;
}

int plFileCommit(FILE *fp)
{
    if (!fp || fflush(fp) != 0)
        return -1;
    // fsync() covers only what the kernel already has, so the stream's own buffer must be flushed
    // first.
    return fsync(fileno(fp)) == 0 ? 0 : -1;
}

// True when path is the program folder's own copy of name while the user's folders stand over it:
// that copy is only read.
static bool s_ShippedOnly(const char *name, const std::string &path)
{
    // The test compares path text: it holds when the lookup fell through to the program folder
    // because the user has no copy of the name.
    return plUserDirsSet() && !path.empty() && path == plPathResolveShipped(name);
}

// The user's copy of name for a change of the file: the program folder's copy is copied there first.
// "" when that copy fails.
static std::string s_CopyUp(const char *name)
{
    std::string path = plPathResolve(name);
    if (!s_ShippedOnly(name, path))
        return path;
    std::string user = plPathResolveWrite(name);
    // With failIfExists set, a user copy that appears in the meantime is not overwritten; the copy
    // then fails and the result is "".
    return plFileCopy(path.c_str(), user.c_str(), 1) == 0 ? user : std::string();
}

plFile_t plFileOpen(const char *name, int mode)
{
    // Reading takes whichever copy the lookup finds, creating goes straight to the user's side,
    // and read-write first brings a copy there. An unknown mode is looked up as for reading and
    // refused in the switch before anything is opened.
    std::string path = mode == PL_OPEN_CREATE      ? plPathResolveWrite(name)
                       : mode == PL_OPEN_READWRITE ? s_CopyUp(name)
                                                   : plPathResolve(name);
    // A failed copy-up also arrives here as an empty path, so it is reported as PL_FERR_NOT_FOUND
    // whatever its real cause.
    if (path.empty()) {
        s_Fail(ENOENT);
        return PL_FILE_NONE;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case PL_OPEN_READ:
        flags |= O_RDONLY;
        break;
    case PL_OPEN_READWRITE:
        flags |= O_RDWR;
        break;
    case PL_OPEN_CREATE:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    default:
        s_Fail(EINVAL);
        return PL_FILE_NONE;
    }
    int fd;
    do
        fd = open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        s_Fail(errno);
        return PL_FILE_NONE;
    }
    // A folder opens for reading on Linux; as a file it is not there.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The reason is taken before close(), which may change errno.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        s_Fail(err);
        return PL_FILE_NONE;
    }
    return fd;
}

int plFileClose(plFile_t f)
{
    if (f < 0)
        return s_Fail(EBADF);
    return close((int)f) == 0 ? 0 : s_Fail(errno);
}

long plFileRead(plFile_t f, void *buf, size_t len)
{
    size_t done = 0;
    // Goes on until len bytes are in or the file ends. For len 100, reads of 60 and 40 return 100,
    // while 60 and then 0 return 60. An error after the first 60 returns -1, although the file
    // pointer has already moved.
    while (done < len) {
        ssize_t n = read((int)f, (char *)buf + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return s_Fail(errno);
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (long)done;
}

long plFileWrite(plFile_t f, const void *buf, size_t len)
{
    size_t done = 0;
    // As in plFileRead, short transfers continue where they stopped, so a result other than len
    // means failure; part of the data may be in the file by then.
    while (done < len) {
        ssize_t n = write((int)f, (const char *)buf + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return s_Fail(errno);
        }
        done += (size_t)n;
    }
    return (long)done;
}

int plFileSeek(plFile_t f, int64_t pos)
{
    return lseek((int)f, (off_t)pos, SEEK_SET) == (off_t)pos ? 0 : s_Fail(errno);
}

int64_t plFileSize(plFile_t f)
{
    struct stat st;
    if (fstat((int)f, &st) != 0)
        return s_Fail(errno);
    return (int64_t)st.st_size;
}

plMapping_t *plFileMappingCreate(plFile_t f, int writable)
{
    struct stat st;
    if (fstat((int)f, &st) != 0) {
        s_Fail(errno);
        return nullptr;
    }
    // mmap() cannot map zero bytes, so an empty file is refused here rather than at the first
    // view.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
        s_Fail(EINVAL);
        return nullptr;
    }
    // The duplicate keeps the access mode of f. A writable mapping on a descriptor opened for
    // reading is therefore made here without complaint and fails later, in plFileMappingView.
    int fd = fcntl((int)f, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        s_Fail(errno);
        return nullptr;
    }
    plMapping_t *m = new (std::nothrow) plMapping_t{fd, (size_t)st.st_size, writable ? 1 : 0, nullptr};
    if (!m) {
        close(fd);
        s_Fail(ENOMEM);
    }
    return m;
}

int plFileMappingClose(plMapping_t *m)
{
    if (!m)
        return s_Fail(EINVAL);
    // A view still in place is unmapped too, so pointers into it end with the mapping. The object
    // is freed even when close() fails, and m must not be used again after either result.
    if (m->view)
        munmap(m->view, m->length);
    int rc = close(m->fd);
    delete m;
    return rc == 0 ? 0 : s_Fail(errno);
}

int plFileMappingWritable(const plMapping_t *m)
{
    return m && m->writable;
}

void *plFileMappingView(plMapping_t *m)
{
    // A second view is refused while the first stands, since the struct can remember just one
    // address to unmap.
    if (!m || m->view) {
        s_Fail(EINVAL);
        return nullptr;
    }
    int prot = PROT_READ | (m->writable ? PROT_WRITE : 0);
    void *v = mmap(nullptr, m->length, prot, MAP_SHARED, m->fd, 0);
    if (v == MAP_FAILED) {
        s_Fail(errno);
        return nullptr;
    }
    m->view = v;
    return v;
}

int plFileMappingUnview(plMapping_t *m, void *view)
{
    // view must be the exact address plFileMappingView gave out; a pointer into the middle is
    // refused.
    if (!m || !view || view != m->view)
        return s_Fail(EINVAL);
    // Forgotten before munmap(), so a later plFileMappingClose does not unmap the same address
    // again.
    m->view = nullptr;
    return munmap(view, m->length) == 0 ? 0 : s_Fail(errno);
}

int plPathKind(const char *name)
{
    std::string path = plPathResolve(name);
    struct stat st;
    // stat() follows links, so a link counts as what it points to and a dangling one as
    // PL_PATH_NONE. Whatever exists and is no folder counts as a file.
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return PL_PATH_NONE;
    return S_ISDIR(st.st_mode) ? PL_PATH_DIR : PL_PATH_FILE;
}

int plDirCreate(const char *name)
{
    std::string path = plPathResolveWrite(name);
    if (path.empty())
        return s_Fail(ENOENT);
    return mkdir(path.c_str(), 0777) == 0 ? 0 : s_Fail(errno);
}

int plDirRemove(const char *name)
{
    std::string path = plPathResolve(name);
    if (path.empty())
        return s_Fail(ENOENT);
    // The program folder's copy is never removed; the caller sees PL_FERR_OTHER.
    if (s_ShippedOnly(name, path))
        return s_Fail(EROFS);
    return rmdir(path.c_str()) == 0 ? 0 : s_Fail(errno);
}

int plFileDelete(const char *name)
{
    std::string path = plPathResolve(name);
    if (path.empty())
        return s_Fail(ENOENT);
    if (s_ShippedOnly(name, path))
        return s_Fail(EROFS);
    // unlink() removes a link itself, not its target.
    return unlink(path.c_str()) == 0 ? 0 : s_Fail(errno);
}

static std::string s_DirOf(const std::string &path)
{
    // "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static plFile_t s_TempIn(const std::string &dir, std::string *pathOut)
{
    std::string tmpl = dir + "/.yaro-tmp-XXXXXX";
    // mkostemp() writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        s_Fail(errno);
        return PL_FILE_NONE;
    }
    *pathOut = buf.data();
    return fd;
}

plFile_t plFileTempCreate(const char *dirName, std::string *pathOut)
{
    std::string dir = plPathResolveWrite(dirName && *dirName ? dirName : ".");
    if (!pathOut) {
        s_Fail(EINVAL);
        return PL_FILE_NONE;
    }
    if (plUserDirsSet())
        mkdir(dir.c_str(), 0700);   // the user's side of a folder that so far stood only in the program folder
    return s_TempIn(dir, pathOut);
}

int plFileCopy(const char *from, const char *to, int failIfExists)
{
    std::string src = plPathResolve(from), dst = plPathResolveWrite(to);
    if (src.empty() || dst.empty())
        return s_Fail(ENOENT);
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return s_Fail(errno);
    struct stat st;
    if (fstat(in, &st) != 0) {
        int err = errno;
        close(in);
        return s_Fail(err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(in);
        return s_Fail(EISDIR);
    }
    // This early test only saves copying in vain; the link() further down is what decides.
    if (failIfExists && access(dst.c_str(), F_OK) == 0) {
        close(in);
        return s_Fail(EEXIST);
    }
    std::string tmp;
    // The temp file must lie in the target's own folder: link() and rename() work only within one
    // file system.
    plFile_t out = s_TempIn(s_DirOf(dst), &tmp);
    if (out == PL_FILE_NONE) {
        int err = errno;
        close(in);
        return s_Fail(err);
    }
    int err = 0;
    std::vector<char> buf(1 << 16);
    for (;;) {
        // A file of 200000 bytes takes three full blocks of 65536, one of 3392, and a last read of
        // 0 that ends the loop.
        long n = plFileRead(in, buf.data(), buf.size());
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0)
            break;
        if (plFileWrite(out, buf.data(), (size_t)n) != n) {
            err = errno;
            break;
        }
    }
    // mkostemp() makes the file 0600, so the source's mode bits are set by hand. The fsync() comes
    // before the file gets its final name, so that name does not appear ahead of the data on disk.
    if (!err && (fchmod((int)out, st.st_mode & 07777) != 0 || fsync((int)out) != 0))
        err = errno;
    close(in);
    // close() can be the first to report a failed write, so its result counts, but it does not
    // replace an earlier error.
    if (close((int)out) != 0 && !err)
        err = errno;
    if (!err) {
        // link() refuses an existing target, so "fail if it exists" holds even against a racer.
        if (failIfExists) {
            if (link(tmp.c_str(), dst.c_str()) != 0)
                err = errno;
        } else if (rename(tmp.c_str(), dst.c_str()) != 0) {
            err = errno;
        }
    }
    unlink(tmp.c_str());   // after link() the target keeps the data; after rename() it is gone
    return err ? s_Fail(err) : 0;
}

int plFileRename(const char *from, const char *to)
{
    std::string src = plPathResolve(from), dst = plPathResolveWrite(to);
    if (src.empty() || dst.empty())
        return s_Fail(ENOENT);
    if (s_ShippedOnly(from, src))
        return plFileCopy(src.c_str(), dst.c_str(), 0);   // the program folder keeps its copy
    if (rename(src.c_str(), dst.c_str()) == 0)
        return 0;
    // The user's folders may stand on different file systems.
    if (errno != EXDEV)
        return s_Fail(errno);
    // This path is not one step: both names exist for a while, and if the unlink() fails the
    // result is -1 with the copy already in place.
    if (plFileCopy(src.c_str(), dst.c_str(), 0) != 0)
        return -1;
    return unlink(src.c_str()) == 0 ? 0 : s_Fail(errno);
}

int plFileSetReadOnly(const char *name, int readOnly)
{
    std::string path = s_CopyUp(name);
    struct stat st;
    if (path.empty())
        return s_Fail(ENOENT);
    if (stat(path.c_str(), &st) != 0)
        return s_Fail(errno);
    mode_t mode = st.st_mode & 07777;
    // Clearing takes all three write bits, setting returns the owner's alone: 0664 becomes 0444
    // and then 0644, not 0664.
    mode = readOnly ? (mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(path.c_str(), mode) == 0 ? 0 : s_Fail(errno);
}

int plFileOfferInfo(const char *name, int64_t *size, int64_t *createdSeconds)
{
    std::string path = plPathResolve(name);
    if (path.empty())
        return s_Fail(ENOENT);
    // Opening the file, rather than asking by name, proves that the caller may read it and ties
    // the details below to that one file.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return s_Fail(errno);
    struct statx sx;
    int rc = statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx);
    int err = errno;
    close(fd);
    if (rc != 0)
        return s_Fail(err);
    if (!S_ISREG(sx.stx_mode))
        return s_Fail(EISDIR);
    *size = (int64_t)sx.stx_size;
    *createdSeconds = (sx.stx_mask & STATX_BTIME) ? (int64_t)sx.stx_btime.tv_sec : (int64_t)sx.stx_mtime.tv_sec;
    return 0;
}
