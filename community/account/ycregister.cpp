// Registration, password and security password dialogs, the pending account action and security
// password, and the form builder of the account dialogs.
#include "community/account/ycregister.h"

#include <cstdio>
#include <cstring>

#include "client/shell/ycconfig.h"
#include "community/account/ycaccount.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "gui/ycdialog.h"
#include "gui/ycgraphic.h"
#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/yurequest.h"

// Builds four modal-style entry forms on demand, checks what was typed and sends it to the server
// through ycLoginRequestCall. A click on OK reaches s_Listener, which copies the fields into a
// local buffer, empties the secret ones and calls the matching request function. When input is
// refused, that function brings the form back and shows an alert. A verified security password is
// kept in a static buffer, and the pending action, set beforehand, decides which account dialog
// opens next. The ycForm functions are a small left-to-right, top-to-bottom layout helper that the
// forms here use too.
#define S_REGISTRATION_TITLE "Yaro New Member Registration"
// Counts the terminating null: the longest field limit is 32, for the e-mail fields, so 33 bytes
// hold it uncut.
#define S_FIELD 33   // one field's text: at most 32 characters
#define S_NOT_PLAIN_TEXT                                                                                           \
    "A personality name must be 1 to 31 characters long and may not contain \"/\", \"\\\", \"..\" or control " \
    "characters."

static int s_pendingAction;
// Holds 31 characters and the null, which matches the limit of 31 on the security password fields.
static char s_pendingSecurity[32];

// A null dialog means not built yet. Entries of f beyond the form's prompts stay null, so loops
// over f test each one.
typedef struct {
    ycGUIWidget_t *dialog, *f[4];
} s_Dialog_t;

// These values index both s_dlg and s_specs, so the rows of s_specs must stay in this order.
enum { S_REGISTER, S_PASSWORD, S_SECURITY, S_VERIFY, S_DIALOGS };
static s_Dialog_t s_dlg[S_DIALOGS];

// ---- forms ----

void ycFormStart(ycForm_t *form, ycGUIWidget_t *dialog)
{
    form->dialog = dialog;
    form->x = 10;
    form->y = 10;
    form->rowHeight = 0;
    form->right = 0;
}

// Places w at the cursor and moves the cursor right by its width and a gap of 8. A first widget
// 260 wide sits at x 10, makes right 270 and leaves x at 278. A null widget passes through and
// takes no space, so a failed create can be handed in directly.
ycGUIWidget_t *ycFormAdd(ycForm_t *form, ycGUIWidget_t *w)
{
    if (!w)
        return w;
    ycGUIPlaceOffset(w, form->x, form->y, 0);
    ycGUIPlaceUpdate(w);
    if (form->x + ycGUIWidgetGetWidth(w) > form->right)
        form->right = form->x + ycGUIWidgetGetWidth(w);
    form->x += ycGUIWidgetGetWidth(w) + 8;
    if (ycGUIWidgetGetHeight(w) > form->rowHeight)
        form->rowHeight = ycGUIWidgetGetHeight(w);
    return w;
}

// The row's tallest widget sets the step: a row 20 high at y 10 puts the next one at 38. The right
// edge is kept, since it spans all rows.
void ycFormNewRow(ycForm_t *form)
{
    form->y += form->rowHeight + 8;
    form->x = 10;
    form->rowHeight = 0;
}

// Reserves one pixel and a gap of 8 for a separator and returns its y. The line itself is drawn
// later with ycFormLine, once all rows are in and the form's full width is known.
int ycFormSkipLine(ycForm_t *form)
{
    // An x beyond 10 means the current row has widgets in it; a row that is still empty is not
    // ended a second time.
    if (form->x > 10)
        ycFormNewRow(form);
    const int y = form->y;
    form->y += 1 + 8;
    return y;
}

