// Directory handles over openat, mkdirat, renameat and friends, with O_NOFOLLOW at every step.
#include "platform/kernel/pldirh.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/plpath.h"

// Failures leave their reason in errno for the caller's log line.
static int s_Fail(int err)
{
    // The reason is passed in and stored last, so a cleanup call such as close() just before
    // cannot replace it.
    errno = err;
    return -1;
}

plDirHandle_t plDirHandleOpen(const char *name)
{
    // The folder is opened to write in: the user's side of it, made when only the program folder
    // holds it so far.
    std::string path = plPathResolveWrite(name ? name : "");
    if (path.empty()) {
        s_Fail(ENOENT);
        return PL_DIR_NONE;
    }
    // The result is ignored because the folder usually exists already; the open() below decides.
    // Just the last level is made, so a missing parent still ends in PL_DIR_NONE.
    if (plUserDirsSet())
        mkdir(path.c_str(), 0700);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        s_Fail(errno);
        return PL_DIR_NONE;
    }
    return fd;
}

int plDirHandleClose(plDirHandle_t d)
{
    if (d < 0)
        return -1;
    return close((int)d) == 0 ? 0 : -1;
}

plDirHandle_t plDirOpenAt(plDirHandle_t d, const char *name)
{
    // O_NOFOLLOW guards the last component alone, which is why name must hold no separator: with
    // "a/b" a link at a would still be followed.
    int fd = openat((int)d, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        s_Fail(errno);
        return PL_DIR_NONE;
    }
    return fd;
}

int plDirCreateAt(plDirHandle_t d, const char *name)
{
    return mkdirat((int)d, name, 0755) == 0 ? 0 : s_Fail(errno);
}

int plDirEntryKindAt(plDirHandle_t d, const char *name)
{
    struct stat st;
    // Any failure counts as no entry, a folder that may not be searched included, so PL_ENTRY_NONE
    // does not prove that the name is free.
    if (fstatat((int)d, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PL_ENTRY_NONE;
    if (S_ISREG(st.st_mode))
        return PL_ENTRY_FILE;
    if (S_ISDIR(st.st_mode))
        return PL_ENTRY_DIR;
    if (S_ISLNK(st.st_mode))
        return PL_ENTRY_LINK;
    return PL_ENTRY_OTHER;
}

int plDirFindNoCaseAt(plDirHandle_t d, const char *name, std::string *found)
{
    if (plDirEntryKindAt(d, name) != PL_ENTRY_NONE) {
        if (found)
            *found = name;
        return 1;
    }
    // closedir() closes the descriptor it was given, so the search runs on a duplicate and d stays
    // open for the caller.
    int fd = dup((int)d);
    if (fd < 0)
        return 0;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    // The duplicate shares its read position with d. Without the rewind, a second search on the
    // same handle would start where the last one stopped and miss entries.
    rewinddir(dir);
    int hit = 0;
    while (struct dirent *e = readdir(dir)) {
        // When several entries differ only in case, the first in readdir order wins, and that
        // order depends on the file system.
        if (strcasecmp(e->d_name, name) == 0) {
            if (found)
                *found = e->d_name;
            hit = 1;
            break;
        }
    }
    closedir(dir);
    return hit;
}

plFile_t plFileTempCreateAt(plDirHandle_t d, std::string *nameOut)
{
    for (int tries = 0; tries < 100; tries++) {
        uint64_t r = 0;
        // Without random bytes the name is mixed from process id, try number and a stack address.
        // It need not be unique, since O_EXCL below refuses a name in use.
        if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r)
            r ^= (uint64_t)getpid() << 32 ^ (uint64_t)tries ^ (uint64_t)(uintptr_t)&r;
        char name[40];
        snprintf(name, sizeof name, ".yaro-tmp-%016llx", (unsigned long long)r);
        int fd = openat((int)d, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (nameOut)
                *nameOut = name;
            return fd;
        }
        // Only a name collision is worth another try; other errors would come back each time.
        if (errno != EEXIST) {
            s_Fail(errno);
            return PL_FILE_NONE;
        }
    }
    s_Fail(EEXIST);
    return PL_FILE_NONE;
}

plFile_t plFileOpenReadAt(plDirHandle_t d, const char *name)
{
    int fd = openat((int)d, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        s_Fail(errno);
        return PL_FILE_NONE;
    }
    struct stat st;
    // The check is made on the open descriptor, so it holds for the very file that is returned,
    // even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        s_Fail(EINVAL);
        return PL_FILE_NONE;
    }
    return fd;
}

int plFileRenameAt(plDirHandle_t d, const char *from, const char *to)
{
    return renameat((int)d, from, (int)d, to) == 0 ? 0 : s_Fail(errno);
}

int plFileDeleteAt(plDirHandle_t d, const char *name)
{
    // With flags 0 unlinkat() refuses folders, and a link is removed without touching its target.
    return unlinkat((int)d, name, 0) == 0 ? 0 : s_Fail(errno);
}
