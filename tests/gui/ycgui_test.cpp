// GUI manager: layers, press and release routing with focus and capture, menus and modal
// dialogs, drags, hover routing, keys, Tab, the tooltip trigger, the underlay, tick and render
// order, resize, and widgets destroyed while the manager points at them.
#include <string>
#include <vector>

#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"
#include "tests/gui/ycguiharness.h"

using Journal = std::vector<std::string>;

namespace {

class ManagerTest : public GuiTest {};

uint32_t s_OtherCallback(ycGUIWidget_t *, uint32_t, uint32_t, void *) { return 0; }

TEST_F(ManagerTest, LayersAndTheirFlags)
{
    const uint32_t table[7][7] = {
        {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0},
        {1, 1, 1, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0, 0},
    };
    for (uint32_t id = 1; id <= 7; id++) {
        const ycGUILayer_t *l = ycGUIGetLayer(id);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->id, id);
        const uint32_t got[7] = {l->drawn, l->input, l->swallowClicks, l->autoHide, l->swallowKeys, l->topmostOnly,
                                 l->dragHover};
        for (int f = 0; f < 7; f++)
            EXPECT_EQ(got[f], table[id - 1][f]) << "layer " << id << " flag " << f;
        EXPECT_EQ(ycGUIWidgetIsShown(l->root), 1);
        EXPECT_EQ(ycGUIWidgetGetWidth(l->root), screenW);
    }
    EXPECT_EQ(ycGUIGetLayerRoot(0), nullptr);
    EXPECT_EQ(ycGUIGetLayerRoot(8), nullptr);
    EXPECT_EQ(ycGUIGetScreenWidth(), screenW);
    EXPECT_EQ(ycGUIGetScreenHeight(), screenH);
    ASSERT_NE(ycGUIGetDefaultFont(), nullptr);
    EXPECT_EQ(ygTextGetWidth("abc", ycGUIGetDefaultFont()), 18);   // the scripted face
    EXPECT_EQ(ygFontGetHeight(ycGUIGetDefaultFont()), 13);
    ycGUIWidget_t *underlay = ycGUIGetUnderlay();
    ASSERT_NE(underlay, nullptr);
    EXPECT_EQ(ycGUIWidgetGetParent(underlay), layer(GUI_LAYER_LABELS));
    EXPECT_EQ(ycGUIWidgetGetKind(underlay), (uint32_t)GUI_KIND_UNDERLAY);

    ycGUIDisableControlLayers();
    EXPECT_EQ(ycGUIGetLayer(2)->input + ycGUIGetLayer(3)->input, 0u);
    EXPECT_EQ(ycGUIGetLayer(4)->input, 1u);
    ycGUIEnableControlLayers();
    EXPECT_EQ(ycGUIGetLayer(2)->input + ycGUIGetLayer(3)->input, 2u);
}

TEST_F(ManagerTest, PressAndReleaseOnAButton)
{
    ycGUIWidget_t *button = probe(nullptr, "button", 10, 10, 40, 20);
    EXPECT_EQ(ycGUIMouseDown(1, 15, 15), 1);
    EXPECT_EQ(guiJournalFor("button h"), (Journal{"button h MOUSE{1,1,1,15,15}", "button h FOCUS{1,1}",
                                                  "button h FOCUS{1,0}"}));
    EXPECT_TRUE(ycGUIHasFocus(button, GUI_FOCUS_KEY));
    EXPECT_TRUE(ycGUIHasFocus(button, GUI_FOCUS_CAPTURE));
    clearJournal();
    EXPECT_EQ(ycGUIMouseUp(1, 16, 16), 1);
    EXPECT_EQ(guiJournalFor("button h"), (Journal{"button h MOUSE{0,1,1,16,16}", "button h FOCUS{0,0}"}));
    EXPECT_TRUE(ycGUIHasFocus(button, GUI_FOCUS_KEY));
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_CAPTURE), nullptr);

    // Released outside everything: {0, 0}, then the capture goes; not taken.
    ycGUIMouseDown(1, 15, 15);
    clearJournal();
    EXPECT_EQ(ycGUIMouseUp(1, 200, 200), 0);
    EXPECT_EQ(guiJournalFor("button h"), (Journal{"button h MOUSE{0,0,1,200,200}", "button h FOCUS{0,0}"}));

    // A press on nothing is not taken and clears focus and capture.
    clearJournal();
    EXPECT_EQ(ycGUIMouseDown(2, 200, 200), 0);
    EXPECT_EQ(guiJournalFor("button h"), (Journal{"button h FOCUS{0,1}"}));
    EXPECT_EQ(ycGUIMouseUp(2, 200, 200), 0);
}

