// Personalities: the local list and its requests, the options and information dialogs, the
// personality button and the login menu.
#include "community/account/ycpersonality.h"

#include <strings.h>

#include <cstring>

#include "building/leasing/ylmgr.h"
#include "client/shell/ycwindow.h"
#include "community/account/ycaccount.h"
#include "community/avatars/ycavselect.h"
#include "community/friends/yfractivate.h"
#include "community/chat/ychatsession.h"
#include "community/ycommunity.h"
#include "community/friends/yfriends.h"
#include "community/account/yclogin.h"
#include "community/account/ycregister.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "world/ycscenemgr.h"

#define S_NOT_ASSIGNED "not assigned"
#define S_NOT_PLAIN_TEXT                                                                                           \
    "A personality name must be 1 to 31 characters long and may not contain \"/\", \"\\\", \"..\" or control " \
    "characters."

// Entry 0 is the draft of a new personality; entries 1 to s_listCount mirror the last list reply
// and the rest are zero. The information dialog writes typed fields straight into an entry, and
// pointers from ycPersonalityFind point in here, so a successful refresh changes what they show.
ycPersonality_t ycPersonalityList[YC_PERSONALITY_MAX + 1];

static int s_listCount;   // entries 1.. filled by the last list reply

// The pointers stay null until the matching dialog or menu is built. The dialogs and the two
// submenus are created here, while menu is only looked up by name, so ycPersonalityDestroy clears
// that one instead of destroying it.
static struct {
    ycGUIWidget_t *options, *list;
    ycGUIWidget_t *info, *name, *interests, *description, *email;
    ycGUIWidget_t *menu, *loginSub, *accountSub;
} s_ui;

// ---- shared by the account dialogs ----

void ycAccountAlert(const char *text, const char *title)
{
    ycDialogAlert(text, title, nullptr);
}

void ycAccountBusy(int on)
{
    ycPlatformSetWaitCursor(on);
}

// ---- helpers ----

int ycPersonalityNameIsPlain(const char *name)
{
    // The 31-character limit leaves room for the terminator in the 32-byte name buffers. "a.b"
    // passes and "a..b" fails. A space passes too: ycPersonalitySave tests for it separately, with
    // its own message.
    if (!name)
        return 0;
    size_t n = strlen(name);
    if (n < 1 || n > 31 || strstr(name, ".."))
        return 0;
    for (size_t i = 0; i < n; i++) {
        // Without the cast, a byte of 128 or more would be negative where char is signed and would
        // be refused as a control character.
        unsigned char c = (unsigned char)name[i];
        if (c < 32 || c == 127 || c == '/' || c == '\\')
            return 0;
    }
    return 1;
}

static int s_IsMember(void)
{
    return ycCommState.loginState == 2;
}

// Compares without regard to case, as ycPersonalityFind does. A null or empty name never counts as
// current, even while the session's own name is empty.
static int s_IsCurrent(const char *name)
{
    return name && *name && strcasecmp(name, ycCommState.personalityName) == 0;
}

// The search starts at 1, so the draft in entry 0 is never found. index is written only on a hit.
// The result points into ycPersonalityList: copy what is needed before anything refreshes the
// list.
ycPersonality_t *ycPersonalityFind(const char *name, int *index)
{
    if (!name || !*name)
        return nullptr;
    for (int i = 1; i <= s_listCount; i++)
        if (strcasecmp(ycPersonalityList[i].name, name) == 0) {
            if (index)
                *index = i;
            return &ycPersonalityList[i];
        }
    return nullptr;
}

