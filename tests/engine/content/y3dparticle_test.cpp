// Particle simulation: systems and copies, emission modes, spawn shapes and draws from a scripted
// random source, palette modes, attractors, the particle step and its boxes, refused settings.
#include <cmath>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/y3dparticle.h"
#include "runtime/yrand.h"

namespace {

// The scripted random source: values handed out in order, 16384 once the script runs dry.
std::deque<int> g_script;
// Counts every draw, including those after the script has run out, so tests can check how many
// numbers an operation consumes.
int g_draws;
int scripted()
{
    g_draws++;
    // 16384 of 32767 is just over one half, so a centred draw comes out close to 0 and unscripted
    // particles hardly deviate.
    if (g_script.empty())
        return 16384;
    int v = g_script.front();
    g_script.pop_front();
    return v;
}

// The settings of one emitter, with the defaults of a script block.
struct Settings {
    int enabled = 1, mode = Y3D_EMIT_CONSTANT, emitShape = Y3D_EMITSHAPE_POINT;
    std::vector<float> params = {0, 0, 0};
    int maxParticles = 15;
    std::vector<float> position = {0, 0, 0}, velocity = {0, 0, 0};
    float variance = 0, dampening = 1, life = 1, decay = 0, size = 1, growth = 0, rate = 0;
    int shape = Y3D_PSHAPE_POINT;
    float colour[4] = {1, 1, 1, 1};
    int fade = 0, autoSize = 0, randomLife = 0, randomDecay = 0, randomImage = 0;
    int paletteMode = Y3D_PALMODE_OFF;
    Y3DPALETTE *palette = nullptr;
    int paletteStart = 0, paletteEnd = 255;
    float paletteRate = 0;
    int alphaMode = 0, blendMode = 1, transform = 0;
    const float *matrix = nullptr;

    // Returns null when the settings are refused, and the caller owns the result. Tests that
    // expect a refusal call this directly, and the others go through make().
    Y3DEMITTER *create() const
    {
        return Y3D_EmitterCreate(enabled, mode, emitShape, params.data(), maxParticles, position.data(),
                                 velocity.data(), variance, dampening, life, decay, size, growth, rate, shape,
                                 colour[0], colour[1], colour[2], colour[3], fade, autoSize, randomLife, randomDecay,
                                 randomImage, paletteMode, palette, paletteStart, paletteEnd, paletteRate, alphaMode,
                                 blendMode, transform, matrix);
    }
};

class Particles : public ::testing::Test {
protected:
    // Emitters are given a pointer to this record. As a member of the fixture it outlives them,
    // since TearDown frees them all.
    Y3DPALETTE paletteRecord = {};
    Y3DPALETTE *palette = &paletteRecord;
    std::vector<Y3DEMITTER *> emitters;
    std::vector<Y3DPARTICLESYSTEM *> systems;

