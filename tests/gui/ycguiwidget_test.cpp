// Widget record, tree and messages: creation and visibility, show and enable propagation,
// reparenting, geometry messages, find, the hover rule, senders and destruction order.
#include <string>
#include <vector>

#include "gui/ycguiplace.h"
#include "tests/gui/ycguiharness.h"

using Journal = std::vector<std::string>;

namespace {

class WidgetTest : public GuiTest {};

TEST_F(WidgetTest, RootAndVisibilityAtCreation)
{
    ycGUIWidget_t *root = ycGUIWidgetGetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ycGUIWidgetGetParent(root), nullptr);
    // Layer ids start at 1 and GUI_LAYER_COUNT is itself a valid id, hence the inclusive bound.
    for (uint32_t id = 1; id <= GUI_LAYER_COUNT; id++)
        EXPECT_EQ(ycGUIWidgetGetParent(layer(id)), root) << id;

    // A null parent does not leave the widget outside the tree: it becomes a child of the root,
    // and it starts hidden.
    ycGUIWidget_t *loose = ycGUIWidgetCreate(nullptr, "loose", 0, nullptr, nullptr);
    EXPECT_EQ(ycGUIWidgetGetParent(loose), root);
    EXPECT_EQ(ycGUIWidgetGetVisible(loose), 0);

    ycGUIWidget_t *panel = ycGUIWidgetCreate(layer(GUI_LAYER_CONTROLS), "panel", 0, nullptr, nullptr);
    // Created under a layer, panel starts with its own visible flag clear, while inner, created
    // under panel, starts with it set. GetVisible reads that own flag; IsShown also needs the
    // ancestors, so inner is not shown until panel is.
    ycGUIWidget_t *inner = ycGUIWidgetCreate(panel, "inner", 0, nullptr, nullptr);
    EXPECT_EQ(ycGUIWidgetGetVisible(panel), 0);
    EXPECT_EQ(ycGUIWidgetGetVisible(inner), 1);
    EXPECT_EQ(ycGUIWidgetIsShown(inner), 0);
    EXPECT_EQ(ycGUIWidgetGetEnabled(inner), 1);
    ycGUIWidgetShow(panel, 1);
    EXPECT_EQ(ycGUIWidgetIsShown(inner), 1);
    // Child indexes run from 1 to the count, so the count itself names the last child. The panel
    // just created is there because new children are appended.
    EXPECT_EQ(ycGUIWidgetGetChild(layer(GUI_LAYER_CONTROLS), ycGUIWidgetGetChildCount(layer(GUI_LAYER_CONTROLS))),
              panel);
    EXPECT_EQ(ycGUIWidgetGetChild(panel, 1), inner);
    // An index past the end gives null.
    EXPECT_EQ(ycGUIWidgetGetChild(panel, 2), nullptr);
    EXPECT_EQ(ycGUIWidgetIsAncestor(layer(GUI_LAYER_CONTROLS), inner), 1);
    // A widget does not count as its own ancestor.
    EXPECT_EQ(ycGUIWidgetIsAncestor(inner, inner), 0);
    EXPECT_EQ(ycGUIWidgetIsAncestor(inner, panel), 0);
}

TEST_F(WidgetTest, NullWidgetIsAcceptedEverywhere)
{
    ycGUIWidgetShow(nullptr, 1);
    ycGUIWidgetEnable(nullptr, 0);
    ycGUIWidgetMoveTo(nullptr, 1, 2, 1);
    ycGUIWidgetSetSize(nullptr, 1, 2);
    ycGUIWidgetSetTooltip(nullptr, "x");
    ycGUIWidgetDestroy(nullptr);
    ycGUIWidgetAddChild(probe(nullptr, "p", 0, 0, 1, 1), nullptr);
    EXPECT_EQ(ycGUIWidgetIsShown(nullptr), 0);
    EXPECT_EQ(ycGUIWidgetGetChild(nullptr, 1), nullptr);
    EXPECT_EQ(ycGUIWidgetGetUserData(nullptr), 0u);
    EXPECT_EQ(ycGUIWidgetSend(nullptr, GUI_MSG_KEY, nullptr), 0u);
    // A null start searches the whole tree and reaches the "p" probe made a few lines above; a
    // null name matches nothing.
    EXPECT_EQ(ycGUIWidgetFind("p", nullptr) != nullptr, true);
    EXPECT_EQ(ycGUIWidgetFind(nullptr, nullptr), nullptr);
}

