// Login manager: logs the client in over the App Server connection as a guest or a member and out
// again, logs in again by itself after a reconnect, writes the login fields of the session, shows
// the login dialog (also as the Leasing Manager's login page), reports login events and turns the
// result codes of every login and account request into texts.
//
// The connection manager's login-change check calls ycLoginPrompt while no login was made since
// the connection came up and ycLoginAuto after the App Server channel opened again. Requests wait
// for their reply or the 10 s time-out; in the running program they wait on a worker thread while
// the main thread turns the main loop (ycLoginRequest), so the view draws and takes its keys.
//
// The password is kept in the session only for the automatic login after a reconnect; it is never
// logged or shown, and buffers that held one are cleared.
//
// Call pattern: ycLoginMgrInit () at start-up; ycLoginDestroy () at shutdown (logs out).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "community/account/ycloginstore.h"
#include "gui/ycguiwidget.h"
#include "runtime/net/yurequest.h"

// The login fields of the session that ycCommState does not hold.
typedef struct {
    uint32_t avatar;                       // third word of the personality record
    uint32_t word4;                        // fourth word of the personality record
    char loginName[YC_LOGIN_NAME_SIZE];    // replaced by a member login whose name differs; never cleared
    char password[YC_LOGIN_PASSWORD_SIZE]; // same rule; for the automatic login after a reconnect only
    uint32_t profile;                      // profile number the member login asked for; 0 for a guest
    char email[64];                        // the personality's e-mail
} ycLoginSession_t;

extern ycLoginSession_t ycLoginSession;
// The personality record of the last login reply.
extern ycPersonality_t ycLoginPersonality;

// Event report kinds that login sends (value 1).
#define YC_LOGIN_EVENT_ENDED 1
#define YC_LOGIN_EVENT_STARTED 2

// The turn a request makes while it waits: one main-loop step (frames, input, messages) while the
// main loop runs. The login-change check is held over to the step after the request, as it would
// act on a session half written (a member switch logs out before it logs in).
void ycLoginWaitTurn(void);
// 1 while a login change waits for the communication layer to take it in (ending the last
// session's chat and friends and starting this one's), also while a request's wait holds it over:
// what the program joins meanwhile would be ended with the last session.
int ycLoginChangePending(void);

// The account requests of login, registration, passwords, personalities and the account (the yu*
// calls) go through here: one at a time, on a worker thread while the main loop turns (on the
// calling thread before the loop runs and from shutdown on). A request asked for while another waits is refused at once, nothing sent,
// with YC_REQUEST_BUSY; the dialogs and the login menu refuse their input meanwhile
// (ycLoginRefuseInput), and the time limits and results are the requests' own.
#define YC_REQUEST_BUSY (-46)
typedef int (*ycRequestFn_t)(void *arg);
int ycLoginRequest(ycRequestFn_t run, void *arg);
// ycLoginRequest of a callable (a lambda over the caller's locals) returning the result.
template <class F> int ycLoginRequestCall(F f)
{
    return ycLoginRequest([](void *a) { return (*(F *)a)(); }, &f);
}
// 1 while a request waits for its reply.
int ycLoginRequestPending(void);
// For the listeners of the login menu and the account dialogs: 1 (logged with what) while a
// request waits, and a dialog given is shown again, as its click hid it; the caller then does nothing.
int ycLoginRefuseInput(const char *what, ycGUIWidget_t *dialog);

// Start-up step: installs the key of saved passwords, sets member id 0 and the personality name
// "not assigned", updates the personality button; 0.
int ycLoginMgrInit(void);
// Shutdown step: logs a logged-in user out; accepts a manager that never started.
void ycLoginDestroy(void);

void ycLoginPrompt(void);
void ycLoginAuto(void);
// 0 when logged in as a guest, else the failure (nothing is shown).
int ycLoginGuest(void);
// 0 when logged in (save: keep the password with the stored login), else the failure (shown).
int ycLoginMember(const char *loginName, const char *password, int save);
// 1 when logged out, 0 when the logout request failed (shown; the session is unchanged).
int ycLoginLogout(void);
// mode 1 the dialog, 2 the Leasing Manager's login page; nothing when the dialog is shown already.
void ycLoginShowDialog(int mode);
// Leaves the login step of the Leasing Manager for its membership page (login mode 0).
void ycLoginBackToWizard(void);
int ycLoginGetMode(void);

// The text of a login, account or personality result code.
const char *ycLoginResultText(int code);

int ycLoginIsLeasingMember(void);
void ycLoginSetLeasingMember(int on);

// The GUI side (yclogindlg): the dialog widget while it exists, and its operations.
void ycLoginDialogShow(int mode);
int ycLoginDialogIsShown(void);
void ycLoginDialogDestroy(void);
