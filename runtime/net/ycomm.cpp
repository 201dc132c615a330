// Connection manager: connections to the servers, the reconnect thread, the handler table and
// the per-frame dispatch, usage and position reports, login-change reactions.
#include "runtime/net/ycomm.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel/plclock.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/yurequest.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/yhooks.h"

ycCommState_t ycCommState;
uint32_t ycCommFriendsDue;
uint32_t ycCommChatDue;

// The location id limits of the world (two plats wide and high) and the part of an id that names
// its area (the unit and tract digits cut off).
#define YC_LOC_LIMIT 524288u
#define YC_AREA_MASK (~0xfffu)

static ycCommHooks_t s_hooks;   // zeroed: no services above
YH_TABLE(ycCommHooks_t, s_hooks,
    ycVersionInit, ycInterfaceSetOnline, ycInterfaceChatClosed, ycIsNavigating, ycUserPosition, ycPrefsGetValue,
    yfPeerInit, yfPeerConnected, yfPeerChannelClosed, yfPeerSocketClosed, yfrActivate, yfrSendPosition, yfrClearList,
    yfDestroy, ychLeave, ycChatLeaveRoom, ycChatSendPosition, ycLoginPrompt, ycLoginAuto, ycLoginUpdatePersonality,
    ycLeaseMgrConnectionLost, ycSceneId, ymLocationIdFromXY);

static ycCommState_t s_saved;
static ycMsgHandler_t s_handlers[YC_MSG_HANDLERS];

// Words shared between the main, reconnect and site-update threads.
static std::atomic<int32_t> s_updtWanted{-1};
static std::atomic<uint32_t> s_appNext{0}, s_appInterval{1};
// Set when an attempt's service refused it: its channel was opened (its opened message may even
// come through first) and is closed at once, and that close must not take the place of the
// refusal's back-off. The close, or the next attempt that goes through, takes the mark back.
static std::atomic<bool> s_appRefused{false};
static std::atomic<uint32_t> s_updtNext{0}, s_updtInterval{1};
static std::atomic<int32_t> s_threadState{0};
static std::atomic<int32_t> s_listenPending{1};
static ytThreadId_t s_thread;
static int s_threadValid;
// Rouses the reconnect thread from its rest when an attempt is scheduled sooner or it must stop.
static ytEvent_t s_wake;
// Held across a connect's outcome and every change to or from the off-line state, so going off
// line cannot miss a connection that was being made.
static std::mutex s_connLock;

static int s_versionDone;
static float s_lastX, s_lastY;
static uint32_t s_lastArea;
static char s_listenHost[16];
static int s_listenPort;

// ---- clock ----

// The platform tick, never 0, since 0 marks "no attempt".
static uint32_t s_Now(void)
{
    uint32_t t = plClockTickMs();
    return t ? t : 1;
}

static uint32_t s_After(uint32_t seconds)
{
    uint32_t t = plClockTickMs() + seconds * 1000u;
    return t ? t : 1;
}

// Wrap-safe "due is before now".
static int s_Passed(uint32_t due)
{
    return due != 0 && (int32_t)(plClockTickMs() - due) > 0;
}

// Milliseconds until the earlier of two due ticks has passed: 0 when one has, -1 when neither is set.
static int32_t s_UntilPassed(uint32_t a, uint32_t b)
{
    int32_t wait = -1;
    for (uint32_t due : {a, b}) {
        if (!due)
            continue;
        int32_t left = (int32_t)(due - plClockTickMs()) + 1;
        left = left > 0 ? left : 0;
        if (wait < 0 || left < wait)
            wait = left;
    }
    return wait;
}

// Wrap-safe "due is not after now".
static int s_Reached(uint32_t due)
{
    return due != 0 && (int32_t)(plClockTickMs() - due) >= 0;
}

void ycCommSetHooks(const ycCommHooks_t *hooks)
{
    s_hooks = hooks ? *hooks : ycCommHooks_t{};
}

int32_t ycCommConnState(void)
{
    return std::atomic_ref<int32_t>(ycCommState.connState).load();
}

void ycCommSetConnState(int32_t state)
{
    std::atomic_ref<int32_t>(ycCommState.connState).store(state);
}

void ycCommSetUpdateWanted(int32_t wanted)
{
    s_updtWanted.store(wanted);
}