TEST_F(WidgetTest, HidingTakesFocusAndCaptureAlsoThroughAnAncestor)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 10, 10, 100, 100);
    ycGUIWidget_t *field = probe(panel, "field", 20, 20, 50, 20);
    // Round 0 hides the field itself, round 1 its parent. Both kinds of focus are set anew in each
    // round because the hide before took them away.
    for (int throughAncestor : {0, 1}) {
        ycGUISetFocus(field, GUI_FOCUS_KEY);
        ycGUISetFocus(field, GUI_FOCUS_CAPTURE);
        ASSERT_TRUE(ycGUIHasFocus(field, GUI_FOCUS_KEY));
        ycGUIWidgetShow(throughAncestor ? panel : field, 0);
        EXPECT_FALSE(ycGUIHasFocus(field, GUI_FOCUS_KEY)) << throughAncestor;
        EXPECT_FALSE(ycGUIHasFocus(field, GUI_FOCUS_CAPTURE)) << throughAncestor;
        ycGUIWidgetShow(throughAncestor ? panel : field, 1);
    }
    // Disabling takes them too.
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    // The parent is disabled here, not the field that holds the focus, so the loss has to reach
    // down the tree.
    ycGUIWidgetEnable(panel, 0);
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_KEY), nullptr);
}

TEST_F(WidgetTest, ShowAndEnableSendOnlyOnChangeInTheirOrder)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 100, 100);
    ycGUIWidget_t *a = probe(panel, "a", 0, 0, 10, 10);
    ycGUIWidget_t *hidden = probe(panel, "hidden", 0, 0, 10, 10);
    probe(a, "a1", 0, 0, 5, 5);
    // Hidden before the journal is cleared, this child stays not shown whatever the panel does,
    // which is why it has no line in either list below.
    ycGUIWidgetShow(hidden, 0);
    clearJournal();

    ycGUIWidgetShow(panel, 1);   // already shown
    EXPECT_TRUE(guiJournal().empty());

    ycGUIWidgetShow(panel, 0);
    // Parents come before children, depth first. When hiding, the handler (h) hears the message
    // before the listener (l0).
    EXPECT_EQ(guiJournal(), (Journal{"panel h SHOW{0}", "panel l0 SHOW{0}", "a h SHOW{0}", "a l0 SHOW{0}",
                                     "a1 h SHOW{0}", "a1 l0 SHOW{0}"}));
    clearJournal();
    ycGUIWidgetShow(panel, 1);
    // When showing, the pair is reversed: the listener comes first and the handler second.
    EXPECT_EQ(guiJournal(), (Journal{"panel l0 SHOW{1}", "panel h SHOW{1}", "a l0 SHOW{1}", "a h SHOW{1}",
                                     "a1 l0 SHOW{1}", "a1 h SHOW{1}"}));
    clearJournal();
    ycGUIWidgetEnable(a, 0);
    // The second call finds the flag already clear and sends nothing, so the journal holds one set
    // of ENABLE lines, not two.
    ycGUIWidgetEnable(a, 0);
    EXPECT_EQ(guiJournal(), (Journal{"a h ENABLE{0}", "a l0 ENABLE{0}", "a1 h ENABLE{0}", "a1 l0 ENABLE{0}"}));
    // IsEnabled takes the ancestors into account and gives 0 because of a. GetEnabled reads the
    // flag of a1 itself, which disabling a never touched, although a1 was sent ENABLE{0}.
    EXPECT_EQ(ycGUIWidgetIsEnabled(ycGUIWidgetFind("a1", panel)), 0);
    EXPECT_EQ(ycGUIWidgetGetEnabled(ycGUIWidgetFind("a1", panel)), 1);
}

