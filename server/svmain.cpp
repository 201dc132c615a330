// yaroserver: the App Server, the chat server and the Update Server of one world in one process,
// over the data folder's database, and the administration commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/plclock.h"
#include "platform/net/plserve.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "server/svadmin.h"
#include "server/svnet.h"
#include "server/svpass.h"
#include "server/svserver.h"

#ifndef YARO_VERSION
// A build that passes no version still compiles, and --version then prints "yaroserver unknown".
#define YARO_VERSION "unknown"
#endif

// The caller picks the stream: stdout for --help, where the text is the answer (exit 0), stderr
// after an unknown option or a command that does not fit (exit 2).
static void s_Usage(FILE *to)
{
    fprintf(to,
            "usage: yaroserver [options] [command]\n"
            "commands:\n"
            "  (none)            run the App Server, the chat server and the Update Server\n"
            "  init              make the data folder and its database; with --world, import that\n"
            "                    world's sites, tracts and menus\n"
            "  member add NAME   add a member whose login and first personality are NAME; asks for\n"
            "                    the password and the security password on the terminal\n"
            "  demo              add the demo members ann, bob and cy (marked as demo)\n"
            "  status            show what the data folder holds\n"
            "options:\n"
            "  --bind ADDRESS    the address to listen on (default 127.0.0.1)\n"
            "  --advertise ADDRESS\n"
            "                    over a shared database: the address this instance is reached at\n"
            "                    (default the --bind address)\n"
            "  --data DIR        the data folder (default $XDG_DATA_HOME/yaroserver)\n"
            "  --db LOCATION     the database: a SQLite file (default DIR/yaroserver.db) or a\n"
            "                    PostgreSQL database, postgresql://[user@]host[:port]/name, that\n"
            "                    several instances share (a password is best kept in ~/.pgpass)\n"
            "  --world DIR       a generated world's program folder: its ServiceCash.cfg names the\n"
            "                    App and Update Server ports; init imports its sites\n"
            "  --app-port N, --updt-port N, --chat-port N\n"
            "                    ports (defaults 7000, 7001, 7002; 0: any free port, printed)\n"
            "  --email ADDRESS   member add: the member's e-mail address\n"
            "  --leasing         member add: a leasing member\n"
            "  --hash-passes N, --hash-memory MIB\n"
            "                    the Argon2id cost of new password hashes (defaults: the library's\n"
            "                    interactive limits, 2 passes over 64 MiB); stored hashes keep theirs\n"
            "  --password-workers N\n"
            "                    threads that hash and check passwords (default: one a core)\n"
            "  --help            this text\n"
            "  --version         the program's version\n");
}

// XDG_DATA_HOME counts only when it is an absolute path; a relative one is passed over as if it
// were unset. With HOME unset or empty too, the folder lands under the current directory:
// ./.local/share/yaroserver.
static std::string s_DefaultData(void)
{
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/yaroserver";
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/yaroserver";
}

// The App and Update Server ports of a world's service list ("name,host,port,flag" lines).
static void s_WorldPorts(const std::string &world, svServerOptions_t *o)
{
    FILE *f = fopen((world + "/ServiceCash.cfg").c_str(), "r");
    // No readable list is no error: the ports in *o stay as they came in.
    if (!f)
        return;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        char name[64] = "", host[128] = "";
        int port = 0;
        if (sscanf(line, "%63[^,],%127[^,],%d", name, host, &port) == 3 && port > 0 && port < 65536) {
            if (strcmp(name, "AppServer") == 0)
                o->appPort = (uint16_t)port;
            else if (strcmp(name, "UpdtServer") == 0)
                o->updtPort = (uint16_t)port;
        }
    }
    fclose(f);
}

// Strict decimal port: the whole text must be the number, and *out is written only on success. 0
// passes, for it asks for any free port.
static bool s_Port(const char *text, uint16_t *out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // An empty text fails the first test, "7000x" the second. A number too large for a long comes
    // back from strtol as LONG_MAX, so the range test catches it.
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    *out = (uint16_t)v;
    return true;
}