// Field by field: the reconnect thread may be writing connState meanwhile.
static void s_SaveCopy(void)
{
    s_saved.loginChanged = ycCommState.loginChanged;
    s_saved.loginState = ycCommState.loginState;
    s_saved.connState = ycCommConnState();
    s_saved.anonAccount = ycCommState.anonAccount;
    s_saved.memberId = ycCommState.memberId;
    s_saved.personalityId = ycCommState.personalityId;
    memcpy(s_saved.personalityName, ycCommState.personalityName, sizeof s_saved.personalityName);
    s_saved.reportMode = ycCommState.reportMode;
}

// ---- handler table ----

int ysuNullProc(int, int32_t, int, void *, int)
{
    return 0;
}

void ycMsgSetHandler(int id, ycMsgHandler_t handler)
{
    if (id >= 0 && id < YC_MSG_HANDLERS)
        s_handlers[id] = handler;
}

ycMsgHandler_t ycMsgGetHandler(int id)
{
    return id >= 0 && id < YC_MSG_HANDLERS ? s_handlers[id] : nullptr;
}

int ycMsgAcceptsChannel(int id, int channel)
{
    // Friends records come as the App Server relays them; HELLO also as the greeting a status
    // posts to this client's own queue (channel 0). Pings come from the App Server or the chat
    // server. File chunks arrive only on the listen channel; file controls on a peer channel, or
    // posted to the own queue by a send thread.
    if (id == 30)
        return channel == YC_APP_CHANNEL || channel == 0;
    if (id == 15 || (id >= 28 && id <= 36))
        return channel == YC_APP_CHANNEL;
    if (id == 18 || id == 21)
        return channel == YC_APP_CHANNEL || channel == YC_CHAT_CHANNEL;
    if (id == 19)
        return channel == YC_LISTEN_CHANNEL;
    if (id == 20)
        return (channel >= YC_PEER_FIRST && channel <= YC_PEER_LAST) || channel == 0;
    // Chat messages share the range below 28 with the friends messages: the chat server's address
    // only from the App Server, room info from either, the room traffic only from the chat server.
    if (id == 12)
        return channel == YC_APP_CHANNEL;
    if (id == 22)
        return channel == YC_APP_CHANNEL || channel == YC_CHAT_CHANNEL;
    if (id >= 10 && id <= 27)
        return channel == YC_CHAT_CHANNEL;
    // Version check and account replies.
    if (id >= 40 && id <= 80)
        return channel == YC_APP_CHANNEL;
    if (id == 100 || id == 101)
        return channel == YC_APP_CHANNEL || channel == YC_UPDT_CHANNEL;
    if (id >= 149 && id <= 159)
        return channel == YC_UPDT_CHANNEL;
    if (id >= 102 && id <= 174)
        return channel == YC_APP_CHANNEL;
    return 1;
}

static int s_ChannelOpened(int channel, int32_t, int, void *, int);
static int s_ChannelClosed(int channel, int32_t socketWord, int, void *, int);

void ycMsgInitHandlers(void)
{
    memset(s_handlers, 0, sizeof s_handlers);
    s_handlers[YM_MSG_LOST] = s_ChannelClosed;
    s_handlers[YM_MSG_OPENED] = s_ChannelOpened;
    static const int nullIds[] = {10, 11, 13, 14, 16, 17, 100, 101, 152, 159, 174};
    for (int id : nullIds)
        s_handlers[id] = ysuNullProc;
}

int ycCommDispatchQueue(int queue)
{
    int channel, msgId, len;
    int32_t socketWord;
    void *record;
    while (ymGetNextMessage(queue, &channel, &socketWord, &msgId, &record, &len) == YM_DELIVERED) {
        ycMsgHandler_t h = ycMsgGetHandler(msgId);
        if (!h) {
            ylLogWrite(1, "    Unknown Message Received:\n        Channel %d, Socket %d, ID %d\n", channel,
                       (int)socketWord, msgId);
        } else if (!ycMsgAcceptsChannel(msgId, channel)) {
            ylLogWrite(1, "ycCommDispatchQueue: message %d refused from channel %d", msgId, channel);
        } else {
            h(channel, socketWord, msgId, record, len);
        }
        free(record);
    }
    return 0;
}

// ---- reconnecting ----

static uint32_t s_NextInterval(std::atomic<uint32_t> &interval)
{
    uint32_t i = interval.load();
    i = i < 61 ? i * 2 : 60;
    interval.store(i);
    return i;
}

