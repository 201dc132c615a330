// A walk through the running client as a new user takes it: the navigation keys, mouse steering, a
// click on bare ground, the Home flight, the Leasing Manager, Build Here and another member's avatar. Where
// the user stands and looks is read from the client's log: the terrain view writes a line each time
// the user comes to rest. Every step's screen is kept in e2e-artefacts/<test>/. Each journey runs
// twice: on a bare X server and under a window manager (openbox), as a desktop user runs the client.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "world/ymlocid.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

// Where the user stood when they last came to rest.
struct Pose {
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, ground = 0, fov = 0, eye[3] = {0, 0, 0};
};

// The legend's "Exit Leasing Manager" button in the main window (819 x 614 on a 1024 x 768 screen).
const int LEGEND_EXIT_X = 123, LEGEND_EXIT_Y = 596;

// The Build Manager's top-left in the main window: it stands in the 3D view's bottom-right corner.
const int BM_X = 557, BM_Y = 277;

const char *const REST = "ycTerrainUpdate: at rest ";

// The rest lines of a log, oldest first.
std::vector<Pose> restLines(const std::string &log)
{
    std::vector<Pose> out;
    for (size_t at = log.find(REST); at != std::string::npos; at = log.find(REST, at + 1)) {
        Pose p;
        // The line alone: sscanf measures the whole string it reads from.
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (std::sscanf(line.c_str() + std::strlen(REST),
                        "x %lf y %lf z %lf heading %lf pitch %lf ground %lf fov %lf eye %lf %lf %lf", &p.x, &p.y, &p.z,
                        &p.heading, &p.pitch, &p.ground, &p.fov, &p.eye[0], &p.eye[1], &p.eye[2]) == 10)
            out.push_back(p);
    }
    return out;
}

// Signed difference of two headings, in (-180, 180].
double turned(double from, double to)
{
    double d = std::fmod(to - from + 540.0, 360.0) - 180.0;
    return d <= -180.0 ? d + 360.0 : d;
}

// One user of the running client with the rest lines of their log.
struct Walker : yeUser {
    using yeUser::yeUser;
    size_t seen = 0;
    // The next rest line after the ones seen so far.
    bool rest(Pose *p, int seconds = YE_STEP_S)
    {
        bool got = yeWaitFor(
            [&] {
                std::vector<Pose> all = restLines(c.log());
                if (all.size() <= seen)
                    return false;
                seen = all.size();
                *p = all.back();
                return true;
            },
            seconds);
        return got;
    }
    // The latest rest line once the user has stayed at rest for a moment.
    bool settled(Pose *p, int seconds = YE_STEP_S)
    {
        if (!rest(p, seconds))
            return false;
        // A fall or a glide may still end in another rest line.
        while (rest(p, 1)) {
        }
        return true;
    }
    // Waits for a rest line that satisfies cond; the last one seen goes to *p.
    bool restWhere(Pose *p, const std::function<bool(const Pose &)> &cond, int seconds)
    {
        return yeWaitFor([&] { return rest(p, 1) && cond(*p); }, seconds);
    }
    // The first rest on the ground: the start puts the user at home's height, then they fall.
    bool landed(Pose *p, int seconds = YE_START_S)
    {
        if (!restWhere(p, [](const Pose &q) { return std::fabs(q.z - q.ground) < 0.5; }, seconds))
            return false;
        while (rest(p, 1)) {
        }
        return true;
    }
    void focus() { x.focus(top); }
    // A window manager on the user's X server, started before the client; stops before the server.
    std::unique_ptr<yeWindowManager> wm;
    bool manage()
    {
        wm = std::make_unique<yeWindowManager>(x);
        return wm->ok();
    }
};

// The journeys, each on a bare X server and under a window manager (the parameter).
class WalkNav : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Walkthrough, WalkNav, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "UnderOpenbox" : "Bare"; });

// What a key does to the pose: walk (forward, left in units along the heading), rise, turn, pitch
// or zoom.
enum Motion { FORWARD, BACK, SLIDE_LEFT, SLIDE_RIGHT, TURN_LEFT, TURN_RIGHT, RISE, SINK, PITCH_UP, PITCH_DOWN,
              ZOOM_IN, ZOOM_OUT };

