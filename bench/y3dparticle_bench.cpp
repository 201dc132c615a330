// Particle systems: one frame's update of a full fountain (step, gravity and floor, death and
// refill from the pool's free list, boxes) and its drawing as projected squares into the
// software device.
#include <benchmark/benchmark.h>

#include "engine/content/y3dparticledraw.h"
#include "engine/y3dbatch.h"
#include "engine/y3dcamera.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"

namespace {

// A fountain of n particles that live about a second, advanced until it is full.
Y3DPARTICLESYSTEM *fountain(int n, int shape)
{
    // Both callers create the particle pool before calling this, and free the returned system
    // before they free the pool.
    Y3DPARTICLESYSTEM *s = Y3D_ParticleSystemCreate();
    // The jet leaves upwards from z = -10 while gravity pulls along -z, and the bouncing floor
    // lies at z = -12, two units under the spout.
    const float spout[3] = {60, 0, -10}, jet[3] = {0, 0, 30}, gravity[3] = {0, 0, -40};
    const float floor[3] = {0, 0, -12}, up[3] = {0, 0, 1};
    Y3DEMITTER *e = Y3D_EmitterCreate(1, Y3D_EMIT_CONSTANT, Y3D_EMITSHAPE_POINT, nullptr, n, spout, jet, 0.2f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 0, 0, shape, 0.4f, 0.7f, 1.0f, 1, 1, 0, 1, 0, 0,
                                      Y3D_PALMODE_OFF, nullptr, 0, 255, 0, Y3D_PALPHA_DIFFUSE, Y3D_PBLEND_ALPHAADD,
                                      0, nullptr);
    Y3D_ParticleSystemAddEmitter(s, e);
    Y3D_ParticleSystemAddAttractor(s, Y3D_AttractorCreate(1, Y3D_ATTRACT_FORCE, nullptr, nullptr, gravity, 0, 1));
    Y3D_ParticleSystemAddAttractor(s, Y3D_AttractorCreate(1, Y3D_ATTRACT_BOUNCER, nullptr, floor, up, 0, 1));
    // 30 steps of 0.04 make 1.2 seconds, longer than a particle's life of about one second, so
    // deaths and refills are already under way when timing starts.
    for (int i = 0; i < 30; i++)
        Y3D_ParticleSystemUpdate(s, 0.04f);
    return s;
}

void BM_ParticleSystemUpdate(benchmark::State &state)
{
    Y3D_ParticlePoolCreate();
    Y3DPARTICLESYSTEM *s = fountain((int)state.range(0), Y3D_PSHAPE_POINT);
    for (auto _ : state)
        Y3D_ParticleSystemUpdate(s, 0.04f);
    // Counts the n particles asked for per update, not the number alive at that moment.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Y3D_ParticleSystemFree(s);
    Y3D_ParticlePoolFree();
}
BENCHMARK(BM_ParticleSystemUpdate)->Arg(1000)->Arg(10000);

void BM_ParticleSystemDraw(benchmark::State &state)
{
    plDrawSetProfile(nullptr);
    Y3D_Init(0);
    plPresenter_t *window = plPresenterCreateHeadless(0, 0, 320, 240);
    Y3D_CreateContext(window, 0, 320, 240, 32, 0, 0, 0);
    Y3D_ParticlePoolCreate();
    Y3DCAMERA *cam = Y3D_CameraCreate();
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 320, 240);
    Y3D_CameraSetViewport(cam, 0, 0, 320, 240);
    Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
    Y3D_CameraLookAlong(cam, 1, 0, 0);
    // The second benchmark argument picks the particle shape. The system isn't updated again after
    // this, so every iteration draws the same particles.
    Y3DPARTICLESYSTEM *s = fountain((int)state.range(0), (int)state.range(1));
    // One frame spans the whole loop, which keeps beginning and ending a frame out of the timing.
    Y3D_BeginFrame(1, 1);
    // Flushing in each pass hands the batched polygons to the device there and then, so an
    // iteration pays for its own drawing instead of leaving a remainder to the next.
    for (auto _ : state) {
        Y3D_ParticleSystemDraw(s, cam);
        Y3D_BatchFlush();
    }
    Y3D_EndFrame(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The system is freed while its pool still exists, and the window outlives the engine that
    // draws into it.
    Y3D_ParticleSystemFree(s);
    Y3D_CameraFree(cam);
    Y3D_ParticlePoolFree();
    Y3D_Close();
    plPresenterDestroy(window);
}
BENCHMARK(BM_ParticleSystemDraw)->Args({1000, Y3D_PSHAPE_POINT})->Args({1000, Y3D_PSHAPE_LINE});

}  // namespace