static void s_ReconnectAppServer(void)
{
    if (ycCommConnState() == YC_CONN_OFFLINE) {
        s_appNext.store(0);
        s_appInterval.store(1);
        return;
    }
    uint32_t interval = s_NextInterval(s_appInterval);
    int rc = ymOpenChannelToService(YC_APP_CHANNEL, "AppServer", 0, YM_FLAG_CLIENT);
    if (rc == YM_OK || rc == YM_ALREADY_OPEN) {
        std::lock_guard<std::mutex> g(s_connLock);
        s_appNext.store(0);
        s_appInterval.store(1);
        if (ycCommConnState() == YC_CONN_OFFLINE) {
            // Went off line while the connect was under way.
            ymCloseChannel(YC_APP_CHANNEL);
            return;
        }
        s_appRefused.store(false);
        // The opened message can come through the main loop before this thread gets the lock;
        // a connection it already marked up stays up.
        if (ycCommConnState() != YC_CONN_UP)
            ycCommSetConnState(YC_CONN_RECONNECTED);
        return;
    }
    if (rc == YM_SERVICE_UNAVAILABLE) {
        s_appRefused.store(true);
        ymCloseChannel(YC_APP_CHANNEL);   // a refused service must not leave its channel open
    }
    ylLogWrite(1, "Attempt to reconnect main channel failed %d !!!", rc);
    s_appNext.store(s_After(interval));
}

static void s_ReconnectUpdateServer(void)
{
    uint32_t interval = s_NextInterval(s_updtInterval);
    int rc = ymOpenChannelToService(YC_UPDT_CHANNEL, "UpdtServer", 1, YM_FLAG_CLIENT);
    if (rc == YM_ALREADY_OPEN) {
        s_updtNext.store(0);
        return;
    }
    if (rc == YM_OK) {
        {
            std::lock_guard<std::mutex> g(s_connLock);
            s_updtNext.store(0);
            if (ycCommConnState() == YC_CONN_OFFLINE) {
                ymCloseChannel(YC_UPDT_CHANNEL);
                return;
            }
        }
        ycUpdtStart();
        return;
    }
    if (rc == YM_SERVICE_UNAVAILABLE)
        ymCloseChannel(YC_UPDT_CHANNEL);
    ylLogWrite(1, "Attempt to reconnect update channel failed %d !!!", rc);
    s_updtNext.store(s_After(interval));
}

static void s_OpenPeerListenChannel(void)
{
    int port = 0;
    char host[16] = "";
    if (ymOpenListenChannel(YC_LISTEN_CHANNEL, 2, 0, host, &port) != YM_OK) {
        ylLogWrite(1, "ycComm:s_OpenPeerListenChannel Open Listen Channel Failed");
        return;
    }
    // The host is written before the port is published; readers load the port first.
    memcpy(s_listenHost, host, sizeof s_listenHost);
    std::atomic_ref<int>(s_listenPort).store(port, std::memory_order_release);
}

static uint32_t s_ReconnectThread(void *)
{
    s_threadState.store(1);
    while (s_appNext.load() || s_updtNext.load() || s_listenPending.load()) {
        if (s_threadState.load() == 0)
            return 0;
        // Rest until the next attempt is due (on the platform clock, so a test's manual clock
        // drives it) or something wakes it; the peer listen channel waits for no tick.
        int32_t rest = s_UntilPassed(s_appNext.load(), s_updtNext.load());
        if (s_listenPending.load() && !s_appNext.load())
            rest = 0;
        if (rest > 0) {
            ytWaitEvent(s_wake, rest);
            ytResetEvent(s_wake);
            if (s_threadState.load() == 0)
                return 0;
        }
        if (s_Passed(s_appNext.load()))
            s_ReconnectAppServer();
        if (s_Passed(s_updtNext.load()))
            s_ReconnectUpdateServer();
        if (s_listenPending.load() && !s_appNext.load()) {
            s_listenPending.store(0);
            s_OpenPeerListenChannel();
        }
    }
    s_threadState.store(0);
    return 0;
}

// Joins a reconnect thread that has ended (or been told to) so its slot is free again.
static void s_JoinReconnectThread(void)
{
    if (s_threadValid) {
        ytJoinThread(s_thread, -1);
        s_threadValid = 0;
    }
}

