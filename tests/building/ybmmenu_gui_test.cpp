// The build menu in a started GUI manager over the software device: the property list from reply
// 127 rows (suffixes, disabled rows, an early end, no properties), "Build Now" with and without
// its property in the list, the saved-locations dialog (edit, delete, a location that cannot be
// loaded) and the layout of the dialogs' text above their lists; build mode's terrain wait driven
// by the GUI's ticks. The menu drives the real build mode (with no terrain loaded it waits for the
// ground, so no window opens) and the lease messages' sends, which a recorder takes.
#include <string>
#include <vector>

#include "building/build/ybmmenu.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmscd.h"
#include "building/build/ybmsite.h"
#include "building/build/ybmwindow.h"
#include "client/view/ycmove.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "tests/building/ylwtest_support.h"
#include "tests/engine/y3denginefixture.h"

namespace
{

class BuildMenuTest : public EngineTest
{
protected:
    void SetUp() override
    {
        ytInit();
        yfFMInitialize();
        ycTimerInit();
        open(640, 480);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ybmWindowInstall();
        camera = ygCameraCreate();
        ylwTestInstall(nullptr, camera);
        ybmMenu = ybmMenuState_t{"", 0, 1, 8000, 0, 0, 0};
        ybmMode = ybmMode_t{};
        ybmState.siteName[0] = 0;
        ybmState.allowance = 0;
    }
    void TearDown() override
    {
        ycStopNavigation();
        ybmLeave();
        ybmModeDestroy();
        ylwTestRemove();
        ygCameraDestroy(camera);
        ybmWindowDestroy();
        ybmMenuDestroy();
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerDestroy();
        yfFMReset();
        ytDestroy();
    }
    ygCamera *camera = nullptr;

