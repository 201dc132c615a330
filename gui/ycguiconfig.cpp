// GUI configuration reader and the named actions.
#include "gui/ycguiconfig.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dfont.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccompass.h"
#include "gui/ycconsole.h"
#include "gui/yccontainer.h"
#include "gui/ycedittext.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycguishell.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"
#include "runtime/yreader.h"

// ---- named actions ----

static int s_IsNotify(uint32_t kind, uint32_t message) { return kind == GUI_CALL_NOTIFY && message == GUI_MSG_NOTIFY; }

// The index of a menu notification, 0 for any other call.
static int s_MenuItem(uint32_t kind, uint32_t message, void *payload)
{
    // A menu event's index is used as its item number, and the callers' cases start at 1. The 0
    // given for other calls or a null payload therefore matches no case, so callers can switch on
    // the result without checking the call kind first.
    return s_IsNotify(kind, message) && payload ? ((ycMenuEvent_t *)payload)->index : 0;
}

// A copy of GUI_MSG_SHOW telling that the menu opens.
static int s_MenuOpens(uint32_t kind, uint32_t message, void *payload)
{
    // Opening arrives as GUI_CALL_COPY, not as a notification, so a menu action can see two sorts
    // of call: this one, where it refreshes which items are enabled, and the later one that
    // carries the chosen index.
    return kind == GUI_CALL_COPY && message == GUI_MSG_SHOW && payload && ((ycGUIOnMsg_t *)payload)->on == 1;
}

// The new state of a check box notification; -1 for any other call.
static int64_t s_BoxState(uint32_t kind, uint32_t message, void *payload)
{
    // The state is widened to 64 bits before -1 joins it, so even 0xFFFFFFFF from the box stays a
    // non-negative state and cannot be mistaken for "not a box notification". Callers test only
    // the sign.
    return s_IsNotify(kind, message) && payload ? (int64_t) * (uint32_t *)payload : -1;
}

// Fetches the page of a client setting into the page viewer; nothing when it is not set.
static void s_ShowPage(const char *key)
{
    // key names a client setting, and its text is the address to fetch. An unset or empty setting
    // ends here, so the viewer is not opened without a page.
    const char *url = yhCall(ycGUIShell()->configText, nullptr, key);
    if (!url || !*url)
        return;
    // The fetch is requested before the viewer is shown. Keep both behind the test above.
    yhCall(ycGUIShell()->fetchUrl, url, 0);
    yhCall(ycGUIShell()->showDocViewer);
}

// Buttons whose notification calls one shell service.
template <void (*ycGUIShell_t::*Slot)(void)>
static uint32_t s_ActCall(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *)
{
    // The slot is a template argument, so each shell service named in the action table gets a
    // callback function of its own with the plain callback signature. Calls other than the
    // notification fall through and do nothing.
    if (s_IsNotify(kind, message))
        yhCall(ycGUIShell()->*Slot);
    return 0;
}

// Stops both activities a click may want to end: first the page fetch, then the navigation. Both
// requests are made on each click, whether or not either activity is running.
static uint32_t s_ActStop(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *)
{
    if (s_IsNotify(kind, message)) {
        yhCall(ycGUIShell()->stopFetchingUrl);
        yhCall(ycGUIShell()->stopNavigation);
    }
    return 0;
}

// Toggles the map view by asking the shell for its present state. A positive answer sends 0 to
// hide it and anything else sends 1 to show it, so the button keeps no state that could fall out
// of step.
static uint32_t s_ActMap(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *)
{
    if (s_IsNotify(kind, message))
        yhCall(ycGUIShell()->mapViewShow, yhCall(ycGUIShell()->mapViewIsShown, 0) > 0 ? 0 : 1);
    return 0;
}

static uint32_t s_ActMail(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *)
{
    if (s_IsNotify(kind, message))
        yhCall(ycGUIShell()->email, nullptr);
    return 0;
}

// Only item 3 of this menu has an action. Item numbers are positions in the menu, so adding or
// moving lines in the configuration file changes which entry arrives here as 3.
static uint32_t s_ActTools(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    if (s_MenuItem(kind, message, payload) == 3)
        yhCall(ycGUIShell()->prefsShow);
    return 0;
}

static uint32_t s_ActCustomize(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    if (s_MenuOpens(kind, message, payload)) {
        // Item 3 is usable only while there are saved locations. The check is made at each opening
        // because the answer can change between two openings.
        ycMenuEnableItem(w, 3, yhCall(ycGUIShell()->buildHasSavedLocations, 0) ? 1 : 0);
        return 0;
    }
    // The item number is not the number the shell expects: item 1 sends build action 4 and item 3
    // sends 5. Any other item, or the 0 of an unrelated call, matches no case.
    switch (s_MenuItem(kind, message, payload)) {
    case 1: yhCall(ycGUIShell()->buildMenuAction, 4); break;
    case 3: yhCall(ycGUIShell()->buildMenuAction, 5); break;
    }
    return 0;
}

static uint32_t s_ActHelp(ycGUIWidget_t *, uint32_t kind, uint32_t message, void *payload)
{
    // Settings in menu order, so item N reads keys[N - 1]: item 1 reads HELPOPTURL and item 4
    // reads HELPLEASEURL.
    static const char *const keys[] = {"HELPOPTURL", "HELPMANURL", "DCURL", "HELPLEASEURL"};
    const int item = s_MenuItem(kind, message, payload);
    // The range test guards the array index. Item 0, meaning no menu choice, must not reach
    // keys[-1]. Items 1 to 4 open pages, 6 opens the about box, and 5 has no action.
    if (item >= 1 && item <= 4)
        s_ShowPage(keys[item - 1]);
    else if (item == 6)
        yhCall(ycGUIShell()->showAboutBox);
    return 0;
}

static uint32_t s_ActLease(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    if (s_MenuOpens(kind, message, payload)) {
        // Item 2 is enabled only while the shell reports login state 2. It is evaluated when the
        // menu opens, so a login or logout shows up at the next opening.
        ycMenuEnableItem(w, 2, yhCall(ycGUIShell()->loginState, 0) == 2 ? 1 : 0);
        return 0;
    }
    // Item 1 starts the lease manager, item 2 sends build action 3, and item 4 opens the same page
    // as item 4 of the help action. Item 3 does nothing here.
    switch (s_MenuItem(kind, message, payload)) {
    case 1: yhCall(ycGUIShell()->leaseMgrStart); break;
    case 2: yhCall(ycGUIShell()->buildMenuAction, 3); break;
    case 4: s_ShowPage("HELPLEASEURL"); break;
    }
    return 0;
}

// Serves the URL combo box, which reports several events through one callback. They are told apart
// by message, and calls that are not notifications are dropped first because their messages belong
// to another context.
static uint32_t s_ActUrl(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    if (kind != GUI_CALL_NOTIFY)
        return 0;
    switch (message) {
    // The history is put into the combo's own list box in answer to the drop event, so the list is
    // refreshed for each drop instead of being kept up to date all the time.
    case GUI_COMBO_DROP: yhCall(ycGUIShell()->urlHistoryFillTyped, ycComboGetListbox(w)); break;
    // Focus and blur are a pair: gaining focus sends 0 to the HUD and losing it sends 1. Change
    // them together, or the HUD's URL field stays in the wrong state after editing.
    case GUI_COMBO_FOCUS: yhCall(ycGUIShell()->hudShowUrlField, 0); break;
    case GUI_COMBO_BLUR: yhCall(ycGUIShell()->hudShowUrlField, 1); break;
    case GUI_MSG_NOTIFY:
        // Both the event and its text may be null, and either case means there is nothing to
        // navigate to. The combo itself goes along so the shell knows which field the text came
        // from.
        if (payload && ((ycComboEvent_t *)payload)->text)
            yhCall(ycGUIShell()->userTypedUrl, ((ycComboEvent_t *)payload)->text, w);
        break;
    }
    return 0;
}