TEST_F(WidgetTest, ReparentingBetweenHiddenAndShownPanels)
{
    ycGUIWidget_t *shownPanel = probe(nullptr, "shown", 0, 0, 100, 100);
    ycGUIWidget_t *hiddenPanel = probe(nullptr, "hiddenpanel", 0, 0, 100, 100);
    ycGUIWidget_t *w = probe(hiddenPanel, "w", 0, 0, 10, 10);
    probe(w, "c1", 0, 0, 5, 5);
    ycGUIWidget_t *off = probe(w, "c2", 0, 0, 5, 5);
    probe(w, "c3", 0, 0, 5, 5);
    ycGUIWidgetShow(off, 0);
    ycGUIWidgetShow(hiddenPanel, 0);
    clearJournal();

    // The old parent hears of the loss, then the new parent of the gain, then w of its new parent.
    // SHOW comes last, and only because w went from not shown to shown. c2 is skipped since its
    // own flag is clear.
    ycGUIWidgetAddChild(shownPanel, w);
    EXPECT_EQ(guiJournal(),
              (Journal{"hiddenpanel h CHILD{0,w}", "hiddenpanel l0 CHILD{0,w}", "shown h CHILD{1,w}",
                       "shown l0 CHILD{1,w}", "w h PARENT{shown}", "w l0 PARENT{shown}", "w l0 SHOW{1}", "w h SHOW{1}",
                       "c1 l0 SHOW{1}", "c1 h SHOW{1}", "c3 l0 SHOW{1}", "c3 h SHOW{1}"}));
    clearJournal();
    ycGUIWidgetAddChild(hiddenPanel, w);
    EXPECT_EQ(guiJournalFor("w h SHOW"), (Journal{"w h SHOW{0}"}));
    // The filter would let lines of c2 through as well; there are none, as c2 was not shown before
    // the move either.
    EXPECT_EQ(guiJournalFor("c"), (Journal{"c1 h SHOW{0}", "c1 l0 SHOW{0}", "c3 h SHOW{0}", "c3 l0 SHOW{0}"}));

    // Bringing a widget to the front within its own parent sends no show change.
    ycGUIWidget_t *first = probe(shownPanel, "first", 0, 0, 5, 5);
    probe(shownPanel, "second", 0, 0, 5, 5);
    clearJournal();
    // Adding a child to the parent it already has moves it to the end. w has left shownPanel by
    // now, so first goes from index 1 to 2, and InsertChild below brings it back to 1.
    ycGUIWidgetAddChild(shownPanel, first);
    EXPECT_EQ(ycGUIWidgetGetChild(shownPanel, 2), first);
    EXPECT_TRUE(guiJournalFor("first l0 SHOW").empty());
    ycGUIWidgetInsertChild(shownPanel, first);
    EXPECT_EQ(ycGUIWidgetGetChild(shownPanel, 1), first);
    // A widget never goes under its own subtree.
    ycGUIWidgetAddChild(ycGUIWidgetFind("c1", w), w);
    // The refused call leaves w where it was, still under hiddenPanel.
    EXPECT_EQ(ycGUIWidgetGetParent(w), hiddenPanel);
}

