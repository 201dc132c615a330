// Shared set-up of the lease tests (see ylwtest_support.h).
#include "tests/building/ylwtest_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/net/ycmsgformats.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"

std::vector<ylwSent> ylwTestSent;
int ylwTestFailWith;
ylwCalls ylwTestCalls;

static uint32_t s_SizeOf(int msgId)
{
    int n = 0;
    const ycMsgFormatEntry_t *t = ycMsgFormatTable(&n);
    for (int i = 0; i < n; i++)
        if (t[i].id == msgId)
            return ycMsgFormatSize(t[i].format);
    ADD_FAILURE() << "no format for " << msgId;
    return 0;
}

static int s_Record(int channel, int32_t, int priority, int msgId, const void *record)
{
    const uint8_t *p = (const uint8_t *)record;
    ylwTestSent.push_back({channel, priority, msgId, LeaseBytes(p, p + s_SizeOf(msgId))});
    return ylwTestFailWith;
}

static void s_Failure(int code)
{
    ylwTestCalls.failures.push_back(code);
}
static void s_Page(void)
{
    ylwTestCalls.pages++;
}
static void s_LogoEnd(void)
{
    ylwTestCalls.logoEnds++;
}
static void s_Gravity(int on)
{
    ylwTestCalls.gravity.push_back(on);
}
static void s_Cursor(int wait)
{
    ylwTestCalls.cursor.push_back(wait);
}
static void s_Hud(const char *title, const char *second)
{
    ylwTestCalls.hud.push_back(std::string(title ? title : "-") + "|" + (second ? second : "-"));
}
static const char *s_LeaseUrl(void)
{
    return "https://lease.example/apply";
}

static ygObject_t *s_scene;
static ygCamera *s_position, *s_view;

static ygObject_t *s_Scene(void)
{
    return s_scene;
}
static ygCamera *s_Position(void)
{
    return s_position;
}
static ygCamera *s_View(void)
{
    return s_view;
}

void ylwTestInstall(ygObject_t *scene, ygCamera *position, ygCamera *view)
{
    s_scene = scene;
    s_position = position;
    s_view = view;
    ylwTestSent.clear();
    ylwTestFailWith = 0;
    ylwTestCalls = ylwCalls();
    ylwSetSendFunction(s_Record);
    ylwHooks_t h = {};
    h.reportFailure = s_Failure;
    h.nextPage = s_Page;
    h.endHighlightLogo = s_LogoEnd;
    h.setGravity = s_Gravity;
    h.setWaitCursor = s_Cursor;
    h.currentScene = s_Scene;
    h.positionCamera = s_Position;
    h.viewCamera = s_View;
    h.leaseUrl = s_LeaseUrl;
    h.hudText = s_Hud;
    ylwSetHooks(&h);
    ylwTestSession(1001);
}

void ylwTestRemove(void)
{
    ycLeaseShutdown();
    ylwSetSendFunction(nullptr);
    ylwSetHooks(nullptr);
    s_scene = nullptr;
    s_position = nullptr;
    s_view = nullptr;
    ycCommState = ycCommState_t{};
}

std::vector<ylwSent> ylwTestSentOf(int msgId)
{
    std::vector<ylwSent> out;
    for (const ylwSent &s : ylwTestSent)
        if (s.msgId == msgId)
            out.push_back(s);
    return out;
}

void ylwTestSession(uint32_t memberId, int connState)
{
    ycCommState.memberId = memberId;
    ycCommState.personalityId = memberId ? memberId + 1000 : 0;
    ycCommSetConnState(connState);
}

// The page viewer's message filter, which the client's dispatcher calls by name; the building tests
// run without the viewer library.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

bool ylwTestDrainUntil(const std::function<bool()> &cond, bool opened)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        int ch, id, len;
        int32_t w;
        void *rec;
        if (ymGetNextMessage(0, &ch, &w, &id, &rec, &len) == YM_DELIVERED) {
            if (opened && id == YM_MSG_OPENED)
                ycCommSetConnState(YC_CONN_UP);
            else if (ycMsgHandler_t h = ycMsgAcceptsChannel(id, ch) ? ycMsgGetHandler(id) : nullptr)
                h(ch, w, id, rec, len);
            free(rec);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void ylwTestConnect(ypServerSet &set, const std::string &folder, bool requests)
{
    uint8_t a[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
    ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
    ASSERT_EQ(ymInit(60, 199), YM_OK);
    ASSERT_EQ(ypRegisterFormats(), 0);
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.folder = folder;
    std::string error;
    ASSERT_EQ(set.start(o, &error), 0) << error;
    if (requests) {
        ASSERT_EQ(yuInit(), 0);
    }
    ASSERT_EQ(ymOpenChannelToPeer(YC_APP_CHANNEL, "127.0.0.1", set.app->port(), 0, YM_FLAG_CLIENT), YM_OK);
    ASSERT_TRUE(ylwTestDrainUntil([] { return ycCommConnState() == YC_CONN_UP; }, true));
}