static uint32_t s_ActGo(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *)
{
    // The URL field is looked up once and kept in the button's user data, by handle: a field
    // destroyed since is looked up anew.
    ycGUIWidget_t *field = ycGUIWidgetFromHandle((uint32_t)ycGUIWidgetGetUserData(w));
    // This lookup runs on every kind of call, not just a click, so the handle may already be
    // stored by the time the button is pressed. While there is no widget named "url", each call
    // tries again.
    if (!field) {
        field = ycGUIWidgetFind("url", nullptr);
        ycGUIWidgetSetUserData(w, ycGUIWidgetGetHandle(field));
    }
    if (!field || !s_IsNotify(kind, message))
        return 0;
    // The button submits the field's present text through the same shell service that the combo
    // uses for its own notification, so both ways of entering an address behave alike.
    const char *text = ycComboGetText(field);
    if (text)
        yhCall(ycGUIShell()->userTypedUrl, text, field);
    return 0;
}

// A check box mirroring a mode of the shell: the tooltip says what a click will do, and the mode
// is set only when it differs from the box.
static void s_Mode(ycGUIWidget_t *w, int64_t state, const char *checkedTip, const char *clearTip,
                   int (*get)(void), void (*set)(int))
{
    // The tooltip is set on every notification, even when the mode already matches, because its
    // wording depends on the box and not on whether anything had to change.
    ycGUIWidgetSetTooltip(w, state ? checkedTip : clearTip);
    // get takes no arguments, so the 0 is for yhCall itself. Comparing first means a box that
    // merely caught up with the shell does not set the same mode again.
    if (yhCall(get, 0) != state)
        yhCall(set, (int)state);
}

static uint32_t s_ActPin(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    const int64_t state = s_BoxState(kind, message, payload);
    // A state of 0 is a real, cleared box, so the test is >= 0 and not plain truth. Only -1 means
    // that the call was something else.
    if (state >= 0)
        s_Mode(w, state, "Switch to travel view mode", "Switch to page view mode", ycGUIShell()->getPageViewMode,
               ycGUIShell()->setPageViewMode);
    return 0;
}

static uint32_t s_ActPerspective(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    const int64_t state = s_BoxState(kind, message, payload);
    if (state >= 0)
        s_Mode(w, state, "Switch to first person perspective", "Switch to third person perspective",
               ycGUIShell()->terrainGetPerspective, ycGUIShell()->terrainSetPerspective);
    return 0;
}

// The box mirrors whether there is sound at all, not a level. It therefore compares volumes
// against thresholds instead of using s_Mode, which needs an exact match between box and shell.
static uint32_t s_ActSound(ycGUIWidget_t *w, uint32_t kind, uint32_t message, void *payload)
{
    const int64_t state = s_BoxState(kind, message, payload);
    if (state < 0)
        return 0;
    if (state) {
        ycGUIWidgetSetTooltip(w, "Mute sounds and music");
        // Volume is raised only from below 1, so a level the user already chose survives: at 40
        // nothing is set, at 0 it becomes 77. The level before a mute is not remembered, so muting
        // at 40 and unmuting gives 77.
        if (yhCall(ycGUIShell()->getMasterVolume, -1) < 1)
            yhCall(ycGUIShell()->setMasterVolume, 77);
    } else {
        ycGUIWidgetSetTooltip(w, "Play sounds and music");
        // Already silent means nothing to do, so the shell hears of a change only when the volume
        // really drops to 0.
        if (yhCall(ycGUIShell()->getMasterVolume, -1) > 0)
            yhCall(ycGUIShell()->setMasterVolume, 0);
    }
    return 0;
}

// Gives a widget a real callback that does nothing. It differs from the word "none", which means
// no callback and which buttons refuse, since ycGUIConfigButton calls s_Action with noneAllowed 0.
static uint32_t s_ActNothing(ycGUIWidget_t *, uint32_t, uint32_t, void *) { return 0; }

// The names are what a configuration line may use as its action word, so renaming one breaks
// existing files. They are compared without regard to case, and the first match wins.
static const ycGUIAction_t s_actions[] = {
    {"back", s_ActCall<&ycGUIShell_t::userGoBack>},
    {"forward", s_ActCall<&ycGUIShell_t::userGoForward>},
    {"stop", s_ActStop},
    {"home", s_ActCall<&ycGUIShell_t::goHome>},
    {"map", s_ActMap},
    {"history", s_ActCall<&ycGUIShell_t::urlHistoryShow>},
    {"friends", s_ActCall<&ycGUIShell_t::friendsWindowToggle>},
    {"mail", s_ActMail},
    {"tools", s_ActTools},
    {"customize", s_ActCustomize},
    {"help", s_ActHelp},
    {"lease", s_ActLease},
    {"url", s_ActUrl},
    {"go", s_ActGo},
    {"pin", s_ActPin},
    {"perspective", s_ActPerspective},
    {"sound", s_ActSound},
    {"nothing", s_ActNothing},
};

// Resolves an action word by a linear search of the table. Null comes back both for a null name
// and for an unknown one, and s_Action turns that into a failed line.
ycGUICallback_t ycGUIFindAction(const char *name)
{
    if (!name)
        return nullptr;
    for (const ycGUIAction_t &a : s_actions)
        if (plNameEqualNoCase(a.name, name))
            return a.callback;
    return nullptr;
}

// ---- word forms ----

static std::string s_imageDir = "Interface";
// Image groups the configuration made for scaled pictures; the pictures only borrow them.
static std::vector<ycGUIImageGroup_t *> s_groups;

static void s_FreeGroups(void)
{
    // Runs through ycGUIAtDestroy, after the widgets are gone and before the images go, so no
    // picture is still using a group when it is freed. The list is emptied so that a later start
    // does not free the same groups again.
    for (ycGUIImageGroup_t *g : s_groups)
        ycGUIImageGroupFree(g);
    s_groups.clear();
}

// What kept the last reading from building the whole interface, told to the user at start.
static struct {
    // Written while the file is being opened, so it holds the last path tried even when opening
    // failed. Empty means that no reading has taken place, and ycGUIConfigProblem then has nothing
    // to tell.
    std::string file;    // the file read, or looked for
    int opened;
    int failed;          // lines whose work was not done
    int line;            // the first of them
    std::string why;     // and what went wrong there
    std::string text;    // the account, made on demand
} s_problem;
// Kept outside the handlers' parameters so that s_Problem can name the line from any depth. It
// must be set before anything that may call s_Problem.
static int s_lineNo;          // the line being run
static std::string s_lastWhy;  // the last handler failure, without the handler's name

// A word from the file as it may stand in a message: printable and short.
static std::string s_Printable(const char *word)
{
    std::string out;
    for (const unsigned char *p = (const unsigned char *)word; *p && out.size() < 40; p++)
        out += *p >= 0x20 && *p < 0x7f ? (char)*p : '?';
    // One byte in gives one character out, so a longer input means it was cut. A word of 45 bytes
    // gives 40 characters and "...".
    if (strlen(word) > out.size())
        out += "...";
    return out;
}

