// Friends in the client: start-up and activation after each login, the one-second position report
// to friends, the friends window's own list (at most 20 names, sorted without case, each with an
// away text and an avatar-transfer mark) and the handlers of the friends and ping messages in the
// client message handler table.
//
// Everything runs on the main thread. The module calls its neighbours in the application layer
// directly (the scene manager, the user's camera and movements, the avatar layer, the peer transfer).
//
// Commands from friends are carried out only for relations the user asked for: leader commands and
// positions from a friend the user follows with an open session, on the App Server channel; a go-to
// answer after the user's go-to request; a file acceptance for an offer the user made; a follow
// (status 7) after the user's Follow or Be request. Anything else is logged and dropped.
#pragma once
#include <cstdint>

#include "community/friends/yfmsg.h"
#include "community/friends/yfriends.h"

#define YFR_LIST_MAX 20
#define YFR_EMPTY_SCENE 0x20000
#define YFR_TITLE "Yaro Friends"

// What a dialog opener is given for a received friend message (message 33 or 29).
typedef struct {
    char sender[YF_NAME_LEN];
    char host[YF_HOST_LEN];   // the record's second host
    uint32_t time;
    uint32_t kind;
    char text[YF_TEXT_LEN];
    uint32_t number, number2;   // or the answered kind and the answer for kind 9
} yfrIncoming_t;

// Start-up step: the report due in one second, the window list empty; 0.
int yfrInit(void);
int yfrActivate(uint32_t memberId, uint32_t personalityId, const char *personalityName);
void yfrClearList(void);
// The user ended the session (a logout, also the one before another member's login, or a change of
// personality): what it had open (its dialogs, a chooser, the selection, the Being flag) is
// dropped, so that nothing answers, sends or follows later in the next session's name. Not at a
// login itself: messages held for the member arrive with its reply.
void yfrSessionEnded(void);
int yfrDeleteFriend(const char *name);
// The one-second report; also called when the avatar's play mode changes to a gesture.
void yfrSendPosition(void);
// Enters the handlers 18 to 21 and 28 to 36 in the client message handler table.
void yfrSetHandlers(void);

// A send time (seconds since 1970) as local calendar text.
void yfrTimeText(uint32_t seconds, char *out, int size);

// The window's list.
int yfrListAdd(const char *name);   // 0, or 1 when full or bad
void yfrListRemove(const char *name);
int yfrListCount(void);
const char *yfrListName(int index);
const char *yfrListAwayText(int index);
int yfrListFind(const char *name);   // with case; -1 when absent
const char *yfrUserName(void);
int yfrIsBeing(void);
void yfrSetBeing(int flag);
void yfrMarkAvatarTransfer(const char *path, const char *name);
int yfrIsAvatarTransfer(const char *name);
// The custom avatar image's path: program folder, "Updates", "Logos", personality name.
void yfrSetCustomAvatarPath(const char *path);

int yfrFriendsListRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrHeldMessageProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrHelloProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrGoodbyeProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrFriendStatusProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrFriendMessageProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrLeaderCommandProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrCallingCardProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrLeaderPositionProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrPingProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrPingRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrFileDataProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int yfrFileControlProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
