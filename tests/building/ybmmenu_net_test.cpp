// The build menu against the loopback App Server: request 126 for the logged-in member and the
// reply 127 rows as the server sends them, through the client's handler table, into the property
// dialog, the no-properties message and "Build Now", which enter the real build mode (no terrain
// here: it waits for the ground).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "building/build/ybmmenu.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmsite.h"
#include "building/build/ybmwindow.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/net/yurequest.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "tests/building/ylwtest_support.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"

namespace
{

class BuildMenuNetTest : public EngineTest
{
protected:
    ypServerSet set;

    void SetUp() override
    {
        ytInit();
        yfFMInitialize();
        ycTimerInit();
        open(640, 480);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ylwTestConnect(set, dir.path());
        ASSERT_FALSE(HasFatalFailure());
        ylwTestInstall(nullptr, nullptr);
        ylwSetSendFunction(nullptr);   // the real message layer
        ycMsgInitHandlers();
        ASSERT_EQ(ycLeaseInit(), 0);
        ycMsgSetHandler(YLW_MSG_PROPERTY, ylwPropertiesRespProc);
        ybmWindowInstall();
        ybmMenu = ybmMenuState_t{"", 0, 1, 8000, 0, 0, 0};
        ybmMode = ybmMode_t{};
    }
    void TearDown() override
    {
        ybmLeave();
        ybmModeDestroy();
        ybmWindowDestroy();
        ybmMenuDestroy();
        ylwTestRemove();
        yuDestroy();
        set.stop();
        ymskDestroy();
        ymDestroy();
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerDestroy();
        yfFMReset();
        ytDestroy();
    }
    void login(const char *name, const char *password)
    {
        uint32_t member = 0, pers = 0, account = 0;
        ycPersonality_t p;
        ASSERT_EQ(yuLogin(&member, name, password, &pers, &account, 0, &p, nullptr), 0);
        ycCommState.memberId = member;
        ycCommState.personalityId = pers;
    }
    static bool drainUntil(const std::function<bool()> &cond, bool opened = false)
    {
        return ylwTestDrainUntil(cond, opened);
    }
    static ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    // Build mode as the menu started it ("extent|name|code|allowance"), or "" when it was not
    // entered; build mode is left again.
    static std::string entered()
    {
        if (!ybmMode.waiting && !ybmMode.build)
            return "";
        std::string out = std::to_string(ybmState.extent) + "|" + ybmState.siteName + "|" +
                          std::to_string(ybmState.siteCode) + "|" + std::to_string(ybmState.allowance);
        ybmLeave();
        return out;
    }
    static bool shown(const char *name)
    {
        ycGUIWidget_t *w = find(name);
        return w && ycGUIWidgetIsShown(w);
    }
};

TEST_F(BuildMenuNetTest, TheMembersPropertiesAreListedAndThePublishedOneIsDisabled)
{
    login("ann", "annpw");
    ASSERT_EQ(ycBuildMenuAction(3), 0);
    ASSERT_TRUE(drainUntil([] { return shown("ybm_properties"); }));
    EXPECT_EQ(ybmMenu.awaiting, 0u);
    ycGUIWidget_t *list = find("ybm_properties_list");
    ASSERT_EQ(ycListboxGetCount(list), 2);
    EXPECT_STREQ(ycListboxGetText(list, 1), "Boathouse (published)");
    EXPECT_EQ(ycListboxIsItemEnabled(list, 1), 0);
    EXPECT_STREQ(ycListboxGetText(list, 2), "Shed");
    EXPECT_EQ(ycListboxIsItemEnabled(list, 2), 1);
    EXPECT_EQ(ybmMenuEntry(2)->code, 0xc0025280u);
    ycListboxSelect(list, 2, 1);
    ycDialogEnableButton(find("ybm_properties"), GUI_DIALOG_OK, 1);
    ycDialogClickButton(find("ybm_properties"), GUI_DIALOG_OK);
    // The allowance the server states for it.
    EXPECT_EQ(entered(), "1|Shed|" + std::to_string(0xc0025280) + "|12000");
    EXPECT_EQ(ycListboxGetCount(list), 0);
}

TEST_F(BuildMenuNetTest, AMemberWithoutPropertiesGetsTheMessage)
{
    login("bob", "bobpw");
    ASSERT_EQ(ycBuildMenuAction(3), 0);
    ASSERT_TRUE(drainUntil([] { return shown("ybm_message"); }));
    ycGUIWidget_t *t = find("ybm_message_text");
    EXPECT_STREQ(ycTextBlockGetText(ycStaticTextGetBlock(t)), "You have not leased any properties under this membership.");
    EXPECT_FALSE(shown("ybm_properties"));
}

TEST_F(BuildMenuNetTest, BuildNowUsesTheListedAllowanceOrEightThousand)
{
    login("ann", "annpw");
    ycBuildSetPendingProperty("Shed", 0xc0025280);
    ycBuildAtProperty(1);
    ASSERT_TRUE(drainUntil([] { return ybmMode.waiting != 0; }));
    EXPECT_EQ(entered(), "1|Shed|" + std::to_string(0xc0025280) + "|12000");
    // A property the list does not hold (not leased here): 8000 once the list ends.
    ycBuildSetPendingProperty("Pier", 0x200100c0);
    ycBuildAtProperty(1);
    ASSERT_TRUE(drainUntil([] { return ybmMode.waiting != 0; }));
    EXPECT_EQ(entered(), "1|Pier|" + std::to_string(0x200100c0) + "|8000");
    EXPECT_FALSE(shown("ybm_properties"));
}

} // namespace
