// The client's own frames on the software device: draw streams of the client's views of the
// default world, recorded at bench time from the real yaroclient (clientframes_record.cpp), replayed
// with one and N device threads. Prints, per view and thread count, ms per frame (best and median
// of each round, ranges over the rounds; with one thread also the best CPU time of a frame, which a
// busy machine inflates less), Mpixels/s of covered pixels and the share of pixels the general
// pixel path drew. With --present each replayed frame is also shown as the client shows it: blitted
// through the windowed primary into a window of the view's size (the toolkit on the X display of
// the environment), and the window layer pumped; the present's own time on the replaying thread
// (the blit and the pump that follows) is printed beside the frame's.
//
//     clientframes_bench [--record] [--png] [--four] [--present] [--frames N] [--rounds R] [--threads N]
//                        [traces folder]
//
// The traces folder defaults to clientframes/ in the build tree; it is recorded when it holds no
// trace, or again with --record. --png writes each view's replayed frame beside its trace, drawn with
// one thread (<view>.png) and with N (<view>-<N>threads.png). --four
// keeps the specialised loops to four pixels at a time where the processor could take eight.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/clientframes.h"
#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/window/plwindow.h"

namespace fs = std::filesystem;

namespace {

// The windows the frames are presented into, one per view size.
struct Shown {
    plWindow_t window = 0;
    plPresenter_t *presenter = nullptr;
};
std::map<std::pair<uint32_t, uint32_t>, Shown> s_shown;

intptr_t s_proc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

void s_pump(void)
{
    plMsg_t msg;
    while (plPeekMessage(&msg))
        plDispatchMessage(&msg);
}

struct View {
    std::string name;
    plDraw_t *draw = nullptr;
    plD3D_t *d3d = nullptr;
    plSurface_t *target = nullptr, *z = nullptr;
    plDevice_t *dev = nullptr;
    plDevReplay_t *replay = nullptr;
    uint32_t width = 0, height = 0, draws = 0, textures = 0;
    uint64_t vertices = 0;
    uint64_t fast = 0, general = 0;   // pixels of one frame
    // Per thread count: the best and the median ms of each round, and the best CPU ms of the
    // process (with one device thread the replaying thread draws the whole frame and the workers
    // sleep, so on a busy machine this leaves out the time it waited for a core).
    std::map<uint32_t, std::vector<std::pair<double, double>>> rounds;
    std::map<uint32_t, std::vector<double>> cpu;
    double lastCpuMs = 0;
    // --present: the windowed primary shown through, and the present's ms of the last frame and per
    // thread count and round (best, median).
    plSurface_t *primary = nullptr;
    Shown *shown = nullptr;
    double lastPresentMs = 0;
    std::map<uint32_t, std::vector<std::pair<double, double>>> presents;

    ~View()
    {
        if (primary)
            plSurfaceRelease(primary);
        plDevReplayClose(replay);
        if (dev)
            plDeviceRelease(dev);
        if (d3d)
            plD3DRelease(d3d);
        if (z)
            plSurfaceRelease(z);
        if (target)
            plSurfaceRelease(target);
        if (draw)
            plDrawRelease(draw);
    }