TEST_F(WidgetTest, MoveAndResizeMessages)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 10, 10, 100, 80);
    ycGUIWidget_t *child = probe(panel, "child", 20, 30, 10, 10);
    ycGUIWidget_t *grand = probe(child, "grand", 22, 32, 4, 4);
    clearJournal();

    ycGUIWidgetMoveTo(panel, 10, 10, 1);
    EXPECT_TRUE(guiJournal().empty());
    // With 0 as the last argument only the panel's own position changes: no message goes out and
    // the child stays at x 20.
    ycGUIWidgetMoveTo(panel, 15, 5, 0);
    EXPECT_TRUE(guiJournal().empty());
    EXPECT_EQ(ycGUIWidgetGetX(child), 20);
    // The distance is counted from the current position, (15,5) to (25,15), so it is {10,10}. The
    // subtree shifts by the same amount: grand goes from (22,32) to (32,42).
    ycGUIWidgetMoveTo(panel, 25, 15, 1);
    EXPECT_EQ(guiJournalFor("panel h"), (Journal{"panel h MOVE{10,10}"}));
    EXPECT_EQ(guiJournalFor("grand h"), (Journal{"grand h MOVE{10,10}"}));
    EXPECT_EQ(ycGUIWidgetGetX(grand), 32);
    EXPECT_EQ(ycGUIWidgetGetY(grand), 42);

    clearJournal();
    ycGUIWidgetSetSize(panel, 100, 80);
    EXPECT_TRUE(guiJournal().empty());
    // The child keeps its default placement (top-left on the parent's), so the resize puts it there.
    ycGUIWidgetSetSize(panel, 120, 70);
    // RESIZE carries the change in size: 120 - 100 = 20 and 70 - 80 = -10.
    EXPECT_EQ(guiJournalFor("panel h"), (Journal{"panel h RESIZE{20,-10}"}));
    // The earlier move left the child at (30,40) and the panel's corner is at (25,15), which gives
    // {-5,-25}. Its own child follows, from x 32 to 27.
    EXPECT_EQ(guiJournalFor("child h"), (Journal{"child h MOVE{-5,-25}"}));
    EXPECT_EQ(ycGUIWidgetGetX(grand), 27);
    // The right edge is x plus width, 25 + 120 = 145, one past the last pixel. The centres are 25
    // + 60 = 85 and 15 + 35 = 50.
    EXPECT_EQ(ycGUIWidgetGetRight(panel), 145);
    EXPECT_EQ(ycGUIWidgetGetCenterX(panel), 85);
    EXPECT_EQ(ycGUIWidgetGetCenterY(panel), 50);

    clearJournal();
    ycGUIWidgetResizeQuiet(panel, 10, 10);
    EXPECT_TRUE(guiJournal().empty());
    EXPECT_EQ(ycGUIWidgetGetBottom(panel), 25);
}

TEST_F(WidgetTest, FindIsDepthFirstAndIgnoresCase)
{
    ycGUIWidget_t *a = probe(nullptr, "A", 0, 0, 1, 1);
    ycGUIWidget_t *deep = probe(a, "url", 0, 0, 1, 1);
    probe(nullptr, "URL", 0, 0, 1, 1);   // a later sibling of A: found after A's subtree
    // Tree order decides, not the closer spelling: "url" below A wins over the exact "URL" that
    // comes later.
    EXPECT_EQ(ycGUIWidgetFind("URL", nullptr), deep);
    EXPECT_EQ(ycGUIWidgetFind("a", nullptr), a);
    EXPECT_EQ(ycGUIWidgetFind("A", a), a);   // the root's own name first
    EXPECT_EQ(ycGUIWidgetFind("Url", a), deep);
    EXPECT_EQ(ycGUIWidgetFind("missing", nullptr), nullptr);
}

TEST_F(WidgetTest, HoverRepeatRule)
{
    // Repeat 0 sends only when the state changes. Repeat 1 also sends an "on" when the state is
    // already on, and repeat 2 an "off" when it is already off.
    struct Case {
        uint16_t repeat;
        uint32_t state, on;
        bool sent;
    } cases[] = {
        {0, 0, 1, true},  {0, 1, 1, false}, {1, 1, 1, true},  {2, 1, 1, false},
        {0, 1, 0, true},  {0, 0, 0, false}, {2, 0, 0, true},  {1, 0, 0, false},
    };
    ycGUIWidget_t *w = probe(nullptr, "w", 0, 0, 10, 10);
    for (const Case &c : cases) {
        ycGUIWidgetSetHoverRepeat(w, c.repeat);
        // Written straight into the record, so that each case starts from its own state without
        // sending a message.
        w->hover = c.state;
        clearJournal();
        ycGUIWidgetSendHover(w, 3, 4, c.on);
        EXPECT_EQ(guiJournalFor("w h HOVER").size(), c.sent ? 1u : 0u) << c.repeat << " " << c.state << c.on;
        EXPECT_EQ(w->hover, c.on);
    }
    // Without the message in either mask nothing is sent and the state stays.
    ycGUIWidgetRemoveMessages(w, GUI_MSG_HOVER);
    ycGUIWidgetSetCallback(w, guiRecordingListener, 0);
    w->hover = 0;
    EXPECT_EQ(ycGUIWidgetSendHover(w, 0, 0, 1), 0u);
    EXPECT_EQ(w->hover, 0u);
}

