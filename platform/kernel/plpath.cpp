// The program folder and the turning of stored names into file system paths.
#include "platform/kernel/plpath.h"

#include <unistd.h>

#include <climits>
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

std::string plPathResolve(const char *name)
{
    if (!name || !*name)
        return std::string();
    std::string n(name);
    for (char &c : n)
        if (c == '\\')
            c = '/';
    if (n[0] == '/')
        return n;
    return plProgramDir() + "/" + n;
}
