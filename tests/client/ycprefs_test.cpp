// The Preferences dialog in a started GUI over the switches' real owners (the terrain view, the
// movements, precaching, the HUD, chat) and its real pages: start-up reads the stored switches
// (compared exactly), Save stores and applies every box, Cancel changes nothing and the next
// opening shows the live values, and the page list switches pages only on a change. A Save is one
// atomic write of the store, and one that cannot be written is told the user once.
#include "client/prefs/ycprefs.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/prefs/ycgraphics.h"
#include "client/web/ychome.h"
#include "client/view/ycmove.h"
#include "client/web/ycprecache.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/chat/ycchatrooms.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "world/ygobject.h"
#include "client/hud/ychud.h"
#include "gui/ycedittext.h"
#include "gui/yccheckbox.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "platform/window/plwindow.h"
#include "tests/client/ycbar.h"

namespace {

// The live value of a switch at its owner, and setting it there (as Alt+R and the like do).
int Live(int which)
{
    switch (which) {
    case YC_PREF_ROVER: return ycTerrainGetRoverMode();
    case YC_PREF_PRECACHE: return ycGetPrecaching();
    case YC_PREF_LABELS: return ycTerrainGetLabels();
    case YC_PREF_RELOCATE: return ycGetRelocateInPageView();
    case YC_PREF_ENTER_MSGS: return ycChatGetEnterMsgs();
    }
    ADD_FAILURE() << which;
    return -1;
}

void SetLive(int which, int on)
{
    switch (which) {
    case YC_PREF_ROVER: ycTerrainSetRoverMode(on); return;
    case YC_PREF_PRECACHE: ycSetPrecaching(on); return;
    case YC_PREF_LABELS: ycTerrainSetLabels(on); return;
    case YC_PREF_RELOCATE: ycSetRelocateInPageView(on); return;
    case YC_PREF_ENTER_MSGS: ycChatSetEnterMsgs(on); return;
    }
    ADD_FAILURE() << which;
}

// As the program starts: every switch on but the chat enter messages, no warping.
void LiveDefaults(void)
{
    for (int which : {YC_PREF_ROVER, YC_PREF_PRECACHE, YC_PREF_LABELS, YC_PREF_RELOCATE})
        SetLive(which, 1);
    SetLive(YC_PREF_ENTER_MSGS, 0);
    ycSetWarpMode(0);
}

class PrefsTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        ycGUIWidget_t *url = ycStaticTextCreate(nullptr, "url", "", 300, 0);
        ycStaticTextCreate(url, "urltemp", "", 300, 0);
        ASSERT_EQ(ycHUDCreate(), 1);
        LiveDefaults();
    }
    void TearDown() override
    {
        ycPrefsDestroy();
        LiveDefaults();
        BarTest::TearDown();
    }
    void init() { ASSERT_EQ(ycPrefsInit(), 0); }
    ycGUIWidget_t *box(const char *pref) { return ycGUIWidgetFind(pref, ycPrefsDialog()); }
    static bool shown(ycGUIWidget_t *w) { return w && ycGUIWidgetIsShown(w); }
    std::string pref(const char *name)
    {
        char buf[256];
        return ycPrefsGetValue(name, buf, sizeof buf) ? buf : "<none>";
    }
    void press(uint32_t id) { ycDialogClickButton(ycPrefsDialog(), id); }
};

TEST_F(PrefsTest, StartUpReadsStoredSwitchesExactly)
{
    ASSERT_EQ(ycPrefsSetValue("RoverMode", "true"), 0);   // not "TRUE": off
    ASSERT_EQ(ycPrefsSetValue("FlyingMode", "FALSE"), 0);
    ASSERT_EQ(ycPrefsSetValue("LabelsOn", "TRUE"), 0);
    ASSERT_EQ(ycPrefsSetValue("ChatEnterMsgs", "TRUE"), 0);
    SetLive(YC_PREF_RELOCATE, 0);   // absent: switched on
    SetLive(YC_PREF_PRECACHE, 0);   // absent: left alone
    init();
    EXPECT_EQ(Live(YC_PREF_ROVER), 0);
    EXPECT_EQ(ycGetWarpMode(), 1);
    EXPECT_EQ(Live(YC_PREF_LABELS), 1);
    EXPECT_EQ(Live(YC_PREF_RELOCATE), 1);
    EXPECT_EQ(Live(YC_PREF_ENTER_MSGS), 1);
    EXPECT_EQ(Live(YC_PREF_PRECACHE), 0);
    // The page list.
    ASSERT_EQ(ycListboxGetCount(ycPrefsPageList()), 4);
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 1), "General");
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 2), "Graphics");
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 3), "Home");
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 4), "Chat/Friends");
    EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(ycPrefsDialog(), GUI_KIND_DIALOG))->title, "Preferences");
}