    void SetUp() override
    {
        Y3D_ParticlePoolCreate();
        // Script and counter are globals, so values left over from an earlier test have to be
        // cleared.
        g_script.clear();
        g_draws = 0;
        Y3D_ParticleSetRandom(scripted);
        // Entry i is (i/255, 0, 1 - i/255, 1), so a colour names its entry.
        for (int i = 0; i < 256; i++) {
            palette->colour[i][0] = (float)i / 255.0f;
            palette->colour[i][1] = 0.0f;
            palette->colour[i][2] = 1.0f - (float)i / 255.0f;
            palette->colour[i][3] = 1.0f;
        }
    }
    void TearDown() override
    {
        // The order matters: systems free the emitters and attractors they own, then the loose
        // emitters go, and the pool that holds their particles comes last.
        for (Y3DPARTICLESYSTEM *s : systems)
            Y3D_ParticleSystemFree(s);
        for (Y3DEMITTER *e : emitters)
            Y3D_EmitterFree(e);
        Y3D_ParticleSetRandom(nullptr);
        Y3D_ParticlePoolFree();
    }
    // Creates an emitter that is expected to be valid and records it for TearDown.
    Y3DEMITTER *make(const Settings &s)
    {
        Y3DEMITTER *e = s.create();
        EXPECT_NE(e, nullptr);
        if (e)
            emitters.push_back(e);
        return e;
    }
    // A system that owns the emitter (taken out of the fixture's own list).
    Y3DPARTICLESYSTEM *systemWith(Y3DEMITTER *e)
    {
        Y3DPARTICLESYSTEM *s = Y3D_ParticleSystemCreate();
        EXPECT_NE(s, nullptr);
        systems.push_back(s);
        if (e) {
            // The system frees its emitters, so the emitter must leave the fixture's list first or
            // it would be freed twice.
            std::erase(emitters, e);
            Y3D_ParticleSystemAddEmitter(s, e);
        }
        return s;
    }
    // Undoes the palette formula. Rounding is needed because i / 255 x 255 may come out slightly
    // below i in floating point.
    static int entryOf(const float *colour) { return (int)std::lround(colour[0] * 255.0f); }
    // Counts by following the links, as an independent check on the live count that the emitter
    // keeps.
    static int listed(const Y3DEMITTER *e)
    {
        int n = 0;
        for (Y3DPARTICLE *p = e->particles; p; p = p->next)
            n++;
        return n;
    }
};

TEST_F(Particles, SystemNeedsPoolAndCopiesWithoutParticles)
{
    // A system cannot be created without the pool. It is created again right after, for the rest
    // of the test and for TearDown.
    Y3D_ParticlePoolFree();
    EXPECT_EQ(Y3D_ParticleSystemCreate(), nullptr);
    Y3D_ParticlePoolCreate();

    Settings st;
    st.maxParticles = 4;
    Y3DEMITTER *e = make(st);
    Y3DPARTICLESYSTEM *s = systemWith(e);
    EXPECT_EQ(s->enabled, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(s->boxMin[i] + s->boxMax[i], 0.0f);
    const float down[3] = {0, 0, -1};
    Y3D_ParticleSystemAddAttractor(s, Y3D_AttractorCreate(1, Y3D_ATTRACT_FORCE, nullptr, nullptr, down, 0, 1));
    Y3D_ParticleSystemUpdate(s, 0.1f);
    ASSERT_EQ(e->liveCount, 4);
    // Enabled is 1 by default, so only the value 0 can show that the copy takes over the setting.
    s->enabled = 0;

    Y3DPARTICLESYSTEM *c = Y3D_ParticleSystemCopy(s);
    ASSERT_NE(c, nullptr);
    // The copy has its own emitter and attractor, so both systems can be freed without releasing
    // anything twice.
    systems.push_back(c);
    EXPECT_EQ(c->enabled, 0);
    ASSERT_EQ(c->emitters->count, 1);
    ASSERT_EQ(c->attractors->count, 1);
    Y3DEMITTER *ce = (Y3DEMITTER *)c->emitters->first->data;
    EXPECT_NE(ce, e);
    EXPECT_EQ(ce->liveCount, 0);
    EXPECT_EQ(ce->particles, nullptr);
    EXPECT_EQ(ce->elapsed, 0.0f);
    EXPECT_EQ(ce->maxParticles, 4);
    EXPECT_EQ(ce->boxMax[2], 0.0f);
    EXPECT_NE(c->attractors->first->data, s->attractors->first->data);
    EXPECT_EQ(((Y3DATTRACTOR *)c->attractors->first->data)->dir[2], -1.0f);
    EXPECT_EQ(c->boxMin[0], 0.0f);

    // Removing drops every entry of the emitter and frees nothing.
    Y3D_ParticleSystemAddEmitter(s, e);
    Y3D_ParticleSystemRemoveEmitter(s, e);
    EXPECT_EQ(s->emitters->count, 0);
    EXPECT_EQ(e->liveCount, 4);
    // After the removal no system owns the emitter, so it goes back to the fixture's list to be
    // freed.
    emitters.push_back(e);
    EXPECT_EQ(Y3D_ParticleSystemCopy(nullptr), nullptr);
}

TEST_F(Particles, DisabledSystemMovesItsParticlesAndEmitsNone)
{
    Settings st;
    st.maxParticles = 3;
    st.velocity = {1, 0, 0};
    st.decay = 1;
    Y3DEMITTER *e = make(st);
    Y3DPARTICLESYSTEM *s = systemWith(e);
    Y3D_ParticleSystemUpdate(s, 0.25f);
    ASSERT_EQ(e->liveCount, 3);
    s->enabled = 0;
    Y3D_ParticleSystemUpdate(s, 0.25f);
    EXPECT_EQ(e->liveCount, 3);
    // A new particle is moved in the update that emits it: two updates of 0.25 s at speed 1 give
    // 0.5.
    EXPECT_FLOAT_EQ(e->particles->pos[0], 0.5f);
    EXPECT_FLOAT_EQ(s->boxMax[0], 1.5f);   // position + size
    Y3D_ParticleSystemUpdate(s, 0.25f);
    Y3D_ParticleSystemUpdate(s, 0.25f);   // life runs out: 1 - 4 x 0.25
    EXPECT_EQ(e->liveCount, 0);
    EXPECT_EQ(e->particles, nullptr);
    // With the minimum above the maximum, the first particle box merged in replaces both ends. A
    // box reset to 0 would always include the origin.
    EXPECT_EQ(s->boxMin[0], 1e38f);   // nothing lives: the box stays inverted
    EXPECT_EQ(s->boxMax[0], -1e38f);
}

TEST_F(Particles, EmissionModes)
{
    // Live counts after each update of 0.5 s; particles live 1 s (life 1, decay 1).
    struct Case {
        const char *name;
        int mode, maxParticles;
        float rate;
        // Trace of the cycle: the gathered time reaches 2 s in the fourth update, and five
        // particles are born with 0.5 s already spent. The fifth update takes their life to 0, so
        // the count drops until the eighth.
        std::vector<int> live;
    } cases[] = {
        {"constant refills dying ones in the same update", Y3D_EMIT_CONSTANT, 10, 0, {10, 10, 10, 10}},
        {"cycle refills when 2 s are gathered, then restarts", Y3D_EMIT_CYCLE, 5, 2.0f, {0, 0, 0, 5, 0, 0, 0, 5}},
        {"burst fires once, then refills every update", Y3D_EMIT_BURST, 4, 1.0f, {0, 4, 4, 4, 4}},
        {"maximum 0 never emits", Y3D_EMIT_CONSTANT, 0, 0, {0, 0}},
        {"negative maximum emits nothing", Y3D_EMIT_CONSTANT, -5, 0, {0, 0}},
        {"negative maximum emits nothing in a stream", Y3D_EMIT_STREAM, -1, 0.1f, {0, 0}},
        {"unknown mode emits nothing", 7, 5, 0, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings st;
        st.mode = c.mode;
        st.maxParticles = c.maxParticles;
        st.rate = c.rate;
        st.decay = 1;
        Y3DEMITTER *e = make(st);
        Y3DPARTICLESYSTEM *s = systemWith(e);
        for (size_t i = 0; i < c.live.size(); i++) {
            Y3D_ParticleSystemUpdate(s, 0.5f);
            EXPECT_EQ(e->liveCount, c.live[i]) << "update " << i + 1;
            EXPECT_EQ(listed(e), e->liveCount);
            // The upper limit for a negative maximum is 0, since a live count cannot go below
            // that.
            EXPECT_LE(e->liveCount, std::max(c.maxParticles, 0));
        }
        EXPECT_FLOAT_EQ(e->elapsed, 0.5f * (float)c.live.size());
        if (c.mode == Y3D_EMIT_BURST) {
            // The burst overwrites its own rate with -1 when it fires. That is how it remembers,
            // and copying or killing the emitter keeps the value.
            EXPECT_EQ(e->rate, -1.0f);
        }
        if (c.mode == Y3D_EMIT_CYCLE) {
            EXPECT_EQ(e->rateAccum, 0.0f);   // restarted from 0 at the last firing
        }
    }
}

TEST_F(Particles, StreamSpreadsParticlesOverTheStepAndSpendsGatheredTime)
{
    Settings st;
    st.mode = Y3D_EMIT_STREAM;
    st.rate = 0.1f;
    st.maxParticles = 3;
    Y3DEMITTER *e = make(st);
    Y3DPARTICLESYSTEM *s = systemWith(e);
    // Each particle costs 0.1 s of the gathered time and is then stepped by what is left: 0.25,
    // 0.15 and 0.05. The remaining 0.05 stays in the accumulator.
    Y3D_ParticleSystemUpdate(s, 0.35f);
    ASSERT_EQ(e->liveCount, 3);
    // Newest first: stepped by 0.05, 0.15 and 0.25 s.
    const float ages[3] = {0.05f, 0.15f, 0.25f};
    int i = 0;
    for (Y3DPARTICLE *p = e->particles; p; p = p->next)
        EXPECT_NEAR(p->age, ages[i++], 1e-5f);
    EXPECT_NEAR(e->rateAccum, 0.05f, 1e-5f);

    // Full for two seconds: the time gathers and is spent at once when room appears.
    for (int k = 0; k < 4; k++)
        Y3D_ParticleSystemUpdate(s, 0.5f);
    EXPECT_NEAR(e->rateAccum, 2.05f, 1e-4f);
    // The particles are ended by hand, and the next update removes them and refills. The time
    // becomes 2.05 + 0.1 - 3 x 0.1 = 1.85, so only the three that fit are paid for.
    for (Y3DPARTICLE *p = e->particles; p; p = p->next)
        p->life = 0.0f;
    Y3D_ParticleSystemUpdate(s, 0.1f);
    EXPECT_EQ(e->liveCount, 3);
    EXPECT_NEAR(e->rateAccum, 1.85f, 1e-4f);
}

TEST_F(Particles, SpawnShapesAndTheFiveDraws)
{
    // The largest draw, which stands for a fraction of 1.
    const int H = 32767;
    Y3DMATRIX turn = {0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1};   // z quarter turn, translated
    struct Case {
        const char *name;
        int shape;
        std::vector<float> params;
        // A line takes one draw for all three axes and a plane takes one for each. In the plane
        // case 0, H, 0 gives -0.5, 0.5, -0.5 of the sizes 2, 4, 6, hence (-1, 2, -3). On the
        // sphere 8192 is a quarter of the range and so a quarter turn.
        std::vector<int> script;   // shape draws only; the five follow
        float want[3];             // offset from the position (10, 20, 30)
        const float *matrix;
    } cases[] = {
        {"point", Y3D_EMITSHAPE_POINT, {5, 5, 5}, {}, {0, 0, 0}, nullptr},
        {"line at the far end", Y3D_EMITSHAPE_LINE, {2, 4, 6}, {H}, {2, 4, 6}, nullptr},
        {"plane corner", Y3D_EMITSHAPE_PLANE, {2, 4, 6}, {0, H, 0}, {-1, 2, -3}, nullptr},
        // elevation 0 then heading pi/2: (0, b, 0)
        {"sphere side", Y3D_EMITSHAPE_SPHERE, {2, 4, 6}, {0, 8192}, {0, 4, 0}, nullptr},
        // elevation pi/2: the pole (0, 0, c)
        {"sphere pole", Y3D_EMITSHAPE_SPHERE, {2, 4, 6}, {8192, 0}, {0, 0, 6}, nullptr},
        // heading 0, radius a + (b - a), full height
        {"tube outer rim", Y3D_EMITSHAPE_TUBE, {1, 3, 5}, {0, H, H}, {3, 0, 5}, nullptr},
        {"spinner at elapsed 0", Y3D_EMITSHAPE_SPINNER, {2, 4, 1}, {}, {2, 0, 0}, nullptr},
        {"unknown shape", 9, {2, 4, 6}, {}, {0, 0, 0}, nullptr},
        // (2, 0, 0) turned to (0, 2, 0); the matrix's translation is not used
        {"line turned by the matrix", Y3D_EMITSHAPE_LINE, {2, 0, 0}, {H}, {0, 2, 0}, turn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings st;
        st.emitShape = c.shape;
        st.params = c.params;
        st.position = {10, 20, 30};
        st.transform = 1;
        st.matrix = c.matrix;
        Y3DEMITTER *e = make(st);
        // The transform is requested in every case, but without a matrix the emitter switches it
        // off.
        EXPECT_EQ(e->transform, c.matrix ? 1 : 0);
        g_script.assign(c.script.begin(), c.script.end());
        g_draws = 0;
        Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
        ASSERT_NE(p, nullptr);
        // Five draws follow those of the shape even though variance and the random options are off
        // here. The sequence therefore does not shift when such an option is changed.
        EXPECT_EQ(g_draws, (int)c.script.size() + 5);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p->pos[i], st.position[i] + c.want[i], 2e-3f) << i;
            // The previous position starts equal to the position, so a streak has no length before
            // its first step.
            EXPECT_EQ(p->prevPos[i], p->pos[i]);
        }
        // Spawning does not put the particle on the emitter's list, so the test has to give it
        // back to the pool itself.
        Y3D_PoolFree(Y3D_ParticlePool(), p);
    }
}

TEST_F(Particles, SpawnLifeDecayAndVelocityFromTheDraws)
{
    Settings st;
    st.life = 2;
    st.decay = 4;
    st.randomLife = 1;
    st.randomDecay = 1;
    st.velocity = {3, 0, 4};   // speed 5
    st.variance = 0.5f;
    st.size = 0.5f;
    st.growth = 2;
    st.dampening = 0.9f;
    st.colour[0] = 0.25f;
    Y3DEMITTER *e = make(st);
    EXPECT_FLOAT_EQ(e->speed, 5.0f);
    // In order: life, decay, then velocity x, y and z. Life is 2 x 16383 / 32767, just under 1.
    // For x the full draw gives 0.5 x 3 + 0.5 x 2 x 0.5 x 5 = 4, and the middle draw leaves z at
    // about 0.5 x 4 = 2.
    g_script = {16383, 0, 32767, 0, 16384};
    Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->life, 2 * 16383 / 32767.0f, 1e-5f);
    EXPECT_NEAR(p->invLife, 1.0f / p->life, 1e-5f);
    EXPECT_FLOAT_EQ(p->decay, 2.0f);   // (0 + 1) x 0.5 x 4
    // (1 - v) x velocity + (u - 0.5) x 2 x v x speed
    EXPECT_NEAR(p->vel[0], 1.5f + 2.5f, 1e-4f);
    EXPECT_NEAR(p->vel[1], -2.5f, 1e-4f);
    EXPECT_NEAR(p->vel[2], 2.0f, 1e-3f);
    EXPECT_EQ(p->age, 0.0f);
    EXPECT_EQ(p->size, 0.5f);
    EXPECT_EQ(p->growth, 2.0f);
    EXPECT_EQ(p->dampening, 0.9f);
    EXPECT_EQ(p->colour[0], 0.25f);
    EXPECT_EQ(p->next, nullptr);
    Y3D_PoolFree(Y3D_ParticlePool(), p);

    // A random life of 0: inverse 0, and the particle dies at its first step without widening
    // the emitter box with what the pool element held before.
    st.maxParticles = 1;
    st.decay = 0;
    Y3DEMITTER *z = make(st);
    Y3DPARTICLESYSTEM *s = systemWith(z);
    // Leaves a huge box behind in a freed pool element. If the next particle reuses it and dies
    // before its own box is computed, these values must not reach the emitter's box.
    Y3DPARTICLE *stale = (Y3DPARTICLE *)Y3D_PoolAlloc(Y3D_ParticlePool());
    for (int i = 0; i < 3; i++) {
        stale->boxMin[i] = -500;
        stale->boxMax[i] = 500;
    }
    Y3D_PoolFree(Y3D_ParticlePool(), stale);
    // Only the life draw is scripted as 0, and the draws after it fall back to the middle value.
    g_script = {0};
    Y3D_ParticleSystemUpdate(s, 0.1f);
    ASSERT_EQ(z->liveCount, 1);   // listed until the next update
    // The inverse of a zero life is set to 0, which avoids a division by zero.
    EXPECT_EQ(z->particles->invLife, 0.0f);
    EXPECT_EQ(z->boxMin[0], 1e38f);
    EXPECT_EQ(s->boxMax[0], -1e38f);
    Y3D_ParticleSystemUpdate(s, 0.1f);   // dropped, and a new one (life 2, decay 0) lives on
    EXPECT_EQ(z->liveCount, 1);
    // With a decay of 0 the life does not shrink, however long the particle is updated. Only its
    // age grows.
    for (int k = 0; k < 50; k++)
        Y3D_ParticleSystemUpdate(s, 1.0f);
    EXPECT_EQ(z->liveCount, 1);
    EXPECT_GT(z->particles->age, 49.0f);
}

TEST_F(Particles, SpinnerTurnsWithElapsedTime)
{
    Settings st;
    st.emitShape = Y3D_EMITSHAPE_SPINNER;
    st.params = {2, 3, 1};   // one turn per second
    Y3DEMITTER *e = make(st);
    Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
    EXPECT_NEAR(p->pos[0], 2.0f, 1e-5f);
    EXPECT_NEAR(p->pos[1], 0.0f, 1e-5f);
    Y3D_PoolFree(Y3D_ParticlePool(), p);
    // Spawning does not advance the emitter's time, so it is set by hand. Half a second at one
    // turn per second is half a turn, which takes (2, 0) to (-2, 0).
    e->elapsed = 0.5f;
    // The spinner takes its angle from the elapsed time and draws nothing for the shape, leaving
    // just the usual five.
    EXPECT_EQ(g_draws, 5);
    p = Y3D_EmitterSpawn(e);
    EXPECT_NEAR(p->pos[0], -2.0f, 1e-5f);
    EXPECT_NEAR(p->pos[1], 0.0f, 1e-5f);
    Y3D_PoolFree(Y3D_ParticlePool(), p);
}

TEST_F(Particles, PaletteModes)
{
    // Entries of the first particles at spawn, and of one particle over steps of 1 s.
    struct Case {
        const char *name;
        int mode, start, end;
        float rate, life, decay;
        // The random entry uses a sixth draw after the usual five: 7 modulo 3 entries is 1, plus
        // the start 10 gives 11.
        std::vector<int> script;
        std::vector<int> spawned;
        // Cycling takes age x rate modulo the number of entries. At a rate of 1.5 over 3 entries,
        // ages 1, 2 and 3 give 1.5, 0 and 1.5, so entries 6, 5 and 6. At -1 the first step gives
        // -1, which must wrap to 2 and so to entry 7.
        std::vector<int> stepped;
    } cases[] = {
        // The cursor starts at 0: entries below the start come first, until the end is passed.
        {"generating cycle from cursor 0", Y3D_PALMODE_GENCYCLE, 5, 7, 0, 1, 0, {}, {1, 2, 3, 4, 5, 6, 7, 5, 6}, {1}},
        {"generating cycle over a range from entry 0", Y3D_PALMODE_GENCYCLE, 0, 1, 0, 1, 0, {}, {1, 0, 1, 0}, {}},
        {"random entry: rand modulo count plus start", Y3D_PALMODE_GENRANDOM, 10, 12, 0, 1, 0,
         {0, 0, 0, 0, 0, 7}, {11}, {11}},
        // rate 1.5 over 3 entries: times 1.5, 3.0 -> 0, 1.5
        {"cycle", Y3D_PALMODE_CYCLE, 5, 7, 1.5f, 1, 0, {}, {5}, {6, 5, 6}},
        {"inverse cycle", Y3D_PALMODE_INVCYCLE, 5, 7, 1.5f, 1, 0, {}, {7}, {6, 7, 6}},
        {"cycle run backwards stays in the range", Y3D_PALMODE_CYCLE, 5, 7, -1.0f, 1, 0, {}, {5}, {7, 6, 5}},
        // 4 entries, life 4 losing 1 per second: shares 3/4, 2/4, 1/4
        {"linear", Y3D_PALMODE_LINEAR, 20, 23, 0, 4, 1, {}, {20}, {20, 21, 22}},
        {"inverse linear", Y3D_PALMODE_INVLINEAR, 20, 23, 0, 4, 1, {}, {23}, {23, 22, 21}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings st;
        st.paletteMode = c.mode;
        st.palette = palette;
        st.paletteStart = c.start;
        st.paletteEnd = c.end;
        st.paletteRate = c.rate;
        st.life = c.life;
        st.decay = c.decay;
        Y3DEMITTER *e = make(st);
        g_script.assign(c.script.begin(), c.script.end());
        Y3DPARTICLE *first = nullptr;
        for (int want : c.spawned) {
            Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(entryOf(p->colour), want);
            if (!first)
                first = p;
            else
                Y3D_PoolFree(Y3D_ParticlePool(), p);
        }
        // The two generating modes pick an entry at birth only, so stepping must leave it
        // unchanged. In the linear modes the share of life lost is spread over the 3 steps between
        // 4 entries: 0.75, 1.5 and 2.25 are cut to 0, 1 and 2.
        for (int want : c.stepped) {
            ASSERT_EQ(Y3D_ParticleUpdate(first, nullptr, 1.0f), 1);
            EXPECT_EQ(entryOf(first->colour), want);
        }
        // The others went back to the pool in the loop above, and only the first was kept for
        // stepping.
        Y3D_PoolFree(Y3D_ParticlePool(), first);
    }
}

TEST_F(Particles, RefusedSettings)
{
    struct Case {
        const char *name;
        int start, end;
        // NaN makes every ordered comparison false, so a test for values below or above a limit
        // would not catch it. It needs a check of its own, as infinity does.
        float rate;
        bool refused;
    } cases[] = {
        {"whole palette", 0, 255, 0, false},
        {"end below start", 9, 8, 0, true},
        {"end past the palette", 0, 256, 0, true},
        {"negative start", -1, 10, 0, true},
        {"rate not a number", 0, 10, NAN, true},
        {"infinite rate", 0, 10, INFINITY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings st;
        st.paletteMode = Y3D_PALMODE_CYCLE;
        st.palette = palette;
        st.paletteStart = c.start;
        st.paletteEnd = c.end;
        st.paletteRate = c.rate;
        // A null result is expected for some cases, so make() would report a failure here.
        Y3DEMITTER *e = st.create();
        EXPECT_EQ(e == nullptr, c.refused);
        Y3D_EmitterFree(e);
        // Without a palette the mode is off and the range unused.
        st.palette = nullptr;
        e = st.create();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->paletteMode, Y3D_PALMODE_OFF);
        Y3D_EmitterFree(e);
    }

    Y3DEMITTER *e = make(Settings{});
    // The pointer holds its own address: any non-null value will do, as long as nobody follows it.
    Y3DTEXTURE *tex = (Y3DTEXTURE *)&tex;   // only stored
    EXPECT_EQ(Y3D_EmitterSetImage(e, 5, 0, 0, tex), 0);                         // no grid 5
    EXPECT_EQ(Y3D_EmitterSetImage(e, 2, 16, 0, tex), 0);                        // 4x4 has 16 cells
    EXPECT_EQ(Y3D_EmitterSetImage(e, 2, -1, 0, tex), 0);
    EXPECT_EQ(Y3D_EmitterSetImage(e, 2 | Y3D_CELLS_MOVIE, 3, -2.0f, tex), 0);   // negative frame rate
    EXPECT_EQ(Y3D_EmitterSetImage(e, 2 | Y3D_CELLS_MOVIE, 3, NAN, tex), 0);
    // The refused calls must leave the emitter as it was, with no setting half applied.
    EXPECT_EQ(e->cellFlags, 0);
    EXPECT_EQ(e->texture, nullptr);
    // Grid 4 has 16 x 16 cells, so 255 is the last valid start image.
    EXPECT_EQ(Y3D_EmitterSetImage(e, 4 | Y3D_CELLS_MOVIE, 255, 8.0f, tex), 1);
    EXPECT_EQ(e->startImage, 255);
    EXPECT_EQ(e->startImageTime, 255.0f);
    EXPECT_EQ(e->frameRate, 8.0f);
    EXPECT_EQ(e->texture, tex);
}

TEST_F(Particles, ImageCellsRandomAndPlayed)
{
    Settings st;
    st.shape = Y3D_PSHAPE_PANEL;
    st.randomImage = 1;
    Y3DEMITTER *e = make(st);
    ASSERT_EQ(Y3D_EmitterSetImage(e, 2 | Y3D_CELLS_MOVIE, 1, 4.0f, nullptr), 1);   // 4x4, 4 cells per second
    // The five usual draws come first and the sixth picks the cell. Its low byte is filled to show
    // that only the bits above it count. The random cell 13 also replaces the start image 1 set
    // above.
    g_script = {0, 0, 0, 0, 0, 0x0D00 | 0x7F};   // (rand >> 8) AND 15 = 13
    Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
    EXPECT_EQ(g_draws, 6);
    EXPECT_EQ(p->cell, 13);
    EXPECT_EQ(p->cellTime, 13.0f);
    // Half a second at 4 cells per second advances by 2, from 13 to 15. The next step reaches 17,
    // and 17 - 16 cells is 1.
    ASSERT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.5f), 1);   // 15
    EXPECT_EQ(p->cell, 15);
    ASSERT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.5f), 1);   // 17 wraps to 1
    EXPECT_EQ(p->cell, 1);
    EXPECT_FLOAT_EQ(p->cellTime, 1.0f);
    // Without the movie bit the cell stays.
    p->cellFlags = 2;
    ASSERT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.5f), 1);
    EXPECT_EQ(p->cell, 1);
    Y3D_PoolFree(Y3D_ParticlePool(), p);
}