struct KeyCase {
    const char *key;
    Motion motion;
};

// Checks that the pose changed from a to b as the motion says, and only so.
void expectMotion(const KeyCase &k, const Pose &a, const Pose &b)
{
    double h = a.heading * M_PI / 180.0;
    double dx = b.x - a.x, dy = b.y - a.y;
    double ahead = dx * std::cos(h) + dy * std::sin(h), left = -dx * std::sin(h) + dy * std::cos(h);
    double turn = turned(a.heading, b.heading), climb = b.z - a.z, pitch = b.pitch - a.pitch, zoom = b.fov - a.fov;
    std::string what = std::string(k.key) + ": ahead " + std::to_string(ahead) + " left " + std::to_string(left) +
                       " climb " + std::to_string(climb) + " turn " + std::to_string(turn) + " pitch " +
                       std::to_string(pitch) + " fov " + std::to_string(zoom);
    const double MIN = 2.0;   // units or degrees: a held key's first second covers about 6
    switch (k.motion) {
    case FORWARD: EXPECT_GT(ahead, MIN) << what; break;
    case BACK: EXPECT_LT(ahead, -MIN) << what; break;
    case SLIDE_LEFT: EXPECT_GT(left, MIN) << what; break;
    case SLIDE_RIGHT: EXPECT_LT(left, -MIN) << what; break;
    // A loaded machine draws slowly and a held key's ramp may then turn past 180 degrees: the turn
    // is read the way it was asked for, and one the other way shows as more than 300 degrees.
    case TURN_LEFT: {
        double d = std::fmod(b.heading - a.heading + 720.0, 360.0);
        EXPECT_TRUE(d > MIN && d < 300.0) << what;
        break;
    }
    case TURN_RIGHT: {
        double d = std::fmod(a.heading - b.heading + 720.0, 360.0);
        EXPECT_TRUE(d > MIN && d < 300.0) << what;
        break;
    }
    case RISE: EXPECT_GT(climb, MIN) << what; break;
    case SINK: EXPECT_LT(climb, -MIN) << what; break;
    case PITCH_UP: EXPECT_GT(pitch, MIN) << what; break;
    case PITCH_DOWN: EXPECT_LT(pitch, -MIN) << what; break;
    case ZOOM_IN: EXPECT_LT(zoom, -MIN) << what; break;
    case ZOOM_OUT: EXPECT_GT(zoom, MIN) << what; break;
    }
    // Nothing else changes: a walk keeps its line, a turn or a climb stays on the spot.
    if (k.motion == FORWARD || k.motion == BACK) {
        EXPECT_LT(std::fabs(left), 0.2 * std::fabs(ahead) + 0.5) << what;
    } else if (k.motion == SLIDE_LEFT || k.motion == SLIDE_RIGHT) {
        EXPECT_LT(std::fabs(ahead), 0.2 * std::fabs(left) + 0.5) << what;
    } else {
        EXPECT_LT(std::hypot(dx, dy), 0.5) << what;
    }
    if (k.motion != TURN_LEFT && k.motion != TURN_RIGHT) {
        EXPECT_LT(std::fabs(turn), 0.5) << what;
    }
}

// A user of the running client at the start plaza, logged in to nothing, with the keyboard.
struct Solo {
    yeServers servers;
    Walker u{servers, "walker", ""};
    Pose at;
    bool managed;
    // managed: under a window manager; prepare: what the user's store holds before the client starts.
    explicit Solo(bool managed, const std::function<void(yeWorld &)> &prepare = nullptr) : managed(managed)
    {
        if (prepare)
            prepare(u.world);
    }
    // Starts the client and waits for the first rest; false when it did not come.
    bool start()
    {
        if (!servers.ok() || !u.x.ok() || (managed && !u.manage()) || !u.start() || !u.landed(&at))
            return false;
        u.focus();
        return true;
    }
    // Holds a key and waits until the user is at rest again; the new pose goes to at.
    bool hold(const char *key, int ms = 1000)
    {
        u.x.keyHold(key, ms);
        return u.settled(&at);
    }
    void expectOnGround(const std::string &where)
    {
        EXPECT_NEAR(at.z, at.ground, 0.5) << where;
        EXPECT_GT(at.z, 0.0) << where;
    }
};

