// Edit fields: placing the caret with a click in a one-line field holding a long line of text,
// in the GUI's own font over the software device. The cost should grow with the line, not with
// its square.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/y3dengine.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/sound/plsound.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"

namespace {

struct Gui {
    plPresenter_t *window = nullptr;
    bool ok = false;
    Gui()
    {
        ycTimerInit();
        ytInit();
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plDrawSetProfile(nullptr);
        if (ygEngineInitialize() != 0)
            return;
        ygDeviceInfo *dev = ygEngineGetDevice(0);
        window = plPresenterCreateHeadless(0, 0, 640, 480);
        ygEngineContext c = {dev, 640, 480, 32, (ygZBufferMode *)dev->zModes->item, window, 0};
        ok = ygEngineCreateContext(&c) == 0 && ycGUIInit() == 1;
        ycGUIResize(640, 480);
    }
    ~Gui()
    {
        ycGUIDestroy();
        ygEngineShutdown();
        plPresenterDestroy(window);
        ytDestroy();
        ycTimerDestroy();
    }
};

void BM_EditCaretPlacement(benchmark::State &state)
{
    Gui gui;
    if (!gui.ok) {
        state.SkipWithError("no GUI");
        return;
    }
    const int n = (int)state.range(0);
    std::string text(n, 'a');
    ycGUIWidget_t *w = ycEditTextOneCreate(nullptr, "f", text.c_str(), 300, (uint32_t)n + 1, 0, nullptr);
    ycGUIWidgetMoveTo(w, 20, 20, 1);
    ycGUIWidgetShow(w, 1);
    ycGUIMouseDown(1, 60, 25);   // the first click selects everything
    ycGUIMouseUp(1, 60, 25);
    for (auto _ : state) {
        ycGUIMouseDown(1, 60, 25);
        ycGUIMouseUp(1, 60, 25);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_EditCaretPlacement)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
