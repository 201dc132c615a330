// The friends dialogs' model.
#include "community/friends/yfrdialogs.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

#include "client/shell/ycfiledlg.h"
#include "client/shell/ycfriendshooks.h"
#include "client/shell/ycinput.h"
#include "community/avatars/ycavselect.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ycchatwin.h"
#include "community/friends/yfpeer.h"
#include "community/friends/yfrdlgview.h"
#include "community/friends/yfrview.h"
#include "community/friends/yfrwindow.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/window/plpanel.h"
#include "runtime/net/ycmsgformats.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"

namespace {

// Message 19 "c32br4000".
struct yfrChunk {
    char sender[32];
    uint32_t state;   // 1 first, 2 next, 3 end of file, 4 abort
    uint32_t length;
    uint8_t data[4000];
};
// yfrDialogFileData casts the received bytes straight to this struct, so its layout has to agree
// with the wire format. The four fields come to 32 + 4 + 4 + 4000 = 4040 bytes; a changed field or
// added padding stops the build here instead of shifting the data at run time.
static_assert(sizeof(yfrChunk) == ycMsgFormatSize("c32br4000"), "19 record");

// One incoming transfer that is under way, or has ended with its dialog still up. Entries are
// found by sender name, so a sender has at most one.
struct yfrReceive {
    char sender[YF_NAME_LEN];
    char fileName[YF_TEXT_LEN];
    double sizeKb;
    uint32_t started;   // seconds
    double receivedKb;
    // Otherwise the id of the receiving dialog. s_Close sets -1 to mark an entry whose dialog has
    // gone, and s_DropClosedReceives then removes it.
    int dialog;         // 0: none (the avatar layer's transfer)
    // Once set, yfrDialogReceiveEnded leaves the entry alone, so the first outcome shown is the
    // one that stays.
    int ended;          // the dialog shows how the transfer ended
};

// A sender's file offer, as its receive display is to show it.
struct yfrAccepted {
    char sender[YF_NAME_LEN];
    char fileName[YF_TEXT_LEN];
    double sizeKb;
};

// The model's whole state in one object. All zero means empty: no dialogs, no transfers and no
// save chooser awaited, which is why yfrDialogReset can finish with a memset.
struct yfrDialogs {
    // A slot is free when its id is 0. Pointers into this array hold until s_Close clears the
    // slot, after which s_New may hand it out again.
    yfrDialog_t dialogs[YFR_DLG_MAX];
    int nextId;
    // The next cascading dialog's place, counted in steps; it runs from 0 to YFR_CASCADE_MAX and
    // starts over.
    int cascade;
    int composeId;
    // The file offer being accepted (its save chooser is up), from acceptingFrom. Each offer keeps
    // its own path and size in its dialog: offers from two friends do not take each other's place.
    char offerName[YF_TEXT_LEN];
    // The path as the sender wrote it. yfAcceptFile gets it back unchanged, while the local name
    // is made from it by yfrSafeSaveName.
    char offerPath[YF_TEXT_LEN];
    double offerKb;
    // Doubles as the sign that a chooser's answer is awaited: when it is empty, yfrDialogSaveDone
    // ignores the answer.
    char acceptingFrom[YF_NAME_LEN];
    // At most one entry per sender. The first chunk of a transfer takes its entry out, so an offer
    // names one transfer.
    yfrAccepted accepted[YF_INFO_MAX];
    int acceptedCount;
    char saveBuffer[256];
    // Where the last accepted file was saved. Empty until the user has chosen a place, and kept
    // when the session ends.
    char lastFolder[256];
    yfrReceive receives[YF_INFO_MAX];
    int receiveCount;
    char multipleText[YF_TEXT_LEN];
};

yfrDialogs s_d;

uint32_t s_Now(void)
{
    return (uint32_t)plClockWallSeconds();
}

// The format must hold exactly one %s, for arg. Text too long for dst is cut and still terminated.
void s_Fmt(char *dst, size_t size, const char *fmt, const char *arg)
{
    snprintf(dst, size, fmt, arg);
}

// A new dialog record (not yet shown); null when all slots are taken.
yfrDialog_t *s_New(int resource, const char *name, uint32_t kind)
{
    for (yfrDialog_t &d : s_d.dialogs)
        if (d.id == 0) {
            // Clears what the slot's last dialog left behind, so a caller needs to fill in just
            // the fields its dialog uses.
            memset(&d, 0, sizeof d);
            // Counted up before use, so the first id is 1 and 0 can mean "no dialog". A slot is
            // reused under a new number, so a late press carrying the closed dialog's id does not
            // hit the new one. yfrDialogReset starts the count again.
            d.id = ++s_d.nextId;
            d.resource = resource;
            d.kind = kind;
            ysCopyField(d.name, name, sizeof d.name);
            // Defaults; callers replace these with the labels that fit, or empty the cancel text.
            ysCopyField(d.okText, "OK", sizeof d.okText);
            ysCopyField(d.cancelText, "Cancel", sizeof d.cancelText);
            return &d;
        }
    ylLogWrite(1, "yfrDialog: too many open dialogs");
    return nullptr;
}

// Shows a dialog; the cascading ones step 10 pixels right and down per dialog, eleven places.
int s_Open(yfrDialog_t *d, int cascades)
{
    if (!d)
        return 0;
    if (cascades) {
        // The place is used before it advances: with a step of 10 the offsets run 0, 10, ... 100
        // and then 0 again. Dialogs opened without cascading neither move nor use up a place.
        d->dx = d->dy = YFR_CASCADE_STEP * s_d.cascade;
        if (++s_d.cascade > YFR_CASCADE_MAX)
            s_d.cascade = 0;
    }
    ycFriendsDialogShow(d);
    return d->id;
}

void s_Close(yfrDialog_t *d)
{
    if (s_d.composeId == d->id)
        s_d.composeId = 0;
    // The view is closed by id, so this has to come before the memset below.
    yfrDialogViewClose(d->id);
    for (yfrReceive &r : s_d.receives)
        if (r.dialog == d->id)
            r.dialog = -1;   // the display goes with its dialog (removed below)
    // Zeroing the id frees the slot. It wipes the name, text and offer as well, so a caller that
    // still needs them copies them first.
    memset(d, 0, sizeof *d);
}

// An id of 0 is refused, since it would otherwise match the first free slot. Callers can therefore
// pass the dialog field of a transfer that has no dialog and simply get null.
yfrDialog_t *s_Find(int id)
{
    for (yfrDialog_t &d : s_d.dialogs)
        if (id && d.id == id)
            return &d;
    return nullptr;
}

// Sends a compose or reply text: kind 2 with the friend's session open, else kind 1 (held), and
// only to a name the friends window lists that is on line.
void s_SendText(const char *name, const char *text)
{
    if (yfrListFind(name) < 0) {
        ylLogWrite(3, "yfrDialog: %s is not in the friends list, message not sent", name);
        return;
    }
    if (!text || !*text)
        return;   // nothing written, nothing to send
    // A friend who left while the message was written cannot take it, nor hold it: the user hears
    // that it did not go rather than taking it for sent.
    uint32_t flags = yfGetFriendFlags(name);
    char notice[160];
    if (!(flags & YF_ONLINE)) {
        snprintf(notice, sizeof notice, "%s is not logged in:\nthe message was not sent.", name);
        yfrDialogNotice(YFR_TITLE, notice);
        return;
    }
    // Cuts the text to what a friend message can hold before it is handed on.
    char cut[YF_TEXT_LEN];
    ysCopyField(cut, text, sizeof cut);
    if (yfSendFriendMessage(cut, (flags & YF_SESSION) ? YF_KIND_USER : YF_KIND_HELD, name) != 0) {
        snprintf(notice, sizeof notice, "The message to %s could not be sent.", name);
        yfrDialogNotice(YFR_TITLE, notice);
    }
}

yfrReceive *s_Receive(const char *sender)
{
    for (int i = 0; i < s_d.receiveCount; i++)
        if (strcmp(s_d.receives[i].sender, sender) == 0)
            return &s_d.receives[i];
    return nullptr;
}

// The file a sender's receive display is to show: the sender's last offer, then the one accepted.
void s_KeepOffer(const char *sender, const char *fileName, double sizeKb)
{
    // An entry the sender already has is overwritten in place, so a newer offer replaces the older
    // one instead of standing beside it.
    yfrAccepted *a = nullptr;
    for (int i = 0; i < s_d.acceptedCount && !a; i++)
        if (strcmp(s_d.accepted[i].sender, sender) == 0)
            a = &s_d.accepted[i];
    if (!a) {
        // Full: the oldest offer makes room.
        if (s_d.acceptedCount == YF_INFO_MAX)
            memmove(&s_d.accepted[0], &s_d.accepted[1], (size_t)--s_d.acceptedCount * sizeof s_d.accepted[0]);
        // When the array was full, the move above has just lowered the count by one, so this is
        // the last slot and not one past it.
        a = &s_d.accepted[s_d.acceptedCount++];
    }
    ysCopyField(a->sender, sender, sizeof a->sender);
    ysCopyField(a->fileName, fileName, sizeof a->fileName);
    a->sizeKb = sizeKb;
}

// Closes the gap by moving the later entries down one. Afterwards r points at the next entry or
// past the end, so callers must not use it again, and other pointers to later entries are off by
// one.
void s_DropReceive(yfrReceive *r)
{
    // r has to point into s_d.receives. With three entries and i = 0, the move takes 3 - 0 - 1 = 2
    // entries.
    int i = (int)(r - s_d.receives);
    memmove(&s_d.receives[i], &s_d.receives[i + 1], (size_t)(s_d.receiveCount - i - 1) * sizeof *r);
    s_d.receiveCount--;
}

void s_DropClosedReceives(void)
{
    // Runs from the end because s_DropReceive shifts the later entries down; going forward would
    // skip the one that moves into the gap.
    for (int i = s_d.receiveCount - 1; i >= 0; i--)
        if (s_d.receives[i].dialog < 0)
            s_DropReceive(&s_d.receives[i]);
}

void s_ReceiveText(yfrReceive *r, const char *transferred)
{
    // For a transfer without a dialog this finds nothing, so callers need not check before
    // reporting progress.
    yfrDialog_t *d = s_Find(r->dialog);
    if (!d)
        return;
    ysCopyField(d->status, transferred, sizeof d->status);
    ycFriendsDialogUpdate(d);
}

void s_ReceiveAdd(yfrReceive *r, uint32_t bytes)
{
    // A kB is 1000 bytes here: a full chunk of 4000 bytes adds 4.0.
    r->receivedKb += bytes * 0.001;
    if (yfrDialog_t *d = s_Find(r->dialog))
        d->receivedKb = r->receivedKb;
    // At least one whole second, so the first chunks do not divide by zero.
    uint32_t elapsed = s_Now() - r->started;
    if (elapsed < 1)
        elapsed = 1;
    char t[96];
    // The rate is the average since the first chunk, not the current speed: 40 kB after 5 seconds
    // reads "40.0 kB at 8.0 kB/sec".
    snprintf(t, sizeof t, "%.1f kB at %.1f kB/sec", r->receivedKb, r->receivedKb / elapsed);
    s_ReceiveText(r, t);
}

} // namespace

