// The login dialog "Yaro Login" and its wizard form "Step 6 of 8": a combo box of the stored
// logins, a masked password field and the "Save" box. Texts taken from the fields are copied,
// used and wiped; the password field is emptied as soon as its text has been taken. A saved
// password never goes into the field: a placeholder of fixed length stands for it, so the mask
// does not tell its length, and it is read from the store again when the placeholder is sent.
#include <cstring>

#include "community/account/yclogin.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "gui/yclistbox.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"

typedef struct {
    ycGUIWidget_t *dialog, *combo, *password, *save;
    int savedSlot;   // the slot whose saved password the placeholder stands for; 0 none
} s_Form_t;

// Characters below 32 cannot be typed into a field, so a typed password never equals it.
static const char s_placeholder[] = "\x01\x01\x01\x01\x01\x01\x01\x01";

static s_Form_t s_forms[2];   // [0] the dialog (mode 1), [1] the Leasing Manager's page (mode 2)

static s_Form_t *s_FormOf(ycGUIWidget_t *dialog)
{
    for (auto &f : s_forms)
        if (f.dialog && f.dialog == dialog)
            return &f;
    return nullptr;
}

static void s_ClearPassword(s_Form_t *f)
{
    ycEditTextSetText(f->password, nullptr);
    f->savedSlot = 0;
}

// The placeholder untouched stands for the saved password of its slot while the combo still names
// that login; for another login it stands for nothing (an empty password).
static void s_Take(s_Form_t *f, char name[YC_LOGIN_NAME_SIZE + 1], char password[YC_LOGIN_PASSWORD_SIZE + 1], int *save)
{
    const char *n = ycComboGetText(f->combo);
    const char *p = ycEditTextGetText(f->password);
    ysCopyField(name, n, YC_LOGIN_NAME_SIZE + 1);
    memset(password, 0, YC_LOGIN_PASSWORD_SIZE + 1);
    if (p && strcmp(p, s_placeholder) == 0) {
        int same = f->savedSlot && ycLoginFindSlot(name) == f->savedSlot;
        if (!same || !ycLoginReadPassword(f->savedSlot, password))
            ycLoginWipe(password, YC_LOGIN_PASSWORD_SIZE + 1);
    } else {
        ysCopyField(password, p, YC_LOGIN_PASSWORD_SIZE + 1);
    }
    *save = ycCheckboxGetState(f->save) ? 1 : 0;
    s_ClearPassword(f);
}

static uint32_t s_DialogListener(ycGUIWidget_t *widget, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    s_Form_t *f = s_FormOf(widget);
    if (!f)
        return 0;
    // The click hid the dialog: it comes back as it was.
    if (ycLoginRefuseInput("ycLoginDialog", widget))
        return 0;
    const ycDialogEvent_t *e = (const ycDialogEvent_t *)payload;
    if (e->id == GUI_DIALOG_OK) {
        char name[YC_LOGIN_NAME_SIZE + 1], password[YC_LOGIN_PASSWORD_SIZE + 1];
        int save = 0;
        s_Take(f, name, password, &save);
        ycLoginMember(name, password, save);
        ycLoginWipe(password, sizeof password);
    } else if (e->id == 1) {
        s_ClearPassword(f);
        ycLoginGuest();
    } else if (e->id == GUI_DIALOG_CANCEL) {
        s_ClearPassword(f);
        ycLoginBackToWizard();
    }
    return 0;
}

// Fills the password field and "Save" from the slot's saved password (none: empty, unchecked).
static void s_FillPassword(s_Form_t *f, int slot)
{
    char password[YC_LOGIN_PASSWORD_SIZE];
    int saved = slot && ycLoginReadPassword(slot, password);
    ycLoginWipe(password, sizeof password);
    ycEditTextSetText(f->password, saved ? s_placeholder : nullptr);
    f->savedSlot = saved ? slot : 0;
    ycCheckboxSetState(f->save, saved ? 1 : 0);
}

