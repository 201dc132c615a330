// Login manager: guest, member and automatic login, logout, the session's login fields, event
// reports and the result texts. The dialog itself is in yclogindlg.cpp.
#include "community/account/yclogin.h"

#include <cstring>

#include "building/leasing/ylmgr.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ydispatch.h"
#include "community/chat/ychatsession.h"
#include "community/ycommunity.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfriends.h"
#include "gui/ycdialog.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"

#define S_NOT_ASSIGNED "not assigned"
#define S_LOGIN_ERROR "Login Error"
#define S_KEEP_MODE 99
#define S_GUEST_RETRY_FIRST_MS 2000
#define S_GUEST_RETRY_MAX_MS 60000

ycLoginSession_t ycLoginSession;
ycPersonality_t ycLoginPersonality;

static int s_leasingMember;
static int s_mode = 1;
static int s_started;

static void s_Alert(const char *text)
{
    ycDialogAlert(text, S_LOGIN_ERROR, nullptr);
}

static int s_LeaseMgrRuns(void)
{
    return !ycLeaseMgrIsInactive();
}

int ycLoginIsLeasingMember(void)
{
    return s_leasingMember;
}

void ycLoginSetLeasingMember(int on)
{
    s_leasingMember = on ? 1 : 0;
}

int ycLoginGetMode(void)
{
    return s_mode;
}

// ---- result texts ----

static const struct {
    int code;
    const char *text;
} s_texts[] = {
    {-99, "Can not delete your current personality."},
    {-98, "Error deleting the selected personality."},
    {-96, "Error Creating/Editing personality."},
    {-95, "Selected user profile was not found."},
    {-94, "Error changing your personality."},
    {-92, "Error changing your password."},
    {-91, "Password entered in not valid for this login."},
    {-89, "Error changing your security word."},
    {-88, "Security word entered in not valid for this account."},
    {-87, "Error verifying your Leasing Membership security password."},
    {-86, "Error attempting to log you out."},
    {-85, "Not currently logged in."},
    {-84, "Error attempting to log you in."},
    {-83, "This member is already logged in."},
    {-82, "Password entered is not valid for this login."},
    {-81, "Error retrieving your personality information."},
    {-80, "Error retrieving login and password information."},
    {-69, "Sorry, your credit card could not be accepted.  Please contact credit card services."},
    {-68, "Credit card has insufficent funds."},
    {-67, "Credit card reported lost or stolen."},
    {-66, "Credit card account is closed or froze."},
    {-65, "Credit card is expired."},
    {-63, "Bad expiration date."},
    {-62, "Bad credit card number."},
    {-61, "Sorry, your credit card was not accepted."},
    {-39, "No more profiles can be added."},
    {-38, "Your email address could not be verified."},
    {-37, "Some required information is missing."},
    {-36, "Your desired screen name is already taken."},
    {-35, "Your desired login and screen name are already taken."},
    {-34, "Your desired login is already taken."},
    {-33, "There was an error with Anonymous login."},
    {-31, "Logins, passwords, personalities and Security words may not contain spaces. Please make sure that the "
          "above mentioned fields contain only letters, numbers or symbols."},
    {-30, "Unable to communicate with the Server."},
    {-15, "An Internet connection could not be detected."},
    {-13, "The alternate service failed."},
    {-12, "The server could not be found."},
    {-2, "Some parameter was invalid."},
    {-1, "A request was unsuccessful."},
};

const char *ycLoginResultText(int code)
{
    for (const auto &t : s_texts)
        if (t.code == code)
            return t.text;
    return "An error occurred.";
}

// ---- requests ----

typedef struct {
    uint32_t account;                       // in: account to send; out: member id
    char loginName[YC_LOGIN_NAME_SIZE];
    char password[YC_LOGIN_PASSWORD_SIZE];
    uint32_t personalityId;
    uint32_t profile;                       // sent
    uint32_t leasing;
    uint32_t reportMode;
    ycPersonality_t personality;
    int result;                             // 0 success, else the code (negative)
} s_Login_t;

// ---- one request at a time ----

typedef struct {
    ycRequestFn_t run;
    void *arg;
    int result;
    ytEvent_t done;
} s_Job_t;

