// The GUI configuration reader and its named actions: keywords in any case, unknown keywords and
// every handler's failure texts with the reader's line, over-long lines, strict numbers, place
// and offset, image look-up (registered first, the image directory, suffixes before the
// extension, no IMAGE from IMAGE_over), menus with separators and disabled items, groups that
// stop at a missing widget, list items in order, partial text lines, the file's location; and
// each action calling the right shell slot with the right arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycedittext.h"
#include "gui/ycgraphic.h"
#include "gui/ycguiconfig.h"
#include "gui/ycguiplace.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "tests/fixtures/yguiatlasgen.h"
#include "tests/gui/ycguiharness.h"

namespace {

// Feeds small configuration texts to ycGUIConfig and checks the widgets, log lines and problem
// text they leave behind. GuiConfigTest writes the text to a file, reads it and looks the widgets
// up by name; successive runs in one test act on the same widget tree, so later text can refer to
// earlier widgets. GuiActionTest builds on this with a shell table whose setters write to the
// shared journal and whose state getters answer from g_shell. It finds an action by name, calls it
// as a listener and compares the journal. A test has to set g_shell before the call, because the
// recording setters leave it unchanged.
enum : uint32_t { RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, GREY = 0xFF808080u };

class GuiConfigTest : public GuiTest {
protected:
    // Set in the constructor because googletest runs SetUp after it, so the flag already holds
    // when the base fixture sets itself up.
    GuiConfigTest() { worldEngine = true; }