// Every navigation key of the README moves or turns the user as listed, and gravity keeps the user
// on the ground: walking never leaves it, a rise without gravity stays up until gravity is back.
TEST_P(WalkNav, EveryNavigationKeyMovesOrTurnsAsListed)
{
    Solo w(GetParam());
    ASSERT_TRUE(w.start()) << w.u.c.log();
    Walker &u = w.u;
    Pose &at = w.at;
    auto hold = [&](const char *key) { return w.hold(key); };
    auto expectOnGround = [&](const std::string &where) { w.expectOnGround(where); };
    yeKeepScreenshot(u.x, "0-start");
    expectOnGround("start");
    // The start faces the plaza's welcome sign: walk back first, then forward again.
    const KeyCase walks[] = {
        {"d", BACK},           {"k", BACK},         {"Down", BACK},        {"KP_2", BACK},
        {"e", FORWARD},        {"i", FORWARD},      {"Up", FORWARD},       {"KP_8", FORWARD},
        {"s", TURN_LEFT},      {"j", TURN_LEFT},    {"Left", TURN_LEFT},   {"KP_4", TURN_LEFT},
        {"f", TURN_RIGHT},     {"l", TURN_RIGHT},   {"Right", TURN_RIGHT}, {"KP_6", TURN_RIGHT},
        {"w", SLIDE_LEFT},     {"u", SLIDE_LEFT},   {"KP_7", SLIDE_LEFT},
        {"r", SLIDE_RIGHT},    {"o", SLIDE_RIGHT},  {"KP_9", SLIDE_RIGHT},
        {"Home", PITCH_UP},    {"End", PITCH_DOWN}, {"KP_Add", PITCH_UP},  {"KP_Subtract", PITCH_DOWN},
        {"Insert", ZOOM_IN},   {"Delete", ZOOM_OUT},
    };
    for (const KeyCase &k : walks) {
        Pose before = at;
        ASSERT_TRUE(hold(k.key)) << k.key << "\n" << u.c.log();
        expectMotion(k, before, at);
        if (k.motion <= SLIDE_RIGHT)
            expectOnGround(k.key);
        yeKeepScreenshot(u.x, std::string("1-") + k.key);
    }

    // Rise and sink: with gravity on a rise falls back to the ground; G switches it off and the
    // user stays up; G again and the user falls back.
    Pose ground = at;
    ASSERT_TRUE(hold("c"));
    expectOnGround("a rise with gravity on");
    EXPECT_NEAR(at.z, ground.z, 0.5);
    u.x.key("g");
    const KeyCase climbs[] = {{"c", RISE}, {"comma", RISE}, {"Prior", RISE}, {"KP_3", RISE}, {"Next", SINK},
                              {"KP_1", SINK}};
    for (const KeyCase &k : climbs) {
        Pose before = at;
        ASSERT_TRUE(hold(k.key)) << k.key << "\n" << u.c.log();
        expectMotion(k, before, at);
        EXPECT_GT(at.z, at.ground + 2) << k.key << ": up without gravity";
        yeKeepScreenshot(u.x, std::string("2-") + k.key);
    }
    u.x.key("g");
    ASSERT_TRUE(u.settled(&at)) << u.c.log();
    expectOnGround("gravity back on");
    yeKeepScreenshot(u.x, "3-fell-back");

    // A: the view moves behind the user (third person) and back to the eye.
    u.x.key("a");
    ASSERT_TRUE(u.settled(&at)) << u.c.log();
    EXPECT_GT(std::hypot(at.eye[0] - at.x, at.eye[1] - at.y), 4.0) << "third-person view";
    yeKeepScreenshot(u.x, "4-third-person");
    u.x.key("a");
    ASSERT_TRUE(u.settled(&at)) << u.c.log();
    EXPECT_LT(std::hypot(at.eye[0] - at.x, at.eye[1] - at.y), 0.01) << "first-person view";

    // `: walks on with no key held until Escape stops it.
    Pose before = at;
    u.x.key("grave");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    u.x.key("Escape");
    ASSERT_TRUE(u.settled(&at)) << u.c.log();
    expectMotion({"grave", FORWARD}, before, at);
    expectOnGround("after walking on");
    yeKeepScreenshot(u.x, "5-walked-on");
    // It stays stopped.
    Pose stopped = at;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(u.rest(&at, 1));
    EXPECT_EQ(restLines(u.c.log()).back().x, stopped.x);
}

