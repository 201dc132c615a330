// Software device against Mesa llvmpipe on the same two scenes at 1024 x 768, in one run.
//
// Scene 1: 20,000 screen-space right triangles (legs of 20 pixels, area 200) at random corners and
// depths, per-vertex texture coordinates and colours, one 256 x 256 A8R8G8B8 texture, bilinear,
// modulate, depth test less-or-equal with writes into 24-bit depth; colour and depth cleared every
// frame. Scene 2 adds a second stage (a 64 x 64 texture at four times the coordinates), vertex fog
// to 0x8090A0 with a random factor per vertex, vertex alpha 0.25..1 and source-alpha blending.
// Triangles go out in submission order in draws of 255 vertices, as the engine sends them.
//
// The device runs in this process with 1 and N worker threads (N = cores, or as given). llvmpipe runs in a
// forked child per thread count (LP_NUM_THREADS is read when its screen is made), through EGL
// surfaceless pbuffers and GL 1.x fixed function. Prints the fastest and the median ms per frame,
// Mpixels/s (triangle area over the fastest frame), each row's ratio to llvmpipe with one thread
// on the fastest frames and each device row's ratio to llvmpipe with as many threads (above 1:
// faster), and whether the device's frames with N threads are those with one, pixel for pixel.
//
// Usage: devicespeed_bench [frames] [threads]   (default 30 measured frames in three rounds, each
// after 3 warm-up frames; N threads for the second row of each renderer, default the cores)
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/pldevbench.h"
#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"
#include "platform/device/pldraw.h"

