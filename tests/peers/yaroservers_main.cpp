// yaroservers: the App Server (7000), the Update Server (7001), the chat server and the page server
// on 127.0.0.1 for trying the client by hand, as the default world's service list names them. Stops
// on Ctrl+C, or by itself after its bound.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"

#define YP_APP_PORT 7000
#define YP_UPDT_PORT 7001
#define YP_DEFAULT_HOURS 8
#define YP_MAX_HOURS 72

#define YP_FOLDER_PREFIX "yaroservers-"
#define YP_OWNER_FILE ".owner"

static std::atomic<int> s_stop{0};

// Removes the folders of servers that ended without clearing up (killed with SIGKILL, crashed, a
// power cut): nothing runs when a process is killed, so the next start does it. Each running
// instance holds an flock on the owner file in its folder for its whole life, which the kernel lets
// go of however the process ends; a folder of this user whose owner file can be locked has no
// owner left. A folder without an owner file (one being made, or not ours) is left alone.
static void s_SweepOrphans(const std::filesystem::path &temp)
{
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(temp, ec)) {
        struct stat st;
        if (e.path().filename().string().rfind(YP_FOLDER_PREFIX, 0) != 0 || lstat(e.path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        int fd = open((e.path() / YP_OWNER_FILE).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            std::filesystem::remove_all(e.path(), ec);
        close(fd);
    }
}

// Takes the folder's owner lock for the life of the process: locked under another name first and
// then renamed into place, so a sweep of another start never finds the owner file unlocked. The
// descriptor, or -1.
static int s_OwnFolder(const std::filesystem::path &folder)
{
    std::string pending = (folder / YP_OWNER_FILE).string() + "-new";
    int fd = open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(pending.c_str(), (folder / YP_OWNER_FILE).c_str()) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static void s_OnSignal(int)
{
    s_stop.store(1);
}

static void s_Usage(void)
{
    fprintf(stderr, "usage: yaroservers [--world FILE] [--pages FOLDER] [--hours N] [--any-ports]\n"
                    "  --world      seed fixture (default: the one beside the servers' sources)\n"
                    "  --pages      folder the page server serves\n"
                    "  --hours      the servers stop by themselves after this (1 to %d, default %d)\n"
                    "  --any-ports  App and Update Server on free ports the kernel picks, not 7000 and\n"
                    "               7001 (beside servers that run already; the lines printed name them)\n",
            YP_MAX_HOURS, YP_DEFAULT_HOURS);
}

int main(int argc, char **argv)
{
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.pages = std::filesystem::path(o.world).parent_path().string() + "/pages";
    int hours = YP_DEFAULT_HOURS;
    bool anyPorts = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--any-ports") {
            anyPorts = true;
        } else if ((a == "--world" || a == "--pages" || a == "--hours") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--world")
                o.world = v;
            else if (a == "--pages")
                o.pages = v;
            else if ((hours = atoi(v.c_str())) < 1 || hours > YP_MAX_HOURS)
                return s_Usage(), 2;
        } else {
            return s_Usage(), 2;
        }
    }
    // The servers' own folder: published blobs, "mailed" passwords and the log live here.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec)
        s_SweepOrphans(temp);
    std::filesystem::path folder =
        temp / (YP_FOLDER_PREFIX + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    bool made = !ec && std::filesystem::create_directory(folder, ec);
    if (made)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    int owner = made && !ec ? s_OwnFolder(folder) : -1;
    if (owner < 0) {
        fprintf(stderr, "yaroservers: cannot make a folder of its own\n");
        if (made)
            std::filesystem::remove_all(folder, ec);
        return 1;
    }
    o.folder = folder.string();
    o.boundMs = hours * 3600 * 1000;
    o.appPort = anyPorts ? 0 : YP_APP_PORT;
    o.updtPort = anyPorts ? 0 : YP_UPDT_PORT;

    ytInit();
    ylLogOpen(3, (o.folder + "/yaroservers.log").c_str());
    uint8_t block[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block);
    int rc = 1;
    if (ymCipherSetKey(YM_CIPHER_3DES, block, YM_KEYBLOCK_LEN) == 0 && ymInit(60, 199) == YM_OK) {
        if (ypRegisterFormats() != 0)
            fprintf(stderr, "yaroservers: some message formats differ from the client's\n");
        ypServerSet set;
        std::string error;
        if (set.start(o, &error) != 0) {
            fprintf(stderr, "yaroservers: %s\n", error.c_str());
        } else {
            std::signal(SIGINT, s_OnSignal);
            std::signal(SIGTERM, s_OnSignal);
            printf("App Server     127.0.0.1:%d\n", set.app->port());
            printf("Update Server  127.0.0.1:%d\n", set.updt->port());
            printf("chat server    %s\n", set.chat->address().c_str());
            printf("page server    http://127.0.0.1:%d/\n", set.page->port());
            printf("folder         %s\n", o.folder.c_str());
            printf("Ctrl+C stops them.\n");
            fflush(stdout);
            auto end = std::chrono::steady_clock::now() + std::chrono::hours(hours);
            while (!s_stop.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            printf("stopping\n");
            rc = 0;
        }
        set.stop();
        ymskDestroy();
        ymDestroy();
    } else {
        fprintf(stderr, "yaroservers: the message layer did not start\n");
    }
    ylLogReset();
    ytDestroy();
    std::filesystem::remove_all(folder, ec);
    close(owner);
    return rc;
}
