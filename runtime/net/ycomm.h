// Connection manager: the client's connections to the App Server (channel 10), the Update Server
// (channel 22) and the peer listen channel (23); the reconnect thread with its back-off, the first
// connection's version check, the per-frame dispatch of received messages through the client
// message handler table, usage and position reports, and the reactions to login changes.
#pragma once
#include <cstddef>
#include <cstdint>

#define YC_APP_CHANNEL 10
#define YC_UPDT_CHANNEL 22
#define YC_LISTEN_CHANNEL 23
#define YC_CHAT_CHANNEL 3
#define YC_PEER_FIRST 24
#define YC_PEER_LAST 60
#define YC_MSG_HANDLERS 300

// Connection states.
#define YC_CONN_OFFLINE (-1)
#define YC_CONN_DOWN 0
#define YC_CONN_UP 1
#define YC_CONN_RECONNECTED 2   // connected, waiting for the channel-opened message

// Report kinds of ycCommReportEvent.
#define YC_REPORT_LOGIN 1
#define YC_REPORT_LOGOUT 2
#define YC_REPORT_AREA 5
#define YC_REPORT_MOVED_FAR 6

// The comm state record, read and written directly by the client shell, community and building.
// connState is also written by the reconnect thread: touch it through ycCommConnState and
// ycCommSetConnState from other threads.
typedef struct {
    uint32_t loginChanged;     // nonzero when the login state may have changed
    int32_t loginState;        // -2 connected, automatic login due; -1 login prompt due; 0 logged out; 1, 2 logged in
    int32_t connState;         // YC_CONN_*
    uint32_t anonAccount;
    uint32_t memberId;
    uint32_t personalityId;
    char personalityName[32];
    uint32_t reportMode;       // 0 off, 1 report with the anonymous account, 2 with the member id
} ycCommState_t;

extern ycCommState_t ycCommState;
// Due times (platform ms tick, 0 = none) of the one-second friends and chat timers, set by those.
extern uint32_t ycCommFriendsDue;
extern uint32_t ycCommChatDue;

// Handler of a message id: runs on the thread that drains the message's receive queue; the
// record belongs to the dispatcher and is freed after the handler returns.
typedef int (*ycMsgHandler_t)(int channel, int32_t socketWord, int msgId, void *record, int recordLen);

// The services of the layers above that the manager calls: the client's shell and preferences,
// the community's peer pool, friends, chat and login, the building layer's Leasing Manager and the
// world's scene manager and location ids. The client installs the table at start-up, before
// ycCommInit (the idiom of runtime/yhooks.h); an entry left null is a service that is not there
// (nothing is called, a query answers 0, no value, or -1 for the scene id).
typedef struct {
    int (*ycVersionInit)(void);   // nonzero when a required update was refused or failed
    void (*ycInterfaceSetOnline)(int online);
    void (*ycInterfaceChatClosed)(void);
    int (*ycIsNavigating)(void);
    void (*ycUserPosition)(float *x, float *y);
    char *(*ycPrefsGetValue)(const char *name, char *buf, size_t size);
    int (*yfPeerInit)(int firstChannel, int lastChannel, int listenChannel, const char *host, const int *port);
    void (*yfPeerConnected)(int channel);
    void (*yfPeerChannelClosed)(int channel);
    void (*yfPeerSocketClosed)(int32_t socketWord);
    int (*yfrActivate)(uint32_t memberId, uint32_t personalityId, const char *personalityName);
    void (*yfrSendPosition)(void);
    void (*yfrClearList)(void);
    void (*yfDestroy)(void);
    void (*ychLeave)(void);
    void (*ycChatLeaveRoom)(void);
    void (*ycChatSendPosition)(void);
    void (*ycLoginPrompt)(void);
    void (*ycLoginAuto)(void);
    void (*ycLoginUpdatePersonality)(void);
    void (*ycLeaseMgrConnectionLost)(void);
    int (*ycSceneId)(void);   // of the current scene: 0 world, 0x10000 + n chat scene n, -1 none
    uint32_t (*ymLocationIdFromXY)(uint32_t x, uint32_t y);   // location units
} ycCommHooks_t;

// Copies the table (null clears it). Called on the main thread while the manager is not running.
void ycCommSetHooks(const ycCommHooks_t *hooks);

// 0, or the peer pool's failure code.
int ycCommInit(void);
void ycCommDestroy(void);
// The comm callback of the dispatcher, once per main-loop turn; returns 0.
int ycCommProcessQueueCallback(void);
// Drains a receive queue through the handler table; returns 0.
int ycCommDispatchQueue(int queue);
// 1 goes off line, 0 leaves the off-line state.
void ycCommOffLine(int flag);
// Usage report (message 108) of a value and its kind.
void ycCommReportEvent(uint32_t value, uint32_t kind);
int32_t ycCommConnState(void);
void ycCommSetConnState(int32_t state);

// Handler table: ycMsgSetHandler ignores ids outside 0..299; ycMsgInitHandlers clears the table
// and enters the connection manager's own handlers.
void ycMsgSetHandler(int id, ycMsgHandler_t handler);
void ycMsgInitHandlers(void);
ycMsgHandler_t ycMsgGetHandler(int id);
// Whether a message of that id is taken from that channel: site-update ids only from the Update
// Server, App Server ids only from the App Server, chat ids only from the chat server, friends ids
// from the App Server (HELLO also from channel 0, pings also from the chat server), file chunks from
// the listen channel and file controls from the peer channels or channel 0. Others are dropped
// with a log line.
int ycMsgAcceptsChannel(int id, int channel);
// Handler of ids the client ignores.
int ysuNullProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);

// What tests may read of the manager.
typedef struct {
    int32_t updtWanted;
    uint32_t appNextMs, appIntervalS;    // next App Server attempt (platform ms tick, 0 = none)
    uint32_t updtNextMs, updtIntervalS;
    int32_t threadState;                 // 0 not running, 2 starting, 1 running
    int32_t listenPending;
    int32_t versionDone;
    uint32_t lastArea;
    char listenHost[16];
    int listenPort;
} ycCommManagerInfo_t;
void ycCommGetManagerInfo(ycCommManagerInfo_t *out);

// Site update, built with its own module: started when the Update Server channel connects,
// stopped when it closes or the client shuts down (which also marks the server as not wanted).
void ycUpdtStart(void);
void ycUpdtStop(void);
// The Update Server is wanted (nonzero) or not; the site update clears the wish.
void ycCommSetUpdateWanted(int32_t wanted);