// Only the first failure keeps its line and reason, since later ones are often its consequences,
// such as a widget that was never made. The rest are only counted.
static void s_Problem(const std::string &why)
{
    if (s_problem.failed++ == 0) {
        s_problem.line = s_lineNo;
        s_problem.why = why;
    }
}

// The attribute makes the compiler check each call's arguments against its format string, which
// plain variadic functions do not get.
static int s_Fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Logs a handler's failure, keeps its reason for the user's message, and returns 0 so that a
// handler can report and fail in one statement. Text beyond the 512-byte buffer is cut by
// vsnprintf.
static int s_Fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    ylLogWrite(YL_ERROR, "%s", text);
    // Drops everything up to the first ": ", which is the handler's name: "ycGUIConfigPlace:
    // widget [x] not found" leaves "widget [x] not found". Keep that prefix form in new messages,
    // or the wrong part is removed.
    const char *colon = strstr(text, ": ");
    s_lastWhy = s_Printable(colon ? colon + 2 : text);
    return 0;
}

// A null word equals nothing, so callers may pass optional words without checking them first.
static int s_Is(const char *word, const char *what) { return word && plNameEqualNoCase(word, what); }
// Only "true", in any case, shows a widget. Every other word, including "yes" or "1", hides it
// without an error.
static int s_Show(const char *word) { return s_Is(word, "true"); }

// Decimal digits only, at most max.
static int s_Unsigned(const char *word, unsigned long max, unsigned long *out)
{
    // strtoull itself accepts leading blanks and a sign, and would wrap "-1" to a huge value.
    // Demanding a digit first rules those out, along with the empty word.
    if (!word || *word < '0' || *word > '9')
        return 0;
    char *end = nullptr;
    errno = 0;
    // Parsed as a 64-bit value and compared with max before narrowing, so a large number fails
    // even where unsigned long has 32 bits. With max 65535, "65535" passes, while "65536" and
    // "12px" fail and leave *out untouched.
    const unsigned long long v = strtoull(word, &end, 10);
    if (errno || *end || v > max)
        return 0;
    *out = (unsigned long)v;
    return 1;
}

// Range for sizes and line counts. The result is an int, but it lies in 0 to 65535, so later casts
// to uint16_t lose nothing.
static int s_U16(const char *word, int *out)
{
    unsigned long v;
    if (!s_Unsigned(word, 65535, &v))
        return 0;
    *out = (int)v;
    return 1;
}

static int s_U32(const char *word, uint32_t *out)
{
    unsigned long v;
    if (!s_Unsigned(word, 0xFFFFFFFFul, &v))
        return 0;
    *out = (uint32_t)v;
    return 1;
}

// A signed decimal offset; a "%" anywhere in the word makes it a percentage.
static int s_Offset(const char *word, int *out, int *percent)
{
    std::string digits;
    *percent = 0;
    // Percent signs are taken out before the number is parsed: "-50%" leaves "-50" with *percent
    // 1, and "12" leaves *percent 0.
    for (const char *p = word; *p; p++)
        if (*p == '%')
            *percent = 1;
        else
            digits += *p;
    const char *d = digits.c_str();
    // Checks for a digit after an optional sign, because strtol would otherwise skip blanks or
    // accept a word with no number in it. d is only for this test; the parse below starts at the
    // sign again.
    if (*d == '-' || *d == '+')
        d++;
    if (*d < '0' || *d > '9')
        return 0;
    char *end = nullptr;
    errno = 0;
    const long v = strtol(digits.c_str(), &end, 10);
    if (errno || *end || v < -65535 || v > 65535)
        return 0;
    *out = (int)v;
    return 1;
}

// The index of the word (any case) in the list.
static int s_Pick(const char *word, const char *const *names, uint32_t count, uint32_t *out)
{
    // *out is written only on a match. ycGUIConfigMenuButton relies on this: it presets a default
    // and ignores the result.
    for (uint32_t i = 0; i < count; i++)
        if (s_Is(word, names[i])) {
            *out = i;
            return 1;
        }
    return 0;
}

// Alignment words in the order of their codes (centre 0, left or top 1, right or bottom 2).
static int s_AlignX(const char *word, uint32_t *out)
{
    // The array position is the alignment code passed on to the placement and text functions, so
    // the words must stay in this order.
    static const char *const names[] = {"center", "left", "right"};
    return s_Pick(word, names, 3, out);
}

static int s_AlignY(const char *word, uint32_t *out)
{
    static const char *const names[] = {"center", "top", "bottom"};
    return s_Pick(word, names, 3, out);
}

// RRGGBBAA, eight hexadecimal digits.
static int s_Color(const char *word, uint8_t rgba[4])
{
    // The exact length matters for the next loop too: strchr also finds the terminating zero, so a
    // shorter word could pass the digit test there.
    if (!word || strlen(word) != 8)
        return 0;
    for (int i = 0; i < 8; i++)
        if (!strchr("0123456789abcdefABCDEF", word[i]))
            return 0;
    // Two digits make one channel, in the order red, green, blue, alpha: "FF800040" gives 255,
    // 128, 0, 64.
    for (int i = 0; i < 4; i++) {
        const char pair[3] = {word[2 * i], word[2 * i + 1], 0};
        rgba[i] = (uint8_t)strtoul(pair, nullptr, 16);
    }
    return 1;
}

// ACTION word: a named action, or (when allowed) "none" for no listener.
static int s_Action(const char *word, int noneAllowed, ycGUICallback_t *out)
{
    *out = nullptr;
    // "none" succeeds with a null callback, whereas an unknown word fails with a null callback.
    // Callers must therefore look at the return value and not at *out.
    if (noneAllowed && s_Is(word, "none"))
        return 1;
    *out = ycGUIFindAction(word);
    return *out != nullptr;
}

// Finds only widgets that exist already. A line that refers to a widget by name must therefore
// come after the line that creates it.
static ycGUIWidget_t *s_Widget(const char *name) { return ycGUIWidgetFind(name, nullptr); }

// A registered image by the name's key first (nothing loaded, nothing logged), else a texture.
static ycGUIImage_t *s_TryImage(const std::string &name)
{
    // The key is the name without directory and extension: "Interface\go_over.tga" is looked up as
    // "go_over". Only a backslash counts as a separator, and the dot is searched after the
    // directory is gone, so a dot in a directory name does no harm.
    const size_t slash = name.rfind('\\');
    std::string key = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos)
        key.resize(dot);
    if (ycGUIImage_t *found = ycGUIImageFind(key.c_str()))
        return found;
    // Reached only when no registered image has the key, so pictures made available by an earlier
    // loadimage line are preferred to separate textures.
    return ycGUIImageCreate(name.c_str());
}

// The image of a configured name with a suffix put before its extension, found as it stands or
// in the image directory.
static ycGUIImage_t *s_FindConfigImage(const char *name, const char *suffix)
{
    std::string full = name;
    if (suffix && *suffix) {
        // The last dot counts as an extension only when it follows the last backslash. With
        // "_over", "ui\go.tga" becomes "ui\go_over.tga", while "ui.v2\go" becomes "ui.v2\go_over".
        const size_t dot = full.rfind('.');
        const size_t slash = full.rfind('\\');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            full.insert(dot, suffix);
        else
            full += suffix;
    }
    // The name as written is tried first and the image directory second, so "go.tga" may end as
    // "Interface\go.tga". The directory is whatever the last directory line above has set.
    if (ycGUIImage_t *image = s_TryImage(full))
        return image;
    return s_TryImage(s_imageDir + "\\" + full);
}

