// Window layer core: the window table, the posted queue, the pump, translation, dispatch and the
// presented image. The backends turn toolkit events into calls of plWindowDeliver and
// plWindowQueueInputAt.
#include "platform/window/plwindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/input/plinput.h"
#include "platform/kernel/plclock.h"
#include "platform/window/plwindow_internal.h"

// The lock guards the queue and the membership of the table, so that plWindowPost can run on any
// thread. The main thread alone changes the table and the records, and reads them without it.
static std::mutex s_lock;
static std::deque<plMsg_t> s_queue;
static std::map<plWindow_t, plWindowRec_t *> s_windows;
static plWindow_t s_nextHandle = 1;
static const plWindowBackendOps_t *s_ops;
static int s_backend = -1;
static int s_appActive;
// plWindowWait: a wake-up asked for since the last wait, and the thread that waits (the main one).
// Messages queued from other threads wake it; a toolkit poll needs its own wake-up for that. The
// condition is never destroyed: threads still running as the process exits may wake it.
static std::condition_variable &s_wakeCv = *new std::condition_variable;
static bool s_woken;
static std::atomic<bool> s_toolkitWake{false};
static std::atomic<std::thread::id> s_waiter{std::thread::id()};

// The writer thread of plWindowImageWriteAway: one job at a time, started with the first and joined
// by plWindowShutdown. Like the wake-up condition, its record is never destroyed.
namespace {
struct s_Writer_t {
    std::mutex lock;
    std::condition_variable work, done;
    std::thread thread;
    bool stop = false;
    bool pending = false;   // a job was handed over and has not finished
    plWindowImageJob_t job = nullptr;
    void *arg = nullptr;
    uint32_t *rows = nullptr;
    int width = 0, height = 0;
};
}   // namespace
static s_Writer_t &s_writer = *new s_Writer_t;
// The window whose image the writer has (main thread).
static plWindow_t s_awayWindow;

static void s_WriterMain(void)
{
    std::unique_lock<std::mutex> g(s_writer.lock);
    for (;;) {
        s_writer.work.wait(g, [] { return s_writer.stop || s_writer.pending; });
        if (!s_writer.pending)
            return;   // stopped with nothing in hand
        plWindowImageJob_t job = s_writer.job;
        void *arg = s_writer.arg;
        uint32_t *rows = s_writer.rows;
        int width = s_writer.width, height = s_writer.height;
        g.unlock();
        job(arg, rows, width, height);
        g.lock();
        s_writer.pending = false;
        s_writer.done.notify_all();
        // The main loop counts the frame presented and lets the toolkit show it at its next look.
        g.unlock();
        plWindowWake();
        g.lock();
    }
}

// The frame is in the image: count it and let the toolkit show it, unless the window paints now
// (its draw shows the image as it stands).
static void s_Shown(plWindowRec_t *rec)
{
    rec->paintedAll = true;
    if (!rec->inPaint) {
        rec->presentPending = true;
        s_ops->invalidate(rec);
    }
}

// The write handed away for rec, when there is one: with wait, waits for it; once it has run the
// frame counts as shown. 1 when none is under way now.
static int s_Settle(plWindowRec_t *rec, bool wait)
{
    if (!rec->away)
        return 1;
    {
        std::unique_lock<std::mutex> g(s_writer.lock);
        if (!wait && s_writer.pending)
            return 0;
        s_writer.done.wait(g, [] { return !s_writer.pending; });
    }
    rec->away = false;
    if (s_awayWindow == rec->handle)
        s_awayWindow = 0;
    s_Shown(rec);
    return 1;
}

// The main loop's look at the writer: a job that has run is counted (with wait, waited for first).
static void s_SettleAway(bool wait)
{
    if (!s_awayWindow)
        return;
    plWindowRec_t *rec = plWindowFind(s_awayWindow);
    if (!rec)
        s_awayWindow = 0;   // cannot happen: a window settles before it goes
    else
        s_Settle(rec, wait);
}