ycGUIWidget_t *ycFormLine(ycForm_t *form, const char *name, int y)
{
    // The line runs from the left margin to the widest row's end: right 270 gives width 260. A
    // form with no widgets gets width 1 rather than a negative one.
    const int width = form->right > 10 ? form->right - 10 : 1;
    ycGUIWidget_t *line = ycGraphicColorCreate(form->dialog, name, width, 1, 128, 128, 128, 255, nullptr);
    if (!line)
        return nullptr;
    ycGUIPlaceOffset(line, 10, y, 0);
    ycGUIPlaceUpdate(line);
    ycGUIWidgetShow(line, 1);
    return line;
}

ycGUIWidget_t *ycFormEdit(ycForm_t *form, const char *name, const char *prompt, int width, int limit, int masked)
{
    ycGUIWidget_t *w = ycEditTextOneCreate(form->dialog, name, "", width, (uint32_t)limit, masked, nullptr);
    if (w && prompt)
        ycEditTextSetPrompt(w, prompt);
    return ycFormAdd(form, w);
}

ycGUIWidget_t *ycFormText(ycForm_t *form, const char *name, const char *text, int width)
{
    return ycFormAdd(form, ycStaticTextCreate(form->dialog, name, text, width, 0));
}

// Copies at most size - 1 characters and always terminates; a field without text gives an empty
// string.
void ycFormGet(ycGUIWidget_t *field, char *out, int size)
{
    const char *t = ycEditTextGetText(field);
    snprintf(out, (size_t)size, "%s", t ? t : "");
}

// Empties a field that held a secret, its bytes first.
static void s_Wipe(ycGUIWidget_t *field)
{
    char *text = (char *)ycEditTextGetText(field);
    if (text)
        ycLoginWipe(text, strlen(text));
    ycEditTextSetText(field, nullptr);
}

// ---- pending action and security password ----

void ycLoginSetPendingAction(int action)
{
    s_pendingAction = action;
}

int ycLoginGetPendingAction(void)
{
    return s_pendingAction;
}

// The old value is wiped first, so a shorter new one leaves no tail of it behind. For the same
// reason text must not be the pointer from ycLoginGetPendingSecurity. Null just clears.
void ycLoginSetPendingSecurity(const char *text)
{
    ycLoginWipe(s_pendingSecurity, sizeof s_pendingSecurity);
    if (text)
        snprintf(s_pendingSecurity, sizeof s_pendingSecurity, "%s", text);
}

// Returns the static buffer itself, empty when nothing is pending; its contents change with the
// next set or clear.
const char *ycLoginGetPendingSecurity(void)
{
    return s_pendingSecurity;
}

void ycLoginClearPendingSecurity(void)
{
    ycLoginWipe(s_pendingSecurity, sizeof s_pendingSecurity);
}

// ---- dialogs ----

static uint32_t s_Listener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload);

// One row per dialog. A limit of 0 lets s_Build choose the limit field by field, and a null prompt
// ends the list of fields.
static const struct {
    const char *name, *title, *ok;
    int limit, masked;
    const char *prompts[4];
} s_specs[S_DIALOGS] = {
    {"register",
     S_REGISTRATION_TITLE,
     "Save",
     0,
     0,
     {"Choose a login:", "Enter your email address:", "Retype your email address:", "Choose a personality:"}},
    {"change_password",
     "Change Your Password",
     "Change",
     31,
     1,
     {"Enter your current password:", "Choose a new password:", "Retype your new password:", nullptr}},
    {"change_security",
     "Change Security Password",
     "Change",
     31,
     1,
     {"Enter your current security password:", "Choose a new security password:",
      "Retype your new security password:", nullptr}},
    {"verify_security", "Verify Security Password", "Verify", 31, 1, {"Enter your security password:", nullptr}},
};