TEST_F(ManagerTest, PressOnADisabledWidgetMovesFocusWithoutAMouseMessage)
{
    // Inside a panel: a disabled top child would take its whole layer out of input.
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 100, 100);
    ycGUIWidget_t *button = probe(panel, "button", 10, 10, 40, 20);
    ycGUIWidgetEnable(button, 0);
    clearJournal();
    EXPECT_EQ(ycGUIMouseDown(1, 15, 15), 1);
    EXPECT_TRUE(ycGUIHasFocus(button, GUI_FOCUS_KEY));
    EXPECT_TRUE(ycGUIHasFocus(button, GUI_FOCUS_CAPTURE));
    EXPECT_TRUE(guiJournalFor("button h").empty());
    EXPECT_EQ(ycGUIMouseUp(1, 15, 15), 1);
    EXPECT_TRUE(guiJournalFor("button h").empty());
}

TEST_F(ManagerTest, AnOpenMenuEatsThePressAndCloses)
{
    probe(nullptr, "button", 10, 10, 40, 20);
    ycGUIWidget_t *menu = probe(layer(GUI_LAYER_MENUS), "menu", 100, 100, 60, 80);
    clearJournal();
    EXPECT_EQ(ycGUIPointOverGUI(15, 15), 1);
    EXPECT_EQ(ycGUIPointOverGUI(250, 200), 1);   // the live menu layer swallows clicks
    EXPECT_EQ(ycGUIMouseDown(1, 15, 15), 1);
    EXPECT_EQ(ycGUIWidgetGetVisible(menu), 0);
    EXPECT_TRUE(guiJournalFor("button").empty());
    EXPECT_EQ(guiJournalFor("menu h"), (Journal{"menu h SHOW{0}"}));
    ycGUIMouseUp(1, 15, 15);
    // Closed, the menu layer is no longer live and the next press reaches the button.
    EXPECT_EQ(ycGUIPointOverGUI(250, 200), 0);
    EXPECT_EQ(ycGUIMouseDown(1, 15, 15), 1);
    EXPECT_EQ(guiJournalFor("button h MOUSE").size(), 1u);
}

TEST_F(ManagerTest, AModalDialogEatsOutsidePressesAndEveryKey)
{
    ycGUIWidget_t *field = probe(nullptr, "field", 10, 10, 40, 20);
    probeData(field)->keyResult = 1;
    ycGUIWidget_t *dialog = probe(layer(GUI_LAYER_MODAL), "dialog", 100, 100, 100, 80);
    ycGUIWidget_t *ok = probe(dialog, "ok", 110, 150, 30, 20);
    ycGUIWidget_t *older = probe(layer(GUI_LAYER_MODAL), "older", 0, 0, 300, 200);
    ycGUIWidgetAddChild(layer(GUI_LAYER_MODAL), dialog);   // the dialog is the top child
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    clearJournal();

    EXPECT_EQ(ycGUIKey(30, 0), 1u);             // eaten by the layer
    EXPECT_EQ(ycGUIMouseDown(1, 250, 220), 1);  // outside: taken, nothing happens
    ycGUIMouseUp(1, 250, 220);
    EXPECT_EQ(ycGUIMouseDown(1, 5, 5), 1);      // on the older modal sibling: no hit either
    ycGUIMouseUp(1, 5, 5);
    EXPECT_TRUE(guiJournalFor("field h KEY").empty());
    EXPECT_TRUE(guiJournalFor("field h MOUSE").empty());
    EXPECT_TRUE(guiJournalFor("older h MOUSE").empty());
    EXPECT_EQ(ycGUIWidgetIsShown(dialog), 1);

    // Inside, the dialog's widget takes the press and then the keys.
    EXPECT_EQ(ycGUIMouseDown(1, 115, 155), 1);
    ycGUIMouseUp(1, 115, 155);
    EXPECT_TRUE(ycGUIHasFocus(ok, GUI_FOCUS_KEY));
    probeData(ok)->keyResult = 7;
    EXPECT_EQ(ycGUIKey(28, 0), 7u);
    // Closed, keys reach the field again.
    ycGUIWidgetShow(dialog, 0);
    ycGUIWidgetShow(older, 0);
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    clearJournal();
    EXPECT_EQ(ycGUIKey(30, 0), 1u);
    EXPECT_EQ(guiJournalFor("field h KEY"), (Journal{"field h KEY{1,30}"}));
}