    // Writes the text as a configuration file and reads it.
    int run(const std::string &text, const char *name = "t.cfg")
    {
        // Writing under the same name replaces the previous text, but the widgets made by an
        // earlier run stay. The placement test relies on this: its second text holds nothing but
        // "place box" and still finds the box from the first.
        dir.write(name, text);
        return ycGUIConfig(name);
    }
    ycGUIWidget_t *find(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    // The cast is unchecked, so T has to be the data type that belongs to the given kind.
    template <class T> T *data(const char *name, uint32_t kind) { return (T *)ycGUIWidgetGetData(find(name), kind); }
    // Items are counted from 1 in these tests: item(main, 1) is the first line added to the menu,
    // and a separator takes up a number too. The result is null when the widget has no menu data.
    static ycMenuItem_t *item(ycGUIWidget_t *menu, int index)
    {
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(menu, GUI_KIND_MENU);
        return m ? (ycMenuItem_t *)ptrArrayGet(m->items, index) : nullptr;
    }
    // An atlas of small named pieces, listed in "skin.lst" beside the program.
    void skin(const std::vector<std::string> &names)
    {
        // Pieces are 8 by 6 pixels on a grid of 10, twelve to a row. Piece 0 lies at (0, 0) and
        // piece 11 at (110, 0); for piece 12 x is 120, which gives column 0 and row 10. Colours
        // repeat after four pieces, so the first and the fifth are both red. Changing the order of
        // the names therefore changes which colour a test finds on the screen.
        std::vector<ygaPiece_t> pieces;
        int x = 0;
        const uint32_t colours[] = {RED, GREEN, BLUE, GREY};
        for (size_t i = 0; i < names.size(); i++, x += 10)
            pieces.push_back({names[i], x % 120, 10 * (x / 120), 8, 6, colours[i % 4], 0});
        // The atlas is stored as a .yif file under "updates", while the configurations ask for
        // "skin.bmp". The tests thus depend on the loader mapping the configured picture name to
        // this file. The list is built from the same pieces, so names and rectangles agree with
        // the picture.
        dir.write("updates/skin.yif", ygaAtlas(128, 128, pieces));
        dir.write("skin.lst", ygaList(pieces));
    }
};

TEST_F(GuiConfigTest, KeywordsInAnyCaseAndUnknownOnesLoggedWhileTheRestRuns)
{
    EXPECT_EQ(run("# comment line\n"
                  "\n"
                  "BUTTON b1 TRUE none Nothing right \"Go on\"\n"
                  "frobnicate x y\n"
                  "Color c1 false 10 5 FF000080\n"),
              0);
    ycButton_t *b = data<ycButton_t>("b1", GUI_KIND_BUTTON);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->label, "Go on");
    EXPECT_EQ(b->anyButton, 1u);
    EXPECT_TRUE(ycGUIWidgetIsShown(find("b1")));
    EXPECT_EQ(logCount("ycGUIConfig: line 4: unknown definition [frobnicate]"), 1);
    ASSERT_NE(find("c1"), nullptr);
    EXPECT_FALSE(ycGUIWidgetIsShown(find("c1")));
    EXPECT_EQ(ycGUIWidgetGetWidth(find("c1")), 10);
}

// Each bad line gives the handler's text and the reader's line naming it; later lines still run.
TEST_F(GuiConfigTest, EveryFailureTextWithTheReadersLine)
{
    struct Case {
        // handler is the text logged by the function behind the keyword, and is null where no such
        // text is expected. reader is the text that follows the line number in the reader's own
        // message.
        const char *line, *handler, *reader;
    };
    // The cases lean on two widgets made ahead of them, the menu m and the colour box r. Numbers
    // are plain digits within a limit: "1e3", "+100", "5x", "-5" and 65536 are refused for sizes
    // and counts, and 4294967296, one more than 32 bits hold, for a character limit. A colour
    // needs exactly eight hex digits. A width of 0 or a one-line scrolltext passes the number
    // check and fails later, when the widget is created. "none" is accepted as an image but is no
    // callback for a button.
    const Case cases[] = {
        {"loadimage skin", "ycGUIConfigLoadImage: bad parameter count", "image load failed"},
        {"button b", "ycGUIConfigButton: bad parameter count", "button definition failed"},
        {"button b true nosuch nothing", "ycGUIConfigButton: image [nosuch] not found", "button definition failed"},
        {"button b true none frob", "ycGUIConfigButton: callback [frob] not found", "button definition failed"},
        {"button b true none none", "ycGUIConfigButton: callback [none] not found", "button definition failed"},
        {"menubutton mb true none m", "ycGUIConfigMenuButton: bad parameter count", "menu button definition failed"},
        {"menubutton mb true none nomenu down-left", "ycGUIConfigMenuButton: widget [nomenu] not found",
         "menu button definition failed"},
        {"checkbox cb true nosuch none", "ycGUIConfigCheckbox: image [nosuch] not found", "checkbox definition failed"},
        {"checkbox cb true none frob", "ycGUIConfigCheckbox: callback [frob] not found", "checkbox definition failed"},
        {"radio rb true", "ycGUIConfigRadioButton: bad parameter count", "radio button definition failed"},
        {"menu", "ycGUIConfigMenu: bad parameter count", "menu definition failed"},
        {"menu m2 frob", "ycGUIConfigMenu: callback [frob] not found", "menu definition failed"},
        {"submenu nomenu m x", "ycGUIConfigSubMenu: widget [nomenu] not found", "submenu definition failed"},
        {"submenu m nomenu x", "ycGUIConfigSubMenu: widget [nomenu] not found", "submenu definition failed"},
        {"submenu m m", "ycGUIConfigSubMenu: bad parameter count", "submenu definition failed"},
        {"menuitem nomenu Open", "ycGUIConfigMenuItem: widget [nomenu] not found", "menu item definition failed"},
        {"menuitem r Open", "ycGUIConfigMenuItem: couldn't add menu item", "menu item definition failed"},
        {"group g true", "ycGUIConfigGroup: bad parameter count", "group definition failed"},
        {"place", "ycGUIConfigPlace: bad parameter count", "place directive failed"},
        {"place nothere", "ycGUIConfigPlace: widget [nothere] not found", "place directive failed"},
        {"place r aligned left", "ycGUIConfigPlace: invalid aligned specification", "place directive failed"},
        {"place r relative r left", "ycGUIConfigPlace: invalid relative specification", "place directive failed"},
        {"place r relative nothere left top", "ycGUIConfigPlace: widget [nothere] not found", "place directive failed"},
        {"place r aligned middle top", "ycGUIConfigPlace: unknown x-alignment [middle]", "place directive failed"},
        {"place r aligned left left", "ycGUIConfigPlace: unknown y-alignment [left]", "place directive failed"},
        {"place r offset 5", "ycGUIConfigPlace: invalid offset specification", "place directive failed"},
        {"place r offset 5x 5", "ycGUIConfigPlace: invalid offset x-value [5x]", "place directive failed"},
        {"place r offset 5 %", "ycGUIConfigPlace: invalid offset y-value [%]", "place directive failed"},
        {"anchor r top left", "ycGUIConfigAnchor: unknown x-alignment [top]", "anchor directive failed"},
        {"anchor r left right", "ycGUIConfigAnchor: unknown y-alignment [right]", "anchor directive failed"},
        {"tooltip nothere Hello", "ycGUIConfigTooltip: unknown widget [nothere]", "tooltip directive failed"},
        {"parent r", "ycGUIConfigParent: bad parameter count", "parent directive failed"},
        {"parent nothere r", "ycGUIConfigParent: widget [nothere] not found", "parent directive failed"},
        {"picture p true nosuch", "ycGUIConfigPicture: image [nosuch] not found", "picture definition failed"},
        {"scaledpicture s true 70000 10 x", "ycGUIConfigPictureScaled: unknown width [70000]",
         "scaledpicture definition failed"},
        {"scaledpicture s true 10 1e3 x", "ycGUIConfigPictureScaled: unknown height [1e3]",
         "scaledpicture definition failed"},
        {"scaledpicture s true 10 10 nosuch", "ycGUIConfigPictureScaled: couldn't load images [nosuch]",
         "scaledpicture definition failed"},
        {"color c true -1 10 FFFFFFFF", "ycGUIConfigColor: unknown width [-1]", "color definition failed"},
        {"color c true 10 10 FFFFFF", "ycGUIConfigColor: unknown color [FFFFFF]", "color definition failed"},
        {"color c true 10 10 FFFFFFFG", "ycGUIConfigColor: unknown color [FFFFFFFG]", "color definition failed"},
        {"color c true 0 10 FFFFFFFF", "ycGUIConfigColor: couldn't create widget", "color definition failed"},
        {"compass k true wide x", "ycGUIConfigCompass: unknown width [wide]", "compass definition failed"},
        {"text t true Hi 65536 auto", "ycGUIConfigText: unknown width [65536]", "text definition failed"},
        {"text t true Hi 40 tall", "ycGUIConfigText: unknown height [tall]", "text definition failed"},
        {"edittext e true x 100 65536 10 false", "ycGUIConfigEditText: unknown lines [65536]",
         "edittext definition failed"},
        {"edittext e true x 100 1 4294967296 false", "ycGUIConfigEditText: unknown chars [4294967296]",
         "edittext definition failed"},
        {"edittext e true x 100 1 10 false frob", "ycGUIConfigEditText: callback [frob] not found",
         "edittext definition failed"},
        {"scrolltext st true x 100 1x", "ycGUIConfigScrollingText: unknown lines [1x]", "scrolltext definition failed"},
        {"scrolltext st true x 100 1", "ycGUIConfigScrollingText: couldn't create widget", "scrolltext definition failed"},
        {"listbox l true tree 100 4 none", "ycGUIConfigListbox: unknown type [tree]", "listbox definition failed"},
        {"listbox l true radio +100 4 none", "ycGUIConfigListbox: unknown width [+100]", "listbox definition failed"},
        {"combo k true x 100 -5 none", "ycGUIConfigCombo: unknown chars [-5]", "combo definition failed"},
        {"combo k true x 100 5 frob", "ycGUIConfigCombo: callback [frob] not found", "combo definition failed"},
        {"directory", nullptr, "missing directory name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const int before = logCount(c.reader);
        run(std::string("menu m\ncolor r true 10 10 FF0000FF\n") + c.line + "\ncolor after true 4 4 00FF00FF\n");
        if (c.handler) {
            EXPECT_EQ(logCount(c.handler), 1);
        }
        EXPECT_EQ(logCount(c.reader), before + 1);
        EXPECT_EQ(logCount(std::string("ycGUIConfig: line 3: ") + c.reader), before + 1);
        EXPECT_NE(find("after"), nullptr);
        // A fresh GUI for the next case. Without it "after" from this round would still be found
        // in the next one, and the check that reading continued would pass even if it had stopped.
        // The restarted manager also has to be given the fixture's view size again.
        ycGUIDestroy();
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(screenW, screenH);
        // Emptying the log keeps this round's messages out of the next one, where the handler's
        // text is expected exactly once.
        dir.write("gui.log", "");
    }
}

TEST_F(GuiConfigTest, LineOfMoreThan31WordsFailsInsteadOfBeingCut)
{
    std::string items;
    for (int i = 0; i < 24; i++)
        items += " i" + std::to_string(i);
    // 7 words before the items: 31 in all is taken, 32 is not.
    run("listbox fits true button 100 4 none" + items + "\n" + "listbox over true button 100 4 none" + items +
        " one more\n");
    // The line with 31 words is kept whole: the last of its 24 items is still there, under number
    // 24 because list rows count from 1. The longer line creates no list at all, so its words are
    // not silently dropped from the end.
    ASSERT_NE(find("fits"), nullptr);
    EXPECT_EQ(ycListboxGetCount(find("fits")), 24);
    EXPECT_EQ(ycListboxGetText(find("fits"), 24), std::string("i23"));
    EXPECT_EQ(find("over"), nullptr);
    EXPECT_EQ(logCount("ycGUIConfig: line 2: more than 31 words"), 1);
}

TEST_F(GuiConfigTest, PlaceResetsWithoutMovingAndOffsetsInPercent)
{
    // Negative offsets pull the box inwards from the right and bottom edges. In the 640 by 480
    // view a box of 40 by 20 lands at x = 640 - 40 - 10 = 590 and y = 480 - 20 - 5 = 455.
    run("color box true 40 20 FF0000FF\n"
        "place box aligned right bottom offset -10 -5\n");
    ycGUIWidget_t *box = find("box");
    EXPECT_EQ(ycGUIWidgetGetX(box), 640 - 40 - 10);
    EXPECT_EQ(ycGUIWidgetGetY(box), 480 - 20 - 5);

    run("place box\n");   // reset only: the widget stays where it is
    EXPECT_EQ(ycGUIWidgetGetX(box), 590);
    EXPECT_EQ(ycGUIWidgetGetY(box), 455);
    // The placement record still exists after the reset, but its offset is back to 0 and it refers
    // to no other widget. Were the old -10 kept, it would leak into the next place line.
    ycGUIPlacement_t *p = ycGUIWidgetGetPlacement(box);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dx, 0);
    EXPECT_EQ(p->ref, nullptr);

    // A percentage is taken of the free space, the view's size less the widget's own, and not of
    // the whole view. 50% across gives (640 - 40) / 2 = 300 and 100% down gives 480 - 20 = 460, so
    // 100% touches the bottom edge without leaving the view.
    run("place box offset 50% 100%\n");   // centred, at the bottom
    EXPECT_EQ(ycGUIWidgetGetX(box), (640 - 40) / 2);
    EXPECT_EQ(ycGUIWidgetGetY(box), 480 - 20);

    // The reference is the box at (300, 460) from the run before. The 10 by 10 tag goes to x = 300
    // - 10 = 290; above the box it would be at 450, and the offset of -10 lifts it to 440.
    run("color tag true 10 10 00FF00FF\nplace tag relative box left top offset 0 -10\n");
    // Beside the reference: left of it and above it, then 10 pixels further up.
    EXPECT_EQ(ycGUIWidgetGetX(find("tag")), ycGUIWidgetGetX(box) - 10);
    EXPECT_EQ(ycGUIWidgetGetY(find("tag")), ycGUIWidgetGetY(box) - 10 - 10);
    EXPECT_EQ(logCount("failed"), 0);
}

TEST_F(GuiConfigTest, ImagesRegisteredFirstThenTheImageDirectory)
{
    // Neither "only" nor "frame" is listed by itself. "only_over" tests that a hover picture does
    // not stand in for a missing main one, and the two frame pieces test a scaled picture made
    // from an incomplete set.
    skin({"knob", "knob_over", "knob_down", "knob_dis", "only_over", "frame_top", "frame_middle"});
    dir.write("updates/Skins/face.yif", ygaAtlas(8, 8, {{"f", 0, 0, 8, 8, RED, 0}}));
    // The order of the lines matters. p1 and p2 name the same picture, but p1 is read before the
    // directory line and fails, while p2 comes after it and succeeds. The directory therefore
    // affects the lines below it and does not repair earlier ones.
    run("loadimage skin.bmp skin.lst\n"
        "button k true knob.tga nothing\n"
        "button o true only nothing\n"
        "picture p1 true face\n"
        "directory Skins\n"
        "picture p2 true face\n"
        "scaledpicture s true 30 20 frame\n");
    ycButton_t *k = data<ycButton_t>("k", GUI_KIND_BUTTON);
    ASSERT_NE(k, nullptr);
    // Every suffix goes before the extension of the one configured name.
    EXPECT_STREQ(k->normal->name, "knob");
    EXPECT_STREQ(k->hover->name, "knob_over");
    EXPECT_STREQ(k->pressed->name, "knob_down");
    ASSERT_NE(k->disabled, nullptr);
    EXPECT_STREQ(k->disabled->name, "knob_dis");
    // IMAGE_over alone is no IMAGE.
    EXPECT_EQ(find("o"), nullptr);
    EXPECT_EQ(logCount("ycGUIConfigButton: image [only] not found"), 1);
    // A loose file: not by its bare name, found in the image directory set by the directory line.
    EXPECT_EQ(find("p1"), nullptr);
    ASSERT_NE(find("p2"), nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(find("p2")), 8);
    // Nine pieces when IMAGE itself is missing: the ones found are used.
    ycGraphic_t *s = data<ycGraphic_t>("s", GUI_KIND_PICTURE);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->group->top->name, "frame_top");
    EXPECT_STREQ(s->group->middle->name, "frame_middle");
    EXPECT_EQ(s->group->left, nullptr);
}

