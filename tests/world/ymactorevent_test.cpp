// Event actors: triggers firing on distance, time, messages and play modes; actions on their
// target; messages through the real post office; text parameters with their traps and refusals;
// the type block; pick and collision firing; the AI walkers on the seeded generator.
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/y3dbatch.h"
#include "engine/y3dscreen.h"
#include "runtime/ybyteorder.h"
#include "runtime/ypostoffice.h"
#include "runtime/yrand.h"
#include "tests/world/ymactorfixture.h"
#include "world/ymactorevent.h"
#include "world/ymcollide.h"

namespace
{

// Fixture for tests that hang event actors on targets. A test builds a target, attaches an event
// through event(), moves the viewer with place(), calls ymActorUpdate or a direct firing function,
// then reads the effect back from the target through played() or a getter. Message tests add a
// probe mailbox, which deliver() fills and drains.
class EventTest : public ActorTest
{
protected:
    // The model has to be registered before target() asks for "m\\box.y3c".
    EventTest() { addModel("box", model({})); }
    // Mailboxes that a test creates for itself are not released by that test, so the post office
    // is torn down here to keep them out of the next one. A derived fixture's destructor runs
    // earlier, so its actors are released while the post office still stands.
    ~EventTest() override { ypoDestroyPostOffice(); }