TEST_F(ManagerTest, KeysGoToTheFocusThenItsAncestors)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 100, 100);
    ycGUIWidget_t *field = probe(panel, "field", 10, 10, 40, 20);
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    clearJournal();
    EXPECT_EQ(ycGUIKey(15, 0), 0u);
    EXPECT_EQ(guiJournalFor("panel h").size() + guiJournalFor("field h").size(), 2u);
    EXPECT_EQ(guiJournal().front(), "field h KEY{1,15}");
    probeData(panel)->keyResult = 3;
    EXPECT_EQ(ycGUIKey(15, 0), 3u);
    // Without a focus nothing takes the key.
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    EXPECT_EQ(ycGUIKey(15, 0), 0u);
}

TEST_F(ManagerTest, AKeyDuringADragIsEaten)
{
    ycGUIWidget_t *button = probe(nullptr, "button", 10, 10, 40, 20);
    probeData(button)->keyResult = 0;
    ycGUIMouseDown(1, 15, 15);
    clearJournal();
    EXPECT_EQ(ycGUIKey(30, 0), 1u);
    EXPECT_TRUE(guiJournalFor("button h KEY").empty());
    ycGUIMouseUp(1, 15, 15);
    EXPECT_EQ(ycGUIKey(30, 0), 0u);
    EXPECT_EQ(guiJournalFor("button h KEY").size(), 1u);
}

TEST_F(ManagerTest, DraggingFromAMenuButtonOntoItsMenuHandsOverTheCapture)
{
    ycGUIWidget_t *menuButton = probe(nullptr, "menubutton", 10, 10, 40, 20);
    ycGUIWidget_t *menu = probe(layer(GUI_LAYER_MENUS), "menu", 10, 30, 60, 80);
    ycGUIWidgetShow(menu, 0);
    ycGUIMouseMove(15, 15);
    ASSERT_EQ(ycGUIMouseDown(1, 15, 15), 1);
    ycGUIWidgetShow(menu, 1);   // what the menu button does on its press
    clearJournal();

    // With the menu open the swallowing menu layer decides first: the button hears leave.
    ycGUIMouseMove(21, 18);
    EXPECT_EQ(guiJournalFor("menubutton h"), (Journal{"menubutton h HOVER{0,21,18}"}));
    clearJournal();
    ycGUIMouseMove(20, 50);     // onto the menu
    EXPECT_EQ(guiJournalFor("menu h"), (Journal{"menu h HOVER{1,20,50}"}));
    EXPECT_TRUE(ycGUIHasFocus(menu, GUI_FOCUS_CAPTURE));
    EXPECT_FALSE(ycGUIHasFocus(menuButton, GUI_FOCUS_CAPTURE));
    EXPECT_TRUE(guiJournalFor("menu h FOCUS").empty());   // handed over without focus messages
    clearJournal();
    EXPECT_EQ(ycGUIMouseUp(1, 21, 51), 1);
    EXPECT_EQ(guiJournalFor("menu h"), (Journal{"menu h MOUSE{0,1,1,21,51}", "menu h FOCUS{0,0}"}));
    EXPECT_TRUE(guiJournalFor("menubutton h MOUSE").empty());
}

TEST_F(ManagerTest, ReleaseOutsideAnAutoHidingMenuHidesIt)
{
    ycGUIWidget_t *menu = probe(layer(GUI_LAYER_MENUS), "menu", 10, 30, 60, 80);
    ASSERT_EQ(ycGUIMouseDown(1, 20, 40), 1);
    clearJournal();
    EXPECT_EQ(ycGUIMouseUp(1, 200, 200), 1);
    EXPECT_EQ(guiJournalFor("menu h"), (Journal{"menu h MOUSE{0,0,1,200,200}", "menu h SHOW{0}"}));
    EXPECT_EQ(ycGUIWidgetGetVisible(menu), 0);
}

