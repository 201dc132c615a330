// Shared set-up of the login menu's dialog tests: a started GUI over the software device, the
// message layer connected to the loopback servers, the stored logins in a scratch user store, and
// the alerts as the GUI shows them (taken as the user closes them). Friends, chat and the avatar
// layer are the real modules. Every test's log is searched for the secrets it typed (secrets()).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "community/account/ycaccount.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfriends.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "community/account/ycregister.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "tests/community/ycalert_support.h"
#include "tests/community/yftest_support.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"

struct AcctCalls {
    std::vector<std::string> alerts;   // "title: text", the GUI's taken as they are looked for
};
inline AcctCalls g_acct;

class AcctTest : public EngineTest {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(dir.file("user").c_str());
        plKeyringSetEnabled(0);
        ytInit();
        dir.write("ylerror.log", "");
        ASSERT_EQ(ylLogOpen(10, "ylerror.log"), 0);
        uint8_t a[YM_KEYBLOCK_LEN];
        ymCipherGetKeyBlock(YM_KEYBLOCK_A, a);
        ASSERT_EQ(ymCipherSetKey(YM_CIPHER_3DES, a, YM_KEYBLOCK_LEN), 0);
        ASSERT_EQ(ymInit(60, 199), YM_OK);
        ASSERT_NO_FATAL_FAILURE(yfStartLoopback(set, dir.path()));
        ycTimerInit();
        open(800, 600);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(800, 600);
        memset(&ycCommState, 0, sizeof ycCommState);
        memset(&ycLoginSession, 0, sizeof ycLoginSession);
        ycCommState.loginState = -1;
        ycCommSetConnState(YC_CONN_UP);
        g_acct = AcctCalls{};
        // The peer listen channel the friends a member login starts need.
        ASSERT_EQ(ymOpenListenChannel(YC_LISTEN_CHANNEL, 2, 0, host, &listenPort), YM_OK);
        ASSERT_EQ(ycLoginMgrInit(), 0);
    }
    void TearDown() override
    {
        yfrClearList();
        ychDestroy();
        yfDestroy();
        ycAccountDestroy();
        ycRegisterDestroy();
        ycPersonalityDestroy();
        ycLoginDestroy();
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerDestroy();
        ycCommSetConnState(0);
        memset(&ycCommState, 0, sizeof ycCommState);
        yuDestroy();
        set.stop();
        ymskDestroy();
        // Nothing typed as a secret reaches the log.
        std::string text = dir.read("ylerror.log");
        for (const std::string &s : secrets)
            EXPECT_EQ(text.find(s), std::string::npos) << "the log holds " << s;
        ymDestroy();
        ylLogReset();
        ytDestroy();
        plKeyringSetEnabled(1);
        plStoreSetUserDir(nullptr);
    }

    // A member login (with a saved password) through the login manager.
    void member(const char *login, const char *password)
    {
        secrets.push_back(password);
        ASSERT_EQ(ycLoginMember(login, password, 1), 0);
        ASSERT_EQ(ycCommState.loginState, 2);
        g_acct.alerts.clear();
    }
    bool logged(const char *text) { return dir.read("ylerror.log").find(text) != std::string::npos; }
    ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    bool shown(const char *name) { return ycGUIWidgetIsShown(find(name)) != 0; }
    std::string text(const char *name)
    {
        const char *t = ycEditTextGetText(find(name));
        return t ? t : "";
    }
    void type(const char *name, const char *t) { ycEditTextSetText(find(name), t); }
    // The user closes an alert shown before clicking elsewhere.
    void press(const char *dialog, uint32_t id)
    {
        takeAlert();
        ycDialogClickButton(find(dialog), id);
    }
    int buttonEnabled(const char *dialog, uint32_t id)
    {
        return ycGUIWidgetGetEnabled(ycDialogGetButton(find(dialog), id));
    }
    // The login manager's alert shown in the GUI, if any, joins the recorded ones and is closed.
    static void takeAlert()
    {
        std::string shown = ycTestTakeAlert();
        if (!shown.empty())
            g_acct.alerts.push_back(shown);
    }
    std::string lastAlert()
    {
        takeAlert();
        return g_acct.alerts.empty() ? "" : g_acct.alerts.back();
    }
    size_t requests(int id) { return set.app->framesOf(id).size(); }

    // No two content widgets of a shown dialog overlap (buttons and the frame's own widgets aside).
    void expectNoOverlap(const char *dialog)
    {
        ycGUIWidget_t *d = find(dialog);
        ASSERT_TRUE(d);
        const ycDialog_t *dd = (const ycDialog_t *)ycGUIWidgetGetData(d, GUI_KIND_DIALOG);
        ASSERT_TRUE(dd);
        std::vector<ycGUIWidget_t *> content;
        for (int i = 1; i <= ycGUIWidgetGetChildCount(d); i++) {
            ycGUIWidget_t *c = ycGUIWidgetGetChild(d, i);
            if (c != dd->infoButton && c != dd->infoText && c != dd->closeButton && ycGUIWidgetGetVisible(c))
                content.push_back(c);
        }
        ASSERT_GE(content.size(), 1u);
        for (size_t i = 0; i < content.size(); i++)
            for (size_t j = i + 1; j < content.size(); j++) {
                ycGUIWidget_t *a = content[i], *b = content[j];
                bool apart = ycGUIWidgetGetRight(a) <= ycGUIWidgetGetX(b) || ycGUIWidgetGetRight(b) <= ycGUIWidgetGetX(a) ||
                             ycGUIWidgetGetBottom(a) <= ycGUIWidgetGetY(b) || ycGUIWidgetGetBottom(b) <= ycGUIWidgetGetY(a);
                EXPECT_TRUE(apart) << dialog << ": " << ycGUIWidgetGetName(a) << " overlaps " << ycGUIWidgetGetName(b);
            }
    }

    ypServerSet set;
    std::vector<std::string> secrets;
    char host[16] = "";
    int listenPort = 0;
};
