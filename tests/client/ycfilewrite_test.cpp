// Whole-file writes: the new bytes reach the disk (fsync of the temp file) before the rename puts
// them in place, seen through the program's own fsync, which this test program stands in for.
#include "client/shell/ycfilewrite.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ytestsupport.h"

namespace {

struct Synced {
    std::string path;   // the descriptor's file when it was synced
    long long size;
};
bool g_recording;
std::vector<Synced> g_synced;

} // namespace

// Every fsync of this program passes through here to the C library's; while a test records, each
// notes which file it pushed and how large that file was then.
extern "C" int fsync(int fd)
{
    typedef int (*fsync_t)(int);
    static fsync_t real = (fsync_t)dlsym(RTLD_NEXT, "fsync");
    if (g_recording) {
        char link[PATH_MAX] = {0};
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
        struct stat st;
        g_synced.push_back({n > 0 ? std::string(link, (size_t)n) : std::string(), fstat(fd, &st) == 0 ? (long long)st.st_size : -1});
    }
    return real(fd);
}

TEST(FileWrite, TheNewBytesAreOnTheDiskBeforeTheRename)
{
    ScratchDir dir;
    const std::string target = std::filesystem::canonical(dir.path()).string() + "/Yaro.yud";
    dir.write("Yaro.yud", "old");
    const std::string bytes(10000, 'w');
    g_synced.clear();
    g_recording = true;
    int rc = ycFileWriteReplace(target.c_str(), (const uint8_t *)bytes.data(), bytes.size());
    g_recording = false;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(dir.read("Yaro.yud"), bytes);
    // Synced under its temp name, whole, so before the rename; the temp name is gone since.
    bool before = false;
    for (const Synced &s : g_synced)
        if (s.path != target && ycFileFolder(s.path.c_str()) + "/" == ycFileFolder(target.c_str()) + "/" &&
            s.size == (long long)bytes.size() && !std::filesystem::exists(s.path))
            before = true;
    EXPECT_TRUE(before) << g_synced.size() << " fsyncs";
    int files = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