int plWindowInit(plWindowBackend_t backend)
{
    if (s_ops && s_backend == (int)backend)
        return 1;
    if (s_ops)
        plWindowShutdown();
    if (backend == PL_WINDOW_GTK) {
        if (!plWindowGtkStart())
            return 0;
        s_ops = plWindowGtkOps();
        s_toolkitWake = true;
    } else if (backend == PL_WINDOW_DOUBLE) {
        s_ops = plWindowDoubleOps();
    } else {
        return 0;
    }
    s_backend = (int)backend;
    return 1;
}

void plWindowShutdown(void)
{
    s_SettleAway(true);
    {
        std::lock_guard<std::mutex> g(s_writer.lock);
        s_writer.stop = true;
    }
    s_writer.work.notify_all();
    if (s_writer.thread.joinable())
        s_writer.thread.join();
    s_writer.stop = false;
    std::vector<plWindowRec_t *> recs;
    {
        std::lock_guard<std::mutex> g(s_lock);
        for (auto &kv : s_windows)
            recs.push_back(kv.second);
        s_windows.clear();
        s_queue.clear();
        s_woken = false;   // a wake-up left by the writer's last job
    }
    for (plWindowRec_t *rec : recs) {
        if (s_ops)
            s_ops->destroy(rec);
        delete rec;
    }
    if (s_ops && s_ops->shutdown)
        s_ops->shutdown();
    s_toolkitWake = false;
    s_ops = nullptr;
    s_backend = -1;
    s_appActive = 0;
}

int plWindowUsesToolkit(void)
{
    return s_backend == PL_WINDOW_GTK;
}

plWindowRec_t *plWindowFind(plWindow_t window)
{
    auto it = s_windows.find(window);
    return it == s_windows.end() ? nullptr : it->second;
}

std::vector<plWindow_t> plWindowAll(void)
{
    std::vector<plWindow_t> all;
    for (auto &kv : s_windows)
        all.push_back(kv.first);
    return all;
}

// Keeps the top-left part of the presented image that still fits. An image not made yet, with
// nothing written or shown, only takes the new size: it is still black all over.
static void s_ResizeImage(plWindowRec_t *rec, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == rec->imageWidth && height == rec->imageHeight)
        return;
    s_Settle(rec, true);
    rec->imageStamp++;
    if (rec->imageStore && s_ops->imageRelease)
        s_ops->imageRelease(rec);
    rec->tryStore = false;
    if (!rec->image && !rec->written && !rec->paintedAll) {
        rec->imageWidth = width;
        rec->imageHeight = height;
        return;
    }
    if (rec->paintedAll) {
        rec->painted.assign((size_t)rec->imageWidth * rec->imageHeight, 1);
        rec->paintedAll = false;
    }
    std::vector<uint32_t> image((size_t)width * (size_t)height, 0xFF000000u);
    std::vector<uint8_t> painted;
    int w = std::min(width, rec->imageWidth), h = std::min(height, rec->imageHeight);
    if (!rec->painted.empty())
        painted.assign((size_t)width * (size_t)height, 0);
    for (int row = 0; row < h; row++) {
        if (rec->image)
            std::copy_n(&rec->imageOwn[(size_t)row * rec->imageWidth], w, &image[(size_t)row * width]);
        if (!painted.empty())
            std::copy_n(&rec->painted[(size_t)row * rec->imageWidth], w, &painted[(size_t)row * width]);
    }
    rec->imageOwn.swap(image);
    rec->painted.swap(painted);
    rec->image = rec->imageOwn.empty() ? nullptr : rec->imageOwn.data();
    rec->imageWidth = width;
    rec->imageHeight = height;
}

// The image is made when it is first written or read: in the backend's store where it gives one
// (then it is made only there), black all over.
static void s_MakeImage(plWindowRec_t *rec)
{
    if (rec->image || rec->imageWidth <= 0 || rec->imageHeight <= 0)
        return;
    if (s_ops->imageWrite)
        s_ops->imageWrite(rec);
    if (!rec->image) {
        rec->imageOwn.assign((size_t)rec->imageWidth * rec->imageHeight, 0xFF000000u);
        rec->image = rec->imageOwn.data();
    }
}

// The image is about to be written in place.
static void s_WriteImage(plWindowRec_t *rec)
{
    if (!rec->image)
        s_MakeImage(rec);
    else if (s_ops->imageWrite && rec->imageWidth > 0 && rec->imageHeight > 0)
        s_ops->imageWrite(rec);
}

