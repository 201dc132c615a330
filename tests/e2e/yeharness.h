// End-to-end harness: the real yaroclient as a child process on an X server of its own (Xvfb, 1024 x
// 768 x 24), in a program folder copied from the generated default world, with its own HOME,
// XDG_CONFIG_HOME and XDG_RUNTIME_DIR. Readiness is read from the client's log ("ylerror.log" in
// its folder); windows are found by title and the client's pid; input goes through XTEST and the
// screen is read with XGetImage. Every wait is bounded. When a test fails, the client is killed and
// its log, its standard error and the screenshots taken are kept in e2e-artefacts/<test>/ in the
// build folder.
//
// Call pattern:
//     yeWorld w;                       // program folder, store with WelcomePage = "True"
//     yeDisplay x;                     // own X server
//     yeClient c(w, x);  c.start();
//     ASSERT_TRUE(c.waitLog("ycMain: entering the main loop", 90));
//     Window top = x.waitWindow("Yaro", c.pid(), 30);
//     c.close(top);  ASSERT_TRUE(c.waitExit(60));
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/peers/ypserverset.h"

typedef struct _XDisplay Display;
typedef unsigned long yeWindow_t;

// Where a wait was called from: the waits take it as their last argument, defaulted to the caller,
// so that YARO_E2E_TIMES=1 can tell which step took the time (see yeWaitFor).
// The compilers' own location builtins, read where the defaulted argument is written: the call.
struct yeAt {
    static yeAt current(const char *file = __builtin_FILE(), unsigned line = __builtin_LINE())
    {
        return yeAt{file, line};
    }
    const char *file_name() const { return m_file; }
    unsigned line() const { return m_line; }
    const char *m_file;
    unsigned m_line;
};
#define YE_HERE yeAt at = yeAt::current()

// A test's program folder and user folders, removed at the end unless the test failed.
struct yeWorld {
    // Copies the default world; welcomeShown writes WelcomePage = "True" into the user's store.
    explicit yeWorld(bool welcomeShown = true);
    ~yeWorld();
    std::string root;      // temporary folder holding all of the below
    std::string folder;    // the program folder (the client's working directory)
    std::string home, config, runtime;
    // The client's own folders below its XDG folders (the program folder is only read): data, cache,
    // state, and the config folder's part that stands over the program folder's "settings".
    std::string data, cache, state, settings;
    // Where the client writes a name (as platform/kernel/plpath.h sorts names into its folders).
    std::string userFile(const std::string &name) const;
    // The copy of a name the client reads: the one it wrote, else the program folder's.
    std::string file(const std::string &name) const;
    // A value of the user's preference store, or "<none>".
    std::string pref(const std::string &name) const;
    // Writes the service list naming the given App and Update Server ports.
    void setServers(uint16_t app, uint16_t update) const;
    // Writes a value of the user's preference store.
    void setPref(const std::string &name, const std::string &value) const;
    // Stores a member login with its saved password in the first free slot of the logins registered
    // here and makes it the last login, as a "Save"d login leaves them: the login dialog then opens
    // filled in. The client's own store module writes them (the enciphered fallback: the client
    // runs without a session bus, see yeClient::start).
    void saveLogin(const std::string &name, const std::string &password) const;
};

// The loopback servers (App, chat, Update and page server) in this process, on ports the kernel
// picks, seeded from a fixture; each stops by itself after its bound. Starts the message layer of
// this process; one set at a time.
struct yeServers {
    // fixtureText: the seed in ypWorld's line form, written to a file of the set's own; empty: the
    // servers' default fixture.
    explicit yeServers(const std::string &fixtureText = "");
    ~yeServers();
    bool ok() const { return started; }
    // Points a world's service list at these servers.
    void serve(const yeWorld &world) const;
    ypServerSet set;
    std::string folder;
    bool started = false;
};

// A smaller screen, for tests that look at no place in the main window (only its dialogs, its log
// and its end): the client draws its view at four fifths of the screen's width, every frame.
const int YE_SMALL_SCREEN_W = 640, YE_SMALL_SCREEN_H = 480;