TEST_F(ManagerTest, HoverRoutingAlongTheChains)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 200, 100);
    probe(panel, "a", 10, 10, 40, 20);
    probe(panel, "b", 60, 10, 40, 20);
    ycGUIWidgetSetHoverRepeat(panel, 1);
    clearJournal();

    ycGUIMouseMove(20, 20);
    EXPECT_EQ(guiJournalFor("panel h").size() + guiJournalFor("a h").size(), 2u);
    EXPECT_EQ(guiJournalFor("panel h HOVER"), (Journal{"panel h HOVER{1,20,20}"}));
    EXPECT_EQ(guiJournalFor("a h HOVER"), (Journal{"a h HOVER{1,20,20}"}));
    EXPECT_EQ(ycGUIGetHover(), ycGUIWidgetFind("a", panel));
    clearJournal();
    ycGUIMouseMove(70, 20);   // a to its sibling: a leaves, the repeating panel hears enter, b enters
    EXPECT_EQ(guiJournalFor("a h"), (Journal{"a h HOVER{0,70,20}"}));
    EXPECT_EQ(guiJournalFor("panel h"), (Journal{"panel h HOVER{1,70,20}"}));
    EXPECT_EQ(guiJournalFor("b h"), (Journal{"b h HOVER{1,70,20}"}));
    clearJournal();
    ycGUIMouseMove(150, 50);  // onto the panel itself: b leaves
    EXPECT_EQ(guiJournalFor("b h"), (Journal{"b h HOVER{0,150,50}"}));
    EXPECT_EQ(guiJournalFor("panel h"), (Journal{"panel h HOVER{1,150,50}"}));
    clearJournal();
    ycGUIMouseMove(-1, -1);   // left the view
    EXPECT_EQ(guiJournalFor("panel h"), (Journal{"panel h HOVER{0,-1,-1}"}));
    EXPECT_EQ(ycGUIGetHover(), nullptr);
}

TEST_F(ManagerTest, HitTestEdges)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 200, 100);
    ycGUIWidget_t *child = probe(panel, "child", 0, 0, 50, 50);
    ycGUIWidget_t *off = probe(panel, "off", 0, 0, 50, 50);
    ycGUIWidgetShow(off, 0);
    ycGUIWidget_t *root = layer(GUI_LAYER_CONTROLS);
    EXPECT_EQ(ycGUIHitTest(root, 10, 10), child);    // the hidden later child is skipped
    EXPECT_EQ(ycGUIHitTest(root, 100, 10), panel);   // the parent where no child claims the point
    EXPECT_EQ(ycGUIHitTest(root, -1, 10), nullptr);
    EXPECT_EQ(ycGUIHitTest(root, 10, -1), nullptr);
    EXPECT_EQ(ycGUIHitTest(nullptr, 10, 10), nullptr);
    EXPECT_EQ(ycGUIHitTest(layer(GUI_LAYER_DIALOGS), 10, 10), nullptr);   // a root without children
    ycGUIWidgetEnable(child, 0);
    EXPECT_EQ(ycGUIHitTest(root, 10, 10), child);    // disabled widgets are hit too
    ycGUIWidgetShow(panel, 0);
    EXPECT_EQ(ycGUIHitTest(root, 10, 10), nullptr);
    EXPECT_EQ(ycGUIPointOverGUI(10, 10), 0);
}