TEST_F(PrefsTest, SaveStoresAndAppliesTheBoxes)
{
    init();
    ycPrefsShow();
    ASSERT_TRUE(ycGUIWidgetIsShown(ycPrefsDialog()));
    EXPECT_EQ(ycCheckboxGetState(box("HUDAlwaysOn")), 1u);
    EXPECT_EQ(ycCheckboxGetState(box("FlyingMode")), 1u);
    ycCheckboxSetState(box("HUDAlwaysOn"), 0);
    ycCheckboxSetState(box("FlyingMode"), 0);
    ycCheckboxSetState(box("RoverMode"), 0);
    press(GUI_DIALOG_OK);
    EXPECT_FALSE(ycGUIWidgetIsShown(ycPrefsDialog()));
    EXPECT_EQ(pref("HUDAlwaysOn"), "FALSE");
    EXPECT_EQ(ycHUDGetAutoHide(), 1);
    EXPECT_FALSE(ycGUIWidgetIsShown(ycHUDPanel()));   // the empty HUD goes
    EXPECT_EQ(pref("FlyingMode"), "FALSE");
    EXPECT_EQ(ycGetWarpMode(), 1);
    EXPECT_EQ(pref("RoverMode"), "FALSE");
    EXPECT_EQ(Live(YC_PREF_ROVER), 0);
    EXPECT_EQ(pref("LabelsOn"), "TRUE");

    // A later start reads the stored flying choice and warps.
    ycPrefsDestroy();
    ycSetWarpMode(0);
    init();
    EXPECT_EQ(ycGetWarpMode(), 1);
}

// Save writes every page's values in one atomic write of the store file (one temp file, one
// rename), counted by the kernel's file events. With a folder where the file should be, the first
// Save tells the user once in a message box why, the next is only logged, and the boxes still apply.
TEST_F(PrefsTest, SaveIsOneWriteAndOneThatCannotBeWrittenIsToldOnce)
{
    ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    ASSERT_EQ(ycPrefsSetValue("WelcomePage", "True"), 0);
    const std::string folder = dir.file("user/Software/Yaro/YaroSpace");
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    auto events = [&](uint32_t mask) {
        alignas(struct inotify_event) char buf[8192];
        int k = 0;
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n; p += sizeof(struct inotify_event) + ((struct inotify_event *)p)->len)
                k += (((struct inotify_event *)p)->mask & mask) != 0;
        return k;
    };
    init();   // every page, the HUD storing its own value
    events(0);
    ycPrefsShow();
    ycCheckboxSetState(box("HUDAlwaysOn"), 0);
    ycCheckboxSetState(box("FlyingMode"), 0);
    ycCheckboxSetState(box("RoverMode"), 0);
    ycListboxSelect(ycPrefsPageList(), 4, 1);   // Chat/Friends
    ycCheckboxSetState(box("AutoEnter"), 0);
    ycListboxSelect(ycPrefsPageList(), 1, 1);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(events(IN_MOVED_TO), 1);
    EXPECT_EQ(events(IN_CREATE), 0);   // read together: the one temp file was counted above
    EXPECT_EQ(pref("HUDAlwaysOn"), "FALSE");
    EXPECT_EQ(pref("AutoEnter"), "FALSE");
    EXPECT_EQ(pref("WelcomePage"), "True");
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 0);

    std::filesystem::remove(folder + "/Preferences");
    std::filesystem::create_directory(folder + "/Preferences");
    for (int save = 0; save < 2; save++) {
        ycPrefsShow();
        ycCheckboxSetState(box("RoverMode"), (uint32_t)save);
        press(GUI_DIALOG_OK);
        EXPECT_EQ(Live(YC_PREF_ROVER), save);   // applied all the same
    }
    EXPECT_EQ(plWindowDoubleMessageBoxes(), 1);
    const char *text = nullptr, *caption = nullptr;
    unsigned flags = 0;
    plWindowDoubleLastMessageBox(&text, &caption, &flags);
    ASSERT_TRUE(text && caption);
    EXPECT_STREQ(caption, "Preferences Not Saved");
    EXPECT_NE(std::string(text).find("Preferences: Is a directory"), std::string::npos) << text;
    EXPECT_EQ(flags, PL_MB_OK | PL_MB_ICONWARNING);
    std::string log = this->log();
    size_t first = log.find("ycPrefsSave: the preferences could not be stored");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("ycPrefsSave: the preferences could not be stored", first + 1), std::string::npos) << log;
    close(fd);
    plWindowShutdown();
}