uint32_t s_handlerCalls;
// The result is the running count, so a sender that returns 1 shows that the handler was reached
// and that this was its first call.
uint32_t s_Counting(ycGUIWidget_t *, uint32_t, void *) { return ++s_handlerCalls; }

TEST_F(WidgetTest, SendersMasksAndListenerKinds)
{
    int kindData = 7;
    ycGUIWidget_t *w = ycGUIWidgetCreate(layer(GUI_LAYER_CONTROLS), "w", GUI_KIND_BUTTON, &kindData, s_Counting);
    // The data pointer is handed out only when the kind asked for matches the kind given at
    // creation.
    EXPECT_EQ(ycGUIWidgetGetData(w, GUI_KIND_BUTTON), &kindData);
    EXPECT_EQ(ycGUIWidgetGetData(w, GUI_KIND_CHECKBOX), nullptr);
    EXPECT_EQ(ycGUIWidgetIsEdit(w), 0);

    s_handlerCalls = 0;
    // A new widget's message mask lets no key through, so the handler is not called until
    // AddMessages below.
    EXPECT_EQ(ycGUIWidgetWants(w, GUI_MSG_KEY), 0);
    EXPECT_EQ(ycGUIWidgetSendKey(w, 30, 1, 0), 0u);
    ycGUIWidgetAddMessages(w, GUI_MSG_KEY | GUI_MSG_MOUSE);
    ycGUIWidgetRemoveMessages(w, GUI_MSG_MOUSE);
    EXPECT_EQ(ycGUIWidgetSendKey(w, 30, 1, 0), 1u);
    EXPECT_EQ(ycGUIWidgetSendMouse(w, 1, 0, 0, 1, 1), 0u);
    // The listener alone: the message is wanted, the result 0.
    ycGUIWidgetSetCallback(w, guiRecordingListener, GUI_MSG_MOUSE);
    ycGUIWidgetAddCallbackMask(w, GUI_MSG_HITTEST);
    EXPECT_EQ(ycGUIWidgetWants(w, GUI_MSG_MOUSE), 1);
    EXPECT_EQ(ycGUIWidgetSendMouse(w, 2, 5, 6, 1, 0), 0u);
    EXPECT_EQ(s_handlerCalls, 1u);
    // The hit test asks the handler only, and only while the own visible flag is set.
    EXPECT_EQ(ycGUIWidgetHitTest(w, 1, 1), 0);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST);
    EXPECT_EQ(ycGUIWidgetHitTest(w, 1, 1), 0);   // created hidden
    ycGUIWidgetShow(w, 1);
    // The handler has already returned 1 once, so its answer here is higher; the hit test still
    // reports a plain 1.
    EXPECT_EQ(ycGUIWidgetHitTest(w, 1, 1), 1);

    ycGUIMouseEvent_t click = {0, 1, 1, 2, 3};
    ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &click);
    ycGUIWidgetInvokeCallback(w, GUI_MSG_NOTIFY, &click);
    // The listener's number tells the route: l0 for a sent message, l1 for Notify, l2 for
    // InvokeCallback. There is no HITTEST line although the listener's mask includes it.
    EXPECT_EQ(guiJournal(), (Journal{"w l0 MOUSE{1,0,2,5,6}", "w l1 NOTIFY{0,1,1,2,3}", "w l2 NOTIFY{0,1,1,2,3}"}));

    // User data holds a widget.
    ycGUIWidgetSetUserData(w, (uintptr_t)layer(GUI_LAYER_CONTROLS));
    EXPECT_EQ((ycGUIWidget_t *)ycGUIWidgetGetUserData(w), layer(GUI_LAYER_CONTROLS));
    ycGUIWidgetSetTooltip(w, "tip");
    EXPECT_STREQ(ycGUIWidgetGetTooltip(w), "tip");
    ycGUIWidgetSetTooltip(w, nullptr);
    EXPECT_EQ(ycGUIWidgetGetTooltip(w), nullptr);
    // The widget holds the address of kindData, a local variable, so it is destroyed before the
    // test returns.
    ycGUIWidgetDestroy(w);
}