plWindow_t plWindowCreate(const char *title, int width, int height, plWindowProc_t proc)
{
    return plWindowCreateStyled(title, width, height, proc, PL_WS_OVERLAPPED);
}

plWindow_t plWindowCreateStyled(const char *title, int width, int height, plWindowProc_t proc,
                                unsigned style)
{
    if (!s_ops || !proc || width < 0 || height < 0)
        return 0;
    plWindowRec_t *rec = new plWindowRec_t;
    rec->proc = proc;
    rec->style = style;
    rec->title = title ? title : "";
    rec->width = width;
    rec->height = height;
    s_ResizeImage(rec, width, height);
    {
        std::lock_guard<std::mutex> g(s_lock);
        rec->handle = s_nextHandle++;
    }
    if (!s_ops->create(rec)) {
        delete rec;
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_windows[rec->handle] = rec;
    }
    plWindow_t handle = rec->handle;
    proc(handle, PL_MSG_CREATE, 0, 0);
    return plWindowIsWindow(handle) ? handle : 0;
}

int plWindowDestroy(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    if (rec->destroying)
        return 1;   // asked again from its own PL_MSG_DESTROY
    rec->destroying = true;
    rec->proc(window, PL_MSG_DESTROY, 0, 0);
    // The procedure may have destroyed it itself while handling the message.
    rec = plWindowFind(window);
    if (!rec)
        return 1;
    s_Settle(rec, true);
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_windows.erase(window);
        s_queue.erase(std::remove_if(s_queue.begin(), s_queue.end(),
                                     [window](const plMsg_t &m) { return m.window == window; }),
                      s_queue.end());
    }
    s_ops->destroy(rec);
    delete rec;
    return 1;
}

int plWindowIsWindow(plWindow_t window)
{
    return window != 0 && plWindowFind(window) != nullptr;
}

int plWindowShow(plWindow_t window, plShow_t how)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    rec->visible = how != PL_SHOW_HIDDEN;
    s_ops->show(rec, how);
    return 1;
}

int plWindowSetTitle(plWindow_t window, const char *title)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    rec->title = title ? title : "";
    s_ops->setTitle(rec);
    return 1;
}

int plWindowGetClientSize(plWindow_t window, int *width, int *height)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (width)
        *width = rec ? rec->width : 0;
    if (height)
        *height = rec ? rec->height : 0;
    return rec ? 1 : 0;
}

intptr_t plWindowSend(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? rec->proc(window, message, wParam, lParam) : 0;
}

intptr_t plWindowDeliver(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    if (message == PL_MSG_SIZE) {
        rec->width = PL_POINTX(lParam);
        rec->height = PL_POINTY(lParam);
        rec->sizeState = (int)wParam;
        s_ResizeImage(rec, rec->width, rec->height);
    } else if (message == PL_MSG_MOVE) {
        rec->x = PL_POINTX(lParam);
        rec->y = PL_POINTY(lParam);
    }
    if (message != PL_MSG_PAINT)
        return rec->proc(window, message, wParam, lParam);
    // A procedure that presents while it paints must not ask for yet another paint; the toolkit
    // draws the image after this, so a frame still being written must be whole first.
    rec->inPaint = true;
    s_Settle(rec, true);
    intptr_t r = rec->proc(window, message, wParam, lParam);
    if ((rec = plWindowFind(window)) != nullptr)
        rec->inPaint = false;
    return r;
}

void plWindowAppActive(int active)
{
    active = active ? 1 : 0;
    if (active == s_appActive)
        return;
    s_appActive = active;
    for (plWindow_t w : plWindowAll())
        plWindowDeliver(w, PL_MSG_ACTIVATEAPP, (uintptr_t)active, 0);
}

static void s_Enqueue(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                      uint32_t tick = plClockTickMs())
{
    plMsg_t m = {window, message, wParam, lParam, tick};
    s_queue.push_back(m);
    s_wakeCv.notify_all();
    if (s_toolkitWake.load(std::memory_order_relaxed) && std::this_thread::get_id() != s_waiter.load())
        plWindowGtkWake();
}