static void s_Wake(void)
{
    if (s_wake)
        ytSetEvent(s_wake);
}

static void s_StartReconnectThread(void)
{
    s_JoinReconnectThread();
    if (!s_wake)
        s_wake = ytCreateEvent();
    s_threadState.store(2);
    s_thread = ytCreateThread(s_ReconnectThread, nullptr);
    if (!s_thread) {
        s_threadState.store(0);
        return;
    }
    s_threadValid = 1;
}

static void s_StopReconnectThread(void)
{
    s_appNext.store(0);
    s_updtNext.store(0);
    s_threadState.store(0);
    s_Wake();
}

static void s_ScheduleUpdateChannel(void)
{
    if (s_updtWanted.load() != 0) {
        s_updtNext.store(s_After(s_updtInterval.load()));
        s_Wake();
    }
}

// ---- messages 98 and 99 ----

static int s_ChannelOpened(int channel, int32_t, int, void *, int)
{
    if (channel == YC_APP_CHANNEL) {
        {
            std::lock_guard<std::mutex> g(s_connLock);
            if (ycCommConnState() == YC_CONN_OFFLINE) {
                ymCloseChannel(YC_APP_CHANNEL);
                return 0;
            }
            ycCommSetConnState(YC_CONN_UP);
        }
        ycCommState.loginChanged = 1;
        if (ycCommState.loginState != -1)
            ycCommState.loginState = -2;
        yhCall(s_hooks.ycInterfaceSetOnline, 1);
    } else if (channel >= YC_PEER_FIRST && channel <= YC_PEER_LAST) {
        yhCall(s_hooks.yfPeerConnected, channel);
    }
    return 0;
}

static int s_ChannelClosed(int channel, int32_t socketWord, int, void *, int)
{
    if (channel == YC_CHAT_CHANNEL) {
        yhCall(s_hooks.ycInterfaceChatClosed);
        yhCall(s_hooks.ycChatLeaveRoom);
    } else if (channel == YC_APP_CHANNEL) {
        int relost = 0;
        {
            std::lock_guard<std::mutex> g(s_connLock);
            // Only a connection that was made counts: a refused service closes a channel that
            // never came up, and its own back-off stays in force, even where its opened message
            // came through first and marked the connection up for a moment.
            int32_t state = ycCommConnState();
            bool made = !s_appRefused.exchange(false);
            if (state == YC_CONN_UP || state == YC_CONN_RECONNECTED) {
                ycCommSetConnState(YC_CONN_DOWN);
                if (made) {
                    s_appInterval.store(1);
                    s_appNext.store(s_After(1));
                    s_Wake();
                    relost = 1;
                }
            }
        }
        if (relost)
            yhCall(s_hooks.ycLeaseMgrConnectionLost);
        if (ycCommState.loginState != 0) {
            ycCommState.loginState = 0;
            ycCommState.loginChanged = 1;
        }
        yhCall(s_hooks.ycInterfaceSetOnline, 0);
    } else if (channel == YC_UPDT_CHANNEL) {
        if (s_updtWanted.load() != 0) {
            ycUpdtStop();
            s_updtInterval.store(1);
            if (ycCommConnState() != YC_CONN_OFFLINE) {
                s_updtNext.store(s_After(1));
                s_Wake();
            }
        }
    } else if (channel == YC_LISTEN_CHANNEL) {
        yhCall(s_hooks.yfPeerSocketClosed, socketWord);
    } else if (channel >= YC_PEER_FIRST && channel <= YC_PEER_LAST) {
        yhCall(s_hooks.yfPeerChannelClosed, channel);
    }
    return 0;
}

// ---- reports ----

static void s_Send(int msgId, const void *record)
{
    int rc = ymSendChannel(YC_APP_CHANNEL, 0, 0, msgId, record);
    if (rc != YM_OK)
        ylLogWrite(4, "ycComm: message %d not sent %d", msgId, rc);
}

void ycCommReportEvent(uint32_t value, uint32_t kind)
{
    if (ycCommState.reportMode == 0 || ycCommState.memberId == 0 || ycCommConnState() != YC_CONN_UP)
        return;
    ycMsgUsageEvent_t m;
    m.value = value;
    m.kind = kind;
    m.time = (uint32_t)plClockWallSeconds();
    m.account = ycCommState.reportMode == 2 ? ycCommState.memberId : ycCommState.anonAccount;
    s_Send(YC_MSG_USAGE_EVENT, &m);
}