// ---- keyword handlers ----

int ycGUIConfigLoadImage(char **w, int n)
{
    // As in all the handlers, n counts the keyword, which is w[0]. Three words therefore mean two
    // arguments, and w[n - 1] is the last one that may be read.
    if (n < 3)
        return s_Fail("ycGUIConfigLoadImage: bad parameter count");
    // The line itself goes on, but without its pictures the interface is not whole.
    const int rc = ycGUIImageBuildList(w[1], w[2]);
    // The return value tells which word to blame: 1 names w[1], any other nonzero value names
    // w[2]. s_Problem is called directly because the handler still returns 1, which would
    // otherwise leave the failure out of the user's account.
    if (rc)
        s_Problem("the pictures [" + s_Printable(rc == 1 ? w[1] : w[2]) + "] could not be loaded");
    return 1;
}

// The four images of a button or menu button; 0 when IMAGE is not "none" and not found.
typedef struct {
    // hover, pressed and disabled may be null when only the plain picture exists. With the image
    // word "none" all four are null.
    ycGUIImage_t *normal, *hover, *pressed, *disabled;
} s_ButtonImages_t;

static int s_ButtonImages(const char *image, s_ButtonImages_t *out)
{
    *out = {};
    if (s_Is(image, "none"))
        return 1;
    // Only the plain picture is required. For "go.tga" the others are "go_over.tga", "go_down.tga"
    // and "go_dis.tga", and a missing one stays null without failing the line.
    out->normal = s_FindConfigImage(image, nullptr);
    if (!out->normal)
        return 0;
    out->hover = s_FindConfigImage(image, "_over");
    out->pressed = s_FindConfigImage(image, "_down");
    out->disabled = s_FindConfigImage(image, "_dis");
    return 1;
}

// Words after the keyword: name, shown or not, image, action, then optionally "right" and one more
// text handed to ycButtonCreate. To give that last text, w[5] must be present, and any word but
// "right" serves as a filler.
int ycGUIConfigButton(char **w, int n)
{
    if (n < 5)
        return s_Fail("ycGUIConfigButton: bad parameter count");
    s_ButtonImages_t im;
    if (!s_ButtonImages(w[3], &im))
        return s_Fail("ycGUIConfigButton: image [%s] not found", w[3]);
    ycGUICallback_t action;
    if (!s_Action(w[4], 0, &action))
        return s_Fail("ycGUIConfigButton: callback [%s] not found", w[4]);
    // Image and action are resolved before this point, so a line with a bad word leaves no
    // half-made button behind.
    ycGUIWidget_t *b = ycButtonCreate(nullptr, w[1], n > 6 ? w[6] : nullptr, im.normal, im.pressed, im.hover, action);
    if (!b)
        return s_Fail("ycGUIConfigButton: couldn't create widget");
    if (im.disabled)
        ycButtonSetDisabledImage(b, im.disabled);
    if (n > 5 && s_Is(w[5], "right"))
        ycButtonSetAnyButton(b, 1);
    ycGUIWidgetShow(b, s_Show(w[2]));
    return 1;
}

// Like a button, but w[4] names the menu to open instead of an action. That menu must be defined
// on an earlier line.
int ycGUIConfigMenuButton(char **w, int n)
{
    // The position in this list is the direction code given to ycMenuButtonCreate, so the order is
    // part of the meaning: "right-down" is 0 and "down-left" is 7.
    static const char *const directions[] = {"right-down", "right-up", "left-down", "left-up",
                                             "up-right",   "up-left",  "down-right", "down-left"};
    if (n < 6)
        return s_Fail("ycGUIConfigMenuButton: bad parameter count");
    s_ButtonImages_t im;
    if (!s_ButtonImages(w[3], &im))
        return s_Fail("ycGUIConfigMenuButton: image [%s] not found", w[3]);
    ycGUIWidget_t *menu = s_Widget(w[4]);
    if (!menu)
        return s_Fail("ycGUIConfigMenuButton: widget [%s] not found", w[4]);
    uint32_t direction = 0;
    s_Pick(w[5], directions, 8, &direction);   // any other word: 0
    ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, w[1], n > 6 ? w[6] : nullptr, im.normal, im.pressed, im.hover,
                                          direction, menu);
    if (!b)
        return s_Fail("ycGUIConfigMenuButton: couldn't create widget");
    if (im.disabled)
        ycMenuButtonSetDisabledImage(b, im.disabled);
    ycGUIWidgetShow(b, s_Show(w[2]));
    return 1;
}

// Check boxes and radio buttons: IMAGE and the on-state images under the second suffix.
typedef ycGUIWidget_t *(*s_BoxCreate_t)(ycGUIWidget_t *, const char *, const char *, ycGUIImage_t *, ycGUIImage_t *,
                                        ycGUIImage_t *, ycGUIImage_t *, ycGUIImage_t *, ycGUIImage_t *,
                                        ycGUICallback_t);
// Takes the disabled image of the off state, then that of the on state.
typedef void (*s_BoxDisabled_t)(ycGUIWidget_t *, ycGUIImage_t *, ycGUIImage_t *);

// Shared body of the two box keywords. The caller supplies its name for messages, the suffix of
// the on state and the two kind functions, so check boxes and radio buttons accept the same words
// in the same order.
static int s_Box(char **w, int n, const char *handler, const char *on, s_BoxCreate_t create,
                 s_BoxDisabled_t setDisabled)
{
    if (n < 5)
        return s_Fail("%s: bad parameter count", handler);
    // The on-state images sit four places after their off-state counterparts, so im[3] and im[7]
    // are the two disabled ones. With "none" all eight stay null.
    ycGUIImage_t *im[8] = {};   // normal, over, down, dis, on, on over, on down, on dis
    if (!s_Is(w[3], "none")) {
        im[0] = s_FindConfigImage(w[3], nullptr);
        if (!im[0])
            return s_Fail("%s: image [%s] not found", handler, w[3]);
        static const char *const states[] = {"_over", "_down", "_dis"};
        for (int i = 0; i < 3; i++)
            im[1 + i] = s_FindConfigImage(w[3], states[i]);
        im[4] = s_FindConfigImage(w[3], on);
        // The on suffix comes before the state suffix: "pin.tga" with "_chk" gives
        // "pin_chk_over.tga", "pin_chk_down.tga" and "pin_chk_dis.tga".
        for (int i = 0; i < 3; i++)
            im[5 + i] = s_FindConfigImage(w[3], (std::string(on) + states[i]).c_str());
    }
    ycGUICallback_t action;
    if (!s_Action(w[4], 1, &action))
        return s_Fail("%s: callback [%s] not found", handler, w[4]);
    // im[3] and im[7] are left out here and handed over by setDisabled below when at least one of
    // them was found.
    ycGUIWidget_t *box = create(nullptr, w[1], n > 5 ? w[5] : nullptr, im[0], im[1], im[2], im[4], im[5], im[6], action);
    if (!box)
        return 0;
    if (im[3] || im[7])
        setDisabled(box, im[3], im[7]);
    ycGUIWidgetShow(box, s_Show(w[2]));
    return 1;
}

int ycGUIConfigCheckbox(char **w, int n)
{
    return s_Box(w, n, "ycGUIConfigCheckbox", "_chk", ycCheckboxCreate, ycCheckboxSetDisabledImages);
}