static int s_pending;    // a request waits for its reply
static int s_autoDue;    // the connection came back while a request waited: log in once it ends
static int s_stopping;   // shutdown: the main loop has ended, requests run on the calling thread

static uint32_t s_JobThread(void *arg)
{
    s_Job_t *job = (s_Job_t *)arg;
    job->result = job->run(job->arg);
    ytSetEvent(job->done);
    return 0;
}

// Without a main window, or once the program is quitting, there is nothing to turn.
// The login change a request's wait holds over (0 when none).
static uint32_t s_heldChange;

void ycLoginWaitTurn(void)
{
    if (!ycPlatformGetMainWindow() || ydDispatcherQuitting())
        return;
    uint32_t changed = ycCommState.loginChanged;
    ycCommState.loginChanged = 0;
    s_heldChange = changed;
    ydDispatcherStep();
    s_heldChange = 0;
    ycCommState.loginChanged |= changed;
}

int ycLoginChangePending(void)
{
    return ycCommState.loginChanged != 0 || s_heldChange != 0;
}

// Requests wait on a worker thread while the main loop turns once the program's loop runs (its
// window up, its dispatcher started); before that, and from shutdown on, on the calling thread.
static int s_MainLoopRuns(void)
{
    return !s_stopping && ycPlatformGetMainWindow() && ydDispatcherGetState() != 0 && !ydDispatcherQuitting();
}

int ycLoginRequestPending(void)
{
    return s_pending;
}

int ycLoginRequest(ycRequestFn_t run, void *arg)
{
    if (s_pending) {
        ylLogWrite(3, "ycLoginRequest: refused, another request waits for its reply");
        return YC_REQUEST_BUSY;
    }
    const int turn = s_MainLoopRuns();
    s_pending = 1;
    int result;
    s_Job_t job = {run, arg, 0, nullptr};
    ytThreadId_t id = 0;
    if (turn && (job.done = ytCreateEvent()) != nullptr && (id = ytCreateThread(s_JobThread, &job)) != 0) {
        while (ytWaitEvent(job.done, 10) != 0)
            ycLoginWaitTurn();
        ytJoinThread(id, -1);
        result = job.result;
    } else {
        result = run(arg);
    }
    if (job.done)
        ytCloseEvent(job.done);
    s_pending = 0;
    // The request went out on the connection that was lost: the new one still wants its login.
    if (s_autoDue && !s_stopping) {
        s_autoDue = 0;
        if (ycCommState.loginState == -2 && ycCommConnState() == YC_CONN_UP)
            ycLoginAuto();
    }
    return result;
}

int ycLoginRefuseInput(const char *what, ycGUIWidget_t *dialog)
{
    if (!s_pending)
        return 0;
    ylLogWrite(3, "%s: refused while a request waits for its reply", what);
    if (dialog)
        ycGUIWidgetShow(dialog, 1);
    return 1;
}

// Runs a login or logout request under the wait cursor.
static int s_Run(ycRequestFn_t run, void *arg)
{
    ycPlatformSetWaitCursor(1);
    int result = ycLoginRequest(run, arg);
    ycPlatformSetWaitCursor(0);
    return result;
}

static int s_LoginRequest(void *arg)
{
    s_Login_t *r = (s_Login_t *)arg;
    uint32_t pers = 0;
    uint32_t mode = 0;
    int rc = yuLogin(&r->account, r->loginName, r->password, &pers, &r->leasing, r->profile, &r->personality, &mode);
    if (rc == 0 || rc == YU_LOGIN_OK2) {
        r->personalityId = pers;
        r->reportMode = mode;
        return 0;
    }
    // Reply bytes stand for code - 256; a send failure is negative already.
    return rc == YU_LOGIN_TIMEOUT ? YU_TIMEOUT : rc > 0 ? rc - 256 : rc;
}

// Sends request 80; the result is kept in r (0 success).
static int s_SendLogin(s_Login_t *r)
{
    r->result = s_Run(s_LoginRequest, r);
    if (r->result == YC_REQUEST_BUSY)
        return r->result;   // nothing was sent
    if (r->result != 0) {
        s_leasingMember = 0;
        ylLogWrite(3, "login request failed %d", r->result);
    } else {
        s_leasingMember = r->leasing ? 1 : 0;
    }
    return r->result;
}