    static ymActorEvent_t *ev(ygObject_t *o) { return data<ymActorEvent_t>(o); }
    // A solid target at the origin (its event hangs at the same place).
    static ygObject_t *target() { return ygGetActor("m\\box.y3c"); }
    // Builds an event the way scene text does, through keywords. A null trigger or action leaves
    // that side unset, and a null parent leaves the event unattached. With a parent the returned
    // pointer is only borrowed: the tests release the parent and not the event. Without one the
    // caller releases the event itself.
    static ygObject_t *event(ygObject_t *parent, const char *trigger, const char *action)
    {
        ygObject_t *e = ygGetActor(nullptr);
        // The type comes first because TRIGGER and ACTION are parameters of the event type.
        ymActorSetType(e, nullptr, YM_ACTOR_EVENT);
        if (trigger)
            ymActorSetParam(e, "TRIGGER", trigger);
        if (action)
            ymActorSetParam(e, "ACTION", action);
        if (parent)
            ymActorAddChild(parent, e);
        return e;
    }
    // Performed PLAY actions on a solid target are seen as play mode 2, put back to 0 here.
    static int played(ygObject_t *t)
    {
        // The mode is read before it is reset, so a call reports only what happened since the
        // previous call. LOOP and REVERSE count as not played, and are reset to STOP as well.
        int was = ymActorSolidGetPlayMode(t) == YM_PLAY_PLAY;
        ymActorSolidSetPlayMode(t, YM_PLAY_STOP);
        return was;
    }
    // Waits, bounded, for the next message of the mailbox.
    static bool nextMessage(ypoMailBox_t *mb, ypoMessage_t *m)
    {
        // A steady clock keeps the ten second limit unaffected by changes to the system time.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            // Any nonzero result counts as "nothing yet" and is polled again, since a posted
            // message need not have arrived when the post call returns.
            if (ypoGetNextMessage(mb, m) == 0)
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Broadcasts the text and waits until the probe mailbox has it (so every mailbox has).
    static void deliver(ypoMailBox_t *probe, const char *text)
    {
        // The ASSERT macros need a function returning void, and a failure leaves deliver() only:
        // the calling test carries on.
        ypoMessage_t m;
        ypoInitMessage(&m);
        m.address = YPO_BROADCAST;
        snprintf(m.text, sizeof m.text, "%s", text);
        ASSERT_EQ(ypoPostMessage(ypoGetPostOffice(), &m), 0);
        // Taking the message out of the probe also empties it for the next call, which would
        // otherwise be satisfied by an old message.
        ASSERT_TRUE(nextMessage(probe, &m)) << text;
    }
};

TEST_F(EventTest, ProximityFiresBetweenNearAndFar)
{
    // The range includes its near end and excludes its far end: with 10 and 20, distance 10 fires
    // and 20 does not. A far value of -1 removes the upper limit, so 5000 still fires.
    const struct {
        const char *trigger;
        float distance;
        int fires;
    } cases[] = {
        {"PROXIMITY 10 20", 9.99f, 0}, {"PROXIMITY 10 20", 10, 1},  {"PROXIMITY 10 20", 19.99f, 1},
        {"PROXIMITY 10 20", 20, 0},    {"PROXIMITY 10 -1", 9.99f, 0}, {"PROXIMITY 10 -1", 10, 1},
        {"PROXIMITY 10 -1", 5000, 1},
    };
    for (const auto &c : cases) {
        ygObject_t *t = target();
        event(t, c.trigger, "PLAY");
        // The target stands at the origin, so the x coordinate is the distance under test.
        place(c.distance, 0, 0, -1, 0, 0);
        ymActorUpdate(t, cam, cam, 0.1f);
        EXPECT_EQ(played(t), c.fires) << c.trigger << " at " << c.distance;
        ygReleaseObject(t);
    }
}

TEST_F(EventTest, RecycleGatesEveryTrigger)
{
    // ALWAYS with recycle 5, stepped a second at a time: seconds 0, 5, 10 and 15.
    ygObject_t *t = target();
    // ALWAYS fires on the very first update, and the five second gate then passes it again at
    // every fifth one.
    ygObject_t *e = event(t, "ALWAYS", "PLAY");
    ymActorSetParam(e, "RECYCLE", "5");
    std::string when;
    for (int second = 0; second < 20; second++) {
        ymActorUpdate(t, cam, cam, 1.0f);
        if (played(t))
            when += std::to_string(second) + " ";
    }
    EXPECT_EQ(when, "0 5 10 15 ");
    // The gate holds for picks too, and restarts after an action on a target of no matching type.
    ymActorEventSetTrigger(e, YM_TRIGGER_PICK);
    // The last firing was at second 15, and seconds 16 to 19 used up four of the five, so the gate
    // is still shut. It is opened by hand to let the first pick through.
    ev(e)->recycleLeft = 0;
    ymActorFirePickEvents(t);
    ymActorFirePickEvents(t);
    EXPECT_EQ(played(t), 1);
    // The full period is back: the pick restarted the gate, and no update has run since to count
    // it down.
    EXPECT_EQ(ev(e)->recycleLeft, 5.0f);
    ygReleaseObject(t);

    // TIMER 2 fires every two seconds; ONCE fires once and disables the event.
    t = target();
    event(t, "TIMER 2", "PLAY");
    when.clear();
    // Half second steps add up exactly in floating point: step 4 is 2.0 seconds and step 8 is 4.0.
    // Unlike ALWAYS, the timer does not fire at the start.
    for (int step = 1; step <= 8; step++) {
        ymActorUpdate(t, cam, cam, 0.5f);
        if (played(t))
            when += std::to_string(step) + " ";
    }
    EXPECT_EQ(when, "4 8 ");
    ygReleaseObject(t);
    t = target();
    e = event(t, "ONCE", "PLAY");
    ymActorUpdate(t, cam, cam, 0.5f);
    ymActorUpdate(t, cam, cam, 0.5f);
    // The mode is read directly, not through played(), so it still shows the PLAY from the first
    // of the two updates.
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_PLAY);
    EXPECT_EQ(ymActorEventGetEnabled(e), 0);
    ygReleaseObject(t);
}

TEST_F(EventTest, ActionsReachTheirTargetType)
{
    addSound();
    addPartSys();
    ygObject_t *t = target();
    ygObject_t *e = event(t, nullptr, nullptr);
    // Row order matters. Only the play mode is reset between rows, while visibility and collision
    // carry over: SHOW has to undo the HIDE before it, and COLLIDEON the COLLIDEOFF. ENABLE
    // changes none of the three values on a solid.
    const struct {
        const char *action;
        int mode, visible, collide;
    } cases[] = {{"LOOP", YM_PLAY_LOOP, 1, 1},  {"REVERSE", YM_PLAY_REVERSE, 1, 1}, {"HIDE", YM_PLAY_STOP, 0, 1},
                 {"SHOW", YM_PLAY_STOP, 1, 1},  {"COLLIDEOFF", YM_PLAY_STOP, 1, 0}, {"COLLIDEON", YM_PLAY_STOP, 1, 1},
                 {"ENABLE", YM_PLAY_STOP, 1, 1}};
    for (const auto &c : cases) {
        ymActorSolidSetPlayMode(t, YM_PLAY_STOP);
        ymActorSetParam(e, "ACTION", c.action);
        // The action is performed directly, so this event needs no trigger and no update.
        ymActorEventDoAction(e);
        EXPECT_EQ(ymActorSolidGetPlayMode(t), c.mode) << c.action;
        EXPECT_EQ(ymActorSolidGetVisible(t), c.visible) << c.action;
        EXPECT_EQ(ymActorSolidGetCollide(t), c.collide) << c.action;
    }
    ygReleaseObject(t);

    ygObject_t *hum = ygGetActor("s\\hum.wav"), *smoke = ygGetActor("fx\\smoke.yps");
    ASSERT_NE(hum, nullptr) << log();
    // An action works on the event's parent, here the sound, where LOOP lands in the sound's own
    // play mode.
    ymActorEventDoAction(event(hum, nullptr, "LOOP"));
    EXPECT_EQ(data<ymActorSnd_t>(hum)->playMode, YM_PLAY_LOOP);
    ymActorEventDoAction(event(smoke, nullptr, "DISABLE"));
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->enabled, 0);
    // An event switches its sibling-turned-target event off.
    ygObject_t *inner = event(hum, "ALWAYS", "STOP");
    ymActorEventDoAction(event(inner, nullptr, "DISABLE"));
    EXPECT_EQ(ymActorEventGetEnabled(inner), 0);
    ygReleaseObject(hum);
    ygReleaseObject(smoke);