TEST_F(ManagerTest, TabMovesBetweenEditFields)
{
    ycGUIWidget_t *dialog = probe(nullptr, "dialog", 0, 0, 200, 200);
    probe(dialog, "label", 0, 0, 10, 10);
    ycGUIWidget_t *e1 = probe(dialog, "e1", 0, 20, 10, 10, GUI_KIND_EDIT);
    ycGUIWidget_t *e2 = probe(dialog, "e2", 0, 40, 10, 10, GUI_KIND_MULTIEDIT);
    ycGUIWidget_t *e3 = probe(dialog, "e3", 0, 60, 10, 10, GUI_KIND_EDIT);
    ycGUIWidgetEnable(e3, 0);
    ycGUIFocusNextEdit(e1);
    EXPECT_TRUE(ycGUIHasFocus(e2, GUI_FOCUS_KEY));
    ycGUIFocusNextEdit(e2);   // e3 is disabled: wraps round to e1
    EXPECT_TRUE(ycGUIHasFocus(e1, GUI_FOCUS_KEY));
    ycGUIWidgetEnable(e2, 0);
    ycGUIFocusNextEdit(e1);   // no candidate but itself: nothing changes
    EXPECT_TRUE(ycGUIHasFocus(e1, GUI_FOCUS_KEY));

    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    EXPECT_EQ(ycGUIFocusFirstEdit(dialog), 1);
    EXPECT_TRUE(ycGUIHasFocus(e1, GUI_FOCUS_KEY));
    EXPECT_EQ(ycGUIFocusFirstEdit(e3), 0);   // disabled
    EXPECT_EQ(ycGUIFocusFirstEdit(ycGUIWidgetFind("label", dialog)), 0);
}

TEST_F(ManagerTest, TooltipAfterRestOnly)
{
    ycGUIWidget_t *button = probe(nullptr, "button", 20, 40, 40, 20);
    ycGUIWidgetSetTooltip(button, "Go home");
    ycGUIMouseMove(30, 50);
    clock.advance(200);
    ycGUITick(0.2);
    EXPECT_EQ(ycGUIGetTooltip(), nullptr) << "200 ms is not more than 200 ms";
    clock.advance(1);
    ycGUITick(0.001);
    ycGUIWidget_t *tip = ycGUIGetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(ycGUIWidgetIsShown(tip), 1);
    EXPECT_STREQ(guiTooltipDoubleText(tip), "Go home");
    EXPECT_EQ(ycGUIWidgetGetParent(tip), layer(GUI_LAYER_TOOLTIP));
    EXPECT_EQ(guiJournalFor("tooltip"), (Journal{"tooltip create Go home", "tooltip place 30,50"}));
    clock.advance(500);
    ycGUITick(0.5);   // shown for this widget already: nothing again
    EXPECT_EQ(guiJournalFor("tooltip").size(), 2u);

    ycGUIMouseMove(31, 50);   // movement hides it at once
    EXPECT_EQ(ycGUIWidgetGetVisible(tip), 0);
    clock.advance(201);
    ycGUITick(0.2);
    EXPECT_EQ(ycGUIWidgetGetVisible(tip), 1);
    EXPECT_EQ(guiJournalFor("tooltip create").size(), 1u);   // made once, then reused

    // Never at a pointer x or y of 0, and never while a button is held.
    ycGUIWidget_t *corner = probe(nullptr, "corner", 0, 0, 10, 10);
    ycGUIWidgetSetTooltip(corner, "Corner");
    ycGUIMouseMove(0, 5);
    clock.advance(500);
    ycGUITick(0.5);
    EXPECT_EQ(ycGUIWidgetGetVisible(tip), 0);
    ycGUIMouseMove(30, 50);
    ycGUIMouseDown(1, 30, 50);
    clock.advance(500);
    ycGUITick(0.5);
    EXPECT_EQ(ycGUIWidgetGetVisible(tip), 0);
    ycGUIMouseUp(1, 30, 50);
}