TEST_F(Particles, StepMovesThenDampensAndBoxesByShape)
{
    Settings st;
    st.velocity = {2, 0, 0};
    st.dampening = 0.5f;
    st.size = 1;
    st.growth = 2;
    st.decay = 1;
    for (int shape : {Y3D_PSHAPE_POINT, Y3D_PSHAPE_LINE, Y3D_PSHAPE_PANEL}) {
        SCOPED_TRACE(shape);
        st.shape = shape;
        Y3DEMITTER *e = make(st);
        Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
        ASSERT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.25f), 1);
        EXPECT_FLOAT_EQ(p->pos[0], 0.5f);   // moved by the velocity before dampening
        // Dampening is applied once per step and is not scaled by time: 2 x 0.5 = 1 after a step
        // of only 0.25 s. The second step therefore moves by 1 x 0.25, to 0.75.
        EXPECT_FLOAT_EQ(p->vel[0], 1.0f);
        EXPECT_FLOAT_EQ(p->size, 1.5f);
        EXPECT_FLOAT_EQ(p->life, 0.75f);
        EXPECT_FLOAT_EQ(p->age, 0.25f);
        ASSERT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.25f), 1);
        EXPECT_FLOAT_EQ(p->pos[0], 0.75f);
        EXPECT_FLOAT_EQ(p->prevPos[0], 0.5f);
        if (shape == Y3D_PSHAPE_LINE) {
            // The segment of the last step, without the size.
            EXPECT_FLOAT_EQ(p->boxMin[0], 0.5f);
            EXPECT_FLOAT_EQ(p->boxMax[0], 0.75f);
            EXPECT_FLOAT_EQ(p->boxMin[1], 0.0f);
            EXPECT_FLOAT_EQ(p->boxMax[2], 0.0f);
        } else {
            // The size grows by 2 x 0.25 in each step, so it is 2 after the second, and the box
            // reaches that far on both sides of 0.75.
            EXPECT_FLOAT_EQ(p->boxMin[0], 0.75f - 2.0f);
            EXPECT_FLOAT_EQ(p->boxMax[0], 0.75f + 2.0f);
            EXPECT_FLOAT_EQ(p->boxMin[2], -2.0f);
        }
        // Life is reduced first and the step ends as soon as it reaches 0. The return value 0
        // tells the caller to drop the particle.
        EXPECT_EQ(Y3D_ParticleUpdate(p, nullptr, 0.5f), 0);   // life reaches 0
        EXPECT_FLOAT_EQ(p->pos[0], 0.75f);                      // and nothing else moved
        Y3D_PoolFree(Y3D_ParticlePool(), p);
    }
}