    ygObject_t *solid = target();
    // A solid passed where an event is expected is refused with a log line naming the function.
    ymActorEventDoAction(solid);
    EXPECT_TRUE(logHas("ymActorEventDoAction: invalid actor"));
    ymActorEventSetActionAI(solid, 1, 2, 3, YM_ACTION_AIFISH);
    EXPECT_TRUE(logHas("ymActorEventSetActionAI: invalid actor"));
    ygReleaseObject(solid);
}

TEST_F(EventTest, MessagesTravelThroughThePostOffice)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ASSERT_NE(po, nullptr);
    // A broadcast reaches this mailbox too, which lets the test know when delivery has happened.
    ypoMailBox_t *probe = ypoCreateMailbox(po, "probe");
    ygObject_t *t = target();
    ygObject_t *e = event(t, "RCVMSG OPEN", "PLAY");
    // Setting the RCVMSG trigger is enough to open the mailbox; no update is needed first.
    ASSERT_NE(ev(e)->mailbox, nullptr);
    // An actor name can be longer than a mailbox name, so the comparison covers only the part that
    // fits.
    EXPECT_EQ(std::string(ev(e)->mailbox->name, 0, YPO_NAME_SIZE), std::string(e->name).substr(0, YPO_NAME_SIZE));
    // The wanted name matches as a prefix and by exact case: "OPENDOOR" begins with "OPEN" and
    // fires, while "DOOROPEN" only contains it and "open" differs in case.
    const struct {
        const char *text;
        int fires;
    } cases[] = {{"OPEN", 1}, {"OPENDOOR", 1}, {"DOOROPEN", 0}, {"open", 0}};
    for (const auto &c : cases) {
        deliver(probe, c.text);
        ymActorUpdate(t, cam, cam, 0.1f);
        EXPECT_EQ(played(t), c.fires) << c.text;
    }
    ygReleaseObject(t);

    // SNDMSG broadcasts; TELEPORT and CHANGESCENE go to "scenemgr" alone; no text posts nothing.
    ypoMailBox_t *mgr = ypoCreateMailbox(po, YM_SCENEMGR_MAILBOX);
    ygObject_t *sender = event(nullptr, nullptr, "SNDMSG OPENDOOR");
    ymActorEventDoAction(sender);
    ypoMessage_t m;
    ASSERT_TRUE(nextMessage(probe, &m));
    EXPECT_STREQ(m.text, "OPENDOOR");
    // The broadcast lands here as well and has to be taken out, or the TELEPORT check below would
    // read it instead.
    ASSERT_TRUE(nextMessage(mgr, &m));
    ymActorSetParam(sender, "ACTION", "TELEPORT 1 2 3 4 5");
    ymActorEventDoAction(sender);
    // The silent SNDMSG sits between the two scene manager messages. Had it been broadcast, it
    // would turn up in this mailbox ahead of CHANGESCENE and break the last text check.
    ymActorEventSetAction(sender, YM_ACTION_SNDMSG);   // without text
    ymActorEventDoAction(sender);
    ymActorSetParam(sender, "ACTION", "CHANGESCENE chat12.yai 0 0 0 0 0");
    ymActorEventDoAction(sender);
    ASSERT_TRUE(nextMessage(mgr, &m));
    EXPECT_STREQ(m.text, "TELEPORT 1.000000 2.000000 3.000000 4.000000 5.000000");
    EXPECT_EQ(m.address, ypoGetMailboxAddress(po, YM_SCENEMGR_MAILBOX));
    ASSERT_TRUE(nextMessage(mgr, &m));
    EXPECT_STREQ(m.text, "CHANGESCENE chat12.yai 0.000000 0.000000 0.000000 0.000000 0.000000");
    // The scene manager's mailbox already has both messages at this point, so an empty probe is
    // not just a late one. The result 2 stands for no message.
    EXPECT_EQ(ypoGetNextMessage(probe, &m), 2);   // the probe got neither
    ygReleaseObject(sender);
}

