// Test aids: scratch folders and the manual clock.
#include "tests/support/ytestsupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plpath.h"

namespace {

// The desktop libraries a gui test program drives (the page engine above all) keep caches and
// stored data in folders under XDG_CACHE_HOME and XDG_DATA_HOME named after the program. Several
// processes of one test program run side by side, and on one shared folder they waited on each
// other for minutes: each process of the gui label gets folders of its own, removed at its exit.
struct PrivateDesktopFolders {
    std::string root;
    PrivateDesktopFolders()
    {
        const char *label = getenv("YARO_TEST_LABEL");
        if (!label || std::string(label) != "gui")
            return;
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "yaro-desktop-XXXXXX").string();
        if (ec || !mkdtemp(tmpl.data()))
            return;
        root = tmpl;
        std::filesystem::create_directories(root + "/cache", ec);
        std::filesystem::create_directories(root + "/data", ec);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    ~PrivateDesktopFolders()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};
PrivateDesktopFolders s_desktopFolders;

}   // namespace

ScratchDir::ScratchDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "yaro-test-XXXXXX").string();
    char *made = mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    m_path = made;
    m_oldProgramDir = plProgramDir();
    plSetProgramDir(m_path);
}

ScratchDir::~ScratchDir()
{
    plSetProgramDir(m_oldProgramDir);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void ScratchDir::write(const std::string &name, const std::string &bytes) const
{
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

std::string ScratchDir::read(const std::string &name) const
{
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool ScratchDir::exists(const std::string &name) const
{
    return std::filesystem::exists(file(name));
}

ManualClock::ManualClock(unsigned startTickMs)
{
    plClockSetManual(1, startTickMs);
}

ManualClock::~ManualClock()
{
    plClockSetManual(0, 0);
}

void ManualClock::advance(unsigned ms)
{
    plClockAdvance(ms);
}

bool ManualClock::waitForWaiters(int n)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(5000));
    while (plClockWaiters() < n) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double ytSlowdown(void)
{
    static const double factor = [] {
        const char *v = getenv("YARO_TEST_SLOWDOWN");
        char *end = nullptr;
        double f = v ? strtod(v, &end) : 1.0;
        return v && end != v && *end == 0 && f >= 1.0 && f <= 100.0 ? f : 1.0;
    }();
    return factor;
}

int ytBoundS(int seconds)
{
    return (int)(seconds * ytSlowdown() + 0.5);
}

int ytBoundMs(int ms)
{
    return (int)(ms * ytSlowdown() + 0.5);
}
