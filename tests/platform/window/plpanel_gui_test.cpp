// Panels on a real display: a panel that lays its controls out from its own size, as the chat
// window does, keeps the size it is placed at, and its one-line edit lies where it was placed, at
// the height it was given, inside the panel (where a user's click finds it); panels stay on the
// screen.
#include <string>
#include <utility>
#include <vector>

#include "platform/window/plpanel.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ywindowpump.h"

namespace {

const int EDIT = 1001, LIST = 1002;

struct Layout {
    plPanel_t panel = 0;
    std::vector<std::pair<int, int>> sized;
    ~Layout()
    {
        plPanelDestroy(panel);
        plWindowShutdown();
    }
};

// The chat window's layout: the input line 25 pixels above the bottom, 22 high; the member list on
// the right down to 3 pixels above the bottom.
int Event(void *user, int, int event, int a, int b)
{
    Layout *l = (Layout *)user;
    if (event == PL_PANEL_SIZED) {
        l->sized.push_back({a, b});
        plPanelPlaceControl(l->panel, EDIT, 2, b - 25, a - 125, 22);
        plPanelPlaceControl(l->panel, LIST, a - 122, 22, 120, b - 25);
    }
    return event == PL_PANEL_CHAR;
}

bool Sized(const Layout &l, int w, int h)
{
    for (const auto &s : l.sized)
        if (s.first == w && s.second == h)
            return true;
    return false;
}

TEST(PanelGui, LayoutFromItsSizeKeepsThePanelAndTheEditWherePlaced)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    Layout l;
    l.panel = plPanelCreate("Layout", 375, 250, 0, Event, &l);
    ASSERT_NE(l.panel, 0u);
    ASSERT_EQ(plPanelAddEdit(l.panel, EDIT, 255), 1);
    ASSERT_EQ(plPanelAddList(l.panel, LIST, 18, 0xE2E3E3), 1);

    // Placed and shown, then sized again: each time the panel reports the size it was given and
    // the edit follows it.
    struct Step {
        int width, height;
    };
    const Step steps[] = {{400, 300}, {420, 320}, {300, 150}};
    bool shown = false;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        plPanelPlace(l.panel, 100, 100, 100 + s.width, 100 + s.height);
        if (!shown)
            plPanelShow(l.panel, 1), shown = true;
        ASSERT_TRUE(PumpUntil([&] { return Sized(l, s.width, s.height); }));
        int x, y, w, h;
        ASSERT_TRUE(PumpUntil([&] {
            return plPanelControlRect(l.panel, EDIT, &x, &y, &w, &h) && y == s.height - 25 && w == s.width - 125;
        }));
        EXPECT_EQ(x, 2);
        EXPECT_EQ(h, 22);
        int left, top, right, bottom;
        ASSERT_EQ(plPanelGetRect(l.panel, &left, &top, &right, &bottom), 1);
        EXPECT_EQ(right - left, s.width);
        EXPECT_EQ(bottom - top, s.height);
        // No size the program did not give follows.
        PumpPending();
        EXPECT_EQ(l.sized.back(), std::make_pair(s.width, s.height));
    }
}

// A panel keeps the place it is given when that lies partly off the screen (a user's stored place,
// or a window kept out of the way) as when it lies inside. (Kept wholly on the screen with a window
// manager's frame around it: the walkthrough's chat window under openbox.)
TEST(PanelGui, APanelKeepsAPlacePartlyOffTheScreenAsWellAsOneInside)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    plDisplayInfo_t d;
    ASSERT_TRUE(plDisplayGetInfo(&d));
    Layout l;
    l.panel = plPanelCreate("Edge", 300, 200, 0, Event, &l);
    ASSERT_NE(l.panel, 0u);
    int left, top, right, bottom;
    auto at = [&](int wantLeft, int wantTop) {
        return PumpUntil([&] {
            return plPanelGetRect(l.panel, &left, &top, &right, &bottom) && left == wantLeft && top == wantTop &&
                   right - left == 300 && bottom - top == 200;
        });
    };
    plPanelPlace(l.panel, d.width - 100, d.height - 50, d.width + 200, d.height + 150);
    plPanelShow(l.panel, 1);
    EXPECT_TRUE(at(d.width - 100, d.height - 50)) << left << "," << top << " " << right << "," << bottom;
    plPanelPlace(l.panel, d.width - 300, d.height - 200, d.width, d.height);
    EXPECT_TRUE(at(d.width - 300, d.height - 200)) << left << "," << top << " " << right << "," << bottom;
    plPanelPlace(l.panel, 100, 80, 400, 280);
    EXPECT_TRUE(at(100, 80)) << left << "," << top << " " << right << "," << bottom;
}

// A prompt answers Enter in its edit as OK: the check sees the typed text and the prompt closes
// with OK. A text the check turns down keeps the prompt open for another answer.
struct PromptRun {
    std::vector<std::string> typed;   // what each showing of the prompt gets, then Enter
    size_t shown = 0;
    std::vector<std::string> checked;
    int accept = 1;                   // the check's answer
};

int PromptScript(void *user, plPanel_t dialog, const char *)
{
    PromptRun *r = (PromptRun *)user;
    if (r->shown >= r->typed.size())
        return 0;   // Cancel
    plPanelScriptType(dialog, PL_MODAL_EDIT, r->typed[r->shown++].c_str());
    plPanelScriptEnter(dialog, PL_MODAL_EDIT);
    return 0;   // only Enter can give OK
}

int PromptCheck(void *user, const char *text)
{
    PromptRun *r = (PromptRun *)user;
    r->checked.push_back(text);
    return r->accept;
}

TEST(PanelGui, EnterInAPromptsEditAnswersAsOK)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    struct Case {
        int accept;
        int result;
        std::vector<std::string> checked;
    };
    const Case cases[] = {
        {1, 1, {"Blue room"}},            // taken at the first Enter
        {0, 0, {"Blue room", "Blue room2"}},   // turned down: shown again (the text kept), then cancelled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.accept);
        PromptRun r;
        r.typed = {"Blue room", "2"};
        r.accept = c.accept;
        plPanelScriptModal(PromptScript, &r);
        EXPECT_EQ(plPrompt(0, "Change Topic", "Enter a topic for this room", 255, PromptCheck, &r), c.result);
        plPanelScriptModal(nullptr, nullptr);
        EXPECT_EQ(r.checked, c.checked);
    }
    plWindowShutdown();
}

}   // namespace