// Mouse steering: a button held longer than half a second steers by the pointer's place in the
// window (the right button turns and pitches, the left one also walks); a short click on bare
// ground travels there.
TEST_P(WalkNav, MouseSteeringAndAClickOnBareGroundTravels)
{
    Solo w(GetParam());
    ASSERT_TRUE(w.start()) << w.u.c.log();
    Walker &u = w.u;
    Pose &at = w.at;
    // The friends window stands at the view's top-right corner, over the right edge's middle where
    // the drags press: closed first, as a user who steers there would put it away.
    if (yeWindow_t friends = u.x.waitWindow("Friends", u.c.pid(), 5)) {
        u.x.close(friends);
        EXPECT_TRUE(yeWaitFor([&] { return !u.x.viewable(friends); }, 10)) << "the friends window stayed";
    }
    const int W = 819, H = 614;   // the main window's client area on a 1024 x 768 screen
    struct Drag {
        int button, wx, wy;
        Motion motion;
        const char *name;
    } drags[] = {
        {3, W - 10, H / 2, TURN_RIGHT, "right-button-right-edge"},
        {3, 10, H / 2, TURN_LEFT, "right-button-left-edge"},
        {3, W - 10, H / 2, TURN_RIGHT, "right-button-right-edge-again"},
        {3, W - 10, H / 2, TURN_RIGHT, "right-button-right-edge-turned-round"},
        {3, W / 2, 200, PITCH_UP, "right-button-upper-middle"},
        {3, W / 2, 480, PITCH_DOWN, "right-button-lower-middle"},
        {1, W / 2, 200, FORWARD, "left-button-upper-middle"},
        {1, W / 2, 480, BACK, "left-button-lower-middle"},
    };
    for (const Drag &d : drags) {
        Pose before = at;
        int ox, oy;
        ASSERT_TRUE(u.origin(&ox, &oy));
        // What the drag is for has changed (either way): a slow machine may rest a moment within
        // the drag, and the rover's pitch follows any walk.
        auto changed = [&](const Pose &p) {
            switch (d.motion) {
            case TURN_LEFT:
            case TURN_RIGHT: return std::fabs(turned(before.heading, p.heading)) > 2.0;
            case PITCH_UP:
            case PITCH_DOWN: return std::fabs(p.pitch - before.pitch) > 2.0;
            default: return std::hypot(p.x - before.x, p.y - before.y) > 2.0;
            }
        };
        // A press can go to the window's activation instead: held again until the user moves.
        bool moved = false;
        for (int attempt = 0; attempt < 3 && !moved; attempt++) {
            u.x.focus(u.top);
            u.x.click(ox + d.wx, oy + d.wy, d.button, 1800);
            moved = u.restWhere(&at, changed, 20);
        }
        ASSERT_TRUE(moved) << d.name << "\n" << u.c.log();
        while (u.rest(&at, 1)) {
        }
        KeyCase k = {d.name, d.motion};
        // Mouse steering turns while walking: only the asked-for part is checked for the walks.
        if (d.motion == FORWARD || d.motion == BACK) {
            double h = before.heading * M_PI / 180.0;
            double ahead = (at.x - before.x) * std::cos(h) + (at.y - before.y) * std::sin(h);
            EXPECT_TRUE(d.motion == FORWARD ? ahead > 2.0 : ahead < -2.0) << d.name << " ahead " << ahead;
            w.expectOnGround(d.name);
        } else {
            expectMotion(k, before, at);
        }
        yeKeepScreenshot(u.x, std::string("1-") + d.name);
    }

    // A click on the ground ahead, beyond the 84 units within which no travel path is made: the
    // user travels there and stands on the ground.
    Pose before = at;
    yeKeepScreenshot(u.x, "2-before-click");
    // Pressed and released within half a second, or it steers: on a loaded machine a frame can
    // take that long, so the click is made again until the user moves.
    bool travelled = false;
    // The ground 200 units ahead lies atan(6 / 200) below the eye's level; the view's middle row
    // looks along the pitch (vertical field 65 x 614 / 819 degrees), up when the pitch is positive,
    // so a view pitched up shows that ground further below its middle.
    double below = std::atan(6.0 / 200.0) + before.pitch * M_PI / 180.0;
    int wy = H / 2 + (int)std::lround(std::tan(below) / std::tan(65.0 * H / W / 2 * M_PI / 180.0) * (H / 2));
    for (int attempt = 0; attempt < 6 && !travelled; attempt++) {
        int ox, oy;
        ASSERT_TRUE(u.origin(&ox, &oy));
        wy = std::max(190, std::min(H - 20, wy));
        std::string logBefore = u.c.log();
        u.x.focus(u.top);
        u.x.click(ox + W / 2, oy + wy, 1, 60);
        travelled = u.restWhere(
            &at, [&](const Pose &p) { return std::hypot(p.x - before.x, p.y - before.y) > 3; }, 20);
        // A click that reached the ground nearer than a travel goes (84 units) is made again
        // nearer the horizon.
        std::string l = u.c.log();
        size_t hitAt = l.rfind("ycTerrainClick: ");
        double hx, hy, hz;
        if (!travelled && hitAt != std::string::npos && hitAt >= logBefore.size() &&
            std::sscanf(l.c_str() + hitAt, "ycTerrainClick: %*d, %*d: ground at %lf %lf %lf", &hx, &hy, &hz) == 3 &&
            std::hypot(hx - before.x, hy - before.y) < 100)
            wy -= 15;
        // A click that picked nothing (the sky above a pitched view) is made again lower down.
        else if (!travelled && (hitAt == std::string::npos || hitAt < logBefore.size()))
            wy += 40;
    }
    ASSERT_TRUE(travelled) << u.c.log();
    while (u.rest(&at, 2)) {
    }
    double h = before.heading * M_PI / 180.0;
    double ahead = (at.x - before.x) * std::cos(h) + (at.y - before.y) * std::sin(h);
    EXPECT_GT(ahead, 3.0);
    w.expectOnGround("after the click");
    EXPECT_TRUE(u.c.logged("s_Travel QUIT!")) << "the move was a travel";
    yeKeepScreenshot(u.x, "3-after-click");
}

