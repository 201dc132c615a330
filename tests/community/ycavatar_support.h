// Shared by the remote avatar tests: the avatar layer over its real neighbours. A started engine
// over the software device with a headless 640 x 480 screen and the GUI manager on it (avatar labels
// are real GUI widgets); the file manager over a scratch program folder holding the figure models
// "avatar1_.yai" and "avatar2_.yai" (a hollow box 1 wide and 7 high, sides only, on "m\fig.y3c")
// and a wall model; the world scene (id 0) and chat scene 1 in the scene manager; the user's
// position camera and a view camera looking east from the user's place at mid-figure height; the
// chat module at its transport (ChatTest) for the area rooms and their members; the terrain view's
// measured frame rate. Ann is logged in.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "community/avatars/ycavatar.h"
#include "engine/ygcamera.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "tests/community/ychtest_support.h"
#include "world/ygobject.h"

class AvatarWorldTest : public ChatTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Frames of the avatar layer; each remembers its figures and the area rooms it asked for.
    void frame(int n = 1);
    // The area room the last frame asked for, entered (the App Server's and the chat server's
    // answers as they come), so that its members can be reported.
    void enterRoom();
    // The first frame joins the area's room and ends there; then the room is entered.
    void settle();
    // The chat server reports a member of the room at (x, y) with that avatar.
    void member(const char *name, float x, float y, uint32_t avatar = 1);
    // The terrain view's frame rate as it measures it: five drawn frames in ms milliseconds of the
    // manual clock (0: never measured).
    void frameRate(uint32_t ms);
    // A wall across the x axis at x (80 wide in y around y, 45 high); the scene holds it.
    ygObject_t *wall(float x, float y);
    // The view camera at the user's place, looking east (heading 0) at mid-figure height.
    void look();

    static ycRemoteAvatar_t *find(ycRemoteAvatar_t *list, const char *name);
    static int count(ycRemoteAvatar_t *list);
    static bool labelShown(const ycRemoteAvatar_t *a);
    static uint32_t labelColour(const ycRemoteAvatar_t *a);
    // The widgets of the GUI's labels layer (the avatar labels and what the GUI keeps there), and
    // the actors a scene holds.
    static int labelsAlive();
    static int actorsIn(ygObject_t *scene);

    // The area rooms asked for, in order: the room and its number.
    std::vector<std::pair<std::string, uint32_t>> joins;
    ygCamera position = {};
    ygObject_t *world = nullptr, *chat1 = nullptr;

private:
    plDrawProfile_t profile;
    plPresenter_t *window = nullptr;
    bool dispatcher = false;
    int labelsBefore = 0;
    std::set<std::string> figures;   // names of every figure made
};
