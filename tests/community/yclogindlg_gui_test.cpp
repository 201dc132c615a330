// The login dialog in a started GUI manager over the software device: which buttons are enabled
// in which login state, what it fills in from the stored logins (a saved password shows as a
// placeholder of fixed length, a login saved without password leaves the field empty and "Save"
// clear), picking a name from its list, and its buttons. What its Login sends is in
// yclogin_requests_gui_test.cpp.
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "community/account/yclogin.h"
#include "gui/yccheckbox.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "tests/community/ycalert_support.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class LoginDialogTest : public EngineTest {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(dir.file("user").c_str());
        plKeyringSetEnabled(0);
        ycTimerInit();
        open(640, 480);
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ASSERT_EQ(ycLoginMgrInit(), 0);
        memset(&ycCommState, 0, sizeof ycCommState);
    }
    void TearDown() override
    {
        ycLoginDestroy();
        ycGUIDestroy();
        ygFontFreeAll();
        ycTimerDestroy();
        plKeyringSetEnabled(1);
        plStoreSetUserDir(nullptr);
        memset(&ycCommState, 0, sizeof ycCommState);
    }
    ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    int enabled(uint32_t id) { return ycGUIWidgetGetEnabled(ycDialogGetButton(find("login"), id)); }
    std::string password() { return ycEditTextGetText(find("login_password")); }
    std::string name() { return ycComboGetText(find("login_name")); }
    int saveChecked() { return (int)ycCheckboxGetState(find("login_save")); }
    void show(int state)
    {
        ycCommState.loginState = state;
        ycLoginShowDialog(1);
        ASSERT_TRUE(ycLoginDialogIsShown());
    }
};

// Cancel also before the first login (-1): a user may stay without one.
TEST_F(LoginDialogTest, ButtonsFollowTheLoginState)
{
    struct {
        int state, cancel, guest;
    } cases[] = {{-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 0}};
    for (auto &c : cases) {
        show(c.state);
        EXPECT_EQ(enabled(GUI_DIALOG_CANCEL), c.cancel) << c.state;
        EXPECT_EQ(enabled(1), c.guest) << c.state;
        EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(find("login"), GUI_KIND_DIALOG))->title, "Yaro Login");
        ycDialogClickButton(find("login"), GUI_DIALOG_CANCEL);
        ycGUIWidgetShow(find("login"), 0);
    }
}

TEST_F(LoginDialogTest, FillsFromTheStoredLoginsAndAsksForBothFields)
{
    ycLoginStoreNew("ann", nullptr, 1);    // saved without password
    ycLoginStoreNew("bob", "bobpw", 1);
    ycLoginSetLastSlot(11);
    show(-1);
    EXPECT_EQ(name(), "ann");
    EXPECT_EQ(password(), "");
    EXPECT_EQ(saveChecked(), 0);
    ycGUIWidget_t *list = ycComboGetListbox(find("login_name"));
    ASSERT_EQ(ycListboxGetCount(list), 2);
    ycGUIWidgetShow(find("login"), 0);

    // With bob last, his saved password stands in the (masked) field as a placeholder that does not
    // tell its length, and "Save" is checked.
    ycLoginSetLastSlot(12);
    show(-1);
    EXPECT_EQ(name(), "bob");
    const std::string placeholder = password();
    EXPECT_EQ(placeholder.size(), 8u);
    EXPECT_EQ(placeholder.find("bobpw"), std::string::npos);
    EXPECT_EQ(saveChecked(), 1);
    ycEditTextOne_t *field = (ycEditTextOne_t *)ycGUIWidgetGetData(find("login_password"), GUI_KIND_EDIT);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->password);

    // Picking a name from the list takes its saved password, or empties the field and "Save".
    ycGUIWidget_t *combo = find("login_name");
    ycComboEvent_t pick = {1, "ann"};
    combo->listener(combo, 0, GUI_MSG_NOTIFY, &pick);
    EXPECT_EQ(password(), "");
    EXPECT_EQ(saveChecked(), 0);
    pick = {2, "bob"};
    combo->listener(combo, 0, GUI_MSG_NOTIFY, &pick);
    EXPECT_EQ(password(), placeholder);
    EXPECT_EQ(saveChecked(), 1);
    // A password of another length saved for ann shows as the same placeholder.
    ycLoginWritePassword(11, "a-much-longer-password");
    pick = {1, "ann"};
    combo->listener(combo, 0, GUI_MSG_NOTIFY, &pick);
    EXPECT_EQ(password(), placeholder);

    // Login with an empty password: the alert, the dialog again, the field emptied.
    ycEditTextSetText(find("login_password"), nullptr);
    ycDialogClickButton(find("login"), GUI_DIALOG_OK);
    EXPECT_EQ(ycTestTakeAlert(), "Login Error: Please enter your login and password.");
    EXPECT_TRUE(ycLoginDialogIsShown());
}

TEST_F(LoginDialogTest, TheLeasingManagersPageIsItsOwnForm)
{
    ycCommState.loginState = 1;
    ycLoginShowDialog(2);
    ycGUIWidget_t *page = find("loginpage");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(page));
    EXPECT_EQ(ycLoginGetMode(), 2);
    EXPECT_STREQ(((ycDialog_t *)ycGUIWidgetGetData(page, GUI_KIND_DIALOG))->title, "Step 6 of 8");
    EXPECT_EQ(ycDialogFindButton(page, "Next"), (uint32_t)GUI_DIALOG_OK);
    EXPECT_EQ(ycDialogFindButton(page, "Back"), (uint32_t)GUI_DIALOG_CANCEL);
    EXPECT_EQ(ycDialogFindButton(page, "Guest Login"), 0u);
    ycGUIWidget_t *box = find("loginpage_box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(box), 240);
    EXPECT_EQ(ycGUIWidgetGetHeight(box), 135);
    // Back leaves the login step.
    ycDialogClickButton(page, GUI_DIALOG_CANCEL);
    EXPECT_EQ(ycLoginGetMode(), 0);
    EXPECT_FALSE(ycLoginDialogIsShown());
}

}  // namespace