int ycGUIConfigRadioButton(char **w, int n)
{
    return s_Box(w, n, "ycGUIConfigRadioButton", "_sel", ycRadioButtonCreate, ycRadioButtonSetDisabledImages);
}

int ycGUIConfigMenu(char **w, int n)
{
    if (n < 2)
        return s_Fail("ycGUIConfigMenu: bad parameter count");
    // The action word is optional here, and both leaving it out and writing "none" give a menu
    // without a callback.
    ycGUICallback_t action = nullptr;
    if (n > 2 && !s_Action(w[2], 1, &action))
        return s_Fail("ycGUIConfigMenu: callback [%s] not found", w[2]);
    if (!ycMenuCreate(nullptr, w[1], action))
        return s_Fail("ycGUIConfigMenu: couldn't create widget");
    return 1;
}

int ycGUIConfigSubMenu(char **w, int n)
{
    if (n < 4)
        return s_Fail("ycGUIConfigSubMenu: bad parameter count");
    ycGUIWidget_t *menu = s_Widget(w[1]);
    if (!menu)
        return s_Fail("ycGUIConfigSubMenu: widget [%s] not found", w[1]);
    ycGUIWidget_t *sub = s_Widget(w[2]);
    if (!sub)
        return s_Fail("ycGUIConfigSubMenu: widget [%s] not found", w[2]);
    // Indices of added entries start at 1 and 0 means failure. The index is kept only to disable
    // the new entry below.
    const int index = ycMenuAddSubmenu(menu, w[3], sub);
    if (!index)
        return s_Fail("ycGUIConfigSubMenu: couldn't add submenu");
    // The mere presence of a fifth word disables the entry, whatever the word says.
    if (n > 4)
        ycMenuEnableItem(menu, index, 0);
    return 1;
}

int ycGUIConfigMenuItem(char **w, int n)
{
    if (n < 3)
        return s_Fail("ycGUIConfigMenuItem: bad parameter count");
    ycGUIWidget_t *menu = s_Widget(w[1]);
    if (!menu)
        return s_Fail("ycGUIConfigMenuItem: widget [%s] not found", w[1]);
    // A lone "-" adds a separator. It gives an index like an item does, and that index is checked
    // in the same way.
    const int index = !strcmp(w[2], "-") ? ycMenuAddSeparator(menu) : ycMenuAddItem(menu, w[2]);
    if (!index)
        return s_Fail("ycGUIConfigMenuItem: couldn't add menu item");
    // As with submenus, any further word makes the new entry start disabled.
    if (n > 3)
        ycMenuEnableItem(menu, index, 0);
    return 1;
}

// Moves each named widget from word first on under parent, in order; 0 at a missing one.
static int s_Adopt(const char *handler, ycGUIWidget_t *parent, char **w, int first, int n)
{
    // Children are moved one at a time, so those named before a missing one have already changed
    // parent when the line fails.
    for (int i = first; i < n; i++) {
        ycGUIWidget_t *child = s_Widget(w[i]);
        if (!child)
            return s_Fail("%s: widget [%s] not found", handler, w[i]);
        ycGUIWidgetAddChild(parent, child);
    }
    return 1;
}

int ycGUIConfigGroup(char **w, int n)
{
    if (n < 4)
        return s_Fail("ycGUIConfigGroup: bad parameter count");
    ycGUIWidget_t *group = ycContainerCreate(nullptr, w[1]);
    if (!group)
        return s_Fail("ycGUIConfigGroup: couldn't create widget");
    ycGUIWidgetShow(group, s_Show(w[2]));
    if (!s_Adopt("ycGUIConfigGroup", group, w, 3, n))
        return 0;
    // Fitting comes last because the container can take its size from its children only once they
    // have all been adopted.
    ycContainerFit(group);
    return 1;
}

int ycGUIConfigPlace(char **w, int n)
{
    if (n < 2)
        return s_Fail("ycGUIConfigPlace: bad parameter count");
    ycGUIWidget_t *widget = s_Widget(w[1]);
    if (!widget)
        return s_Fail("ycGUIConfigPlace: widget [%s] not found", w[1]);
    // Earlier placement is dropped first, so a later place line for the same widget replaces the
    // former one instead of adding to it. With only a name the line ends after this reset.
    ycGUIPlaceReset(widget);
    if (n == 2)
        return 1;
    // next is the index of the first word after the alignment part: 2 without one, 5 after
    // "aligned X Y", 6 after "relative WIDGET X Y". The offset clause is looked for at that
    // position.
    int next = 2;
    uint32_t xa, ya;
    if (s_Is(w[2], "aligned")) {
        if (n < 5)
            return s_Fail("ycGUIConfigPlace: invalid aligned specification");
        if (!s_AlignX(w[3], &xa))
            return s_Fail("ycGUIConfigPlace: unknown x-alignment [%s]", w[3]);
        if (!s_AlignY(w[4], &ya))
            return s_Fail("ycGUIConfigPlace: unknown y-alignment [%s]", w[4]);
        // A null reference marks alignment without a named widget. The relative form below passes
        // the widget it looked up.
        ycGUIPlaceAlign(widget, nullptr, xa, ya);
        next = 5;
    } else if (s_Is(w[2], "relative")) {
        if (n < 6)
            return s_Fail("ycGUIConfigPlace: invalid relative specification");
        ycGUIWidget_t *ref = s_Widget(w[3]);
        if (!ref)
            return s_Fail("ycGUIConfigPlace: widget [%s] not found", w[3]);
        if (!s_AlignX(w[4], &xa))
            return s_Fail("ycGUIConfigPlace: unknown x-alignment [%s]", w[4]);
        if (!s_AlignY(w[5], &ya))
            return s_Fail("ycGUIConfigPlace: unknown y-alignment [%s]", w[5]);
        ycGUIPlaceAlign(widget, ref, xa, ya);
        next = 6;
    }
    // next < n must be tested first, since w[next] does not exist when the line ends after the
    // alignment.
    if (next < n && s_Is(w[next], "offset")) {
        if (n < next + 3)
            return s_Fail("ycGUIConfigPlace: invalid offset specification");
        int dx, dy, px, py;
        if (!s_Offset(w[next + 1], &dx, &px))
            return s_Fail("ycGUIConfigPlace: invalid offset x-value [%s]", w[next + 1]);
        if (!s_Offset(w[next + 2], &dy, &py))
            return s_Fail("ycGUIConfigPlace: invalid offset y-value [%s]", w[next + 2]);
        // Each axis has its own percent flag. In "place go aligned right top offset -10 5%", next
        // is 5 and n is 8, giving dx -10 as a plain offset and dy 5 with GUI_PLACE_YPERCENT.
        ycGUIPlaceOffset(widget, dx, dy, (px ? GUI_PLACE_XPERCENT : 0) | (py ? GUI_PLACE_YPERCENT : 0));
    }
    // The settings above are stored piece by piece, and this call applies them together once the
    // whole line has been accepted.
    ycGUIPlaceUpdate(widget);
    return 1;
}

// Sets the anchor alignment of a widget, separately from its place line. It does not reset the
// placement, so it belongs after the place line: ycGUIConfigPlace starts with a reset.
int ycGUIConfigAnchor(char **w, int n)
{
    if (n < 4)
        return s_Fail("ycGUIConfigAnchor: bad parameter count");
    ycGUIWidget_t *widget = s_Widget(w[1]);
    if (!widget)
        return s_Fail("ycGUIConfigAnchor: widget [%s] not found", w[1]);
    uint32_t xa, ya;
    if (!s_AlignX(w[2], &xa))
        return s_Fail("ycGUIConfigAnchor: unknown x-alignment [%s]", w[2]);
    if (!s_AlignY(w[3], &ya))
        return s_Fail("ycGUIConfigAnchor: unknown y-alignment [%s]", w[3]);
    ycGUIPlaceAnchor(widget, xa, ya);
    ycGUIPlaceUpdate(widget);
    return 1;
}