TEST_F(ManagerTest, UnderlayTakesWhatNoWidgetTakes)
{
    // Without a callback the empty view is not taken, so navigation gets the click.
    EXPECT_EQ(ycGUIMouseDown(1, 100, 100), 0);
    EXPECT_EQ(ycGUIMouseUp(1, 100, 100), 0);
    EXPECT_EQ(ycGUIKey(17, 0), 0u);

    ycGUISetUnderlayCallback(guiRecordingListener, 0);   // refused: no flags
    EXPECT_EQ(ycGUIMouseDown(1, 100, 100), 0);
    ycGUIMouseUp(1, 100, 100);
    ycGUISetUnderlayCallback(guiRecordingListener, GUI_UNDERLAY_MOUSE | GUI_UNDERLAY_KEYS);
    clearJournal();
    EXPECT_EQ(ycGUIMouseDown(1, 100, 100), 1);
    EXPECT_EQ(ycGUIMouseUp(1, 101, 100), 1);
    EXPECT_EQ(ycGUIKey(17, 0), 1u);
    // Copies of the press and release, one notification for the whole click, the key.
    EXPECT_EQ(guiJournal(), (Journal{"? l0 MOUSE{1,1,1,100,100}", "? l1 NOTIFY{0,1,1,101,100}",
                                     "? l0 MOUSE{0,1,1,101,100}", "? l0 KEY{1,17}"}));
    // Pointer tracking over the empty view: every movement, not only the first.
    clearJournal();
    ycGUIMouseMove(100, 100);
    ycGUIMouseMove(101, 100);
    EXPECT_EQ(guiJournal(), (Journal{"? l0 HOVER{1,100,100}", "? l0 HOVER{1,101,100}"}));
    // A widget above still comes first.
    probe(nullptr, "button", 10, 10, 40, 20);
    clearJournal();
    ycGUIMouseDown(1, 15, 15);
    ycGUIMouseUp(1, 15, 15);
    EXPECT_TRUE(guiJournalFor("? l").empty());

    ycGUIClearUnderlayCallback(s_OtherCallback);
    EXPECT_EQ(ycGUIMouseDown(1, 100, 100), 1);   // not the stored one: kept
    ycGUIMouseUp(1, 100, 100);
    ycGUIClearUnderlayCallback(guiRecordingListener);
    EXPECT_EQ(ycGUIMouseDown(1, 100, 100), 0);
    ycGUIMouseUp(1, 100, 100);
    EXPECT_EQ(ycGUIWidgetGetEnabled(ycGUIGetUnderlay()), 0);
}

TEST_F(ManagerTest, TickAndRenderVisitInDrawingOrder)
{
    ycGUIWidget_t *label = probe(layer(GUI_LAYER_LABELS), "label", 0, 0, 10, 10);
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 100, 100);
    probe(panel, "p1", 0, 0, 10, 10);
    ycGUIWidget_t *p2 = probe(panel, "p2", 0, 0, 10, 10);
    probe(p2, "p21", 0, 0, 5, 5);
    probe(panel, "p3", 0, 0, 10, 10);
    probe(layer(GUI_LAYER_DIALOGS), "dialog", 0, 0, 50, 50);
    ycGUIWidgetEnable(p2, 0);
    (void)label;
    clearJournal();

    ycGUITick(0.25);
    Journal ticks;
    for (const std::string &e : guiJournal())
        if (e.find(" h TICK") != std::string::npos)
            ticks.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(ticks, (Journal{"label", "panel", "p1", "p3", "dialog"}));   // disabled subtrees are not ticked
    EXPECT_EQ(guiJournalFor("label h"), (Journal{"label h TICK{0.250}"}));

    clearJournal();
    renderFrame();
    Journal draws;
    for (const std::string &e : guiJournal())
        if (e.find(" h RENDER") != std::string::npos)
            draws.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(draws, (Journal{"label", "panel", "p1", "p2", "p21", "p3", "dialog"}));

    // A layer that takes no input is drawn but not ticked.
    ycGUIDisableControlLayers();
    clearJournal();
    ycGUITick(0.1);
    EXPECT_TRUE(guiJournalFor("panel h").empty());
    EXPECT_EQ(guiJournalFor("dialog h").size(), 1u);
}

TEST_F(ManagerTest, ResizeReplacesConfiguredWidgetsAndDropsTheCapture)
{
    ycGUIWidget_t *corner = probe(nullptr, "corner", 0, 0, 30, 10);
    ycGUIPlaceAlign(corner, nullptr, GUI_ALIGN_RIGHT, GUI_ALIGN_BOTTOM);
    ycGUIPlaceOffset(corner, -10, -10, 0);
    ycGUIPlaceUpdate(corner);
    EXPECT_EQ(ycGUIWidgetGetRight(corner), screenW - 10);
    ycGUIMouseDown(1, ycGUIWidgetGetX(corner) + 1, ycGUIWidgetGetY(corner) + 1);
    ASSERT_TRUE(ycGUIHasFocus(corner, GUI_FOCUS_CAPTURE));
    clearJournal();
    ycGUIResize(400, 300);
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_CAPTURE), nullptr);
    EXPECT_EQ(ycGUIWidgetGetRight(corner), 390);
    EXPECT_EQ(ycGUIWidgetGetBottom(corner), 290);
    EXPECT_EQ(guiJournalFor("corner h"), (Journal{"corner h FOCUS{0,0}", "corner h MOVE{80,60}"}));
    ycGUIMouseUp(1, 0, 0);
}

