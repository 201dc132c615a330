// Soak run of the real client: starts the loopback servers and yaroclient on an X server of its own
// (as the end-to-end tests do), logs a member in, then for the given number of minutes flies to the
// default world's sites one after the other by typing each site's address into the URL field, and
// samples the client's resident memory (VmRSS of /proc/<pid>/status) every 15 seconds. Prints one
// line per sample and, at the end, the resident memory after the first minute, at the end, the
// peak, and the change from the first minute in per cent.
// Usage: YARO_SOAK_MINUTES=20 soak_rss (20 minutes when unset). In a sanitized build, run it with
// ASAN_OPTIONS=quarantine_size_mb=1 so that freed memory held back by the checker does not count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tools/worldgen/ydwgen.h"

namespace
{

// Resident memory of the process in kB, 0 when it is gone.
long s_ResidentKb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return 0;
}

// The host part of a site address: what a user types into the URL field.
std::string s_Host(const std::string &url)
{
    size_t at = url.find("://");
    std::string rest = at == std::string::npos ? url : url.substr(at + 3);
    return rest.substr(0, rest.find('/'));
}

size_t s_Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct Soak : ::testing::Test {
};

TEST_F(Soak, FlightsBetweenSites)
{
    const char *arg = getenv("YARO_SOAK_MINUTES");
    double minutes = arg ? atof(arg) : 20.0;

    std::ifstream f(std::string(YE_CONTENT_DIR) + "/sites.csv", std::ios::binary);
    std::string csv((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<ydwSite_t> sites;
    std::string why;
    ASSERT_TRUE(ydwParseSites(csv, &sites, &why)) << why;
    ASSERT_FALSE(sites.empty());

    yeServers servers;
    ASSERT_TRUE(servers.ok());
    yeUser u(servers, "ann", "annpw");
    ASSERT_TRUE(u.x.ok());
    ASSERT_TRUE(u.startAndLogIn(servers, "Ann", 1001, 2001)) << u.c.log();
    u.x.moveTo(0, 0);

    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
    long firstMinute = 0, peak = 0, last = 0;
    double nextSample = 0.0;
    size_t flights = 0, arrived = 0;
    auto sample = [&] {
        while (seconds() >= nextSample) {
            last = s_ResidentKb(u.c.pid());
            if (last > peak)
                peak = last;
            if (!firstMinute && nextSample >= 60.0)
                firstMinute = last;
            printf("soak %6.0f s  rss %7.1f MB  flights %zu (arrived %zu)\n", nextSample, last / 1024.0, flights,
                   arrived);
            fflush(stdout);
            nextSample += 15.0;
        }
    };
    while (seconds() < minutes * 60.0 && u.c.running()) {
        const ydwSite_t &site = sites[flights % sites.size()];
        size_t ends = s_Count(u.c.log(), "s_Travel QUIT!");
        // The URL field: right of the buttons on the bar's first row; typing starts once it shows
        // the caret.
        int ox = 0, oy = 0;
        ASSERT_TRUE(u.origin(&ox, &oy));
        std::vector<uint32_t> before = u.x.grab(ox + 287, oy + 8, 400, 16);
        u.click(450, 16);
        yeWaitFor([&] { return u.x.grab(ox + 287, oy + 8, 400, 16) != before; }, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        u.x.type(s_Host(site.url));
        u.x.key("Return");
        flights++;
        // The next address after the travel's end (an ascent, the cloud warp and a descent, or a walk
        // to a near sign, and the page it opens) or after YARO_SOAK_PACE seconds (default 45), whichever
        // comes first: a sanitized build on a loaded machine flies slowly, and a travel cut short by
        // the next address is part of the use the soak stands for.
        const char *pace = getenv("YARO_SOAK_PACE");
        bool done = yeWaitFor(
            [&] {
                sample();
                return s_Count(u.c.log(), "s_Travel QUIT!") > ends;
            },
            pace ? atoi(pace) : 45);
        arrived += done;
        auto stay = clock::now() + std::chrono::seconds(3);
        while (clock::now() < stay) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_TRUE(u.c.running()) << "the client ended during the soak";
    sample();
    printf("soak: %.1f min, %zu flights (%zu arrived); rss after 1 min %.1f MB, at the end %.1f MB, peak %.1f MB",
           seconds() / 60.0, flights, arrived, firstMinute / 1024.0, last / 1024.0, peak / 1024.0);
    if (firstMinute)
        printf(", change %+.1f %%", 100.0 * (double)(last - firstMinute) / (double)firstMinute);
    printf("\n");
}

}   // namespace