void plWindowQueueInputAt(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t tick)
{
    // The input devices see every event as it happens, as the keyboard itself would.
    if (plWindowFind(window))
        plInputNoteEvent(window, message, wParam, lParam, tick);
    std::lock_guard<std::mutex> g(s_lock);
    if (s_windows.count(window))
        s_Enqueue(window, message, wParam, lParam, tick);
}

int plWindowPost(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (window != 0 && !s_windows.count(window))
        return 0;
    s_Enqueue(window, message, wParam, lParam);
    return 1;
}

void plPostQuit(int exitCode)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_Enqueue(0, PL_MSG_QUIT, (uintptr_t)(intptr_t)exitCode, 0);
}

static int s_Take(plMsg_t *msg)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (s_queue.empty())
        return 0;
    *msg = s_queue.front();
    s_queue.pop_front();
    return 1;
}

int plPeekMessage(plMsg_t *msg)
{
    if (!msg)
        return 0;
    s_SettleAway(false);
    if (s_Take(msg))
        return 1;
    // Nothing queued: let the toolkit handle what it has pending, which may queue input.
    if (s_ops)
        s_ops->pump();
    return s_Take(msg);
}

int plWindowWait(uint32_t timeoutMs)
{
    s_waiter = std::this_thread::get_id();
    // A frame written meanwhile is shown now; one still being written wakes this wait when done.
    s_SettleAway(false);
    {
        std::lock_guard<std::mutex> g(s_lock);
        if (!s_queue.empty() || s_woken) {
            s_woken = false;
            return 1;
        }
    }
    if (plClockIsManual() || timeoutMs == 0) {
        // The manual clock never runs out a time-out by itself: look once and go on.
        if (s_ops)
            s_ops->pump();
        std::lock_guard<std::mutex> g(s_lock);
        s_woken = false;
        return !s_queue.empty();
    }
    if (s_toolkitWake) {
        int r = plWindowGtkWait(timeoutMs);
        if (r >= 0) {
            std::lock_guard<std::mutex> g(s_lock);
            s_woken = false;
            return r || !s_queue.empty();
        }
        // Another thread has the toolkit's loop for now: rest on the queue, and look at the
        // toolkit again within 10 ms, in case it was let go.
        timeoutMs = std::min<uint32_t>(timeoutMs, 10);
    }
    std::unique_lock<std::mutex> g(s_lock);
    bool r = s_wakeCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return s_woken || !s_queue.empty(); });
    s_woken = false;
    return r ? 1 : 0;
}

void plWindowWake(void)
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_woken = true;
    }
    s_wakeCv.notify_all();
    if (s_toolkitWake)
        plWindowGtkWake();
}

int plTranslateMessage(const plMsg_t *msg)
{
    if (!msg || msg->message != PL_MSG_KEYDOWN)
        return 0;
    unsigned mods = PL_KEYMODS(msg->lParam);
    unsigned ch = PL_KEYCHAR(msg->lParam);
    if (mods & PL_MOD_ALT)
        return 0;   // Alt chords are commands, never text
    if (mods & PL_MOD_CTRL) {
        if (ch >= 'a' && ch <= 'z')
            ch = ch - 'a' + 1;
        else if (ch >= 'A' && ch <= 'Z')
            ch = ch - 'A' + 1;
        else
            ch = 0;
    }
    if (ch == 0)
        return 0;
    plMsg_t m = {msg->window, PL_MSG_CHAR, ch, msg->lParam, msg->time};
    std::lock_guard<std::mutex> g(s_lock);
    if (msg->window != 0 && !s_windows.count(msg->window))
        return 0;
    s_queue.push_front(m);
    return 1;
}

intptr_t plDispatchMessage(const plMsg_t *msg)
{
    if (!msg || msg->window == 0)
        return 0;
    return plWindowSend(msg->window, msg->message, msg->wParam, msg->lParam);
}

intptr_t plDefWindowProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)wParam;
    (void)lParam;
    if (message == PL_MSG_CLOSE)
        plWindowDestroy(window);
    return 0;
}

int plWindowQueueLength(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return (int)s_queue.size();
}

