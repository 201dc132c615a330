// Records the draw streams of the client's own views for clientframes_bench: the real yaroclient on
// a copy of the generated default world, on an X server of its own whose screen makes the main
// window's client area the view size, with the device's capture switch (YARO_DEVICE_TRACE) on.
// The views are reached with real pointer input through XTEST; each is captured by a request file
// that the device answers with a trace, kept as "<view>-<width>x<height>.ytrace". Every wait is
// bounded. With CLIENTFRAMES_KEEP set, the client's folder (log, screenshots of each view) stays.
#include "bench/clientframes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/device/plpresent.h"
#include "platform/store/plstore.h"
#include "tests/e2e/yexvfb.h"

namespace fs = std::filesystem;

namespace {

const char *PREFS_KEY = "Software\\Yaro\\YaroSpace\\Preferences";
// The Build Manager's information dialog at the view's top-left: its "Exit Build Manager" button.
const int BUILD_EXIT_X = 187, BUILD_EXIT_Y = 333;

bool s_waitFor(const std::function<bool()> &cond, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

std::string s_read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int s_ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

pid_t s_windowPid(Display *d, Window w)
{
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    pid_t pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success &&
        data && n == 1)
        pid = (pid_t)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

// The viewable top-level window of pid named title whose width is at least minWidth.
Window s_findWindow(Display *d, Window w, const char *title, pid_t pid, int minWidth)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = !strcmp(name, title) && s_windowPid(d, w) == pid;
        XFree(name);
        XWindowAttributes a = {};
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= minWidth)
            return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = s_findWindow(d, kids[i], title, pid, minWidth);
        if (kids)
            XFree(kids);
    }
    return found;
}

struct Session {
    // The client logs into the user's state folder ("yaro/build" for a world that is not the
    // installed one) when its log file is there.
    std::string root, folder, traces, log;
    pid_t xserver = -1, client = -1;
    Display *dpy = nullptr;
    Window top = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;

    ~Session()
    {
        if (dpy)
            XCloseDisplay(dpy);
        for (pid_t *p : {&client, &xserver})
            if (*p > 0) {
                kill(*p, SIGTERM);
                if (!s_waitFor([&] { return waitpid(*p, nullptr, WNOHANG) == *p; }, 10)) {
                    kill(*p, SIGKILL);
                    waitpid(*p, nullptr, 0);
                }
            }
        std::error_code ec;
        if (!root.empty() && !getenv("CLIENTFRAMES_KEEP"))
            fs::remove_all(root, ec);
        else if (!root.empty())
            fprintf(stderr, "clientframes: the client's folder kept in %s\n", root.c_str());
    }

    bool startX(int width, int height)
    {
        std::string number = yeStartXvfb(width, height, 30000, &xserver);
        if (number.empty())
            return false;
        display = ":" + number;
        dpy = XOpenDisplay(display.c_str());
        XSetErrorHandler(s_ignoreErrors);
        return dpy != nullptr;
    }

    bool makeWorld(void)
    {
        char tmpl[] = "/tmp/yaro-clientframes-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        root = tmpl;
        folder = root + "/world";
        std::error_code ec;
        fs::copy(CLIENTFRAMES_WORLD_DIR, folder, fs::copy_options::recursive, ec);
        if (ec)
            return false;
        for (const char *d : {"/home", "/config", "/runtime"}) {
            fs::create_directories(root + d);
            fs::permissions(root + d, fs::perms::owner_all, ec);
        }
        fs::create_directories(root + "/state/yaro/build");
        log = root + "/state/yaro/build/ylerror.log";
        std::ofstream(log, std::ios::trunc);
        // No server answers: the client shows the world offline.
        std::ofstream(folder + "/ServiceCash.cfg", std::ios::binary | std::ios::trunc)
            << "# name,host,port,flag\r\nAppServer,127.0.0.1,1,0\r\nUpdtServer,127.0.0.1,1,0\r\n";
        plStoreSetUserDir((root + "/config/yaro").c_str());
        plStoreSet(PL_STORE_USER, PREFS_KEY, "WelcomePage", "True");
        plStoreSetUserDir(nullptr);
        return true;
    }