// An X server of its own for one test.
struct yeDisplay {
    yeDisplay(int width = 1024, int height = 768);
    ~yeDisplay();
    std::string name;      // ":N"
    Display *dpy = nullptr;
    int width, height;
    pid_t server = -1;
    bool ok() const { return dpy != nullptr; }
    // The top-level window named title that process pid made, or 0.
    yeWindow_t findWindow(const std::string &title, pid_t pid);
    yeWindow_t waitWindow(const std::string &title, pid_t pid, int seconds, YE_HERE);
    // How many top-level windows named title that process pid made are shown.
    int countWindows(const std::string &title, pid_t pid);
    // Whether the window is mapped (viewable).
    bool viewable(yeWindow_t w);
    // The window's place on the screen and size; false when it is gone.
    bool geometry(yeWindow_t w, int *x, int *y, int *width, int *height);
    // Pixels (0xAARRGGBB, alpha 0xFF) of a screen rectangle, cut to the screen.
    std::vector<uint32_t> grab(int x, int y, int width, int height);
    // Waits until a screen rectangle has shown the same pixels for stillMs (scaled by the slowdown
    // factor: a page or dialog has finished drawing); false when it kept changing for the whole bound.
    bool waitSteady(int x, int y, int width, int height, int seconds, int stillMs = 1000, YE_HERE);
    // As waitSteady, or until it only blinks: its last four pictures alternated between the same two
    // (a caret in a field that has the keys), which a drawing that goes on never does.
    bool waitSteadyOrBlinking(int x, int y, int width, int height, int seconds, int stillMs = 1000, YE_HERE);
    // Waits until a screen rectangle shows something other than `before` (a menu item lit under the
    // pointer, a field taking the caret); false when it did not change within the bound.
    bool waitChange(int x, int y, int width, int height, const std::vector<uint32_t> &before, int seconds,
                    YE_HERE);
    // Pointer and buttons through XTEST, at screen coordinates.
    void moveTo(int x, int y);
    // holdMs apart, press and release: long enough for a client that reads its input once a frame.
    void click(int x, int y, int button = 1, int holdMs = 60);
    void doubleClick(int x, int y);
    // Types text on the US layout (letters, digits, punctuation; Shift where needed), each key held
    // delayMs and as long apart (0: all at once, as fast as an automatic typist), then keys by X
    // keysym name ("Return", "Escape").
    void type(const std::string &text, int delayMs = 40);
    void key(const char *keysymName);
    // Holds a key down for holdMs, then lets it go (navigation keys act while they are held).
    void keyHold(const char *keysymName, int holdMs);
    // Presses (down) or lets go a key alone, wherever the keyboard is (a Shift held across a focus
    // change).
    void keyPress(const char *keysymName, bool down);
    // A key with a modifier held ("Alt_L", "y": a dialog button's mnemonic).
    void chord(const char *modifierName, const char *keysymName);
    // Gives the window the keyboard, as a window manager would on a click (there is none).
    void focus(yeWindow_t w);
    // Asks the window to close as a window manager's close button does.
    void close(yeWindow_t w);
    void sync();
    // The text another program's field has selected (the X selection PRIMARY, as UTF-8): what a
    // field holds, read back after Ctrl+A. "" when nothing is selected or the owner did not answer
    // within the bound. With "CLIPBOARD", what the program last copied (Ctrl+C).
    std::string selection(int seconds = 5, const char *name = "PRIMARY");
    yeWindow_t selectionWindow = 0;   // ours, made on first use: the owner answers to it
};

