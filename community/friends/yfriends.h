// Friends protocol: the friend list under the friends lock, presence (HELLO, GOODBYE, status
// records through the App Server), the state codes that move a friend's flags, the queries the
// windows and the avatar layer make, the user's own position reports, away and idle.
//
// Every operation runs on the caller's thread and takes the friends lock (mutex 105) for at most
// 500 ms; results are 0, or the community refusal codes below. The sending half (messages, offers,
// relations, leader commands) is community/friends/yfmsg.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "community/chat/ycchatmember.h"
#include "runtime/net/ycmsgformats.h"

#define YF_MUTEX_ID 105
#define YF_LOCK_MS 500
#define YF_NAME_LEN 32
#define YF_HOST_LEN 24
#define YF_TEXT_LEN 256
#define YF_INFO_MAX 20

// Results.
#define YF_OK 0
#define YF_INACTIVE (-1)
#define YF_BADARG (-2)
#define YF_NOT_INIT (-3)
#define YF_LOCK_TIMEOUT (-22)
#define YF_NOT_FRIEND (-50)
#define YF_MUTED (-51)
#define YF_ALREADY_FRIEND (-52)
#define YF_NOT_ONLINE (-53)
#define YF_RELATION_TAKEN (-54)
#define YF_UNREACHABLE (-55)
#define YF_NOT_REACHABLE (-56)
#define YF_FOLLOWING (-57)
#define YF_TRANSFER_RUNS (-58)
#define YF_FROM_LEADER (-59)
#define YF_TOO_LARGE (-60)   // a file of 4 GiB or more: its size does not fit the offer

// yfFriendFlags_t: bits of a friend's flags.
#define YF_ONLINE (1u << 31)
#define YF_SESSION (1u << 30)
#define YF_MUTES_USER (1u << 29)
#define YF_USER_MUTES (1u << 28)
#define YF_FOLLOWS_USER (1u << 27)
#define YF_USER_FOLLOWS (1u << 26)
#define YF_AWAY (1u << 25)
#define YF_IDLE (1u << 24)
#define YF_RELATION (1u << 23)
#define YF_RECEIVING (1u << 22)   // added by the flag queries, never stored
#define YF_SENDING (1u << 21)     // added by the flag queries, never stored
#define YF_NOT_FOUND (1u << 20)   // in a friend-list answer: no user of that name
#define YF_LEADER_POS (1u << 19)

// Friends states.
#define YF_STATE_ACTIVE 1
#define YF_STATE_INACTIVE 2
#define YF_STATE_AWAY 3

// Status codes of message 32 (the local state codes share the numbers).
#define YF_ST_POSITION 0
#define YF_ST_ONLINE 1
#define YF_ST_SESSION_CLOSED 2
#define YF_ST_MUTE 3
#define YF_ST_MUTED_BY 4
#define YF_ST_UNMUTE 5
#define YF_ST_UNMUTED_BY 6
#define YF_ST_FOLLOW 7
#define YF_ST_UNFOLLOW 8
#define YF_ST_FOLLOWED 9
#define YF_ST_UNFOLLOWED 10
#define YF_ST_OFFLINE 11
#define YF_ST_AWAY 12
#define YF_ST_BACK 13
#define YF_ST_ACTIVE 14
#define YF_ST_IDLE 15
#define YF_ST_RELATION_ON 17
#define YF_ST_RELATION_OFF 18
#define YF_ST_LEADER_POS 19
#define YF_ST_GOTO_ANSWER 20

// What the user offered to or asked of a friend and is waiting to hear about (bits of pending).
#define YF_ASKED_LEAD 1u
#define YF_ASKED_FOLLOW 2u
#define YF_ASKED_BE 4u
#define YF_ASKED_GOTO 8u
#define YF_ASKED_FILE 16u

// One friend. Every field is read and written under the friends lock.
typedef struct yfFriend_s {
    uint32_t flags;
    char name[YF_NAME_LEN];
    char host[YF_HOST_LEN];
    char awayText[YF_TEXT_LEN];
    uint32_t sendChannel;
    uint32_t receiveSocket;
    float x, y, z, heading, pitch;
    uint32_t positionValid;
    int64_t statusTime;
    char offeredPath[YF_TEXT_LEN];
    char receivePath[YF_TEXT_LEN];
    uint32_t sendThread;
    uint32_t receiveThread;
    uint8_t chunk[4000];
    uint32_t chunkLen;
    uint32_t chunkState;   // 1 or 2 while the chunk waits to be written, 32767 once the receive stops
    uint32_t avatar;
    uint32_t playMode;
    uint32_t sceneId;
    char peerHost[YF_HOST_LEN];
    uint32_t peerPort;
    uint32_t pending;   // YF_ASKED_*
    uint32_t offerSize;   // the size in bytes of the file the friend last offered the user
    uint32_t statusOwed;   // 1: greeted or listed before the user's first report, which it then gets
    struct yfFriend_s *next;
} yfFriend_t;

// Message 16 "llc32".
typedef struct {
    uint32_t memberId;
    uint32_t personalityId;
    char name[32];
} yfGetFriendsList_t;

// Message 28 "llc32c24".
typedef struct {
    uint32_t flags;
    uint32_t reason;   // 17 after a friend-list change
    char name[32];
    char host[24];
} yfFriendsListResp_t;