int ycGUIConfigTooltip(char **w, int n)
{
    if (n < 3)
        return s_Fail("ycGUIConfigTooltip: bad parameter count");
    ycGUIWidget_t *widget = s_Widget(w[1]);
    if (!widget)
        return s_Fail("ycGUIConfigTooltip: unknown widget [%s]", w[1]);
    // The text is a single word as the reader splits it. An action bound to the same widget may
    // replace it later, as the pin, perspective and sound actions do.
    ycGUIWidgetSetTooltip(widget, w[2]);
    return 1;
}

int ycGUIConfigParent(char **w, int n)
{
    if (n < 3)
        return s_Fail("ycGUIConfigParent: bad parameter count");
    ycGUIWidget_t *parent = s_Widget(w[1]);
    if (!parent)
        return s_Fail("ycGUIConfigParent: widget [%s] not found", w[1]);
    // The child names start at w[2], right after the parent. Unlike a group line, this neither
    // creates nor fits a container.
    return s_Adopt("ycGUIConfigParent", parent, w, 2, n);
}

int ycGUIConfigPicture(char **w, int n)
{
    if (n < 4)
        return s_Fail("ycGUIConfigPicture: bad parameter count");
    ycGUIImage_t *image = s_FindConfigImage(w[3], nullptr);
    if (!image)
        return s_Fail("ycGUIConfigPicture: image [%s] not found", w[3]);
    // Looked up for every picture but optional: without a "_dis" image the picture has no disabled
    // look of its own.
    ycGUIImage_t *disabled = s_FindConfigImage(w[3], "_dis");
    ycGUIWidget_t *picture = ycGraphicCreate(nullptr, w[1], image, nullptr);
    if (!picture)
        return s_Fail("ycGUIConfigPicture: couldn't create widget");
    if (disabled)
        ycGraphicSetDisabledImage(picture, disabled);
    // Any word after the image turns clicking off, whatever it says.
    if (n > 4)
        ycGraphicSetClickable(picture, 0);
    ycGUIWidgetShow(picture, s_Show(w[2]));
    return 1;
}

// IMAGE + prefix alone as the middle piece when it is found, else the nine pieces of IMAGE +
// prefix + piece suffix; 0 when not one image is found.
static ycGUIImageGroup_t *s_ScaledGroup(const char *image, const char *prefix)
{
    static const char *const pieces[9] = {"_topleft", "_top",    "_topright", "_left",    "_middle",
                                          "_right",   "_botleft", "_bottom",  "_botright"};
    ycGUIImageGroup_t *group = nullptr;
    // For "box.tga" with an empty prefix this tries "box.tga", and only then "box_topleft.tga" and
    // its eight companions. With "_dis" it tries "box_dis.tga", then "box_dis_topleft.tga" and so
    // on.
    if (ycGUIImage_t *whole = s_FindConfigImage(image, prefix)) {
        group = ycGUIImageGroupCreate(nullptr, nullptr, nullptr, nullptr, whole, nullptr, nullptr, nullptr, nullptr);
    } else {
        ycGUIImage_t *im[9];
        for (int i = 0; i < 9; i++)
            im[i] = s_FindConfigImage(image, (std::string(prefix) + pieces[i]).c_str());
        group = ycGUIImageGroupCreate(im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8]);
    }
    // The group goes on the list as soon as it exists, so it is freed even if making the picture
    // fails afterwards. Registration is repeated each time because ycGUIDestroy forgets its
    // functions, while a repeated entry counts once.
    if (group) {
        s_groups.push_back(group);
        ycGUIAtDestroy(s_FreeGroups);
    }
    return group;
}

int ycGUIConfigPictureScaled(char **w, int n)
{
    if (n < 6)
        return s_Fail("ycGUIConfigPictureScaled: bad parameter count");
    int width, height;
    if (!s_U16(w[3], &width))
        return s_Fail("ycGUIConfigPictureScaled: unknown width [%s]", w[3]);
    if (!s_U16(w[4], &height))
        return s_Fail("ycGUIConfigPictureScaled: unknown height [%s]", w[4]);
    ycGUIImageGroup_t *group = s_ScaledGroup(w[5], "");
    if (!group)
        return s_Fail("ycGUIConfigPictureScaled: couldn't load images [%s]", w[5]);
    ycGUIWidget_t *picture = ycGraphicScaledCreate(nullptr, w[1], width, height, group, n > 6 ? w[6] : nullptr);
    if (!picture)
        return s_Fail("ycGUIConfigPictureScaled: couldn't create widget");
    // The disabled group is optional. When neither a whole image nor a single piece is found, the
    // picture simply gets none.
    if (ycGUIImageGroup_t *disabled = s_ScaledGroup(w[5], "_dis"))
        ycGraphicSetDisabledGroup(picture, disabled);
    ycGUIWidgetShow(picture, s_Show(w[2]));
    return 1;
}

int ycGUIConfigColor(char **w, int n)
{
    if (n < 6)
        return s_Fail("ycGUIConfigColor: bad parameter count");
    int width, height;
    uint8_t c[4];
    if (!s_U16(w[3], &width))
        return s_Fail("ycGUIConfigColor: unknown width [%s]", w[3]);
    if (!s_U16(w[4], &height))
        return s_Fail("ycGUIConfigColor: unknown height [%s]", w[4]);
    if (!s_Color(w[5], c))
        return s_Fail("ycGUIConfigColor: unknown color [%s]", w[5]);
    // The colour bytes go on as red, green, blue, alpha. A seventh word, when present, is passed
    // along as the last text argument.
    ycGUIWidget_t *rect =
        ycGraphicColorCreate(nullptr, w[1], width, height, c[0], c[1], c[2], c[3], n > 6 ? w[6] : nullptr);
    if (!rect)
        return s_Fail("ycGUIConfigColor: couldn't create widget");
    ycGUIWidgetShow(rect, s_Show(w[2]));
    return 1;
}

int ycGUIConfigCompass(char **w, int n)
{
    // The order east, south, west, north is the order of the image arguments of both compass calls
    // below, so the index i must keep it.
    static const char *const sides[4] = {"_east", "_south", "_west", "_north"};
    if (n < 5)
        return s_Fail("ycGUIConfigCompass: bad parameter count");
    int width;
    if (!s_U16(w[3], &width))
        return s_Fail("ycGUIConfigCompass: unknown width [%s]", w[3]);
    ycGUIImage_t *im[4], *dis[4];
    for (int i = 0; i < 4; i++) {
        im[i] = s_FindConfigImage(w[4], sides[i]);
        // The disabled suffix comes before the side: "rose.tga" gives "rose_east.tga" and
        // "rose_dis_east.tga". None of the eight is checked here; a picture not found is passed on
        // as null.
        dis[i] = s_FindConfigImage(w[4], (std::string("_dis") + sides[i]).c_str());
    }
    ycGUIWidget_t *compass = ycCompassCreate(nullptr, w[1], im[0], im[1], im[2], im[3], width);
    if (!compass)
        return s_Fail("ycGUIConfigCompass: couldn't create widget");
    ycCompassSetDisabledImages(compass, dis[0], dis[1], dis[2], dis[3]);
    // Any word after the image makes the compass non-interactive.
    if (n > 5)
        ycCompassSetInteractive(compass, 0);
    ycGUIWidgetShow(compass, s_Show(w[2]));
    return 1;
}

