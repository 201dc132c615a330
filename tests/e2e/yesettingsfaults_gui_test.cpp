// The running client's settings store under faults: one Save of Preferences that changes two pages
// replaces the store file in one write (the kernel's file events of the settings folder counted:
// one temp file, one rename), and with a folder in place of the file the user is told once, in a
// message box, that the preferences could not be saved, while a second Save is only logged.
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

namespace
{

const int START_S = 120;
const int STEP_S = 30;
// Presses held over several frames of a busy sanitized client.
const int HOLD_MS = 300;
const char *const BOX_TITLE = "Preferences Not Saved";

struct Control {
    std::string what, name;
    yeRect r;
};

// The dialog's last complete report of the page (its "dialog" line comes last), at debug level,
// moved from the 3D view's pixels to the screen's by the main window's place (ox, oy).
std::vector<Control> pageLayout(const std::string &log, const std::string &page, int ox, int oy)
{
    static const std::regex line("ycPrefsShow: page \"([^\"]*)\" (\\w+) (\\d+) \"([^\"]*)\" at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)");
    std::vector<Control> out, block;
    std::istringstream in(log);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        // The pattern's fixed start first: std::regex on every line of the log was slow.
        if (text.find("ycPrefsShow: page ") == std::string::npos || !std::regex_search(text, m, line) ||
            m[1] != page)
            continue;
        Control c;
        c.what = m[2];
        c.name = m[4];
        c.r = {ox + std::stoi(m[5]), oy + std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])};
        block.push_back(c);
        if (c.what == "dialog") {
            out = block;
            block.clear();
        }
    }
    return out;
}

const Control *find(const std::vector<Control> &layout, const std::string &what, const std::string &name = "")
{
    for (const Control &c : layout)
        if (c.what == what && (name.empty() || c.name == name))
            return &c;
    return nullptr;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The client with its Preferences dialog driven through the Tools menu.
struct Prefs {
    Prefs(yeWorld &w, yeDisplay &d) : x(d), client(w, d) {}
    yeDisplay &x;
    yeClient client;
    yeWindow_t top = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;

    ::testing::AssertionResult start()
    {
        yeRect r;
        ::testing::AssertionResult ok = yeStartWithSites(client, x, START_S, &top, &r);
        wx = r.x, wy = r.y, ww = r.w, wh = r.h;
        if (ok) {
            x.focus(top);
            park();
        }
        return ok;
    }
    // Inside the window over the bar's empty stretch: no control, no site.
    void park() { x.moveTo(wx + 598, wy + 52); }
    size_t shownCount(const std::string &page) const { return count(client.log(), "ycPrefsShow: page \"" + page + "\" dialog"); }
    // Tools, then its third item "Preferences...", again until the dialog reports its page, but never
    // once it is up (the item lies under the dialog's title then).
    bool open(const std::string &page)
    {
        size_t before = shownCount(page);
        bool shown = yeWaitFor(
            [&] {
                if (shownCount(page) > before)
                    return true;
                x.click(wx + 246 + 38, wy + 42 + 10, 1, HOLD_MS);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (shownCount(page) > before)
                    return true;
                x.click(wx + 246 + 76 + 40, wy + 42 + 3 + 2 * 16 + 8, 1, HOLD_MS);
                return yeWaitFor([&] { return shownCount(page) > before; }, 20);
            },
            2 * STEP_S);
        park();
        if (shown)
            lastPage = page;
        return shown;
    }
    // The page's row in the list: rows 12 pixels high below a 3-pixel edge.
    bool choose(int row, const std::string &page)
    {
        size_t before = shownCount(page);
        std::vector<Control> now = layout(lastPage);
        const Control *list = find(now, "list");
        if (!list)
            return false;
        const yeRect r = list->r;
        bool shown = yeWaitFor(
            [&] {
                if (shownCount(page) > before)
                    return true;
                x.click(r.x + 30, r.y + 3 + 12 * row + 6, 1, HOLD_MS);
                return yeWaitFor([&] { return shownCount(page) > before; }, 20);
            },
            2 * STEP_S);
        if (shown)
            lastPage = page;
        return shown;
    }
    std::vector<Control> layout(const std::string &page) const { return pageLayout(client.log(), page, wx, wy); }
    // A box's check mark: black pixels in its square.
    bool checked(const Control &box) { return yeFractionOf(x.grab(box.r.x + 3, box.r.y + 3, 7, 7), 0x000000, 40) > 0.2; }
    // Clicks the named box of the shown page until its mark goes.
    bool uncheck(const std::string &name)
    {
        std::vector<Control> now = layout(lastPage);
        const Control *box = find(now, "control", name);
        if (!box || !yeWaitFor([&] { return checked(*box); }, STEP_S))
            return false;
        const Control b = *box;
        return yeWaitFor(
            [&] {
                x.click(b.r.x + 6, b.r.y + b.r.h / 2, 1, HOLD_MS);
                return yeWaitFor([&] { return !checked(b); }, 5);
            },
            STEP_S);
    }
    // Clicks Save until the client logs what became of the values (each Save logs once).
    bool save()
    {
        std::vector<Control> now = layout(lastPage);
        const Control *s = find(now, "save");
        if (!s)
            return false;
        const yeRect r = s->r;
        size_t before = saves();
        bool done = yeWaitFor(
            [&] {
                if (saves() > before)
                    return true;
                x.click(r.x + r.w / 2, r.y + r.h / 2, 1, HOLD_MS);
                return yeWaitFor([&] { return saves() > before; }, 10);
            },
            STEP_S);
        park();
        return done;
    }
    size_t saves() const
    {
        std::string log = client.log();
        return count(log, "ycPrefsSave: stored") + count(log, "ycPrefsSave: the preferences could not be stored");
    }
    void stop()
    {
        if (top && client.running()) {
            x.close(top);
            EXPECT_TRUE(client.waitExit(60));
        }
    }
    std::string lastPage = "General";
};

// The file events of a folder, read as they come.
struct FolderEvents {
    explicit FolderEvents(const std::string &dir)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FolderEvents() { close(fd); }
    // The events so far, as "create NAME" and "rename NAME" lines.
    std::string read()
    {
        alignas(struct inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n;) {
                auto *e = (struct inotify_event *)p;
                seen += std::string(e->mask & IN_CREATE ? "create " : "rename ") + (e->len ? e->name : "") + "\n";
                p += sizeof *e + e->len;
            }
        return seen;
    }
    int fd;
    std::string seen;
};

void storeSwitches(yeWorld &world)
{
    for (const char *on : {"RoverMode", "FlyingMode", "RLDPVM", "Precache", "DArrowOn", "HUDAlwaysOn", "LabelsOn",
                           "AvatarLabelsOn", "AutoEnter", "SkyOn", "FogOn"})
        world.setPref(on, "TRUE");
    world.setPref("ChatEnterMsgs", "FALSE");
}

TEST(SettingsFaults, OneSaveOfTwoPagesIsOneWriteOfTheStore)
{
    yeWorld world;
    storeSwitches(world);
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    Prefs p(world, x);
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.open("General")) << p.client.log();
    ASSERT_TRUE(p.uncheck("HUDAlwaysOn")) << p.client.log();
    ASSERT_TRUE(p.choose(3, "Chat/Friends")) << p.client.log();
    ASSERT_TRUE(p.uncheck("AutoEnter")) << p.client.log();
    yeKeepScreenshot(x, "two-pages-changed");

    FolderEvents events(world.config + "/yaro/Software/Yaro/YaroSpace");
    ASSERT_TRUE(p.save()) << p.client.log();
    EXPECT_TRUE(p.client.logged("ycPrefsSave: stored")) << p.client.log();
    EXPECT_EQ(world.pref("HUDAlwaysOn"), "FALSE");
    EXPECT_EQ(world.pref("AutoEnter"), "FALSE");
    EXPECT_EQ(world.pref("FlyingMode"), "TRUE");
    std::string seen = events.read();
    EXPECT_EQ(count(seen, "create Preferences."), 1u) << seen;   // the one temp file
    EXPECT_EQ(count(seen, "rename Preferences\n"), 1u) << seen;
    EXPECT_EQ(count(seen, "\n"), 2u) << seen;
    p.stop();
}

