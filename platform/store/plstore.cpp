// Settings store over small text files. A file holds one "name=value" line per value; "\", "=" in
// names, and line ends are escaped with "\", so any text round-trips. Each key file's values are kept
// in memory and read again only when the file changed on disk; what is read is bounded and checked.
#include "platform/store/plstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"

// Far above what the client keeps (some fifty short values); a file beyond them is damaged.
#define S_MAX_FILE (1u << 20)
#define S_MAX_VALUES 4096u
#define S_MAX_NAME 255u
#define S_MAX_VALUE 65536u

typedef std::vector<std::pair<std::string, std::string>> s_Values;

enum { S_ABSENT, S_PRESENT, S_UNREADABLE };
// A key file as last read or written, with the identity it had then.
struct s_Cached {
    int state = S_ABSENT;
    s_Values values;
    std::string why;   // S_UNREADABLE: what stands in the way
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {0, 0};
    // Read within a clock tick of its last change: a change made in place in the same tick would
    // keep size and time, so the next get reads it again rather than trust the identity.
    bool racy = false;
};
struct s_Change {
    std::string name, value;
    bool deleted;
};

static std::mutex s_lock;
static std::map<std::string, s_Cached> s_cache;
// A thread's open batch: its changes per key file, written at its commit.
static thread_local int s_batchDepth;
static thread_local std::map<std::string, std::vector<s_Change>> s_pending;
static thread_local std::string s_batchWhy;   // the batch's first failure
static std::string s_userDir;
static bool s_failNext;

void plStoreSetUserDir(const char *dir)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_userDir = dir ? dir : "";
}

void plStoreFailNextWrite(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_failNext = true;
}

static std::string s_UserDir(void)
{
    if (!s_userDir.empty())
        return s_userDir;
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/yaro";
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/yaro";
}

// The file of a key path, or "" when the path is not a plain relative key path.
static std::string s_KeyFile(plStoreRoot_t root, const char *keyPath, bool forWrite = false)
{
    if (!keyPath || !*keyPath)
        return std::string();
    std::string rel;
    std::string part;
    std::string path(keyPath);
    path.push_back('\\');
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (part.empty())
                continue;
            if (part == "." || part == "..")
                return std::string();
            if (!rel.empty())
                rel.push_back('/');
            rel += part;
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (rel.empty())
        return std::string();
    if (root == PL_STORE_MACHINE && plUserDirsSet()) {
        // The program folder's values are only read: a change goes to the user's copy, made from
        // the program folder's file first so that the values the change leaves alone stay.
        std::string name = "settings/" + rel;
        std::string shipped = plPathResolveShipped(name.c_str());
        if (!forWrite)
            return plPathResolve(name.c_str());
        std::string user = plPathResolveWrite(name.c_str());
        struct stat st;
        if (stat(user.c_str(), &st) != 0 && stat(shipped.c_str(), &st) == 0)
            plFileCopy(shipped.c_str(), user.c_str(), 1);
        return user;
    }
    std::string base = root == PL_STORE_MACHINE ? plProgramDir() + "/settings" : s_UserDir();
    return base + "/" + rel;
}

static std::string s_Escape(const std::string &s, bool isName)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '=' && isName)
            out += "\\e";
        else
            out.push_back(c);
    }
    return out;
}

static std::string s_Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 'e' ? '=' : n);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Whether the bytes are UTF-8 text.
static bool s_Utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t n = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : 0;
        if (n == 0 || c > 0xf4 || s.size() - i <= n)
            return false;
        uint32_t cp = c & (0x3fu >> n);
        for (size_t k = 1; k <= n; k++) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (t & 0x3f);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

// What this store writes. A name: 1..S_MAX_NAME printable ASCII characters, as every name the
// program keeps is. A value: up to S_MAX_VALUE bytes without control characters but line ends
// (escaped in the file) and tabs, that are UTF-8 text or raw bytes all with the top bit set (the
// form older saved passwords were kept in).
static bool s_TextOk(const std::string &s, bool isName)
{
    if (isName ? s.empty() || s.size() > S_MAX_NAME : s.size() > S_MAX_VALUE)
        return false;
    bool allHigh = true;
    for (unsigned char c : s) {
        if (isName ? c < 0x20 || c > 0x7e : (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f)
            return false;
        allHigh = allHigh && c >= 0x80;
    }
    return isName || (allHigh && !s.empty()) || s_Utf8(s);
}

static s_Values::iterator s_Find(s_Values &values, const char *name)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (strcasecmp(it->first.c_str(), name) == 0)
            return it;
    return values.end();
}