// The text widgets' fonts. Once the font cache is full ygFontCreate hands out fonts of their own,
// which their taker releases: these go with the GUI (a cached one's release does nothing).
static std::vector<Y3DFONT *> s_textFonts;

static void s_ReleaseTextFonts(void)
{
    // Registered with ycGUIAtDestroy, so it runs when the text widgets are gone and no longer draw
    // with these fonts. Clearing the list keeps a second start from releasing them twice.
    for (Y3DFONT *f : s_textFonts)
        ygFontRelease(f);
    s_textFonts.clear();
}

int ycGUIConfigText(char **w, int n)
{
    if (n < 6)
        return s_Fail("ycGUIConfigText: bad parameter count");
    int width, height = 0;
    if (!s_U16(w[4], &width))
        return s_Fail("ycGUIConfigText: unknown width [%s]", w[4]);
    // "auto" leaves height at 0. Any other word must be a number from 0 to 65535.
    if (!s_Is(w[5], "auto") && !s_U16(w[5], &height))
        return s_Fail("ycGUIConfigText: unknown height [%s]", w[5]);
    ycGUIWidget_t *text = ycStaticTextCreate(nullptr, w[1], w[3], width, height);
    if (!text)
        return s_Fail("ycGUIConfigText: couldn't create widget");
    ycGUIWidgetShow(text, s_Show(w[2]));
    // The optional parts count only when complete: both alignments need 8 words, and font, size
    // and colour together need 11. Fewer words leave the defaults for that part.
    if (n >= 8) {
        uint32_t xa, ya;
        if (!s_AlignX(w[6], &xa))
            return s_Fail("ycGUIConfigText: unknown x-alignment [%s]", w[6]);
        if (!s_AlignY(w[7], &ya))
            return s_Fail("ycGUIConfigText: unknown y-alignment [%s]", w[7]);
        ycStaticTextSetAlignX(text, xa);
        ycStaticTextSetAlignY(text, ya);
    }
    if (n >= 11) {
        int size = 0;
        // A size that is not a number, or is 0, skips ygFontCreate and ends in the same message as
        // a font that could not be made, which is why the message shows both words.
        Y3DFONT *font = s_U16(w[9], &size) && size > 0 ? ygFontCreate(w[8], (uint32_t)size, 1) : nullptr;
        if (!font)
            return s_Fail("ycGUIConfigText: couldn't create font [%s %s]", w[8], w[9]);
        // The font is put on the list before the colour is read, so it is still released if that
        // word turns out to be wrong.
        s_textFonts.push_back(font);
        ycGUIAtDestroy(s_ReleaseTextFonts);
        ycStaticTextSetFont(text, font);
        uint8_t c[4];
        if (!s_Color(w[10], c))
            return s_Fail("ycGUIConfigText: unknown color [%s]", w[10]);
        ycStaticTextSetColor(text, c[0], c[1], c[2], c[3]);
    }
    return 1;
}

int ycGUIConfigEditText(char **w, int n)
{
    if (n < 8)
        return s_Fail("ycGUIConfigEditText: bad parameter count");
    int width, lines;
    uint32_t chars;
    if (!s_U16(w[4], &width))
        return s_Fail("ycGUIConfigEditText: unknown width [%s]", w[4]);
    if (!s_U16(w[5], &lines))
        return s_Fail("ycGUIConfigEditText: unknown lines [%s]", w[5]);
    // The character limit has the full 32-bit range, unlike width and lines, which end at 65535.
    if (!s_U32(w[6], &chars))
        return s_Fail("ycGUIConfigEditText: unknown chars [%s]", w[6]);
    ycGUICallback_t action = nullptr;
    // The action word is optional. When it is present it must be "none" or a known action.
    if (n > 8 && !s_Action(w[8], 1, &action))
        return s_Fail("ycGUIConfigEditText: callback [%s] not found", w[8]);
    ycGUIWidget_t *edit = ycEditTextCreate(nullptr, w[1], w[3], width, lines, chars, s_Show(w[7]), action);
    if (!edit)
        return s_Fail("ycGUIConfigEditText: couldn't create widget");
    ycGUIWidgetShow(edit, s_Show(w[2]));
    return 1;
}

int ycGUIConfigScrollingText(char **w, int n)
{
    if (n < 6)
        return s_Fail("ycGUIConfigScrollingText: bad parameter count");
    int width, lines;
    if (!s_U16(w[4], &width))
        return s_Fail("ycGUIConfigScrollingText: unknown width [%s]", w[4]);
    if (!s_U16(w[5], &lines))
        return s_Fail("ycGUIConfigScrollingText: unknown lines [%s]", w[5]);
    ycGUIWidget_t *text = ycScrollingTextCreate(nullptr, w[1], w[3], (uint16_t)width, lines);
    if (!text)
        return s_Fail("ycGUIConfigScrollingText: couldn't create widget");
    ycGUIWidgetShow(text, s_Show(w[2]));
    return 1;
}

int ycGUIConfigListbox(char **w, int n)
{
    // The position in this list is the type code given to ycListboxCreate: 0 for "checkbox", 1 for
    // "radio", 2 for "button". Do not reorder it.
    static const char *const types[] = {"checkbox", "radio", "button"};
    if (n < 7)
        return s_Fail("ycGUIConfigListbox: bad parameter count");
    uint32_t type;
    if (!s_Pick(w[3], types, 3, &type))
        return s_Fail("ycGUIConfigListbox: unknown type [%s]", w[3]);
    int width, lines;
    if (!s_U16(w[4], &width))
        return s_Fail("ycGUIConfigListbox: unknown width [%s]", w[4]);
    if (!s_U16(w[5], &lines))
        return s_Fail("ycGUIConfigListbox: unknown lines [%s]", w[5]);
    ycGUICallback_t action;
    if (!s_Action(w[6], 1, &action))
        return s_Fail("ycGUIConfigListbox: callback [%s] not found", w[6]);
    ycGUIWidget_t *list = ycListboxCreate(nullptr, w[1], type, (uint16_t)width, (uint16_t)lines, action);
    if (!list)
        return s_Fail("ycGUIConfigListbox: couldn't create widget");
    // Every word from the eighth on becomes one entry, in file order. With exactly seven words the
    // list starts empty.
    for (int i = 7; i < n; i++)
        ycListboxAdd(list, w[i]);
    ycGUIWidgetShow(list, s_Show(w[2]));
    return 1;
}

int ycGUIConfigCombo(char **w, int n)
{
    if (n < 7)
        return s_Fail("ycGUIConfigCombo: bad parameter count");
    int width;
    uint32_t chars;
    if (!s_U16(w[4], &width))
        return s_Fail("ycGUIConfigCombo: unknown width [%s]", w[4]);
    if (!s_U32(w[5], &chars))
        return s_Fail("ycGUIConfigCombo: unknown chars [%s]", w[5]);
    ycGUICallback_t action;
    if (!s_Action(w[6], 1, &action))
        return s_Fail("ycGUIConfigCombo: callback [%s] not found", w[6]);
    ycGUIWidget_t *combo = ycComboCreate(nullptr, w[1], width, chars, 1, action);
    if (!combo)
        return s_Fail("ycGUIConfigCombo: couldn't create widget");
    // The initial text is set after creation because ycComboCreate does not take it. The choices
    // go into the combo's own list box, the one s_ActUrl refills when the list drops.
    ycComboSetText(combo, w[3]);
    ycGUIWidget_t *list = ycComboGetListbox(combo);
    for (int i = 7; i < n; i++)
        ycListboxAdd(list, w[i]);
    ycGUIWidgetShow(combo, s_Show(w[2]));
    return 1;
}