// The reply goes into a local array first, so a failed or refused request (YC_REQUEST_BUSY) leaves
// the list and s_listCount as they were. Returns 0 or the request's code; no message is shown
// here.
int ycPersonalityRefresh(uint32_t *count)
{
    ycPersonality_t got[YC_PERSONALITY_MAX];
    memset(got, 0, sizeof got);
    uint32_t n = 0;
    // The lambda may run on a worker thread while the main loop turns, so it gets copies of the
    // session's ids instead of reading ycCommState there. The other requests below do the same.
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    int rc = ycLoginRequestCall([&] { return yuGetPersonalities(member, current, &n, got); });
    if (rc != 0) {
        ylLogWrite(3, "ycPersonalityRefresh: list request failed %d", rc);
        return rc;
    }
    // The reply's count is capped to the array before it is used as a limit. Entry i then comes
    // from got[i - 1], and entries past the count are zeroed so that no removed personality stays
    // behind. Entry 0 is not touched, so a draft survives a refresh.
    s_listCount = n < YC_PERSONALITY_MAX ? (int)n : YC_PERSONALITY_MAX;
    for (int i = 1; i <= YC_PERSONALITY_MAX; i++) {
        if (i <= s_listCount)
            ycPersonalityList[i] = got[i - 1];
        else
            memset(&ycPersonalityList[i], 0, sizeof ycPersonalityList[i]);
    }
    // The caller gets the count as the reply gave it, not the capped one; ycPersonalityFillOptions
    // compares it with the maximum.
    if (count)
        *count = n;
    return 0;
}

// After a change of the current personality: friends and chat start again under the new name.
static void s_RestartFriends(int leaveOnly)
{
    // The old friends session and chat are ended before yfrActivate starts friends again. That
    // call reads the name from ycCommState, so s_TakeAsCurrent must have run before. A switch only
    // leaves the chat (leaveOnly 1); a newly created personality has it destroyed (0).
    yfrSessionEnded();
    yfrClearList();
    if (leaveOnly) {
        ychLeave();
    } else {
        ychDestroy();
    }
    yfDestroy();
    yfrActivate(ycCommState.memberId, ycCommState.personalityId, ycCommState.personalityName);
}

// Keeps "LastProfileNum" of the login's slot in step with the current personality. A login that
// has no stored slot gets slot 0 from ycLoginFindSlot, and nothing is written.
static void s_StoreProfile(uint32_t profile)
{
    int slot = ycLoginFindSlot(ycLoginSession.loginName);
    if (slot)
        ycLoginWriteProfile(slot, (int)profile);
}

// Changes the session in memory only. Callers go on to ycLoginUpdatePersonality, s_StoreProfile
// and s_RestartFriends, which read the name or profile set here, so this step comes first.
static void s_TakeAsCurrent(const ycPersonality_t *p)
{
    ysCopyField(ycCommState.personalityName, p->name, sizeof ycCommState.personalityName);
    ysCopyField(ycLoginSession.email, p->email, sizeof ycLoginSession.email);
    ycLoginSession.avatar = p->avatar;
    ycLoginSession.profile = p->profile;
}

// ---- personality button ----

static ycGUIWidget_t *s_Button(void)
{
    return ycGUIWidgetFind("personality", nullptr);
}

// The list box is emptied before the request, so it stays empty when the request fails. On success
// ycPersonalityList has been refreshed as well, which ycPersonalityDelete uses to drop the deleted
// entry.
void ycPersonalityFillButton(void)
{
    ycGUIWidget_t *list = ycComboGetListbox(s_Button());
    ycListboxClear(list);
    if (ycPersonalityRefresh(nullptr) != 0)
        return;
    for (int i = 1; i <= s_listCount; i++)
        ycListboxAdd(list, ycPersonalityList[i].name);
}

// For a member on a live connection this sends a list request and thereby overwrites
// ycPersonalityList; callers must not rely on a pointer into the list afterwards. In any other
// state the button shows "not assigned", with an empty list, and is disabled.
void ycLoginUpdatePersonality(void)
{
    ycGUIWidget_t *button = s_Button();
    if (ycCommConnState() == YC_CONN_UP && s_IsMember()) {
        ycComboSetText(button, ycCommState.personalityName);
        ycPersonalityFillButton();
        ycGUIWidgetEnable(button, 1);
    } else {
        ycComboSetText(button, S_NOT_ASSIGNED);
        ycListboxClear(ycComboGetListbox(button));
        ycGUIWidgetEnable(button, 0);
    }
}