int plWindowPresent(plWindow_t window, const uint32_t *pixels, int width, int height,
                    int pitchBytes, int x, int y)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || !pixels || width < 0 || height < 0 || pitchBytes < width * 4 || pitchBytes % 4)
        return 0;
    s_Settle(rec, true);
    rec->imageStamp++;
    rec->written = true;
    s_WriteImage(rec);
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, rec->imageWidth), y1 = std::min(y + height, rec->imageHeight);
    size_t pitch = (size_t)pitchBytes / 4;
    for (int row = y0; row < y1; row++) {
        const uint32_t *src = pixels + (size_t)(row - y) * pitch + (x0 - x);
        size_t at = (size_t)row * rec->imageWidth + x0;
        for (int col = x0; col < x1; col++)
            rec->image[at + col - x0] = *src++ | 0xFF000000u;
        if (!rec->paintedAll && x1 > x0) {
            if (rec->painted.empty())
                rec->painted.assign((size_t)rec->imageWidth * rec->imageHeight, 0);
            std::fill_n(&rec->painted[at], x1 - x0, (uint8_t)1);
        }
    }
    if (!rec->inPaint) {
        rec->presentPending = true;
        s_ops->invalidate(rec);
    }
    return 1;
}

uint32_t *plWindowImageRows(plWindow_t window, int *width, int *height)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || !width || !height)
        return nullptr;
    s_Settle(rec, true);
    rec->imageStamp++;
    rec->written = true;
    s_WriteImage(rec);
    *width = rec->imageWidth;
    *height = rec->imageHeight;
    return rec->image;
}

const uint32_t *plWindowImagePixels(plWindow_t window, int *width, int *height)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || !width || !height)
        return nullptr;
    s_Settle(rec, true);
    s_MakeImage(rec);
    *width = rec->imageWidth;
    *height = rec->imageHeight;
    return rec->image;
}

int plWindowImageShown(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    s_Settle(rec, true);
    s_Shown(rec);
    return 1;
}

uint64_t plWindowImageStamp(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? rec->imageStamp : 0;
}

int plWindowImageWriteAway(plWindow_t window, plWindowImageJob_t job, void *arg)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || !job)
        return 0;
    s_SettleAway(true);   // one job at a time
    s_WriteImage(rec);    // waits until the toolkit has finished reading the frame before
    if (rec->imageWidth <= 0 || rec->imageHeight <= 0 || !rec->image)
        return 0;
    rec->imageStamp++;
    rec->written = true;
    if (rec->inPaint) {
        // A paint: the toolkit draws the image as soon as this returns, so it is written now.
        job(arg, rec->image, rec->imageWidth, rec->imageHeight);
        s_Shown(rec);
        return 1;
    }
    // A draw of the last frame still due asks for a paint instead, which waits for this frame and
    // shows it: the older frame is not shown half overwritten.
    rec->presentPending = false;
    {
        std::lock_guard<std::mutex> g(s_writer.lock);
        if (!s_writer.thread.joinable())
            s_writer.thread = std::thread(s_WriterMain);
        s_writer.job = job;
        s_writer.arg = arg;
        s_writer.rows = rec->image;
        s_writer.width = rec->imageWidth;
        s_writer.height = rec->imageHeight;
        s_writer.pending = true;
    }
    s_writer.work.notify_one();
    rec->away = true;
    s_awayWindow = window;
    return 1;
}

void plWindowImageSettle(plWindow_t window)
{
    if (plWindowRec_t *rec = plWindowFind(window))
        s_Settle(rec, true);
}

int plWindowReadPixel(plWindow_t window, int x, int y, uint32_t *pixel)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || !pixel || x < 0 || y < 0 || x >= rec->imageWidth || y >= rec->imageHeight)
        return 0;
    s_Settle(rec, true);
    size_t at = (size_t)y * rec->imageWidth + x;
    if (!rec->paintedAll && (rec->painted.empty() || !rec->painted[at]))
        return 0;
    s_MakeImage(rec);
    *pixel = rec->image[at] & 0x00ffffffu;
    return 1;
}

// ---- scripted events: checked here, made by the backend ----

int plWindowScriptKey(plWindow_t window, plKey_t key, unsigned mods, int down)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec && key > PL_KEY_NONE && key < PL_KEY_LAST ? s_ops->scriptKey(rec, key, mods, down) : 0;
}

