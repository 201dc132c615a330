// Chat protocol: the single chat session (idle, joining, in a room), the formats of the chat
// messages, the join through the App Server (11, answered by 12) or straight to a chat server's
// "host:port" on the chat channel, the slash-command parser of typed lines and every outgoing
// chat message. The handlers of incoming chat messages are the chat room's (community/chat/ycchatrooms.h).
// Main thread only. Results: 0, or YCH_* below, or a negative result of the message layer.
#pragma once
#include <cstdint>

#define YCH_CHANNEL 3
#define YCH_APP_CHANNEL 10

#define YCH_INACTIVE (-1)     // a text is missing, or the session is not in the needed state
#define YCH_BADARG (-2)
#define YCH_NOINIT (-3)
#define YCH_IN_ROOM_ALREADY (-40)
#define YCH_NO_ROOM_NAME (-41)
#define YCH_NOT_IN_ROOM (-42)
#define YCH_SYNTAX (-43)
#define YCH_NO_LOGIN (-44)
#define YCH_BUSY (-45)        // a chat connection is being opened: one join at a time

// Session states.
#define YCH_IDLE 0
#define YCH_JOINING 3
#define YCH_IN_A_ROOM 7

// Room command operations (message 14).
#define YCH_OP_LIST 1
#define YCH_OP_AWAY 2
#define YCH_OP_TOPIC 3
#define YCH_OP_MODE 4
#define YCH_OP_KICK 5
#define YCH_OP_CLOSE 7
// Signs of a mode change.
#define YCH_PLUS 1
#define YCH_MINUS 2
// Mode codes: the letter at position p of "bilmopskv" has code p + 1; 10 mutes a member.
#define YCH_MODE_BAN 1
#define YCH_MODE_SUBSCRIPTION 2
#define YCH_MODE_LIMIT 3
#define YCH_MODE_MODERATED 4
#define YCH_MODE_OPERATOR 5
#define YCH_MODE_PASSWORD_ON 6
#define YCH_MODE_PASSWORD 8
#define YCH_MODE_VOICE 9
#define YCH_MODE_MUTE 10

// Room flags of messages 22 and 23.
#define YCH_ROOM_PASSWORD 1
#define YCH_ROOM_MODERATED 2
#define YCH_ROOM_SUBSCRIPTION 4
#define YCH_ROOM_EXTERIOR 8

// Member mode word bits and the voice request value.
#define YCH_MEMBER_VOICE (1u << 30)
#define YCH_MEMBER_AWAY (1u << 31)
#define YCH_VOICE_REQUEST 3u

// Message 10 "c32c32m64lbss".
typedef struct {
    char user[32];
    char filter[32];
    char text[64];
    uint32_t l, b, kind, s;
} ychRoomListReq_t;

// Message 11 "c32".
typedef struct {
    char room[32];
} ychServerReq_t;

// Message 12 "bc32c24".
typedef struct {
    uint32_t result;
    char room[32];
    char address[24];   // "host:port"
} ychServerResp_t;

// Message 13 "c32c32bbc32ll".
typedef struct {
    char room[32];
    char user[32];
    uint32_t number;   // 255: the common room of the user's area
    uint32_t second;
    char password[32];
    uint32_t memberId;
    uint32_t personalityId;
} ychJoinReq_t;

// Message 14 "bbblm256".
typedef struct {
    uint32_t op, code, sign, number;
    char text[256];
} ychRoomCmd_t;

// Message 18 "tlc32c32c24".
typedef struct {
    uint32_t time;
    uint32_t route;   // 1 through the chat server, 2 through the App Server
    char sender[32];
    char target[32];
    char address[24];
} ychPing_t;

// Message 21 "tc32c32c24".
typedef struct {
    uint32_t time;
    char answering[32];
    char pinging[32];
    char address[24];
} ychPingResp_t;

// Message 22 "bc32sbbc32bm64c24": one room of a room list, or (kind 12) a new topic.
typedef struct {
    uint32_t kind;
    char unread[32];
    uint32_t members;
    uint32_t number;
    uint32_t language;   // 0 English
    char room[32];
    uint32_t flags;
    char topic[64];
    char address[24];
} ycChatRoomInfo_t;
#define YCH_INFO_TOPIC 12

// Message 23 "bc32m64bb".
typedef struct {
    uint32_t result;   // 0 joined, 4 retry, else refused
    char room[32];
    char description[64];
    uint32_t number;
    uint32_t flags;
} ycChatRoom_t;
#define YCH_JOIN_RETRY 4

