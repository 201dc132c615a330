// Member registration and passwords: New Member Registration (the server mails the password),
// Change Your Password, Change Security Password and Verify Security Password, which opens the
// account or credit card dialog of the pending account action. Also the small form builder that
// the login menu's dialogs share.
//
// Passwords and security passwords are never logged or kept in a file; each buffer that held one
// is wiped as soon as the request is made, on Cancel and at shutdown. Only the verified security
// password stays pending for the account requests, and ycLoginClearPendingSecurity wipes it.
//
// Requests (10 s) go through ycLoginRequest under the wait cursor; the hooks are those of
// community/account/ycpersonality.h. Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

#define YC_LOGIN_ERROR "Login Error"
#define YC_ACCOUNT_ERROR "Account Error"
#define YC_PENDING_NONE 0
#define YC_PENDING_CARD 1
#define YC_PENDING_ACCOUNT 3

void ycLoginShowRegistration(void);
// 0 when the member was registered, else the failure (shown).
int ycLoginRegister(const char *login, const char *email, const char *retyped, const char *personality);
void ycLoginShowChangePassword(void);
int ycLoginChangePassword(const char *current, const char *newPassword, const char *retyped);
void ycLoginShowChangeSecurity(void);
int ycLoginChangeSecurity(const char *current, const char *newPassword, const char *retyped);
void ycLoginShowVerify(void);
int ycLoginVerifySecurity(const char *securityPassword);
void ycLoginSetPendingAction(int action);
int ycLoginGetPendingAction(void);

// The security password the account requests send: the one last verified or chosen for an
// upgrade. Set copies (null or "" clears); Get is "" when none.
void ycLoginSetPendingSecurity(const char *text);
const char *ycLoginGetPendingSecurity(void);
void ycLoginClearPendingSecurity(void);

// Frees the dialogs and wipes every pending secret (shutdown).
void ycRegisterDestroy(void);

// ---- forms ----

// Lays content out in rows: each widget added is placed (with a placement, so that the dialog's
// layout on every showing keeps it there) right of the previous one of its row.
typedef struct {
    ycGUIWidget_t *dialog;
    int x, y, rowHeight;
    int right;                // right edge of the widest row so far
} ycForm_t;

void ycFormStart(ycForm_t *form, ycGUIWidget_t *dialog);
ycGUIWidget_t *ycFormAdd(ycForm_t *form, ycGUIWidget_t *widget);
void ycFormNewRow(ycForm_t *form);
// A one-line edit with a prompt line above it (masked for passwords), added to the current row.
ycGUIWidget_t *ycFormEdit(ycForm_t *form, const char *name, const char *prompt, int width, int limit, int masked);
// A static text of that width, as high as its text, added to the current row.
ycGUIWidget_t *ycFormText(ycForm_t *form, const char *name, const char *text, int width);
// A separator line between rows: ycFormSkipLine keeps room for it below the current row and gives
// its y; ycFormLine, once every row is added, draws it there across the widest row.
int ycFormSkipLine(ycForm_t *form);
ycGUIWidget_t *ycFormLine(ycForm_t *form, const char *name, int y);
// The text of an edit or combo box copied into out (size bytes, cut), "" for none.
void ycFormGet(ycGUIWidget_t *field, char *out, int size);