static void s_SendSourceTag(uint32_t argument)
{
    char tag[64];
    if (!yhCall(s_hooks.ycPrefsGetValue, nullptr, "SourceTag", tag, sizeof tag))
        return;
    ycMsgSourceTag_t m;
    memset(&m, 0, sizeof m);
    memcpy(m.tag, tag, strnlen(tag, 15));
    m.argument = argument;
    m.time = (uint32_t)plClockWallSeconds();
    m.account = ycCommState.anonAccount;
    s_Send(YC_MSG_SOURCE_TAG, &m);
}

static int s_IsWorldScene(void)
{
    return yhCall(s_hooks.ycSceneId, -1) == 0;
}

static uint32_t s_LocUnits(float v)
{
    float q = v / 4.0f;
    if (!(q > 0.0f))
        return 0;
    return q >= (float)YC_LOC_LIMIT ? YC_LOC_LIMIT - 1 : (uint32_t)q;
}

static void s_ReportPosition(void)
{
    float x = 0, y = 0;
    yhCall(s_hooks.ycUserPosition, &x, &y);
    uint32_t area = yhCall(s_hooks.ymLocationIdFromXY, 0u, s_LocUnits(x), s_LocUnits(y)) & YC_AREA_MASK;
    long dx = labs((long)x - (long)s_lastX), dy = labs((long)y - (long)s_lastY);
    if ((dx > 2048 || dy > 2048) && area != 0 && s_IsWorldScene())
        ycCommReportEvent(area, YC_REPORT_MOVED_FAR);
    s_lastX = x;
    s_lastY = y;
    if (area != s_lastArea) {
        s_lastArea = area;
        int navigating = yhCall(s_hooks.ycIsNavigating, 0);
        if (area != 0 && !navigating && s_IsWorldScene())
            ycCommReportEvent(area, YC_REPORT_AREA);
    }
}

// ---- login changes ----

static void s_LeaveChatAndFriends(void)
{
    yhCall(s_hooks.ychLeave);
    yhCall(s_hooks.yfDestroy);
}

static void s_ResetFriends(void)
{
    s_LeaveChatAndFriends();
    yhCall(s_hooks.yfrClearList);
}

static void s_CheckLoginChange(void)
{
    ycCommState.loginChanged = 0;
    int32_t state = ycCommState.loginState;
    if (state == s_saved.loginState && state != -1)
        return;
    switch (state) {
    case -2:
        s_SaveCopy();
        yhCall(s_hooks.ycLoginAuto);
        break;
    case -1:
        yhCall(s_hooks.ycLoginPrompt);
        break;
    case 0:
        s_ResetFriends();
        if (s_saved.loginState == 1 || s_saved.loginState == 2) {
            if (ycCommConnState() == YC_CONN_UP) {
                ylLogWrite(4, "ycCommDestroy(s_checkLoginChange): closing connection to App Server");
                ymCloseChannel(YC_APP_CHANNEL);
            }
            snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "None");
            yhCall(s_hooks.ycLoginUpdatePersonality);
        }
        s_SaveCopy();
        break;
    case 1:
    case 2: {
        if (s_saved.loginState < 1)
            s_ScheduleUpdateChannel();
        s_ResetFriends();
        int rc =
            yhCall(s_hooks.yfrActivate, 0, ycCommState.memberId, ycCommState.personalityId, ycCommState.personalityName);
        if (rc != 0)
            ylLogWrite(1, "s_CheckLoginChange: yfrActivate failed %d", rc);
        s_lastArea = 0;
        s_SaveCopy();
        s_lastX = s_lastY = 0;
        break;
    }
    default:
        s_SaveCopy();
    }
}

// ---- per frame ----

int ycCommProcessQueueCallback(void)
{
    if ((s_appNext.load() || s_updtNext.load()) && s_threadState.load() == 0)
        s_StartReconnectThread();
    if (ycCommConnState() == YC_CONN_UP && !s_versionDone) {
        s_versionDone = 1;
        if (yhCall(s_hooks.ycVersionInit, 0) != 0) {
            ylLogWrite(3, "ycCommProcessQueueCallback: version check failed");
            ycCommOffLine(1);
        } else {
            s_SendSourceTag(0);
        }
    }
    if (ycCommState.loginChanged)
        s_CheckLoginChange();
    int up = ycCommConnState() == YC_CONN_UP;
    if (s_Reached(ycCommFriendsDue) && up)
        yhCall(s_hooks.yfrSendPosition);
    if (s_Reached(ycCommChatDue) && up)
        yhCall(s_hooks.ycChatSendPosition);
    s_ReportPosition();
    ycCommDispatchQueue(0);
    return 0;
}

