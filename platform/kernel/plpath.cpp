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

std::string plPathResolve(const char *name)
{
    if (!name || !*name)
        return std::string();
    std::string root = plProgramDir();
    std::string base = root == "/" ? std::string() : root;
    std::string n(name);
    // A name built from the program folder keeps that folder as it stands: a Linux folder name may
    // hold a backslash of its own.
    if (!base.empty() && n.compare(0, base.size(), base) == 0 &&
        (n.size() == base.size() || n[base.size()] == '/' || n[base.size()] == '\\')) {
        std::string rest = n.substr(base.size());
        for (char &c : rest)
            if (c == '\\')
                c = '/';
        return s_MatchCase(base, rest);
    }
    for (char &c : n)
        if (c == '\\')
            c = '/';
    if (s_HasDrive(n)) {
        size_t k = 2;
        while (k < n.size() && n[k] == '/')
            k++;
        std::string rest("/");
        rest.append(n, k, std::string::npos);
        return s_MatchCase(base, rest);
    }
    if (n[0] == '/') {
        if (n.compare(0, base.size() + 1, base + "/") == 0)
            return s_MatchCase(base, n.substr(base.size()));
        return n;
    }
    return s_MatchCase(base, "/" + n);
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
