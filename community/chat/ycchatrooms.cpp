// Chat rooms: joins, the chat handlers, the member array, the room list and the position report.
#include "community/chat/ycchatrooms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "building/find/yflocate.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ydispatch.h"
#include "client/hud/ycinterface.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycuser.h"
#include "community/chat/ycchatwin.h"
#include "community/account/yclogin.h"
#include "community/friends/yfriends.h"
#include "engine/ygcamera.h"
#include "platform/kernel/plclock.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ystring.h"
#include "world/ycscenemgr.h"

// Takes the user into a chat room and keeps a record of who is in it, driven by the server
// messages that ycChatSetHandlers routes here. A join passes through ycChatJoinRoom in stages: the
// request sets s_pending and s_askedNumber, the App Server's reply names the chat server to
// connect to, and the join response ends it. After that, incoming states fill s_members while
// ycChatSendPosition reports the user's own place and sets the time of its next run. All state is
// in statics, so ycChatInit has to run before messages can be handled.
static ycChatMember_t s_members[YC_CHAT_MEMBERS + 1];
// The entries below this count are in use and sorted by name, ignoring case. It stops at
// YC_CHAT_MEMBERS, one short of the array's size.
static int s_memberCount;
static ycChatRoomInfo_t *s_rooms;   // YC_CHAT_ROOMS entries, made on first use
static int s_roomCount;
// The latest join response, stored even when it refused the join, so its result has to be looked
// at before the rest is believed.
static ycChatRoom_t s_current;
// The last report that was sent successfully. All zero stands for nothing sent yet, which makes
// the next report differ and go out.
static ychMemberState_t s_lastSent;
// 1 from the start of a join until its response or a failure. Answers that arrive while it is 0
// are ignored by ycChatJoinRoom.
static int s_pending;
// The number given to the latest join request. ycChatServerRespProc passes it on with the App
// Server's reply, and 255 makes that step depend on the AutoEnter preference.
static uint32_t s_askedNumber;
static uint32_t s_roomFlags;
static int s_enterMsgs;

// ---- the neighbours ----

// The position camera's place and heading.
static void s_OwnPosition(float *x, float *y, float *z, float *heading)
{
    const ygCamera *c = ycUserData.positionCamera;
    // Without a camera only x and y are known, so height and heading are reported as 0.
    if (!c) {
        ycUserPosition(x, y);
        *z = 0.0f, *heading = 0.0f;
        return;
    }
    *x = c->x, *y = c->y, *z = c->z;
    *heading = c->heading;
}

// A chat scene that the program folder holds is entered at (0, 0, 7); entering it joins its room.
// Without the file the world is not left: the join goes on without a scene.
int ycChatSwitchScene(const char *name)
{
    yfFile_t *f = yfFMOpen(name);
    if (!f)
        return 1;
    // The file is opened only to learn whether it exists, and is closed again before the scene
    // change.
    yfFileClose(f);
    ycSceneMgrChangeScene(name, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f);
    return 0;
}

// The join errors in a box over the main window.
static void s_ShowError(const char *text)
{
    plMessageBox(ycPlatformGetMainWindow(), text, "Room Transition Error", PL_MB_OK);
}

// One turn of the program's main loop while a chat connection opens: window messages, input, the
// per-frame work and the view's frame go on. Without a main window (no program running) and once
// the program is quitting there is nothing to run.
void ycChatWaitTurn(void)
{
    if (ycPlatformGetMainWindow() && !ydDispatcherQuitting())
        ydDispatcherStep();
}

// The program's main loop turns while a chat connection opens.
[[maybe_unused]] static const int s_waitSet = (ychSetConnectWait(ycChatWaitTurn), 0);

// ---- the member array ----

int ycChatMemberCount(void)
{
    return s_memberCount;
}

const ycChatMember_t *ycChatMemberAt(int index)
{
    // The pointer refers to a slot, not to a person: an insert or removal shifts the entries, so
    // it must not be kept across either.
    return index >= 0 && index < s_memberCount ? &s_members[index] : nullptr;
}

int ycChatFindMember(const char *name)
{
    for (int i = 0; name && i < s_memberCount; i++)
        if (strcasecmp(s_members[i].name, name) == 0)
            return i;
    return -1;
}

