#include "tests/e2e/yejourney.h"

#include <gtest/gtest.h>

const char *const YE_ANN_AND_BOB = "member ann annpw annsec 1001 0 ann@example.org\n"
                                   "personality ann 2001 1 3 Ann\n"
                                   "member bob bobpw bobsec 1002 0 bob@example.org\n"
                                   "personality bob 2011 1 4 Bob\n"
                                   "room 1 0 Lobby Welcome to the lobby\n";

yeUser::yeUser(const yeServers &servers, const std::string &login, const std::string &password) : name(login)
{
    servers.serve(world);
    if (!password.empty())
        world.saveLogin(login, password);
    world.setPref("friends_visible", "1");
    // The chat window on the screen, below the friends window.
    world.setPref("chat_top", "400");
    world.setPref("chat_left", "600");
    world.setPref("chat_right", "1000");
    world.setPref("chat_bottom", "700");
}

yeUser::~yeUser()
{
    // Before the members go: the client still draws.
    if (::testing::Test::HasFailure()) {
        yeKeepScreenshot(x, name + "-at-failure");
        yeKeepLog(world, name);
    }
}

bool yeUser::origin(int *sx, int *sy)
{
    int pw, ph;
    return top && x.geometry(top, sx, sy, &pw, &ph);
}

void yeUser::click(int wx, int wy, int button)
{
    int px, py;
    if (!origin(&px, &py))
        return;
    x.focus(top);
    // Held over a few frames: a loaded machine draws slowly.
    x.click(px + wx, py + wy, button, 300);
}

bool yeUser::start()
{
    top = yeStartMain(c, x, YE_START_S);
    return top != 0;
}

bool yeUser::startAndLogIn(yeServers &servers, const std::string &personality, uint32_t member, uint32_t personalityId)
{
    if (!start())
        return false;
    // The dialog opens once the App Server connection is up, filled in; a click on its "Login".
    // A click before it shows lands in the 3D view (and can open a page over the dialog): the
    // button's place is first left to come to rest after the connection.
    int px, py;
    if (c.waitLog("ycInterfaceSetOnline: on line", YE_START_S) && origin(&px, &py))
        x.waitSteady(px + YE_LOGIN_BUTTON_X - 60, py + YE_LOGIN_BUTTON_Y - 15, 120, 30, 20, 2000);
    return yeWaitFor(
        [&] {
            if (servers.set.app->isLoggedIn(personality, member, personalityId))
                return true;
            click(YE_LOGIN_BUTTON_X, YE_LOGIN_BUTTON_Y);
            return yeWaitFor([&] { return servers.set.app->isLoggedIn(personality, member, personalityId); }, 5);
        },
        YE_START_S);
}
