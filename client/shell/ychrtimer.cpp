// The high-resolution timer: the counter and its period, taken once at start-up.
#include "client/shell/ychrtimer.h"

#include "platform/kernel/plclock.h"
#include "runtime/ylog.h"

static double s_period;   // seconds per counter step

int ycHRTimerInitialize(void)
{
    double period = plClockHRPeriod();
    if (period <= 0.0) {
        ylLogWrite(YL_ERROR, "ycHRTimerInitialize: unable to find high res timer\n");
        return 1;
    }
    s_period = period;
    return 0;
}

int64_t ycHRTimerGetCount(void)
{
    return (int64_t)plClockHRCount();
}

double ycHRTimerElapsed(int64_t earlier, int64_t later)
{
    // Callers before start-up step 6 (the dispatcher's tests) get the counter's own period.
    return (double)(later - earlier) * (s_period > 0.0 ? s_period : plClockHRPeriod());
}