static uint32_t s_ButtonListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    const ycComboEvent_t *e = (const ycComboEvent_t *)payload;
    if (e->index <= 0 || !e->text)
        return 0;
    // The combo may already show the name just picked, so a refused pick puts the session's name
    // back.
    if (ycLoginRefuseInput("the personality button", nullptr)) {
        ycComboSetText(s_Button(), ycCommState.personalityName);
        return 0;
    }
    // The name is copied because a successful switch clears and refills the list box the event
    // came from.
    char name[32];
    ysCopyField(name, e->text, sizeof name);
    ycAccountBusy(1);
    ycPersonalitySwitch(name, 0);
    ycAccountBusy(0);
    // The button shows the session's personality whether or not the switch was made.
    ycComboSetText(s_Button(), ycCommState.personalityName);
    return 0;
}

// ---- switching, deleting, saving ----

void ycPersonalitySwitch(const char *name, int reshow)
{
    // A null, empty, current or unknown name ends the call without a request or a message. reshow
    // tells whether the options dialog, hidden by the click, comes back when the request fails.
    int index = 0;
    if (!name || !*name || s_IsCurrent(name))
        return;
    ycPersonality_t *p = ycPersonalityFind(name, &index);
    if (!p)
        return;
    ycPersonality_t reply;
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId, profile = p->profile;
    int rc = ycLoginRequestCall([&] { return yuSwitchPersonality(member, current, profile, &reply); });
    // Busy means nothing was sent, so the session stays as it is and no alert is shown.
    if (rc == YC_REQUEST_BUSY)
        return;
    if (rc != 0) {
        if (reshow)
            ycPersonalityShowOptions();
        ycAccountAlert(ycLoginResultText(rc), YC_PERSONALITY_ERROR);
        return;
    }
    // The entry is copied because ycLoginUpdatePersonality fetches the list again and may put
    // another personality where p points, while the profile number is still needed after it.
    ycPersonality_t chosen = *p;
    s_TakeAsCurrent(&chosen);
    ycLoginUpdatePersonality();
    s_StoreProfile(chosen.profile);
    s_RestartFriends(1);
}

// The current personality is never deleted, which matches the disabled "Delete" button in the
// options dialog. The request names the personality by profile number, not by name.
void ycPersonalityDelete(const char *name)
{
    ycPersonality_t *p = ycPersonalityFind(name, nullptr);
    if (!p || s_IsCurrent(p->name))
        return;
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId, profile = p->profile;
    int rc = ycLoginRequestCall([&] { return yuDeletePersonality(member, current, profile); });
    if (rc == YC_REQUEST_BUSY)
        return;
    if (rc != 0) {
        ycPersonalityShowOptions();
        ycAccountAlert(ycLoginResultText(rc), YC_PERSONALITY_ERROR);
        return;
    }
    // Fetches the list again, so the deleted personality leaves both the button and
    // ycPersonalityList.
    ycPersonalityFillButton();
}

static void s_ShowEntry(int index, int fill);

