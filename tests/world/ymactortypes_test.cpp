// Sound and particle-system actors: the mixer calls of a sound actor checked on the recording
// double, and particle-system copies placed with their actors.
#include <cstdio>

#include "tests/world/ymactorfixture.h"

namespace
{

// Sound checks compare the text lines the recording mixer logs, so the order of the calls and
// their arguments both count.
class SoundActorTest : public ActorTest
{
protected:
    // The base constructor has already started the engine, so the wave file is in place before a
    // test asks for an actor on it.
    SoundActorTest() { addSound(); }
    // Builds the "w<handle>" text that PlayEx lines carry. The handle is read from the sound
    // object the actor is based on, because its number is not known in advance.
    static std::string wave(ygObject_t *actor)
    {
        char w[32];
        snprintf(w, sizeof w, "w%lu", (unsigned long)((ymSound_t *)rec(actor)->base->data)->handle);
        return w;
    }
    // Returns the recorded lines and clears the recorder, so each check sees only what happened
    // since the previous one. Calling it twice in a row gives an empty second result.
    static std::vector<std::string> calls()
    {
        std::vector<std::string> lines = plSoundRecorderLines();
        plSoundRecorderClear();
        return lines;
    }
};

TEST_F(SoundActorTest, LoopStartsOnceAndFollowsItsActor)
{
    ygObject_t *a = ygGetActor("s\\hum.wav");
    ASSERT_NE(a, nullptr);
    ymActorSetPos(a, 8, 4, 0);
    ymActorSetParam(a, "DISTMAP", "100 250 1");
    ymActorSetParam(a, "POSITIONAL", "");
    ymActorSetParam(a, "MODE", "LOOP");
    // Drops whatever loading and parameter setting recorded, so the next check begins with the
    // first update.
    plSoundRecorderClear();
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    // Positions and the set distances reach the mixer at a quarter of their size: (8, 4, 0)
    // becomes (2, 1, 0), and 100 and 250 become 25 and 62.5, while the third DISTMAP number stays
    // 1. PlayEx comes last, once the channel is fully set up, with -1 for a loop.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "FindChannel 0 0 = 0",
                           "SetSourcePosition 0 0 2 1 0",
                           "SetSourceCone2 0 0 1 0 0 360 0 0",
                           "SetDistanceMapping 0 0 16 25 62.5 1",
                           "EnableChannel 0 0 0x109",
                           "PlayEx 0 1 " + wave(a) + " -1 0 = 0",
                       }));
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    // While the wave is playing, an update only asks for the channel's state; a second PlayEx here
    // would mean the loop was restarted.
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetChannelParams 0 = 0 playing 1"}));

    // A move places the source and aims it along the turned x axis at once.
    float turn[16];
    // The angle is in tenths of a degree, so 900 is a quarter turn, taking the x axis to +y.
    // Element 3 is the x translation: 12 arrives at the mixer as 3.
    ygMatrixRotateAxis(turn, 0, 0, 1, 900);
    turn[3] = 12;
    ymActorSetMatrix(a, turn);
    std::vector<std::string> moved = calls();
    // Must stop the test on a mismatch, since both lines are indexed below.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], "SetSourcePosition 0 0 3 0 0");
    float d[3], cone[3];
    // The direction is parsed rather than compared as text because the rotation can leave tiny
    // rounding remainders instead of exact zeros.
    ASSERT_EQ(sscanf(moved[1].c_str(), "SetSourceCone2 0 0 %f %f %f %f %f %f", &d[0], &d[1], &d[2], &cone[0],
                     &cone[1], &cone[2]),
              6);
    EXPECT_NEAR(d[0], 0, 1e-5f);
    EXPECT_NEAR(d[1], 1, 1e-5f);
    EXPECT_EQ(cone[0], 360.0f);
    // The wave of a loop never ends by itself.
    plSoundRecorderEndPlayback(ygEngine.sound, 0);
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    EXPECT_EQ(data<ymActorSnd_t>(a)->playMode, YM_PLAY_LOOP);
    ygReleaseObject(a);
    // The loop still holds channel 0, so releasing the actor has to flush it as the last call.
    EXPECT_EQ(calls().back(), "FlushChannel 0 0");
}