int ycChatInsertMember(const char *name)
{
    // A null or empty name, a full array and a name already present in any letter case all give -1
    // and leave the array as it was.
    if (!name || !*name || s_memberCount >= YC_CHAT_MEMBERS || ycChatFindMember(name) >= 0)
        return -1;
    int at = 0;
    // Finds the first entry that sorts after the name. With "Ann" and "Cid" present, "bob" stops
    // at index 1, "Cid" moves to index 2 and 1 is returned.
    while (at < s_memberCount && strcasecmp(s_members[at].name, name) <= 0)
        at++;
    memmove(&s_members[at + 1], &s_members[at], (size_t)(s_memberCount - at) * sizeof s_members[0]);
    // The slot still holds the entry just shifted away, or one removed earlier, so it is zeroed
    // before the name goes in.
    memset(&s_members[at], 0, sizeof s_members[at]);
    ysCopyField(s_members[at].name, name, sizeof s_members[at].name);
    s_memberCount++;
    return at;
}

void ycChatRemoveMember(const char *name)
{
    int at = ycChatFindMember(name);
    if (at < 0)
        return;
    // Closes the gap and keeps the order: removing index 1 of 3 moves 3 - 1 - 1 = 1 entry. The old
    // last slot keeps its bytes, which the count hides.
    memmove(&s_members[at], &s_members[at + 1], (size_t)(s_memberCount - at - 1) * sizeof s_members[0]);
    s_memberCount--;
}

void ycChatClearMembers(void)
{
    s_memberCount = 0;
    memset(s_members, 0, sizeof s_members);
}

// ---- start and end ----

static void s_NextReport(void)
{
    ycCommChatDue = plClockTickMs() + 1000;
    // 0 is the value ycChatSendPosition stores when there is no room to report to, so a due time
    // that comes out as 0 is moved to 1.
    if (ycCommChatDue == 0)
        ycCommChatDue = 1;
}

static bool s_Pref(const char *name, char *buf, size_t size)
{
    return ycPrefsGetValue(name, buf, size) != nullptr;
}

int ycChatInit(void)
{
    ycChatSetHandlers();
    s_NextReport();
    ycChatClearMembers();
    if (ycChatWindowCreate() != 0)
        return 1;
    char t[64], l[64], r[64], b[64];
    // The saved rectangle is used only when all four edges are present; if one is missing, the
    // window is placed with a top of -1 and zeros instead.
    if (s_Pref("chat_top", t, sizeof t) && s_Pref("chat_left", l, sizeof l) && s_Pref("chat_right", r, sizeof r) &&
        s_Pref("chat_bottom", b, sizeof b))
        ycChatWindowPlace(atoi(t), atoi(l), atoi(r), atoi(b));
    else
        ycChatWindowPlace(-1, 0, 0, 0);
    char v[64];
    if (s_Pref("chat_visible", v, sizeof v) && atoi(v) == 1)
        ycChatShowWindow(1);
    char e[64];
    // Only the exact text "TRUE" turns the messages on; a missing preference or another spelling
    // leaves them off.
    ycChatSetEnterMsgs(s_Pref("ChatEnterMsgs", e, sizeof e) && strcmp(e, "TRUE") == 0);
    return 0;
}

void ycChatDestroy(void)
{
    int top, left, right, bottom, visible;
    // The rectangle has to be read before ycChatWindowDestroy below. If it can't be read, the
    // saved preferences stay unchanged.
    if (ycChatWindowGetRect(&top, &left, &right, &bottom, &visible) == 0) {
        const struct {
            const char *name;
            int value;
        } prefs[] = {{"chat_top", top}, {"chat_left", left}, {"chat_right", right}, {"chat_bottom", bottom},
                     {"chat_visible", visible}};
        for (const auto &p : prefs) {
            char text[16];
            snprintf(text, sizeof text, "%d", p.value);
            ycPrefsSetValue(p.name, text);
        }
    }
    ycChatWindowDestroy();
}

void ycChatSetEnterMsgs(int flag)
{
    s_enterMsgs = flag ? 1 : 0;
}

int ycChatGetEnterMsgs(void)
{
    return s_enterMsgs;
}

void ycChatPrintLine(const char *text, int colour)
{
    ycChatPrint(text, colour);
}

// ---- joining ----