// Entry 0 creates a personality, entries from 1 up change an existing one; the fields must already
// be in the list entry. Returns 0 when saved, -2 for an entry out of range or a name that is not
// plain, -31 for a name with a space, else the request's code. Names that fail the checks are not
// sent.
int ycPersonalitySave(int entry)
{
    if (entry < 0 || entry > YC_PERSONALITY_MAX)
        return -2;
    ycPersonality_t *p = &ycPersonalityList[entry];
    if (strchr(p->name, ' ')) {
        // Fill 0 brings the dialog back with the typed text still in its fields, so the user can
        // correct it.
        s_ShowEntry(entry, 0);
        ycAccountAlert(YC_SPACES_TEXT, YC_PERSONALITY_ERROR);
        return -31;
    }
    if (!ycPersonalityNameIsPlain(p->name)) {
        s_ShowEntry(entry, 0);
        ycAccountAlert(S_NOT_PLAIN_TEXT, YC_PERSONALITY_ERROR);
        return -2;
    }
    // Decides which part of the session is updated after the request. A draft never counts as
    // current, even if its name equals the session's.
    int wasCurrent = entry != 0 && s_IsCurrent(p->name);
    char suggested[32] = "";
    uint32_t member = ycCommState.memberId, current = ycCommState.personalityId;
    ycPersonality_t record = *p;
    int rc = ycLoginRequestCall(
        [&] { return yuCreatePersonality(member, current, (uint32_t)entry, record, suggested); });
    if (rc == YC_REQUEST_BUSY)
        return rc;
    if (rc != 0) {
        s_ShowEntry(entry, 0);
        // With code -36 the reply may carry another name; it replaces the typed one in the field,
        // and the user can save again. s_ShowEntry has run before, so the dialog and its name
        // field exist.
        if (rc == -36 && suggested[0])
            ycEditTextSetText(s_ui.name, suggested);
        ycAccountAlert(ycLoginResultText(rc), YC_PERSONALITY_ERROR);
        return rc;
    }
    if (entry == 0) {
        // The reply carries no profile number: the refreshed list has the new personality's.
        ycPersonality_t made = *p;
        // The refresh leaves entry 0 alone, and the new personality is looked up by name. If the
        // request fails or the name is not listed, the profile number stays that of the draft,
        // which ycPersonalityNew set to 0.
        if (ycPersonalityRefresh(nullptr) == 0) {
            if (ycPersonality_t *listed = ycPersonalityFind(made.name, nullptr))
                made.profile = listed->profile;
        }
        s_TakeAsCurrent(&made);
        ycAvatarSaveChosen(made.name);
        ycLoginUpdatePersonality();
        s_StoreProfile(made.profile);
        s_RestartFriends(0);
    } else if (!wasCurrent) {
        if (p->avatar == 0)
            ycAvatarSaveChosen(p->name);
    } else {
        // The current personality keeps its name and profile number, so only e-mail and avatar go
        // into the session, and friends and chat run on. Avatar 0 saves the chosen avatar under
        // the session's name; any other number is loaded into the scene at once.
        ysCopyField(ycLoginSession.email, p->email, sizeof ycLoginSession.email);
        ycLoginSession.avatar = p->avatar;
        if (p->avatar == 0) {
            ycAvatarSaveChosen(ycCommState.personalityName);
        } else {
            ycSceneMgrLoadAvatar((int)p->avatar, nullptr);
        }
    }
    return 0;
}

void ycPersonalityNew(void)
{
    // Clearing the draft keeps the fields of an earlier attempt out of the dialog. The avatar
    // number starts at 1.
    memset(&ycPersonalityList[0], 0, sizeof ycPersonalityList[0]);
    ycPersonalityList[0].avatar = 1;
    s_ShowEntry(0, 1);
}

// ---- options dialog ----

static void s_EnableOptions(int select, int edit, int del)
{
    // Buttons added with ycDialogAddButton count from 1 in the order they were added: Edit 1,
    // Delete 2, New 3. New is left out here because it depends on the size of the list, not on the
    // selected row.
    ycDialogEnableButton(s_ui.options, GUI_DIALOG_OK, select);
    ycDialogEnableButton(s_ui.options, 1, edit);
    ycDialogEnableButton(s_ui.options, 2, del);
}

static uint32_t s_ListListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // A double click stands for "Select": it goes through the OK button and so ends in
    // s_OptionsListener.
    if (e->doubleClick) {
        ycDialogClickButton(s_ui.options, GUI_DIALOG_OK);
        return 0;
    }
    if (!e->state)
        return 0;
    // Row 1 is "not assigned", which can be selected but not edited or deleted; personality i
    // stands in row i + 1. The current personality can be edited but not deleted.
    if (e->index == 1)
        s_EnableOptions(1, 0, 0);
    else if (s_IsCurrent(e->text))
        s_EnableOptions(1, 1, 0);
    else
        s_EnableOptions(1, 1, 1);
    return 0;
}