static s_Dialog_t *s_Build(int which)
{
    s_Dialog_t *d = &s_dlg[which];
    // Built once and then reused, so typed text survives hiding. After a failed create the dialog
    // stays null and the next call tries again.
    if (d->dialog)
        return d;
    d->dialog = ycDialogCreate(nullptr, s_specs[which].name, s_specs[which].title, 1, s_Listener);
    if (!d->dialog)
        return d;
    ycForm_t form;
    ycFormStart(&form, d->dialog);
    for (int i = 0; i < 4 && s_specs[which].prompts[i]; i++) {
        char name[64];
        // Field names count from 1, such as "register_1" to "register_4".
        snprintf(name, sizeof name, "%s_%d", s_specs[which].name, i + 1);
        // Login and personality names are 31 characters on the wire; the e-mail fields 32.
        int limit = s_specs[which].limit ? s_specs[which].limit : (i == 1 || i == 2) ? 32 : 31;
        d->f[i] = ycFormEdit(&form, name, s_specs[which].prompts[i], 260, limit, s_specs[which].masked);
        ycFormNewRow(&form);
    }
    ycDialogAddOK(d->dialog, s_specs[which].ok);
    ycDialogAddCancel(d->dialog, "Cancel");
    return d;
}

// Shows the dialog as it is (with what was typed).
static void s_Again(int which)
{
    s_Dialog_t *d = s_Build(which);
    ycGUIWidgetShow(d->dialog, 1);
}

// Shows the dialog with its fields emptied.
static void s_ShowEmpty(int which)
{
    s_Dialog_t *d = s_Build(which);
    for (ycGUIWidget_t *f : d->f)
        if (f)
            s_Wipe(f);
    ycGUIWidgetShow(d->dialog, 1);
}

// The four show functions start with empty fields; the refusals further down use s_Again instead,
// which leaves the fields alone.
void ycLoginShowRegistration(void)
{
    s_ShowEmpty(S_REGISTER);
}

void ycLoginShowChangePassword(void)
{
    s_ShowEmpty(S_PASSWORD);
}

void ycLoginShowChangeSecurity(void)
{
    s_ShowEmpty(S_SECURITY);
}

void ycLoginShowVerify(void)
{
    s_ShowEmpty(S_VERIFY);
}

// ---- requests ----

int ycLoginRegister(const char *login, const char *email, const char *retyped, const char *personality)
{
    // Returns 0 on success, YC_REQUEST_BUSY, or a negative code after an alert. The local checks
    // come first, so nothing is sent for input they refuse.
    login = login ? login : "";
    email = email ? email : "";
    retyped = retyped ? retyped : "";
    personality = personality ? personality : "";
    s_Dialog_t *d = &s_dlg[S_REGISTER];
    if (ycLoginCountSlots(0) >= 10) {
        ycLoginBackToWizard();
        ycAccountAlert("No more logins can be added.", YC_LOGIN_ERROR);
        return -39;
    }
    if (strchr(login, ' ') || strchr(personality, ' ')) {
        s_Again(S_REGISTER);
        ycAccountAlert(YC_SPACES_TEXT, YC_PERSONALITY_ERROR);
        return -31;
    }
    // An empty personality name is let through here; only one that was typed has to be a plain
    // file name.
    if (*personality && !ycPersonalityNameIsPlain(personality)) {
        s_Again(S_REGISTER);
        ycAccountAlert(S_NOT_PLAIN_TEXT, YC_PERSONALITY_ERROR);
        return -2;
    }
    if (strcmp(email, retyped) != 0) {
        // s_Again comes before the fields are set because it builds the dialog if needed, and d->f
        // is filled only then.
        s_Again(S_REGISTER);
        ycEditTextSetText(d->f[0], login);
        ycEditTextSetText(d->f[3], personality);
        ycAccountAlert("Your email address was not retyped correctly.", YC_PERSONALITY_ERROR);
        return -38;
    }
    ycPersonality_t pers;
    memset(&pers, 0, sizeof pers);
    snprintf(pers.name, sizeof pers.name, "%s", personality);
    ycAccountInfo_t account;
    memset(&account, 0, sizeof account);
    snprintf(account.email, sizeof account.email, "%s", email);
    char tag[12] = "";
    if (!ycPrefsGetValue("SourceTag", tag, sizeof tag))
        tag[0] = 0;
    // Both start empty, so the tests on their first character below tell whether the server
    // suggested anything.
    char suggestedLogin[32] = "", suggestedName[32] = "";
    uint32_t member = 0;
    int rc = ycLoginRequestCall(
        [&] { return yuRegister(&member, login, "", &account, &pers, suggestedLogin, suggestedName, tag); });
    if (rc == YC_REQUEST_BUSY) {
        s_Again(S_REGISTER);
        return rc;
    }
    if (rc != 0) {
        s_Again(S_REGISTER);
        // Code -34 replaces the login, -36 the personality name and -35 both, each only if a
        // suggestion came back. Other codes leave the typed text as it was.
        if ((rc == -34 || rc == -35) && suggestedLogin[0])
            ycEditTextSetText(d->f[0], suggestedLogin);
        if ((rc == -36 || rc == -35) && suggestedName[0])
            ycEditTextSetText(d->f[3], suggestedName);
        ycAccountAlert(ycLoginResultText(rc), YC_LOGIN_ERROR);
        return rc;
    }
    char text[256];
    snprintf(text, sizeof text,
             "A new password is currently being mailed to you at %s.  If this email address is incorrect, please "
             "contact a Yaro representative.",
             email);
    ycAccountAlert(text, S_REGISTRATION_TITLE);
    // The password is still on its way by mail, so the new login is stored without one.
    ycLoginStoreNew(login, nullptr, 0);
    return 0;
}