TEST_F(EventTest, PlayModeTriggersReadTheGrandparent)
{
    addPartSys();
    // The mode tested is that of the event's grandparent, while PLAY acts on its parent. Mode
    // names match without regard to case, as "playmode idle" shows.
    const struct {
        const char *trigger;
        int grandMode;
        int fires;
    } cases[] = {
        {"PLAYMODE WALK|RUN", YM_PLAY_RUN, 1}, {"PLAYMODE WALK|RUN", YM_PLAY_WALK, 1},
        {"PLAYMODE WALK|RUN", YM_PLAY_IDLE, 0}, {"NOTPLAYMODE WALK|RUN", YM_PLAY_RUN, 0},
        {"NOTPLAYMODE WALK|RUN", YM_PLAY_IDLE, 1}, {"NOTPLAYMODE WALK", YM_PLAY_RUN, 1},
        {"NOTPLAYMODE WALK", YM_PLAY_WALK, 0}, {"playmode idle", YM_PLAY_IDLE, 1},
        // Only "|" separates: "WALK,RUN" is one unknown name, which stands for STOP.
        {"PLAYMODE WALK,RUN", YM_PLAY_RUN, 0}, {"PLAYMODE WALK,RUN", YM_PLAY_STOP, 1},
    };
    for (const auto &c : cases) {
        ygObject_t *grand = target(), *t = target();
        ymActorAddChild(grand, t);
        event(t, c.trigger, "PLAY");
        ymActorSolidSetPlayMode(grand, c.grandMode);
        // Only the middle actor is updated, so the grandparent keeps the mode just given to it.
        ymActorUpdate(t, cam, cam, 0.1f);
        EXPECT_EQ(played(t), c.fires) << c.trigger << " " << c.grandMode;
        // The middle actor and its event are children by now and go with the grandparent.
        ygReleaseObject(grand);
    }
    // A particle system is enabled only while the grandparent shows.
    ygObject_t *grand = target(), *smoke = ygGetActor("fx\\smoke.yps");
    ymActorAddChild(grand, smoke);
    event(smoke, "NOTPLAYMODE WALK", "ENABLE");
    // Starts disabled, so that a later 1 can only come from the ENABLE action.
    ymActorPSYSSetEnabled(smoke, 0);
    // The play mode stays the same across both updates; visibility is the only thing that changes
    // between them.
    ymActorSolidSetVisible(grand, 0);
    ymActorUpdate(smoke, cam, cam, 0.1f);
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->enabled, 0);
    ymActorSolidSetVisible(grand, 1);
    ymActorUpdate(smoke, cam, cam, 0.1f);
    EXPECT_EQ(data<ymActorPSYS_t>(smoke)->enabled, 1);
    ygReleaseObject(grand);
}

TEST_F(EventTest, DebugDrawingJoinsThePointsAroundTheBoxCorner)
{
    ygObject_t *e = event(nullptr, "ALWAYS", "SHOW");
    ymActorSetPos(e, 2, 3, 4);
    // The refresh brings the box up to date with the new position, and the corner read below
    // depends on it.
    ymActorRefresh(e);
    const float *p = rec(e)->boxMin;
    // Eight cyan lines joining the points one unit from the corner along the axes: x with z, and
    // y with z, on either side.
    const float pairs[8][6] = {
        {1, 0, 0, 0, 0, 1},  {1, 0, 0, 0, 0, -1},  {-1, 0, 0, 0, 0, -1}, {-1, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, 0, 1},  {0, 1, 0, 0, 0, -1},  {0, -1, 0, 0, 0, -1}, {0, -1, 0, 0, 0, 1},
    };
    // Returns the vertices that one drawing call leaves in the batch. The batch is emptied first
    // so nothing older is counted, and the vertices are copied out before it is emptied again.
    auto drawn = [](const std::function<void()> &draw) {
        Y3D_BatchDiscard();
        draw();
        int n = 0;
        Y3D_BatchPending(&n, nullptr);
        std::vector<Y3DTLVERTEX> v(Y3D_BatchVertices(), Y3D_BatchVertices() + n);
        Y3D_BatchDiscard();
        return v;
    };
    // The expected vertices come from the line function itself, under the same camera, so no
    // projected coordinates have to be written down here.
    std::vector<Y3DTLVERTEX> want = drawn([&] {
        for (const auto &l : pairs)
            Y3D_DrawLine3D(cam, p[0] + l[0], p[1] + l[1], p[2] + l[2], 0, 1, 1, 1, p[0] + l[3], p[1] + l[4],
                           p[2] + l[5], 0, 1, 1, 1);
    });
    // Eight lines of two vertices each. A line dropped from view would lower the count and weaken
    // the comparison below.
    ASSERT_EQ(want.size(), 16u);   // every line in view
    std::vector<Y3DTLVERTEX> got = drawn([&] { ymActorDraw(e, cam); });
    ASSERT_EQ(got.size(), want.size());
    // The comparison goes index by index, so the order of the lines and of their ends has to match
    // too.
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(got[i].z, want[i].z) << i;
        EXPECT_EQ(got[i].diffuse, want[i].diffuse) << i;
    }
    ygReleaseObject(e);
}

