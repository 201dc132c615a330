// Timer callbacks over the platform's millisecond tick.
//
// Callbacks may add and remove timers (their own included) while a run is under way. A node
// added during a run sits first in its list, ahead of the walk, and waits for the next run. A
// node removed during a run is only marked, so the walk never steps through freed cells; the
// marked nodes are unlinked and freed when the outermost run ends.
#include "runtime/ytimer.h"

#include <new>

#include "platform/kernel/plclock.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"

static uint32_t s_base;
static listCell_t *s_oneShots;   // newest registration first
static listCell_t *s_periodics;
static int s_running;            // depth of runs under way

// Due when the clock has reached the due time. Compared by the signed difference, so that the
// 32-bit clock wrapping after 49.7 days does not make every timer due at once.
static int s_IsDue(uint32_t due, uint32_t now)
{
    return (int32_t)(now - due) >= 0;
}

static ycTimerCallbackNode_t *s_CreateCallbackNode(void)
{
    ycTimerCallbackNode_t *node = new (std::nothrow) ycTimerCallbackNode_t();
    if (!node)
        ylLogWrite(YL_ERROR, "s_CreateCallbackNode -- Could not create ycTimerCallbackNode_t");
    return node;
}

static void s_DestroyCallbackNode(void *node)
{
    delete (ycTimerCallbackNode_t *)node;
}

static int s_RegisterCallback(listCell_t **list, uint32_t interval, ycTimerCallback_t function,
                              uintptr_t argument)
{
    ycTimerCallbackNode_t *node = s_CreateCallbackNode();
    if (!node) {
        ylLogWrite(YL_ERROR, "s_RegisterCallback -- Could not create ycTimerCallback_t");
        return 0;
    }
    if (!function) {
        ylLogWrite(YL_ERROR, "s_RegisterCallback -- pTarget is NULL");
        s_DestroyCallbackNode(node);
        return 0;
    }
    if (interval == 0) {
        ylLogWrite(YL_ERROR, "s_RegisterCallback -- Illegal interval value (%u).", interval);
        s_DestroyCallbackNode(node);
        return 0;
    }
    node->function = function;
    node->argument = argument;
    node->interval = interval;
    node->due = ycTimerGetTime() + interval;
    listCell_t *first = listCons(node, *list);
    if (!first) {
        ylLogWrite(YL_ERROR, "s_RegisterCallback -- Could not add node to list");
        s_DestroyCallbackNode(node);
        return 0;
    }
    *list = first;
    return 1;
}

static int s_Remove(listCell_t **list, ycTimerCallback_t function)
{
    if (!function)
        return 0;
    for (listCell_t *c = *list; c; c = c->next) {
        ycTimerCallbackNode_t *node = (ycTimerCallbackNode_t *)c->item;
        if (node->removed || node->function != function)
            continue;
        if (s_running) {
            node->removed = 1;
        } else {
            *list = listRemove(node, *list, nullptr, nullptr);
            s_DestroyCallbackNode(node);
        }
        return 1;
    }
    return 0;
}

// Unlinks and frees the nodes that were removed during the run, and the one-shots that fired.
static void s_Purge(listCell_t **list, int oneShots)
{
    for (;;) {
        ycTimerCallbackNode_t *gone = nullptr;
        for (listCell_t *c = *list; c && !gone; c = c->next) {
            ycTimerCallbackNode_t *node = (ycTimerCallbackNode_t *)c->item;
            if (node->removed || (oneShots && node->interval == YC_TIMER_FIRED))
                gone = node;
        }
        if (!gone)
            return;
        *list = listRemove(gone, *list, nullptr, nullptr);
        s_DestroyCallbackNode(gone);
    }
}

static void s_ExecuteCallBacks(listCell_t *list, int periodic, uint32_t now)
{
    for (listCell_t *c = list; c; c = c->next) {
        ycTimerCallbackNode_t *node = (ycTimerCallbackNode_t *)c->item;
        if (node->removed || (!periodic && node->interval == YC_TIMER_FIRED) || !s_IsDue(node->due, now))
            continue;
        if (periodic)
            node->due += node->interval;   // one interval per run: a late timer catches up run by run
        else
            node->interval = YC_TIMER_FIRED;
        node->function(now, node->argument);
    }
}

int ycTimerInit(void)
{
    s_base = plClockTickMs();
    return 1;
}

int ycTimerDestroy(void)
{
    s_base = 0;
    s_oneShots = listFree(s_oneShots, s_DestroyCallbackNode);
    s_periodics = listFree(s_periodics, s_DestroyCallbackNode);
    return 1;
}

uint32_t ycTimerGetTime(void)
{
    return plClockTickMs() - s_base;
}

int ycTimerAddPeriodic(uint32_t intervalMs, ycTimerCallback_t function, uintptr_t argument)
{
    return s_RegisterCallback(&s_periodics, intervalMs, function, argument);
}

int ycTimerAddOneShot(uint32_t delayMs, ycTimerCallback_t function, uintptr_t argument)
{
    return s_RegisterCallback(&s_oneShots, delayMs, function, argument);
}

int ycTimerRemovePeriodic(ycTimerCallback_t function)
{
    return s_Remove(&s_periodics, function);
}

int ycTimerRemoveOneShot(ycTimerCallback_t function)
{
    return s_Remove(&s_oneShots, function);
}

int ycTimerRunCallbacks(void)
{
    uint32_t now = ycTimerGetTime();
    s_running++;
    // The walks start from the lists as they are now; nodes added by callbacks go in front.
    s_ExecuteCallBacks(s_oneShots, 0, now);
    s_ExecuteCallBacks(s_periodics, 1, now);
    s_running--;
    if (s_running == 0) {
        s_Purge(&s_oneShots, 1);
        s_Purge(&s_periodics, 0);
    }
    return 1;
}

static uint32_t s_Until(listCell_t *list, int periodic, uint32_t now, uint32_t until)
{
    for (listCell_t *c = list; c; c = c->next) {
        const ycTimerCallbackNode_t *node = (const ycTimerCallbackNode_t *)c->item;
        if (node->removed || (!periodic && node->interval == YC_TIMER_FIRED))
            continue;
        int32_t left = (int32_t)(node->due - now);
        if (left <= 0)
            return 0;
        if ((uint32_t)left < until)
            until = (uint32_t)left;
    }
    return until;
}

uint32_t ycTimerUntilDue(uint32_t limitMs)
{
    uint32_t now = ycTimerGetTime();
    return s_Until(s_periodics, 1, now, s_Until(s_oneShots, 0, now, limitMs));
}
