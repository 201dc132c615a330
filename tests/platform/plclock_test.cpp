// Clocks: the tick wraps, the manual clock moves only when advanced, the time text form.
#include <cstring>

#include "platform/kernel/plclock.h"
#include "tests/support/ytestsupport.h"

TEST(Clock, ManualClockMovesOnlyWhenAdvancedAndTickWraps)
{
    ManualClock clock(0xFFFFFF00u);
    uint32_t t0 = plClockTickMs();
    uint64_t c0 = plClockHRCount();
    plSleep(50);
    EXPECT_EQ(plClockTickMs(), t0);
    clock.advance(0x200);
    EXPECT_EQ(plClockTickMs(), 0x100u);   // wrapped
    EXPECT_DOUBLE_EQ((plClockHRCount() - c0) * plClockHRPeriod(), 0.512);
}

TEST(Clock, TimeTextHasTheCLibraryForm)
{
    char text[32];
    ASSERT_EQ(plClockTimeText(0, text), 1);
    EXPECT_EQ(strlen(text), 25u);
    EXPECT_EQ(text[24], '\n');
}
