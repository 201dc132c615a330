// The running client's third-person view: a seed member logged in, key A shows the member's own
// avatar (Ann's is number 3, in a yellow shirt) as a figure standing on the ground in front of the
// trailing view; the first-person view before it shows no avatar. The screenshot is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/e2e/yejourney.h"

namespace
{

// Pixels of avatar 3's shirt in any light: orange-yellow, which neither the grey ground, the green
// grass, the blue sky nor the default world's signs show.
int shirtPixels(const std::vector<uint32_t> &pixels)
{
    int n = 0;
    for (uint32_t p : pixels) {
        int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        n += r > 60 && g * 100 > r * 60 && g * 100 < r * 95 && b * 100 < r * 35;
    }
    return n;
}

TEST(Gallery, ThirdPersonViewShowsTheOwnAvatarAsAFigureOnTheGround)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    yeUser ann(servers, "ann", "annpw");
    ASSERT_TRUE(ann.startAndLogIn(servers, "Ann", 1001, 2001));
    int sx = 0, sy = 0, w = 0, h = 0;
    ASSERT_TRUE(ann.x.geometry(ann.top, &sx, &sy, &w, &h));
    auto shirt = [&] { return shirtPixels(ann.x.grab(sx, sy, w, h)); };
    // First person: the avatar is loaded but hidden.
    EXPECT_LT(shirt(), 100);

    ann.x.focus(ann.top);
    ann.x.key("a");
    ASSERT_TRUE(yeWaitFor([&] { return shirt() > 400; }, YE_STEP_S)) << shirt();
    // The chase camera eases into place: wait until the figure's size holds still.
    int last = -1000, steady = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            int now = shirt();
            steady = now > 400 && now * 10 > last * 9 && now * 10 < last * 11 ? steady + 1 : 0;
            last = now;
            return steady >= 10;
        },
        YE_STEP_S));
    yeKeepScreenshot(ann.x, "third-person-avatar");
    // Key A again: back to the eye, the avatar hidden.
    ann.x.focus(ann.top);
    ann.x.key("a");
    EXPECT_TRUE(yeWaitFor([&] { return shirt() < 100; }, YE_STEP_S)) << shirt();
}

} // namespace