static uint32_t s_OptionsListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    if (ycLoginRefuseInput("Personality Options", s_ui.options))
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    // The row is used only to tell "not assigned" (1) from a personality (above 1). The
    // personality itself goes on by name, copied here because switching and deleting refresh the
    // list. With no row selected only "New" does anything; "Cancel" matches no branch.
    int index = ycListboxGetSelected(s_ui.list, 0);
    char name[32];
    ysCopyField(name, index > 1 ? ycListboxGetText(s_ui.list, index) : "", sizeof name);
    if (id == 3) {
        ycPersonalityNew();
    } else if (id == GUI_DIALOG_OK && index == 1) {
        ycAccountBusy(1);
        // Choosing "not assigned" gives up the member login. The guest login follows only a
        // successful logout; after a failed one the member session is unchanged.
        if (ycLoginLogout())
            ycLoginGuest();
        ycAccountBusy(0);
    } else if (index > 1 && id == GUI_DIALOG_OK) {
        ycAccountBusy(1);
        ycPersonalitySwitch(name, 1);
        ycAccountBusy(0);
    } else if (index > 1 && id == 1) {
        ycPersonalityShowInfo(name);
    } else if (index > 1 && id == 2) {
        ycAccountBusy(1);
        ycPersonalityDelete(name);
        ycAccountBusy(0);
    }
    return 0;
}

static void s_BuildOptions(void)
{
    // Built once and then reused. When the dialog could not be created the pointer stays null, so
    // the next call tries again, and ycPersonalityShowOptions tests for it.
    if (s_ui.options)
        return;
    s_ui.options = ycDialogCreate(nullptr, "personality_options", "Personality Options", 1, s_OptionsListener);
    if (!s_ui.options)
        return;
    ycForm_t f;
    ycFormStart(&f, s_ui.options);
    ycFormText(&f, "personality_options_text",
               "Choose a personality from the list to switch to it, edit it, or remove it.  Click \"New\" to create a "
               "new personality.",
               300);
    ycFormNewRow(&f);
    s_ui.list = ycFormAdd(&f, ycListboxCreate(s_ui.options, "personality_list", GUI_LISTBOX_RADIO, 300, 5,
                                              s_ListListener));
    ycDialogAddOK(s_ui.options, "Select");
    ycDialogAddCancel(s_ui.options, "Cancel");
    // The order of these three calls gives the ids 1, 2 and 3 that s_EnableOptions,
    // s_OptionsListener and ycPersonalityFillOptions use.
    ycDialogAddButton(s_ui.options, "Edit");
    ycDialogAddButton(s_ui.options, "Delete");
    ycDialogAddButton(s_ui.options, "New");
}

void ycPersonalityFillOptions(void)
{
    ycListboxClear(s_ui.list);
    // Added before the request, so "not assigned" is always row 1 and can be chosen even when the
    // list cannot be fetched. Select, Edit and Delete stay disabled until a row is picked.
    ycListboxAdd(s_ui.list, S_NOT_ASSIGNED);
    s_EnableOptions(0, 0, 0);
    uint32_t count = 0;
    int ok = ycPersonalityRefresh(&count) == 0;
    for (int i = 1; ok && i <= s_listCount; i++)
        ycListboxAdd(s_ui.list, ycPersonalityList[i].name);
    // "New" needs a list that was really fetched and has room: after a failed request the count is
    // still 0, so ok has to be tested too.
    ycDialogEnableButton(s_ui.options, 3, ok && count < YC_PERSONALITY_MAX);
}