// The Leasing Manager lifts the view 1000 units over the land, pitched down, without gravity;
// leaving it ("Exit Leasing Manager" under its legend) puts the user back on the ground where they
// stood, the view level as it was.
TEST_P(WalkNav, LeavingTheLeasingManagerEndsLevelOnTheGround)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    Walker u(servers, "ann", "annpw");
    ASSERT_TRUE(!GetParam() || u.manage());
    // The area room's chat window shows in the screen's bottom-right corner, off the main window.
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
    ASSERT_TRUE(u.x.ok());
    ASSERT_TRUE(u.startAndLogIn(servers, "Ann", 1001, 2001)) << u.c.log();
    Pose start, at;
    ASSERT_TRUE(u.landed(&start)) << u.c.log();
    yeKeepScreenshot(u.x, "0-start");

    // Tools, Leasing, "Leasing Manager...": a menu can close between two pointer moves on a loaded
    // machine, so the choice is made again until the view rises.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; attempt++) {
        u.x.key("Escape");
        u.click(283, 52);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        u.click(351, 53);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        yeKeepScreenshot(u.x, "0-leasing-menu");
        u.click(460, 56);
        // The lift is a travel, slow on a loaded machine (a fixed share of the path per frame).
        started = u.c.waitLog("s_Travel: ", 15);
    }
    ASSERT_TRUE(started) << u.c.log();
    ASSERT_TRUE(u.restWhere(&at, [](const Pose &p) { return p.z > p.ground + 500; }, 300)) << u.c.log();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    yeKeepScreenshot(u.x, "1-lease-map");
    EXPECT_LT(at.pitch, 0.0) << "the map view looks down";

    // "Exit Leasing Manager", the button under the legend in the 3D view's bottom-left corner.
    bool down = false;
    for (int attempt = 0; attempt < 3 && !down; attempt++) {
        u.click(LEGEND_EXIT_X, LEGEND_EXIT_Y);
        down = u.restWhere(&at, [](const Pose &p) { return p.z < p.ground + 1; }, 20);
    }
    yeKeepScreenshot(u.x, "2-left");
    ASSERT_TRUE(down) << u.c.log();
    while (u.rest(&at, 3)) {
    }
    EXPECT_NEAR(at.z, at.ground, 0.5);
    EXPECT_NEAR(at.x, start.x, 1.0);
    EXPECT_NEAR(at.y, start.y, 1.0);
    EXPECT_NEAR(at.pitch, start.pitch, 0.5) << "level as before";
    EXPECT_NEAR(turned(start.heading, at.heading), 0.0, 0.5);
    // Gravity is back: a rise falls back to the ground.
    u.focus();
    u.x.keyHold("c", 1000);
    ASSERT_TRUE(u.settled(&at)) << u.c.log();
    EXPECT_NEAR(at.z, at.ground, 0.5) << "gravity is back";
    yeKeepScreenshot(u.x, "3-on-the-ground");
}