TEST_F(SoundActorTest, PlayStopsAtTheEndAndFreesItsChannelAnUpdateLater)
{
    ygObject_t *a = ygGetActor("s\\hum.wav");
    ymActorSetParam(a, "MODE", "PLAY");
    plSoundRecorderClear();
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    std::vector<std::string> started = calls();
    ASSERT_EQ(started.size(), 6u);
    EXPECT_EQ(started[3], "SetDistanceMapping 0 0 16 100 250 1");   // the default goes unscaled
    EXPECT_EQ(started[4], "EnableChannel 0 0 0x0");
    // The same call as for a loop, but with 0 in place of -1, so the wave plays once.
    EXPECT_EQ(started[5], "PlayEx 0 1 " + wave(a) + " 0 0 = 0");

    plSoundRecorderEndPlayback(ygEngine.sound, 0);
    // This update notices that playback ended and only switches the mode to STOP; the channel
    // number stays 0 until the following update flushes it and sets -1.
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    EXPECT_EQ(calls(), (std::vector<std::string>{"GetChannelParams 0 = 0 playing 0"}));
    EXPECT_EQ(data<ymActorSnd_t>(a)->playMode, YM_PLAY_STOP);
    EXPECT_EQ(data<ymActorSnd_t>(a)->channel, 0);
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    EXPECT_EQ(calls(), (std::vector<std::string>{"FlushChannel 0 0"}));
    EXPECT_EQ(data<ymActorSnd_t>(a)->channel, -1);

    // Stopped: moving and updating touch the mixer not at all.
    ymActorSetPos(a, 50, 50, 50);
    ymActorUpdate(a, nullptr, nullptr, 0.1f);
    EXPECT_TRUE(calls().empty());
    ygReleaseObject(a);
    // The channel was already given back, so the release has nothing to flush.
    EXPECT_TRUE(calls().empty());
}

TEST_F(SoundActorTest, NoSessionNoCalls)
{
    ygObject_t *a = ygGetActor("s\\hum.wav");
    ymActorSetSndPlayMode(a, YM_PLAY_LOOP);
    // The session pointer is kept aside and put back before the actor is released, so release and
    // teardown run with the engine as it was started.
    plSoundSession_t *session = ygEngine.sound;
    ygEngine.sound = nullptr;
    plSoundRecorderClear();
    std::string before = log();
    for (int i = 0; i < 3; i++)
        ymActorUpdate(a, nullptr, nullptr, 0.1f);
    ymActorSetPos(a, 1, 2, 3);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(data<ymActorSnd_t>(a)->channel, -1);
    // The missing session is also passed over silently: repeated updates and a move add no log
    // message.
    EXPECT_EQ(log(), before);
    ygEngine.sound = session;
    ygReleaseObject(a);
}

TEST_F(SoundActorTest, TextParameters)
{
    ygObject_t *a = ygGetActor("s\\hum.wav");
    auto *s = data<ymActorSnd_t>(a);
    ymActorSetParam(a, "ATTENUATE", "FALSE");   // the value is not read
    EXPECT_EQ(ymActorGetSndType(a), YM_SND_ATTENUATE);
    ymActorSetParam(a, "CONE", "90 180");       // fewer than three numbers: nothing changes
    ymActorSetParam(a, "DISTMAP", "8");
    EXPECT_EQ(s->cone[0], 360.0f);
    EXPECT_EQ(s->distMap[0], 100.0f);
    ymActorSetParam(a, "CONE", "90 180 0.5");
    EXPECT_EQ(s->cone[1], 180.0f);
    // WALK is not taken as a mode for sounds, and keywords are matched by exact case, so neither
    // line moves the actor out of STOP.
    ymActorSetParam(a, "MODE", "WALK");
    ymActorSetParam(a, "mode", "LOOP");
    EXPECT_EQ(s->playMode, YM_PLAY_STOP);
    // Passes the shared base object instead of the actor made from it; the setter refuses it and
    // logs a message.
    ymActorSetSndType(rec(a)->base, 1);   // not an actor
    EXPECT_TRUE(logHas("ymActorSetSndType: invalid actor"));
    ygReleaseObject(a);
}

