// Post office. Senders take mutex 1 only, receivers and mailbox changes mutex 2 only, and the
// dispatch thread takes 1 then 2 and holds both while it delivers; nobody takes them the other way.
//
// A message that no mailbox can take is dropped with a warning, never kept: a message for an
// address that has no mailbox (also a broadcast while there are none) and a copy for a full
// mailbox (256 messages). Keeping them would block the central queue behind its head, so every
// message leaves the central queue in the pass that finds it.
#include "runtime/ypostoffice.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/window/plwindow.h"
#include "runtime/ylog.h"

static ypoPostOffice_t s_postOffice;
static ytMutex_t s_QueueMutex;
static ytMutex_t s_MailboxMutex;
static int32_t s_nextAddress = 1;
static std::atomic<bool> s_created{false};
static std::mutex s_createLock;   // one creation even when first callers race
// The dispatch thread sleeps until a post (or the stop) wakes it. The condition is never destroyed:
// a process that exits with the post office still up would otherwise hang in the condition's
// destructor, which waits for the sleeping thread.
static std::mutex s_wakeLock;
static std::condition_variable &s_wakeCv = *new std::condition_variable;
static bool s_posted;

static void s_WakeDispatch(void)
{
    {
        std::lock_guard<std::mutex> g(s_wakeLock);
        s_posted = true;
    }
    s_wakeCv.notify_one();
}

static unsigned s_Hex(const void *p)
{
    return (unsigned)(uintptr_t)p;
}

// ---- ring queues ----

ypoQueue_t *ypoCreateQueue(void)
{
    ypoQueue_t *q = (ypoQueue_t *)calloc(1, sizeof(ypoQueue_t));
    if (!q) {
        ylLogWrite(1, "ypoCreateQueue -- Could not create ypoQueue_t.");
        return nullptr;
    }
    q->slots = (ypoMessage_t *)calloc(YPO_QUEUE_FIRST_CAPACITY, sizeof(ypoMessage_t));
    if (!q->slots) {
        ylLogWrite(1, "ypoCreateQueue -- Could not create ypoMessage_t.");
        free(q);
        return nullptr;
    }
    q->capacity = YPO_QUEUE_FIRST_CAPACITY;
    q->writeIndex = 0;
    q->readIndex = -1;
    return q;
}

static int s_DestroyQueue(ypoQueue_t *q)
{
    if (!q) {
        ylLogWrite(1, "s_DestroyQueue -- pQueue is NULL.");
        return 1;
    }
    free(q->slots);
    free(q);
    return 0;
}

// Grows a full ring to twice its size, oldest message first; refused at 256 slots.
static int s_ResizeQueue(ypoQueue_t *q)
{
    if (!q) {
        ylLogWrite(1, "s_ResizeQueue -- pQueue is NULL.");
        return 1;
    }
    if (q->capacity >= YPO_QUEUE_MAX_CAPACITY)
        return 1;
    ypoMessage_t *data = (ypoMessage_t *)calloc((size_t)q->capacity * 2, sizeof(ypoMessage_t));
    if (!data) {
        ylLogWrite(1, "s_ResizeQueue -- Could not create pNewData.");
        return 1;
    }
    for (int i = 0; i < q->capacity; i++)
        data[i] = q->slots[(q->readIndex + i) % q->capacity];
    free(q->slots);
    q->slots = data;
    q->readIndex = 0;
    q->writeIndex = q->capacity;
    q->capacity *= 2;
    return 0;
}

int ypoEnQueue(ypoQueue_t *queue, const ypoMessage_t *message)
{
    if (!queue || !message) {
        ylLogWrite(1, "ypoEnQueue -- Invalid argument: pQueue(0x%08X), pMessage(0x%08X).", s_Hex(queue),
                   s_Hex(message));
        return 1;
    }
    if (queue->writeIndex == -1 && s_ResizeQueue(queue) != 0)
        return 1;
    int slot = queue->writeIndex;
    queue->slots[slot] = *message;
    queue->writeIndex = (slot + 1) % queue->capacity;
    if (queue->writeIndex == queue->readIndex)
        queue->writeIndex = -1;
    if (queue->readIndex == -1)
        queue->readIndex = slot;
    return 0;
}