TEST_F(EventTest, TextParametersKeepTheirOrderAndRefuseWhatDoesNotFit)
{
    // The longest texts that are accepted: 127 characters for a name and 31 for a mode list. Rows
    // below add one more character to each and expect a refusal.
    const std::string name127(127, 'n'), list31 = "WALK|RUN|IDLE|FLY|TURN|WAVE|CLA";
    // Keywords are found anywhere in the value, and a fixed order settles which one wins:
    // "PROXIMITY PICK" is PICK, and "CHANGESCENE SHOWROOM" is SHOW because SHOWROOM contains it.
    // TPPRST adds 2048 to x for a first number of 1, and CSPRST turns its numbers 0 7 8 9 into 0 0
    // 7 8 9. A refusal leaves NONE and no text. The side a row does not test is 0, as in a new
    // event.
    const struct {
        const char *keyword;
        std::string value;
        ymEventTrigger_t trigger;
        ymEventAction_t action;
        const char *text;   // the action text, or the message name / mode list for triggers
        const char *line;   // a refusal's log line, or null
    } cases[] = {
        {"TRIGGER", "NOTPLAYMODE WALK", YM_TRIGGER_NOTPLAYMODE, 0, "WALK", nullptr},
        {"TRIGGER", "PROXIMITY PICK", YM_TRIGGER_PICK, 0, nullptr, nullptr},
        {"TRIGGER", "PLAYMODE ALWAYS", YM_TRIGGER_ALWAYS, 0, nullptr, nullptr},
        {"TRIGGER", "on COLLISION", YM_TRIGGER_COLLISION, 0, nullptr, nullptr},
        {"TRIGGER", "RCVMSG " + name127, YM_TRIGGER_RCVMSG, 0, name127.c_str(), nullptr},
        {"TRIGGER", "RCVMSG " + name127 + "n", YM_TRIGGER_NONE, 0, nullptr, "name too long"},
        {"TRIGGER", "RCVMSG", YM_TRIGGER_NONE, 0, nullptr, "name missing"},
        {"TRIGGER", "NOTPLAYMODE " + list31, YM_TRIGGER_NOTPLAYMODE, 0, list31.c_str(), nullptr},
        {"TRIGGER", "PLAYMODE " + list31 + "P", YM_TRIGGER_NONE, 0, nullptr, "mode list too long"},
        {"TRIGGER", "PROXIMITY 10", YM_TRIGGER_NONE, 0, nullptr, "two numbers wanted"},
        {"TRIGGER", "SOMETIMES", YM_TRIGGER_NONE, 0, nullptr, "unknown trigger"},
        {"ACTION", "CHANGESCENE SHOWROOM 1 2 3 4 5", 0, YM_ACTION_SHOW, nullptr, nullptr},
        {"ACTION", "COLLIDEOFF", 0, YM_ACTION_COLLIDEOFF, nullptr, nullptr},
        {"ACTION", "SNDMSG OPEN DOOR", 0, YM_ACTION_SNDMSG, "OPEN", nullptr},
        {"ACTION", "SNDMSG " + std::string(256, 'm'), 0, YM_ACTION_NONE, nullptr, "message too long"},
        {"ACTION", "TPPRST 0 100 200 5 90 0", 0, YM_ACTION_TELEPORT,
         "TELEPORT 100.000000 200.000000 5.000000 90.000000 0.000000", nullptr},
        {"ACTION", "TPPRST 1 0 0 0 0 0", 0, YM_ACTION_TELEPORT,
         "TELEPORT 2048.000000 0.000000 0.000000 0.000000 0.000000", nullptr},
        {"ACTION", "CSPRST hall 0 7 8 9", 0, YM_ACTION_CHANGESCENE,
         "CHANGESCENE hall 0.000000 0.000000 7.000000 8.000000 9.000000", nullptr},
        {"ACTION", "go TELEPORT 1 2 3 4 5", 0, YM_ACTION_TELEPORT,
         "TELEPORT 1.000000 2.000000 3.000000 4.000000 5.000000", nullptr},
        {"ACTION", "TELEPORT 1 2 3", 0, YM_ACTION_NONE, nullptr, "five numbers wanted"},
        {"ACTION", "TELEPORT nan 2 3 4 5", 0, YM_ACTION_NONE, nullptr, "five numbers wanted"},
        {"ACTION", "CHANGESCENE " + name127 + "n 1 2 3 4 5", 0, YM_ACTION_NONE, nullptr, "scene name too long"},
        {"ACTION", "AIANIMAL 5 50", 0, YM_ACTION_AIANIMAL, nullptr, nullptr},
        {"ACTION", "AIFISH 5 50", 0, YM_ACTION_NONE, nullptr, "numbers wanted"},
        {"ACTION", "JUMP", 0, YM_ACTION_NONE, nullptr, "unknown action"},
    };
    for (const auto &c : cases) {
        // A new event for each row, so that NONE after a refusal is not left over from the row
        // before.
        ygObject_t *e = event(nullptr, nullptr, nullptr);
        ymActorSetParam(e, c.keyword, c.value.c_str());
        EXPECT_EQ(ymActorEventGetTrigger(e), c.trigger) << c.value;
        EXPECT_EQ(ymActorEventGetAction(e), c.action) << c.value;
        // The event keeps three separate texts, and the trigger tells which one to look at. The >=
        // relies on the two play mode triggers having the highest values of those used here. Rows
        // without text expect a null pointer, which EXPECT_STREQ accepts only against another
        // null.
        const char *text = c.trigger == YM_TRIGGER_RCVMSG ? ev(e)->message
                           : c.trigger >= YM_TRIGGER_NOTPLAYMODE ? ev(e)->modes
                                                                  : ev(e)->text;
        EXPECT_STREQ(text, c.text) << c.value;
        if (c.line) {
            EXPECT_TRUE(logHas(c.line)) << c.value;
        }
        ygReleaseObject(e);
    }
    ygObject_t *e = event(nullptr, nullptr, nullptr);
    // FALSE goes first, so the lower case "true" after it has something to fail to change.
    ymActorSetParam(e, "ENABLED", "FALSE");
    EXPECT_EQ(ymActorEventGetEnabled(e), 0);
    ymActorSetParam(e, "ENABLED", "true");   // exact words only
    EXPECT_EQ(ymActorEventGetEnabled(e), 0);
    ymActorSetParam(e, "RECYCLE", "2.5");
    EXPECT_EQ(ev(e)->recyclePeriod, 2.5f);
    ygReleaseObject(e);
}