TEST_F(GuiConfigTest, NoneButtonDrawsTheBuiltInFrameWithItsLabel)
{
    skin({"button_topleft", "button_top", "button_topright", "button_left", "button_middle", "button_right",
          "button_botleft", "button_bottom", "button_botright"});
    // The button names no picture, yet its frame comes from the registered "button_" pieces, so
    // the atlas has to be loaded before the frame is drawn. Placing the button at the top left
    // puts the frame's corner at pixel (0, 0), where it is read back.
    run("loadimage skin.bmp skin.lst\nbutton plain true none nothing left Go\nplace plain aligned left top\n");
    ycButton_t *b = data<ycButton_t>("plain", GUI_KIND_BUTTON);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->normal, nullptr);
    EXPECT_STREQ(b->label, "Go");
    renderFrame();
    // The frame's top-left corner piece is drawn at the button's corner.
    EXPECT_EQ(framePixel(0, 0), RED);
    // The width is worked out from the label with room added for the frame, so it has to exceed
    // the label's own width.
    EXPECT_GT(ycGUIWidgetGetWidth(find("plain")), ycButtonLabelWidth("Go"));
}

TEST_F(GuiConfigTest, MenusSeparatorsDisabledItemsAndSubmenus)
{
    // "more" is defined before the submenu lines that name it, and "main" before the menu button,
    // because a name is looked up when its line is read. One menu can hang under two items: "More"
    // and "Again" both open "more", the second one disabled by "off".
    run("menu main tools\n"
        "menu more\n"
        "menuitem main Open\n"
        "menuitem main -\n"
        "menuitem main \"Not yet\" off\n"
        "submenu main more More\n"
        "submenu main more Again off\n"
        "menubutton mb true none main up-left \"Main menu\"\n");
    ycGUIWidget_t *main = find("main");
    // Open, the separator, "Not yet", "More" and "Again" make five. The separator counts as item
    // 2, which matters to menu actions because they go by item number.
    ASSERT_EQ(ycMenuGetCount(main), 5);
    EXPECT_STREQ(item(main, 1)->text, "Open");
    EXPECT_EQ(item(main, 2)->text, nullptr);   // the separator
    EXPECT_EQ(item(main, 3)->enabled, 0u);
    EXPECT_EQ(item(main, 4)->submenu, find("more"));
    EXPECT_EQ(item(main, 4)->enabled, 1u);
    EXPECT_EQ(item(main, 5)->enabled, 0u);
    ycMenuButton_t *mb = data<ycMenuButton_t>("mb", GUI_KIND_MENUBUTTON);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb->menu, main);
    EXPECT_EQ(mb->direction, (uint32_t)GUI_MENU_UP_LEFT);
    EXPECT_EQ(logCount("failed"), 0);
}