static void s_ClearLogin(s_Login_t *r)
{
    ycLoginWipe(r, sizeof *r);
}

// ---- session ----

static void s_SetSession(uint32_t memberId, uint32_t personalityId, const ycPersonality_t *pers, int state, int mode,
                         uint32_t profile, const char *loginName, const char *password)
{
    ycCommState.memberId = memberId;
    ycCommState.personalityId = personalityId;
    ycCommState.loginState = state;
    ycLoginSession.avatar = pers->avatar;
    ycLoginSession.word4 = pers->word4;
    ycLoginSession.profile = profile;
    if (mode != S_KEEP_MODE)
        ycCommState.reportMode = (uint32_t)mode;
    ycCommState.anonAccount = ycLoginGetAnonAccount();
    ycCommState.loginChanged = 1;
    ysCopyField(ycLoginSession.email, pers->email, sizeof ycLoginSession.email);
    if (strncmp(ycCommState.personalityName, pers->name, sizeof ycCommState.personalityName - 1) != 0) {
        ysCopyField(ycCommState.personalityName, pers->name, sizeof ycCommState.personalityName);
        ycLoginUpdatePersonality();
    }
    if (loginName && *loginName && strcmp(loginName, ycLoginSession.loginName) != 0)
        ysCopyField(ycLoginSession.loginName, loginName, sizeof ycLoginSession.loginName);
    if (password && *password && strcmp(password, ycLoginSession.password) != 0)
        ysCopyField(ycLoginSession.password, password, sizeof ycLoginSession.password);
}

static void s_Report(uint32_t kind)
{
    ycCommReportEvent(1, kind);
}

// Finishing a member login made again with known values (automatic login, fall-back).
static void s_FinishMember(const s_Login_t *r)
{
    if (ycCommState.loginState == 1)
        s_Report(YC_LOGIN_EVENT_ENDED);
    ycLoginPersonality = r->personality;
    s_SetSession(r->account, r->personalityId, &r->personality, 2, (int)r->reportMode, r->profile, r->loginName,
                 r->password);
    s_Report(YC_LOGIN_EVENT_STARTED);
}

static void s_MemberRequest(s_Login_t *r, const char *loginName, const char *password, uint32_t profile)
{
    memset(r, 0, sizeof *r);
    ysCopyField(r->loginName, loginName, sizeof r->loginName);
    ysCopyField(r->password, password, sizeof r->password);
    r->profile = profile;
}

// ---- a failed first guest login, tried again ----

static uint32_t s_guestRetryMs;   // the last wait armed; 0 when none is

static int s_RetryGuest(uint32_t, uintptr_t);

static void s_StopGuestRetry(void)
{
    ycTimerRemoveOneShot(s_RetryGuest);
    s_guestRetryMs = 0;
}

// The wait doubles from 2 s up to a minute while the server keeps refusing.
static void s_ArmGuestRetry(uint32_t wait)
{
    ycTimerRemoveOneShot(s_RetryGuest);
    if (wait > S_GUEST_RETRY_MAX_MS)
        wait = S_GUEST_RETRY_MAX_MS;
    if (ycTimerAddOneShot(wait, s_RetryGuest, 0)) {
        s_guestRetryMs = wait;
        ylLogWrite(3, "ycLoginGuest: failed, tried again in %u ms", (unsigned)wait);
    }
}

// Only while the connection is up and nobody logged in on it since: any login, a logout or a lost
// connection (whose new one prompts again) ends the tries.
static int s_RetryGuest(uint32_t, uintptr_t)
{
    if (s_stopping || ycCommConnState() != YC_CONN_UP || ycCommState.loginState >= 0) {
        s_guestRetryMs = 0;
        return 0;
    }
    if (s_pending) {
        s_ArmGuestRetry(s_guestRetryMs);   // another request first
        return 0;
    }
    ycLoginGuest();
    return 0;
}

// ---- operations ----