TEST_F(ManagerTest, DestroyingTheHoveredWidgetThenMovingIsClean)
{
    ycGUIWidget_t *panel = probe(nullptr, "panel", 0, 0, 200, 100);
    ycGUIWidget_t *a = probe(panel, "a", 10, 10, 40, 20);
    ycGUIWidget_t *inner = probe(a, "inner", 12, 12, 10, 10);
    ycGUIWidgetSetTooltip(inner, "tip");
    ycGUIMouseMove(15, 15);
    ASSERT_EQ(ycGUIGetHover(), inner);
    clock.advance(300);
    ycGUITick(0.3);
    ASSERT_NE(ycGUIGetTooltip(), nullptr);
    ycGUIWidgetDestroy(a);                // the hover's ancestor
    EXPECT_EQ(ycGUIGetHover(), panel);    // the nearest survivor
    clearJournal();
    ycGUIMouseMove(150, 50);
    ycGUIMouseMove(-1, -1);
    EXPECT_EQ(guiJournalFor("panel h HOVER"), (Journal{"panel h HOVER{0,-1,-1}"}));
    clock.advance(300);
    ycGUITick(0.3);                        // the remembered widget is gone too
    ycGUIMouseMove(20, 20);
    EXPECT_EQ(ycGUIGetHover(), panel);

    // Focus, capture and the hover under a destroyed panel.
    ycGUIWidget_t *b = probe(panel, "b", 10, 10, 40, 20);
    ycGUIMouseMove(15, 15);
    ycGUIMouseDown(1, 15, 15);
    ASSERT_TRUE(ycGUIHasFocus(b, GUI_FOCUS_CAPTURE));
    ycGUIWidgetDestroy(panel);
    EXPECT_EQ(ycGUIGetHover(), layer(GUI_LAYER_CONTROLS));   // counts as none in routing
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_CAPTURE), nullptr);
    EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_KEY), nullptr);
    ycGUIMouseMove(16, 16);
    EXPECT_EQ(ycGUIMouseUp(1, 16, 16), 0);
    ycGUIMouseMove(30, 30);
}

uint32_t s_SelfDestroying(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    if (message == GUI_MSG_HITTEST) {
        auto *m = (ycGUIPointMsg_t *)payload;
        return m->x >= w->x && m->x < w->x + w->width && m->y >= w->y && m->y < w->y + w->height;
    }
    if (message == GUI_MSG_MOUSE || message == GUI_MSG_KEY)
        ycGUIWidgetDestroy(w);   // returns at once
    return 1;
}

TEST_F(ManagerTest, AWidgetThatDestroysItselfOnInputIsLetGo)
{
    for (int viaKey : {0, 1}) {
        ycGUIWidget_t *w = ycGUIWidgetCreate(layer(GUI_LAYER_CONTROLS), "self", 0, nullptr, s_SelfDestroying);
        ycGUIWidgetResizeQuiet(w, 20, 20);
        ycGUIWidgetShow(w, 1);
        ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_MOUSE | GUI_MSG_KEY);
        if (viaKey) {
            ycGUISetFocus(w, GUI_FOCUS_KEY);
            EXPECT_EQ(ycGUIKey(30, 0), 1u);
        } else {
            EXPECT_EQ(ycGUIMouseDown(1, 5, 5), 1);
            EXPECT_EQ(ycGUIMouseUp(1, 5, 5), 0);
        }
        EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_KEY), nullptr);
        EXPECT_EQ(ycGUIGetFocus(GUI_FOCUS_CAPTURE), nullptr);
        EXPECT_EQ(ycGUIWidgetGetChildCount(layer(GUI_LAYER_CONTROLS)), 0);
    }
}

int s_cuts, s_pastes;
void s_Cut(ycGUIWidget_t *) { s_cuts++; }
void s_Paste(ycGUIWidget_t *) { s_pastes++; }