    static ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    // Build mode as the menu started it ("extent|name|code|allowance", "-" for no name), or "" when
    // it was not entered; build mode is left again.
    static std::string entered()
    {
        if (!ybmMode.waiting && !ybmMode.build)
            return "";
        std::string out = std::to_string(ybmState.extent) + "|" + (ybmState.siteName[0] ? ybmState.siteName : "-") +
                          "|" + std::to_string(ybmState.siteCode) + "|" + std::to_string(ybmState.allowance);
        ycStopNavigation();
        ybmLeave();
        return out;
    }
    // The property lists asked of the App Server (126).
    static size_t requests() { return ylwTestSentOf(YLW_MSG_PROPERTIES_REQ).size(); }
    // A saved location's site file as build mode reads it (extent 1, no objects).
    static std::string locationFile()
    {
        ybmSiteFile_t f;
        std::string why;
        ybmSiteFileParse(nullptr, 0, &f, &why);   // the blank record
        f.version = 1;
        f.extent = 1;
        return ybmSiteFileBytes(&f);
    }
    static ylwMsgProperty_t row(uint32_t code, const char *name, uint32_t count, uint32_t flags = 0,
                                uint32_t allowance = 9000, uint32_t extent = 1)
    {
        ylwMsgProperty_t r = {};
        r.location = code;
        r.extent = extent;
        snprintf(r.name, sizeof r.name, "%s", name);
        r.count = count;
        r.allowance = allowance;
        r.flags = flags;
        return r;
    }
    static void reply(const ylwMsgProperty_t &r) { ycBuildPropertiesReply(&r); }
    static std::string messageText()
    {
        ycGUIWidget_t *t = find("ybm_message_text");
        return t ? ycTextBlockGetText(ycStaticTextGetBlock(t)) : "";
    }
    static bool shown(const char *name)
    {
        ycGUIWidget_t *w = find(name);
        return w && ycGUIWidgetIsShown(w);
    }
    static int okEnabled(const char *dialog, uint32_t id = GUI_DIALOG_OK)
    {
        return ycGUIWidgetGetEnabled(ycDialogGetButton(find(dialog), id));
    }
};

// Build mode that cannot bring the user to a site says so, naming it when it has a name.
TEST_F(BuildMenuTest, AnUnreachableSiteGetsTheMessage)
{
    ybmMenuShowUnreachable("Shed");
    EXPECT_TRUE(shown("ybm_message"));
    EXPECT_EQ(messageText(), "Sorry, the location named\nShed\ncould not be reached.");
    ybmMenuShowUnreachable(nullptr);
    EXPECT_EQ(messageText(), "Sorry, this location could not be reached.");
}

TEST_F(BuildMenuTest, AMemberWithoutPropertiesGetsTheMessage)
{
    EXPECT_EQ(ycBuildMenuAction(3), 0);
    EXPECT_EQ(requests(), 1u);
    EXPECT_FALSE(shown("ybm_properties"));
    reply(row(0, "", 1));   // the server's reply for no property: one row without code
    EXPECT_EQ(ybmMenu.awaiting, 0u);
    EXPECT_TRUE(shown("ybm_message"));
    EXPECT_EQ(messageText(), "You have not leased any properties under this membership.");
    EXPECT_FALSE(shown("ybm_properties"));
    // Rows that come when nothing waits change nothing.
    reply(row(0x20010040, "Late", 1));
    EXPECT_FALSE(shown("ybm_properties"));
}

TEST_F(BuildMenuTest, PublishedAndReviewedPropertiesAreListedButCannotBeChosen)
{
    ycBuildMenuAction(3);
    reply(row(0x20010040, "Boathouse", 3, 0x10));
    reply(row(0x20010080, "Shed", 3, 0x20));
    EXPECT_FALSE(shown("ybm_properties"));
    reply(row(0x200100c0, "Garden", 3, 0, 12000, 2));
    ASSERT_TRUE(shown("ybm_properties"));
    ycGUIWidget_t *list = find("ybm_properties_list");
    ASSERT_EQ(ycListboxGetCount(list), 3);
    EXPECT_STREQ(ycListboxGetText(list, 1), "Boathouse (published)");
    EXPECT_STREQ(ycListboxGetText(list, 2), "Shed (under review)");
    EXPECT_STREQ(ycListboxGetText(list, 3), "Garden");
    EXPECT_EQ(ycListboxIsItemEnabled(list, 1), 0);
    EXPECT_EQ(ycListboxIsItemEnabled(list, 2), 0);
    EXPECT_EQ(ycListboxIsItemEnabled(list, 3), 1);
    EXPECT_EQ(okEnabled("ybm_properties"), 0);

    // The text sits above the list, both at the left edge, on every showing.
    ycGUIWidget_t *text = find("ybm_properties_text");
    EXPECT_LE(ycGUIWidgetGetBottom(text), ycGUIWidgetGetY(list));
    EXPECT_EQ(ycGUIWidgetGetX(text), ycGUIWidgetGetX(list));
    EXPECT_EQ(ycStaticTextGetBlock(text) != nullptr, true);

    // A published one selected anyhow: Build is refused and the dialog stays.
    ycListboxSelect(list, 1, 1);
    ycDialogEnableButton(find("ybm_properties"), GUI_DIALOG_OK, 1);
    ycDialogClickButton(find("ybm_properties"), GUI_DIALOG_OK);
    EXPECT_EQ(entered(), "");
    EXPECT_TRUE(shown("ybm_properties"));
    EXPECT_EQ(okEnabled("ybm_properties"), 0);

    ycListboxSelect(list, 3, 1);
    ycDialogEnableButton(find("ybm_properties"), GUI_DIALOG_OK, 1);
    ycDialogClickButton(find("ybm_properties"), GUI_DIALOG_OK);
    EXPECT_EQ(entered(), "2|Garden|" + std::to_string(0x200100c0) + "|12000");
    EXPECT_FALSE(shown("ybm_properties"));
    EXPECT_EQ(ycListboxGetCount(list), 0);

    // Shown again, the text is still above the list.
    ycBuildMenuAction(3);
    reply(row(0x200100c0, "Garden", 1));
    ASSERT_TRUE(shown("ybm_properties"));
    EXPECT_LE(ycGUIWidgetGetBottom(text), ycGUIWidgetGetY(list));
}

TEST_F(BuildMenuTest, ARowWithoutCodeEndsTheListEarly)
{
    ycBuildMenuAction(3);
    reply(row(0x20010040, "Dock", 5));
    reply(row(0, "", 5));
    EXPECT_EQ(ybmMenu.awaiting, 0u);
    ASSERT_TRUE(shown("ybm_properties"));
    EXPECT_EQ(ycListboxGetCount(find("ybm_properties_list")), 1);
    reply(row(0x20010080, "After", 5));   // not awaited any more
    EXPECT_EQ(ycListboxGetCount(find("ybm_properties_list")), 1);
}

TEST_F(BuildMenuTest, BuildNowTakesTheServersAllowanceOrEightThousand)
{
    // The property is in the list: its allowance is used and no dialog shows.
    ycBuildSetPendingProperty("Dock", 0x20010040);
    EXPECT_EQ(ycBuildAtProperty(1), 0);
    EXPECT_EQ(requests(), 1u);
    reply(row(0x20010000, "Other", 2, 0, 5000));
    reply(row(0x20010040, "Dock", 2, 0, 64));
    EXPECT_EQ(entered(), "1|Dock|" + std::to_string(0x20010040) + "|64");
    EXPECT_EQ(ybmMenu.pending, 0u);
    EXPECT_FALSE(shown("ybm_properties"));

    // Missing from the list (the reply ends first): 8000.
    ycBuildSetPendingProperty("New", 0x20010080);
    ycBuildAtProperty(1);
    reply(row(0x20010000, "Other", 1, 0, 5000));
    EXPECT_EQ(entered(), "1|New|" + std::to_string(0x20010080) + "|8000");
    // And with no reply rows at all.
    ycBuildSetPendingProperty("New", 0x20010080);
    ycBuildAtProperty(1);
    ycBuildPropertiesReply(nullptr);
    EXPECT_EQ(entered(), "1|New|" + std::to_string(0x20010080) + "|8000");
}

TEST_F(BuildMenuTest, SavedLocationsAreEditedAndDeletedFromTheirDialog)
{
    EXPECT_EQ(ycBuildHasSavedLocations(), 0);
    dir.write("updates/sites/home/home.scd", locationFile());
    dir.write("updates/sites/work/work.scd", "x");   // not a site file: cannot be loaded
    dir.write("updates/sites/empty/other.scd", "x");
    EXPECT_EQ(ycBuildHasSavedLocations(), 1);
    ycBuildMenuAction(5);
    ASSERT_TRUE(shown("ybm_locations"));
    ycGUIWidget_t *list = find("ybm_locations_list");
    ASSERT_EQ(ycListboxGetCount(list), 2);
    EXPECT_STREQ(ycListboxGetText(list, 1), "home");
    EXPECT_EQ(okEnabled("ybm_locations"), 0);
    EXPECT_EQ(okEnabled("ybm_locations", 1), 0);
    EXPECT_LE(ycGUIWidgetGetBottom(find("ybm_locations_text")), ycGUIWidgetGetY(list));

    // Delete asks first; its OK removes the entry and disables both buttons again.
    ycListboxSelect(list, 1, 1);
    ycDialogEnableButton(find("ybm_locations"), GUI_DIALOG_OK, 1);
    ycDialogEnableButton(find("ybm_locations"), 1, 1);
    ycDialogClickButton(find("ybm_locations"), 1);
    EXPECT_TRUE(shown("ybm_locations"));
    ASSERT_TRUE(shown("ybm_message"));
    EXPECT_EQ(messageText(), "Do you wish to remove the location named\nhome\nfrom this machine?");
    ycDialogClickButton(find("ybm_message"), GUI_DIALOG_OK);
    EXPECT_FALSE(dir.exists("updates/sites/home"));   // its files and folder are gone
    EXPECT_EQ(ycListboxGetCount(list), 1);
    EXPECT_STREQ(ycListboxGetText(list, 1), "work");
    EXPECT_EQ(okEnabled("ybm_locations"), 0);
    EXPECT_EQ(okEnabled("ybm_locations", 1), 0);

    // Edit of a location that cannot be loaded: the message, and the dialog stays.
    ycListboxSelect(list, 1, 1);
    ycDialogEnableButton(find("ybm_locations"), GUI_DIALOG_OK, 1);
    ycDialogClickButton(find("ybm_locations"), GUI_DIALOG_OK);
    EXPECT_EQ(entered(), "");
    EXPECT_TRUE(shown("ybm_locations"));
    EXPECT_EQ(messageText(), "Sorry, the location named\nwork\ncould not be loaded.");
    ycDialogClickButton(find("ybm_message"), GUI_DIALOG_OK);
    EXPECT_TRUE(dir.exists("updates/sites/work/work.scd"));   // an OK on the message deletes nothing

    // Edit that starts: the list is emptied.
    dir.write("updates/sites/work/work.scd", locationFile());
    ycListboxSelect(list, 1, 1);
    ycDialogEnableButton(find("ybm_locations"), GUI_DIALOG_OK, 1);
    ycDialogClickButton(find("ybm_locations"), GUI_DIALOG_OK);
    EXPECT_EQ(entered(), "1|work|0|8000");
    EXPECT_EQ(ycListboxGetCount(list), 0);
    EXPECT_FALSE(shown("ybm_locations"));
}

TEST_F(BuildMenuTest, BuildingInFrontOfTheUserAndUnknownActions)
{
    EXPECT_EQ(ycBuildMenuAction(4), 0);
    EXPECT_EQ(entered(), "1|-|0|8000");
    EXPECT_EQ(ycBuildMenuAction(7), 0);
    EXPECT_EQ(entered(), "");
    EXPECT_EQ(requests(), 0u);
}

TEST_F(BuildMenuTest, TheTerrainWaitRunsOnTheGuisTicks)
{
    // A world scene whose ground never loads (no terrain: height 0), with an object of a tract.
    ygObject_t *world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(world);
    ymSceneAddActor(world, ygGetActor(nullptr));
    ygCameraSetPosition(camera, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    ASSERT_EQ(ycIsNavigating(), 1);   // the user is brought to the spot
    ycGUIWidget_t *wait = find("ybmterrainwait");
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(wait));
    ycGUITick(0.05);
    EXPECT_EQ(ybmMode.waiting, 1u);
    EXPECT_EQ(listLength(ymSceneOf(world)->actors), 1);
    ycStopNavigation();   // the movement ended and the ground is still not there
    ycGUITick(0.05);
    EXPECT_EQ(ybmMode.waiting, 0u);
    EXPECT_EQ(listLength(ymSceneOf(world)->actors), 0) << "the scene was not reloaded";
    EXPECT_FALSE(ycGUIWidgetIsShown(wait));
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
    EXPECT_FALSE(shown("ybm_win")) << "no window without the terrain";
    EXPECT_EQ(messageText(), "Sorry, this location could not be reached.");
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(world);
}

} // namespace