// Message 30 "c32c32c24".
typedef struct {
    char recipient[32];
    char sender[32];
    char host[24];
} yfHello_t;

// Message 31 "c32c32c24l".
typedef struct {
    char recipient[32];
    char sender[32];
    char host[24];
    uint32_t flags;   // bit 31: only the session ends
} yfGoodbye_t;

// Message 32 "c32c32c24lfffffllm256l".
typedef struct {
    char recipient[32];
    char sender[32];
    char host[24];
    uint32_t code;
    float x, y, z, heading, pitch;
    uint32_t avatar;
    uint32_t playMode;
    char text[256];
    uint32_t sceneId;
} yfStatus_t;

#define YF_MSG_GET_LIST 16
#define YF_MSG_LIST_RESP 28
#define YF_MSG_HELLO 30
#define YF_MSG_GOODBYE 31
#define YF_MSG_STATUS 32
#define YF_APP_CHANNEL 10

// The friends message formats in registration order (the message layer's own table of them);
// *count receives the length.
typedef ycMsgFormatEntry_t yfMsgFormat_t;
const yfMsgFormat_t *yfMsgFormatTable(int *count);

// Starts the protocol after a login: -1 when the friends lock cannot be made, when the peer listen
// channel is not open, or without a name; else the result of asking the App Server for the list
// (0 for a member id of 0, an anonymous user).
int yfInit(uint32_t memberId, uint32_t personalityId, const char *name);
// Ends the protocol: GOODBYE (session only) to every friend with a session, running transfers
// stopped, the list freed. -3 when not active.
int yfDestroy(void);

// The friends lock; yfLock gives 0 or the lock's failure (-22).
int yfLock(void);
void yfUnlock(void);
// Holds the friends lock for a scope; rc is 0 when it was taken.
struct yfLockGuard {
    int rc;
    yfLockGuard() : rc(yfLock()) {}
    ~yfLockGuard()
    {
        if (rc == 0)
            yfUnlock();
    }
    yfLockGuard(const yfLockGuard &) = delete;
    yfLockGuard &operator=(const yfLockGuard &) = delete;
};

int yfAddFriend(uint32_t flags, const char *name, const char *host);
int yfRemoveFriend(const char *name);
int yfSetFriendState(int code, const char *name, const char *host, const char *text);
int yfUpdateFriendStatus(const yfStatus_t *status);
// Position records of friends: with a name 1 or 0 records, else up to 20; see yfriends.cpp.
int yfGetFriendInfo(ycChatMember_t *records, int all, const char *name);
// The record of a friend (name compared without case); the caller holds the lock.
yfFriend_t *yfFindFriend(const char *name);
int yfGetFriendHost(const char *name, char host[YF_HOST_LEN]);
int yfIsFriend(const char *name);
int yfIsFriendOnLine(const char *name);
uint32_t yfGetFriendFlags(const char *name);
int yfIsFollowing(void);
int yfIsLeading(void);
int yfIsAway(void);

// The user's own status (position, avatar, scene) to friends with a session; with a limit above 0
// only to those strictly nearer than it in x and y. The session's first report also goes to every
// friend owed the user's status: greetings wait for it, so they carry a real place and figure.
int yfFriendPosition(const yfStatus_t *own, float limit);
int yfSetAway(int away, const char *text);
int yfSendGoToAnswer(const char *name);
// Tells every friend with an open session that the user is active again (1) or idle (0). Does
// nothing before the friends protocol has started or after it has ended.
void yfSendActiveState(int active);

// Outstanding requests: takes (clears) a request of that kind the user made to the friend; 1 when
// it was outstanding, else 0. The file offer's path must match the friend's offered path.
int yfTakeRequest(const char *name, uint32_t asked, const char *path);
uint32_t yfPendingRequests(const char *name);

// Every record the module sends goes through this function (tests record them); null restores
// the message layer's ymSendChannel.
typedef int (*yfSendFn_t)(int channel, int32_t socketWord, int priority, int msgId, const void *record);
void yfSetSendFunction(yfSendFn_t fn);

// For the sending half (community/friends/yfmsg.cpp): module state read under the lock.
int yfActive(void);   // started, for a member
uint32_t yfMemberId(void);
const char *yfOwnName(void);
yfFriend_t *yfFirstFriend(void);
int yfSend(int priority, int msgId, const void *record);
// yfSetFriendState on a record; the caller holds the lock.
int yfApplyState(yfFriend_t *f, int code, const char *host, const char *text);
// Fills a status record with the user's own fields, the friend as recipient and the code.
void yfFillStatus(yfStatus_t *s, const yfFriend_t *f, int code);

// Runs fn(friend) under the lock for the named friend: -1 when inactive or without a name, the
// lock's result, -50 for an unknown friend, else what fn returns.
template <typename Fn> int yfWithFriend(const char *name, Fn fn)
{
    if (!yfActive() || !name || !*name)
        return YF_INACTIVE;
    yfLockGuard g;
    if (g.rc != 0)
        return g.rc;
    yfFriend_t *f = yfFindFriend(name);
    return f ? fn(f) : YF_NOT_FRIEND;
}