int ypoDeQueue(ypoQueue_t *queue, ypoMessage_t *message)
{
    if (!queue || !message) {
        ylLogWrite(1, "ypoDeQueue -- Invalid argument: pQueue(0x%08X), pMessage(0x%08X).", s_Hex(queue),
                   s_Hex(message));
        return 1;
    }
    if (queue->readIndex == -1)
        return 2;
    int slot = queue->readIndex;
    *message = queue->slots[slot];
    queue->readIndex = (slot + 1) % queue->capacity;
    if (queue->readIndex == queue->writeIndex)
        queue->readIndex = -1;
    if (queue->writeIndex == -1)
        queue->writeIndex = slot;
    return 0;
}

int ypoEnQueueFromQueue(ypoQueue_t *dstQueue, ypoQueue_t *srcQueue, int remove)
{
    if (!dstQueue || !srcQueue) {
        ylLogWrite(1, "ypoEnQueueFromQueue -- InvalidParamater: pDstQueue(0x%08X), pSrcQueue(0x%08X).",
                   s_Hex(dstQueue), s_Hex(srcQueue));
        return 1;
    }
    if (srcQueue->readIndex == -1) {
        ylLogWrite(1, "ypoEnQueueFromQueue -- Source queue is EMPTY.");
        return 1;
    }
    if (dstQueue->writeIndex == -1 && s_ResizeQueue(dstQueue) != 0) {
        ylLogWrite(1, "ypoEnQueueFromQueue -- Destination queue is FULL.");
        return 1;
    }
    if (ypoEnQueue(dstQueue, &srcQueue->slots[srcQueue->readIndex]) != 0)
        return 1;
    if (remove) {
        ypoMessage_t gone;
        ypoDeQueue(srcQueue, &gone);
    }
    return 0;
}

// ---- mailboxes ----

// Mailbox names compare without regard to case over at most 32 characters.
static int s_NameEquals(const char *boxName, const char *name)
{
    for (int i = 0; i < YPO_NAME_SIZE; i++) {
        unsigned char a = (unsigned char)boxName[i], b = (unsigned char)name[i];
        if (tolower(a) != tolower(b))
            return 0;
        if (!a)
            return 1;
    }
    return 1;
}

static ypoMailBox_t *s_GetMailBoxByName(ypoPostOffice_t *po, const char *name)
{
    if (!po) {
        ylLogWrite(1, "s_GetMailBoxByName -- pPostOffice is NULL");
        return nullptr;
    }
    if (!name || !*name) {
        ylLogWrite(1, "s_GetMailBoxByName -- Invalid Name");
        return nullptr;
    }
    for (listCell_t *c = po->mailboxes; c; c = c->next) {
        ypoMailBox_t *mb = (ypoMailBox_t *)c->item;
        if (s_NameEquals(mb->name, name))
            return mb;
    }
    return nullptr;
}

static ypoMailBox_t *s_GetMailBoxByAddress(ypoPostOffice_t *po, int32_t address)
{
    for (listCell_t *c = po->mailboxes; c; c = c->next)
        if (((ypoMailBox_t *)c->item)->address == address)
            return (ypoMailBox_t *)c->item;
    return nullptr;
}

static void s_FreeMailbox(void *item)
{
    ypoMailBox_t *mb = (ypoMailBox_t *)item;
    if (mb->queue)
        s_DestroyQueue(mb->queue);
    free(mb);
}

int ypoInitpMailbox(ypoMailBox_t *mailbox)
{
    if (!mailbox)
        return 1;
    mailbox->queue = ypoCreateQueue();
    return mailbox->queue ? 0 : 1;
}