int ycLoginGuest(void)
{
    if (ycCommState.loginState == 2)
        return -1;
    s_Login_t r;
    memset(&r, 0, sizeof r);
    uint32_t sent = ycLoginGetAnonAccount();
    r.account = sent;
    if (s_SendLogin(&r) != 0) {
        // Failing silently before any login left the user with none and no way back while the
        // connection stays up.
        if (ycCommState.loginState < 0 && ycCommConnState() == YC_CONN_UP && !s_stopping)
            s_ArmGuestRetry(s_guestRetryMs ? s_guestRetryMs * 2 : S_GUEST_RETRY_FIRST_MS);
        return r.result;
    }
    s_StopGuestRetry();
    ycPersonality_t pers = r.personality;
    ysCopyField(pers.name, S_NOT_ASSIGNED, sizeof pers.name);
    ycLoginPersonality = pers;
    s_SetSession(sent, r.personalityId, &pers, 1, (int)r.reportMode, 0, nullptr, nullptr);
    s_Report(YC_LOGIN_EVENT_STARTED);
    ycLoginSetLastSlot(0);
    if (r.account != sent)
        ycLoginSetAnonAccount(r.account);
    return 0;
}

static int s_Logout(void);

static void s_ShowAgain(void)
{
    if (s_LeaseMgrRuns() && s_mode == 2)
        ycLoginShowDialog(2);
    else
        ycLoginShowDialog(1);
}

int ycLoginMember(const char *loginName, const char *password, int save)
{
    if (ycLoginRequestPending()) {
        ylLogWrite(3, "ycLoginMember: refused while a request waits for its reply");
        s_ShowAgain();
        return YC_REQUEST_BUSY;
    }
    if (!loginName || !*loginName || !password || !*password) {
        s_ShowAgain();
        s_Alert("Please enter your login and password.");
        return -37;
    }
    int slot = ycLoginFindSlot(loginName);
    int stored = 0;
    uint32_t profile = slot && ycLoginReadProfile(slot, &stored) ? (uint32_t)stored : 0;

    s_Login_t kept;
    memset(&kept, 0, sizeof kept);
    int wasMember = ycCommState.loginState == 2;
    if (wasMember) {
        s_MemberRequest(&kept, ycLoginSession.loginName, ycLoginSession.password, ycLoginSession.profile);
        int out = s_Logout();
        if (out == YU_TIMEOUT) {
            // The server did not answer: the login would only wait as long again.
            s_ClearLogin(&kept);
            s_ShowAgain();
            return out;
        }
        if (out != 0)
            ylLogWrite(3, "ycLoginMember: logout failed, logging in all the same");
    }

    s_Login_t r;
    s_MemberRequest(&r, loginName, password, profile);
    if (s_SendLogin(&r) != 0) {
        int code = r.result;
        s_ShowAgain();
        s_Alert(ycLoginResultText(code));
        s_ClearLogin(&r);
        // No fall-back login to a server that did not answer: it would wait as long again, and a
        // late answer to this request would be taken for the fall-back's (replies carry no number).
        if (code == YU_TIMEOUT)
            ylLogWrite(3, "ycLoginMember: no answer, no fall-back login");
        else if (wasMember && s_SendLogin(&kept) == 0)
            s_FinishMember(&kept);
        else
            ycLoginGuest();
        s_ClearLogin(&kept);
        return code;
    }
    s_ClearLogin(&kept);

    if (!slot) {
        ycLoginStoreNew(loginName, nullptr, 1);
        slot = ycLoginFindSlot(loginName);
    }
    if (slot) {
        ycLoginSetLastSlot(slot);
        ycLoginWritePassword(slot, save ? password : "");
        // Written after every member login, so that the slot holds all three values that the
        // automatic login after a restart needs.
        ycLoginWriteProfile(slot, (int)r.personality.profile);
    }
    if (ycCommState.loginState == 1)
        s_Report(YC_LOGIN_EVENT_ENDED);
    ycLoginPersonality = r.personality;
    s_SetSession(r.account, r.personalityId, &r.personality, 2, (int)r.reportMode, profile, r.loginName, r.password);
    s_Report(YC_LOGIN_EVENT_STARTED);
    if (wasMember) {
        yfrClearList();
        yfrActivate(ycCommState.memberId, ycCommState.personalityId, ycCommState.personalityName);
    }
    s_ClearLogin(&r);
    if (s_LeaseMgrRuns() && s_mode == 2)
        ycLeaseMgrSecurityStep();
    return 0;
}

typedef struct {
    uint32_t memberId, personalityId;
} s_Logout_t;