// ---- the reader ----

typedef struct {
    // Compared without regard to case with the first word of a line.
    const char *keyword;
    // Gives 1 when the line was carried out and 0 when it failed; count includes the keyword.
    int (*handler)(char **words, int count);
    const char *failure;   // the reader's line after a failed handler
} s_Keyword_t;

// To add a keyword, write a handler and enter it here. "directory" is not in the table because
// s_RunLine handles it itself, before the search.
static const s_Keyword_t s_keywords[] = {
    {"loadimage", ycGUIConfigLoadImage, "image load failed"},
    {"button", ycGUIConfigButton, "button definition failed"},
    {"menubutton", ycGUIConfigMenuButton, "menu button definition failed"},
    {"checkbox", ycGUIConfigCheckbox, "checkbox definition failed"},
    {"radio", ycGUIConfigRadioButton, "radio button definition failed"},
    {"menu", ycGUIConfigMenu, "menu definition failed"},
    {"submenu", ycGUIConfigSubMenu, "submenu definition failed"},
    {"menuitem", ycGUIConfigMenuItem, "menu item definition failed"},
    {"group", ycGUIConfigGroup, "group definition failed"},
    {"place", ycGUIConfigPlace, "place directive failed"},
    {"anchor", ycGUIConfigAnchor, "anchor directive failed"},
    {"tooltip", ycGUIConfigTooltip, "tooltip directive failed"},
    {"parent", ycGUIConfigParent, "parent directive failed"},
    {"picture", ycGUIConfigPicture, "picture definition failed"},
    {"scaledpicture", ycGUIConfigPictureScaled, "scaledpicture definition failed"},
    {"color", ycGUIConfigColor, "color definition failed"},
    {"compass", ycGUIConfigCompass, "compass definition failed"},
    {"text", ycGUIConfigText, "text definition failed"},
    {"edittext", ycGUIConfigEditText, "edittext definition failed"},
    {"scrolltext", ycGUIConfigScrollingText, "scrolltext definition failed"},
    {"listbox", ycGUIConfigListbox, "listbox definition failed"},
    {"combo", ycGUIConfigCombo, "combo definition failed"},
};

static void s_RunLine(char **words, int count, int lineNo)
{
    s_lineNo = lineNo;
    if (s_Is(words[0], "directory")) {
        if (count < 2) {
            ylLogWrite(YL_ERROR, "ycGUIConfig: line %d: missing directory name", lineNo);
            s_Problem("missing directory name");
        } else {
            // Holds for the lines that follow. Images looked up on earlier lines are not affected,
            // so a file can switch directories between groups of widgets.
            s_imageDir = words[1];
        }
        return;
    }
    for (const s_Keyword_t &k : s_keywords) {
        if (!s_Is(words[0], k.keyword))
            continue;
        // Cleared for each line, because a handler may return 0 without s_Fail, as s_Box does when
        // create gives null. Otherwise the reason of an earlier line would be reported for this
        // one.
        s_lastWhy.clear();
        if (!k.handler(words, count)) {
            ylLogWrite(YL_ERROR, "ycGUIConfig: line %d: %s", lineNo, k.failure);
            // Joins the general and the exact reason, for example "place directive failed (widget
            // [go] not found)". Without an exact reason the general one stands alone.
            s_Problem(s_lastWhy.empty() ? std::string(k.failure) : std::string(k.failure) + " (" + s_lastWhy + ")");
        }
        return;
    }
    ylLogWrite(YL_ERROR, "ycGUIConfig: line %d: unknown definition [%s]", lineNo, words[0]);
    s_Problem("unknown definition [" + s_Printable(words[0]) + "]");
}

// Reads the given file, or ycgui.cfg when that cannot be opened, and runs it line by line. It
// returns 1 only when neither opens. Failed lines do not stop the reading and still give 0, so
// callers learn of them through ycGUIConfigProblem.
int ycGUIConfig(const char *path)
{
    // Both are reset so that a second reading inherits neither a directory line nor the failures
    // of the first.
    s_imageDir = "Interface";
    s_problem = {};
    // The resolved path is stored in the same expression that opens it, so the account names the
    // file really tried. The fallback below overwrites it.
    FILE *fp = path && *path ? fopen((s_problem.file = plPathResolve(path)).c_str(), "r") : nullptr;
    if (!fp)
        fp = fopen((s_problem.file = plPathResolve("ycgui.cfg")).c_str(), "r");
    if (!fp) {
        // Missing: named where the installation keeps it, not where a user's copy would stand.
        s_problem.file = plPathResolveShipped("ycgui.cfg");
        ylLogWrite(YL_ERROR, "ycGUIConfig: cannot open config file [ycgui.cfg]");
        return 1;
    }
    s_problem.opened = 1;
    // The file's buffer on the stack: reading the configuration allocates nothing of its own.
    char buffer[BUFSIZ];
    // Must come before the first read. The buffer must also outlive the stream, which holds here
    // because fclose runs before the function returns.
    setvbuf(fp, buffer, _IOFBF, sizeof buffer);
    char *words[YG_MAX_WORDS];
    int count = 0, overflow = 0, lineNo = 0;
    while (ygReadTokensChecked(fp, words, &count, '#', &overflow)) {
        // Counted for every line the reader hands over, including those with no words, so the
        // numbers in the messages match the file.
        lineNo++;
        // A line with too many words is not run at all, since its handler would act on an
        // incomplete list, such as a group lacking some of its children.
        if (overflow) {
            ylLogWrite(YL_ERROR, "ycGUIConfig: line %d: more than %d words", lineNo, YG_MAX_WORDS);
            // s_RunLine normally sets this but is skipped here, so it must be set by hand before
            // s_Problem reads it.
            s_lineNo = lineNo;
            s_Problem("more than " + std::to_string(YG_MAX_WORDS) + " words");
        } else if (count > 0)
            s_RunLine(words, count, lineNo);
    }
    fclose(fp);
    return 0;
}

const char *ycGUIConfigProblem(void)
{
    // The text lives in s_problem, so the returned pointer holds only until the next call or the
    // next reading. Callers who need it longer must copy it. An empty string means there is
    // nothing to report.
    std::string &t = s_problem.text;
    t.clear();
    if (s_problem.file.empty())
        return "";
    if (!s_problem.opened) {
        // Asks for the path's kind now, to tell a file that does not exist from one that exists
        // but could not be opened.
        t = s_problem.file + (plPathKind(s_problem.file.c_str()) == PL_PATH_NONE ? " is missing." : " could not be read.");
    } else if (s_problem.failed) {
        t = s_problem.file + ", line " + std::to_string(s_problem.line) + ": " + s_problem.why + ".";
        // The first failure is already described, so the rest number failed - 1. With failed 2 it
        // reads "1 more line", with failed 4 "3 more lines".
        if (s_problem.failed > 1)
            t += " " + std::to_string(s_problem.failed - 1) + (s_problem.failed == 2 ? " more line" : " more lines") +
                 " of the file failed too.";
    }
    return t.c_str();
}