TEST_F(EventTest, EventBlocksReadAndWriteBack)
{
    // Packs floats one after another, as the triggers and actions with numbers store them.
    auto f32s = [](std::initializer_list<float> v) {
        std::string out;
        for (float f : v)
            ybAppendF32(out, f);
        return out;
    };
    auto u32 = [](uint32_t v) {
        std::string out;
        ybAppendU32(out, v);
        return out;
    };
    const std::string teleport = "TELEPORT 1.000000 2.000000 3.000000 4.000000 5.000000";
    // In a block the trigger number is followed by that trigger's own data, then the action number
    // by its own. Trigger 1 carries two floats, 5 carries one, 4 and 9 carry a text, and 6 carries
    // nothing. A wrong length in one part would shift everything after it.
    const struct {
        const char *what;
        std::string block;
        bool reads, same;   // read at all; written back byte for byte
    } cases[] = {
        {"proximity, teleport", yaigEventBlock(4, 1, 2, 1, f32s({10, 20}), 11, yaigText(teleport)), true, true},
        {"rcvmsg, sndmsg", yaigEventBlock(4, 1, 0, 4, yaigText("OPEN"), 4, yaigText("SHUT")), true, true},
        {"rcvmsg without name", yaigEventBlock(4, 0, 0, 4, yaigText(""), 5, ""), true, true},
        {"timer, fish", yaigEventBlock(4, 1, 0, 5, f32s({3}), 16, f32s({5, 50, 3})), true, true},
        {"playmode list", yaigEventBlock(4, 1, 0, 9, yaigText("WALK|RUN"), 1, ""), true, true},
        {"sndmsg without text", yaigEventBlock(4, 1, 0, 6, "", 4, yaigText("")), true, true},
        {"version 2 play mode number", yaigEventBlock(2, 1, 0, 8, u32(12), 1, ""), true, false},
        {"text of 256", yaigEventBlock(4, 1, 0, 6, "", 4, yaigText(std::string(256, 't'))), false, false},
        {"cut in the trigger", yaigEventBlock(4, 1, 0, 1, f32s({10}), 1, "").substr(0, 20), false, false},
        {"magic Y005", yaigEventBlock(5, 1, 0, 0, "", 0, ""), false, false},
    };
    for (const auto &c : cases) {
        yaigRecord_t r;
        r.type = YM_ACTOR_EVENT;
        r.block = c.block;
        ygObject_t *o = readBack("event", yaigRecord(r));
        EXPECT_EQ(o != nullptr, c.reads) << c.what;
        // Writing back is compared only where the input is already in the form the writer
        // produces. The version 2 block stores its mode as the number 12, and reading turns that
        // into the name WAVE.
        if (o && c.same) {
            EXPECT_EQ(written(o), yaigRecord(r)) << c.what;
        }
        // Only the version 2 row gets here, so its expected values are fixed. Another row that
        // reads but differs when written would need values of its own.
        if (o && !c.same) {
            EXPECT_STREQ(ev(o)->modes, "WAVE");
            EXPECT_EQ(ymActorEventGetTrigger(o), YM_TRIGGER_NOTPLAYMODE);
        }
        // A block with an empty message name still opens a mailbox.
        if (o && ymActorEventGetTrigger(o) == YM_TRIGGER_RCVMSG) {
            EXPECT_NE(ev(o)->mailbox, nullptr) << c.what;
        }
        ygReleaseObject(o);
    }
}

TEST_F(EventTest, InstanceBlockMakesAnEventWithoutBase)
{
    ymgModel_t m = rootModel();
    // The node shares its name with the text block below, which is how the block's settings find
    // their place in the model.
    m.nodes.push_back(node("door", "root", false, m.nodes[0]));
    addModel("host", ymgModel(m),
             "door\n{\nTYPE EVENT\nBASEOBJNAME -\nURL -\nACTUALURL -\nDESCRIPTOR -\nTRIGGER PROXIMITY 0 5\n"
             "ACTION HIDE\nRECYCLE 3\n}\n");
    ygObject_t *host = ygGetActor("m\\host.y3c");
    ASSERT_NE(host, nullptr);
    ASSERT_NE(rec(host)->children, nullptr) << log();
    // Borrowed from the child list; releasing the host at the end takes care of it.
    ygObject_t *e = (ygObject_t *)rec(host)->children->item;
    ASSERT_EQ(ymActorIsType(e, YM_ACTOR_EVENT), 1);
    // The "-" given for BASEOBJNAME means no base, so this event exists only through its instance
    // block.
    EXPECT_EQ(rec(e)->base, nullptr);
    EXPECT_EQ(ev(e)->farDist, 5.0f);
    EXPECT_EQ(ev(e)->recyclePeriod, 3.0f);
    // Distance 1 lies within the 0 to 5 range, so the update fires HIDE on the host.
    place(1, 0, 0, -1, 0, 0);
    ymActorUpdate(host, cam, cam, 0.1f);
    EXPECT_EQ(ymActorSolidGetVisible(host), 0);
    ygReleaseObject(host);
}