static ypoMailBox_t *s_CreateMailbox(const char *name)
{
    ypoMailBox_t *mb = (ypoMailBox_t *)calloc(1, sizeof(ypoMailBox_t));
    if (!mb || ypoInitpMailbox(mb) != 0) {
        free(mb);
        ylLogWrite(1, "s_CreateMailbox -- Could not create ypoMaiBox_t.");
        return nullptr;
    }
    memcpy(mb->name, name, strnlen(name, YPO_NAME_SIZE));   // zero-filled; 32 characters stay unterminated
    return mb;
}

int32_t ypoGetMailboxAddress(ypoPostOffice_t *postOffice, const char *name)
{
    if (!postOffice || !name || !*name) {
        s_GetMailBoxByName(postOffice, name);   // logs what is wrong
        return -1;
    }
    // The dispatch thread and mailbox removal change the list under mutex 2: read it under it too.
    if (ytLockMutex(s_MailboxMutex, YPO_LOCK_TIMEOUT_MS) != 0)
        return -1;
    ypoMailBox_t *mb = s_GetMailBoxByName(postOffice, name);
    int32_t address = mb ? mb->address : -1;
    ytUnlockMutex(s_MailboxMutex);
    return address;
}

ypoMailBox_t *ypoCreateMailbox(ypoPostOffice_t *postOffice, const char *name)
{
    ypoMailBox_t *mb = nullptr;
    if (!postOffice || !name)
        ylLogWrite(1, "s_CreateMailbox -- Could not create ypoMaiBox_t.");
    else
        mb = s_CreateMailbox(name);
    if (mb && ytLockMutex(s_MailboxMutex, YPO_LOCK_TIMEOUT_MS) == 0) {
        listCell_t *list = listCons(mb, postOffice->mailboxes);
        if (list) {
            mb->address = s_nextAddress++;
            postOffice->mailboxes = list;
        }
        ytUnlockMutex(s_MailboxMutex);
        if (list)
            return mb;
    }
    if (mb)
        s_FreeMailbox(mb);
    ylLogWrite(1, "ypoCreateMailbox -- Could not create ypoMailBox_t.");
    return nullptr;
}

int ypoDestroyMailbox(ypoPostOffice_t *postOffice, ypoMailBox_t *mailbox)
{
    if (!postOffice || !mailbox) {
        ylLogWrite(1, "ypoDestroyMailbox -- Invalid argument: pPostOffice(0x%08X), pMailbox(0x%08X).",
                   s_Hex(postOffice), s_Hex(mailbox));
        return 1;
    }
    if (ytLockMutex(s_MailboxMutex, YPO_LOCK_TIMEOUT_MS) != 0)
        return 1;
    int found = 0;
    for (listCell_t *c = postOffice->mailboxes; c; c = c->next)
        if (c->item == mailbox)
            found = 1;
    if (found)
        postOffice->mailboxes = listRemove(mailbox, postOffice->mailboxes, nullptr, s_FreeMailbox);
    ytUnlockMutex(s_MailboxMutex);
    if (!found) {
        // A mailbox that is not in the list is most likely one destroyed before: its memory is
        // not read, so the line names the pointer rather than the address.
        ylLogWrite(1, "ypoDestroyMailbox -- Invalid mailbox (0x%08X)", s_Hex(mailbox));
        return 1;
    }
    return 0;
}

int ypoGetNextMessage(ypoMailBox_t *mailbox, ypoMessage_t *message)
{
    if (!mailbox || !message) {
        ylLogWrite(1, "ypoGetNextMessage -- Invalid argument: pMailbox(0x%08X), pMessage(0x%08X).",
                   s_Hex(mailbox), s_Hex(message));
        return 1;
    }
    if (ytLockMutex(s_MailboxMutex, YPO_LOCK_TIMEOUT_MS) != 0)
        return 1;
    int r = ypoDeQueue(mailbox->queue, message);
    if (ytUnlockMutex(s_MailboxMutex) != 0)
        return 1;
    return r;
}

// ---- messages ----