// ---- particle systems ----

class PSysActorTest : public ActorTest
{
protected:
    PSysActorTest() { addPartSys(); }
    // Reads the first emitter of the actor's own system, which is the only one in the test file.
    // The actor and its list must exist, as nothing is checked here.
    static Y3DEMITTER *emitter(ygObject_t *a)
    {
        return (Y3DEMITTER *)data<ymActorPSYS_t>(a)->system->emitters->first->data;
    }
    static Y3DATTRACTOR *attractor(ygObject_t *a)
    {
        return (Y3DATTRACTOR *)data<ymActorPSYS_t>(a)->system->attractors->first->data;
    }
    static void expectVec(const float *v, float x, float y, float z)
    {
        EXPECT_NEAR(v[0], x, 1e-4f);
        EXPECT_NEAR(v[1], y, 1e-4f);
        EXPECT_NEAR(v[2], z, 1e-4f);
    }
};

TEST_F(PSysActorTest, EachActorPlacesItsOwnCopy)
{
    // Two actors from one file, so that moving one can show whether the other or the file's own
    // system is disturbed.
    ygObject_t *a = ygGetActor("fx\\smoke.yps"), *b = ygGetActor("fx\\smoke.yps");
    ASSERT_NE(a, nullptr);
    ymActorSetPos(a, 100, 0, 0);
    // The file's emitter position (1, 0, 0) plus the actor's (100, 0, 0).
    expectVec(emitter(a)->pos, 101, 0, 0);
    expectVec(emitter(b)->pos, 1, 0, 0);
    auto *file = (ymPartSys_t *)rec(a)->base->data;
    // The loaded file's system keeps its unplaced values, which later actors are copied from.
    expectVec(((Y3DEMITTER *)file->system->emitters->first->data)->pos, 1, 0, 0);

    // A quarter turn about z: directions turn, lengths stay.
    float turn[16];
    // A quarter turn maps (x, y) to (-y, x): velocity (10, 0, 0) becomes (0, 10, 0), and the
    // attractor at (0, 2, 0) goes to (-2, 0, 0).
    ygMatrixRotateAxis(turn, 0, 0, 1, 900);
    ymActorSetMatrix(b, turn);
    expectVec(emitter(b)->vel, 0, 10, 0);
    expectVec(emitter(b)->params, -3, 0, 0);
    expectVec(emitter(b)->pos, 0, 1, 0);
    expectVec(attractor(b)->pos, -2, 0, 0);
    expectVec(attractor(b)->dir, -1, 0, 0);
    expectVec(emitter(a)->vel, 10, 0, 0);
    ygReleaseObject(a);
    ygReleaseObject(b);
}

TEST_F(PSysActorTest, DisabledActorsReadBackSpawnNothing)
{
    ygObject_t *a = ygGetActor("fx\\smoke.yps");
    ymActorSetParam(a, "ENABLED", "true");   // exact case only
    EXPECT_EQ(data<ymActorPSYS_t>(a)->enabled, 1);
    ymActorSetParam(a, "ENABLED", "FALSE");
    EXPECT_EQ(data<ymActorPSYS_t>(a)->enabled, 0);
    // The actor is written out while disabled, so enabling it again below does not affect this
    // copy. The two copies use different file names to keep them apart.
    ygObject_t *off = readBack("off", written(a));
    ymActorSetParam(a, "ENABLED", "TRUE");
    ygObject_t *on = readBack("on", written(a));
    ASSERT_NE(off, nullptr);
    ASSERT_NE(on, nullptr);
    // Both copies get the same ten steps, one second in total; the enabled one proves that this is
    // long enough to spawn, which gives the zero count of the other its meaning.
    for (int i = 0; i < 10; i++) {
        ymActorUpdate(off, nullptr, nullptr, 0.1f);
        ymActorUpdate(on, nullptr, nullptr, 0.1f);
    }
    EXPECT_EQ(emitter(off)->liveCount, 0);
    EXPECT_GT(emitter(on)->liveCount, 0);
    for (ygObject_t *o : {a, off, on})
        ygReleaseObject(o);
}

}   // namespace