const char *ycChatErrorText(int code)
{
    switch (code) {
    case 1:
        return "Incorrect Password Entered";
    case 2:
        return "ChatRoom Not Found";
    case 3:
        return "Room cannot accomodate any more members";
    case 6:
        return "You are not authorized for Chat Rooms";
    case 7:
        return "Room is closed";
    case 8:
        return "Room is for Subscribers only";
    case 10:
        return "No Chat Server Available";
    case 11:
        return "You have been banned from this room";
    // Also serves code 5, which s_StartJoin uses when the request could not be sent.
    default:
        return "Unable to Connect to Chat Server";
    }
}

static void s_ErrorDialog(int code)
{
    ylLogWrite(4, "ycChat:s_ErrorDialog join fails cc = %d", code);
    s_ShowError(ycChatErrorText(code));
}

static int s_StartJoin(const char *name, uint32_t number)
{
    // Both values are set before ychJoin, so that an answer handled before it returns already
    // finds the join pending.
    s_pending = 1;
    s_askedNumber = number;
    int rc = ychJoin(name, ycCommState.personalityName, number, 0, nullptr, ycCommState.memberId,
                     ycCommState.personalityId, nullptr);
    if (rc != 0) {
        s_ErrorDialog(5);
        s_pending = 0;
    }
    // Failure is not visible in the return value: the user has seen the box, and s_pending is back
    // at 0.
    return 0;
}

int ycChatJoinRoom(const char *name, const ychServerResp_t *reply, const uint32_t *result, uint32_t number)
{
    if (!name || !*name) {
        s_ErrorDialog(2);
        s_pending = 0;
        return YCH_NO_ROOM_NAME;
    }
    // The cast also refuses member ids with the top bit set, which read as negative.
    if ((int32_t)ycCommState.memberId <= 0 || ycCommState.personalityId == 0 || !ycCommState.personalityName[0]) {
        s_ErrorDialog(6);
        s_pending = 0;
        return YCH_NO_LOGIN;
    }
    // While the user follows a friend, joins for number 0 or 255 are refused, but one for a
    // specific room such as number 3 goes ahead.
    if (ychInRoom() || (yfIsFollowing() && (number == 0 || number == 255)))
        return YCH_IN_ROOM_ALREADY;
    // While a chat connection opens, the program runs on: a join asked for meanwhile (a typed
    // /join, an area's room, a second answer of the App Server) is not started; the join under way
    // keeps its state. A join response may still finish it.
    if (!result && ychConnecting()) {
        ylLogWrite(4, "ycChatJoinRoom: %s not joined, a chat connection is being opened", name);
        return YCH_BUSY;
    }
    if (!s_pending) {
        // With no join pending, a reply or result is a late answer and must not start a new join.
        // Only a call with neither is a fresh request.
        if (reply || result)
            return YCH_INACTIVE;
        return s_StartJoin(name, number);
    }
    // The join response ends the pending state whether it succeeded or not; a nonzero result is
    // also the code for the error box.
    if (result) {
        s_pending = 0;
        if (*result == 0)
            return 0;
        s_ErrorDialog((int)*result);
        return YCH_INACTIVE;
    }
    // A new request while one is still pending, for example after a reply that was not followed
    // up, starts over with the new name and number.
    if (!reply)
        return s_StartJoin(name, number);
    if (reply->result != 0) {
        s_ErrorDialog((int)reply->result);
    } else {
        char address[24];
        ysCopyField(address, reply->address, sizeof address);
        // The join stays pending until its response (which may come while the channel opens).
        if (ychConnectJoin(address) == 0)
            return 0;
    }
    s_pending = 0;
    return YCH_INACTIVE;
}

void ycChatLeaveRoom(void)
{
    // Forgets the people and the last report, so the next room gets a first report even if the
    // user has not moved. s_current and s_roomFlags are not reset here; ycChatResetRooms does
    // that.
    ycChatClearMembers();
    ycChatClearMutes();
    ychLeave();
    ycChatWindowReset();
    memset(&s_lastSent, 0, sizeof s_lastSent);
}

const ycChatRoom_t *ycChatCurrentRoom(void)
{
    return &s_current;
}

uint32_t ycChatRoomFlags(void)
{
    return s_roomFlags;
}