int ypoInitMessage(ypoMessage_t *message)
{
    if (!message)
        return 1;
    message->address = -1;
    message->replyAddress = -1;
    message->param1 = 0;
    message->param2 = 0;
    return 0;
}

int ypoPostMessage(ypoPostOffice_t *postOffice, const ypoMessage_t *message)
{
    if (!postOffice || !message) {
        ylLogWrite(1, "ypoPostMessage -- Invalid argument: pPostOffice(0x%08X), pMessage(0x%08X).",
                   s_Hex(postOffice), s_Hex(message));
        return 1;
    }
    if (ytLockMutex(s_QueueMutex, YPO_LOCK_TIMEOUT_MS) != 0)
        return 1;
    int r = ypoEnQueue(postOffice->queue, message);
    ytUnlockMutex(s_QueueMutex);
    if (r == 0)
        s_WakeDispatch();
    return r ? 1 : 0;
}

// ---- dispatch ----

// Moves every message of the central queue on; both mutexes are held.
static void s_DeliverMessages(ypoPostOffice_t *po)
{
    ypoQueue_t *central = po->queue;
    while (central->readIndex != -1) {
        int32_t dest = central->slots[central->readIndex].address;
        int boxes = 0;
        if (dest == YPO_BROADCAST) {
            for (listCell_t *c = po->mailboxes; c; c = c->next, boxes++)
                ypoEnQueueFromQueue(((ypoMailBox_t *)c->item)->queue, central, 0);
        } else {
            ypoMailBox_t *mb = s_GetMailBoxByAddress(po, dest);
            if (mb) {
                boxes = 1;
                ypoEnQueueFromQueue(mb->queue, central, 0);
            }
        }
        if (!boxes)
            ylLogWrite(2, "s_DeliverMessages -- No mailbox for address %d, message dropped.", (int)dest);
        ypoMessage_t gone;
        ypoDeQueue(central, &gone);
    }
}

static int s_DoThreadWork(ypoPostOffice_t *po)
{
    std::atomic<int32_t> *signal = ytGetThreadSignal();
    if (!signal) {
        ylLogWrite(1, "s_DoThreadWork -- Could not get pEvent.");
        return -1;
    }
    if (!po) {
        ylLogWrite(1, "s_DoThreadWork -- pPostOffice is NULL.");
        return -1;
    }
    if (!po->queue) {
        ylLogWrite(1, " s_DoThreadWork -- Could not get queue");
        return -1;
    }
    int failed = 0;
    while (*signal != YT_SIGNAL_STOP) {
        {
            // Until a post comes. A post made before the wait was set up is not lost: the flag
            // stays until this pass takes it.
            std::unique_lock<std::mutex> g(s_wakeLock);
            s_wakeCv.wait(g, [&] { return s_posted || *signal == YT_SIGNAL_STOP; });
            s_posted = false;
        }
        if (*signal == YT_SIGNAL_STOP)
            break;
        int lockedQueue = ytLockMutex(s_QueueMutex, YPO_LOCK_TIMEOUT_MS) == 0;
        int lockedBoxes = lockedQueue && ytLockMutex(s_MailboxMutex, YPO_LOCK_TIMEOUT_MS) == 0;
        if (lockedBoxes)
            s_DeliverMessages(po);
        int ok = lockedQueue && lockedBoxes;
        if (lockedBoxes && ytUnlockMutex(s_MailboxMutex) != 0)
            ok = 0;
        if (lockedQueue && ytUnlockMutex(s_QueueMutex) != 0)
            ok = 0;
        if (!ok) {
            ylLogWrite(1, " s_DoThreadWork -- s_DeliverMessages FAILED");
            failed = 1;
            // What stayed in the central queue is tried again at once: each try waits for the
            // locks for up to YPO_LOCK_TIMEOUT_MS, so this does not spin.
            if (lockedQueue && !lockedBoxes)
                s_WakeDispatch();
        }
        // The mailboxes' owners take their messages in the main loop, which may be resting.
        plWindowWake();
    }
    return failed ? -1 : 0;
}