TEST_F(GuiConfigTest, GroupAndParentKeepWhatMovedBeforeAMissingWidget)
{
    // Names are handled from left to right and handling stops at the first unknown one. Group g
    // gets a, stops at "missing" and does not reach b, which is why b is still free for h two
    // words of configuration later. In the last line h gets c, stops at "gone" and leaves a in g.
    run("color a true 10 10 FF0000FF\n"
        "color b true 10 10 00FF00FF\n"
        "place b aligned left top offset 30 40\n"
        "group g true a missing b\n"
        "group h true b\n"
        "color c true 5 5 0000FFFF\n"
        "parent h c gone a\n");
    ycGUIWidget_t *g = find("g"), *h = find("h");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ycGUIWidgetGetParent(find("a")), g);
    EXPECT_EQ(ycGUIWidgetGetChildCount(g), 1);
    // Fitting the group to its children comes after the last name, so the failed line leaves g
    // with width 0. The group itself stays and keeps the child it already had.
    EXPECT_EQ(ycGUIWidgetGetWidth(g), 0);   // not fitted
    EXPECT_EQ(logCount("ycGUIConfigGroup: widget [missing] not found"), 1);
    // The fitted group takes the size of what it holds.
    EXPECT_EQ(ycGUIWidgetGetWidth(h), 10);
    EXPECT_EQ(ycGUIWidgetGetX(h), 30);
    EXPECT_EQ(ycGUIWidgetGetParent(find("c")), h);
    EXPECT_EQ(ycGUIWidgetGetParent(find("a")), g);
    EXPECT_EQ(logCount("ycGUIConfig: line 7: parent directive failed"), 1);
}

