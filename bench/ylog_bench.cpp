// Cost of one log entry written to a file, and of one dropped by the level cap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

static void s_Open(void)
{
    std::string dir = "/tmp";
    plSetProgramDir(dir);
    FILE *fp = fopen("/tmp/ylerror.log", "w");
    if (fp)
        fclose(fp);
    ytInit();
    ylLogOpen(4, "ylerror.log");
}

static void BM_LogWrite(benchmark::State &state)
{
    s_Open();
    for (auto _ : state)
        ylLogWrite(3, "yfOpenFile: %s not found", "textures\\grass.tga");
    ylLogReset();
}
BENCHMARK(BM_LogWrite);

static void BM_LogDroppedByCap(benchmark::State &state)
{
    s_Open();
    for (auto _ : state)
        ylLogWrite(9, "ymSend: %d bytes", 1024);
    ylLogReset();
}
BENCHMARK(BM_LogDroppedByCap);