void ycPersonalityShowOptions(void)
{
    s_BuildOptions();
    if (!s_ui.options)
        return;
    // Shown before it is filled, as the list request may wait for its reply; a click on a button
    // meanwhile is turned away by ycLoginRefuseInput, which shows the dialog again.
    ycGUIWidgetShow(s_ui.options, 1);
    ycPersonalityFillOptions();
}

// ---- information dialog ----

static uint32_t s_InfoListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message != GUI_MSG_NOTIFY || !payload)
        return 0;
    if (ycLoginRefuseInput("Personality Information", s_ui.info))
        return 0;
    uint32_t id = ((const ycDialogEvent_t *)payload)->id;
    // s_ShowEntry stored the entry number in the dialog; the range test keeps the index below
    // inside ycPersonalityList.
    int entry = (int)ycGUIWidgetGetUserData(s_ui.info);
    if (entry < 0 || entry > YC_PERSONALITY_MAX)
        return 0;
    ycPersonality_t *p = &ycPersonalityList[entry];
    if (id == 1) {
        // A nonzero result brings this dialog back through ycPersonalitySetAvatar; -1 leaves the
        // entry's avatar as it was.
        if (ycAvatarSelect((int)p->avatar, p->name) != 0)
            ycPersonalitySetAvatar(-1);
    } else if (id == GUI_DIALOG_OK) {
        // The typed fields go into the list entry itself, because ycPersonalitySave checks and
        // sends what stands there. The name is then final, so this must come before the save.
        ycFormGet(s_ui.name, p->name, sizeof p->name);
        ycFormGet(s_ui.interests, p->interests, sizeof p->interests);
        ycFormGet(s_ui.description, p->description, sizeof p->description);
        ycFormGet(s_ui.email, p->email, sizeof p->email);
        ycAccountBusy(1);
        ycPersonalitySave(entry);
        ycAccountBusy(0);
    }
    return 0;
}

static void s_BuildInfo(void)
{
    if (s_ui.info)
        return;
    s_ui.info = ycDialogCreate(nullptr, "personality_info", "Personality Information", 1, s_InfoListener);
    if (!s_ui.info)
        return;
    ycForm_t f;
    ycFormStart(&f, s_ui.info);
    s_ui.name = ycFormEdit(&f, "personality_name", "Personality:", 300, 31, 0);
    ycFormNewRow(&f);
    s_ui.interests = ycEditTextCreate(s_ui.info, "personality_interests", "", 300, 2, 63, 0, nullptr);
    ycEditTextSetPrompt(s_ui.interests, "Interests:");
    ycFormAdd(&f, s_ui.interests);
    ycFormNewRow(&f);
    s_ui.description = ycEditTextCreate(s_ui.info, "personality_description", "", 300, 3, 127, 0, nullptr);
    ycEditTextSetPrompt(s_ui.description, "Description:");
    ycFormAdd(&f, s_ui.description);
    ycFormNewRow(&f);
    s_ui.email = ycFormEdit(&f, "personality_email", "Email Address:", 300, 63, 0);
    ycDialogAddOK(s_ui.info, "Save");
    ycDialogAddCancel(s_ui.info, "Cancel");
    ycDialogAddButton(s_ui.info, "Avatar...");
}