// The movements own the flying and relocate switches: the stored values reach warp mode (the
// opposite of the box) and the relocate switch at start, and the boxes read and set them.
TEST_F(PrefsTest, FlyingAndRelocateSwitchesAreTheMovements)
{
    ycSetWarpMode(0);
    ycSetRelocateInPageView(1);
    ASSERT_EQ(ycPrefsSetValue("FlyingMode", "FALSE"), 0);
    ASSERT_EQ(ycPrefsSetValue("RLDPVM", "FALSE"), 0);
    init();
    EXPECT_EQ(ycGetWarpMode(), 1);
    EXPECT_EQ(ycGetRelocateInPageView(), 0);
    ycPrefsShow();
    EXPECT_EQ(ycCheckboxGetState(box("FlyingMode")), 0u);
    EXPECT_EQ(ycCheckboxGetState(box("RLDPVM")), 0u);
    ycCheckboxSetState(box("FlyingMode"), 1);
    ycCheckboxSetState(box("RLDPVM"), 1);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(ycGetWarpMode(), 0);
    EXPECT_EQ(ycGetRelocateInPageView(), 1);
    EXPECT_EQ(pref("FlyingMode"), "TRUE");
    EXPECT_EQ(pref("RLDPVM"), "TRUE");
}

TEST_F(PrefsTest, CancelChangesNothingAndTheNextOpeningShowsLiveValues)
{
    init();
    ycPrefsShow();
    ycCheckboxSetState(box("RoverMode"), 0);
    press(GUI_DIALOG_CANCEL);
    EXPECT_EQ(Live(YC_PREF_ROVER), 1);
    EXPECT_EQ(pref("RoverMode"), "<none>");
    // Changed elsewhere (Alt+R) while the dialog was closed.
    SetLive(YC_PREF_ROVER, 0);
    ycPrefsShow();
    EXPECT_EQ(ycCheckboxGetState(box("RoverMode")), 0u);
}

