// yaroservers: the App Server (7000), the Update Server (7001), the chat server and the page server
// on 127.0.0.1 for trying the client by hand, as the default world's service list names them. Stops
// on Ctrl+C, or by itself after its bound.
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

static std::atomic<int> s_stop{0};

static void s_OnSignal(int)
{
    s_stop.store(1);
}

static void s_Usage(void)
{
    fprintf(stderr, "usage: yaroservers [--world FILE] [--pages FOLDER] [--hours N]\n"
                    "  --world  seed fixture (default: the one beside the servers' sources)\n"
                    "  --pages  folder the page server serves\n"
                    "  --hours  the servers stop by themselves after this (1 to %d, default %d)\n",
            YP_MAX_HOURS, YP_DEFAULT_HOURS);
}

int main(int argc, char **argv)
{
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.pages = std::filesystem::path(o.world).parent_path().string() + "/pages";
    int hours = YP_DEFAULT_HOURS;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "--world" || a == "--pages" || a == "--hours") && i + 1 < argc) {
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
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec) /
                                   ("yaroservers-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (ec || !std::filesystem::create_directory(folder, ec)) {
        fprintf(stderr, "yaroservers: cannot make a folder of its own\n");
        return 1;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    o.folder = folder.string();
    o.boundMs = hours * 3600 * 1000;
    o.appPort = YP_APP_PORT;
    o.updtPort = YP_UPDT_PORT;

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
    return rc;
}