#ifdef YARO_BENCH_GL
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace {

const uint32_t W = 1024, H = 768;
const uint32_t TRIANGLES = 20000;
const float LEG = 20.0f;   // sqrt(400)
const uint32_t BATCH = 255;

struct Rand {
    uint32_t x;
    float next()
    {
        x = x * 214013u + 2531011u;
        return (float)((x >> 16) & 0x7fff) / 32767.0f;
    }
};

uint32_t byteOf(float v)
{
    return (uint32_t)(v * 255.0f + 0.5f);
}

// Both scenes in device vertex form; the GL side reads the same numbers.
std::vector<plTLVertex2_t> makeScene(bool second)
{
    std::vector<plTLVertex2_t> out;
    out.reserve(TRIANGLES * 3);
    Rand r1{1}, r2{2};
    for (uint32_t t = 0; t < TRIANGLES; t++) {
        float x = r1.next() * (W - LEG), y = r1.next() * (H - LEG), z = r1.next();
        const float corner[3][2] = {{x, y}, {x + LEG, y}, {x, y + LEG}};
        for (int k = 0; k < 3; k++) {
            plTLVertex2_t v = {};
            v.x = corner[k][0];
            v.y = corner[k][1];
            v.z = z;
            v.rhw = 1.0f;
            v.tu = r1.next();
            v.tv = r1.next();
            uint32_t cr = byteOf(0.5f + 0.5f * r1.next()), cg = byteOf(0.5f + 0.5f * r1.next()),
                     cb = byteOf(0.5f + 0.5f * r1.next());
            uint32_t alpha = 255, fog = 255;
            if (second) {
                fog = byteOf(r2.next());
                alpha = byteOf(0.25f + 0.75f * r2.next());
            }
            v.diffuse = alpha << 24 | cr << 16 | cg << 8 | cb;
            v.specular = fog << 24;
            v.tu2 = 4.0f * v.tu;
            v.tv2 = 4.0f * v.tv;
            out.push_back(v);
        }
    }
    return out;
}

uint32_t texel(uint32_t i)
{
    return 0xFF000000u | ((i * 2654435761u) & 0xFFFFFFu);
}

std::vector<uint32_t> makeTexels(uint32_t size)
{
    std::vector<uint32_t> t((size_t)size * size);
    for (uint32_t i = 0; i < t.size(); i++)
        t[i] = texel(i);
    return t;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The ms of each measured frame, after a few warm-up frames. Other work on a shared machine only
// ever slows a frame down, so the fastest frame is the steadiest figure and the ratios use it.
typedef std::vector<double> Times;

template <class F> Times timeFrames(int frames, F frame)
{
    for (int i = 0; i < 3; i++)
        frame();
    Times ms;
    for (int i = 0; i < frames; i++) {
        double t0 = nowMs();
        frame();
        ms.push_back(nowMs() - t0);
    }
    return ms;
}

// ---------------------------------------------------------------------------------------------
// The software device

const uint32_t TEX_SIZES[2] = {256, 64};

struct DeviceRig : DevBenchRig {
    explicit DeviceRig(bool second)
        : DevBenchRig(W, H, PL_FMT_Z24S8, PL_FMT_A8R8G8B8, TEX_SIZES,
                      [](uint32_t x, uint32_t y, int s) { return texel(y * TEX_SIZES[s] + x); })
    {
        plDeviceSetRenderState(dev, PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
        plDeviceSetRenderState(dev, PL_RS_ZWRITEENABLE, 1);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAOP, PL_TOP_MODULATE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAARG1, PL_TA_TEXTURE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAARG2, PL_TA_DIFFUSE);
        if (second)
            secondStageFogBlend(0x8090A0);
    }

    void frame(const std::vector<plTLVertex2_t> &v)
    {
        // Every frame is drawn whole, as llvmpipe draws it: the device would otherwise keep the
        // tiles of a scene that repeats the last one.
        plRasterForget(target);
        plDeviceClear(dev, 0, nullptr, PL_CLEAR_TARGET | PL_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        plDeviceBeginScene(dev);
        for (size_t b = 0; b < v.size(); b += BATCH) {
            uint32_t n = (uint32_t)std::min<size_t>(BATCH, v.size() - b);
            plDeviceDrawPrimitive(dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX2, &v[b], n, 0);
        }
        plDeviceEndScene(dev);
        // Reading a pixel waits for the frame as presenting it would.
        (void)plSurfaceReadPixel(target, W / 2, H / 2);
    }
};

// The device's last frame goes to frame, pixel by pixel.
Times deviceMs(bool second, uint32_t threads, int frames, std::vector<uint32_t> *frame)
{
#ifndef YARO_BENCH_BASELINE
    plDeviceSetThreads(threads);
#else
    (void)threads;
#endif
    std::vector<plTLVertex2_t> v = makeScene(second);
    DeviceRig rig(second);
    Times ms = timeFrames(frames, [&] { rig.frame(v); });
    frame->resize((size_t)W * H);
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++)
            (*frame)[(size_t)y * W + x] = plSurfaceReadPixel(rig.target, x, y);
    return ms;
}

// ---------------------------------------------------------------------------------------------
// Mesa llvmpipe through EGL surfaceless and GL 1.x fixed function

#ifdef YARO_BENCH_GL
// Returns ms per frame, or a negative number when no context could be made.
Times glMs(bool second, int frames)
{
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay)
        return {-1.0};
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor))
        return {-2.0};
    const EGLint cfgAttrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                               EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig cfg;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, cfgAttrs, &cfg, 1, &n) || n < 1)
        return {-3.0};
    const EGLint pbAttrs[] = {EGL_WIDTH, (EGLint)W, EGL_HEIGHT, (EGLint)H, EGL_NONE};
    EGLSurface surf = eglCreatePbufferSurface(dpy, cfg, pbAttrs);
    eglBindAPI(EGL_OPENGL_API);
    EGLContext ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, nullptr);
    if (surf == EGL_NO_SURFACE || ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, surf, surf, ctx))
        return {-4.0};
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    if (!renderer || !strstr(renderer, "llvmpipe"))
        return {-5.0};

    std::vector<plTLVertex2_t> v = makeScene(second);
    // Colours as RGBA bytes and fog coordinates (GL's linear fog from 0 to 1 takes 1 - factor).
    std::vector<uint8_t> rgba(v.size() * 4);
    std::vector<float> fog(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        uint32_t c = v[i].diffuse;
        rgba[4 * i] = (uint8_t)(c >> 16);
        rgba[4 * i + 1] = (uint8_t)(c >> 8);
        rgba[4 * i + 2] = (uint8_t)c;
        rgba[4 * i + 3] = (uint8_t)(c >> 24);
        fog[i] = 1.0f - (float)(v[i].specular >> 24) / 255.0f;
    }
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H, 0, 0, -1);   // window depth = z
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    GLuint tex[2];
    glGenTextures(2, tex);
    for (int s = 0; s < (second ? 2 : 1); s++) {
        uint32_t size = s ? 64 : 256;
        std::vector<uint32_t> texels = makeTexels(size);
        glActiveTexture(GL_TEXTURE0 + s);
        glClientActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(GL_TEXTURE_2D, tex[s]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(plTLVertex2_t), s ? &v[0].tu2 : &v[0].tu);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(plTLVertex2_t), &v[0].x);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    if (second) {
        const GLfloat fogColor[4] = {0x80 / 255.0f, 0x90 / 255.0f, 0xA0 / 255.0f, 1.0f};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
        glFogfv(GL_FOG_COLOR, fogColor);
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        glFogCoordPointer(GL_FLOAT, 0, fog.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    Times ms = timeFrames(frames, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (size_t b = 0; b < v.size(); b += BATCH)
            glDrawArrays(GL_TRIANGLES, (GLint)b, (GLsizei)std::min<size_t>(BATCH, v.size() - b));
        glFinish();
    });
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
    eglDestroySurface(dpy, surf);
    eglTerminate(dpy);
    return ms;
}

