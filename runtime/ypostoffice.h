// Post office: short text messages between parts of the client that do not know each other.
// Senders post to a mailbox address (or to every mailbox) through one central queue; a dispatch
// thread of its own moves them into the ring queues of the mailboxes, whose owners take them out.
#pragma once
#include <cstdint>

#include "runtime/ylist.h"
#include "runtime/ythread.h"

#define YT_POST_OFFICE_QUEUE_MUTEX 1     // guards the central queue
#define YT_POST_OFFICE_MAILBOX_MUTEX 2   // guards the mailbox list and the mailbox queues
#define YPO_LOCK_TIMEOUT_MS 3000
#define YPO_BROADCAST 0x7fffffff         // destination meaning every mailbox
#define YPO_TEXT_SIZE 256
#define YPO_NAME_SIZE 32
#define YPO_QUEUE_FIRST_CAPACITY 64
#define YPO_QUEUE_MAX_CAPACITY 256

// Copied whole at every step; the post office reads only the destination.
typedef struct {
    int32_t address;        // destination mailbox, YPO_BROADCAST for all, -1 unset
    int32_t replyAddress;   // -1 when unset
    int32_t param1;         // 0 when unset
    int32_t param2;         // 0 when unset
    char text[YPO_TEXT_SIZE];
} ypoMessage_t;

// Ring of messages: 64 slots at first, at most 256.
typedef struct {
    int capacity;
    int writeIndex;   // slot the next message goes to, -1 when full
    int readIndex;    // slot of the oldest message, -1 when empty
    ypoMessage_t *slots;
} ypoQueue_t;

typedef struct {
    char name[YPO_NAME_SIZE];   // not terminated when 32 characters long
    int32_t address;            // unique in the run, counted from 1
    ypoQueue_t *queue;
} ypoMailBox_t;

typedef struct {
    ypoQueue_t *queue;           // central queue
    listCell_t *mailboxes;       // of ypoMailBox_t, newest first
    ytThreadId_t dispatchThread;
} ypoPostOffice_t;

// Results are 0 for success and 1 for failure unless said otherwise.

// The post office, made with its dispatch thread on the first call; null when that failed (the
// next call tries again).
ypoPostOffice_t *ypoGetPostOffice(void);
// Stops and joins the dispatch thread and frees the queues and every mailbox; for shutdown, before
// the thread layer goes. A later ypoGetPostOffice makes a new one.
void ypoDestroyPostOffice(void);

int ypoInitMessage(ypoMessage_t *message);
int ypoPostMessage(ypoPostOffice_t *postOffice, const ypoMessage_t *message);
// Address of the newest mailbox with that name (case ignored, 32 characters compared), or -1.
int32_t ypoGetMailboxAddress(ypoPostOffice_t *postOffice, const char *name);
ypoMailBox_t *ypoCreateMailbox(ypoPostOffice_t *postOffice, const char *name);
// Messages still in the mailbox are lost.
int ypoDestroyMailbox(ypoPostOffice_t *postOffice, ypoMailBox_t *mailbox);
// 0 with the oldest message, 2 when the mailbox is empty, 1 on failure.
int ypoGetNextMessage(ypoMailBox_t *mailbox, ypoMessage_t *message);

// Ring queue operations (callers hold the lock that guards the queue).
ypoQueue_t *ypoCreateQueue(void);
int ypoEnQueue(ypoQueue_t *queue, const ypoMessage_t *message);
int ypoDeQueue(ypoQueue_t *queue, ypoMessage_t *message);   // 2 when empty
int ypoEnQueueFromQueue(ypoQueue_t *dstQueue, ypoQueue_t *srcQueue, int remove);
// Gives a mailbox record an empty queue.
int ypoInitpMailbox(ypoMailBox_t *mailbox);
