// The program folder and the turning of stored names into file system paths. Names in files and on
// the wire were written for a file system that ignores case and uses "\"; below the program folder
// each part is looked up without regard to case so that "Updates" and "updates" are one folder.
#include "platform/kernel/plpath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

static std::mutex s_lock;
static std::string s_programDir;
static plUserDirs_t s_userDirs;

const std::string &plProgramDir(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (s_programDir.empty()) {
        char buf[PATH_MAX];
        s_programDir = getcwd(buf, sizeof buf) ? buf : ".";
    }
    return s_programDir;
}

void plSetProgramDir(const std::string &dir)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_programDir = dir;
    while (s_programDir.size() > 1 && s_programDir.back() == '/')
        s_programDir.pop_back();
}

int plEnterProgramDir(const std::string &dir)
{
    plSetProgramDir(dir);
    return chdir(dir.c_str()) == 0 ? 0 : -1;
}

// Case is folded for ASCII letters only, whatever locale the program runs in.
static int s_Lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int plNameEqualNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    for (; *a && *b; a++, b++)
        if (s_Lower((unsigned char)*a) != s_Lower((unsigned char)*b))
            return 0;
    return *a == *b;
}

static int s_HasDrive(const std::string &n)
{
    return n.size() >= 2 && ((n[0] | 0x20) >= 'a' && (n[0] | 0x20) <= 'z') && n[1] == ':';
}

// The entry of dir whose name equals part without regard to case; the smallest such name when
// several differ only in case, so the choice does not depend on the order of the folder.
static bool s_FindNoCase(const std::string &dir, const std::string &part, std::string *found)
{
    DIR *d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        if (!plNameEqualNoCase(e->d_name, part.c_str()))
            continue;
        if (!any || strcmp(e->d_name, found->c_str()) < 0)
            *found = e->d_name;
        any = true;
    }
    closedir(d);
    return any;
}

// rest: "/"-separated parts below base. Each existing part is written as it is on the disk.
static std::string s_MatchCase(const std::string &base, const std::string &rest)
{
    std::string cur = base;
    bool exists = true;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos)
            j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty())
            continue;
        if (exists && part != "." && part != "..") {
            struct stat st;
            std::string exact = cur + "/" + part;
            if (lstat(exact.c_str(), &st) != 0) {
                std::string found;
                if (s_FindNoCase(cur, part, &found))
                    part = found;
                else
                    exists = false;   // nothing below a missing part can exist either
            }
        }
        cur += "/" + part;
    }
    if (!rest.empty() && rest.back() == '/')
        cur += "/";
    return cur;
}

// Splits a name into the part below the program folder ("/a/b", case matched against the program
// folder) and returns true, or gives the outside path in *outside and returns false.
static bool s_Below(const char *name, std::string *rest, std::string *outside)
{
    std::string root = plProgramDir();
    std::string base = root == "/" ? std::string() : root;
    std::string n(name);
    // A name built from the program folder keeps that folder as it stands: a Linux folder name may
    // hold a backslash of its own.
    if (!base.empty() && n.compare(0, base.size(), base) == 0 &&
        (n.size() == base.size() || n[base.size()] == '/' || n[base.size()] == '\\')) {
        *rest = n.substr(base.size());
        for (char &c : *rest)
            if (c == '\\')
                c = '/';
        return true;
    }
    for (char &c : n)
        if (c == '\\')
            c = '/';
    if (s_HasDrive(n)) {
        size_t k = 2;
        while (k < n.size() && n[k] == '/')
            k++;
        *rest = "/";
        rest->append(n, k, std::string::npos);
        return true;
    }
    if (n[0] == '/') {
        if (n.compare(0, base.size() + 1, base + "/") == 0) {
            *rest = n.substr(base.size());
            return true;
        }
        *outside = n;
        return false;
    }
    *rest = "/" + n;
    return true;
}

static std::string s_Base(void)
{
    std::string root = plProgramDir();
    return root == "/" ? std::string() : root;
}

static bool s_EndsWithNoCase(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() > n && plNameEqualNoCase(s.c_str() + s.size() - n, tail);
}

// The user's folder a name below the program folder belongs to ("" without user's folders).
static std::string s_UserRoot(const std::string &rest, const plUserDirs_t &dirs)
{
    size_t i = rest.find_first_not_of('/');
    if (i == std::string::npos)
        return dirs.data;
    size_t j = rest.find('/', i);
    std::string first = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
    bool alone = j == std::string::npos || rest.find_first_not_of('/', j) == std::string::npos;
    if (plNameEqualNoCase(first.c_str(), "Blobs"))
        return dirs.cache;
    if (plNameEqualNoCase(first.c_str(), "settings"))
        return dirs.config;
    if (alone && (plNameEqualNoCase(first.c_str(), "yaroTstamps") || s_EndsWithNoCase(first, ".log") ||
                  s_EndsWithNoCase(first, ".txt") || s_EndsWithNoCase(first, ".dbg")))
        return dirs.state;
    return dirs.data;
}