// The save dialog edits the proposed path in place until it answers.
static char s_savePath[256];

// A chunk record of the peer transfer, checked against the length it came with.
static int s_ReceiveFile(int32_t socketWord, const void *record, int len)
{
    const yfChunk_t *c = (const yfChunk_t *)record;
    // The order matters. The record must reach as far as the data before c->length may be read,
    // and the length is bounded before it is added to the offset, so the sum cannot wrap round and
    // pass the last test.
    if (!record || len < (int)offsetof(yfChunk_t, data) || c->length > YF_CHUNK_FIELD ||
        (int)(offsetof(yfChunk_t, data) + c->length) > len)
        return YF_BADARG;
    char sender[YF_NAME_LEN];
    ysCopyField(sender, c->sender, sizeof sender);
    return yfReceiveFile(socketWord, sender, (int)c->length, (int)c->state, c->data);
}

// The save-file dialog proposing a path; its answer comes to yfrDialogSaveDone. 1 when started.
static int s_SaveFile(const char *proposed)
{
    snprintf(s_savePath, sizeof s_savePath, "%s", proposed);
    // The callback carries no context. yfrDialogSaveDone learns whose offer is answered from
    // s_d.acceptingFrom, which must therefore be set before this call.
    return ycSaveFileDialogAsync([](char *result) { yfrDialogSaveDone(result); }, s_savePath);
}

