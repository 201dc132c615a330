// Settings store over small text files. A file holds one "name=value" line per value; "\", "=" in
// names, and line ends are escaped with "\", so any text round-trips.
#include "platform/store/plstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "platform/kernel/plpath.h"

typedef std::vector<std::pair<std::string, std::string>> s_Values;

static std::mutex s_lock;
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
static std::string s_KeyFile(plStoreRoot_t root, const char *keyPath)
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

static bool s_Load(const std::string &file, s_Values &values)
{
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp)
        return false;
    std::string line;
    int c;
    for (;;) {
        c = fgetc(fp);
        if (c == EOF || c == '\n') {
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
            if (eq != std::string::npos)
                values.emplace_back(s_Unescape(line.substr(0, eq)), s_Unescape(line.substr(eq + 1)));
            line.clear();
            if (c == EOF)
                break;
        } else {
            line.push_back((char)c);
        }
    }
    fclose(fp);
    return true;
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

static int s_Save(const std::string &file, const s_Values &values)
{
    std::string dir = file.substr(0, file.rfind('/'));
    if (s_MakeDirs(dir) != 0)
        return -1;
    std::string body;
    for (auto &v : values)
        body += s_Escape(v.first, true) + "=" + s_Escape(v.second, false) + "\n";
    std::string tmpl = file + ".XXXXXX";
    int fd = mkstemp(tmpl.data());   // created 0600
    if (fd < 0)
        return -1;
    size_t want = body.size();
    if (s_failNext) {
        s_failNext = false;
        want /= 2;   // a crash in the middle of the write: the temp file stays, half written
        if (write(fd, body.data(), want) < 0) {
        }
        close(fd);
        return -1;
    }
    size_t done = 0;
    while (done < want) {
        ssize_t n = write(fd, body.data() + done, want - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (done != want || fsync(fd) != 0) {
        close(fd);
        unlink(tmpl.c_str());
        return -1;
    }
    close(fd);
    if (rename(tmpl.c_str(), file.c_str()) != 0) {
        unlink(tmpl.c_str());
        return -1;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

static s_Values::iterator s_Find(s_Values &values, const char *name)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (strcasecmp(it->first.c_str(), name) == 0)
            return it;
    return values.end();
}

int plStoreGet(plStoreRoot_t root, const char *keyPath, const char *name, char *buf, size_t size)
{
    if (!name || !buf || size == 0)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath);
    s_Values values;
    if (file.empty() || !s_Load(file, values))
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
    if (!name || !*name || !value)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath);
    if (file.empty())
        return -1;
    s_Values values;
    s_Load(file, values);
    auto it = s_Find(values, name);
    if (it != values.end())
        it->second = value;   // the name keeps the spelling it was first written with
    else
        values.emplace_back(name, value);
    return s_Save(file, values);
}

int plStoreDelete(plStoreRoot_t root, const char *keyPath, const char *name)
{
    if (!name)
        return -1;
    std::lock_guard<std::mutex> g(s_lock);
    std::string file = s_KeyFile(root, keyPath);
    s_Values values;
    if (file.empty() || !s_Load(file, values))
        return -1;
    auto it = s_Find(values, name);
    if (it == values.end())
        return -1;
    values.erase(it);
    return s_Save(file, values);
}
