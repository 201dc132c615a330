// Dispatcher and main-loop step.
#include "client/shell/ydispatch.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ychrtimer.h"
#include "community/friends/yfriends.h"
#include "platform/kernel/plclock.h"
#include "platform/window/placcel.h"
#include "platform/window/plwindow.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"
#include "viewer/ywbexports.h"

#define YD_ACCEL_TABLE 127
#define YD_RING 5
#define YD_IDLE_SECONDS 600
// 0.05 as the float it was kept in, widened.
#define YD_START_FRAME_TIME ((double)0.05f)
// The longest rest of a turn, so that what another thread hands over without a wake-up, the
// idle check and the comm timers counted in seconds are still looked at often enough.
#define YD_REST_MAX_MS 100
// The rest of a nested turn: a long operation works between its turns and is not held up.
#define YD_REST_NESTED_MS 1
// The world's turn before a due frame. A step runs the frame's render before the world's update,
// so a loop that rested until the frame was due drew the world as the frame before had left it.
// The rest ends this long before the frame, for a step whose update places the world the frame
// draws, and then rests on until the frame.
#define YD_FRAME_LEAD_MS 1

int ydFrameDue = 1;
int ydFrameCap = 25;
double ydAverageFrameTime = YD_START_FRAME_TIME;

typedef struct {
    listCell_t *callbacks;   // items are ydCallback_t
    listCell_t *states;      // items are heap-held uint32_t words; the first is the top
    int quit;
    plWindow_t mainWindow;
    plAccel_t *accel;
    int64_t lastMessageTime;   // whole seconds of the wall clock
    int active;
    int timed;   // a previous counter reading exists
    int64_t previousCount;
    float ring[YD_RING];
    int ringIndex;
    int depth;   // steps under way: above 1 inside a long operation's own turn
    int led;     // the world had its turn within YD_FRAME_LEAD_MS of the coming frame
} ydDispatcher_t;

static ydDispatcher_t s_d = {
    nullptr, nullptr, 0, 0, nullptr, plClockWallSeconds(), 1, 0, 0,
    {0.05f, 0.05f, 0.05f, 0.05f, 0.05f}, 0, 0, 0,
};

static void s_FreeWord(void *word)
{
    delete (uint32_t *)word;
}

int ydDispatcherInit(void)
{
    // The idle time counts from the start of the program.
    s_d.lastMessageTime = plClockWallSeconds();
    return ydDispatcherPushState(15);
}

void ydDispatcherDestroy(void)
{
    s_d.callbacks = listFree(s_d.callbacks, nullptr);
    s_d.states = listFree(s_d.states, s_FreeWord);
    // A later ydDispatcherInit starts over: no quit taken, the main window looked up again, the
    // next step the first of its frame timing.
    plAccelFree(s_d.accel);
    s_d.accel = nullptr;
    s_d.mainWindow = 0;
    s_d.quit = 0;
    s_d.active = 1;
    s_d.timed = 0;
    s_d.led = 0;
    s_d.ringIndex = 0;
    for (float &t : s_d.ring)
        t = 0.05f;
}

int ydDispatcherPushState(uint32_t word)
{
    uint32_t *held = new (std::nothrow) uint32_t(word);
    listCell_t *top = held ? listCons(held, s_d.states) : nullptr;
    if (!top) {
        delete held;
        ylLogWrite(YL_ERROR, "ydDispatcherPushState: unable to create state");
        return 1;
    }
    s_d.states = top;
    return 0;
}

uint32_t ydDispatcherGetState(void)
{
    return s_d.states ? *(uint32_t *)s_d.states->item : 0;
}

int ydDispatcherAddCallback(ydCallback_t callback)
{
    if (!callback)
        return 1;
    listCell_t *first = listCons((void *)callback, s_d.callbacks);
    if (!first)
        return 1;
    s_d.callbacks = first;
    return 0;
}

int ydDispatcherQuitting(void)
{
    return s_d.quit;
}