static int s_LogoutRequest(void *arg)
{
    s_Logout_t *r = (s_Logout_t *)arg;
    return yuLogout(r->memberId, r->personalityId);
}

// 0 when logged out, else the failure (shown unless the request was refused as busy).
static int s_Logout(void)
{
    s_Logout_t r = {ycCommState.memberId, ycCommState.personalityId};
    int rc = s_Run(s_LogoutRequest, &r);
    if (rc != 0) {
        if (rc != YC_REQUEST_BUSY)
            s_Alert(ycLoginResultText(rc));
        return rc;
    }
    s_Report(YC_LOGIN_EVENT_ENDED);
    yfrSessionEnded();
    yfrClearList();
    ychDestroy();
    yfDestroy();
    ycPersonality_t none;
    memset(&none, 0, sizeof none);
    ysCopyField(none.name, S_NOT_ASSIGNED, sizeof none.name);
    ycLoginPersonality = none;
    s_SetSession(0, 0, &none, 0, S_KEEP_MODE, 0, nullptr, nullptr);
    return 0;
}

int ycLoginLogout(void)
{
    return s_Logout() == 0;
}

void ycLoginPrompt(void)
{
    if (ycCommConnState() != YC_CONN_UP)
        return;
    if (ycLoginRequestPending()) {
        ylLogWrite(3, "ycLoginPrompt: a request waits for its reply, no prompt");
        return;
    }
    if (ycLoginGetLastSlot() == 0)
        ycLoginGuest();
    else
        ycLoginShowDialog(1);
}

void ycLoginAuto(void)
{
    if (ycLoginRequestPending()) {
        ylLogWrite(3, "ycLoginAuto: a request waits for its reply, the login follows it");
        s_autoDue = 1;
        return;
    }
    s_autoDue = 0;
    if (ycLoginGetLastSlot() == 0) {
        ycLoginGuest();
        return;
    }
    s_Login_t r;
    if (ycLoginSession.loginName[0] && ycLoginSession.password[0]) {
        s_MemberRequest(&r, ycLoginSession.loginName, ycLoginSession.password, ycLoginSession.profile);
        if (s_SendLogin(&r) == 0) {
            s_FinishMember(&r);
            s_ClearLogin(&r);
            return;
        }
        int code = r.result;
        s_ClearLogin(&r);
        // A server that did not answer gets no second request (see ycLoginMember): the dialog.
        if (code == YU_TIMEOUT) {
            ycLoginShowDialog(1);
            return;
        }
    }
    int slot = ycLoginGetLastSlot();
    char name[YC_LOGIN_NAME_SIZE], password[YC_LOGIN_PASSWORD_SIZE];
    int profile = 0;
    if (ycLoginReadName(slot, name) && ycLoginReadPassword(slot, password) && ycLoginReadProfile(slot, &profile)) {
        s_MemberRequest(&r, name, password, (uint32_t)profile);
        ycLoginWipe(password, sizeof password);
        int ok = s_SendLogin(&r) == 0;
        if (ok)
            s_FinishMember(&r);
        s_ClearLogin(&r);
        if (ok)
            return;
    }
    ycLoginWipe(password, sizeof password);
    ycLoginShowDialog(1);
}

void ycLoginShowDialog(int mode)
{
    s_mode = mode;
    ycLoginDialogShow(mode);
}

void ycLoginBackToWizard(void)
{
    ycLeaseMgrMembershipPage();
    s_mode = 0;
}

int ycLoginMgrInit(void)
{
    if (ycLoginStoreInit() != 0)
        ylLogWrite(2, "ycLoginMgrInit: passwords will not be saved");
    ycCommState.memberId = 0;
    ysCopyField(ycCommState.personalityName, S_NOT_ASSIGNED, sizeof ycCommState.personalityName);
    s_started = 1;
    s_stopping = 0;
    s_StopGuestRetry();
    ycLoginUpdatePersonality();
    return 0;
}

void ycLoginDestroy(void)
{
    s_stopping = 1;
    s_StopGuestRetry();
    if (s_started && ycCommState.loginState >= 1 && ycCommConnState() == YC_CONN_UP)
        ycLoginLogout();
    ycLoginWipe(ycLoginSession.password, sizeof ycLoginSession.password);
    ycLoginDialogDestroy();
    s_started = 0;
}
