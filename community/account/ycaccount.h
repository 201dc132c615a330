// Leasing membership and the member account: the account record the App Server keeps (personal
// details, e-mail, the credit card as the server shows it), the checks of its fields with their
// messages, and the dialogs Upgrade to Leasing Member (also the Leasing Manager's step 7 of 8),
// Account Information and Credit Card Information with the Email Change Warning.
//
// Nothing of the account is stored on this machine. The card number and the security password are
// never logged; the pending account record, the card fields and the pending security password are
// wiped once a request succeeded, on Cancel and at shutdown (a failed request keeps the security
// password while its dialog is shown again for another try).
//
// Requests go through ycLoginRequest under the wait cursor: 10 s, the upgrade and the card change
// 120 s (the upgrade shows a waiting dialog, which leaves the view its keys). Main thread only.
#pragma once
#include <cstddef>

#include "runtime/net/yurequest.h"

// The personal fields of the upgrade and account dialogs as typed.
typedef struct {
    const char *firstName, *middleInitial, *lastName, *company, *street, *city;
    const char *state;        // a listed state's name
    const char *zip, *zip4, *country;
    const char *phoneKind;    // "Home" or "Work"
    const char *area, *prefix, *number, *extension;
    const char *email;
} ycAccountFields_t;

// The card fields as typed (type: a listed card name; month "01".."12"; year four digits).
typedef struct {
    const char *number, *type, *month, *year;
} ycCardFields_t;

#define YC_STATE_COUNT 51
// The state list in its order, and the USPS codes.
const char *ycAccountStateName(const char *code);   // null for an unknown code
const char *ycAccountStateCode(const char *name);   // null for an unlisted name (case ignored)
const char *ycAccountStateAt(int index);            // 0..50, else null

// 1 when the address passes: an at sign after the first character and a full stop, the last full
// stop neither last nor right after the last at sign.
int ycAccountCheckEmail(const char *text);
// 1 when the three parts make exactly 10 decimal digits.
int ycAccountCheckPhone(const char *area, const char *prefix, const char *number);
// 1 when every card field is given; else 0 with the list of missing ones in message.
int ycAccountCheckCard(const ycCardFields_t *card, char *message, size_t size);
// 1 when the fields pass; else 0 with the message an alert shows. phoneKind "H", "W" or "";
// stateCode null or "" when none.
int ycAccountValidate(const ycAccountFields_t *fields, const char *phoneKind, const char *stateCode, char *message,
                      size_t size);
// Fills the pending record from the fields (upgrade 1: for the upgrade, 0: for Account
// Information); shows the dialog again and the alert on failure. 1 when the record is ready.
int ycAccountBuild(const ycAccountFields_t *fields, int upgrade);
// The pending record (for the requests, and for tests).
ycAccountInfo_t *ycAccountPending(void);

// The dialogs.
void ycLoginShowUpgrade(void);
void ycAccountShowInfo(void);
void ycAccountShowCard(void);

// The buttons' work; each returns 0 when the request succeeded, else the failure (shown).
int ycAccountUpgrade(const char *security, const char *retyped, const ycAccountFields_t *fields,
                     const ycCardFields_t *card);
// "Save" of Account Information: builds the record and saves it (or warns of a new e-mail address).
int ycAccountSaveInfo(const ycAccountFields_t *fields);
int ycAccountSave(int emailChanged);
int ycAccountSaveCard(const ycCardFields_t *card);
// The choice of the Email Change Warning: 1 "Save", 0 "Cancel".
void ycAccountEmailWarningAnswer(int save);
// The upgrade dialog's "Cancel".
void ycAccountUpgradeCancel(void);

// Frees the dialogs and wipes the pending record (shutdown).
void ycAccountDestroy(void);