TEST_F(EventTest, PickAndCollisionFireTheirEvents)
{
    ygObject_t *t = target();
    event(t, "PICK", "HIDE");
    event(t, "COLLISION", "REVERSE");
    // A pick fires only the PICK event: the target is hidden, while the mode still at STOP shows
    // that the COLLISION event stayed quiet.
    ymActorFirePickEvents(t);
    EXPECT_EQ(ymActorSolidGetVisible(t), 0);
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_STOP);
    // A unit sphere half a unit in front of the box's slanted face is pushed out.
    ymMoveBox_t box = {};
    float n[3] = {-2, -2, 1}, len = sqrtf(9.0f);   // the face's normal, (0,0,0) (2,0,0) (0,2,4)
    float c[3] = {2.0f / 3, 2.0f / 3, 4.0f / 3};
    for (int i = 0; i < 3; i++) {
        // The squares 4, 4 and 1 add up to 9, so len is 3 and the centre comes to (1/3, 1/3, 1.5).
        // That is half a unit from c, less than the radius of 1, so the sphere overlaps the box.
        box.centre[i] = c[i] + n[i] / len * 0.5f;
        box.boxMin[i] = box.centre[i] - 1;
        box.boxMax[i] = box.centre[i] + 1;
    }
    // Equal half sizes and ratios of 1 make the ellipsoid a plain unit sphere.
    box.halfWidth = box.halfHeight = box.heightRatio = box.widthRatio = box.halfWidthSq = 1;
    // The first call moves the box out of the target, so the second needs an untouched copy to
    // collide again.
    ymMoveBox_t again = box;
    EXPECT_EQ(ymActorCollideEllipsoid(&box, t, 0), 1);
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_STOP);   // no firing asked
    // The last argument asks for the COLLISION events to fire. The target is still hidden from the
    // pick above, and the collision counts all the same.
    EXPECT_EQ(ymActorCollideEllipsoid(&again, t, 1), 1);
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_REVERSE);
    ygReleaseObject(t);
}

// ---- AI ----

class AITest : public EventTest
{
protected:
    ygObject_t *t = nullptr, *e = nullptr;
    AITest()
    {
        // Seeded before anything is drawn, so the walks and turns are the same on every run.
        yrSrand(1);
        // The animation has to be registered before it is fetched two lines below.
        addAnimation();
        t = target();
        ymActorSolidSetAnimation(t, ygGetAnimation("a\\walk.y3a"));
        // No action yet: each test sets its own AI action with its own numbers.
        e = event(t, "ALWAYS", nullptr);
        place(5000, 5000, 0, 1, 0, 0);   // far away
    }
    // Releases the event along with its parent.
    ~AITest() override { ygReleaseObject(t); }
    void addAnimation()
    {
        // Thirty identical keys keep the animation in place, so any movement measured comes from
        // the AI. The second text names the frame range of each mode, several of them sharing
        // frames 0 to 9.
        ymgTrack_t track = {"root", {}};
        for (int i = 0; i < 30; i++)
            track.keys.push_back(ymgTranslationKey(0, 0, 0));
        update("a\\walk.y3a", ymgKeyFramesText({track}));
        update("a\\walk.y3r", "WALK 0 9\nRUN 10 19\nTURN 20 29\nIDLE 0 9\nFLY 0 9\nWAVE 0 9\n");
    }
    // The expected distances and angles per step in these tests rest on the default of a tenth of
    // a second.
    void step(float dt = 0.1f) { ymActorUpdate(t, cam, cam, dt); }
    float z() const
    {
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], t);
        return p[2];
    }
    // Leaves height out, so climbing and diving do not count as distance walked.
    float horizontal(const float *from) const
    {
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], t);
        return hypotf(p[0] - from[0], p[1] - from[1]);
    }
};

TEST_F(AITest, AnimalFleesTenTimesTheDistanceAtEightTimesTheSpeed)
{
    ymActorSetParam(e, "ACTION", "AIANIMAL 5 0");
    // One step with the viewer near starts the flight. Moving the viewer away afterwards keeps it
    // from being started again, so moveLeft can run out.
    place(1, 0, 0, 1, 0, 0);   // nearer than 5
    step();
    place(5000, 5000, 0, 1, 0, 0);
    // The box is 4 high, so the stride is 6 a second; fleeing runs at 48.
    EXPECT_EQ(ev(e)->speedFactor, 8.0f);
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_RUN);
    // The stride taken in the first step, 48 * 0.1, counted here because the positions are
    // compared only from now on.
    float walked = 4.8f;
    float last[3];
    ymActorGetPos(&last[0], &last[1], &last[2], t);
    while (ev(e)->moveLeft > 0) {
        step();
        float d = horizontal(last);
        EXPECT_LE(d, 4.8f + 1e-3f);
        walked += d;
        ymActorGetPos(&last[0], &last[1], &last[2], t);
    }
    // Ten times the flee distance, the last stride taken whole.
    EXPECT_GE(walked, 50.0f);
    EXPECT_LT(walked, 50.0f + 4.8f);
    EXPECT_EQ(z(), 0.0f);   // on the ground (no scene: height 0)
}