// "Build Here" (Tools, Customize) opens a build box on the lot ahead and stands the user before it
// on the ground; an object placed from the gallery stands in the box, so the user is outside it.
TEST_P(WalkNav, BuildHereStandsTheUserOnTheGroundOutsideTheBuildBox)
{
    Solo w(GetParam());
    ASSERT_TRUE(w.start()) << w.u.c.log();
    Walker &u = w.u;
    Pose &at = w.at;
    // The box's middle as build mode takes it: the lot 256 units ahead.
    double h = at.heading * M_PI / 180.0;
    uint32_t X = 0, Y = 0;
    ymLocationIdToXY(ymLocationIdFromXY((uint32_t)((at.x + std::cos(h) * 256.0) * 0.25),
                                        (uint32_t)((at.y + std::sin(h) * 256.0) * 0.25)),
                     &X, &Y);
    const double BX = X * 4.0 + 128, BY = Y * 4.0 + 128;
    int ox, oy;
    ASSERT_TRUE(u.origin(&ox, &oy));
    std::vector<uint32_t> before = u.x.grab(ox + BM_X, oy + BM_Y, 260, 60);
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; attempt++) {
        u.x.key("Escape");
        u.click(283, 52);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        u.click(351, 69);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        yeKeepScreenshot(u.x, "0-customize-menu");
        u.click(460, 72);
        opened = yeWaitFor([&] { return u.x.grab(ox + BM_X, oy + BM_Y, 260, 60) != before; }, 15);
    }
    ASSERT_TRUE(opened) << "no Build Manager\n" << u.c.log();
    while (u.rest(&at, 5)) {
    }
    yeKeepScreenshot(u.x, "1-build-here");
    // A double click on the gallery's object places it in the box.
    u.x.focus(u.top);
    u.x.doubleClick(ox + BM_X + 44, oy + BM_Y + 87);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    while (u.rest(&at, 3)) {
    }
    yeKeepScreenshot(u.x, "2-placed");
    std::vector<Pose> all = restLines(u.c.log());
    ASSERT_FALSE(all.empty());
    at = all.back();
    w.expectOnGround("before the build box");
    EXPECT_GT(std::max(std::fabs(at.x - BX), std::fabs(at.y - BY)), 64.0) << "inside the build box";
}

// Home, far from the start plaza: the Home button flies there.
const double HOME_X = 1037792.0, HOME_Y = 1037792.0;