// The change of a password (security 0) or a security password (1).
static int s_Change(int security, const char *current, const char *newPassword, const char *retyped)
{
    // Both changes share the same checks and differ in dialog, request and alert title. Returns 0
    // on success, otherwise the failure code or YC_REQUEST_BUSY.
    current = current ? current : "";
    newPassword = newPassword ? newPassword : "";
    retyped = retyped ? retyped : "";
    int which = security ? S_SECURITY : S_PASSWORD;
    const char *errorTitle = security ? YC_ACCOUNT_ERROR : YC_LOGIN_ERROR;
    if (strcmp(newPassword, retyped) != 0) {
        s_ShowEmpty(which);
        // The current password is put back so that only the new one must be typed again. It must
        // be a copy and not the field's own text, because s_ShowEmpty has just wiped the fields.
        ycEditTextSetText(s_dlg[which].f[0], current);
        ycAccountAlert(security ? "Your new security password was not retyped correctly."
                                : "Your new password was not retyped correctly.",
                       errorTitle);
        return -2;
    }
    if (strchr(newPassword, ' ')) {
        s_Again(which);
        ycAccountAlert(YC_SPACES_TEXT, YC_PERSONALITY_ERROR);
        return -31;
    }
    uint32_t member = ycCommState.memberId, personality = ycCommState.personalityId;
    int rc = ycLoginRequestCall([&] {
        return security ? yuChangeSecurityPassword(member, personality, current, newPassword)
                        : yuChangePassword(member, personality, current, newPassword);
    });
    if (rc == YC_REQUEST_BUSY)
        return rc;
    if (rc != 0) {
        s_Again(which);
        ycAccountAlert(ycLoginResultText(rc), errorTitle);
        return rc;
    }
    if (!security) {
        int slot = ycLoginFindSlot(ycLoginSession.loginName);
        char saved[YC_LOGIN_PASSWORD_SIZE];
        // The saved password is replaced only where one could be read, so a change does not start
        // saving a password for a login that had none. Slot 0 means the login has no slot.
        if (slot && ycLoginReadPassword(slot, saved))
            ycLoginWritePassword(slot, newPassword);
        ycLoginWipe(saved, sizeof saved);
    }
    return 0;
}