TEST_F(GuiConfigTest, ListsCombosFieldsAndPartialTextLines)
{
    // The text lines check what survives a bad word near the end. Alignment is applied first, then
    // the font, then the colour. t2 stops at its font and keeps the alignment. t3 gets its
    // alignment and its font, and fails at "red", which is not eight hex digits.
    run("listbox l true checkbox 120 3 none one two \"three four\"\n"
        "combo url true http://start 200 255 url a b\n"
        "edittext pw true \"\" 100 1 16 TRUE\n"
        "scrolltext log true \"first line\" 120 4\n"
        "text t1 true Hello 60 auto center bottom\n"
        "text t2 true Hello 60 20 right top NoSuchFace 0 FF0000FF\n"
        "text t3 true Hello 60 20 left center Arial 12 red\n");
    EXPECT_EQ(ycListboxGetCount(find("l")), 3);
    EXPECT_STREQ(ycListboxGetText(find("l"), 3), "three four");
    EXPECT_STREQ(ycComboGetText(find("url")), "http://start");
    EXPECT_EQ(ycListboxGetCount(ycComboGetListbox(find("url"))), 2);
    ycEditTextOne_t *pw = data<ycEditTextOne_t>("pw", GUI_KIND_EDIT);
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->password, 1u);
    EXPECT_EQ(pw->limit, 16u);
    EXPECT_EQ(ycGUIWidgetGetKind(find("log")), (uint32_t)GUI_KIND_SCROLLINGTEXT);
    ycStaticText_t *t1 = data<ycStaticText_t>("t1", GUI_KIND_STATICTEXT);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->alignY, (uint32_t)GUI_ALIGN_BOTTOM);
    // A bad font or colour keeps the widget and the alignment set before it.
    EXPECT_EQ(logCount("ycGUIConfigText: couldn't create font [NoSuchFace 0]"), 1);
    EXPECT_EQ(data<ycStaticText_t>("t2", GUI_KIND_STATICTEXT)->alignX, (uint32_t)GUI_ALIGN_RIGHT);
    EXPECT_EQ(logCount("ycGUIConfigText: unknown color [red]"), 1);
    EXPECT_EQ(data<ycStaticText_t>("t3", GUI_KIND_STATICTEXT)->alignX, (uint32_t)GUI_ALIGN_LEFT);
    // The font was already set when the colour failed, so t3 no longer draws with the default one.
    EXPECT_NE(ycTextBlockGetFont(ycStaticTextGetBlock(find("t3"))), ycGUIGetDefaultFont());
}

// Once the font cache is full a text line's font is one of its own: it goes with the GUI (under
// LeakSanitizer one left behind fails this test at its end).
TEST_F(GuiConfigTest, TextFontsBeyondAFullFontCacheGoWithTheGUI)
{
    // Different face names make different cache entries, so the loop goes on until the cache is
    // full. The fonts of t1 and t2 then find no free place in it.
    for (int i = 0; ygFontCacheCount() < YG_FONT_CACHE_MAX; i++)
        ASSERT_NE(ygFontCreate(("Face" + std::to_string(i)).c_str(), 10, 1), nullptr) << i;
    run("text t1 true Hello 60 auto center bottom Arial 12 000000FF\n"
        "text t2 true Hello 60 auto center bottom Arial 14 000000FF\n");
    // The count has not grown, so the text widgets work with fonts the cache does not hold. The
    // check that t2's font is not the default one rules out that the reader simply fell back when
    // no cache place was left.
    EXPECT_EQ(ygFontCacheCount(), YG_FONT_CACHE_MAX);
    Y3DFONT *own = ycTextBlockGetFont(ycStaticTextGetBlock(find("t2")));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, ycGUIGetDefaultFont());
}

TEST_F(GuiConfigTest, FileLocation)
{
    // The given path when it exists, else "ycgui.cfg" in the program folder.
    dir.write("ycgui.cfg", "color home true 4 4 FFFFFFFF\n");
    // An existing file wins outright: "home" from ycgui.cfg does not appear, so the two files are
    // not merged.
    EXPECT_EQ(run("color given true 4 4 FFFFFFFF\n", "given.cfg"), 0);
    EXPECT_NE(find("given"), nullptr);
    EXPECT_EQ(find("home"), nullptr);
    // Falling back is a normal success. The result is 0 and, as checked below, nothing is logged
    // about the missing file.
    EXPECT_EQ(ycGUIConfig("missing.cfg"), 0);
    EXPECT_NE(find("home"), nullptr);
    EXPECT_EQ(ycGUIConfig(nullptr), 0);
    EXPECT_EQ(logCount("cannot open"), 0);
    std::remove(dir.file("ycgui.cfg").c_str());
    // With the fallback gone both calls fail. Both messages name ycgui.cfg, even for the call that
    // asked for "missing.cfg", because the fallback is the last file tried. That is why the count
    // is 2.
    EXPECT_NE(ycGUIConfig(nullptr), 0);
    EXPECT_NE(ycGUIConfig("missing.cfg"), 0);
    EXPECT_EQ(logCount("ycGUIConfig: cannot open config file [ycgui.cfg]"), 2);
}

// What kept the interface from being whole, for the user: the file and its first failing line with
// what went wrong there, or the file that is not there; nothing when every line ran.
TEST_F(GuiConfigTest, TheProblemTellsTheFileAndItsFirstFailingLine)
{
    skin({"knob"});
    const std::string cfg = dir.file("t.cfg");
    const struct {
        const char *name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"whole", "loadimage skin.bmp skin.lst\nbutton b true knob nothing\n", ""},
        {"unknown keyword", "color c true 4 4 FFFFFFFF\nfrobnicate\nfrobnicate\n",
         cfg + ", line 2: unknown definition [frobnicate]. 1 more line of the file failed too."},
        {"handler", "\n# comment\nbutton b true gone nothing\n",
         cfg + ", line 3: button definition failed (image [gone] not found)."},
        {"atlas", "loadimage gone.bmp skin.lst\nloadimage skin.bmp gone.lst\nmenu m\n",
         cfg + ", line 1: the pictures [gone.bmp] could not be loaded. 1 more line of the file failed too."},
        {"no list", "loadimage skin.bmp gone.lst\n", cfg + ", line 1: the pictures [gone.lst] could not be loaded."},
        {"bytes of no text", std::string("\x81\xfe\x01zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n"),
         cfg + ", line 1: unknown definition [???" + std::string(37, 'z') + "...]."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The result stays 0 in the failing cases too, so a caller who wants to tell the user
        // about bad lines has to ask ycGUIConfigProblem.
        EXPECT_EQ(run(c.text), 0);
        EXPECT_EQ(std::string(ycGUIConfigProblem()), c.problem);
    }
    // If the file is not there, remove has no effect, which is fine here: the step needs the file
    // to be absent, however that came about.
    std::remove(dir.file("ycgui.cfg").c_str());
    EXPECT_NE(ycGUIConfig(nullptr), 0);
    EXPECT_EQ(std::string(ycGUIConfigProblem()), dir.file("ycgui.cfg") + " is missing.");
}

