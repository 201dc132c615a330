// Addresses of the world's own pages, as a user opens them in the running client against the
// loopback servers with their own seed: a bookmark of a page that a sign of the start plaza opens
// takes the user to that sign and shows the page; a bookmark of a page no sign opens shows the page
// where the user stands; an address of such a page typed into the URL field goes to its sign too.
// None of them is asked of the App Server, which knows web sites only, and nobody is sent to a
// place made up from the address. Places in the main window (819 x 614 on the 1024 x 768 screen)
// are window-relative. Each test runs on a bare X server and under a window manager (openbox).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/plurl.h"
#include "tests/e2e/yejourney.h"
#include "tests/peers/ypappserver.h"

namespace
{

const int STEP_S = YE_STEP_S;

// The boards of the start plaza whose pages the tests open (content/sites.csv).
const double LIBRARY_X = 1057900, LIBRARY_Y = 1058020;
const double SHOP_X = 1058000, SHOP_Y = 1057900;

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct AddressesWalk : yeWalk {
    explicit AddressesWalk(bool managed) : yeWalk(managed) {}

    // Starts the client for ann with two bookmarks, as the viewer's star keeps pages of the world
    // (their resolved files): the help page, which no sign opens, and the library's page, which the
    // library board opens; then logs her in.
    void start()
    {
        yeWalk::start([&](yeUser &user) {
            std::ofstream(user.world.file("YaroFavPag.cfg"), std::ios::binary)
                << "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\nTITLE Mine\r\nHEADING Pages\r\n"
                << " FAVORITE " << pageUrl("help.html") << " Yaro help\r\n"
                << " FAVORITE " << pageUrl("library.html") << " Yaro Library\r\n";
        });
    }
    // The URL the viewer's star keeps for a page of the world: its resolved file.
    std::string pageUrl(const std::string &name) { return plUrlFromFile(u->world.file("pages/" + name)); }
    // A screenshot once the viewer has drawn its page.
    void shotPage(yeWindow_t v, const std::string &name)
    {
        int vx, vy, vw, vh;
        if (u->x.geometry(v, &vx, &vy, &vw, &vh))
            u->x.waitSteady(vx, vy, vw, vh, 20);
        shot(name);
    }
    // A screenshot once the 3D view has come to rest.
    void shotView(const std::string &name)
    {
        u->x.waitSteady(ox, oy + 80, 819, 534, 30);
        shot(name);
    }

    // Favorites > Pages > the bookmark in row `row` of the submenu (3: the first, below "Organize
    // Bookmarks" and the separator). A loaded machine may read the pointer between two moves and
    // close a menu: the whole choice is made again (Escape closes what is open) until the client
    // has parked the bookmark's place as its next move.
    bool chooseBookmark(int row)
    {
        const int itemY = 71 + (row - 1) * 16;
        for (int attempt = 0; attempt < 4; attempt++) {
            size_t parked = countOf(u->c.log(), "ycURLPositionCallback(");
            u->x.focus(u->top);
            u->x.key("Escape");
            std::vector<uint32_t> bar = u->region(165, 62, 50, 14);
            u->x.click(ox + 123, oy + 52, 1, 300);
            if (!yeWaitFor([&] { return u->region(165, 62, 50, 14) != bar; }, 10))
                continue;
            // "Pages" opens its submenu to the right.
            std::vector<uint32_t> closed = u->region(215, itemY - 6, 110, 14);
            u->x.moveTo(ox + 180, oy + 69);
            u->x.moveTo(ox + 187, oy + 69);
            if (!yeWaitFor([&] { return u->region(215, itemY - 6, 110, 14) != closed; }, 10))
                continue;
            // The bookmark is lit under the pointer once the menu has read it.
            std::vector<uint32_t> unlit = u->region(215, itemY - 6, 110, 12);
            u->x.moveTo(ox + 259, oy + 72);
            u->x.moveTo(ox + 259, oy + itemY);
            u->x.waitChange(ox + 215, oy + itemY - 6, 110, 12, unlit, 5);
            shot("pages-menu-row-" + std::to_string(row));
            u->x.click(ox + 259, oy + itemY, 1, 300);
            if (yeWaitFor([&] { return countOf(u->c.log(), "ycURLPositionCallback(") > parked; }, 20))
                return true;
        }
        return false;
    }
    // The viewer window showing the page of that title, once it is mapped; 0 when none came.
    yeWindow_t waitViewer(const std::string &title, int seconds)
    {
        yeWindow_t v = 0;
        yeWaitFor([&] { return (v = u->x.findWindow(title + " -- Yaro Web Viewer", u->c.pid())) != 0 && u->x.viewable(v); },
                  seconds);
        return v && u->x.viewable(v) ? v : 0;
    }
    void closeViewer(yeWindow_t v)
    {
        u->x.close(v);
        EXPECT_TRUE(yeWaitFor([&] { return !u->x.viewable(v); }, STEP_S));
    }
    // Where the travel that ended after log offset `from` stopped; false when none has ended yet.
    bool travelEnd(size_t from, double *x, double *y)
    {
        std::string log = u->c.log();
        size_t at = log.size() > from ? log.find("s_Travel QUIT!", from) : std::string::npos;
        if (at == std::string::npos)
            return false;
        size_t p1 = log.find("p1=", at);
        return p1 != std::string::npos && sscanf(log.c_str() + p1, "p1=%lf, %lf", x, y) == 2;
    }
    // What the client logged after log offset `from`, its first 4000 characters, for a failure.
    std::string since(size_t from)
    {
        std::string log = u->c.log();
        return log.size() > from ? log.substr(from, 4000) : std::string();
    }
    // Whether the user moved (a travel or a flight stepped) after log offset `from`.
    bool movedSince(size_t from)
    {
        std::string log = u->c.log();
        std::string since = log.size() > from ? log.substr(from) : std::string();
        return since.find("ycContinueTraveling") != std::string::npos ||
               since.find("ycContinueFlying") != std::string::npos;
    }

    // Locate answers parked after log offset `from` that found nothing (their status is not 0):
    // each sends the user to a place made up from the address.
    size_t notFound(size_t from)
    {
        std::string log = u->c.log();
        size_t n = 0;
        const std::string key = "ycURLPositionCallback(";
        for (size_t at = log.find(key, from); at != std::string::npos; at = log.find(key, at + 1)) {
            std::string line = log.substr(at, log.find('\n', at) - at);
            n += line.size() < 3 || line.compare(line.size() - 3, 3, " 0)") != 0;
        }
        return n;
    }

    // The travel that ends after log offset `from` stops in front of the board at (bx, by), the
    // stand-off of a click on it away, facing it; the viewer shows the page titled `title` there.
    // Screens are kept as "<place>-page" and "at-the-<place>".
    void arrivesAt(size_t from, double bx, double by, const std::string &title, const std::string &place)
    {
        double x = 0, y = 0;
        // A travel is paced by frames, which a loaded machine draws slowly: waited for while the
        // client works at it.
        ASSERT_TRUE(u->c.waitWhileWorking([&] { return travelEnd(from, &x, &y); }, STEP_S)) << since(from);
        double away = std::hypot(x - bx, y - by);
        EXPECT_GE(away, 78.0);
        EXPECT_LE(away, 200.0);
        yeWindow_t v = waitViewer(title, STEP_S);
        EXPECT_NE(v, 0u) << since(from);
        if (v) {
            shotPage(v, place + "-page");
            closeViewer(v);
            shotView("at-the-" + place);
        }
    }

    void ABookmarkOfAWorldPageGoesToItsSignOrOnlyShowsThePage();
    void ATypedAddressOfAWorldPageGoesToItsSign();
};

// The help page's bookmark shows the page where the user stands; the library's takes the user to
// the library board and shows its page there.
void AddressesWalk::ABookmarkOfAWorldPageGoesToItsSignOrOnlyShowsThePage()
{
    ASSERT_NO_FATAL_FAILURE(start());
    ypAppServer &app = *servers.set.app;
    size_t from = u->c.log().size();

    ASSERT_TRUE(chooseBookmark(3)) << u->c.log();
    yeWindow_t help = waitViewer("Yaro help", STEP_S);
    ASSERT_NE(help, 0u) << u->c.log();
    shotPage(help, "help-page");
    // The App Server, which would have been asked before the answer was parked, was not; nothing
    // found sends the user anywhere.
    EXPECT_EQ(app.framesOf(169).size(), 0u);
    EXPECT_EQ(notFound(from), 0u) << "a place made up from the address";
    EXPECT_FALSE(movedSince(from)) << since(from);
    closeViewer(help);

    size_t before = u->c.log().size();
    ASSERT_TRUE(chooseBookmark(4)) << u->c.log();
    ASSERT_NO_FATAL_FAILURE(arrivesAt(before, LIBRARY_X, LIBRARY_Y, "Yaro Library", "library"));
    // The App Server was never asked where a page of the world lies, and the one move of the walk
    // was the travel to the library: no flight, no other travel.
    EXPECT_EQ(app.framesOf(169).size(), 0u);
    EXPECT_EQ(notFound(from), 0u) << "a place made up from the address";
    std::string log = u->c.log();
    EXPECT_EQ(countOf(log.substr(from), "s_Travel QUIT!"), 1u);
    EXPECT_EQ(countOf(log.substr(from), "ycContinueFlying"), 0u);
}

// The shop's page typed as a "file:" address: the user goes to the shop's sign.
void AddressesWalk::ATypedAddressOfAWorldPageGoesToItsSign()
{
    ASSERT_NO_FATAL_FAILURE(start());
    ypAppServer &app = *servers.set.app;
    size_t before = u->c.log().size();
    ASSERT_TRUE(yeTypeAddress(u->x, u->top, "file:pages/shop.html")) << "the URL field did not take the address";
    shot("typed");
    ASSERT_NO_FATAL_FAILURE(arrivesAt(before, SHOP_X, SHOP_Y, "Yaro Shop", "shop"));
    EXPECT_EQ(app.framesOf(169).size(), 0u);
    EXPECT_EQ(notFound(before), 0u) << "a place made up from the address";
}

// Each on a bare X server and under a window manager (the parameter).
class Addresses : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(WorldPages, Addresses, ::testing::Values(false, true), yeWalkCaseName);

TEST_P(Addresses, ABookmarkOfAWorldPageGoesToItsSignOrOnlyShowsThePage)
{
    AddressesWalk(GetParam()).ABookmarkOfAWorldPageGoesToItsSignOrOnlyShowsThePage();
}

TEST_P(Addresses, ATypedAddressOfAWorldPageGoesToItsSign)
{
    AddressesWalk(GetParam()).ATypedAddressOfAWorldPageGoesToItsSign();
}

} // namespace