TEST_F(WidgetTest, HitTestDeepNeedsTheOwnFlag)
{
    ycGUIWidget_t *box = ycGUIWidgetCreate(layer(GUI_LAYER_CONTROLS), "box", GUI_KIND_CONTAINER, nullptr, nullptr);
    ycGUIWidget_t *inner = probe(box, "inner", 10, 10, 10, 10);
    EXPECT_EQ(ycGUIWidgetHitTestDeep(box, 12, 12), 0);   // box's own flag is clear
    ycGUIWidgetShow(box, 1);
    EXPECT_EQ(ycGUIWidgetHitTest(box, 12, 12), 0);       // no handler: never hit itself
    // The hit comes from inner, which covers 10 to 19 on both axes. So x 25 misses, and so does
    // (12,12) once inner is hidden.
    EXPECT_EQ(ycGUIWidgetHitTestDeep(box, 12, 12), 1);
    EXPECT_EQ(ycGUIWidgetHitTestDeep(box, 25, 12), 0);
    ycGUIWidgetShow(inner, 0);
    EXPECT_EQ(ycGUIWidgetHitTestDeep(box, 12, 12), 0);
}

TEST_F(WidgetTest, DestroyOrderAndNothingAfterDestroy)
{
    ycGUIWidget_t *owner = probe(nullptr, "owner", 0, 0, 100, 100);
    ycGUIWidget_t *panel = probe(owner, "panel", 0, 0, 50, 50);
    ycGUIWidget_t *a = probe(panel, "a", 0, 0, 10, 10);
    probe(a, "a1", 0, 0, 5, 5);
    probe(panel, "b", 0, 0, 10, 10);
    ycGUISetFocus(a, GUI_FOCUS_KEY);
    clearJournal();

    ycGUIWidgetDestroy(panel);
    // Focus is dropped first, then panel hears DESTROY, listener before handler. The owner is told
    // next, and the rest of the subtree follows, parents before children. No CHILD message is sent
    // for a, a1 or b, since only the top of the destroyed subtree is reported.
    EXPECT_EQ(guiJournal(),
              (Journal{"a h FOCUS{0,1}", "a l0 FOCUS{0,1}", "panel l0 DESTROY", "panel h DESTROY",
                       "owner h CHILD{0,panel}", "owner l0 CHILD{0,panel}", "a l0 DESTROY", "a h DESTROY",
                       "a1 l0 DESTROY", "a1 h DESTROY", "b l0 DESTROY", "b h DESTROY"}));
    EXPECT_EQ(ycGUIWidgetGetChildCount(owner), 0);
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_KEY), nullptr);
}

uint32_t s_SelfMessaging(ycGUIWidget_t *w, uint32_t message, void *)
{
    // A handler that, on its way out, tries to reach itself again and to destroy itself.
    if (message == GUI_MSG_DESTROY) {
        ycGUIWidgetShow(w, 0);
        ycGUIWidgetMoveTo(w, 50, 50, 1);
        // This nested destroy has to be ignored, or the handler would be entered again without
        // end.
        ycGUIWidgetDestroy(w);
    }
    // The line is written after the nested calls, so a SHOW or MOVE that got through would put
    // "self other" ahead of "self DESTROY".
    guiJournal().push_back(std::string("self ") + (message == GUI_MSG_DESTROY ? "DESTROY" : "other"));
    return 0;
}

TEST_F(WidgetTest, AWidgetHearsNothingAfterItsDestroy)
{
    ycGUIWidget_t *w = ycGUIWidgetCreate(layer(GUI_LAYER_CONTROLS), "self", 0, nullptr, s_SelfMessaging);
    // Shown first, so that the hide inside the handler is a real change and not one dropped as
    // already done.
    ycGUIWidgetShow(w, 1);
    // With every mask bit set, the mask cannot be the reason for the silence that the test
    // expects.
    ycGUIWidgetAddMessages(w, 0xFFFFFFFFu);
    clearJournal();
    ycGUIWidgetDestroy(w);
    EXPECT_EQ(guiJournal(), (Journal{"self DESTROY"}));
}

}  // namespace