TEST_F(AITest, AnimalWandersInStraightWalksAndBoundedTurns)
{
    // A flee distance of 0 keeps the animal wandering whatever the viewer does.
    ymActorSetParam(e, "ACTION", "AIANIMAL 0 0");
    float lastHeading = 0, lastTurn = 0, lastMove = 0;
    int turns = 0, walks = 0;
    for (int i = 0; i < 200000; i++) {
        step();
        ymActorEvent_t *a = ev(e);
        // turnLeft grows only when a new turn is drawn. Its first step of 2 degrees is already
        // spent when the test sees it, hence the 2 added back before checking the range of 1 to
        // 180.
        if (a->turnLeft > lastTurn) {   // a new turn
            EXPECT_GE(a->turnLeft + 2.0f, 1.0f);
            EXPECT_LE(a->turnLeft + 2.0f, 180.0f + 1e-3f);
            turns++;
        }
        // A new walk has likewise already lost its first stride, 6 * 0.1 = 0.6, which is added
        // back for the lower limit of 12.
        if (a->moveLeft > lastMove + 1) {   // a new walk
            EXPECT_GE(a->moveLeft + 0.6f, 12.0f);
            EXPECT_LE(a->moveLeft, 100.0f);
            EXPECT_EQ(a->speedFactor, 1.0f);
            walks++;
        }
        float dh = fabsf(a->heading - lastHeading);
        // Passing from 179 to -179 is a turn of 2 degrees but a difference of 358, so both forms
        // are accepted.
        EXPECT_TRUE(dh <= 2.0f + 1e-3f || dh >= 358.0f) << dh;   // 20 degrees a second, wrapped at 180
        lastHeading = a->heading;
        lastTurn = a->turnLeft;
        lastMove = a->moveLeft;
    }
    EXPECT_GT(turns, 5);
    EXPECT_GT(walks, 5);
}

TEST_F(AITest, FishKeepsSwimmingWithinItsDepth)
{
    // The swimming depth is centred on this position: -10 with a range of 3 gives -13 to -7.
    ymActorSetPos(t, 0, 0, -10);
    ymActorSetParam(e, "ACTION", "AIFISH 0 0 3");
    // Both start outside the band, on the far side, so the first step replaces them with a real
    // depth.
    float low = 0, high = -20, start[3] = {0, 0, -10};
    for (int i = 0; i < 200000; i++) {
        step();
        EXPECT_EQ(ev(e)->speedFactor, 1.0f);
        low = fminf(low, z());
        high = fmaxf(high, z());
    }
    EXPECT_GE(low, -13.0f);
    EXPECT_LE(high, -7.0f);
    EXPECT_LT(low, -10.5f);   // it did change depth, both ways
    EXPECT_GT(high, -9.5f);
    EXPECT_GT(horizontal(start), 0.0f);
}

TEST_F(AITest, BirdClimbsFourASecondAndFallsEight)
{
    // The third number is the height to climb when scared.
    ymActorSetParam(e, "ACTION", "AIBIRD 5 0 20");
    place(1, 0, 0, 1, 0, 0);   // scared: climbs by p3
    step();
    place(5000, 5000, 0, 1, 0, 0);
    // Climbing at 4 a second gives 0.4 in the first step.
    EXPECT_NEAR(z(), 0.4f, 1e-4f);
    float before = z();
    int climbing = 0;
    while (ev(e)->verticalLeft > 0 && climbing < 100) {
        step();
        // The last step may be cut short by the cap, so only the steps below it must measure a
        // full 0.4.
        if (z() < 20.0f - 1e-3f) {   // short of the cap at home z + 20
            EXPECT_NEAR(z() - before, 0.4f, 1e-3f);
        }
        before = z();
        climbing++;
    }
    // Climbing 20 at 0.4 a step takes 50 steps. One was taken before the loop, which leaves 49,
    // and rounding may add one more.
    EXPECT_GE(climbing, 49);
    EXPECT_LE(climbing, 50);
    EXPECT_NEAR(z(), 20.0f, 1e-2f);
    EXPECT_EQ(ymActorSolidGetPlayMode(t), YM_PLAY_FLY);
    // No more climbing: it falls 8 a second to the ground.
    for (int i = 0; i < 10; i++) {
        before = z();
        step();
        EXPECT_NEAR(before - z(), 0.8f, 1e-3f);
    }
    // The remaining 12 need 15 steps. The others show that it stays at height 0 and does not sink
    // below it.
    for (int i = 0; i < 40; i++)
        step();
    EXPECT_EQ(z(), 0.0f);
}

}   // namespace