// ---- off line ----

void ycCommOffLine(int flag)
{
    std::lock_guard<std::mutex> g(s_connLock);
    int32_t state = ycCommConnState();
    if (flag) {
        // A connection that is only waiting for its opened message is closed as well.
        if (state == YC_CONN_UP || state == YC_CONN_RECONNECTED) {
            s_StopReconnectThread();
            ylLogWrite(4, "ycCommOffLine: closing connection to App Server");
            ymCloseChannel(YC_APP_CHANNEL);
            ymCloseChannel(YC_UPDT_CHANNEL);
        }
        ycCommSetConnState(YC_CONN_OFFLINE);
        return;
    }
    if (state == YC_CONN_UP || state == YC_CONN_RECONNECTED)
        return;
    ycCommState.loginState = -1;
    ycCommSetConnState(YC_CONN_DOWN);
    ycCommState.reportMode = 1;
    s_updtWanted.store(-1);
    s_appInterval.store(1);
    s_appNext.store(s_Now());
    s_updtNext.store(0);
    s_updtInterval.store(1);
    s_Wake();
}

// ---- start and end ----

int ycCommInit(void)
{
    memset(&ycCommState, 0, sizeof ycCommState);
    ycCommState.loginState = -1;
    s_updtWanted.store(-1);
    ycCommSetConnState(YC_CONN_DOWN);
    ycCommState.reportMode = 1;
    char acct[32];
    if (yhCall(s_hooks.ycPrefsGetValue, nullptr, "AnonAcctno", acct, sizeof acct))
        ycCommState.anonAccount = (uint32_t)strtoul(acct, nullptr, 10);
    s_SaveCopy();
    s_lastX = s_lastY = 0;
    s_lastArea = 0;
    s_appNext.store(s_Now());
    s_appInterval.store(1);
    s_appRefused.store(false);
    s_updtNext.store(0);
    s_updtInterval.store(1);
    ycCommFriendsDue = ycCommChatDue = 0;
    s_threadState.store(0);
    s_listenPending.store(1);
    s_versionDone = 0;
    s_listenHost[0] = 0;
    s_listenPort = 0;
    ymInit(60, 199);
    yuInit();
    int rc =
        yhCall(s_hooks.yfPeerInit, 0, YC_PEER_FIRST, YC_PEER_LAST, YC_LISTEN_CHANNEL, s_listenHost, &s_listenPort);
    if (rc != 0)
        return rc;
    ycMsgRegisterFormats();
    ycMsgRegisterRelayedFormats();
    ycMsgInitHandlers();
    return 0;
}

void ycCommDestroy(void)
{
    s_LeaveChatAndFriends();
    s_listenPending.store(0);
    s_StopReconnectThread();
    s_JoinReconnectThread();
    // After the reconnect thread, which could otherwise start the site update again.
    ycUpdtStop();
    yuDestroy();
    ylLogWrite(4, "ycCommDestroy: closing connection to App Server");
    ymCloseChannel(YC_APP_CHANNEL);
    ymCloseChannel(YC_UPDT_CHANNEL);
    ymCloseChannel(YC_LISTEN_CHANNEL);
    ymDestroy();
}

void ycCommGetManagerInfo(ycCommManagerInfo_t *out)
{
    if (!out)
        return;
    out->updtWanted = s_updtWanted.load();
    out->appNextMs = s_appNext.load();
    out->appIntervalS = s_appInterval.load();
    out->updtNextMs = s_updtNext.load();
    out->updtIntervalS = s_updtInterval.load();
    out->threadState = s_threadState.load();
    out->listenPending = s_listenPending.load();
    out->versionDone = s_versionDone;
    out->lastArea = s_lastArea;
    out->listenPort = std::atomic_ref<int>(s_listenPort).load(std::memory_order_acquire);
    if (out->listenPort)
        memcpy(out->listenHost, s_listenHost, sizeof out->listenHost);
    else
        out->listenHost[0] = 0;
}
