// One server process: the store, the three services on their ports and the workers, started and
// stopped together. The services reach the shared state through svServer.
//
//     svServerOptions_t o;                   // bind 127.0.0.1, ports 7000, 7001, 7002
//     o.dataDir = "/srv/yaro";
//     if (svServerStart(o, &why) != 0) ...   // the data folder must have been made by `init`
//     while (!plServeStopAsked()) { svNetStep(1000); svServerTick(plClockWallSeconds()); }
//     svServerStop();
#pragma once
#include <cstdint>
#include <string>

#include "server/store/svstore.h"

#define SV_APP_PORT 7000
#define SV_UPDT_PORT 7001
#define SV_CHAT_PORT 7002
#define SV_DB_NAME "yaroserver.db"

typedef struct svServerOptions_s {
    uint32_t bindAddr;     // network order
    uint16_t appPort = SV_APP_PORT, updtPort = SV_UPDT_PORT, chatPort = SV_CHAT_PORT;   // 0: the kernel picks
    std::string dataDir;
    // Over a shared database: the address this instance registers for clients and the other
    // instances to reach it at (network order; 0: the bind address).
    uint32_t advertiseAddr = 0;
} svServerOptions_t;

typedef struct {
    svStore_t *store;
    std::string dataDir;
    uint16_t appPort, updtPort, chatPort;
    // Closing every connection at once: the services skip what each close would tell the others
    // one by one (the stop tells them in bulk).
    bool stopping;
} svServer_t;

extern svServer_t svServer;

// Where the process's database is: by default the data folder's file; set (--db), another SQLite
// file or a PostgreSQL database ("postgresql://...") that several instances share.
void svServerSetDatabase(const std::string &where);
// The database set, else the data folder's file.
std::string svServerDbPath(const std::string &dataDir);
// 0, or -1 with *why (no database in the folder, a port taken, ...). Over a shared database the
// process registers itself among the instances (svinstance.h).
int svServerStart(const svServerOptions_t &o, std::string *why);
// Work on the wall clock, called every turn of the loop: the instance's heartbeat.
void svServerTick(int64_t wallSeconds);
void svServerStop(void);