// A window manager (openbox) on a test's X server, for tests that run the client as a desktop user
// does: it decorates, places and stacks the client's top-level windows. Declared after the display
// it serves, so that it stops first; it runs with a configuration folder of its own, never the
// user's. ok() once the manager has announced itself on the screen (_NET_SUPPORTING_WM_CHECK).
struct yeWindowManager {
    explicit yeWindowManager(yeDisplay &display);
    ~yeWindowManager();
    bool ok() const { return running; }
    // The window's frame on the screen: its own place and size grown by the decoration the manager
    // reports (_NET_FRAME_EXTENTS); the window's own geometry when there is none. False when gone.
    bool frame(yeWindow_t w, int *x, int *y, int *width, int *height);
    yeDisplay &display;
    pid_t pid = -1;
    std::string folder;
    bool running = false;
};

// The client process.
struct yeClient {
    yeClient(const yeWorld &world, const yeDisplay &display) : m_world(world), m_display(display) {}
    ~yeClient();
    void start();
    pid_t pid() const { return m_pid; }
    // The client's log as it stands; the text is the client's own until the next look at its log.
    const std::string &log() const { return logText(); }
    bool logged(const std::string &text) const { return logText().find(text) != std::string::npos; }
    // Waits until the log holds text.
    bool waitLog(const std::string &text, int seconds, YE_HERE);
    // Waits until the client has web sites in its scene (the start tract loaded): the count it logs
    // is not zero.
    bool waitSites(int seconds, YE_HERE);
    // Waits until cond holds for as long as the client works at it: gives up once its log has not
    // grown for idleSeconds (scaled by the slowdown factor) or the client has ended. For steps
    // counted in frames (a camera rising, a travel), which a busy machine draws slowly.
    bool waitWhileWorking(const std::function<bool()> &cond, int idleSeconds, YE_HERE);
    // Waits for the process to end; the exit status goes to *status. A sanitizer's report in the
    // client's error output (a leak found at its exit) fails the running test.
    bool waitExit(int seconds, int *status = nullptr);
    // Whether the process still runs; one found ended is taken as waitExit takes it (its status
    // kept for waitExit, its report read).
    bool running();
    void kill();

private:
    // The log as it stands, read on from where the last look ended (a journey's log runs to
    // megabytes and each wait looks every 20 or 40 ms); read again whole when the file was replaced,
    // emptied or written over. m_logReads counts the whole reads.
    const std::string &logText() const;
    // The process has ended with status: its report is read.
    void ended(int status);
    const yeWorld &m_world;
    const yeDisplay &m_display;
    pid_t m_pid = -1;
    int m_serial = 0;
    int m_status = -1;   // of the latest start once it ended, -1 before
    std::string m_err;   // the error output of the latest start
    mutable std::string m_log, m_logPath;
    mutable uint64_t m_logInode = 0;
    mutable unsigned m_logReads = 0;
};

// The client's main window, "Yaro" but not the size of the splash (which has the same title), once
// it is mapped; 0 when it did not show within the bound.
yeWindow_t yeMainWindow(yeDisplay &display, pid_t pid, int seconds, YE_HERE);

// Starts the client and waits for its main window and its main loop; the main window, or 0 when
// either did not come within the bound.
yeWindow_t yeStartMain(yeClient &client, yeDisplay &display, int seconds, YE_HERE);

// The splash picture's size, read from the header of the world's "Startup.bmp"; false when it
// cannot be read.
bool yeSplashSize(int *width, int *height);

// Waits (real time) until cond holds, looking every 20 ms for its first two seconds and every 40 ms
// after; the bound is scaled by the slowdown factor (YARO_TEST_SLOWDOWN, tests/support/ytestsupport.h),
// as every bound of these tests is.
// With YARO_E2E_TIMES=1 every wait of half a second or more prints its call site, its time since the
// test began, how long it took and whether it ran to its bound (a line "ye-time ..." on the
// standard error), and yeMark prints a step's time: where a test spends its time.
bool yeWaitFor(const std::function<bool()> &cond, int seconds, YE_HERE);
void yeMark(const char *step, YE_HERE);

// Whether a line of text that holds key (a fixed part of re, such as the logging function's name)
// matches re; the first such line goes to *line when given. The pattern is tried on those lines
// only: std::regex over a whole log, every 20 ms of a wait, was most of a test process's time.
bool yeLineMatches(const std::string &text, const std::string &key, const std::regex &re, size_t from = 0,
                   std::string *line = nullptr);