int plWindowScriptClose(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? s_ops->scriptClose(rec) : 0;
}

int plWindowScriptSize(plWindow_t window, int width, int height)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec && width >= 0 && height >= 0 && width < 32768 && height < 32768
               ? s_ops->scriptSize(rec, width, height)
               : 0;
}

int plWindowScriptMove(plWindow_t window, int x, int y)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? s_ops->scriptMove(rec, x, y) : 0;
}

int plWindowScriptActivate(plWindow_t window, int active)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? s_ops->scriptActivate(rec, active == 2 ? 2 : active ? 1 : 0) : 0;
}

int plWindowScriptPaint(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? s_ops->scriptPaint(rec) : 0;
}

int plWindowScriptMouse(plWindow_t window, uint32_t message, unsigned button, int x, int y)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec || (message != PL_MSG_MOUSEMOVE && message != PL_MSG_BUTTONDOWN &&
                 message != PL_MSG_BUTTONUP && message != PL_MSG_WHEEL))
        return 0;
    return s_ops->scriptMouse(rec, message, button, x, y);
}

// ---- placement, display and message boxes ----

int plWindowPlace(plWindow_t window, int x, int y, int width, int height)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    width = std::max(width, rec->minWidth);
    height = std::max(height, rec->minHeight);
    rec->outerX = x;
    rec->outerY = y;
    return s_ops->place(rec, x, y, std::max(width, 1), std::max(height, 1));
}

int plWindowSetMinSize(plWindow_t window, int width, int height)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    rec->minWidth = std::max(width, 0);
    rec->minHeight = std::max(height, 0);
    s_ops->setMinSize(rec);
    return 1;
}

int plWindowGetClientOrigin(plWindow_t window, int *x, int *y)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    *x = rec->x;
    *y = rec->y;
    return 1;
}

int plWindowGetOuterOrigin(plWindow_t window, int *x, int *y)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    s_ops->outerOrigin(rec, x, y);
    return 1;
}

int plWindowWaitShown(plWindow_t window, int timeoutMs)
{
    return plWindowFind(window) && s_ops->waitShown(window, timeoutMs) ? 1 : 0;
}

int plWindowIsDrawable(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec && rec->width > 0 && rec->height > 0 && s_ops->isDrawable(rec) ? 1 : 0;
}

int plWindowRaise(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? s_ops->raise(rec) : 0;
}

int plWindowSetCursor(plWindow_t window, plCursor_t cursor)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    rec->cursor = cursor;
    if (rec->cursorHidden)
        return 1;
    return plWindowUsesToolkit() ? plWindowGtkSetCursor(window, cursor) : 1;
}

int plWindowLoadCursor(plCursor_t cursor)
{
    return plWindowUsesToolkit() ? plWindowGtkLoadCursor(cursor) : 1;
}

int plWindowShowCursor(plWindow_t window, int on)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    rec->cursorHidden = on ? 0 : 1;
    return plWindowUsesToolkit() ? plWindowGtkShowCursor(window, rec->cursor, rec->cursorHidden) : 1;
}

int plWindowCursorShown(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? !rec->cursorHidden : 1;
}

plCursor_t plWindowGetCursor(plWindow_t window)
{
    plWindowRec_t *rec = plWindowFind(window);
    return rec ? rec->cursor : PL_CURSOR_ARROW;
}

int plWindowSetOwner(plWindow_t window, plWindow_t owner)
{
    plWindowRec_t *rec = plWindowFind(window);
    plWindowRec_t *own = owner ? plWindowFind(owner) : nullptr;
    if (!rec || (owner && !own))
        return 0;
    rec->owner = owner;
    s_ops->setOwner(rec, own);
    return 1;
}

int plDisplayGetInfo(plDisplayInfo_t *info)
{
    *info = plDisplayInfo_t{};
    return s_ops ? s_ops->display(info) : 0;
}

int plMessageBox(plWindow_t owner, const char *text, const char *caption, unsigned flags)
{
    if (!s_ops)
        return 0;
    return s_ops->messageBox(plWindowFind(owner), text ? text : "", caption ? caption : "", flags);
}