void ycChatResetRooms(void)
{
    // Only the count is reset. The s_rooms block stays allocated and is filled again from the
    // start.
    s_roomCount = 0;
    memset(&s_current, 0, sizeof s_current);
    memset(&s_lastSent, 0, sizeof s_lastSent);
    s_pending = 0;
    s_askedNumber = 0;
    s_roomFlags = 0;
    ycChatClearMembers();
}

// ---- the report ----

void ycChatSendPosition(void)
{
    if (!ychInRoom()) {
        // Outside a room no further report is scheduled; the call in ycChatJoinRespProc starts the
        // cycle again.
        ycCommChatDue = 0;
        return;
    }
    // Zeroed as a whole because memcmp below compares all bytes, including fields that are not set
    // here.
    ychMemberState_t s = {};
    s_OwnPosition(&s.x, &s.y, &s.z, &s.heading);
    s.avatar = ycLoginSession.avatar;
    s.playMode = (uint32_t)ycSceneMgrGetAvatarPlayMode();
    // The protocol writes the user's name into the record; compare with that in place.
    ychSession_t session;
    ychGetSession(&session);
    ysCopyField(s.name, session.join.user, sizeof s.name);
    // s_lastSent changes only after a successful send, so a failed report is tried again next
    // time, even if the user stands still.
    if (memcmp(&s, &s_lastSent, sizeof s) != 0 && ychSendState(&s) == 0)
        s_lastSent = s;
    s_NextReport();
}

// ---- handlers ----

template <typename Rec> static const Rec *s_Record(void *record, int recordLen)
{
    // Records longer than the type are accepted, shorter ones give null. The result points into
    // the caller's buffer and its strings may lack a terminator, so the handlers copy them before
    // use.
    return record && recordLen >= (int)sizeof(Rec) ? (const Rec *)record : nullptr;
}

int ycChatServerRespProc(int channel, int32_t, int, void *record, int recordLen)
{
    // Only the App Server names a chat server.
    const ychServerResp_t *r = s_Record<ychServerResp_t>(record, recordLen);
    if (!r || channel != YC_APP_CHANNEL)
        return 0;
    ychServerResp_t reply = *r;
    reply.room[sizeof reply.room - 1] = 0;
    reply.address[sizeof reply.address - 1] = 0;
    ycInterfaceSetChatAreaInfo(&reply);
    // For any number but 255 the reply carries the join on at once. For 255 that happens only with
    // AutoEnter set to TRUE and nobody being followed; otherwise the join stays pending and a
    // later request starts it anew.
    if (s_askedNumber != 255) {
        ycChatJoinRoom(reply.room, &reply, nullptr, s_askedNumber);
    } else {
        char v[64];
        bool autoEnter = s_Pref("AutoEnter", v, sizeof v) && strcmp(v, "TRUE") == 0;
        if (autoEnter && !yfIsFollowing())
            ycChatJoinRoom(reply.room, &reply, nullptr, 255);
    }
    return 0;
}

static void s_RoomLine(const ycChatRoomInfo_t &r)
{
    char display[48];
    if (r.number != 0)
        snprintf(display, sizeof display, "%s-%u", r.room, r.number);
    else
        snprintf(display, sizeof display, "%s", r.room);
    char kinds[96] = "";
    // "Interior" appears only when no flag at all is set. The four flag words together take 55
    // characters, which fits the buffer.
    if (r.flags == 0)
        strcpy(kinds, "Interior ");
    const struct {
        uint32_t bit;
        const char *text;
    } words[] = {{YCH_ROOM_PASSWORD, "Password Required "},
                 {YCH_ROOM_SUBSCRIPTION, "Subscription List "},
                 {YCH_ROOM_MODERATED, "Moderated "},
                 {YCH_ROOM_EXTERIOR, "Exterior "}};
    for (const auto &w : words)
        if (r.flags & w.bit)
            strcat(kinds, w.text);
    char line[256];
    // Room "Lobby" number 2 with no flags, topic "Hi", language 0 and 5 members gives "Lobby-2,
    // Interior , Hi, English, 5".
    snprintf(line, sizeof line, "%s, %s, %s, %s, %d", display, kinds, r.topic, r.language == 0 ? "English" : "Unknown ",
             (int)r.members);
    yflChatListAddRoom(line, r.members, r.room, r.number);
}