// Shows the dialog for entry index; fill puts the entry's fields in, else the typed ones stay.
static void s_ShowEntry(int index, int fill)
{
    s_BuildInfo();
    if (!s_ui.info)
        return;
    const ycPersonality_t *p = &ycPersonalityList[index];
    // This number ties the dialog to its entry: s_InfoListener and ycPersonalitySetAvatar read it
    // back to know what they change.
    ycGUIWidgetSetUserData(s_ui.info, (uintptr_t)index);
    // The one dialog serves every entry, so both controls are enabled again first; the last entry
    // shown may have left them disabled.
    ycGUIWidgetEnable(s_ui.name, 1);
    ycDialogEnableButton(s_ui.info, 1, 1);
    // The current personality cannot be renamed here, and its avatar button is disabled while the
    // user leads or follows somebody. Entry 0 is exempt, so a draft's name can always be typed.
    if (index != 0 && s_IsCurrent(p->name)) {
        ycGUIWidgetEnable(s_ui.name, 0);
        int leads = yfIsLeading();
        int follows = yfIsFollowing();
        if (leads || follows)
            ycDialogEnableButton(s_ui.info, 1, 0);
    }
    if (fill) {
        ycEditTextSetText(s_ui.name, p->name);
        ycEditTextSetText(s_ui.interests, p->interests);
        ycEditTextSetText(s_ui.description, p->description);
        ycEditTextSetText(s_ui.email, p->email);
    }
    ycGUIWidgetShow(s_ui.info, 1);
}

void ycPersonalityShowInfo(const char *name)
{
    int index = 0;
    if (ycPersonalityFind(name, &index))
        s_ShowEntry(index, 1);
}

void ycPersonalityShowMine(void)
{
    // The list is fetched first so that the dialog shows the server's fields. For a guest, or when
    // the request fails, nothing opens.
    if (!s_IsMember() || ycPersonalityRefresh(nullptr) != 0)
        return;
    ycPersonalityShowInfo(ycCommState.personalityName);
}

void ycPersonalitySetAvatar(int avatar)
{
    // Works on the entry the information dialog was last shown for; without that dialog the -1
    // ends the call. The avatar is changed only in the list entry and is sent when the user
    // presses "Save".
    int entry = s_ui.info ? (int)ycGUIWidgetGetUserData(s_ui.info) : -1;
    if (entry < 0 || entry > YC_PERSONALITY_MAX)
        return;
    ycGUIWidgetShow(s_ui.info, 1);
    if (avatar >= 0)
        ycPersonalityList[entry].avatar = (uint32_t)avatar;
}

// ---- login menu ----

void ycLoginMenuUpdate(void)
{
    int member = s_IsMember();
    int leasing = ycLoginIsLeasingMember();
    int leaseRuns = ycLeaseMgrRunning();
    ycMenuEnableItem(s_ui.menu, 1, ycCommConnState() == YC_CONN_UP && !leaseRuns);
    ycMenuEnableItem(s_ui.menu, 2, member);
    ycMenuEnableItem(s_ui.menu, 3, member);
    ycMenuEnableItem(s_ui.loginSub, 1, 1);
    // New memberships go to slots 1 to 10, so the item is disabled once all ten are filled.
    ycMenuEnableItem(s_ui.loginSub, 2, ycLoginCountSlots(0) < 10);
    ycMenuEnableItem(s_ui.loginSub, 3, member);
    ycMenuEnableItem(s_ui.loginSub, 4, member);
    // A member either upgrades to leasing or manages a leasing account, so item 1 and items 2 to 4
    // are never enabled together.
    ycMenuEnableItem(s_ui.accountSub, 1, !leasing);
    for (int i = 2; i <= 4; i++)
        ycMenuEnableItem(s_ui.accountSub, i, leasing);
}

void ycLoginMenuChoose(int submenu, int item)
{
    // Items 1 and 2 of the main menu only open the submenus; item 3 is the one that acts.
    if (submenu == 0 && item == 3) {
        ycAccountBusy(1);
        ycPersonalityShowOptions();
        ycAccountBusy(0);
    } else if (submenu == 1) {
        switch (item) {
        case 1:
            ycLoginShowDialog(1);
            break;
        case 2:
            ycLoginShowRegistration();
            break;
        case 3:
            ycLoginShowChangePassword();
            break;
        case 4:
            ycAccountBusy(1);
            if (ycLoginLogout())
                ycLoginGuest();
            ycAccountBusy(0);
            break;
        }
    } else if (submenu == 2) {
        switch (item) {
        case 1:
            ycAccountBusy(1);
            ycLoginShowUpgrade();
            ycAccountBusy(0);
            break;
        case 2:
            // Items 2 and 3 open the same verify dialog, so the pending action is set before it is
            // shown to tell the two apart.
            ycLoginSetPendingAction(YC_PENDING_ACCOUNT);
            ycLoginShowVerify();
            break;
        case 3:
            ycLoginSetPendingAction(YC_PENDING_CARD);
            ycLoginShowVerify();
            break;
        case 4:
            ycLoginShowChangeSecurity();
            break;
        }
    }
}