    bool startClient(void)
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("XDG_RUNTIME_DIR=", 0) &&
                v.rfind("XDG_STATE_HOME=", 0) && v.rfind("XDG_DATA_HOME=", 0) && v.rfind("XDG_CACHE_HOME=", 0) &&
                v.rfind("DISPLAY=", 0) && v.rfind("WAYLAND_DISPLAY=", 0) && v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) &&
                v.rfind("YARO_DEVICE_TRACE=", 0))
                env.push_back(v);
        }
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/runtime/no-bus");
        env.push_back("HOME=" + root + "/home");
        env.push_back("XDG_CONFIG_HOME=" + root + "/config");
        env.push_back("XDG_RUNTIME_DIR=" + root + "/runtime");
        env.push_back("XDG_STATE_HOME=" + root + "/state");
        env.push_back("XDG_DATA_HOME=" + root + "/data");
        env.push_back("XDG_CACHE_HOME=" + root + "/cache");
        env.push_back("DISPLAY=" + display);
        env.push_back("YARO_DEVICE_TRACE=" + root + "/traces");
        fs::create_directories(root + "/traces");
        std::vector<char *> envp;
        for (std::string &v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string err = root + "/client.err";
        char *argv[] = {(char *)"yaroclient", nullptr};
        client = fork();
        if (client == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            if (chdir(folder.c_str()) == 0)
                execve(CLIENTFRAMES_PROGRAM, argv, envp.data());
            _exit(127);
        }
        return client > 0;
    }

    bool logged(const std::string &text) { return s_read(log).find(text) != std::string::npos; }

    // The number after the last occurrence of the text in the log, or -1.
    double lastValue(const std::string &text)
    {
        std::string text0 = s_read(log);
        size_t at = text0.rfind(text);
        return at == std::string::npos ? -1.0 : atof(text0.c_str() + at + text.size());
    }

    // The client's viewable top-level window of that title, or 0.
    Window window(const char *title) { return s_findWindow(dpy, DefaultRootWindow(dpy), title, client, 1); }

    // Asks a window to close as a window manager's close button does.
    void close(Window w)
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &e);
        XSync(dpy, False);
    }

    // A menu of the bar's second row, then an item of it, then one of its submenu: each click made
    // once the menu before it had time to show.
    void menu(int x0, int y0, int x1, int y1, int x2, int y2)
    {
        key(XK_Escape);
        click(x0, y0);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        click(x1, y1);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        click(x2, y2);
    }

    void key(KeySym sym)
    {
        focus();
        KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XSync(dpy, False);
    }

    bool findMain(int screenWidth)
    {
        return s_waitFor(
            [&] {
                top = s_findWindow(dpy, DefaultRootWindow(dpy), "Yaro", client, screenWidth * 7 / 10);
                if (!top)
                    return false;
                XWindowAttributes a = {};
                Window child;
                if (!XGetWindowAttributes(dpy, top, &a) ||
                    !XTranslateCoordinates(dpy, top, DefaultRootWindow(dpy), 0, 0, &wx, &wy, &child))
                    return false;
                ww = a.width;
                wh = a.height;
                return true;
            },
            120);
    }

    // Pixels of a rectangle of the window (all of it by default).
    std::vector<uint32_t> grab(int x0 = 0, int y0 = 0, int w = -1, int h = -1)
    {
        std::vector<uint32_t> out;
        w = w < 0 ? ww : w;
        h = h < 0 ? wh : h;
        XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), wx + x0, wy + y0, (unsigned)w, (unsigned)h, AllPlanes,
                                ZPixmap);
        if (!img)
            return out;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                out.push_back((uint32_t)XGetPixel(img, x, y));
        XDestroyImage(img);
        return out;
    }

    // The lower left of the view (ground and logos, away from the navigation arrow), which moves
    // when the viewpoint does.
    std::vector<uint32_t> ground(void) { return grab(0, wh * 6 / 10, ww / 3, wh * 3 / 10); }

    // Waits until the viewpoint has moved from where the pixels were.
    bool moved(const std::vector<uint32_t> &from, int seconds)
    {
        return s_waitFor([&] { return ground() != from; }, seconds);
    }

    // The same pixels in two grabs a second apart.
    bool settle(int seconds)
    {
        std::vector<uint32_t> last;
        return s_waitFor(
            [&] {
                std::vector<uint32_t> now = grab();
                bool same = !last.empty() && now == last;
                last.swap(now);
                if (!same)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                return same;
            },
            seconds);
    }

    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(dpy, -1, wx + x, wy + y, CurrentTime);
        XSync(dpy, False);
    }

    void click(int x, int y)
    {
        moveTo(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XSync(dpy, False);
        // Held over a few frames: the client reads its input once a frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
        XSync(dpy, False);
    }

    void focus(void)
    {
        XSetInputFocus(dpy, top, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    // The window's pixels as a PNG file in the client's folder (kept with CLIENTFRAMES_KEEP).
    void screenshot(const std::string &name)
    {
        std::vector<uint32_t> px = grab();
        for (uint32_t &p : px)
            p |= 0xFF000000u;
        if (!px.empty())
            plPngWriteArgb((root + "/" + name + ".png").c_str(), px.data(), (uint32_t)ww, (uint32_t)wh, (uint32_t)ww);
    }

    // Asks the device for a capture of the next frame and waits for it; the trace is moved into
    // the traces folder under its view and size.
    bool capture(const std::string &name, const std::string &out)
    {
        std::string dir = root + "/traces";
        {
            std::ofstream req(dir + "/request.tmp", std::ios::trunc);
            req << name << "\n";
        }
        fs::rename(dir + "/request.tmp", dir + "/request");
        std::string made = dir + "/" + name + ".ytrace";
        if (!s_waitFor([&] { return fs::exists(made); }, 60))
            return false;
        std::error_code ec;
        fs::copy_file(made, out, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }

    std::string display;
};

}  // namespace

bool cfRecord(const std::string &traces, int viewWidth, int viewHeight, std::vector<std::string> *made)
{
    // The main window takes 80 % of the screen each way: its client area is then the view size.
    int sw = viewWidth * 10 / 8, sh = viewHeight * 10 / 8;
    Session s;
    if (!s.makeWorld() || !s.startX(sw, sh) || !s.startClient()) {
        fprintf(stderr, "clientframes: cannot start the X server or the client\n");
        return false;
    }
    if (!s_waitFor([&] { return s.logged("ycMain: entering the main loop"); }, 180) || !s.findMain(sw) ||
        !s_waitFor([&] { return s.logged(" web sites in the scene"); }, 120)) {
        fprintf(stderr, "clientframes: the client did not reach its world (see %s/client.err)\n", s.root.c_str());
        return false;
    }
    std::string size = std::to_string(viewWidth) + "x" + std::to_string(viewHeight);
    fs::create_directories(traces);
    auto keep = [&](const std::string &view) {
        std::string out = traces + "/" + view + "-" + size + ".ytrace";
        bool ok = s.capture(view, out);
        if (getenv("CLIENTFRAMES_KEEP"))
            s.screenshot(view);
        if (ok)
            made->push_back(out);
        fprintf(stderr, "clientframes: %s at %s %s\n", view.c_str(), size.c_str(), ok ? "recorded" : "NOT recorded");
        return ok;
    };
    printf("clientframes: recording at %s (window %dx%d)\n", size.c_str(), s.ww, s.wh);
    fflush(stdout);
    // The settled start view: the pointer away from the window so that no hover text shows.
    XTestFakeMotionEvent(s.dpy, -1, 0, 0, CurrentTime);
    s.settle(90);
    keep("start");
    // The interface bar with the pointer on its map button (hover), the world behind it.
    s.moveTo(130, 17);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    keep("bar");
    // Walking across the plaza: the left button held above the view's centre walks forward
    // (mouse navigation), held to one side turns.
    s.focus();
    s.moveTo(s.ww / 2, s.wh * 2 / 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<uint32_t> before = s.ground();
    s.button(true);
    // A loaded machine draws few frames: the captures wait for the view to move.
    s.moved(before, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep("walk");
    before = s.ground();
    s.moved(before, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keep("walk2");
    s.button(false);
    s.moveTo(s.ww / 8, s.wh / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    keep("turn");
    s.button(false);
    // The map view from the bar's map button.
    s.click(130, 17);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.moveTo(s.ww / 2, s.wh / 2);
    s.settle(30);
    keep("map");
    s.click(130, 17);   // closes the map
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The Leasing Manager's risen view and the flight through the cloud warp need a member logged
    // in to the servers: clientframes_served records them.
    // A page viewer over the view: an address typed into the bar's URL field opens it (off line,
    // the viewer shows why the page could not be had).
    s.click(450, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const char *k = "www.example.com"; *k; k++)
        s.key(*k == '.' ? XK_period : (KeySym)*k);
    s.key(XK_Return);
    Window viewer = 0;
    s_waitFor([&] { return (viewer = s.window("Yaro Web Viewer")) != 0; }, 30);
    s.moveTo(s.ww / 2, s.wh - 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (viewer)
        keep("page");
    else
        fprintf(stderr, "clientframes: no page viewer opened\n");
    if (viewer)
        s.close(viewer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Build mode with the Build Manager open (Tools, Customize, "Build Here"): the window stands in
    // the view's bottom-right corner; it is left with its information dialog's button.
    auto corner = [&] { return s.grab(s.ww - 262, s.wh - 337, 260, 60); };
    std::vector<uint32_t> empty = corner();
    bool built = false;
    for (int attempt = 0; attempt < 3 && !built; attempt++) {
        s.menu(283, 52, 351, 69, 460, 72);
        built = s_waitFor([&] { return corner() != empty; }, 20);
    }
    if (built) {
        s.moveTo(s.ww / 2, s.wh / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        s.settle(30);
        keep("build");
        s.click(BUILD_EXIT_X, BUILD_EXIT_Y);
        s_waitFor([&] { return corner() == empty; }, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    } else {
        fprintf(stderr, "clientframes: build mode did not open\n");
    }
    return true;
}