// The pairs of a file's text. Only what this store could have written is kept: a damaged file's
// junk (lines without "=", names or values that are no text, a second spelling of a name, pairs
// past the count bound, a line cut off by the size bound) is dropped, so a save never writes it back.
static void s_Parse(const std::string &body, bool cut, s_Values &values)
{
    values.clear();
    size_t at = 0;
    while (at < body.size() && values.size() < S_MAX_VALUES) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) {
            if (cut)
                break;
            end = body.size();
        }
        std::string line = body.substr(at, end - at);
        at = end + 1;
        size_t eq = std::string::npos;
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '\\') {
                i++;
                continue;
            }
            if (line[i] == '=') {
                eq = i;
                break;
            }
        }
        if (eq == std::string::npos)
            continue;
        std::string name = s_Unescape(line.substr(0, eq)), value = s_Unescape(line.substr(eq + 1));
        if (!s_TextOk(name, true) || !s_TextOk(value, false) || s_Find(values, name.c_str()) != values.end())
            continue;
        values.emplace_back(std::move(name), std::move(value));
    }
}

static bool s_SameStat(const s_Cached &c, const struct stat &st)
{
    return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

static void s_NoteStat(s_Cached &c, const struct stat &st)
{
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
}

// The key file's values as they are on disk, read again only when the file changed since (another
// process wrote it); gets are served from here. A file that is there but cannot be read is noted as
// such, so that a write never replaces what could not be read.
static s_Cached &s_Load(const std::string &file)
{
    s_Cached &c = s_cache[file];
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
        c = s_Cached();
        c.state = errno == ENOENT || errno == ENOTDIR ? S_ABSENT : S_UNREADABLE;
        c.why = file + ": " + strerror(errno);
        return c;
    }
    if (!S_ISREG(st.st_mode)) {
        c = s_Cached();
        c.state = S_UNREADABLE;
        c.why = file + ": " + strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return c;
    }
    if (c.state == S_PRESENT && !c.racy && s_SameStat(c, st))
        return c;
    c = s_Cached();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        c.state = S_UNREADABLE;
        c.why = file + ": " + strerror(errno);
        return c;
    }
    // One byte past the bound tells a file that is too large.
    std::string body(std::min<size_t>((size_t)st.st_size, S_MAX_FILE) + 1, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < body.size()) {
        ssize_t n = read(fd, &body[got], body.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    struct stat after;
    bool statted = fstat(fd, &after) == 0;
    close(fd);
    if (failed) {
        c.state = S_UNREADABLE;
        c.why = file + ": " + strerror(EIO);
        return c;
    }
    bool cut = got > S_MAX_FILE;
    body.resize(cut ? S_MAX_FILE : got);
    s_Parse(body, cut, c.values);
    c.state = S_PRESENT;
    s_NoteStat(c, statted ? after : st);
    struct timespec now;
    c.racy = clock_gettime(CLOCK_REALTIME, &now) != 0 || c.mtime.tv_sec >= now.tv_sec - 1;
    return c;
}

static int s_MakeDirs(const std::string &dir)
{
    for (size_t i = 1; i <= dir.size(); i++) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return -1;
        }
    }
    return 0;
}