static uint32_t s_DispatchThreadFunc(void *args)
{
    if (!args) {
        ylLogWrite(1, "s_DispatchThreadFunc -- Could not convert pArgs");
        ytExitThread((uint32_t)-1);
    }
    ytExitThread((uint32_t)s_DoThreadWork((ypoPostOffice_t *)args));
}

// ---- creation ----

static void s_DestroyPostOffice(void)
{
    ypoPostOffice_t *po = &s_postOffice;
    if (po->dispatchThread) {
        if (ytTerminateThread(po->dispatchThread) != 0) {
            ylLogWrite(1, "s_DestroyPostOffice -- ytTerminateThread FAILED.");
        } else {
            s_WakeDispatch();
            ytJoinThread(po->dispatchThread, -1);
        }
        po->dispatchThread = 0;
    }
    if (po->queue && s_DestroyQueue(po->queue) != 0)
        ylLogWrite(1, "s_DestroyPostOffice -- Could not free pPostOffice->pQueue.");
    po->queue = nullptr;
    po->mailboxes = listFree(po->mailboxes, s_FreeMailbox);
    if (s_QueueMutex && ytCloseMutex(YT_POST_OFFICE_QUEUE_MUTEX) != 0)
        ylLogWrite(1, "s_DestroyPostOffice -- ytCloseMutex(YT_POST_OFFICE_QUEUE_MUTEX) FAILED.");
    if (s_MailboxMutex && ytCloseMutex(YT_POST_OFFICE_MAILBOX_MUTEX) != 0)
        ylLogWrite(1, "s_DestroyPostOffice -- ytCloseMutex(YT_POST_OFFICE_MAILBOX_MUTEX) FAILED.");
    s_QueueMutex = nullptr;
    s_MailboxMutex = nullptr;
}

static int s_InitPostOffice(void)
{
    ypoPostOffice_t *po = &s_postOffice;
    s_QueueMutex = ytCreateMutex(YT_POST_OFFICE_QUEUE_MUTEX);
    if (!s_QueueMutex) {
        ylLogWrite(1, "s_InitPostOffice -- ytCreateMutex(s_QueueMutex) FAILED.");
        s_DestroyPostOffice();
        return 1;
    }
    s_MailboxMutex = ytCreateMutex(YT_POST_OFFICE_MAILBOX_MUTEX);
    if (!s_MailboxMutex) {
        ylLogWrite(1, "s_InitPostOffice -- ytCreateMutex (s_MailboxMutex) FAILED.");
        s_DestroyPostOffice();
        return 1;
    }
    po->queue = ypoCreateQueue();
    if (!po->queue) {
        ylLogWrite(1, "s_InitPostOffice -- Could not create queue.");
        s_DestroyPostOffice();
        return 1;
    }
    {
        // The wake-up that ended the thread of a post office before is not for this one's.
        std::lock_guard<std::mutex> g(s_wakeLock);
        s_posted = false;
    }
    po->dispatchThread = ytCreateThread(s_DispatchThreadFunc, po);
    if (!po->dispatchThread) {
        ylLogWrite(1, "s_InitPostOffice -- ytCreateThread FAILED.");
        s_DestroyPostOffice();
        return 1;
    }
    return 0;
}

ypoPostOffice_t *ypoGetPostOffice(void)
{
    if (s_created.load(std::memory_order_acquire))
        return &s_postOffice;
    std::lock_guard<std::mutex> g(s_createLock);
    if (!s_created.load(std::memory_order_relaxed)) {
        if (s_InitPostOffice() != 0)
            return nullptr;
        s_created.store(true, std::memory_order_release);
    }
    return &s_postOffice;
}

void ypoDestroyPostOffice(void)
{
    std::lock_guard<std::mutex> g(s_createLock);
    if (!s_created.load(std::memory_order_relaxed))
        return;
    s_created.store(false, std::memory_order_release);
    s_DestroyPostOffice();
}