// Each page hears when it is loaded, shown, hidden, saved or cancelled: the Graphics page (over a
// scene of its own) fills its colours from the scene when loaded, stores them on Save and writes
// its named sets when hidden.
TEST_F(PrefsTest, PagesSwitchOnlyOnAChangeWhileShown)
{
    ASSERT_EQ(ycUserInit(&ycUserData), 0);
    ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);
    ymSceneSetSkyColors(scene, 1, 2, 3, 4, 5, 6);
    init();
    ycGUIWidget_t *general = box("RoverMode"), *colour = ycGraphicsControl(YC_GFX_COLOR0), *home = box("HomePage");
    ASSERT_TRUE(general && colour && home);
    // Not shown: a selection does nothing.
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    EXPECT_EQ(ycPrefsCurrentPage(), 1);
    EXPECT_STREQ(ycEditTextGetText(colour), "");   // not loaded
    ycListboxSelect(ycPrefsPageList(), 1, 1);

    ycPrefsShow();
    EXPECT_TRUE(shown(general));
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    EXPECT_EQ(ycPrefsCurrentPage(), 2);
    EXPECT_FALSE(shown(general));
    EXPECT_TRUE(shown(colour));
    EXPECT_STREQ(ycEditTextGetText(colour), "1");   // loaded from the scene
    ycEditTextSetText(colour, "9");
    ycListboxSelect(ycPrefsPageList(), 2, 1);   // the current page again: not loaded anew
    EXPECT_STREQ(ycEditTextGetText(colour), "9");
    const char *six[6] = {"1", "2", "3", "4", "5", "6"};
    ASSERT_EQ(ycSkySetAdd("Noon", six), 0);
    ycListboxSelect(ycPrefsPageList(), 3, 1);
    EXPECT_EQ(ycPrefsCurrentPage(), 3);
    EXPECT_FALSE(shown(colour));
    EXPECT_TRUE(shown(home));
    EXPECT_NE(dir.read(YC_SKY_FILE).find("Noon, 1 2 3 4 5 6"), std::string::npos);   // hidden: sets written
    press(GUI_DIALOG_OK);   // every page saves, the hidden one too
    EXPECT_EQ(pref("LastSkyColors").substr(0, 12), "9,2,3,4,5,6,");
    uint8_t c[6];
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], scene);
    EXPECT_EQ(c[0], 9);
    // Reopened: the current page stays; the Graphics page is loaded again when shown, and Cancel
    // puts back what its preview changed.
    ymSceneSetSkyColors(scene, 7, 2, 3, 4, 5, 6);
    ycPrefsShow();
    EXPECT_EQ(ycPrefsCurrentPage(), 3);
    EXPECT_TRUE(shown(home));
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    EXPECT_STREQ(ycEditTextGetText(colour), "7");
    ycEditTextSetText(colour, "200");
    ycGUIWidgetInvokeCallback(ycGraphicsControl(YC_GFX_PREVIEW), GUI_MSG_NOTIFY, nullptr);
    press(GUI_DIALOG_CANCEL);
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], scene);
    EXPECT_EQ(c[0], 7);
    EXPECT_EQ(pref("LastSkyColors").substr(0, 12), "9,2,3,4,5,6,");
    ycPrefsDestroy();
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(scene);
    ycUserDestroy(&ycUserData);
}

TEST_F(PrefsTest, HomePageKeepsOrSetsTheHomeLocation)
{
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1 2 3 4 5 6"), 0);
    ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", "false"), 0);   // only exactly "FALSE" unchecks
    init();
    ASSERT_STREQ(ycListboxGetText(ycPrefsPageList(), 3), "Home");
    ycPrefsShow();
    ycListboxSelect(ycPrefsPageList(), 3, 1);
    ycGUIWidget_t *start = box("StartHomeLocation"), *page = box("HomePage");
    EXPECT_EQ(ycCheckboxGetState(start), 1u);
    ycEditTextSetText(page, "www.example.test");
    press(GUI_DIALOG_OK);
    EXPECT_EQ(pref("HomeLoc"), "1 2 3 4 5 6");
    EXPECT_EQ(pref("StartHomeLocation"), "TRUE");
    EXPECT_EQ(pref("HomePage"), "http://www.example.test");

    // "Use Default" then Clear: the default home and no page.
    ycPrefsShow();
    EXPECT_STREQ(ycEditTextGetText(page), "http://www.example.test");
    ycGUIWidget_t *useDefault = box("home_default"), *setCurrent = box("home_set");
    ycGUIWidgetInvokeCallback(setCurrent, GUI_MSG_NOTIFY, nullptr);
    ycGUIWidgetInvokeCallback(useDefault, GUI_MSG_NOTIFY, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsEnabled(setCurrent));
    EXPECT_FALSE(ycGUIWidgetIsEnabled(useDefault));
    ycGUIWidgetInvokeCallback(box("home_clear"), GUI_MSG_NOTIFY, nullptr);
    ycCheckboxSetState(start, 0);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(pref("HomeLoc"), "1057792.000000 1057792.000000 100.000000 0.000000 10.000000 0.000000");
    EXPECT_EQ(pref("HomePage"), "");
    EXPECT_EQ(pref("StartHomeLocation"), "FALSE");
    // Both buttons are offered again at the next opening.
    ycPrefsShow();
    EXPECT_TRUE(ycGUIWidgetIsEnabled(useDefault));
    EXPECT_EQ(ycCheckboxGetState(start), 0u);
}

} // namespace