    bool open(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        name = fs::path(path).stem().string();
        plDrawCreate(nullptr, &draw);
        plDrawSetCooperativeLevel(draw, nullptr, PL_COOP_NORMAL);
        std::string error;
        replay = plDevReplayOpen(bytes, draw, &error);
        if (!replay) {
            fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        plFormatId_t color, zf;
        plDevReplayTarget(replay, &width, &height, &color, &zf);
        plDevReplayCounts(replay, &draws, &vertices, &textures);
        plSurfaceDesc_t d = {};
        d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
        d.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
        d.width = width;
        d.height = height;
        d.format = plPixelFormatOf(color);
        if (plDrawCreateSurface(draw, &d, &target) != PL_OK)
            return false;
        if (zf != PL_FMT_UNKNOWN) {
            d.caps = PL_SCAPS_ZBUFFER | PL_SCAPS_SYSTEMMEMORY;
            d.format = plPixelFormatOf(zf);
            if (plDrawCreateSurface(draw, &d, &z) != PL_OK || plSurfaceAddAttached(target, z) != PL_OK)
                return false;
        }
        plDrawGetDirect3D(draw, &d3d);
        return plD3DCreateDevice(d3d, &PL_GUID_HARDWARE_DEVICE, target, &dev) == PL_OK;
    }

    // A window of the view's size (shared by the views of that size) and a windowed primary into it.
    bool openPresent(void)
    {
        Shown &sh = s_shown[{width, height}];
        if (!sh.window) {
            sh.window = plWindowCreate("clientframes", (int)width, (int)height, s_proc);
            if (!sh.window)
                return false;
            plWindowShow(sh.window, PL_SHOW_NORMAL);
            for (int i = 0; i < 50; i++) {
                s_pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            sh.presenter = plPresenterCreateForWindow(sh.window);
        }
        int w = 0, h = 0;
        plWindowGetClientSize(sh.window, &w, &h);
        if (w != (int)width || h != (int)height) {
            fprintf(stderr, "%s: the window's client area is %dx%d, not %ux%u\n", name.c_str(), w, h, width, height);
            return false;
        }
        shown = &sh;
        plSurfaceDesc_t d = {};
        d.fields = PL_SD_CAPS;
        d.caps = PL_SCAPS_PRIMARY;
        if (plDrawCreateSurface(draw, &d, &primary) != PL_OK)
            return false;
        plClipper_t *clip = nullptr;
        if (plDrawCreateClipper(draw, &clip) != PL_OK)
            return false;
        plClipperSetPresenter(clip, sh.presenter);
        plSurfaceSetClipper(primary, clip);
        plClipperRelease(clip);
        return true;
    }

    // The frame in the target as a PNG.
    void writePng(const std::string &path)
    {
        std::vector<uint32_t> argb(width * height);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                argb[y * width + x] = plSurfaceReadPixel(target, x, y) | 0xFF000000u;
        plPngWriteArgb(path.c_str(), argb.data(), width, height, width);
    }

    double frameMs(void)
    {
        std::clock_t c0 = std::clock();
        auto t0 = std::chrono::steady_clock::now();
        plResult_t r = plDevReplayRun(replay, dev);
        if (r == PL_OK && primary) {
            // As the client's windowed present: the back buffer into the client area, then the
            // main loop's look at the toolkit.
            auto p0 = std::chrono::steady_clock::now();
            plRect_t dst = {0, 0, (int32_t)width, (int32_t)height};
            r = plSurfaceBlt(primary, &dst, target, nullptr);
            s_pump();
            lastPresentMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
        }
        auto t1 = std::chrono::steady_clock::now();
        lastCpuMs = 1000.0 * (double)(std::clock() - c0) / CLOCKS_PER_SEC;
        if (r != PL_OK) {
            fprintf(stderr, "%s: a call of the replay failed: %s\n", name.c_str(), plResultName(r));
            exit(1);
        }
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
};

std::string s_range(const std::vector<double> &v, const char *fmt)
{
    double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
    char a[32], b[32];
    snprintf(a, sizeof a, fmt, lo);
    snprintf(b, sizeof b, fmt, hi);
    return lo == hi || std::string(a) == b ? std::string(a) : std::string(a) + "-" + b;
}

}  // namespace

int main(int argc, char **argv)
{
    int frames = 20, roundCount = 3;
    uint32_t many = std::max(1u, std::thread::hardware_concurrency());
    bool record = false, png = false, four = false, present = false;
    std::string traces = CLIENTFRAMES_TRACES_DIR;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--record")
            record = true;
        else if (a == "--png")
            png = true;
        else if (a == "--four")
            four = true;
        else if (a == "--present")
            present = true;
        else if (a == "--frames" && i + 1 < argc)
            frames = std::max(1, atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            roundCount = std::max(1, atoi(argv[++i]));
        else if (a == "--threads" && i + 1 < argc)
            many = (uint32_t)std::max(1, atoi(argv[++i]));
        else if (!a.empty() && a[0] == '-') {
            // Not a folder: an unknown option would otherwise have the traces recorded into a folder
            // of that name.
            fprintf(a == "--help" ? stdout : stderr,
                    "usage: clientframes_bench [--record] [--png] [--four] [--present] [--frames N] [--rounds N] "
                    "[--threads N] [trace folder]\n");
            return a == "--help" ? 0 : 2;
        } else
            traces = a;
    }
    if (four)
        plRasterSetWide(false);
    std::vector<std::string> files;
    if (fs::is_directory(traces))
        for (auto &e : fs::directory_iterator(traces))
            if (e.path().extension() == ".ytrace")
                files.push_back(e.path().string());
    if (record || files.empty()) {
        files.clear();
        for (auto size : {std::pair<int, int>{1024, 768}, std::pair<int, int>{1920, 1080}})
            if (!cfRecord(traces, size.first, size.second, &files))
                return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<View *> views;
    for (const std::string &f : files) {
        View *v = new View;
        if (!v->open(f)) {
            delete v;
            continue;
        }
        views.push_back(v);
    }
    if (views.empty()) {
        fprintf(stderr, "clientframes: no trace to replay in %s\n", traces.c_str());
        return 1;
    }
    if (present) {
        if (!plWindowInit(PL_WINDOW_GTK)) {
            fprintf(stderr, "clientframes: --present needs an X display\n");
            return 1;
        }
        for (View *v : views)
            if (!v->openPresent()) {
                fprintf(stderr, "clientframes: %s: no window to present into\n", v->name.c_str());
                return 1;
            }
    }
    // Pixels of one frame through each path.
    for (View *v : views) {
        plDeviceSetThreads(1);
        plRasterPixelCountsReset();
        v->frameMs();
        plRasterPixelCounts(&v->fast, &v->general);
        if (png)
            v->writePng(traces + "/" + v->name + ".png");
    }
    // Rounds take the views and thread counts in turn, so that a busy spell on a shared machine
    // does not land on one measurement.
    const uint32_t counts[2] = {1, many};
    for (int round = 0; round < roundCount; round++)
        for (View *v : views)
            for (uint32_t threads : counts) {
                plDeviceSetThreads(threads);
                v->frameMs();
                std::vector<double> ms, pms;
                double cpuBest = 0;
                for (int f = 0; f < frames; f++) {
                    ms.push_back(v->frameMs());
                    pms.push_back(v->lastPresentMs);
                    cpuBest = f == 0 ? v->lastCpuMs : std::min(cpuBest, v->lastCpuMs);
                }
                // The frame with N threads too, drawn after the first with as many (the tiles
                // then go by what they took in it), so that it can be compared with the one-thread
                // frame.
                if (png && round == 0 && threads != 1)
                    v->writePng(traces + "/" + v->name + "-" + std::to_string(threads) + "threads.png");
                std::sort(ms.begin(), ms.end());
                std::sort(pms.begin(), pms.end());
                v->rounds[threads].push_back({ms.front(), ms[ms.size() / 2]});
                v->presents[threads].push_back({pms.front(), pms[pms.size() / 2]});
                v->cpu[threads].push_back(cpuBest);
            }
    plDeviceSetThreads(1);
    printf("%d rounds of %d frames; ms per frame as ranges over the rounds; Mpixels/s from the median\n",
           roundCount, frames);
    printf("| view | size | draws | vertices | textures | threads | best ms | median ms | 1-thread CPU ms | Mpixels/s "
           "| general path |%s\n", present ? " present best ms | present median ms |" : "");
    printf("|---|---|---|---|---|---|---|---|---|---|---|%s\n", present ? "---|---|" : "");
    for (View *v : views) {
        std::string view = v->name.substr(0, v->name.rfind('-'));
        uint64_t pixels = v->fast + v->general;
        for (uint32_t threads : counts) {
            std::vector<double> best, median, mpix, pbest, pmedian;
            for (auto &r : v->rounds[threads]) {
                best.push_back(r.first);
                median.push_back(r.second);
                mpix.push_back(pixels / (r.second * 1000.0));
            }
            for (auto &r : v->presents[threads]) {
                pbest.push_back(r.first);
                pmedian.push_back(r.second);
            }
            std::string presentCols =
                present ? " " + s_range(pbest, "%.3f") + " | " + s_range(pmedian, "%.3f") + " |" : "";
            printf("| %s | %ux%u | %u | %llu | %u | %u | %s | %s | %s | %s | %.1f %% |%s\n", view.c_str(), v->width,
                   v->height, v->draws, (unsigned long long)v->vertices, v->textures, threads,
                   s_range(best, "%.1f").c_str(), s_range(median, "%.1f").c_str(),
                   threads == 1 ? s_range(v->cpu[threads], "%.1f").c_str() : "-", s_range(mpix, "%.0f").c_str(),
                   pixels ? 100.0 * (double)v->general / (double)pixels : 0.0, presentCols.c_str());
        }
    }
    for (View *v : views)
        delete v;
    for (auto &kv : s_shown) {
        plPresenterDestroy(kv.second.presenter);
        plWindowDestroy(kv.second.window);
    }
    if (present)
        plWindowShutdown();
    return 0;
}