// llvmpipe in a child with LP_NUM_THREADS set, so each thread count gets a fresh screen.
Times glMsForked(bool second, uint32_t threads, int frames)
{
    int fd[2];
    if (pipe(fd) != 0)
        return {-1.0};
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        char n[16];
        snprintf(n, sizeof n, "%u", threads);
        setenv("LP_NUM_THREADS", n, 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        Times ms = glMs(second, frames);
        uint32_t count = (uint32_t)ms.size();
        bool ok = write(fd[1], &count, sizeof count) == (ssize_t)sizeof count &&
                  write(fd[1], ms.data(), count * sizeof(double)) == (ssize_t)(count * sizeof(double));
        _exit(ok ? 0 : 1);
    }
    close(fd[1]);
    Times ms = {-1.0};
    uint32_t count = 0;
    if (pid >= 0 && read(fd[0], &count, sizeof count) == (ssize_t)sizeof count && count > 0 && count < 100000) {
        ms.resize(count);
        size_t want = count * sizeof(double), got = 0;
        while (got < want) {
            ssize_t r = read(fd[0], (char *)ms.data() + got, want - got);
            if (r <= 0)
                break;
            got += (size_t)r;
        }
        if (got != want)
            ms = {-1.0};
    }
    close(fd[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return ms;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    // Keep freed memory in the heap: otherwise each frame's large buffers go back to the kernel and
    // come back as page faults, on both sides alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    uint32_t cores = argc > 2 ? (uint32_t)std::max(1, atoi(argv[2])) : std::max(1u, std::thread::hardware_concurrency());
    const double pixels = (double)TRIANGLES * LEG * LEG / 2.0;
    // The frames are measured in rounds taking the renderers in turn, so that a busy spell on a
    // shared machine does not land on one renderer's whole measurement.
    const int ROUNDS = 3;
    const int perRound = std::max(1, (frames + ROUNDS - 1) / ROUNDS);
    printf("%u triangles of %.0f pixels at %ux%u, %d frames in %d rounds, %u cores\n", TRIANGLES, LEG * LEG / 2, W,
           H, perRound * ROUNDS, ROUNDS, cores);
    printf("%-6s %-20s %12s %12s %10s %14s %14s\n", "scene", "renderer", "best ms", "median ms", "Mpixels/s",
           "vs llvmpipe 1", "vs llvmpipe N");
    for (int scene = 1; scene <= 2; scene++) {
        bool second = scene == 2;
        struct Row {
            char name[32];
            Times ms;
            bool failed;
        } rows[4];
        int n = 0;
#ifdef YARO_BENCH_GL
        snprintf(rows[n++].name, sizeof rows[0].name, "llvmpipe 1 thread");
        snprintf(rows[n++].name, sizeof rows[0].name, "llvmpipe %u threads", cores);
#endif
        const int firstDevice = n;
        snprintf(rows[n++].name, sizeof rows[0].name, "device 1 thread");
        snprintf(rows[n++].name, sizeof rows[0].name, "device %u threads", cores);
        for (int i = 0; i < n; i++)
            rows[i].failed = false;
        // The device's frames of each round with 1 and N threads, and whether any N-thread frame
        // differed from the one-thread frame of its round.
        std::vector<uint32_t> frames1, framesN;
        bool framesDiffer = false;
        for (int round = 0; round < ROUNDS; round++)
            for (int i = 0; i < n; i++) {
                if (rows[i].failed)
                    continue;
                uint32_t threads = (i - (i >= firstDevice ? firstDevice : 0)) == 0 ? 1 : cores;
                Times t;
#ifdef YARO_BENCH_GL
                if (i < firstDevice)
                    t = glMsForked(second, threads, perRound);
                else
#endif
                {
                    t = deviceMs(second, threads, perRound, threads == 1 && i == firstDevice ? &frames1 : &framesN);
                    if (i > firstDevice)
                        framesDiffer |= framesN != frames1;
                }
                if (t.empty() || t[0] < 0) {
                    rows[i].failed = true;
                    rows[i].ms = t.empty() ? Times{-1.0} : t;
                    continue;
                }
                rows[i].ms.insert(rows[i].ms.end(), t.begin(), t.end());
            }
        double lp1 = -1.0, lpN = -1.0;
        for (int i = 0; i < n; i++)
            std::sort(rows[i].ms.begin(), rows[i].ms.end());
#ifdef YARO_BENCH_GL
        if (!rows[0].failed)
            lp1 = rows[0].ms[0];
        if (!rows[1].failed)
            lpN = rows[1].ms[0];
#endif
        for (int i = 0; i < n; i++) {
            if (rows[i].failed) {
                printf("%-6d %-20s %12s (no context: %g)\n", scene, rows[i].name, "-", rows[i].ms[0]);
                continue;
            }
            double best = rows[i].ms[0], median = rows[i].ms[rows[i].ms.size() / 2];
            printf("%-6d %-20s %12.2f %12.2f %10.1f", scene, rows[i].name, best, median, pixels / best / 1e3);
            if (lp1 > 0)
                printf(" %14.2f", lp1 / best);
            // The device against llvmpipe with the same number of threads.
            double same = i < firstDevice ? -1.0 : (i == firstDevice ? lp1 : lpN);
            if (same > 0)
                printf(" %14.2f", same / best);
            printf("\n");
        }
        printf("%-6d device frames with %u threads %s the frames with one\n", scene, cores,
               framesDiffer ? "DIFFER FROM" : "equal");
    }
    return 0;
}