namespace {

// The Graphics page over a scene of its own and the user's two cameras.
class GraphicsTest : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        ASSERT_EQ(ycUserInit(&ycUserData), 0);
        scene = ygCreateObject("scene(5)", YG_OBJ_SCENE);
        ASSERT_NE(scene, nullptr);
        ycSceneMgrSetCurrentScene(scene);
        ymSceneSetSkyColors(scene, 1, 2, 3, 4, 5, 6);
    }
    void TearDown() override
    {
        ycPrefsDestroy();
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(scene);
        ycUserDestroy(&ycUserData);
        PrefsTest::TearDown();
    }
    void initGraphics()
    {
        ASSERT_EQ(ycPrefsInit(), 0);
        ycPrefsShow();
        ycListboxSelect(ycPrefsPageList(), 2, 1);
        ASSERT_EQ(ycPrefsCurrentPage(), 2);
    }
    ycGUIWidget_t *ctl(int role) { return ycGraphicsControl(role); }
    std::string colours()
    {
        uint8_t c[6];
        ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], scene);
        std::string s;
        for (uint8_t v : c)
            s += std::to_string(v) + " ";
        return s;
    }
    void focus(ycGUIWidget_t *w, uint32_t on)
    {
        ycGUIFocusMsg_t m = {on, GUI_FOCUS_KEY};
        ycGUIWidgetInvokeCallback(w, GUI_MSG_FOCUS, &m);
    }
    ygObject_t *scene = nullptr;
};

TEST_F(GraphicsTest, WithoutANamedSetSavingStoresZeroDistancesAndTheNextStartUsesDefaults)
{
    initGraphics();
    EXPECT_EQ(std::string(ycEditTextGetText(ctl(YC_GFX_COLOR0 + 3))), "4");
    ycEditTextSetText(ctl(YC_GFX_COLOR0), "300");
    focus(ctl(YC_GFX_COLOR0), 0);
    EXPECT_STREQ(ycEditTextGetText(ctl(YC_GFX_COLOR0)), "255");
    ycEditTextSetText(ctl(YC_GFX_COLOR0 + 1), " 7");
    focus(ctl(YC_GFX_COLOR0 + 1), 0);
    EXPECT_STREQ(ycEditTextGetText(ctl(YC_GFX_COLOR0 + 1)), "7");
    ycEditTextSetText(ctl(YC_GFX_COLOR0 + 2), "");
    focus(ctl(YC_GFX_COLOR0 + 2), 0);
    EXPECT_STREQ(ycEditTextGetText(ctl(YC_GFX_COLOR0 + 2)), "0");
    ycCheckboxSetState(ctl(YC_GFX_FOG), 0);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(pref("LastSkyColors"), "255,7,0,4,5,6,4,5,6,0,0,0");
    EXPECT_EQ(pref("FogOn"), "FALSE");
    EXPECT_EQ(colours(), "255 7 0 4 5 6 ");

    // The next start: the stored colours, fog 6000 to 7250, near 3 and far 12000 on both cameras.
    ycPrefsDestroy();
    ymSceneSetSkyColors(scene, 1, 1, 1, 1, 1, 1);
    ymSceneSetFogEnabled(scene, 1);
    for (ygCamera *c : {ycUserPositionCamera(), ycUserViewCamera()})
        ygCameraSetFogDistance(c, 1, 2), ygCameraSetLens(c, c->fovH, c->fovV, 1, 500);
    initGraphics();
    EXPECT_EQ(colours(), "255 7 0 4 5 6 ");
    EXPECT_EQ(ymSceneGetFogEnabled(scene), 0);
    for (ygCamera *c : {ycUserPositionCamera(), ycUserViewCamera()}) {
        EXPECT_EQ(c->fogStart, YC_FOG_START_DEFAULT);
        EXPECT_EQ(c->fogEnd, YC_FOG_END_DEFAULT);
        EXPECT_EQ(c->nearDist, YC_NEAR_DEFAULT);
        EXPECT_EQ(c->farDist, YC_FAR_DEFAULT);
    }
}