int ycChatRoomInfoProc(int, int32_t, int, void *record, int recordLen)
{
    const ycChatRoomInfo_t *p = s_Record<ycChatRoomInfo_t>(record, recordLen);
    if (!p)
        return 0;
    ycChatRoomInfo_t r = *p;
    r.room[sizeof r.room - 1] = 0;
    r.topic[sizeof r.topic - 1] = 0;
    r.unread[sizeof r.unread - 1] = 0;
    r.address[sizeof r.address - 1] = 0;
    // A topic record only changes the topic text and never enters the room table.
    if (r.kind == YCH_INFO_TOPIC) {
        ycChatSetTopicText(r.topic);
        return 0;
    }
    if (!s_rooms)
        s_rooms = (ycChatRoomInfo_t *)calloc(YC_CHAT_ROOMS, sizeof *s_rooms);
    int at = -1;
    for (int i = 0; i < s_roomCount; i++)
        if (s_rooms[i].number == r.number && strncmp(s_rooms[i].room, r.room, 31) == 0)
            at = i;
    // A room not seen before takes a new row while there is space. With a full table or a failed
    // allocation it is not stored, yet its line is still listed.
    if (at < 0 && s_rooms && s_roomCount < YC_CHAT_ROOMS)
        at = s_roomCount++;
    if (at >= 0)
        s_rooms[at] = r;
    s_RoomLine(r);
    return 0;
}

int ycChatRoomCount(void)
{
    return s_roomCount;
}

const ycChatRoomInfo_t *ycChatFindRoomInfo(const char *name, uint32_t number)
{
    // Letter case is ignored here, whereas ycChatRoomInfoProc tells rooms apart by exact name.
    for (int i = 0; name && i < s_roomCount; i++)
        if (s_rooms[i].number == number && strcasecmp(s_rooms[i].room, name) == 0)
            return &s_rooms[i];
    return nullptr;
}

int ycChatJoinRespProc(int, int32_t, int, void *record, int recordLen)
{
    const ycChatRoom_t *p = s_Record<ycChatRoom_t>(record, recordLen);
    if (!p)
        return 0;
    s_current = *p;
    s_current.room[sizeof s_current.room - 1] = 0;
    s_current.description[sizeof s_current.description - 1] = 0;
    // A retry is not an outcome: the join is sent again and s_pending stays set for the response
    // to come.
    if (s_current.result == YCH_JOIN_RETRY) {
        ylLogWrite(4, "Retry received");
        ychResendJoin(nullptr);
        return 0;
    }
    ycInterfaceSetChatJoined(&s_current);
    // This comes before ychJoined because ycChatJoinRoom turns back as soon as ychInRoom reports a
    // room, and would then leave s_pending set.
    if (s_pending)
        ycChatJoinRoom(s_current.room, nullptr, &s_current.result, 0);
    if (s_current.result != 0) {
        ylLogWrite(4, " join fails cc = %d", (int)s_current.result);
        ychLeave();
        return 0;
    }
    ylLogWrite(4, " chatroom %s number %d joined", s_current.room, (int)s_current.number);
    ychJoined(s_current.number);
    char title[48];
    snprintf(title, sizeof title, "%s-%d", s_current.room, (int)s_current.number);
    ycChatSetTitle(title);
    ycChatSetTopicText(s_current.description);
    ycChatShowWindow(1);
    ycChatSetRoomShown(1);
    // Clearing the last report makes the call below send the user's place to the new room at once.
    memset(&s_lastSent, 0, sizeof s_lastSent);
    ycChatSendPosition();
    ycChatClearMembers();
    s_roomFlags = s_current.flags;
    return 0;
}

int ycChatMemberEnterProc(int, int32_t, int, void *record, int recordLen)
{
    const ychMemberEnter_t *p = s_Record<ychMemberEnter_t>(record, recordLen);
    if (!p)
        return 0;
    char name[32];
    ysCopyField(name, p->name, sizeof name);
    if (ycChatFindMember(name) >= 0) {
        ylLogWrite(1, "**** ycChat: %s entered room twice!", name);
        return 0;
    }
    ylLogWrite(4, "%s has entered the room", name);
    if (s_enterMsgs) {
        char line[80];
        snprintf(line, sizeof line, "*** %s has entered the chatspace", name);
        ycChatOneLine(line);
        ycChatPrint(line, YC_CHAT_RED);
    }
    // Only the user's own name is listed on entry. Others are added by ycChatMemberStateProc with
    // their first state, which brings their position too.
    if (strcmp(name, ycCommState.personalityName) == 0 && ycChatInsertMember(name) >= 0)
        ycChatMemberListAdd(name);
    return 0;
}

