// Friends protocol, the sending half: instant messages, offers and requests with their answers,
// friend-list changes, mute and follow relations, calling card requests, the friends ping, and the
// leader commands and flight targets that following friends carry out. Everything goes to the App
// Server (channel 10), which relays what is addressed to another user. Results as yfriends.h.
#pragma once
#include <cstdint>

#include "community/friends/yfriends.h"

// yfFriendMsgKind_t
#define YF_KIND_ALL 0        // to a reachable friend, as part of a message to all friends
#define YF_KIND_HELD 1       // to a friend on line but not reachable; the server holds it
#define YF_KIND_USER 2       // to any user
#define YF_KIND_FRIEND_OFFER 3
#define YF_KIND_LEAD 4
#define YF_KIND_FILE_OFFER 5
#define YF_KIND_FILE_ACCEPT 6
#define YF_KIND_FOLLOW 7
#define YF_KIND_OWN_COPY 8   // to the user's own name after a message to all friends
#define YF_KIND_ANSWER 9
#define YF_KIND_BE 10
#define YF_KIND_GOTO 11
#define YF_KIND_ONE 12       // to one reachable friend

// yfLeaderCommand_t
#define YF_LC_JOIN_ROOM 1
#define YF_LC_LEAVE_ROOM 2
#define YF_LC_FETCH 3
#define YF_LC_SHOW_VIEWER 7
#define YF_LC_TOOLBAR 8
#define YF_LC_VISITED 9
#define YF_LC_FETCH_SHOW 10

// Relation operations of yfChangeRelation.
#define YF_REL_MUTE 1
#define YF_REL_UNMUTE 2
#define YF_REL_FOLLOW 3
#define YF_REL_STOP 4

#define YF_MSG_LIST_CHANGE 17
#define YF_MSG_CARD_REQUEST 15
#define YF_MSG_PING 18
#define YF_MSG_HELD 29
#define YF_MSG_FRIEND 33
#define YF_MSG_LEADER 34
#define YF_MSG_CARD 35
#define YF_MSG_LEADER_POS 36

// Message 33 "bc32c32c24c24ltm256m256lll".
typedef struct {
    uint32_t kind;
    char sender[32];
    char recipient[32];
    char host[24];
    char host2[24];
    uint32_t number;
    uint32_t time;   // seconds since 1970
    char text[256];
    char text2[256];
    uint32_t number2;
    uint32_t answeredKind;
    uint32_t answer;
} yfFriendMsg_t;

// Message 17 "c32c32bllc24".
typedef struct {
    char friendName[32];
    char ownName[32];
    uint32_t op;   // 1 add, 2 delete
    uint32_t memberId;
    uint32_t zero;
    char host[24];
} yfListChange_t;

// Message 29 "c32tm256", received only.
typedef struct {
    char sender[32];
    uint32_t time;
    char text[256];
} yfHeldMsg_t;

// Message 34 "c32lc32lc24c256lc32c24".
typedef struct {
    char sender[32];
    uint32_t command;
    char room[32];
    uint32_t roomNumber;
    char address[24];
    char url[256];
    uint32_t code;
    char recipient[32];
    char host[24];
} yfLeaderCmd_t;

// Message 35 "blllm128c32m64m64", received only.
typedef struct {
    uint32_t b;
    uint32_t l1, l2, l3;
    char description[128];
    char name[32];
    char interests[64];
    char email[64];
} yfCallingCard_t;

// Message 36 "c32ffffffc32c24".
typedef struct {
    char sender[32];
    float x, y, z;
    float a, b, c;   // the leader's flight parameters
    char recipient[32];
    char host[24];
} yfLeaderPos_t;

// Message 15 "c32".
typedef struct {
    char name[32];
} yfCardRequest_t;

// Message 18 "tlc32c32c24".
typedef struct {
    uint32_t time;   // the sender's millisecond clock
    uint32_t route;  // 1 chat, 2 friends
    char sender[32];
    char target[32];
    char host[24];
} yfPing_t;

// kinds 0, 1, 2, 3, 4, 7, 10 and 11; a Lead offer's text is empty, "follow" or "be".
int yfSendFriendMessage(const char *text, int kind, const char *recipient);
int yfSendAnswer(const char *recipient, int answeredKind, int answer);
// Offers a file to a reachable friend (kind 5: the path, the file's creation time and size); the
// path becomes the friend's offered path and the offer stays outstanding until the friend's
// acceptance of that very path. -1 while inactive or without arguments; -2 when the file cannot be
// read or its path does not fit the field (255 characters); -50 unknown friend, -56 not reachable.
int yfOfferFile(const char *path, const char *name);
// Tells the friend who offered the file that the user takes it (kind 6: the user's own address
// and listen port, where the friend connects to send it, and the offered path). -1 while inactive
// or without a listen port; -2 without arguments; -50, -56, and -58 while a receive from that
// friend is connected.
int yfSendFileAcceptance(const char *offeredPath, const char *name, const char *ownHost, int listenPort);
int yfMakeFriend(const char *name);
int yfDeleteFriend(const char *name);
int yfChangeRelation(const char *name, int op, const char *text);
int yfRequestCallingCard(const char *name);
int yfPing(const char *name);
// To every reachable friend that follows the user; 0 when there is none.
int yfSendLeaderCommand(int command, const char *address, int number, const char *room, const char *url, int code);
int yfSendLeaderPosition(const float target[3], float a, float b, float c);