TEST_F(GraphicsTest, PreviewThenCancelRestores)
{
    initGraphics();
    ycEditTextSetText(ctl(YC_GFX_COLOR0), "200");
    ycCheckboxSetState(ctl(YC_GFX_SKY), 0);
    EXPECT_FALSE(ycGUIWidgetIsEnabled(ctl(YC_GFX_CLOUDS)));
    ycGUIWidgetInvokeCallback(ctl(YC_GFX_PREVIEW), GUI_MSG_NOTIFY, nullptr);
    EXPECT_EQ(colours(), "200 2 3 4 5 6 ");
    EXPECT_EQ(ymSceneGetSkyVisible(scene), 0);
    press(GUI_DIALOG_CANCEL);
    EXPECT_EQ(colours(), "1 2 3 4 5 6 ");
    EXPECT_EQ(ymSceneGetSkyVisible(scene), 1);
    EXPECT_EQ(pref("LastSkyColors"), "<none>");
}

TEST_F(GraphicsTest, SaveAsReplaceAndDeleteOfNamedSets)
{
    initGraphics();
    auto saveAs = [&](const char *name) {
        ycGUIWidgetInvokeCallback(ctl(YC_GFX_SAVEAS), GUI_MSG_NOTIFY, nullptr);
        ASSERT_NE(ycGraphicsSaveAsDialog(), nullptr);
        ycEditTextSetText(ycGUIWidgetFind("sky_saveas_name", ycGraphicsSaveAsDialog()), name);
        ycDialogClickButton(ycGraphicsSaveAsDialog(), GUI_DIALOG_OK);
    };
    saveAs("Dusk");
    EXPECT_STREQ(ycComboGetText(ctl(YC_GFX_COMBO)), "Dusk");
    ASSERT_EQ(ycSkySetCount(), 1);
    ycEditTextSetText(ctl(YC_GFX_COLOR0), "99");
    saveAs("Dusk");
    ASSERT_NE(ycGraphicsDuplicateDialog(), nullptr);
    ASSERT_TRUE(ycGUIWidgetIsShown(ycGraphicsDuplicateDialog()));
    ycDialogClickButton(ycGraphicsDuplicateDialog(), GUI_DIALOG_OK);   // Replace
    ASSERT_EQ(ycSkySetCount(), 1);
    EXPECT_STREQ(ycSkySetFind("Dusk")->value[0], "99");
    // Hiding the page writes the file; deleting the last set writes an empty one.
    ycListboxSelect(ycPrefsPageList(), 1, 1);
    EXPECT_NE(dir.read(YC_SKY_FILE).find("Dusk, 99 2 3 4 5 6 4 5 6 0 0 0\n"), std::string::npos);
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    ycComboSetText(ctl(YC_GFX_COMBO), "Dusk");
    ycGUIWidgetInvokeCallback(ctl(YC_GFX_DELETE), GUI_MSG_NOTIFY, nullptr);
    EXPECT_STREQ(ycComboGetText(ctl(YC_GFX_COMBO)), "");
    press(GUI_DIALOG_CANCEL);
    ycPrefsDestroy();
    initGraphics();
    EXPECT_EQ(ycSkySetCount(), 0);

    // The 21st set is refused with the alert.
    const char *six[6] = {"1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < YC_SKY_MAX_SETS; i++)
        ASSERT_EQ(ycSkySetAdd(("Set" + std::to_string(i)).c_str(), six), 0);
    ycGUIWidget_t *alert = ycGUIWidgetFind("alert", nullptr);
    EXPECT_TRUE(alert == nullptr || !ycGUIWidgetIsShown(alert));
    saveAs("One more");
    alert = ycGUIWidgetFind("alert", nullptr);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(alert));
    EXPECT_EQ(ycSkySetCount(), YC_SKY_MAX_SETS);
    EXPECT_EQ(ycSkySetFind("One more"), nullptr);
}

} // namespace
