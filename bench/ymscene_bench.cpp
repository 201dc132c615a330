// Scene update and draw: 2,000 solid actors spread over an 8 x 8 tract grid, advanced and drawn
// (sky, terrain, quadtree walk, camera-relative solids) through the software device at 640 x 480,
// and the same through a 1 x 1 viewport (the walks, transforms and terrain refinement without most
// of the rasterizing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/y3dengine.h"
#include "engine/y3dframe.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/kernel/plpath.h"
#include "platform/sound/plsound.h"
#include "runtime/yfmgr.h"
#include "runtime/ythread.h"
#include "tools/gen/ymodelgen.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

namespace {

// Construction and destruction mirror each other. The scene and camera go while the engine still
// runs, the window outlives the engine context made on it, and the temporary folder is removed
// last.
struct SceneBench {
    std::filesystem::path dir;
    plPresenter_t *window = nullptr;
    ygObject_t *scene = nullptr;
    ygCamera *view = nullptr;

    static void write(const std::filesystem::path &p, const std::string &bytes)
    {
        // An output stream does not create folders, so they are made first. The temporary stream
        // closes at the end of the statement, so the bytes are written out before the engine opens
        // the file.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    explicit SceneBench(int viewport)
    {
        char tmpl[] = "/tmp/yaro-bench-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the template must be a writable array
        // and not a string literal.
        dir = mkdtemp(tmpl);
        plSetProgramDir(dir.string());
        ytInit();
        yfFMInitialize();
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plDrawSetProfile(nullptr);
        ygEngineInitialize();
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        window = plPresenterCreateHeadless(0, 0, 640, 480);
        ygEngineContext c = {dev, 640, 480, 16, (ygZBufferMode *)dev->zModes->item, window, 0};
        ygEngineCreateContext(&c);
        // A box of 12 triangles, 10 x 10 x 20 units.
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t box;
        box.name = "root";
        // Eight corners as x, y, z triples: indices 0 to 3 lie at z = 0 and 4 to 7 at z = 20, so
        // face {4, 5, 6} belongs to the top.
        box.vertices = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 20, 10, 0, 20, 10, 10, 20, 0, 10, 20};
        const uint32_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                       {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto &f : faces) {
            ymgFace_t face;
            face.a = f[0], face.b = f[1], face.c = f[2];
            box.faces.push_back(face);
        }
        m.nodes = {box};
        write(dir / "updates" / "m" / "box.y3c", ymgModel(m));
        write(dir / "updates" / "m" / "box.Y3M", "MATERIAL stone { DIFFUSE (0.7, 0.6, 0.5) }\n");

        scene = ygCreateObject("bench", YG_OBJ_SCENE);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), 524288, 524288);
        ymSceneWarp(scene, 600000, 600000);
        ymSceneSetTerrainVisible(scene, 1);
        float e[6];
        ymSceneGetGridExtent(e, scene);
        // A fixed seed gives the same placement on every run, which keeps timings comparable. The
        // unsigned product wraps without harm. The first step gives 2745024, shifted right by 8 it
        // is 10722, so the first actor stands at e[0] + 10722.
        uint32_t seed = 1;
        for (int i = 0; i < 2000; i++) {
            ygObject_t *a = ygGetActor("m\\box.y3c");
            seed = seed * 214013 + 2531011;
            float x = e[0] + (float)((seed >> 8) % 16384);
            seed = seed * 214013 + 2531011;
            float y = e[1] + (float)((seed >> 8) % 16384);
            // The height is sampled at the actor's own x and y, so each box stands on the terrain.
            ymActorSetPos(a, x, y, ymSceneGetHeight(scene, x, y, 1e38f, 1));
            ymSceneAddActor(scene, a);
        }
        view = ygCameraCreate();
        ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(view, (float)viewport, (float)viewport * 0.75f);
        ygCameraSetLens(view, 60, 45, 1, 4000);
        // The actors cover 16384 units from e[0], so 8192 puts the camera in the middle of their x
        // range.
        ygCameraSetPosition(view, e[0] + 8192, e[1] + 4000, 300);
        ygCameraSetOrientation(view, 90, -10, 0);
        ygCameraUpdate(view);
    }
    ~SceneBench()
    {
        ygCameraDestroy(view);
        ygReleaseObject(scene);
        ygObjectCacheReset();
        ygEngineShutdown();
        plPresenterDestroy(window);
        yfFMReset();
        ytDestroy();
        std::filesystem::remove_all(dir);
    }
    void frame()
    {
        // The step is a constant 1/30 second, not measured time, so the simulated advance per
        // frame does not depend on the speed of the machine.
        ymSceneUpdate(scene, view->engine, view->engine, 1 / 30.0f);
        Y3D_BeginFrame(1, 1);
        ymSceneDraw(scene, view);
        Y3D_EndFrame(1);
    }
};

void BM_SceneUpdateDraw(benchmark::State &state)
{
    // Setup happens before the timed loop. The argument is the viewport width, so 640 gives 640 x
    // 480.
    SceneBench b((int)state.range(0));
    for (auto _ : state)
        b.frame();
}
BENCHMARK(BM_SceneUpdateDraw)->Arg(640)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