static uint32_t s_ComboListener(ycGUIWidget_t *widget, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    for (auto &f : s_forms) {
        if (f.combo != widget)
            continue;
        const ycComboEvent_t *e = (const ycComboEvent_t *)payload;
        if (e->index > 0 && e->text)
            s_FillPassword(&f, ycLoginFindSlot(e->text));
    }
    return 0;
}

static void s_Build(int mode)
{
    s_Form_t *f = &s_forms[mode == 2];
    if (f->dialog)
        return;
    f->dialog = ycDialogCreate(nullptr, mode == 2 ? "loginpage" : "login", mode == 2 ? "Step 6 of 8" : "Yaro Login", 1,
                               s_DialogListener);
    if (!f->dialog)
        return;
    ycGUIWidget_t *parent = f->dialog;
    if (mode == 2) {
        parent = ycContainerCreate(f->dialog, "loginpage_box");
        ycGUIWidgetSetSize(parent, 240, 135);
    }
    // Placements, not moves: the dialog places its content again each time it is shown.
    f->combo = ycComboCreate(parent, "login_name", 200, YC_LOGIN_NAME_SIZE, 1, s_ComboListener);
    ycComboSetPrompt(f->combo, "Login:");
    ycGUIPlaceOffset(f->combo, 10, 10, 0);
    ycGUIPlaceUpdate(f->combo);
    f->password = ycEditTextOneCreate(parent, "login_password", "", 200, YC_LOGIN_PASSWORD_SIZE - 1, 1, nullptr);
    ycEditTextSetPrompt(f->password, "Password:");
    ycGUIPlace(f->password, f->combo, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
    ycGUIPlaceOffset(f->password, 0, 8, 0);
    ycGUIPlaceUpdate(f->password);
    f->save = ycCheckboxCreate(parent, "login_save", "Save", 0, 0, 0, 0, 0, 0, nullptr);
    ycGUIPlace(f->save, f->password, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
    ycGUIPlaceOffset(f->save, 0, 8, 0);
    ycGUIPlaceUpdate(f->save);
    ycDialogAddOK(f->dialog, mode == 2 ? "Next" : "Login");
    ycDialogAddCancel(f->dialog, mode == 2 ? "Back" : "Cancel");
    if (mode != 2)
        ycDialogAddButton(f->dialog, "Guest Login");
}

int ycLoginDialogIsShown(void)
{
    for (auto &f : s_forms)
        if (f.dialog && ycGUIWidgetIsShown(f.dialog))
            return 1;
    return 0;
}

void ycLoginDialogShow(int mode)
{
    if (ycLoginDialogIsShown())
        return;
    s_Build(mode);
    s_Form_t *f = &s_forms[mode == 2];
    if (!f->dialog)
        return;
    ycGUIWidget_t *list = ycComboGetListbox(f->combo);
    ycListboxClear(list);
    char name[YC_LOGIN_NAME_SIZE];
    for (int slot = 1; slot <= YC_LOGIN_SLOTS; slot++) {
        if (!ycLoginReadName(slot, name))
            continue;
        uint16_t at = ycListboxAdd(list, name);
        ycListboxSetData(list, at, (uint32_t)slot);
    }
    ycComboSetText(f->combo, nullptr);
    s_ClearPassword(f);
    ycCheckboxSetState(f->save, 0);
    if (mode != 2) {
        // Cancel stays open also before the first login, so that the user can stay without one.
        ycDialogEnableButton(f->dialog, GUI_DIALOG_CANCEL, 1);
        ycDialogEnableButton(f->dialog, 1, ycCommState.loginState != 2);
    }
    int slot = ycLoginGetLastSlot();
    if (slot && ycLoginReadName(slot, name)) {
        ycComboSetText(f->combo, name);
        s_FillPassword(f, slot);
    }
    ycGUIWidgetShow(f->dialog, 1);
    ylLogWrite(YL_DEBUG, "ycLoginDialogShow: shown (mode %d)", mode);
}

void ycLoginDialogDestroy(void)
{
    for (auto &f : s_forms) {
        if (f.dialog) {
            s_ClearPassword(&f);
            ycGUIWidgetDestroy(f.dialog);
        }
        f = s_Form_t{};
    }
}
