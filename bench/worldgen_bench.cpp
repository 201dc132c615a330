// The default world generator: making the whole world in memory from content/ (terrain, models,
// pictures, GUI artwork, actor files, galleries, maps), as every build runs it, and writing it
// into a program folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "tools/worldgen/ydwgen.h"

namespace {

void BM_WorldBuild(benchmark::State &state)
{
    for (auto _ : state) {
        ydwWorld_t w;
        std::string why;
        if (!ydwBuild(YARO_CONTENT_DIR, &w, &why))
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(w.packed.data());
    }
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorldWrite(benchmark::State &state)
{
    ydwWorld_t w;
    std::string why;
    if (!ydwBuild(YARO_CONTENT_DIR, &w, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "worldgen_bench").string();
    for (auto _ : state)
        if (!ydwWrite(w, dir, &why))
            state.SkipWithError(why.c_str());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WorldWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}   // namespace
