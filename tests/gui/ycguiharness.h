// Harness for the GUI tests: a started GUI manager over the software device (headless window),
// the manual millisecond clock, a scripted face for every font (fixed metrics: each character
// 6 pixels wide, lines 13 high; twice that at 15 points, scaled alike for antialiased fonts; no
// kerning unless a test asks for its two pairs), one
// journal that records what handlers, listeners, the shell table and the tooltip double see, and
// probe widgets: a test kind whose handler logs every message, claims its rectangle in hit tests
// and fills it with a colour when drawn.
//
// Use: derive the test from GuiTest (or GuiTest with a screen size set before SetUp), make
// widgets with probe (), drive input through the manager's entries, and compare journal
// entries. Entries read "<name> <who> <message>", who being "h" (handler) or "l<kind>"
// (listener call of that kind), e.g. "ok h MOUSE{1,1,1,10,12}" or "panel l0 SHOW{1}".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/ycgui.h"
#include "gui/ycguishell.h"
#include "tests/engine/y3denginefixture.h"

// The probe kind: not one of the product's kinds.
enum { GUI_KIND_PROBE = 90 };

struct Probe {
    uint32_t keyResult = 0;       // answer to GUI_MSG_KEY
    int clickable = 1;            // claims its rectangle in hit tests
    uint32_t argb = 0xFF808080u;  // fill when drawn
    const char *text = nullptr;   // drawn in the default font, 2 pixels in, when set
};

// The journal shared by every probe, listener and recording table.
std::vector<std::string> &guiJournal();
// Journal entries that start with prefix, in order.
std::vector<std::string> guiJournalFor(const std::string &prefix);
std::string guiMessageText(uint32_t message, const void *payload);

// Recording listener: journals "<name> l<kind> <message>".
uint32_t guiRecordingListener(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);

// A shell table whose every slot journals "shell <slot> ..." and answers from the fields below.
struct RecordingShell {
    static std::string clipboard;
    static float heading;
    static void install();
};

// The tooltip double: a layer-7 widget of the tooltip kind that journals its calls
// ("tooltip create <text>", "tooltip place <x>,<y>") and draws a pale box.
void guiInstallTooltipDouble();
const char *guiTooltipDoubleText(ycGUIWidget_t *tooltip);

class GuiTest : public EngineTest {
protected:
    int screenW = 320, screenH = 240;   // change before SetUp to test another size
    // Set before SetUp: the engine front and the world's object cache come up (thread layer, file
    // manager, log in "gui.log"), so texture maps load from files in the program folder. The
    // engine front opens no context below 640 x 480, so the screen is at least that.
    bool worldEngine = false;
    // Set before SetUp: the toolkit's own tooltip kind stays in place of the double.
    bool realTooltip = false;
    // Set before SetUp: the scripted face kerns "AV" and "VA" 2 pixels closer.
    bool kerning = false;
    ManualClock clock{1000};

    void SetUp() override;
    void TearDown() override;

    // A probe widget under parent (0: the controls layer root), at (x, y, w, h), shown, taking
    // every message in handler and listener (HITTEST for the handler only). Another kind code
    // (an edit field's, say) gives a probe that the manager takes for that kind.
    ycGUIWidget_t *probe(ycGUIWidget_t *parent, const char *name, int x, int y, int w, int h,
                         uint32_t kind = GUI_KIND_PROBE);
    static Probe *probeData(ycGUIWidget_t *w) { return w ? (Probe *)w->data : nullptr; }
    ycGUIWidget_t *layer(uint32_t id) { return ycGUIGetLayerRoot(id); }
    // Draws one frame of the GUI (after clearing to black, or the colour given); framePixel reads it.
    void renderFrame(uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);
    uint32_t framePixel(int x, int y) const;
    void clearJournal() { guiJournal().clear(); }
    // With worldEngine: the log so far, and how often it holds text.
    std::string log() const { return dir.read("gui.log"); }
    int logCount(const std::string &text) const;
};