TEST_F(ManagerTest, ClipboardCallsGoToTheFocusedKind)
{
    const ycGUIKindOps_t ops = {s_Cut, nullptr, s_Paste};
    ycGUIRegisterKind(GUI_KIND_EDIT, &ops);
    ycGUIWidget_t *field = probe(nullptr, "field", 0, 0, 40, 20, GUI_KIND_EDIT);
    s_cuts = s_pastes = 0;
    ycGUICut();   // no focus
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    ycGUICut();
    ycGUICopy();  // the kind has no copy
    ycGUIPaste();
    EXPECT_EQ(s_cuts, 1);
    EXPECT_EQ(s_pastes, 1);
    ycGUIRegisterKind(GUI_KIND_EDIT, nullptr);
    ycGUIPaste();
    EXPECT_EQ(s_pastes, 1);
}

TEST_F(ManagerTest, ShellTableIsTheInstalledOneAndEmptySlotsAreServicesNotThere)
{
    yhCall(ycGUIShell()->userSetHeading, 90.0f);
    EXPECT_EQ(yhCall(ycGUIShell()->userGetHeading, 0.0f), 90.0f);
    EXPECT_EQ(yhCall(ycGUIShell()->clipboardPutText, 1, "abc"), 0);
    char buf[8];
    EXPECT_EQ(yhCall(ycGUIShell()->clipboardGetText, 1, buf, (int)sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(yhCall(ycGUIShell()->clipboardGetText, 1, buf, 3), 1);   // does not fit
    yhCall(ycGUIShell()->fetchUrl, "http://a/", 0);
    EXPECT_EQ(guiJournalFor("shell"), (Journal{"shell userSetHeading 90",
                                               "shell clipboardPutText abc", "shell clipboardGetText",
                                               "shell clipboardGetText", "shell fetchUrl http://a/ 0"}));
    // Slots the table leaves empty stay empty: the GUI answers them as nothing there.
    EXPECT_EQ(ycGUIShell()->getMasterVolume, nullptr);
    EXPECT_EQ(yhCall(ycGUIShell()->getMasterVolume, -1), -1);
    ycGUISetShell(nullptr);
    EXPECT_EQ(ycGUIShell()->clipboardPutText, nullptr);
    EXPECT_EQ(ycGUIShell()->userSetHeading, nullptr);
    // A paste into a field with nothing to paste from leaves the field as it is.
    ycGUIWidget_t *field = ycEditTextCreate(nullptr, "field", "kept", 100, 1, 20, 0, nullptr);
    ASSERT_NE(field, nullptr);
    ycEditTextSetText(field, "kept");   // all of it selected
    ycEditTextPaste(field);
    EXPECT_STREQ(ycEditTextGetText(field), "kept");
}

TEST(ManagerLifetime, DestroyWithoutInitAndInitAgain)
{
    ycGUIDestroy();   // never started
    EXPECT_EQ(ycGUIMouseDown(1, 1, 1), 0);
    EXPECT_EQ(ycGUIKey(1, 0), 0u);
    ycGUIMouseMove(3, 3);
    ycGUITick(0.1);
    ycGUIRender();
    EXPECT_EQ(ycGUIGetLayerRoot(1), nullptr);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(ycGUIInit(), 1);   // no device: no default font, still started
        EXPECT_EQ(ycGUIGetDefaultFont(), nullptr);
        EXPECT_NE(ycGUIGetLayerRoot(7), nullptr);
        EXPECT_EQ(ycGUIWidgetGetParent(ycGUIGetLayerRoot(1)), ycGUIWidgetGetRoot());
        ycGUIDestroy();
        EXPECT_EQ(ycGUIWidgetGetRoot(), nullptr);
        EXPECT_EQ(ycGUIGetUnderlay(), nullptr);
    }
    // A widget made before the manager has taken the root's place: the manager cannot start.
    ycGUIWidget_t *early = ycGUIWidgetCreate(nullptr, "early", 0, nullptr, nullptr);
    EXPECT_EQ(ycGUIInit(), 0);
    EXPECT_EQ(ycGUIWidgetGetChildCount(early), 0);
    EXPECT_EQ(ycGUIGetLayerRoot(1), nullptr);
    ycGUIWidgetDestroy(early);
    EXPECT_EQ(ycGUIInit(), 1);
    ycGUIDestroy();
}

}  // namespace