static uint32_t s_MenuListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    // The items are brought up to date each time the main menu opens, also while a request waits.
    // The refusal below is asked only for real choices.
    if (message == GUI_MSG_SHOW && payload && w == s_ui.menu && ((const ycGUIOnMsg_t *)payload)->on)
        ycLoginMenuUpdate();
    if (message != GUI_MSG_NOTIFY || !payload || ycLoginRefuseInput("the login menu", nullptr))
        return 0;
    int index = ((const ycMenuEvent_t *)payload)->index;
    // One listener serves all three menus; the widget tells which: 1 for the login submenu, 2 for
    // the account submenu, 0 for the main menu.
    ycLoginMenuChoose(w == s_ui.loginSub ? 1 : w == s_ui.accountSub ? 2 : 0, index);
    return 0;
}

void ycLoginMenuCreate(void)
{
    if (s_ui.menu)
        return;
    s_ui.menu = ycGUIWidgetFind("loginmenu", nullptr);
    if (!s_ui.menu) {
        ylLogWrite(2, "ycLoginMenuCreate: no login menu");
        return;
    }
    ycMenuClear(s_ui.menu);
    s_ui.loginSub = ycMenuCreate(nullptr, "loginmenu_login", s_MenuListener);
    ycMenuAddItem(s_ui.loginSub, "Log Into Yaro");
    ycMenuAddItem(s_ui.loginSub, "Create New Membership");
    ycMenuAddItem(s_ui.loginSub, "Change Password");
    ycMenuAddItem(s_ui.loginSub, "Log Out of Yaro");
    s_ui.accountSub = ycMenuCreate(nullptr, "loginmenu_account", s_MenuListener);
    ycMenuAddItem(s_ui.accountSub, "Upgrade to Leasing Member");
    ycMenuAddItem(s_ui.accountSub, "Modify Account Info");
    ycMenuAddItem(s_ui.accountSub, "Modify Credit Card Info");
    ycMenuAddItem(s_ui.accountSub, "Change Security Password");
    // The order of these entries gives the main menu's item numbers that ycLoginMenuUpdate and
    // ycLoginMenuChoose count on.
    ycMenuAddSubmenu(s_ui.menu, "Login Options", s_ui.loginSub);
    ycMenuAddSubmenu(s_ui.menu, "Account Options", s_ui.accountSub);
    ycMenuAddItem(s_ui.menu, "Personality Options");
    ycGUIWidgetSetCallback(s_ui.menu, s_MenuListener, GUI_MSG_NOTIFY | GUI_MSG_SHOW);
    ycGUIWidgetSetCallback(s_Button(), s_ButtonListener, GUI_MSG_NOTIFY);
    ycLoginMenuUpdate();
}

void ycPersonalityDestroy(void)
{
    if (s_ui.options)
        ycGUIWidgetDestroy(s_ui.options);
    if (s_ui.info)
        ycGUIWidgetDestroy(s_ui.info);
    ycMenuClear(s_ui.menu);   // its items point at the submenus
    if (s_ui.loginSub)
        ycGUIWidgetDestroy(s_ui.loginSub);
    if (s_ui.accountSub)
        ycGUIWidgetDestroy(s_ui.accountSub);
    // With the pointers null again, the build functions and ycLoginMenuCreate can make everything
    // anew instead of using destroyed widgets.
    s_ui = {};
    s_listCount = 0;
    memset(ycPersonalityList, 0, sizeof ycPersonalityList);
}