int ycLoginChangePassword(const char *current, const char *newPassword, const char *retyped)
{
    return s_Change(0, current, newPassword, retyped);
}

int ycLoginChangeSecurity(const char *current, const char *newPassword, const char *retyped)
{
    return s_Change(1, current, newPassword, retyped);
}

// Unlike the change functions, returns 1 when the password was accepted and 0 otherwise, busy
// included.
int ycLoginVerifySecurity(const char *securityPassword)
{
    uint32_t member = ycCommState.memberId, personality = ycCommState.personalityId;
    int rc = ycLoginRequestCall([&] { return yuVerifySecurityPassword(member, personality, securityPassword); });
    if (rc == YC_REQUEST_BUSY)
        return 0;
    if (rc != 0) {
        s_Again(S_VERIFY);
        ycAccountAlert(ycLoginResultText(rc), YC_ACCOUNT_ERROR);
        return 0;
    }
    // Stored before the account dialog opens, so that the password is already there when the
    // dialog runs. With another pending action nothing opens, but the password is still kept.
    ycLoginSetPendingSecurity(securityPassword);
    if (s_pendingAction == YC_PENDING_CARD)
        ycAccountShowCard();
    else if (s_pendingAction == YC_PENDING_ACCOUNT)
        ycAccountShowInfo();
    return 1;
}

// ---- buttons ----

static uint32_t s_Listener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    // One listener serves all four dialogs; the widget that sent the message tells which one it
    // was.
    int which = -1;
    for (int i = 0; i < S_DIALOGS; i++)
        if (s_dlg[i].dialog == w)
            which = i;
    if (which < 0)
        return 0;
    // The click hid the dialog: it comes back as it was.
    if (ycLoginRefuseInput("the registration and password dialogs", w))
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    s_Dialog_t *d = &s_dlg[which];
    if (id != GUI_DIALOG_OK) {
        // Closing without OK wipes the secret fields at once. The registration text stays until
        // the form is next shown empty.
        for (ycGUIWidget_t *f : d->f)
            if (f && which != S_REGISTER)
                s_Wipe(f);
        if (id == GUI_DIALOG_CANCEL && (which == S_REGISTER || which == S_VERIFY))
            ycLoginBackToWizard();
        return 0;
    }
    char t[4][S_FIELD];
    for (int i = 0; i < 4; i++)
        ycFormGet(d->f[i], t[i], S_FIELD);
    // The requests work from the copies in t, so the secrets need not stay in the widgets
    // meanwhile. Registration keeps its fields, which lets s_Again show what was typed after a
    // refusal.
    if (which != S_REGISTER)
        for (ycGUIWidget_t *f : d->f)
            if (f)
                s_Wipe(f);
    ycAccountBusy(1);
    switch (which) {
    case S_REGISTER:
        ycLoginRegister(t[0], t[1], t[2], t[3]);
        break;
    case S_PASSWORD:
        ycLoginChangePassword(t[0], t[1], t[2]);
        break;
    case S_SECURITY:
        ycLoginChangeSecurity(t[0], t[1], t[2]);
        break;
    case S_VERIFY:
        ycLoginVerifySecurity(t[0]);
        break;
    }
    ycAccountBusy(0);
    // Each case above returns to this point, so the copies are wiped whether the request succeeded
    // or not.
    ycLoginWipe(t, sizeof t);
    return 0;
}

void ycRegisterDestroy(void)
{
    for (s_Dialog_t &d : s_dlg) {
        // The fields are wiped while their widgets still exist, before the dialog is destroyed.
        for (ycGUIWidget_t *f : d.f)
            if (f)
                s_Wipe(f);
        if (d.dialog)
            ycGUIWidgetDestroy(d.dialog);
        // Clearing the pointers lets s_Build create the dialog anew if it is asked for again.
        d = s_Dialog_t{};
    }
    ycLoginClearPendingSecurity();
    s_pendingAction = YC_PENDING_NONE;
}
