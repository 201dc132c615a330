// Message layer: numbered channels to servers and other clients, the registry of record formats
// by message id, direct callbacks per id, and the four receive queues the message thread fills.
#pragma once
#include <cstdint>

#include "runtime/net/yqueue.h"

typedef int ymResult_t;
#define YM_OK 0
#define YM_FAIL (-1)
#define YM_BADARG (-2)
#define YM_NOMEM (-4)
#define YM_CLOSED (-10)
#define YM_ALREADY_OPEN (-11)
#define YM_NO_SERVICE (-12)
#define YM_SERVICE_UNAVAILABLE (-13)
#define YM_BIND_FAILED (-14)
#define YM_NO_SLOT (-16)
#define YM_QUEUE_EMPTY 10
#define YM_DELIVERED 11

// Channel types.
#define YM_CHANNEL_CLOSED 0
#define YM_CHANNEL_CONNECTED 1
#define YM_CHANNEL_LISTENING 2

// Open flags.
#define YM_FLAG_CLIENT 1    // set by every client caller; no effect here
#define YM_FLAG_SHARED 4    // with YM_FLAG_PLAIN: one socket for every channel to the same address
#define YM_FLAG_PLAIN 8     // no cipher on the socket
#define YM_FLAG_STREAM 16   // raw text lines instead of frames

#define YM_RECEIVE_QUEUES 4
#define YM_RECEIVE_MUTEX_BASE 100   // receive queue i locks mutex 100 + i; the send queue uses 100
#define YM_FORMAT_LEN 92            // 1 to 89 letters and the NUL
#define YM_FORMAT_MAX_LETTERS 89
#define YM_FIELD_MAX 65535

// Internal message ids.
#define YM_MSG_TEXT_LINE 95    // one received line of a text-stream channel
#define YM_MSG_CLOSE 96        // "ll": close notice to the peer
#define YM_MSG_KEY_EXCHANGE 97 // "llc32e64"
#define YM_MSG_LOST 98         // "ll": connection lost
#define YM_MSG_OPENED 99       // "llc32": channel opened

typedef struct {
    uint32_t type;        // YM_CHANNEL_*
    uint32_t flags;       // YM_FLAG_*
    uint32_t queue;       // receive queue index 0..3
    int32_t socketWord;   // socket slot, route << 16 | slot for a shared socket, -1 for none
    uint32_t addr;        // peer's IPv4 address as name resolution gives it; 0 when listening
    uint32_t port;
} ymChannel_t;

typedef struct {
    uint32_t id;                  // equal to the id once registered, 0 before
    char format[YM_FORMAT_LEN];
    uint32_t size;                // bytes of the unpacked record
} ymMsgFormat_t;

// Runs on the message thread; the record is freed when it returns.
typedef int (*ymMessageCB_t)(int msgId, void *record);

// Service list entry: the item's name is the service name, data is this record.
typedef struct {
    char host[80];
    uint32_t port;
    uint32_t flag;
} ymService_t;

// ---- public operations ----
ymResult_t ymInit(int channelCount, int highestId);
ymResult_t ymDestroy(void);
ymResult_t ymRegisterMessage(int id, const char *format);
ymResult_t ymSetMessageCB(int id, ymMessageCB_t cb);
// Socket side of the layer (built with the socket layer).
ymResult_t ymOpenChannelToService(int channel, const char *service, int queue, uint32_t flags);
ymResult_t ymOpenChannelToPeer(int channel, const char *ip, int port, int queue, uint32_t flags);
ymResult_t ymOpenListenChannel(int channel, int network, int queue, char *hostOut, int *port);
ymResult_t ymCloseChannel(int channel);
ymResult_t ymCloseChannelSocket(int channel, int32_t socketWord);
// Channel 0 posts to receive queue 0 of this process; an open channel sends through its socket.
ymResult_t ymSendChannel(int channel, int32_t socketWord, int priority, int msgId, const void *record);
// 11 with the outputs filled (the caller frees the record with free), 10 when empty (outputs
// untouched), -2 for a bad queue index or a null output.
ymResult_t ymGetNextMessage(int queue, int *channel, int32_t *socketWord, int *msgId, void **record,
                            int *recordLen);

// Service list ("ServiceCash.cfg" in the program folder, loaded on first use): copies the first
// entry of that name. 0, -2 for a null argument, -12 when there is none.
int ymFindService(const char *name, ymService_t *out);
// Host of the built-in AppServer and UpdtServer entries, used when the file is missing. A setting:
// the machine value "AppServerHost" under YM_SETTINGS_KEY, read by ymInit, else 127.0.0.1.
void ymSetDefaultAppHost(const char *host);

// ---- for the packing and socket modules ----
// 1 between ymInit and ymDestroy.
int ymIsInitialised(void);
int ymChannelCount(void);   // highest channel number
int ymHighestId(void);
// Copies the registry entry of an id; 0, or -1 when the id is outside the registry or not registered.
int ymGetMessageFormat(int id, ymMsgFormat_t *out);
// The direct callback of an id, null when none.
ymMessageCB_t ymGetMessageCB(int id);
// The receive queue of an index, null outside 0..3 or before ymInit.
YQueue *ymReceiveQueue(int index);
// The channel table is shared between the message thread and the threads that open, send and
// close: take the lock around every look at an entry. Recursive. ymChannelEntry gives null for a
// channel outside the table; the pointer is good only while the lock is held.
void ymChannelLock(void);
void ymChannelUnlock(void);
ymChannel_t *ymChannelEntry(int channel);
// Copies an entry under the lock: 0, or -2 for a channel outside the table.
int ymGetChannel(int channel, ymChannel_t *out);
// Puts an entry back to closed: type, flags, queue, address and port 0, socket word -1.
void ymClearChannel(int channel);