// ---- named actions ----

struct ShellState {
    // What the shell's getters answer. Tests change these values to put the program in a given
    // state before calling an action.
    int mapShown = 0, pageMode = 0, perspective = 0, volume = 0, saved = 0, login = 0;
};
// Global because the shell slots are plain function pointers: the lambdas that fill them cannot
// capture a fixture.
ShellState g_shell;

void note(const std::string &s) { guiJournal().push_back(s); }

void installActionShell()
{
    // The state outlives a single test, so it goes back to zeros before the table is installed.
    // Otherwise a login or volume from one test would decide the result of the next.
    g_shell = {};
    // Starting from zeros leaves the slots not filled below empty instead of holding stray
    // pointers.
    ycGUIShell_t t = {};
    // Two keys have an address and the rest give null, so the tests can tell a help item that
    // opens a page from one that is not configured.
    t.configText = [](const char *key) -> const char * {
        const std::string k = key;
        return k == "HELPOPTURL" ? "http://h/opt" : k == "HELPLEASEURL" ? "http://h/lease" : nullptr;
    };
    t.loginState = []() { return g_shell.login; };
    t.fetchUrl = [](const char *url, int mode) { note(std::string("fetchUrl ") + url + " " + std::to_string(mode)); };
    t.stopFetchingUrl = []() { note("stopFetchingUrl"); };
    t.showDocViewer = []() { note("showDocViewer"); };
    t.getPageViewMode = []() { return g_shell.pageMode; };
    // Records the request and leaves g_shell.pageMode alone. A later call in the same test still
    // sees the old mode unless the test changes it, and the expected results of the check box test
    // depend on that.
    t.setPageViewMode = [](int on) { note("setPageViewMode " + std::to_string(on)); };
    t.getMasterVolume = []() { return g_shell.volume; };
    t.setMasterVolume = [](int v) { note("setMasterVolume " + std::to_string(v)); };
    t.hudShowUrlField = [](int on) { note("hudShowUrlField " + std::to_string(on)); };
    t.prefsShow = []() { note("prefsShow"); };
    t.showAboutBox = []() { note("showAboutBox"); };
    t.stopNavigation = []() { note("stopNavigation"); };
    t.terrainGetPerspective = []() { return g_shell.perspective; };
    t.terrainSetPerspective = [](int on) { note("terrainSetPerspective " + std::to_string(on)); };
    t.mapViewIsShown = []() { return g_shell.mapShown; };
    t.mapViewShow = [](int on) { note("mapViewShow " + std::to_string(on)); };
    t.userGoBack = []() { note("userGoBack"); };
    t.userGoForward = []() { note("userGoForward"); };
    t.goHome = []() { note("goHome"); };
    t.userTypedUrl = [](const char *text, ycGUIWidget_t *f) { note(std::string("userTypedUrl ") + text + " " + f->name); };
    t.friendsWindowToggle = []() { note("friendsWindowToggle"); };
    // A null address is written as "(none)", since adding a null char pointer to a std::string is
    // undefined.
    t.email = [](const char *a) { note(std::string("email ") + (a ? a : "(none)")); };
    t.urlHistoryShow = []() { note("urlHistoryShow"); };
    t.urlHistoryFillTyped = [](ycGUIWidget_t *l) { note(std::string("urlHistoryFillTyped ") + (l ? "list" : "null")); };
    t.buildHasSavedLocations = []() { return g_shell.saved; };
    t.buildMenuAction = [](int code) { note("buildMenuAction " + std::to_string(code)); };
    t.leaseMgrStart = []() { note("leaseMgrStart"); };
    ycGUISetShell(&t);
}

class GuiActionTest : public GuiConfigTest {
protected:
    void SetUp() override
    {
        GuiConfigTest::SetUp();
        // Comes after the base SetUp so that this table is the one in force when the test body
        // starts.
        installActionShell();
    }
    // Calls the action as the widget's listener would be called.
    std::vector<std::string> call(const char *action, ycGUIWidget_t *w, uint32_t kind, uint32_t message,
                                  void *payload = nullptr)
    {
        // Cleared first, so the returned lines come from this one call. For an unknown action the
        // expectation fails, but the test goes on with an empty result.
        clearJournal();
        ycGUICallback_t cb = ycGUIFindAction(action);
        EXPECT_NE(cb, nullptr) << action;
        if (cb) {
            cb(w, kind, message, payload);
        }
        return guiJournal();
    }
    std::vector<std::string> notify(const char *action, ycGUIWidget_t *w, void *payload = nullptr)
    {
        return call(action, w, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, payload);
    }
    std::vector<std::string> menuItem(const char *action, ycGUIWidget_t *menu, uint16_t index)
    {
        // The actions choose by item number, so the label is a mere filler. The event lives on the
        // stack, which is enough because the action runs inside this call.
        ycMenuEvent_t e = {index, "x"};
        return notify(action, menu, &e);
    }
    std::vector<std::string> box(const char *action, ycGUIWidget_t *w, uint32_t state)
    {
        // A check box reports its new state by address, so the payload points at the parameter.
        return notify(action, w, &state);
    }
    using Lines = std::vector<std::string>;
};

