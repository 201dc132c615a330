// Starting and stopping the process's services over one store.
#include "server/svserver.h"

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/net/plserve.h"
#include "runtime/ylog.h"
#include "server/svbus.h"
#include "server/svinstance.h"
#include "server/svpass.h"
#include "server/svrec.h"
#include "server/svservices.h"

svServer_t svServer;

static std::string s_database;

void svServerSetDatabase(const std::string &where)
{
    s_database = where;
}

std::string svServerDbPath(const std::string &dataDir)
{
    return s_database.empty() ? dataDir + "/" SV_DB_NAME : s_database;
}

int svServerStart(const svServerOptions_t &o, std::string *why)
{
    std::string db = svServerDbPath(o.dataDir);
    if (!svDbIsShared(db.c_str()) && plPathKind(db.c_str()) != 1) {
        *why = "no database in " + o.dataDir + ": run \"yaroserver init\" first";
        return -1;
    }
    if (svFormatsInit() != 0) {
        *why = "the message formats did not register";
        return -1;
    }
    svStore_t *st = svStoreOpen(db.c_str(), why);
    if (!st)
        return -1;
    if (svPassInit() != 0 || svNetInit() != 0) {
        *why = "the workers or the poller did not start";
        svStoreClose(st);
        return -1;
    }
    svServer.store = st;
    svServer.dataDir = o.dataDir;
    plServeRaiseFileLimit(SV_MAX_CONNS + 1024);
    const struct {
        const svService_t *svc;
        uint16_t port;
    } want[] = {{&svAppService, o.appPort}, {&svChatService, o.chatPort}, {&svUpdtService, o.updtPort}};
    for (auto &w : want) {
        int rc = svNetListen(w.svc, o.bindAddr, w.port);
        if (rc != 0) {
            char addr[16];
            plNetAddrText(o.bindAddr, addr, sizeof addr);
            *why = std::string(w.svc->name) + ": cannot listen on " + addr + ":" + std::to_string(w.port) +
                   (rc == -2 ? " (the port is in use: is another server running?)" : "");
            svServerStop();
            return -1;
        }
    }
    svServer.appPort = svNetPort(&svAppService);
    svServer.chatPort = svNetPort(&svChatService);
    svServer.updtPort = svNetPort(&svUpdtService);
    if (svDbIsShared(db.c_str())) {
        uint32_t addr = o.advertiseAddr ? o.advertiseAddr : o.bindAddr;
        char text[16];
        plNetAddrText(addr, text, sizeof text);
        if (addr == 0) {
            *why = "bound to every address, the instance needs --advertise ADDRESS to say where it is reached";
            svServerStop();
            return -1;
        }
        if (svInstanceStart(st, text, svServer.appPort, svServer.chatPort, svServer.updtPort, plClockWallSeconds(),
                            why) != 0 ||
            svInstanceBeatStart(db.c_str(), why) != 0) {
            svServerStop();
            return -1;
        }
        // A run killed here before left its members marked on line; none is now.
        if (svStoreClearOnline(st, svInstanceSelf.id) != 0 || svBusStart(st) != 0) {
            *why = "cannot listen for the other instances in the database";
            svServerStop();
            return -1;
        }
        // The others take their share of the rooms at once, not at their next beat.
        svBusSend(st, 0, SV_BUS_INSTANCES, 0, 0, "", "", nullptr);
    }
    return 0;
}

void svServerTick(int64_t wallSeconds)
{
    if (svServer.store) {
        svInstanceTick(svServer.store, wallSeconds);
        svBusTick(svServer.store);
    }
}

void svServerStop(void)
{
    svPassDestroy();   // first: a worker's answer posts to the loop
    // Every member leaves at once: friends at the other instances hear it first, then the
    // connections close without a goodbye, a room update or an on-line row each (the rows go in
    // one statement below; the rooms move with the instance's row).
    svServer.stopping = true;
    if (svServer.store)
        svAppLeavingAll();
    svNetDestroy();
    svAppReset();
    svChatReset();
    svUpdtReset();
    if (svServer.store) {
        bool was = svInstanceSelf.id != 0;
        if (was)
            svStoreClearOnline(svServer.store, svInstanceSelf.id);
        svInstanceStop(svServer.store);
        if (was)   // its rooms move to the others at once
            svBusSend(svServer.store, 0, SV_BUS_INSTANCES, 0, 0, "", "", nullptr);
    }
    svBusStop();
    svStoreClose(svServer.store);
    svServer.store = nullptr;
    svServer.stopping = false;
}