TEST(SettingsFaults, AStoreThatCannotBeWrittenIsToldOnce)
{
    yeWorld world;
    storeSwitches(world);
    yeDisplay x;
    ASSERT_TRUE(x.ok());
    Prefs p(world, x);
    ASSERT_TRUE(p.start());
    // A folder where the store file should be.
    const std::string file = world.config + "/yaro/Software/Yaro/YaroSpace/Preferences";
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);

    ASSERT_TRUE(p.open("General")) << p.client.log();
    ASSERT_TRUE(p.uncheck("HUDAlwaysOn")) << p.client.log();
    ASSERT_TRUE(p.save()) << p.client.log();
    yeWindow_t box = x.waitWindow(BOX_TITLE, p.client.pid(), STEP_S);
    ASSERT_NE(box, 0u) << p.client.log();
    yeKeepScreenshot(x, "told");
    EXPECT_TRUE(p.client.logged("Preferences: Is a directory")) << p.client.log();
    x.close(box);
    ASSERT_TRUE(yeWaitFor([&] { return x.countWindows(BOX_TITLE, p.client.pid()) == 0; }, STEP_S));

    // Saved again: logged, not told again. The dialog opening once more shows that the client went
    // on past that Save with no box waiting.
    ASSERT_TRUE(p.open("General")) << p.client.log();
    ASSERT_TRUE(p.uncheck("RoverMode")) << p.client.log();
    ASSERT_TRUE(p.save()) << p.client.log();
    EXPECT_EQ(count(p.client.log(), "ycPrefsSave: the preferences could not be stored"), 2u) << p.client.log();
    ASSERT_TRUE(p.open("General")) << p.client.log();
    EXPECT_EQ(x.countWindows(BOX_TITLE, p.client.pid()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    p.stop();
}

} // namespace