int ycChatMemberLeaveProc(int, int32_t, int, void *record, int recordLen)
{
    const ychMemberLeft_t *p = s_Record<ychMemberLeft_t>(record, recordLen);
    if (!p)
        return 0;
    char name[32];
    ysCopyField(name, p->name, sizeof name);
    ylLogWrite(4, " %s is Leaving the room", name);
    ycChatMemberListRemove(name);
    if (s_enterMsgs) {
        char line[80];
        snprintf(line, sizeof line, "*** %s has left the chatspace", name);
        ycChatOneLine(line);
        ycChatPrint(line, YC_CHAT_RED);
    }
    // A name that was never listed is harmless here, as the removal does nothing when the search
    // fails.
    ycChatRemoveMember(name);
    ycChatWindowRedraw();
    return 0;
}

int ycChatMemberStateProc(int, int32_t, int, void *record, int recordLen)
{
    const ychMemberState_t *p = s_Record<ychMemberState_t>(record, recordLen);
    if (!p)
        return 0;
    char name[32];
    ysCopyField(name, p->name, sizeof name);
    if (p->mode == YCH_VOICE_REQUEST) {
        ylLogWrite(4, " Chat room member %s requests a voice", name);
        return 0;
    }
    // A state the chat connection delivered before it closed lists nobody once the room was left.
    if (!ychInRoom()) {
        ylLogWrite(4, "ycChatMemberStateProc: state of %s outside a room dropped", name);
        return 0;
    }
    int at = ycChatFindMember(name);
    bool isNew = at < 0;
    // A full array or an empty name drops the state.
    if (isNew && (at = ycChatInsertMember(name)) < 0)
        return 0;
    ycChatMember_t &m = s_members[at];
    m.x = p->x;
    m.y = p->y;
    m.z = p->z;
    m.heading = p->heading;
    m.pitch = 10.0f;
    m.avatar = p->avatar;
    m.playMode = p->playMode;
    // The member is taken to be in the scene the user is in now.
    m.sceneId = (uint32_t)ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
    // isNew is needed because a fresh entry has mode and rank 0 and could match the record,
    // leaving the member unlisted. Mere movement does not redraw the window.
    if (isNew || m.mode != p->mode || m.rank != p->rank) {
        m.mode = p->mode;
        m.rank = p->rank;
        if (isNew)
            ycChatMemberListAdd(name);
        ycChatWindowRedraw();
    }
    return 0;
}

int ycChatTextProc(int, int32_t, int, void *record, int recordLen)
{
    const ychText_t *p = s_Record<ychText_t>(record, recordLen);
    if (!p)
        return 0;
    char name[32], text[256], line[320];
    ysCopyField(name, p->name, sizeof name);
    ysCopyField(text, p->text, sizeof text);
    ycChatOneLine(name);
    ycChatOneLine(text);
    if (p->kind == YCH_TEXT_PRIVATE) {
        // The longest case is 16 + 31 + 2 + 255 = 304 characters, within the 320 of the buffer.
        snprintf(line, sizeof line, "* <Message from %s> %s", name, text);
        ycChatPrint(line, YC_CHAT_BLUE);
        // A private message brings up a hidden chat window; room talk does not.
        ycChatShowWindow(1);
        return 0;
    }
    snprintf(line, sizeof line, "<%s> %s", name, text);
    ycChatPrint(line, yfIsFriendOnLine(name) ? YC_CHAT_GREEN : YC_CHAT_BLACK);
    return 0;
}

void ycChatSetHandlers(void)
{
    // Each number must stay paired with the handler that reads its record type, since s_Record
    // checks only the length and would accept a different record that is long enough.
    ycMsgSetHandler(12, ycChatServerRespProc);
    ycMsgSetHandler(22, ycChatRoomInfoProc);
    ycMsgSetHandler(23, ycChatJoinRespProc);
    ycMsgSetHandler(24, ycChatMemberStateProc);
    ycMsgSetHandler(25, ycChatMemberEnterProc);
    ycMsgSetHandler(26, ycChatMemberLeaveProc);
    ycMsgSetHandler(27, ycChatTextProc);
}