// Writes the whole file: a temp file beside it (mode 0600), fsync, rename, fsync of the folder. On
// success the cache holds the values with the new file's identity; on failure *why says why and the
// file and the cache are as they were.
static int s_Save(const std::string &file, const s_Values &values, std::string *why)
{
    std::string dir = file.substr(0, file.rfind('/'));
    if (s_MakeDirs(dir) != 0)
        return *why = dir + ": " + strerror(errno), -1;
    std::string body;
    for (auto &v : values)
        body += s_Escape(v.first, true) + "=" + s_Escape(v.second, false) + "\n";
    std::string tmpl = file + ".XXXXXX";
    int fd = mkstemp(tmpl.data());   // created 0600
    if (fd < 0)
        return *why = dir + ": " + strerror(errno), -1;
    size_t want = body.size();
    if (s_failNext) {
        s_failNext = false;
        want /= 2;   // a crash in the middle of the write: the temp file stays, half written
        if (write(fd, body.data(), want) < 0) {
        }
        close(fd);
        return *why = file + ": the write was interrupted", -1;
    }
    size_t done = 0;
    int err = 0;
    while (done < want) {
        ssize_t n = write(fd, body.data() + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += (size_t)n;
    }
    struct stat st;
    if (!err && fsync(fd) != 0)
        err = errno;
    if (!err && fstat(fd, &st) != 0)
        err = errno;
    close(fd);
    if (!err && rename(tmpl.c_str(), file.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(tmpl.c_str());
        return *why = file + ": " + strerror(err), -1;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    s_Cached &c = s_cache[file];
    c = s_Cached();
    c.state = S_PRESENT;
    c.values = values;
    s_NoteStat(c, st);
    return 0;
}

// A set (deleted false) or a delete of one name, as a batch keeps it until its commit.
static void s_Apply(s_Values &values, const s_Change &ch)
{
    auto it = s_Find(values, ch.name.c_str());
    if (ch.deleted) {
        if (it != values.end())
            values.erase(it);
    } else if (it != values.end()) {
        it->second = ch.value;   // the name keeps the spelling it was first written with
    } else {
        values.emplace_back(ch.name, ch.value);
    }
}

static bool s_InBatch(void)
{
    return s_batchDepth > 0;
}

// The values this thread sees: the file's, with its open batch's changes on top.
static int s_View(const std::string &file, s_Values &values, std::string *why)
{
    s_Cached &c = s_Load(file);
    if (c.state == S_UNREADABLE)
        return *why = c.why, -1;
    values = c.values;
    if (s_InBatch()) {
        auto it = s_pending.find(file);
        if (it != s_pending.end())
            for (const s_Change &ch : it->second)
                s_Apply(values, ch);
    }
    return 0;
}

// Writes the change, or keeps it for the batch's commit; a change that changes nothing writes nothing.
static int s_Change1(const std::string &file, const s_Change &ch)
{
    s_Values values;
    std::string why;
    int rc = s_View(file, values, &why);
    if (rc == 0) {
        s_Values before = values;
        s_Apply(values, ch);
        if (values.size() > S_MAX_VALUES)
            rc = -1, why = file + ": too many values";
        else if (values != before && s_InBatch())
            s_pending[file].push_back(ch);
        else if (values != before)
            rc = s_Save(file, values, &why);
    }
    if (rc != 0 && s_InBatch() && s_batchWhy.empty())
        s_batchWhy = why;
    return rc;
}

int plStoreGet(plStoreRoot_t root, const char *keyPath, const char *name, char *buf, size_t size)
{
    if (!name || !buf || size == 0)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath);
    s_Values values;
    std::string why;
    if (file.empty() || s_View(file, values, &why) != 0)
        return -1;
    auto it = s_Find(values, name);
    if (it == values.end())
        return -1;
    size_t n = it->second.size() < size - 1 ? it->second.size() : size - 1;
    memcpy(buf, it->second.data(), n);
    buf[n] = 0;
    return (int)it->second.size();
}

int plStoreSet(plStoreRoot_t root, const char *keyPath, const char *name, const char *value)
{
    if (!name || !value)
        return -1;
    if (!s_TextOk(name, true) || !s_TextOk(value, false)) {
        if (s_InBatch() && s_batchWhy.empty())
            s_batchWhy = std::string("the value \"") + name + "\" is no text this store keeps";
        return -1;
    }
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath, true);
    if (file.empty())
        return -1;
    return s_Change1(file, s_Change{name, value, false});
}

int plStoreDelete(plStoreRoot_t root, const char *keyPath, const char *name)
{
    if (!name)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath, true);
    s_Values values;
    std::string why;
    if (file.empty() || s_View(file, values, &why) != 0 || s_Find(values, name) == values.end())
        return -1;
    return s_Change1(file, s_Change{name, "", true});
}

void plStoreBegin(void)
{
    s_batchDepth++;
}

int plStoreCommit(std::string *why)
{
    if (s_batchDepth == 0 || --s_batchDepth > 0)
        return 0;
    std::lock_guard<std::mutex> g(s_lock);
    std::map<std::string, std::vector<s_Change>> pending;
    pending.swap(s_pending);
    std::string first;
    first.swap(s_batchWhy);
    int rc = first.empty() ? 0 : -1;
    if (rc != 0 && why)
        *why = first;
    for (auto &p : pending) {
        // On top of the file as it is now: a change another process made meanwhile stays.
        s_Cached &c = s_Load(p.first);
        std::string failed;
        if (c.state == S_UNREADABLE) {
            failed = c.why;
        } else {
            s_Values values = c.values;
            for (const s_Change &ch : p.second)
                s_Apply(values, ch);
            if (values.size() > S_MAX_VALUES)
                failed = p.first + ": too many values";
            else if (values != c.values)
                s_Save(p.first, values, &failed);
        }
        if (!failed.empty() && rc == 0) {
            rc = -1;
            if (why)
                *why = failed;
        }
    }
    return rc;
}