// The artefacts folder of the running test (created on demand) and a screenshot written into it.
std::string yeArtefactsDir(void);
void yeKeepScreenshot(yeDisplay &display, const std::string &name);
// For test fixtures: copies the client's log and error output into the artefacts folder.
void yeKeepLog(const yeWorld &world, const std::string &name);

// The fraction of pixels within tolerance of colour (0xRRGGBB).
double yeFractionOf(const std::vector<uint32_t> &pixels, uint32_t rgb, int tolerance = 8);
// The share of pixels that differ (in any bit of their colour) between two grabs of the same
// rectangle; 0 when the grabs differ in size or are empty.
double yeChangedShare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
// The number of dark pixels (each channel below 90): the ink of a text or an icon.
int yeInk(const std::vector<uint32_t> &pixels);

// A rectangle of the screen (or of a window, where a test says so).
struct yeRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};
std::ostream &operator<<(std::ostream &o, const yeRect &r);

// yeStartMain, then waits until the main window has its first size (four fifths of the screen's
// width) and the start tract's sites are in the scene; the window's place and size go to *r.
// Which step did not come within the bound, with the client's log, on failure.
::testing::AssertionResult yeStartWithSites(yeClient &client, yeDisplay &display, int seconds, yeWindow_t *top,
                                            yeRect *r);

// The main window's URL field (on the bar's first row, right of its buttons): clicked until it has
// the keyboard (the caret blinks in it), then emptied until it shows its caret alone; false when
// the click was never taken. Clicks and keys lost on a loaded machine (a click landing before the
// window's layout settled) are tried again; keys go only to a field seen to have the keyboard.
bool yeFocusUrlField(yeDisplay &display, yeWindow_t top, YE_HERE);
// yeFocusUrlField, the text typed and, once the field shows it, Return; false when the field never
// took the click or the keys.
bool yeTypeAddress(yeDisplay &display, yeWindow_t top, const std::string &text, YE_HERE);

// Presses the left button ("Accept", "OK") of the friends dialog titled `caption` that the client
// shows within `seconds`; true once the dialog has gone within as long again.
bool yeAcceptFriendsDialog(yeDisplay &display, yeClient &client, const std::string &caption, int seconds, YE_HERE);

// Answers the desktop's file chooser titled `title` (Open or Save As) that the client shows: the
// path goes into its location field (Open: after Ctrl+L; Save As: its name field, whose text it
// replaces), and Return only once the field is seen to hold the whole path (selected and read back
// through the selection): a loaded machine took Return amid the keys. True once the chooser has
// gone while the client still runs; a client that ended has answered nothing.
bool yeAnswerChooser(yeDisplay &display, yeClient &client, const char *title, const std::string &path, int seconds,
                     YE_HERE);

// Waits until a screen rectangle shows at most two pictures over two seconds (a caret may blink in
// a field that has the keyboard) and gives them, oldest first; false when it kept changing for the
// whole bound.
bool yeSettle(yeDisplay &display, const yeRect &r, std::vector<std::vector<uint32_t>> *pictures, int seconds,
              YE_HERE);

// The screen rectangle, its masks (rectangle-relative) painted one colour, equals the golden
// picture tests/golden/<golden>.png: compared again until it does within the bound (a late frame or
// a caret may stand between). Only YARO_UPDATE_GOLDENS=1 (scripts/update-goldens.sh) rewrites the
// golden, once the rectangle held still. The whole screen is kept in the artefacts folder under the
// golden's name.
::testing::AssertionResult yeOnScreen(yeDisplay &display, const std::string &golden, const yeRect &r,
                                      const std::vector<yeRect> &masks = {}, int seconds = 60);

// A window of the client, whole, against its golden (yeOnScreen, within `seconds`); a failure when
// the window is 0 or gone.
::testing::AssertionResult yeWindowOnScreen(yeDisplay &display, yeWindow_t w, const std::string &golden,
                                            int seconds = 20);