// Whole ms until the next frame is due (once strictly more than 1/cap has passed since the last
// one); -1 when no frame is due ever.
static int64_t s_MsToFrame(void)
{
    if (ydFrameCap <= 0 || !s_d.timed)
        return -1;
    double left = (double)(1.0f / (float)ydFrameCap) - ycHRTimerElapsed(s_d.previousCount, ycHRTimerGetCount());
    return left < 0.0 ? 0 : (int64_t)std::floor(left * 1000.0) + 1;
}

static void s_FrameTiming(void)
{
    int64_t now = ycHRTimerGetCount();
    if (!s_d.timed) {
        // The very first step always has its frame due, whatever the cap.
        s_d.timed = 1;
        s_d.previousCount = now;
        ydAverageFrameTime = YD_START_FRAME_TIME;
        ydFrameDue = 1;
        s_d.led = 0;
        return;
    }
    float dt = (float)ycHRTimerElapsed(s_d.previousCount, now);
    if (ydFrameCap > 0 && 1.0f / (float)ydFrameCap < dt) {
        s_d.previousCount = now;
        ydFrameDue = 1;
        s_d.led = 0;
        s_d.ring[s_d.ringIndex] = dt;
        s_d.ringIndex = (s_d.ringIndex + 1) % YD_RING;
        double sum = 0.0;
        for (int i = 0; i < YD_RING; i++)
            sum += s_d.ring[i];
        ydAverageFrameTime = sum == 0.0 ? YD_START_FRAME_TIME : sum * 0.2;
    } else {
        // Not due: the previous reading stays, so dt grows until the next due frame.
        ydFrameDue = 0;
        int64_t ms = s_MsToFrame();
        if (ms >= 0 && ms <= YD_FRAME_LEAD_MS)
            s_d.led = 1;   // this step's callbacks are the world's turn before the frame
    }
}

uint32_t ydDispatcherRestMs(void)
{
    uint32_t limit = s_d.depth > 1 ? YD_REST_NESTED_MS : YD_REST_MAX_MS;
    int64_t ms = s_MsToFrame();
    if (ms >= 0) {
        // Until the world's turn before the frame, unless it had it; then until the frame.
        if (!s_d.led && ms > YD_FRAME_LEAD_MS)
            ms -= YD_FRAME_LEAD_MS;
        limit = (uint32_t)std::min<int64_t>(limit, ms);
    }
    return ycTimerUntilDue(limit);
}

static int s_Step(void);

int ydDispatcherStep(void)
{
    s_d.depth++;
    int r = s_Step();
    s_d.depth--;
    return r;
}

static int s_Step(void)
{
    if (!s_d.mainWindow) {
        s_d.mainWindow = ycPlatformGetMainWindow();
        if (s_d.mainWindow) {
            s_d.accel = plAccelLoad(YD_ACCEL_TABLE);
            if (!s_d.accel)
                ylLogWrite(YL_WARNING, "ydDispatcherStep: no accelerator table %d: %s", YD_ACCEL_TABLE,
                           plAccelLastError());
        }
    }

    plMsg_t msg;
    while (plPeekMessage(&msg)) {
        if (msg.message == PL_MSG_QUIT) {
            // Whatever is queued behind the quit message stays there.
            s_d.quit = 1;
            return (int)(intptr_t)msg.wParam;
        }
        if (!plTranslateAccelerator(s_d.mainWindow, s_d.accel, &msg) && !FilterDllMsg(&msg)) {
            plTranslateMessage(&msg);
            plDispatchMessage(&msg);
        }
        s_d.lastMessageTime = plClockWallSeconds();
    }

    s_FrameTiming();

    for (listCell_t *c = s_d.callbacks; c; c = c->next) {
        if (((ydCallback_t)c->item)() != 0) {
            plPostQuit(0);   // taken by the next step's pump
            break;
        }
    }

    // Rest until the next thing due: a window message, a wake-up from another thread, the next
    // frame or the next timer.
    plWindowWait(ydDispatcherRestMs());

    int64_t idle = plClockWallSeconds() - s_d.lastMessageTime;
    if (idle > YD_IDLE_SECONDS && s_d.active) {
        s_d.active = 0;
        yfSendActiveState(0);
    } else if (idle <= YD_IDLE_SECONDS && !s_d.active) {
        s_d.active = 1;
        yfSendActiveState(1);
    }
    return 0;
}