// Message 24 "c32llffffll".
typedef struct {
    char name[32];
    uint32_t rank;
    uint32_t mode;
    float x, y, z;
    float heading;
    uint32_t avatar;
    uint32_t playMode;
} ychMemberState_t;

// Message 25 "c32c32b".
typedef struct {
    char unread[32];
    char name[32];
    uint32_t b;
} ychMemberEnter_t;

// Message 26 "c32".
typedef struct {
    char name[32];
} ychMemberLeft_t;

// Message 27 "bc32m256".
typedef struct {
    uint32_t kind;   // 2 a private line; the client sends 0
    char name[32];   // sent: the private recipient or empty; received: the speaker
    char text[256];
} ychText_t;
#define YCH_TEXT_PRIVATE 2

typedef struct {
    ychJoinReq_t join;
    int state;             // YCH_IDLE, YCH_JOINING, YCH_IN_A_ROOM
    uint32_t away;         // 1 present, 2 away
    uint32_t joinedNumber;
    int openedChannel;     // the module opened the chat channel for this join
    char address[24];      // chat server "host:port"
} ychSession_t;

// Once per run (later calls answer 0): clears the session, registers the chat formats and
// installs the friends protocol's follower invitation. The first registration failure, or 0.
int ychInit(void);
// Leaves the room as ychLeave does.
void ychDestroy(void);
int ychJoin(const char *room, const char *user, uint32_t number, uint32_t second, const char *password,
            uint32_t memberId, uint32_t personalityId, const char *address);
int ychResendJoin(const char *address);
int ychJoined(uint32_t number);
// Leaves the room (see ychatsession.cpp); the connection manager's hook type, so no result: the parser's
// /PART gives 0, or -3 before ychInit.
void ychLeave(void);
int ychInRoom(void);
int ychIsCurrentRoom(const char *name);
int ychCommand(const char *text, const char *target);
int ychSendState(ychMemberState_t *record);
int ychRequestRoomList(const char *filter, uint32_t l, uint32_t b, uint32_t kind, uint32_t s);
int ychSetMode(uint32_t sign, uint32_t code, const char *text, uint32_t number);
int ychKick(const char *name);
int ychSetTopic(const char *text);
int ychCloseRoom(void);
int ychSetAway(int away, const char *text);
int ychPing(int route, const char *name);
int ychInviteFollower(const char *friendName, const char *friendAddress);

// Splits "host:port" at the last ':' into host (size bytes) and port: 0, or -2 without a ':',
// with an empty host or a port that is not a number from 1 to 65535.
int ychSplitAddress(const char *address, char *host, int size, int *port);
// A copy of the session.
void ychGetSession(ychSession_t *out);

// Every record sent and every chat channel opened or closed goes through these (tests record
// them); null restores the message layer.
typedef int (*ychSendFn_t)(int channel, int32_t socketWord, int priority, int msgId, const void *record);
typedef int (*ychOpenFn_t)(int channel, const char *host, int port, int queue, uint32_t flags);
typedef int (*ychCloseFn_t)(int channel);
void ychSetTransport(ychSendFn_t send, ychOpenFn_t open, ychCloseFn_t close);
int ychSend(int channel, int msgId, const void *record);
// Opens the chat channel to host:port and sends the session's join as its first message (its result
// in *sent). The connect (bounded by the socket layer) and that send (which waits for the
// connection's key exchange, bounded as well, and never ended by a server that accepts and never
// answers) run on a thread of their own while the wait hook runs over and over on the calling
// thread; the program's hook is one turn of its main loop, so input, windows and the 3D view go on
// meanwhile. The open's result; YCH_BUSY while another open is under way (those events may ask for
// one).
int ychOpenChat(const char *host, int port, int *sent);
// While joining (else -1): keeps the chat server's "host:port", opens the chat channel to it and
// sends the join there (ychOpenChat). A failed send closes the channel again. 0, -2 for a malformed
// address, YCH_BUSY, or the failure.
int ychConnectJoin(const char *address);
// 1 while a chat connection is being opened.
int ychConnecting(void);
// The hook run while a connect waits (null: none).
void ychSetConnectWait(void (*wait)(void));
void ychCloseChat(void);
// For tests after a restart of the message layer: forgets that ychInit ran.
void ychReset(void);
