// Shared set-up of the lease tests (see ylwtest_support.h).
#include "tests/building/ylwtest_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "building/leasing/ylmgr.h"
#include "building/leasing/ylmgr_internal.h"
#include "client/shell/ycconfig.h"
#include "client/hud/ychud.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "platform/image/plimage.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "tests/peers/ypmsgformats.h"
#include "world/ycscenemgr.h"

// Replaces the lease module's surroundings with ones a test can read and steer, and puts them back
// afterwards. Install saves the user record and lease URL in s_saved, redirects sends into
// ylwTestSent and makes a main window; later helpers add flags to s_saved for the GUI and wizard
// they start, and ylwTestRemove undoes what it finds there. Network tests call ylwTestConnect
// first, then drain received messages through the client's handlers until a condition holds.
std::vector<ylwSent> ylwTestSent;
int ylwTestFailWith;

// An id without a format fails the test yet gives 0, so its record is kept with no bytes.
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

// Copies the bytes, so an entry outlives the sender's buffer. The entry is added before the answer
// is given, so sends told to fail are recorded too.
static int s_Record(int channel, int32_t, int priority, int msgId, const void *record)
{
    const uint8_t *p = (const uint8_t *)record;
    ylwTestSent.push_back({channel, priority, msgId, LeaseBytes(p, p + s_SizeOf(msgId))});
    return ylwTestFailWith;
}

// A non-zero main means installed; ownGui and wizard mark what ylwTestRemove has to take down.
static struct {
    ycUserData_t user;
    char *leaseUrl;
    plWindow_t main;
    int ownGui, wizard;
} s_saved;

// A writable array, because the setting is a plain char pointer and a literal would not convert to
// one.
static char s_leaseUrl[] = YLW_TEST_LEASE_URL;

void ylwTestInstall(ygObject_t *scene, ygCamera *position, ygCamera *view)
{
    ylwTestSent.clear();
    ylwTestFailWith = 0;
    ylwSetSendFunction(s_Record);
    if (!s_saved.main) {   // a second install only changes the scene and the cameras
        s_saved.user = ycUserData;
        s_saved.leaseUrl = ycConfig.leaseUrl;
        ycConfig.leaseUrl = s_leaseUrl;
        if (!plWindowUsesToolkit())
            plWindowInit(PL_WINDOW_DOUBLE);
        s_saved.main = plWindowCreate("main", 640, 480, [](plWindow_t, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
        ycPlatformSetMainWindow(s_saved.main);
        ycTerrainSetGravity(1);
    }
    ycSceneMgrSetCurrentScene(scene);
    ycUserData.positionCamera = position;
    ycUserData.viewCamera = view;
    // Each install resets the session to member 1001, connected; a test that wants another state
    // sets it afterwards.
    ylwTestSession(1001);
}

void ylwTestRemove(void)
{
    ycLeaseShutdown();
    ylwSetSendFunction(nullptr);
    // The wizard's pages are hidden before the GUI that holds them is destroyed.
    if (s_saved.wizard) {
        ycLeaseMgrHidePages();
        ycLeaseMgrShutdown();
        ylmReset();
    }
    if (s_saved.ownGui) {
        ycGUIDestroy();
        ygFontFreeAll();
    }
    // Unset first, so the platform layer is not left with the handle of a destroyed window.
    ycPlatformSetMainWindow(0);
    plWindowDestroy(s_saved.main);
    ycConfig.leaseUrl = s_saved.leaseUrl;
    ycUserData = s_saved.user;
    ycSceneMgrSetCurrentScene(nullptr);
    ycCommState = ycCommState_t{};
    // Clearing main lets the next install save the settings afresh.
    s_saved = {};
}

static void s_GuiUp(void)
{
    // A GUI that is already up leaves ownGui as it was, so one started elsewhere survives
    // ylwTestRemove.
    if (ycGUIGetLayerRoot(GUI_LAYER_CONTROLS))
        return;
    ASSERT_EQ(ycGUIInit(), 1);
    ycGUIResize(640, 480);
    s_saved.ownGui = 1;
}

void ylwTestHudUp(const std::function<void(const std::string &, const std::string &)> &update)
{
    s_GuiUp();
    uint8_t rgba[64 * 40 * 4];
    memset(rgba, 0x80, sizeof rgba);
    std::string gif, why;
    ASSERT_EQ(plImageEncode(PL_IMAGE_GIF, rgba, 64, 40, 0, &gif, &why), 0) << why;
    update("hudart.gif", gif);
    // The images lie side by side: offsets 0, 20 and 20 + 8 = 28, ending at 48 of the 64 columns.
    update("hudart.lst", "hud_topleft 20 40 0 0\nhud_top 8 40 20 0\nhud_topright 20 40 28 0\n");
    ASSERT_EQ(ycGUIImageBuildList("hudart.gif", "Updates\\hudart.lst"), 0);
    ASSERT_EQ(ycHUDCreate(), 1);
}

static std::string s_Line(ycGUIWidget_t *w)
{
    const char *t = w ? ycWidgetGetText(w) : nullptr;
    return t && *t ? t : "-";
}

std::string ylwTestHud(void)
{
    return s_Line(ycHUDTitle()) + "|" + s_Line(ycHUDSecond());
}

plCursor_t ylwTestCursor(void)
{
    return plWindowGetCursor(s_saved.main);
}

int ylwTestWaitCursor(void)
{
    return ylwTestCursor() == PL_CURSOR_WAIT;
}

void ylwTestSetCursor(plCursor_t cursor)
{
    plWindowSetCursor(s_saved.main, cursor);
}

// Can be called repeatedly in one test: the page shown before is hidden first.
void ylwTestWizardAt(int page)
{
    s_GuiUp();
    s_saved.wizard = 1;
    ylmW.running = 1;
    ycLeaseMgrHidePages();
    ycLeaseMgrShowPage(page, 1);
}

std::vector<ylwSent> ylwTestSentOf(int msgId)
{
    std::vector<ylwSent> out;
    for (const ylwSent &s : ylwTestSent)
        if (s.msgId == msgId)
            out.push_back(s);
    return out;
}

// Member 1001 gets personality 2001; member 0 gets 0, not 1000.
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

// The condition is tested before each message, so messages behind the one that fulfils it stay
// queued for the next call.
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
            // The record belongs to this loop and is gone once the handler returns. A message
            // without a handler, or on a channel its id does not accept, is dropped here.
            free(rec);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Key, message layer and formats are set up before any traffic starts. Nothing is undone here; the
// caller stops the servers and the layers.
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
    // The channel counts as up only once its opened message has been drained, hence the wait with
    // opened set.
    ASSERT_TRUE(ylwTestDrainUntil([] { return ycCommConnState() == YC_CONN_UP; }, true));
}