static plUserDirs_t s_Dirs(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_userDirs;
}

// The user's copy of a name below the program folder, spelled as the program folder's copy where
// that exists, so that both stand for one name. Empty without user's folders.
static std::string s_UserPath(const std::string &rest, const std::string &shipped)
{
    plUserDirs_t dirs = s_Dirs();
    std::string root = s_UserRoot(rest, dirs);
    if (root.empty())
        return std::string();
    std::string spelled = shipped.substr(s_Base().size());
    return s_MatchCase(root, spelled);
}

static bool s_Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Where a name stands. S_PLACE_NONE for an empty name; S_PLACE_OUTSIDE with the path in *shipped
// for a name outside the program folder; S_PLACE_BELOW with the program folder's copy in *shipped
// and, where user is not null, the user's copy in *user ("" without user's folders).
#define S_PLACE_NONE 0
#define S_PLACE_OUTSIDE 1
#define S_PLACE_BELOW 2

static int s_Places(const char *name, std::string *shipped, std::string *user)
{
    if (user)
        user->clear();
    if (!name || !*name)
        return S_PLACE_NONE;
    std::string rest;
    if (!s_Below(name, &rest, shipped))
        return S_PLACE_OUTSIDE;
    *shipped = s_MatchCase(s_Base(), rest);
    if (user)
        *user = s_UserPath(rest, *shipped);
    return S_PLACE_BELOW;
}

std::string plPathResolve(const char *name)
{
    std::string shipped, user;
    s_Places(name, &shipped, &user);
    // The user's copy where there is one, or where the program folder has none to read either.
    if (user.empty() || s_Exists(user) || !s_Exists(shipped))
        return user.empty() ? shipped : user;
    return shipped;
}

std::string plPathResolveShipped(const char *name)
{
    std::string shipped;
    return s_Places(name, &shipped, nullptr) == S_PLACE_BELOW ? shipped : std::string();
}

// Makes every missing folder above path (0700: the user's folders hold what is the user's own).
static void s_MakeParents(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t last = p.rfind('/');
    if (last == std::string::npos || last == 0)
        return;
    for (size_t i = p.find('/', 1); i != std::string::npos && i <= last; i = p.find('/', i + 1)) {
        std::string dir = p.substr(0, i);
        if (!s_Exists(dir))
            mkdir(dir.c_str(), 0700);
    }
}

std::string plPathResolveWrite(const char *name)
{
    std::string shipped, user;
    s_Places(name, &shipped, &user);
    if (user.empty())
        return shipped;
    s_MakeParents(user);
    return user;
}

void plSetUserDirs(const plUserDirs_t &dirs)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_userDirs = dirs;
    for (std::string *d : {&s_userDirs.data, &s_userDirs.cache, &s_userDirs.state, &s_userDirs.config})
        while (d->size() > 1 && d->back() == '/')
            d->pop_back();
}

int plUserDirsSet(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return !s_userDirs.data.empty();
}

static std::string s_XdgDir(const char *var, const char *fallback, const char *sub)
{
    const char *v = getenv(var);
    std::string dir;
    if (v && v[0] == '/') {
        dir = v;
    } else {
        const char *home = getenv("HOME");
        dir = std::string(home && home[0] == '/' ? home : "/tmp") + "/" + fallback;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/" + (sub ? sub : "");
}

plUserDirs_t plUserDirsFromEnv(const char *sub)
{
    plUserDirs_t d;
    d.data = s_XdgDir("XDG_DATA_HOME", ".local/share", sub);
    d.cache = s_XdgDir("XDG_CACHE_HOME", ".cache", sub);
    d.state = s_XdgDir("XDG_STATE_HOME", ".local/state", sub);
    d.config = s_XdgDir("XDG_CONFIG_HOME", ".config", sub);
    return d;
}

std::string plProgramFile(void)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, (size_t)n);
}

int plPathStaysInside(const char *name)
{
    if (!name || !*name)
        return 0;
    if (name[0] == '/' || name[0] == '\\')
        return 0;
    if (s_HasDrive(name))
        return 0;
    const char *p = name;
    while (*p) {
        const char *q = p;
        while (*q && *q != '/' && *q != '\\')
            q++;
        if (q - p == 2 && p[0] == '.' && p[1] == '.')
            return 0;
        p = *q ? q + 1 : q;
    }
    return 1;
}