// A whole number from min to max.
static bool s_Count(const char *text, long min, long max, long *out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Asks twice and sets *out only when both answers match. Returns 0 or -1, and has printed its own
// reason in the second case, so the caller needs none.
static int s_Ask(const char *what, std::string *out)
{
    char a[128], b[128];
    std::string p1 = std::string(what) + ": ", p2 = std::string("again, ") + what + ": ";
    if (plServeReadSecret(p1.c_str(), a, sizeof a) != 0 || plServeReadSecret(p2.c_str(), b, sizeof b) != 0) {
        fprintf(stderr, "yaroserver: the %s must be typed on a terminal (at most 127 characters)\n", what);
        return -1;
    }
    // The result is kept because the buffers are overwritten before it is used again: two zeroed
    // buffers would compare as equal.
    int same = strcmp(a, b) == 0;
    if (same)
        *out = a;
    memset(a, 0, sizeof a);
    memset(b, 0, sizeof b);
    if (!same)
        fprintf(stderr, "yaroserver: the two %ss differ\n", what);
    return same ? 0 : -1;
}

// Runs the servers until a stop is asked and returns the process's exit code: 0 after an orderly
// stop, 1 when the start failed. It prints that failure itself, so main's own `why` stays empty.
static int s_Serve(const svServerOptions_t &o)
{
    std::string why;
    ylLogOpen(3, nullptr);   // stderr: the service manager or the terminal keeps it
    plServeCatchStop();
    if (svServerStart(o, &why) != 0) {
        fprintf(stderr, "yaroserver: %s\n", why.c_str());
        return 1;
    }
    char addr[16];
    plNetAddrText(o.bindAddr, addr, sizeof addr);
    // The ports come from svServer, not from the options: with --app-port 0 the options still say
    // 0, and the port really taken is known only after the start.
    printf("App Server     %s:%u\n", addr, svServer.appPort);
    printf("Update Server  %s:%u\n", addr, svServer.updtPort);
    printf("chat server    %s:%u\n", addr, svServer.chatPort);
    printf("data folder    %s\n", o.dataDir.c_str());
    printf("database       %s\n", svDbRedact(svServerDbPath(o.dataDir)).c_str());
    uint64_t ops = 0, mem = 0;
    svPassGetCost(&ops, &mem);
    printf("passwords      %d threads, new hashes %llu passes over %llu MiB\n", svPassWorkers(),
           (unsigned long long)ops, (unsigned long long)(mem >> 20));
    printf("Ctrl+C stops it.\n");
    // Into a pipe or a file stdout is fully buffered, and the loop below may run for days: without
    // the flush nobody would see the ports until the stop.
    fflush(stdout);
    ylLogWrite(3, "yaroserver: serving on %s (App %u, Update %u, chat %u)", addr, svServer.appPort, svServer.updtPort,
               svServer.chatPort);
    // The stop is looked at once a turn, so one asked in the middle of a turn takes effect after
    // both calls have returned.
    while (!plServeStopAsked()) {
        svNetStep(500);
        svServerTick(plClockWallSeconds());
    }
    ylLogWrite(3, "yaroserver: stopping");
    svServerStop();
    printf("stopped\n");
    return 0;
}

// Reads the options, settles ports and hash cost, starts the libraries, then runs one command.
// Exit codes: 0 done, 1 the command or a library failed, 2 the command line was wrong.
int main(int argc, char **argv)
{
    svServerOptions_t o;
    o.bindAddr = plNetAddr(127, 0, 0, 1);
    o.dataDir = s_DefaultData();
    std::string world, email;
    bool leasing = false, portsGiven[3] = {false, false, false}, costGiven = false;
    uint64_t hashOps = 0, hashMem = 0;
    // Starts from the cost in force, so that one option alone changes only its own half:
    // --hash-passes 3 keeps the default 64 MiB.
    svPassGetCost(&hashOps, &hashMem);
    std::vector<std::string> words;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // An option that needs a value matches only when another argument follows; a closing
        // "--bind" falls through to the unknown option branch.
        bool value = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            s_Usage(stdout);
            return 0;
        } else if (a == "--version") {
            printf("yaroserver %s\n", YARO_VERSION);
            return 0;
        } else if (a == "--bind" && value) {
            if (!plNetParseDotted(argv[++i], &o.bindAddr)) {
                fprintf(stderr, "yaroserver: --bind takes an IPv4 address, not %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--advertise" && value) {
            if (!plNetParseDotted(argv[++i], &o.advertiseAddr)) {
                fprintf(stderr, "yaroserver: --advertise takes an IPv4 address, not %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--data" && value) {
            o.dataDir = argv[++i];
        } else if (a == "--db" && value) {
            // Set for the whole process rather than in `o`, since the administration commands are
            // handed only the data folder.
            svServerSetDatabase(argv[++i]);
        } else if (a == "--world" && value) {
            world = argv[++i];
        } else if (a == "--email" && value) {
            email = argv[++i];
        } else if (a == "--leasing") {
            leasing = true;
        } else if ((a == "--app-port" || a == "--updt-port" || a == "--chat-port") && value) {
            int k = a == "--app-port" ? 0 : a == "--updt-port" ? 1 : 2;
            uint16_t *port = k == 0 ? &o.appPort : k == 1 ? &o.updtPort : &o.chatPort;
            if (!s_Port(argv[++i], port)) {
                fprintf(stderr, "yaroserver: %s takes a port 0 to 65535\n", a.c_str());
                return 2;
            }
            portsGiven[k] = true;
        } else if ((a == "--hash-passes" || a == "--hash-memory") && value) {
            long v = 0;
            if (!s_Count(argv[++i], 1, 1L << 20, &v)) {
                fprintf(stderr, "yaroserver: %s takes a whole number, not %s\n", a.c_str(), argv[i]);
                return 2;
            }
            if (a == "--hash-passes")
                hashOps = (uint64_t)v;
            else
                hashMem = (uint64_t)v << 20;
            costGiven = true;
        } else if (a == "--password-workers" && value) {
            long v = 0;
            if (!s_Count(argv[++i], 1, 256, &v)) {
                fprintf(stderr, "yaroserver: --password-workers takes 1 to 256, not %s\n", argv[i]);
                return 2;
            }
            svPassSetWorkers((int)v);
        } else if (!a.empty() && a[0] == '-') {
            fprintf(stderr, "yaroserver: unknown option %s\n", a.c_str());
            s_Usage(stderr);
            return 2;
        } else {
            // Command words may stand between options: "member --leasing add ann" still gives
            // member, add, ann.
            words.push_back(a);
        }
    }
    // After the loop, so the order of the options does not matter. A port given by hand beats the
    // world's, which beats the default: with 7100 and 7101 in the world's list, --app-port 8000
    // yields 8000 and 7101.
    if (!world.empty()) {
        svServerOptions_t w = o;
        s_WorldPorts(world, &w);
        if (!portsGiven[0])
            o.appPort = w.appPort;
        if (!portsGiven[1])
            o.updtPort = w.updtPort;
    }
    if (costGiven && svPassSetCost(hashOps, hashMem) != 0) {
        fprintf(stderr, "yaroserver: the password cost of %llu passes over %llu MiB is outside what Argon2id allows\n",
                (unsigned long long)hashOps, (unsigned long long)(hashMem >> 20));
        return 2;
    }
    ytInit();
    if (svPassInit() != 0) {
        fprintf(stderr, "yaroserver: the password library did not start\n");
        return 1;
    }
    // A cost this machine cannot meet (its memory) would refuse every new password later.
    std::string trial;
    // Only a cost asked for is tried; the hash itself is thrown away.
    if (costGiven && svPassHash("trial", &trial) != 0) {
        fprintf(stderr, "yaroserver: a password hash of %llu passes over %llu MiB cannot be made on this machine\n",
                (unsigned long long)hashOps, (unsigned long long)(hashMem >> 20));
        svPassDestroy();
        return 1;
    }
    std::string why, text;
    int rc = 0;
    // The number of words must fit exactly: "init now" runs nothing and gets the usage text.
    if (words.empty()) {
        rc = s_Serve(o);
    } else if (words[0] == "init" && words.size() == 1) {
        rc = svAdminInit(o.dataDir, world, &why) == 0 ? 0 : 1;
        if (rc == 0)
            printf("data folder %s ready%s\n", o.dataDir.c_str(), world.empty() ? " (no world imported)" : "");
    } else if (words[0] == "member" && words.size() == 3 && words[1] == "add") {
        std::string password, security;
        // The second password is not asked for when the first failed.
        rc = s_Ask("password", &password) == 0 && s_Ask("security password", &security) == 0 ? 0 : 1;
        // Without --email, member ann gets ann@localhost.
        if (rc == 0)
            rc = svAdminAddMember(o.dataDir, words[2], email.empty() ? words[2] + "@localhost" : email, leasing,
                                  password, security, &why) == 0 ? 0 : 1;
        std::fill(password.begin(), password.end(), '\0');
        std::fill(security.begin(), security.end(), '\0');
        if (rc == 0)
            printf("member %s added\n", words[2].c_str());
    } else if (words[0] == "demo" && words.size() == 1) {
        rc = svAdminDemo(o.dataDir, &why) == 0 ? 0 : 1;
        if (rc == 0)
            printf("demo members ann, bob and cy present\n");
    } else if (words[0] == "status" && words.size() == 1) {
        rc = svAdminStatus(o.dataDir, &text, &why) == 0 ? 0 : 1;
        fputs(text.c_str(), stdout);
    } else {
        s_Usage(stderr);
        rc = 2;
    }
    // Code 2 has had its usage text already, and an empty `why` means that the reason was printed
    // where it arose.
    if (rc == 1 && !why.empty())
        fprintf(stderr, "yaroserver: %s\n", why.c_str());
    // Taken down in the reverse order of the start: the thread layer came first and goes last.
    svPassDestroy();
    ylLogReset();
    ytDestroy();
    return rc;
}