// After the Home flight the view is level and the user stands on the ground, and stays there.
TEST_P(WalkNav, HomeFlightEndsLevelOnTheGround)
{
    Solo w(GetParam(), [](yeWorld &world) {
        world.setPref("StartHomeLocation", "FALSE");
        char home[128];
        std::snprintf(home, sizeof home, "%f %f %f %f %f %f", HOME_X, HOME_Y, 100.0, 45.0, 10.0, 0.0);
        world.setPref("HomeLoc", home);
    });
    ASSERT_TRUE(w.start()) << w.u.c.log();
    Walker &u = w.u;
    Pose &at = w.at;
    ASSERT_GT(std::hypot(at.x - HOME_X, at.y - HOME_Y), 11576.0) << "the start is not far from home";
    yeKeepScreenshot(u.x, "0-start");
    // The bar's Home button.
    u.click(102, 17);
    ASSERT_TRUE(u.restWhere(&at, [](const Pose &p) { return std::hypot(p.x - HOME_X, p.y - HOME_Y) < 100; }, 240))
        << u.c.log();
    while (u.rest(&at, 3)) {
    }
    yeKeepScreenshot(u.x, "1-home");
    w.expectOnGround("home");
    EXPECT_NEAR(at.pitch, 10.0, 1.0) << "level view";
    EXPECT_NEAR(turned(at.heading, 45.0), 0.0, 1.0);
    // Nothing sinks afterwards.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Pose later = restLines(u.c.log()).back();
    EXPECT_NEAR(later.z, at.z, 0.01);
    yeKeepScreenshot(u.x, "2-home-later");
}

// The share of pixels of a rectangle that differ between two screens of the same size.
double changed(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8)
            d += std::abs((int)((a[i] >> sh) & 0xFF) - (int)((b[i] >> sh) & 0xFF));
        n += d > 24;
    }
    return (double)n / a.size();
}

// Another member's avatar is drawn where they stand: Bob steps back from the plaza's start, Ann
// logs in there, in front of him, and Bob sees her figure where the scene was empty.
TEST_P(WalkNav, AnotherMembersAvatarIsDrawnWhereTheyStand)
{
    yeServers servers(YE_ANN_AND_BOB);
    ASSERT_TRUE(servers.ok());
    Walker bob(servers, "bob", "bobpw");
    Walker ann(servers, "ann", "annpw");
    ASSERT_TRUE(bob.x.ok() && ann.x.ok());
    ASSERT_TRUE(!GetParam() || (bob.manage() && ann.manage()));
    ASSERT_TRUE(bob.startAndLogIn(servers, "Bob", 1002, 2011)) << bob.c.log();
    Pose b;
    ASSERT_TRUE(bob.landed(&b)) << bob.c.log();
    // He steps back in short holds until he stands back far enough: a busy machine's slow frames
    // walk less per second, an idle one's more, and a long hold there takes him so far back that
    // Ann's figure is too small to tell.
    for (int attempt = 0; attempt < 8 && b.x >= 1057792.0 - 10; attempt++) {
        bob.focus();
        bob.x.keyHold("d", 600);
        ASSERT_TRUE(bob.settled(&b)) << bob.c.log();
    }
    ASSERT_LT(b.x, 1057792.0 - 10) << "Bob did not step back";
    // The middle of Bob's view, where Ann will stand: below the horizon, in front of the sign.
    int ox, oy;
    ASSERT_TRUE(bob.origin(&ox, &oy));
    const int W = 819, H = 614, RX = ox + W / 2 - 60, RY = oy + H / 2 - 40, RW = 120, RH = 240;
    yeKeepScreenshot(bob.x, "0-bob-alone");
    std::vector<uint32_t> empty = bob.x.grab(RX, RY, RW, RH);

    ASSERT_TRUE(ann.startAndLogIn(servers, "Ann", 1001, 2001)) << ann.c.log();
    Pose a;
    ASSERT_TRUE(ann.landed(&a)) << ann.c.log();
    yeKeepScreenshot(ann.x, "1-ann");
    EXPECT_GT(a.x - b.x, 10.0);
    ASSERT_TRUE(bob.c.waitLog("avatar Ann added to list", YE_STEP_S)) << bob.c.log();
    // Her figure shows where the scene was empty.
    double share = 0;
    bool drawn = yeWaitFor(
        [&] {
            share = changed(empty, bob.x.grab(RX, RY, RW, RH));
            return share > 0.05;
        },
        YE_STEP_S);
    yeKeepScreenshot(bob.x, "2-bob-sees-ann");
    EXPECT_TRUE(drawn) << "changed " << share << "\n" << bob.c.log();
}

} // namespace