// The result sits in a static buffer that the next call overwrites. It is "" when no folder could
// be found, because yfrDownloadFolder empties its output first.
static const char *s_DownloadFolder(void)
{
    static char folder[256];
    yfrDownloadFolder(folder, sizeof folder);
    return folder;
}

void yfrDialogReset(void)
{
    // Goes through s_Close so that the open views are closed too; the memset alone would leave
    // them on the screen without a model. A save chooser still up finds acceptingFrom empty when
    // it answers, and nothing is sent.
    for (yfrDialog_t &d : s_d.dialogs)
        if (d.id)
            s_Close(&d);
    memset(&s_d, 0, sizeof s_d);
}

void yfrDialogSessionEnded(void)
{
    // The last save folder belongs to the user at this machine rather than to the session, so it
    // is carried over the reset, which would clear it.
    char folder[sizeof s_d.lastFolder];
    memcpy(folder, s_d.lastFolder, sizeof folder);
    yfrDialogReset();
    memcpy(s_d.lastFolder, folder, sizeof folder);
}

const char *yfrOfferedFileName(const char *path)
{
    // Senders name their file by either kind of separator; only the last part is shown.
    const char *name = path ? path : "";
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

void yfrSafeSaveName(const char *offered, char *out, int size)
{
    // The offered name comes from the other side, so its folders are dropped and only the last
    // part can reach the proposed path: "../../notes.txt" becomes "notes.txt".
    const char *base = offered ? offered : "";
    for (const char *p = base; *p; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    // An empty name cannot be saved under, and a leading dot would give ".", ".." or a hidden
    // file. "docs/.profile" therefore becomes "received file".
    int bad = !*base || base[0] == '.';
    // The cast is needed because iscntrl is undefined for negative values, which plain char gives
    // for bytes above 127 where it is signed.
    for (const char *p = base; *p && !bad; p++)
        if (iscntrl((unsigned char)*p))
            bad = 1;
    ysCopyField(out, bad ? "received file" : base, (size_t)size);
}

// The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path, in
// double quotes, as the desktop's own tools write it. "" when the file names none.
static std::string s_UserDirsDownload(const std::string &file, const std::string &home)
{
    std::string value;
    FILE *fp = fopen(file.c_str(), "r");
    if (!fp)
        return value;
    char line[1024];
    while (fgets(line, sizeof line, fp)) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        static const char key[] = "XDG_DOWNLOAD_DIR=\"";
        // The key has to come first after any blanks, so a line commented out with # does not
        // match.
        if (strncmp(p, key, sizeof key - 1) != 0)
            continue;
        p += sizeof key - 1;
        const char *end = strchr(p, '"');
        if (!end)
            continue;
        std::string v(p, (size_t)(end - p));
        // The character after $HOME is checked so that "$HOMEDIR/x" is not taken for the home
        // folder. With home "/home/user", "$HOME/Files" gives "/home/user/Files". A relative path
        // is ignored, and when several lines are usable the last one counts.
        if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/'))
            value = home + v.substr(5);
        else if (!v.empty() && v[0] == '/')
            value = v;
    }
    fclose(fp);
    // Trailing slashes go, because the caller joins folder and name with its own; a lone "/" stays
    // as the root.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

int yfrDownloadFolder(char *out, int size)
{
    // Tries the folder set in user-dirs.dirs, then Downloads under the home folder, and falls back
    // to the home folder itself when the chosen one cannot be made. Gives 0 with the path, or -1
    // without a usable HOME or when the path does not fit.
    if (!out || size < 1)
        return -1;
    // Set before anything can fail, so a caller that ignores the result, as s_DownloadFolder does,
    // reads "".
    out[0] = 0;
    const char *homeEnv = getenv("HOME");
    if (!homeEnv || homeEnv[0] != '/')
        return -1;
    std::string home = homeEnv;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // Counts only as an absolute path; when it is unset or relative, .config under the home folder
    // is used.
    const char *config = getenv("XDG_CONFIG_HOME");
    std::string dirs = (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::string folder = s_UserDirsDownload(dirs, home);
    if (folder.empty())
        folder = home + "/Downloads";
    if (plPathKind(folder.c_str()) != PL_PATH_DIR && plDirCreate(folder.c_str()) != 0) {
        ylLogWrite(3, "yfrDownloadFolder: cannot make %s, the home folder instead", folder.c_str());
        folder = home;
    }
    // The terminator needs a byte too: a 256-byte buffer takes 255 characters. A longer path is
    // refused rather than cut, since a cut path would name another folder.
    if ((int)folder.size() >= size)
        return -1;
    memcpy(out, folder.c_str(), folder.size() + 1);
    return 0;
}

int yfrDialogCount(void)
{
    int n = 0;
    for (const yfrDialog_t &d : s_d.dialogs)
        n += d.id != 0;
    return n;
}

const yfrDialog_t *yfrDialogAt(int index)
{
    // Slots are reused; the order of opening is the order of the ids.
    const yfrDialog_t *order[YFR_DLG_MAX];
    int n = 0;
    for (const yfrDialog_t &d : s_d.dialogs)
        if (d.id) {
            // Insertion sort by id into an array of pointers. If the slots hold ids 7, 3 and 5,
            // the order becomes 3, 5, 7 and index 0 gives dialog 3. An index out of range gives
            // null, so a caller can count up until it gets that.
            int at = n++;
            while (at > 0 && order[at - 1]->id > d.id) {
                order[at] = order[at - 1];
                at--;
            }
            order[at] = &d;
        }
    return index >= 0 && index < n ? order[index] : nullptr;
}

const yfrDialog_t *yfrDialogById(int id)
{
    return s_Find(id);
}

int yfrDialogCascade(void)
{
    return s_d.cascade;
}

int yfrDialogNotice(const char *title, const char *text)
{
    // The empty name and kind 0 tie the notice to no friend's message. Gives the dialog's id, or 0
    // when all slots are taken.
    yfrDialog_t *d = s_New(YFR_DLG_NOTICE, "", 0);
    if (!d)
        return 0;
    ysCopyField(d->caption, title, sizeof d->caption);
    ysCopyField(d->text, text, sizeof d->text);
    d->cancelText[0] = 0;
    plPanelBeep();
    return s_Open(d, 1);
}

int yfrDialogCompose(const char *name)
{
    if (!name || !*name)
        return 0;
    // This look at the session decides the wording and the resource. s_SendText reads the flags
    // again when the user presses the button, because the friend may come or go while the message
    // is written.
    int session = (yfGetFriendFlags(name) & YF_SESSION) != 0;
    yfrDialog_t *d = s_New(session ? YFR_DLG_COMPOSE : YFR_DLG_COMPOSE_HELD, name, YF_KIND_USER);
    if (!d)
        return 0;
    s_Fmt(d->caption, sizeof d->caption, "Message to %s", name);
    if (session) {
        s_Fmt(d->status, sizeof d->status, "%s is logged in.", name);
        ysCopyField(d->okText, "Send", sizeof d->okText);
    } else {
        s_Fmt(d->status, sizeof d->status, "%s is NOT logged in.", name);
        ysCopyField(d->text, "Submit message to hold until logged in?", sizeof d->text);
        ysCopyField(d->okText, "Submit", sizeof d->okText);
    }
    s_d.composeId = d->id;
    return s_Open(d, 0);
}

int yfrDialogAddFriend(void)
{
    // One prompt at a time: a second click (a double click on the button) finds the open one.
    for (const yfrDialog_t &open : s_d.dialogs)
        if (open.id && open.resource == YFR_DLG_PROMPT)
            return open.id;
    yfrDialog_t *d = s_New(YFR_DLG_PROMPT, "", 0);
    if (!d)
        return 0;
    ysCopyField(d->caption, "Add a Friend", sizeof d->caption);
    ysCopyField(d->text, "Enter the personality you wish to make friends with:", sizeof d->text);
    return s_Open(d, 0);
}

int yfrDialogMessageMultiple(void)
{
    yfrDialog_t *d = s_New(YFR_DLG_COMPOSE, "", 0);
    if (!d)
        return 0;
    // yfrDialogPress recognises this dialog by its exact caption, since it shares its resource
    // with the single-friend compose. The text must be changed in both places or in neither.
    ysCopyField(d->caption, "Message to Multiple", sizeof d->caption);
    ysCopyField(d->status, "Multiple recipients.", sizeof d->status);
    ysCopyField(d->okText, "Send", sizeof d->okText);
    s_d.multipleText[0] = 0;
    return s_Open(d, 1);
}

int yfrDialogCallingCard(const yfCallingCard_t *card)
{
    if (!card)
        return 0;
    // The card's fields have fixed widths and may be filled to the last byte without a terminator.
    // Each is copied into a buffer one byte longer and ended there, so that %s stops in time.
    char name[33];
    memcpy(name, card->name, 32);
    name[32] = 0;
    yfrDialog_t *d = s_New(YFR_DLG_CARD, name, 0);
    if (!d)
        return 0;
    s_Fmt(d->caption, sizeof d->caption, "Calling Card for %s", name);
    char description[129], interests[65], email[65];
    memcpy(description, card->description, 128), description[128] = 0;
    memcpy(interests, card->interests, 64), interests[64] = 0;
    memcpy(email, card->email, 64), email[64] = 0;
    snprintf(d->text, sizeof d->text, "Description: %s\nInterests: %s\nEmail Address: %s", description, interests, email);
    d->cancelText[0] = 0;
    return s_Open(d, 0);
}

void yfrDialogShowMessage(const yfrIncoming_t *m)
{
    if (!m)
        return;
    const char *who = m->sender;
    yfrDialog_t *d = nullptr;
    char line[YF_TEXT_LEN + 64];
    // The kind decides the form. Texts that take no reply go to the chat window; the others become
    // a dialog whose resource and kind tell yfrDialogPress later what each button means. Cases
    // that break share the cascading s_Open at the end, while the lead case opens its dialog
    // uncascaded and returns.
    switch (m->kind) {
    case YF_KIND_ALL:
    case YF_KIND_HELD:
        snprintf(line, sizeof line, "* <Message from %s> %s", who, m->text);
        ycChatOneLine(line);
        ycChatPrintLine(line, 3);   // and shows the chat window without the focus
        return;
    case YF_KIND_USER: {
        d = s_New(YFR_DLG_MESSAGE, who, m->kind);
        if (!d)
            return;
        s_Fmt(d->caption, sizeof d->caption, "Message from %s", who);
        ysCopyField(d->text, m->text, sizeof d->text);
        char when[64];
        yfrTimeText(m->time, when, sizeof when);
        snprintf(d->status, sizeof d->status, "Sent:  %s", when);
        // OK on a YFR_DLG_MESSAGE dialog is what yfrDialogPress turns into a reply, hence the
        // label.
        ysCopyField(d->okText, "Reply", sizeof d->okText);
        ysCopyField(d->cancelText, "Dismiss", sizeof d->cancelText);
        break;
    }
    case YF_KIND_FRIEND_OFFER:
        // With a full list the offer could not be accepted, so it is declined at once with answer
        // 0 and the user is merely told.
        if (yfrListCount() >= YFR_LIST_MAX) {
            s_Fmt(line, sizeof line, "%s offered to make you a friend.\nYou already have the maximum number of friends.",
                  who);
            yfrDialogNotice(YFR_TITLE, line);
            yfSendAnswer(who, YF_KIND_FRIEND_OFFER, 0);
            return;
        }
        d = s_New(YFR_DLG_NOTICE, who, m->kind);
        if (!d)
            return;
        ysCopyField(d->caption, "Friend Offer", sizeof d->caption);
        s_Fmt(d->text, sizeof d->text, "%s has offered to make you a friend.", who);
        ysCopyField(d->okText, "Accept", sizeof d->okText);
        ysCopyField(d->cancelText, "Decline", sizeof d->cancelText);
        break;
    case YF_KIND_LEAD:
        d = s_New(YFR_DLG_NOTICE, who, m->kind);
        if (!d)
            return;
        // The texts "be" and "follow" are what yfrDialogPress sends when a Be or Follow request is
        // accepted; any other text is a fresh offer to lead. In all three cases the relation
        // changes only when the user presses OK, so the acceptances keep the default OK and
        // Cancel.
        if (strcasecmp(m->text, "be") == 0) {
            ysCopyField(d->caption, "Acceptance", sizeof d->caption);
            s_Fmt(d->text, sizeof d->text, "You are allowed to Be %s.", who);
        } else if (strcasecmp(m->text, "follow") == 0) {
            ysCopyField(d->caption, "Acceptance", sizeof d->caption);
            s_Fmt(d->text, sizeof d->text, "%s has agreed to Lead you.", who);
        } else {
            ysCopyField(d->caption, "Lead Offer", sizeof d->caption);
            s_Fmt(d->text, sizeof d->text, "%s has offered to Lead you.", who);
            ysCopyField(d->okText, "Accept", sizeof d->okText);
            ysCopyField(d->cancelText, "Decline", sizeof d->cancelText);
        }
        s_Open(d, 0);
        return;
    case YF_KIND_FILE_OFFER: {
        // Transfers are keyed by sender, so an offer that arrives while this sender still has a
        // receive entry opens no dialog.
        if (s_Receive(who))
            return;
        d = s_New(YFR_DLG_NOTICE, who, m->kind);
        if (!d)
            return;
        ysCopyField(d->offerPath, m->text, sizeof d->offerPath);
        // From bytes to kB: 1500000 becomes 1500.0.
        d->sizeKb = m->number * 0.001;
        // Noted already at the offer, before any answer. If the user accepts, yfrDialogSaveDone
        // writes the entry again, because another offer from the same sender may have replaced it
        // by then.
        s_KeepOffer(who, yfrOfferedFileName(d->offerPath), d->sizeKb);
        ysCopyField(d->caption, "File Offer", sizeof d->caption);
        snprintf(d->text, sizeof d->text, "%s has offered to send you a file.\nFile: %s   Size: %.1f kB", who,
                 yfrOfferedFileName(d->offerPath), d->sizeKb);
        ysCopyField(d->okText, "Accept", sizeof d->okText);
        ysCopyField(d->cancelText, "Decline", sizeof d->cancelText);
        break;
    }
    case YF_KIND_FOLLOW:
    case YF_KIND_BE:
        d = s_New(YFR_DLG_NOTICE, who, m->kind);
        if (!d)
            return;
        ysCopyField(d->caption, m->kind == YF_KIND_BE ? "Be Request" : "Follow Request", sizeof d->caption);
        s_Fmt(d->text, sizeof d->text,
              m->kind == YF_KIND_BE ? "%s has requested to Be you." : "%s has requested to Follow you.", who);
        ysCopyField(d->okText, "Accept", sizeof d->okText);
        ysCopyField(d->cancelText, "Decline", sizeof d->cancelText);
        break;
    case YF_KIND_ANSWER: {
        d = s_New(YFR_DLG_NOTICE, who, m->kind);
        if (!d)
            return;
        uint32_t answered = m->number, answer = m->number2;
        d->answer = (int)answered;
        ysCopyField(d->caption, "Message", sizeof d->caption);
        d->cancelText[0] = 0;
        // These codes mirror what yfrDialogPress sends for a lead offer: 1 for following, 2 for
        // following while Being, 0 and 3 for the matching refusals. Codes outside 0, 2, 3 and 5
        // read as leading.
        if (answered == YF_KIND_LEAD) {
            const char *fmt = answer == 3   ? "%s has chosen not to Be you."
                              : answer == 2 ? "%s has accepted your Lead offer and is now seeing the world through your eyes."
                              : answer == 0 || answer == 5 ? "%s has chosen not to Follow you."
                                                           : "You are now Leading %s.";
            if (answer == 2)
                ysCopyField(d->caption, "Alert", sizeof d->caption);
            s_Fmt(d->text, sizeof d->text, fmt, who);
        } else {
            const char *what = answered == YF_KIND_FRIEND_OFFER ? "friend offer."
                               : answered == YF_KIND_FOLLOW     ? "Follow request."
                               : answered == YF_KIND_BE         ? "Be request."
                               : answered == YF_KIND_FILE_OFFER ? "file offer."
                                                                : nullptr;
            snprintf(d->text, sizeof d->text, "%s has %s%s", who,
                     what ? (answer ? "accepted your " : "declined your ") : "", what ? what : "");
        }
        break;
    }
    default:
        // An unknown kind is dropped without a dialog.
        return;
    }
    s_Open(d, 1);
}

void yfrDialogPress(int id, int button, const char *editText)
{
    // A press for a dialog that has since closed finds nothing and has no effect.
    yfrDialog_t *d = s_Find(id);
    if (!d)
        return;
    const char *text = editText ? editText : "";
    int ok = button == YFR_PRESS_OK;
    // A copy, because s_Close wipes the record and the reply branch needs the name after that.
    char name[YF_NAME_LEN];
    ysCopyField(name, d->name, sizeof name);
    // Tested ahead of the plain compose branch, which has the same resource and would try to send
    // to this dialog's empty name.
    if (d->resource == YFR_DLG_COMPOSE && strcmp(d->caption, "Message to Multiple") == 0) {
        if (ok) {
            ysCopyField(s_d.multipleText, text, sizeof s_d.multipleText);
            yfrWinSendMultiple(s_d.multipleText);
        }
    } else if (d->resource == YFR_DLG_COMPOSE || d->resource == YFR_DLG_COMPOSE_HELD || d->resource == YFR_DLG_REPLY) {
        if (ok)
            s_SendText(name, text);
    } else if (d->resource == YFR_DLG_PROMPT) {
        if (ok && *text) {
            char friendName[63];
            ysCopyField(friendName, text, sizeof friendName);
            yfMakeFriend(friendName);
        }
    } else if (d->resource == YFR_DLG_MESSAGE) {
        if (ok) {
            // The received text is saved before s_Close zeroes it. Closing comes before s_New so
            // that the reply finds a free slot even when all were taken.
            char received[YF_TEXT_LEN];
            ysCopyField(received, d->text, sizeof received);
            s_Close(d);
            yfrDialog_t *r = s_New(YFR_DLG_REPLY, name, YF_KIND_USER);
            if (r) {
                s_Fmt(r->caption, sizeof r->caption, "Reply to %s", name);
                ysCopyField(r->text, received, sizeof r->text);
                ysCopyField(r->okText, "Send", sizeof r->okText);
                s_d.composeId = r->id;
                s_Open(r, 0);
            }
            // Must not reach the s_Close at the end: the reply may have been given the very slot d
            // points to and would be closed at once.
            return;
        }
    } else if (d->resource == YFR_DLG_RECEIVING) {
        // OK puts away the display alone: later chunks still go to s_ReceiveFile, just without an
        // entry to count them. Any other button also cancels the transfer.
        yfrReceive *r = s_Receive(name);
        if (!ok)
            yfCancelReceive(name);
        if (r)
            s_DropReceive(r);
    } else if (d->resource == YFR_DLG_NOTICE) {
        switch (d->kind) {
        case YF_KIND_FRIEND_OFFER:
            yfSendAnswer(name, YF_KIND_FRIEND_OFFER, ok ? 1 : 0);
            if (ok)
                yfMakeFriend(name);
            break;
        case YF_KIND_LEAD: {
            // Read once, before anything changes it, because it selects both the answer code and
            // the relation's text: 2 and "Be" while Being, otherwise 1 and "". The refusals are 3
            // and 0.
            int being = yfrIsBeing();
            if (ok) {
                yfSendAnswer(name, YF_KIND_LEAD, being ? 2 : 1);
                yfChangeRelation(name, YF_REL_FOLLOW, being ? "Be" : "");
                // The friend's row takes the icon of the friend the user follows.
                ycFriendsWindowRedraw();
            } else {
                yfSendAnswer(name, YF_KIND_LEAD, being ? 3 : 0);
                // The flag was waiting on this offer; refusing it ends the Being state as well.
                if (being)
                    yfrSetBeing(0);
            }
            break;
        }
        case YF_KIND_FILE_OFFER:
            if (ok) {
                // Accepting sends no answer yet. The offer is copied out of the dialog, which
                // closes at the end of this function, and waits here until yfrDialogSaveDone has
                // the user's choice of path.
                ysCopyField(s_d.acceptingFrom, name, sizeof s_d.acceptingFrom);
                ysCopyField(s_d.offerPath, d->offerPath, sizeof s_d.offerPath);
                ysCopyField(s_d.offerName, yfrOfferedFileName(d->offerPath), sizeof s_d.offerName);
                s_d.offerKb = d->sizeKb;
                char base[256];
                yfrSafeSaveName(s_d.offerPath, base, sizeof base);
                const char *folder = s_d.lastFolder[0] ? s_d.lastFolder : s_DownloadFolder();
                // A folder too long to hold the name as well proposes the name alone.
                size_t fl = folder ? strlen(folder) : 0, bl = strlen(base);
                // Counts the slash, with "less than" leaving room for the terminator. In the
                // 256-byte buffer a folder of 200 characters fits a name of 54 (255 in all), but
                // one of 55 makes 256 and the name is proposed alone.
                if (fl && fl + 1 + bl < sizeof s_d.saveBuffer) {
                    memcpy(s_d.saveBuffer, folder, fl);
                    s_d.saveBuffer[fl] = '/';
                    memcpy(s_d.saveBuffer + fl + 1, base, bl + 1);
                } else {
                    ysCopyField(s_d.saveBuffer, base, sizeof s_d.saveBuffer);
                }
                // When the chooser does not start, yfrDialogSaveDone will not be called for it, so
                // the offer is declined here and the wait is ended.
                if (!s_SaveFile(s_d.saveBuffer)) {
                    s_d.acceptingFrom[0] = 0;
                    yfSendAnswer(name, YF_KIND_FILE_OFFER, 0);
                }
            } else {
                s_d.offerKb = 0;
                yfSendAnswer(name, YF_KIND_FILE_OFFER, 0);
            }
            break;
        case YF_KIND_FOLLOW:
        case YF_KIND_BE:
            // Acceptance travels as a lead message and not as an answer; the friend's
            // yfrDialogShowMessage shows it as "Acceptance". A refusal is an ordinary answer 0 to
            // the kind requested.
            if (ok)
                yfSendFriendMessage(d->kind == YF_KIND_BE ? "be" : "follow", YF_KIND_LEAD, name);
            else
                yfSendAnswer(name, (int)d->kind, 0);
            break;
        default:
            break;
        }
    }
    // Closed last because the branches above still read d. Notices opened meanwhile take other
    // slots, since this one stays occupied until here.
    s_Close(d);
    s_DropClosedReceives();
}

void yfrDialogSaveDone(const char *path)
{
    char sender[YF_NAME_LEN];
    // The sender is taken and cleared first, so one chooser gives one answer. An empty name means
    // nothing is awaited, for instance after the session ended with the chooser up.
    ysCopyField(sender, s_d.acceptingFrom, sizeof sender);
    s_d.acceptingFrom[0] = 0;
    if (!sender[0])
        return;
    // No path means the user gave up the chooser, which counts as declining.
    if (!path || !*path) {
        yfSendAnswer(sender, YF_KIND_FILE_OFFER, 0);
        return;
    }
    // The next save starts where the user chose this time.
    const char *slash = strrchr(path, '/');
    // "/home/user/Docs/a.txt" leaves "/home/user/Docs". A file directly under the root leaves "",
    // so the next save starts in the download folder again. A folder too long for the buffer
    // leaves the earlier one in place.
    if (slash && (size_t)(slash - path) < sizeof s_d.lastFolder) {
        memcpy(s_d.lastFolder, path, (size_t)(slash - path));
        s_d.lastFolder[slash - path] = 0;
    }
    ylLogWrite(3, "Accepting file %s from %s and storing as %s", s_d.offerPath, sender, path);
    // Done before the answer goes out, so that the sender is told 1 only when this side has taken
    // on the transfer, and 0 when it failed.
    int rc = yfAcceptFile(s_d.offerPath, path, sender);
    if (rc != 0)
        ylLogWrite(1, "Accept file returns %d", rc);
    if (rc == 0)
        s_KeepOffer(sender, s_d.offerName, s_d.offerKb);   // the very file accepted
    yfSendAnswer(sender, YF_KIND_FILE_OFFER, rc == 0 ? 1 : 0);
}

void yfrDialogFileData(int32_t socketWord, const void *record, int recordLen)
{
    // The fixed fields must all have arrived before any of them is read; the data may be shorter
    // than its full 4000 bytes.
    if (!record || recordLen < (int)offsetof(yfrChunk, data))
        return;
    const yfrChunk *c = (const yfrChunk *)record;
    char sender[YF_NAME_LEN];
    // Takes at most 31 characters and ends the copy itself, as the field may come without a
    // terminator.
    memcpy(sender, c->sender, 31);
    sender[31] = 0;
    // The length used for the display, or 0 when the claim does not fit. The data starts at byte
    // 40, so a record of 540 bytes supports a length of 500, while 501 counts as 0. s_ReceiveFile
    // makes its own check for the data.
    uint32_t len = c->length <= 4000 && (int)(offsetof(yfrChunk, data) + c->length) <= recordLen ? c->length : 0;
    yfrReceive *r = s_Receive(sender);
    int taken = 0;
    switch (c->state) {
    case 1:
        // A second start from the same sender, or one with all entries in use, is dropped before
        // the peer transfer sees it.
        if (r || s_d.receiveCount >= YF_INFO_MAX)
            return;
        r = &s_d.receives[s_d.receiveCount++];
        memset(r, 0, sizeof *r);
        ysCopyField(r->sender, sender, sizeof r->sender);
        // The file offered by this sender (the one accepted); none for a transfer the avatar layer took.
        for (int i = 0; i < s_d.acceptedCount; i++)
            if (strcmp(s_d.accepted[i].sender, sender) == 0) {
                ysCopyField(r->fileName, s_d.accepted[i].fileName, sizeof r->fileName);
                r->sizeKb = s_d.accepted[i].sizeKb;
                // The last entry fills the gap, so the order may change. Taking the offer out
                // keeps it from naming this sender's next transfer.
                s_d.accepted[i] = s_d.accepted[--s_d.acceptedCount];
                break;
            }
        r->started = s_Now();
        // Without a kept offer the name stays empty and the dialog 0, and the transfer runs
        // without a display.
        if (r->fileName[0]) {
            yfrDialog_t *d = s_New(YFR_DLG_RECEIVING, sender, 0);
            if (d) {
                ysCopyField(d->caption, "Receiving File", sizeof d->caption);
                snprintf(d->text, sizeof d->text, "File Name: %s\nSize: %.1f kB", r->fileName, r->sizeKb);
                d->sizeKb = r->sizeKb;
                ysCopyField(d->status, "0 kB at 0 kB/sec", sizeof d->status);
                r->dialog = s_Open(d, 0);
            }
        }
        // The first chunk carries data too, so it is stored and counted like the next ones.
        [[fallthrough]];
    case 2:
        taken = s_ReceiveFile(socketWord, record, recordLen) == 0;
        // Progress counts only what the peer transfer accepted. A chunk without an entry has still
        // been passed on above.
        if (r && taken && len)
            s_ReceiveAdd(r, len);
        break;
    case 3:
    case 4:
        taken = s_ReceiveFile(socketWord, record, recordLen) == 0;
        if (!r)
            break;
        // Without a dialog there is no outcome to show, so the entry goes at once. With one, the
        // entry stays until the user presses a button, and the result can be read until then.
        if (!r->dialog) {
            if (c->state == 3)
                ycReplaceAvatar(sender);
            s_DropReceive(r);
        } else if (c->state == 4 || !taken) {
            s_ReceiveText(r, "Transfer Canceled by Sender");
            r->ended = 1;
        } else {
            // The last chunk may bring data. It is added before the closing text is set, because
            // s_ReceiveAdd writes the rate into the same status line and would overwrite "Transfer
            // Complete".
            if (len)
                s_ReceiveAdd(r, len);
            s_ReceiveText(r, "Transfer Complete");
            r->ended = 1;
        }
        break;
    default:
        break;
    }
}

void yfrDialogReceiveEnded(const char *sender, int failedHere)
{
    // For a transfer that stops without a closing chunk. A null or unknown sender is ignored, and
    // so is an entry already marked as ended, whose text stands.
    yfrReceive *r = sender ? s_Receive(sender) : nullptr;
    if (!r || r->ended)
        return;
    if (!r->dialog) {
        // The avatar layer's transfer: nothing arrived to put on the avatar.
        s_DropReceive(r);
        return;
    }
    // The dialog stays open with this text; the entry leaves when the user presses one of its
    // buttons.
    s_ReceiveText(r, failedHere ? "Transfer Failed" : "Transfer Cut Off");
    r->ended = 1;
}
