// Directory search over readdir. The whole folder is read and sorted when the search starts, so
// the order is the same on every file system: "." and ".." first, then by name without regard
// to case.
#include "platform/kernel/plfind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/kernel/plpath.h"

struct plFind_s {
    std::vector<plFindEntry_t> entries;
    size_t next;
};

// Case is folded for ASCII letters only, whatever locale the program runs in.
static int s_Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : (unsigned char)c;
}

static int s_CompareNoCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = s_Lower(*a), cb = s_Lower(*b);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

static int s_Match(const char *n, const char *p)
{
    // Iterative "*" matching: remember the last star and how much of the name it has taken.
    const char *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == '?' || s_Lower(*p) == s_Lower(*n))) {
            p++;
            n++;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return 0;
        }
    }
    while (*p == '*')
        p++;
    return *p == '\0';
}

int plFindMatch(const char *name, const char *pattern)
{
    if (!name || !pattern)
        return 0;
    if (strcmp(pattern, "*.*") == 0)
        return 1;
    return s_Match(name, pattern);
}

static int s_Rank(const char *name)
{
    return strcmp(name, ".") == 0 ? 0 : strcmp(name, "..") == 0 ? 1 : 2;
}

static bool s_Before(const plFindEntry_t &a, const plFindEntry_t &b)
{
    int ra = s_Rank(a.name), rb = s_Rank(b.name);
    if (ra != rb)
        return ra < rb;
    int c = s_CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : strcmp(a.name, b.name) < 0;
}

int plFindFirst(const char *pattern, plFind_t **search, plFindEntry_t *entry)
{
    if (search)
        *search = nullptr;
    if (!pattern || !*pattern || !search || !entry)
        return PL_FIND_ERROR;
    std::string pat(pattern);
    for (char &c : pat)
        if (c == '\\')
            c = '/';
    size_t slash = pat.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : pat.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? pat : pat.substr(slash + 1);
    if (last.empty())
        return PL_FIND_ERROR;
    // The user's side of a folder and the program folder's side are listed as one, the user's copy
    // of a name standing for both.
    std::string dir = folder == "/" ? folder : plPathResolve(folder.c_str());
    std::vector<std::string> dirs{dir};
    std::string shipped = folder == "/" ? std::string() : plPathResolveShipped(folder.c_str());
    if (plUserDirsSet() && !shipped.empty() && shipped != dir)
        dirs.push_back(shipped);
    plFind_t *s = new (std::nothrow) plFind_t();
    if (!s)
        return PL_FIND_ERROR;
    bool opened = false;
    for (size_t k = 0; k < dirs.size(); k++) {
        const std::string &dk = dirs[k];
        DIR *d = opendir(dk.c_str());
        if (!d)
            continue;
        opened = true;
        size_t before = s->entries.size();
        while (struct dirent *e = readdir(d)) {
            size_t len = strlen(e->d_name);
            if (len >= sizeof entry->name || !plFindMatch(e->d_name, last.c_str()))
                continue;
            bool dup = false;
            for (size_t i = 0; i < before && !dup; i++)
                dup = s_CompareNoCase(s->entries[i].name, e->d_name) == 0;
            if (dup)
                continue;
            plFindEntry_t fe{};
            memcpy(fe.name, e->d_name, len + 1);
            struct stat st;
            std::string full = dk + (dk.back() == '/' ? "" : "/") + e->d_name;
            fe.isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            s->entries.push_back(fe);
        }
        closedir(d);
    }
    if (!opened) {
        delete s;
        return PL_FIND_ERROR;
    }
    if (s->entries.empty()) {
        delete s;
        return PL_FIND_NO_MORE;
    }
    std::sort(s->entries.begin(), s->entries.end(), s_Before);
    *entry = s->entries[0];
    s->next = 1;
    *search = s;
    return PL_FIND_FOUND;
}

int plFindNext(plFind_t *search, plFindEntry_t *entry)
{
    if (!search || !entry)
        return PL_FIND_ERROR;
    if (search->next >= search->entries.size())
        return PL_FIND_NO_MORE;
    *entry = search->entries[search->next++];
    return PL_FIND_FOUND;
}

void plFindClose(plFind_t *search)
{
    delete search;
}