TEST_F(GuiActionTest, NamesInAnyCaseAndOnlyEighteen)
{
    const char *names[] = {"back", "forward", "stop", "home", "map", "history", "friends", "mail", "tools",
                           "customize", "help", "lease", "url", "go", "pin", "perspective", "sound", "nothing"};
    for (const char *n : names)
        EXPECT_NE(ycGUIFindAction(n), nullptr) << n;
    EXPECT_EQ(ycGUIFindAction("BaCk"), ycGUIFindAction("back"));
    // "none" is not an action; "nothing" is the name for a button that does nothing. This is why
    // the reader refuses "none" as a button's callback.
    EXPECT_EQ(ycGUIFindAction("none"), nullptr);
    EXPECT_EQ(ycGUIFindAction(""), nullptr);
    EXPECT_EQ(ycGUIFindAction(nullptr), nullptr);
}

TEST_F(GuiActionTest, ButtonsActOnNotificationsOnly)
{
    run("button b true none back\n");
    ycGUIWidget_t *b = find("b");
    const struct {
        const char *action;
        Lines calls;
    } cases[] = {
        {"back", {"userGoBack"}},
        {"forward", {"userGoForward"}},
        {"stop", {"stopFetchingUrl", "stopNavigation"}},
        {"home", {"goHome"}},
        {"map", {"mapViewShow 1"}},
        {"history", {"urlHistoryShow"}},
        {"friends", {"friendsWindowToggle"}},
        {"mail", {"email (none)"}},
        {"nothing", {}},
    };
    // One button serves for all the actions, because they are called directly and not through its
    // own listener. The second and third calls check that an action needs both parts to match: a
    // notification of another message, or a copy of the right one, leaves the shell alone.
    for (const auto &c : cases) {
        EXPECT_EQ(notify(c.action, b), c.calls) << c.action;
        EXPECT_EQ(call(c.action, b, GUI_CALL_COPY, GUI_MSG_NOTIFY), Lines{}) << c.action;
        EXPECT_EQ(call(c.action, b, GUI_CALL_NOTIFY, GUI_MSG_SHOW), Lines{}) << c.action;
    }
    // The map action toggles: it asks whether the map is shown and requests the opposite, 1 while
    // hidden and 0 while shown.
    g_shell.mapShown = 1;
    EXPECT_EQ(notify("map", b), Lines{"mapViewShow 0"});
    // A click on the configured button reaches its action.
    ycGUIPlaceAlign(b, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    ycGUIPlaceUpdate(b);
    clearJournal();
    ycGUIMouseMove(3, 3);
    ycGUIMouseDown(1, 3, 3);
    ycGUIMouseUp(1, 3, 3);
    EXPECT_EQ(guiJournal(), Lines{"userGoBack"});
}

TEST_F(GuiActionTest, MenuActionsByItemAndOnOpening)
{
    run("menu tm tools\nmenu cm customize\nmenu hm help\nmenu lm lease\n");
    // The customize and lease actions enable or disable their items when the menu opens, so those
    // two menus need real items. The tools and help actions are tested by number alone, and their
    // menus can stay empty.
    for (const char *m : {"cm", "lm"})
        for (const char *label : {"one", "two", "three", "four"})
            ycMenuAddItem(find(m), label);
    ycGUIWidget_t *tm = find("tm"), *cm = find("cm"), *hm = find("hm"), *lm = find("lm");
    EXPECT_EQ(menuItem("tools", tm, 3), Lines{"prefsShow"});
    EXPECT_EQ(menuItem("tools", tm, 2), Lines{});

    EXPECT_EQ(menuItem("customize", cm, 1), Lines{"buildMenuAction 4"});
    EXPECT_EQ(menuItem("customize", cm, 3), Lines{"buildMenuAction 5"});
    EXPECT_EQ(menuItem("customize", cm, 2), Lines{});
    ycGUIOnMsg_t open = {1}, close = {0};
    // Opening the menu arrives as a copy of the SHOW message with 1 in it. Item 3 follows whether
    // saved locations exist: none yet, so it goes grey.
    call("customize", cm, GUI_CALL_COPY, GUI_MSG_SHOW, &open);
    EXPECT_EQ(item(cm, 3)->enabled, 0u);
    g_shell.saved = 1;
    // Saved locations exist by now, yet the closing message leaves item 3 disabled. The next
    // opening enables it, so the state is refreshed when the user is about to see it.
    call("customize", cm, GUI_CALL_COPY, GUI_MSG_SHOW, &close);
    EXPECT_EQ(item(cm, 3)->enabled, 0u);   // closing changes nothing
    call("customize", cm, GUI_CALL_COPY, GUI_MSG_SHOW, &open);
    EXPECT_EQ(item(cm, 3)->enabled, 1u);

    EXPECT_EQ(menuItem("help", hm, 1), (Lines{"fetchUrl http://h/opt 0", "showDocViewer"}));
    // The shell has no address for this item, and then neither the fetch nor the document viewer
    // is asked for. An empty viewer does not open.
    EXPECT_EQ(menuItem("help", hm, 2), Lines{});   // not configured
    EXPECT_EQ(menuItem("help", hm, 4), (Lines{"fetchUrl http://h/lease 0", "showDocViewer"}));
    EXPECT_EQ(menuItem("help", hm, 5), Lines{});
    EXPECT_EQ(menuItem("help", hm, 6), Lines{"showAboutBox"});

    EXPECT_EQ(menuItem("lease", lm, 1), Lines{"leaseMgrStart"});
    EXPECT_EQ(menuItem("lease", lm, 2), Lines{"buildMenuAction 3"});
    EXPECT_EQ(menuItem("lease", lm, 3), Lines{});
    EXPECT_EQ(menuItem("lease", lm, 4), (Lines{"fetchUrl http://h/lease 0", "showDocViewer"}));
    // Of the login states tried, 0 and 1 disable item 2 and 2 enables it. The state is read again
    // at each opening.
    g_shell.login = 1;
    call("lease", lm, GUI_CALL_COPY, GUI_MSG_SHOW, &open);
    EXPECT_EQ(item(lm, 2)->enabled, 0u);
    g_shell.login = 2;
    call("lease", lm, GUI_CALL_COPY, GUI_MSG_SHOW, &open);
    EXPECT_EQ(item(lm, 2)->enabled, 1u);
    // A real opening of the menu sends the copy.
    g_shell.login = 0;
    // Item 2 is enabled from the step before, so finding it disabled shows that the popup itself
    // sent the message to the menu's configured action.
    ycMenuPopup(lm, 10, 10);
    EXPECT_EQ(item(lm, 2)->enabled, 0u);
}

TEST_F(GuiActionTest, UrlFieldAndGoButton)
{
    run("combo url true http://typed 200 255 url\nbutton go true none go\n");
    ycGUIWidget_t *url = find("url"), *go = find("go");
    EXPECT_EQ(call("url", url, GUI_CALL_NOTIFY, GUI_COMBO_DROP),
              Lines{"urlHistoryFillTyped list"});
    EXPECT_EQ(call("url", url, GUI_CALL_NOTIFY, GUI_COMBO_FOCUS), Lines{"hudShowUrlField 0"});
    EXPECT_EQ(call("url", url, GUI_CALL_NOTIFY, GUI_COMBO_BLUR), Lines{"hudShowUrlField 1"});
    ycComboEvent_t e = {2, "http://picked"};
    EXPECT_EQ(notify("url", url, &e), Lines{"userTypedUrl http://picked url"});
    EXPECT_EQ(call("url", url, GUI_CALL_COPY, GUI_COMBO_DROP), Lines{});

    // go keeps the field in its user data from the first call on, whatever the call.
    EXPECT_EQ(ycGUIWidgetGetUserData(go), 0u);
    // The call is of a type that go does not act on, and still the field is looked up and
    // remembered. What is stored is a widget handle, not a pointer, so it can be checked later
    // whether the field still exists.
    EXPECT_EQ(call("go", go, GUI_CALL_COPY, GUI_MSG_SHOW), Lines{});
    EXPECT_EQ(ycGUIWidgetFromHandle((uint32_t)ycGUIWidgetGetUserData(go)), url);
    EXPECT_EQ(notify("go", go), Lines{"userTypedUrl http://typed url"});

    // The field destroyed: go reaches nothing, then finds the next field of that name.
    ycGUIWidgetDestroy(url);
    // The stored handle no longer leads to a widget, so nothing is sent. No field named "url"
    // exists at this point either, so a new search would find none.
    EXPECT_EQ(notify("go", go), Lines{});
    ycGUIWidget_t *again = ycComboCreate(nullptr, "url", 200, 40, 0, nullptr);
    ASSERT_NE(again, nullptr);
    ycComboSetText(again, "http://again");
    // The new field was made without the configuration and with no listener. Its name is enough
    // for go to find it, and its handle replaces the old one in the user data.
    EXPECT_EQ(notify("go", go), Lines{"userTypedUrl http://again url"});
    EXPECT_EQ(ycGUIWidgetFromHandle((uint32_t)ycGUIWidgetGetUserData(go)), again);
}

TEST_F(GuiActionTest, GoWithoutAUrlFieldDoesNothing)
{
    run("button go true none go\n");
    EXPECT_EQ(notify("go", find("go")), Lines{});
    // The user data stays 0 after a failed search, so no false handle is remembered.
    EXPECT_EQ(ycGUIWidgetGetUserData(find("go")), 0u);
}

TEST_F(GuiActionTest, CheckBoxesSetTooltipAndChangeOnlyWhatDiffers)
{
    run("checkbox pin true none pin\ncheckbox persp true none perspective\ncheckbox snd true none sound\n");
    ycGUIWidget_t *pin = find("pin"), *persp = find("persp"), *snd = find("snd");
    // The page mode in g_shell is 0, so ticking the box requests 1. The recording setter does not
    // store it, so unticking finds the mode at 0 already and requests nothing. The tooltip changes
    // both times and tells what the next click would do.
    EXPECT_EQ(box("pin", pin, 1), Lines{"setPageViewMode 1"});
    EXPECT_STREQ(ycGUIWidgetGetTooltip(pin), "Switch to travel view mode");
    EXPECT_EQ(box("pin", pin, 0), Lines{});
    EXPECT_STREQ(ycGUIWidgetGetTooltip(pin), "Switch to page view mode");

    // The same rule from the other side: the perspective is already 1, so ticking merely sets the
    // tooltip, and unticking sends the change to 0.
    g_shell.perspective = 1;
    EXPECT_EQ(box("perspective", persp, 1), Lines{});
    EXPECT_STREQ(ycGUIWidgetGetTooltip(persp), "Switch to first person perspective");
    EXPECT_EQ(box("perspective", persp, 0), Lines{"terrainSetPerspective 0"});
    EXPECT_STREQ(ycGUIWidgetGetTooltip(persp), "Switch to third person perspective");

    EXPECT_EQ(box("sound", snd, 1), Lines{"setMasterVolume 77"});
    EXPECT_STREQ(ycGUIWidgetGetTooltip(snd), "Mute sounds and music");
    EXPECT_EQ(box("sound", snd, 0), Lines{});   // already silent
    EXPECT_STREQ(ycGUIWidgetGetTooltip(snd), "Play sounds and music");
    // A volume of 40 already counts as sound on. Ticking leaves the user's setting alone instead
    // of raising it to 77, and unticking asks for 0.
    g_shell.volume = 40;
    EXPECT_EQ(box("sound", snd, 1), Lines{});
    EXPECT_EQ(box("sound", snd, 0), Lines{"setMasterVolume 0"});
    // A real click on the configured box reaches the action.
    clearJournal();
    // Setting the state through the widget notifies its configured listener. The page mode in
    // g_shell is still 0, so the change to 1 goes through to the shell.
    ycCheckboxSetState(pin, 1);
    EXPECT_EQ(guiJournal(), Lines{"setPageViewMode 1"});
}

}   // namespace
