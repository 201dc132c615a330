// Finding the resource folder from the program's own location.
#include "platform/window/plresource.h"

#include <filesystem>
#include <system_error>

#include "platform/kernel/plpath.h"

// Searches for the resource folder on the first request and keeps the answer; s_known marks a
// finished search, so an empty s_dir is remembered too and not searched for again.
static std::string s_dir;
static bool s_known;

static bool s_IsDir(const std::filesystem::path &p)
{
    // The error code makes a path that can't be examined answer false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

static std::string s_Search(void)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path at = exe.parent_path();
        // Tries the program's folder and at most four above it: /a/b/prog looks in /a/b, /a and /,
        // which is its own parent and ends the climb.
        for (int up = 0; up < 5 && !at.empty(); up++) {
            if (s_IsDir(at / "resources"))
                return (at / "resources").string();
            if (at == at.parent_path())
                break;
            at = at.parent_path();
        }
    }
    std::filesystem::path beside = std::filesystem::path(plProgramDir()) / "resources";
    return s_IsDir(beside) ? beside.string() : std::string();
}

const std::string &plResourceDir(void)
{
    if (!s_known) {
        s_dir = s_Search();
        s_known = true;
    }
    return s_dir;
}

void plResourceSetDir(const std::string &dir)
{
    s_dir = dir;
    // An empty dir leaves s_known false, so the next plResourceDir searches afresh.
    s_known = !dir.empty();
}

std::string plResourcePath(const char *name)
{
    const std::string &dir = plResourceDir();
    if (dir.empty() || !name || !*name)
        return std::string();
    return dir + "/" + name;
}