TEST_F(Particles, Attractors)
{
    // The length of 2 is deliberate. A force uses it as it is and adds 2 x 0.5 = 1, while the
    // plane kinds normalise it, so their results do not depend on it.
    const float up[3] = {0, 0, 2}, origin[3] = {0, 0, 0};
    struct Case {
        const char *name;
        int enabled, kind;
        // The push falls off linearly to 0 at the range. Halfway, the plane gives 4 x (1 - 1/2) x
        // 0.5 = 1; at -2 the factor is 1 + 2/2 = 2 and the push 4. A range of 0 gives no push,
        // which also avoids dividing by it.
        float strength, range;
        float pos[3], vel[3];
        int killed;
        // The sphere scales by the offset itself, not by a unit vector: 4 x 0.5 x 0.5 x 2 = 2
        // toward the centre.
        float wantVel[3];
        // The bouncer changes the position too. It first turns the velocity from -4 to 4 and then
        // moves by it for the step: -0.5 + 4 x 0.5 = 1.5 in z and 1 + 2 x 0.5 = 2 in x.
        float wantPos[3];
    } cases[] = {
        // dt 0.5 everywhere
        {"force adds direction x dt", 1, Y3D_ATTRACT_FORCE, 9, 9, {0, 0, 5}, {1, 0, 0}, 0, {1, 0, 1}, {0, 0, 5}},
        {"disabled does nothing", 0, Y3D_ATTRACT_KILLER, 0, 1, {0, 0, -5}, {1, 0, 0}, 0, {1, 0, 0}, {0, 0, -5}},
        {"plane at the range: no push", 1, Y3D_ATTRACT_PLANE, 4, 2, {0, 0, 2}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 2}},
        {"plane beyond the range", 1, Y3D_ATTRACT_PLANE, 4, 2, {0, 0, 3}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 3}},
        {"plane halfway", 1, Y3D_ATTRACT_PLANE, 4, 2, {0, 0, 1}, {0, 0, 0}, 0, {0, 0, -1}, {0, 0, 1}},
        {"behind: over full strength", 1, Y3D_ATTRACT_PLANE, 4, 2, {0, 0, -2}, {0, 0, 0}, 0, {0, 0, -4}, {0, 0, -2}},
        {"plane of no reach", 1, Y3D_ATTRACT_PLANE, 4, 0, {0, 0, -2}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, -2}},
        {"sphere pulls by the offset", 1, Y3D_ATTRACT_SPHERE, 4, 4, {2, 0, 0}, {0, 0, 0}, 0, {-2, 0, 0}, {2, 0, 0}},
        {"negative repels", 1, Y3D_ATTRACT_SPHERE, -4, 4, {2, 0, 0}, {0, 0, 0}, 0, {2, 0, 0}, {2, 0, 0}},
        {"sphere out of range", 1, Y3D_ATTRACT_SPHERE, 4, 4, {5, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, {5, 0, 0}},
        {"bouncer mirrors, moves", 1, Y3D_ATTRACT_BOUNCER, 0, 1, {1, 0, -0.5f}, {2, 0, -4}, 0, {2, 0, 4}, {2, 0, 1.5f}},
        {"bouncer above", 1, Y3D_ATTRACT_BOUNCER, 0, 1, {1, 0, 0.5f}, {2, 0, -4}, 0, {2, 0, -4}, {1, 0, 0.5f}},
        {"killer below", 1, Y3D_ATTRACT_KILLER, 0, 1, {0, 0, -0.1f}, {0, 0, 0}, 1, {0, 0, 0}, {0, 0, -0.1f}},
        {"killer on the plane", 1, Y3D_ATTRACT_KILLER, 0, 1, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
        {"unknown kind kills", 1, 5, 0, 1, {0, 0, 100}, {0, 0, 0}, 1, {0, 0, 0}, {0, 0, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Y3DATTRACTOR *a = Y3D_AttractorCreate(c.enabled, c.kind, nullptr, origin, up, c.strength, c.range);
        ASSERT_NE(a, nullptr);
        // Applying an attractor needs neither pool nor emitter. A kill is only reported through
        // the return value, so a particle on the stack will do.
        Y3DPARTICLE p = {};
        for (int i = 0; i < 3; i++) {
            p.pos[i] = c.pos[i];
            p.vel[i] = c.vel[i];
        }
        EXPECT_EQ(Y3D_AttractorApply(a, &p, 0.5f) != 0, c.killed != 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p.vel[i], c.wantVel[i], 1e-3f) << i;
            EXPECT_NEAR(p.pos[i], c.wantPos[i], 1e-3f) << i;
        }
        Y3D_AttractorFree(a);
    }

    // Plane kinds normalise the direction and keep the plane distance both ways; force keeps it.
    const float at[3] = {0, 0, 3}, slanted[3] = {0, 3, 4};
    Y3DATTRACTOR *a = Y3D_AttractorCreate(1, Y3D_ATTRACT_KILLER, nullptr, at, slanted, 0, 1);
    EXPECT_NEAR(a->dir[1], 0.6f, 1e-3f);
    EXPECT_NEAR(a->dir[2], 0.8f, 1e-3f);
    EXPECT_NEAR(a->planeDist, 2.4f, 1e-3f);
    EXPECT_NEAR(a->planeOffset, -2.4f, 1e-3f);
    Y3D_AttractorFree(a);
    a = Y3D_AttractorCreate(1, Y3D_ATTRACT_FORCE, nullptr, nullptr, slanted, 0, 1);
    EXPECT_EQ(a->dir[2], 4.0f);
    Y3D_AttractorFree(a);
    // Null vectors are accepted: the position falls back to the origin and the direction to one
    // with z = 1.
    a = Y3D_AttractorCreate(1, Y3D_ATTRACT_SPHERE, nullptr, nullptr, nullptr, 0, 1);
    EXPECT_EQ(a->dir[2], 1.0f);
    EXPECT_EQ(a->pos[0], 0.0f);
    Y3DATTRACTOR *copy = Y3D_AttractorCopy(a);
    EXPECT_EQ(copy->range, 1.0f);
    Y3D_AttractorFree(copy);
    Y3D_AttractorFree(a);
}

TEST_F(Particles, AttractorsActInListOrderAndKillInTheEmitterWalk)
{
    // A floor killer: particles falling through it go back to the pool at the update.
    Settings st;
    st.maxParticles = 2;
    st.mode = Y3D_EMIT_BURST;
    // With a rate of 0 the burst fires in the first update.
    st.rate = 0;
    st.velocity = {0, 0, -1};
    Y3DEMITTER *e = make(st);
    Y3DPARTICLESYSTEM *s = systemWith(e);
    const float floor[3] = {0, 0, -1}, up[3] = {0, 0, 1}, gravity[3] = {0, 0, -10};
    Y3D_ParticleSystemAddAttractor(s, Y3D_AttractorCreate(1, Y3D_ATTRACT_FORCE, nullptr, nullptr, gravity, 0, 1));
    Y3DATTRACTOR *killer = Y3D_AttractorCreate(1, Y3D_ATTRACT_KILLER, nullptr, floor, up, 0, 1);
    Y3D_ParticleSystemAddAttractor(s, killer);
    Y3D_ParticleSystemUpdate(s, 0.5f);
    ASSERT_EQ(e->liveCount, 2);
    // The move uses the emitted velocity of -1, giving -0.5. Only then does gravity add -10 x 0.5,
    // so the velocity is -6.
    EXPECT_FLOAT_EQ(e->particles->vel[2], -6.0f);   // gravity applied after the move
    EXPECT_FLOAT_EQ(e->particles->pos[2], -0.5f);
    // A burst that has fired refills in every update. Disabling the system stops that, so the
    // count can show the deaths.
    s->enabled = 0;
    Y3D_ParticleSystemUpdate(s, 0.5f);   // to -3.5: below the floor
    EXPECT_EQ(e->liveCount, 0);
    EXPECT_EQ(e->particles, nullptr);
    // Removing the killer passes it back to the test, which frees it. The force stays with the
    // system.
    Y3D_ParticleSystemRemoveAttractor(s, killer);
    EXPECT_EQ(s->attractors->count, 1);
    Y3D_AttractorFree(killer);
}

TEST_F(Particles, KillAndCopyKeepSettings)
{
    Settings st;
    st.mode = Y3D_EMIT_BURST;
    st.rate = 0.1f;
    st.maxParticles = 6;
    Y3DEMITTER *e = make(st);
    // The emitter is updated directly, without a system or attractors. The step of 0.2 s exceeds
    // the rate of 0.1, so the burst fires at once.
    Y3D_EmitterUpdate(e, nullptr, 0.2f, 1);
    ASSERT_EQ(e->liveCount, 6);
    EXPECT_EQ(e->rate, -1.0f);
    Y3DEMITTER *c = Y3D_EmitterCopy(e);
    ASSERT_NE(c, nullptr);
    emitters.push_back(c);
    EXPECT_EQ(c->liveCount, 0);
    EXPECT_EQ(c->particles, nullptr);
    EXPECT_EQ(c->elapsed, 0.0f);
    EXPECT_EQ(c->boxMin[0], 0.0f);
    EXPECT_EQ(c->rate, -1.0f);
    // Killing returns the particles to the pool and clears the elapsed time, but the settings
    // stay, including the rate that marks the burst as fired.
    Y3D_EmitterKill(e);
    EXPECT_EQ(e->liveCount, 0);
    EXPECT_EQ(e->particles, nullptr);
    EXPECT_EQ(e->elapsed, 0.0f);
    EXPECT_EQ(e->rate, -1.0f);
    EXPECT_EQ(e->maxParticles, 6);
    // The pool hands the six back before it grows.
    Y3DPOOL *pool = Y3D_ParticlePool();
    // If the particles had not gone back to the pool, repeated kills and refills would make it
    // grow. An unchanged block count after the refill shows that they are reused.
    int blocks = pool->blockCount;
    Y3D_EmitterUpdate(e, nullptr, 0.2f, 1);
    EXPECT_EQ(e->liveCount, 6);
    EXPECT_EQ(pool->blockCount, blocks);
    Y3D_EmitterKill(nullptr);
    Y3D_EmitterFree(nullptr);
    EXPECT_EQ(Y3D_EmitterCopy(nullptr), nullptr);
}

TEST_F(Particles, ProjectGeneratorByDefault)
{
    // Without a scripted source the draws come from the project sequence.
    Y3D_ParticleSetRandom(nullptr);
    yrSrand(7);
    // A second generator state with the same seed predicts the first number of the sequence
    // without advancing the shared one.
    uint32_t state = 7;
    Settings st;
    st.emitShape = Y3D_EMITSHAPE_LINE;
    // A line of length 32767 turns the draw into the position itself: draw / 32767 x 32767. The
    // shape draw comes before the other five, so it is the first number of the sequence.
    st.params = {32767, 0, 0};
    Y3DEMITTER *e = make(st);
    Y3DPARTICLE *p = Y3D_EmitterSpawn(e);
    EXPECT_NEAR(p->pos[0], (float)yrRandNext(&state), 0.01f);
    Y3D_PoolFree(Y3D_ParticlePool(), p);
}

}  // namespace
