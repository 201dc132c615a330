// Tracking allocator: counted sizes, totals and peaks, bad frees, the leak file and the summary.
#include <string>

#include "runtime/ymalloc.h"
#include "tests/support/ytestsupport.h"

// Checks the allocator's books from outside: sizes asked for, sizes counted with overhead, and the
// peaks of both. Every block carries the file and line passed to ymalloc, which the leak file
// repeats, while bad frees and the summary go to stdout and are captured there.
TEST(TrackingAllocatorTest, CountedSizesAndPeaks)
{
    struct {
        // The counted size is the request rounded up to a multiple of 4, plus 4, and at least 16:
        // 13 becomes 16 + 4 = 20, while 1 would give 8 and is raised to 16.
        size_t size, counted;
    } cases[] = {{0, 16}, {1, 16}, {10, 16}, {12, 16}, {13, 20}, {100, 104}, {4096, 4100}};
    for (auto &c : cases) {
        void *p = ymalloc(c.size, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        size_t held, counted;
        ymallocTotals(&held, nullptr, &counted, nullptr);
        EXPECT_EQ(held, c.size);
        EXPECT_EQ(counted, c.counted) << c.size;
        yfree(p, __FILE__, __LINE__);
    }
    size_t held, heldPeak, counted, countedPeak;
    ymallocTotals(&held, &heldPeak, &counted, &countedPeak);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(counted, 0u);
    // Only one block was live at a time, so the peak is the largest request and not the sum.
    EXPECT_EQ(heldPeak, 4096u);
    EXPECT_EQ(countedPeak, 4100u);
}

TEST(TrackingAllocatorTest, BadFreeIsReportedAndChangesNothing)
{
    void *p = ymalloc(40, "keep.cpp", 3);
    int stranger;
    testing::internal::CaptureStdout();
    yfree(&stranger, "caller.cpp", 42);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "yfree failure (attempt to free bad pointer) in caller.cpp at 42\n");
    size_t held;
    ymallocTotals(&held, nullptr, nullptr, nullptr);
    EXPECT_EQ(held, 40u);
    yfree(p, "keep.cpp", 4);
    testing::internal::CaptureStdout();
    yfree(p, "keep.cpp", 5);   // a second free of the same block is just as bad
    EXPECT_NE(testing::internal::GetCapturedStdout().find("bad pointer) in keep.cpp at 5"), std::string::npos);
}

TEST(TrackingAllocatorTest, LeakFileAndSummary)
{
    ScratchDir dir;
    void *a = ymalloc(1234567, "world/object.cpp", 10);
    void *b = ymalloc(13, "gui/widget.cpp", 20);
    (void)b;
    // Freed only after b was made, so the peak covers both (1234567 + 13 = 1234580) while b alone
    // leaks. The counted peak is 1234572 + 20 = 1234592.
    yfree(a, "world/object.cpp", 11);
    testing::internal::CaptureStdout();
    ymallocDumpLeaks();
    std::string summary = testing::internal::GetCapturedStdout();
    EXPECT_EQ(summary, "Total Memory Leaks:\t1\nMemory Leaked:\t\t13 bytes\n\nPeak Memory Usage:\t1,234,580 bytes\n"
                       "Peak Actual Usage:\t\t1,234,592 bytes\n");
    std::string leaks = dir.read("memleaks.dbg");
    char want[128];
    // 13 is the size asked for and 20 the counted size.
    snprintf(want, sizeof(want), "Leak at %08lX of 13 (20) bytes, from gui/widget.cpp at line 20\n", (unsigned long)(uintptr_t)b);
    EXPECT_EQ(leaks, want);

    // Everything was freed (ASan would report the block otherwise); a second dump finds no leaks
    // and the peaks stay.
    size_t held, heldPeak;
    ymallocTotals(&held, &heldPeak, nullptr, nullptr);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(heldPeak, 1234580u);
    testing::internal::CaptureStdout();
    ymallocDumpLeaks();
    summary = testing::internal::GetCapturedStdout();
    // The first 44 characters end at "byte", which leaves the plural and the peak lines out of the
    // comparison.
    EXPECT_EQ(summary.substr(0, 44), "Total Memory Leaks:\t0\nMemory Leaked:\t\t0 byte");
    // The dump replaces the earlier leak file instead of adding to it.
    EXPECT_EQ(dir.read("memleaks.dbg"), "");
}
