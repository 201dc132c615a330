// The Preferences dialog in a started GUI with the real HUD and recorded switches: start-up reads
// the stored switches (compared exactly), Save stores and applies every box, Cancel changes nothing
// and the next opening shows the live values, and the page list switches pages only on a change.
#include "client/ycprefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ycconfig.h"
#include "client/ychome.h"
#include "client/ychud.h"
#include "gui/ycedittext.h"
#include "gui/yccheckbox.h"
#include "gui/ycdialog.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycstatictext.h"
#include "tests/client/ycbar.h"

namespace {

int g_live[YC_PREF_SWITCHES];
int g_warp;
std::vector<std::string> g_codes;

template <int N> int Get(void) { return g_live[N]; }
template <int N> void Set(int on) { g_live[N] = on; }

// A recording page in place of the Graphics page.
void RecordingCallback(ycPrefsPage_t *, int code) { g_codes.push_back(std::to_string(code)); }
int RecordingInit(ycGUIWidget_t *, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback)
{
    snprintf(page->name, sizeof page->name, "Recorder");
    *callback = RecordingCallback;
    return 0;
}

class PrefsTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        ycGUIWidget_t *url = ycStaticTextCreate(nullptr, "url", "", 300, 0);
        ycStaticTextCreate(url, "urltemp", "", 300, 0);
        ASSERT_EQ(ycHUDCreate(), 1);
        for (int &v : g_live)
            v = 1;
        g_live[YC_PREF_ENTER_MSGS] = 0;
        g_codes.clear();
    }
    void TearDown() override
    {
        ycPrefsDestroy();
        ycPrefsSetHooks(nullptr);
        BarTest::TearDown();
    }
    void init(bool withRecorder = false, bool withHome = false)
    {
        ycPrefsHooks_t h = {};
        h.sw[YC_PREF_ROVER] = {Get<YC_PREF_ROVER>, Set<YC_PREF_ROVER>};
        // Warp mode is the opposite of the box.
        h.sw[YC_PREF_FLYING] = {+[] { return !g_warp ? 1 : 0; }, +[](int on) { g_warp = !on; }};
        h.sw[YC_PREF_PRECACHE] = {Get<YC_PREF_PRECACHE>, Set<YC_PREF_PRECACHE>};
        h.sw[YC_PREF_HUD] = {+[] { return !ycHUDGetAutoHide() ? 1 : 0; }, +[](int on) { ycHUDSetAutoHide(!on); }};
        h.sw[YC_PREF_LABELS] = {Get<YC_PREF_LABELS>, Set<YC_PREF_LABELS>};
        h.sw[YC_PREF_RELOCATE] = {Get<YC_PREF_RELOCATE>, Set<YC_PREF_RELOCATE>};
        h.sw[YC_PREF_ENTER_MSGS] = {Get<YC_PREF_ENTER_MSGS>, Set<YC_PREF_ENTER_MSGS>};
        if (withRecorder)
            h.graphicsInit = RecordingInit;
        if (withHome)
            h.homeInit = ycHomePageInit;
        ycPrefsSetHooks(&h);
        ASSERT_EQ(ycPrefsInit(), 0);
    }
    ycGUIWidget_t *box(const char *pref) { return ycGUIWidgetFind(pref, ycPrefsDialog()); }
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
    g_live[YC_PREF_RELOCATE] = 0;   // absent: switched on
    g_warp = 0;
    init();
    EXPECT_EQ(g_live[YC_PREF_ROVER], 0);
    EXPECT_EQ(g_warp, 1);
    EXPECT_EQ(g_live[YC_PREF_LABELS], 1);
    EXPECT_EQ(g_live[YC_PREF_RELOCATE], 1);
    EXPECT_EQ(g_live[YC_PREF_ENTER_MSGS], 1);
    EXPECT_EQ(g_live[YC_PREF_PRECACHE], 1);   // absent: left alone
    // The page list: General then Chat/Friends (Graphics and Home are not installed here).
    ASSERT_EQ(ycListboxGetCount(ycPrefsPageList()), 2);
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 1), "General");
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 2), "Chat/Friends");
    EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(ycPrefsDialog(), GUI_KIND_DIALOG))->title, "Preferences");
}

TEST_F(PrefsTest, SaveStoresAndAppliesTheBoxes)
{
    g_warp = 0;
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
    EXPECT_EQ(g_warp, 1);
    EXPECT_EQ(pref("RoverMode"), "FALSE");
    EXPECT_EQ(g_live[YC_PREF_ROVER], 0);
    EXPECT_EQ(pref("LabelsOn"), "TRUE");

    // A later start reads the stored flying choice and warps.
    ycPrefsDestroy();
    g_warp = 0;
    init();
    EXPECT_EQ(g_warp, 1);
}

TEST_F(PrefsTest, CancelChangesNothingAndTheNextOpeningShowsLiveValues)
{
    init();
    ycPrefsShow();
    ycCheckboxSetState(box("RoverMode"), 0);
    press(GUI_DIALOG_CANCEL);
    EXPECT_EQ(g_live[YC_PREF_ROVER], 1);
    EXPECT_EQ(pref("RoverMode"), "<none>");
    // Changed elsewhere (Alt+R) while the dialog was closed.
    g_live[YC_PREF_ROVER] = 0;
    ycPrefsShow();
    EXPECT_EQ(ycCheckboxGetState(box("RoverMode")), 0u);
}

TEST_F(PrefsTest, PagesSwitchOnlyOnAChangeWhileShown)
{
    init(true);
    ASSERT_EQ(ycListboxGetCount(ycPrefsPageList()), 3);
    EXPECT_STREQ(ycListboxGetText(ycPrefsPageList(), 2), "Recorder");
    // Not shown: a selection does nothing.
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    EXPECT_EQ(ycPrefsCurrentPage(), 1);
    EXPECT_TRUE(g_codes.empty());
    ycListboxSelect(ycPrefsPageList(), 1, 1);

    ycPrefsShow();
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    EXPECT_EQ(ycPrefsCurrentPage(), 2);
    EXPECT_EQ(g_codes, (std::vector<std::string>{"0", "1"}));
    ycListboxSelect(ycPrefsPageList(), 2, 1);   // the current page again
    EXPECT_EQ(g_codes.size(), 2u);
    ycListboxSelect(ycPrefsPageList(), 3, 1);
    EXPECT_EQ(g_codes, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(ycPrefsCurrentPage(), 3);
    press(GUI_DIALOG_OK);
    EXPECT_EQ(g_codes, (std::vector<std::string>{"0", "1", "2", "3"}));
    // Reopened: the current page stays; the recorder is loaded again when shown.
    ycPrefsShow();
    EXPECT_EQ(ycPrefsCurrentPage(), 3);
    ycListboxSelect(ycPrefsPageList(), 2, 1);
    press(GUI_DIALOG_CANCEL);
    EXPECT_EQ(g_codes, (std::vector<std::string>{"0", "1", "2", "3", "0", "1", "2", "4"}));
}

TEST_F(PrefsTest, HomePageKeepsOrSetsTheHomeLocation)
{
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1 2 3 4 5 6"), 0);
    ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", "false"), 0);   // only exactly "FALSE" unchecks
    init(false, true);
    ASSERT_STREQ(ycListboxGetText(ycPrefsPageList(), 2), "Home");
    ycPrefsShow();
    ycListboxSelect(ycPrefsPageList(), 2, 1);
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
